/*
 * Keeps notification channels and scheduled reminders in memory, mirrors them to a JSON file and
 * delivers reminders when their time comes. The constructor loads the file, and methods that
 * change the lists write it out again through Save. A channel must be registered before a reminder
 * can be scheduled on it. AttachTo hooks a check into the world's timers; about once a second it
 * calls DeliverDue, which takes the due reminders off the list, saves, and passes them to
 * DeliverOne. That hands each to the deliverer if one is set, or else logs it and may show it on
 * the desktop.
 */
#include "platform/Notifications.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/DeviceProcess.h"
#include "platform/Settings.h"
#include "platform/TextFile.h"

namespace platform {

namespace {

using nlohmann::json;

// The keys here and in the reminder's ToJson must match those Load reads; a renamed key would make
// older files lose the value or count as damaged.
json ToJson(const NotificationChannel& c) {
    return {{"id", c.id},
            {"name", c.name},
            {"description", c.description},
            {"importance", static_cast<int>(c.importance)},
            {"canShowBadge", c.canShowBadge},
            {"enableLights", c.enableLights},
            {"enableVibration", c.enableVibration},
            {"canBypassDnd", c.canBypassDnd}};
}

json ToJson(const ScheduledNotification& n) {
    return {{"id", n.id},
            {"channelId", n.channelId},
            {"title", n.title},
            {"text", n.text},
            {"fireTime", n.fireTime}};
}

// Numbers other than 0, 2 and 4 become Default, so 3 and an unknown 7 both load without an error.
NotificationImportance ImportanceFrom(int value) {
    switch (value) {
        case 0:
            return NotificationImportance::None;
        case 2:
            return NotificationImportance::Low;
        case 4:
            return NotificationImportance::High;
        default:
            return NotificationImportance::Default;
    }
}

}  // namespace

// Whole seconds since 1970 by the wall clock, the scale fireTime is compared on.
std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string_view ImportanceName(NotificationImportance importance) {
    switch (importance) {
        case NotificationImportance::None:
            return "None";
        case NotificationImportance::Low:
            return "Low";
        case NotificationImportance::Default:
            return "Default";
        case NotificationImportance::High:
            return "High";
    }
    return "Default";
}

Notifications::Notifications(std::filesystem::path file) : file_(std::move(file)) {
    Load();
}

std::filesystem::path Notifications::FileIn(const std::filesystem::path& dataDir) {
    return dataDir / "notifications.json";
}

// Fills both lists from the file, or leaves them empty when there is none. The members are
// assigned only at the very end, so a file that fails halfway leaves no half-read state.
void Notifications::Load() {
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) {
        return;
    }
    std::string text;
    std::string why;
    if (!ReadTextFile(file_, &text, &why)) {
        // Not a file we can replace either (a directory, say): reminders live in memory this run.
        engine::Log::Error("notifications: " + why);
        return;
    }
    // Parsing itself does not throw; text that is not JSON gives a discarded value, which is not
    // an object and so ends up as damaged.
    json root = json::parse(text, nullptr, false);
    std::vector<NotificationChannel> channels;
    std::vector<ScheduledNotification> pending;
    bool good = root.is_object();
    try {
        if (good) {
            for (const json& c : root.value("channels", json::array())) {
                NotificationChannel ch;
                // `at` throws when the key is absent, so an id is required, while the fields read
                // with `value` fall back to a default. A present value of the wrong type throws in
                // both cases, and a single such entry marks the whole file as damaged.
                ch.id = c.at("id").get<std::string>();
                ch.name = c.value("name", "");
                ch.description = c.value("description", "");
                ch.importance = ImportanceFrom(c.value("importance", 3));
                ch.canShowBadge = c.value("canShowBadge", false);
                ch.enableLights = c.value("enableLights", false);
                ch.enableVibration = c.value("enableVibration", false);
                ch.canBypassDnd = c.value("canBypassDnd", false);
                channels.push_back(ch);
            }
            for (const json& n : root.value("notifications", json::array())) {
                ScheduledNotification s;
                s.id = n.at("id").get<int>();
                s.channelId = n.at("channelId").get<std::string>();
                s.title = n.value("title", "");
                s.text = n.value("text", "");
                // A reminder needs its id, channel and time; title and text may be absent.
                s.fireTime = n.at("fireTime").get<std::int64_t>();
                pending.push_back(s);
            }
        }
    } catch (const json::exception&) {
        good = false;
    }
    if (!good) {
        // Kept aside rather than overwritten, so whatever was in it can still be looked at.
        std::filesystem::path aside = file_;
        aside += ".bad";
        std::filesystem::rename(file_, aside, ec);
        engine::Log::Warning("notifications: " + file_.string() + " is damaged; moved to " + aside.string() +
                             " and starting with no reminders");
        return;
    }
    channels_ = std::move(channels);
    pending_ = std::move(pending);
}

// Writes both lists to a temporary file beside the real one and renames it over. A failure partway
// leaves the previous file in place.
void Notifications::Save() const {
    json root = {{"channels", json::array()}, {"notifications", json::array()}};
    for (const NotificationChannel& c : channels_) {
        root["channels"].push_back(ToJson(c));
    }
    for (const ScheduledNotification& n : pending_) {
        root["notifications"].push_back(ToJson(n));
    }
    std::error_code ec;
    // The error is not looked at here: if the folder is absent, opening the temporary file fails
    // and is logged below.
    std::filesystem::create_directories(file_.parent_path(), ec);
    std::filesystem::path temp = file_;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << root.dump(2) << "\n";
        // Flushing brings out write errors, such as a full disk, before the old file is replaced.
        // The enclosing block closes the stream ahead of the rename.
        if (!out.flush()) {
            engine::Log::Warning("notifications: cannot write " + temp.string());
            return;
        }
    }
    std::filesystem::rename(temp, file_, ec);
    if (ec) {
        engine::Log::Warning("notifications: cannot replace " + file_.string() + ": " + ec.message());
    }
}

