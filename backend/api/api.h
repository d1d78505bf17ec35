#pragma once
// The HTTP API as plain data in, plain data out: the socket server and the fuzz test both call Handle.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/api/rate_limiter.h"
#include "backend/api/session_cache.h"
#include "backend/functions/registry.h"
#include "backend/services/services.h"

namespace pebble {

struct HttpRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string remote_addr;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

HttpResponse ErrorResponse(const Error& error);
// What a handler returns: its answer, or the Error that Api::Handle alone turns into the error shape.
using ApiResult = Result<HttpResponse>;
// Parses a request body that must be a JSON object; the message says what is wrong, never echoing it.
Result<nlohmann::json> ParseObject(const std::string& body);
HttpResponse JsonResponse(int status, const nlohmann::json& body);
// A request path as the request log shows it: cut short, control characters replaced, so that a
// client cannot write a line of its own into the log.
std::string PathForLog(const std::string& path);

class Api {
  public:
    explicit Api(Services& services);
    HttpResponse Handle(const HttpRequest& request);
    // For a stopping server: the calls to payout services under way end now as unanswered, and
    // later ones fail at once. A payout left without its answer stays pending.
    void CancelOutsideCalls();

  private:
    ApiResult Route(const HttpRequest& req, const std::string& request_id);
    // The player of the request's session ticket. With a guard, on a store that sends reads ahead
    // (and for a ticket this process has seen valid), the session read is armed as the request's
    // guard instead of read now: it goes out with the first statement of the request's transaction.
    Result<std::string> Authorize(const HttpRequest& req, GuardRead* guard);
    ApiResult SignInDevice(const HttpRequest& req);
    ApiResult GetAccount(const std::string& player);
    ApiResult PutDisplayName(const HttpRequest& req, const std::string& player);
    ApiResult PostStatistics(const HttpRequest& req, const std::string& player);
    ApiResult GetLeaderboard(const HttpRequest& req, const std::string& player, const std::string& board,
                             bool around_me);
    ApiResult GetInventory(const std::string& player);
    // `guard`: the session read when it has been armed (Authorize), run before anything the call
    // does outside the store.
    ApiResult CallFunction(const HttpRequest& req, const std::string& player, const std::string& name,
                           const std::string& request_id, GuardRead* guard);

    Services& s_;
    FunctionRegistry functions_;
    RateLimiter limiter_;
    SessionCache sessions_;
};

// Routes of the services the server hosts for local play; nothing when the path is not one of them.
std::optional<ApiResult> HandleSandbox(Services& services, const HttpRequest& req);

}  // namespace pebble
