#include "AnswerConnection.h"

#include "answer/AnswerRequest.h"
#include "answer/MessageFrame.h"

namespace quorvane::services {

AnswerConnection::AnswerConnection(const AnswerIndex& index, std::string_view cipherKey,
                                   std::size_t maxFrameBytes)
    : index_(index),
      cipherKey_(cipherKey),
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
        // An empty request asks no question; the index answers it as such.
        const std::string reply =
            index_.Reply(answer::DecipherText(entry.payload, cipherKey_).value_or(std::string()));
        messageCounter_ = answer::NextMessageCounter(messageCounter_);
        replies.push_back(answer::EncodeMessage(answer::MessageTag(messageCounter_),
                                                answer::EncipherText(reply, cipherKey_)));
    }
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
