/*
 * Plays a fixed round through the game's own buttons and reports each result as a line of text.
 * EconomyTour puts a TourDriver into the world; the driver's main routine clears the menu, then
 * awaits the wheel, follow and withdraw routines one after another, and `failed_` stops the ones
 * that remain. Presses are followed by pauses counted in frames or by waits limited in real time,
 * since answers come from the network while the world is stepped. The owner polls done() and then
 * reads status(), which outlives the driver.
 */
#include "app/EconomyTour.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "app/Runner.h"
#include "app/SandboxBrowser.h"
#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "engine/World.h"
#include "online/PlayfabGameController.h"
#include "platform/DeepLinkSocket.h"
#include "platform/Device.h"
#include "platform/DeviceEvents.h"
#include "platform/HttpClient.h"
#include "platform/ads/AdClient.h"
#include "rewards/FortuneWheel/GameController.h"
#include "rewards/OpenUrl.h"
#include "rewards/TimeCashOutMnager.h"
#include "rewards/ZBDLoginController.h"

namespace app {

using Clock = std::chrono::steady_clock;

// Waits, inside a tour routine, until `cond` holds or `seconds` of real time have passed; sets
// `ok` to whether it held.
#define TOUR_WAIT(ok, cond, seconds)                                               \
    do {                                                                           \
        const auto until_ = Clock::now() + std::chrono::duration<double>(seconds); \
        (ok) = true;                                                               \
        while (!(cond)) {                                                          \
            if (Clock::now() > until_) {                                           \
                (ok) = false;                                                      \
                break;                                                             \
            }                                                                      \
            co_await engine::NextFrame();                                          \
        }                                                                          \
    } while (false)

// A short look at each screen before the next press, as a player takes (and a window shows).
#define TOUR_PAUSE(frames)                              \
    for (int pause_ = 0; pause_ < (frames); ++pause_) { \
        co_await engine::NextFrame();                   \
    }

// The component that runs the tour. Its public fields are the link to EconomyTour: `dataDir` and
// `out` are set right after it is added and are needed once its routine runs, while `finished` and
// `status` are read from outside.
class TourDriver : public engine::Component {
  public:
    std::filesystem::path dataDir;
    std::ostream* out = &std::cout;
    bool finished = false;
    // Starts as a failure, so a driver that goes away before Finish() is not taken for a success.
    int status = 1;

    void OnFirstFrame() override {
        const char* browser = std::getenv("PEBBLE_TOUR_BROWSER");
        external_ = browser && std::string(browser) == "external";
        if (!external_) {
            // The pilot is the browser: addresses the game opens are kept for it, not launched.
            platform::SetUrlOpener([this](const std::string& url) {
                opened_ = url;
                return true;
            });
        }
        StartRoutine(Run());
    }
    // The opener captured `this`, so it must not stay installed once the driver is gone.
    void OnDisable() override { platform::SetUrlOpener(nullptr); }

  private:
    engine::Routine Run() {
        bool ok = false;
        // The condition is tested before the time, so one that already holds costs no frame.
        // Waiting for Idle() as well lets the requests that follow the sign-in finish before the
        // first press.
        TOUR_WAIT(
            ok, PlayfabGameController::Instance && PlayfabGameController::Instance->signedIn() && Idle(), 30);
        if (!ok) {
            Finish(Fail("not signed in to the backend"));
            co_return;
        }
        // What covers the menu first is closed as a player would: the app-open ad ends, the
        // earn-sats note is dismissed and, on a first run, a name is chosen.
        TOUR_WAIT(ok, !Covered("LoadingBarPage"), 30);
        TOUR_PAUSE(30);  // the app-open ad follows the loading bar
        TOUR_WAIT(ok, !AdShowing(), 30);
        TOUR_PAUSE(10);
        // FindIncludingInactive also returns hidden objects, so finding the panel is not enough:
        // only an active one is on screen and has to be closed.
        if (engine::SceneObject* earn = world().FindIncludingInactive("EarnSatPanel");
            earn && earn->activeInHierarchy()) {
            TOUR_PAUSE(20);
            Press("EarnSatClose");
        }
        if (engine::SceneObject* name = world().FindIncludingInactive("UserNamePanel");
            name && name->activeInHierarchy()) {
            PlayfabGameController* c = PlayfabGameController::Instance.get();
            const std::string id = world().services().Find<platform::BackendClient>()
                                       ? world().services().Find<platform::BackendClient>()->playerId()
                                       : "";
            // The name is made from up to six characters of the player id: `A1B2C3D4` gives
            // `PilotA1B2C3`. Without a backend client the id is empty and the name is just
            // `Pilot`.
            c->UserNameField.With([&](engine::InputField& f) { f.SetText("Pilot" + id.substr(0, 6)); });
            Press("SetNameButton");
            TOUR_WAIT(ok, !name->activeInHierarchy() && Idle(), 20);
        }
        // The routines hand back no result, so each step reports through `failed_`, and a failed
        // step skips those after it.
        engine::RoutineHandle wheel = StartRoutine(Wheel());
        co_await wheel;
        if (!failed_) {
            engine::RoutineHandle follow = StartRoutine(Follow());
            co_await follow;
        }
        if (!failed_) {
            engine::RoutineHandle withdraw = StartRoutine(Withdraw());
            co_await withdraw;
        }
        Finish(failed_ ? 1 : 0);
    }

