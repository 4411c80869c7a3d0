/*
 * Checks when a server's reply becomes an update offer and how the local version is read from a
 * program file. The two meet at 0: ReadExecutableVersion gives it for a file that is missing or
 * has no version, and EvaluateVersionReply makes no offer when the local version is 0.
 */
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <fstream>

#include "support/Gbk.h"
#include "support/ScratchDir.h"
#include "update/VersionCheck.h"

namespace quorvane::update {
namespace {

using test::G;

TEST(EvaluateVersionReply, OffersOnlyANewerVersion) {
    const std::string boxStart = G("检测到新版本：");
    const std::string boxMiddle = G(".0.0.0，是否更新？ \r\n\r\n");
    struct Case {
        std::string name;
        int local;
        std::string reply;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {"newer", 21, "22\r\n" + G("修复"), boxStart + "22" + boxMiddle + G("修复")},
        {"newer by a half", 21, "21.5\r\nnote", boxStart + "21.5" + boxMiddle + "note"},
        {"the same", 21, "21\r\nnote", std::nullopt},
        {"older", 21, "20\r\nnote", std::nullopt},
        {"no number", 21, "new\r\nnote", std::nullopt},
        {"line 2 empty, the note on line 3", 21, "22\r\n\r\nnote", boxStart + "22" + boxMiddle},
        {"no line 2", 21, "22", boxStart + "22" + boxMiddle},
        {"no local version", 0, "22\r\nnote", std::nullopt},
        {"an empty reply", 21, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<UpdateOffer> offer = EvaluateVersionReply(c.local, c.reply);
        // Ends the test on a mismatch, so that c.message holds a value wherever it is dereferenced
        // below.
        ASSERT_EQ(offer.has_value(), c.message.has_value()) << c.name;
        if (offer) {
            EXPECT_EQ(offer->message, *c.message) << c.name;
        }
    }
    EXPECT_EQ(VersionRequest(21), "21");
}

#if defined(_WIN32)
// This test program carries the same version resource as the program.
TEST(ReadExecutableVersion, ReadsTheFilesVersionResource) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    EXPECT_EQ(ReadExecutableVersion(self), 21);

    const test::ScratchDir scratch;
    const std::filesystem::path plain = scratch / "no-resource.exe";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the read.
    std::ofstream(plain, std::ios::binary) << "MZ but nothing more";
    EXPECT_EQ(ReadExecutableVersion(plain), 0);
    EXPECT_EQ(ReadExecutableVersion(scratch / "no-such-program.exe"), 0);
}
#else
TEST(ReadExecutableVersion, ReadsTheRecordNotTheReadersOwnMarker) {
    const test::ScratchDir scratch;
    const std::string path = (scratch / "version-record.bin").string();
    const std::string marker(kVersionRecordMarker);
    {
        std::ofstream file(path, std::ios::binary);
        // The first marker, with a NUL right after it, stands for the reader's own constant and
        // must be passed over; the second is followed by the version, of which 21 is returned.
        file << "header" << marker << std::string(1, '\0') << "code" << marker << "21.0.0.0"
             << std::string(1, '\0') << "tail";
    }
    EXPECT_EQ(ReadExecutableVersion(path), 21);
    {
        // Opening for output empties the file, so nothing of the earlier record remains.
        std::ofstream file(path, std::ios::binary);
        file << "no record here";
    }
    EXPECT_EQ(ReadExecutableVersion(path), 0);
    EXPECT_EQ(ReadExecutableVersion((scratch / "no-such-program").string()), 0);
}
#endif

}  // namespace
}  // namespace quorvane::update
