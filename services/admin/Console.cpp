/*
 * Answers the console's HTTP requests with pages built as strings. Handle splits the address and
 * adds the security headers to what Route returns; Route reads the form, finds the session, checks
 * its token and picks a page or a change. Searches go through View, which keeps a BankView with
 * the version it was built from; Change writes to the store, and Follow then moves that copy along
 * or drops it. An import takes two requests: PreviewImport leaves a plan in pendingImports_ and
 * ApplyImport spends it. The bank's text is GBK and the pages are UTF-8, so text is converted
 * where it crosses over.
 */
#include "Console.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <sstream>

#include "BankTsv.h"
#include "ConsoleAssets.h"
#include "MachineCount.h"
#include "Passwords.h"
#include "WebText.h"
#include "text/GbkCodec.h"

namespace quorvane::services::admin {
namespace {

using Fields = std::map<std::string, std::string>;

constexpr const char* kSessionCookie = "quorvane_session";
// The sign-in form's token, also set as a cookie: a form posted from another
// site cannot know it, so nobody is signed in to an account not their own.
constexpr const char* kSignInCookie = "quorvane_signin";
constexpr std::size_t kPageSize = 50;
// Counted on the UTF-8 text as posted, before it is converted to GBK.
constexpr std::size_t kMaxTextBytes = 8 * 1024;

// A field that is absent and one that is empty look the same to the caller: both give an empty
// string.
std::string Field(const Fields& fields, const std::string& name) {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

// The whole text must be one decimal number: "12a", " 12", "+12", an empty text and a value beyond
// 64 bits all give nullopt. "-5" is accepted, so callers limit the range themselves or look the
// number up.
std::optional<std::int64_t> Number(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // The cast matters because char may be signed: the byte 0xC4 would be negative, and
        // shifting it would index outside the digits. As unsigned it gives 12 and 4, hence "c4".
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return hex;
}

// Undoes Hex for the questions carried in hidden fields. An empty text gives an empty string, not
// nullopt, so callers must test for that as well.
std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        // Both characters must be consumed: "4g" stops after the 4 and is refused rather than read
        // as 4.
        if (error != std::errc() || end != hex.data() + i + 2) {
            return std::nullopt;
        }
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// The time is in UTC, whatever the server's time zone, as the audit table's heading says.
std::string Day(std::int64_t seconds) {
    const std::time_t time = seconds;
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// Keeps the first ten characters, the date: "2024-05-01 09:30:00" becomes "2024-05-01". The day
// therefore changes at midnight UTC.
std::string Today(std::int64_t seconds) {
    return Day(seconds).substr(0, 10);
}

std::string E(std::string_view text) {
    return HtmlEscape(text);
}

// For text straight from the store, which is GBK. Entries of a BankView are UTF-8 already and must
// go through E instead, or they would be converted twice.
std::string Bank(std::string_view gbk) {
    return HtmlEscape(text::GbkToUtf8(gbk));
}

// Leaves the content type as ConsoleResponse has it; Route reuses this for the style sheet and the
// scripts and then sets their own type.
ConsoleResponse Html(std::string body, int status = 200) {
    ConsoleResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

// Status 303 makes the browser fetch the new address with GET, so reloading the page after a
// change does not post the form again.
ConsoleResponse Redirect(const std::string& to) {
    ConsoleResponse response;
    response.status = 303;
    response.headers.emplace_back("Location", to);
    return response;
}

// The title and the operator's name are escaped here, but `main` is put in as it is, so whoever
// builds it must escape every text from outside. A null session leaves out the navigation, as on
// the sign-in page.
std::string Frame(const std::string& title, const Session* session, const std::string& main) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\">"
        "<title>" +
        E(title) +
        " · Question bank console</title>"
        "<link rel=\"stylesheet\" href=\"/static/console.css\">"
        "<script src=\"/static/console.js\" defer></script></head><body>";
    if (session != nullptr) {
        page +=
            "<nav><a href=\"/\">Overview</a> <a href=\"/unanswered\">Unanswered</a> "
            "<a href=\"/bank\">Bank</a> <a href=\"/import\">Import</a> <a href=\"/audit\">Audit</a>"
            "<a href=\"/export?format=tsv\" download>Export TSV</a>"
            "<a href=\"/export?format=csv\" download>Export CSV</a>"
            "<form method=\"post\" action=\"/logout\" class=\"signout\">"
            "<input type=\"hidden\" name=\"csrf\" value=\"" +
            session->csrfToken + "\"><span>" + E(session->name) +
            "</span> <button>Sign out</button></form></nav>";
    }
    page += "<main><h1>" + E(title) + "</h1>" + main + "</main></body></html>\n";
    return page;
}

// Where the console's script shows an upload's progress, and the work after it.
constexpr const char* kProgressLine =
    "<p id=\"progress\" hidden><progress max=\"100\"></progress> <span></span></p>";

// Only the value is escaped; the name has to be a plain word from the code.
std::string Hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + E(value) + "\">";
}

// The query only selects one of these fixed sentences. Any other value of "done" shows nothing, so
// text from the address never reaches the page this way.
std::string Notice(const Fields& query) {
    static const std::map<std::string, std::string> kNotices = {
        {"added", "The entry was added."},
        {"edited", "The entry was changed."},
        {"removed", "The entry was removed."},
        {"filled",
         "The answer was added to the bank; the answer services serve it within "
         "seconds."},
        {"dismissed", "The question is no longer listed."},
        {"imported", "The import is in the bank; the answer services serve it within seconds."},
    };
    const auto found = kNotices.find(Field(query, "done"));
    return found == kNotices.end()
               ? std::string()
               : "<p class=\"notice\" role=\"status\">" + found->second + "</p>";
}

// The message and the link back are escaped here, so callers pass plain text. The page states that
// nothing was changed, so it may only be returned where no write has taken place.
ConsoleResponse Problem(const Session* session, int status, const std::string& message,
                        const std::string& back = "/") {
    return Html(Frame(status == 404 ? "Not found" : "Not done", session,
                      "<p class=\"problem\" role=\"alert\">" + E(message) +
                          "</p><p>Nothing was changed. <a href=\"" + E(back) + "\">Back</a></p>"),
                status);
}

}  // namespace

Console::Console(BankStore& store, ConsoleOptions options)
    : store_(store), options_(std::move(options)) {
    // The clock can be supplied in the options; without one, the system time in whole seconds is
    // used. The expiry of sessions, the throttle and the audit times all take it from here.
    if (!options_.now) {
        options_.now = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    }
}

// Built once and kept for the life of the program, so the reference stays valid. The policy admits
// scripts and styles from this server's own addresses only, so an inline handler or style
// attribute in a page would not take effect; such code belongs in the files under /static.
const std::vector<std::pair<std::string, std::string>>& Console::SecurityHeaders() {
    static const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
         "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
    };
    return headers;
}

ConsoleResponse Console::Handle(const ConsoleRequest& request) {
    const std::size_t mark = request.target.find('?');
    const std::string path = request.target.substr(0, mark);
    // "/bank?q=a&page=2" splits into the path "/bank" and the query "q=a&page=2". Without a
    // question mark the path is the whole target, as substr with npos takes everything, and the
    // query is empty.
    std::optional<Fields> query =
        ParseForm(mark == std::string::npos ? "" : request.target.substr(mark + 1));
    if (!query) {
        return Problem(nullptr, 400, "The address is malformed.");
    }
    ConsoleResponse response = Route(request, path, *query);
    const auto& standard = SecurityHeaders();
    response.headers.insert(response.headers.begin(), standard.begin(), standard.end());
    return response;
}

// The order of the checks is the access rule: the static files and the sign-in need no session,
// everything after the session lookup does, and every POST after it needs the form token too. A
// new page or form that is for operators only must be added below those checks.
ConsoleResponse Console::Route(const ConsoleRequest& request, const std::string& path,
                               const Fields& query) {
    if (request.method == "GET" && path == "/static/console.css") {
        ConsoleResponse response = Html(std::string(ConsoleStyleSheet()));
        response.contentType = "text/css; charset=utf-8";
        return response;
    }
    // Without the chart library this falls through to the session check, and a signed-in browser
    // gets the ordinary 404 page.
    if (request.method == "GET" && path == "/static/chart.js" && !options_.chartScript.empty()) {
        ConsoleResponse response = Html(options_.chartScript);
        response.contentType = "text/javascript; charset=utf-8";
        return response;
    }
    if (request.method == "GET" && path == "/static/console.js") {
        ConsoleResponse response = Html(std::string(ConsoleScript()));
        response.contentType = "text/javascript; charset=utf-8";
        return response;
    }
    if (request.method == "GET" && path == "/favicon.ico") {
        ConsoleResponse response = Html("");  // none: not a redirect to sign in
        response.status = 404;
        response.contentType = "text/plain; charset=utf-8";
        return response;
    }
    // Every other method, HEAD included, is refused before a body is parsed or a session looked
    // up. A 405 answer has to name the permitted methods in Allow.
    if (request.method != "GET" && request.method != "POST") {
        ConsoleResponse response = Problem(nullptr, 405, "Only GET and POST are served.");
        response.headers.emplace_back("Allow", "GET, POST");
        return response;
    }
    // Starts as an empty form, not as nullopt, because the upload branch writes into it and later
    // code dereferences it for every POST.
    std::optional<Fields> form = Fields();
    std::optional<std::map<std::string, FormPart>> upload;
    if (request.method == "POST" && path == "/import") {
        // An upload: its token is checked here, its file read in PreviewImport.
        upload = ParseMultipart(request.contentType, request.body);
        if (!upload) {
            return Problem(nullptr, 400, "The upload is malformed.", "/import");
        }
        // Only the token is copied, so that the shared check below works for uploads as well. If
        // the part is missing, the field reads as empty there.
        if (const auto token = upload->find("csrf"); token != upload->end()) {
            (*form)["csrf"] = token->second.content;
        }
    } else if (request.method == "POST") {
        // Tests the beginning only, so a type followed by "; charset=UTF-8" is accepted too.
        if (request.contentType.rfind("application/x-www-form-urlencoded", 0) != 0) {
            return Problem(nullptr, 415, "A form was expected.");
        }
        form = ParseForm(request.body);
        if (!form) {
            return Problem(nullptr, 400, "The form is malformed.");
        }
    }
    // Must stand before the session lookup: a visitor who signs in has no session yet, and the
    // redirect to /login below would otherwise lead to itself.
    if (path == "/login") {
        return request.method == "POST" ? SignIn(request, *form) : SignInPage(request.cookie, "");
    }
    const std::string token = CookieValue(request.cookie, kSessionCookie);
    const Session* session = sessions_.Find(token, options_.now());
    // A page can simply be asked for again after signing in, so a GET is redirected. A POST gets a
    // 403 instead, which tells the operator that the change was not made.
    if (session == nullptr) {
        if (request.method == "POST") {
            return Problem(nullptr, 403, "You are not signed in (or your session ended).",
                           "/login");
        }
        return Redirect("/login");
    }
    if (request.method == "POST") {
        // Every change carries the session's form token: a page of another
        // site cannot post in the operator's name.
        if (!SameToken(Field(*form, "csrf"), session->csrfToken)) {
            return Problem(session, 403,
                           "This form is stale or did not come from this console: reload the "
                           "page and try again.");
        }
        // Signing out sits behind the token check as well, so a link or form on another site
        // cannot end the operator's session.
        if (path == "/logout") {
            sessions_.Close(token);
            ConsoleResponse response = Redirect("/login");
            // Max-Age=0 makes the browser drop the cookie. The name and the path must be those it
            // was set with in SignIn, or the browser would keep the old one.
            response.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) +
                                                            "=; Path=/; Max-Age=0; HttpOnly; "
                                                            "SameSite=Strict");
            return response;
        }
        if (path == "/import") {
            // `upload` is certain to hold a value here: this is a POST to /import, the one case in
            // which it was parsed, and a failed parse has already returned.
            return PreviewImport(*session, *upload);
        }
        if (path == "/import/apply") {
            return ApplyImport(*session, *form);
        }
        // Any other path goes to Change, which answers 404 for a form it does not know.
        return Change(*session, path, *form);
    }
    if (path == "/import") {
        return ImportPage(*session);
    }
    if (path == "/") {
        return Overview(*session, query);
    }
    if (path == "/bank") {
        return BankPage(*session, query);
    }
    // A GET on either path only shows the entry with a form; the change itself comes as a POST to
    // the same path and goes through Change.
    if (path == "/bank/edit" || path == "/bank/remove") {
        return EditPage(*session, query, path == "/bank/remove");
    }
    if (path == "/unanswered") {
        return Unanswered(*session, query);
    }
    if (path == "/audit") {
        return AuditPage(*session, query);
    }
    if (path == "/export") {
        return Export(*session, query);
    }
    return Problem(session, 404, "There is no page " + path + " here.");
}

