// Salted password hashes for the local users (PBKDF2-HMAC-SHA256 with a
// random 16-byte salt), stored as "pbkdf2-sha256$<iterations>$<salt>$<hash>"
// with base64 salt and hash. Clear passwords are never stored.
#pragma once

#include <cstddef>
#include <string>

namespace palomer {

constexpr int kDefaultPasswordIterations = 600000;

// PBKDF2-HMAC-SHA-256 of one 32-byte block into `out`.
bool Pbkdf2Sha256(const std::string& password, const unsigned char* salt, std::size_t salt_size, int iterations,
                  unsigned char* out);

// A new hash of `password`; empty when the system cannot give random bytes.
std::string HashPassword(const std::string& password, int iterations = kDefaultPasswordIterations);
// True when `stored` is a hash of `password`. An empty or malformed stored
// text never matches.
bool VerifyPassword(const std::string& password, const std::string& stored);

}  // namespace palomer
