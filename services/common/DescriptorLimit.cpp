#include "DescriptorLimit.h"

#include <sys/resource.h>

#include <algorithm>

namespace quorvane::services {
namespace {

// Descriptors the service holds besides its connections.
constexpr rlim_t kOwnDescriptors = 64;

}  // namespace

std::optional<std::string> MakeRoomForConnections(std::size_t connections) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return std::nullopt;  // nothing known to compare with
    }
    const rlim_t needed = static_cast<rlim_t>(connections) + kOwnDescriptors;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
        rlimit raised = limit;
        raised.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) {
        return std::nullopt;
    }
    const rlim_t reachable =
        limit.rlim_cur > kOwnDescriptors ? limit.rlim_cur - kOwnDescriptors : 0;
    return "--max-connections " + std::to_string(connections) +
           " cannot be reached: the limit on open files is " + std::to_string(limit.rlim_cur) +
           " (ulimit -n; LimitNOFILE= in a systemd unit), room for about " +
           std::to_string(reachable) + " connections";
}

}  // namespace quorvane::services
