/*
 * Turns the raw bytes of a client into framed, enciphered replies. Feed passes the bytes to the
 * reassembler, which yields entries and a verdict on the stream; each request is deciphered,
 * answered from the current bank and framed under the next message counter. A close notice or a
 * bad verdict ends in Release, after which Feed refuses further input.
 */
#include "AnswerConnection.h"

#include <chrono>

#include "UsageLog.h"
#include "answer/AnswerRequest.h"
#include "answer/MessageFrame.h"

namespace quorvane::services {

AnswerConnection::AnswerConnection(const LiveBank& bank, std::string_view cipherKey,
                                   std::size_t maxFrameBytes, ServedRequests* served)
    : bank_(bank),
      cipherKey_(cipherKey),
      served_(served),
      reassembler_(maxFrameBytes),
      messageCounter_(answer::kFirstMessageCounter) {}

bool AnswerConnection::Feed(std::string_view bytes, std::vector<std::string>& replies) {
    if (closed_) {
        return false;
    }
    entries_.clear();
    const answer::ChunkReassembler::Result result = reassembler_.Feed(bytes, entries_);
    for (const answer::ReceivedEntry& entry : entries_) {
        if (entry.kind == answer::ReceivedEntry::Kind::CloseNotice) {
            Release();
            return false;
        }
        // Taken before deciphering, so the recorded time also covers the usage log and the
        // enciphering of the reply.
        const auto start = std::chrono::steady_clock::now();
        // An empty request asks no question; the index answers it as such.
        const AnsweredRequest answered = bank_.Current()->Answer(
            answer::DecipherText(entry.payload, cipherKey_).value_or(std::string()));
        if (UsageLog* usage = bank_.Usage()) {
            usage->Record(answered);
        }
        const std::string& reply = answered.reply;
        // Advanced before use, so the first reply carries the counter that follows
        // kFirstMessageCounter.
        messageCounter_ = answer::NextMessageCounter(messageCounter_);
        replies.push_back(answer::EncodeMessage(answer::MessageTag(messageCounter_),
                                                answer::EncipherText(reply, cipherKey_)));
        if (served_) {
            served_->Record(answered, std::chrono::steady_clock::now() - start);
        }
    }
    // Judged after the loop, so requests completed ahead of the bad frame are still answered and
    // recorded.
    if (result == answer::ChunkReassembler::Result::Discarded ||
        result == answer::ChunkReassembler::Result::Failed) {
        Release();
        return false;
    }
    return true;
}

std::size_t AnswerConnection::HeldBytes() const {
    return reassembler_.HeldBytes();
}

void AnswerConnection::Release() {
    closed_ = true;
    reassembler_.Reset();
    entries_.clear();
    entries_.shrink_to_fit();
}

}  // namespace quorvane::services
