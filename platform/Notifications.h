#pragma once
// Local notifications: channels and scheduled reminders, kept in <data dir>/notifications.json so
// they outlive the run. Scheduling an identifier that is already pending replaces it. Due reminders
// go to the desktop's notification service (notify-send) when a session bus runs, else to the log.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class World;
}

namespace platform {

enum class NotificationImportance { None = 0, Low = 2, Default = 3, High = 4 };

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    NotificationImportance importance = NotificationImportance::Default;
    bool canShowBadge = false;
    bool enableLights = false;
    bool enableVibration = false;
    bool canBypassDnd = false;
};

struct ScheduledNotification {
    int id = 0;
    std::string channelId;
    std::string title;
    std::string text;
    // Seconds since the Unix epoch.
    std::int64_t fireTime = 0;
};

// Seconds since the Unix epoch now.
std::int64_t UnixNow();

class Notifications {
  public:
    // Reads `file` when it exists; a damaged file is logged, moved aside (".bad") and starts empty.
    explicit Notifications(std::filesystem::path file);
    static std::filesystem::path FileIn(const std::filesystem::path& dataDir);

    // Removes the channel and its pending reminders.
    void DeleteChannel(const std::string& id);
    // Adds or replaces the channel.
    void RegisterChannel(const NotificationChannel& channel);
    // Adds the reminder, replacing a pending one with the same id. A reminder on an unknown channel
    // is refused (logged, false).
    bool Schedule(const ScheduledNotification& notification);
    void Cancel(int id);
    void CancelAll();

    const std::vector<NotificationChannel>& channels() const { return channels_; }
    // Pending reminders by fire time, then id.
    std::vector<ScheduledNotification> pending() const;

    // Delivers the reminders due at `now` (Unix seconds) and drops them; returns how many.
    int DeliverDue(std::int64_t now);
    // Checks for due reminders about once a second of the world's frames, while this object lives.
    void AttachTo(engine::World& world);
    // Whether due reminders also go to the desktop through notify-send (the settings' choice).
    void SetDesktop(bool desktop) { desktop_ = desktop; }
    // Where due reminders go (nullptr: notify-send or the log, and settings decide). Tests catch them here.
    void SetDeliverer(
        std::function<void(const ScheduledNotification&, const NotificationChannel*)> deliverer);

    const std::filesystem::path& file() const { return file_; }

  private:
    void Load();
    void Save() const;
    void DeliverOne(const ScheduledNotification& n) const;
    const NotificationChannel* FindChannel(const std::string& id) const;

    std::filesystem::path file_;
    std::vector<NotificationChannel> channels_;
    std::vector<ScheduledNotification> pending_;
    std::function<void(const ScheduledNotification&, const NotificationChannel*)> deliverer_;
    bool desktop_ = true;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::string_view ImportanceName(NotificationImportance importance);

}  // namespace platform
