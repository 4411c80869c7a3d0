#pragma once

#include <QWidget>

class QLabel;

namespace quorvane::browser {

// Stands in the browser's place when the page's renderer has ended (crashed,
// or killed as the out-of-memory killer does): without it the area would
// show the bare window background and leave the user guessing. It says what
// happened, that the answers already fetched are kept, and opens the page
// again in one click. Window thread only.
class StoppedPageNotice : public QWidget {
    Q_OBJECT

  public:
    explicit StoppedPageNotice(QWidget* parent);

  signals:
    // The user asked for the page again.
    void ReopenRequested();
};

}  // namespace quorvane::browser