// Shows the form, also after a failed attempt with the problem and its status. The same token goes
// into the form and into the cookie, and SignIn compares the two.
ConsoleResponse Console::SignInPage(const std::string& cookie, const std::string& problem,
                                    int status) {
    std::string formToken = CookieValue(cookie, kSignInCookie);
    // A usable token from the cookie is kept, so that two sign-in pages open at once both stay
    // valid. It has to be 32 lowercase hex digits, the length of 16 bytes in hex; anything else
    // the browser sent is replaced and never copied into the page.
    const bool wellFormed = formToken.size() == 32 &&
                            formToken.find_first_not_of("0123456789abcdef") == std::string::npos;
    if (!wellFormed) {
        formToken = RandomToken(16);
    }
    std::string main;
    if (!problem.empty()) {
        main += "<p class=\"problem\" role=\"alert\">" + E(problem) + "</p>";
    }
    main += "<form method=\"post\" action=\"/login\" class=\"signin\">" +
            Hidden("form", formToken) +
            "<label>Name <input name=\"name\" autocomplete=\"username\" required autofocus></label>"
            "<label>Password <input name=\"password\" type=\"password\" "
            "autocomplete=\"current-password\" required></label>"
            "<button>Sign in</button></form>";
    ConsoleResponse response = Html(Frame("Sign in", nullptr, main), status);
    // The path limits this cookie to the sign-in address. Secure is added only with TLS, because
    // browsers in general do not accept or send such a cookie over plain HTTP.
    response.headers.emplace_back("Set-Cookie", std::string(kSignInCookie) + "=" + formToken +
                                                    "; Path=/login; HttpOnly; SameSite=Strict" +
                                                    (options_.secure ? "; Secure" : ""));
    return response;
}

