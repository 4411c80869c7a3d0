// The pictures and sounds the program carries, as the program reads them.
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>

#include "platform/WaveFile.h"

namespace quorvane {
namespace {

struct Picture {
    const char* path;
    QByteArray format;
    QSize size;
    int frames;
};

TEST(Assets, PicturesHaveTheirFormatsSizesAndFrames) {
    const Picture pictures[] = {
        {":/assets/background.jpg", "jpeg", {650, 433}, 1},
        {":/assets/icon.ico", "ico", {64, 64}, 1},
        {":/assets/delete-normal.jpg", "jpeg", {24, 24}, 1},
        {":/assets/delete-hot.png", "png", {24, 24}, 1},
        {":/assets/hint.gif", "gif", {600, 169}, 2},
        {":/assets/loading.gif", "gif", {565, 565}, 121},
    };
    for (const Picture& picture : pictures) {
        QImageReader reader(QString::fromUtf8(picture.path));
        EXPECT_EQ(reader.format(), picture.format) << picture.path;
        EXPECT_EQ(reader.size(), picture.size) << picture.path;
        EXPECT_EQ(reader.imageCount(), picture.frames) << picture.path;
        EXPECT_FALSE(reader.read().isNull()) << picture.path;
    }
    QImageReader icon(QStringLiteral(":/assets/icon.ico"));
    EXPECT_EQ(icon.read().depth(), 32);
}

TEST(Assets, SoundsHaveTheirWaveLayouts) {
    struct Sound {
        const char* path;
        qint64 bytes;
        std::uint32_t formatChunk;
        std::uint32_t data;
    };
    for (const Sound& sound : {Sound{":/assets/startup.wav", 84524, 16, 84480},
                               Sound{":/assets/second.wav", 176206, 18, 176160}}) {
        QFile file(QString::fromUtf8(sound.path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << sound.path;
        const QByteArray bytes = file.readAll();
        EXPECT_EQ(bytes.size(), sound.bytes) << sound.path;
        const auto layout = platform::ReadWaveLayout(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        ASSERT_TRUE(layout) << sound.path;
        EXPECT_EQ(layout->formatTag, 1);
        EXPECT_EQ(layout->channels, 1);
        EXPECT_EQ(layout->sampleRate, 16000u);
        EXPECT_EQ(layout->bitsPerSample, 16);
        EXPECT_EQ(layout->formatChunkSize, sound.formatChunk) << sound.path;
        EXPECT_EQ(layout->dataSize, sound.data) << sound.path;
    }
}

TEST(WaveLayout, RefusesWhatIsNotAWaveFile) {
    EXPECT_FALSE(platform::ReadWaveLayout(""));
    EXPECT_FALSE(platform::ReadWaveLayout(std::string(64, 'x')));
    using namespace std::string_literals;
    const std::string header =
        "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0"s + "\x01\0\x01\0"s + std::string(12, '\0');
    EXPECT_TRUE(platform::ReadWaveLayout(header + "data\x04\0\0\0abcd"s)) << "the well-formed twin";
    EXPECT_FALSE(platform::ReadWaveLayout(header + "data\xff\xff\0\0abcd"s))
        << "a data chunk longer than the bytes";
    EXPECT_FALSE(
        platform::ReadWaveLayout("RIFF\x24\0\0\0WAVEdata\x04\0\0\0abcd"s + std::string(20, '\0')))
        << "no format chunk";
}

}  // namespace
}  // namespace quorvane
