// The scripted engine library: records every call, answers from the reply
// list. Built three ways: with both entries, with only BTRCALL, and with none.
#include "tests/btrieve/FakeEngine.h"

#include <cstring>

namespace {

// Each of the three builds is its own library with its own copy of this state, read by tests
// through fakeEngineState.
FakeEngineState state;

// Marked maybe_unused because the build with no entry defines no caller of it.
[[maybe_unused]] int fakeCall(unsigned short operation, void* positionBlock, void* dataBuffer,
                              unsigned int* dataLength, void* keyBuffer, unsigned char keyLength,
                              signed char keyNumber) {
    // given is the caller's data length, or 0 for a null pointer. It bounds both the recorded copy
    // and the reply copy.
    const unsigned int given = dataLength ? *dataLength : 0;
    // Only the first 512 calls are recorded, but callCount keeps counting past that, so tests
    // still see the true total.
    if (state.callCount < static_cast<int>(sizeof(state.calls) / sizeof(state.calls[0]))) {
        FakeCall& call = state.calls[state.callCount];
        std::memset(&call, 0, sizeof(call));
        call.operation = operation;
        call.keyNumber = keyNumber;
        call.keyLength = keyLength;
        call.dataLengthGiven = dataLength ? static_cast<int>(given) : -1;
        call.positionBlock = positionBlock;
        call.dataBuffer = dataBuffer;
        // Recorded buffers are capped at 64 bytes: given 32 copies 32, and keyLength 255 copies
        // 64.
        if (dataBuffer) std::memcpy(call.data, dataBuffer, given < 64 ? given : 64);
        if (keyBuffer) std::memcpy(call.key, keyBuffer, keyLength < 64 ? keyLength : 64);
    }
    ++state.callCount;
    // Once the replies run out, every call answers defaultStatus and touches no buffer or length.
    if (state.replyNext >= state.replyCount) return state.defaultStatus;
    const FakeReply& reply = state.replies[state.replyNext++];
    if (dataBuffer && reply.outBytes > 0) {
        unsigned int n = static_cast<unsigned int>(reply.outBytes);
        // Reply bytes are clipped to the caller's length: a 4-byte reply into a length of 2 copies
        // 2 bytes.
        std::memcpy(dataBuffer, reply.out, n < given ? n : given);
    }
    if (dataLength && reply.newDataLength >= 0)
        *dataLength = static_cast<unsigned int>(reply.newDataLength);
    return reply.status;
}

}  // namespace

extern "C" {

// Exported with default visibility so tests can find it with dlsym.
__attribute__((visibility("default"))) FakeEngineState* fakeEngineState() {
    return &state;
}

#if !defined(FAKE_ENGINE_NO_ENTRY) && !defined(FAKE_ENGINE_ONLY_BTRCALL)
// Only the full build defines BTRCALL32; it marks lastEntry 32 before the shared handler runs.
__attribute__((visibility("default"))) int BTRCALL32(unsigned short operation, void* positionBlock,
                                                     void* dataBuffer, unsigned int* dataLength,
                                                     void* keyBuffer, unsigned char keyLength,
                                                     signed char keyNumber) {
    state.lastEntry = 32;
    return fakeCall(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength,
                    keyNumber);
}
#endif

#if !defined(FAKE_ENGINE_NO_ENTRY)
// Defined in both the full build and the BTRCALL-only build; it marks lastEntry 16.
__attribute__((visibility("default"))) int BTRCALL(unsigned short operation, void* positionBlock,
                                                   void* dataBuffer, unsigned int* dataLength,
                                                   void* keyBuffer, unsigned char keyLength,
                                                   signed char keyNumber) {
    state.lastEntry = 16;
    return fakeCall(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength,
                    keyNumber);
}
#endif
}
