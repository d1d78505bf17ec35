/*
 * Passes an address from a second process to the running game, one per connection, over a Unix
 * socket. Start claims the path and launches a thread on Serve, which polls the listening socket,
 * a stop pipe and the connected clients, and uses Accept to take clients in and Read to finish
 * them. The client list lives on that thread alone and Stop reaches it through the pipe, so no
 * lock is needed. SendDeepLink is the other end: it connects, writes, closes its sending side and
 * waits for the answer.
 */
#include "platform/DeepLinkSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "engine/Log.h"
#include "platform/Device.h"

namespace platform {
namespace {

constexpr int kClientTimeoutMs = 2000;

bool MakeAddress(const std::filesystem::path& path, sockaddr_un* addr, std::string* error) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    const std::string p = path.string();
    // The terminating zero must fit too, hence ">=": where sun_path has 108 bytes, as on Linux,
    // 107 is the longest path that passes.
    if (p.size() >= sizeof addr->sun_path) {
        *error = "the link socket path is too long: " + p;
        return false;
    }
    std::memcpy(addr->sun_path, p.c_str(), p.size() + 1);
    return true;
}

// Connects to `path`; -1 with errno set when nothing listens.
int ConnectTo(const std::filesystem::path& path, std::string* error) {
    sockaddr_un addr;
    if (!MakeAddress(path, &addr, error)) {
        // SendDeepLink tells this case from "nobody listens" by errno alone, so it is set last,
        // after the message is built.
        errno = ENAMETOOLONG;
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) == 1;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A call may take only part of the bytes, so the loop resumes at `done`. MSG_NOSIGNAL
        // turns a write to a closed peer into an error return instead of a SIGPIPE, which would
        // end the process by default.
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the peer closes its side, at most `limit` bytes; nullopt past the limit or the timeout.
std::optional<std::string> ReadAll(int fd, std::size_t limit) {
    std::string out;
    char buf[1024];
    while (true) {
        if (!WaitReadable(fd, kClientTimeoutMs)) {
            return std::nullopt;
        }
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            return out;
        }
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit) {
            return std::nullopt;
        }
    }
}

}  // namespace

std::filesystem::path DeepLinkSocketPath(const std::filesystem::path& dataDir) {
    return dataDir / "links.sock";
}

DeepLinkListener::~DeepLinkListener() {
    Stop();
}

bool DeepLinkListener::Start(const std::filesystem::path& path,
                             std::function<void(const std::string&)> onLink, std::string* error) {
    Stop();
    sockaddr_un addr;
    if (!MakeAddress(path, &addr, error)) {
        return false;
    }
    std::error_code ec;
    // exists and is_socket follow links, so the link itself is tested first; otherwise a link to a
    // socket elsewhere would pass.
    if (std::filesystem::is_symlink(path, ec) ||
        (std::filesystem::exists(path, ec) && !std::filesystem::is_socket(path, ec))) {
        *error = "not a socket, left alone: " + path.string();
        return false;
    }
    if (std::filesystem::is_socket(path, ec)) {
        std::string ignored;
        // A successful connect proves that somebody listens. Closing it with nothing sent is what
        // Read on the other side sees as an empty client.
        const int fd = ConnectTo(path, &ignored);
        if (fd >= 0) {
            close(fd);
            *error = "another game is running and takes the links (" + path.string() + ")";
            return false;
        }
        std::filesystem::remove(path, ec);  // left by a game that has gone
    }
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        *error = std::string("cannot create the link socket: ") + std::strerror(errno);
        return false;
    }
    // The socket file is created owner-only from the start, not narrowed after the bind.
    const mode_t old = umask(0177);
    const int bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int bindErrno = errno;
    // The mask belongs to the whole process, so it goes back right after the bind, whether that
    // worked or not. While set, 0177 cuts 0777 down to 0600.
    umask(old);
    if (bound != 0 || listen(listenFd_, 8) != 0) {
        *error = "cannot listen at " + path.string() + ": " + std::strerror(bound != 0 ? bindErrno : errno);
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    chmod(path.c_str(), 0600);
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
        *error = std::string("cannot create a pipe: ") + std::strerror(errno);
        close(listenFd_);
        listenFd_ = -1;
        std::filesystem::remove(path, ec);
        return false;
    }
    // Path and callback are in place before the thread exists, since Serve reaches onLink_ without
    // a lock.
    path_ = path;
    onLink_ = std::move(onLink);
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void DeepLinkListener::Stop() {
    // A joinable thread is the mark of a running listener. A failed Start leaves none, so Stop
    // then does nothing, as on a second call.
    if (!thread_.joinable()) {
        return;
    }
    const char byte = 1;
    (void)!write(stopPipe_[1], &byte, 1);
    // Serve polls these descriptors until it returns, so they are closed only after the join.
    thread_.join();
    close(listenFd_);
    close(stopPipe_[0]);
    close(stopPipe_[1]);
    listenFd_ = stopPipe_[0] = stopPipe_[1] = -1;
    std::error_code ec;
    std::filesystem::remove(path_, ec);
}

