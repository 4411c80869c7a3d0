#pragma once

#include <string>
#include <string_view>

namespace quorvane::exam {

inline constexpr std::string_view kResultPagePath = "/exam/p/result.htm";

// "https://", the exam host, then the result page's path: nothing behind it.
std::string ResultPageAddress(std::string_view examHost);

}  // namespace quorvane::exam
