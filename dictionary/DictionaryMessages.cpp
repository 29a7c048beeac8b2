// The dictionary library's message hook (see DictionaryMessages.h).
#include "dictionary/DictionaryMessages.h"

namespace kvx {

namespace {

// With no sink, messages are only kept for lastDictionaryMessageHeading and
// lastDictionaryMessageDetail.
DictionaryMessageSink currentSink = nullptr;

Estring& lastHeading() {
    static Estring text;
    return text;
}

Estring& lastDetail() {
    static Estring text;
    return text;
}

}  // namespace

DictionaryMessageSink setDictionaryMessageSink(DictionaryMessageSink sink) {
    // The previous sink is returned so that a caller can restore it.
    DictionaryMessageSink previous = currentSink;
    currentSink = sink;
    return previous;
}

void reportDictionaryMessage(const Estring& heading, const Estring& detail) {
    // The message is stored before the sink runs, and it stays until the next report or
    // clearDictionaryMessage.
    lastHeading() = heading;
    lastDetail() = detail;
    if (currentSink) currentSink(heading, detail);
}

const Estring& lastDictionaryMessageHeading() {
    return lastHeading();
}
const Estring& lastDictionaryMessageDetail() {
    return lastDetail();
}

void clearDictionaryMessage() {
    lastHeading() = Estring();
    lastDetail() = Estring();
}

}  // namespace kvx
