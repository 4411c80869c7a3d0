// The answer service's side of one connection: any bytes in, cut at
// arbitrary points; out come replies, each a well-formed frame that deciphers
// to a reply text, or the decision to close. Whatever arrives, the memory held
// stays within the frame cap, and nothing comes out once the connection has
// decided to close.
//
// The first bytes choose the frame cap, the read sizes and the mode, whose
// second bit picks the near-match threshold (read from the front, so that
// seeds are easy to write; see tools/fuzz-seeds.py).
// In the raw mode the rest is the stream as it stands; in the request mode it is
// request texts separated by NUL bytes, framed and enciphered here so that
// the answer lookup is reached, with one byte of the result flipped on demand.
#include <cstdlib>
#include <vector>

#include "AnswerConnection.h"
#include "answer/AnswerRequest.h"
#include "answer/ChunkReassembler.h"
#include "answer/MessageFrame.h"

using namespace quorvane;

namespace {

constexpr std::string_view kKey = "fuzz-key";

// GBK: "问题一" / "答案一", "问题二" / "答案二", and an ASCII pair; near
// matches on, so every asked question is also folded and compared, at a
// middling threshold or at the tiniest one, where every bank question is
// within reach.
std::shared_ptr<const services::AnswerIndex> Index(double nearThreshold) {
    return std::make_shared<const services::AnswerIndex>(
        std::vector<services::BankEntry>{
            {"\xce\xca\xcc\xe2\xd2\xbb", "\xb4\xf0\xb0\xb8\xd2\xbb"},
            {"\xce\xca\xcc\xe2\xb6\xfe", "\xb4\xf0\xb0\xb8\xb6\xfe"},
            {"\xce\xca\xcc\xe2\xb6\xfe", "\xb4\xf0\xb0\xb8\xc8\xfd"},
            {"q", "a"},
        },
        nearThreshold);
}

const services::LiveBank& Bank(bool tinyThreshold) {
    static const services::LiveBank middling(Index(0.5));
    static const services::LiveBank tiny(Index(1e-20));
    return tinyThreshold ? tiny : middling;
}

std::string RequestStream(std::string_view texts) {
    std::string stream;
    std::int32_t counter = answer::kFirstMessageCounter;
    while (!texts.empty()) {
        const std::size_t end = std::min(texts.find('\0'), texts.size());
        stream += answer::EncodeMessage(answer::MessageTag(counter),
                                        answer::EncipherText(texts.substr(0, end), kKey));
        counter = answer::NextMessageCounter(counter);
        texts.remove_prefix(std::min(end + 1, texts.size()));
    }
    return stream;
}

void CheckReply(const std::string& wire) {
    answer::ChunkReassembler reassembler;
    std::vector<answer::ReceivedEntry> entries;
    if (reassembler.Feed(wire, entries) != answer::ChunkReassembler::Result::Delivered ||
        entries.size() != 1 || entries[0].kind != answer::ReceivedEntry::Kind::Message) {
        std::abort();
    }
    // Every reply text starts with its count line.
    const std::string text = answer::DecipherText(entries[0].payload, kKey).value_or(std::string());
    if (text.find("\r\n") == std::string::npos) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto byte = [&input]() -> std::size_t {
        if (input.empty()) {
            return 0;
        }
        const auto value = static_cast<std::uint8_t>(input.front());
        input.remove_prefix(1);
        return value;
    };
    const std::size_t cap = 2 * (byte() | byte() << 8);
    std::vector<std::size_t> cuts(byte() % 17);
    for (std::size_t& cut : cuts) {
        cut = 1 + (byte() | byte() << 8) % 4096;
    }
    const std::size_t mode = byte();
    const bool requestMode = mode % 2 == 1;
    const bool tinyThreshold = (mode & 2) != 0;
    const std::size_t flip = byte() | byte() << 8 | byte() << 16;  // 0: none
    std::string stream(input);
    if (requestMode) {
        stream = RequestStream(stream);
        if (!stream.empty() && flip != 0) {
            stream[flip % stream.size()] ^= 0x5A;
        }
    }

    services::AnswerConnection connection(Bank(tinyThreshold), kKey, cap);
    std::vector<std::string> replies;
    bool open = true;
    std::string_view rest = stream;
    for (std::size_t i = 0; !rest.empty(); ++i) {
        const std::size_t take =
            cuts.empty() ? rest.size() : std::min(cuts[i % cuts.size()], rest.size());
        const std::size_t before = replies.size();
        const bool stillOpen = connection.Feed(rest.substr(0, take), replies);
        rest.remove_prefix(take);
        if (!open && (stillOpen || replies.size() != before)) {
            std::abort();  // spoke after deciding to close
        }
        open = open && stillOpen;
        // The unfinished frame never exceeds the cap; its buffer may have
        // grown to twice what it holds.
        if (connection.HeldBytes() >
            2 * std::max<std::size_t>(cap, 16) + answer::kChunkHeaderSize) {
            std::abort();
        }
    }
    for (const std::string& reply : replies) {
        CheckReply(reply);
    }
    return 0;
}
