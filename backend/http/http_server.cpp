#include "backend/http/http_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/write.hpp>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "backend/core/address.h"
#include "backend/core/log.h"
#include "backend/http/connection.h"
#include "backend/http/worker_pool.h"

namespace pebble {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using asio::ip::tcp;

namespace {

// File descriptors kept back from connections for the store, log files and the providers, and
// for each event loop's own.
constexpr long kReservedFds = 128;
constexpr long kFdsPerLoop = 4;
// After a failed accept (out of file descriptors, mostly), accepting waits this long.
constexpr auto kAcceptRetry = std::chrono::milliseconds(100);
constexpr auto kRefusalLogPeriod = std::chrono::seconds(10);
// After the stop bound has cut outside calls short, how long their requests have to be answered.
constexpr auto kStopGrace = std::chrono::milliseconds(1000);

int ConnectionCap(int wanted, int loops) {
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY)
        return wanted;
    const long usable = static_cast<long>(lim.rlim_cur) - kReservedFds - kFdsPerLoop * loops;
    const int cap = static_cast<int>(std::max(16L, usable));
    if (cap >= wanted)
        return wanted;
    Log::Warn("http.max_connections " + std::to_string(wanted) +
              " is more than the open-file limit allows; using " + std::to_string(cap));
    return cap;
}

// The address as the Api sees it (an IPv4 client of a dual-stack socket in IPv4 form), and the key
// its connections are counted under (the one every per-address limit uses).
std::pair<std::string, std::string> AddressAndKey(asio::ip::address a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return {a.to_string(), AddressKey(a.to_string())};
}

}  // namespace

struct HttpServer::Impl final : ConnectionHost {
    // An event loop with a few threads of its own, one of which runs it at a time. The thread that
    // reads a request runs its handler itself, if a handler slot is free and one of the loop's
    // threads is free to take the loop over meanwhile: the request crosses no thread on its way in
    // or out, and the loop never waits on a handler. Otherwise it is queued for the worker pool.
    struct Loop {
        // The hint above one: what a handler posts while another thread runs the loop must go to the
        // loop's own queue (and wake it), not to the posting thread's, which it would never leave.
        explicit Loop(int handlers) : io(handlers + 1), threads(handlers + 1), inline_slots(handlers) {}
        asio::io_context io;
        std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
        const int threads;
        const int inline_slots;        // handlers its threads may run at once: one thread fewer
        std::atomic<int> handling{0};  // handlers its threads are running
        std::atomic<int> connections{0};
        std::mutex turn_mutex;  // guards vacant and ended
        std::condition_variable turn;
        bool vacant = true;  // no thread runs the loop: the next free one takes it
        bool ended = false;
    };
    struct Registered {
        std::shared_ptr<Connection> conn;
        Loop* loop;
    };
    // The loop this thread runs right now, if any.
    static thread_local Loop* current_loop;

    // A thread of the loop: runs it whenever no other thread does, until it has nothing left.
    static void RunLoop(Loop& loop) {
        std::unique_lock lock(loop.turn_mutex);
        for (;;) {
            loop.turn.wait(lock, [&] { return loop.vacant || loop.ended; });
            if (loop.ended)
                return;
            loop.vacant = false;
            lock.unlock();
            current_loop = &loop;
            bool more = true;
            // Until this thread hands the loop over to run a handler (see Handle) or the loop ends.
            while (current_loop == &loop && (more = loop.io.run_one() > 0)) {
            }
            current_loop = nullptr;
            lock.lock();
            if (!more) {
                loop.ended = true;
                loop.turn.notify_all();
                return;
            }
        }
    }

    // Before a handler runs on the loop's thread: the loop is left for another of its threads. One
    // is woken to run it only when a connection of the loop is not being handled by one of the
    // loop's threads (it may send a request, or waits for the worker pool). When every connection
    // is, nothing can come for the loop but their answers, and the first of those threads to finish
    // takes the loop back itself (RunLoop): a wake and a park fewer per request. A thread that
    // leaves a loop unwoken is always one of those, so a vacant loop is never left without a taker;
    // a new connection wakes a thread of its loop (Nudge).
    static void HandOver(Loop& loop) {
        current_loop = nullptr;
        bool wake = false;
        {
            std::lock_guard lock(loop.turn_mutex);
            loop.vacant = true;
            wake = loop.connections.load() > loop.handling.load();
        }
        if (wake)
            loop.turn.notify_one();
    }

