/*
 * Checks how settings given as text reach a ProgramAddresses, one value at a time through
 * ApplySetting and as lines of a stream through ApplySettingsFile. A default-constructed
 * ProgramAddresses is the yardstick, because refused input has to leave its values in place. In a
 * stream, a refused value or an unknown name costs one line and yields one message, while a broken
 * line structure discards the good lines too.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/ProgramAddresses.h"

namespace quorvane::app {
namespace {

// One row of the table below. The views own no text, so whatever they point at has to outlive the
// row.
struct SettingCase {
    std::string_view name;
    std::string_view value;
    bool accepted;
    std::string_view stored;  // the value in use afterwards, as `current` writes it
};

// Each value either changes the setting to exactly what was given (a site's
// trailing '/' aside) or leaves the default, never something in between.
TEST(ProgramAddresses, ValuesAreStoredOrRefusedWhole) {
    const ProgramAddresses defaults;
    // Joined as address:port, the form in which the setting is read back. It is a named string
    // because the rows keep views of it; a temporary would be gone before the loop runs.
    const std::string answerDefault =
        defaults.answerService.address + ":" + std::to_string(defaults.answerService.port);
    // Port 1 is accepted, 0 and 65536 are refused. A path is refused for exam-host and
    // search-engine, while chat-group-link takes a path with a query.
    const SettingCase cases[] = {
        {"answer-service", "10.0.0.7:20011", true, "10.0.0.7:20011"},
        {"answer-service", "10.0.0.7", false, answerDefault},  // the port is needed
        {"answer-service", "10.0.0:20011", false, answerDefault},
        {"answer-service", "10.0.0.256:20011", false, answerDefault},
        {"answer-service", "10.0.0.7:0", false, answerDefault},
        {"answer-service", "10.0.0.7:65536", false, answerDefault},
        {"answer-service", "10.0.0.7:20x1", false, answerDefault},
        {"answer-service", "answers.example:20010", false, answerDefault},  // IPv4 only
        {"answer-service", "", false, answerDefault},
        {"version-service", "192.168.1.2:1", true, "192.168.1.2:1"},
        {"exam-host", "exam.example.com", true, "exam.example.com"},
        {"exam-host", "exam.example.com:8443", true, "exam.example.com:8443"},
        {"exam-host", "exam.example.com/path", false, defaults.examHost},
        {"exam-host", "https://exam.example.com", false, defaults.examHost},
        {"search-engine", "https://search.example/", true, "https://search.example"},
        {"search-engine", "http://10.1.1.1:8080", true, "http://10.1.1.1:8080"},
        {"search-engine", "https://search.example/s", false, defaults.searchEngine},
        {"search-engine", "ftp://search.example", false, defaults.searchEngine},
        {"maker-site", "https://maker.example", true, "https://maker.example"},
        {"maker-site", "https://maker.example\" onload=\"x", false, defaults.makerSite},
        {"chat-group-link", "https://chat.example/join?g=1", true, "https://chat.example/join?g=1"},
        {"chat-group-link", "https://chat.example/a b", false, defaults.chatGroupLink},
        {"chat-group-link", "javascript:alert(1)", false, defaults.chatGroupLink},
        {"admin-chat-number", "123456", true, "123456"},
        {"admin-chat-number", "12a", false, defaults.administratorChatNumber},
        {"admin-site-name", "Shop_1", true, "Shop_1"},
        {"admin-site-name", "a&b=c", false, defaults.administratorSiteName},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::string(c.value));
        // Fresh for each row, so a refused value is compared with the default and not with what an
        // earlier row stored.
        ProgramAddresses settings;
        const Expected<void> applied = ApplySetting(settings, c.name, c.value);
        EXPECT_EQ(applied.has_value(), c.accepted);
        // The value is read back through the key table, so the row also checks that the name is
        // listed there and that its reader matches the field ApplySetting wrote.
        const auto key = std::find_if(AddressKeys().begin(), AddressKeys().end(),
                                      [&](const AddressKey& k) { return k.name == c.name; });
        // Has to stop the test here, because the next line dereferences the iterator.
        ASSERT_NE(key, AddressKeys().end());
        EXPECT_EQ(key->current(settings), c.stored);
        if (!applied) {
            // The message names the setting and the value, and what stays.
            EXPECT_NE(applied.error().find(std::string(c.name) + ": "), std::string::npos);
            // The value stands in quotes, so the row with the empty value still has something to
            // find: two quotation marks side by side.
            EXPECT_NE(applied.error().find("\"" + std::string(c.value) + "\""), std::string::npos);
            EXPECT_NE(applied.error().find(std::string(c.stored) + " stays"), std::string::npos);
        }
    }
}

TEST(ProgramAddresses, AnUnknownNameIsRefused) {
    ProgramAddresses settings;
    const Expected<void> applied = ApplySetting(settings, "cipher-key", "secret");
    ASSERT_FALSE(applied);
    // The whole text is compared, so the message may name the unknown setting but not repeat the
    // value given for it.
    EXPECT_EQ(applied.error(), "unknown setting \"cipher-key\"");
}

// A bad line costs only itself: the good ones around it still count.
TEST(ProgramAddresses, AFileAppliesItsGoodLinesAndNamesEachBadOne) {
    // Lines starting with # or ; are comments, and the equals sign may stand with or without
    // spaces around it.
    std::istringstream file(
        "# the office's answer service\n"
        "answer-service = 10.0.0.7:20011\n"
        "exam-host = not a host\n"
        "colour = blue\n"
        "; the version service\n"
        "version-service=10.0.0.8:20101\n");
    ProgramAddresses settings;
    const std::vector<std::string> messages = ApplySettingsFile(settings, file, "quorvane.conf");
    EXPECT_EQ(settings.answerService.address, "10.0.0.7");
    EXPECT_EQ(settings.answerService.port, 20011);
    EXPECT_EQ(settings.versionService.port, 20101);
    EXPECT_EQ(settings.examHost, ProgramAddresses{}.examHost);
    // Of the four setting lines two are bad; the comment lines add no message.
    ASSERT_EQ(messages.size(), 2U);
    // rfind from position 0 can match only at the start, so this is a prefix test that leaves the
    // rest of the wording open.
    EXPECT_EQ(messages[0].rfind("quorvane.conf: exam-host: \"not a host\"", 0), 0U) << messages[0];
    EXPECT_EQ(messages[1], "quorvane.conf: unknown setting \"colour\"");
}

TEST(ProgramAddresses, AFileThatIsNotNameValueLinesIsNotUsed) {
    // The second line is the broken one in both texts: the first has no equals sign, the other
    // repeats a name already set.
    const std::string_view bad[] = {
        "answer-service = 10.0.0.7:20011\njust words\n",
        "answer-service = 10.0.0.7:20011\nanswer-service = 10.0.0.9:20011\n",
    };
    for (const std::string_view text : bad) {
        std::istringstream file{std::string(text)};
        ProgramAddresses settings;
        const std::vector<std::string> messages = ApplySettingsFile(settings, file, "f.conf");
        ASSERT_EQ(messages.size(), 1U) << text;
        EXPECT_EQ(messages[0].rfind("f.conf:2: ", 0), 0U) << messages[0];
        EXPECT_EQ(settings.answerService.address, ProgramAddresses{}.answerService.address);
    }
    // A section heading is refused as well, even though the setting under it is well formed.
    std::istringstream sectioned("[network]\nanswer-service = 10.0.0.7:20011\n");
    ProgramAddresses settings;
    const std::vector<std::string> messages = ApplySettingsFile(settings, sectioned, "f.conf");
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("[network]"), std::string::npos);
    EXPECT_EQ(settings.answerService.address, ProgramAddresses{}.answerService.address);
}

}  // namespace
}  // namespace quorvane::app
