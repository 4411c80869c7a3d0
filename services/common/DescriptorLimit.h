#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quorvane::services {

// Makes room for `connections` open at once beside the service's own
// descriptors (bank, listeners, the event loop's): raises the soft limit on
// open descriptors toward the hard one where it is short, as a service
// expecting many clients should. Gives the line to tell the operator when
// even the hard limit cannot hold them all; connections past it then wait in
// the listen queue until others close.
std::optional<std::string> MakeRoomForConnections(std::size_t connections);

}  // namespace quorvane::services
