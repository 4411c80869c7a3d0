/*
 * Connects the browser signals with the window as context object, so the connections end with it;
 * call this before the browser starts.
 */
#include "app/ExamFlowBinding.h"

#include "app/MainWindow.h"
#include "browser/ExamPage.h"
#include "exam/ExamFlow.h"

namespace quorvane::app {

void BindExamFlowToBrowser(MainWindow& window, browser::ExamPage& page, exam::ExamFlow& flow) {
    // Browser() returns the finished browser here, as it is stored before the signal.
    QObject::connect(&window, &MainWindow::BrowserStarted, &window,
                     [&window, &page] { page.Bind(*window.Browser()); });
    QObject::connect(&window, &MainWindow::PageProgress, &window,
                     [&flow](int percent) { flow.OnPageProgress(percent); });
    QObject::connect(&window, &MainWindow::DocumentReady, &window,
                     [&flow] { flow.OnDocumentReady(); });
}

}  // namespace quorvane::app
