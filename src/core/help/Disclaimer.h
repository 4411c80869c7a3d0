#pragma once

#include <string>

namespace quorvane::help {

// The disclaimer's eleven paragraphs (GBK), an empty line between each two,
// no line end after the last.
const std::string& DisclaimerText();

}  // namespace quorvane::help
