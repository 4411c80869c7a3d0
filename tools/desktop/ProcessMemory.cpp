#include "ProcessMemory.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace quorvane::desktop {
namespace {

// The parent of `pid` from /proc/PID/stat, 0 when it is gone. The name
// field may hold spaces and parentheses, so the fields are counted from
// its last ")".
pid_t ParentOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 4 >= stat.size()) {
        return 0;
    }
    const std::string_view rest = std::string_view(stat).substr(nameEnd + 4);  // ") S "
    pid_t parent = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), parent);
    return parent;
}

bool InTree(pid_t pid, pid_t root) {
    for (int depth = 0; depth < 16 && pid > 1; ++depth) {
        if (pid == root) {
            return true;
        }
        pid = ParentOf(pid);
    }
    return false;
}

}  // namespace

TreeMemory MemoryOfProcessTree(pid_t root) {
    TreeMemory total;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (failure != std::errc() || end != name.data() + name.size() || !InTree(pid, root)) {
            continue;
        }
        std::ifstream rollup(entry.path() / "smaps_rollup");
        rollup.ignore(4096, '\n');  // the address range it sums up
        std::string key;
        long kb = 0;
        while (rollup >> key >> kb) {
            if (key == "Rss:") {
                total.residentKb += kb;
            } else if (key == "Pss:") {
                total.proportionalKb += kb;
            }
            rollup.ignore(64, '\n');  // the unit
        }
    }
    return total;
}

}  // namespace quorvane::desktop
