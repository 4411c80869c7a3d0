#pragma once

#include <gtest/gtest.h>

#include <string>

#include "exam/ExamFlow.h"
#include "exam/ExamState.h"
#include "exam/ResultPage.h"
#include "support/FakeExamBrowser.h"
#include "support/FakeExamView.h"
#include "support/Gbk.h"

namespace quorvane::test {

inline constexpr const char* kExamHost = "exam.example:8443";
inline constexpr std::int32_t kMachineNumber = -123456;
inline constexpr const char* kResultPage = "https://exam.example:8443/exam/p/result.htm";

// A page of `count` numbered questions "题N" (N from 1), one per line.
inline std::string PageWithQuestions(int count) {
    std::string page = G("考试\r\n");
    for (int n = 1; n <= count; ++n) {
        page += std::to_string(n) + G("、题") + std::to_string(n) + "\r\n";
    }
    return page;
}

// The flow wired to recording fakes, with the window as it starts up.
class ExamFixture : public ::testing::Test {
  protected:
    ExamFixture() {
        using namespace exam::control;
        static_cast<exam::MemoryExamView&>(view) = exam::MemoryExamView::AtStartUp();
        view[按钮初始化].left = 300;
        view[按钮下一题].left = 500;
    }

    // A progress report, or a press of Initialize, with the page's answer to
    // its read delivered as the window's event queue would deliver it.
    void Progress(int percent) {
        flow.OnPageProgress(percent);
        browser.AnswerReads();
    }
    void Initialize() {
        flow.InitializeExam();
        browser.AnswerReads();
    }

    exam::ExamState state;
    FakeExamView view;
    FakeExamBrowser browser;
    FakeConnections connections;
    exam::ExamFlow flow{state,         view,        browser,
                        connections,   connections, exam::ResultPageAddress(kExamHost),
                        kMachineNumber};
};

}  // namespace quorvane::test
