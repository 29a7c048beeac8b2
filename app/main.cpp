// kvx: the program's entry. Answers --help and --version before anything
// touches the screen, takes over the terminal, installs the screen hooks and
// runs the main flow; every way out puts the terminal back.
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

#include "app/CommandLine.h"
#include "app/MainFlow.h"
#include "tui/Console.h"
#include "tui/TerminalConsole.h"

namespace {

// Reals are 80-bit extended values: the x87 unit computes with the full
// 64-bit mantissa for the whole run.
void useExtendedPrecision() {
#if defined(__x86_64__) || defined(__i386__)
    fpu_control_t control;
    _FPU_GETCW(control);
    control = static_cast<fpu_control_t>((control & ~_FPU_EXTENDED) | _FPU_EXTENDED);
    _FPU_SETCW(control);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kvx::usageText(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(kvx::versionText(), stdout);
            return 0;
        }
    }
    useExtendedPrecision();
    kvx::requireTerminal("kvx");
    kvx::TerminalConsole terminal;
    if (!terminal.open()) {
        std::fputs("kvx: cannot take over the terminal\n", stderr);
        return 2;
    }
    kvx::setActiveConsole(&terminal);
    kvx::installScreenHooks();
    int code = kvx::runMainFlow(argc, argv);
    terminal.flush();
    kvx::setActiveConsole(nullptr);
    terminal.close();
    return code;
}
