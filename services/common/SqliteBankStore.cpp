#include "SqliteBankStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include "MachineCount.h"

namespace quorvane::services {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS answers ("
    " id INTEGER PRIMARY KEY,"
    " question BLOB NOT NULL,"
    " answer BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS answers_by_question ON answers(question);";

// The schema this release writes (SQLite's user_version), and the steps
// from each older one: kMigrations[n] brings version n to n + 1. Banks of
// version 0 came from releases before the version was kept; the usage
// records and the edit triggers came in with 1.
constexpr int kSchemaVersion = 1;
const char* const kMigrations[kSchemaVersion] = {
    "CREATE TABLE IF NOT EXISTS misses ("
    " question BLOB PRIMARY KEY,"
    " count INTEGER NOT NULL,"
    " first_seen INTEGER NOT NULL,"
    " last_seen INTEGER NOT NULL,"
    " near_question BLOB,"
    " near_similarity REAL);"
    "CREATE TABLE IF NOT EXISTS daily_usage ("
    " day TEXT PRIMARY KEY,"
    " requests INTEGER NOT NULL,"
    " questions INTEGER NOT NULL,"
    " exact INTEGER NOT NULL,"
    " near INTEGER NOT NULL,"
    " misses INTEGER NOT NULL,"
    " machines BLOB NOT NULL);"
    // Added entries show in the count and the highest id; an answer edited
    // in place, or a row removed and another added under its id, show in
    // neither. Triggers count those, whichever program makes them.
    "CREATE TABLE IF NOT EXISTS answer_edits ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " count INTEGER NOT NULL);"
    "INSERT OR IGNORE INTO answer_edits(id, count) VALUES(1, 0);"
    "CREATE TRIGGER IF NOT EXISTS answers_edited AFTER UPDATE ON answers"
    " BEGIN UPDATE answer_edits SET count = count + 1; END;"
    "CREATE TRIGGER IF NOT EXISTS answers_removed AFTER DELETE ON answers"
    " BEGIN UPDATE answer_edits SET count = count + 1; END;",
};

// Answers only a bank: another database lacks the table or its columns.
constexpr const char* kBankProbe = "SELECT question, answer FROM answers LIMIT 1";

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

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_blob(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Days are TEXT, which SQLite's date functions compare with; a BLOB would
// sort after every text.
void BindDay(sqlite3_stmt* statement, int index, const std::string& day) {
    sqlite3_bind_text(statement, index, day.data(), static_cast<int>(day.size()), SQLITE_STATIC);
}

// Runs `body` (true: all went well) in one write transaction: committed
// when it went well, rolled back with SQLite's reason when not.
template <typename Body>
Expected<void> InTransaction(sqlite3* database, Body body) {
    if (Expected<void> begun = Execute(database, "BEGIN IMMEDIATE"); !begun) {
        return begun;
    }
    if (!body()) {
        std::string reason = sqlite3_errmsg(database);
        static_cast<void>(Execute(database, "ROLLBACK"));
        return Failure(std::move(reason));
    }
    return Execute(database, "COMMIT");
}

}  // namespace

void SqliteBankStore::Closer::operator()(sqlite3* database) const {
    sqlite3_close(database);
}

SqliteBankStore::SqliteBankStore(sqlite3* database, std::string path,
                                 std::optional<FileIdentity> identity)
    : database_(database), path_(std::move(path)), identity_(identity) {}
SqliteBankStore::~SqliteBankStore() = default;

std::optional<SqliteBankStore::FileIdentity> SqliteBankStore::IdentityOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}

Expected<std::unique_ptr<SqliteBankStore>> SqliteBankStore::Open(const std::string& path,
                                                                 BankAccess access) {
    const std::optional<FileIdentity> identity = IdentityOf(path);
    sqlite3* raw = nullptr;
    const int flags = access == BankAccess::ReadOnly ? SQLITE_OPEN_READONLY
                      : access == BankAccess::Create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                     : SQLITE_OPEN_READWRITE;
    const int status = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    std::unique_ptr<SqliteBankStore> bank(new SqliteBankStore(raw, path, identity));
    if (status != SQLITE_OK) {
        return Failure("cannot open " + path + ": " +
                       (raw != nullptr ? sqlite3_errmsg(raw) : "out of memory"));
    }
    sqlite3_busy_timeout(raw, 5000);
    if (Expected<void> set = bank->SetUp(access); !set) {
        return Failure(set.error());
    }
    return bank;
}

