/*
 * Stores the bank in a SQLite file: entries, usage records, operators and an audit trail. Open()
 * notes which file the path names, connects, and lets SetUp() check the file and bring its schema
 * up to date where it may be written. SetUp() leaves behind schema_ and hasUsageTables_, which
 * later methods consult before naming a table that an older bank lacks. Each write first asks
 * Writable(), and those touching several rows run in InTransaction(), with changes by an operator
 * and their audit records committed together. Rows are copied out before their statement is
 * finalized.
 */
#include "SqliteBankStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>

#include "MachineCount.h"

namespace quorvane::services {
namespace {

// Run only for BankAccess::Create, and before the migrations, whose triggers need the answers
// table to exist. IF NOT EXISTS lets it run on a bank that already has its entries.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS answers ("
    " id INTEGER PRIMARY KEY,"
    " question BLOB NOT NULL,"
    " answer BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS answers_by_question ON answers(question);";

// The schema this release writes (SQLite's user_version), and the steps
// from each older one: kMigrations[n] brings version n to n + 1. Banks of
// version 0 came from releases before the version was kept; the usage
// records and the edit triggers came in with 1; the operators, the audit
// trail and dismissed misses with 2.
constexpr int kSchemaVersion = 2;
// The first step says IF NOT EXISTS because a version 0 bank may already hold the usage tables.
// Its CHECK and INSERT OR IGNORE keep answer_edits at exactly one row, which the triggers count up
// once per changed row. The audit table uses AUTOINCREMENT so that an id is never given twice and
// paging by id stays in order. The comma after the last trigger parts the two steps; the other
// strings run together into one.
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
    "CREATE TABLE dismissed_misses (question BLOB PRIMARY KEY);"
    "CREATE TABLE operators ("
    " name TEXT PRIMARY KEY,"
    " password_hash TEXT NOT NULL);"
    "CREATE TABLE audit ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " at INTEGER NOT NULL,"
    " operator TEXT NOT NULL,"
    " action TEXT NOT NULL,"
    " entry_id INTEGER NOT NULL,"
    " question BLOB NOT NULL,"
    " answer BLOB NOT NULL,"
    " old_question BLOB NOT NULL,"
    " old_answer BLOB NOT NULL);",
};

// Answers only a bank: another database lacks the table or its columns.
constexpr const char* kBankProbe = "SELECT question, answer FROM answers LIMIT 1";

// Finalizing also ends a read that was not stepped to its end, so the early returns below leave no
// statement holding a lock.
struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Null when the SQL does not compile, with the reason left on the connection for LastError(). Only
// the first statement in `sql` is compiled; text holding several goes through Execute().
Statement Prepare(sqlite3* database, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, sql, -1, &statement, nullptr);
    return Statement(statement);
}

// Runs every statement in `sql` in turn and stops at the first that fails. Those before it stay
// done unless a transaction is open around the call.
Expected<void> Execute(sqlite3* database, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // Copied before it is freed; when SQLite could not allocate a message, the connection's
        // own is used.
        std::string reason = message != nullptr ? message : sqlite3_errmsg(database);
        sqlite3_free(message);
        return Failure(std::move(reason));
    }
    return {};
}

std::string Column(sqlite3_stmt* statement, int column) {
    // The bytes are asked for before their size, the order SQLite advises, so that the size
    // belongs to the form just fetched. The pointer is null for NULL and for a zero-length BLOB
    // alike, and both become an empty string.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
}

// Binds a BLOB, so it must not be used for the TEXT columns (operator names, actions, days):
// SQLite holds a BLOB and a TEXT unequal even when their bytes agree. An empty string is bound as
// a zero-length BLOB, not NULL, and so satisfies the NOT NULL columns. The string is not copied
// and must outlive the step.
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
    // The write lock is taken here, not at the first write, so whatever `body` reads still holds
    // when it writes. If the lock cannot be had, `body` is not run at all.
    if (Expected<void> begun = Execute(database, "BEGIN IMMEDIATE"); !begun) {
        return begun;
    }
    if (!body()) {
        // The rollback below overwrites the connection's message, so the reason is saved first.
        std::string reason = sqlite3_errmsg(database);
        static_cast<void>(Execute(database, "ROLLBACK"));
        return Failure(std::move(reason));
    }
    return Execute(database, "COMMIT");
}

}  // namespace