    // `finished` is what done() looks at, so the status is stored before it.
    void Finish(int s) {
        platform::SetUrlOpener(nullptr);
        status = s;
        finished = true;
    }
    bool Covered(const char* page) {
        engine::SceneObject* o = world().FindIncludingInactive(page);
        return o && o->activeInHierarchy();
    }
    bool AdShowing() const {
        const auto* ads = world().services().Find<platform::ads::AdClient>();
        return ads && ads->overlay().showing;
    }
    // True when no request is in flight. A world without an HTTP client counts as idle, so waits
    // do not hang on it.
    bool Idle() const {
        platform::HttpClient* http = world().services().Find<platform::HttpClient>();
        return !http || http->InFlight() == 0;
    }
    engine::Button* ButtonNamed(const std::string& name) {
        engine::SceneObject* o = world().FindIncludingInactive(name);
        return o ? o->GetComponent<engine::Button>() : nullptr;
    }
    // False when the object is missing, has no button, or the button refuses the click. Callers
    // that ignore the result treat the press as optional, as when closing a panel.
    bool Press(const std::string& name) {
        engine::Button* b = ButtonNamed(name);
        return b && b->Click();
    }
    // Returns 1 so that Run() can pass it straight to Finish(); the step routines use only the
    // flag it sets.
    int Fail(const std::string& what) {
        std::cerr << "pebble: economy tour: " << what << "\n";
        failed_ = true;
        return 1;
    }

    engine::Routine Wheel() {
        if (!Press("LuckyButton")) {
            Fail("the WHEEL button cannot be pressed");
            co_return;
        }
        TOUR_PAUSE(30);
        FortuneWheel::GameController* wheel = FortuneWheel::GameController::ins();
        if (!wheel || !Press("TurnButton")) {
            Fail("the wheel cannot be turned");
            co_return;
        }
        bool ok = false;
        // A turn ends in one of two ways: the prize popup opens, or the turn button can be pressed
        // again because there is nothing to claim. Testing `isStarted` alone would not show that
        // either has happened yet.
        TOUR_WAIT(ok,
                  !wheel->isStarted && ((wheel->popupPanel && wheel->popupPanel->activeInHierarchy()) ||
                                        (wheel->turnButton && wheel->turnButton->interactable)),
                  30);
        if (!ok) {
            Fail("the wheel did not stop");
            co_return;
        }
        TOUR_PAUSE(30);
        // at() throws on an index outside the wheel instead of reading past its pieces.
        const auto& piece = wheel->PiecesOfWheel.at(static_cast<std::size_t>(wheel->rewardIndex));
        if (wheel->popupPanel && wheel->popupPanel->activeInHierarchy()) {
            // Read before the claim is pressed: the wait below looks for a higher count, and an
            // answer that came during the press would be missed if the count were taken
            // afterwards.
            const int32_t answered = wheel->creditsAnswered;
            Press("ClaimButton");
            // Only a Money prize waits for a credit answer. Other prizes are reported as 0 sats at
            // once, with their amount in the text.
            if (piece.rewardCategory == FortuneWheel::GameController::RewardEnum::Money) {
                TOUR_WAIT(ok, wheel->creditsAnswered > answered && Idle(), 20);
                if (!ok) {
                    Fail("the wheel's prize got no answer");
                    co_return;
                }
                *out << "wheel: +" << (wheel->lastCreditOk ? piece.rewardAmount : 0) << " sats"
                     << (wheel->lastCreditOk ? "" : " (not credited)") << std::endl;
            } else {
                *out << "wheel: +0 sats (a prize of " << piece.rewardAmount << " that is not sats)"
                     << std::endl;
            }
        } else {
            *out << "wheel: +0 sats" << std::endl;
        }
        TOUR_PAUSE(20);
        Press("LuckyWheelPanelClose");
    }

