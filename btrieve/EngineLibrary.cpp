// Finding, loading and calling the record manager's entry (dlopen/dlsym).
#include "btrieve/EngineLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kvx {
namespace {

constexpr const char* kLibraryName = "libbtrcalls.so";

// The entry is published through an atomic so calls after the first need no
// lock; loading and forgetting happen under loadMutex. libraryHandle is the
// library the entry came from.
std::atomic<EngineEntry> loadedEntry{nullptr};
void* libraryHandle = nullptr;
std::mutex loadMutex;

// Opens one candidate library and looks up its entry; on failure nothing
// stays loaded.
bool tryLibrary(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    void* symbol = dlsym(handle, "BTRCALL32");
    if (!symbol) symbol = dlsym(handle, "BTRCALL");
    if (!symbol) {
        dlclose(handle);
        return false;
    }
    libraryHandle = handle;
    EngineEntry entry;
    static_assert(sizeof(entry) == sizeof(symbol));
    std::memcpy(&entry, &symbol, sizeof(entry));
    loadedEntry.store(entry, std::memory_order_release);
    return true;
}

// Full name of libbtrcalls.so in the directory of the running executable, or
// false when the executable's path cannot be read.
bool besideExecutable(char (&path)[PATH_MAX]) {
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return false;
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash) return false;
    size_t dirLength = static_cast<size_t>(slash - path) + 1;
    size_t nameLength = std::strlen(kLibraryName);
    if (dirLength + nameLength + 1 > sizeof(path)) return false;
    std::memcpy(path + dirLength, kLibraryName, nameLength + 1);
    return true;
}

EngineEntry loadEntry() {
    std::lock_guard<std::mutex> guard(loadMutex);
    EngineEntry entry = loadedEntry.load(std::memory_order_acquire);
    if (entry) return entry;  // another thread got there first

    // An empty KVX_ENGINE names no library; it counts as not set.
    const char* configured = std::getenv("KVX_ENGINE");
    if (configured && *configured) {
        tryLibrary(configured);
    } else {
        char path[PATH_MAX];
        if (!(besideExecutable(path) && tryLibrary(path))) tryLibrary(kLibraryName);
    }
    return loadedEntry.load(std::memory_order_acquire);
}

}  // namespace

std::uint16_t callEngine(std::uint16_t operation, void* positionBlock, void* dataBuffer,
                         unsigned int* dataLength, void* keyBuffer, std::uint8_t keyLength,
                         std::int8_t keyNumber) {
    EngineEntry entry = loadedEntry.load(std::memory_order_acquire);
    if (!entry) entry = loadEntry();
    if (!entry) return btrstatus::kEngineInactive;
    int status = entry(operation, positionBlock, dataBuffer, dataLength, keyBuffer, keyLength,
                       static_cast<signed char>(keyNumber));
    return static_cast<std::uint16_t>(status);
}

bool engineLoaded() {
    return loadedEntry.load(std::memory_order_acquire) != nullptr;
}

void resetEngine() {
    std::lock_guard<std::mutex> guard(loadMutex);
    loadedEntry.store(nullptr, std::memory_order_release);
    // The library stays mapped: an engine may run threads of its own, and
    // unmapping their code under them would crash the process. Loading the
    // same library again hands back the same mapping.
    libraryHandle = nullptr;
}

}  // namespace kvx
