/*
 * Keeps question/answer pairs and usage records in one SQLite file. Open() makes or checks the
 * tables and hands back a bank that owns the connection; the other methods prepare a statement,
 * bind and step it, and copy what they read into plain structs. Writes go through InTransaction(),
 * so a batch that fails part way is rolled back whole. SQLite keeps only the latest error on the
 * connection, so a reason has to be read before the next call on it.
 */
#include "QuestionBank.h"

#include <sqlite3.h>

#include "MachineCount.h"

namespace quorvane::services {
namespace {

// Questions and answers are BLOBs because they are GBK bytes, which SQLite's TEXT does not hold.
// The id is SQLite's rowid, so a new row normally gets the highest id plus one, and ordering by id
// gives the order of adding.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS answers ("
    " id INTEGER PRIMARY KEY,"
    " question BLOB NOT NULL,"
    " answer BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS answers_by_question ON answers(question);";

// What the service records as it answers; made in every bank it opens, old
// banks included.
constexpr const char* kUsageSchema =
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
    " machines BLOB NOT NULL);";

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Null when the SQL does not compile, for instance because a table is missing; the reason is then
// in sqlite3_errmsg(). Callers must test the result before they step it.
Statement Prepare(sqlite3* database, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, sql, -1, &statement, nullptr);
    return Statement(statement);
}

Expected<void> Execute(sqlite3* database, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(database, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        // SQLite allocates the message and the caller frees it, so it is copied into the string
        // first. It can be null, in which case the connection's own message serves.
        std::string reason = message != nullptr ? message : sqlite3_errmsg(database);
        sqlite3_free(message);
        return Failure(std::move(reason));
    }
    return {};
}

// Copies the value out, since SQLite's pointer dies with the next step or reset. A NULL and a
// zero-length BLOB both give a null pointer and come back as an empty string.
std::string Column(sqlite3_stmt* statement, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
}

// Binds a BLOB despite its name: SQLite never finds a BLOB equal to a TEXT, so lookups by question
// must bind as the inserts did. SQLITE_STATIC makes no copy, so `text` must live, unchanged, until
// the statement has been stepped.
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
    // IMMEDIATE takes the write lock at the start, so what the body reads cannot be changed by
    // another writer before the body writes.
    if (Expected<void> begun = Execute(database, "BEGIN IMMEDIATE"); !begun) {
        return begun;
    }
    if (!body()) {
        // Read before the rollback, which would replace the message with its own outcome.
        std::string reason = sqlite3_errmsg(database);
        static_cast<void>(Execute(database, "ROLLBACK"));
        return Failure(std::move(reason));
    }
    return Execute(database, "COMMIT");
}

}  // namespace

// sqlite3_close() refuses to close while a statement is unfinalized, so no Statement may outlive
// the bank.
void QuestionBank::Closer::operator()(sqlite3* database) const {
    sqlite3_close(database);
}

QuestionBank::QuestionBank(sqlite3* database) : database_(database) {}
// The connection moves with the bank; the bank moved from holds none and may only be assigned to
// or destroyed.
QuestionBank::QuestionBank(QuestionBank&&) noexcept = default;
QuestionBank& QuestionBank::operator=(QuestionBank&&) noexcept = default;
QuestionBank::~QuestionBank() = default;

Expected<QuestionBank> QuestionBank::Open(const std::string& path, bool create) {
    sqlite3* raw = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    const int status = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // Takes ownership before the status is looked at: SQLite usually hands out a connection even
    // when opening fails, and it must be closed too. It is null only when memory ran out.
    QuestionBank bank(raw);
    if (status != SQLITE_OK) {
        return Failure("cannot open " + path + ": " +
                       (raw != nullptr ? sqlite3_errmsg(raw) : "out of memory"));
    }
    // Waits up to five seconds for another connection's lock before a call fails as busy. Set
    // before the first statement, so the set-up below waits as well.
    sqlite3_busy_timeout(raw, 5000);
    if (create) {
        if (Expected<void> made = Execute(raw, kSchema); !made) {
            return Failure(path + ": " + made.error());
        }
    } else {
        // Preparing is enough, since it fails when the table or a column is missing, so an empty
        // bank passes. It also reads the file for the first time, which opening alone does not, so
        // a file that is no database is found here.
        Statement probe = Prepare(raw, "SELECT question, answer FROM answers LIMIT 1");
        if (!probe) {
            return Failure(path + " is not a question bank: " + sqlite3_errmsg(raw));
        }
    }
    if (Expected<void> made = Execute(raw, kUsageSchema); !made) {
        return Failure(path + ": " + made.error());
    }
    return bank;
}

