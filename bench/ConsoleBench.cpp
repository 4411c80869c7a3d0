// The operator's console against its speed goals, on a SQLite bank of
// 100 000 entries with a year of daily use: the overview's page (90 days),
// a search of the bank (words of a question, a near question, words of no
// entry), the first search after another program's change, which rebuilds
// the console's view of the bank, and after the console's own, which its
// view follows; an import. Times Console::Handle, the whole page, without
// the socket.
//   quorvane_console_bench [--entries N] [--requests N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "BankStore.h"
#include "Console.h"
#include "MachineCount.h"
#include "Passwords.h"
#include "WebText.h"
#include "text/GbkCodec.h"

using namespace quorvane::services;
using Clock = std::chrono::steady_clock;

namespace {

double Milliseconds(Clock::duration elapsed) {
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// Takes the times by value, so sorting leaves the caller's list as it was. A percentile is the
// sorted value at p * (n - 1), rounded down: of 200 times, p50 is index 99 and p99 index 197; of
// 20, p99 is index 18. The list must not be empty, or n - 1 would wrap round.
void Report(const std::string& what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const auto at = [&times](double p) {
        return times[static_cast<std::size_t>(p * static_cast<double>(times.size() - 1))];
    };
    std::printf("%-44s p50 %7.2f ms   p99 %7.2f ms   (%zu)\n", what.c_str(), at(0.5), at(0.99),
                times.size());
}

}  // namespace

int main(int argc, char** argv) {
    int entries = 100000;
    int requests = 200;
    constexpr const char* kUsage =
        "usage: quorvane_console_bench [--entries N] [--requests N]\n"
        "  --entries N    bank entries (100000)\n"
        "  --requests N   pages timed per figure (200; a tenth of them after changes)\n";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::cout << kUsage;
            return 0;
        }
        const bool known = option == "--entries" || option == "--requests";
        // An unknown option, a missing number and text that is no number all become 0 and fail the
        // one check below. The minimum of 10 also keeps requests / 10 at 1 or more, so Report
        // never gets an empty list.
        const int value = known && i + 1 < argc ? std::atoi(argv[++i]) : 0;
        if (value < 10) {
            std::cerr << "quorvane_console_bench: " << option
                      << (known ? " needs a number of 10 or more\n" : ": unknown option\n")
                      << kUsage;
            return 2;
        }
        (option == "--entries" ? entries : requests) = value;
    }
    // The random suffix keeps runs side by side out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quorvane-console-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    int status = 0;
    {
        // The store and the console live inside this block, so both are destroyed, and the
        // database with them, before the folder is removed below.
        auto opened = OpenBankStore((folder / "bank.sqlite").string(), BankAccess::Create);
        if (!opened) {
            std::cerr << opened.error() << "\n";
            return 1;
        }
        BankStore& store = **opened;
        std::vector<BankEntry> bank;
        // A fixed seed: the same options give the same bank and, further down, the same searches
        // on each run.
        std::mt19937 random(7);
        const char* topics[] = {"发货", "退款", "评价", "商品标题",
                                "广告", "售后", "违规", "保证金"};
        for (int i = 0; i < entries; ++i) {
            // The running number makes each question distinct, while the eight topics and the
            // shared wording give the searches below words that occur in many entries.
            const std::string question = "第" + std::to_string(i) + "题：关于" +
                                         topics[random() % 8] + "的规则，卖家应当如何处理" +
                                         std::to_string(random() % 1000) + "号情形？";
            bank.push_back({quorvane::text::Utf8ToGbk(question),
                            quorvane::text::Utf8ToGbk("A、按规则处理" + std::to_string(i))});
        }
        store.Add(bank);
        // The console's clock is fixed at this moment too, so its 90 days end on the newest day
        // recorded here, whatever the real date is.
        const std::int64_t now = 1'800'000'000;
        UsageBatch year;
        for (int day = 0; day < 365; ++day) {
            char date[16];
            // Counts back from `now` a day at a time, dated in UTC.
            const std::time_t time = now - static_cast<std::int64_t>(day) * 86400;
            std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&time));
            MachineCount machines;
            machines.Add(std::to_string(day));
            // The three figures after 100000 add up to it, as 80000 + 9000 + 11000.
            year.days[date] = {1000 + day, 100000, 80000, 9000, 11000, machines.Bytes()};
        }
        store.Record(year);
        // The sign-in form below must send this same name and password; the plus sign there is the
        // form encoding of the space.
        store.SetOperator("bench", *admin::HashPassword("bench password"));

        admin::Console console(store, {false, [now] { return now; }, "/* chart */"});
        // A page's hidden field, as a browser reads it off the form.
        const auto hidden = [](const std::string& page, const std::string& name) {
            std::smatch found;
            // Expects the value right after the name, in lowercase hex. When the page has no such
            // field the match is empty and so is the result. The text is copied out, so a page
            // that is a temporary may go afterwards.
            std::regex_search(page, found,
                              std::regex("name=\"" + name + "\" value=\"([0-9a-f]+)\""));
            return found[1].str();
        };
        // Signed in as a browser would be.
        admin::ConsoleRequest request{"GET", "/login", "", "", "", "127.0.0.1"};
        const std::string formToken = hidden(console.Handle(request).body, "form");
        // The token from the sign-in page goes back twice, as the cookie and as the form field.
        request = {"POST",
                   "/login",
                   "quorvane_signin=" + formToken,
                   "application/x-www-form-urlencoded",
                   "form=" + formToken + "&name=bench&password=bench+password",
                   "127.0.0.1"};
        const admin::ConsoleResponse signedIn = console.Handle(request);
        std::string cookie;
        // Keeps name=value up to the first semicolon, since a browser does not send a cookie's
        // attributes back. If sign-in fails, the cookie stays empty and the pages are asked for
        // without a session.
        for (const auto& [name, value] : signedIn.headers) {
            if (name == "Set-Cookie" && value.rfind("quorvane_session=", 0) == 0) {
                cookie = value.substr(0, value.find(';'));
            }
        }
        // Returns the milliseconds Handle took; the clock stops before the status is looked at. An
        // unexpected status is reported and makes the exit code 1, but the run goes on and the
        // time still counts.
        const auto get = [&](const std::string& target, int expected = 200) {
            const auto start = Clock::now();
            const admin::ConsoleResponse response =
                console.Handle({"GET", target, cookie, "", "", "127.0.0.1"});
            const double elapsed = Milliseconds(Clock::now() - start);
            if (response.status != expected) {
                std::cerr << target << ": status " << response.status << "\n";
                status = 1;
            }
            return elapsed;
        };

        std::vector<double> times;
        for (int i = 0; i < requests; ++i) {
            times.push_back(get("/?days=90"));
        }
        Report("overview, 90 of 365 days", times);
        // Timed alone and kept out of the percentiles: the searches after it find the view already
        // built.
        std::printf("%-44s %7.2f ms\n", "first search (builds the view of the bank)",
                    get("/bank?q=" + admin::UrlEncode("退款")));
        times.clear();
        for (int i = 0; i < requests; ++i) {
            // The four kinds of search take turns, so 200 requests make 50 of each. The words are
            // put together and encoded before get starts its clock.
            const std::string words[] = {
                "第" + std::to_string(random() % static_cast<unsigned>(entries)) + "题",
                "保证金 的规则", "没有这样的词语", "卖家应当如何处理"};
            times.push_back(get("/bank?q=" + admin::UrlEncode(words[i % 4])));
        }
        Report("search of " + std::to_string(entries) + " entries", times);
        times.clear();
        for (int i = 0; i < requests / 10; ++i) {
            // Goes straight to the store, past the console, which is how another program's change
            // looks to it. Applying it is not timed; the search that follows is.
            const BankChange change{BankChange::Kind::Add, 0, {"q" + std::to_string(i), "a"}};
            store.Apply(change, "bench", now);
            times.push_back(get("/bank?q=" + admin::UrlEncode("卖家")));
        }
        Report("search after another program's change", times);
        // The console's own change, through its form: its view follows.
        const std::string formCsrf =
            hidden(console.Handle({"GET", "/bank", cookie, "", "", "127.0.0.1"}).body, "csrf");
        times.clear();
        std::vector<double> changes;
        // Each round gives two figures, the addition itself and the search right after it.
        for (int i = 0; i < requests / 10; ++i) {
            const auto start = Clock::now();
            const admin::ConsoleResponse added = console.Handle(
                {"POST", "/bank/add", cookie, "application/x-www-form-urlencoded",
                 "csrf=" + formCsrf + "&question=" +
                     admin::UrlEncode("控制台加的第" + std::to_string(i) + "题") + "&answer=a",
                 "127.0.0.1"});
            changes.push_back(Milliseconds(Clock::now() - start));
            // A successful addition answers with a redirect, so 303 is expected here and not 200.
            if (added.status != 303) {
                std::cerr << "/bank/add: status " << added.status << "\n";
                status = 1;
            }
            times.push_back(get("/bank?q=" + admin::UrlEncode("卖家")));
        }
        Report("an addition through the console", changes);
        Report("search after the console's own change", times);

        // An import of as many new rows as the bank holds: preview, then apply.
        std::string file;
        // One row per line, question and answer parted by a tab. The wording differs from that of
        // the bank's questions, so no row repeats an entry from above. The text stays UTF-8, where
        // the bank was converted to GBK.
        for (int i = 0; i < entries; ++i) {
            file += "导入的第" + std::to_string(i) + "道题目，卖家应当如何处理？\t答案" +
                    std::to_string(i) + "\n";
        }
        const std::string csrf =
            hidden(console.Handle({"GET", "/import", cookie, "", "", "127.0.0.1"}).body, "csrf");
        // The form a browser would send for an upload, written by hand. The boundary b must match
        // the one in the content type below, each part needs the blank line between its headers
        // and its content, and the closing boundary ends in two more dashes.
        const std::string body = "--b\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\n" +
                                 csrf +
                                 "\r\n--b\r\nContent-Disposition: form-data; name=\"file\"; "
                                 "filename=\"bank.tsv\"\r\n\r\n" +
                                 file + "\r\n--b--\r\n";
        auto start = Clock::now();
        const admin::ConsoleResponse preview = console.Handle(
            {"POST", "/import", cookie, "multipart/form-data; boundary=b", body, "127.0.0.1"});
        const double previewed = Milliseconds(Clock::now() - start);
        start = Clock::now();
        // Preview has to come first: its page carries the hidden value that tells this request
        // which import to apply.
        const admin::ConsoleResponse applied = console.Handle(
            {"POST", "/import/apply", cookie, "application/x-www-form-urlencoded",
             "csrf=" + csrf + "&import=" + hidden(preview.body, "import"), "127.0.0.1"});
        const double applying = Milliseconds(Clock::now() - start);
        if (preview.status != 200 || applied.status != 303) {
            std::cerr << "import: status " << preview.status << ", " << applied.status << "\n";
            status = 1;
        }
        // The size is that of the rows alone, without the form around them, in millions of bytes.
        std::printf("%-44s %7.0f ms preview + %.0f ms apply (%.1f MB)\n",
                    ("import of " + std::to_string(entries) + " rows").c_str(), previewed, applying,
                    static_cast<double>(file.size()) / 1e6);
    }
    std::filesystem::remove_all(folder);
    // 1 when a checked page, addition or import step answered with an unexpected status, even
    // though the figures were printed.
    return status;
}
