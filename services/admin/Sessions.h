#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::services::admin {

// A signed-in operator.
struct Session {
    std::string name;
    std::string csrfToken;     // every change the session posts carries it
    std::int64_t started = 0;  // seconds since the epoch
    std::int64_t lastSeen = 0;
};

// The signed-in operators, in memory: a restart signs everyone out. Sessions
// end after 30 minutes without a request, and 12 hours after sign-in
// whatever happens. Not thread-safe: the console serves one request at a time.
class SessionBook {
  public:
    static constexpr std::int64_t kIdleSeconds = 30 * 60;
    static constexpr std::int64_t kLongestSeconds = 12 * 60 * 60;

    // A new session for `name`; its token (the cookie's value) is the key.
    std::string Open(const std::string& name, std::int64_t now);
    // The live session of a token, its idle time started again; nothing
    // (and the session ended) when unknown or expired.
    const Session* Find(std::string_view token, std::int64_t now);
    void Close(std::string_view token);

  private:
    std::map<std::string, Session, std::less<>> sessions_;
};

// Failed sign-ins counted per address and per name, for a quarter of an hour
// from the first: at 20 from one address or 5 for one name, sign-in is
// refused (even with the right password) until that quarter has passed, so
// guessing is slow from one machine, and against one account from many.
// At most kTracked keys of each kind are kept; beyond, the lapsed go.
class LoginThrottle {
  public:
    static constexpr std::int64_t kWindowSeconds = 15 * 60;
    static constexpr int kPerAddress = 20;
    static constexpr int kPerName = 5;
    static constexpr std::size_t kTracked = 10000;

    // Seconds until a sign-in may be tried; 0: now.
    std::int64_t WaitFor(const std::string& address, const std::string& name,
                         std::int64_t now) const;
    void Failed(const std::string& address, const std::string& name, std::int64_t now);
    // The name's failures are forgotten; the address's are not, so that a
    // right guess on one account does not reset the count on others.
    void Succeeded(const std::string& name);

  private:
    struct Failures {
        std::int64_t windowStart = 0;
        int count = 0;
    };
    static std::int64_t WaitOn(const std::map<std::string, Failures>& counts,
                               const std::string& key, int limit, std::int64_t now);
    static void Count(std::map<std::string, Failures>& counts, const std::string& key,
                      std::int64_t now);
    std::map<std::string, Failures> byAddress_;
    std::map<std::string, Failures> byName_;
};

}  // namespace quorvane::services::admin