Expected<void> QuestionBank::Add(const std::vector<BankEntry>& entries) {
    sqlite3* database = database_.get();
    return InTransaction(database, [&] {
        Statement insert = Prepare(database, "INSERT INTO answers(question, answer) VALUES(?, ?)");
        bool ok = insert != nullptr;
        for (const BankEntry& entry : entries) {
            if (!ok) {
                break;
            }
            BindText(insert.get(), 1, entry.question);
            BindText(insert.get(), 2, entry.answer);
            ok = sqlite3_step(insert.get()) == SQLITE_DONE;
            // A statement must be reset before it can be bound again for the next entry.
            sqlite3_reset(insert.get());
        }
        return ok;
    });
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
    // The loop ends on any status but a row. Only SQLITE_DONE means that every row was read; after
    // an error the partial list is dropped.
    if (status != SQLITE_DONE) {
        return Failure(sqlite3_errmsg(database_.get()));
    }
    return entries;
}

Expected<void> QuestionBank::Record(const UsageBatch& batch) {
    sqlite3* database = database_.get();
    return InTransaction(database, [&] {
        // In the update, a bare column is the stored row and `excluded` the new one. A stored
        // count of 3 seen from 100 to 200, met by a batch of 2 seen from 150 to 260, becomes 5
        // seen from 100 to 260.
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
        // The counts are added in SQL, but the sketch is simply replaced: it was merged with the
        // stored one below, in the same transaction, so no other writer's sketch is lost.
        Statement day = Prepare(
            database,
            "INSERT INTO daily_usage(day, requests, questions, exact, near, misses, machines)"
            " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(day) DO UPDATE SET"
            " requests = requests + excluded.requests, questions = questions + excluded.questions,"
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
            // Reset only after Column() has copied the sketch. It ends the read before the same
            // table is written, and readies the statement for the next day.
            sqlite3_reset(readDay.get());
            // A named local, because the bound pointer must stay valid until the step.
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
}

Expected<std::vector<MissRecord>> QuestionBank::Misses(std::int64_t minCount) const {
    // A miss that has been given an answer since stays in the table and is only left out here. NOT
    // IN would be true for no row if the inner list held a NULL, which the NOT NULL on
    // answers.question prevents. The question as last sort key makes the order the same each time.
    Statement select = Prepare(
        database_.get(),
        "SELECT question, count, first_seen, last_seen, near_question, near_similarity FROM misses"
        " WHERE count >= ?1 AND question NOT IN (SELECT question FROM answers)"
        " ORDER BY count DESC, first_seen, question");
    if (!select) {
        return Failure(sqlite3_errmsg(database_.get()));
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
        return Failure(sqlite3_errmsg(database_.get()));
    }
    return records;
}

Expected<std::vector<std::pair<std::string, DailyUsage>>> QuestionBank::Usage(
    const std::string& today, int days) const {
    // The lower bound is exclusive, so `days` counts today: for the 10th and 3 days it is the 7th,
    // giving the 8th, 9th and 10th. Comparing as text works because "YYYY-MM-DD" sorts by date.
    Statement select =
        Prepare(database_.get(),
                "SELECT day, requests, questions, exact, near, misses, machines FROM daily_usage"
                " WHERE day > date(?1, printf('-%d days', ?2)) AND day <= ?1 ORDER BY day");
    if (!select) {
        return Failure(sqlite3_errmsg(database_.get()));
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
        return Failure(sqlite3_errmsg(database_.get()));
    }
    return usage;
}

Expected<std::string> QuestionBank::EntriesVersion() const {
    Statement select =
        Prepare(database_.get(), "SELECT count(*), coalesce(max(id), 0) FROM answers");
    if (!select || sqlite3_step(select.get()) != SQLITE_ROW) {
        return Failure(sqlite3_errmsg(database_.get()));
    }
    // Three entries with highest id 5 give "3:5", and one more added gives "4:6". An empty bank
    // gives "0:0", as coalesce() turns the missing maximum into 0.
    return std::to_string(sqlite3_column_int64(select.get(), 0)) + ":" +
           std::to_string(sqlite3_column_int64(select.get(), 1));
}

}  // namespace quorvane::services
