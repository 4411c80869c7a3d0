// One suite for both adapters of the bank store, against the real engines: a
// SQLite file, and a database of its own in the PostgreSQL cluster that the
// test run starts (postgres-cluster.sh; QUORVANE_TEST_POSTGRES names the
// file that holds its URI).
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "BankReloader.h"
#include "BankStore.h"
#include "MachineCount.h"
#include "PostgresBankStore.h"
#include "UsageLog.h"
#include "support/ScratchDir.h"
#include "support/WaitFor.h"

namespace quorvane::services {
namespace {

using namespace std::chrono_literals;
using test::WaitFor;

// The cluster's URI without its database, or "" when no cluster runs.
std::string ClusterUri() {
    const char* file = std::getenv("QUORVANE_TEST_POSTGRES");
    std::string uri;
    if (file != nullptr) {
        std::getline(std::ifstream(file), uri);
    }
    return uri.substr(0, uri.rfind('/'));
}

// The cluster's state file named `name` (postgres-cluster.sh), or "".
std::string ClusterState(const std::string& name) {
    const char* file = std::getenv("QUORVANE_TEST_POSTGRES");
    std::string value;
    if (file != nullptr) {
        std::getline(std::ifstream(std::filesystem::path(file).parent_path() / name), value);
    }
    return value;
}

// Runs SQL on the database at `uri`; the server's complaint, or "".
std::string RunOnDatabase(const std::string& uri, const std::string& sql) {
    PGconn* connection = PQconnectdb(uri.c_str());
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string complaint = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK
                                ? ""
                                : std::string(PQerrorMessage(connection)) + " ";
    PQclear(result);
    PQfinish(connection);
    return complaint;
}

class BankStoreTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (!Postgres()) {
            location_ = (scratch_ / "bank.sqlite").string();
            return;
        }
        cluster_ = ClusterUri();
        if (cluster_.empty()) {
            GTEST_SKIP() << "no PostgreSQL cluster: ctest starts one for this suite";
        }
        std::random_device random;
        database_ = "bank_" + std::to_string(random()) + std::to_string(random());
        ASSERT_EQ(RunOnDatabase(cluster_ + "/postgres", "CREATE DATABASE " + database_), "");
        location_ = cluster_ + "/" + database_;
    }
    void TearDown() override {
        if (!database_.empty()) {
            RunOnDatabase(cluster_ + "/postgres", "DROP DATABASE " + database_ + " WITH (FORCE)");
        }
    }

    bool Postgres() const { return GetParam() == "postgres"; }

    // The bank's address through the cluster's socket folder, which the
    // location a store shows (user, host, port, database) leaves out.
    std::string SocketAddress() const {
        if (!Postgres()) {
            return location_;
        }
        return "postgresql://quorvane_test@/" + database_ + "?host=" + ClusterState("data-dir") +
               "&port=" + ClusterState("port");
    }

    // What a service's connections to the bank meet when the database
    // restarts, or when another file is moved over the bank.
    void CutConnections() const {
        if (Postgres()) {
            Execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                    database_ + "' AND pid <> pg_backend_pid()");
            return;
        }
        const std::string copy = location_ + ".copy";
        std::filesystem::copy_file(location_, copy);
        std::filesystem::rename(copy, location_);
    }

    // Runs SQL straight on the bank, as another program would.
    void Execute(const std::string& sql) const {
        if (Postgres()) {
            ASSERT_EQ(RunOnDatabase(location_, sql), "");
            return;
        }
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(location_.c_str(), &database), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(database);
        sqlite3_close(database);
    }

    std::unique_ptr<BankStore> Open(BankAccess access) const {
        Expected<std::unique_ptr<BankStore>> store = OpenBankStore(location_, access);
        EXPECT_TRUE(store) << store.error();
        return store ? std::move(*store) : nullptr;
    }

    std::string location_;

  private:
    test::ScratchDir scratch_;
    std::string cluster_;
    std::string database_;
};

INSTANTIATE_TEST_SUITE_P(Engines, BankStoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& engine) { return engine.param; });

