/*
 * Keeps a question bank in a PostgreSQL database through libpq: the answers, the questions that
 * missed, daily usage, the operators and an audit trail. Open parses the address, connects and has
 * SetUp check or migrate the schema, decide whether the store may write and subscribe to changes;
 * the other methods need that done. Reads go through Parameters, which asks for binary results
 * that BytesAt, Int64At and DoubleAt decode. Bulk writes go through CopyIn, and Add, Record, Apply
 * and Import close their transactions with EndTransaction. The methods share one connection, so an
 * open transaction affects whatever runs next.
 */
#include "PostgresBankStore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>

namespace quorvane::services {
namespace {

// The schema this release writes, and the steps from each older one:
// kMigrations[n] brings version n to n + 1 (0: an empty database).
constexpr int kSchemaVersion = 2;
// SetUp sends a whole string in one PQexec inside its open transaction, so a step that fails
// halfway leaves nothing behind. The trigger on answers fires per statement, even for one that
// touches no rows, and its UPDATE locks the single answer_edits row until commit, which makes
// concurrent writers of the entries queue there. Banks already upgraded do not run a step again,
// so a change to the schema needs a new step and a higher kSchemaVersion.
const char* const kMigrations[kSchemaVersion] = {
    "CREATE TABLE quorvane_schema (version integer NOT NULL);"
    "INSERT INTO quorvane_schema VALUES (0);"
    "CREATE TABLE answers ("
    " id bigserial PRIMARY KEY,"
    " question bytea NOT NULL,"
    " answer bytea NOT NULL);"
    "CREATE INDEX answers_by_question ON answers(question);"
    "CREATE TABLE misses ("
    " question bytea PRIMARY KEY,"
    " count bigint NOT NULL,"
    " first_seen bigint NOT NULL,"
    " last_seen bigint NOT NULL,"
    " near_question bytea,"
    " near_similarity double precision);"
    "CREATE TABLE daily_usage ("
    " day date PRIMARY KEY,"
    " requests bigint NOT NULL,"
    " questions bigint NOT NULL,"
    " exact bigint NOT NULL,"
    " near bigint NOT NULL,"
    " misses bigint NOT NULL,"
    " machines bytea NOT NULL);"
    // Every statement that changes the entries counts as an edit and is
    // announced to the services listening, at its commit.
    "CREATE TABLE answer_edits ("
    " id integer PRIMARY KEY CHECK (id = 1),"
    " count bigint NOT NULL);"
    "INSERT INTO answer_edits VALUES (1, 0);"
    "CREATE FUNCTION quorvane_answers_changed() RETURNS trigger LANGUAGE plpgsql AS $$"
    " BEGIN UPDATE answer_edits SET count = count + 1;"
    " PERFORM pg_notify('quorvane_bank', ''); RETURN NULL; END $$;"
    "CREATE TRIGGER answers_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON answers"
    " FOR EACH STATEMENT EXECUTE FUNCTION quorvane_answers_changed();"
    // Two sketches of one day merge by each register's maximum, inside the
    // upsert, so replicas writing the same day at once lose nothing.
    "CREATE FUNCTION quorvane_merge_machines(a bytea, b bytea) RETURNS bytea"
    " LANGUAGE sql IMMUTABLE AS $$"
    " SELECT CASE WHEN length(a) <> length(b) THEN b ELSE"
    " (SELECT decode(string_agg(lpad(to_hex(greatest(get_byte(a, i), get_byte(b, i))), 2, '0'),"
    " '' ORDER BY i), 'hex') FROM generate_series(0, length(a) - 1) AS i) END $$;",
    // The operators, the audit trail and dismissed misses. Dismissals are a
    // table of their own: replicas of the release before write misses
    // through a copy of that table's columns, which a new column would break.
    "CREATE TABLE dismissed_misses (question bytea PRIMARY KEY);"
    "CREATE TABLE operators ("
    " name text PRIMARY KEY,"
    " password_hash text NOT NULL);"
    "CREATE TABLE audit ("
    " id bigserial PRIMARY KEY,"
    " at bigint NOT NULL,"
    " operator text NOT NULL,"
    " action text NOT NULL,"
    " entry_id bigint NOT NULL,"
    " question bytea NOT NULL,"
    " answer bytea NOT NULL,"
    " old_question bytea NOT NULL,"
    " old_answer bytea NOT NULL);",
};

// The trigger function in kMigrations spells this name out in its pg_notify call; if the two
// differ, changes go unnoticed. Renaming it also takes a migration that replaces the function in
// existing banks.
constexpr const char* kChannel = "quorvane_bank";

// Many calls below wrap PQexec in a temporary Result, which frees the result even where its status
// is not looked at, as with ROLLBACK.
struct ResultCloser {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

// A statement's parameters: bytes are sent as binary bytea, everything else as text.
class Parameters {
  public:
    // The 1 is libpq's code for a binary parameter: its length comes from the lengths array, so
    // zero bytes inside the value survive.
    Parameters& Bytes(const std::string& bytes) { return Add(bytes, 1); }
    // With format 0 libpq ignores the length and reads up to the first zero byte, so a text value
    // must not contain one.
    Parameters& Text(std::string text) { return Add(std::move(text), 0); }
    // Sent in decimal; the server converts it to the type it infers for the placeholder, so one
    // method serves bigint, integer and LIMIT parameters.
    Parameters& Number(std::int64_t number) { return Text(std::to_string(number)); }
    Parameters& Real(double number) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", number);
        return Text(text);
    }
    // Builds the pointer and length arrays that PQexecParams wants from the stored values, which
    // stay put during the blocking call. Placeholders follow the order of the calls in the chain:
    // the first value added is $1. The last argument, 1, asks for the result columns in binary,
    // which is why the functions below decode raw bytes. The caller has to test the result with
    // Succeeded.
    Result Run(pg_conn* connection, const char* sql) const {
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (const std::string& value : values_) {
            // data() is not null even for an empty string, so an empty value arrives as an empty
            // bytea or text; a null pointer would mean SQL NULL, which the NOT NULL columns
            // refuse.
            values.push_back(value.data());
            lengths.push_back(static_cast<int>(value.size()));
        }
        return Result(PQexecParams(connection, sql, static_cast<int>(values.size()), nullptr,
                                   values.data(), lengths.data(), formats_.data(), 1));
    }

