// The console's pages and forms, driven as a browser drives them (cookies
// kept, forms posted with the tokens the pages hold) on a SQLite bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "BankStore.h"
#include "Console.h"
#include "MachineCount.h"
#include "Passwords.h"
#include "WebText.h"
#include "support/Gbk.h"
#include "support/Hex.h"
#include "support/ScratchDir.h"

namespace quorvane::services::admin {
namespace {

using test::G;

// Gives the first header of exactly this name, case included, or an empty string. Of several
// Set-Cookie headers only the first is seen.
std::string Header(const ConsoleResponse& response, const std::string& name) {
    for (const auto& [key, value] : response.headers) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// The value of a page's hidden field `name`.
std::string Token(const std::string& page, const std::string& name) {
    std::smatch match;
    // Expects the value attribute right after the name and made of lowercase hex digits only. A
    // page whose field is written otherwise yields an empty token, and the post that uses it is
    // then refused.
    const std::regex hidden("name=\"" + name + "\" value=\"([0-9a-f]+)\"");
    return std::regex_search(page, match, hidden) ? match[1].str() : std::string();
}

// A browser's part: keeps the cookies the console sets, and reads the
// hidden form tokens off the pages it got.
class Visitor {
  public:
    Visitor(Console& console, std::string address = "192.0.2.1")
        : console_(console), address_(std::move(address)) {}

    ConsoleResponse Get(const std::string& target) { return Send("GET", target, ""); }
    ConsoleResponse Post(const std::string& target, const std::string& form) {
        return Send("POST", target, form);
    }
    // Posts with the form token of the last page read, as a page's form does.
    ConsoleResponse Submit(const std::string& target, const std::string& fields) {
        // Before any page with a token was read, `csrf_` is empty and so is the field sent.
        return Post(target, "csrf=" + csrf_ + "&" + fields);
    }
    ConsoleResponse SignIn(const std::string& name, const std::string& password) {
        // The form page is fetched anew for each attempt, because the post needs both the token in
        // its hidden field and the cookie that came with it.
        const ConsoleResponse form = Get("/login");
        return Post("/login", "form=" + Token(form.body, "form") + "&name=" + UrlEncode(name) +
                                  "&password=" + UrlEncode(password));
    }
    // Tells only that the browser still holds the cookie. A session that ended by idling may leave
    // it here, so tests of that ask for a page instead.
    bool SignedIn() const { return cookies_.count("quorvane_session") != 0; }

    ConsoleResponse Send(const std::string& method, const std::string& target,
                         const std::string& body) {
        // The third field, the cookies, stays empty here; the other overload fills it in.
        return Send({method, target, "", "application/x-www-form-urlencoded", body, address_});
    }
    // Sends a request made by hand, with the visitor's cookies.
    ConsoleResponse Send(ConsoleRequest request) {
        // The request is taken by value, so adding cookies leaves the caller's copy alone. Each
        // one is written as "name=value; ", the last included.
        for (const auto& [name, value] : cookies_) {
            request.cookie += name + "=" + value + "; ";
        }
        ConsoleResponse response = console_.Handle(request);
        for (const auto& [name, value] : response.headers) {
            if (name != "Set-Cookie") {
                continue;
            }
            // From "quorvane_session=abc; HttpOnly" this keeps "quorvane_session=abc", which
            // splits at its first equals sign into the name and "abc". The attributes are not
            // acted on.
            const std::string pair = value.substr(0, value.find(';'));
            const std::string key = pair.substr(0, pair.find('='));
            const std::string content = pair.substr(pair.find('=') + 1);
            // An empty value is taken as the console clearing the cookie. Other ways of expiring
            // one, such as by date, are not followed.
            if (content.empty()) {
                cookies_.erase(key);
            } else {
                cookies_[key] = content;
            }
        }
        // A response without a token, such as a redirect, keeps the earlier one, so several posts
        // can follow a single page.
        if (const std::string token = Token(response.body, "csrf"); !token.empty()) {
            csrf_ = token;
        }
        return response;
    }

  private:
    Console& console_;
    std::string address_;
    std::map<std::string, std::string> cookies_;
    std::string csrf_;
};

// Gives each test a new bank file with one operator, "ann", and a console whose clock the test
// sets. Tests reach the bank through the console as a Visitor, and through `store_` to prepare
// data or check what was really written.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Expected<std::unique_ptr<BankStore>> opened =
            OpenBankStore((scratch_ / "bank.sqlite").string(), BankAccess::Create);
        ASSERT_TRUE(opened) << opened.error();
        store_ = std::move(*opened);
        ASSERT_TRUE(store_->SetOperator("ann", *HashPassword("correct horse")));
        // The clock reads `now_` at each call, so a test moves the console's time by adding to
        // `now_`, without waiting.
        console_ =
            std::make_unique<Console>(*store_, ConsoleOptions{false, [this] { return now_; }, ""});
    }

