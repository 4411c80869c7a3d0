#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "exam/ExamView.h"

namespace quorvane::test {

// Holds the controls' states and records every write in order.
class FakeExamView : public exam::ExamView {
  public:
    struct Control {
        bool enabled = true;
        bool visible = true;
        int left = 0;
        std::string text;
    };

    Control& operator[](exam::control::Name name) { return controls_[std::string(name)]; }

    bool IsEnabled(exam::control::Name name) const override { return Get(name).enabled; }
    void SetEnabled(exam::control::Name name, bool enabled) override {
        Record(name, enabled ? "enable" : "disable");
        controls_[std::string(name)].enabled = enabled;
    }
    bool IsVisible(exam::control::Name name) const override { return Get(name).visible; }
    void SetVisible(exam::control::Name name, bool visible) override {
        Record(name, visible ? "show" : "hide");
        controls_[std::string(name)].visible = visible;
    }
    int LeftEdge(exam::control::Name name) const override { return Get(name).left; }
    void SetLeftEdge(exam::control::Name name, int left) override {
        Record(name, "move");
        controls_[std::string(name)].left = left;
    }
    std::string Text(exam::control::Name name) const override { return Get(name).text; }
    void SetText(exam::control::Name name, std::string_view text) override {
        Record(name, "set-text");
        controls_[std::string(name)].text = text;
    }
    void AppendText(exam::control::Name name, std::string_view text) override {
        Record(name, "append");
        controls_[std::string(name)].text += text;
    }

    // "disable 按钮下一题", "show 图片框提示", ... in call order.
    std::vector<std::string> log;

  private:
    Control Get(exam::control::Name name) const {
        const auto found = controls_.find(std::string(name));
        return found == controls_.end() ? Control{} : found->second;
    }
    void Record(exam::control::Name name, std::string_view what) {
        log.push_back(std::string(what) + " " + std::string(name));
    }

    std::map<std::string, Control> controls_;
};

}  // namespace quorvane::test
