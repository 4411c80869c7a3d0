#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace quorvane::test {

// A new, empty folder of this test's own under the test temp folder, removed
// with everything in it when the object goes. Tests run in parallel (several
// processes, and several checkouts on one machine), so no two tests may share
// a fixed path.
class ScratchDir {
  public:
    ScratchDir() {
        // A random name, made only if it is new: what mkdtemp does, on every system.
        std::random_device random;
        const std::filesystem::path parent(::testing::TempDir());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                parent / ("quorvane-" + std::to_string(random()) + std::to_string(random()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error)) {
                path_ = candidate;
                return;
            }
        }
        ADD_FAILURE() << "cannot make a scratch folder under " << parent;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

}  // namespace quorvane::test
