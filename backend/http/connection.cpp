#include "backend/http/connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace pebble {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;

namespace {

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// How long, and how much, a refused client may go on sending before the socket closes.
constexpr auto kLingerTime = std::chrono::milliseconds(1000);
constexpr size_t kLingerBytes = 256 * 1024;
constexpr size_t kDrainChunk = 4096;

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, std::string remote_addr, std::string limit_key,
                       ConnectionHost& host)
    : socket_(std::move(socket)),
      remote_addr_(std::move(remote_addr)),
      limit_key_(std::move(limit_key)),
      host_(host) {}

void Connection::Start() {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
        beast::error_code ec;
        // Small JSON answers must not wait for delayed ACKs.
        self->socket_.set_option(asio::ip::tcp::no_delay(true), ec);
        // A worker's write of an answer must never wait for a client that does not read.
        self->socket_.non_blocking(true, ec);
        self->ReadHead();
    });
}

void Connection::CloseIfWaiting() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        std::lock_guard lock(self->handoff_);
        if (self->state_ == State::Head)
            self->Close();
    });
}

void Connection::CloseIfExpired() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        if (std::chrono::steady_clock::now() < self->deadline())
            return;
        std::lock_guard lock(self->handoff_);
        if (self->state_ == State::Handling) {
            int queued = kQueued;
            if (self->claim_.compare_exchange_strong(queued, kAnsweredBusy)) {
                // No worker took it in time: the client hears so and may come back, rather than
                // wait on or lose its connection.
                self->host_.NoteBusy();
                const bool keep = self->keep_alive_ && !self->host_.stopping();
                self->close_after_write_ = !keep;
                self->Write(ToWire(BusyAnswer(), keep, self->head_only_));
            } else {
                self->ClearDeadline();  // a worker has it: the handler's time is not the client's
            }
            return;
        }
        // Closing the socket ends the pending read or write, whose handler then finds it closed.
        self->Close();
    });
}

bool Connection::Claim() {
    int queued = kQueued;
    if (!claim_.compare_exchange_strong(queued, kClaimed))
        return false;
    ClearDeadline();
    return true;
}

void Connection::Answer(HttpResponse response) {
    // keep_alive_ and head_only_ were set before the request was handed over, and stay until it is
    // answered. The answer is put on the wire here, on the worker, to spare the loop.
    const bool keep = keep_alive_ && !host_.stopping();
    std::string bytes = WireText(ToWire(std::move(response), keep, head_only_));
    std::lock_guard lock(handoff_);
    if (state_ != State::Handling)
        return;  // closed meanwhile by a stopping server
    close_after_write_ = !keep;
    unsent_ = std::move(bytes);
    // Nearly every answer fits the socket's send buffer: written here at once, and the next request
    // awaited from here, so that the request goes back to no other thread. What does not fit is
    // left to the loop.
    beast::error_code ec;
    const size_t sent = socket_.write_some(asio::buffer(unsent_), ec);
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
        Close();
        return;
    }
    if (!ec && sent == unsent_.size()) {
        unsent_.clear();
        if (close_after_write_ || host_.stopping())
            Close();
        else
            AwaitRequest();
        return;
    }
    unsent_.erase(0, ec ? 0 : sent);
    state_ = State::Writing;
    SetDeadline(host_.limits().body_timeout);
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        asio::async_write(self->socket_, asio::buffer(self->unsent_),
                          [self](const beast::error_code& wec, size_t) { self->OnWritten(wec); });
    });
}

void Connection::CloseNow() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] {
        std::lock_guard lock(self->handoff_);
        self->Close();
    });
}

void Connection::SetDeadline(std::chrono::milliseconds from_now) {
    deadline_.store(std::chrono::steady_clock::now() + from_now, std::memory_order_relaxed);
}

void Connection::ReadHead() {
    state_ = State::Head;
    parser_.emplace();
    parser_->header_limit(kMaxHeadBytes);
    parser_->body_limit(host_.limits().max_body_bytes);
    // One deadline for the whole head, however slowly its bytes arrive.
    SetDeadline(host_.limits().head_timeout);
    bhttp::async_read_header(
        socket_, buffer_, *parser_,
        [self = shared_from_this()](const beast::error_code& ec, size_t) { self->OnHead(ec); });
}