    // Something new for the loop from outside it (a connection): a thread takes it if none runs it.
    static void Nudge(Loop& loop) {
        bool wake = false;
        {
            std::lock_guard lock(loop.turn_mutex);
            wake = loop.vacant;
        }
        if (wake)
            loop.turn.notify_one();
    }

    Impl(Api& a, const Settings& settings)
        : api(a),
          max_connections(ConnectionCap(settings.http.max_connections, settings.threads)),
          per_address(settings.http.connections_per_address) {
        conn_limits.max_body_bytes = settings.max_body_bytes;
        conn_limits.head_timeout = std::chrono::milliseconds(settings.http.head_timeout_ms);
        conn_limits.idle_timeout = std::chrono::milliseconds(settings.http.idle_timeout_ms);
        conn_limits.body_timeout = std::chrono::milliseconds(settings.http.body_timeout_ms);
        conn_limits.queue_timeout = std::chrono::milliseconds(settings.http.queue_timeout_ms);
        stop_timeout = std::chrono::milliseconds(settings.http.stop_timeout_ms);
        // Enough threads in each loop to run its share of the handler slots, and one more.
        const int per_loop = (settings.workers + settings.threads - 1) / settings.threads;
        for (int i = 0; i < settings.threads; ++i) {
            loops.push_back(std::make_unique<Loop>(per_loop));
            loops.back()->work.emplace(loops.back()->io.get_executor());
        }
        workers = std::make_unique<WorkerPool>(settings.workers);
        sweep_period = std::clamp(
            std::min({conn_limits.head_timeout, conn_limits.body_timeout, conn_limits.queue_timeout}) / 4,
            std::chrono::milliseconds(10), std::chrono::milliseconds(250));
    }

    const ConnectionLimits& limits() const override { return conn_limits; }
    bool stopping() const override { return stopping_; }

    // The thread that read the request runs it when it may (see Loop): the whole handler (store
    // work, calls to payout services), and the answer goes on the wire from there. Else a worker
    // takes it from the pool's queue, within http.queue_timeout_ms. The liveness probe touches
    // neither the store nor a service: it is answered right on the loop, so that it answers even
    // while every handler slot is taken.
    void Handle(std::shared_ptr<Connection> conn, HttpRequest request) override {
        if (request.path == "/healthz") {
            if (conn->Claim())
                conn->Answer(api.Handle(request));
            return;
        }
        if (Loop* loop = current_loop) {
            const bool thread_to_spare = loop->handling.fetch_add(1) < loop->inline_slots;
            if (thread_to_spare && workers->TryEnter()) {
                HandOver(*loop);
                if (conn->Claim())
                    conn->Answer(api.Handle(request));
                workers->Leave();
                --loop->handling;
                return;
            }
            --loop->handling;
        }
        workers->Submit([this, conn = std::move(conn), request = std::move(request)] {
            if (conn->Claim())
                conn->Answer(api.Handle(request));
        });
    }

    // Logged once per period with the count, like refused connections.
    void NoteBusy() override {
        const int64_t n = ++busy_answers;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        int64_t last = last_busy_log.load();
        if (now - last < std::chrono::steady_clock::duration(kRefusalLogPeriod).count() ||
            !last_busy_log.compare_exchange_strong(last, now))
            return;
        busy_answers -= n;
        Log::Warn("answered " + std::to_string(n) +
                  " request(s) 503: no worker took them within http.queue_timeout_ms");
    }

    void Closed(Connection& c) override {
        std::lock_guard lock(m);
        auto it = per_key.find(c.limit_key());
        BACKEND_ASSERT(it != per_key.end() && it->second > 0, "a closed connection was not counted");
        if (--it->second == 0)
            per_key.erase(it);
        auto found = connections.find(&c);
        BACKEND_ASSERT(found != connections.end(), "a closed connection was not registered");
        --found->second.loop->connections;
        connections.erase(found);
        // The last connection of a stopping server: the sweep need not wait for its next round.
        if (stopping_ && connections.empty())
            asio::post(listener, [this] {
                sweep.cancel();
                stop_timer.cancel();
            });
    }

