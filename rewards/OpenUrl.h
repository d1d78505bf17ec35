#pragma once
// A follow-and-win link: opens the maker's page in the browser and, for a rewarding link, pays
// the follow reward of 10 sats once the app's focus changes (the player went to the browser).
// The link counts as granted — flag stored under the link text, check shown — only once the
// server has credited it; a refusal or a failure leaves it to be tried again on a later visit.

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

class OpenUrl : public engine::Component {
  public:
    std::string url;
    bool isRewarding = false;
    engine::Ref<engine::SceneObject> checkImage;
    bool isVisiting = false;

    void OnCreate() override;
    void VisitUrl();
    void OnApplicationFocus(bool hasFocus);

    bool granted() const;
    // What the last focus change ended in: "granted", "already granted", "refused: <text>", or empty.
    const std::string& lastOutcome() const { return lastOutcome_; }

  private:
    bool requestInFlight_ = false;
    std::string lastOutcome_;
};
