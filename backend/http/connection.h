#pragma once
// One client connection of the HTTP server: reads requests under deadlines, has the Api answer
// each, writes the answers. Its work runs on the event loop its socket belongs to; between
// requests it holds no thread.
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backend/http/http_message.h"

namespace pebble {

struct ConnectionLimits {
    size_t max_body_bytes = 0;
    // For a whole request head: from the connection's start for its first request, from the first
    // byte for later ones; a socket that trickles its head is closed when it runs out.
    std::chrono::milliseconds head_timeout{0};
    // For a kept-alive connection, from an answer until the next request's first byte.
    std::chrono::milliseconds idle_timeout{0};
    // For the rest of the request, the body; and again for writing the answer.
    std::chrono::milliseconds body_timeout{0};
    // For a read request to be taken by a worker; past it the client is told to come back (503).
    std::chrono::milliseconds queue_timeout{0};
};

// What a connection needs from the server that accepted it; callable from any thread.
class ConnectionHost {
  public:
    virtual ~ConnectionHost() = default;
    virtual const ConnectionLimits& limits() const = 0;
    virtual bool stopping() const = 0;
    // Has the request handled off the event loop; the handler calls connection.Claim(), then
    // connection.Answer(...). Called on the connection's loop.
    virtual void Handle(std::shared_ptr<class Connection> connection, HttpRequest request) = 0;
    // A request that no worker took in time was told to come back later.
    virtual void NoteBusy() = 0;
    // The connection has closed its socket; the host drops it.
    virtual void Closed(class Connection& connection) = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // The socket's executor must run one handler at a time (one thread, or a strand): the
    // server's sweep and stop reach the connection through it.
    Connection(boost::asio::ip::tcp::socket socket, std::string remote_addr, std::string limit_key,
               ConnectionHost& host);
    void Start();
    // For a stopping server: a connection that waits for a request head closes; one whose request
    // is being read, handled or answered finishes that request first.
    void CloseIfWaiting();
    // The server sweeps its connections a few times a second and closes those past their
    // deadline: one timestamp per phase costs less than a timer per read or write.
    TimePoint deadline() const { return deadline_.load(std::memory_order_relaxed); }
    void CloseIfExpired();
    // For the worker that takes the request handed to the host: false when the request has been
    // answered already (it waited past the queue deadline), and then the worker must not run it.
    bool Claim();
    // From the worker (or the loop, for an answer it makes itself): the request's answer, written
    // right away when the socket takes it whole, else by the connection's loop.
    void Answer(HttpResponse response);
    // For a server whose stop bound has passed: closes whatever the connection is doing.
    void CloseNow();
    const std::string& limit_key() const { return limit_key_; }

  private:
    enum class State { Head, Body, Handling, Writing, Closing, Closed };
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    void ReadHead();
    // After an answer on a kept-alive connection: waits, idle, for the next request's first byte.
    void AwaitRequest();
    // A failed read answers what the client should hear (413, 431, 400) or closes; true if it failed.
    bool EndedByReadError(const boost::beast::error_code& ec);
    void OnHead(const boost::beast::error_code& ec);
    void ReadBody();
    void OnBody(const boost::beast::error_code& ec);
    void Dispatch();
    void Write(WireResponse response);
    void OnWritten(const boost::beast::error_code& ec);
    // Answers a request the parser refused, then closes without reading the rest of it.
    void Refuse(int status);
    // Half-closes and drains what the client still sends for a moment, so that it sees our answer
    // rather than a reset.
    void LingerThenClose();
    void Drain();
    void Close();

    void SetDeadline(std::chrono::milliseconds from_now);
    void ClearDeadline() { deadline_.store(TimePoint::max(), std::memory_order_relaxed); }

    boost::asio::ip::tcp::socket socket_;
    std::atomic<TimePoint> deadline_{TimePoint::max()};
    boost::beast::flat_buffer buffer_;
    std::optional<Parser> parser_;
    WireResponse response_;
    std::string unsent_;  // what a worker could not write of its answer, for the loop to write
    // Taken by a worker while it writes its answer and awaits the next request, and by the loop's
    // handlers that a stopping server or a deadline post from outside (CloseIfWaiting,
    // CloseIfExpired, CloseNow). The loop's read and write completions need it not: they run only
    // after the worker has started the operation they complete.
    std::mutex handoff_;
    std::string remote_addr_;
    std::string limit_key_;
    ConnectionHost& host_;
    State state_ = State::Head;
    // A handed-over request: queued for a worker, taken by one, or answered busy by the loop. The
    // worker and the loop race for it only through this.
    enum Claim : int { kQueued, kClaimed, kAnsweredBusy };
    std::atomic<int> claim_{kClaimed};
    bool keep_alive_ = false;  // of the request being handled; set before it is handed over
    bool head_only_ = false;
    bool close_after_write_ = false;
    bool linger_after_write_ = false;
    std::unique_ptr<char[]> drain_;  // only while lingering
    size_t drained_ = 0;
};

}  // namespace pebble
