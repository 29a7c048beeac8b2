// BtrieveFile: the operations, open and close, and the central call with its
// lock-wait loop.
#include "btrieve/BtrieveFile.h"

#include <cstring>
#include <vector>

#include "btrieve/EngineLibrary.h"
#include "btrieve/LockWaitUi.h"

namespace kvx {
namespace {

constexpr int kScratchSize = 256;       // scratch key and data buffers
constexpr int kLockPollsPerRetry = 11;  // 11 polls of 100 ms: about one retry a second
constexpr int kLockPollMs = 100;
constexpr int kCtrlZ = 26;  // gives up a lock wait

bool isLockStatus(std::uint16_t status) {
    return status == btrstatus::kRecordLocked || status == btrstatus::kFileLocked;
}

std::uint16_t readWord(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t readLong(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void writeLong(unsigned char* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// A NUL-padded copy of text in a buffer of kScratchSize bytes, so the engine
// may read all 255 bytes it is told about. A text of 255 bytes or more keeps
// no NUL inside those 255, which the engine reports as a bad name.
void copyText(unsigned char (&buffer)[kScratchSize], const char* text, int length) {
    std::memset(buffer, 0, sizeof(buffer));
    if (length > kScratchSize - 1) length = kScratchSize - 1;
    if (length > 0) std::memcpy(buffer, text, static_cast<size_t>(length));
}

// Overwrites a buffer that held an owner name before it goes out of scope.
void wipe(void* buffer, size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(buffer);
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

}  // namespace

BtrieveFile::BtrieveFile() : positionBlock_{}, open_(false), lastStatus_(0), dataLength_(0) {}

BtrieveFile::~BtrieveFile() {
    if (open_) close();
}

// ---- the central call ----

std::uint16_t BtrieveFile::engine(std::uint16_t operation, void* data, std::uint16_t& dataLength,
                                  void* key, int keyNumber) {
    // The 16-bit length widens to the engine's unsigned int and is narrowed back after the call,
    // so whatever length the engine writes back reaches the caller's variable. Every call tells
    // the engine the key buffer is kKeyLength bytes, and the key number is cut to a signed byte so
    // -1 still arrives as -1.
    unsigned int length = dataLength;
    std::uint16_t status = callEngine(operation, positionBlock_, data, &length, key, kKeyLength,
                                      static_cast<std::int8_t>(keyNumber));
    dataLength = static_cast<std::uint16_t>(length);
    return status;
}

std::uint16_t BtrieveFile::call(std::uint16_t operation, void* data, std::uint16_t& dataLength,
                                void* key, int keyNumber) {
    // The mutex is held around each engine call; if it cannot be had, the engine is never called
    // and kMutexFailed comes back.
    if (!mutex_.request()) return btrstatus::kMutexFailed;
    // The operation rounded down to its hundred, e.g. 305 gives a bias of 300 and is sent as 405
    // below; 205 or 405 are sent once and returned as they are, whatever the status.
    const int bias = (operation / 100) * 100;
    if (bias == 200 || bias == 400) {
        // No-wait lock requests: the caller asked not to wait.
        std::uint16_t status = engine(operation, data, dataLength, key, keyNumber);
        mutex_.release();
        return status;
    }
    // Wait lock requests become their no-wait form: the waiting is done here,
    // where the user can see it and give up.
    if (bias == 100 || bias == 300) operation = static_cast<std::uint16_t>(operation + 100);
    // Operations under 100 or at 500 and above are sent unchanged, yet they too enter the wait
    // loop when the engine answers with a lock status.
    std::uint16_t status = engine(operation, data, dataLength, key, keyNumber);
    if (!isLockStatus(status)) {
        mutex_.release();
        return status;
    }
    // waitOutLock receives the held mutex and releases it itself on every way out.
    return waitOutLock(operation, data, dataLength, key, keyNumber, status);
}

std::uint16_t BtrieveFile::waitOutLock(std::uint16_t operation, void* data,
                                       std::uint16_t& dataLength, void* key, int keyNumber,
                                       std::uint16_t status) {
    // Each round lets go of the mutex, shows the message for up to 11 polls, takes the mutex back
    // and then either gives up or retries. It ends only on a status that is not a lock, on Ctrl-Z,
    // or when the mutex cannot be had again, in which case nothing is held and nothing is
    // released.
    for (;;) {
        // Other threads may use the file while the user looks at the message.
        mutex_.release();
        LockWaitUi& ui = lockWaitUi();
        ui.show("File Locked, waiting: " + fileName_ + "(" + fromInt(status) + ")");
        int pressed = 0;
        // Polling stops at the first key; a key other than Ctrl-Z just cuts the wait short and the
        // retry happens at once.
        for (int poll = 0; poll < kLockPollsPerRetry && pressed == 0; ++poll)
            pressed = ui.pollKey(kLockPollMs);
        ui.hide();
        if (!mutex_.request()) return btrstatus::kMutexFailed;
        // Giving up answers the last lock status, so the caller sees the lock as the result.
        if (pressed == kCtrlZ) {
            mutex_.release();
            return status;
        }
        status = engine(operation, data, dataLength, key, keyNumber);
        if (!isLockStatus(status)) {
            mutex_.release();
            return status;
        }
    }
}

// ---- open and close ----

std::uint16_t BtrieveFile::open(const Estring& name, int mode) {
    if (open_) close();

    // Text after the last '+' is the owner name, e.g. "a.dat+abc" opens "a.dat" and sends "abc"
    // plus a NUL as 4 bytes; a trailing '+' sends one NUL byte with length 1.
    const int plus = name.findLast('+');
    fileName_ = plus >= 0 ? name.left(plus) : name;

    unsigned char fileNameBuffer[kScratchSize];
    copyText(fileNameBuffer, fileName_.c_str(), fileName_.length());

    // The owner name goes NUL-terminated with its length + 1; no '+' sends none.
    std::vector<unsigned char> owner;
    std::uint16_t ownerLength = 0;
    if (plus >= 0) {
        const int length = name.length() - plus - 1;
        owner.assign(static_cast<size_t>(length) + 1, 0);
        std::memcpy(owner.data(), name.c_str() + plus + 1, static_cast<size_t>(length));
        ownerLength = static_cast<std::uint16_t>(length + 1);
    }
    // The open mode travels in the key-number slot of the call.
    const std::uint16_t status = call(btrop::kOpen, owner.empty() ? nullptr : owner.data(),
                                      ownerLength, fileNameBuffer, mode);
    if (!owner.empty()) wipe(owner.data(), owner.size());

    if (status == btrstatus::kOk) {
        // On success a stat call supplies the record length from the first word of the stat
        // buffer; if stat fails the file stays open with a data length of 0.
        unsigned char statBuffer[kStatBufferSize] = {};
        unsigned char scratch[kScratchSize] = {};
        std::uint16_t statLength = kStatBufferSize;
        const bool statOk =
            call(btrop::kStat, statBuffer, statLength, scratch, -1) == btrstatus::kOk;
        dataLength_ = statOk ? readWord(statBuffer) : 0;
    }
    open_ = status == btrstatus::kOk;
    return remember(status);
}

std::uint16_t BtrieveFile::close() {
    unsigned char data[kScratchSize] = {};
    unsigned char key[kScratchSize] = {};
    std::uint16_t length = kScratchSize;
    const std::uint16_t status = call(btrop::kClose, data, length, key, 0);
    // A successful close clears open_; a failed close leaves it as it was, so the destructor will
    // try again.
    open_ = open_ && status != btrstatus::kOk;
    return remember(status);
}

// ---- records ----

std::uint16_t BtrieveFile::insert(void* record, int keyNumber) {
    unsigned char key[kScratchSize] = {};
    // The record length sent is dataLength_, set at open; since it goes by reference, the engine's
    // answer replaces it for the next call.
    return remember(call(btrop::kInsert, record, dataLength_, key, keyNumber));
}

std::uint16_t BtrieveFile::update(void* record, int keyNumber) {
    unsigned char key[kScratchSize] = {};
    return remember(call(btrop::kUpdate, record, dataLength_, key, keyNumber));
}

std::uint16_t BtrieveFile::deleteRecord(int keyNumber) {
    // The data length goes along by reference; the scratch buffer is as long
    // as it says, so an engine that writes there stays inside it.
    std::vector<unsigned char> scratch(dataLength_ > kScratchSize ? dataLength_ : kScratchSize, 0);
    unsigned char key[kScratchSize] = {};
    // The owner of dataLength_ is the same reference rule as insert, so the length the engine
    // writes back here also carries over to later calls.
    return remember(call(btrop::kDelete, scratch.data(), dataLength_, key, keyNumber));
}

std::uint16_t BtrieveFile::readCall(std::uint16_t operation, void* key, void* record,
                                    int keyNumber) {
    // Reads share dataLength_ by reference, so after a read it holds the length the engine
    // returned, and that becomes the buffer size offered on the next call.
    return remember(call(operation, record, dataLength_, key, keyNumber));
}

std::uint16_t BtrieveFile::getEqual(void* key, void* record, int keyNumber) {
    return readCall(btrop::kGetEqual, key, record, keyNumber);
}
std::uint16_t BtrieveFile::getNext(void* key, void* record, int keyNumber) {
    return readCall(btrop::kGetNext, key, record, keyNumber);
}
std::uint16_t BtrieveFile::getPrevious(void* key, void* record, int keyNumber) {
    return readCall(btrop::kGetPrevious, key, record, keyNumber);
}
std::uint16_t BtrieveFile::getGreater(void* key, void* record, int keyNumber) {
    return readCall(btrop::kGetGreater, key, record, keyNumber);
}
std::uint16_t BtrieveFile::getGreaterOrEqual(void* key, void* record, int keyNumber) {
    return readCall(btrop::kGetGreaterOrEqual, key, record, keyNumber);
}
std::uint16_t BtrieveFile::getLess(void* key, void* record, int keyNumber) {
    return readCall(btrop::kGetLess, key, record, keyNumber);
}
std::uint16_t BtrieveFile::getLessOrEqual(void* key, void* record, int keyNumber) {
    return readCall(btrop::kGetLessOrEqual, key, record, keyNumber);
}
std::uint16_t BtrieveFile::getFirst(void* key, void* record, int keyNumber) {
    return readCall(btrop::kGetFirst, key, record, keyNumber);
}
std::uint16_t BtrieveFile::getLast(void* key, void* record, int keyNumber) {
    return readCall(btrop::kGetLast, key, record, keyNumber);
}

std::uint16_t BtrieveFile::stepFirst(void* key, void* record) {
    // Step operations move in physical order, so no index applies and key number 0 is sent.
    return readCall(btrop::kStepFirst, key, record, 0);
}
std::uint16_t BtrieveFile::stepLast(void* key, void* record) {
    return readCall(btrop::kStepLast, key, record, 0);
}
std::uint16_t BtrieveFile::stepNext(void* key, void* record) {
    return readCall(btrop::kStepNext, key, record, 0);
}
std::uint16_t BtrieveFile::stepPrevious(void* key, void* record) {
    return readCall(btrop::kStepPrevious, key, record, 0);
}

std::uint32_t BtrieveFile::getPosition() {
    unsigned char position[4] = {};
    unsigned char key[kScratchSize] = {};
    std::uint16_t length = sizeof(position);
    // A failed call answers position 0.
    if (remember(call(btrop::kGetPosition, position, length, key, 0)) != btrstatus::kOk) return 0;
    return readLong(position);
}

std::uint16_t BtrieveFile::getDirect(std::uint32_t position, void* key, void* record,
                                     int keyNumber) {
    // The position goes little-endian into the first 4 bytes of the record buffer, which the
    // engine reads as input, so the record buffer must hold at least 4 bytes.
    writeLong(static_cast<unsigned char*>(record), position);
    return readCall(btrop::kGetDirect, key, record, keyNumber);
}

// ---- file information and maintenance ----

std::uint16_t BtrieveFile::stat(void* buffer) {
    unsigned char key[kScratchSize] = {};
    std::uint16_t length = kStatBufferSize;
    return remember(call(btrop::kStat, buffer, length, key, -1));
}

std::uint16_t BtrieveFile::fileFlags() {
    unsigned char buffer[kStatBufferSize] = {};
    if (stat(buffer) != btrstatus::kOk) return 0;
    // The flags are the word at offset 10 of the stat buffer; 0 when stat fails.
    return readWord(buffer + 10);
}

std::uint16_t BtrieveFile::setOwner(const Estring& owner, int mode) {
    // The engine wants the name in both buffers, each told 255 bytes long.
    unsigned char data[kScratchSize];
    unsigned char key[kScratchSize];
    copyText(data, owner.c_str(), owner.length());
    copyText(key, owner.c_str(), owner.length());
    // Both buffers were NUL-padded to 256 bytes, so the 255 bytes the engine is told about stay
    // inside them.
    std::uint16_t length = kKeyLength;
    const std::uint16_t status = call(btrop::kSetOwner, data, length, key, mode);
    // Both copies are zeroed whatever the status was.
    wipe(data, sizeof(data));
    wipe(key, sizeof(key));
    return remember(status);
}

std::uint16_t BtrieveFile::clearOwner() {
    unsigned char data[kScratchSize] = {};
    unsigned char key[kScratchSize] = {};
    std::uint16_t length = kKeyLength;
    return remember(call(btrop::kClearOwner, data, length, key, 0));
}

std::uint16_t BtrieveFile::createIndex(const void* specs, int segmentCount) {
    // A negative count is taken as 0; each segment spec is 16 bytes, e.g. 3 segments copy 48
    // bytes, and the copy has at least one byte so data() points at storage even when nothing is
    // sent.
    if (segmentCount < 0) segmentCount = 0;
    const size_t size = static_cast<size_t>(segmentCount) * 16;
    std::vector<unsigned char> copy(size > 0 ? size : 1, 0);
    if (size > 0) std::memcpy(copy.data(), specs, size);
    unsigned char key[kScratchSize] = {};
    std::uint16_t length = static_cast<std::uint16_t>(size);
    return remember(call(btrop::kCreateIndex, copy.data(), length, key, 0));
}

std::uint16_t BtrieveFile::dropIndex(int keyNumber) {
    unsigned char data[kStatBufferSize] = {};
    unsigned char key[kScratchSize] = {};
    std::uint16_t length = kStatBufferSize;
    return remember(call(btrop::kDropIndex, data, length, key, keyNumber));
}

std::uint16_t BtrieveFile::findPercentage(float& percent, const void* keyOrPosition,
                                          int keyNumber) {
    unsigned char data[4] = {};
    unsigned char key[kScratchSize] = {};
    // A negative key number means physical order: the caller passes a 4-byte position rather than
    // a key.
    if (keyNumber < 0) {
        // Physical order: the position goes in the data buffer (and, as the
        // key, only its 4 bytes are read from the caller).
        std::memcpy(data, keyOrPosition, sizeof(data));
        std::memcpy(key, keyOrPosition, sizeof(data));
    } else {
        // In index order kKeyLength bytes are read from the caller, so its key buffer must be at
        // least that long.
        std::memcpy(key, keyOrPosition, kKeyLength);
    }
    std::uint16_t length = sizeof(data);
    const std::uint16_t status =
        remember(call(btrop::kFindPercentage, data, length, key, keyNumber));
    // The first word counts hundredths of a percent, e.g. 4250 gives 42.5.
    if (status == btrstatus::kOk) percent = static_cast<float>(readWord(data) / 100.0);
    return status;
}

std::uint16_t BtrieveFile::create(const void* fileSpec, int specLength, const Estring& fileName,
                                  bool replaceExisting) {
    // Creating uses its own zeroed position block and calls the engine directly, so it neither
    // takes the mutex, nor waits on locks, nor touches this object's state; replaceExisting picks
    // key number 0, otherwise -1.
    unsigned char positionBlock[kPositionBlockSize] = {};
    if (specLength < 0) specLength = 0;
    std::vector<unsigned char> spec(static_cast<size_t>(specLength) + 1, 0);
    if (specLength > 0) std::memcpy(spec.data(), fileSpec, static_cast<size_t>(specLength));
    unsigned char name[kScratchSize];
    copyText(name, fileName.c_str(), fileName.length());
    unsigned int length = static_cast<unsigned int>(specLength);
    return callEngine(btrop::kCreate, positionBlock, spec.data(), &length, name, kKeyLength,
                      static_cast<std::int8_t>(replaceExisting ? 0 : -1));
}

}  // namespace kvx
