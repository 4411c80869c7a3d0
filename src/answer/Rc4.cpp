/*
 * XORs data with an RC4 keystream: the constructor shuffles a 256-byte permutation by the key, and
 * each Apply goes on from where the last one stopped, so an equally keyed object restores the data
 * if it is applied in the same order.
 */
#include "answer/Rc4.h"

#include <utility>

namespace quorvane::answer {

Rc4::Rc4(std::string_view key) {
    for (std::size_t k = 0; k < state_.size(); ++k) {
        state_[k] = static_cast<std::uint8_t>(k);
    }
    // The shuffle below takes k modulo the key size, which must not be zero.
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
    std::uint8_t i = i_;
    std::uint8_t j = j_;
    for (std::size_t n = 0; n < size; ++n) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + state_[i]);
        std::swap(state_[i], state_[j]);
        const auto keyByte = state_[static_cast<std::uint8_t>(state_[i] + state_[j])];
        data[n] = static_cast<char>(static_cast<std::uint8_t>(data[n]) ^ keyByte);
    }
    i_ = i;
    j_ = j;
}

}  // namespace quorvane::answer
