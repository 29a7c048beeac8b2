// Reading and writing the raw values of field bytes: little-endian integers of
// any size up to 8 bytes and IEEE reals, copied byte-wise so no alignment is
// assumed. Used by the field conversions only.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

namespace kvx::fieldbytes {

static_assert(std::numeric_limits<long double>::digits == 64,
              "Float(10) fields need the 80-bit extended long double");

// The low size bytes (at most 8) as an unsigned number.
inline uint64_t readUnsigned(const unsigned char* p, int size) {
    if (size > 8) size = 8;
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// The low size bytes (at most 8) sign-extended from the top bit of the last.
inline int64_t readSigned(const unsigned char* p, int size) {
    if (size > 8) size = 8;
    if (size <= 0) return 0;
    uint64_t value = readUnsigned(p, size);
    if (size < 8 && (value >> (8 * size - 1)) & 1u) value |= ~uint64_t{0} << (8 * size);
    return static_cast<int64_t>(value);
}

// Stores the low size bytes (at most 8) of value.
inline void writeUnsigned(unsigned char* p, int size, uint64_t value) {
    if (size > 8) size = 8;
    for (int i = 0; i < size; ++i) {
        p[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

inline float readSingle(const unsigned char* p) {
    float value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

inline double readDouble(const unsigned char* p) {
    double value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The 10-byte extended real (the x86 long double).
inline long double readExtended(const unsigned char* p) {
    long double value = 0;
    std::memcpy(&value, p, 10);
    return value;
}

inline void writeSingle(unsigned char* p, float value) {
    std::memcpy(p, &value, sizeof value);
}
inline void writeDouble(unsigned char* p, double value) {
    std::memcpy(p, &value, sizeof value);
}
inline void writeExtended(unsigned char* p, long double value) {
    std::memcpy(p, &value, 10);
}

inline uint32_t readUint32(const unsigned char* p) {
    return static_cast<uint32_t>(readUnsigned(p, 4));
}

}  // namespace kvx::fieldbytes
