#pragma once

#include <string>
#include <tl/expected.hpp>
#include <utility>

namespace quorvane {

// The one failure style for operations with something to tell: the value, or
// the reason it could not be had, written for the user or the log ("cannot
// open bank.sqlite: unable to open database file"). Operations with nothing
// to tell give bool or std::optional instead.
//
// tl::expected has the interface of C++23's std::expected, which not every
// compiler we build with offers yet; moving to it is a change of this alias.
template <typename T>
using Expected = tl::expected<T, std::string>;

// The failure side: `return Failure("cannot read " + path);`
inline tl::unexpected<std::string> Failure(std::string reason) {
    return tl::unexpected<std::string>(std::move(reason));
}

}  // namespace quorvane
