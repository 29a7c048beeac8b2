// kvxdemo: writes the demo dictionary and data files into a directory.
//   kvxdemo DIR [--size N] [--owner NAME]
// --size sets the number of customers (orders are five times as many); the
// owner name of the protected payroll file is NAME, or a random one. The name
// is printed at the end.
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/demo/DemoBuilder.h"
#include "tools/demo/DemoData.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: kvxdemo DIR [--size N] [--owner NAME]\n"
                 "  --size N      customers to write (1 to %" PRId64 ", default %" PRId64
                 "); orders are five times as many\n"
                 "  --owner NAME  owner name of the payroll file (1 to 8 characters; default: a "
                 "random one)\n",
                 kvx::demo::kMaxSize, kvx::demo::kDefaultSize);
    return 2;
}

bool parseSize(const char* text, int64_t& size) {
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 1 || value > kvx::demo::kMaxSize)
        return false;
    size = value;
    return true;
}

bool validOwner(const char* text) {
    const size_t n = std::strlen(text);
    if (n < 1 || n > 8) return false;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != ' ') return true;
    }
    return false;  // only blanks
}

}  // namespace

int main(int argc, char** argv) {
    kvx::demo::DemoOptions options;
    options.size = kvx::demo::kDefaultSize;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!parseSize(argv[++i], options.size)) return usage();
        } else if (std::strcmp(argv[i], "--owner") == 0 && i + 1 < argc) {
            if (!validOwner(argv[++i])) return usage();
            options.ownerName = argv[i];
        } else if (argv[i][0] == '-' || !options.directory.isEmpty()) {
            return usage();
        } else {
            options.directory = argv[i];
        }
    }
    if (options.directory.isEmpty()) return usage();
    if (options.ownerName.isEmpty()) options.ownerName = kvx::demo::randomOwnerName();

    if (mkdir(options.directory.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "kvxdemo: cannot make the directory %s: %s\n",
                     options.directory.c_str(), std::strerror(errno));
        return 1;
    }
    return kvx::demo::buildDemo(options, stdout, stderr) ? 0 : 1;
}
