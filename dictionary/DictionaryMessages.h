// How the dictionary library reports the few failures it shows to the user
// (a message box with a heading and a detail line) without depending on the
// text user interface. The program installs a sink that shows the message
// box; without one the message is only kept, so tests can read it.
#pragma once

#include "base/Estring.h"

namespace kvx {

// Shows one message (Ok kind). Called on the program's one thread.
using DictionaryMessageSink = void (*)(const Estring& heading, const Estring& detail);

// Installs sink (null: keep messages only). Returns the previous sink.
DictionaryMessageSink setDictionaryMessageSink(DictionaryMessageSink sink);

// Keeps heading and detail as the last message, then hands them to the sink.
void reportDictionaryMessage(const Estring& heading, const Estring& detail);

// The last message reported (empty texts when none since the last clear).
const Estring& lastDictionaryMessageHeading();
const Estring& lastDictionaryMessageDetail();
void clearDictionaryMessage();

}  // namespace kvx