TEST_P(BankStoreTest, EntriesComeBackWholeAndInOrder) {
    const std::vector<BankEntry> first = {
        {"q1", "a1"},
        {std::string("q\0two", 5), "a2"},
        {"\xce\xca\xcc\xe2\xff", std::string("\x00\xff\\\t\n", 5)}};
    {
        std::unique_ptr<BankStore> store = Open(BankAccess::Create);
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(store->Add(first));
        ASSERT_TRUE(store->Add({{"q1", "a3"}}));
    }
    std::unique_ptr<BankStore> store = Open(BankAccess::ReadOnly);
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->Writable());
    std::vector<BankEntry> expected = first;
    expected.push_back({"q1", "a3"});
    EXPECT_EQ(*store->All(), expected);
    EXPECT_FALSE(store->Add({{"q", "a"}})) << "read only";
    EXPECT_FALSE(store->Record(UsageBatch{})) << "read only";
}

// Two writers (two replicas) record at once: counts add up, the first and
// last times are kept, the day's machine sketches merge, and nothing is said.
TEST_P(BankStoreTest, UsageFromTwoWritersAddsUp) {
    ASSERT_NE(Open(BankAccess::Create), nullptr);
    std::unique_ptr<BankStore> one = Open(BankAccess::ReadWrite);
    std::unique_ptr<BankStore> other = Open(BankAccess::ReadWrite);
    ASSERT_TRUE(one && other);
    ASSERT_TRUE(one->Add({{"answered", "yes"}}));
    const auto batch = [](std::int64_t seen, std::vector<std::string> machines) {
        UsageBatch made;
        made.misses["asked"] = {"asked", 2, seen, seen + 10, "near", 0.5};
        made.misses["answered"] = {"answered", 1, seen, seen, "", 0};
        MachineCount count;
        for (const std::string& machine : machines) {
            count.Add(machine);
        }
        made.days["2026-12-13"] = {3, 30, 20, 5, 5, count.Bytes()};
        return made;
    };
    // A writer records every second: the server's chatter about it stays out
    // of the service's log.
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(one->Record(batch(1000, {"m1", "m2", "m3"})));
    ASSERT_TRUE(other->Record(batch(900, {"m3", "m4", "m5", "m6"})));
    ASSERT_TRUE(one->Record(batch(1100, {"m1"})));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    const Expected<std::vector<MissRecord>> misses = one->Misses(1);
    ASSERT_TRUE(misses) << misses.error();
    ASSERT_EQ(misses->size(), 1U) << "a question the bank answers is no miss";
    EXPECT_EQ((*misses)[0].question, "asked");
    EXPECT_EQ((*misses)[0].count, 6);
    EXPECT_EQ((*misses)[0].firstSeen, 900);
    EXPECT_EQ((*misses)[0].lastSeen, 1110);
    EXPECT_EQ((*misses)[0].nearQuestion, "near");
    EXPECT_DOUBLE_EQ((*misses)[0].similarity, 0.5);
    EXPECT_TRUE(other->Misses(7)->empty());

    const auto usage = other->Usage("2026-12-14", 2);
    ASSERT_TRUE(usage) << usage.error();
    ASSERT_EQ(usage->size(), 1U);
    EXPECT_EQ((*usage)[0].first, "2026-12-13");
    const DailyUsage& day = (*usage)[0].second;
    EXPECT_EQ(day.requests, 9);
    EXPECT_EQ(day.questions, 90);
    EXPECT_EQ(day.exact, 60);
    EXPECT_EQ(day.misses, 15);
    EXPECT_EQ(std::llround(MachineCount::FromBytes(day.machineSketch).Estimate()), 6);
    EXPECT_TRUE(other->Usage("2026-12-12", 30)->empty()) << "the day is after";
}

