#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quorvane::services {

// The line to tell the operator when the limit on open descriptors cannot
// hold `connections` open at once beside the service's own (bank,
// listeners, the event loop's); connections past it then wait in the listen
// queue until others close. The limit is only read: the packaged unit sets
// it (LimitNOFILE=), and its system-call filter would end a service that
// tried to change it.
std::optional<std::string> DescriptorShortfall(std::size_t connections);

}  // namespace quorvane::services
