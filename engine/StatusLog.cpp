// StatusLog: appends to the file named by BTRCALLS_LOG; silent when unset or when
// the file cannot be written (the engine never reports on stdout or stderr).
#include "engine/StatusLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kvx::engine {

void logStatus(int operation, int status, const std::string& path, const std::string& storeError) {
    const char* logPath = std::getenv("BTRCALLS_LOG");
    if (!logPath || !*logPath) return;
    int fd = ::open(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    std::string line = "btrcalls pid " + std::to_string(getpid()) + " operation " +
                       std::to_string(operation) + " status " + std::to_string(status);
    if (!path.empty()) line += " file " + path;
    if (!storeError.empty()) line += " sqlite: " + storeError;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    line += '\n';
    ssize_t written = ::write(fd, line.data(), line.size());
    (void)written;
    ::close(fd);
}

}  // namespace kvx::engine
