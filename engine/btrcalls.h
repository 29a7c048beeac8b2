/* btrcalls.h: the public face of the record manager libbtrcalls.so. Declares its
 * two call entries, the operation codes, the status numbers, and the layouts of the
 * Create / Create Index / Stat buffers. Usable from C and C++.
 *
 * Contract of the call: the return value is the status (0 = success, always in
 * 0..65535). The caller owns every buffer; the engine never reads or writes past
 * dataBuffer[*dataLength - 1] or keyBuffer[keyLength - 1]. The 128-byte position
 * block is owned by the caller and must not be changed while its handle is open.
 * The engine is thread-safe (one process-wide mutex) and never writes to stdout or
 * stderr. All multi-byte integers in buffers are little-endian. */
#ifndef KVX_ENGINE_BTRCALLS_H
#define KVX_ENGINE_BTRCALLS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define BTRCALLS_EXPORT __attribute__((visibility("default")))
#else
#define BTRCALLS_EXPORT
#endif

/* Both entries behave identically. */
BTRCALLS_EXPORT int BTRCALL32(unsigned short operation, void* positionBlock, void* dataBuffer,
                              unsigned int* dataLength, void* keyBuffer, unsigned char keyLength,
                              signed char keyNumber);
BTRCALLS_EXPORT int BTRCALL(unsigned short operation, void* positionBlock, void* dataBuffer,
                            unsigned int* dataLength, void* keyBuffer, unsigned char keyLength,
                            signed char keyNumber);

/* Function pointer type, for callers that load the library with dlopen/dlsym. */
typedef int (*BtrCallFunction)(unsigned short, void*, void*, unsigned int*, void*, unsigned char,
                               signed char);

enum { BTR_POSITION_BLOCK_SIZE = 128 };

/* Operation codes. */
enum BtrOperation {
    BTR_OPEN = 0,
    BTR_CLOSE = 1,
    BTR_INSERT = 2,
    BTR_UPDATE = 3,
    BTR_DELETE = 4,
    BTR_GET_EQUAL = 5,
    BTR_GET_NEXT = 6,
    BTR_GET_PREVIOUS = 7,
    BTR_GET_GREATER = 8,
    BTR_GET_GREATER_OR_EQUAL = 9,
    BTR_GET_LESS = 10,
    BTR_GET_LESS_OR_EQUAL = 11,
    BTR_GET_FIRST = 12,
    BTR_GET_LAST = 13,
    BTR_CREATE = 14,
    BTR_STAT = 15,
    BTR_BEGIN_TRANSACTION = 19,
    BTR_END_TRANSACTION = 20,
    BTR_ABORT_TRANSACTION = 21,
    BTR_GET_POSITION = 22,
    BTR_GET_DIRECT = 23,
    BTR_STEP_NEXT = 24,
    BTR_UNLOCK = 27,
    BTR_SET_OWNER = 29,
    BTR_CLEAR_OWNER = 30,
    BTR_CREATE_INDEX = 31,
    BTR_DROP_INDEX = 32,
    BTR_STEP_FIRST = 33,
    BTR_STEP_LAST = 34,
    BTR_STEP_PREVIOUS = 35,
    BTR_FIND_PERCENTAGE = 45,
    BTR_BEGIN_CONCURRENT_TRANSACTION = 1019
};

/* Lock biases added to Get, Step, Get Direct (and accepted on Begin). */
enum BtrLockBias {
    BTR_LOCK_SINGLE_WAIT = 100,
    BTR_LOCK_SINGLE_NOWAIT = 200,
    BTR_LOCK_MULTIPLE_WAIT = 300,
    BTR_LOCK_MULTIPLE_NOWAIT = 400
};

/* Open modes (key number of Open). */
enum BtrOpenMode {
    BTR_MODE_NORMAL = 0,
    BTR_MODE_ACCELERATED = -1,
    BTR_MODE_READ_ONLY = -2,
    BTR_MODE_VERIFY = -3,
    BTR_MODE_EXCLUSIVE = -4
};