    // The loop with the fewest connections takes the next one.
    Loop& QuietestLoop() {
        Loop* best = loops.front().get();
        for (auto& l : loops) {
            if (l->connections < best->connections)
                best = l.get();
        }
        return *best;
    }

    // Accepting runs on the listener's own thread, so that it never waits behind a handler.
    void Accept() {
        if (stopping_)
            return;
        Loop& loop = QuietestLoop();
        acceptor.async_accept(loop.io, [this, &loop](const beast::error_code& ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || stopping_)
                return;
            if (ec) {
                if (!acceptor.is_open())
                    return;
                // A client that gave up while queued costs nothing; anything else (out of file
                // descriptors, mostly) is retried after a pause rather than in a busy loop.
                if (ec == asio::error::connection_aborted || ec == asio::error::connection_reset) {
                    Accept();
                    return;
                }
                NoteRefusal("accept failed: " + ec.message());
                retry.expires_after(kAcceptRetry);
                retry.async_wait([this](const beast::error_code& wec) {
                    if (!wec)
                        Accept();
                });
                return;
            }
            Admit(std::move(socket), loop);
            Accept();
        });
    }

    void Admit(tcp::socket socket, Loop& loop) {
        beast::error_code ec;
        const tcp::endpoint peer = socket.remote_endpoint(ec);
        if (ec)
            return;  // already gone
        auto [addr, key] = AddressAndKey(peer.address());
        std::shared_ptr<Connection> conn;
        bool address_full = false;
        {
            std::lock_guard lock(m);
            const auto it = per_key.find(key);
            address_full = it != per_key.end() && it->second >= per_address;
            if (!address_full && static_cast<int>(connections.size()) < max_connections) {
                ++per_key[key];
                conn =
                    std::make_shared<Connection>(std::move(socket), std::move(addr), std::move(key), *this);
                connections.emplace(conn.get(), Registered{conn, &loop});
                ++loop.connections;
            }
        }
        if (!conn) {
            NoteRefusal(address_full ? "too many connections from one address"
                                     : "the server is at http.max_connections");
            Refuse(socket, address_full ? too_many_from_address : too_many_connections);
            return;
        }
        conn->Start();
        Nudge(loop);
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
        return WireText(ToWire(ErrorResponse(Fail(code, message)), false, false));
    }

    // Refusals are logged once per period with their count, so a flood cannot flood the log.
    // Called on the listener's thread only.
    void NoteRefusal(const std::string& why) {
        ++refused;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_refusal_log < kRefusalLogPeriod)
            return;
        Log::Warn("refused " + std::to_string(refused) + " connection(s): " + why);
        refused = 0;
        last_refusal_log = now;
    }

    // Closes the connections past their deadline, a few times a second; a deadline is kept to
    // within one period. Ends once the server is stopping and the last connection is gone.
    void Sweep() {
        sweep.expires_after(sweep_period);
        sweep.async_wait([this](const beast::error_code& ec) {
            if (ec)
                return;
            const auto now = std::chrono::steady_clock::now();
            std::vector<std::shared_ptr<Connection>> late;
            bool any = false;
            {
                std::lock_guard lock(m);
                any = !connections.empty();
                for (auto& [raw, reg] : connections) {
                    if (reg.conn->deadline() <= now)
                        late.push_back(reg.conn);
                }
            }
            for (auto& conn : late)
                conn->CloseIfExpired();
            if (any || !stopping_)
                Sweep();
        });
    }

    void DoStop() {
        if (stopping_.exchange(true))
            return;
        beast::error_code ec;
        acceptor.close(ec);
        retry.cancel();
        std::vector<std::shared_ptr<Connection>> all;
        {
            std::lock_guard lock(m);
            all.reserve(connections.size());
            for (auto& [raw, reg] : connections)
                all.push_back(reg.conn);
        }
        for (auto& conn : all)
            conn->CloseIfWaiting();
        if (all.empty()) {
            sweep.cancel();
            return;
        }
        // Requests in flight get stop_timeout to finish. Then the calls to outside services are cut
        // short (a payout without its answer stays pending, and is sent again later with the same
        // key), so that their requests can still be answered; a moment later whatever is left closes.
        stop_timer.expires_after(stop_timeout);
        stop_timer.async_wait([this](const beast::error_code& tec) {
            if (tec)
                return;
            Log::Warn(
                "stopping: requests still in flight after http.stop_timeout_ms; cutting outside "
                "calls short");
            api.CancelOutsideCalls();
            stop_timer.expires_after(kStopGrace);
            stop_timer.async_wait([this](const beast::error_code& wec) {
                if (wec)
                    return;
                std::lock_guard lock(m);
                for (auto& [raw, reg] : connections)
                    reg.conn->CloseNow();
            });
        });
    }

    Api& api;
    // Declared before everything that holds a socket or a timer, so that they outlive them.
    std::vector<std::unique_ptr<Loop>> loops;
    asio::io_context listener_io{1};
    asio::io_context::executor_type listener = listener_io.get_executor();
    tcp::acceptor acceptor{listener};
    asio::steady_timer retry{listener};
    asio::steady_timer sweep{listener};
    asio::steady_timer stop_timer{listener};
    std::chrono::milliseconds stop_timeout{0};
    // Declared after the loops: destroyed first, so that no worker posts to a loop that is gone.
    // Its slots are the handlers that may run at once, on loop threads or its own.
    std::unique_ptr<WorkerPool> workers;
    std::atomic<int64_t> busy_answers{0};
    std::atomic<int64_t> last_busy_log{0};
    std::chrono::milliseconds sweep_period{100};
    ConnectionLimits conn_limits;
    const int max_connections;
    const int per_address;
    std::atomic<bool> stopping_{false};
    std::mutex m;  // guards connections and per_key
    std::unordered_map<Connection*, Registered> connections;
    std::unordered_map<std::string, int> per_key;
    const std::string too_many_from_address =
        Wire(ErrorCode::RateLimited, "too many connections from this address");
    const std::string too_many_connections =
        Wire(ErrorCode::Unavailable, "the server has too many connections");
    int64_t refused = 0;
    std::chrono::steady_clock::time_point last_refusal_log{};
};

