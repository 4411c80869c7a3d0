/*
 * Rebuilds messages from a byte stream that reads may cut anywhere. Feed gathers a chunk header,
 * checks it, then appends the chunk's data to the frame in progress; once the collected length
 * equals the announced one, TakeFrame turns the frame into entries. Header, chunk and frame
 * persist between calls, so an instance must be fed from one stream, in order. ReadFrameHead and
 * ParseFrames keep no state and work on bytes that are already complete.
 */
#include "answer/ChunkReassembler.h"

#include <algorithm>
#include <optional>

#include "answer/MessageFrame.h"
#include "text/GbkText.h"

namespace quorvane::answer {
namespace {

constexpr std::size_t kFrameHeadFixedSize = 19;  // "<MsgTTTT>" and "</MsgTTTT>"
constexpr std::size_t kLengthDigitsOffset = 9;
constexpr std::string_view kFrameOpen = "<Msg";

// Little-endian, needing four bytes from `offset`. The cast to uint8_t stops a negative char from
// sign-extending over the higher bits.
std::int32_t ReadInt32(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[offset + i]))
                 << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

std::optional<FrameHead> ReadFrameHead(std::string_view bytes) {
    if (bytes.size() <= kFrameHeadFixedSize || bytes.substr(0, kFrameOpen.size()) != kFrameOpen) {
        return std::nullopt;
    }
    std::size_t digitsEnd = bytes.find('<', kLengthDigitsOffset);
    if (digitsEnd == std::string_view::npos) {
        digitsEnd = bytes.size();
    }
    const std::string_view digits =
        bytes.substr(kLengthDigitsOffset, digitsEnd - kLengthDigitsOffset);
    std::uint64_t length = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        // Saturates: no frame this long can be present anyway.
        length = std::min<std::uint64_t>(length * 10 + static_cast<std::uint64_t>(digit - '0'),
                                         UINT64_C(1) << 40);
    }
    // For "<Msg0001>12</Msg0001>" the head is 19 + 2 = 21 bytes, so 33 bytes must be present.
    // Comparing with headSize first keeps the unsigned subtraction from wrapping.
    const std::size_t headSize = kFrameHeadFixedSize + digits.size();
    if (bytes.size() < headSize || bytes.size() - headSize < length) {
        return std::nullopt;
    }
    return FrameHead{headSize, static_cast<std::size_t>(length)};
}

// Each message is cut off the front, so the loop ends at the first head that does not parse.
void ParseFrames(std::string_view bytes, std::vector<ReceivedEntry>& out) {
    while (const std::optional<FrameHead> head = ReadFrameHead(bytes)) {
        std::string tag(bytes.substr(4, 4));
        if (head->length == 0) {
            out.push_back({ReceivedEntry::Kind::CloseNotice, std::move(tag), {}});
            return;
        }
        out.push_back({ReceivedEntry::Kind::Message, std::move(tag),
                       std::string(bytes.substr(head->size, head->length))});
        bytes.remove_prefix(head->size + head->length);
    }
}

// Entries can be in `out` under any result: a frame followed by half a header gives NeedMore, so
// callers must take them before acting on the return value.
ChunkReassembler::Result ChunkReassembler::Feed(std::string_view bytes,
                                                std::vector<ReceivedEntry>& out) {
    bool chunkCompleted = false;  // in this call: a bad header behind it fails the connection
    while (true) {
        if (!inChunk_) {
            const std::size_t take = std::min(kChunkHeaderSize - header_.size(), bytes.size());
            header_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (header_.size() < kChunkHeaderSize) {
                return Result::NeedMore;
            }
            const std::string_view header = header_;
            const ChunkHeader parsed{text::TextToNumber(header.substr(4, 4)), ReadInt32(header, 8),
                                     ReadInt32(header, 12), ReadInt32(header, 16)};
            const bool magicOk = header.substr(0, kChunkMagic.size()) == kChunkMagic;
            if (!magicOk && chunkCompleted) {
                Reset();
                return Result::Failed;
            }
            // dataLength is checked for a negative value before StartChunk casts it to size_t.
            // TooLong must run here too, while the last tag and index still describe the preceding
            // chunk.
            if (!magicOk || parsed.dataLength < 0 ||
                parsed.dataLength > static_cast<std::int32_t>(kMaxChunkData) || TooLong(parsed)) {
                Reset();
                return Result::Discarded;
            }
            StartChunk(parsed);
        }
        const std::size_t take = std::min(dataRemaining_, bytes.size());
        frameData_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        dataRemaining_ -= take;
        if (dataRemaining_ > 0) {
            return Result::NeedMore;
        }
        inChunk_ = false;
        header_.clear();
        chunkCompleted = true;
        // A frame announcing 25 bytes and sent as 20 and 5 completes on the second chunk. The
        // match is exact, against the length in the latest chunk's header.
        collectedLength_ += chunk_.dataLength;
        if (collectedLength_ == chunk_.frameLength) {
            TakeFrame(out);
            ResetFrame();
            if (bytes.empty()) {
                return Result::Delivered;
            }
        }
    }
}

