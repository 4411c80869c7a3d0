#pragma once

#include <QByteArray>

namespace quorvane::platform {

// Where the program's sounds go: WAVE data from memory, played without
// waiting; a new sound does not end the ones already playing.
class SoundOutput {
  public:
    virtual ~SoundOutput() = default;

    // True when the data is a well-formed WAVE file.
    virtual bool Play(const QByteArray& wave) = 0;
    // Ends every sound that plays; with nothing playing it does nothing.
    virtual void StopAll() = 0;
};

}  // namespace quorvane::platform
