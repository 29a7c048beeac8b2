// Run-time link to the record manager: loads the engine library on first use
// and hands every call to its one entry point. The program reaches the record
// manager only through callEngine; nothing links the engine in.
#pragma once

#include <cstdint>

namespace kvx {

// Operation codes the program sends (the engine's published numbering).
namespace btrop {
constexpr std::uint16_t kOpen = 0;
constexpr std::uint16_t kClose = 1;
constexpr std::uint16_t kInsert = 2;
constexpr std::uint16_t kUpdate = 3;
constexpr std::uint16_t kDelete = 4;
constexpr std::uint16_t kGetEqual = 5;
constexpr std::uint16_t kGetNext = 6;
constexpr std::uint16_t kGetPrevious = 7;
constexpr std::uint16_t kGetGreater = 8;
constexpr std::uint16_t kGetGreaterOrEqual = 9;
constexpr std::uint16_t kGetLess = 10;
constexpr std::uint16_t kGetLessOrEqual = 11;
constexpr std::uint16_t kGetFirst = 12;
constexpr std::uint16_t kGetLast = 13;
constexpr std::uint16_t kCreate = 14;
constexpr std::uint16_t kStat = 15;
constexpr std::uint16_t kBeginTransaction = 19;
constexpr std::uint16_t kEndTransaction = 20;
constexpr std::uint16_t kAbortTransaction = 21;
constexpr std::uint16_t kGetPosition = 22;
constexpr std::uint16_t kGetDirect = 23;
constexpr std::uint16_t kStepNext = 24;
constexpr std::uint16_t kUnlock = 27;
constexpr std::uint16_t kSetOwner = 29;
constexpr std::uint16_t kClearOwner = 30;
constexpr std::uint16_t kCreateIndex = 31;
constexpr std::uint16_t kDropIndex = 32;
constexpr std::uint16_t kStepFirst = 33;
constexpr std::uint16_t kStepLast = 34;
constexpr std::uint16_t kStepPrevious = 35;
constexpr std::uint16_t kFindPercentage = 45;
}  // namespace btrop

// Engine statuses the program itself produces or acts on.
namespace btrstatus {
constexpr std::uint16_t kOk = 0;
constexpr std::uint16_t kEndOfFile = 9;
constexpr std::uint16_t kFileNotFound = 12;
constexpr std::uint16_t kEngineInactive = 20;  // no engine entry could be found
constexpr std::uint16_t kInvalidOwner = 51;
constexpr std::uint16_t kRecordLocked = 84;
constexpr std::uint16_t kFileLocked = 85;
constexpr std::uint16_t kMutexFailed = 65535;  // the file's mutex could not be taken
}  // namespace btrstatus

// The engine's entry point, as exported under BTRCALL32 and BTRCALL.
using EngineEntry = int (*)(unsigned short operation, void* positionBlock, void* dataBuffer,
                            unsigned int* dataLength, void* keyBuffer, unsigned char keyLength,
                            signed char keyNumber);

// Calls the record manager. When no entry is known yet, tries to load one
// first: the library named by KVX_ENGINE when that variable is set and not
// empty (and only it), otherwise libbtrcalls.so beside the running executable, otherwise
// libbtrcalls.so from the default library search path; the entry is BTRCALL32,
// else BTRCALL. While nothing loads, the answer is status 20 and the next call
// tries again. Buffers are passed through untouched; the result is the
// engine's status cut to 16 bits. Safe to call from several threads.
std::uint16_t callEngine(std::uint16_t operation, void* positionBlock, void* dataBuffer,
                         unsigned int* dataLength, void* keyBuffer, std::uint8_t keyLength,
                         std::int8_t keyNumber);

// True when an entry has been found (does not try to load).
bool engineLoaded();

// Forgets the loaded entry, so the next call searches and loads again (tests
// switch engines with it). The library itself stays mapped, since an engine
// may have threads of its own. The caller guarantees that no engine call is
// running; files opened through the old entry must not be used afterwards.
void resetEngine();

}  // namespace kvx