  private:
    // Values and formats grow together, so that one index describes the same parameter in both.
    Parameters& Add(std::string value, int format) {
        values_.push_back(std::move(value));
        formats_.push_back(format);
        return *this;
    }
    std::vector<std::string> values_;
    std::vector<int> formats_;
};

// Columns of a binary result.
std::string BytesAt(const PGresult* result, int row, int column) {
    // The length is passed explicitly because a bytea may contain zero bytes, at which a plain C
    // string would end.
    return {PQgetvalue(result, row, column),
            static_cast<std::size_t>(PQgetlength(result, row, column))};
}

// Folds the bytes of a number in network order, as PostgreSQL sends binary integers and doubles:
// the two bytes 01 02 give 1 * 256 + 2 = 258. A NULL column has length 0 and so comes out as 0.
std::uint64_t BigEndian(const PGresult* result, int row, int column) {
    std::uint64_t value = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(PQgetvalue(result, row, column));
    for (int i = 0; i < PQgetlength(result, row, column); ++i) {
        value = value << 8 | bytes[i];
    }
    return value;
}

// Keeps the sign for 8-byte columns only, because narrower values are not sign-extended: a 4-byte
// -1 would read as 4294967295. The queries decoded with it select bigint columns or cast to
// bigint.
std::int64_t Int64At(const PGresult* result, int row, int column) {
    return static_cast<std::int64_t>(BigEndian(result, row, column));
}

double DoubleAt(const PGresult* result, int row, int column) {
    const std::uint64_t bits = BigEndian(result, row, column);
    double value = 0;
    // Copies the bit pattern instead of converting the number. The column must be double
    // precision, as the bits of a 4-byte real would land in the wrong place.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A null result, which libpq returns when it is out of memory or could not send the command, reads
// as PGRES_FATAL_ERROR and so counts as failed. PGRES_COPY_IN does not count as success either, so
// CopyIn tests for that itself.
bool Succeeded(const Result& result) {
    const ExecStatusType status = PQresultStatus(result.get());
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// "postgresql://user@host:port/database" of a connection, without its password.
std::string LocationOf(pg_conn* connection) {
    std::string location = "postgresql://";
    if (const char* user = PQuser(connection); user != nullptr && *user != '\0') {
        location += std::string(user) + "@";
    }
    // A host that starts with a slash is the directory of a Unix socket; it is left out, since its
    // slashes would read as part of the path.
    if (const char* host = PQhost(connection); host != nullptr && *host != '/') {
        location += host;
    }
    if (const char* port = PQport(connection); port != nullptr && *port != '\0') {
        location += std::string(":") + port;
    }
    location += "/";
    if (const char* database = PQdb(connection); database != nullptr) {
        location += database;
    }
    return location;
}

// Every occurrence of `from` in `text` becomes `to`, left to right; the scan
// goes on after each replacement, so `to` holding `from` is not replaced again.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    // `from` must not be empty: find would match at once after each insertion and the loop would
    // not end.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The URI with what may be a password masked: the part after the user's
// name and any password= parameter. For messages about a URI that could not
// be parsed, where the password is not known.
std::string Masked(std::string uri) {
    const std::size_t scheme = uri.find("://");
    if (scheme != std::string::npos) {
        const std::size_t start = scheme + 3;
        // A colon counts as the start of a password only when an @ follows it. In u:pw@h:1/d the
        // first colon comes before the @ and pw is masked; in h:1/d there is no @, the colon
        // belongs to the port and the text stays.
        const std::size_t at = uri.find('@', start);
        const std::size_t colon = uri.find(':', start);
        if (at != std::string::npos && colon != std::string::npos && colon < at) {
            uri.replace(colon + 1, at - colon - 1, "***");
        }
    }
    // The key is 9 characters long, so the value starts at key + 9 and runs to the next & or to
    // the end; min turns npos into the end. Being a plain text search, it also matches a longer
    // name that ends the same way, such as sslpassword=.
    for (std::size_t key = uri.find("password="); key != std::string::npos;
         key = uri.find("password=", key + 1)) {
        const std::size_t value = key + 9;
        const std::size_t end = std::min(uri.find('&', value), uri.size());
        uri.replace(value, end - value, "***");
    }
    return uri;
}

// Appends bytes as a bytea in COPY's text form: hex, its backslash doubled.
void AppendBytea(std::string& row, const std::string& bytes) {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    // The literal is two backslashes and an x. COPY's unescaping takes one backslash away, and the
    // bytea input then sees the \x that marks hex: the bytes of Hi are written as \\x4869. An
    // empty value is the prefix alone, which is an empty bytea and not NULL. As hex holds no tab
    // or newline, the data cannot be mistaken for a separator.
    row += "\\\\x";
    for (const char byte : bytes) {
        // char may be signed, so the byte 0xE9 could be negative and index outside kHex; as
        // unsigned it gives 14 and 9, the digits e and 9.
        const auto value = static_cast<unsigned char>(byte);
        row += kHex[value >> 4];
        row += kHex[value & 15];
    }
}

// Runs `copy` (a COPY ... FROM STDIN) and sends it `rows` rows in COPY's text
// form, `row(i, text)` appending row i's fields without its newline; sent in
// pieces of 64 KB. True when the server took them all.
bool CopyIn(pg_conn* connection, const char* copy, std::size_t rows,
            const std::function<void(std::size_t, std::string&)>& row) {
    // If the server refuses the COPY, the status is not PGRES_COPY_IN and both the loop and the
    // closing part are skipped.
    Result started(PQexec(connection, copy));
    bool ok = PQresultStatus(started.get()) == PGRES_COPY_IN;
    std::string buffer;
    for (std::size_t i = 0; ok && i < rows; ++i) {
        row(i, buffer);
        buffer += '\n';
        // The size is tested after a row is added, so a piece can exceed 64 KB by up to a row. The
        // last row flushes the rest; with no rows nothing is sent and the COPY ends empty, which
        // counts as success.
        if (buffer.size() > 64 * 1024 || i + 1 == rows) {
            ok = PQputCopyData(connection, buffer.data(), static_cast<int>(buffer.size())) == 1;
            buffer.clear();
        }
    }
    if (PQresultStatus(started.get()) == PGRES_COPY_IN) {
        // Once started, the COPY has to be ended even after a failed send, so the call stands
        // before `&& ok`. A null message ends it normally; a text makes the server fail the COPY,
        // so rows sent earlier are not kept.
        ok = PQputCopyEnd(connection, ok ? nullptr : "the rows could not be sent") == 1 && ok;
        // The server's verdict on the rows comes here, after the data has been handed over, so
        // successful sends alone prove nothing yet.
        Result finished(PQgetResult(connection));
        ok = ok && Succeeded(finished);
        // The command is finished and the connection idle again only when PQgetResult has returned
        // null; an extra result is freed as it is read.
        while (Result(PQgetResult(connection))) {
        }
    }
    return ok;
}

}  // namespace

bool IsDatabaseUri(const std::string& location) {
    // rfind with position 0 can match only at the start, which makes it a case-sensitive prefix
    // test.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

// Parses without connecting. A well-formed address gives nullopt; otherwise the text is ready to
// show, with the address masked both where it is named and where libpq's reason quotes it whole.
std::optional<std::string> MalformedDatabaseUri(const std::string& uri) {
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), &parseError);
    if (options != nullptr) {
        PQconninfoFree(options);
        return std::nullopt;
    }
    std::string reason = parseError != nullptr ? parseError : "out of memory";
    // libpq allocated this text, so it is copied into `reason` first and freed here; PQfreemem
    // accepts null.
    PQfreemem(parseError);
    while (!reason.empty() && reason.back() == '\n') {
        reason.pop_back();
    }
    ReplaceAll(reason, uri, Masked(uri));
    return "the database address " + Masked(uri) + " is malformed: " + reason;
}

bool DatabaseUnreachable(const std::string& uri) {
    // PQping needs no valid user or password. A rejection, as from a server still starting up,
    // counts as unreachable just like silence. An address that PQping cannot use gives
    // PQPING_NO_ATTEMPT and thus false, as does a server that answers.
    const PGPing ping = PQping(uri.c_str());
    return ping == PQPING_NO_RESPONSE || ping == PQPING_REJECT;
}

// PQfinish is also due for a connection that failed to open: PQconnectdb still returns an object
// for it, with a bad status.
void PostgresBankStore::Closer::operator()(pg_conn* connection) const {
    PQfinish(connection);
}

PostgresBankStore::PostgresBankStore(pg_conn* connection, std::string location,
                                     std::string password)
    : connection_(connection), location_(std::move(location)), password_(std::move(password)) {}

PostgresBankStore::~PostgresBankStore() = default;

Expected<std::unique_ptr<PostgresBankStore>> PostgresBankStore::Open(const std::string& uri,
                                                                     BankAccess access) {
    // Parsed first: a malformed address is told as such, and the password,
    // when it holds one, is known so that no message repeats it.
    if (std::optional<std::string> malformed = MalformedDatabaseUri(uri)) {
        return Failure(*malformed);
    }
    std::string password;
    PQconninfoOption* options = PQconninfoParse(uri.c_str(), nullptr);
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
        // The parser has already undone percent-encoding, so this is the plain form of the
        // password, the one Reason searches messages for.
        if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr) {
            password = option->val;
        }
    }
    PQconninfoFree(options);

