/*
 * Checks how a request's text is laid out and how a payload turns back into text, including where
 * that text ends.
 */
#include <gtest/gtest.h>

#include "answer/AnswerRequest.h"
#include "answer/PayloadCipher.h"

namespace quorvane::answer {
namespace {

TEST(BuildAnswerRequest, PutsTheIdentifierLineBeforeTheQuestions) {
    EXPECT_EQ(BuildAnswerRequest("42", "q1\r\nq2\r\n"), "42\r\nq1\r\nq2\r\n");
    EXPECT_EQ(BuildAnswerRequest("", "q1\r\n"), "\r\nq1\r\n");
}

TEST(DecipherText, TakesTheTextUpToTheFirstZeroByte) {
    const std::string key = "mtw264053";
    // The explicit length carries the string past its zero byte; built from the bare literal it
    // would end after six characters.
    const std::string payload =
        PayloadCipher::encrypt(std::string("1\r\n0\r\n\0garbage", 15), key, CipherMode::Stream);
    EXPECT_EQ(DecipherText(payload, key), "1\r\n0\r\n");
    EXPECT_EQ(DecipherText(EncipherText("text", key), key), "text");
    EXPECT_EQ(DecipherText(EncipherText(std::string("\0x", 2), key), key), "")
        << "a payload whose text is empty";
    // An empty payload is an error, while a payload that deciphers to a leading zero byte is a
    // valid empty text.
    const Expected<std::string> none = DecipherText("", key);
    ASSERT_FALSE(none) << "no payload is not an empty text";
    EXPECT_EQ(none.error(), "nothing to decipher");
}

}  // namespace
}  // namespace quorvane::answer
