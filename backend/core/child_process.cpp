/*
 * Starts a program with posix_spawn and owns its process id and the parent's pipe ends until they
 * are released. Start prepares the streams and returns the handle; Wait reaps the child and gives
 * its exit code. A handle can be moved but its child has one owner, and destroying it while the
 * child runs kills and reaps the child. The value -1 marks an empty descriptor or process id.
 */
#include "backend/core/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

extern char** environ;

namespace pebble {
namespace {

void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    // Resetting to -1 makes a second close harmless, which the cleanup paths below rely on.
    fd = -1;
}

// The file actions of one start, destroyed with it.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

}  // namespace

Result<ChildProcess> ChildProcess::Start(const std::vector<std::string>& args, const ChildStreams& streams) {
    BACKEND_ASSERT(!args.empty(), "a child process needs a program");
    BACKEND_ASSERT(!streams.pipes || streams.log_file.empty(), "stdout is either a pipe or the log file");
    ChildProcess child;
    // The caller's ends of the pipes; the child's ends are closed here once it has them.
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    auto close_pipes = [&] {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1]})
            CloseFd(*fd);
    };
    // Close-on-exec keeps these descriptors out of other programs started meanwhile; the dup2
    // copies on 0 and 1 do not carry the flag.
    if (streams.pipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) {
        // Saved first, because closing the pipes may overwrite errno.
        const int error = errno;
        close_pipes();
        return Fail(ErrorCode::Internal, "cannot start " + args[0] + ": no pipe: " + std::strerror(error));
    }
    FileActions fa;
    if (streams.pipes) {
        posix_spawn_file_actions_adddup2(&fa.actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa.actions, out[1], 1);
    } else if (!streams.log_file.empty()) {
        const int mode = O_WRONLY | O_CREAT | (streams.truncate ? O_TRUNC : O_APPEND);
        posix_spawn_file_actions_addopen(&fa.actions, 1, streams.log_file.c_str(), mode, 0600);
        // Errors join stdout in the log file. With pipes, stderr stays the parent's.
        posix_spawn_file_actions_adddup2(&fa.actions, 1, 2);
    }
    // File actions run in the order added, so this must follow the dup2 calls that still need the
    // higher descriptors.
    if (streams.close_others)
        posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the spawn call.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The path is used as given, without a PATH search, and the error comes back as the result
    // rather than in errno.
    const int spawned = posix_spawn(&child.pid_, argv[0], &fa.actions, nullptr, argv.data(), environ);
    CloseFd(in[0]);
    // While the parent held this write end, a reader of the child's output would never see end of
    // file.
    CloseFd(out[1]);
    if (spawned != 0) {
        // Keeps the destructor of child from signalling or waiting for a process that was not
        // started.
        child.pid_ = -1;
        close_pipes();
        return Fail(ErrorCode::Internal, "cannot start " + args[0] + ": " + std::strerror(spawned));
    }
    child.input_ = in[1];
    child.output_ = out[0];
    return child;
}

// Gives -1 when the program could not be started, otherwise the code from Wait.
int ChildProcess::Run(const std::vector<std::string>& args, const ChildStreams& streams) {
    Result<ChildProcess> child = Start(args, streams);
    return child ? child->Wait() : -1;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      input_(std::exchange(other.input_, -1)),
      output_(std::exchange(other.output_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is killed and reaped before its fields are overwritten.
        Release();
        pid_ = std::exchange(other.pid_, -1);
        input_ = std::exchange(other.input_, -1);
        output_ = std::exchange(other.output_, -1);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    Release();
}

void ChildProcess::Release() {
    CloseFd(input_);
    CloseFd(output_);
    if (running()) {
        Signal(SIGKILL);
        // Waiting after SIGKILL collects the exit status, so no zombie is left behind.
        Wait();
    }
}

// Tells a child that reads its input to the end that no more is coming.
void ChildProcess::CloseInput() {
    CloseFd(input_);
}

// Without the check, a finished child's pid_ of -1 would make kill address every process the
// caller may signal.
void ChildProcess::Signal(int signal) const {
    if (running())
        kill(pid_, signal);
}

int ChildProcess::Wait(rusage* usage) {
    BACKEND_ASSERT(running(), "Wait() on a child that is not running");
    int status = 0;
    rusage ignored{};
    // A signal handled by this thread can interrupt the wait, which is then simply repeated.
    while (wait4(pid_, &status, 0, usage ? usage : &ignored) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // Death by a signal follows the shell's convention: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace pebble
