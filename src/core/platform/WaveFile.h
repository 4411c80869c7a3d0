#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane::platform {

// The layout of a RIFF/WAVE file held in memory.
struct WaveLayout {
    std::uint16_t formatTag = 0;  // 1: PCM
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint32_t formatChunkSize = 0;
    std::size_t dataOffset = 0;
    std::uint32_t dataSize = 0;
};

// Nothing unless the bytes are a well-formed RIFF/WAVE file: at least 36
// bytes, the "RIFF" and "WAVE" tags, a "fmt " chunk and a "data" chunk that
// lie within the bytes.
std::optional<WaveLayout> ReadWaveLayout(std::string_view bytes);

}  // namespace quorvane::platform
