#pragma once

#include <string_view>

namespace quorvane::exam {

// Whether the page mark-up holds the exam site's link form, the pattern
// "target=_top>.*</A>！?": "target=_top>" and, anywhere after it, "</A>"
// directly followed by the byte 0xA3. Linear in the mark-up's length.
bool MarkupHasExamLink(std::string_view markup);

}  // namespace quorvane::exam
