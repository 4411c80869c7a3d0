/*
 * Checks PayloadCipher and the Rc4 and Des classes beneath it against published vectors, values
 * worked by hand and the openssl command. Stream mode is plain RC4, compared with a keystream that
 * Rc4 makes afresh. Block mode puts a 4-byte little-endian length before the input, pads with
 * zeros to whole 8-byte blocks and enciphers them with DES in ECB mode under a key folded from the
 * text. On bad input decrypt gives an empty string, while Decipher also gives the reason.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "answer/Des.h"
#include "answer/PayloadCipher.h"
#include "answer/Rc4.h"
#include "support/Hex.h"
#include "support/ScratchDir.h"

namespace quorvane::answer {
namespace {

using test::FromHex;
using test::ToHex;

// The block mode's DES key for "mtw264053", worked out apart from our code
// (Python): the key text XOR-folded into 8 bytes, each byte's bits reversed.
// Written out, so that a fault in our folding cannot pass by being copied.
constexpr const char* kFoldedBlockKeyHex = "7A2EEE4C6C2C0CAC";

// The first byte traced: the ninth character, '3' (0x33), folds onto 'm' (0x6D) and gives 0x5E,
// whose bits reversed are 0x7A. The second, 't' (0x74), has no partner and becomes 0x2E.
Des::Key FoldedBlockKey() {
    const std::string bytes = FromHex(kFoldedBlockKeyHex);
    Des::Key key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

// XOR with zeros leaves the bare keystream; the first `skip` bytes are generated too and then
// dropped, as RC4 cannot jump ahead. A new Rc4 each time keeps this apart from any keystream the
// cipher has stored.
std::string Keystream(std::string_view key, std::size_t skip, std::size_t size) {
    std::string bytes(skip + size, '\0');
    Rc4(key).Apply(bytes.data(), bytes.size());
    return bytes.substr(skip);
}

TEST(Rc4, MatchesPublishedVectors) {
    // RFC 6229, 40-bit key 0x0102030405, keystream at offsets 0, 16, 240 and 4096.
    const std::string key = FromHex("0102030405");
    EXPECT_EQ(ToHex(Keystream(key, 0, 16)), "b2396305f03dc027ccc3524a0a1118a8");
    EXPECT_EQ(ToHex(Keystream(key, 16, 16)), "6982944f18fc82d589c403a47a0d0919");
    // These 16 bytes end on the step at which RC4's 8-bit index comes round to 0 again.
    EXPECT_EQ(ToHex(Keystream(key, 240, 16)), "28cb1132c96ce286421dcaadb8b69eae");
    EXPECT_EQ(ToHex(Keystream(key, 4096, 16)), "ff25b58995996707e51fbdf08b34d875");

    struct Case {
        std::string key, plaintext, ciphertext;
    };
    const Case classic[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : classic) {
        // Goes through PayloadCipher, not Rc4, and so shows that stream mode uses the key text as
        // it is and adds no framing.
        EXPECT_EQ(ToHex(PayloadCipher::encrypt(c.plaintext, c.key, CipherMode::Stream)),
                  c.ciphertext);
    }
}

TEST(Des, MatchesPublishedKnownAnswers) {
    struct Case {
        std::string key, plaintext, ciphertext;
    };
    // DES ignores the lowest bit of each key byte, so the keys made of 01 bytes differ from
    // 8001010101010101 in just one bit that counts.
    const Case cases[] = {
        {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},  // "Now is t"
        {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        // NBS variable-plaintext and variable-key tests.
        {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
        {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
        {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
        {"4001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
        {"0101010101010102", "0000000000000000", "869efd7f9f265a09"},
    };
    for (const Case& c : cases) {
        Des::Key key{};
        const std::string keyBytes = FromHex(c.key);
        std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
        std::string block = FromHex(c.plaintext);
        Des(key).EncryptEcb(block.data(), block.size());
        EXPECT_EQ(ToHex(block), c.ciphertext) << c.key;
        // Works in place on the ciphertext just made, so the plaintext must come back from it.
        Des(key).DecryptEcb(block.data(), block.size());
        EXPECT_EQ(ToHex(block), c.plaintext) << c.key;
    }
}

TEST(PayloadCipher, StreamModeKeepsLengthAndIsItsOwnInverse) {
    // A fixed seed, so a failure repeats with the same input.
    std::mt19937 random(7);
    for (std::size_t size : {1u, 2u, 255u, 10000u}) {
        std::string input(size, '\0');
        for (char& byte : input) {
            byte = static_cast<char>(random());
        }
        const std::string encrypted =
            PayloadCipher::encrypt(input, "mtw264053", CipherMode::Stream);
        EXPECT_EQ(encrypted.size(), size);
        // Holds even for a single byte because this key's keystream does not begin with 0.
        EXPECT_NE(encrypted, input);
        // The same call again must give the same bytes: no position in the keystream may carry
        // over between messages.
        EXPECT_EQ(PayloadCipher::encrypt(input, "mtw264053", CipherMode::Stream), encrypted);
        EXPECT_EQ(PayloadCipher::decrypt(encrypted, "mtw264053", CipherMode::Stream), input);
        EXPECT_EQ(PayloadCipher::encrypt(encrypted, "mtw264053", CipherMode::Stream), input);
    }
}

// Each thread keeps the last key's keystream, grown to the longest message and
// capped at 1 MiB: whatever came before, a message must be XORed with the
// keystream from its first byte, under its own key.
TEST(PayloadCipher, StreamModeGivesEveryMessageTheKeystreamFromItsStart) {
    struct Step {
        const char* key;
        std::size_t size;
    };
    // The sizes shrink, grow and shrink again under one key, then the key changes and comes back.
    // Two messages run past the cap, by 333 and by 9 bytes; the exact 1 MiB and the 100 bytes
    // after them show that the overrun did not disturb what is kept.
    const Step steps[] = {
        {"mtw264053", 10},
        {"mtw264053", 3},
        {"mtw264053", 5000},
        {"mtw264053", 17},
        {"other key", 5000},
        {"mtw264053", 5001},
        {"", 9},
        {"mtw264053", 1},
        {"mtw264053", (1u << 20) + 333},
        {"mtw264053", (1u << 20) + 9},
        {"mtw264053", 1u << 20},
        {"mtw264053", 100},
    };
    for (const Step& step : steps) {
        const std::string zeros(step.size, '\0');
        EXPECT_EQ(PayloadCipher::encrypt(zeros, step.key, CipherMode::Stream),
                  Keystream(step.key, 0, step.size))
            << '"' << step.key << "\", " << step.size << " bytes";
    }
}

TEST(PayloadCipher, AnEmptyStreamKeyUsesTheIdentityPermutation) {
    // Worked by hand from the identity permutation: S[2], then S[5], S[7], S[13].
    EXPECT_EQ(ToHex(PayloadCipher::encrypt(std::string(4, '\0'), "", CipherMode::Stream)),
              "0205070d");
}

TEST(PayloadCipher, EmptyInputGivesEmptyOutputInEveryMode) {
    // Without a case of its own, empty input in block mode would become an 8-byte frame of length
    // 0, which decrypt refuses.
    for (CipherMode mode : {CipherMode::Stream, CipherMode::Block}) {
        EXPECT_EQ(PayloadCipher::encrypt("", "k", mode), "");
        EXPECT_EQ(PayloadCipher::decrypt("", "k", mode), "");
    }
}

TEST(PayloadCipher, ModeNumbersOtherThanTwoSelectBlock) {
    EXPECT_EQ(CipherModeFromNumber(2), CipherMode::Stream);
    for (int number : {0, 1, 3, -1}) {
        EXPECT_EQ(CipherModeFromNumber(number), CipherMode::Block) << number;
    }
    // Leaving out the mode means Block.
    EXPECT_EQ(PayloadCipher::encrypt("abcd", "key"),
              PayloadCipher::encrypt("abcd", "key", CipherMode::Block));
}

TEST(PayloadCipher, BlockModeFramesTheInput) {
    struct Case {
        std::size_t input;
        std::size_t output;
    };
    // The output is the input plus 4, rounded up to a multiple of 8: 4 bytes fill one block
    // exactly and get no padding, while 5 make 9 and so take 16.
    for (const Case c : {Case{1, 8}, Case{4, 8}, Case{5, 16}, Case{12, 16}, Case{13, 24}}) {
        const std::string input(c.input, 'x');
        const std::string encrypted = PayloadCipher::encrypt(input, "mtw264053");
        EXPECT_EQ(encrypted.size(), c.output) << c.input;
        EXPECT_EQ(PayloadCipher::decrypt(encrypted, "mtw264053"), input) << c.input;
    }
}

TEST(PayloadCipher, BlockModeRejectsBadFrames) {
    const std::string key = "mtw264053";
    EXPECT_EQ(PayloadCipher::decrypt(std::string(12, 'a'), key), "");  // not whole blocks
    // An 8-byte frame can only hold a length from 1 to 4, so a length read under a wrong key very
    // rarely passes.
    EXPECT_EQ(PayloadCipher::decrypt(PayloadCipher::encrypt("abc", key), "other"), "")
        << "a wrong key reads a length that fails the checks";

    // Frames enciphered by hand under the block key.
    auto encipher = [&](std::string frame) {
        Des(FoldedBlockKey()).EncryptEcb(frame.data(), frame.size());
        return frame;
    };
    // The sizes are passed because the literals contain NUL bytes, at which a plain conversion
    // would stop.
    const std::string zeroLength = encipher(std::string("\0\0\0\0abcd", 8));
    EXPECT_EQ(PayloadCipher::decrypt(zeroLength, key), "");
    // The literal is split because a hex escape runs on through any hex digits: "\xFFabcd" would
    // be read as one character.
    const std::string negative =
        encipher(std::string("\xFF\xFF\xFF\xFF"
                             "abcd",
                             8));
    EXPECT_EQ(PayloadCipher::decrypt(negative, key), "");
    // After the 4-byte length, 8 bytes leave room for only 4, one fewer than stated.
    const std::string tooLong = encipher(std::string("\x05\0\0\0abcd", 8));
    EXPECT_EQ(PayloadCipher::decrypt(tooLong, key), "");
    // Length 1 in 16 bytes: more than a block of padding, so not a frame of ours.
    const std::string overPadded =
        encipher(std::string("\x01\0\0\0"
                             "a"
                             "\0\0\0\0\0\0\0\0\0\0\0",
                             16));
    EXPECT_EQ(PayloadCipher::decrypt(overPadded, key), "");
    // The counterpart to the frames above: made the same way but with a fitting length, it is
    // accepted, so they fail for their lengths and not for the way they were enciphered.
    const std::string good = encipher(std::string("\x04\0\0\0abcd", 8));
    EXPECT_EQ(PayloadCipher::decrypt(good, key), "abcd");

    // The same failures with their reasons.
    EXPECT_EQ(PayloadCipher::Decipher(std::string(12, 'a'), key).error(),
              "12 bytes are not whole 8-byte blocks");
    EXPECT_EQ(PayloadCipher::Decipher(tooLong, key).error(),
              "the length field (5) does not fit a 8-byte frame: another key, or not a frame");
    // The first 21 characters reach just past "(-1)": the field is read as a signed number.
    EXPECT_EQ(PayloadCipher::Decipher(negative, key).error().substr(0, 21),
              "the length field (-1)");
    EXPECT_EQ(PayloadCipher::Decipher("", key, CipherMode::Stream).error(), "nothing to decipher");
    EXPECT_EQ(PayloadCipher::Decipher(good, key).value(), "abcd");
    EXPECT_EQ(PayloadCipher::encrypt("abcd", key), good);
}

TEST(PayloadCipher, BlockModeFoldsTheKeyText) {
    // 16-byte keys made of the same two halves in swapped order fold alike.
    EXPECT_EQ(PayloadCipher::encrypt("payload", "abcdefgh12345678"),
              PayloadCipher::encrypt("payload", "12345678abcdefgh"));
    // '8' and '9' differ only in the lowest bit, which DES would ignore. The bit reversal moves it
    // to the top: the last key byte is 0x0A for one text and 0x8A for the other.
    EXPECT_NE(PayloadCipher::encrypt("payload", "abcdefgh12345678"),
              PayloadCipher::encrypt("payload", "abcdefgh12345679"));
    // A 9-byte key XORs its last byte into the first key byte.
    EXPECT_EQ(PayloadCipher::encrypt("payload", std::string("\x01"
                                                            "bcdefgh"
                                                            "\x01",
                                                            9)),
              PayloadCipher::encrypt("payload", std::string("\0bcdefgh", 8)));
}

// Cross-check against OpenSSL's DES where its command line and legacy provider exist.
TEST(PayloadCipher, BlockModeAgreesWithOpenSsl) {
    // grep's exit status decides: without a des-ecb line, or without openssl at all, the test is
    // skipped rather than failed.
    if (std::system("openssl list -cipher-algorithms -provider legacy -provider default "
                    "2>/dev/null | grep -qi des-ecb") != 0) {
        GTEST_SKIP() << "no openssl command with the legacy provider";
    }
    const std::string input = "the answer request, 35 bytes long!!";
    const std::string key = "mtw264053";
    const std::string keyHex = kFoldedBlockKeyHex;
    // 0x23 is 35, the input's length. With the 4-byte field that makes 39 bytes, so one zero byte
    // of padding completes 40.
    std::string frame = std::string("\x23\0\0\0", 4) + input;
    frame.resize(40, '\0');
    const test::ScratchDir scratch;
    const std::string path = (scratch / "des-frame.bin").string();
    // The temporary stream is closed at the end of this statement, so the whole frame is in the
    // file before openssl opens it.
    std::ofstream(path, std::ios::binary) << frame;
    // The frame is already whole blocks; without -nopad openssl would add another 8 bytes.
    const std::string command =
        "openssl enc -des-ecb -nopad -provider legacy -provider default -K " + keyHex + " -in " +
        path + " 2>/dev/null";
    std::string expected;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[64];
        for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            expected.append(buffer, got);
        }
        pclose(pipe);
    }
    // Also catches a failed openssl run, whose error output is thrown away.
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(ToHex(PayloadCipher::encrypt(input, key)), ToHex(expected));
}

}  // namespace
}  // namespace quorvane::answer