// Closing fails while statements are still open; the methods here keep theirs in locals, so they
// are gone by then.
void SqliteBankStore::Closer::operator()(sqlite3* database) const {
    sqlite3_close(database);
}

// Takes ownership of the connection, which may be one that failed to open.
SqliteBankStore::SqliteBankStore(sqlite3* database, std::string path,
                                 std::optional<FileIdentity> identity)
    : database_(database), path_(std::move(path)), identity_(identity) {}
SqliteBankStore::~SqliteBankStore() = default;

// Nothing when the path cannot be looked up, for instance because no file is there. stat() follows
// symbolic links, so pointing a link at another file counts as another identity.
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
    // Taken before opening: if the file is swapped in between, the noted identity is the old one
    // and Replaced() reports the difference. Taken afterwards, the swap would go unseen.
    const std::optional<FileIdentity> identity = IdentityOf(path);
    sqlite3* raw = nullptr;
    // SQLite falls back to reading only when SQLITE_OPEN_READWRITE meets a file it may not write,
    // so success here does not mean that the bank can be changed; Writable() tells. Without
    // SQLITE_OPEN_CREATE a missing file is an error.
    const int flags = access == BankAccess::ReadOnly ? SQLITE_OPEN_READONLY
                      : access == BankAccess::Create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE
                                                     : SQLITE_OPEN_READWRITE;
    const int status = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Owned from here on, so that the connection is closed on each return below, a failed open
    // included.
    std::unique_ptr<SqliteBankStore> bank(new SqliteBankStore(raw, path, identity));
    if (status != SQLITE_OK) {
        return Failure("cannot open " + path + ": " +
                       (raw != nullptr ? sqlite3_errmsg(raw) : "out of memory"));
    }
    // Up to five seconds of waiting for another connection's lock, set before SetUp() runs its
    // first statement.
    sqlite3_busy_timeout(raw, 5000);
    if (Expected<void> set = bank->SetUp(access); !set) {
        return Failure(set.error());
    }
    return bank;
}

