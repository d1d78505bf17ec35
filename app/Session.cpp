#include "app/Session.h"

#include "engine/Log.h"
#include "platform/Analytics.h"
#include "platform/DataDir.h"

namespace app {

std::unique_ptr<Session> Session::Open(const std::filesystem::path& dataDir, std::string* error) {
    if (!platform::EnsureDir(dataDir, error)) {
        return nullptr;
    }
    std::unique_ptr<Session> s(new Session());
    s->dataDir_ = dataDir;
    engine::Log::SetFile(dataDir / "pebble.log");
    s->prefs_ = platform::Prefs::Open(dataDir / "prefs.sqlite", error);
    if (!s->prefs_) {
        engine::Log::SetFile({});
        return nullptr;
    }
    platform::Prefs::SetCurrent(s->prefs_.get());
    platform::Analytics::Open(dataDir / "analytics.jsonl");
    return s;
}

Session::~Session() {
    platform::Analytics::Close();
    if (prefs_) {
        prefs_->Save();
        platform::Prefs::SetCurrent(nullptr);
    }
    engine::Log::SetFile({});
}

}  // namespace app