// The pointer leads into `channels_` and holds only until that vector changes.
const NotificationChannel* Notifications::FindChannel(const std::string& id) const {
    for (const NotificationChannel& c : channels_) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

// Removes the channel together with its reminders, so none is left pointing at a channel that is
// gone.
void Notifications::DeleteChannel(const std::string& id) {
    const auto before = channels_.size() + pending_.size();
    std::erase_if(channels_, [&](const NotificationChannel& c) { return c.id == id; });
    std::erase_if(pending_, [&](const ScheduledNotification& n) { return n.channelId == id; });
    // Both lists can only shrink here, so an equal sum means nothing was removed: 2 channels and 3
    // reminders make 5, and dropping one channel with two reminders leaves 2.
    if (channels_.size() + pending_.size() != before) {
        Save();
    }
}

// Ids stay unique: a known id is overwritten in place, and reminders already scheduled on it
// remain.
void Notifications::RegisterChannel(const NotificationChannel& channel) {
    for (NotificationChannel& c : channels_) {
        if (c.id == channel.id) {
            c = channel;
            Save();
            return;
        }
    }
    channels_.push_back(channel);
    Save();
}

bool Notifications::Schedule(const ScheduledNotification& notification) {
    // Refused before anything is changed, so an earlier reminder with the same id stays scheduled.
    if (!FindChannel(notification.channelId)) {
        engine::Log::Warning("notifications: no channel \"" + notification.channelId + "\" for reminder " +
                             std::to_string(notification.id));
        return false;
    }
    // Scheduling an id again replaces the earlier reminder instead of adding a second.
    std::erase_if(pending_, [&](const ScheduledNotification& n) { return n.id == notification.id; });
    pending_.push_back(notification);
    Save();
    return true;
}

void Notifications::Cancel(int id) {
    if (std::erase_if(pending_, [&](const ScheduledNotification& n) { return n.id == id; }) > 0) {
        Save();
    }
}

void Notifications::CancelAll() {
    if (!pending_.empty()) {
        pending_.clear();
        Save();
    }
}

// A sorted copy, earliest first and by id when times are equal; the stored order is left alone.
std::vector<ScheduledNotification> Notifications::pending() const {
    std::vector<ScheduledNotification> out = pending_;
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.fireTime != b.fireTime ? a.fireTime < b.fireTime : a.id < b.id;
    });
    return out;
}

void Notifications::DeliverOne(const ScheduledNotification& n) const {
    const NotificationChannel* channel = FindChannel(n.channelId);
    // A deliverer takes the place of both the log line and the desktop popup. The channel it
    // receives can be null.
    if (deliverer_) {
        deliverer_(n, channel);
        return;
    }
    engine::Log::Info("Notification " + std::to_string(n.id) + " \"" + n.title + "\": " + n.text);
    if (!desktop_ || !HasSessionBus()) {
        return;
    }
    if (std::optional<std::filesystem::path> notifySend = FindExecutable("notify-send")) {
        // High importance is sent as "normal" urgency; anything else, a missing channel included,
        // as "low".
        const bool urgent = channel && channel->importance == NotificationImportance::High;
        // "--" ends the options, so a title or text starting with "-" stays text.
        SpawnDetached(*notifySend, {"-u", urgent ? "normal" : "low", "--", n.title, n.text});
    }
}

// Delivers the reminders whose time has come, oldest first, and returns how many. With `now` at
// 100, those for 90 and 100 go out and the one for 101 stays.
int Notifications::DeliverDue(std::int64_t now) {
    std::vector<ScheduledNotification> due;
    for (const ScheduledNotification& n : pending()) {
        if (n.fireTime <= now) {
            due.push_back(n);
        }
    }
    if (due.empty()) {
        return 0;
    }
    // Removed and saved before delivery: if the program dies while delivering, the next start does
    // not show them again. It also lets a deliverer schedule the same id anew without that entry
    // being erased afterwards.
    std::erase_if(pending_, [&](const ScheduledNotification& n) { return n.fireTime <= now; });
    Save();
    for (const ScheduledNotification& n : due) {
        DeliverOne(n);
    }
    return static_cast<int>(due.size());
}

void Notifications::AttachTo(engine::World& world) {
    // The timer belongs to the world and can outlive this object, so it holds a weak pointer and
    // tests it before touching `this`.
    world.AddServiceTimer([this, &world, alive = std::weak_ptr<bool>(alive_), last = -1.0]() mutable {
        if (alive.expired()) {
            return false;
        }
        const double now = world.time().unscaledTime;
        // The negative start value makes the first call check at once. After a check at 12.0, a
        // call at 12.5 does nothing and one at 13.0 checks again. Unscaled time only paces the
        // checks; whether a reminder is due is decided by the wall clock.
        if (last < 0 || now - last >= 1.0) {
            last = now;
            DeliverDue(UnixNow());
        }
        return true;
    });
}

// An empty function brings back the log line and the desktop popup.
void Notifications::SetDeliverer(
    std::function<void(const ScheduledNotification&, const NotificationChannel*)> deliverer) {
    deliverer_ = std::move(deliverer);
}

}  // namespace platform
