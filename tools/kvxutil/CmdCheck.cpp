// kvxutil check FILE: the storage-level integrity check, without the engine.
#include <cstdio>

#include "tools/kvxutil/CommandSupport.h"
#include "tools/kvxutil/StorageCheck.h"
#include "tools/kvxutil/TextFormat.h"

namespace kvx {

int runCheck(const Arguments& args) {
    if (args.size() != 1) return reportUsage("check needs one FILE");
    // Opening the file first gives a plain "cannot read" message before the storage check runs.
    std::FILE* probe = std::fopen(args[0], "rb");
    if (!probe) return reportFailure(textf("cannot read %s", args[0].c_str()));
    std::fclose(probe);
    CheckResult result = checkStorage(args[0]);
    for (const Estring& problem : result.problems)
        std::printf("%s: %s\n", args[0].c_str(), problem.c_str());
    // A file that could not be opened counts as a failure even when it lists no problems.
    if (!result.opened || !result.problems.empty())
        return reportFailure(textf("check of %s found problems", args[0].c_str()));
    std::printf("%s: ok (%lld records, %d keys)\n", args[0].c_str(), result.records, result.keys);
    return kExitOk;
}

}  // namespace kvx
