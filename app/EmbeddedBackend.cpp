/*
 * Runs the backend server inside the game's process, on a loopback port and over one SQLite file.
 * Start() checks the store, then builds the clock, services, API and HTTP server, each from what
 * came before, and starts one thread that serves requests and one that does periodic tournament
 * and payout work. Impl owns all of it, and its destructor stops both threads before the members
 * go away. Clients come in over HTTP through address(), while Credit() writes to the same database
 * directly.
 */
#include "app/EmbeddedBackend.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/EmbeddedBackendStore.h"
#include "backend/api/api.h"
#include "backend/core/clock.h"
#include "backend/core/log.h"
#include "backend/core/settings.h"
#include "backend/functions/tournaments.h"
#include "backend/http/http_server.h"
#include "backend/model/ledger.h"
#include "backend/services/services.h"
#include "backend/store/database.h"
#include "engine/Log.h"

namespace app {

namespace {

// Lets the caller supply the time, so that the services, the periodic work and credits all follow
// one clock.
class FunctionClock final : public pebble::Clock {
  public:
    explicit FunctionClock(std::function<int64_t()> now) : now_(std::move(now)) {}
    int64_t NowMs() const override { return now_(); }

  private:
    std::function<int64_t()> now_;
};

}  // namespace

// The order of the members matters: they are destroyed in reverse, so the HTTP server goes before
// the API, the API before the services, and the clock last.
struct EmbeddedBackend::Impl {
    std::unique_ptr<pebble::Clock> clock;
    std::unique_ptr<pebble::Services> services;
    std::unique_ptr<pebble::Api> api;
    std::unique_ptr<pebble::HttpServer> http;
    std::thread server;
    std::thread ticker;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    int port = 0;
    int checkSeconds = 30;

