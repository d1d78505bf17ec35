/*
 * Fetches the time and keeps it as texts that the cash-out lock reads. A fetch routine waits for
 * its request, then splits the answer into _currentDate and _currentTime; DayStampOf and
 * CompareDayStamps turn the date into something that can be ordered. Readers see the last
 * completed fetch, so whoever needs a fresh time must await the routine first.
 */
#include "rewards/TimeManger.h"

#include <charconv>

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/HttpClient.h"
#include "rewards/RewardsSettings.h"
#include "rewards/WorldTime.h"

namespace {

std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(sep, start);
        // Empty pieces are kept: "a//b" gives "a", "" and "b", and empty text gives one empty
        // piece.
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return pieces;
        }
        start = at + 1;
    }
}

// Piece `i`, or empty text when there are fewer pieces.
std::string Piece(const std::vector<std::string>& pieces, std::size_t i) {
    return i < pieces.size() ? pieces[i] : std::string();
}

}  // namespace

std::optional<int32_t> DayStampOf(const std::string& dateText) {
    const std::vector<std::string> pieces = Split(dateText, '/');
    if (pieces.size() < 3) {
        return std::nullopt;
    }
    const std::string joined = pieces[0] + pieces[1] + pieces[2];
    int32_t stamp = 0;
    auto [end, ec] = std::from_chars(joined.data(), joined.data() + joined.size(), stamp);
    // The whole joined text must be a number that fits 32 bits; a trailing letter or an overflow
    // gives no stamp. Pieces after the third are ignored.
    if (joined.empty() || ec != std::errc() || end != joined.data() + joined.size()) {
        return std::nullopt;
    }
    return stamp;
}

int CompareDayStamps(int32_t a, int32_t b) {
    auto key = [](int32_t s) {
        // Day and year need their fixed widths of two and four digits; only the month may lose its
        // leading zero. 01/01/2025 is stamp 1012025 and gets key 20250101, while 12/31/2024 is
        // 12312024 and gets 20241231. The keys order correctly where the plain stamps would not.
        const int32_t month = s / 1000000, day = (s / 10000) % 100, year = s % 10000;
        return (static_cast<int64_t>(year) * 100 + month) * 100 + day;
    };
    const int64_t ka = key(a), kb = key(b);
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

TimeManger::TimeManger() {
    const RewardsSettings& s = world().services().Get<RewardsSettings>();
    _url = s.timeScriptAddress;
    serverTimeEndpoint = s.worldTimeAddress;
}

void TimeManger::OnCreate() {
    // A later instance neither replaces the first nor removes itself.
    if (!sharedInstance) {
        sharedInstance = this;
    }
}

void TimeManger::OnFirstFrame() {
    engine::Log::Info("TimeManager script is Ready.");
    StartRoutine(getMyTime());
}

engine::Routine TimeManger::getMyTime() {
    return FetchWorldTime(this);
}

engine::Routine TimeManger::getTime() {
    return FetchTimeScript(this);
}

// Static and holding a Ref, because another component may run the routine and this one may be
// destroyed during the wait; self is therefore tested again before any member is written.
engine::Routine TimeManger::FetchWorldTime(engine::Ref<TimeManger> self) {
    worldtime::Fetch fetch = worldtime::Start(self->world(), self->serverTimeEndpoint);
    if (fetch.completion) {
        co_await engine::WaitFor(fetch.completion);
    }
    std::optional<platform::DateTime> t = worldtime::Result(fetch);
    if (!self) {
        co_return;
    }
    // After a failed fetch serverTime keeps its last value, and the texts below are rebuilt from
    // that.
    if (t) {
        self->serverTime = *t;
    }
    self->_timeData = platform::FormatGeneral(self->serverTime);
    const std::vector<std::string> pieces = Split(self->_timeData, ' ');
    self->_currentDate = Piece(pieces, 0);
    self->_currentTime = Piece(pieces, 1);
}

engine::Routine TimeManger::FetchTimeScript(engine::Ref<TimeManger> self) {
    engine::Log::Info("connecting to php");
    std::shared_ptr<platform::HttpCompletion> done;
    if (platform::HttpClient* http = self->world().services().Find<platform::HttpClient>()) {
        platform::HttpRequest request;
        request.url = self->_url;
        done = http->Send(std::move(request), [](const platform::HttpResult&) {});
        co_await engine::WaitFor(done);
    }
    if (!self) {
        co_return;
    }
    const bool ok = done && done->result.ok();
    engine::Log::Info(ok ? "got the php information" : "Error");
    // This answer is split at "/" into date and time, unlike the space used for the world time.
    // Without an HTTP client both texts become empty.
    self->_timeData = done ? done->result.body : std::string();
    const std::vector<std::string> pieces = Split(self->_timeData, '/');
    self->_currentDate = Piece(pieces, 0);
    self->_currentTime = Piece(pieces, 1);
}

std::string TimeManger::getCurrentTimeNow() {
    // Copied before the new fetch starts, since that fetch overwrites the member.
    std::string last = _currentTime;
    StartRoutine(getMyTime());
    return last;
}

std::optional<int32_t> TimeManger::getCurrentDateNow() const {
    return DayStampOf(_currentDate);
}