Expected<void> SqliteBankStore::SetUp(BankAccess access) {
    sqlite3* database = database_.get();
    if (access == BankAccess::Create) {
        if (!Writable()) {
            return Failure(path_ + " cannot be written");
        }
        Statement tables =
            Prepare(database, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        if (!tables) {
            return Failure(path_ + " is not a question bank: " + LastError());
        }
        std::string others;
        int status = SQLITE_ROW;
        while ((status = sqlite3_step(tables.get())) == SQLITE_ROW) {
            others += (others.empty() ? "" : ", ") + Column(tables.get(), 0);
        }
        if (status != SQLITE_DONE) {
            return Failure(path_ + " is not a question bank: " + LastError());
        }
        Statement probe = Prepare(database, kBankProbe);
        if (!others.empty() && !probe) {
            return Failure(path_ + " is not a question bank: it holds another program's tables (" +
                           others + ")");
        }
        probe.reset();
        // A damaged file would take the new entries and then fail the
        // service that reads it.
        Statement check = Prepare(database, "PRAGMA quick_check(1)");
        if (!check || sqlite3_step(check.get()) != SQLITE_ROW) {
            return Failure(path_ + " is damaged: " + LastError());
        }
        if (std::string verdict = Column(check.get(), 0); verdict != "ok") {
            std::replace(verdict.begin(), verdict.end(), '\n', ' ');  // one line
            return Failure(path_ + " is damaged: " + verdict);
        }
        if (Expected<void> made = Execute(database, kSchema); !made) {
            return Failure(Reason(made.error()));
        }
    } else if (!Prepare(database, kBankProbe)) {
        return Failure(path_ + " is not a question bank: " + LastError());
    }
    Statement version = Prepare(database, "PRAGMA user_version");
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW) {
        return Failure(Reason(LastError()));
    }
    const int schema = sqlite3_column_int(version.get(), 0);
    version.reset();
    if (schema > kSchemaVersion) {
        return Failure(path_ + " was made by a newer release (its schema is " +
                       std::to_string(schema) + ", this release knows up to " +
                       std::to_string(kSchemaVersion) + ")");
    }
    if (access != BankAccess::ReadOnly && Writable() && schema < kSchemaVersion) {
        if (Expected<void> upgraded = Upgrade(schema); !upgraded) {
            return upgraded;
        }
    }
    Expected<bool> hasUsage = HasTable("daily_usage");
    if (!hasUsage) {
        return Failure(hasUsage.error());
    }
    hasUsageTables_ = *hasUsage;
    return {};
}

Expected<void> SqliteBankStore::Upgrade(int from) {
    sqlite3* database = database_.get();
    Expected<void> done = InTransaction(database, [&] {
        for (std::size_t step = static_cast<std::size_t>(from); step < std::size(kMigrations);
             ++step) {
            if (!Execute(database, kMigrations[step])) {
                return false;
            }
        }
        return static_cast<bool>(
            Execute(database, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str()));
    });
    if (!done) {
        return Failure(Reason("cannot be upgraded: " + done.error()));
    }
    return {};
}

std::string SqliteBankStore::Reason(const std::string& reason) const {
    return path_ + ": " + reason;
}

std::string SqliteBankStore::LastError() const {
    return sqlite3_errmsg(database_.get());
}

Expected<bool> SqliteBankStore::HasTable(const char* name) const {
    Statement select =
        Prepare(database_.get(), "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!select) {
        return Failure(Reason(LastError()));
    }
    sqlite3_bind_text(select.get(), 1, name, -1, SQLITE_STATIC);
    const int status = sqlite3_step(select.get());
    if (status != SQLITE_ROW && status != SQLITE_DONE) {
        return Failure(Reason(LastError()));
    }
    return status == SQLITE_ROW;
}

bool SqliteBankStore::Writable() const {
    return sqlite3_db_readonly(database_.get(), "main") == 0;
}

