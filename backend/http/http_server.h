#pragma once
// Serves the Api over HTTP/1.1, event-driven: `threads` event loops with a thread each share the
// connections and only read requests and write answers; `workers` threads run the handlers, so a
// handler that waits on the store or a payout service holds up no connection but its own. Open or
// silent sockets cost no thread. Accepting and deadlines run on a thread of their own.
#include <memory>
#include <string>

#include "backend/api/api.h"

namespace pebble {

class HttpServer {
  public:
    HttpServer(Api& api, const Settings& settings);
    ~HttpServer();
    // Binds host:port (port 0 picks a free one) and returns the port.
    Result<int> Bind(const std::string& host, int port);
    void Run();  // blocks until Stop
    // Stops accepting; requests in flight are answered before Run returns, within http.stop_timeout_ms
    // and a grace second after it cuts the calls to outside services short.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Answers one request given as raw bytes, through the same parser, limits and Api as a connection,
// and returns the answer's bytes; empty when the bytes hold no complete request. For fuzzing.
std::string AnswerRawRequest(Api& api, const std::string& bytes, size_t max_body_bytes);

}  // namespace pebble