    pg_conn* raw = PQconnectdb(uri.c_str());
    // The store owns `raw` from here on, so the early returns below close it, and Reason can
    // already mask the password in a connection error.
    std::unique_ptr<PostgresBankStore> store(
        new PostgresBankStore(raw, raw != nullptr ? LocationOf(raw) : "the database", password));
    if (raw == nullptr) {
        return Failure("cannot open the database: out of memory");
    }
    if (PQstatus(raw) != CONNECTION_OK) {
        return Failure(store->Reason(std::string("cannot connect: ") + PQerrorMessage(raw)));
    }
    // libpq keeps the plain store pointer. It stays valid because the store lives on the heap and
    // returning the unique_ptr moves only the pointer. It is set before SetUp so that warnings
    // raised by the migrations pass through it too.
    PQsetNoticeReceiver(raw, &PostgresBankStore::ReceiveNotice, store.get());
    if (Expected<void> set = store->SetUp(access); !set) {
        return Failure(set.error());
    }
    return store;
}

void PostgresBankStore::ReceiveNotice(void* store, const pg_result* notice) {
    // The server's notices are chatter (a temporary table that exists
    // already, at every usage write: a line a second in every replica's log);
    // its warnings are for the operator, on one line without the password.
    const char* severity = PQresultErrorField(notice, PG_DIAG_SEVERITY_NONLOCALIZED);
    // The nonlocalized severity stays in English whatever the server's message language, so it can
    // be compared; if the server does not send it, the field is null and the notice is dropped.
    if (severity == nullptr || std::strcmp(severity, "WARNING") != 0) {
        return;
    }
    const std::string line =
        static_cast<const PostgresBankStore*>(store)->Reason(PQresultErrorMessage(notice));
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Puts the location in front of a message and folds its white space: a run of blanks, tabs and
// newlines becomes one space, and those at either end go.
std::string PostgresBankStore::Reason(const std::string& reason) const {
    std::string text = reason;
    // The password is masked before the spaces are folded, since folding could alter a password
    // with several spaces in a row and the search would miss it. The emptiness test keeps
    // ReplaceAll from looping.
    if (!password_.empty()) {
        ReplaceAll(text, password_, "***");
    }
    // One line: the server's messages come in several, indented.
    std::string line;
    for (const char c : text) {
        const bool space = c == '\n' || c == '\t' || c == ' ';
        if (!space) {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    text = std::move(line);
    return location_ + ": " + text;
}

Expected<void> PostgresBankStore::SetUp(BankAccess access) {
    pg_conn* connection = connection_.get();
    const auto failed = [&](const char* what) {
        return Failure(Reason(std::string(what) + ": " + PQerrorMessage(connection)));
    };
    // Makes the server itself refuse writes by default in this session, on top of the writable_
    // tests in the methods.
    if (access == BankAccess::ReadOnly) {
        if (!Succeeded(Result(PQexec(connection, "SET default_transaction_read_only = on")))) {
            return failed("cannot read only");
        }
    }
    Result readOnly(PQexec(connection, "SHOW transaction_read_only"));
    if (!Succeeded(readOnly)) {
        return failed("cannot ask whether it may be written");
    }
    // The server has a say as well: SHOW answers "on" when the database or the user is set to
    // read-only, and then writable_ is false whatever access was asked for.
    writable_ =
        access != BankAccess::ReadOnly && std::strcmp(PQgetvalue(readOnly.get(), 0, 0), "off") == 0;

    // Installing or upgrading holds a lock, so that services starting
    // together do it once; reading the version again under it tells.
    if (writable_ && !Succeeded(Result(PQexec(connection,
                                              "BEGIN; SELECT pg_advisory_xact_lock("
                                              "hashtext('quorvane_schema'))")))) {
        return failed("cannot lock the schema");
    }
    const auto rollBack = [&] {
        // Without write access no transaction was begun, so there is none to roll back. With it,
        // ending the transaction also releases the advisory lock.
        if (writable_) {
            Result(PQexec(connection, "ROLLBACK"));
        }
    };
    // Runs once the lock is held and, at PostgreSQL's default isolation level, sees what an
    // earlier holder committed, so a service that had to wait finds the schema already installed.
    Result tables(PQexec(connection,
                         "SELECT table_name FROM information_schema.tables"
                         " WHERE table_schema = current_schema() ORDER BY table_name"));
    if (!Succeeded(tables)) {
        rollBack();
        return failed("cannot list its tables");
    }
    std::string others;
    bool ours = false;
    for (int row = 0; row < PQntuples(tables.get()); ++row) {
        const std::string name = PQgetvalue(tables.get(), row, 0);
        // A quorvane_schema table is enough to accept the database, whatever stands beside it; the
        // list in `others` matters only when it is absent.
        ours = ours || name == "quorvane_schema";
        others += (others.empty() ? "" : ", ") + name;
    }
    // Stays 0 for an empty database opened with BankAccess::Create, which makes the migrations
    // start at kMigrations[0].
    int schema = 0;
    if (ours) {
        Result version(PQexec(connection, "SELECT max(version) FROM quorvane_schema"));
        if (!Succeeded(version)) {
            rollBack();
            return failed("cannot read its schema's version");
        }
        // PQexec returns text, unlike Parameters::Run, hence atoi. An aggregate gives one row even
        // over an empty table, so row 0 exists.
        schema = std::atoi(PQgetvalue(version.get(), 0, 0));
    } else if (!others.empty()) {
        rollBack();
        return Failure(location_ + " is not a question bank: it holds another program's tables (" +
                       others + ")");
    } else if (access != BankAccess::Create) {
        rollBack();
        return Failure(location_ + " is not a question bank: it is empty (import into it first)");
    }
    if (schema > kSchemaVersion) {
        rollBack();
        return Failure(location_ + " was made by a newer release (its schema is " +
                       std::to_string(schema) + ", this release knows up to " +
                       std::to_string(kSchemaVersion) + ")");
    }
    if (schema < kSchemaVersion && !writable_) {
        return Failure(location_ + (ours ? " has an older schema and cannot be upgraded here"
                                         : " cannot be written"));
    }
    if (writable_) {
        // A bank already at this release's schema only lets the lock go.
        bool ok = true;
        // From schema 1 the loop runs kMigrations[1] alone; from 0 it runs both steps. It stops at
        // the first failure, as PostgreSQL refuses further commands in a failed transaction.
        for (int step = schema; ok && step < kSchemaVersion; ++step) {
            ok = Succeeded(Result(PQexec(connection, kMigrations[step])));
        }
        const std::string version =
            "UPDATE quorvane_schema SET version = " + std::to_string(kSchemaVersion);
        // The version is written after the steps because kMigrations[0] itself creates the row,
        // with version 0. At the current schema there is nothing to write.
        ok = ok &&
             (schema == kSchemaVersion || Succeeded(Result(PQexec(connection, version.c_str()))));
        if (!ok) {
            // Built before the ROLLBACK, because the next PQexec resets the connection's error
            // text.
            const Expected<void> failure = failed("cannot be upgraded");
            rollBack();
            return failure;
        }
        if (!Succeeded(Result(PQexec(connection, "COMMIT")))) {
            return failed("cannot be upgraded");
        }
    }
    // Read-only stores listen too. The subscription lasts as long as the session, so a new
    // connection needs its own LISTEN.
    const std::string listen = std::string("LISTEN ") + kChannel;
    if (!Succeeded(Result(PQexec(connection, listen.c_str())))) {
        return failed("cannot listen for changes");
    }
    return {};
}

// Expects the caller to have sent BEGIN. `ok` must be false if a statement failed: a COMMIT of a
// failed transaction rolls it back, yet libpq reports that command as successful, and the loss
// would go unseen.
Expected<void> PostgresBankStore::EndTransaction(bool ok) {
    pg_conn* connection = connection_.get();
    if (!ok) {
        const std::string reason = PQerrorMessage(connection);
        Result(PQexec(connection, "ROLLBACK"));
        return Failure(Reason(reason));
    }
    if (!Succeeded(Result(PQexec(connection, "COMMIT")))) {
        return Failure(Reason(PQerrorMessage(connection)));
    }
    return {};
}

// Adds the entries together or not at all. Duplicates are not looked for: the index on question is
// not unique, so a repeated question gets a second row.
Expected<void> PostgresBankStore::Add(const std::vector<BankEntry>& entries) {
    pg_conn* connection = connection_.get();
    if (!writable_) {
        return Failure(location_ + " cannot be written");
    }
    if (!Succeeded(Result(PQexec(connection, "BEGIN")))) {
        return Failure(Reason(PQerrorMessage(connection)));
    }
    // As the rows go in one COPY, the statement trigger counts a single edit, however many entries
    // there are.
    const bool ok = CopyIn(connection, "COPY answers(question, answer) FROM STDIN", entries.size(),
                           [&entries](std::size_t i, std::string& row) {
                               AppendBytea(row, entries[i].question);
                               row += '\t';
                               AppendBytea(row, entries[i].answer);
                           });
    return EndTransaction(ok);
}

// Parameters without values is used for its binary results: the bytea columns arrive as raw bytes
// and need no unescaping. Sorting by id keeps the order the same from call to call.
Expected<std::vector<BankEntry>> PostgresBankStore::All() const {
    Result rows =
        Parameters().Run(connection_.get(), "SELECT question, answer FROM answers ORDER BY id");
    if (!Succeeded(rows)) {
        return Failure(Reason(PQerrorMessage(connection_.get())));
    }
    std::vector<BankEntry> entries;
    entries.reserve(static_cast<std::size_t>(PQntuples(rows.get())));
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        entries.push_back({BytesAt(rows.get(), row, 0), BytesAt(rows.get(), row, 1)});
    }
    return entries;
}

// Three entries with highest id 7 after 12 edits give "3:7:12", and an empty bank starts with
// "0:0:". An edit in place leaves the count and the highest id alone, so the third number is what
// shows it. One statement reads the three, so they belong to the same moment. The text is for
// comparing as equal or not.
Expected<std::string> PostgresBankStore::EntriesVersion() const {
    Result version = Parameters().Run(connection_.get(),
                                      "SELECT count(*)::bigint, coalesce(max(id), 0)::bigint,"
                                      " (SELECT count FROM answer_edits) FROM answers");
    if (!Succeeded(version)) {
        return Failure(Reason(PQerrorMessage(connection_.get())));
    }
    return std::to_string(Int64At(version.get(), 0, 0)) + ":" +
           std::to_string(Int64At(version.get(), 0, 1)) + ":" +
           std::to_string(Int64At(version.get(), 0, 2));
}

// Sends no query: PQconsumeInput takes what has already arrived without waiting, and the loop
// empties the queue, so a hundred notifications give one true. The session's own commits notify it
// too, so true is a hint, and comparing EntriesVersion tells whether the entries differ.
Expected<bool> PostgresBankStore::MayHaveChanged() {
    pg_conn* connection = connection_.get();
    // With listened_ still false the answer is true, because changes committed before the LISTEN
    // sent no notification here.
    bool changed = !listened_;
    listened_ = true;
    if (PQstatus(connection) != CONNECTION_OK || PQconsumeInput(connection) == 0) {
        return Failure(
            Reason(std::string("the connection is lost: ") + PQerrorMessage(connection)));
    }
    while (PGnotify* notice = PQnotifies(connection)) {
        changed = true;
        PQfreemem(notice);
    }
    return changed;
}

// PQstatus reports what earlier calls found and does not probe the network, so a dead link shows
// only after some call has failed on it.
bool PostgresBankStore::Replaced() const {
    return PQstatus(connection_.get()) != CONNECTION_OK;
}

// Adds a batch to the stored totals, misses first and then days, in one transaction, so a
// statement that fails undoes the lot. The counts are summed, so recording the same batch twice
// counts it twice.
Expected<void> PostgresBankStore::Record(const UsageBatch& batch) {
    pg_conn* connection = connection_.get();
    if (!writable_) {
        return Failure(location_ + " cannot be written");
    }
    if (!Succeeded(Result(PQexec(connection, "BEGIN")))) {
        return Failure(Reason(PQerrorMessage(connection)));
    }
    // One COPY and one upsert for all the questions, whatever their number:
    // a statement each made the database the busiest process of a cluster.
    std::vector<const MissRecord*> misses;
    misses.reserve(batch.misses.size());
    // The pointers let CopyIn's callback reach a record by index and stay valid as long as the
    // batch is unchanged. The key is not used; the question sent is the record's own.
    for (const auto& [question, record] : batch.misses) {
        misses.push_back(&record);
    }
    // The temporary table is made if this session lacks it, filled, then folded into misses;
    // without misses the three steps are skipped. Its rows vanish at commit, ready for the next
    // batch. Questions must be distinct within a batch, since ON CONFLICT DO UPDATE refuses to
    // change a row twice in one statement. A stored count of 5 and a batch count of 3 give 8, with
    // the earlier first_seen and the later last_seen; the near question and its similarity are
    // taken from the batch.
    bool ok = misses.empty() ||
              (Succeeded(Result(PQexec(connection,
                                       "CREATE TEMP TABLE IF NOT EXISTS miss_batch"
                                       " (LIKE misses) ON COMMIT DELETE ROWS"))) &&
               CopyIn(connection,
                      "COPY miss_batch(question, count, first_seen, last_seen, near_question,"
                      " near_similarity) FROM STDIN",
                      misses.size(),
                      [&misses](std::size_t i, std::string& row) {
                          const MissRecord& miss = *misses[i];
                          char similarity[32];
                          // 17 significant digits are enough to read the same double back: 0.1 is
                          // sent as 0.10000000000000001.
                          std::snprintf(similarity, sizeof similarity, "%.17g", miss.similarity);
                          AppendBytea(row, miss.question);
                          row += '\t' + std::to_string(miss.count) + '\t' +
                                 std::to_string(miss.firstSeen) + '\t' +
                                 std::to_string(miss.lastSeen) + '\t';
                          AppendBytea(row, miss.nearQuestion);
                          row += '\t';
                          row += similarity;
                      }) &&
               Succeeded(Result(
                   PQexec(connection,
                          "INSERT INTO misses AS m(question, count, first_seen, last_seen,"
                          " near_question, near_similarity)"
                          " SELECT question, count, first_seen, last_seen, near_question,"
                          " near_similarity FROM miss_batch ON CONFLICT(question) DO UPDATE SET"
                          " count = m.count + excluded.count,"
                          " first_seen = least(m.first_seen, excluded.first_seen),"
                          " last_seen = greatest(m.last_seen, excluded.last_seen),"
                          " near_question = excluded.near_question,"
                          " near_similarity = excluded.near_similarity"))));
    // After a failure `ok` keeps the remaining days from being sent. The counters add up, while
    // the sketches merge byte by byte: 03 07 and 05 02 give 05 07. If their lengths differ, the
    // batch's sketch replaces the stored one. The order of the chained calls has to match $1 to
    // $7.
    for (const auto& [day, usage] : batch.days) {
        ok = ok && Succeeded(Parameters()
                                 .Text(day)
                                 .Number(usage.requests)
                                 .Number(usage.questions)
                                 .Number(usage.exact)
                                 .Number(usage.near)
                                 .Number(usage.misses)
                                 .Bytes(usage.machineSketch)
                                 .Run(connection,
                                      "INSERT INTO daily_usage AS d(day, requests, questions,"
                                      " exact, near, misses, machines)"
                                      " VALUES($1::date, $2, $3, $4, $5, $6, $7)"
                                      " ON CONFLICT(day) DO UPDATE SET"
                                      " requests = d.requests + excluded.requests,"
                                      " questions = d.questions + excluded.questions,"
                                      " exact = d.exact + excluded.exact,"
                                      " near = d.near + excluded.near,"
                                      " misses = d.misses + excluded.misses,"
                                      " machines = quorvane_merge_machines(d.machines,"
                                      " excluded.machines)"));
    }
    return EndTransaction(ok);
}

// Answered and dismissed questions are filtered while reading and stay in misses, so a question
// whose answer is removed shows up again. Questions match byte for byte. The coalesce calls turn a
// missing near question into empty bytes and 0, and sorting by question last settles ties.
Expected<std::vector<MissRecord>> PostgresBankStore::Misses(std::int64_t minCount) const {
    Result rows = Parameters().Number(minCount).Run(
        connection_.get(),
        "SELECT question, count, first_seen, last_seen, coalesce(near_question, ''::bytea),"
        " coalesce(near_similarity, 0) FROM misses m WHERE count >= $1"
        " AND NOT EXISTS (SELECT 1 FROM answers a WHERE a.question = m.question)"
        " AND NOT EXISTS (SELECT 1 FROM dismissed_misses d WHERE d.question = m.question)"
        " ORDER BY count DESC, first_seen, question");
    if (!Succeeded(rows)) {
        return Failure(Reason(PQerrorMessage(connection_.get())));
    }
    std::vector<MissRecord> records;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        records.push_back({BytesAt(rows.get(), row, 0), Int64At(rows.get(), row, 1),
                           Int64At(rows.get(), row, 2), Int64At(rows.get(), row, 3),
                           BytesAt(rows.get(), row, 4), DoubleAt(rows.get(), row, 5)});
    }
    return records;
}

// The range ends with today and holds `days` dates: with today the 10th and days = 7 it runs from
// the 4th to the 10th. Dates without a row are left out, not filled with zeros. The cast day::text
// matters because a binary date would arrive as a number, not as text.
Expected<std::vector<std::pair<std::string, DailyUsage>>> PostgresBankStore::Usage(
    const std::string& today, int days) const {
    Result rows = Parameters().Text(today).Number(days).Run(
        connection_.get(),
        "SELECT day::text, requests, questions, exact, near, misses, machines FROM daily_usage"
        " WHERE day > $1::date - $2::integer AND day <= $1::date ORDER BY day");
    if (!Succeeded(rows)) {
        return Failure(Reason(PQerrorMessage(connection_.get())));
    }
    std::vector<std::pair<std::string, DailyUsage>> usage;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        usage.push_back({BytesAt(rows.get(), row, 0),
                         {Int64At(rows.get(), row, 1), Int64At(rows.get(), row, 2),
                          Int64At(rows.get(), row, 3), Int64At(rows.get(), row, 4),
                          Int64At(rows.get(), row, 5), BytesAt(rows.get(), row, 6)}});
    }
    return usage;
}

