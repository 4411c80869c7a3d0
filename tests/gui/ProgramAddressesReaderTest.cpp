/*
 * Checks how settings files and command-line options combine into one set of addresses. The
 * fixture redirects the XDG variables, a test then writes the files it needs, and
 * ReadProgramAddresses runs last because it has to find those files in place. What comes back
 * holds the merged settings, a list of problems and an exit status, which the tests check
 * separately.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <filesystem>
#include <fstream>

#include "app/ProgramAddressesReader.h"
#include "support/ScratchDir.h"

namespace quorvane::app {
namespace {

// The XDG folders point into a scratch folder of the test's own: two system
// folders (the first named is the more important) and the user's.
class ProgramAddressesReaderTest : public ::testing::Test {
  protected:
    // The variables belong to the whole process, so each fixture sets them again for its own
    // scratch folder before the test body reads anything. In XDG_CONFIG_DIRS the colon separates
    // the folders and their order counts.
    ProgramAddressesReaderTest() {
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((scratch / "user").string()));
        qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString((scratch / "site").string() + ":" +
                                                             (scratch / "vendor").string()));
    }
    // An output stream does not create missing folders, so the parent is made first.
    void Write(const std::string& folder, const std::string& text) {
        const std::filesystem::path file = scratch / folder / kSettingsFileName;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    static QStringList Arguments(std::initializer_list<const char*> options) {
        QStringList arguments{QStringLiteral("quorvane")};
        for (const char* option : options) {
            arguments << QString::fromUtf8(option);
        }
        return arguments;
    }

    test::ScratchDir scratch;
};

TEST_F(ProgramAddressesReaderTest, UserFileOverridesSystemFilesAndTheCommandLineOverridesBoth) {
    Write("vendor",
          "answer-service = 10.0.0.1:1001\nexam-host = vendor.test\nmaker-site = "
          "https://vendor.test\n");
    Write("site", "answer-service = 10.0.0.2:1002\nexam-host = site.test\n");
    Write("user", "answer-service = 10.0.0.3:1003\n");

    const ReadSettings read = ReadProgramAddresses(
        Arguments({"--exam-host", "cli.test:8443", "--search-engine", "https://search.test"}));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(read.problems.empty()) << read.problems.front();
    EXPECT_FALSE(read.exitStatus);
    EXPECT_EQ(read.settings.answerService.address, "10.0.0.3");
    EXPECT_EQ(read.settings.answerService.port, 1003);
    EXPECT_EQ(read.settings.examHost, "cli.test:8443");
    EXPECT_EQ(read.settings.makerSite, "https://vendor.test");
    EXPECT_EQ(read.settings.searchEngine, "https://search.test");
    EXPECT_EQ(read.settings.versionService.port, ProgramAddresses{}.versionService.port)
        << "what nobody set keeps the build's value";
}

// A malformed value is named with where it came from, and the value before it
// stays in force; the program still starts.
TEST_F(ProgramAddressesReaderTest, MalformedValuesAreReportedAndTheValueBeforeStays) {
    Write("site", "answer-service = 10.0.0.2:1002\n");
    Write("user", "answer-service = 10.0.0.3\n");

    const ReadSettings read = ReadProgramAddresses(
        Arguments({"--version-service", "localhost:20100", "--exam-host", "ok.test"}));
    EXPECT_FALSE(read.exitStatus);
    EXPECT_EQ(read.settings.answerService.address, "10.0.0.2");
    EXPECT_EQ(read.settings.versionService.address, ProgramAddresses{}.versionService.address);
    EXPECT_EQ(read.settings.examHost, "ok.test");
    ASSERT_EQ(read.problems.size(), 2U);
    const std::string userFile = (scratch / "user" / kSettingsFileName).string();
    EXPECT_EQ(read.problems[0], userFile +
                                    ": answer-service: \"10.0.0.3\" is not IPV4-ADDRESS:PORT; "
                                    "10.0.0.2:1002 stays");
    // rfind with position 0 can match only at the start, which makes this a prefix check that
    // leaves the rest of the message open.
    EXPECT_EQ(read.problems[1].rfind("command line: --version-service: \"localhost:20100\"", 0), 0U)
        << read.problems[1];
}

TEST_F(ProgramAddressesReaderTest, HelpEndsWellAndAnUnknownOptionEndsAsAUsageError) {
    EXPECT_EQ(ReadProgramAddresses(Arguments({"--help"})).exitStatus, 0);
    EXPECT_EQ(ReadProgramAddresses(Arguments({"--version"})).exitStatus, 0);
    EXPECT_EQ(ReadProgramAddresses(Arguments({"--cipher-key", "x"})).exitStatus, 2);
    EXPECT_EQ(ReadProgramAddresses(Arguments({"https://exam.test/"})).exitStatus, 2);
    EXPECT_FALSE(ReadProgramAddresses(Arguments({})).exitStatus);
}

}  // namespace
}  // namespace quorvane::app