    engine::Routine Follow() {
        if (!Press("FollowButton")) {
            Fail("the FOLLOW button cannot be pressed");
            co_return;
        }
        TOUR_PAUSE(30);
        OpenUrl* link = nullptr;
        std::string visit;
        // Takes the first of the rows Follow1 to Follow5 that is not granted yet. If Follow1 and
        // Follow2 are granted, the link is Follow3 and the button to press is Follow3Visit.
        for (int i = 1; i <= 5 && !link; ++i) {
            engine::SceneObject* row = world().FindIncludingInactive("Follow" + std::to_string(i));
            OpenUrl* candidate = row ? row->GetComponent<OpenUrl>() : nullptr;
            if (candidate && !candidate->granted()) {
                link = candidate;
                visit = "Follow" + std::to_string(i) + "Visit";
            }
        }
        if (!link) {
            *out << "follow: already granted" << std::endl;
            Press("FollowAndWinPanelClose");
            co_return;
        }
        // The row may go away while frames pass, so the waits use a Ref that can be tested each
        // time instead of the plain pointer.
        engine::Ref<OpenUrl> ref(link);
        Press(visit);
        // The player goes to the browser and comes back.
        world().services().Get<platform::DeviceEvents>().DeliverFocus(false);
        // Focus is lost and regained within one frame, without a pause for the visit itself.
        world().services().Get<platform::DeviceEvents>().DeliverFocus(true);
        bool ok = false;
        TOUR_WAIT(ok, ref && !ref->lastOutcome().empty() && Idle(), 20);
        if (!ok) {
            Fail("the follow reward got no answer");
            co_return;
        }
        const std::string& outcome = ref->lastOutcome();
        // Only the exact text `granted` counts as a new reward. Another outcome is printed as the
        // server's answer and does not fail the tour.
        if (outcome == "granted") {
            *out << "follow: +10 sats" << std::endl;
        } else if (outcome == "already granted" || outcome.find("every follow reward") != std::string::npos) {
            *out << "follow: already granted" << std::endl;
        } else {
            *out << "follow: not granted (" << outcome << ")" << std::endl;
        }
        TOUR_PAUSE(20);
        Press("FollowAndWinPanelClose");
    }

    // Returns dashes when there is no lock object, so the report line keeps its form.
    std::string LockLeft() {
        TimeCashOutMnager* lock = TimeCashOutMnager::instance.get();
        return lock ? lock->GetRemainingTime(lock->timer()) : "--:--:--";
    }
    // The lock has settled when its label shows something other than the two interim texts. They
    // are compared letter by letter, spelling included, so they must change together with the
    // label's own texts.
    static bool LockSettled() {
        TimeCashOutMnager* lock = TimeCashOutMnager::instance.get();
        if (!lock || !lock->timeLabel) {
            return false;
        }
        const std::string& label = lock->timeLabel->text;
        return !label.empty() && label != "Checking the time" && label != "Statas: Not ready";
    }

