// Engine: kvxutil's only way to the record manager, its C call entry. The library
// is loaded at run time like the program loads it: the path in KVX_ENGINE when
// set, else libbtrcalls.so beside the running executable, else the default
// library search path; entry BTRCALL32, else BTRCALL.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Estring.h"
#include "engine/btrcalls.h"
#include "tools/kvxutil/FileDescription.h"

namespace kvx {

// The library stays loaded for the life of the process once loaded: the engine
// keeps process-wide state (its handle table, open connections).
class EngineLibrary {
  public:
    EngineLibrary() = default;
    ~EngineLibrary() = default;
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // Loads the library once; false with a reason when it or its entry is missing.
    bool load(Estring& reason);
    bool loaded() const { return call_ != nullptr; }

    // One engine call (the library must be loaded).
    int call(int operation, void* positionBlock, void* data, unsigned int* dataLength, void* key,
             int keyLength, int keyNumber) const;

    // Begin (BTR_BEGIN_TRANSACTION), End or Abort of the process transaction. Status.
    int transaction(int operation) const;

    // Create (key number 0 replaces, -1 refuses an existing file). Status.
    int create(const char* path, const FileDescription& description, bool replace) const;

  private:
    void* handle_ = nullptr;
    BtrCallFunction call_ = nullptr;
};

// One open handle of a data file; closed by close() or the destructor.
class EngineFile {
  public:
    explicit EngineFile(const EngineLibrary& library) : library_(library) {}
    ~EngineFile() { close(); }
    EngineFile(const EngineFile&) = delete;
    EngineFile& operator=(const EngineFile&) = delete;

    // Opens path in mode (BTR_MODE_*); owner may be empty. Status.
    int open(const char* path, const Estring& owner, int mode);
    int close();
    bool isOpen() const { return open_; }

    // Stat into description and figures. Status (2 when the buffer cannot be read).
    int stat(FileDescription& description, StatFigures& figures);
    // Insert of one record, no currency wanted. Status.
    int insert(std::vector<uint8_t>& record);
    // A Get or Step operation (keyNumber only matters for the Gets): the record
    // in `record`, sized to what the engine returned. Status.
    int read(int operation, int keyNumber, std::vector<uint8_t>& record);

  private:
    const EngineLibrary& library_;
    uint8_t positionBlock_[BTR_POSITION_BLOCK_SIZE] = {};
    uint8_t key_[255] = {};
    bool open_ = false;
};

// "Key Value Not Found" and the like, for messages ("" for unknown numbers).
const char* engineStatusText(int status);
// "status 4 (Key Value Not Found)".
Estring describeStatus(int status);

}  // namespace kvx
