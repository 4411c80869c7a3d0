#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BankStore.h"

struct sqlite3;

namespace quorvane::services {

// The embedded bank: a SQLite file of question/answer pairs stored as GBK
// bytes (a question may appear with several answers), with the usage
// records beside them. Its schema's version is SQLite's user_version.
class SqliteBankStore final : public BankStore {
  public:
    // The reason, naming the file, when it cannot be opened, is not a bank,
    // was made by a newer release or, for Create, is damaged.
    static Expected<std::unique_ptr<SqliteBankStore>> Open(const std::string& path,
                                                           BankAccess access);
    ~SqliteBankStore() override;
    SqliteBankStore(const SqliteBankStore&) = delete;
    SqliteBankStore& operator=(const SqliteBankStore&) = delete;

    const std::string& Location() const override { return path_; }
    bool Writable() const override;

    Expected<void> Add(const std::vector<BankEntry>& entries) override;
    Expected<std::vector<BankEntry>> All() const override;
    // An edit in place is seen only in a bank that was once opened for
    // writing by this release, which adds the triggers that count edits.
    Expected<std::string> EntriesVersion() const override;
    // SQLite's data_version: another connection has committed (usage
    // records included) since the last call.
    Expected<bool> MayHaveChanged() override;
    // The path names another file than the one opened (as `mv new.sqlite
    // bank.sqlite` does): this connection still reads the old file and can
    // no longer write at all.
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
        void operator()(sqlite3* database) const;
    };
    // Which file a path names: the device and the inode.
    struct FileIdentity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };
    static std::optional<FileIdentity> IdentityOf(const std::string& path);

    SqliteBankStore(sqlite3* database, std::string path, std::optional<FileIdentity> identity);
    Expected<void> SetUp(BankAccess access);
    // Brings a bank of an older schema to this release's, in one transaction.
    Expected<void> Upgrade(int from);
    // The reason with the file named: "PATH: REASON".
    std::string Reason(const std::string& reason) const;
    std::string LastError() const;
    Expected<bool> HasTable(const char* name) const;

    std::unique_ptr<sqlite3, Closer> database_;
    std::string path_;
    // Taken before the file was opened: if it was replaced in between, the
    // next Replaced() says so, and the caller opens it again.
    std::optional<FileIdentity> identity_;
    bool hasUsageTables_ = false;
    int schema_ = 0;  // as opened: a read-only bank keeps an older one
    // The operators, the audit trail and dismissals came in with schema 2.
    Expected<void> NeedsOperatorTables() const;
    std::optional<std::int64_t> dataVersion_;  // at the last MayHaveChanged()
};

}  // namespace quorvane::services
