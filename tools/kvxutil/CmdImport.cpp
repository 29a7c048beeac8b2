// kvxutil import [--replace] SOURCE DEST: converts native Btrieve data files (one
// file, or a dictionary directory with its data files) into record manager files.
// Every source is read completely before anything is written; SOURCE is only
// ever opened for reading.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/kvxutil/CommandSupport.h"
#include "tools/kvxutil/DictionaryFiles.h"
#include "tools/kvxutil/ImportWriter.h"
#include "tools/kvxutil/TextFormat.h"

namespace kvx {

namespace {

const char* const kWayOut =
    "Unload it with the original record manager's maintenance utility, then make the file with "
    "kvxutil create and kvxutil load the unload file.";

struct ImportJob {
    Estring source;       // path of the native file
    Estring destination;  // path of the file to make
    LegacyFile file;
};

bool readSource(const Estring& path, std::vector<uint8_t>& bytes, Estring& error) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return false;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            error = n < 0 ? std::strerror(errno) : "the file shrank while it was read";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

// Reads and converts one source into job.file; reports a refusal itself.
bool readJob(ImportJob& job) {
    std::vector<uint8_t> bytes;
    Estring error;
    if (!readSource(job.source, bytes, error)) {
        reportFailure(textf("cannot read %s: %s", job.source.c_str(), error.c_str()));
        return false;
    }
    if (!readLegacyFile(bytes.data(), bytes.size(), job.file, error)) {
        reportFailure(
            textf("cannot import %s: %s. %s", job.source.c_str(), error.c_str(), kWayOut));
        return false;
    }
    return true;
}

bool sameFile(const Estring& a, const Estring& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool exists(const Estring& path) {
    struct stat st {};
    return ::lstat(path, &st) == 0;
}

bool isDirectory(const Estring& path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the directories on the way to path (below an existing one).
bool makeParents(const Estring& path) {
    for (int i = 1; i < path.length(); ++i) {
        if (path[i] != '/') continue;
        Estring dir = path.left(i);
        if (!isDirectory(dir) && ::mkdir(dir, 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

Estring baseName(const Estring& path) {
    int slash = path.findLast('/');
    return slash < 0 ? path : path.mid(slash + 1, path.length() - slash - 1);
}

// The name a file of a dictionary directory gets below DEST: the program opens
// its dictionary as file.ddf, field.ddf and index.ddf, while a directory copied
// from DOS holds them in capitals, so those three are written in lower case.
// Data files keep their names; their locations are matched regardless of case.
Estring destinationName(const Estring& relative) {
    for (const char* name : {"file.ddf", "field.ddf", "index.ddf"}) {
        if (strcasecmp(relative, name) == 0) return name;
    }
    return relative;
}

// Builds the job list of a dictionary directory; false after reporting why.
bool dictionaryJobs(const Estring& sourceDir, const Estring& destDir,
                    std::vector<ImportJob>& jobs) {
    std::vector<Estring> ddfs = findDictionaryFiles(sourceDir);
    if (ddfs.empty()) {
        reportFailure(textf("%s holds no FILE.DDF: not a dictionary directory", sourceDir.c_str()));
        return false;
    }
    std::vector<Estring> relatives = ddfs;
    ImportJob fileDdf;
    fileDdf.source = addTrailingBackslash(sourceDir) + ddfs[0];
    if (strcasecmp(ddfs[0], "FILE.DDF") == 0 && readJob(fileDdf)) {
        for (const Estring& location : dictionaryLocations(fileDdf.file)) {
            Estring relative;
            if (!resolveLocation(sourceDir, location, relative)) {
                reportNote(textf("kvxutil: note: %s names %s, which is not in %s; not converted",
                                 ddfs[0].c_str(), location.c_str(), sourceDir.c_str()));
                continue;
            }
            bool known = false;
            for (const Estring& r : relatives) known = known || std::strcmp(r, relative) == 0;
            if (!known) relatives.push_back(relative);
        }
    }
    for (const Estring& relative : relatives) {
        ImportJob job;
        job.source = addTrailingBackslash(sourceDir) + relative;
        job.destination = addTrailingBackslash(destDir) + destinationName(relative);
        jobs.push_back(std::move(job));
    }
    return true;
}

}  // namespace

int runImport(const Arguments& args) {
    bool replace = false;
    Arguments words = withoutFlag(args, "--replace", replace);
    if (words.size() != 2) return reportUsage("import needs SOURCE DEST");
    Estring source = words[0];
    Estring dest = words[1];
    if (!exists(source)) return reportFailure(textf("%s does not exist", source.c_str()));

    std::vector<ImportJob> jobs;
    if (isDirectory(source)) {
        if (exists(dest) && !isDirectory(dest))
            return reportFailure(textf(
                "%s is a file; a dictionary directory imports into a directory", dest.c_str()));
        if (!dictionaryJobs(source, dest, jobs)) return kExitFailed;
    } else {
        ImportJob job;
        job.source = source;
        job.destination = isDirectory(dest) ? addTrailingBackslash(dest) + baseName(source) : dest;
        jobs.push_back(std::move(job));
    }

    // Everything is read and checked before anything is written.
    bool allRead = true;
    for (ImportJob& job : jobs) {
        if (sameFile(job.source, job.destination)) {
            reportFailure(textf("%s would overwrite its own source", job.destination.c_str()));
            allRead = false;
            continue;
        }
        if (exists(job.destination) && !replace) {
            reportFailure(
                textf("%s exists (give --replace to replace it)", job.destination.c_str()));
            allRead = false;
            continue;
        }
        if (!readJob(job)) allRead = false;
    }
    if (!allRead) return reportFailure("nothing was written");

    EngineLibrary engine;
    if (!loadEngine(engine)) return kExitFailed;
    bool showProgress = ::isatty(STDERR_FILENO) != 0;
    int exitCode = kExitOk;
    std::vector<Estring> summary;  // one line per converted file, printed at the end
    for (const ImportJob& job : jobs) {
        if (!makeParents(job.destination)) {
            exitCode = reportFailure(textf("cannot make the directory for %s: %s",
                                           job.destination.c_str(), std::strerror(errno)));
            continue;
        }
        ImportProgress progress;
        if (showProgress && job.file.records.size() >= 10000) {
            progress = [&job](size_t written, size_t total) {
                std::fprintf(stderr, "\rimporting %s: %zu of %zu records", job.source.c_str(),
                             written, total);
                if (written == total) std::fprintf(stderr, "\n");
            };
        }
        Estring error;
        if (!writeConvertedFile(engine, job.file, job.destination, replace, progress, error)) {
            exitCode =
                reportFailure(textf("cannot import %s: %s", job.source.c_str(), error.c_str()));
            continue;
        }
        summary.push_back(textf("%s -> %s: %zu records, %zu keys, version %s", job.source.c_str(),
                                job.destination.c_str(), job.file.records.size(),
                                job.file.description.keys.size(), job.file.version.c_str()));
    }
    for (const Estring& line : summary) std::printf("%s\n", line.c_str());
    return exitCode;
}

}  // namespace kvx
