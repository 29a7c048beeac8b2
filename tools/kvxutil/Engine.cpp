// Loading of libbtrcalls.so and the handful of calls kvxutil makes through it.
#include "tools/kvxutil/Engine.h"

#include <dlfcn.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "tools/kvxutil/TextFormat.h"

namespace kvx {

namespace {

// read() sizes its vector to this before each call and trims it to the returned length afterwards.
constexpr unsigned int kRecordBuffer = 65535;  // the largest whole record
// Paths of 255 characters or more are refused with BTR_STATUS_INVALID_FILENAME, since the
// terminating NUL must fit.
constexpr size_t kNameBuffer = 255;            // the key buffer limit of the call
// Room for a 16-byte header plus 119 16-byte segment specifications and 119 265-byte collating
// blocks, the layout parseStatBuffer reads.
constexpr unsigned int kStatBuffer = 16 + 16 * 119 + 265 * 119;

Estring besideExecutable(const char* name) {
    char path[PATH_MAX];
    // readlink does not terminate its result, so one byte is kept free for the NUL written below.
    // An unreadable link or one without '/' yields an empty path, and load() then uses only the
    // search path.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return Estring();
    path[n] = 0;
    char* slash = std::strrchr(path, '/');
    if (!slash) return Estring();
    slash[1] = 0;
    return Estring(path) + name;
}

}  // namespace

bool EngineLibrary::load(Estring& reason) {
    // Once call_ is set, further calls return at once, so the library is loaded at most once per
    // object.
    if (call_) return true;
    const char* fromEnvironment = std::getenv("KVX_ENGINE");
    Estring candidates[3];
    int count = 0;
    // A non-empty KVX_ENGINE is the only candidate. There is no fallback when it fails to load.
    if (fromEnvironment && *fromEnvironment) {
        candidates[count++] = fromEnvironment;
    } else {
        Estring beside = besideExecutable("libbtrcalls.so");
        // The copy beside the executable is tried only if it exists and is readable.
        if (!beside.isEmpty() && ::access(beside, R_OK) == 0) candidates[count++] = beside;
        candidates[count++] = "libbtrcalls.so";
    }
    for (int i = 0; i < count && !handle_; ++i)
        handle_ = ::dlopen(candidates[i], RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        const char* why = ::dlerror();
        reason =
            textf("cannot load the record manager (%s)", why ? why : "libbtrcalls.so not found");
        return false;
    }
    void* entry = ::dlsym(handle_, "BTRCALL32");
    // BTRCALL32 is preferred, and BTRCALL is used only when it is absent.
    if (!entry) entry = ::dlsym(handle_, "BTRCALL");
    if (!entry) {
        reason = "the record manager library has no BTRCALL32 or BTRCALL entry";
        ::dlclose(handle_);
        // handle_ is cleared so that a later load() starts again from the candidates.
        handle_ = nullptr;
        return false;
    }
    call_ = reinterpret_cast<BtrCallFunction>(entry);
    return true;
}

int EngineLibrary::call(int operation, void* positionBlock, void* data, unsigned int* dataLength,
                        void* key, int keyLength, int keyNumber) const {
    // keyLength is narrowed to unsigned char and keyNumber to signed char, so the -1 used for "no
    // key" reaches the engine as -1.
    return call_(static_cast<unsigned short>(operation), positionBlock, data, dataLength, key,
                 static_cast<unsigned char>(keyLength), static_cast<signed char>(keyNumber));
}

int EngineLibrary::transaction(int operation) const {
    // A transaction names no file, so a zeroed scratch position block and zero-length data are
    // passed.
    uint8_t unused[BTR_POSITION_BLOCK_SIZE] = {};
    unsigned int length = 0;
    return call(operation, unused, nullptr, &length, nullptr, 0, 0);
}

int EngineLibrary::create(const char* path, const FileDescription& description,
                          bool replace) const {
    std::vector<uint8_t> spec = buildCreateBuffer(description);
    unsigned int length = static_cast<unsigned int>(spec.size());
    char name[kNameBuffer] = {};
    // The name buffer is zero-filled and the path is checked to be shorter than it, so the copy is
    // always NUL-terminated.
    if (std::strlen(path) >= sizeof(name)) return BTR_STATUS_INVALID_FILENAME;
    std::strcpy(name, path);
    uint8_t unused[BTR_POSITION_BLOCK_SIZE] = {};
    return call(BTR_CREATE, unused, spec.data(), &length, name, sizeof(name), replace ? 0 : -1);
}

int EngineFile::open(const char* path, const Estring& owner, int mode) {
    // Any file already open on this object is closed first, so the position block always belongs
    // to one handle.
    close();
    char name[kNameBuffer] = {};
    if (std::strlen(path) >= sizeof(name)) return BTR_STATUS_INVALID_FILENAME;
    std::strcpy(name, path);
    char ownerName[BTR_MAX_OWNER_NAME + 2] = {};
    unsigned int ownerLength = 0;
    if (!owner.isEmpty()) {
        // Longer names cannot match; pass 9 bytes so the engine sees that.
        std::strncpy(ownerName, owner.c_str(), BTR_MAX_OWNER_NAME + 1);
        ownerLength = static_cast<unsigned int>(std::strlen(ownerName)) + 1;
    }
    std::memset(positionBlock_, 0, sizeof(positionBlock_));
    int status =
        library_.call(BTR_OPEN, positionBlock_, ownerName, &ownerLength, name, sizeof(name), mode);
    // The owner name is zeroed in the local buffer once the call returns.
    std::memset(ownerName, 0, sizeof(ownerName));
    // open_ is set only on success, so close() and the destructor skip a failed open.
    open_ = status == BTR_STATUS_OK;
    return status;
}

int EngineFile::close() {
    if (!open_) return BTR_STATUS_OK;
    // open_ is cleared before the call, so a Close that fails is not tried again by the
    // destructor.
    open_ = false;
    unsigned int length = 0;
    return library_.call(BTR_CLOSE, positionBlock_, nullptr, &length, nullptr, 0, 0);
}

int EngineFile::stat(FileDescription& description, StatFigures& figures) {
    std::vector<uint8_t> buffer(kStatBuffer);
    unsigned int length = kStatBuffer;
    uint8_t extension[64] = {};
    int status = library_.call(BTR_STAT, positionBlock_, buffer.data(), &length, extension,
                               sizeof(extension), -1);
    if (status != BTR_STATUS_OK) return status;
    Estring reason;
    // A buffer that parseStatBuffer rejects becomes status 2 (I/O Error), and its reason text is
    // discarded.
    return parseStatBuffer(buffer.data(), length, description, figures, reason)
               ? BTR_STATUS_OK
               : BTR_STATUS_IO_ERROR;
}

int EngineFile::insert(std::vector<uint8_t>& record) {
    unsigned int length = static_cast<unsigned int>(record.size());
    return library_.call(BTR_INSERT, positionBlock_, record.data(), &length, key_, sizeof(key_),
                         -1);
}

int EngineFile::read(int operation, int keyNumber, std::vector<uint8_t>& record) {
    // The vector is grown to the largest record so the engine has room. Afterwards it is shrunk to
    // the returned length, or to empty on any status but OK.
    record.resize(kRecordBuffer);
    unsigned int length = kRecordBuffer;
    int status = library_.call(operation, positionBlock_, record.data(), &length, key_,
                               sizeof(key_), keyNumber);
    record.resize(status == BTR_STATUS_OK ? length : 0);
    return status;
}

// Unlisted numbers give "", which describeStatus tests for.
const char* engineStatusText(int status) {
    switch (status) {
        case 0:
            return "No Error";
        case 1:
            return "Invalid Function";
        case 2:
            return "I/O Error";
        case 3:
            return "File Not Open";
        case 4:
            return "Key Value Not Found";
        case 5:
            return "Duplicate Key Value";
        case 6:
            return "Invalid Key Number";
        case 7:
            return "Different Key Number";
        case 8:
            return "Invalid Positioning";
        case 9:
            return "End Of File";
        case 10:
            return "Modifiable Key Value Error";
        case 11:
            return "Invalid Filename";
        case 12:
            return "File Not Found";
        case 18:
            return "Disk Full";
        case 20:
            return "MKDE Inactive";
        case 21:
            return "Key Buffer Too Short";
        case 22:
            return "Data Buffer Length Error";
        case 24:
            return "Page Size Error";
        case 25:
            return "Create I/O Error";
        case 26:
            return "Invalid Number Of Keys";
        case 27:
            return "Invalid Key Position";
        case 28:
            return "Invalid Record Length";
        case 29:
            return "Invalid Key Length";
        case 30:
            return "Not A MKDE Compatible File";
        case 35:
            return "Directory Error";
        case 41:
            return "Operation Not Allowed";
        case 43:
            return "Invalid Record Address";
        case 45:
            return "Inconsistent Key Flags";
        case 46:
            return "Access To File Denied";
        case 48:
            return "Invalid Alternate Collating Sequence Definition";
        case 49:
            return "Key Type Error";
        case 51:
            return "Invalid Owner";
        case 55:
            return "Auto Increment Key Error";
        case 59:
            return "File Already Exists";
        case 80:
            return "Record Level Conflict";
        case 84:
            return "Record Is Locked";
        case 85:
            return "File Is Locked";
        case 86:
            return "File Table Full";
        case 87:
            return "Handle Table Full";
        case 88:
            return "Incompatible Mode Error";
        case 94:
            return "Permission Error";
        case 2001:
            return "DLL Memory Allocation/Access Error";
        default:
            return "";
    }
}

Estring describeStatus(int status) {
    const char* text = engineStatusText(status);
    // An unknown number gives just the bare form, so describeStatus(3000) returns "status 3000".
    if (*text == 0) return textf("status %d", status);
    return textf("status %d (%s)", status, text);
}

}  // namespace kvx
