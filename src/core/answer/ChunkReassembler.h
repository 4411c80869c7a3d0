#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::answer {

// What a completed frame yields: a message, or the peer's close notice (a
// frame whose length is 0).
struct ReceivedEntry {
    enum class Kind { Message, CloseNotice };

    Kind kind = Kind::Message;
    std::string tag;
    std::string payload;

    friend bool operator==(const ReceivedEntry&, const ReceivedEntry&) = default;
};

// Turns the received byte stream back into messages. It holds only bytes it
// has received: no length field makes it reserve memory ahead of the data.
class ChunkReassembler {
  public:
    enum class Result {
        NeedMore,   // wait for more bytes
        Delivered,  // a frame completed and nothing is left buffered
        Discarded,  // a bad header at the start of a read: everything buffered was dropped
        Failed,     // a bad header right behind a complete chunk: the connection has failed
    };

    ChunkReassembler() = default;
    // A receiver that refuses frames longer than `maxFrameLength`: a chunk
    // announcing one, or chunks collecting more than that, count as a bad
    // header at the start of a read (Discarded).
    explicit ChunkReassembler(std::size_t maxFrameLength) : maxFrameLength_(maxFrameLength) {}

    // Takes the bytes of one read; entries of completed frames go to `out`.
    Result Feed(std::string_view bytes, std::vector<ReceivedEntry>& out);

    // Drops the buffered bytes and the frame in progress.
    void Reset();

    // Bytes of the chunk in progress received so far, header included.
    std::size_t BufferedBytes() const;

    // Memory held for the unfinished frame, as allocated (growth slack
    // included): what a service counts against its memory budget. 0 between
    // frames.
    std::size_t HeldBytes() const;

  private:
    struct ChunkHeader {
        std::int32_t tag = 0;
        std::int32_t frameLength = 0;
        std::int32_t index = 0;
        std::int32_t dataLength = 0;
    };

    // Sequencing: a chunk that does not follow the collected ones (same tag,
    // next index) discards them and starts a frame of its own. Decided when
    // its header arrives, so that its data can go straight into the frame.
    void StartChunk(const ChunkHeader& header);
    // True when `header` is the next chunk of the frame in progress.
    bool Continues(const ChunkHeader& header) const;
    bool TooLong(const ChunkHeader& header) const;
    // Parses the completed frame into `out`.
    void TakeFrame(std::vector<ReceivedEntry>& out);
    void ResetFrame();

    std::optional<std::size_t> maxFrameLength_;
    std::string header_;    // the header being received, at most 20 bytes
    bool inChunk_ = false;  // header accepted, data still arriving
    ChunkHeader chunk_;
    std::size_t dataRemaining_ = 0;

    bool frameInProgress_ = false;
    std::int32_t lastTag_ = 0;
    std::int32_t lastIndex_ = 0;
    std::int64_t collectedLength_ = 0;
    std::string frameData_;
};

// The head of the frame at the start of `bytes`: its size and the payload
// length it announces. Nothing when the head is malformed or the payload is
// not all there.
struct FrameHead {
    std::size_t size = 0;
    std::size_t length = 0;
};
std::optional<FrameHead> ReadFrameHead(std::string_view bytes);

// Reads the frames in `bytes` as the reassembler does once a frame is whole.
// Malformed frames are ignored; a close notice ends the parsing.
void ParseFrames(std::string_view bytes, std::vector<ReceivedEntry>& out);

}  // namespace quorvane::answer
