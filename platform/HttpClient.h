#pragma once
// The client's HTTP: GET and POST (and PUT) on libcurl, run by one worker thread with curl's multi
// interface. Completions are queued to the world and delivered on the main thread during a frame;
// a request whose owner component is gone by then completes into nothing. Certificates are always
// checked. A routine can await a request through its completion. Requests to one host share one
// kept-alive connection: they wait for it rather than open another.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/World.h"

namespace platform {

struct HttpRequest {
    std::string method = "GET";  // GET, POST or PUT
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds totalTimeout{15000};
};

enum class HttpOutcome { Success, ConnectionError, HttpError };

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::ConnectionError;
    int status = 0;     // the HTTP status when the server answered
    std::string body;   // the answer's text (also for HTTP errors)
    std::string error;  // what went wrong for a connection error
    bool ok() const { return outcome == HttpOutcome::Success; }
    // "HTTP 500", "connection error: ..." — for log lines.
    std::string Describe() const;
};

// What a routine awaits: done once the completion has been delivered on the main thread.
class HttpCompletion : public engine::Completion {
  public:
    HttpResult result;
};

// What went over the wire to one host ("http://127.0.0.1:8787") so far.
struct HttpTraffic {
    int exchanges = 0;    // requests answered or failed
    int connections = 0;  // connections opened for them
    long long sent = 0;   // request heads and bodies, in bytes
    long long received = 0;
};

class HttpClient {
  public:
    using Callback = std::function<void(const HttpResult&)>;

    explicit HttpClient(engine::World& world);
    // Stops the worker; requests still running are abandoned without a completion.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts `request` and returns at once. `done` runs on the main thread, in the timer phase of a
    // frame (this one's, if the answer is back by then), only while `owner` is alive (an empty owner:
    // always).
    std::shared_ptr<HttpCompletion> Send(HttpRequest request, engine::Ref<engine::Component> owner,
                                         Callback done);
    std::shared_ptr<HttpCompletion> Send(HttpRequest request, Callback done) {
        return Send(std::move(request), {}, std::move(done));
    }

    // Requests started and not yet delivered on the main thread.
    int InFlight() const;
    // Of those, the ones whose answer has not come back yet (the others are delivered next frame).
    int OnTheNetwork() const;
    // Traffic by host (scheme, host and port) of the requests finished so far.
    std::vector<std::pair<std::string, HttpTraffic>> Traffic() const;
    engine::World& world() const;

    // Sees every request as it is started (tests check what goes out); nullptr to stop.
    void SetObserver(std::function<void(const HttpRequest&)> observer) { observer_ = std::move(observer); }

  private:
    struct Shared;
    struct Worker;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Worker> worker_;
    std::function<void(const HttpRequest&)> observer_;
};

}  // namespace platform