// What another connection does to the entries shows in the version, and
// the cheap test says when to look; usage records leave the version alone.
TEST_P(BankStoreTest, ChangesByAnotherConnectionAreSeen) {
    ASSERT_NE(Open(BankAccess::Create), nullptr);
    std::unique_ptr<BankStore> watcher = Open(BankAccess::ReadWrite);
    std::unique_ptr<BankStore> writer = Open(BankAccess::ReadWrite);
    ASSERT_TRUE(watcher && writer);
    EXPECT_TRUE(*watcher->MayHaveChanged()) << "the first call";
    EXPECT_FALSE(*watcher->MayHaveChanged());
    const std::string empty = *watcher->EntriesVersion();

    const auto seen = [&watcher] {
        return WaitFor([&watcher] { return *watcher->MayHaveChanged(); }, 2s);
    };
    ASSERT_TRUE(writer->Add({{"q", "a"}}));
    EXPECT_TRUE(seen());
    const std::string added = *watcher->EntriesVersion();
    EXPECT_NE(added, empty);

    UsageBatch batch;
    batch.days["2026-12-13"] = {1, 1, 1, 0, 0, MachineCount().Bytes()};
    ASSERT_TRUE(writer->Record(batch));
    EXPECT_EQ(*watcher->EntriesVersion(), added);

    Execute("UPDATE answers SET answer = question");  // as another program would
    EXPECT_TRUE(seen());
    EXPECT_NE(*watcher->EntriesVersion(), added) << "an edit in place";
    EXPECT_FALSE(watcher->Replaced());
}

// An operator's changes: each with its audit line in one transaction, and
// one naming what is not there writes nothing.
TEST_P(BankStoreTest, ChangesByHandAreAuditedAndAllOrNothing) {
    std::unique_ptr<BankStore> store = Open(BankAccess::Create);
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->Add({{"q1", "a1"}}));
    UsageBatch batch;
    batch.misses["asked"] = {"asked", 3, 100, 200, "", 0};
    batch.misses["other"] = {"other", 1, 100, 100, "", 0};
    ASSERT_TRUE(store->Record(batch));

    const std::string start = *store->EntriesVersion();
    const Expected<AppliedChange> added =
        store->Apply({BankChange::Kind::Add, 0, {"asked", "filled"}}, "ann", 1000);
    ASSERT_TRUE(added) << added.error();
    EXPECT_EQ(added->entriesBefore, start);
    EXPECT_EQ(added->entriesAfter, *store->EntriesVersion());
    EXPECT_NE(added->entriesAfter, start);
    const std::int64_t first = store->Numbered()->front().id;
    const Expected<AppliedChange> edited =
        store->Apply({BankChange::Kind::Edit, first, {"q1", "a1 mended"}}, "bob", 1001);
    ASSERT_TRUE(edited) << edited.error();
    EXPECT_EQ(edited->id, first);
    EXPECT_EQ(edited->entriesBefore, added->entriesAfter);
    EXPECT_NE(edited->entriesAfter, edited->entriesBefore) << "an edit in place shows too";
    ASSERT_TRUE(store->Apply({BankChange::Kind::Dismiss, 0, {"other", ""}}, "bob", 1002));
    const std::string beforeRemoval = *store->EntriesVersion();
    const Expected<AppliedChange> removed =
        store->Apply({BankChange::Kind::Remove, added->id, {}}, "ann", 1003);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed->entriesBefore, beforeRemoval);
    EXPECT_EQ(removed->entriesAfter, *store->EntriesVersion());

    EXPECT_EQ(*store->Numbered(), (std::vector<NumberedEntry>{{first, {"q1", "a1 mended"}}}));
    const std::vector<MissRecord> misses = *store->Misses(1);
    ASSERT_EQ(misses.size(), 1U) << "the dismissed one is no longer listed";
    EXPECT_EQ(misses[0].question, "asked") << "its answer was removed again";

    const std::vector<AuditRecord> trail = *store->AuditTrail(0, 10);
    ASSERT_EQ(trail.size(), 4U);
    const std::vector<AuditRecord> expected = {
        {trail[0].id, 1003, "ann", "remove", added->id, {}, {"asked", "filled"}},
        {trail[1].id, 1002, "bob", "dismiss", 0, {"other", ""}, {}},
        {trail[2].id, 1001, "bob", "edit", first, {"q1", "a1 mended"}, {"q1", "a1"}},
        {trail[3].id, 1000, "ann", "add", added->id, {"asked", "filled"}, {}},
    };
    EXPECT_EQ(trail, expected);
    EXPECT_EQ(*store->AuditTrail(trail[1].id, 2),
              (std::vector<AuditRecord>{expected[2], expected[3]}))
        << "the page after the second line";

    const std::string before = *store->EntriesVersion();
    struct Refused {
        BankChange change;
        std::string reason;
    };
    const Refused refused[] = {
        {{BankChange::Kind::Edit, 999, {"q", "a"}}, "has no entry 999"},
        {{BankChange::Kind::Remove, added->id, {}}, "has no entry " + std::to_string(added->id)},
        {{BankChange::Kind::Dismiss, 0, {"never asked", ""}}, "has no such unanswered question"},
    };
    for (const Refused& r : refused) {
        const Expected<AppliedChange> done = store->Apply(r.change, "ann", 2000);
        ASSERT_FALSE(done);
        EXPECT_NE(done.error().find(r.reason), std::string::npos) << done.error();
    }
    EXPECT_EQ(store->AuditTrail(0, 10)->size(), 4U);
    EXPECT_EQ(*store->EntriesVersion(), before);
}

