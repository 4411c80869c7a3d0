/*
 * Rebuilds tagged messages from a byte stream that arrives in arbitrary pieces. Feed appends each
 * read to one buffer and cuts it into chunks, a fixed-size binary header followed by data;
 * AddChunk joins the data of consecutive chunks into a frame, and ParseFrames turns the finished
 * frame into entries for the caller. Buffer position, pending header and partial frame are kept
 * between calls, so reads must be fed in the order they arrived. Entries may have been added to
 * the output whatever Feed returns.
 */
#include "answer/ChunkReassembler.h"

#include <algorithm>

#include "answer/MessageFrame.h"
#include "text/GbkText.h"

namespace quorvane::answer {
namespace {

// The opening tag takes 9 bytes and the closing tag 10, with the length digits between them and
// the payload behind. For length 5 the head is 19 + 1 = 20 bytes and the payload is bytes 20 to
// 24.
constexpr std::size_t kFrameHeadFixedSize = 19;  // "<MsgTTTT>" and "</MsgTTTT>"
constexpr std::size_t kLengthDigitsOffset = 9;
constexpr std::string_view kFrameOpen = "<Msg";

std::int32_t ReadInt32(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Little-endian: 2C 01 00 00 gives 300. The step through uint8_t keeps bytes from 0x80 up
        // from being sign-extended.
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[offset + i]))
                 << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

void ParseFrames(std::string_view bytes, std::vector<ReceivedEntry>& out) {
    while (bytes.size() > kFrameHeadFixedSize && bytes.substr(0, kFrameOpen.size()) == kFrameOpen) {
        std::size_t digitsEnd = bytes.find('<', kLengthDigitsOffset);
        if (digitsEnd == std::string_view::npos) {
            // Without a closing tag the head comes out longer than the bytes, so the size check
            // below rejects it.
            digitsEnd = bytes.size();
        }
        const std::string_view digits =
            bytes.substr(kLengthDigitsOffset, digitsEnd - kLengthDigitsOffset);
        std::uint64_t length = 0;
        for (char digit : digits) {
            if (digit < '0' || digit > '9') {
                return;
            }
            // Saturates: no frame this long can be present anyway.
            length = std::min<std::uint64_t>(length * 10 + static_cast<std::uint64_t>(digit - '0'),
                                             UINT64_C(1) << 40);
        }
        const std::size_t headSize = kFrameHeadFixedSize + digits.size();
        // The head size is compared first because the unsigned subtraction would wrap otherwise.
        if (bytes.size() < headSize || bytes.size() - headSize < length) {
            return;
        }
        if (length == 0) {
            out.push_back({ReceivedEntry::Kind::CloseNotice, std::string(bytes.substr(4, 4)), {}});
            return;
        }
        out.push_back({ReceivedEntry::Kind::Message, std::string(bytes.substr(4, 4)),
                       std::string(bytes.substr(headSize, static_cast<std::size_t>(length)))});
        bytes.remove_prefix(headSize + static_cast<std::size_t>(length));
    }
}

ChunkReassembler::Result ChunkReassembler::Feed(std::string_view bytes,
                                                std::vector<ReceivedEntry>& out) {
    buffer_.append(bytes);
    bool chunkCompleted = false;  // in this call: a bad header behind it fails the connection
    while (true) {
        if (!headerPending_) {
            if (BufferedBytes() < kChunkHeaderSize) {
                break;
            }
            const std::string_view header(buffer_.data() + consumed_, kChunkHeaderSize);
            pending_ = {text::TextToNumber(header.substr(4, 4)), ReadInt32(header, 8),
                        ReadInt32(header, 12), ReadInt32(header, 16)};
            const bool magicOk = header.substr(0, kChunkMagic.size()) == kChunkMagic;
            if (!magicOk && chunkCompleted) {
                Reset();
                return Result::Failed;
            }
            if (!magicOk || pending_.dataLength < 0 ||
                pending_.dataLength > static_cast<std::int32_t>(kMaxChunkData)) {
                Reset();
                return Result::Discarded;
            }
            headerPending_ = true;
        }
        const auto dataLength = static_cast<std::size_t>(pending_.dataLength);
        // The header stays in the buffer while its data is awaited, so both sizes count here and
        // both are consumed together below.
        if (BufferedBytes() < kChunkHeaderSize + dataLength) {
            break;
        }
        const std::string_view data(buffer_.data() + consumed_ + kChunkHeaderSize, dataLength);
        bool frameCompleted = false;
        AddChunk(pending_, data, out, frameCompleted);
        consumed_ += kChunkHeaderSize + dataLength;
        headerPending_ = false;
        chunkCompleted = true;
        if (frameCompleted && BufferedBytes() == 0) {
            buffer_.clear();
            consumed_ = 0;
            return Result::Delivered;
        }
    }
    // Keep the buffer from growing with consumed bytes.
    if (consumed_ > 0 && consumed_ * 2 >= buffer_.size()) {
        // At least half is consumed here, so the erase moves no more bytes than it frees.
        buffer_.erase(0, consumed_);
        consumed_ = 0;
    }
    return Result::NeedMore;
}

void ChunkReassembler::AddChunk(const ChunkHeader& header, std::string_view data,
                                std::vector<ReceivedEntry>& out, bool& frameCompleted) {
    // A chunk that does not continue the frame drops what was collected and starts a new frame
    // itself; a frame's first chunk may carry any index.
    if (frameInProgress_ && (header.tag != lastTag_ || header.index != lastIndex_ + 1)) {
        ResetFrame();
    }
    frameInProgress_ = true;
    lastTag_ = header.tag;
    lastIndex_ = header.index;
    frameData_.append(data);
    collectedLength_ += header.dataLength;
    // Each header states the length of the whole frame: with 10, chunks of 6 and 4 bytes complete
    // it at the second.
    if (collectedLength_ == header.frameLength) {
        ParseFrames(frameData_, out);
        ResetFrame();
        frameCompleted = true;
    }
}

void ChunkReassembler::ResetFrame() {
    frameInProgress_ = false;
    lastTag_ = 0;
    lastIndex_ = 0;
    collectedLength_ = 0;
    frameData_.clear();
}

void ChunkReassembler::Reset() {
    buffer_.clear();
    consumed_ = 0;
    headerPending_ = false;
    ResetFrame();
}

}  // namespace quorvane::answer