thread_local HttpServer::Impl::Loop* HttpServer::Impl::current_loop = nullptr;

HttpServer::HttpServer(Api& api, const Settings& settings) : impl_(std::make_unique<Impl>(api, settings)) {}

HttpServer::~HttpServer() = default;

Result<int> HttpServer::Bind(const std::string& host, int port) {
    const std::string where = host + ":" + std::to_string(port);
    beast::error_code ec;
    asio::ip::address address = asio::ip::make_address(host, ec);
    if (ec) {
        tcp::resolver resolver(impl_->listener_io);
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
    asio::post(impl_->listener, [impl = impl_.get()] {
        impl->Accept();
        impl->Sweep();
    });
    std::vector<std::thread> threads;
    for (auto& loop : impl_->loops) {
        for (int i = 0; i < loop->threads; ++i) {
            threads.emplace_back([l = loop.get()] { Impl::RunLoop(*l); });
        }
    }
    // The listener's loop ends once it is stopped and the last connection is gone; then the
    // connection loops are let go, and end when what is left in them has run.
    impl_->listener_io.run();
    for (auto& loop : impl_->loops)
        loop->work.reset();
    for (std::thread& t : threads)
        t.join();
    // What the workers still run belongs to connections that are gone; their calls out are bounded.
    impl_->workers.reset();
}

void HttpServer::Stop() {
    asio::post(impl_->listener, [impl = impl_.get()] { impl->DoStop(); });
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
    if (ec) {
        const int status = StatusForReadError(ec);
        if (status == 0)
            return {};
        return WireText(ToWire(LayerError(status), false, false));
    }
    const bool keep_alive = parser.get().keep_alive();
    const bool head_only = parser.get().method() == bhttp::verb::head;
    HttpResponse res = api.Handle(ToApiRequest(parser.release(), "127.0.0.1"));
    return WireText(ToWire(std::move(res), keep_alive, head_only));
}

}  // namespace pebble