/* Status numbers this engine returns. */
enum BtrStatus {
    BTR_STATUS_OK = 0,
    BTR_STATUS_INVALID_FUNCTION = 1,
    BTR_STATUS_IO_ERROR = 2,
    BTR_STATUS_FILE_NOT_OPEN = 3,
    BTR_STATUS_KEY_NOT_FOUND = 4,
    BTR_STATUS_DUPLICATE_KEY = 5,
    BTR_STATUS_INVALID_KEY_NUMBER = 6,
    BTR_STATUS_DIFFERENT_KEY_NUMBER = 7,
    BTR_STATUS_INVALID_POSITIONING = 8,
    BTR_STATUS_END_OF_FILE = 9,
    BTR_STATUS_MODIFIABLE_KEY = 10,
    BTR_STATUS_INVALID_FILENAME = 11,
    BTR_STATUS_FILE_NOT_FOUND = 12,
    BTR_STATUS_DISK_FULL = 18,
    BTR_STATUS_KEY_BUFFER_TOO_SHORT = 21,
    BTR_STATUS_DATA_BUFFER_LENGTH = 22,
    BTR_STATUS_PAGE_SIZE = 24,
    BTR_STATUS_CREATE_IO_ERROR = 25,
    BTR_STATUS_INVALID_NUMBER_OF_KEYS = 26,
    BTR_STATUS_INVALID_KEY_POSITION = 27,
    BTR_STATUS_INVALID_RECORD_LENGTH = 28,
    BTR_STATUS_INVALID_KEY_LENGTH = 29,
    BTR_STATUS_NOT_OUR_FILE = 30,
    BTR_STATUS_DIRECTORY_ERROR = 35,
    BTR_STATUS_TRANSACTION_ERROR = 36,
    BTR_STATUS_TRANSACTION_ACTIVE = 37,
    BTR_STATUS_END_ABORT_ERROR = 39,
    BTR_STATUS_OPERATION_NOT_ALLOWED = 41,
    BTR_STATUS_INVALID_RECORD_ADDRESS = 43,
    BTR_STATUS_NULL_KEY_PATH = 44,
    BTR_STATUS_INCONSISTENT_KEY_FLAGS = 45,
    BTR_STATUS_ACCESS_DENIED = 46,
    BTR_STATUS_INVALID_ACS = 48,
    BTR_STATUS_KEY_TYPE = 49,
    BTR_STATUS_OWNER_ALREADY_SET = 50,
    BTR_STATUS_INVALID_OWNER = 51,
    BTR_STATUS_AUTOINCREMENT = 55,
    BTR_STATUS_FILE_EXISTS = 59,
    BTR_STATUS_CONFLICT = 80,
    BTR_STATUS_LOCK_ERROR = 81,
    BTR_STATUS_RECORD_LOCKED = 84,
    BTR_STATUS_FILE_LOCKED = 85,
    BTR_STATUS_FILE_TABLE_FULL = 86,
    BTR_STATUS_HANDLE_TABLE_FULL = 87,
    BTR_STATUS_INCOMPATIBLE_MODE = 88,
    BTR_STATUS_INCOMPATIBLE_LOCK = 93,
    BTR_STATUS_OUT_OF_MEMORY = 2001
};

/* Key flags (offset 4 of a key specification). */
enum BtrKeyFlag {
    BTR_KEY_DUPLICATES = 0x01,
    BTR_KEY_MODIFIABLE = 0x02,
    BTR_KEY_BINARY = 0x04,
    BTR_KEY_NULL_ALL = 0x08,
    BTR_KEY_SEGMENTED = 0x10,
    BTR_KEY_ALT_COLLATING = 0x20,
    BTR_KEY_DESCENDING = 0x40,
    BTR_KEY_REPEATING_DUPLICATES = 0x80,
    BTR_KEY_EXTENDED_TYPE = 0x100,
    BTR_KEY_NULL_ANY = 0x200,
    BTR_KEY_CASE_INSENSITIVE = 0x400
};

