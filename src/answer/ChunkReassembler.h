#pragma once

#include <cstddef>
#include <cstdint>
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

    // Takes the bytes of one read; entries of completed frames go to `out`.
    Result Feed(std::string_view bytes, std::vector<ReceivedEntry>& out);

    // Drops the buffered bytes and the frame in progress.
    void Reset();

    std::size_t BufferedBytes() const { return buffer_.size() - consumed_; }

  private:
    struct ChunkHeader {
        std::int32_t tag = 0;
        std::int32_t frameLength = 0;
        std::int32_t index = 0;
        std::int32_t dataLength = 0;
    };

    void AddChunk(const ChunkHeader& header, std::string_view data, std::vector<ReceivedEntry>& out,
                  bool& frameCompleted);
    void ResetFrame();

    std::string buffer_;
    std::size_t consumed_ = 0;
    bool headerPending_ = false;
    ChunkHeader pending_;

    bool frameInProgress_ = false;
    std::int32_t lastTag_ = 0;
    std::int32_t lastIndex_ = 0;
    std::int64_t collectedLength_ = 0;
    std::string frameData_;
};

// Reads the frames in `bytes` as the reassembler does once a frame is whole.
// Malformed frames are ignored; a close notice ends the parsing.
void ParseFrames(std::string_view bytes, std::vector<ReceivedEntry>& out);

}  // namespace quorvane::answer
