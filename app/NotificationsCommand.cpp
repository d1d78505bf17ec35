/*
 * Checks the command's words, opens the notifications kept in the data directory, and prints the
 * channels followed by the pending reminders. Listings and help go to out and a usage error to
 * err, so a caller can tell them apart by stream as well as by exit code.
 */
#include "app/NotificationsCommand.h"

#include <ctime>

#include "platform/Notifications.h"

namespace app {

namespace {

// Shown in the machine's time zone. The text, such as "2024-05-01 09:30", takes 16 characters and
// a terminator, well within the buffer.
std::string LocalTime(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

}  // namespace

int RunNotificationsCommand(const std::vector<std::string>& args, const std::filesystem::path& dataDir,
                            std::ostream& out, std::ostream& err) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << "usage: pebble notifications [list]\n";
        return 0;
    }
    // No word and the single word "list" mean the same; anything else stops here before the stored
    // file is opened.
    if (!args.empty() && !(args.size() == 1 && args[0] == "list")) {
        err << "pebble notifications: unexpected \"" << args[0]
            << "\" (usage: pebble notifications [list])\n";
        return 2;
    }
    const std::filesystem::path file = platform::Notifications::FileIn(dataDir);
    platform::Notifications notifications(file);
    // No channels is not an error and does not end the command: the reminders are still listed and
    // the exit code stays 0.
    if (notifications.channels().empty()) {
        out << "No notification channels.\n";
    }
    for (const platform::NotificationChannel& c : notifications.channels()) {
        out << "Channel " << c.id << " \"" << c.name << "\" (" << c.description << "), importance "
            << platform::ImportanceName(c.importance) << "\n";
    }
    const std::vector<platform::ScheduledNotification> pending = notifications.pending();
    if (pending.empty()) {
        out << "No reminders scheduled.\n";
    }
    for (const platform::ScheduledNotification& n : pending) {
        out << "#" << n.id << " " << LocalTime(n.fireTime) << " on " << n.channelId << ": \"" << n.title
            << "\" " << n.text << "\n";
    }
    return 0;
}

}  // namespace app
