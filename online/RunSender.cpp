/*
 * Keeps won runs as files until the server has answered for them, and holds server-opened runs,
 * one per level, for coming starts. StartFor hands out an opened run or falls back to the offline
 * seed; Finished writes a win to pendingDir; SendNext sends the oldest file, and its answer starts
 * the next. OnFrame opens the first run after sign-in and resumes sending after a failure.
 * StartFor, Finished and WinWaiting go through Instance and cope with its being empty.
 */
#include "online/RunSender.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/World.h"
#include "online/ServerScripts.h"
#include "platform/Base64.h"
#include "platform/Prefs.h"

namespace {

// An opened run older than this is left to expire on the server (its runs last an hour).
constexpr double kOpenRunFresh = 30 * 60;
// After a send that did not reach a verdict (offline, busy, an error), the next try waits this long.
constexpr double kRetrySeconds = 15;

struct OpenRunAnswer {
    std::string run_id;
    int32_t level = 0;
    int64_t seed = 0;
    void Read(platform::JsonReader& r) {
        r.Field("run_id", run_id);
        r.Field("level", level);
        r.Field("seed", seed);
    }
};
struct SendRunVerdict {
    bool won = false;
    std::string reason;
    void Read(platform::JsonReader& r) {
        r.Field("won", won);
        r.Field("reason", reason);
    }
};
// The answer of "openRun" and "sendRun": the function's record in `data` when it succeeded; a run
// refused before its replay (or a level not reached) has the reason there as text instead.
template <class Data>
struct RunAnswer {
    bool success = false;
    Data data;
    std::string refusal;
    void Read(platform::JsonReader& r) {
        // Must be read first: it decides whether "data" is parsed as a record or as the refusal
        // text.
        r.Field("success", success);
        if (success) {
            r.Object("data", data);
        } else {
            r.Field("data", refusal);
        }
    }
};

bool SignedIn(const engine::World& world) {
    platform::BackendClient* client = world.services().Find<platform::BackendClient>();
    return client && client->signedIn();
}

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

RunSender::RunSender() {
    RegisterInvokable("SendNext", &RunSender::SendNext);
}

// The first sender keeps Instance; a later one destroys itself and leaves it untouched.
void RunSender::OnCreate() {
    if (Instance && Instance.get() != this) {
        world().Destroy(this);
        return;
    }
    Instance = this;
}

// Chooses the run id and seed for a start of the level. A run opened at 100 s is still handed out
// at 1899 s, but from 1900 s the start gets an empty id and the offline seed.
content::RunRecorder::RunStart RunSender::StartFor(int level, uint32_t offlineSeed) {
    RunSender* self = Instance.get();
    if (!self) {
        return {"", offlineSeed};
    }
    content::RunRecorder::RunStart start{"", offlineSeed};
    auto it = self->open_.find(level);
    if (it != self->open_.end()) {
        if (self->world().time().unscaledTime - it->second.openedAt < kOpenRunFresh) {
            start = {it->second.id, it->second.seed};
        }
        // Erased whether used or too old, so a run is handed out once. It must also happen before
        // Open, which does nothing while the level has an entry.
        self->open_.erase(it);
    }
    // Ready for a retry of the same level.
    self->Open(level);
    return start;
}

void RunSender::Open(int level) {
    if (!SignedIn(world()) || opening_[level] || open_.count(level)) {
        return;
    }
    opening_[level] = true;
    nlohmann::ordered_json args;
    args["level"] = level;
    ServerScripts::Call(
        this, "openRun", args, false,
        [this, level](const platform::FunctionResult& r) {
            opening_[level] = false;
            auto answer = ServerScripts::Read<RunAnswer<OpenRunAnswer>>(r, "openRun");
            // The seed arrives as 64 bits and is kept as 32: 4294967295 is accepted, while
            // 4294967296 is refused instead of wrapping to 0.
            if (answer && answer->success && answer->data.seed >= 0 && answer->data.seed <= 0xffffffffLL) {
                open_[level] = {answer->data.run_id, static_cast<uint32_t>(answer->data.seed),
                                world().time().unscaledTime};
            }
        },
        [this, level](const platform::BackendError& e) {
            opening_[level] = false;
            engine::Log::Warning("openRun failed: " + e.Report());
        });
}

void RunSender::Finished(const content::RunRecorder::Finished& run) {
    if (!run.won || pendingDir.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(pendingDir, ec);
    char name[64];
    static int sequence = 0;
    // Fixed-width digits make name order equal time order. The first win of a session at second
    // 1700000000 on level 5 becomes "1700000000000-001-L05.plr"; the counter separates wins within
    // one second.
    std::snprintf(name, sizeof name, "%013lld-%03d-L%02d.plr",
                  static_cast<long long>(ServerScripts::NowUnixSeconds()) * 1000, ++sequence % 1000,
                  run.log.level);
    const std::filesystem::path file = pendingDir / name;
    const std::string bytes = content::EncodeRunLog(run.log);
    {
        // The inner scope closes the stream, so the bytes are written out before SendNext reads
        // the file back.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            engine::Log::Error("cannot keep the won run in " + file.string());
        }
    }
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    // Bounded: the oldest waiting wins beyond the last 20 go.
    if (RunSender* self = Instance.get()) {
        std::deque<std::filesystem::path> waiting = self->Waiting();
        while (waiting.size() > kMaxPending) {
            std::filesystem::remove(waiting.front(), ec);
            waiting.pop_front();
        }
        // This try does not wait for retryAt_. If a send is in flight, its answer moves on to the
        // new file.
        if (!self->sending_) {
            self->SendNext();
        }
    }
}

bool RunSender::WinWaiting() {
    RunSender* self = Instance.get();
    // A send in flight is not waiting yet: its verdict is a moment away.
    return !Waiting().empty() && (!self || !SignedIn(self->world()) || self->lastSendFailed_);
}

// Lists the kept runs, oldest first. A missing directory sets ec and gives an empty list instead
// of throwing.
std::deque<std::filesystem::path> RunSender::Waiting() {
    std::deque<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(pendingDir, ec)) {
        if (entry.path().extension() == ".plr") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

void RunSender::OnFrame() {
    if (!SignedIn(world())) {
        return;
    }
    // Reached only when signed in, so the one-time flag is not spent earlier. With "Levels" at 7,
    // the run for level 8 is opened.
    if (!openedFirst_) {
        openedFirst_ = true;
        Open(world().services().Get<platform::Prefs>().GetInt("Levels") + 1);
    }
    // Waiting reads the directory, so it is tested last and skipped while a send is in flight or
    // the retry time is ahead.
    if (!sending_ && world().time().unscaledTime >= retryAt_ && !Waiting().empty()) {
        SendNext();
    }
}

void RunSender::SendNext() {
    std::deque<std::filesystem::path> waiting = Waiting();
    if (waiting.empty() || !SignedIn(world())) {
        sending_ = false;
        return;
    }
    const std::filesystem::path file = waiting.front();
    const std::string bytes = ReadFile(file);
    std::string error;
    std::optional<content::RunLog> log = content::DecodeRunLog(bytes, &error);
    std::error_code ec;
    // The oldest file is always taken first, so one that cannot be decoded has to go before later
    // wins can be sent.
    if (!log) {
        engine::Log::Warning("a kept run cannot be read (" + error + "); it is dropped: " + file.string());
        std::filesystem::remove(file, ec);
        SendNext();
        return;
    }
    // Set before the call so that OnFrame and Finished do not start a second send meanwhile; both
    // callbacks clear it.
    sending_ = true;
    nlohmann::ordered_json args;
    if (!log->runId.empty()) {
        args["run_id"] = log->runId;
    }
    args["log"] =
        platform::Base64Encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // Copied out because the callback runs after the local log is gone.
    const int level = log->level;
    ServerScripts::Call(
        this, "sendRun", args, false,
        [this, file, level](const platform::FunctionResult& r) {
            sending_ = false;
            lastSendFailed_ = false;
            std::error_code removeError;
            auto answer = ServerScripts::Read<RunAnswer<SendRunVerdict>>(r, "sendRun");
            // Judged (won, refused with a reason, or refused before the replay): it is not sent again.
            std::filesystem::remove(file, removeError);
            if (answer && answer->success && answer->data.won) {
                engine::Log::Info("the server verified the win of level " + std::to_string(level));
                // After a verified level 4 the run for level 5 is requested ahead, ready for
                // StartFor.
                Open(level + 1);
            } else {
                // A replayed run carries its reason in the record, one refused earlier carries it
                // as text, and an unreadable answer has none.
                const std::string reason = !answer           ? ""
                                           : answer->success ? answer->data.reason
                                                             : answer->refusal;
                engine::Log::Warning("the server did not verify the run of level " + std::to_string(level) +
                                     (answer ? ": " + reason : std::string()));
            }
            // Carries on through the queue until SendNext finds it empty or the player signed out.
            SendNext();
        },
        [this](const platform::BackendError& e) {
            // Not judged (unreachable, busy, a failure): kept, and tried again later.
            sending_ = false;
            lastSendFailed_ = true;
            // OnFrame holds off until then: a failure at 100 s is retried from 115 s, in unscaled
            // time, so a changed time scale does not stretch the wait.
            retryAt_ = world().time().unscaledTime + kRetrySeconds;
            engine::Log::Warning("sendRun failed: " + e.Report() + "; the run is sent again later");
        });
}
