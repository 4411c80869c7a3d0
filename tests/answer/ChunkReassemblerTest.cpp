/*
 * Checks how received bytes become ReceivedEntry values at two levels: ParseFrames on the text of
 * a frame, and ChunkReassembler on chunks cut up into reads. Entries gather in the caller's vector
 * across Feed calls, while Feed's result tells how the latest read ended. Several cases feed a
 * good frame after a bad one, to show that reception recovers.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "answer/ChunkReassembler.h"
#include "support/WireBytes.h"

namespace quorvane::answer {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's own namespace,
// outside the unnamed one. It prints the payload's size because some payloads here run to 20000
// bytes.
void PrintTo(const ReceivedEntry& entry, std::ostream* os) {
    *os << (entry.kind == ReceivedEntry::Kind::Message ? "message " : "close notice ") << entry.tag
        << " [" << entry.payload.size() << " bytes]";
}

namespace {

using Kind = ReceivedEntry::Kind;
using Result = ChunkReassembler::Result;
using test::Chunk;
using test::Frame;
using test::LittleEndian;

// Announces the frame's own size at index 0, so this one chunk completes it.
std::string OneChunkFrame(std::string_view tag, std::string_view frame) {
    return Chunk(tag, static_cast<std::int64_t>(frame.size()), 0, frame);
}

ReceivedEntry Message(std::string tag, std::string payload) {
    return {Kind::Message, std::move(tag), std::move(payload)};
}

TEST(ParseFrames, ReadsTheHeadAsSpecified) {
    struct Case {
        std::string name;
        std::string frame;
        std::vector<ReceivedEntry> entries;
    };
    // A head is an opening tag, a decimal length and a close tag. Length 0 yields a close notice
    // and stops the parsing, while a malformed head yields nothing. The "12x" case supplies twelve
    // payload bytes, so a parser that stopped at the x would wrongly deliver a message. The huge
    // length does not fit in 64 bits.
    const Case cases[] = {
        {"a message", Frame("0011", "hello"), {Message("0011", "hello")}},
        {"length 0 is a close notice", "<Msg0007>0</Msg0007>", {{Kind::CloseNotice, "0007", ""}}},
        {"no length digits: ignored", "<Msg0007></Msg0007>", {}},
        {"a non-digit in the length: ignored", "<Msg0007>12x</Msg0007>" + std::string(12, 'a'), {}},
        {"the close tag is not examined", "<Msg0007>3</Xyz9999>abc", {Message("0007", "abc")}},
        {"too few payload bytes: ignored", "<Msg0007>4</Msg0007>abc", {}},
        {"not a frame", "<Xsg0007>3</Msg0007>abc", {}},
        {"two frames in one",
         Frame("0001", "ab") + Frame("0002", "c"),
         {Message("0001", "ab"), Message("0002", "c")}},
        {"a close notice ends parsing",
         "<Msg0001>0</Msg0001>" + Frame("0002", "c"),
         {{Kind::CloseNotice, "0001", ""}}},
        {"a huge length: ignored", "<Msg0001>99999999999999999999</Msg0001>abc", {}},
    };
    for (const Case& c : cases) {
        std::vector<ReceivedEntry> entries;
        ParseFrames(c.frame, entries);
        EXPECT_EQ(entries, c.entries) << c.name;
    }
}

TEST(ChunkReassembler, DeliversAFrameFedInSmallPieces) {
    // Data lengths of 8193 are refused as oversized, so this payload needs several chunks.
    const std::string payload(20000, 'z');
    const std::string frame = Frame("0042", payload);
    const std::string wire = test::Chunks("0042", frame);
    ChunkReassembler reassembler;
    std::vector<ReceivedEntry> entries;
    Result last = Result::NeedMore;
    // Seven does not divide the 20-byte header, so the cuts fall inside headers as well as data.
    for (std::size_t offset = 0; offset < wire.size(); offset += 7) {
        // Looks at the previous piece's result: the frame may be delivered by the last piece and
        // no earlier.
        ASSERT_EQ(last, Result::NeedMore) << offset;
        last = reassembler.Feed(std::string_view(wire).substr(offset, 7), entries);
    }
    EXPECT_EQ(last, Result::Delivered);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].payload, payload);
}

TEST(ChunkReassembler, ReadsAHeaderOnlyOnceItIsWhole) {
    const std::string wire = OneChunkFrame("0011", Frame("0011", "hi"));
    ChunkReassembler reassembler;
    std::vector<ReceivedEntry> entries;
    // Twelve bytes end just after the frame length field; the next eight complete the header, and
    // the data starts at 20.
    EXPECT_EQ(reassembler.Feed(wire.substr(0, 12), entries), Result::NeedMore);
    EXPECT_EQ(reassembler.Feed(wire.substr(12, 8), entries), Result::NeedMore);
    EXPECT_EQ(reassembler.Feed(wire.substr(20), entries), Result::Delivered);
    EXPECT_EQ(entries, std::vector<ReceivedEntry>{Message("0011", "hi")});
}

TEST(ChunkReassembler, KeepsGoingWhenBytesRemainAfterAFrame) {
    const std::string wire =
        OneChunkFrame("0011", Frame("0011", "a")) + OneChunkFrame("0012", Frame("0012", "b"));
    ChunkReassembler reassembler;
    std::vector<ReceivedEntry> entries;
    // Holding back three bytes leaves the second frame incomplete. The first is already in entries
    // although the result is NeedMore, so callers must look at entries whatever the result.
    EXPECT_EQ(reassembler.Feed(wire.substr(0, wire.size() - 3), entries), Result::NeedMore);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(reassembler.Feed(wire.substr(wire.size() - 3), entries), Result::Delivered);
    EXPECT_EQ(entries, (std::vector<ReceivedEntry>{Message("0011", "a"), Message("0012", "b")}));
}

TEST(ChunkReassembler, ASequencingBreakStartsANewFrame) {
    const std::string frame = Frame("0005", std::string(10, 'q'));
    const auto length = static_cast<std::int64_t>(frame.size());
    struct Case {
        std::string name;
        std::string wire;
        std::vector<ReceivedEntry> entries;
    };
    // Follows a chunk of index 1 in the last case, so its index 0 breaks the sequence.
    const std::string whole = Chunk("0005", length, 0, frame);
    // A chunk continues a frame only with the same tag and the next index; otherwise the collected
    // bytes are dropped and it starts a new frame. In the first case index 2 follows 0, so the
    // five bytes go and the second chunk delivers the whole frame. The entry's tag comes from the
    // frame head, which is why the chunk tagged 0006 still yields 0005. In the overshoot case 8 +
    // 8 = 16 bytes pass the announced 10 and are never delivered.
    const Case cases[] = {
        {"index 0 then 2: the second starts a frame of its own",
         Chunk("0005", length, 0, frame.substr(0, 5)) + Chunk("0005", length, 2, frame),
         {Message("0005", std::string(10, 'q'))}},
        {"a first chunk may carry any index",
         Chunk("0005", length, 7, frame),
         {Message("0005", std::string(10, 'q'))}},
        {"another tag discards what was collected",
         Chunk("0005", length, 0, frame.substr(0, 5)) + Chunk("0006", length, 1, frame),
         {Message("0005", std::string(10, 'q'))}},
        {"a sum past the frame length never completes",
         Chunk("0005", 10, 0, frame.substr(0, 8)) + Chunk("0005", 10, 1, frame.substr(0, 8)),
         {}},
        {"no index follows the largest one (it does not wrap around)",
         Chunk("0005", length, INT32_MAX, frame.substr(0, 5)) +
             Chunk("0005", length, INT64_C(0x80000000), frame),
         {Message("0005", std::string(10, 'q'))}},
        {"the overshooting frame is dropped at the next break",
         Chunk("0005", 10, 0, frame.substr(0, 8)) + Chunk("0005", 10, 1, frame.substr(0, 8)) +
             whole,
         {Message("0005", std::string(10, 'q'))}},
    };
    for (const Case& c : cases) {
        ChunkReassembler reassembler;
        std::vector<ReceivedEntry> entries;
        reassembler.Feed(c.wire, entries);
        EXPECT_EQ(entries, c.entries) << c.name;
    }
}

TEST(ChunkReassembler, BadHeadersDiscardOrFail) {
    const std::string good = OneChunkFrame("0011", Frame("0011", "ok"));
    // Well-formed except for its magic: a 20-byte header and five data bytes.
    const std::string badMagic = Chunk("0011", 5, 0, "abcde", "XMSG");
    struct Case {
        std::string name;
        std::vector<std::string> reads;
        Result last;
    };
    // The result depends on where the bad header ends up. In the second case its first 10 bytes
    // arrive behind a good chunk and the next read completes it, giving Discarded. In the third it
    // arrives whole behind the end of a good chunk, giving Failed.
    const Case cases[] = {
        {"bad magic at the start of a read", {badMagic}, Result::Discarded},
        {"bad magic completed by a read",
         {good.substr(0, 20), good.substr(20) + badMagic.substr(0, 10), badMagic.substr(10)},
         Result::Discarded},
        {"bad magic whole behind a chunk of the same read",
         {good.substr(0, 30), good.substr(30) + badMagic},
         Result::Failed},
        {"negative data length",
         {"EMSG0011" + LittleEndian(5) + LittleEndian(0) + LittleEndian(-1)},
         Result::Discarded},
        {"oversized data length",
         {"EMSG0011" + LittleEndian(9000) + LittleEndian(0) + LittleEndian(8193)},
         Result::Discarded},
    };
    for (const Case& c : cases) {
        ChunkReassembler reassembler;
        std::vector<ReceivedEntry> entries;
        Result result = Result::NeedMore;
        for (const std::string& read : c.reads) {
            // Only the last read's result is kept; earlier reads may have delivered the good
            // frame.
            result = reassembler.Feed(read, entries);
        }
        EXPECT_EQ(result, c.last) << c.name;
        // Both outcomes must empty the buffer, or leftover bytes would be read as the start of the
        // next header.
        EXPECT_EQ(reassembler.BufferedBytes(), 0u) << c.name;
        // Reception goes on: the next good frame is delivered.
        EXPECT_EQ(reassembler.Feed(good, entries), Result::Delivered) << c.name;
    }
}

TEST(ChunkReassembler, ResetDropsThePartialFrame) {
    const std::string frame = Frame("0009", "partial");
    ChunkReassembler reassembler;
    std::vector<ReceivedEntry> entries;
    // Cuts after the 20-byte header and five bytes of the frame; BufferedBytes counts both.
    reassembler.Feed(Chunk("0009", static_cast<std::int64_t>(frame.size()), 0, frame).substr(0, 25),
                     entries);
    EXPECT_EQ(reassembler.BufferedBytes(), 25u);
    reassembler.Reset();
    EXPECT_EQ(reassembler.BufferedBytes(), 0u);
    // Without the reset these bytes would be taken as the rest of the old chunk.
    EXPECT_EQ(reassembler.Feed(OneChunkFrame("0010", Frame("0010", "x")), entries),
              Result::Delivered);
    EXPECT_EQ(entries, std::vector<ReceivedEntry>{Message("0010", "x")});
}

}  // namespace
}  // namespace quorvane::answer

namespace quorvane::answer {
namespace {

TEST(ChunkReassembler, ACapRefusesLongFrames) {
    using test::Chunk;
    const std::string fits = test::Frame("0001", std::string(79, 'f'));  // 21-byte head + 79
    ASSERT_EQ(fits.size(), 100u);
    struct Case {
        std::string name;
        std::string wire;
        ChunkReassembler::Result last;
    };
    // The cap counts frame bytes, not chunk headers: the first case is 120 bytes on the wire and
    // still fits. A length of 101 is refused on its announcement, with a single data byte
    // received. In the last case the announced 90 is within the cap, but 60 + 60 = 120 collected
    // bytes are not.
    const Case cases[] = {
        {"a frame at the cap", Chunk("0001", 100, 0, fits), ChunkReassembler::Result::Delivered},
        {"a frame announced past the cap", Chunk("0001", 101, 0, "x"),
         ChunkReassembler::Result::Discarded},
        {"a negative frame length", Chunk("0001", -5, 0, "x"), ChunkReassembler::Result::Discarded},
        {"a chunk behind the largest index starts its own frame",
         Chunk("0001", 100, INT32_MAX, "") + Chunk("0001", 100, 0, fits),
         ChunkReassembler::Result::Delivered},
        {"chunks collecting past the cap",
         Chunk("0001", 90, 0, std::string(60, 'a')) + Chunk("0001", 90, 1, std::string(60, 'b')),
         ChunkReassembler::Result::Discarded},
    };
    for (const Case& c : cases) {
        // Sets the cap to 100 bytes; the tests above use the default constructor.
        ChunkReassembler reassembler(100);
        std::vector<ReceivedEntry> entries;
        EXPECT_EQ(reassembler.Feed(c.wire, entries), c.last) << c.name;
    }
}

}  // namespace
}  // namespace quorvane::answer
