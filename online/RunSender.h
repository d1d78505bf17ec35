#pragma once
// Sends the logs of won level runs to the backend, which replays them and believes only what it
// reproduced. A level plays a run opened on the server before it starts (the server's run id and
// seed); without one (the backend unreachable, or not answered yet) it plays a seed of the game's
// own and is sent as a run played offline. Every won log waits in the data directory (the last 20,
// owner-only) until the server has judged it, so a win made offline, or one the server was too busy
// to replay, is sent when the game is online again.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>

#include "content/RunRecorder.h"
#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"

class RunSender : public engine::Component {
  public:
    static inline engine::Ref<RunSender> Instance;
    PEBBLE_CLASS_SLOT(Instance);
    // Where waiting logs are kept; set at start (the data directory's "runs").
    static inline std::filesystem::path pendingDir;
    PEBBLE_CLASS_SLOT(pendingDir);
    static constexpr std::size_t kMaxPending = 20;

    // The run a level starts with, asked by the recorder at the level's first frame: the one opened
    // on the server for `level` if there is a fresh one, else an offline run with `offlineSeed`.
    static content::RunRecorder::RunStart StartFor(int level, uint32_t offlineSeed);
    // A run has reached its result; a win is kept and sent.
    static void Finished(const content::RunRecorder::Finished& run);
    // Whether a won run is still waiting for the server's verdict.
    static bool WinWaiting();

    RunSender();
    void OnCreate() override;
    void OnFrame() override;

  private:
    struct OpenRun {
        std::string id;
        uint32_t seed = 0;
        double openedAt = 0;  // unscaled game clock
    };
    void Open(int level);
    void SendNext();
    static std::deque<std::filesystem::path> Waiting();

    std::map<int, OpenRun> open_;
    std::map<int, bool> opening_;
    bool sending_ = false;
    bool openedFirst_ = false;
    bool lastSendFailed_ = false;
    double retryAt_ = 0;
};
