/*
 * Generates the RC4 keystream and XORs it over the caller's bytes in place. The constructor
 * shuffles the table by the key, and Apply goes on from where the last call stopped, so two calls
 * of 50 bytes equal one of 100.
 */
#include "answer/Rc4.h"

#include <utility>

namespace quorvane::answer {

Rc4::Rc4(std::string_view key) {
    for (std::size_t k = 0; k < state_.size(); ++k) {
        state_[k] = static_cast<std::uint8_t>(k);
    }
    // The shuffle takes an index modulo the key's size, which would divide by zero here.
    if (key.empty()) {
        return;
    }
    std::uint8_t j = 0;
    for (std::size_t k = 0; k < state_.size(); ++k) {
        j = static_cast<std::uint8_t>(j + state_[k] +
                                      static_cast<std::uint8_t>(key[k % key.size()]));
        std::swap(state_[k], state_[j]);
    }
}

void Rc4::Apply(char* data, std::size_t size) {
    std::uint32_t i = i_;
    std::uint32_t j = j_;
    std::uint32_t* const s = state_.data();
    for (std::size_t n = 0; n < size; ++n) {
        i = (i + 1) & 0xFFU;
        const std::uint32_t si = s[i];
        j = (j + si) & 0xFFU;
        const std::uint32_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        const std::uint32_t keyByte = s[(si + sj) & 0xFFU];
        data[n] = static_cast<char>(static_cast<std::uint8_t>(data[n]) ^ keyByte);
    }
    i_ = i;
    j_ = j;
}

}  // namespace quorvane::answer
