/*
 * Simulates an ad network with a small state machine per ad unit, advanced by a timer on the
 * world. Load only records when a load is due; Tick later decides whether it fills. Show puts one
 * ready unit on screen until Tick or Close ends it through EndShowing. Unit state changes at once
 * while the matching event goes through Deliver, so a handler may find that the state has already
 * moved on. InitializeSdk must have completed before a load is accepted. All draws come from one
 * generator, so their order matters for a given seed.
 */
#include "platform/ads/AdClient.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "platform/Device.h"

namespace platform::ads {

namespace {

struct CodeName {
    ErrorCode code;
    std::string_view name;
};
// Serves both directions of the lookup, so a new ErrorCode needs a row here and a larger array
// size. Without the row its name comes out as "Unspecified" and the settings refuse it.
constexpr std::array<CodeName, 11> kCodeNames = {{
    {ErrorCode::Unspecified, "Unspecified"},
    {ErrorCode::NoFill, "NoFill"},
    {ErrorCode::AdLoadFailed, "AdLoadFailed"},
    {ErrorCode::AdDisplayFailed, "AdDisplayFailed"},
    {ErrorCode::NetworkError, "NetworkError"},
    {ErrorCode::NetworkTimeout, "NetworkTimeout"},
    {ErrorCode::NoNetwork, "NoNetwork"},
    {ErrorCode::FullscreenAdAlreadyShowing, "FullscreenAdAlreadyShowing"},
    {ErrorCode::FullscreenAdNotReady, "FullscreenAdNotReady"},
    {ErrorCode::InvalidAdUnit, "InvalidAdUnit"},
    {ErrorCode::SdkNotInitialized, "SdkNotInitialized"},
}};

const char* FormatName(AdFormat format) {
    return format == AdFormat::Rewarded ? "rewarded" : "app-open";
}

}  // namespace

std::string_view ErrorCodeName(ErrorCode code) {
    for (const CodeName& c : kCodeNames) {
        if (c.code == code) {
            return c.name;
        }
    }
    return "Unspecified";
}

std::optional<ErrorCode> ParseErrorCode(std::string_view name) {
    for (const CodeName& c : kCodeNames) {
        if (c.name == name) {
            return c.code;
        }
    }
    return std::nullopt;
}

// The generator is seeded from the member because the parameter has been moved from by then; this
// relies on sandbox_ being declared before random_.
AdClient::AdClient(engine::World& world, SandboxAdSettings sandbox)
    : world_(world), sandbox_(std::move(sandbox)), random_(sandbox_.seed) {
    for (const std::string& name : sandbox_.errorCodes) {
        std::optional<ErrorCode> code = ParseErrorCode(name);
        PEBBLE_ASSERT(code.has_value(), "error code names are checked when the settings are read");
        errorCodes_.push_back(*code);
    }
    // Tick picks an index up to size() - 1, so the list must not be empty.
    if (errorCodes_.empty()) {
        errorCodes_.push_back(ErrorCode::NoFill);
    }
    // The callback may outlive the client, so it tests the weak pointer before it touches `this`.
    world_.AddServiceTimer([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) {
            return false;
        }
        Tick();
        return true;
    });
}

AdClient::~AdClient() {
    *alive_ = false;
}

void AdClient::SetSdkKey(const std::string& key) {
    sdkKey_ = key;
}

void AdClient::InitializeSdk() {
    // Guards both the finished and the pending state, so repeated calls raise `initialized` once.
    // A refused key sets neither flag, and a later call with a good key can still succeed.
    if (initialized_ || initializing_) {
        return;
    }
    if (!IsValidSdkKey(sdkKey_)) {
        engine::Log::Error("ads: the SDK key is missing or not 86 letters and digits; ads stay off");
        return;
    }
    initializing_ = true;
    Deliver([this] {
        initialized_ = true;
        initializing_ = false;
        engine::Log::Info("ads: sandbox network initialised");
        initialized.Invoke(SdkConfiguration{true});
    });
}

