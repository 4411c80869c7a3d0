/*
 * Stands in for the exam window's controls: each setter first logs the action with the control's
 * name, then passes the write to the in-memory base, so a test can check both the order of calls
 * and the resulting state.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exam/MemoryExamView.h"

namespace quorvane::test {

// Holds the controls' states and records every write in order.
class FakeExamView : public exam::MemoryExamView {
  public:
    void SetEnabled(exam::control::Name name, bool enabled) override {
        Record(name, enabled ? "enable" : "disable");
        MemoryExamView::SetEnabled(name, enabled);
    }
    void SetVisible(exam::control::Name name, bool visible) override {
        Record(name, visible ? "show" : "hide");
        MemoryExamView::SetVisible(name, visible);
    }
    void SetLeftEdge(exam::control::Name name, int left) override {
        // The log leaves out the new position, as it does the text for the two text setters; a
        // test that needs the value reads it from the control's state.
        Record(name, "move");
        MemoryExamView::SetLeftEdge(name, left);
    }
    void SetText(exam::control::Name name, std::string_view text) override {
        Record(name, "set-text");
        MemoryExamView::SetText(name, text);
    }
    void AppendText(exam::control::Name name, std::string_view text) override {
        Record(name, "append");
        MemoryExamView::AppendText(name, text);
    }

    // "disable 按钮下一题", "show 图片框提示", ... in call order.
    std::vector<std::string> log;

  private:
    void Record(exam::control::Name name, std::string_view what) {
        log.push_back(std::string(what) + " " + std::string(name));
    }
};

}  // namespace quorvane::test
