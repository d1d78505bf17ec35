#include "http/http_server.h"

#include <sys/resource.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/write.hpp>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "core/log.h"
#include "http/connection.h"

namespace pebble {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using asio::ip::tcp;

namespace {

// File descriptors kept back from connections for the store, log files and the providers.
constexpr long kReservedFds = 128;
// After the process ran out of descriptors, accepting waits this long before it tries again.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
constexpr auto kRefusalLogPeriod = std::chrono::seconds(10);

int ConnectionCap(int wanted) {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY)
        return wanted;
    const long usable = static_cast<long>(lim.rlim_cur) - kReservedFds;
    const int cap = static_cast<int>(std::max(16L, usable));
    if (cap >= wanted)
        return wanted;
    Log::Warn("http.max_connections " + std::to_string(wanted) +
              " is more than the open-file limit allows; using " + std::to_string(cap));
    return cap;
}

// The address as the Api sees it (an IPv4 client of a dual-stack socket in IPv4 form), and the key
// its connections are counted under: IPv6 clients by their /64, which one client usually holds whole.
std::pair<std::string, std::string> AddressAndKey(asio::ip::address a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    if (a.is_v4())
        return {a.to_string(), a.to_string()};
    auto bytes = a.to_v6().to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return {a.to_string(), asio::ip::address_v6(bytes).to_string() + "/64"};
}

}  // namespace

struct HttpServer::Impl final : ConnectionHost {
    Impl(Api& a, const Settings& settings)
        : api(a),
          pool(static_cast<size_t>(settings.threads)),
          max_connections(ConnectionCap(settings.http.max_connections)),
          per_address(settings.http.connections_per_address) {
        conn_limits.max_body_bytes = settings.max_body_bytes;
        conn_limits.head_timeout = std::chrono::milliseconds(settings.http.head_timeout_ms);
        conn_limits.body_timeout = std::chrono::milliseconds(settings.http.body_timeout_ms);
    }

    ~Impl() override {
        pool.stop();
        pool.join();
        for (auto& [raw, conn] : connections)
            conn.reset();
        connections.clear();
    }

    const ConnectionLimits& limits() const override { return conn_limits; }
    bool stopping() const override { return stopping_; }

    void Handle(HttpRequest request, std::function<void(HttpResponse)> done) override {
        // The guard keeps Run from returning while a handler is still on its way back.
        asio::post(pool, [this, request = std::move(request), done = std::move(done),
                          work = asio::make_work_guard(io)]() mutable {
            HttpResponse res = api.Handle(request);
            asio::post(io,
                       [done = std::move(done), res = std::move(res)]() mutable { done(std::move(res)); });
        });
    }

    void Closed(Connection& c) override {
        auto it = per_key.find(c.limit_key());
        PEBBLE_ASSERT(it != per_key.end() && it->second > 0, "a closed connection was not counted");
        if (--it->second == 0)
            per_key.erase(it);
        connections.erase(&c);
    }

