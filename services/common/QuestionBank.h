#pragma once

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstdint>
#include <map>
#include <memory>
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

// The answer service's question bank: a SQLite file of question/answer pairs
// stored as GBK bytes; a question may appear with several answers.
class QuestionBank {
  public:
    // Opens (creating when asked) the bank file; the reason, naming the
    // file, when it cannot be opened or is not a bank.
    static Expected<QuestionBank> Open(const std::string& path, bool create);

    QuestionBank(QuestionBank&&) noexcept;
    QuestionBank& operator=(QuestionBank&&) noexcept;
    ~QuestionBank();

    // Adds every entry in one transaction: all or nothing.
    Expected<void> Add(const std::vector<BankEntry>& entries);
    // Every entry in the order it was added.
    Expected<std::vector<BankEntry>> All() const;
    // Changes whenever entries are added or removed (not with the usage
    // records), so a running service can tell that its bank was imported into.
    Expected<std::string> EntriesVersion() const;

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
    explicit QuestionBank(sqlite3* database);

    std::unique_ptr<sqlite3, Closer> database_;
};

}  // namespace quorvane::services
