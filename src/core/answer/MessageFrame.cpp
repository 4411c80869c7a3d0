/*
 * Turns one payload into the bytes that go on the wire. The counter becomes a four-character tag,
 * which marks both the frame's head and the header of each chunk cut from that frame.
 */
#include "answer/MessageFrame.h"

#include <algorithm>

namespace quorvane::answer {
namespace {

void AppendLittleEndian(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

std::int32_t NextMessageCounter(std::int32_t counter) {
    return counter >= 9999 ? kFirstMessageCounter : counter + 1;
}

std::string MessageTag(std::int32_t counter) {
    std::string digits = std::to_string(counter);
    if (digits.size() < 4) {
        digits.insert(0, 4 - digits.size(), '0');
    }
    // Keeps the last four digits, as the chunk header has room for four tag characters: 12345
    // gives "2345".
    return digits.substr(digits.size() - 4);
}

std::string EncodeMessage(std::string_view tag, std::string_view payload) {
    if (payload.empty()) {
        return {};
    }
    std::string frame = "<Msg";
    frame.append(tag).append(">").append(std::to_string(payload.size()));
    frame.append("</Msg").append(tag).append(">").append(payload);

    // Rounds up, so the last chunk may be short: 8192 payload bytes under tag 0011 get a 23-byte
    // head, and the 8215-byte frame goes out as 8192 and 23.
    const std::size_t chunks = (frame.size() + kMaxChunkData - 1) / kMaxChunkData;
    std::string wire;
    wire.reserve(frame.size() + chunks * kChunkHeaderSize);
    for (std::size_t index = 0; index < chunks; ++index) {
        const std::size_t offset = index * kMaxChunkData;
        const std::size_t size = std::min(kMaxChunkData, frame.size() - offset);
        wire.append(kChunkMagic).append(tag);
        AppendLittleEndian(wire, static_cast<std::uint32_t>(frame.size()));
        AppendLittleEndian(wire, static_cast<std::uint32_t>(index));
        AppendLittleEndian(wire, static_cast<std::uint32_t>(size));
        wire.append(frame, offset, size);
    }
    return wire;
}

}  // namespace quorvane::answer
