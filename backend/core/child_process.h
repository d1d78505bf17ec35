#pragma once
// A program run as a child process from an argument list (no shell): started with its standard
// streams where the caller wants them, signalled, and waited for. The run verifier starts its
// replays with it, the tests and the benchmarks their server processes.
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "backend/core/result.h"

namespace pebble {

// Where the child's standard streams go; by default they are the caller's.
struct ChildStreams {
    // A file taking both stdout and stderr, created owner-only if missing, appended to.
    std::string log_file;
    bool truncate = false;  // start the log file empty
    // stdin and stdout as pipes to the caller (ChildProcess::input(), output()); stderr stays the caller's.
    bool pipes = false;
    // No descriptor above stderr reaches the child (a server's sockets and store stay its own).
    bool close_others = false;

    // Both stdout and stderr to `file`.
    static ChildStreams LogFile(std::string file, bool truncate = false) {
        ChildStreams s;
        s.log_file = std::move(file);
        s.truncate = truncate;
        return s;
    }
    // stdin and stdout piped to the caller, and nothing else of the caller reaching the child.
    static ChildStreams IsolatedPipes() {
        ChildStreams s;
        s.pipes = true;
        s.close_others = true;
        return s;
    }
};

// One child process, owned: moved, not copied, and reaped by its owner.
class ChildProcess {
  public:
    // Starts args[0] (a path, not looked up) with `args` as its argv. Fails naming the program and
    // the reason when it cannot start.
    static Result<ChildProcess> Start(const std::vector<std::string>& args, const ChildStreams& streams = {});
    // Starts and waits: the exit code as Wait() gives it, or -1 when the program could not start.
    static int Run(const std::vector<std::string>& args, const ChildStreams& streams = {});

    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child not waited for is killed and reaped: none outlives its owner.
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // Started and not waited for yet.
    bool running() const { return pid_ > 0; }
    // With pipes: the write end of the child's stdin, and the read end of its stdout (-1 once closed).
    int input() const { return input_; }
    int output() const { return output_; }
    void CloseInput();

    void Signal(int signal) const;
    // Waits for the child to end: its exit code, or 128 + the signal that ended it. With `usage`,
    // the CPU time it used goes there.
    int Wait(rusage* usage = nullptr);

  private:
    void Release();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

}  // namespace pebble
