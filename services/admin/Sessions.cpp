/*
 * Keeps the state behind sign-in in memory: live sessions keyed by token, and failed attempts
 * counted per address and per name. Callers pass in the current time, so expiry is judged only
 * when a call is made and no timer runs. A sign-in asks WaitFor first, then reports Failed, or
 * Succeeded and Open; later requests go through Find, which renews the idle time.
 */
#include "Sessions.h"

#include <algorithm>

#include "Passwords.h"

namespace quorvane::services::admin {

std::string SessionBook::Open(const std::string& name, std::int64_t now) {
    // Expired sessions go when a new one comes, so the book stays small.
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        const Session& session = it->second;
        const bool expired =
            now - session.lastSeen > kIdleSeconds || now - session.started > kLongestSeconds;
        // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
        it = expired ? sessions_.erase(it) : std::next(it);
    }
    std::string token = RandomToken();
    sessions_[token] = Session{name, RandomToken(), now, now};
    return token;
}

const Session* SessionBook::Find(std::string_view token, std::int64_t now) {
    const auto found = sessions_.find(token);
    if (found == sessions_.end()) {
        return nullptr;
    }
    Session& session = found->second;
    if (now - session.lastSeen > kIdleSeconds || now - session.started > kLongestSeconds) {
        sessions_.erase(found);
        return nullptr;
    }
    session.lastSeen = now;
    // Map nodes do not move, so the pointer holds until Open, Find or Close erases this session.
    return &session;
}

void SessionBook::Close(std::string_view token) {
    if (const auto found = sessions_.find(token); found != sessions_.end()) {
        sessions_.erase(found);
    }
}

std::int64_t LoginThrottle::WaitOn(const std::map<std::string, Failures>& counts,
                                   const std::string& key, int limit, std::int64_t now) {
    const auto found = counts.find(key);
    if (found == counts.end() || found->second.count < limit ||
        now - found->second.windowStart >= kWindowSeconds) {
        return 0;
    }
    // A window begun at 1000 and asked about at 1300 leaves 1000 + 900 - 1300 = 600 seconds.
    return found->second.windowStart + kWindowSeconds - now;
}

std::int64_t LoginThrottle::WaitFor(const std::string& address, const std::string& name,
                                    std::int64_t now) const {
    return std::max(WaitOn(byAddress_, address, kPerAddress, now),
                    WaitOn(byName_, name, kPerName, now));
}

void LoginThrottle::Count(std::map<std::string, Failures>& counts, const std::string& key,
                          std::int64_t now) {
    if (counts.size() >= kTracked) {
        std::erase_if(counts, [now](const auto& entry) {
            return now - entry.second.windowStart >= kWindowSeconds;
        });
    }
    Failures& failures = counts[key];
    // A new key has windowStart 0, long past in epoch seconds, so new and lapsed keys both start a
    // window here. Later failures leave its start alone.
    if (now - failures.windowStart >= kWindowSeconds) {
        failures = {now, 0};
    }
    ++failures.count;
}

void LoginThrottle::Failed(const std::string& address, const std::string& name, std::int64_t now) {
    Count(byAddress_, address, now);
    Count(byName_, name, now);
}

void LoginThrottle::Succeeded(const std::string& name) {
    byName_.erase(name);
}

}  // namespace quorvane::services::admin