    // Opens the withdraw screen, waits for the time lock, links an account if there is none, then
    // withdraws and reports how much was paid. A lock is a normal result: it is printed and leaves
    // `failed_` alone.
    engine::Routine Withdraw() {
        PlayfabGameController* c = PlayfabGameController::Instance.get();
        if (!Press("WithdrawButton")) {
            Fail("the withdraw screen cannot be opened");
            co_return;
        }
        TOUR_PAUSE(20);
        if (!Press("ConnectionNext")) {
            Fail("the withdraw screen cannot be opened");
            co_return;
        }
        bool ok = false;
        // Before the lock has settled, the state of the withdraw button says nothing about whether
        // a withdrawal is allowed.
        TOUR_WAIT(ok, LockSettled(), 20);
        engine::Button* button = ButtonNamed("WithdrawAllButton");
        if (!ok || !button || !c) {
            Fail("the withdraw lock did not settle");
            co_return;
        }
        TOUR_PAUSE(20);
        if (!button->interactable) {
            *out << "withdraw: locked for " << LockLeft() << std::endl;
            TOUR_PAUSE(30);
            Press("WithdrawPanelClose");
            co_return;
        }
        ZBDLoginController* login = ZBDLoginController::instance.get();
        if (login && !login->LoggedIn) {
            // Cleared before the click, so the wait below can only see an address opened by this
            // press. While no account is linked, this first click starts the login; the click
            // further down asks for the withdrawal.
            opened_.clear();
            button->Click();
            if (external_) {
                // An outside browser gets 120 seconds to bring the link back, against 20 when the
                // pilot sends it itself.
                TOUR_WAIT(ok, login->LoggedIn, 120);
                if (!ok) {
                    Fail("no account link came back from the browser");
                    co_return;
                }
            } else {
                TOUR_WAIT(ok, !opened_.empty(), 5);
                if (!ok) {
                    Fail("the account-link address was not opened");
                    co_return;
                }
                std::string error;
                // A plain call, not an awaited one, so the routine yields no frame until the
                // redirect or an error is there.
                std::optional<std::string> redirect = ApproveSandboxLogin(opened_, &error);
                if (!redirect) {
                    Fail("the sandbox login failed: " + error);
                    co_return;
                }
                // Back into the game the way a browser's redirect comes: through the link socket.
                if (platform::SendDeepLink(platform::DeepLinkSocketPath(dataDir), *redirect, &error) !=
                    platform::SendResult::Delivered) {
                    Fail("the link did not reach the game: " + error);
                    co_return;
                }
                // Delivery only means that the socket took the address. The login is done when a
                // later frame has handled it, hence another wait.
                TOUR_WAIT(ok, login->LoggedIn, 20);
                if (!ok) {
                    Fail("the account was not linked");
                    co_return;
                }
            }
            *out << "linked: " << login->zbdTag << std::endl;
            TOUR_PAUSE(20);
        }
        // The payment is measured as the change in the running total: 300 before and 500 after the
        // answer is reported as 200 sats.
        const int32_t before = c->totalSatoshiRedeemedForTest();
        // The wait below takes a non-empty message as the answer, so an old one left on screen
        // would end it at once.
        c->ErrorMsg.With([](engine::Text& t) { t.SetText(""); });
        // The button could be pressed before the account was linked but may refuse now; that is
        // reported as a lock, not as a failure.
        if (!button->Click()) {
            *out << "withdraw: locked for " << LockLeft() << std::endl;
            co_return;
        }
        TOUR_WAIT(ok, c->ErrorMsg && !c->ErrorMsg->text.empty() && Idle(), 20);
        if (!ok) {
            Fail("the withdrawal got no answer");
            co_return;
        }
        const std::string notice = c->ErrorMsg->text;
        const int32_t paid = c->totalSatoshiRedeemedForTest() - before;
        // Tested before the amount, because this notice means the lock is on. The wait lets the
        // label settle, so that the remaining time printed is the new one.
        if (notice == "DAILY LIMIT REACHED!") {
            TOUR_WAIT(ok, LockSettled() && Idle(), 20);
            *out << "withdraw: locked for " << LockLeft() << std::endl;
        } else if (paid > 0) {
            *out << "withdraw: " << paid << " sats" << std::endl;
            // The withdrawal that fills the day's cap starts the lock; its time check finishes first.
            TOUR_WAIT(ok, LockSettled() && Idle(), 20);
        } else {
            *out << "withdraw: 0 sats (" << notice << ")" << std::endl;
        }
        TOUR_PAUSE(40);
        Press("WithdrawPanelClose");
    }

    // The last address the game tried to open; a later one replaces it. It stays empty with an
    // external browser, as no opener is installed then.
    std::string opened_;
    bool external_ = false;
    bool failed_ = false;
};

EconomyTour::EconomyTour(engine::World& world, const std::filesystem::path& dataDir, std::ostream& out)
    : world_(world) {
    engine::SceneObject* o = world.CreateObject("EconomyTour");
    // The driver has to survive scene changes, or its routine would end in the middle of the tour.
    world.DontDestroyOnLoad(o);
    auto* d = o->AddComponent<TourDriver>();
    d->dataDir = dataDir;
    // Only the address of the stream is kept, so `out` must live as long as the driver.
    d->out = &out;
    driver_ = d;
}

// The driver may be gone already, so the Ref is tested first. The world must not be destroyed
// before the tour, since a living driver is removed from it here.
EconomyTour::~EconomyTour() {
    if (TourDriver* d = driver_.get()) {
        world_.Destroy(&d->object());
    }
    platform::SetUrlOpener(nullptr);
}

// Copies the status each time the driver is still there, so the last value remains readable after
// it is destroyed. A missing driver counts as done, which keeps callers from polling forever.
bool EconomyTour::done() const {
    const TourDriver* d = driver_.get();
    if (d) {
        lastStatus_ = d->status;
    }
    return !d || d->finished;
}

int EconomyTour::status() const {
    // Called for its side effect: it refreshes `lastStatus_` before that is returned.
    done();
    return lastStatus_;
}

int RunEconomyTourHeadless(engine::World& world, EconomyTour& tour) {
    while (!tour.done()) {
        world.Step(kHeadlessFrame);
        // The network runs in real time; the frames need not race it.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return tour.status();
}

}  // namespace app
