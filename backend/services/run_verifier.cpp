/*
 * Runs each log through a child process: the log goes to its input, a JSON answer comes back, and
 * the exit code and CPU time decide between a verdict and an error. Verify counts running and
 * waiting callers under mu_ and admits at most workers_ of them to RunProcess, which works without
 * the lock. Holds are counted separately under the same mutex; callers take them through TryHold,
 * and Verify does not check them. The deadline estimates multiply the same WallMs that RunProcess
 * applies to reading the answer.
 */
#include "backend/services/run_verifier.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "backend/core/child_process.h"
#include "backend/core/log.h"

namespace pebble {
namespace {

constexpr size_t kMaxAnswerBytes = 64 * 1024;

// The wall-clock deadline of one replay: its CPU budget four times over, and at least two seconds
// (a loaded machine starts a process slowly).
int64_t WallMs(int cpu_ms) {
    // A budget of 300 ms gives 1200 and is raised to 2000; one of 1000 ms gives 4000.
    return std::max<int64_t>(2000, 4LL * cpu_ms);
}

// `pebble-verify-run` beside this program when it is there (it starts far faster than the whole
// server), else this program's own `verify-run`.
std::vector<std::string> DefaultCommand() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = self.parent_path() / "pebble-verify-run";
        if (access(beside.c_str(), X_OK) == 0)
            return {beside.string()};
    }
    return {"/proc/self/exe", "verify-run"};
}

}  // namespace

// Half the request threads may be held, rounded down but never below one: 9 threads allow 4 holds,
// 1 thread allows 1.
RunVerifier::RunVerifier(const RunSettings& settings, int request_threads)
    : command_(settings.verifier),
      workers_(settings.workers),
      queue_(settings.queue),
      cpu_ms_(settings.cpu_ms),
      hold_limit_(std::max(1, request_threads / 2)) {
    if (command_.empty())
        command_ = DefaultCommand();
    // A replay process that dies before reading its log must not take the server with it.
    signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<RunVerifier::Hold> RunVerifier::TryHold(const std::string& player) {
    std::lock_guard lock(mu_);
    // Indexing creates a zero entry for a new player. A refusal erases it again, so the map lists
    // only players who have a hold.
    int& mine = holds_by_player_[player];
    if (holds_ >= hold_limit_ || mine >= kHoldsPerPlayer) {
        if (mine == 0)
            holds_by_player_.erase(player);
        return nullptr;
    }
    ++mine;
    ++holds_;
    return std::make_unique<Hold>(*this, player);
}

// Locks mu_, so a Hold must not be destroyed by code that already has that lock, and the verifier
// must outlive its holds.
RunVerifier::Hold::~Hold() {
    std::lock_guard lock(verifier_.mu_);
    auto it = verifier_.holds_by_player_.find(player_);
    BACKEND_ASSERT(it != verifier_.holds_by_player_.end() && verifier_.holds_ > 0, "a hold released twice");
    if (--it->second == 0)
        verifier_.holds_by_player_.erase(it);
    --verifier_.holds_;
}

// The queue is divided by the workers, rounded up, plus one round for the caller's own replay.
// With 4 workers, a queue of 10 and 2000 ms a replay: 1 + 13 / 4 = 4 rounds, 8000 ms. workers_
// must be at least 1.
int64_t RunVerifier::DeadlineMs() const {
    // Every caller ahead in the queue may take a whole replay of the workers' time.
    return WallMs(cpu_ms_) * (1 + (queue_ + workers_ - 1) / workers_);
}

int64_t RunVerifier::DeadlineNowMs() {
    std::lock_guard lock(mu_);
    // Rounds down, as a partly filled round leaves a worker free: with 4 workers, 3 replays under
    // way mean one round, 4 to 7 mean two.
    return WallMs(cpu_ms_) * (1 + (running_ + waiting_) / workers_);
}

Result<nlohmann::json> RunVerifier::Verify(const std::string& log) {
    {
        std::unique_lock lock(mu_);
        // The queue limit counts only while all workers are busy, so a queue of 0 still lets a
        // caller start on a free worker.
        if (running_ >= workers_ && waiting_ >= queue_)
            return Fail(ErrorCode::Unavailable,
                        "the server is busy verifying runs; send the run again shortly");
        ++waiting_;
        // The condition is checked again after waking, since a newly arrived caller may have taken
        // the freed slot first.
        free_.wait(lock, [&] { return running_ < workers_; });
        --waiting_;
        ++running_;
    }
    Result<nlohmann::json> out = RunProcess(log);
    {
        std::lock_guard lock(mu_);
        --running_;
    }
    free_.notify_one();
    return out;
}

Result<nlohmann::json> RunVerifier::RunProcess(const std::string& log) {
    Result<ChildProcess> started = ChildProcess::Start(command_, ChildStreams::IsolatedPipes());
    if (!started) {
        Log::Err("cannot start the replay process: " + started.error().message);
        return Fail(ErrorCode::Internal, "cannot start a replay");
    }
    ChildProcess& child = *started;
    // The kernel stops the replay at its CPU budget (whole seconds, rounded up; the exact figure is
    // checked below from what the process used).
    const rlim_t seconds = static_cast<rlim_t>((cpu_ms_ + 999) / 1000);
    // A budget of 1500 ms becomes a soft limit of 2 s, which raises SIGXCPU, and a hard limit of 3
    // s, at which the kernel kills the process.
    const rlimit cpu{seconds, seconds + 1};
    prlimit(child.pid(), RLIMIT_CPU, &cpu, nullptr);
    size_t written = 0;
    while (written < log.size()) {
        const ssize_t n = write(child.input(), log.data() + written, log.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the replay stopped reading; its answer says why
        written += static_cast<size_t>(n);
    }
    // The end of input tells the replay that the log is complete; one that reads to the end would
    // otherwise keep waiting.
    child.CloseInput();
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WallMs(cpu_ms_));
    bool late = false;
    for (;;) {
        // Worked out anew each turn, so neither a signal nor an answer arriving in small pieces
        // extends the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        pollfd p{child.output(), POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero means the time ran out. A poll error is not counted as late; the exit code and the
        // answer decide then.
        if (ready <= 0) {
            late = ready == 0;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(child.output(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
        if (answer.size() > kMaxAnswerBytes)
            break;
    }
    // Must come before Wait, which would otherwise sit out a replay that is still running.
    if (late)
        child.Signal(SIGKILL);
    rusage usage{};
    const int exit_code = child.Wait(&usage);
    const int64_t cpu_used = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
                             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    // Tested before the plain exit code, because a replay stopped for its budget also ends with a
    // nonzero one. Going over budget is a verdict on the run, not an Internal error.
    if (late || cpu_used > cpu_ms_ || exit_code == 128 + SIGXCPU)
        return nlohmann::json{{"ok", false},
                              {"budget", true},
                              {"error", "the replay went over its budget"},
                              {"cpu_ms", cpu_used}};
    if (exit_code != 0) {
        Log::Err("the replay process ended abnormally (exit " + std::to_string(exit_code) + ")");
        return Fail(ErrorCode::Internal, "the replay failed");
    }
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so fails
    // the next test.
    auto parsed = nlohmann::json::parse(answer, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("ok")) {
        Log::Err("the replay process answered something that is not a verdict");
        return Fail(ErrorCode::Internal, "the replay failed");
    }
    // The measured figure replaces any cpu_ms the replay reported itself.
    parsed["cpu_ms"] = cpu_used;
    return parsed;
}

}  // namespace pebble