TEST_P(BankStoreTest, AnImportReplacesAndAddsInOneTransaction) {
    std::unique_ptr<BankStore> store = Open(BankAccess::Create);
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->Add({{"q1", "old"}, {"q2", "a2"}, {"q1", "older"}}));
    ASSERT_TRUE(
        store->Import({"q1"}, {{"q1", "new"}, {"q3", "a3"}}, "ann", 50, {"bank.csv", "2 rows"}));
    std::vector<BankEntry> now;
    const std::vector<NumberedEntry> numbered = *store->Numbered();
    for (const NumberedEntry& entry : numbered) {
        now.push_back(entry.entry);
    }
    EXPECT_EQ(now, (std::vector<BankEntry>{{"q2", "a2"}, {"q1", "new"}, {"q3", "a3"}}));
    const std::vector<AuditRecord> trail = *store->AuditTrail(0, 5);
    ASSERT_EQ(trail.size(), 1U);
    EXPECT_EQ(trail[0].action, "import");
    EXPECT_EQ(trail[0].now, (BankEntry{"bank.csv", "2 rows"}));
    // A store that may not write refuses it whole.
    std::unique_ptr<BankStore> reader = Open(BankAccess::ReadOnly);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->Import({"q2"}, {{"q4", "a4"}}, "ann", 51, {"x", "y"}));
    EXPECT_EQ(store->Numbered()->size(), 3U);
}

TEST_P(BankStoreTest, OperatorsKeepOnlyTheirHash) {
    std::unique_ptr<BankStore> store = Open(BankAccess::Create);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(*store->OperatorPasswordHash("ann"), std::nullopt);
    ASSERT_TRUE(store->SetOperator("ann", "$argon2id$first"));
    ASSERT_TRUE(store->SetOperator("ann", "$argon2id$second"));
    ASSERT_TRUE(store->SetOperator("bob", "$argon2id$bob"));
    EXPECT_EQ(*store->OperatorPasswordHash("ann"), "$argon2id$second");
    EXPECT_EQ(*store->OperatorPasswordHash("ANN"), std::nullopt);
    std::unique_ptr<BankStore> reader = Open(BankAccess::ReadOnly);
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->SetOperator("eve", "x"));
    EXPECT_FALSE(reader->Apply({BankChange::Kind::Add, 0, {"q", "a"}}, "eve", 1));
}