void Connection::AwaitRequest() {
    if (buffer_.size() > 0) {
        ReadHead();  // the client sent its next request before this answer: pipelined
        return;
    }
    state_ = State::Head;
    SetDeadline(host_.limits().idle_timeout);
    socket_.async_wait(asio::ip::tcp::socket::wait_read,
                       [self = shared_from_this()](const beast::error_code& ec) {
                           if (self->state_ == State::Closed)
                               return;
                           if (ec)
                               self->Close();
                           else
                               self->ReadHead();  // the head's own deadline from here
                       });
}

bool Connection::EndedByReadError(const beast::error_code& ec) {
    if (!ec)
        return false;
    if (const int status = StatusForReadError(ec))
        Refuse(status);
    else
        Close();
    return true;
}

void Connection::OnHead(const beast::error_code& ec) {
    if (state_ == State::Closed)
        return;
    // A declared body over the limit fails here, before any of it is read.
    if (EndedByReadError(ec))
        return;
    if (parser_->is_done()) {
        Dispatch();
        return;
    }
    SetDeadline(host_.limits().body_timeout);
    if (beast::iequals(parser_->get()[bhttp::field::expect], "100-continue")) {
        state_ = State::Body;
        asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                          [self = shared_from_this()](const beast::error_code& wec, size_t) {
                              if (self->state_ == State::Closed)
                                  return;
                              if (wec)
                                  self->Close();
                              else
                                  self->ReadBody();
                          });
        return;
    }
    ReadBody();
}

void Connection::ReadBody() {
    state_ = State::Body;
    bhttp::async_read(socket_, buffer_, *parser_,
                      [self = shared_from_this()](const beast::error_code& ec, size_t) { self->OnBody(ec); });
}

void Connection::OnBody(const beast::error_code& ec) {
    if (state_ == State::Closed)
        return;
    if (EndedByReadError(ec))
        return;
    Dispatch();
}

void Connection::Dispatch() {
    state_ = State::Handling;
    keep_alive_ = parser_->get().keep_alive();
    head_only_ = parser_->get().method() == bhttp::verb::head;
    HttpRequest request = ToApiRequest(parser_->release(), remote_addr_);
    parser_.reset();
    // Until a worker takes it; then the handler's time is not the client's to pay for.
    SetDeadline(host_.limits().queue_timeout);
    claim_.store(kQueued);
    host_.Handle(shared_from_this(), std::move(request));
}

void Connection::Refuse(int status) {
    std::string method, path;
    if (parser_) {
        method = std::string(parser_->get().method_string());
        // The query is left out of the log: it may carry a code or a token.
        const std::string_view target = parser_->get().target();
        path = std::string(target.substr(0, target.find('?')));
    }
    LogLayerAnswer(method, path, status);
    parser_.reset();
    close_after_write_ = true;
    linger_after_write_ = true;
    Write(ToWire(LayerError(status), false, false));
}

void Connection::Write(WireResponse response) {
    state_ = State::Writing;
    response_ = std::move(response);
    SetDeadline(host_.limits().body_timeout);
    bhttp::async_write(socket_, response_, [self = shared_from_this()](const beast::error_code& ec, size_t) {
        self->OnWritten(ec);
    });
}

void Connection::OnWritten(const beast::error_code& ec) {
    if (state_ == State::Closed)
        return;
    response_ = {};
    unsent_.clear();
    if (ec) {
        Close();
    } else if (linger_after_write_) {
        LingerThenClose();
    } else if (close_after_write_ || host_.stopping()) {
        Close();
    } else {
        AwaitRequest();
    }
}

void Connection::LingerThenClose() {
    state_ = State::Closing;
    beast::error_code ec;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
    SetDeadline(kLingerTime);
    drained_ = 0;
    drain_ = std::make_unique<char[]>(kDrainChunk);
    Drain();
}

void Connection::Drain() {
    socket_.async_read_some(asio::buffer(drain_.get(), kDrainChunk),
                            [self = shared_from_this()](const beast::error_code& ec, size_t n) {
                                if (self->state_ == State::Closed)
                                    return;
                                self->drained_ += n;
                                if (ec || self->drained_ > kLingerBytes)
                                    self->Close();
                                else
                                    self->Drain();
                            });
}

void Connection::Close() {
    if (state_ == State::Closed)
        return;
    state_ = State::Closed;
    beast::error_code ec;
    ClearDeadline();
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    host_.Closed(*this);
}

}  // namespace pebble
