#pragma once

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Expected.h"

struct sqlite3;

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

// How a bank is opened.
enum class BankAccess {
    // Reads only: nothing is created or changed, so a bank the user may not
    // write, or one from before the usage records, can be exported and read.
    ReadOnly,
    // An existing bank, with its usage records made when missing; a file
    // that cannot be written opens all the same (see Writable()).
    ReadWrite,
    // As ReadWrite, and a missing or empty file becomes a new bank. Only a
    // database that is empty or already a bank, and whole, is taken: another
    // program's database is never added to.
    Create,
};

// The answer service's question bank: a SQLite file of question/answer pairs
// stored as GBK bytes; a question may appear with several answers.
//
// One connection; its calls are not to be made from two threads at once.
// Every reason it returns names the file.
class QuestionBank {
  public:
    // The reason, naming the file, when it cannot be opened, is not a bank
    // or, for Create, is damaged.
    static Expected<QuestionBank> Open(const std::string& path, BankAccess access);

    QuestionBank(QuestionBank&&) noexcept;
    QuestionBank& operator=(QuestionBank&&) noexcept;
    ~QuestionBank();

    // Adds every entry in one transaction: all or nothing.
    Expected<void> Add(const std::vector<BankEntry>& entries);
    // Every entry in the order it was added.
    Expected<std::vector<BankEntry>> All() const;
    // Changes whenever entries are added, removed or edited, through this
    // program or any other (not with the usage records), so a running
    // service can tell that its bank changed. An edit in place is seen only
    // in a bank that was once opened for writing by this release, which
    // adds the triggers that count edits.
    Expected<std::string> EntriesVersion() const;
    // Changes whenever another connection has committed to the bank, usage
    // records included: a cheap test of whether EntriesVersion() is worth asking.
    Expected<std::int64_t> DataVersion() const;
    // Whether the path now names another file than the one opened (the bank
    // was moved or replaced, as `mv new.sqlite bank.sqlite` does): this
    // connection then still reads the old file and cannot write at all.
    bool Replaced() const;
    // False when the file could not be opened for writing (its permissions,
    // a read-only file system, or BankAccess::ReadOnly).
    bool Writable() const;
    const std::string& Path() const { return path_; }

    // Adds the batch to the recorded misses and daily usage in one
    // transaction: counts add up, the first time seen stays the earliest,
    // and the latest near match replaces the one before.
    Expected<void> Record(const UsageBatch& batch);
    // Recorded misses asked at least `minCount` times that the bank still
    // has no answer for, most asked first.
    Expected<std::vector<MissRecord>> Misses(std::int64_t minCount) const;
    // The daily usage of the last `days` days up to `today` ("YYYY-MM-DD"),
    // oldest first; days without use are left out.
    Expected<std::vector<std::pair<std::string, DailyUsage>>> Usage(const std::string& today,
                                                                    int days) const;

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

    QuestionBank(sqlite3* database, std::string path, std::optional<FileIdentity> identity);
    Expected<void> SetUp(BankAccess access);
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
};

}  // namespace quorvane::services