// The checks run from cheap to costly: the form token, the throttle, the lookup in the bank and
// then the password hash. An attempt the throttle turns away costs no hash and is not counted as a
// further failure.
ConsoleResponse Console::SignIn(const ConsoleRequest& request, const Fields& form) {
    const std::int64_t now = options_.now();
    const std::string name = Field(form, "name");
    const std::string formToken = CookieValue(request.cookie, kSignInCookie);
    // The test for an empty cookie is needed: with neither cookie nor field both texts would be
    // empty and so equal.
    if (formToken.empty() || !SameToken(Field(form, "form"), formToken)) {
        return SignInPage(request.cookie, "The sign-in form was stale; please sign in again.", 403);
    }
    if (const std::int64_t wait = throttle_.WaitFor(request.peer, name, now); wait > 0) {
        // Rounds the seconds up to whole minutes: 60 seconds give (60 + 59) / 60 = 1, and 61 give
        // 2. A wait is therefore never shown as 0 minutes or as shorter than it is.
        return SignInPage(request.cookie,
                          "Too many failed sign-ins for this name or from this address; try "
                          "again in " +
                              std::to_string((wait + 59) / 60) + " minutes.",
                          429);
    }
    std::optional<std::string> hash;
    // A name that no operator can have is not looked up at all; it leaves `hash` empty and goes on
    // like an unknown one.
    if (IsOperatorName(name)) {
        Expected<std::optional<std::string>> stored = store_.OperatorPasswordHash(name);
        if (!stored) {
            return SignInPage(request.cookie, "The bank cannot be read: " + stored.error(), 503);
        }
        hash = std::move(*stored);
    }
    // An unknown name costs the same hash as a known one.
    const bool matches =
        PasswordMatches(hash ? *hash : UnknownOperatorHash(), Field(form, "password"));
    if (!hash || !matches) {
        throttle_.Failed(request.peer, name, now);
        return SignInPage(request.cookie, "The name or the password is wrong.", 401);
    }
    throttle_.Succeeded(name);
    const std::string token = sessions_.Open(name, now);
    ConsoleResponse response = Redirect("/");
    // HttpOnly keeps the token from the page's scripts, and SameSite=Strict keeps the browser from
    // sending it with requests that start on another site. Max-Age only tells the browser when to
    // forget it; the server decides by its own lookup in sessions_.
    response.headers.emplace_back(
        "Set-Cookie", std::string(kSessionCookie) + "=" + token +
                          "; Path=/; Max-Age=" + std::to_string(SessionBook::kLongestSeconds) +
                          "; HttpOnly; SameSite=Strict" + (options_.secure ? "; Secure" : ""));
    // The sign-in token has served its purpose, so its cookie is dropped, under the same path it
    // was set with.
    response.headers.emplace_back("Set-Cookie", std::string(kSignInCookie) +
                                                    "=; Path=/login; Max-Age=0; HttpOnly; "
                                                    "SameSite=Strict");
    return response;
}