void AdClient::Deliver(std::function<void()> action) {
    // The weak pointer is tested when the action runs, not when it is queued. Callers capture ids
    // and infos by value, because the state may have changed by then.
    world_.Post([alive = std::weak_ptr<bool>(alive_), action = std::move(action)] {
        if (auto a = alive.lock(); a && *a) {
            action();
        }
    });
}

double AdClient::Now() const {
    return world_.time().unscaledTime;
}

AdInfo AdClient::InfoFor(AdFormat format, const std::string& id) const {
    AdInfo info;
    info.adUnitId = id;
    info.format = format;
    info.revenue = format == AdFormat::Rewarded ? 0.012 : 0.004;
    return info;
}

// Finds or creates the entry. One id used for both formats makes two units. The reference holds
// only until the next insertion, which may move the vector's elements.
AdClient::Unit& AdClient::UnitFor(AdFormat format, const std::string& id) {
    for (Unit& u : units_) {
        if (u.format == format && u.id == id) {
            return u;
        }
    }
    units_.push_back(Unit{format, id});
    return units_.back();
}

// Unlike UnitFor it adds nothing, so asking about an unknown id leaves no entry behind.
const AdClient::Unit* AdClient::FindUnit(AdFormat format, const std::string& id) const {
    for (const Unit& u : units_) {
        if (u.format == format && u.id == id) {
            return &u;
        }
    }
    return nullptr;
}

void AdClient::Load(AdFormat format, const std::string& id) {
    auto fail = [this, format, id](ErrorCode code, const std::string& message) {
        Deliver([this, format, id, code, message] {
            EventsFor(format).loadFailed.Invoke(id, ErrorInfo{code, message});
        });
    };
    if (!initialized_) {
        engine::Log::Warning(std::string("ads: ") + FormatName(format) + " load asked before initialisation");
        fail(ErrorCode::SdkNotInitialized, "the SDK is not initialised");
        return;
    }
    if (!IsValidAdUnitId(id)) {
        engine::Log::Warning("ads: \"" + id + "\" is not an ad unit id (16 hexadecimal digits)");
        fail(ErrorCode::InvalidAdUnit, "not an ad unit id");
        return;
    }
    Unit& unit = UnitFor(format, id);
    // A repeated load is silent: it raises no event of its own and does not restart the delay.
    if (unit.state != UnitState::NotLoaded) {
        return;  // already loading, loaded or on screen
    }
    unit.state = UnitState::Loading;
    // Asked at time 10 with a delay of 1 second, the load is settled by the first Tick at 11 or
    // later.
    unit.loadDoneAt = Now() + sandbox_.loadDelaySeconds;
}

bool AdClient::IsReady(AdFormat format, const std::string& id) const {
    const Unit* unit = FindUnit(format, id);
    return unit && unit->state == UnitState::Ready;
}

void AdClient::Show(AdFormat format, const std::string& id) {
    auto fail = [this, format, id](ErrorCode code, const std::string& message) {
        Deliver([this, format, id, code, message] {
            EventsFor(format).displayFailed.Invoke(id, ErrorInfo{code, message}, InfoFor(format, id));
        });
    };
    Unit* unit = nullptr;
    for (Unit& u : units_) {
        if (u.format == format && u.id == id) {
            unit = &u;
        }
    }
    // Tested before readiness, so showing the unit that is already on screen reports
    // FullscreenAdAlreadyShowing.
    if (showing_.active) {
        fail(ErrorCode::FullscreenAdAlreadyShowing, "another ad is on screen");
        return;
    }
    if (!unit || unit->state != UnitState::Ready) {
        fail(ErrorCode::FullscreenAdNotReady, "the ad is not loaded");
        return;
    }
    // The draw lies in [0, 1), so rate 0 never fails and rate 1 always does. A failure uses up the
    // loaded ad, and the unit must be loaded again.
    if (std::uniform_real_distribution<double>(0, 1)(random_) < sandbox_.displayFailRate) {
        unit->state = UnitState::NotLoaded;
        fail(ErrorCode::AdDisplayFailed, "the ad could not be shown");
        return;
    }
    unit->state = UnitState::Showing;
    showing_ = Showing{format, id, Now(), true};
    const AdInfo info = InfoFor(format, id);
    Deliver([this, format, id, info] {
        // One queued action raises both events, which fixes their order.
        EventsFor(format).displayed.Invoke(id, info);
        EventsFor(format).revenuePaid.Invoke(id, info);
    });
}

