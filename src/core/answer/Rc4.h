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
    // Entries are bytes; kept in 32-bit words because byte-sized loads and
    // stores in the tight loop are markedly slower on common processors.
    std::array<std::uint32_t, 256> state_{};
    std::uint32_t i_ = 0;
    std::uint32_t j_ = 0;
};

}  // namespace quorvane::answer
