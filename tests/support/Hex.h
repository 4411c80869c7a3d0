/*
 * Converts bytes to lowercase hex and back, for tests that spell out binary data.
 */
#pragma once

#include <string>
#include <string_view>

namespace quorvane::test {

inline std::string ToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        // Without the cast, a negative char such as 0xFF would give a negative index.
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0xF];
    }
    return hex;
}

// An odd last digit is dropped: "abc" gives the single byte 0xAB.
inline std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

}  // namespace quorvane::test
