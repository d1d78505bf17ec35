#include "bench/load/cluster.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace pebble::load {

using nlohmann::json;

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return port;
}

bool WaitHealthy(int port, double timeout_s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(0, 200000);
    while (std::chrono::steady_clock::now() < deadline) {
        if (auto r = c.Get("/healthz"); r && r->status == 200)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

Cluster::Cluster(ClusterOptions options) : options_(std::move(options)) {
    std::filesystem::create_directories(options_.work_dir);
    for (int i = 0; i < options_.processes; ++i) {
        auto p = std::make_unique<Proc>();
        p->port = FreePort();
        p->config = options_.work_dir / ("server-" + std::to_string(i) + ".json");
        // Limits that would throttle one loopback address driving thousands of players are lifted;
        // the economy's own rules stay as shipped, since the audit checks them. A replay's budget is
        // a second of CPU (a level-1 replay takes a fraction of it even in a sanitizer build), so a
        // run left marked by a killed process is taken over within the clients' 8 s of resending.
        json config{{"host", "127.0.0.1"},
                    {"port", p->port},
                    {"db", options_.db_url},
                    {"sandbox", true},
                    {"rate_per_second", 0},
                    {"accounts_per_address_per_hour", 0},
                    {"http", {{"connections_per_address", 100000}}},
                    {"runs", {{"cpu_ms", 1000}}}};
        config.merge_patch(options_.settings);
        std::ofstream(p->config) << config.dump(2);
        procs_.push_back(std::move(p));
    }
}

Cluster::~Cluster() {
    Stop();
}

bool Cluster::Launch(Proc& p) {
    const std::string log = (options_.work_dir / ("server-" + std::to_string(p.port) + ".log")).string();
    Result<ChildProcess> started = ChildProcess::Start(
        {options_.backend_bin, "serve", "--config", p.config.string()}, ChildStreams::LogFile(log));
    if (!started)
        return false;
    p.process = std::move(*started);
    if (!WaitHealthy(p.port, 30))
        return false;
    p.alive = true;
    return true;
}

bool Cluster::Start() {
    for (auto& p : procs_)
        if (!Launch(*p))
            return false;
    return true;
}

void Cluster::Kill(int i) {
    Proc& p = *procs_[static_cast<size_t>(i)];
    if (!p.process.running())
        return;
    p.alive = false;
    p.process.Signal(SIGKILL);
    p.process.Wait();
}

bool Cluster::Restart(int i) {
    Kill(i);
    return Launch(*procs_[static_cast<size_t>(i)]);
}

void Cluster::Stop() {
    for (auto& p : procs_) {
        p->alive = false;
        p->process.Signal(SIGTERM);
    }
    for (auto& p : procs_)
        if (p->process.running())
            p->process.Wait();
}

}  // namespace pebble::load
