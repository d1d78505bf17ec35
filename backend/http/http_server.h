#pragma once
// Serves the Api over HTTP/1.1 with cpp-httplib's thread pool.
#include <memory>
#include <string>

#include "api/api.h"

namespace httplib {
class Server;
}

namespace pebble {

class HttpServer {
  public:
    HttpServer(Api& api, const Settings& settings);
    ~HttpServer();
    // Binds host:port (port 0 picks a free one) and returns the port.
    Result<int> Bind(const std::string& host, int port);
    void Run();   // blocks until Stop
    void Stop();  // stops accepting; requests in flight finish before Run returns

  private:
    Api& api_;
    std::unique_ptr<httplib::Server> server_;
    int listen_fd_ = -1;
};

}  // namespace pebble
