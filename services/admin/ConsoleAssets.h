#pragma once

#include <string_view>

namespace quorvane::services::admin {

// The console's own style sheet and script, served from /static/: the
// content policy lets pages load nothing else, and no inline script.
std::string_view ConsoleStyleSheet();
std::string_view ConsoleScript();

}  // namespace quorvane::services::admin