/* Extended key types (offset 10 of a key specification, with flag 0x100). */
enum BtrKeyType {
    BTR_TYPE_STRING = 0,
    BTR_TYPE_INTEGER = 1,
    BTR_TYPE_FLOAT = 2,
    BTR_TYPE_DATE = 3,
    BTR_TYPE_TIME = 4,
    BTR_TYPE_DECIMAL = 5,
    BTR_TYPE_MONEY = 6,
    BTR_TYPE_LOGICAL = 7,
    BTR_TYPE_NUMERIC = 8,
    BTR_TYPE_BFLOAT = 9,
    BTR_TYPE_LSTRING = 10,
    BTR_TYPE_ZSTRING = 11,
    BTR_TYPE_NOTE = 12,
    BTR_TYPE_LVAR = 13,
    BTR_TYPE_UNSIGNED_BINARY = 14,
    BTR_TYPE_AUTOINCREMENT = 15,
    BTR_TYPE_BIT = 16,
    BTR_TYPE_NUMERIC_STS = 17,
    BTR_TYPE_NUMERIC_SA = 18,
    BTR_TYPE_CURRENCY = 19,
    BTR_TYPE_TIMESTAMP = 20
};

/* File flags (offset 10 of the Create header and of Stat). */
enum BtrFileFlag {
    BTR_FILE_VARIABLE_LENGTH = 0x01,
    BTR_FILE_BLANK_TRUNCATION = 0x02,
    BTR_FILE_COMPRESSION = 0x08,
    BTR_FILE_HONOUR_KEY_NUMBERS = 0x400
};

/* Buffer layouts. Every field is placed at its natural alignment or kept as
 * bytes, so these structs have exactly the sizes given and no padding. */

/* Header of the Create file specification (16 bytes). */
typedef struct BtrFileSpec {
    uint16_t recordLength;
    uint16_t pageSize;
    uint16_t indexCount;
    uint8_t reserved1[4];
    uint16_t fileFlags;
    uint8_t reserved2[4];
} BtrFileSpec;

/* One key segment specification (16 bytes): Create, Create Index and Stat. */
typedef struct BtrKeySpec {
    uint16_t position; /* 1-based offset in the record */
    uint16_t length;
    uint16_t flags;
    uint8_t distinctCount[4]; /* Stat only: the key's count of distinct values */
    uint8_t extendedType;
    uint8_t nullValue;
    uint8_t reserved[2];
    uint8_t keyNumber;
    uint8_t acsNumber;
} BtrKeySpec;

/* Header of the Stat buffer (16 bytes), followed by the key specifications and the
 * alternate collating sequences. */
typedef struct BtrStatHeader {
    uint16_t recordLength;
    uint16_t pageSize;
    uint8_t indexCount;
    uint8_t versionByte;
    uint8_t recordCount[4]; /* unsigned 32-bit, little-endian */
    uint16_t fileFlags;
    uint8_t unusedDuplicatePointers;
    uint8_t reserved;
    uint16_t unusedPages;
} BtrStatHeader;

/* An alternate collating sequence (265 bytes): signature 0xAC, 8-byte name, table. */
enum { BTR_ACS_SIZE = 265, BTR_ACS_SIGNATURE = 0xAC };

/* Limits. */
enum {
    BTR_MAX_KEYS = 119,
    BTR_MAX_SEGMENTS = 119,
    BTR_MAX_KEY_LENGTH = 255,
    BTR_MAX_RECORD_LENGTH = 65535,
    BTR_MAX_OWNER_NAME = 8,
    BTR_MAX_HANDLES = 4096
};

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(BtrFileSpec) == 16, "Create header is 16 bytes");
static_assert(sizeof(BtrKeySpec) == 16, "key specification is 16 bytes");
static_assert(sizeof(BtrStatHeader) == 16, "Stat header is 16 bytes");
#endif

#endif /* KVX_ENGINE_BTRCALLS_H */