// Like All, but with the ids, which a BankChange needs to name the entry to edit or remove.
Expected<std::vector<NumberedEntry>> PostgresBankStore::Numbered() const {
    Result rows =
        Parameters().Run(connection_.get(), "SELECT id, question, answer FROM answers ORDER BY id");
    if (!Succeeded(rows)) {
        return Failure(Reason(PQerrorMessage(connection_.get())));
    }
    std::vector<NumberedEntry> entries;
    entries.reserve(static_cast<std::size_t>(PQntuples(rows.get())));
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        entries.push_back({Int64At(rows.get(), row, 0),
                           {BytesAt(rows.get(), row, 1), BytesAt(rows.get(), row, 2)}});
    }
    return entries;
}

// Makes one change and writes its audit record in the same transaction, so neither is kept without
// the other. `ok` carries the first failure down to EndTransaction, and the steps in between are
// skipped.
Expected<AppliedChange> PostgresBankStore::Apply(const BankChange& change,
                                                 const std::string& byName, std::int64_t at) {
    pg_conn* connection = connection_.get();
    if (!writable_) {
        return Failure(location_ + " cannot be written");
    }
    // Every change to the entries counts itself in answer_edits' one row, so
    // holding that row keeps other changes out until this one commits: the
    // versions read before and after differ by this change alone.
    if (!Succeeded(Result(PQexec(connection, "BEGIN"))) ||
        !Succeeded(Result(PQexec(connection, "SELECT count FROM answer_edits FOR UPDATE")))) {
        const std::string reason = PQerrorMessage(connection);
        Result(PQexec(connection, "ROLLBACK"));
        return Failure(Reason(reason));
    }
    // Ends the transaction itself, so its value has to be returned at once, without going on to
    // EndTransaction.
    const auto notThere = [&](const std::string& what) -> Expected<AppliedChange> {
        Result(PQexec(connection, "ROLLBACK"));
        return Failure(Reason("has no " + what));
    };
    AppliedChange applied;
    // A dismissal concerns no entry, so it is audited and returned with id 0, which the sequence
    // behind answers does not hand out.
    std::int64_t id = change.kind == BankChange::Kind::Dismiss ? 0 : change.id;
    BankEntry before;
    bool ok = ReadEntriesVersion(applied.entriesBefore);
    if (ok && (change.kind == BankChange::Kind::Edit || change.kind == BankChange::Kind::Remove)) {
        // Fetches the old text for the audit record. It is also what detects a missing entry: an
        // UPDATE or DELETE for an unknown id would succeed and change no rows.
        Result old = Parameters().Number(change.id).Run(
            connection, "SELECT question, answer FROM answers WHERE id = $1 FOR UPDATE");
        ok = Succeeded(old);
        if (ok && PQntuples(old.get()) == 0) {
            return notThere("entry " + std::to_string(change.id));
        }
        if (ok) {
            before = {BytesAt(old.get(), 0, 0), BytesAt(old.get(), 0, 1)};
        }
    }
    if (ok) {
        Result made;
        switch (change.kind) {
            case BankChange::Kind::Add:
                made =
                    Parameters()
                        .Bytes(change.entry.question)
                        .Bytes(change.entry.answer)
                        .Run(connection,
                             "INSERT INTO answers(question, answer) VALUES ($1, $2) RETURNING id");
                ok = Succeeded(made);
                if (ok) {
                    // The sequence assigns the id of a new entry, so the one in `change` is
                    // replaced by what RETURNING hands back.
                    id = Int64At(made.get(), 0, 0);
                }
                break;
            case BankChange::Kind::Edit:
                ok = Succeeded(
                    Parameters()
                        .Bytes(change.entry.question)
                        .Bytes(change.entry.answer)
                        .Number(change.id)
                        .Run(connection,
                             "UPDATE answers SET question = $1, answer = $2 WHERE id = $3"));
                break;
            case BankChange::Kind::Remove:
                ok = Succeeded(Parameters().Number(change.id).Run(
                    connection, "DELETE FROM answers WHERE id = $1"));
                break;
            // This case leaves answers alone, so the trigger does not fire and the edit count
            // stays as it was.
            case BankChange::Kind::Dismiss:
                made = Parameters()
                           .Bytes(change.entry.question)
                           .Run(connection,
                                "INSERT INTO dismissed_misses SELECT question FROM misses WHERE "
                                "question = $1"
                                " ON CONFLICT DO NOTHING");
                ok = Succeeded(made);
                // PQcmdTuples gives the number of inserted rows as text. It is 0 when misses holds
                // no such question, and also when it was dismissed before, since ON CONFLICT DO
                // NOTHING then inserts nothing.
                if (ok && std::strcmp(PQcmdTuples(made.get()), "0") == 0) {
                    return notThere("such unanswered question");
                }
                break;
        }
    }
    if (ok) {
        // A removal is logged with an empty new entry. Additions and dismissals have an empty old
        // one, as `before` is filled only for edits and removals.
        const BankEntry now = change.kind == BankChange::Kind::Remove ? BankEntry{} : change.entry;
        ok = Succeeded(
            Parameters()
                .Number(at)
                .Text(byName)
                .Text(ActionName(change.kind))
                .Number(id)
                .Bytes(now.question)
                .Bytes(now.answer)
                .Bytes(before.question)
                .Bytes(before.answer)
                .Run(connection,
                     "INSERT INTO audit(at, operator, action, entry_id, question, answer,"
                     " old_question, old_answer) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"));
    }
    // Called before the COMMIT, while the answer_edits row is still locked; afterwards another
    // writer's change could slip in between.
    ok = ok && ReadEntriesVersion(applied.entriesAfter);
    if (Expected<void> ended = EndTransaction(ok); !ended) {
        return Failure(ended.error());
    }
    applied.id = id;
    return applied;
}

