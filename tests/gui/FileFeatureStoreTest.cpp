/*
 * Stores a number through FileFeatureStore and looks it up again with QSettings, then tries a path
 * that cannot be written and checks the error returned.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <fstream>

#include "browser/FileFeatureStore.h"
#include "support/ScratchDir.h"

namespace quorvane::browser {
namespace {

TEST(FileFeatureStore, KeepsValuesUnderTheWholeKeyPathOrSaysWhyNot) {
    test::ScratchDir scratch;
    const std::string path = (scratch.Path() / "registry.ini").string();
    FileFeatureStore store(QString::fromStdString(path));
    const Expected<void> kept = store.SetDword("Software\\A\\B", "Quorvane2017正式版", 8888);
    ASSERT_TRUE(kept) << kept.error();
    QSettings written(QString::fromStdString(path), QSettings::IniFormat);
    // The key path becomes a single group under the root key's name, with bars in place of the
    // backslashes, so Software\A\B turns into HKEY_CURRENT_USER|Software|A|B. The slash then parts
    // that group from the value's name.
    EXPECT_EQ(
        written.value(QStringLiteral("HKEY_CURRENT_USER|Software|A|B/Quorvane2017正式版")).toUInt(),
        8888u);

    // A file where its folder should be: nothing can be written below it.
    std::ofstream(scratch.Path() / "file") << "x";
    const std::string blocked = (scratch.Path() / "file" / "registry.ini").string();
    const Expected<void> refused =
        FileFeatureStore(QString::fromStdString(blocked)).SetDword("Software", "v", 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "cannot write " + blocked);
}

}  // namespace
}  // namespace quorvane::browser
