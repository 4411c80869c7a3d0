#include "app/ExamFlowBinding.h"

#include "app/MainWindow.h"
#include "browser/BrowserControl.h"
#include "browser/ExamPage.h"
#include "exam/ExamFlow.h"

namespace quorvane::app {

void BindExamFlowToBrowser(MainWindow& window, browser::ExamPage& page, exam::ExamFlow& flow) {
    QObject::connect(&window, &MainWindow::BrowserStarted, &window, [&window, &page, &flow] {
        browser::BrowserControl& browser = window.Browser();
        page.Bind(browser);
        QObject::connect(&browser, &browser::BrowserControl::PageProgress, &browser,
                         [&flow](int percent) { flow.OnPageProgress(percent); });
        QObject::connect(&browser, &browser::BrowserControl::DocumentReady, &browser,
                         [&flow] { flow.OnDocumentReady(); });
    });
}

}  // namespace quorvane::app
