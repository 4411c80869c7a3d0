#pragma once

#include <string>

#include "base/Expected.h"
#include "exam/ExamBrowser.h"

namespace quorvane::browser {

class BrowserControl;

// Reads of the page loaded in a browser. Window thread only.
//
// A read does not wait: it sends its script to the page and returns, and
// `done` gets the text, or the reason it could not be had, later, from the
// window's event queue (never inside the call, and never once the browser is
// gone). It fails at once while a load waits for its new document, ends early,
// failed, when a new document begins or the renderer ends before the page
// answered (a script sent to the document before never answers), and gives
// up after one second.
// Every failure (no page, between documents, no answer in time, a result
// that is not text) gives its reason, never an empty text.
namespace page_document {

using ReadDone = exam::ExamBrowser::ReadDone;

// The page's visible text, GBK, every line break as CR LF.
void ReadInnerText(BrowserControl& browser, ReadDone done);
// The page's mark-up, GBK.
void ReadOuterHtml(BrowserControl& browser, ReadDone done);

}  // namespace page_document
}  // namespace quorvane::browser
