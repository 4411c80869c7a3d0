#pragma once

#include <QString>
#include <functional>
#include <string_view>

#include "base/Expected.h"
#include "exam/ExamBrowser.h"

class QWidget;

namespace quorvane::browser {

// The exam's browser as the main window and the exam flow use it: a widget
// in the window, and the page the flow loads and reads. Window thread only.
// The widget owns this view; both go when the widget is deleted.
class ExamBrowserView : public exam::ExamBrowser {
  public:
    virtual QWidget& Widget() = 0;
    // Loads the page that stopped (see ExamBrowserEvents::stopped) again, at
    // the address it had.
    virtual void ReopenStoppedPage() = 0;
};

// What the exam's browser reports, each from the window's event queue in the
// order the engine reported it (see BrowserControl). None may be empty.
struct ExamBrowserEvents {
    std::function<void(int percent)> progress;  // then 100 once more when a load has finished
    std::function<void()> documentReady;        // a document completed, frames included
    // The page's renderer ended abnormally; `cause` says how, for the log.
    std::function<void(const QString& cause)> stopped;
};

// The web engine's side of the program. Loading the engine's libraries took
// 50 ms of the 190 ms before the window was on the screen (before the program
// even reached main), so they live in a library of their own
// (quorvane-browser), loaded when the first browser is made, after the
// window's first frame; the rest of the program never links them. Window
// thread only; the engine lives until the program ends.
class BrowserEngine {
  public:
    // Module and program must be built from the same sources: the loader
    // passes its build's identity, and a module of another build refuses.
    static constexpr int kInterface = 1;

    virtual ~BrowserEngine() = default;

    // The exam's browser in `area` (filling it), with the program's
    // persistent profile, made with the first browser and owned by `area`'s
    // window; it must outlive every browser made later, and goes with that
    // window after its browsers.
    virtual ExamBrowserView& MakeExamBrowser(QWidget& area, ExamBrowserEvents events) = 0;
    // The answer search window, searching `question` (GBK) once, not yet shown;
    // it deletes itself when closed. Only after MakeExamBrowser (its profile).
    virtual QWidget* MakeAnswerSearchWindow(std::string_view searchEngine,
                                            std::string_view question) = 0;
};

// Where a window gets the engine: the first call loads it; every call gives
// the same engine, or why there is none, which the window shows in the
// browser's place. The program loads the library (BrowserEngineLibrary);
// tests link the engine in (LinkedBrowserEngine).
using BrowserEngineSource = std::function<Expected<BrowserEngine*>()>;

}  // namespace quorvane::browser