void ChunkReassembler::TakeFrame(std::vector<ReceivedEntry>& out) {
    // The usual frame holds one message and nothing else: its bytes become the
    // payload in place instead of being copied out.
    const std::optional<FrameHead> head = ReadFrameHead(frameData_);
    if (head && head->length > 0 && head->size + head->length == frameData_.size()) {
        std::string tag = frameData_.substr(4, 4);
        frameData_.erase(0, head->size);
        out.push_back({ReceivedEntry::Kind::Message, std::move(tag), std::move(frameData_)});
        frameData_.clear();
        return;
    }
    ParseFrames(frameData_, out);
}

bool ChunkReassembler::TooLong(const ChunkHeader& header) const {
    if (!maxFrameLength_) {
        return false;
    }
    const auto limit = static_cast<std::int64_t>(*maxFrameLength_);
    // A chunk that starts a new frame counts from 0, since StartChunk will drop the old data. With
    // a limit of 100 and 80 collected, 30 more is too much if it continues the frame, but not if
    // it starts another.
    const std::int64_t collected = (Continues(header) ? collectedLength_ : 0) + header.dataLength;
    return header.frameLength < 0 || header.frameLength > limit || collected > limit;
}

bool ChunkReassembler::Continues(const ChunkHeader& header) const {
    // The index comes off the wire: the last one may be INT32_MAX, which no
    // 32-bit index can follow.
    return frameInProgress_ && header.tag == lastTag_ &&
           static_cast<std::int64_t>(header.index) == static_cast<std::int64_t>(lastIndex_) + 1;
}

void ChunkReassembler::StartChunk(const ChunkHeader& header) {
    if (frameInProgress_ && !Continues(header)) {
        ResetFrame();
    }
    frameInProgress_ = true;
    lastTag_ = header.tag;
    lastIndex_ = header.index;
    chunk_ = header;
    inChunk_ = true;
    dataRemaining_ = static_cast<std::size_t>(header.dataLength);
}

std::size_t ChunkReassembler::BufferedBytes() const {
    // header_ keeps its 20 bytes until the chunk ends: with 300 of 1000 data bytes in, the result
    // is 20 + 1000 - 700 = 320.
    return header_.size() +
           (inChunk_ ? static_cast<std::size_t>(chunk_.dataLength) - dataRemaining_ : 0);
}

std::size_t ChunkReassembler::HeldBytes() const {
    // An empty std::string can still report inline capacity, which would break the 0 between
    // frames.
    return header_.size() + (frameData_.empty() ? 0 : frameData_.capacity());
}

// Leaves header_ and the chunk fields alone, because StartChunk calls it while a header is being
// accepted.
void ChunkReassembler::ResetFrame() {
    frameInProgress_ = false;
    lastTag_ = 0;
    lastIndex_ = 0;
    collectedLength_ = 0;
    // Released, not kept for reuse: an abandoned frame may have been large.
    std::string().swap(frameData_);
}

void ChunkReassembler::Reset() {
    header_.clear();
    inChunk_ = false;
    dataRemaining_ = 0;
    ResetFrame();
}

}  // namespace quorvane::answer
