#pragma once
// pebble-backend run inside the game: its library on threads of its own, listening on a free
// loopback port, with its store in one SQLite file and the sandbox services on. The game speaks
// HTTP to it exactly as to a remote server.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

class EmbeddedBackend {
  public:
    struct Config {
        std::filesystem::path dbFile;
        std::string titleId = "pebble-dev";
        // The server's clock in Unix milliseconds; empty for the system clock (tests fix it).
        std::function<int64_t()> nowMs;
        bool quiet = false;  // drop the server's log lines instead of writing them to the game's log
        // `runs.send_grace_ms`, when set: how long a level credit waits for the log of a run opened
        // and not sent yet (tests whose runs are never sent set 0).
        std::optional<int64_t> sendGraceMs;
    };

    // Checks and copies the store (EmbeddedBackendStore.h), opens it and starts listening; null with
    // *error set when that fails. Lines the player must read go to *notices when given.
    static std::unique_ptr<EmbeddedBackend> Start(const Config& config, std::string* error,
                                                  std::vector<std::string>* notices = nullptr);
    // Stops accepting, lets requests in flight finish, then stops the threads.
    ~EmbeddedBackend();

    std::string address() const;  // "http://127.0.0.1:PORT"
    // Credits (or debits, negative) a balance with its ledger row, as `pebble-backend admin credit`
    // does; PMO in hundredths. False with *error on a refusal.
    bool Credit(const std::string& playerId, const std::string& currency, int64_t amount,
                const std::string& reason, std::string* error);
    int port() const;

  private:
    struct Impl;
    explicit EmbeddedBackend(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace app
