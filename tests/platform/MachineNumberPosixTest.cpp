// Linux's disks under a stand-in for /sys (Windows reads its disks through
// the storage query, which a test cannot fake).
#include <gtest/gtest.h>

#include <fstream>

#include "platform/MachineNumber.h"
#include "platform/MachineNumberPosix.h"
#include "support/ScratchDir.h"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

// A stand-in for /sys: devices under devices/, links to them under block/.
class FakeSysBlock {
  public:
    FakeSysBlock() : root_(scratch_.Path()) { fs::create_directories(root_ / "block"); }

    void AddDisk(const std::string& name, const std::string& where,
                 std::initializer_list<std::pair<std::string, std::string>> files) {
        const fs::path device = root_ / "devices" / where / name;
        fs::create_directories(device / "device");
        for (const auto& [file, content] : files) {
            std::ofstream(device / file) << content;
        }
        fs::create_directory_symlink(device, root_ / "block" / name);
    }

    fs::path Block() const { return root_ / "block"; }

  private:
    test::ScratchDir scratch_;
    fs::path root_;
};

TEST(MachineNumber, HashesTheFirstPhysicalDisksIdentity) {
    FakeSysBlock sys;
    sys.AddDisk("loop0", "virtual/block", {{"serial", "LOOP"}});
    sys.AddDisk("vdb", "pci0000:00/block", {{"serial", "second"}});
    sys.AddDisk("vda", "pci0000:00/block", {{"device/serial", "  S3Z9NB0K  \n"}, {"wwid", "w"}});
    // FNV-1a of "S3Z9NB0K", worked out separately: 0x2969b863.
    EXPECT_EQ(ReadMachineNumberUnder(sys.Block()), static_cast<std::int32_t>(0x2969b863U));
}

TEST(MachineNumber, FallsBackToTheWorldWideNameAndSkipsDisksWithoutIdentity) {
    FakeSysBlock sys;
    sys.AddDisk("nvme0n1", "pci0000:00/nvme", {{"serial", "   "}});
    sys.AddDisk("sda", "pci0000:00/ata1", {{"device/wwid", "naa.5000c500a1b2c3d4"}});
    const std::int32_t fromWwid = ReadMachineNumberUnder(sys.Block());
    EXPECT_NE(fromWwid, 0);

    FakeSysBlock other;
    other.AddDisk("sda", "pci0000:00/ata1", {{"wwid", "naa.5000c500a1b2c3d4"}});
    EXPECT_EQ(ReadMachineNumberUnder(other.Block()), fromWwid) << "same identity, same number";
}

TEST(MachineNumber, IsZeroWithoutAnyIdentity) {
    FakeSysBlock sys;
    sys.AddDisk("loop0", "virtual/block", {{"serial", "LOOP"}});
    EXPECT_EQ(ReadMachineNumberUnder(sys.Block()), 0);
    EXPECT_EQ(ReadMachineNumberUnder("/no/such/directory"), 0);
}

}  // namespace
}  // namespace quorvane::platform
