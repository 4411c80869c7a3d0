/*
 * Measures MemoryOfProcessTree on real processes: the test alone, then with a forked child holding
 * a known amount, then the child by itself and after its end. A byte sent through a pipe holds the
 * measuring back until the child has filled its memory.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "ProcessMemory.h"

namespace quorvane::desktop {
namespace {

constexpr long kChildKb = 32 * 1024;

// A child that has written to kChildKb of its own memory, ended when the
// test ends.
class ChildHoldingMemory {
  public:
    // If the pipe or the fork fails, ready_ stays false and the test stops at its assertion on
    // Ready.
    ChildHoldingMemory() {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Allocated after the fork, so these pages belong to the child and are not shared with
            // the parent.
            std::vector<char> memory(static_cast<std::size_t>(kChildKb) * 1024);
            std::memset(memory.data(), 1, memory.size());
            const char byte = 'r';
            (void)!::write(ready[1], &byte, 1);
            ::pause();
            ::_exit(0);
        }
        char byte = 0;
        ready_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~ChildHoldingMemory() { End(); }
    // A copy would end the same child a second time.
    ChildHoldingMemory(const ChildHoldingMemory&) = delete;
    ChildHoldingMemory& operator=(const ChildHoldingMemory&) = delete;

    void End() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    bool Ready() const { return ready_; }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

TEST(ProcessMemory, CountsTheWholeTreeFromItsRootOnly) {
    const TreeMemory alone = MemoryOfProcessTree(::getpid());
    ASSERT_GT(alone.proportionalKb, 0);
    // Resident memory counts a shared page whole, proportional memory only this process's share of
    // it, so the first cannot be smaller.
    ASSERT_GE(alone.residentKb, alone.proportionalKb);

    ChildHoldingMemory child;
    ASSERT_TRUE(child.Ready());
    const TreeMemory tree = MemoryOfProcessTree(::getpid());
    const TreeMemory childOnly = MemoryOfProcessTree(child.Pid());
    // The child's pages are its own: counted whole, in both sums.
    EXPECT_GE(tree.proportionalKb, alone.proportionalKb + kChildKb * 9 / 10);
    // The tenth left off is slack: 32768 * 9 / 10 asks for at least 29491 KB more.
    EXPECT_GE(tree.residentKb, alone.residentKb + kChildKb * 9 / 10);
    EXPECT_GE(childOnly.proportionalKb, kChildKb * 9 / 10);
    EXPECT_LT(childOnly.residentKb, tree.residentKb) << "the parent is not in the child's tree";

    const pid_t gone = child.Pid();
    child.End();
    const TreeMemory none = MemoryOfProcessTree(gone);
    EXPECT_EQ(none.residentKb, 0);
    EXPECT_EQ(none.proportionalKb, 0);
}

}  // namespace
}  // namespace quorvane::desktop