    // Reads the store and not the console's pages, so it shows what was written even if a page
    // were out of date. It must only be called where reading succeeds, since the result is not
    // checked.
    std::vector<BankEntry> Entries() const { return *store_->All(); }

    test::ScratchDir scratch_;
    std::unique_ptr<BankStore> store_;
    std::unique_ptr<Console> console_;
    // A fixed moment, 2027-01-15 08:00 UTC. The overview test writes its dates to match it, so
    // changing one means changing the other.
    std::int64_t now_ = 1'800'000'000;
};

TEST_F(ConsoleTest, SigningInTakesTheRightPasswordAndGivesAStrictCookie) {
    Visitor visitor(*console_);
    EXPECT_EQ(visitor.Get("/").status, 303) << "to the sign-in page";
    // A wrong password and an unknown name get the same status, so the status does not tell which
    // names exist.
    EXPECT_EQ(visitor.SignIn("ann", "wrong horse").status, 401);
    EXPECT_EQ(visitor.SignIn("nobody", "correct horse").status, 401);
    EXPECT_FALSE(visitor.SignedIn());

    const ConsoleResponse signedIn = visitor.SignIn("ann", "correct horse");
    EXPECT_EQ(signedIn.status, 303);
    const std::string cookie = Header(signedIn, "Set-Cookie");
    EXPECT_NE(cookie.find("quorvane_session="), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "not over plain HTTP";
    EXPECT_EQ(visitor.Get("/").status, 200);

    // A sign-in form posted without the token the form page set is refused
    // (another site's page cannot sign the browser in).
    Visitor other(*console_);
    // The plus sign decodes to a space, so name and password are right and only the form token is
    // at fault. This visitor never loaded the form page and has no cookie for it either.
    EXPECT_EQ(other.Post("/login", "form=00&name=ann&password=correct+horse").status, 403);
    EXPECT_FALSE(other.SignedIn());

    // A sign-in page loaded twice (two tabs; a browser following a
    // redirect of its icon request) keeps the first one's form valid.
    Visitor twice(*console_);
    const ConsoleResponse first = twice.Get("/login");
    twice.Get("/login");
    EXPECT_EQ(twice.Get("/favicon.ico").status, 404) << "not a redirect to sign in";
    // Uses the token of the first page although a second load and the icon request came after it;
    // the cookie kept by the visitor must still agree with it.
    EXPECT_EQ(twice
                  .Post("/login",
                        "form=" + Token(first.body, "form") + "&name=ann&password=correct+horse")
                  .status,
              303);

    // Signed out, the session is gone.
    visitor.Get("/");
    EXPECT_EQ(visitor.Submit("/logout", "").status, 303);
    // The redirect to the sign-in page shows that the session no longer counts.
    EXPECT_EQ(visitor.Get("/").status, 303);
}

TEST_F(ConsoleTest, FailedSignInsAreLimitedPerNameAndPerAddress) {
    Visitor guesser(*console_, "198.51.100.7");
    // These attempts use up the allowance of the name "ann", and each of them is still answered as
    // a plain failure.
    for (int i = 0; i < LoginThrottle::kPerName; ++i) {
        EXPECT_EQ(guesser.SignIn("ann", "guess " + std::to_string(i)).status, 401);
    }
    // Now even the right password, from anywhere, waits.
    Visitor owner(*console_, "192.0.2.9");
    const ConsoleResponse refused = owner.SignIn("ann", "correct horse");
    EXPECT_EQ(refused.status, 429);
    EXPECT_NE(refused.body.find("try again in 15 minutes"), std::string::npos);
    // Time moves by exactly one window. All failures were at the same moment, so this also fixes
    // the boundary: a failure that is a full window old no longer counts.
    now_ += LoginThrottle::kWindowSeconds;
    EXPECT_EQ(owner.SignIn("ann", "correct horse").status, 303);

    // One address trying many names is stopped too.
    for (int i = 0; i < LoginThrottle::kPerAddress; ++i) {
        guesser.SignIn("user" + std::to_string(i), "guess");
    }
    EXPECT_EQ(guesser.SignIn("ann", "correct horse").status, 429);
}

TEST_F(ConsoleTest, SessionsEndWhenIdle) {
    Visitor visitor(*console_);
    ASSERT_EQ(visitor.SignIn("ann", "correct horse").status, 303);
    // One second short of the limit, the session still holds.
    now_ += SessionBook::kIdleSeconds - 1;
    EXPECT_EQ(visitor.Get("/bank").status, 200);
    // One second over the limit even when counted from the request just made, so the session has
    // ended whether or not that request renewed it.
    now_ += SessionBook::kIdleSeconds + 1;
    EXPECT_EQ(visitor.Get("/bank").status, 303);
}

TEST_F(ConsoleTest, EveryChangeNeedsTheSessionsFormToken) {
    Visitor visitor(*console_);
    ASSERT_EQ(visitor.SignIn("ann", "correct horse").status, 303);
    // This page gives the visitor the session's token, which only the Submit at the end sends
    // along.
    ASSERT_EQ(visitor.Get("/bank").status, 200);
    const std::string form = "question=Q&answer=A";
    EXPECT_EQ(visitor.Post("/bank/add", form).status, 403) << "no token";
    // Made of hex digits as a real token is, but not the one of this session.
    EXPECT_EQ(visitor.Post("/bank/add", "csrf=" + std::string(64, 'a') + "&" + form).status, 403);
    Visitor stranger(*console_);
    // A post without a session is refused outright, where a page request would be redirected to
    // sign in.
    EXPECT_EQ(stranger.Post("/bank/add", form).status, 403) << "not signed in";
    EXPECT_TRUE(Entries().empty());
    // The same form as in the refused posts; the token is the only difference, so it was the cause
    // of the refusals.
    EXPECT_EQ(visitor.Submit("/bank/add", form).status, 303);
    EXPECT_EQ(Entries(), (std::vector<BankEntry>{{"Q", "A"}}));
}

TEST_F(ConsoleTest, BankTextsShowAsTextAndEveryResponseCarriesThePolicy) {
    // The entries go straight into the store, so the test covers what the page does with any text
    // it finds there, whatever the console's own forms would accept. The second question starts
    // with a quote and a bracket, which would close an attribute if left as they are.
    ASSERT_TRUE(store_->Add(
        {{G("脚本题"), "<img src=x onerror=alert(1)>"}, {"\"><script>alert(2)</script>", "a&b"}}));
    Visitor visitor(*console_);
    ASSERT_EQ(visitor.SignIn("ann", "correct horse").status, 303);
    const ConsoleResponse page = visitor.Get("/bank");
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_EQ(page.body.find("<img"), std::string::npos);
    // Looks for a script tag without attributes, so one that names its source would not trip this
    // check.
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    EXPECT_NE(page.body.find("a&amp;b"), std::string::npos);
    // Searching for the script text puts it in the search box, escaped.
    const ConsoleResponse found = visitor.Get("/bank?q=" + UrlEncode("\"><script>"));
    EXPECT_EQ(found.body.find("<script>"), std::string::npos);
    EXPECT_NE(found.body.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
    // Covers a normal page, a search, a page not found and the sign-in page seen without a
    // session, so the policy cannot depend on the kind of response.
    for (const ConsoleResponse& response :
         {page, found, visitor.Get("/nowhere"), Visitor(*console_).Get("/login")}) {
        const std::string policy = Header(response, "Content-Security-Policy");
        EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
        EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
        EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
    }
}

TEST_F(ConsoleTest, SearchEditAndRemove) {
    std::vector<BankEntry> bank;
    // 120 numbered questions and one unlike them make 121 entries, so a search can match many but
    // not all.
    for (int i = 0; i < 120; ++i) {
        bank.push_back(
            {G("第" + std::to_string(i) + "题：卖家如何发货？"), "A" + std::to_string(i)});
    }
    bank.push_back({G("退款多久到账？"), G("B、三天")});
    ASSERT_TRUE(store_->Add(bank));
    Visitor visitor(*console_);
    ASSERT_EQ(visitor.SignIn("ann", "correct horse").status, 303);

    // Folded as near matches fold: the full-width colon and the spaces do not count.
    const ConsoleResponse some = visitor.Get("/bank?q=" + UrlEncode("题 : 卖家"));
    EXPECT_NE(some.body.find(">120 of 121 entries<"), std::string::npos);
    EXPECT_NE(some.body.find("rel=\"next\""), std::string::npos) << "50 a page";
    // At 50 a page the 120 matches fill pages 1 and 2 and leave 20 for page 3. That page holds the
    // last question, number 119, and has no link onwards.
    const ConsoleResponse last = visitor.Get("/bank?q=" + UrlEncode("题 : 卖家") + "&page=3");
    EXPECT_NE(last.body.find("第119题"), std::string::npos);
    EXPECT_EQ(last.body.find("rel=\"next\""), std::string::npos);
    // The words have one character more than the stored question, so they are not part of it and
    // only the search for similar questions can bring it up.
    const ConsoleResponse near = visitor.Get("/bank?q=" + UrlEncode("退款多久能到账"));
    EXPECT_NE(near.body.find("退款多久到账？"), std::string::npos) << "the similar question";

    // The entry added last, the one about refunds, is also the last of the numbered list.
    const std::int64_t id = store_->Numbered()->back().id;
    ASSERT_EQ(visitor.Get("/bank/edit?id=" + std::to_string(id)).status, 200);
    EXPECT_EQ(visitor
                  .Submit("/bank/edit", "id=" + std::to_string(id) +
                                            "&question=" + UrlEncode("退款多久到账？") +
                                            "&answer=" + UrlEncode("C、七天"))
                  .status,
              303);
    EXPECT_EQ(Entries().back(), (BankEntry{G("退款多久到账？"), G("C、七天")}));
    const ConsoleResponse confirm = visitor.Get("/bank/remove?id=" + std::to_string(id));
    EXPECT_NE(confirm.body.find("C、七天"), std::string::npos) << "what is to go is shown";
    EXPECT_EQ(Entries().size(), 121U) << "asking is not removing";
    EXPECT_EQ(visitor.Submit("/bank/remove", "id=" + std::to_string(id)).status, 303);
    EXPECT_EQ(Entries().size(), 120U);
    // The id is well formed but names nothing any more, which is a conflict (409) and not bad
    // input (400).
    EXPECT_EQ(visitor.Submit("/bank/remove", "id=" + std::to_string(id)).status, 409)
        << "already gone";

    // The newest record comes first. There are exactly two: neither the refused second removal nor
    // the entries added directly to the store left one.
    const std::vector<AuditRecord> trail = *store_->AuditTrail(0, 10);
    ASSERT_EQ(trail.size(), 2U);
    EXPECT_EQ(trail[0].action, "remove");
    EXPECT_EQ(trail[1].action, "edit");
    EXPECT_EQ(trail[1].byName, "ann");
    const ConsoleResponse audit = visitor.Get("/audit");
    // The entry was edited and then removed, so the old answer can only come from the audit
    // record.
    EXPECT_NE(audit.body.find("B、三天"), std::string::npos) << "the answer before the edit";
}

// The console brings its view of the bank up to date with its own changes
// instead of reading the bank again; a change another program made before
// one of the console's must still show.
TEST_F(ConsoleTest, SearchesShowEveryChangeWhoeverMadeIt) {
    ASSERT_TRUE(
        store_->Add({{G("卖家如何发货？"), G("三天内")}, {G("退款多久到账？"), G("B、三天")}}));
    Visitor visitor(*console_);
    ASSERT_EQ(visitor.SignIn("ann", "correct horse").status, 303);
    // Reads the number between the marker and the next space: from "120 of 121 entries" it takes
    // "120". The marker holds no space itself, so searching from its start is enough. A page
    // without it gives "no count", which fails the comparison legibly.
    const auto matches = [&](const std::string& words) {
        const std::string page = visitor.Get("/bank?q=" + UrlEncode(words)).body;
        const std::string before = "id=\"match-count\">";
        const std::size_t at = page.find(before);
        return at == std::string::npos
                   ? std::string("no count")
                   : page.substr(at + before.size(), page.find(' ', at) - at - before.size());
    };
    // Empty words match every entry. This search comes before any change, so the later counts are
    // about changes to a view already in use.
    ASSERT_EQ(matches(""), "2");

    const std::int64_t first = store_->Numbered()->front().id;
    EXPECT_EQ(visitor
                  .Submit("/bank/edit", "id=" + std::to_string(first) +
                                            "&question=" + UrlEncode("卖家如何发货？") +
                                            "&answer=" + UrlEncode("当天"))
                  .status,
              303);
    EXPECT_EQ(matches("当天"), "1") << "the console's own edit";
    EXPECT_EQ(visitor
                  .Submit("/bank/add",
                          "question=" + UrlEncode("新题目？") + "&answer=" + UrlEncode("新答案"))
                  .status,
              303);
    EXPECT_EQ(matches("新答案"), "1") << "the console's own addition";

    // Another program's addition, then the console's removal.
    Expected<std::unique_ptr<BankStore>> other =
        OpenBankStore((scratch_ / "bank.sqlite").string(), BankAccess::ReadWrite);
    ASSERT_TRUE(other) << other.error();
    ASSERT_TRUE((*other)->Add({{G("另一个程序加的题？"), G("另一个答案")}}));
    // No search comes between the foreign addition and this removal. A console that applied only
    // its own removal to its view would miss the other entry.
    EXPECT_EQ(visitor.Submit("/bank/remove", "id=" + std::to_string(first)).status, 303);
    EXPECT_EQ(matches("另一个答案"), "1");
    EXPECT_EQ(matches("当天"), "0");
    // Two at the start, one added by the console, one by the other program, one removed.
    EXPECT_EQ(matches(""), "3");
}

TEST_F(ConsoleTest, UnansweredQuestionsAreFilledInOrDismissed) {
    UsageBatch batch;
    // The counts 7 and 2 decide the order on the page, since the times are the same for both.
    batch.misses[G("新题？")] = {G("新题？"), 7, now_ - 100, now_ - 10, "", 0};
    batch.misses[G("垃圾")] = {G("垃圾"), 2, now_ - 100, now_ - 10, "", 0};
    ASSERT_TRUE(store_->Record(batch));
    Visitor visitor(*console_);
    ASSERT_EQ(visitor.SignIn("ann", "correct horse").status, 303);
    const ConsoleResponse page = visitor.Get("/unanswered");
    ASSERT_LT(page.body.find("新题？"), page.body.find("垃圾")) << "most asked first";

    // The question travels as the hex of its GBK bytes, so it names the recorded question exactly,
    // while the answer is sent as ordinary form text.
    EXPECT_EQ(visitor
                  .Submit("/unanswered/fill",
                          "question=" + test::ToHex(G("新题？")) + "&answer=" + UrlEncode("答案"))
                  .status,
              303);
    EXPECT_EQ(visitor.Submit("/unanswered/dismiss", "question=" + test::ToHex(G("垃圾"))).status,
              303);
    // Filling in makes an entry of the question and dismissing makes none; both take it off the
    // list of unanswered ones.
    EXPECT_EQ(Entries(), (std::vector<BankEntry>{{G("新题？"), G("答案")}}));
    EXPECT_TRUE(store_->Misses(1)->empty());
}

TEST_F(ConsoleTest, TheOverviewCarriesEachDaysNumbersAndTheHitRate) {
    // 2027-01-15 08:00 UTC; the window of 30 days ends today.
    const std::string today = "2027-01-15";
    UsageBatch batch;
    MachineCount two;
    two.Add("m1");
    two.Add("m2");
    // The numbers are requests, questions, exact, near and unanswered, then the machines seen. The
    // middle ones add up: 70 + 10 + 20 is 100, and below 40 + 0 + 10 is 50.
    batch.days["2027-01-14"] = {10, 100, 70, 10, 20, two.Bytes()};
    batch.days[today] = {5, 50, 40, 0, 10, MachineCount().Bytes()};
    // This is 75 days before today: outside the default window, so it must not affect the rate,
    // but inside the 90 days asked for later.
    batch.days["2026-11-01"] = {1, 1, 1, 0, 0, MachineCount().Bytes()};  // beyond 30 days
    ASSERT_TRUE(store_->Record(batch));
    ConsoleOptions options{false, [this] { return now_; }, "/* the chart library */"};
    // A second console on the same store, this one given a chart library; the fixture's own
    // console has none and serves for the comparison at the end.
    Console console(*store_, options);
    Visitor visitor(console);
    ASSERT_EQ(visitor.SignIn("ann", "correct horse").status, 303);
    const ConsoleResponse page = visitor.Get("/");
    EXPECT_NE(page.body.find("<strong id=\"hit-rate\">80.0%</strong>"), std::string::npos)
        << "(70 + 10 + 40) of 150";
    // The text is compared exactly, so the order of the keys and of the days counts. Days without
    // records are left out, not filled with zeros, and the two distinct machines come back as 2.
    EXPECT_NE(page.body.find("{\"days\":[\"2027-01-14\",\"2027-01-15\"],\"requests\":[10,5],"
                             "\"questions\":[100,50],\"exact\":[70,40],\"near\":[10,0],"
                             "\"unanswered\":[20,10],\"machines\":[2,0]}"),
              std::string::npos)
        << page.body;
    EXPECT_EQ(visitor.Get("/static/chart.js").body, "/* the chart library */");
    const ConsoleResponse longer = visitor.Get("/?days=90");
    EXPECT_NE(longer.body.find("2026-11-01"), std::string::npos);
    // Without the library the page says so and still has its table.
    Visitor plain(*console_);
    ASSERT_EQ(plain.SignIn("ann", "correct horse").status, 303);
    const ConsoleResponse tableOnly = plain.Get("/");
    EXPECT_NE(tableOnly.body.find("No chart"), std::string::npos);
    EXPECT_NE(tableOnly.body.find("<td>2027-01-14</td><td>10</td>"), std::string::npos);
    EXPECT_EQ(plain.Get("/static/chart.js").status, 404);
}

TEST_F(ConsoleTest, TheBankExportsAsTsvAndCsv) {
    ASSERT_TRUE(store_->Add({{G("问题一？"), G("答案\"甲\"，乙")}, {"q2", "a,2"}}));
    Visitor visitor(*console_);
    ASSERT_EQ(visitor.SignIn("ann", "correct horse").status, 303);
    const ConsoleResponse tsv = visitor.Get("/export?format=tsv");
    // The bank holds GBK, but the export is UTF-8. The body is compared whole: no heading line, no
    // quoting, and a line feed after each row.
    EXPECT_EQ(tsv.body, "问题一？\t答案\"甲\"，乙\nq2\ta,2\n");
    EXPECT_NE(Header(tsv, "Content-Disposition").find("attachment; filename=\"bank-"),
              std::string::npos);
    // Unlike the TSV this has a heading line, quotes every field, doubles the quotes inside a
    // field and ends its rows with CR LF.
    EXPECT_EQ(
        visitor.Get("/export?format=csv").body,
        "\"question\",\"answer\"\r\n\"问题一？\",\"答案\"\"甲\"\"，乙\"\r\n\"q2\",\"a,2\"\r\n");
    EXPECT_EQ(visitor.Get("/export?format=xls").status, 400);
    EXPECT_EQ(Visitor(*console_).Get("/export?format=tsv").status, 303) << "signed in only";
}

TEST_F(ConsoleTest, AnImportIsPreviewedThenAppliedWhole) {
    ASSERT_TRUE(store_->Add({{G("旧题？"), G("旧答案")}, {G("同题？"), G("同答案")}}));
    Visitor visitor(*console_);
    ASSERT_EQ(visitor.SignIn("ann", "correct horse").status, 303);
    // Builds the upload by hand, since Submit can only send a plain form. The token travels as a
    // part of its own. The line break before the closing boundary belongs to the boundary, so the
    // file arrives just as given.
    const auto upload = [&](const std::string& csrf, const std::string& file) {
        const std::string body =
            "--b0undary\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\n" + csrf +
            "\r\n--b0undary\r\nContent-Disposition: form-data; name=\"file\"; "
            "filename=\"bank.csv\"\r\nContent-Type: text/csv\r\n\r\n" +
            file + "\r\n--b0undary--\r\n";
        return visitor.Send(ConsoleRequest{
            "POST", "/import", "", "multipart/form-data; boundary=b0undary", body, "192.0.2.1"});
    };
    const std::string file = G("旧题？,新答案\r\n同题？,同答案\r\n新题？,答案\r\n坏 行,答案\r\n");
    const std::string token = Token(visitor.Get("/import").body, "csrf");
    EXPECT_EQ(upload("0000", file).status, 403) << "a stale token";
    const ConsoleResponse preview = upload(token, file);
    ASSERT_EQ(preview.status, 200) << preview.body;
    EXPECT_NE(preview.body.find("<strong>1</strong> new entries"), std::string::npos);
    EXPECT_NE(preview.body.find("<strong>1</strong> questions whose answers change"),
              std::string::npos);
    EXPECT_NE(preview.body.find("<strong>1</strong> rows the bank already has"), std::string::npos);
    EXPECT_NE(preview.body.find("<tr><td>4</td><td>the question holds spaces"), std::string::npos)
        << "the bad line named with its number and reason";
    EXPECT_EQ(Entries().size(), 2U) << "a preview changes nothing";

    // The preview page names the waiting import in a hidden field, and applying it sends back that
    // name, not the file.
    const std::string pending = Token(preview.body, "import");
    EXPECT_EQ(visitor.Submit("/import/apply", "import=" + pending).status, 303);
    // Sorted by question before comparing, so the test does not depend on where a changed entry
    // ends up in the bank.
    const auto byQuestion = [](std::vector<BankEntry> entries) {
        std::sort(entries.begin(), entries.end(),
                  [](const BankEntry& a, const BankEntry& b) { return a.question < b.question; });
        return entries;
    };
    EXPECT_EQ(byQuestion(Entries()), byQuestion({{G("旧题？"), G("新答案")},
                                                 {G("同题？"), G("同答案")},
                                                 {G("新题？"), G("答案")}}));
    EXPECT_EQ(store_->AuditTrail(0, 1)->front().action, "import");
    // The session and its token are still good; it is the import that no longer waits.
    EXPECT_EQ(visitor.Submit("/import/apply", "import=" + pending).status, 409)
        << "applied once only";
}

TEST_F(ConsoleTest, BadInputIsRefusedAndChangesNothing) {
    Visitor visitor(*console_);
    ASSERT_EQ(visitor.SignIn("ann", "correct horse").status, 303);
    // Reads a page for its form token; without one the posts below would be refused for the
    // missing token and never reach the checks meant here.
    visitor.Get("/bank");
    struct Case {
        std::string target;
        std::string fields;
        int status;
    };
    // Input that cannot be read or stored gives 400; well-formed input that names nothing in the
    // bank gives 409; an unknown action gives 404. So "abc", an odd number of hex digits, is 400,
    // while "00" is one valid byte but no recorded question, hence 409.
    const Case cases[] = {
        {"/bank/add", "question=&answer=A", 400},
        {"/bank/add", "question=" + UrlEncode("😀") + "&answer=A", 400},  // GBK lacks it
        {"/bank/add", "question=Q&answer=" + std::string(9000, 'a'), 400},
        {"/bank/add", "question=%zz&answer=A", 400},
        {"/bank/edit", "id=x&question=Q&answer=A", 400},
        {"/bank/edit", "id=999&question=Q&answer=A", 409},
        {"/unanswered/dismiss", "question=abc", 400},
        {"/unanswered/dismiss", "question=00", 409},
        {"/bank/drop", "", 404},
    };
    for (const Case& c : cases) {
        const ConsoleResponse response = visitor.Submit(c.target, c.fields);
        EXPECT_EQ(response.status, c.status) << c.target << " " << c.fields.substr(0, 40);
        EXPECT_NE(response.body.find("Nothing was changed"), std::string::npos) << c.target;
    }
    EXPECT_EQ(visitor.Get("/no/such/page").status, 404);
    EXPECT_TRUE(Entries().empty());
    // Refused changes leave no audit record either.
    EXPECT_TRUE(store_->AuditTrail(0, 10)->empty());
}

TEST(WebText, FormsAndCookiesAreRead) {
    // Of a repeated name the first value stays, the empty piece between two ampersands is skipped,
    // and a name without an equals sign gets an empty value.
    EXPECT_EQ(*ParseForm("a=1&b=%E4%B8%80+x&a=2&&c"),
              (std::map<std::string, std::string>{{"a", "1"}, {"b", "一 x"}, {"c", ""}}));
    // An escape that is cut short or not hex fails the whole form; it is not passed on as literal
    // text.
    EXPECT_FALSE(ParseForm("a=%4"));
    EXPECT_FALSE(ParseForm("a=%"));
    EXPECT_FALSE(ParseForm("a=%g0"));
    EXPECT_EQ(CookieValue("x=1; quorvane_session=abc; y=2", "quorvane_session"), "abc");
    // The name must match as a whole; a cookie whose name merely begins with it is not taken.
    EXPECT_EQ(CookieValue("quorvane_session_old=abc", "quorvane_session"), "");
    EXPECT_EQ(HtmlEscape("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    // A space becomes %20 here, not a plus sign, and a slash is escaped too, so the result can
    // stand as a single value in a query or a form.
    EXPECT_EQ(UrlEncode("a b/一"), "a%20b%2F%E4%B8%80");
}

}  // namespace
}  // namespace quorvane::services::admin
