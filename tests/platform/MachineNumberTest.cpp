#include <gtest/gtest.h>

#include "platform/MachineNumber.h"

namespace quorvane::platform {
namespace {

TEST(MachineNumber, IsTheSignedHashOfTheTrimmedIdentity) {
    // FNV-1a of "S3Z9NB0K", worked out separately: 0x2969b863.
    EXPECT_EQ(MachineNumberOf("  S3Z9NB0K \r\n"), static_cast<std::int32_t>(0x2969b863U));
    EXPECT_EQ(MachineNumberOf("S3Z9NB0K"), static_cast<std::int32_t>(0x2969b863U));
    EXPECT_EQ(MachineNumberOf(" \t\n"), 0);
    EXPECT_EQ(MachineNumberOf(""), 0);
}

}  // namespace
}  // namespace quorvane::platform
