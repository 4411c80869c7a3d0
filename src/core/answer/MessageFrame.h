#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The answer exchange's wire format. A message travels as a frame, the head
// "<MsgTTTT>L</MsgTTTT>" followed by the L payload bytes, cut into chunks of
// at most 8192 bytes, each behind a 20-byte header: "EMSG", the 4 tag
// characters, then frame length, chunk index and data length as 32-bit
// little-endian integers.
namespace quorvane::answer {

inline constexpr std::size_t kChunkHeaderSize = 20;
inline constexpr std::size_t kMaxChunkData = 8192;
inline constexpr std::string_view kChunkMagic = "EMSG";
inline constexpr std::int32_t kFirstMessageCounter = 10;

// The counter after `counter`: one more, or 10 once 9999 is passed.
std::int32_t NextMessageCounter(std::int32_t counter);

// The counter as four digits with leading zeros: 11 gives "0011".
std::string MessageTag(std::int32_t counter);

// All chunks of the frame carrying `payload` under `tag`, ready to be written
// back to back. An empty payload is never framed: the result is empty.
std::string EncodeMessage(std::string_view tag, std::string_view payload);

}  // namespace quorvane::answer
