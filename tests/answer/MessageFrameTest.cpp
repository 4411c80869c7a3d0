/*
 * Pins down the wire format of an outgoing message: the running four-digit tag, the head that
 * states the payload's length, and the split into chunks of at most 8192 bytes, each behind its
 * own 20-byte header. The expected bytes are written out.
 */
#include <gtest/gtest.h>

#include "answer/MessageFrame.h"
#include "support/Hex.h"

namespace quorvane::answer {
namespace {

using test::FromHex;
using test::ToHex;

TEST(MessageTag, CountsFromElevenAndWrapsToTen) {
    EXPECT_EQ(MessageTag(NextMessageCounter(kFirstMessageCounter)), "0011");
    EXPECT_EQ(MessageTag(123), "0123");
    EXPECT_EQ(MessageTag(9999), "9999");
    // After the wrap the next tag is 0010, one below the very first.
    EXPECT_EQ(MessageTag(NextMessageCounter(9999)), "0010");
}

TEST(EncodeMessage, FiveBytesTravelAsOneChunk) {
    const std::string wire = EncodeMessage("0011", "hello");
    ASSERT_EQ(wire.size(), 45u);
    EXPECT_EQ(ToHex(wire.substr(0, 20)), "454d534730303131190000000000000019000000");
    EXPECT_EQ(wire.substr(20), "<Msg0011>5</Msg0011>hello");
}

TEST(EncodeMessage, TenThousandBytesTravelAsTwoChunks) {
    const std::string payload(10000, 'p');
    const std::string wire = EncodeMessage("0012", payload);
    ASSERT_EQ(wire.size(), 10024u + 40u);
    // Frame size 10024 is 0x2728, stored low byte first; this chunk carries 8192 (0x2000) of it,
    // the next the remaining 1832 (0x0728).
    EXPECT_EQ(ToHex(wire.substr(0, 20)), "454d534730303132282700000000000000200000");
    EXPECT_EQ(wire.substr(20, 24), "<Msg0012>10000</Msg0012>");
    const std::size_t second = 20 + 8192;
    EXPECT_EQ(ToHex(wire.substr(second, 20)), "454d534730303132282700000100000028070000");
    EXPECT_EQ(wire.substr(second + 20), std::string(1832, 'p'));
}

TEST(EncodeMessage, ChunksHoldAtMost8192Bytes) {
    // Frames of 8192 and 8193 bytes: a 4-digit length makes the head 23 bytes.
    EXPECT_EQ(EncodeMessage("0013", std::string(8169, 'x')).size(), 8192u + 20u);
    const std::string two = EncodeMessage("0013", std::string(8170, 'x'));
    ASSERT_EQ(two.size(), 8193u + 40u);
    // Offset 16 of the second header is the chunk's size: one byte spilled over.
    EXPECT_EQ(two.substr(8212 + 16, 4), FromHex("01000000"));
    EXPECT_EQ(EncodeMessage("0013", ""), "");
}

}  // namespace
}  // namespace quorvane::answer
