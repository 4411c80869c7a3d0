#pragma once

#include <string>
#include <string_view>

#include "base/Expected.h"

namespace quorvane::services::admin {

// Operators' passwords, kept only as Argon2id hashes (libsodium's string
// form, which carries its salt and cost). Safe from any thread; each call
// takes about a tenth of a second and 64 MB on purpose.

// The hash to store; a failure when the memory cannot be had.
Expected<std::string> HashPassword(std::string_view password);
// Whether `password` is the one `hash` was made from. A hash that is not
// one gives false. Takes as long for an unknown operator as for a known
// one when given UnknownOperatorHash().
bool PasswordMatches(const std::string& hash, std::string_view password);
// A hash no password matches, to check against when the name is unknown,
// so that a failed login takes the same time whether or not the name exists.
const std::string& UnknownOperatorHash();

// `bytes` random bytes from the system, as hex: session and form tokens.
std::string RandomToken(std::size_t bytes = 32);
// Compares two tokens in a time that does not depend on where they differ.
bool SameToken(std::string_view a, std::string_view b);

// A name an operator may have: 1 to 64 of the letters a-z, A-Z, digits, '.',
// '_' and '-'. Names show in the audit trail and in log lines as they are.
bool IsOperatorName(std::string_view name);

}  // namespace quorvane::services::admin
