// OwnerName: owner names are stored only as crypto_pwhash_str output and wiped from
// memory once used.
#include "engine/OwnerName.h"

#include <sodium.h>

#include <cstring>

namespace kvx::engine {

namespace {
// The limit is what marks an overlong name: with 20 bytes available and no NUL among the first 9,
// takeOwnerName returns all 9 bytes, and ownerNameAcceptable then refuses them.
constexpr unsigned int kMaxRead = 9;  // one past the longest acceptable name

bool sodiumReady() {
    // A function-local static, so sodium_init runs only on the first call. Later calls reuse that
    // first result: if initialisation failed once, every hash and verify call returns false.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
}  // namespace

std::string takeOwnerName(const void* buffer, unsigned int available) {
    if (!buffer) return std::string();
    unsigned int limit = available < kMaxRead ? available : kMaxRead;
    const char* p = static_cast<const char*>(buffer);
    const void* nul = std::memchr(p, 0, limit);
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : limit;
    return std::string(p, n);
}

bool ownerNameAcceptable(const std::string& name) {
    if (name.empty() || name.size() > 8) return false;
    // Refuses names made only of spaces, such as "   ".
    return name.find_first_not_of(' ') != std::string::npos;
}

bool hashOwnerName(const std::string& name, std::string& hash) {
    if (!sodiumReady()) return false;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, name.data(), name.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return false;
    }
    // crypto_pwhash_str writes a NUL-terminated string, so assign copies the text up to that NUL.
    hash.assign(out);
    return true;
}

bool ownerNameMatches(const std::string& hash, const std::string& name) {
    // The length check comes before the verify, so an empty or too long name fails at once and
    // never pays for the slow hash.
    if (!sodiumReady() || name.empty() || name.size() > 8) return false;
    return crypto_pwhash_str_verify(hash.c_str(), name.data(), name.size()) == 0;
}

void wipeOwnerName(std::string& name) {
    // clear() alone would leave the bytes in the buffer; sodium_memzero overwrites them first.
    if (!name.empty()) sodium_memzero(name.data(), name.size());
    name.clear();
}

}  // namespace kvx::engine
