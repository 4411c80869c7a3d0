#pragma once

#include <string>
#include <utility>
#include <vector>

#include "help/TutorialWindow.h"
#include "platform/SoundOutput.h"
#include "qt/EmbeddedAsset.h"

namespace quorvane::test {

// Records what a window asks of the sound output: "stop", or "play X" with X
// the narration's letter, "startup" or "other".
class RecordingSounds : public platform::SoundOutput {
  public:
    bool Play(const QByteArray& wave) override {
        log.push_back("play " + NameOf(wave));
        return true;
    }
    void StopAll() override { log.push_back("stop"); }

    // What was asked since the last call.
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    std::vector<std::string> log;

  private:
    static std::string NameOf(const QByteArray& wave) {
        using help::Narration;
        for (int n = 0; n <= static_cast<int>(Narration::F); ++n) {
            if (wave == help::TutorialWindow::NarrationSound(static_cast<Narration>(n))) {
                return std::string(1, static_cast<char>('A' + n));
            }
        }
        return wave == gui::EmbeddedAsset(QStringLiteral(":/assets/startup.wav")) ? "startup"
                                                                                  : "other";
    }
};

}  // namespace quorvane::test
