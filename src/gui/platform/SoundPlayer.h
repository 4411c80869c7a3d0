#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>
#include <vector>

#include "platform/SoundOutput.h"

class QAudioSink;
class QBuffer;

namespace quorvane::platform {

// Plays WAVE data from memory on the default audio output; several sounds may
// play at once. Success means the data is well-formed: on a machine without
// a sound device nothing is heard and the request still succeeds.
class SoundPlayer : public QObject, public SoundOutput {
    Q_OBJECT

  public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    bool Play(const QByteArray& wave) override;
    void StopAll() override;

  private:
    struct Playing;
    std::vector<std::unique_ptr<Playing>> playing_;
};

}  // namespace quorvane::platform
