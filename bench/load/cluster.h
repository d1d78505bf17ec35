#pragma once
// Server processes for load and fault runs: N `pebble-backend serve` processes on loopback sharing
// one database, each of which can be killed with SIGKILL and started again on its own port.
#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/core/child_process.h"

namespace pebble::load {

struct ClusterOptions {
    std::string backend_bin;  // the pebble-backend executable
    std::string db_url;       // sqlite:PATH or postgresql://...
    int processes = 1;
    std::filesystem::path work_dir;                      // configs and server logs
    nlohmann::json settings = nlohmann::json::object();  // merged over the harness defaults
};

class Cluster {
  public:
    explicit Cluster(ClusterOptions options);
    ~Cluster();
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    // Starts every process and waits until each answers /healthz; false if one does not.
    bool Start();
    int size() const { return static_cast<int>(procs_.size()); }
    int port(int i) const { return procs_[static_cast<size_t>(i)]->port; }
    bool alive(int i) const { return procs_[static_cast<size_t>(i)]->alive.load(); }
    // SIGKILL, then reap: the process gets no chance to finish anything.
    void Kill(int i);
    // Starts process i again on its port and waits for /healthz.
    bool Restart(int i);
    // SIGTERM to every live process, then wait for each.
    void Stop();
    const std::filesystem::path& config_path(int i) const { return procs_[static_cast<size_t>(i)]->config; }

  private:
    struct Proc {
        int port = 0;
        ChildProcess process;
        std::atomic<bool> alive{false};
        std::filesystem::path config;
    };
    bool Launch(Proc& p);
    ClusterOptions options_;
    std::vector<std::unique_ptr<Proc>> procs_;
};

// A free TCP port on 127.0.0.1 at the time of the call.
int FreePort();

// Waits until GET /healthz on the port answers 200, at most timeout_s seconds.
bool WaitHealthy(int port, double timeout_s);

}  // namespace pebble::load
