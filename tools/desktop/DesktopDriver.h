#pragma once

#include <sys/types.h>

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Program.h"
#include "exam/ExamControls.h"

class QCommandLineParser;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace quorvane::desktop {

// Drives the real program (its composition root, window and browser engine)
// through the demo road the way a user would: by typing and clicking. Shared
// by the end-to-end test, the tutorial's slide tool and the desktop benchmark,
// which differ only in what they check, shoot or time along the road.
//
// Window thread only; one per process, made after the QApplication.

// Before the QApplication exists: what the engine needs in a test process.
void PrepareProcess();

// Where the demo runs, from --exam URL --result URL --answer-port N (the
// options every driver program takes; AddRoadOptions adds them).
struct DemoSite {
    QString exam;
    QString result;
    int answerPort = 0;
};
void AddRoadOptions(QCommandLineParser& parser);
DemoSite SiteFrom(const QCommandLineParser& parser);

class DesktopDriver {
  public:
    // Starts the program as main() does, against the demo site and answer
    // service, with no single-instance lock (runs may share a machine);
    // message boxes are recorded and answered with Cancel, links are not opened.
    explicit DesktopDriver(const DemoSite& site);
    ~DesktopDriver();

    app::MainWindow& Window();
    exam::ExamState& State();
    // Texts of the message boxes shown so far.
    const std::vector<QString>& Messages() const { return messages_; }

    QWidget* Control(exam::control::Name name) const;
    QPushButton* Button(exam::control::Name name) const;
    QLineEdit* AddressBox() const;
    QPlainTextEdit* AnswerBox() const;
    // The answer box's text with CR LF as the exam texts write it in GBK,
    // turned into the box's paragraphs.
    static QString AsShown(const std::string& gbk);

    // Types the address into the address box and presses 打开考试连接.
    void Open(const QString& address);
    // Clicks a control with the left button.
    void Click(exam::control::Name name);
    // The answer search window once it is shown, or null after `timeoutMs`.
    static QWidget* WaitForSearchWindow(int timeoutMs);

  private:
    std::vector<QString> messages_;
    std::unique_ptr<app::Program> program_;
};

// The checks of a driver program that tests: one line for each, and the
// closing count the test runners read ("N passed, N failed").
class CheckList {
  public:
    void Check(bool ok, const std::string& what);
    // Prints the count; the program's exit status.
    int Finish() const;

  private:
    int passed_ = 0;
    int failed_ = 0;
};

// Runs the event loop until `condition` holds (true) or `timeoutMs` passed (false).
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

}  // namespace quorvane::desktop
