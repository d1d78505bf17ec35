#include "app/EconomyTour.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "app/Runner.h"
#include "app/SandboxBrowser.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "online/PlayfabGameController.h"
#include "platform/DeepLinkSocket.h"
#include "platform/Device.h"
#include "platform/DeviceEvents.h"
#include "platform/HttpClient.h"
#include "rewards/FortuneWheel/GameController.h"
#include "rewards/OpenUrl.h"
#include "rewards/TimeCashOutMnager.h"
#include "rewards/ZBDLoginController.h"

namespace app {
namespace {

using Clock = std::chrono::steady_clock;

class Tour {
  public:
    Tour(engine::World& world, std::filesystem::path dataDir, std::ostream& out)
        : world_(world), dataDir_(std::move(dataDir)), out_(out) {}

    int Run() {
        // The pilot is the browser: addresses the game opens are kept for it instead of launched.
        // With PEBBLE_TOUR_BROWSER=external the game opens them as always and a real browser (a
        // person, or the browser test) sends the link back through `pebble --open-url`.
        const char* browser = std::getenv("PEBBLE_TOUR_BROWSER");
        external_ = browser && std::string(browser) == "external";
        if (!external_) {
            platform::SetUrlOpener([this](const std::string& url) {
                opened_ = url;
                return true;
            });
        }
        const int status = Steps();
        platform::SetUrlOpener(nullptr);
        return status;
    }

  private:
    int Steps() {
        if (!WaitFor([] { return PlayfabGameController::Instance && PlayfabGameController::Instance->signedIn(); },
                     30) ||
            !Settle()) {
            std::cerr << "pebble: economy tour: not signed in to the backend\n";
            return 1;
        }
        if (!Wheel() || !Follow() || !Withdraw()) {
            return 1;
        }
        return 0;
    }

    // Steps frames until `done`, at most `seconds` of real time (the network runs meanwhile).
    bool WaitFor(const std::function<bool()>& done, double seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (Clock::now() > until) {
                return false;
            }
            world_.Step(kHeadlessFrame);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
    // Until no request is in flight.
    bool Settle() {
        platform::HttpClient* http = platform::HttpClient::Current();
        return WaitFor([http] { return !http || http->InFlight() == 0; }, 20);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            world_.Step(kHeadlessFrame);
        }
    }
    engine::Button* ButtonNamed(const std::string& name) {
        engine::SceneObject* o = world_.FindIncludingInactive(name);
        return o ? o->GetComponent<engine::Button>() : nullptr;
    }
    bool Press(const std::string& name) {
        engine::Button* b = ButtonNamed(name);
        const bool pressed = b && b->Click();
        Frames(2);
        return pressed;
    }
    bool Fail(const std::string& what) {
        std::cerr << "pebble: economy tour: " << what << "\n";
        return false;
    }

    bool Wheel() {
        if (!Press("LuckyButton")) {
            return Fail("the WHEEL button cannot be pressed");
        }
        FortuneWheel::GameController* wheel = FortuneWheel::GameController::ins();
        if (!wheel || !Press("TurnButton")) {
            return Fail("the wheel cannot be turned");
        }
        const bool stopped = WaitFor(
            [&] {
                return !wheel->isStarted && ((wheel->popupPanel && wheel->popupPanel->activeInHierarchy()) ||
                                             (wheel->turnButton && wheel->turnButton->interactable));
            },
            30);
        if (!stopped) {
            return Fail("the wheel did not stop");
        }
        const auto& piece = wheel->PiecesOfWheel.at(static_cast<std::size_t>(wheel->rewardIndex));
        if (wheel->popupPanel && wheel->popupPanel->activeInHierarchy()) {
            const int32_t answered = wheel->creditsAnswered;
            Press("ClaimButton");
            if (piece.rewardCategory == FortuneWheel::GameController::RewardEnum::Money) {
                if (!WaitFor([&] { return wheel->creditsAnswered > answered; }, 20)) {
                    return Fail("the wheel's prize got no answer");
                }
                Settle();
                out_ << "wheel: +" << (wheel->lastCreditOk ? piece.rewardAmount : 0) << " sats"
                     << (wheel->lastCreditOk ? "" : " (not credited)") << std::endl;
            } else {
                out_ << "wheel: +0 sats (a prize of " << piece.rewardAmount << " that is not sats)" << std::endl;
            }
        } else {
            out_ << "wheel: +0 sats" << std::endl;
        }
        Press("LuckyWheelPanelClose");
        return true;
    }

