#include "QuestionBank.h"

#include <sqlite3.h>

namespace quorvane::services {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS answers ("
    " id INTEGER PRIMARY KEY,"
    " question BLOB NOT NULL,"
    " answer BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS answers_by_question ON answers(question);";

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

Statement Prepare(sqlite3* database, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, sql, -1, &statement, nullptr);
    return Statement(statement);
}

Expected<void> Execute(sqlite3* database, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string reason = message != nullptr ? message : sqlite3_errmsg(database);
        sqlite3_free(message);
        return Failure(std::move(reason));
    }
    return {};
}

std::string Column(sqlite3_stmt* statement, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
}

}  // namespace

void QuestionBank::Closer::operator()(sqlite3* database) const {
    sqlite3_close(database);
}

QuestionBank::QuestionBank(sqlite3* database) : database_(database) {}
QuestionBank::QuestionBank(QuestionBank&&) noexcept = default;
QuestionBank& QuestionBank::operator=(QuestionBank&&) noexcept = default;
QuestionBank::~QuestionBank() = default;

Expected<QuestionBank> QuestionBank::Open(const std::string& path, bool create) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int status = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    QuestionBank bank(raw);
    if (status != SQLITE_OK) {
        return Failure("cannot open " + path + ": " +
                       (raw != nullptr ? sqlite3_errmsg(raw) : "out of memory"));
    }
    sqlite3_busy_timeout(raw, 5000);
    if (create) {
        if (Expected<void> made = Execute(raw, kSchema); !made) {
            return Failure(path + ": " + made.error());
        }
    } else {
        Statement probe = Prepare(raw, "SELECT question, answer FROM answers LIMIT 1");
        if (!probe) {
            return Failure(path + " is not a question bank: " + sqlite3_errmsg(raw));
        }
    }
    return bank;
}

Expected<void> QuestionBank::Add(const std::vector<BankEntry>& entries) {
    sqlite3* database = database_.get();
    if (Expected<void> begun = Execute(database, "BEGIN IMMEDIATE"); !begun) {
        return begun;
    }
    Statement insert = Prepare(database, "INSERT INTO answers(question, answer) VALUES(?, ?)");
    bool ok = insert != nullptr;
    for (const BankEntry& entry : entries) {
        if (!ok) {
            break;
        }
        sqlite3_bind_blob(insert.get(), 1, entry.question.data(),
                          static_cast<int>(entry.question.size()), SQLITE_STATIC);
        sqlite3_bind_blob(insert.get(), 2, entry.answer.data(),
                          static_cast<int>(entry.answer.size()), SQLITE_STATIC);
        ok = sqlite3_step(insert.get()) == SQLITE_DONE;
        sqlite3_reset(insert.get());
    }
    if (!ok) {
        std::string reason = sqlite3_errmsg(database);
        static_cast<void>(Execute(database, "ROLLBACK"));
        return Failure(std::move(reason));
    }
    return Execute(database, "COMMIT");
}

Expected<std::vector<BankEntry>> QuestionBank::All() const {
    Statement select = Prepare(database_.get(), "SELECT question, answer FROM answers ORDER BY id");
    if (!select) {
        return Failure(sqlite3_errmsg(database_.get()));
    }
    std::vector<BankEntry> entries;
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
        entries.push_back({Column(select.get(), 0), Column(select.get(), 1)});
    }
    if (status != SQLITE_DONE) {
        return Failure(sqlite3_errmsg(database_.get()));
    }
    return entries;
}

}  // namespace quorvane::services
