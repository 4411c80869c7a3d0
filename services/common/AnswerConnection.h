#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "LiveBank.h"
#include "ServedRequests.h"
#include "answer/ChunkReassembler.h"

namespace quorvane::services {

// One client's side of the answer exchange without the socket: the bytes a
// client sends go in, the framed replies they call for come out, and so does
// the decision to close. Kept apart from the I/O so that any byte stream can
// be fed to it directly (tests, fuzzing).
//
// Not thread-safe: one per connection, used from that connection's strand.
// `bank`, `cipherKey` and `served` must outlive it. Each request is answered
// from the bank of the moment and, when the bank has a usage log, recorded in
// it; and in `served` when one is given.
class AnswerConnection {
  public:
    AnswerConnection(const LiveBank& bank, std::string_view cipherKey, std::size_t maxFrameBytes,
                     ServedRequests* served = nullptr);

    // Takes the bytes of one read and appends the wire bytes of each reply
    // they call for to `replies`, one string per reply, in request order.
    // Returns false when the connection must now close: the client sent a
    // close notice, or a malformed or too long frame. Replies appended by
    // that same call answer requests that came before the fault; the caller
    // need not send them. Once it has returned false, later calls do nothing.
    bool Feed(std::string_view bytes, std::vector<std::string>& replies);

    // Memory held for the client's unfinished request (see
    // ChunkReassembler::HeldBytes).
    std::size_t HeldBytes() const;

    // Drops the unfinished request and its memory; the connection is closed.
    void Release();

  private:
    const LiveBank& bank_;
    const std::string_view cipherKey_;
    ServedRequests* const served_;
    answer::ChunkReassembler reassembler_;
    std::vector<answer::ReceivedEntry> entries_;
    std::int32_t messageCounter_;
    bool closed_ = false;
};

}  // namespace quorvane::services