ConsoleResponse Console::Overview(const Session& session, const Fields& query) {
    // Just two ranges exist: anything other than exactly "90", a missing value included, means 30
    // days.
    const int days = Field(query, "days") == "90" ? 90 : 30;
    const auto usage = store_.Usage(Today(options_.now()), days);
    if (!usage) {
        return Problem(&session, 503, "The bank cannot be read: " + usage.error());
    }
    // One pass, oldest day first: the chart's series as JSON in a block the
    // browser does not run (the policy allows no inline script; days are
    // digits and dashes, so nothing in it needs escaping), and the table's
    // rows, which show the newest day first.
    DailyUsage total;
    std::vector<std::string> rows;
    // series[0] takes the dates and series[1] to series[6] the numbers, in the order of `values`
    // below. That order, the JSON names and the table's headings must be changed together, as
    // nothing but the position links them.
    std::string series[7];
    for (const auto& [date, day] : *usage) {
        // Two days with 4 and 7 requests make series[1] "4,7" and put one cell in each row. The
        // machines are an estimate rounded to a whole number, and the only one of the six that is
        // not added to the totals.
        const std::int64_t values[] = {day.requests,
                                       day.questions,
                                       day.exact,
                                       day.near,
                                       day.misses,
                                       static_cast<std::int64_t>(std::llround(
                                           MachineCount::FromBytes(day.machineSketch).Estimate()))};
        total.requests += day.requests;
        total.questions += day.questions;
        total.exact += day.exact;
        total.near += day.near;
        total.misses += day.misses;
        series[0] += (series[0].empty() ? "\"" : ",\"") + date + "\"";
        std::string row = "<tr><td>" + E(date) + "</td>";
        for (std::size_t i = 0; i < std::size(values); ++i) {
            series[i + 1] += (series[i + 1].empty() ? "" : ",") + std::to_string(values[i]);
            row += "<td>" + std::to_string(values[i]) + "</td>";
        }
        rows.push_back(row + "</tr>");
    }
    // Without questions the rate is 0 rather than a division by zero. With 6 exact and 3 near
    // answers to 12 questions it is 75.0%.
    const double hitRate = total.questions == 0
                               ? 0
                               : 100.0 * static_cast<double>(total.exact + total.near) /
                                     static_cast<double>(total.questions);
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f%%", hitRate);
    std::string main = "<p class=\"range\">Last " + std::to_string(days) +
                       " days · <a href=\"/?days=" + (days == 30 ? "90\">90" : "30\">30") +
                       " days</a></p><p class=\"hitrate\">Hit rate <strong id=\"hit-rate\">" +
                       rate + "</strong> (exact and near answers of " +
                       std::to_string(total.questions) + " questions)</p>";
    // Route serves /static/chart.js on the same condition, so the page never refers to a script
    // that would not be found.
    if (options_.chartScript.empty()) {
        main +=
            "<p class=\"quiet\">No chart: the chart library (Debian's libjs-chart.js) is not "
            "installed.</p>";
    } else {
        main +=
            "<div class=\"chart\"><canvas id=\"usage-chart\" aria-label=\"Use per day\" "
            "role=\"img\"></canvas></div><script type=\"application/json\" "
            "id=\"usage-data\">{\"days\":[" +
            series[0] + "],\"requests\":[" + series[1] + "],\"questions\":[" + series[2] +
            "],\"exact\":[" + series[3] + "],\"near\":[" + series[4] + "],\"unanswered\":[" +
            series[5] + "],\"machines\":[" + series[6] +
            "]}</script><script src=\"/static/chart.js\" defer></script>";
    }
    main +=
        "<table id=\"usage\"><thead><tr><th>Day</th><th>Requests</th><th>Questions</th>"
        "<th>Exact</th><th>Near</th><th>Unanswered</th><th>Machines</th></tr></thead><tbody>";
    // The rows were collected oldest first for the chart; going through them backwards puts the
    // newest day on top.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        main += *row;
    }
    main += "</tbody></table>";
    if (usage->empty()) {
        main += "<p>No use recorded in these days.</p>";
    }
    return Html(Frame("Overview", &session, main));
}

// Returns the shared copy of the bank, built again only when its version is not the store's. The
// pointer, and every entry taken from it, is good only until the copy is next changed, rebuilt or
// dropped.
Expected<const BankView*> Console::View() {
    Expected<std::string> version = store_.EntriesVersion();
    if (!version) {
        return Failure(version.error());
    }
    if (!view_ || *version != viewVersion_) {
        // The version was read before the entries. If the bank changes in between, the new entries
        // carry the older version and the next call merely builds again; read the other way round,
        // old entries could pass as current.
        Expected<std::vector<NumberedEntry>> entries = store_.Numbered();
        if (!entries) {
            return Failure(entries.error());
        }
        view_ = std::make_unique<BankView>(*entries);
        viewVersion_ = *version;
    }
    return view_.get();
}

