// Random source, record buffer and batched inserts of the demo generator.
#include "tools/demo/DemoWriting.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "btrieve/EngineLibrary.h"
#include "dictionary/DictionaryDef.h"
#include "dictionary/FieldValues.h"

namespace kvx::demo {

namespace {

// The transaction calls need no file, so each call passes a fresh zeroed position block, no data
// buffer and a data length of zero.
uint16_t transactionCall(uint16_t operation) {
    unsigned char block[BtrieveFile::kPositionBlockSize] = {};
    unsigned int length = 0;
    return callEngine(operation, block, nullptr, &length, nullptr, 0, 0);
}

}  // namespace

uint16_t beginTransaction() {
    return transactionCall(btrop::kBeginTransaction);
}
uint16_t endTransaction() {
    return transactionCall(btrop::kEndTransaction);
}
uint16_t abortTransaction() {
    return transactionCall(btrop::kAbortTransaction);
}

// ---- DemoRandom

uint64_t DemoRandom::next() {
    // Each call advances the state by a fixed increment and mixes it with two xor-shift-multiply
    // rounds, so the output depends only on the seed and the number of earlier calls.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

int64_t DemoRandom::range(int64_t lo, int64_t hi) {
    // The span is computed unsigned: range(1, 100) gives span 100 and returns 1 + next() % 100,
    // which lies in 1..100. A span of 0 means the full 64-bit range, so next() is used without
    // reduction.
    const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    return lo + static_cast<int64_t>(span == 0 ? next() : next() % span);
}

// ---- DemoRecord

DemoRecord::DemoRecord(const DictionaryDef& definition, int bufferSize)
    : definition_(definition), bytes_(static_cast<size_t>(bufferSize), 0) {}

// Fields that are not set afterwards read as zero bytes. The buffer keeps its size.
void DemoRecord::clear() {
    std::memset(bytes_.data(), 0, bytes_.size());
}

// Fields that start before the buffer or end past it count as unknown. For example, position 10
// and size 8 in a 16-byte buffer give null, so set and bytesOf never write outside bytes_.
const FieldDef* DemoRecord::field(const char* name) const {
    const FieldDef* found = definition_.fields.findByName(name);
    if (found == nullptr || found->position < 0 || found->position + found->size > size())
        return nullptr;
    return found;
}

bool DemoRecord::set(const char* fieldName, const char* text) {
    const FieldDef* target = field(fieldName);
    // textToField runs only for a known, in-range field, and its false for rejected text is passed
    // through.
    return target != nullptr && textToField(*target, bytes_.data(), text);
}

bool DemoRecord::set(const char* fieldName, int64_t value) {
    char text[32];
    // The integer goes through the same text conversion as typed text. 32 bytes hold any int64 in
    // decimal with its sign.
    std::snprintf(text, sizeof text, "%" PRId64, value);
    return set(fieldName, text);
}

unsigned char* DemoRecord::bytesOf(const char* fieldName) {
    const FieldDef* target = field(fieldName);
    return target != nullptr ? bytes_.data() + target->position : nullptr;
}

// ---- BatchInserter

BatchInserter::BatchInserter(BtrieveFile& file, int batchSize)
    : file_(file), batchSize_(batchSize > 0 ? batchSize : 1) {}

// An open transaction is ended even if the caller never called finish(). The returned status is
// dropped.
BatchInserter::~BatchInserter() {
    finish();
}

uint16_t BatchInserter::keep(uint16_t status) {
    // Only the first non-zero status is kept, so later failures never overwrite it. The status is
    // returned unchanged so that calls can be wrapped.
    if (status != 0 && firstFailure_ == 0) firstFailure_ = status;
    return status;
}

uint16_t BatchInserter::insert(unsigned char* record, int length) {
    // If the begin fails, inTransaction_ stays false and the next insert tries to begin again.
    if (!inTransaction_) {
        // Without a transaction the inserts still work, one commit each.
        inTransaction_ = keep(beginTransaction()) == 0;
        pending_ = 0;
    }
    file_.setDataLength(static_cast<uint16_t>(length));
    uint16_t status = keep(file_.insert(record, -1));
    if (status == 0) ++inserted_;
    // Failed inserts count towards the batch too. With batchSize 3, the third insert commits and
    // the fourth begins a new transaction.
    if (inTransaction_ && ++pending_ >= batchSize_) {
        inTransaction_ = false;
        keep(endTransaction());
    }
    return status;
}

uint16_t BatchInserter::finish() {
    // A second call makes no engine call and answers the same first failure.
    if (inTransaction_) {
        inTransaction_ = false;
        keep(endTransaction());
    }
    return firstFailure_;
}

}  // namespace kvx::demo
