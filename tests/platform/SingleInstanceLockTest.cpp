#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>

#include "platform/SingleInstanceLock.h"
#include "support/ScratchDir.h"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

class SingleInstanceLockTest : public ::testing::Test {
  protected:
    SingleInstanceLockTest() : path_(scratch_ / "yyy123") {}

#if !defined(_WIN32)
    // Whether a separate process gets the lock while this one holds what it holds.
    bool OtherProcessGetsIt() const {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(std::holds_alternative<SingleInstanceLock>(SingleInstanceLock::Acquire(path_))
                        ? 0
                        : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
#endif

    test::ScratchDir scratch_;
    fs::path path_;
};

TEST_F(SingleInstanceLockTest, TheFirstCopyCreatesTheFileAndHoldsIt) {
    {
        SingleInstanceLock::Result first = SingleInstanceLock::Acquire(path_);
        ASSERT_TRUE(std::holds_alternative<SingleInstanceLock>(first));
#if !defined(_WIN32)
        EXPECT_FALSE(OtherProcessGetsIt());
#endif
        // The same process counts as another copy too: flock and a share-deny
        // open both refuse every second open of the file.
        EXPECT_TRUE(std::holds_alternative<SingleInstanceLock::AnotherCopyRuns>(
            SingleInstanceLock::Acquire(path_)));
    }
    EXPECT_TRUE(fs::exists(path_)) << "the file stays";
    EXPECT_EQ(fs::file_size(path_), 1u);
    EXPECT_EQ(std::ifstream(path_, std::ios::binary).get(), 0);
#if defined(_WIN32)
    EXPECT_NE(::GetFileAttributesW(path_.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
#else
    EXPECT_TRUE(OtherProcessGetsIt()) << "a later start finds the lock free";
#endif
    EXPECT_TRUE(std::holds_alternative<SingleInstanceLock>(SingleInstanceLock::Acquire(path_)))
        << "a later start finds the lock free";
}

TEST_F(SingleInstanceLockTest, WithoutAPlaceForTheFileTheProgramRunsUnlocked) {
    EXPECT_TRUE(std::holds_alternative<SingleInstanceLock::NoLock>(
        SingleInstanceLock::Acquire(path_.parent_path() / "missing-folder" / "yyy123")));
}

}  // namespace
}  // namespace quorvane::platform