    bool Follow() {
        if (!Press("FollowButton")) {
            return Fail("the FOLLOW button cannot be pressed");
        }
        OpenUrl* link = nullptr;
        std::string visit;
        for (int i = 1; i <= 5 && !link; ++i) {
            engine::SceneObject* row = world_.FindIncludingInactive("Follow" + std::to_string(i));
            OpenUrl* candidate = row ? row->GetComponent<OpenUrl>() : nullptr;
            if (candidate && !candidate->granted()) {
                link = candidate;
                visit = "Follow" + std::to_string(i) + "Visit";
            }
        }
        if (!link) {
            out_ << "follow: already granted" << std::endl;
            Press("FollowAndWinPanelClose");
            return true;
        }
        Press(visit);
        // The player goes to the browser and comes back.
        platform::DeviceEvents::Current().DeliverFocus(false);
        platform::DeviceEvents::Current().DeliverFocus(true);
        if (!WaitFor([&] { return !link->lastOutcome().empty(); }, 20)) {
            return Fail("the follow reward got no answer");
        }
        Settle();
        const std::string& outcome = link->lastOutcome();
        if (outcome == "granted") {
            out_ << "follow: +10 sats" << std::endl;
        } else if (outcome == "already granted" || outcome.find("every follow reward") != std::string::npos) {
            out_ << "follow: already granted" << std::endl;
        } else {
            out_ << "follow: not granted (" << outcome << ")" << std::endl;
        }
        Press("FollowAndWinPanelClose");
        return true;
    }

    std::string LockLeft() {
        TimeCashOutMnager* lock = TimeCashOutMnager::instance.get();
        return lock ? lock->GetRemainingTime(lock->timer()) : "--:--:--";
    }
    bool LockSettled() {
        TimeCashOutMnager* lock = TimeCashOutMnager::instance.get();
        if (!lock || !lock->timeLabel) {
            return false;
        }
        const std::string& label = lock->timeLabel->text;
        return !label.empty() && label != "Checking the time" && label != "Statas: Not ready";
    }

    bool Withdraw() {
        PlayfabGameController* c = PlayfabGameController::Instance.get();
        if (!Press("WithdrawButton") || !Press("ConnectionNext")) {
            return Fail("the withdraw screen cannot be opened");
        }
        if (!WaitFor([&] { return LockSettled(); }, 20)) {
            return Fail("the withdraw lock did not settle");
        }
        engine::Button* button = ButtonNamed("WithdrawAllButton");
        if (!button) {
            return Fail("no WITHDRAW button");
        }
        if (!button->interactable) {
            out_ << "withdraw: locked for " << LockLeft() << std::endl;
            Press("WithdrawPanelClose");
            return true;
        }
        ZBDLoginController* login = ZBDLoginController::instance.get();
        if (login && !login->LoggedIn && external_) {
            button->Click();
            if (!WaitFor([&] { return login->LoggedIn; }, 120)) {
                return Fail("no account link came back from the browser");
            }
            out_ << "linked: " << login->zbdTag << std::endl;
        } else if (login && !login->LoggedIn) {
            opened_.clear();
            button->Click();
            if (!WaitFor([&] { return !opened_.empty(); }, 5)) {
                return Fail("the account-link address was not opened");
            }
            if (!Link(*login)) {
                return false;
            }
        }
        return WithdrawOnce(*c, *button);
    }

    bool Link(ZBDLoginController& login) {
        std::string error;
        std::optional<std::string> redirect = ApproveSandboxLogin(opened_, &error);
        if (!redirect) {
            return Fail("the sandbox login failed: " + error);
        }
        // Back into the game the way a browser's redirect comes: through the link socket.
        if (platform::SendDeepLink(platform::DeepLinkSocketPath(dataDir_), *redirect, &error) !=
            platform::SendResult::Delivered) {
            return Fail("the link did not reach the game: " + error);
        }
        if (!WaitFor([&] { return login.LoggedIn; }, 20)) {
            return Fail("the account was not linked");
        }
        out_ << "linked: " << login.zbdTag << std::endl;
        return true;
    }

    bool WithdrawOnce(PlayfabGameController& c, engine::Button& button) {
        const int32_t before = c.totalSatoshiRedeemedForTest();
        c.ErrorMsg.With([](engine::Text& t) { t.SetText(""); });
        if (!button.Click()) {
            out_ << "withdraw: locked for " << LockLeft() << std::endl;
            return true;
        }
        if (!WaitFor([&] { return c.ErrorMsg && !c.ErrorMsg->text.empty(); }, 20) || !Settle()) {
            return Fail("the withdrawal got no answer");
        }
        const std::string notice = c.ErrorMsg->text;
        const int32_t paid = c.totalSatoshiRedeemedForTest() - before;
        if (notice == "DAILY LIMIT REACHED!") {
            WaitFor([&] { return LockSettled(); }, 20);
            out_ << "withdraw: locked for " << LockLeft() << std::endl;
        } else if (paid > 0) {
            out_ << "withdraw: " << paid << " sats" << std::endl;
            // The withdrawal that fills the day's cap starts the lock; let its time check finish.
            WaitFor([&] { return LockSettled(); }, 20);
            Settle();
        } else {
            out_ << "withdraw: 0 sats (" << notice << ")" << std::endl;
        }
        Press("WithdrawPanelClose");
        return true;
    }

    engine::World& world_;
    std::filesystem::path dataDir_;
    std::ostream& out_;
    std::string opened_;
    bool external_ = false;
};

}  // namespace

int RunEconomyTour(engine::World& world, const std::filesystem::path& dataDir, std::ostream& out) {
    return Tour(world, dataDir, out).Run();
}

}  // namespace app
