#pragma once

#include <string_view>

namespace quorvane::text {

// Which of `bytes` occur anywhere in `text`: bit i of the result is set when
// bytes[i] does. One pass over the text at most, ending as soon as every byte
// has been seen, so that a caller can tell several phrases absent for the
// price of one search. `bytes` holds at most 32 bytes; a repeated byte sets
// each of its bits. Any thread; reads nothing but its arguments.
unsigned BytesOccurring(std::string_view text, std::string_view bytes);

}  // namespace quorvane::text