// The order matters: first that the file is a bank (for Create, also that it is whole), then its
// version, then the upgrade, and last the two members that tell the other methods which tables
// they may use.
Expected<void> SqliteBankStore::SetUp(BankAccess access) {
    sqlite3* database = database_.get();
    if (access == BankAccess::Create) {
        // Asked before anything else, because SQLite may have opened the file for reading only and
        // the schema below could not be made.
        if (!Writable()) {
            return Failure(path_ + " cannot be written");
        }
        // This is also the first read of the file, so one that is no database at all is turned
        // away here.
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
        // An empty database has no tables and passes, and a bank passes by the probe. A database
        // with the tables "users" and "orders" is refused, and the message lists "orders, users".
        if (!others.empty() && !probe) {
            return Failure(path_ + " is not a question bank: it holds another program's tables (" +
                           others + ")");
        }
        probe.reset();
        // A damaged file would take the new entries and then fail the
        // service that reads it.
        Statement check = Prepare(database, "PRAGMA quick_check(1)");
        // The argument stops the check at the first problem, so one row is enough: "ok" or what is
        // wrong.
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
    // Finalized before the upgrade, so that this read is not still open while the schema changes.
    version.reset();
    // Refused for reading too, since the queries here are written for the schemas up to
    // kSchemaVersion. A file whose version was never set reads as 0.
    if (schema > kSchemaVersion) {
        return Failure(path_ + " was made by a newer release (its schema is " +
                       std::to_string(schema) + ", this release knows up to " +
                       std::to_string(kSchemaVersion) + ")");
    }
    // A bank that is only read, or cannot be written, keeps its old schema and is served with the
    // tables it has.
    if (access != BankAccess::ReadOnly && Writable() && schema < kSchemaVersion) {
        if (Expected<void> upgraded = Upgrade(schema); !upgraded) {
            return upgraded;
        }
    }
    // Looked up rather than worked out from the version: a version 0 bank may or may not have the
    // usage tables, and one opened for reading only has not been through the first migration.
    Expected<bool> hasUsage = HasTable("daily_usage");
    if (!hasUsage) {
        return Failure(hasUsage.error());
    }
    hasUsageTables_ = *hasUsage;
    // Past this point a writable bank has been upgraded or was current already, so its schema is
    // the newest; otherwise the version found in the file stands.
    if (access != BankAccess::ReadOnly && Writable()) {
        schema_ = kSchemaVersion;
    } else {
        schema_ = schema;
    }
    return {};
}

// Starts at the step whose index is the bank's version: from 0 both steps run, from 1 only the
// second. The steps and the new version number are committed together, so a failure in any of them
// leaves the bank with its old tables and its old number.
Expected<void> SqliteBankStore::Upgrade(int from) {
    sqlite3* database = database_.get();
    Expected<void> done = InTransaction(database, [&] {
        for (std::size_t step = static_cast<std::size_t>(from); step < std::size(kMigrations);
             ++step) {
            // The error returned here is dropped, as InTransaction() reads the same message from
            // the connection.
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

// Speaks of the latest SQLite call on this connection, so it has to be asked straight after the
// one that failed.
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
    // A row means that the table is there and SQLITE_DONE that it is not. Anything else, such as a
    // lock held too long, is a failure and must not pass for a missing table.
    if (status != SQLITE_ROW && status != SQLITE_DONE) {
        return Failure(Reason(LastError()));
    }
    return status == SQLITE_ROW;
}

// SQLite answers 0 for writable, 1 for read-only and -1 for an unknown database name, so only 0
// counts as yes.
bool SqliteBankStore::Writable() const {
    return sqlite3_db_readonly(database_.get(), "main") == 0;
}

// Also true when the file was there at opening and its path now names nothing.
bool SqliteBankStore::Replaced() const {
    return IdentityOf(path_) != identity_;
}

// SQLite changes data_version when another connection commits, usage records included, but not for
// this connection's own writes. The new value is kept at once, so a change is reported by one call
// only and the caller must act on it then.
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
    // An entry that fails undoes those inserted before it. No entries at all commit an empty
    // transaction, and an entry already in the bank is stored again, as nothing in the table
    // demands uniqueness.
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
            // Readies the statement for the next entry; binding to one that has been stepped and
            // not reset is an error.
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
    // A read cut short by an error ends the loop as well, so only SQLITE_DONE may return the list;
    // otherwise a part of the bank would pass for the whole.
    if (status != SQLITE_DONE) {
        return Failure(Reason(LastError()));
    }
    return entries;
}

Expected<void> SqliteBankStore::Record(const UsageBatch& batch) {
    if (!Writable()) {
        return Failure(path_ + " cannot be written");
    }
    // The case of a writable bank whose usage tables are still absent after SetUp(); without this
    // check the statements below would merely fail to compile.
    if (!hasUsageTables_) {
        return Failure(Reason("holds no usage records and could not be given them"));
    }
    sqlite3* database = database_.get();
    Expected<void> done = InTransaction(database, [&] {
        // An unqualified column names the stored value and `excluded` the batch's. The near match
        // is replaced even when the batch's is empty.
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
        // Counts add up in the database: 40 stored requests and 5 in the batch make 45. The sketch
        // cannot be added in SQL, so it is merged in the loop below and written back whole.
        Statement day = Prepare(database,
                                "INSERT INTO daily_usage(day, requests, questions, exact, near, "
                                "misses, machines)"
                                " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(day) DO UPDATE SET"
                                " requests = requests + excluded.requests, questions = questions + "
                                "excluded.questions,"
                                " exact = exact + excluded.exact, near = near + excluded.near,"
                                " misses = misses + excluded.misses, machines = excluded.machines");
        bool ok = miss && readDay && day;
        // The map's order is arbitrary, which does no harm: each question occurs once in it and
        // touches only its own row.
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
            // No row means the first use recorded that day, and the batch's sketch is stored as it
            // is.
            if (sqlite3_step(readDay.get()) == SQLITE_ROW) {
                machines.Merge(MachineCount::FromBytes(Column(readDay.get(), 0)));
            }
            // Must come after the merge, which reads the row, and before the next day is bound.
            sqlite3_reset(readDay.get());
            // Kept in a local because SQLite holds only the pointer until the step; a temporary
            // would be gone by then.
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
        schema_ >= 2
            ? "SELECT question, count, first_seen, last_seen, near_question, near_similarity"
              " FROM misses WHERE count >= ?1 AND question NOT IN (SELECT question FROM answers)"
              " AND question NOT IN (SELECT question FROM dismissed_misses)"
              " ORDER BY count DESC, first_seen, question"
            : "SELECT question, count, first_seen, last_seen, near_question, near_similarity"
              " FROM misses WHERE count >= ?1 AND question NOT IN (SELECT question FROM answers)"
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
    // A bank without usage tables has no use to report, which is an empty result and not an error.
    if (!hasUsageTables_) {
        return std::vector<std::pair<std::string, DailyUsage>>();
    }
    // The first bound is exclusive, so the span includes today: with today the 20th and days = 7
    // it starts after the 13th and runs from the 14th to the 20th. With days = 0 the two bounds
    // exclude each other and nothing is returned. A `today` that SQLite cannot read as a date
    // makes date() NULL, which also selects nothing.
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
    // Looked up on each call rather than remembered, because another program may upgrade the bank
    // while it is open here for reading. The counter starts at 0, the number used without the
    // table, so the upgrade alone does not alter the version.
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
    // Four entries with highest id 7 and two edits give "4:7:2". If entry 7 is removed and another
    // is added under the same id, the count and the highest id are as before, but the removal
    // makes it "4:7:3".
    return std::to_string(sqlite3_column_int64(select.get(), 0)) + ":" +
           std::to_string(sqlite3_column_int64(select.get(), 1)) + ":" +
           std::to_string(sqlite3_column_int64(select.get(), 2));
}

// The ids are the ones that Apply() takes for an edit or a removal, and that the audit trail
// names.
Expected<std::vector<NumberedEntry>> SqliteBankStore::Numbered() const {
    Statement select =
        Prepare(database_.get(), "SELECT id, question, answer FROM answers ORDER BY id");
    if (!select) {
        return Failure(Reason(LastError()));
    }
    std::vector<NumberedEntry> entries;
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
        entries.push_back({sqlite3_column_int64(select.get(), 0),
                           {Column(select.get(), 1), Column(select.get(), 2)}});
    }
    if (status != SQLITE_DONE) {
        return Failure(Reason(LastError()));
    }
    return entries;
}

// Goes by the schema that SetUp() found, so after another program has upgraded the bank, this
// store must be opened again before the operator methods work.
Expected<void> SqliteBankStore::NeedsOperatorTables() const {
    if (schema_ < 2) {
        return Failure(Reason("has no operators or audit trail yet (open it for writing once)"));
    }
    return {};
}

// Makes one change and its audit record in one transaction, so neither is kept without the other.
// An absent target is reported through `missing`, apart from SQLite's own errors.
Expected<AppliedChange> SqliteBankStore::Apply(const BankChange& change, const std::string& byName,
                                               std::int64_t at) {
    if (!Writable()) {
        return Failure(path_ + " cannot be written");
    }
    if (Expected<void> tables = NeedsOperatorTables(); !tables) {
        return Failure(tables.error());
    }
    sqlite3* database = database_.get();
    // A dismissal concerns a question and not an entry, so it is audited under id 0. For an
    // addition the real id is filled in after the insert.
    std::int64_t id = change.kind == BankChange::Kind::Dismiss ? 0 : change.id;
    BankEntry before;
    std::string missing;  // what was not there, when that ends it
    // Takes a statement that failed to compile as well, as false; SQLITE_DONE is the one status
    // that means a write is finished.
    const auto step = [](const Statement& statement) {
        return statement && sqlite3_step(statement.get()) == SQLITE_DONE;
    };
    AppliedChange applied;
    // Read with the change under the transaction's lock, so that nothing
    // else comes between them.
    Expected<void> done = InTransaction(database, [&] {
        if (!ReadEntriesVersion(applied.entriesBefore)) {
            return false;
        }
        // The old text is needed for the audit record. The read also finds a missing entry, which
        // an UPDATE or DELETE would not: with no matching row they succeed and change nothing.
        if (change.kind == BankChange::Kind::Edit || change.kind == BankChange::Kind::Remove) {
            Statement old = Prepare(database, "SELECT question, answer FROM answers WHERE id = ?1");
            if (!old) {
                return false;
            }
            sqlite3_bind_int64(old.get(), 1, change.id);
            const int status = sqlite3_step(old.get());
            if (status == SQLITE_DONE) {
                missing = "has no entry " + std::to_string(change.id);
                return false;
            }
            if (status != SQLITE_ROW) {
                return false;
            }
            // Copied before the row changes; `old` is finalized at the end of this block, ahead of
            // the write.
            before = {Column(old.get(), 0), Column(old.get(), 1)};
        }
        Statement statement;
        switch (change.kind) {
            case BankChange::Kind::Add:
                statement =
                    Prepare(database, "INSERT INTO answers(question, answer) VALUES(?1, ?2)");
                break;
            case BankChange::Kind::Edit:
                statement = Prepare(database,
                                    "UPDATE answers SET question = ?1, answer = ?2 WHERE id = ?3");
                break;
            case BankChange::Kind::Remove:
                // Numbered ?3 although it stands alone, so that the id is bound at the same place
                // as for an edit.
                statement = Prepare(database, "DELETE FROM answers WHERE id = ?3");
                break;
            case BankChange::Kind::Dismiss:
                // Copies the question only if it is a recorded miss, and ignores one that was
                // dismissed before. Both cases insert no row.
                statement = Prepare(database,
                                    "INSERT OR IGNORE INTO dismissed_misses"
                                    " SELECT question FROM misses WHERE question = ?1");
                break;
        }
        if (!statement) {
            return false;
        }
        if (change.kind != BankChange::Kind::Remove) {
            BindText(statement.get(), 1, change.entry.question);
        }
        if (change.kind == BankChange::Kind::Add || change.kind == BankChange::Kind::Edit) {
            BindText(statement.get(), 2, change.entry.answer);
        }
        if (change.kind == BankChange::Kind::Edit || change.kind == BankChange::Kind::Remove) {
            sqlite3_bind_int64(statement.get(), 3, change.id);
        }
        if (!step(statement)) {
            return false;
        }
        // sqlite3_changes() tells of the latest completed write, so it is asked before the audit
        // insert. A step that succeeded but added no row is made a failure here, and the
        // transaction is rolled back without an audit record.
        if (change.kind == BankChange::Kind::Dismiss && sqlite3_changes(database) == 0) {
            missing = "has no such unanswered question";
            return false;
        }
        if (change.kind == BankChange::Kind::Add) {
            // Has to be read before the audit insert, which sets the last rowid to its own.
            id = sqlite3_last_insert_rowid(database);
        }
        Statement audit = Prepare(database,
                                  "INSERT INTO audit(at, operator, action, entry_id, question, "
                                  "answer, old_question, old_answer)"
                                  " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        if (!audit) {
            return false;
        }
        // A removal has no new text: its record holds empty question and answer beside the old
        // ones. For an addition or a dismissal the old ones are empty instead. Like `action`, this
        // is a local because the bindings below keep only pointers to it.
        const BankEntry now = change.kind == BankChange::Kind::Remove ? BankEntry{} : change.entry;
        const std::string action = ActionName(change.kind);
        sqlite3_bind_int64(audit.get(), 1, at);
        sqlite3_bind_text(audit.get(), 2, byName.data(), static_cast<int>(byName.size()),
                          SQLITE_STATIC);
        sqlite3_bind_text(audit.get(), 3, action.data(), static_cast<int>(action.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int64(audit.get(), 4, id);
        BindText(audit.get(), 5, now.question);
        BindText(audit.get(), 6, now.answer);
        BindText(audit.get(), 7, before.question);
        BindText(audit.get(), 8, before.answer);
        return step(audit) && ReadEntriesVersion(applied.entriesAfter);
    });
    // Looked at first: `done` has failed in this case as well, but SQLite's message would not say
    // which entry or question was absent.
    if (!missing.empty()) {
        return Failure(Reason(missing));
    }
    if (!done) {
        return Failure(Reason(done.error()));
    }
    // Set only once the commit has succeeded.
    applied.id = id;
    return applied;
}

// Swaps all answers of the `replaced` questions for the given entries and leaves one audit record
// for the whole import. A failure at any point rolls back the removals too.
Expected<void> SqliteBankStore::Import(const std::vector<std::string>& replaced,
                                       const std::vector<BankEntry>& entries,
                                       const std::string& byName, std::int64_t at,
                                       const BankEntry& note) {
    if (!Writable()) {
        return Failure(path_ + " cannot be written");
    }
    if (Expected<void> tables = NeedsOperatorTables(); !tables) {
        return tables;
    }
    sqlite3* database = database_.get();
    Expected<void> done = InTransaction(database, [&] {
        // Deletes every answer stored for the question; a question the bank does not hold is no
        // error.
        Statement remove = Prepare(database, "DELETE FROM answers WHERE question = ?1");
        Statement insert =
            Prepare(database, "INSERT INTO answers(question, answer) VALUES(?1, ?2)");
        // One record stands for many entries, so its entry id is 0 and its old texts are empty
        // BLOBs; `note` fills the question and answer columns.
        Statement audit = Prepare(database,
                                  "INSERT INTO audit(at, operator, action, entry_id, question, "
                                  "answer, old_question, old_answer)"
                                  " VALUES(?1, ?2, 'import', 0, ?3, ?4, X'', X'')");
        bool ok = remove && insert && audit;
        // The removals come before the inserts: a question with two old answers that is replaced
        // by one new answer ends with one. The other way round, the new answer would be deleted
        // with the old.
        for (std::size_t i = 0; ok && i < replaced.size(); ++i) {
            BindText(remove.get(), 1, replaced[i]);
            ok = sqlite3_step(remove.get()) == SQLITE_DONE;
            sqlite3_reset(remove.get());
        }
        for (std::size_t i = 0; ok && i < entries.size(); ++i) {
            BindText(insert.get(), 1, entries[i].question);
            BindText(insert.get(), 2, entries[i].answer);
            ok = sqlite3_step(insert.get()) == SQLITE_DONE;
            sqlite3_reset(insert.get());
        }
        if (ok) {
            sqlite3_bind_int64(audit.get(), 1, at);
            sqlite3_bind_text(audit.get(), 2, byName.data(), static_cast<int>(byName.size()),
                              SQLITE_STATIC);
            BindText(audit.get(), 3, note.question);
            BindText(audit.get(), 4, note.answer);
            ok = sqlite3_step(audit.get()) == SQLITE_DONE;
        }
        return ok;
    });
    if (!done) {
        return Failure(Reason(done.error()));
    }
    return {};
}

// Pages from the newest record back. beforeId 0 starts at the top; after that the caller passes
// the lowest id it got. Of records 1 to 50 with a limit of 20, the first page holds 50 down to 31,
// and beforeId = 31 then gives 30 down to 11.
Expected<std::vector<AuditRecord>> SqliteBankStore::AuditTrail(std::int64_t beforeId,
                                                               int limit) const {
    if (Expected<void> tables = NeedsOperatorTables(); !tables) {
        return Failure(tables.error());
    }
    Statement select = Prepare(database_.get(),
                               "SELECT id, at, operator, action, entry_id, question, answer,"
                               " old_question, old_answer FROM audit"
                               " WHERE ?1 = 0 OR id < ?1 ORDER BY id DESC LIMIT ?2");
    if (!select) {
        return Failure(Reason(LastError()));
    }
    sqlite3_bind_int64(select.get(), 1, beforeId);
    sqlite3_bind_int(select.get(), 2, limit);
    std::vector<AuditRecord> records;
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(select.get())) == SQLITE_ROW) {
        sqlite3_stmt* row = select.get();
        // The indexes follow the SELECT list: 5 and 6 are the entry after the change, 7 and 8 the
        // entry before it. A column added to the query must go at its end or shift these.
        records.push_back({sqlite3_column_int64(row, 0),
                           sqlite3_column_int64(row, 1),
                           Column(row, 2),
                           Column(row, 3),
                           sqlite3_column_int64(row, 4),
                           {Column(row, 5), Column(row, 6)},
                           {Column(row, 7), Column(row, 8)}});
    }
    if (status != SQLITE_DONE) {
        return Failure(Reason(LastError()));
    }
    return records;
}

// Adds an operator or gives an existing one a new password hash. The hash is stored just as it is
// passed, so the caller does the hashing. A single statement is a transaction of its own in
// SQLite, so InTransaction() is not needed.
Expected<void> SqliteBankStore::SetOperator(const std::string& name,
                                            const std::string& passwordHash) {
    if (!Writable()) {
        return Failure(path_ + " cannot be written");
    }
    if (Expected<void> tables = NeedsOperatorTables(); !tables) {
        return tables;
    }
    Statement upsert =
        Prepare(database_.get(),
                "INSERT INTO operators(name, password_hash) VALUES(?1, ?2)"
                " ON CONFLICT(name) DO UPDATE SET password_hash = excluded.password_hash");
    if (!upsert) {
        return Failure(Reason(LastError()));
    }
    // Bound as TEXT, as OperatorPasswordHash() does; a name stored as a BLOB would not be found by
    // that lookup. Names compare byte by byte, so "Root" and "root" are two operators.
    sqlite3_bind_text(upsert.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_text(upsert.get(), 2, passwordHash.data(), static_cast<int>(passwordHash.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(upsert.get()) != SQLITE_DONE) {
        return Failure(Reason(LastError()));
    }
    return {};
}

Expected<std::optional<std::string>> SqliteBankStore::OperatorPasswordHash(
    const std::string& name) const {
    if (Expected<void> tables = NeedsOperatorTables(); !tables) {
        return Failure(tables.error());
    }
    Statement select =
        Prepare(database_.get(), "SELECT password_hash FROM operators WHERE name = ?1");
    if (!select) {
        return Failure(Reason(LastError()));
    }
    sqlite3_bind_text(select.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    const int status = sqlite3_step(select.get());
    if (status == SQLITE_DONE) {
        // An unknown operator is a successful answer with nothing in it, so the caller can tell it
        // from a database that could not be read.
        return std::optional<std::string>();
    }
    if (status != SQLITE_ROW) {
        return Failure(Reason(LastError()));
    }
    return std::optional<std::string>(Column(select.get(), 0));
}

}  // namespace quorvane::services
