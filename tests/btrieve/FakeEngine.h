// A scripted stand-in for the record manager, built as a loadable library so
// BtrieveFile can be tested through its real loading path. The test reaches
// the same state through fakeEngineState() (dlsym on the library).
#pragma once

extern "C" {

// What one call handed to the engine (the first bytes of each buffer).
struct FakeCall {
    unsigned short operation;
    signed char keyNumber;
    unsigned char keyLength;
    int dataLengthGiven;  // -1 for a null data length
    const void* positionBlock;
    const void* dataBuffer;
    unsigned char data[64];
    unsigned char key[64];
};

// What the next call answers. Without a reply left: defaultStatus, no output.
struct FakeReply {
    int status;
    int outBytes;  // bytes of out copied into the data buffer
    unsigned char out[64];
    int newDataLength;  // -1 leaves *dataLength alone
};

struct FakeEngineState {
    int callCount;
    FakeCall calls[512];
    int replyCount;
    int replyNext;
    FakeReply replies[64];
    int defaultStatus;
    int lastEntry;  // 32 after a call through BTRCALL32, 16 through BTRCALL
};

typedef FakeEngineState* (*FakeEngineStateFunction)();
}
