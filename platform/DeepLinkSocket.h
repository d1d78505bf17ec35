#pragma once
// The local socket through which `pebble --open-url URL` hands an address to the running game.
// It lives in the data directory, is readable and writable by its owner only, and accepts
// connections only from processes of the same user. One address per connection: the sender
// writes it, closes its side, and reads "ok" once the game has queued it. Clients are served side
// by side, each within kDeepLinkClientDeadline of its connecting, so a sender that trickles its
// bytes or never finishes cannot hold the socket from the next one.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// <data dir>/links.sock
std::filesystem::path DeepLinkSocketPath(const std::filesystem::path& dataDir);

// The longest address accepted through the socket.
inline constexpr std::size_t kMaxDeepLinkBytes = 8192;
// How long the listener gives one client, from its connecting to its closing its side.
inline constexpr std::chrono::milliseconds kDeepLinkClientDeadline{1000};
// Clients served at once; one more makes room by dropping the oldest.
inline constexpr std::size_t kMaxDeepLinkClients = 32;

class DeepLinkListener {
  public:
    DeepLinkListener() = default;
    ~DeepLinkListener();
    DeepLinkListener(const DeepLinkListener&) = delete;
    DeepLinkListener& operator=(const DeepLinkListener&) = delete;

    // Listens at `path`; each accepted address goes to `onLink` (on the listener's thread). A
    // socket file left by a game that is gone is replaced; when another game listens there,
    // false with *error saying so.
    bool Start(const std::filesystem::path& path, std::function<void(const std::string&)> onLink,
               std::string* error);
    // Stops the thread and removes the socket file.
    void Stop();
    bool running() const { return thread_.joinable(); }

  private:
    struct Client;
    void Serve();
    void Accept(std::vector<Client>& clients);
    // Reads what `client` sent; true once it is done with (answered or dropped).
    bool Read(Client& client);

    std::filesystem::path path_;
    std::function<void(const std::string&)> onLink_;
    int listenFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
};

enum class SendResult { Delivered, NoGame, Refused };

// Hands `url` to the game listening at `path`. NoGame when nothing listens there; Refused (with
// *error) when the game did not take it.
SendResult SendDeepLink(const std::filesystem::path& path, const std::string& url, std::string* error);

}  // namespace platform
