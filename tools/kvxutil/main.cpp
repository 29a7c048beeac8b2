// kvxutil: the record manager's command-line companion. Dispatches the command
// word to its command; exit codes 0 ok, 1 operation failed, 2 usage error.
#include <cstdio>
#include <cstring>

#include "tools/kvxutil/CommandSupport.h"
#include "tools/kvxutil/DescriptionParser.h"

namespace {

// Printed by --help and -h, followed by the help text of the description format from
// descriptionFormatHelp.
const char* const kUsage =
    "Usage: kvxutil COMMAND ARGUMENTS\n"
    "  stat FILE                 show what Stat reports: record length, page size,\n"
    "                            records, flags, keys and their segments\n"
    "  create [--replace] FILE DESCRIPTION\n"
    "                            make an empty file from a text description\n"
    "  save FILE OUT [--key N]   write every record to an unload file, in the order\n"
    "                            of key N, or in physical order without --key\n"
    "  load FILE IN              insert the records of an unload file (a trailing\n"
    "                            Ctrl-Z is accepted); stops at a malformed item\n"
    "  check FILE                check the storage's integrity and the record\n"
    "                            manager's invariants (read-only)\n"
    "  import [--replace] SOURCE DEST\n"
    "                            convert a native Btrieve data file (pre-6.0, 6.0,\n"
    "                            6.1), or a dictionary directory with its data files\n"
    "  --help, --version\n"
    "\n"
    "Unload format: per record its length in decimal, a comma, the record's bytes,\n"
    "CR LF.\n"
    "Owner names: taken from the environment variable KVX_OWNER, or asked for on\n"
    "the terminal without echo; never given on the command line.\n"
    "The record manager: KVX_ENGINE names the library, else libbtrcalls.so beside\n"
    "kvxutil, else the library search path.\n"
    "Exit status: 0 ok, 1 the operation failed, 2 usage error.\n\n";

}  // namespace

int main(int argc, char** argv) {
    // The value reportUsage returns becomes the exit status, as for an unknown command below.
    if (argc < 2) return kvx::reportUsage("no command given");
    const char* command = argv[1];
    // The help and version options are recognised only as the first argument; after a command
    // word, "--help" is passed to that command as an ordinary argument.
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        std::fputs(kUsage, stdout);
        std::fputs(kvx::descriptionFormatHelp(), stdout);
        return kvx::kExitOk;
    }
    if (std::strcmp(command, "--version") == 0) {
        std::printf("kvxutil %s\n", KVX_VERSION);
        return kvx::kExitOk;
    }
    kvx::Arguments args;
    // The command word itself is left out, so a command finds its first argument at index 0;
    // "kvxutil save f out --key 2" gives the arguments f, out, --key, 2.
    for (int i = 2; i < argc; ++i) args.push_back(kvx::Estring(argv[i]));
    struct Entry {
        const char* name;
        int (*run)(const kvx::Arguments&);
    };
    // Command words match exactly and case-sensitively; the matching entry's function receives the
    // arguments, and its return value is the exit status of the process.
    const Entry commands[] = {
        {"stat", kvx::runStat}, {"create", kvx::runCreate}, {"save", kvx::runSave},
        {"load", kvx::runLoad}, {"check", kvx::runCheck},   {"import", kvx::runImport},
    };
    for (const Entry& e : commands) {
        if (std::strcmp(command, e.name) == 0) return e.run(args);
    }
    // Any other first word, an option placed before the command included, is a usage error that
    // names the word.
    return kvx::reportUsage(kvx::Estring("unknown command \"") + command + "\"");
}
