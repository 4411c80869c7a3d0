#pragma once

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Expected.h"

namespace quorvane::services {

// One question with one of its answers, both GBK bytes.
struct BankEntry {
    std::string question;
    std::string answer;

    friend bool operator==(const BankEntry&, const BankEntry&) = default;
};

// An asked question the bank had no exact answer for, as recorded.
struct MissRecord {
    std::string question;  // GBK
    std::int64_t count = 0;
    std::int64_t firstSeen = 0;  // seconds since the epoch
    std::int64_t lastSeen = 0;
    std::string nearQuestion;  // the best near match, GBK; empty: none
    double similarity = 0;
};

// One day's use of the service (days in UTC, "YYYY-MM-DD").
struct DailyUsage {
    std::int64_t requests = 0;
    std::int64_t questions = 0;
    std::int64_t exact = 0;
    std::int64_t near = 0;
    std::int64_t misses = 0;    // neither exact nor near
    std::string machineSketch;  // MachineCount::Bytes(); no machine number is kept
};

// What the service learnt since its last write, written in one go.
struct UsageBatch {
    // By question; counts to add. Hashed: the service adds to it for every
    // miss while holding a lock its request threads share.
    boost::unordered_flat_map<std::string, MissRecord> misses;
    std::map<std::string, DailyUsage> days;  // by day; counts to add, sketches to merge
};

// A bank entry with the id the bank gave it; ids are never given twice.
struct NumberedEntry {
    std::int64_t id = 0;
    BankEntry entry;

    friend bool operator==(const NumberedEntry&, const NumberedEntry&) = default;
};

// A change an operator makes by hand, kept in the audit trail with who made it.
struct BankChange {
    enum class Kind {
        Add,      // `entry` added
        Edit,     // entry `id` becomes `entry`
        Remove,   // entry `id` removed
        Dismiss,  // the unanswered question `entry.question` is no longer listed
    };
    Kind kind = Kind::Add;
    std::int64_t id = 0;
    BankEntry entry;
};

// What Apply did: the entry's id (the new one for Add; 0 for Dismiss), and
// the entries' versions (as EntriesVersion gives them) just before and just
// after the change, read in its transaction. A copy of the entries taken at
// `entriesBefore` becomes, with this change made to it, a copy at
// `entriesAfter`: another program's change in between shows as a version
// that differs.
struct AppliedChange {
    std::int64_t id = 0;
    std::string entriesBefore;
    std::string entriesAfter;
};

// One line of the audit trail. Texts of the bank are GBK; the rest UTF-8.
struct AuditRecord {
    std::int64_t id = 0;
    std::int64_t at = 0;       // seconds since the epoch
    std::string byName;        // the operator
    std::string action;        // "add", "edit", "remove", "dismiss"
    std::int64_t entryId = 0;  // 0: none (a dismissal)
    BankEntry now;             // the entry after the change (empty for a removal)
    BankEntry before;          // before it (empty for an addition)

    friend bool operator==(const AuditRecord&, const AuditRecord&) = default;
};

// The audit trail's word for a change: "add", "edit", "remove", "dismiss".
std::string ActionName(BankChange::Kind kind);

// How a bank is opened.
enum class BankAccess {
    // Reads only: nothing is created or changed, so a bank the user may not
    // write, or one from before the usage records, can be exported and read.
    ReadOnly,
    // An existing bank, upgraded in place to the schema this release
    // writes; one that cannot be written opens all the same (see Writable()).
    ReadWrite,
    // As ReadWrite, and a missing or empty file becomes a new bank. Only a
    // database that is empty or already a bank, and whole, is taken: another
    // program's database is never added to.
    Create,
};

// The bank, its misses and its daily use, wherever they are kept: the
// embedded SQLite file or a shared database. OpenBankStore() picks the engine.
//
// One connection; its calls are not to be made from two threads at once.
// Every reason it returns names the bank (never a password).
class BankStore {
  public:
    virtual ~BankStore() = default;

    // The bank's file, or its database's address without a password: for messages.
    virtual const std::string& Location() const = 0;
    // False when the bank could not be opened for writing (permissions, a
    // read-only file system, or BankAccess::ReadOnly).
    virtual bool Writable() const = 0;

    // Adds every entry in one transaction: all or nothing.
    virtual Expected<void> Add(const std::vector<BankEntry>& entries) = 0;
    // Every entry in the order it was added.
    virtual Expected<std::vector<BankEntry>> All() const = 0;
    // Changes whenever entries are added, removed or edited, by any program
    // (not with the usage records), so a running service can tell that its
    // bank changed.
    virtual Expected<std::string> EntriesVersion() const = 0;
    // A cheap test, true when EntriesVersion() is worth asking again: the
    // bank may have changed since the last call (the first call says true).
    virtual Expected<bool> MayHaveChanged() = 0;
    // Whether the bank at the location is no longer the one this connection
    // reaches (another file moved over it): open the store again.
    virtual bool Replaced() const = 0;

    // Adds the batch to the recorded misses and daily usage in one
    // transaction: counts add up, the first time seen stays the earliest,
    // the latest near match replaces the one before, and the day's machine
    // sketches merge.
    virtual Expected<void> Record(const UsageBatch& batch) = 0;
    // Every entry with its id, by id.
    virtual Expected<std::vector<NumberedEntry>> Numbered() const = 0;
    // Makes the change and its audit line (by `byName`, at `at` seconds since
    // the epoch) in one transaction. An id or a question that is not there
    // is a failure that names it, and nothing is written.
    virtual Expected<AppliedChange> Apply(const BankChange& change, const std::string& byName,
                                          std::int64_t at) = 0;
    // An import by an operator: removes every entry of the `replaced`
    // questions and adds `entries`, with one audit line ("import", `note` as
    // its entry), in one transaction: all or nothing.
    virtual Expected<void> Import(const std::vector<std::string>& replaced,
                                  const std::vector<BankEntry>& entries, const std::string& byName,
                                  std::int64_t at, const BankEntry& note) = 0;
    // Audit lines with ids below `beforeId` (0: from the newest), newest
    // first, at most `limit`.
    virtual Expected<std::vector<AuditRecord>> AuditTrail(std::int64_t beforeId,
                                                          int limit) const = 0;
    // Sets the operator's password hash, adding the operator if new.
    virtual Expected<void> SetOperator(const std::string& name,
                                       const std::string& passwordHash) = 0;
    // The operator's password hash; nothing when there is no such operator.
    virtual Expected<std::optional<std::string>> OperatorPasswordHash(
        const std::string& name) const = 0;

    // Recorded misses asked at least `minCount` times that the bank still
    // has no answer for and no operator dismissed, most asked first.
    virtual Expected<std::vector<MissRecord>> Misses(std::int64_t minCount) const = 0;
    // The daily usage of the last `days` days up to `today` ("YYYY-MM-DD"),
    // oldest first; days without use are left out.
    virtual Expected<std::vector<std::pair<std::string, DailyUsage>>> Usage(
        const std::string& today, int days) const = 0;

  protected:
    // EntriesVersion() into `version`, inside a transaction of Apply; false
    // when it could not be read (the database says why).
    bool ReadEntriesVersion(std::string& version) const;
};

// Opens the bank at `location`: a PostgreSQL connection URI
// ("postgresql://…", see PostgresBankStore) or else a file path (SQLite).
// The reason, naming it, when it cannot be opened, is not a bank, was made
// by a newer release or, for Create, is damaged.
Expected<std::unique_ptr<BankStore>> OpenBankStore(const std::string& location, BankAccess access);

}  // namespace quorvane::services
