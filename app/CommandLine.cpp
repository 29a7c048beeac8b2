// Reading the command line, and the texts of --help and --version.
#include "app/CommandLine.h"

#include <cstring>

namespace kvx {

namespace {

// '-' starts a switch; so does '/', except in an absolute path (a '/' later
// in the argument), which on this system names a file: "/d x" is a switch,
// "/data/cust.dat" a data file.
bool isSwitch(const char* argument) {
    if (argument[0] == '-') return true;
    return argument[0] == '/' && std::strchr(argument + 1, '/') == nullptr;
}

}  // namespace

CommandLine parseCommandLine(int count, const char* const* arguments) {
    CommandLine line;
    for (int i = 1; i < count; ++i) {
        const char* argument = arguments[i];
        if (isSwitch(argument)) {
            if (argument[1] == 'd' && i + 1 < count) line.dictionaryDirectory = arguments[++i];
            continue;
        }
        line.dataFile = argument;
    }
    return line;
}

const char* usageText() {
    return "Usage: kvx [-d DIRECTORY] [DATAFILE]\n"
           "Looks into and edits Btrieve data files described by a data dictionary\n"
           "(file.ddf, field.ddf, index.ddf).\n"
           "\n"
           "  -d DIRECTORY  where the dictionary files are: a directory or a list\n"
           "                separated by ';' (default: $DDFPATH, else\n"
           "                .;ddf;../ddf;../../ddf); /d works too\n"
           "  DATAFILE      open this data file at once (its location in the\n"
           "                dictionary; '.dat' is added when it has no extension)\n"
           "  --help        show this text and exit\n"
           "  --version     show the version and exit\n"
           "\n"
           "Exit status: 0 normally, 1 when the dictionary could not be opened,\n"
           "2 when standard input or output is not a terminal.\n";
}

const char* versionText() {
    return "Kestrova v1.00.152\n";
}

}  // namespace kvx
