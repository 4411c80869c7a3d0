#pragma once

namespace quorvane::browser {
class ExamPage;
}
namespace quorvane::exam {
class ExamFlow;
}

namespace quorvane::app {

class MainWindow;

// When the window's browser starts: binds `page` to it and sends the
// browser's progress and ready events to `flow`, in the order the browser
// delivers them. All three must outlive the window's browser, or go with it.
void BindExamFlowToBrowser(MainWindow& window, browser::ExamPage& page, exam::ExamFlow& flow);

}  // namespace quorvane::app
