#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/SingleInstanceLock.h"
#include "support/ScratchDir.h"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

class SingleInstanceLockTest : public ::testing::Test {
  protected:
    SingleInstanceLockTest() : path_(scratch_ / "yyy123") {}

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

    test::ScratchDir scratch_;
    fs::path path_;
};

TEST_F(SingleInstanceLockTest, TheFirstCopyCreatesTheFileAndHoldsIt) {
    {
        SingleInstanceLock::Result first = SingleInstanceLock::Acquire(path_);
        ASSERT_TRUE(std::holds_alternative<SingleInstanceLock>(first));
        EXPECT_EQ(fs::file_size(path_), 1u);
        std::ifstream content(path_, std::ios::binary);
        EXPECT_EQ(content.get(), 0);
        EXPECT_FALSE(OtherProcessGetsIt());
        EXPECT_TRUE(std::holds_alternative<SingleInstanceLock::AnotherCopyRuns>(
            SingleInstanceLock::Acquire(path_)));
    }
    EXPECT_TRUE(fs::exists(path_)) << "the file stays";
    EXPECT_TRUE(OtherProcessGetsIt()) << "a later start finds the lock free";
}

TEST_F(SingleInstanceLockTest, WithoutAPlaceForTheFileTheProgramRunsUnlocked) {
    EXPECT_TRUE(std::holds_alternative<SingleInstanceLock::NoLock>(
        SingleInstanceLock::Acquire(path_.parent_path() / "missing-folder" / "yyy123")));
}

}  // namespace
}  // namespace quorvane::platform
