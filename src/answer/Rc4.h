#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::answer {

// RC4 (ARCFOUR) keystream. An empty key leaves the identity permutation.
class Rc4 {
  public:
    explicit Rc4(std::string_view key);

    // XORs the next keystream bytes into `data`.
    void Apply(char* data, std::size_t size);

  private:
    std::array<std::uint8_t, 256> state_{};
    std::uint8_t i_ = 0;
    std::uint8_t j_ = 0;
};

}  // namespace quorvane::answer
