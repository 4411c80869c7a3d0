#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Wire bytes built by hand from the layout of the answer exchange, so tests
// do not check the encoder against itself.
namespace quorvane::test {

inline std::string LittleEndian(std::int64_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

inline std::string Chunk(std::string_view tag, std::int64_t frameLength, std::int64_t index,
                         std::string_view data, std::string_view magic = "EMSG") {
    return std::string(magic) + std::string(tag) + LittleEndian(frameLength) + LittleEndian(index) +
           LittleEndian(static_cast<std::int64_t>(data.size())) + std::string(data);
}

inline std::string Frame(std::string_view tag, std::string_view payload) {
    return "<Msg" + std::string(tag) + ">" + std::to_string(payload.size()) + "</Msg" +
           std::string(tag) + ">" + std::string(payload);
}

// A frame of any size as its chunks of at most 8192 bytes.
inline std::string Chunks(std::string_view tag, std::string_view frame) {
    std::string wire;
    for (std::size_t offset = 0, index = 0; offset < frame.size(); offset += 8192, ++index) {
        wire += Chunk(tag, static_cast<std::int64_t>(frame.size()),
                      static_cast<std::int64_t>(index), frame.substr(offset, 8192));
    }
    return wire;
}

}  // namespace quorvane::test