TEST_P(BankStoreTest, AnotherProgramsDatabaseAndANewerSchemaAreRefused) {
    Execute("CREATE TABLE people (name text)");
    for (const BankAccess access : {BankAccess::Create, BankAccess::ReadWrite}) {
        const Expected<std::unique_ptr<BankStore>> foreign = OpenBankStore(location_, access);
        ASSERT_FALSE(foreign);
        EXPECT_NE(foreign.error().find(" is not a question bank"), std::string::npos)
            << foreign.error();
    }
    Execute("DROP TABLE people");
    ASSERT_NE(Open(BankAccess::Create), nullptr);
    Execute(Postgres() ? "UPDATE quorvane_schema SET version = 99" : "PRAGMA user_version = 99");
    for (const BankAccess access :
         {BankAccess::ReadOnly, BankAccess::ReadWrite, BankAccess::Create}) {
        const Expected<std::unique_ptr<BankStore>> newer = OpenBankStore(location_, access);
        ASSERT_FALSE(newer);
        EXPECT_NE(newer.error().find(" was made by a newer release (its schema is 99, this "
                                     "release knows up to 2)"),
                  std::string::npos)
            << newer.error();
    }
}

// A service's connections, lost, are opened again at the address the
// service was given, not at the one a store shows: a change made meanwhile is
// served and the usage recorded since is written.
TEST_P(BankStoreTest, LostConnectionsAreOpenedAgainAtTheAddressGiven) {
    ASSERT_NE(Open(BankAccess::Create), nullptr);
    ASSERT_TRUE(Open(BankAccess::ReadWrite)->Add({{"q1", "a1"}}));
    Expected<ServedBank> served = ReadServedBank(SocketAddress());
    ASSERT_TRUE(served) << served.error();
    LiveBank bank(std::make_shared<const AnswerIndex>(served->entries));
    UsageLogOptions writeOnFlush;
    writeOnFlush.interval = std::chrono::hours(1);
    Expected<std::unique_ptr<UsageLog>> usage = UsageLog::Open(SocketAddress(), writeOnFlush);
    ASSERT_TRUE(usage) << usage.error();
    BankReloader reloader(std::move(*served), std::nullopt, bank, 20ms);
    ASSERT_TRUE(WaitFor([&] { return bank.Current()->QuestionCount() == 1; }, 5s));

    CutConnections();
    std::this_thread::sleep_for(100ms);  // a few checks meet the lost connection
    ASSERT_TRUE(Open(BankAccess::ReadWrite)->Add({{"q2", "a2"}}));
    EXPECT_TRUE(WaitFor([&] { return bank.Current()->QuestionCount() == 2; }, 5s))
        << "the change made meanwhile is served";
    (*usage)->Record(bank.Current()->Answer("1\r\nunknown\r\n"));
    // The first write may be the one that finds the connection lost.
    EXPECT_TRUE(WaitFor([&] { return (*usage)->Flush().has_value(); }, 5s));
    EXPECT_EQ(Open(BankAccess::ReadOnly)->Misses(1)->size(), 1U);
}

// The password never shows: not in the location, not in a reason, whether
// the address is malformed, unreachable or names no database.
TEST(PostgresBankStore, APasswordNeverShows) {
    const std::string cluster = ClusterUri();
    const std::string unreachable = "postgresql://someone:s3cret-pw@127.0.0.1:1/bank";
    std::vector<std::string> locations = {unreachable, "postgresql://u:s3cret-pw@[::1/bank",
                                          "postgresql://127.0.0.1:1/bank?password=s3cret-pw"};
    if (!cluster.empty()) {
        const std::string withPassword =
            cluster.substr(0, cluster.find('@')) + ":s3cret-pw" + cluster.substr(cluster.find('@'));
        locations.push_back(withPassword + "/no_such_database");
    }
    for (const std::string& location : locations) {
        const Expected<std::unique_ptr<BankStore>> store =
            OpenBankStore(location, BankAccess::ReadOnly);
        ASSERT_FALSE(store) << location;
        EXPECT_EQ(store.error().find("s3cret-pw"), std::string::npos) << store.error();
        EXPECT_EQ(store.error().find('\n'), std::string::npos) << store.error();
    }
    EXPECT_TRUE(MalformedDatabaseUri("postgresql://u:s3cret-pw@[::1/bank"));
    EXPECT_FALSE(MalformedDatabaseUri(unreachable));
}

}  // namespace
}  // namespace quorvane::services
