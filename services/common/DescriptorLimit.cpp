/*
 * Compares the process's soft limit on open files with the connections wanted plus a fixed
 * reserve, and words a warning only when a finite, readable limit falls short.
 */
#include "DescriptorLimit.h"

#include <sys/resource.h>

namespace quorvane::services {
namespace {

// Descriptors the service holds besides its connections.
constexpr rlim_t kOwnDescriptors = 64;

}  // namespace

std::optional<std::string> DescriptorShortfall(std::size_t connections) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= static_cast<rlim_t>(connections) + kOwnDescriptors) {
        return std::nullopt;
    }
    // The limit is unsigned, so a value below the reserve must become 0 and not wrap. A limit of
    // 1024 leaves room for 960.
    const rlim_t reachable =
        limit.rlim_cur > kOwnDescriptors ? limit.rlim_cur - kOwnDescriptors : 0;
    return "--max-connections " + std::to_string(connections) +
           " cannot be reached: the limit on open files is " + std::to_string(limit.rlim_cur) +
           " (ulimit -n, or LimitNOFILE= in a systemd unit), room for about " +
           std::to_string(reachable) + " connections";
}

}  // namespace quorvane::services