// No destructor closes the descriptor: whoever takes a client off the list must close it. The
// deadline is set once, in Accept, and further bytes do not extend it.
struct DeepLinkListener::Client {
    int fd = -1;
    std::chrono::steady_clock::time_point deadline;
    std::string bytes;
};

void DeepLinkListener::Serve() {
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        // A client past its deadline is dropped unanswered: the sender reports it was not taken.
        std::erase_if(clients, [&](const Client& c) {
            if (c.deadline > now) {
                return false;
            }
            engine::Log::Warning("link socket: a sender did not finish within its second; dropped");
            close(c.fd);
            return true;
        });
        int timeoutMs = -1;
        for (const Client& c : clients) {
            // Rounded up so that poll does not return just short of the deadline: 0.4 ms left
            // becomes 1, not 0, which would make the loop spin.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
            timeoutMs = timeoutMs < 0 ? static_cast<int>(left) : std::min(timeoutMs, static_cast<int>(left));
        }
        // Slots 0 and 1 are fixed and client i sits at i + 2, so the client list must not change
        // until the read loop below is done.
        fds.assign({{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}});
        for (const Client& c : clients) {
            fds.push_back({c.fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), timeoutMs) < 0) {
            if (errno == EINTR) {
                continue;
            }
            engine::Log::Error(std::string("link socket: ") + std::strerror(errno));
            break;
        }
        if (fds[1].revents != 0) {
            break;
        }
        // Read the clients first: accepting may drop the oldest, which would shift the list.
        std::vector<std::size_t> done;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (fds[i + 2].revents != 0 && Read(clients[i])) {
                done.push_back(i);
            }
        }
        // Back to front, so the indices still to come stay right: with 1 and 3 done, 3 is erased
        // first and 1 still names the same client.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            close(clients[*it].fd);
            clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(*it));
        }
        if (fds[0].revents & POLLIN) {
            Accept(clients);
        }
    }
    for (const Client& c : clients) {
        close(c.fd);
    }
}

void DeepLinkListener::Accept(std::vector<Client>& clients) {
    // Non-blocking, so Read can drain a client until EAGAIN and return to the poll instead of
    // holding up the others.
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        return;
    }
    ucred peer{};
    socklen_t len = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != getuid()) {
        engine::Log::Warning("link socket: refused a connection from another user");
        close(fd);
        return;
    }
    if (clients.size() >= kMaxDeepLinkClients) {
        engine::Log::Warning("link socket: too many senders at once; the oldest is dropped");
        close(clients.front().fd);
        clients.erase(clients.begin());
    }
    clients.push_back({fd, std::chrono::steady_clock::now() + kDeepLinkClientDeadline, {}});
}

bool DeepLinkListener::Read(Client& client) {
    char buf[1024];
    while (true) {
        const ssize_t n = recv(client.fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;  // more to come
        }
        if (n < 0) {
            return true;
        }
        if (n > 0) {
            client.bytes.append(buf, static_cast<std::size_t>(n));
            // Reading stops at the first piece past the limit, so one client holds at most 8192 +
            // 1024 = 9216 bytes.
            if (client.bytes.size() <= kMaxDeepLinkBytes) {
                continue;
            }
        }
        break;
    }
    if (client.bytes.empty()) {
        return true;  // a probe for a running game
    }
    if (client.bytes.size() > kMaxDeepLinkBytes || !IsOpenableUrl(client.bytes)) {
        // The address may carry a code: it is not repeated in the log.
        engine::Log::Warning("link socket: refused an address that is too long or not a link");
        WriteAll(client.fd, "refused\n");
        return true;
    }
    // This runs on the thread that Stop joins, so the callback must not call Stop, and the other
    // clients wait until it returns. "ok" goes out only afterwards.
    onLink_(client.bytes);
    // A few bytes into a socket nobody has written to: this never blocks.
    WriteAll(client.fd, "ok\n");
    return true;
}

SendResult SendDeepLink(const std::filesystem::path& path, const std::string& url, std::string* error) {
    const int fd = ConnectTo(path, error);
    if (fd < 0) {
        if (errno == ENAMETOOLONG) {
            return SendResult::Refused;
        }
        return SendResult::NoGame;
    }
    // Closing the sending side is the end of input that Read waits for; without it the listener
    // would keep the client until its deadline.
    const bool sent = WriteAll(fd, url) && shutdown(fd, SHUT_WR) == 0;
    const int sendErrno = errno;
    std::optional<std::string> answer;
    if (sent) {
        answer = ReadAll(fd, 64);
    }
    close(fd);
    // A connection closed without a word gives an empty answer, not nullopt, so only the exact
    // "ok\n" counts as delivered.
    if (!answer || *answer != "ok\n") {
        const std::string why =
            !sent     ? std::string("the address could not be sent: ") + std::strerror(sendErrno)
            : !answer ? "no answer within " + std::to_string(kClientTimeoutMs / 1000) + " s"
            : *answer == "refused\n" ? "it refused the address as too long or not a link"
                                     : "it answered \"" + *answer + "\"";
        *error = "the running game did not take the address (" + why + ")";
        return SendResult::Refused;
    }
    return SendResult::Delivered;
}

}  // namespace platform