    // Both threads use this object through a plain pointer, so they are joined before a member is
    // destroyed. The log sink is removed last, since either thread may log until it ends.
    ~Impl() {
        if (http) {
            http->Stop();
        }
        if (server.joinable()) {
            server.join();
        }
        {
            // Set under the mutex so that the ticker cannot test the flag, miss the wake-up and
            // then sleep a whole interval.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (ticker.joinable()) {
            ticker.join();
        }
        pebble::Log::SetSink({});
    }
};

EmbeddedBackend::EmbeddedBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here, where Impl is complete, as the unique_ptr needs its full type to delete it.
EmbeddedBackend::~EmbeddedBackend() = default;

std::unique_ptr<EmbeddedBackend> EmbeddedBackend::Start(const Config& config, std::string* error,
                                                        std::vector<std::string>* notices) {
    StoreCheck store = PrepareEmbeddedStore(config.dbFile);
    // Passed on before the check, so the caller gets the notices even when the store is refused.
    if (notices != nullptr) {
        notices->insert(notices->end(), store.notices.begin(), store.notices.end());
    }
    if (!store.usable) {
        *error = store.refusal;
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    if (config.nowMs) {
        impl->clock = std::make_unique<FunctionClock>(config.nowMs);
    } else {
        impl->clock = std::make_unique<pebble::SystemClock>();
    }
    // The server's lines go to the game's log; its logger never writes a secret.
    const bool quiet = config.quiet;
    // The sink outlives this call, so `quiet` is captured by value. It is set for the whole
    // process: a second backend would replace it, and destroying either one removes it.
    pebble::Log::SetSink([quiet](pebble::LogLevel level, const std::string& line) {
        if (quiet) {
            return;
        }
        const std::string text = "backend: " + line;
        switch (level) {
            case pebble::LogLevel::Info:
                engine::Log::Info(text);
                break;
            case pebble::LogLevel::Warning:
                engine::Log::Warning(text);
                break;
            case pebble::LogLevel::Error:
                engine::Log::Error(text);
                break;
        }
    });

    pebble::Settings settings;
    settings.host = "127.0.0.1";
    settings.port = 0;
    settings.title_id = config.titleId;
    settings.db = "sqlite:" + config.dbFile.string();
    settings.sandbox = true;
    settings.threads = 1;  // one player on this machine
    settings.workers = 4;
    if (config.sendGraceMs) {
        settings.runs.send_grace_ms = *config.sendGraceMs;
    }
    // Comes after the assignments above, so what it changes wins over them, and before the check
    // interval is read from the settings.
    pebble::ApplyEnvironment(settings);
    impl->checkSeconds = settings.tournament_check_seconds;

    auto services = pebble::Services::Create(settings, *impl->clock);
    if (!services) {
        *error = "cannot start the built-in backend: " + services.error().message;
        pebble::Log::SetSink({});
        return nullptr;
    }
    impl->services = std::move(*services);
    impl->api = std::make_unique<pebble::Api>(*impl->services);
    impl->http = std::make_unique<pebble::HttpServer>(*impl->api, impl->services->settings);
    // Port 0 asks the system for a free port, and the result is the one address() reports. Both
    // values are given literally, so the environment cannot move this listener.
    auto port = impl->http->Bind("127.0.0.1", 0);
    if (!port) {
        *error = "cannot start the built-in backend: " + port.error().message;
        // The server never ran, so it is dropped here to keep the destructor from calling Stop()
        // on it.
        impl->http.reset();
        return nullptr;
    }
    impl->port = *port;
    // Moving the unique_ptr into the EmbeddedBackend leaves the Impl where it is, so this pointer
    // stays valid for both threads.
    Impl* raw = impl.get();
    impl->server = std::thread([raw] { raw->http->Run(); });
    // Stop() only reaches a server that is already listening, so wait for it to answer.
    httplib::Client probe("127.0.0.1", impl->port);
    probe.set_connection_timeout(0, 200000);
    // With 5 ms between tries, 400 tries sleep for about 2 seconds in all, plus the time the
    // requests take.
    for (int i = 0; i < 400; ++i) {
        if (auto r = probe.Get("/healthz"); r && r->status == 200) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    impl->ticker = std::thread([raw] {
        // Settles ended tournament periods and retries pending payouts, as a standalone server does.
        std::unique_lock lock(raw->mutex);
        while (!raw->stopping) {
            // The work runs without the lock, so the destructor can set `stopping` meanwhile; it
            // still waits for the current pass to end.
            lock.unlock();
            pebble::SettleTournaments(*raw->services, raw->clock->NowMs());
            pebble::RetryPendingPayouts(*raw->services);
            lock.lock();
            // The interval starts after the work: with 30 seconds and a pass of 2 seconds, passes
            // begin about 32 seconds apart. The first one runs at once.
            raw->wake.wait_for(lock, std::chrono::seconds(raw->checkSeconds),
                               [raw] { return raw->stopping; });
        }
    });
    engine::Log::Info("built-in backend listening on 127.0.0.1:" + std::to_string(impl->port));
    return std::unique_ptr<EmbeddedBackend>(new EmbeddedBackend(std::move(impl)));
}

std::string EmbeddedBackend::address() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

bool EmbeddedBackend::Credit(const std::string& playerId, const std::string& currency, int64_t amount,
                             const std::string& reason, std::string* error) {
    pebble::Status st =
        impl_->services->db->Transact(pebble::TxKind::Write, [&](pebble::Tx& tx) -> pebble::Status {
            // The reason is stored with a prefix, so `refund` becomes `admin: refund`. An error is
            // returned out of the transaction, and its message reaches the caller through `error`.
            auto b = pebble::ChangeBalance(
                tx, {playerId, currency, amount, "admin: " + reason, "embedded", impl_->clock->NowMs()});
            if (!b) {
                return b.error();
            }
            return pebble::Ok();
        });
    if (!st.ok()) {
        *error = st.error().message;
        return false;
    }
    return true;
}

int EmbeddedBackend::port() const {
    return impl_->port;
}

}  // namespace app
