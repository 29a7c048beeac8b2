// The tools the demo generator writes records with: a small deterministic
// random source, a record buffer filled field by field through the
// dictionary's own text conversions, and an inserter that groups its inserts
// into engine transactions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Estring.h"
#include "btrieve/BtrieveFile.h"

namespace kvx {
class DictionaryDef;
class FieldDef;
}  // namespace kvx

namespace kvx::demo {

// splitmix64: the same seed always gives the same sequence on every machine.
class DemoRandom {
  public:
    explicit DemoRandom(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // A value from lo to hi, both included (lo <= hi).
    int64_t range(int64_t lo, int64_t hi);
    // True in percent of the calls.
    bool chance(int percent) { return range(1, 100) <= percent; }
    // One of the count texts.
    template <typename T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[range(0, static_cast<int64_t>(N) - 1)];
    }

  private:
    uint64_t state_;
};

// One record of a file, set field by field with the texts a user would type.
// The definition must outlive the record.
class DemoRecord {
  public:
    // bufferSize: at least the largest offset + size of the fields.
    DemoRecord(const DictionaryDef& definition, int bufferSize);

    // All bytes zero.
    void clear();
    // Stores text into the named field (the dictionary name with '_' for
    // blanks) through textToField. False for an unknown field or a text the
    // field rejects.
    bool set(const char* fieldName, const char* text);
    bool set(const char* fieldName, int64_t value);
    // The field's bytes, for the types that have no text conversion; null
    // for an unknown field.
    unsigned char* bytesOf(const char* fieldName);

    unsigned char* data() { return bytes_.data(); }
    int size() const { return static_cast<int>(bytes_.size()); }

  private:
    const FieldDef* field(const char* name) const;

    const DictionaryDef& definition_;
    std::vector<unsigned char> bytes_;
};

// Inserts records into one open file, batchSize at a time inside an engine
// transaction. Every insert failure is kept: finish() ends the open
// transaction and answers the first non-zero status of the whole run.
// Create, Set Owner and other calls that the engine refuses inside a
// transaction must wait until finish() returned.
class BatchInserter {
  public:
    BatchInserter(BtrieveFile& file, int batchSize);
    ~BatchInserter();
    BatchInserter(const BatchInserter&) = delete;
    BatchInserter& operator=(const BatchInserter&) = delete;

    // Inserts length bytes of record (the engine may write auto-increment
    // values back into it). The status of that insert.
    uint16_t insert(unsigned char* record, int length);
    // Ends the transaction; the first failure of the run, or 0.
    uint16_t finish();

    int64_t inserted() const { return inserted_; }

  private:
    uint16_t keep(uint16_t status);

    BtrieveFile& file_;
    int batchSize_;
    int pending_ = 0;
    bool inTransaction_ = false;
    int64_t inserted_ = 0;
    uint16_t firstFailure_ = 0;
};

// The engine's process transaction (no file needed). Status.
uint16_t beginTransaction();
uint16_t endTransaction();
uint16_t abortTransaction();

}  // namespace kvx::demo