// Replaces and adds entries in one transaction, with a single audit record for the whole import,
// so readers see either the old entries or the new ones. `note` supplies the question and answer
// texts of that record.
Expected<void> PostgresBankStore::Import(const std::vector<std::string>& replaced,
                                         const std::vector<BankEntry>& entries,
                                         const std::string& byName, std::int64_t at,
                                         const BankEntry& note) {
    pg_conn* connection = connection_.get();
    if (!writable_) {
        return Failure(location_ + " cannot be written");
    }
    if (!Succeeded(Result(PQexec(connection, "BEGIN")))) {
        return Failure(Reason(PQerrorMessage(connection)));
    }
    bool ok = true;
    // The deletions come before the COPY, which may bring the same questions back; the other way
    // round the new rows would go too. A deletion takes out each entry with that question. Each is
    // a statement of its own for the trigger: three replaced questions and the COPY raise the edit
    // count by 4, even if nothing matched.
    for (std::size_t i = 0; ok && i < replaced.size(); ++i) {
        ok = Succeeded(Parameters()
                           .Bytes(replaced[i])
                           .Run(connection, "DELETE FROM answers WHERE question = $1"));
    }
    ok = ok && CopyIn(connection, "COPY answers(question, answer) FROM STDIN", entries.size(),
                      [&entries](std::size_t i, std::string& row) {
                          AppendBytea(row, entries[i].question);
                          row += '\t';
                          AppendBytea(row, entries[i].answer);
                      });
    ok = ok && Succeeded(Parameters()
                             .Number(at)
                             .Text(byName)
                             .Bytes(note.question)
                             .Bytes(note.answer)
                             .Run(connection,
                                  "INSERT INTO audit(at, operator, action, entry_id, question,"
                                  " answer, old_question, old_answer)"
                                  " VALUES ($1, $2, 'import', 0, $3, $4, ''::bytea, ''::bytea)"));
    return EndTransaction(ok);
}

