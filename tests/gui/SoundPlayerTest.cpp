/*
 * Checks which bytes the player accepts: bundled wave files succeed, even one started right after
 * another, while plain text and empty data are refused.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/SoundPlayer.h"

namespace quorvane::platform {
namespace {

// A resource that cannot be opened yields empty bytes, which Play refuses, so a missing asset
// fails the test.
QByteArray Resource(const char* path) {
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SoundPlayer, SucceedsForWellFormedWavesWithOrWithoutADevice) {
    SoundPlayer player;
    EXPECT_TRUE(player.Play(Resource(":/assets/startup.wav")));
    EXPECT_TRUE(player.Play(Resource(":/assets/second.wav"))) << "several sounds at once";
    EXPECT_FALSE(player.Play(QByteArray("not a wave file at all, but long enough to look")));
    EXPECT_FALSE(player.Play(QByteArray()));
    player.StopAll();
    EXPECT_TRUE(player.Play(Resource(":/assets/startup.wav"))) << "playing again after stopping";
}

}  // namespace
}  // namespace quorvane::platform
