#pragma once

#include <map>
#include <string>
#include <string_view>

#include "exam/ExamView.h"

namespace quorvane::exam {

// A window without a screen: it only holds each control's state. The
// command-line client drives the exam road through it. Controls it has not
// been told about are visible, enabled, at left edge 0 and empty.
class MemoryExamView : public ExamView {
  public:
    struct Control {
        bool enabled = true;
        bool visible = true;
        int left = 0;
        std::string text;
    };

    // The state of the main window at start-up, as far as the exam road reads it.
    static MemoryExamView AtStartUp();

    Control& operator[](control::Name name) { return controls_[std::string(name)]; }

    bool IsEnabled(control::Name name) const override { return Get(name).enabled; }
    void SetEnabled(control::Name name, bool enabled) override { (*this)[name].enabled = enabled; }
    bool IsVisible(control::Name name) const override { return Get(name).visible; }
    void SetVisible(control::Name name, bool visible) override { (*this)[name].visible = visible; }
    int LeftEdge(control::Name name) const override { return Get(name).left; }
    void SetLeftEdge(control::Name name, int left) override { (*this)[name].left = left; }
    std::string Text(control::Name name) const override { return Get(name).text; }
    void SetText(control::Name name, std::string_view text) override { (*this)[name].text = text; }
    void AppendText(control::Name name, std::string_view text) override {
        (*this)[name].text += text;
    }

  private:
    Control Get(control::Name name) const {
        const auto found = controls_.find(std::string(name));
        return found == controls_.end() ? Control{} : found->second;
    }

    std::map<std::string, Control, std::less<>> controls_;
};

}  // namespace quorvane::exam
