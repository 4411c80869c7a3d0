/*
 * Walks the chunks of a RIFF/WAVE image in memory to find its sample format and where the samples
 * lie. ReadWaveLayout checks the tags, then steps from chunk to chunk, reading little-endian
 * fields through Read16 and Read32. Neither helper checks bounds, so the length tests must come
 * before the reads.
 */
#include "platform/WaveFile.h"

namespace quorvane::platform {
namespace {

std::uint32_t Read32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    }
    return value;
}

std::uint16_t Read16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

}  // namespace

std::optional<WaveLayout> ReadWaveLayout(std::string_view bytes) {
    if (bytes.size() < 36 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
        return std::nullopt;
    }
    WaveLayout layout;
    bool haveFormat = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint32_t size = Read32(bytes, at + 4);
        const std::size_t body = at + 8;
        // Compared with the bytes left rather than added to body, so a huge size can't overflow
        // the sum.
        if (size > bytes.size() - body) {
            return std::nullopt;
        }
        if (id == "fmt " && size >= 16) {
            layout.formatTag = Read16(bytes, body);
            layout.channels = Read16(bytes, body + 2);
            layout.sampleRate = Read32(bytes, body + 4);
            layout.bitsPerSample = Read16(bytes, body + 14);
            layout.formatChunkSize = size;
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            layout.dataOffset = body;
            layout.dataSize = size;
            return layout;
        }
        // Chunks are padded to an even length: a body at 20 with size 5 puts the next header at
        // 26.
        at = body + size + (size & 1U);
    }
    return std::nullopt;
}

}  // namespace quorvane::platform
