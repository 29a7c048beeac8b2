// Reading owner names from KVX_OWNER or from the terminal without echo (termios).
#include "tools/kvxutil/OwnerName.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvx {

Estring ownerNameFromEnvironment() {
    const char* name = std::getenv("KVX_OWNER");
    return Estring(name ? name : "");
}

bool promptOwnerName(const char* path, Estring& owner) {
    // Opens the terminal device itself rather than standard input, so the prompt still reaches the
    // user when input or output is redirected.
    int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) return false;
    termios saved{};
    if (::tcgetattr(tty, &saved) != 0) {
        ::close(tty);
        return false;
    }
    char prompt[512];
    int promptLength = std::snprintf(prompt, sizeof(prompt), "Owner name for %s: ", path);
    if (promptLength > 0) {
        ssize_t ignored = ::write(tty, prompt, std::strlen(prompt));
        (void)ignored;
    }
    termios quiet = saved;
    // Echo and the echoed newline are switched off while canonical mode stays on, so the whole
    // line arrives after Enter; the saved settings are put back right after reading.
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    quiet.c_lflag |= ICANON;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
    char line[64] = {};
    size_t length = 0;
    char c = 0;
    while (::read(tty, &c, 1) == 1 && c != '\n') {
        // At most 63 characters are kept; the rest of a longer line is still read and dropped, so
        // it is not left waiting as input.
        if (length + 1 < sizeof(line)) line[length++] = c;
    }
    ::tcsetattr(tty, TCSAFLUSH, &saved);
    ssize_t ignored = ::write(tty, "\n", 1);
    (void)ignored;
    ::close(tty);
    owner = Estring(line, static_cast<int>(length));
    // The local buffer is cleared once its contents have been copied into owner.
    std::memset(line, 0, sizeof(line));
    return true;
}

void wipeOwnerName(Estring& owner) {
    for (int i = 0; i < owner.length(); ++i) owner.setAt(i, 0);
    owner = "";
}

}  // namespace kvx