ConsoleResponse Console::BankPage(const Session& session, const Fields& query) {
    Expected<const BankView*> view = View();
    if (!view) {
        return Problem(&session, 503, "The bank cannot be read: " + view.error());
    }
    const std::string words = Field(query, "q");
    // A missing, malformed, zero or negative page number means page 1. Page 3 starts at offset (3
    // - 1) * 50 = 100.
    const std::int64_t pageNumber =
        std::max<std::int64_t>(1, Number(Field(query, "page")).value_or(1));
    // The result points into the view, so nothing that could replace the view may be called before
    // the page is written.
    const SearchPage page =
        (*view)->Search(words, static_cast<std::size_t>(pageNumber - 1) * kPageSize, kPageSize);
    std::string main = Notice(query);
    main += "<form method=\"get\" action=\"/bank\" class=\"search\"><input name=\"q\" value=\"" +
            E(words) +
            "\" placeholder=\"Words of a question or an answer\" aria-label=\"Search\">"
            "<button>Search</button></form>";
    main += "<p class=\"count\" id=\"match-count\">" + std::to_string(page.total) + " of " +
            std::to_string((*view)->Size()) + " entries</p>";
    // The question and the answer are escaped here, but `note` is inserted as markup, so it must
    // be built from the console's own text only.
    const auto row = [](const ShownEntry& entry, const std::string& note) {
        return "<tr data-id=\"" + std::to_string(entry.id) + "\"><td class=\"question\">" +
               E(entry.question) + note + "</td><td class=\"answer\">" + E(entry.answer) +
               "</td><td><a href=\"/bank/edit?id=" + std::to_string(entry.id) +
               "\">Edit</a> <a href=\"/bank/remove?id=" + std::to_string(entry.id) +
               "\">Remove</a></td></tr>";
    };
    main +=
        "<table "
        "id=\"entries\"><thead><tr><th>Question</th><th>Answer</th><th></th></tr></thead><tbody>";
    // The similar entry comes first and is not part of the count above, so a search may say "0 of"
    // and still show one row.
    if (page.near != nullptr) {
        char similarity[32];
        std::snprintf(similarity, sizeof similarity, "%.2f", page.similarity);
        main += row(*page.near,
                    " <span class=\"near\">(similar, " + std::string(similarity) + ")</span>");
    }
    for (const ShownEntry* entry : page.entries) {
        main += row(*entry, "");
    }
    main += "</tbody></table>";
    // Divides rounding up: 101 matches give (101 + 49) / 50 = 3 pages and 100 give 2. No matches
    // give 0, and then no page links are shown.
    const std::int64_t pages = static_cast<std::int64_t>((page.total + kPageSize - 1) / kPageSize);
    if (pages > 1) {
        main += "<p class=\"pages\">Page " + std::to_string(pageNumber) + " of " +
                std::to_string(pages);
        if (pageNumber > 1) {
            // The words are encoded for the address, so that an ampersand or a space in them does
            // not end the parameter; "&amp;" is the plain separator as written inside an HTML
            // attribute.
            main += " <a href=\"/bank?q=" + UrlEncode(words) +
                    "&amp;page=" + std::to_string(pageNumber - 1) + "\" rel=\"prev\">Previous</a>";
        }
        if (pageNumber < pages) {
            main += " <a href=\"/bank?q=" + UrlEncode(words) +
                    "&amp;page=" + std::to_string(pageNumber + 1) + "\" rel=\"next\">Next</a>";
        }
        main += "</p>";
    }
    main += "<h2>Add an entry</h2><form method=\"post\" action=\"/bank/add\" class=\"entry\">" +
            Hidden("csrf", session.csrfToken) +
            "<label>Question <textarea name=\"question\" required></textarea></label>"
            "<label>Answer <textarea name=\"answer\" required></textarea></label>"
            "<button>Add</button></form>";
    return Html(Frame("Bank", &session, main));
}

// Serves both the edit form and the question before a removal; neither changes anything. The
// hidden id and the session's token are what Change needs when the form comes back.
ConsoleResponse Console::EditPage(const Session& session, const Fields& query, bool removing) {
    Expected<const BankView*> view = View();
    if (!view) {
        return Problem(&session, 503, "The bank cannot be read: " + view.error());
    }
    const std::optional<std::int64_t> id = Number(Field(query, "id"));
    // A missing or malformed id and an id the bank lacks end in the same 404, as an entry may have
    // been removed since the list was shown.
    const ShownEntry* entry = id ? (*view)->Find(*id) : nullptr;
    if (entry == nullptr) {
        return Problem(&session, 404, "There is no such entry (it may have been removed).",
                       "/bank");
    }
    std::string main;
    if (removing) {
        main =
            "<p>Remove this entry from the bank? The answer services stop serving it within "
            "seconds.</p><dl><dt>Question</dt><dd class=\"question\">" +
            E(entry->question) + "</dd><dt>Answer</dt><dd class=\"answer\">" + E(entry->answer) +
            "</dd></dl><form method=\"post\" action=\"/bank/remove\">" +
            Hidden("csrf", session.csrfToken) + Hidden("id", std::to_string(entry->id)) +
            "<button class=\"danger\">Remove</button> <a href=\"/bank\">Keep it</a></form>";
        return Html(Frame("Remove an entry", &session, main));
    }
    main = "<form method=\"post\" action=\"/bank/edit\" class=\"entry\">" +
           Hidden("csrf", session.csrfToken) + Hidden("id", std::to_string(entry->id)) +
           "<label>Question <textarea name=\"question\" required>" + E(entry->question) +
           "</textarea></label><label>Answer <textarea name=\"answer\" required>" +
           E(entry->answer) +
           "</textarea></label><button>Save</button> <a href=\"/bank\">Cancel</a></form>";
    return Html(Frame("Edit an entry", &session, main));
}

