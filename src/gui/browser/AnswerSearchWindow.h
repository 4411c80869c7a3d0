#pragma once

#include <QWidget>
#include <string_view>

class QWebEngineProfile;

namespace quorvane::browser {

class BrowserControl;

// The second window: a web search for the question on show.
class AnswerSearchWindow : public QWidget {
    Q_OBJECT

  public:
    // Searches `question` (GBK) once, at creation.
    AnswerSearchWindow(QWebEngineProfile* profile, std::string_view searchEngine,
                       std::string_view question);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    BrowserControl* browser_;
};

}  // namespace quorvane::browser
