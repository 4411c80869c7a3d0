/*
 * Joins the parts unchecked, so examHost must carry neither scheme nor trailing slash.
 */
#include "exam/ResultPage.h"

namespace quorvane::exam {

std::string ResultPageAddress(std::string_view examHost) {
    std::string address = "https://";
    address.append(examHost);
    address.append(kResultPagePath);
    return address;
}

}  // namespace quorvane::exam
