#include "platform/SoundPlayer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <algorithm>

#include "platform/WaveFile.h"

namespace quorvane::platform {

// The sink is declared after the buffer so that it goes first: a sink must
// never outlive the buffer it reads.
struct SoundPlayer::Playing {
    QByteArray wave;  // holds the bytes the buffer reads in place
    QBuffer buffer;
    std::unique_ptr<QAudioSink> sink;
};

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

SoundPlayer::~SoundPlayer() {
    StopAll();
}

bool SoundPlayer::Play(const QByteArray& wave) {
    const std::optional<WaveLayout> layout =
        ReadWaveLayout(std::string_view(wave.constData(), static_cast<std::size_t>(wave.size())));
    if (!layout) {
        return false;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull() || layout->formatTag != 1 || layout->bitsPerSample != 16) {
        return true;  // well-formed; nothing to play it on, or a layout this player leaves silent
    }
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(layout->sampleRate));
    format.setChannelCount(layout->channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        return true;
    }
    auto playing = std::make_unique<Playing>();
    playing->wave = wave;
    playing->buffer.setData(QByteArray::fromRawData(playing->wave.constData() + layout->dataOffset,
                                                    static_cast<qsizetype>(layout->dataSize)));
    playing->buffer.open(QIODevice::ReadOnly);
    playing->sink = std::make_unique<QAudioSink>(device, format);
    Playing* raw = playing.get();
    connect(raw->sink.get(), &QAudioSink::stateChanged, this, [this, raw](QAudio::State state) {
        if (state == QAudio::IdleState || state == QAudio::StoppedState) {
            // Released later: the sink is still inside its own signal here.
            QMetaObject::invokeMethod(
                this,
                [this, raw] {
                    std::erase_if(playing_, [raw](const std::unique_ptr<Playing>& p) {
                        return p.get() == raw;
                    });
                },
                Qt::QueuedConnection);
        }
    });
    raw->sink->start(&raw->buffer);
    playing_.push_back(std::move(playing));
    return true;
}

void SoundPlayer::StopAll() {
    for (const std::unique_ptr<Playing>& playing : playing_) {
        playing->sink->disconnect(this);
        playing->sink->stop();
    }
    playing_.clear();
}

}  // namespace quorvane::platform