ConsoleResponse Console::Unanswered(const Session& session, const Fields& query) {
    const Expected<std::vector<MissRecord>> misses = store_.Misses(1);
    if (!misses) {
        return Problem(&session, 503, "The bank cannot be read: " + misses.error());
    }
    std::string main = Notice(query);
    main += "<p>" + std::to_string(misses->size()) +
            " questions asked that the bank has no answer for, most asked first.</p>"
            "<table id=\"unanswered\"><thead><tr><th>Question</th><th>Asked</th><th>First "
            "seen</th><th>Last seen</th><th>Nearest bank question</th><th>Answer</th></tr>"
            "</thead><tbody>";
    // Limits the rows, not the number stated above them. Which ones are left out depends on the
    // store's order, since the first 500 are taken as they come.
    const std::size_t shown = std::min<std::size_t>(misses->size(), 500);
    for (std::size_t i = 0; i < shown; ++i) {
        const MissRecord& miss = (*misses)[i];
        char similarity[32];
        std::snprintf(similarity, sizeof similarity, "%.2f", miss.similarity);
        // Both forms carry the question as hex of its stored GBK bytes. Change turns that back
        // into exactly the same bytes, whereas a trip through UTF-8 might alter bytes that have no
        // proper character, and the question would no longer be found.
        main += "<tr><td class=\"question\">" + Bank(miss.question) + "</td><td>" +
                std::to_string(miss.count) + "</td><td>" + Day(miss.firstSeen) + "</td><td>" +
                Day(miss.lastSeen) + "</td><td>" +
                (miss.nearQuestion.empty() ? std::string("—")
                                           : Bank(miss.nearQuestion) + " <span class=\"near\">(" +
                                                 similarity + ")</span>") +
                "</td><td><form method=\"post\" action=\"/unanswered/fill\" class=\"fill\">" +
                Hidden("csrf", session.csrfToken) + Hidden("question", Hex(miss.question)) +
                "<input name=\"answer\" required aria-label=\"Answer\"><button>Add to the "
                "bank</button></form><form method=\"post\" action=\"/unanswered/dismiss\">" +
                Hidden("csrf", session.csrfToken) + Hidden("question", Hex(miss.question)) +
                "<button class=\"quiet\">Dismiss</button></form></td></tr>";
    }
    main += "</tbody></table>";
    if (shown < misses->size()) {
        main += "<p>The " + std::to_string(shown) + " most asked are shown.</p>";
    }
    return Html(Frame("Unanswered", &session, main));
}

ConsoleResponse Console::AuditPage(const Session& session, const Fields& query) {
    // The value is the id of the last row of the page before, as the "Older" link passes it on. A
    // missing, malformed or negative one becomes 0.
    const std::int64_t before =
        std::max<std::int64_t>(0, Number(Field(query, "before")).value_or(0));
    const Expected<std::vector<AuditRecord>> trail =
        store_.AuditTrail(before, static_cast<int>(kPageSize));
    if (!trail) {
        return Problem(&session, 503, "The bank cannot be read: " + trail.error());
    }
    std::string main =
        "<table id=\"audit\"><thead><tr><th>When (UTC)</th><th>Who</th><th>What</th>"
        "<th>Entry</th><th>Now</th><th>Before</th></tr></thead><tbody>";
    // A side of the change with neither question nor answer is left blank instead of showing an
    // empty pair.
    const auto entry = [](const BankEntry& shown) {
        return shown.question.empty() && shown.answer.empty()
                   ? std::string()
                   : Bank(shown.question) + "<br><span class=\"answer\">" + Bank(shown.answer) +
                         "</span>";
    };
    for (const AuditRecord& record : *trail) {
        // The entry id 0 means that the record concerns no single entry, so its cell stays empty.
        main += "<tr><td>" + Day(record.at) + "</td><td>" + E(record.byName) + "</td><td>" +
                E(record.action) + "</td><td>" +
                (record.entryId == 0 ? std::string() : std::to_string(record.entryId)) +
                "</td><td>" + entry(record.now) + "</td><td>" + entry(record.before) + "</td></tr>";
    }
    main += "</tbody></table>";
    // A full page is taken as a sign that there may be older records; a shorter one is certainly
    // the last.
    if (trail->size() == kPageSize) {
        main += "<p><a href=\"/audit?before=" + std::to_string(trail->back().id) +
                "\" rel=\"next\">Older</a></p>";
    }
    return Html(Frame("Audit", &session, main));
}

// The form must be sent as multipart/form-data, because Route reads a POST to /import in that form
// only. The limit is shown in whole megabytes, so one that is not a multiple would be rounded
// down.
ConsoleResponse Console::ImportPage(const Session& session) {
    const std::string main =
        "<p>A TSV or CSV file, UTF-8 or GBK: a question and an answer a row, and optionally a "
        "third column (a count, as the unanswered list exports it; rows without an answer are "
        "skipped). At most " +
        std::to_string(kMaxUploadBytes / (1024 * 1024)) +
        " MB. You see what it would change before anything changes.</p>"
        "<form method=\"post\" action=\"/import\" enctype=\"multipart/form-data\" "
        "class=\"entry\" id=\"upload\">" +
        Hidden("csrf", session.csrfToken) +
        "<label>File <input type=\"file\" name=\"file\" accept=\".tsv,.csv,.txt\" "
        "required></label><button>Preview</button></form>" +
        kProgressLine;
    return Html(Frame("Import", &session, main));
}

