#pragma once
// Local reminders: at start the game registers its notification channel and schedules the
// configured reminders under the identifiers 1..n, so a restart replaces them.

#include <string>
#include <vector>

#include "engine/Component.h"

// One reminder: its text and its delay in hours from the start of the app.
struct Notification {
    std::string Message;
    int32_t Delay = 0;
};

class NotificationManager : public engine::Component {
  public:
    std::string _gameName = "Test";
    std::vector<Notification> _notifications;

    void OnCreate() override;

  private:
    void Notifcations();
};