bool SqliteBankStore::Replaced() const {
    return IdentityOf(path_) != identity_;
}

Expected<bool> SqliteBankStore::MayHaveChanged() {
    Statement pragma = Prepare(database_.get(), "PRAGMA data_version");
    if (!pragma || sqlite3_step(pragma.get()) != SQLITE_ROW) {
        return Failure(Reason(LastError()));
    }
    const std::int64_t now = sqlite3_column_int64(pragma.get(), 0);
    const bool changed = dataVersion_ != now;
    dataVersion_ = now;
    return changed;
}

Expected<void> SqliteBankStore::Add(const std::vector<BankEntry>& entries) {
    if (!Writable()) {
        return Failure(path_ + " cannot be written");
    }
    sqlite3* database = database_.get();
    Expected<void> done = InTransaction(database, [&] {
        Statement insert = Prepare(database, "INSERT INTO answers(question, answer) VALUES(?, ?)");
        bool ok = insert != nullptr;
        for (const BankEntry& entry : entries) {
            if (!ok) {
                break;
            }
            BindText(insert.get(), 1, entry.question);
            BindText(insert.get(), 2, entry.answer);
            ok = sqlite3_step(insert.get()) == SQLITE_DONE;
            sqlite3_reset(insert.get());
        }
        return ok;
    });
    if (!done) {
        return Failure(Reason(done.error()));
    }
    return {};
}

Expected<std::vector<BankEntry>> SqliteBankStore::All() const {
    Statement select = Prepare(database_.get(), "SELECT question, answer FROM answers ORDER BY id");
    if (!select) {
        return Failure(Reason(LastError()));
    }
    std::vector<BankEntry> entries;
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
        entries.push_back({Column(select.get(), 0), Column(select.get(), 1)});
    }
    if (status != SQLITE_DONE) {
        return Failure(Reason(LastError()));
    }
    return entries;
}

Expected<void> SqliteBankStore::Record(const UsageBatch& batch) {
    if (!Writable()) {
        return Failure(path_ + " cannot be written");
    }
    if (!hasUsageTables_) {
        return Failure(Reason("holds no usage records and could not be given them"));
    }
    sqlite3* database = database_.get();
    Expected<void> done = InTransaction(database, [&] {
        Statement miss =
            Prepare(database,
                    "INSERT INTO misses(question, count, first_seen, last_seen, near_question, "
                    "near_similarity)"
                    " VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(question) DO UPDATE SET"
                    " count = count + excluded.count,"
                    " first_seen = min(first_seen, excluded.first_seen),"
                    " last_seen = max(last_seen, excluded.last_seen),"
                    " near_question = excluded.near_question,"
                    " near_similarity = excluded.near_similarity");
        Statement readDay = Prepare(database, "SELECT machines FROM daily_usage WHERE day = ?1");
        Statement day = Prepare(database,
                                "INSERT INTO daily_usage(day, requests, questions, exact, near, "
                                "misses, machines)"
                                " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(day) DO UPDATE SET"
                                " requests = requests + excluded.requests, questions = questions + "
                                "excluded.questions,"
                                " exact = exact + excluded.exact, near = near + excluded.near,"
                                " misses = misses + excluded.misses, machines = excluded.machines");
        bool ok = miss && readDay && day;
        for (const auto& [question, record] : batch.misses) {
            if (!ok) {
                break;
            }
            BindText(miss.get(), 1, question);
            sqlite3_bind_int64(miss.get(), 2, record.count);
            sqlite3_bind_int64(miss.get(), 3, record.firstSeen);
            sqlite3_bind_int64(miss.get(), 4, record.lastSeen);
            BindText(miss.get(), 5, record.nearQuestion);
            sqlite3_bind_double(miss.get(), 6, record.similarity);
            ok = sqlite3_step(miss.get()) == SQLITE_DONE;
            sqlite3_reset(miss.get());
        }
        for (const auto& [date, usage] : batch.days) {
            if (!ok) {
                break;
            }
            // The day's machines: the stored sketch merged with the new one.
            MachineCount machines = MachineCount::FromBytes(usage.machineSketch);
            BindDay(readDay.get(), 1, date);
            if (sqlite3_step(readDay.get()) == SQLITE_ROW) {
                machines.Merge(MachineCount::FromBytes(Column(readDay.get(), 0)));
            }
            sqlite3_reset(readDay.get());
            const std::string sketch = machines.Bytes();
            BindDay(day.get(), 1, date);
            sqlite3_bind_int64(day.get(), 2, usage.requests);
            sqlite3_bind_int64(day.get(), 3, usage.questions);
            sqlite3_bind_int64(day.get(), 4, usage.exact);
            sqlite3_bind_int64(day.get(), 5, usage.near);
            sqlite3_bind_int64(day.get(), 6, usage.misses);
            BindText(day.get(), 7, sketch);
            ok = sqlite3_step(day.get()) == SQLITE_DONE;
            sqlite3_reset(day.get());
        }
        return ok;
    });
    if (!done) {
        return Failure(Reason(done.error()));
    }
    return {};
}