// Reads the file, compares it with the bank and shows what would change, without writing to the
// bank. The plan is kept on the server, so ApplyImport needs only a token and not the file again.
ConsoleResponse Console::PreviewImport(const Session& session,
                                       const std::map<std::string, FormPart>& upload) {
    const auto file = upload.find("file");
    if (file == upload.end() || file->second.content.empty()) {
        return Problem(&session, 400, "No file was sent, or it is empty.", "/import");
    }
    const std::string& name = file->second.fileName;
    // The length is tested first, since for a shorter name size() - 4 would wrap round and substr
    // would throw. Only ".csv" and ".CSV" count as CSV; every other name, "list.txt" for example,
    // is read as TSV.
    const bool csv = name.size() >= 4 && (name.substr(name.size() - 4) == ".csv" ||
                                          name.substr(name.size() - 4) == ".CSV");
    const Expected<TsvImport> read = ReadImportFile(file->second.content, csv);
    if (!read) {
        return Problem(&session, 400, name + ": " + read.error(), "/import");
    }
    // The store is asked rather than the view, because the comparison needs the entries in GBK and
    // the view has them in UTF-8.
    const Expected<std::vector<BankEntry>> bank = store_.All();
    if (!bank) {
        return Problem(&session, 503, "The bank cannot be read: " + bank.error());
    }
    PendingImport pending{RandomToken(16), name, PlanImport(read->entries, *bank)};
    // A reference into `pending`, which is moved away near the end, so the page has to be finished
    // before that.
    const ImportPlan& plan = pending.plan;
    std::string main =
        "<p>" + E(name) + " (" + (csv ? "CSV" : "TSV") + ")</p><ul id=\"preview\">" +
        "<li><strong>" + std::to_string(plan.newRows) + "</strong> new entries</li><li><strong>" +
        std::to_string(plan.changedQuestions) +
        "</strong> questions whose answers change to the file's</li><li><strong>" +
        std::to_string(plan.duplicateRows) +
        "</strong> rows the bank already has (or the file repeats)</li><li><strong>" +
        std::to_string(read->withoutAnswer) +
        "</strong> rows without an answer, skipped</li><li><strong>" +
        std::to_string(read->rejected.size()) + "</strong> bad lines</li></ul>";
    if (!read->rejected.empty()) {
        main += "<table id=\"bad-lines\"><thead><tr><th>Line</th><th>Why</th></tr></thead><tbody>";
        for (const RejectedLine& bad : read->rejected) {
            main += "<tr><td>" + std::to_string(bad.lineNumber) + "</td><td>" + E(bad.reason) +
                    "</td></tr>";
        }
        main +=
            "</tbody></table><p>Bad lines are left out; mend them and import the file again "
            "to add them.</p>";
    }
    if (plan.added.empty()) {
        main += "<p>There is nothing to change.</p>";
    } else {
        main += "<form method=\"post\" action=\"/import/apply\" id=\"apply\" data-rows=\"" +
                std::to_string(plan.added.size()) + "\">" + Hidden("csrf", session.csrfToken) +
                Hidden("import", pending.token) +
                "<button>Apply to the bank</button> <a href=\"/import\">Cancel</a></form>" +
                kProgressLine;
    }
    // Each operator has one pending import. A new preview replaces the last one, even if it has
    // nothing to apply, and the token in an older page then no longer matches. A file that could
    // not be read returns earlier and leaves the former preview in place.
    pendingImports_[session.name] = std::move(pending);
    return Html(Frame("Import: preview", &session, main));
}

// Carries out the plan exactly as it was previewed. The token ties the button to that preview:
// with two uploads open in two tabs, the button of the first gets a 409 instead of applying the
// second file.
ConsoleResponse Console::ApplyImport(const Session& session, const Fields& form) {
    const auto pending = pendingImports_.find(session.name);
    if (pending == pendingImports_.end() ||
        !SameToken(Field(form, "import"), pending->second.token)) {
        return Problem(&session, 409,
                       "This preview is no longer the latest upload: upload the file again.",
                       "/import");
    }
    const ImportPlan& plan = pending->second.plan;
    const std::string summary = std::to_string(plan.newRows) + " new entries, " +
                                std::to_string(plan.changedQuestions) + " questions changed";
    // The file name and the summary are UTF-8 here and are converted, as the audit page reads the
    // store's texts as GBK.
    const Expected<void> done =
        store_.Import(plan.replaced, plan.added, session.name, options_.now(),
                      {text::Utf8ToGbk(pending->second.fileName), text::Utf8ToGbk(summary)});
    if (!done) {
        return Problem(&session, 409, "The bank was not changed: " + done.error(), "/import");
    }
    // Erased only after success, so a failed import can be tried again from the same page, while a
    // second press after a success finds nothing to apply. `plan` and `summary` must not be read
    // from the entry after this.
    pendingImports_.erase(pending);
    return Redirect("/bank?done=imported");
}

