#pragma once
// A gate for the server's run verifier, so that a test decides when replays run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace pebble::test {

// The server's own verifier behind a gate the test holds shut (an exclusive lock on a file each
// replay takes shared first): sends made together are in the verifier together however slowly they
// come, until the test opens the gate. Replays started after that go straight through.
class VerifierGate {
  public:
    VerifierGate() {
        static std::atomic<int> made{0};
        path_ = std::filesystem::temp_directory_path() /
                ("pebble-verifier-gate-" + std::to_string(getpid()) + "-" + std::to_string(made++));
        fd_ = open(path_.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        EXPECT_GE(fd_, 0) << path_;
        EXPECT_EQ(flock(fd_, LOCK_EX), 0);
    }
    ~VerifierGate() {
        close(fd_);
        std::filesystem::remove(path_);
    }
    VerifierGate(const VerifierGate&) = delete;
    VerifierGate& operator=(const VerifierGate&) = delete;

    // The gate's path and the server program go in as arguments, not into the script's text.
    std::vector<std::string> Verifier() const {
        return {"/bin/sh", "-c", "flock -s \"$0\" true && exec \"$1\" verify-run", path_.string(),
                PEBBLE_BACKEND_BIN};
    }
    void Open() { EXPECT_EQ(flock(fd_, LOCK_UN), 0); }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace pebble::test
