#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BankStore.h"
#include "BankView.h"
#include "ImportFile.h"
#include "Sessions.h"

namespace quorvane::services::admin {

// An HTTP request as the console reads it; the server fills it in.
struct ConsoleRequest {
    std::string method;  // "GET", "POST", …
    std::string target;  // path and query, as sent
    std::string cookie;  // the Cookie header
    std::string contentType;
    std::string body;
    std::string peer;  // the client's address: sign-in attempts are counted by it
};

struct ConsoleResponse {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;  // beside the standard ones
    std::string body;
};

struct ConsoleOptions {
    // Cookies marked Secure: the console is served over TLS.
    bool secure = false;
    // Seconds since the epoch; a test sets the clock.
    std::function<std::int64_t()> now;
    // The chart library's script (Chart.js 3, UMD), served as
    // /static/chart.js; empty: the overview shows its table only.
    std::string chartScript;
};

// The operator's console: pages over the bank, its unanswered questions,
// its use and its audit trail, and the forms that change the bank.
//
// Every page but sign-in needs a session; every change is a POST carrying
// the session's form token, and is written with its audit line in one
// transaction. Bank texts are shown escaped, whatever they hold; pages load
// no script but the console's own file (see SecurityHeaders()).
//
// Not thread-safe: one request at a time (the server's single thread). The
// store stays the caller's and must outlive the console. Signing in takes
// about a tenth of a second (the password hash), on the calling thread.
class Console {
  public:
    Console(BankStore& store, ConsoleOptions options);

    ConsoleResponse Handle(const ConsoleRequest& request);

    // The headers every response carries: no caching, no framing, no
    // sniffing, and a content policy that allows this site's own files only.
    static const std::vector<std::pair<std::string, std::string>>& SecurityHeaders();

    // The biggest request body taken, stated on the pages that post.
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
    // The biggest upload to /import: 100 000 rows take about 6 MB.
    static constexpr std::size_t kMaxUploadBytes = 64 * 1024 * 1024;

  private:
    struct Signed {
        const Session* session;
        std::string token;
    };
    ConsoleResponse Route(const ConsoleRequest& request, const std::string& path,
                          const std::map<std::string, std::string>& query);
    // The sign-in form; its token is the one the browser already holds
    // (`cookie`, the Cookie header) when there is one, so that two sign-in
    // pages, or a page the browser loads twice, stay valid.
    ConsoleResponse SignInPage(const std::string& cookie, const std::string& problem,
                               int status = 200);
    ConsoleResponse SignIn(const ConsoleRequest& request,
                           const std::map<std::string, std::string>& form);
    ConsoleResponse Overview(const Session& session,
                             const std::map<std::string, std::string>& query);
    ConsoleResponse BankPage(const Session& session,
                             const std::map<std::string, std::string>& query);
    ConsoleResponse EditPage(const Session& session,
                             const std::map<std::string, std::string>& query, bool removing);
    ConsoleResponse Unanswered(const Session& session,
                               const std::map<std::string, std::string>& query);
    ConsoleResponse AuditPage(const Session& session,
                              const std::map<std::string, std::string>& query);
    ConsoleResponse Export(const Session& session, const std::map<std::string, std::string>& query);
    ConsoleResponse ImportPage(const Session& session);
    // The upload read and compared with the bank; kept for the session
    // until applied or replaced by another upload.
    ConsoleResponse PreviewImport(const Session& session,
                                  const std::map<std::string, FormPart>& upload);
    ConsoleResponse ApplyImport(const Session& session,
                                const std::map<std::string, std::string>& form);
    ConsoleResponse Change(const Session& session, const std::string& path,
                           const std::map<std::string, std::string>& form);
    // The view of the bank as it is now, rebuilt when the bank changed.
    Expected<const BankView*> View();
    void Follow(const BankChange& change, const AppliedChange& applied);

    BankStore& store_;
    ConsoleOptions options_;
    SessionBook sessions_;
    LoginThrottle throttle_;
    // An upload waiting to be applied, by the operator who sent it.
    struct PendingImport {
        std::string token;
        std::string fileName;
        ImportPlan plan;
    };
    std::map<std::string, PendingImport> pendingImports_;
    std::unique_ptr<BankView> view_;
    std::string viewVersion_;
};

}  // namespace quorvane::services::admin
