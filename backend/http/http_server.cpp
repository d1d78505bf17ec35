#include "http/http_server.h"

#include <httplib.h>

#include <sys/socket.h>

#include <cctype>

#include "core/log.h"

namespace pebble {

HttpServer::HttpServer(Api& api, const Settings& settings)
    : api_(api), server_(std::make_unique<httplib::Server>()) {
    const int threads = settings.threads;
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server_->set_payload_max_length(settings.max_body_bytes);
    server_->set_keep_alive_max_count(100000);
    server_->set_tcp_nodelay(true);
    // SO_REUSEADDR without SO_REUSEPORT: a second server on a port in use must fail to bind rather
    // than silently share it. The socket is kept to widen its accept queue after binding.
    server_->set_socket_options([this](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listen_fd_ = sock;
    });  // small JSON answers must not wait for delayed ACKs
    // Each open connection holds a worker thread, so idle keep-alive connections must not linger.
    server_->set_keep_alive_timeout(5);
    server_->set_read_timeout(10, 0);
    server_->set_write_timeout(10, 0);
    auto handler = [this](const httplib::Request& in, httplib::Response& out) {
        HttpRequest req;
        req.method = in.method;
        req.path = in.path;
        req.body = in.body;
        req.remote_addr = in.remote_addr;
        for (const auto& [k, v] : in.params)
            req.query.emplace(k, v);
        for (const auto& [k, v] : in.headers) {
            std::string name = k;
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            req.headers.emplace(std::move(name), v);
        }
        HttpResponse res = api_.Handle(req);
        out.status = res.status;
        for (const auto& [k, v] : res.headers)
            out.set_header(k, v);
        out.set_content(res.body, res.content_type.c_str());
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Delete(".*", handler);
    server_->Patch(".*", handler);
    // Errors cpp-httplib produces itself (too large, bad request line) get our error shape too.
    server_->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty())
            return;
        ErrorCode code = res.status == 413   ? ErrorCode::PayloadTooLarge
                         : res.status == 404 ? ErrorCode::NotFound
                                             : ErrorCode::BadRequest;
        HttpResponse r =
            ErrorResponse(Fail(code, res.status == 413 ? "the request body is too large" : "bad request"));
        res.set_content(r.body, "application/json");
        Log::Info(PathForLog(req.method) + " " + PathForLog(req.path) + " " + std::to_string(res.status));
    });
}

HttpServer::~HttpServer() = default;

Result<int> HttpServer::Bind(const std::string& host, int port) {
    int bound = port;
    if (port == 0) {
        bound = server_->bind_to_any_port(host);
        if (bound <= 0)
            return Fail(ErrorCode::Unavailable, "cannot bind " + host);
    } else if (!server_->bind_to_port(host, port)) {
        return Fail(ErrorCode::Unavailable, "cannot bind " + host + ":" + std::to_string(port));
    }
    // cpp-httplib listens with a backlog of 5; a burst of new connections would overflow it and
    // stall clients for a second. Listening again on the bound socket only widens the queue.
    if (listen_fd_ >= 0)
        ::listen(listen_fd_, 1024);
    return bound;
}

void HttpServer::Run() {
    server_->listen_after_bind();
}

void HttpServer::Stop() {
    server_->stop();
}

}  // namespace pebble