void AdClient::Tick() {
    const double now = Now();
    // Handlers run later through Deliver, so none of them can add a unit and invalidate this loop.
    for (Unit& unit : units_) {
        if (unit.state != UnitState::Loading || now < unit.loadDoneAt) {
            continue;
        }
        const AdFormat format = unit.format;
        const std::string id = unit.id;
        ErrorCode code = ErrorCode::Unspecified;
        bool filled = false;
        // Reachability counts when the load is due, not when it was asked for. An unreachable
        // network takes no draw, and the error pick takes one only when the load does not fill.
        if (!IsNetworkReachable()) {
            code = ErrorCode::NoNetwork;
        } else if (std::uniform_real_distribution<double>(0, 1)(random_) < sandbox_.fillRate) {
            filled = true;
        } else {
            const auto pick = std::uniform_int_distribution<std::size_t>(0, errorCodes_.size() - 1)(random_);
            code = errorCodes_[pick];
        }
        if (filled) {
            unit.state = UnitState::Ready;
            const AdInfo info = InfoFor(format, id);
            Deliver([this, format, id, info] { EventsFor(format).loaded.Invoke(id, info); });
        } else {
            unit.state = UnitState::NotLoaded;
            Deliver([this, format, id, code] {
                EventsFor(format).loadFailed.Invoke(id, ErrorInfo{code, std::string(ErrorCodeName(code))});
            });
        }
    }
    if (showing_.active && autoClose_ && now - showing_.startedAt >= sandbox_.adLengthSeconds) {
        EndShowing(true);
    }
}

void AdClient::EndShowing(bool watchedToEnd) {
    PEBBLE_ASSERT(showing_.active, "no ad is showing");
    // A copy, because a new ad may overwrite showing_ before the queued events run.
    const Showing ended = showing_;
    showing_.active = false;
    // Released at once, so the unit can be loaded again before `hidden` arrives.
    UnitFor(ended.format, ended.id).state = UnitState::NotLoaded;
    const AdInfo info = InfoFor(ended.format, ended.id);
    // An app-open ad never pays, however long it was watched.
    const bool pays = ended.format == AdFormat::Rewarded && watchedToEnd;
    Deliver([this, ended, info, pays] {
        AdUnitEvents& events = EventsFor(ended.format);
        if (pays) {
            events.receivedReward.Invoke(ended.id, AdReward{}, info);
        }
        events.hidden.Invoke(ended.id, info);
    });
}

AdOverlay AdClient::overlay() const {
    AdOverlay o;
    if (!showing_.active) {
        return o;
    }
    o.showing = true;
    o.format = showing_.format;
    o.adUnitId = showing_.id;
    o.length = sandbox_.adLengthSeconds;
    // Without auto-close an ad can stay past its end: 5 seconds long and shown for 7, it gives -2,
    // clamped to 0.
    o.secondsLeft = std::max(0.0, sandbox_.adLengthSeconds - (Now() - showing_.startedAt));
    return o;
}

void AdClient::Close() {
    if (!showing_.active) {
        return;
    }
    // With a length of 5 seconds and a start at 20, closing at 23 forfeits the reward and closing
    // at 25 earns it.
    EndShowing(Now() - showing_.startedAt >= sandbox_.adLengthSeconds);
}

// Only reports the tap; the ad stays on screen and its time runs on.
void AdClient::Click() {
    if (!showing_.active) {
        return;
    }
    const AdFormat format = showing_.format;
    const std::string id = showing_.id;
    const AdInfo info = InfoFor(format, id);
    Deliver([this, format, id, info] { EventsFor(format).clicked.Invoke(id, info); });
}

}  // namespace platform::ads
