// The pictures and sounds the program carries, as the program reads them.
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QResource>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "platform/WaveFile.h"
#include "qt/EmbeddedAsset.h"

namespace quorvane {
namespace {

struct Picture {
    const char* path;
    QByteArray format;
    QSize size;
    int frames;
};

// Failures do not stop the loop and carry the path, so one run names every picture that differs.
void ExpectPictures(std::initializer_list<Picture> pictures) {
    for (const Picture& picture : pictures) {
        QImageReader reader(QString::fromUtf8(picture.path));
        EXPECT_EQ(reader.format(), picture.format) << picture.path;
        EXPECT_EQ(reader.size(), picture.size) << picture.path;
        EXPECT_EQ(reader.imageCount(), picture.frames) << picture.path;
        // Decoding an image goes beyond what the reader reports of format, size and count: it
        // shows that the picture data itself can be read.
        EXPECT_FALSE(reader.read().isNull()) << picture.path;
    }
}

// The layout's offset and sizes refer to these very bytes, so the two are kept together.
struct Sound {
    QByteArray bytes;
    platform::WaveLayout layout;
};

// A carried sound of `size` bytes in mono 16-bit PCM at 16 000 samples a
// second; nothing (and a failure recorded) when it is not.
std::optional<Sound> ReadMonoPcmSound(const char* path, qint64 size) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << path << " is missing";
        return std::nullopt;
    }
    Sound sound{file.readAll(), {}};
    // A wrong length or format is recorded as a failure but the sound is still returned; nullopt
    // is left for a file that cannot be opened or parsed.
    EXPECT_EQ(sound.bytes.size(), size) << path;
    // The length is passed along because WAVE data contains zero bytes, at which a plain C string
    // would end. The view does not own the bytes, which stay in sound meanwhile.
    const auto layout = platform::ReadWaveLayout(
        std::string_view(sound.bytes.constData(), static_cast<std::size_t>(sound.bytes.size())));
    if (!layout) {
        ADD_FAILURE() << path << " is not a WAVE file";
        return std::nullopt;
    }
    sound.layout = *layout;
    EXPECT_EQ(layout->formatTag, 1) << path;
    EXPECT_EQ(layout->channels, 1) << path;
    EXPECT_EQ(layout->sampleRate, 16000u) << path;
    EXPECT_EQ(layout->bitsPerSample, 16) << path;
    return sound;
}

TEST(Assets, PicturesHaveTheirFormatsSizesAndFrames) {
    // An animation saved again as a still picture could keep its format and size, and would then
    // fail on the frame count alone.
    ExpectPictures({
        {":/assets/background.jpg", "jpeg", {650, 433}, 1},
        {":/assets/icon.ico", "ico", {64, 64}, 1},
        {":/assets/delete-normal.jpg", "jpeg", {24, 24}, 1},
        {":/assets/delete-hot.png", "png", {24, 24}, 1},
        {":/assets/hint.gif", "gif", {600, 169}, 2},
        {":/assets/loading.gif", "gif", {565, 565}, 121},
    });
    QImageReader icon(QStringLiteral(":/assets/icon.ico"));
    EXPECT_EQ(icon.read().depth(), 32);
}

TEST(Assets, SoundsHaveTheirWaveLayouts) {
    struct Expected {
        const char* path;
        qint64 bytes;
        std::uint32_t formatChunk;
        std::uint32_t data;
    };
    // The numbers fit together: 12 bytes of RIFF header, 8 and 16 of format chunk and 8 of data
    // header make 44, and 44 + 84480 = 84524. With an 18-byte format chunk the headers take 46,
    // and 46 + 176160 = 176206.
    for (const Expected& sound : {Expected{":/assets/startup.wav", 84524, 16, 84480},
                                  Expected{":/assets/second.wav", 176206, 18, 176160}}) {
        const std::optional<Sound> read = ReadMonoPcmSound(sound.path, sound.bytes);
        // Ends the test here when nothing was read, since the lines below dereference the result.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->layout.formatChunkSize, sound.formatChunk) << sound.path;
        EXPECT_EQ(read->layout.dataSize, sound.data) << sound.path;
    }
}

