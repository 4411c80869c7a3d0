#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

namespace quorvane::services {

// Bounds what all of a server's connections hold together: how many there
// are, and the bytes they buffer for their clients (unfinished requests and
// unsent replies).
//
// When the buffered bytes would pass the budget, the connections whose
// holding began longest ago are closed until the rest fits. A client that
// behaves finishes its frame within a round trip, so its holding is always
// young; holding a frame open is exactly what exhausts memory, and the age of
// the holding is what tells the two apart. Pausing the biggest holders would
// free nothing, and a connection paused with its bytes would keep the budget
// spent until its idle timeout, stalling the good clients too.
//
// Thread-safe: connections on different threads share one budget. Eviction
// callbacks run on the thread that caused the pressure, outside the lock;
// they must only schedule the close on the evicted connection's own strand.
class ConnectionBudget {
  public:
    using Id = std::uint64_t;

    ConnectionBudget(std::size_t maxConnections, std::size_t maxBufferedBytes);

    // A slot for a new connection, or nothing when the cap is reached (the
    // caller refuses the connection). `evict` is called at most once, when
    // the budget closes this connection to make room.
    std::optional<Id> Admit(std::function<void()> evict);

    // Records what connection `id` holds now. Returns false when the
    // connection has been evicted (by this call or earlier): it must close.
    bool Hold(Id id, std::size_t bytes);

    // The connection has closed: its slot and bytes are free. Safe to call
    // more than once, and for an evicted connection.
    void Leave(Id id);

    std::size_t Connections() const;
    std::size_t BufferedBytes() const;
    std::size_t MaxBufferedBytes() const { return maxBufferedBytes_; }
    // Connections refused for want of a slot, and closed to make room, so far.
    std::uint64_t Refused() const;
    std::uint64_t Evicted() const;

  private:
    struct Entry {
        std::size_t bytes = 0;
        std::uint64_t holdingSince = 0;  // order of the holding's start; 0: holds nothing
        std::function<void()> evict;
    };

    const std::size_t maxConnections_;
    const std::size_t maxBufferedBytes_;
    mutable std::mutex mutex_;
    std::map<Id, Entry> entries_;
    std::set<std::pair<std::uint64_t, Id>> holders_;  // oldest holding first
    std::size_t bufferedBytes_ = 0;
    std::uint64_t refused_ = 0;
    std::uint64_t evicted_ = 0;
    Id nextId_ = 1;
    std::uint64_t nextHolding_ = 1;
};

}  // namespace quorvane::services
