// OwnerName: the owner name rules and its salted slow hash (libsodium Argon2id).
// The clear name never leaves these functions: callers pass it in, it is wiped.
#pragma once

#include <string>

namespace kvx::engine {

// Takes a name from a caller buffer: bytes up to the first NUL, reading at most
// maxRead bytes. Names longer than 8 bytes are returned whole (9 bytes) so the
// caller can refuse them.
std::string takeOwnerName(const void* buffer, unsigned int available);

// 1-8 bytes and not all blanks.
bool ownerNameAcceptable(const std::string& name);

// crypto_pwhash_str with the interactive limits; false on failure (out of memory).
bool hashOwnerName(const std::string& name, std::string& hash);

// Constant-time verification against a stored hash.
bool ownerNameMatches(const std::string& hash, const std::string& name);

// Wipes a name held in memory.
void wipeOwnerName(std::string& name);

}  // namespace kvx::engine