TEST(Assets, TutorialPicturesHaveTheirFormatsAndSizes) {
    ExpectPictures({
        {":/assets/tutorial/slide-0.jpg", "jpeg", {1117, 691}, 1},
        {":/assets/tutorial/slide-1.png", "png", {1190, 778}, 1},
        {":/assets/tutorial/slide-2.jpg", "jpeg", {800, 482}, 1},
        {":/assets/tutorial/slide-3.png", "png", {1038, 743}, 1},
        {":/assets/tutorial/slide-4.jpg", "jpeg", {1038, 743}, 1},
        {":/assets/tutorial/slide-5.png", "png", {1038, 743}, 1},
        {":/assets/tutorial/slide-6.jpg", "jpeg", {1040, 745}, 1},
        {":/assets/tutorial/slide-7.jpg", "jpeg", {1111, 690}, 1},
        {":/assets/tutorial/arrow-left.png", "png", {450, 450}, 1},
        {":/assets/tutorial/arrow-right.png", "png", {450, 450}, 1},
    });
}

// Mono 16-bit PCM at 16 000 samples a second, of exactly their lengths, and
// spoken: silence padded to the length would pass every other check.
TEST(Assets, NarrationsHaveTheirLengthsAndSpeech) {
    struct Narration {
        const char* path;
        qint64 bytes;
    };
    for (const Narration& narration : {Narration{":/assets/tutorial/narration-a.wav", 1202604},
                                       Narration{":/assets/tutorial/narration-b.wav", 1138604},
                                       Narration{":/assets/tutorial/narration-c.wav", 871724},
                                       Narration{":/assets/tutorial/narration-d.wav", 730284},
                                       Narration{":/assets/tutorial/narration-e.wav", 738604},
                                       Narration{":/assets/tutorial/narration-f.wav", 1927724}}) {
        const std::optional<Sound> read = ReadMonoPcmSound(narration.path, narration.bytes);
        ASSERT_TRUE(read);
        // The data must end exactly where the file does, with no further chunk behind it and none
        // of it cut off.
        EXPECT_EQ(read->layout.dataOffset + read->layout.dataSize,
                  static_cast<std::size_t>(read->bytes.size()))
            << narration.path;
        // Speech in the first ten seconds: loud samples, and most of the time.
        const auto* samples =
            reinterpret_cast<const qint16*>(read->bytes.constData() + read->layout.dataOffset);
        int loud = 0;
        // Ten seconds at 16 000 samples a second, which is 320 000 bytes at two bytes a sample.
        // The shortest narration listed has 730 284 bytes, so the loop stays within it; a much
        // shorter one added to the list would need a smaller window.
        constexpr int kTenSeconds = 160000;
        for (int i = 0; i < kTenSeconds; ++i) {
            loud += std::abs(samples[i]) > 2000 ? 1 : 0;
        }
        // The bar is 160000 / 20 = 8000, so more than one sample in twenty has to exceed 2000 in
        // either direction. Silence counts 0.
        EXPECT_GT(loud, kTenSeconds / 20) << narration.path;
    }
}

// Slides and narrations are handed over where the program holds them, not copied.
TEST(Assets, TutorialAssetsAreReadInPlace) {
    for (const char* path :
         {":/assets/tutorial/narration-f.wav", ":/assets/tutorial/slide-1.png"}) {
        const QResource resource(QString::fromUtf8(path));
        // A compressed resource would have to be unpacked into other memory, so handing it over in
        // place depends on this.
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression) << path;
        // Addresses are compared because a copy would have equal bytes too.
        EXPECT_EQ(static_cast<const void*>(gui::EmbeddedAsset(QString::fromUtf8(path)).constData()),
                  static_cast<const void*>(resource.data()))
            << path;
    }
    EXPECT_TRUE(gui::EmbeddedAsset(QStringLiteral(":/assets/no-such-file.wav")).isEmpty());
}

TEST(WaveLayout, RefusesWhatIsNotAWaveFile) {
    EXPECT_FALSE(platform::ReadWaveLayout(""));
    EXPECT_FALSE(platform::ReadWaveLayout(std::string(64, 'x')));
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, where a string made from a plain literal would end. The
    // format chunk announces 16 bytes (\x10), which are the four written here and the twelve
    // zeros.
    const std::string header =
        "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0"s + "\x01\0\x01\0"s + std::string(12, '\0');
    EXPECT_TRUE(platform::ReadWaveLayout(header + "data\x04\0\0\0abcd"s)) << "the well-formed twin";
    // This differs from the accepted twin in the data size alone, 65535 instead of 4 with four
    // bytes present, so the size must be what is refused.
    EXPECT_FALSE(platform::ReadWaveLayout(header + "data\xff\xff\0\0abcd"s))
        << "a data chunk longer than the bytes";
    EXPECT_FALSE(
        platform::ReadWaveLayout("RIFF\x24\0\0\0WAVEdata\x04\0\0\0abcd"s + std::string(20, '\0')))
        << "no format chunk";
}

}  // namespace
}  // namespace quorvane
