/*
 * Wraps libsodium for hashing and checking passwords and for making and comparing random tokens,
 * and checks the form of operator names. Each function that calls libsodium first makes sure it
 * has been initialised, so callers need no setup step of their own.
 */
#include "Passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace quorvane::services::admin {
namespace {

void NeedSodium() {
    // sodium_init() gives 1 when the library was already started, so only a negative result is a
    // failure. The static makes it run once, even with several threads calling.
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        throw std::runtime_error("libsodium cannot start");
    }
}

}  // namespace

Expected<std::string> HashPassword(std::string_view password) {
    NeedSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        return Failure("not enough memory to hash the password");
    }
    return std::string(hash);
}

bool PasswordMatches(const std::string& hash, std::string_view password) {
    NeedSodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

const std::string& UnknownOperatorHash() {
    // Made on the first call and then reused. The random token is dropped, so nobody knows the
    // password behind the hash.
    static const std::string hash = [] {
        Expected<std::string> made = HashPassword(RandomToken());
        if (!made) {
            throw std::runtime_error(made.error());
        }
        return *made;
    }();
    return hash;
}

std::string RandomToken(std::size_t bytes) {
    NeedSodium();
    std::string random(bytes, '\0');
    randombytes_buf(random.data(), random.size());
    // sodium_bin2hex also writes a closing NUL, removed below: 32 bytes need 65 characters and
    // give 64.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(random.data()),
                   random.size());
    hex.pop_back();
    return hex;
}

bool SameToken(std::string_view a, std::string_view b) {
    NeedSodium();
    // sodium_memcmp compares equal lengths only, so the sizes are checked first.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool IsOperatorName(std::string_view name) {
    if (name.empty() || name.size() > 64) {
        return false;
    }
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

}  // namespace quorvane::services::admin
