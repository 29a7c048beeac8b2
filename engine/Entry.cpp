// Entry: the two exported C entries. Decodes the operation and lock bias, resolves
// the position block, applies the common order of checks, serializes every call
// on the process mutex and waits out wait-biased lock conflicts between tries.
#include <chrono>
#include <new>
#include <thread>

#include "engine/Operations.h"
#include "engine/StatusLog.h"
#include "engine/btrcalls.h"

namespace kvx::engine {

namespace {

using OpFunction = int (*)(Engine&, Call&);

// What an operation does with the position block: Create and the transaction
// operations ignore it, Open writes a new handle into it, every other operation
// needs it to name an open handle.
enum class BlockUse { ignored, receives, names };

struct OpInfo {
    OpFunction run = nullptr;
    BlockUse block = BlockUse::names;
    bool takesBias = false;
};

OpInfo lookup(int op) {
    switch (op) {
        case 0:
            return {opOpen, BlockUse::receives, false};
        case 1:
            return {opClose, BlockUse::names, false};
        case 2:
            return {opInsert, BlockUse::names, false};
        case 3:
            return {opUpdate, BlockUse::names, false};
        case 4:
            return {opDelete, BlockUse::names, false};
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
            return {opGetKeyed, BlockUse::names, true};
        case 14:
            return {opCreate, BlockUse::ignored, false};
        case 15:
            return {opStat, BlockUse::names, false};
        case 19:
        case 1019:
            return {opBeginTransaction, BlockUse::ignored, true};
        case 20:
            return {opEndTransaction, BlockUse::ignored, false};
        case 21:
            return {opAbortTransaction, BlockUse::ignored, false};
        case 22:
            return {opGetPosition, BlockUse::names, false};
        case 23:
            return {opGetDirect, BlockUse::names, true};
        case 24:
        case 33:
        case 34:
        case 35:
            return {opStep, BlockUse::names, true};
        case 27:
            return {opUnlock, BlockUse::names, false};
        case 29:
            return {opSetOwner, BlockUse::names, false};
        case 30:
            return {opClearOwner, BlockUse::names, false};
        case 31:
            return {opCreateIndex, BlockUse::names, false};
        case 32:
            return {opDropIndex, BlockUse::names, false};
        case 45:
            return {opFindPercentage, BlockUse::names, false};
        default:
            return {};
    }
}

void decode(unsigned short code, int& op, int& bias) {
    if (code >= 100 && code <= 499) {
        op = code % 100;
        bias = code - op;
    } else if (code == 1119 || code == 1219 || code == 1319 || code == 1419) {
        op = 1019;
        bias = code - 1019;
    } else {
        op = code;
        bias = 0;
    }
}

// The engine reports every failure as a status. The one thing C++ itself may
// throw is std::bad_alloc; it must never cross the C entry, so it becomes the
// out-of-memory status here (the call's transaction rolls back as it unwinds).
int runGuarded(OpFunction run, Engine& e, Call& c) {
    try {
        return run(e, c);
    } catch (const std::bad_alloc&) {
        return 2001;
    }
}

int runCall(unsigned short code, void* positionBlock, void* dataBuffer, unsigned int* dataLength,
            void* keyBuffer, unsigned char keyLength, signed char keyNumber) {
    Call c;
    decode(code, c.operation, c.bias);
    c.positionBlock = positionBlock;
    c.data = static_cast<uint8_t*>(dataBuffer);
    c.dataLength = dataLength;
    c.dataSize = dataLength ? *dataLength : 0;
    if (!c.data) c.dataSize = 0;
    c.key = static_cast<uint8_t*>(keyBuffer);
    c.keyLength = keyBuffer ? keyLength : 0;
    c.keyNumber = keyNumber;
    OpInfo info = lookup(c.operation);
    bool wait = c.bias == 100 || c.bias == 300;
    for (;;) {
        int status;
        {
            Engine& e = Engine::instance();
            std::lock_guard<std::mutex> guard(e.mutex);
            c.handle = positionBlock ? e.handleForBlock(positionBlock) : nullptr;
            // Open has nowhere to put the handle without a block.
            bool badBlock = info.block == BlockUse::names
                                ? !c.handle
                                : info.block == BlockUse::receives && !positionBlock;
            if (info.run && badBlock) {
                status = 3;
            } else if (!info.run || (c.bias != 0 && !info.takesBias)) {
                status = 1;
            } else {
                // Output lengths are only written through dataLength when it exists.
                unsigned int scratch = 0;
                if (!c.dataLength) c.dataLength = &scratch;
                status = runGuarded(info.run, e, c);
                if (c.dataLength == &scratch) c.dataLength = nullptr;
                if (!e.snapshotTimerRunning()) e.endAllSnapshots();
                // Only a failure needs the file's name (Close, which frees the
                // handle, fails only before touching it).
                if (status != 0 && c.logPath.empty() && c.handle) c.logPath = c.handle->file->path;
            }
            if (status != 0 && !(status == 84 && wait))
                logStatus(code, status, c.logPath, c.storeError);
        }
        if (status == 84 && wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        return status;
    }
}

}  // namespace

}  // namespace kvx::engine

extern "C" int BTRCALL32(unsigned short operation, void* positionBlock, void* dataBuffer,
                         unsigned int* dataLength, void* keyBuffer, unsigned char keyLength,
                         signed char keyNumber) {
    return kvx::engine::runCall(operation, positionBlock, dataBuffer, dataLength, keyBuffer,
                                keyLength, keyNumber);
}

extern "C" int BTRCALL(unsigned short operation, void* positionBlock, void* dataBuffer,
                       unsigned int* dataLength, void* keyBuffer, unsigned char keyLength,
                       signed char keyNumber) {
    return kvx::engine::runCall(operation, positionBlock, dataBuffer, dataLength, keyBuffer,
                                keyLength, keyNumber);
}
