#include <gtest/gtest.h>

#include "help/Disclaimer.h"
#include "support/Gbk.h"
#include "text/GbkText.h"

namespace quorvane::help {
namespace {

TEST(DisclaimerText, HasElevenParagraphsSeparatedByEmptyLines) {
    const std::string& text = DisclaimerText();
    EXPECT_FALSE(text.ends_with("\r\n"));
    const std::vector<std::string> lines = text::SplitLines(text);
    ASSERT_EQ(lines.size(), 21u);
    for (std::size_t i = 1; i < lines.size(); i += 2) {
        EXPECT_EQ(lines[i], "") << i;
    }
    EXPECT_EQ(lines[2], test::G("软件的制作只为需要的人，不得用于违法行为"));
    EXPECT_EQ(lines[20], test::G("软件最终解释权由本网站所有"));
}

}  // namespace
}  // namespace quorvane::help