// Pages backwards, newest first. 0 starts at the newest record, and after that the caller passes
// the smallest id it has: with ids 1 to 10 and limit 4, 0 gives 10 to 7, and 7 gives 6 to 3.
// Records added in the meantime do not shift the pages, as an offset would.
Expected<std::vector<AuditRecord>> PostgresBankStore::AuditTrail(std::int64_t beforeId,
                                                                 int limit) const {
    Result rows = Parameters().Number(beforeId).Number(limit).Run(
        connection_.get(),
        "SELECT id, at, operator, action, entry_id, question, answer, old_question, old_answer"
        " FROM audit WHERE $1::bigint = 0 OR id < $1::bigint ORDER BY id DESC LIMIT $2");
    if (!Succeeded(rows)) {
        return Failure(Reason(PQerrorMessage(connection_.get())));
    }
    std::vector<AuditRecord> records;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        const PGresult* result = rows.get();
        // The braces fill AuditRecord by position, so the SELECT list, these column numbers and
        // the fields have to stay in step.
        records.push_back({Int64At(result, row, 0),
                           Int64At(result, row, 1),
                           BytesAt(result, row, 2),
                           BytesAt(result, row, 3),
                           Int64At(result, row, 4),
                           {BytesAt(result, row, 5), BytesAt(result, row, 6)},
                           {BytesAt(result, row, 7), BytesAt(result, row, 8)}});
    }
    return records;
}

