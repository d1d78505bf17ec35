// What believing a win costs the server: every stored level run (tests/data/replays) replayed the
// way "sendRun" does it (services/run_verifier.h: a `pebble-verify-run` process per run, the
// log on its stdin), and the same replays in-process on the level rules alone.
// Reports, per level: the replay's CPU (the process's, start-up included; and in-process) as median
// and max over the levels, verifications per second per core, the log's size; then the wait a player
// adds to the won page's credit when 64 players finish at once (p50, p99), with the default number of
// workers and with one per core. Goal: every level verifies in under 50 ms of CPU.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "backend/core/log.h"
#include "backend/core/settings.h"
#include "backend/services/run_verifier.h"
#include "bench/percentile.h"
#include "run_bench_replay.h"

namespace {

using pebble::bench::Percentile;

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

double Max(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Wall time of 64 replays sent at once, each from its own client thread.
std::vector<double> BurstWaits(const std::vector<std::string>& logs, int workers) {
    pebble::RunSettings s;
    s.verifier = {PEBBLE_VERIFY_RUN_BIN};
    s.workers = workers;
    s.queue = 64;
    pebble::RunVerifier verifier(s, pebble::Settings().workers);
    std::vector<double> waits(64);
    std::vector<std::thread> players;
    for (size_t i = 0; i < waits.size(); ++i) {
        players.emplace_back([&, i] {
            const auto start = std::chrono::steady_clock::now();
            auto v = verifier.Verify(logs[i % logs.size()]);
            waits[i] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (!v || !(*v).value("won", false))
                std::fprintf(stderr, "run_bench: a stored run did not verify\n");
        });
    }
    for (auto& t : players)
        t.join();
    return waits;
}

}  // namespace

int main() {
    pebble::Log::SetQuiet(true);
    std::vector<std::filesystem::path> files;
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(PEBBLE_SOURCE_DIR) + "/tests/data/replays"))
        if (e.path().extension() == ".plr")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "run_bench: no stored runs\n");
        return 1;
    }
    std::vector<std::string> logs;
    std::vector<double> process_cpu, inprocess_cpu, sizes;
    pebble::RunSettings s;
    s.verifier = {PEBBLE_VERIFY_RUN_BIN};
    s.workers = 1;
    pebble::RunVerifier verifier(s, pebble::Settings().workers);
    for (const auto& f : files) {
        logs.push_back(ReadFile(f));
        sizes.push_back(static_cast<double>(logs.back().size()));
        auto v = verifier.Verify(logs.back());
        if (!v || !(*v).value("won", false)) {
            std::fprintf(stderr, "run_bench: %s did not verify\n", f.filename().c_str());
            return 1;
        }
        process_cpu.push_back((*v).value("cpu_ms", 0.0));
        inprocess_cpu.push_back(ReplayCpuMs(logs.back()));
        std::printf("%s: %6.0f bytes, replay %5.1f ms CPU in-process, %5.1f ms as a process\n",
                    f.filename().c_str(), sizes.back(), inprocess_cpu.back(), process_cpu.back());
    }
    double total_ms = 0;
    for (double c : process_cpu)
        total_ms += c;
    std::printf("\nlevels: %zu\n", files.size());
    std::printf("replay CPU in-process: median %.1f ms, max %.1f ms\n", Percentile(inprocess_cpu, 0.5),
                Max(inprocess_cpu));
    std::printf("replay CPU as the server runs it (a process each): median %.1f ms, max %.1f ms\n",
                Percentile(process_cpu, 0.5), Max(process_cpu));
    std::printf("verifications per second per core: %.1f\n",
                1000.0 * static_cast<double>(files.size()) / total_ms);
    std::printf("log size: median %.0f bytes, max %.0f bytes\n", Percentile(sizes, 0.5), Max(sizes));
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    for (int workers : {pebble::RunSettings{}.workers, cores}) {
        std::vector<double> waits = BurstWaits(logs, workers);
        std::printf("64 players finishing at once, %d workers: added wait p50 %.0f ms, p99 %.0f ms\n",
                    workers, Percentile(waits, 0.5), Percentile(waits, 0.99));
    }
    return 0;
}