Expected<std::vector<MissRecord>> SqliteBankStore::Misses(std::int64_t minCount) const {
    if (!hasUsageTables_) {
        return std::vector<MissRecord>();  // a bank from before the records: none yet
    }
    Statement select = Prepare(
        database_.get(),
        "SELECT question, count, first_seen, last_seen, near_question, near_similarity FROM misses"
        " WHERE count >= ?1 AND question NOT IN (SELECT question FROM answers)"
        " ORDER BY count DESC, first_seen, question");
    if (!select) {
        return Failure(Reason(LastError()));
    }
    sqlite3_bind_int64(select.get(), 1, minCount);
    std::vector<MissRecord> records;
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
        records.push_back({Column(select.get(), 0), sqlite3_column_int64(select.get(), 1),
                           sqlite3_column_int64(select.get(), 2),
                           sqlite3_column_int64(select.get(), 3), Column(select.get(), 4),
                           sqlite3_column_double(select.get(), 5)});
    }
    if (status != SQLITE_DONE) {
        return Failure(Reason(LastError()));
    }
    return records;
}

Expected<std::vector<std::pair<std::string, DailyUsage>>> SqliteBankStore::Usage(
    const std::string& today, int days) const {
    if (!hasUsageTables_) {
        return std::vector<std::pair<std::string, DailyUsage>>();
    }
    Statement select =
        Prepare(database_.get(),
                "SELECT day, requests, questions, exact, near, misses, machines FROM daily_usage"
                " WHERE day > date(?1, printf('-%d days', ?2)) AND day <= ?1 ORDER BY day");
    if (!select) {
        return Failure(Reason(LastError()));
    }
    BindDay(select.get(), 1, today);
    sqlite3_bind_int(select.get(), 2, days);
    std::vector<std::pair<std::string, DailyUsage>> usage;
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
        usage.push_back(
            {Column(select.get(), 0),
             {sqlite3_column_int64(select.get(), 1), sqlite3_column_int64(select.get(), 2),
              sqlite3_column_int64(select.get(), 3), sqlite3_column_int64(select.get(), 4),
              sqlite3_column_int64(select.get(), 5), Column(select.get(), 6)}});
    }
    if (status != SQLITE_DONE) {
        return Failure(Reason(LastError()));
    }
    return usage;
}

Expected<std::string> SqliteBankStore::EntriesVersion() const {
    Expected<bool> counted = HasTable("answer_edits");
    if (!counted) {
        return Failure(counted.error());
    }
    Statement select =
        Prepare(database_.get(),
                *counted ? "SELECT count(*), coalesce(max(id), 0),"
                           " (SELECT coalesce(max(count), 0) FROM answer_edits) FROM answers"
                         : "SELECT count(*), coalesce(max(id), 0), 0 FROM answers");
    if (!select || sqlite3_step(select.get()) != SQLITE_ROW) {
        return Failure(Reason(LastError()));
    }
    return std::to_string(sqlite3_column_int64(select.get(), 0)) + ":" +
           std::to_string(sqlite3_column_int64(select.get(), 1)) + ":" +
           std::to_string(sqlite3_column_int64(select.get(), 2));
}

}  // namespace quorvane::services
