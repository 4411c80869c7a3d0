#pragma once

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

  private:
    struct Closer {
        void operator()(sqlite3* database) const;
    };
    explicit QuestionBank(sqlite3* database);

    std::unique_ptr<sqlite3, Closer> database_;
};

}  // namespace quorvane::services