// Creates the operator or, if the name exists, replaces the hash. The text is stored as given, so
// hashing has to happen before the call. A single statement commits by itself and needs no BEGIN.
Expected<void> PostgresBankStore::SetOperator(const std::string& name,
                                              const std::string& passwordHash) {
    if (!writable_) {
        return Failure(location_ + " cannot be written");
    }
    Result done =
        Parameters()
            .Text(name)
            .Text(passwordHash)
            .Run(connection_.get(),
                 "INSERT INTO operators(name, password_hash) VALUES ($1, $2)"
                 " ON CONFLICT (name) DO UPDATE SET password_hash = excluded.password_hash");
    if (!Succeeded(done)) {
        return Failure(Reason(PQerrorMessage(connection_.get())));
    }
    return {};
}

// Three outcomes: a Failure when the query fails, an empty optional for an unknown name, and the
// stored hash otherwise. Callers must keep the first two apart, since a lost connection says
// nothing about the name. The name is the primary key, so at most one row comes back.
Expected<std::optional<std::string>> PostgresBankStore::OperatorPasswordHash(
    const std::string& name) const {
    Result rows = Parameters().Text(name).Run(
        connection_.get(), "SELECT password_hash FROM operators WHERE name = $1");
    if (!Succeeded(rows)) {
        return Failure(Reason(PQerrorMessage(connection_.get())));
    }
    if (PQntuples(rows.get()) == 0) {
        return std::optional<std::string>();
    }
    return std::optional<std::string>(BytesAt(rows.get(), 0, 0));
}

}  // namespace quorvane::services