    void Accept() {
        if (stopping_)
            return;
        acceptor.async_accept([this](const beast::error_code& ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || stopping_)
                return;
            if (ec) {
                if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
                    ec == asio::error::no_memory) {
                    NoteRefusal("out of file descriptors");
                    retry.expires_after(kAcceptRetry);
                    retry.async_wait([this](const beast::error_code& wec) {
                        if (!wec)
                            Accept();
                    });
                    return;
                }
                Accept();  // e.g. the client reset the connection before we took it
                return;
            }
            Admit(std::move(socket));
            Accept();
        });
    }

    void Admit(tcp::socket socket) {
        beast::error_code ec;
        const tcp::endpoint peer = socket.remote_endpoint(ec);
        if (ec)
            return;  // already gone
        auto [addr, key] = AddressAndKey(peer.address());
        const auto it = per_key.find(key);
        if (it != per_key.end() && it->second >= per_address) {
            NoteRefusal("too many connections from one address");
            Refuse(socket, too_many_from_address);
            return;
        }
        if (static_cast<int>(connections.size()) >= max_connections) {
            NoteRefusal("the server is at http.max_connections");
            Refuse(socket, too_many_connections);
            return;
        }
        ++per_key[key];
        auto conn = std::make_shared<Connection>(std::move(socket), std::move(addr), std::move(key), *this);
        connections.emplace(conn.get(), conn);
        conn->Start();
    }

    // A short answer without reading anything, written without waiting: the client that is
    // refused gets to know why, and costs us nothing more.
    static void Refuse(tcp::socket& socket, const std::string& answer) {
        beast::error_code ec;
        socket.non_blocking(true, ec);
        socket.write_some(asio::buffer(answer), ec);
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
    }

    static std::string Wire(ErrorCode code, const std::string& message) {
        std::ostringstream wire;
        wire << ToWire(ErrorResponse(Fail(code, message)), false, false);
        return wire.str();
    }

    // Refusals are logged once per period with their count, so a flood cannot flood the log.
    void NoteRefusal(const char* why) {
        ++refused;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_refusal_log < kRefusalLogPeriod)
            return;
        Log::Warn("refused " + std::to_string(refused) + " connection(s): " + why);
        refused = 0;
        last_refusal_log = now;
    }

    void DoStop() {
        if (stopping_)
            return;
        stopping_ = true;
        beast::error_code ec;
        acceptor.close(ec);
        retry.cancel();
        std::vector<std::shared_ptr<Connection>> all;
        all.reserve(connections.size());
        for (auto& [raw, conn] : connections)
            all.push_back(conn);
        for (auto& conn : all)
            conn->CloseIfWaiting();
    }

    Api& api;
    // One thread runs every socket; declared first so that it outlives the sockets it owns.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer retry{io};
    asio::thread_pool pool;
    ConnectionLimits conn_limits;
    const int max_connections;
    const int per_address;
    bool stopping_ = false;  // I/O thread only
    std::unordered_map<Connection*, std::shared_ptr<Connection>> connections;
    std::unordered_map<std::string, int> per_key;
    const std::string too_many_from_address =
        Wire(ErrorCode::RateLimited, "too many connections from this address");
    const std::string too_many_connections =
        Wire(ErrorCode::Unavailable, "the server has too many connections");
    int64_t refused = 0;
    std::chrono::steady_clock::time_point last_refusal_log{};
};

HttpServer::HttpServer(Api& api, const Settings& settings) : impl_(std::make_unique<Impl>(api, settings)) {}

HttpServer::~HttpServer() = default;

Result<int> HttpServer::Bind(const std::string& host, int port) {
    const std::string where = host + ":" + std::to_string(port);
    beast::error_code ec;
    asio::ip::address address = asio::ip::make_address(host, ec);
    if (ec) {
        tcp::resolver resolver(impl_->io);
        auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
        if (ec || found.empty())
            return Fail(ErrorCode::Unavailable, "cannot resolve " + host);
        address = found.begin()->endpoint().address();
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    tcp::acceptor& acc = impl_->acceptor;
    acc.open(endpoint.protocol(), ec);
    // SO_REUSEADDR without SO_REUSEPORT: a second server on a port in use must fail to bind rather
    // than silently share it.
    if (!ec)
        acc.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec)
        acc.bind(endpoint, ec);
    if (!ec)
        acc.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        beast::error_code ignored;
        acc.close(ignored);
        return Fail(ErrorCode::Unavailable, "cannot bind " + where + ": " + ec.message());
    }
    return static_cast<int>(acc.local_endpoint().port());
}

void HttpServer::Run() {
    asio::post(impl_->io, [impl = impl_.get()] { impl->Accept(); });
    impl_->io.run();
    impl_->pool.join();
}

void HttpServer::Stop() {
    asio::post(impl_->io, [impl = impl_.get()] { impl->DoStop(); });
}

std::string AnswerRawRequest(Api& api, const std::string& bytes, size_t max_body_bytes) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(kMaxHeadBytes);
    parser.body_limit(max_body_bytes);
    parser.eager(true);
    beast::error_code ec;
    size_t used = 0;
    while (!ec && !parser.is_done() && used < bytes.size()) {
        const size_t n = parser.put(asio::buffer(bytes.data() + used, bytes.size() - used), ec);
        if (n == 0 && !ec)
            break;
        used += n;
    }
    if (ec == bhttp::error::need_more || (!ec && !parser.is_done()))
        return {};  // a connection would wait for the rest
    std::ostringstream wire;
    if (ec) {
        const int status = StatusForReadError(ec);
        if (status == 0)
            return {};
        wire << ToWire(LayerError(status), false, false);
        return wire.str();
    }
    const bool keep_alive = parser.get().keep_alive();
    const bool head_only = parser.get().method() == bhttp::verb::head;
    HttpResponse res = api.Handle(ToApiRequest(parser.release(), "127.0.0.1"));
    wire << ToWire(std::move(res), keep_alive, head_only);
    return wire.str();
}

}  // namespace pebble
