/*
 * Pins the exact text of percent-encoded questions and of the search address that carries them.
 */
#include <gtest/gtest.h>

#include "browser/UrlEncode.h"
#include "support/Gbk.h"

namespace quorvane::browser {
namespace {

using test::G;

TEST(UrlEncodeUtf8, EncodesEveryByteOfTheUtf8Form) {
    EXPECT_EQ(UrlEncodeUtf8(""), "");
    // Letters and digits are escaped too: A is 0x41 and 1 is 0x31.
    EXPECT_EQ(UrlEncodeUtf8("A1"), "%41%31");
    EXPECT_EQ(UrlEncodeUtf8(G("题")), "%E9%A2%98");
    EXPECT_EQ(UrlEncodeUtf8(" -."), "%20%2D%2E");
    EXPECT_EQ(UrlEncodeUtf8("\n"), "%0A");
}

TEST(AnswerSearchAddress, PutsTheQuestionBehindTheFixedQuery) {
    EXPECT_EQ(AnswerSearchAddress("https://search.example", G("题")),
              "https://search.example/s?ie=utf-8&wd=%E9%A2%98");
    // An empty question still leaves the wd parameter in place, with nothing behind it.
    EXPECT_EQ(AnswerSearchAddress("https://search.example", ""),
              "https://search.example/s?ie=utf-8&wd=");
}

}  // namespace
}  // namespace quorvane::browser
