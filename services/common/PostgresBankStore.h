#pragma once

#include <memory>
#include <optional>
#include <string>

#include "BankStore.h"

struct pg_conn;
struct pg_result;

namespace quorvane::services {

// The shared bank: the same records in a PostgreSQL database, which several
// answer services and the tools use at once. Usage from every service adds
// up in the database (counts by additive upserts, machine sketches merged
// register by register in the update itself), so no writer overwrites
// another. A change to the entries, by any program, is announced on the
// channel "quorvane_bank" by a trigger; MayHaveChanged() listens there
// instead of polling the table.
//
// The location is a libpq connection URI ("postgresql://…"): the libpq
// environment variables and service file fill in what it leaves out. The
// password never appears in Location() or in a reason.
class PostgresBankStore final : public BankStore {
  public:
    static Expected<std::unique_ptr<PostgresBankStore>> Open(const std::string& uri,
                                                             BankAccess access);
    ~PostgresBankStore() override;
    PostgresBankStore(const PostgresBankStore&) = delete;
    PostgresBankStore& operator=(const PostgresBankStore&) = delete;

    const std::string& Location() const override { return location_; }
    bool Writable() const override { return writable_; }

    // One COPY in one transaction.
    Expected<void> Add(const std::vector<BankEntry>& entries) override;
    Expected<std::vector<BankEntry>> All() const override;
    Expected<std::string> EntriesVersion() const override;
    // A notification on "quorvane_bank" has come since the last call, or the
    // connection was lost and made again (what came meanwhile is unknown).
    Expected<bool> MayHaveChanged() override;
    // The connection is lost: open the store again.
    bool Replaced() const override;

    Expected<std::vector<NumberedEntry>> Numbered() const override;
    Expected<AppliedChange> Apply(const BankChange& change, const std::string& byName,
                                  std::int64_t at) override;
    Expected<void> Import(const std::vector<std::string>& replaced,
                          const std::vector<BankEntry>& entries, const std::string& byName,
                          std::int64_t at, const BankEntry& note) override;
    Expected<std::vector<AuditRecord>> AuditTrail(std::int64_t beforeId, int limit) const override;
    Expected<void> SetOperator(const std::string& name, const std::string& passwordHash) override;
    Expected<std::optional<std::string>> OperatorPasswordHash(
        const std::string& name) const override;

    Expected<void> Record(const UsageBatch& batch) override;
    Expected<std::vector<MissRecord>> Misses(std::int64_t minCount) const override;
    Expected<std::vector<std::pair<std::string, DailyUsage>>> Usage(const std::string& today,
                                                                    int days) const override;

  private:
    struct Closer {
        void operator()(pg_conn* connection) const;
    };
    PostgresBankStore(pg_conn* connection, std::string location, std::string password);
    Expected<void> SetUp(BankAccess access);
    // Commits the transaction begun when all went well (`ok`), else rolls it
    // back; the server's reason when either failed.
    Expected<void> EndTransaction(bool ok);
    // The reason with the bank named and any password taken out.
    std::string Reason(const std::string& reason) const;
    // libpq's notice receiver, `store` being this store.
    static void ReceiveNotice(void* store, const pg_result* notice);

    std::unique_ptr<pg_conn, Closer> connection_;
    std::string location_;
    std::string password_;  // only to take it out of the server's messages
    bool writable_ = false;
    bool listened_ = false;  // whether MayHaveChanged() was called before
};

// Whether `location` names a PostgreSQL database rather than a file.
bool IsDatabaseUri(const std::string& location);
// Why a database URI cannot be parsed (a usage error), its password masked;
// nothing when it can.
std::optional<std::string> MalformedDatabaseUri(const std::string& uri);
// True when the server at `uri` does not answer, or answers that it takes no
// connections now (starting, stopping): a wait may mend that, unlike a wrong
// password or a missing database. Blocks for at most libpq's connect timeout.
bool DatabaseUnreachable(const std::string& uri);

}  // namespace quorvane::services
