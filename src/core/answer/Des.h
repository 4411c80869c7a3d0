#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvane::answer {

// DES (FIPS 46) on single 64-bit blocks, key and blocks in the standard bit
// order (bit 1 is the most significant bit of the first byte).
class Des {
  public:
    using Key = std::array<std::uint8_t, 8>;

    explicit Des(const Key& key);

    std::uint64_t EncryptBlock(std::uint64_t block) const;
    std::uint64_t DecryptBlock(std::uint64_t block) const;

    // ECB over whole 8-byte blocks in place; `size` must be a multiple of 8.
    void EncryptEcb(char* data, std::size_t size) const;
    void DecryptEcb(char* data, std::size_t size) const;

  private:
    std::uint64_t Crypt(std::uint64_t block, bool decrypt) const;

    // Round keys packed to meet the right half rotated two ways (see Des.cpp).
    std::array<std::uint32_t, 16> evenKeys_{};
    std::array<std::uint32_t, 16> oddKeys_{};
};

}  // namespace quorvane::answer
