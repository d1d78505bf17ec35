/*
 * Deletes and registers the channel anew, then schedules one notification per list entry, all on
 * component creation. Without a notification service it logs a warning and does nothing more.
 */
#include "rewards/NotificationManager.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Notifications.h"

namespace {

constexpr const char* kChannel = "channel_id";

}  // namespace

void NotificationManager::OnCreate() {
    Notifcations();
}

void NotificationManager::Notifcations() {
    platform::Notifications* found = world().services().Find<platform::Notifications>();
    if (!found) {
        engine::Log::Warning("NotificationManager: no notification service in this run");
        return;
    }
    platform::Notifications& service = *found;
    service.DeleteChannel(kChannel);
    platform::NotificationChannel channel;
    channel.id = kChannel;
    channel.name = "Default Channel";
    channel.description = "Generic notifications";
    channel.importance = platform::NotificationImportance::High;
    service.RegisterChannel(channel);
    // Read once, so every delay counts from the same moment.
    const std::int64_t now = platform::UnixNow();
    for (std::size_t i = 0; i < _notifications.size(); ++i) {
        platform::ScheduledNotification n;
        n.id = static_cast<int>(i) + 1;
        n.channelId = kChannel;
        n.title = _gameName;
        n.text = _notifications[i].Message;
        // Hours become seconds: a delay of 24 adds 86400. Widening before the multiplication keeps
        // long delays from overflowing 32 bits.
        n.fireTime = now + static_cast<std::int64_t>(_notifications[i].Delay) * 3600;
        service.Schedule(n);
    }
}
