#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::services {

// Counts distinct machines without keeping their numbers: a HyperLogLog
// sketch of 1024 one-byte registers (about 3 % standard error; exact-ish for
// small counts through linear counting). The registers reveal no number, and
// two sketches of the same day merge by taking each register's maximum.
class MachineCount {
  public:
    void Add(std::string_view machine);
    void Merge(const MachineCount& other);
    double Estimate() const;

    // The registers as bytes, for storing; FromBytes takes what Bytes gave
    // and anything else as an empty sketch.
    std::string Bytes() const;
    static MachineCount FromBytes(std::string_view bytes);

  private:
    static constexpr int kIndexBits = 10;
    std::array<std::uint8_t, 1U << kIndexBits> registers_{};
};

}  // namespace quorvane::services
