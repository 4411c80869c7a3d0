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
    const std::string payload =
        PayloadCipher::encrypt(std::string("1\r\n0\r\n\0garbage", 15), key, CipherMode::Stream);
    EXPECT_EQ(DecipherText(payload, key), "1\r\n0\r\n");
    EXPECT_EQ(DecipherText("", key), "");
    EXPECT_EQ(DecipherText(EncipherText("text", key), key), "text");
}

}  // namespace
}  // namespace quorvane::answer