// The bank as a download, in UTF-8: TSV as the command line's import reads
// it, or CSV (RFC 4180: every field quoted, quotes doubled, CR LF line ends).
ConsoleResponse Console::Export(const Session& session, const Fields& query) {
    const std::string format = Field(query, "format");
    // Only these two words pass, which also matters further down, where the format becomes part of
    // the file name in a header.
    if (format != "tsv" && format != "csv") {
        return Problem(&session, 400, "The export's format is tsv or csv.", "/bank");
    }
    const Expected<std::vector<BankEntry>> entries = store_.All();
    if (!entries) {
        return Problem(&session, 503, "The bank cannot be read: " + entries.error());
    }
    ConsoleResponse response;
    if (format == "tsv") {
        std::ostringstream tsv;
        WriteBankTsv(*entries, tsv);
        response.body = tsv.str();
        response.contentType = "text/tab-separated-values; charset=utf-8";
    } else {
        // The answer say "hi" becomes "say ""hi""" in the file. Since every field is in quotes,
        // commas and line breaks inside it need no treatment.
        const auto quoted = [](std::string_view gbk) {
            std::string field = "\"";
            for (const char c : text::GbkToUtf8(gbk)) {
                field += c;
                if (c == '"') {
                    field += '"';
                }
            }
            return field + "\"";
        };
        response.body = "\"question\",\"answer\"\r\n";
        for (const BankEntry& entry : *entries) {
            response.body += quoted(entry.question) + "," + quoted(entry.answer) + "\r\n";
        }
        response.contentType = "text/csv; charset=utf-8";
    }
    // "attachment" makes the browser save the file instead of showing it, under a name such as
    // bank-2024-05-01.csv with the date in UTC.
    response.headers.emplace_back(
        "Content-Disposition",
        "attachment; filename=\"bank-" + Today(options_.now()) + "." + format + "\"");
    return response;
}

// Turns a posted form into one BankChange, and reaches the store only when every field has passed;
// each return before Apply leaves the bank as it was. Route has checked the session and its token
// by then.
ConsoleResponse Console::Change(const Session& session, const std::string& path,
                                const Fields& form) {
    // The branches for adding and for filling do not set a kind, so they depend on a new
    // BankChange starting out as an Add.
    BankChange change;
    std::string back = "/bank";
    std::string done;
    // Gives the field as GBK, or nullopt if it is empty, too long or cannot be written in GBK. The
    // caller has one message for all three cases.
    const auto text = [&form](const std::string& name) -> std::optional<std::string> {
        const std::string value = Field(form, name);
        if (value.empty() || value.size() > kMaxTextBytes) {
            return std::nullopt;
        }
        return BankTextFromUtf8(value);
    };
    if (path == "/bank/add" || path == "/bank/edit" || path == "/unanswered/fill") {
        const bool filling = path == "/unanswered/fill";
        // A question from the unanswered list comes as hex of its GBK bytes, so it skips the
        // conversion and the length limit that typed text goes through. FromHex may return an
        // empty string, hence the separate test below.
        std::optional<std::string> question =
            filling ? FromHex(Field(form, "question")) : text("question");
        std::optional<std::string> answer = text("answer");
        // Decides both where the link of an error page leads and where the redirect goes after
        // success.
        back = filling ? "/unanswered" : "/bank";
        if (!question || question->empty() || !answer) {
            return Problem(&session, 400,
                           "A question and an answer are needed, each at most " +
                               std::to_string(kMaxTextBytes) +
                               " bytes, and in characters GBK can write.",
                           back);
        }
        change.entry = {std::move(*question), std::move(*answer)};
        if (path == "/bank/edit") {
            const std::optional<std::int64_t> id = Number(Field(form, "id"));
            if (!id) {
                return Problem(&session, 400, "The entry is not named.", back);
            }
            change.kind = BankChange::Kind::Edit;
            change.id = *id;
            done = "edited";
        } else {
            done = filling ? "filled" : "added";
        }
    } else if (path == "/bank/remove") {
        const std::optional<std::int64_t> id = Number(Field(form, "id"));
        if (!id) {
            return Problem(&session, 400, "The entry is not named.", back);
        }
        change.kind = BankChange::Kind::Remove;
        change.id = *id;
        done = "removed";
    } else if (path == "/unanswered/dismiss") {
        std::optional<std::string> question = FromHex(Field(form, "question"));
        back = "/unanswered";
        if (!question || question->empty()) {
            return Problem(&session, 400, "The question is not named.", back);
        }
        change.kind = BankChange::Kind::Dismiss;
        // A dismissal names its question by the text, not by an id, because an unanswered question
        // is not an entry of the bank.
        change.entry.question = std::move(*question);
        done = "dismissed";
    } else {
        return Problem(&session, 404, "There is no form " + path + " here.");
    }
    // The operator's name comes from the session and not from the form, so a change cannot be
    // recorded under another name.
    const Expected<AppliedChange> applied = store_.Apply(change, session.name, options_.now());
    if (!applied) {
        return Problem(&session, 409, "The bank was not changed: " + applied.error(), back);
    }
    // Only a change the store has accepted is applied to the view. The redirect then carries a
    // word that Notice turns into a sentence: a filled answer leads to "/unanswered?done=filled".
    Follow(change, *applied);
    return Redirect(back + "?done=" + done);
}

// A view of the bank just before the change is brought up to date with it
// in place; any other is built again when next needed, as its version is
// no longer the bank's.
void Console::Follow(const BankChange& change, const AppliedChange& applied) {
    if (!view_ || applied.entriesBefore != viewVersion_) {
        return;
    }
    bool followed = true;
    switch (change.kind) {
        case BankChange::Kind::Add:
            // The id of a new entry is known only from the store's answer, so it is taken from
            // `applied`; an edit or a removal already names its entry in `change`.
            followed = view_->Add(applied.id, change.entry);
            break;
        case BankChange::Kind::Edit:
            followed = view_->Edit(change.id, change.entry);
            break;
        case BankChange::Kind::Remove:
            followed = view_->Remove(change.id);
            break;
        // Dismissing a question touches no entry, so the view is right as it stands and only its
        // version is brought up to date.
        case BankChange::Kind::Dismiss:
            break;
    }
    // The version may move on only together with the contents. Otherwise View would take a copy
    // that lacks the change for the current one; dropping it makes the next call build it from the
    // store.
    if (followed) {
        viewVersion_ = applied.entriesAfter;
    } else {
        view_.reset();
    }
}

}  // namespace quorvane::services::admin
