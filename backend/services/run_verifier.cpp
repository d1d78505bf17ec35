#include "backend/services/run_verifier.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "backend/core/log.h"

extern char** environ;

namespace pebble {
namespace {

constexpr size_t kMaxAnswerBytes = 64 * 1024;

// A pipe's two ends, closed when it goes.
struct Pipe {
    int fd[2] = {-1, -1};
    bool Open() { return pipe2(fd, O_CLOEXEC) == 0; }
    void Close(int end) {
        if (fd[end] >= 0)
            close(fd[end]);
        fd[end] = -1;
    }
    ~Pipe() {
        Close(0);
        Close(1);
    }
};

// The wall-clock deadline of one replay: its CPU budget four times over, and at least two seconds
// (a loaded machine starts a process slowly).
int64_t WallMs(int cpu_ms) {
    return std::max<int64_t>(2000, 4LL * cpu_ms);
}

}  // namespace

RunVerifier::RunVerifier(const RunSettings& settings)
    : command_(settings.verifier),
      workers_(settings.workers),
      queue_(settings.queue),
      cpu_ms_(settings.cpu_ms) {
    if (command_.empty())
        command_ = {"/proc/self/exe", "verify-run"};
    // A replay process that dies before reading its log must not take the server with it.
    signal(SIGPIPE, SIG_IGN);
}

int64_t RunVerifier::DeadlineMs() const {
    // Every caller ahead in the queue may take a whole replay of the workers' time.
    return WallMs(cpu_ms_) * (1 + (queue_ + workers_ - 1) / workers_);
}

int64_t RunVerifier::DeadlineNowMs() {
    std::lock_guard lock(mu_);
    return WallMs(cpu_ms_) * (1 + (running_ + waiting_) / workers_);
}

Result<nlohmann::json> RunVerifier::Verify(const std::string& log) {
    {
        std::unique_lock lock(mu_);
        if (running_ >= workers_ && waiting_ >= queue_)
            return Fail(ErrorCode::Unavailable,
                        "the server is busy verifying runs; send the run again shortly");
        ++waiting_;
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
    Pipe in, out;
    if (!in.Open() || !out.Open())
        return Fail(ErrorCode::Internal, "cannot start a replay: no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    // Nothing of the server (its sockets, its store) reaches the replay.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<char*> argv;
    for (const std::string& a : command_)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        Log::Err("cannot start the replay process " + command_[0] + ": " + std::strerror(spawned));
        return Fail(ErrorCode::Internal, "cannot start a replay");
    }
    // The kernel stops the replay at its CPU budget (whole seconds, rounded up; the exact figure is
    // checked below from what the process used).
    const rlim_t seconds = static_cast<rlim_t>((cpu_ms_ + 999) / 1000);
    const rlimit cpu{seconds, seconds + 1};
    prlimit(pid, RLIMIT_CPU, &cpu, nullptr);
    in.Close(0);
    out.Close(1);
    size_t written = 0;
    while (written < log.size()) {
        const ssize_t n = write(in.fd[1], log.data() + written, log.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;  // the replay stopped reading; its answer says why
        written += static_cast<size_t>(n);
    }
    in.Close(1);
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WallMs(cpu_ms_));
    bool late = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        pollfd p{out.fd[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            late = ready == 0;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(out.fd[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<size_t>(n));
        if (answer.size() > kMaxAnswerBytes)
            break;
    }
    if (late)
        kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const int64_t cpu_used = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000LL +
                             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    if (late || cpu_used > cpu_ms_ || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU))
        return nlohmann::json{{"ok", false},
                              {"budget", true},
                              {"error", "the replay went over its budget"},
                              {"cpu_ms", cpu_used}};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Log::Err("the replay process ended abnormally (status " + std::to_string(status) + ")");
        return Fail(ErrorCode::Internal, "the replay failed");
    }
    auto parsed = nlohmann::json::parse(answer, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("ok")) {
        Log::Err("the replay process answered something that is not a verdict");
        return Fail(ErrorCode::Internal, "the replay failed");
    }
    parsed["cpu_ms"] = cpu_used;
    return parsed;
}

}  // namespace pebble
