/*
 * Keeps one ledger of connections under one mutex: Admit opens an entry, Hold updates its byte
 * count, Leave removes it. Entries that hold bytes also stand in an ordered set keyed by when
 * their holding began, so the oldest is at its front. The running byte total must change together
 * with the entries, which is why every path that erases an entry first takes its bytes off. Hold
 * picks its victims under the lock and runs their callbacks after releasing it.
 */
#include "ConnectionBudget.h"

#include <vector>

namespace quorvane::services {

ConnectionBudget::ConnectionBudget(std::size_t maxConnections, std::size_t maxBufferedBytes)
    : maxConnections_(maxConnections), maxBufferedBytes_(maxBufferedBytes) {}

std::optional<ConnectionBudget::Id> ConnectionBudget::Admit(std::function<void()> evict) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= maxConnections_) {
        ++refused_;
        return std::nullopt;
    }
    const Id id = nextId_++;
    entries_.emplace(id, Entry{0, 0, std::move(evict)});
    return id;
}

bool ConnectionBudget::Hold(Id id, std::size_t bytes) {
    std::vector<std::function<void()>> evictions;
    bool evictedSelf = false;
    {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(id);
        if (found == entries_.end()) {
            return false;
        }
        Entry& entry = found->second;
        // The old figure is replaced, not added to: with a total of 900, an entry going from 300
        // to 500 gives 1100.
        bufferedBytes_ = bufferedBytes_ - entry.bytes + bytes;
        entry.bytes = bytes;
        if (bytes == 0 && entry.holdingSince != 0) {
            holders_.erase({entry.holdingSince, id});
            entry.holdingSince = 0;
        } else if (bytes > 0 && entry.holdingSince == 0) {
            // Stamped only on the change from nothing to something. Later growth keeps the stamp,
            // so a connection can't look younger by reporting again; only dropping to zero bytes
            // resets it.
            entry.holdingSince = nextHolding_++;
            holders_.emplace(entry.holdingSince, id);
        }
        // With a budget of 1000, A holding 600 since earlier and B going from 300 to 500, the
        // total is 1100: A goes and 500 remains. The caller may itself be the oldest; it then
        // learns this from the return value, not its callback.
        while (bufferedBytes_ > maxBufferedBytes_ && !holders_.empty()) {
            const Id oldest = holders_.begin()->second;
            const auto victim = entries_.find(oldest);
            holders_.erase(holders_.begin());
            bufferedBytes_ -= victim->second.bytes;
            ++evicted_;
            if (oldest == id) {
                evictedSelf = true;
            } else {
                // Moved out before the entry is erased, since it runs only after the lock is
                // released; a callback that called Leave under the lock would deadlock.
                evictions.push_back(std::move(victim->second.evict));
            }
            entries_.erase(victim);
        }
    }
    for (const std::function<void()>& evict : evictions) {
        if (evict) {
            evict();
        }
    }
    return !evictedSelf;
}

void ConnectionBudget::Leave(Id id) {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end()) {
        return;
    }
    bufferedBytes_ -= found->second.bytes;
    if (found->second.holdingSince != 0) {
        holders_.erase({found->second.holdingSince, id});
    }
    entries_.erase(found);
}

std::size_t ConnectionBudget::Connections() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t ConnectionBudget::BufferedBytes() const {
    std::lock_guard lock(mutex_);
    return bufferedBytes_;
}

std::uint64_t ConnectionBudget::Refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

std::uint64_t ConnectionBudget::Evicted() const {
    std::lock_guard lock(mutex_);
    return evicted_;
}

}  // namespace quorvane::services
