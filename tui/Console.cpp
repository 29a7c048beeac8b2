// The process-wide choice of the active console, with its built-in default.
#include "tui/Console.h"

#include "tui/MemoryConsole.h"

namespace kvx {

namespace {

Console* installedConsole = nullptr;
// Starts at 1 and rises by one on every install, a nullptr install and ScopedConsole's restore
// included, so any change of console is seen.
unsigned generation = 1;

Console& defaultConsole() {
    // Built on first use; setActiveConsole(nullptr) falls back to this same instance.
    static MemoryConsole console(80, 25);
    return console;
}

}  // namespace

Console& activeConsole() {
    return installedConsole ? *installedConsole : defaultConsole();
}

void setActiveConsole(Console* console) {
    installedConsole = console;
    ++generation;
}

unsigned activeConsoleGeneration() {
    return generation;
}

ScopedConsole::ScopedConsole(Console& console) : previous_(installedConsole) {
    setActiveConsole(&console);
}

ScopedConsole::~ScopedConsole() {
    setActiveConsole(previous_);
}

}  // namespace kvx
