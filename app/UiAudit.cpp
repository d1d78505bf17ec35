/*
 * Walks the game's screens in a private world and collects layout faults. MenuStates is a table of
 * states, each with a function that shows objects and writes texts through an Undo; the level
 * scene's pages come from kLevelPages. For each state RunUiAudit applies the change, steps the
 * world until the panels rest, calls Check at every window size, and then lets the Undo put things
 * back. The states share one world per run, so a change made outside an Undo carries over to the
 * states that follow.
 */
#include "app/UiAudit.h"

#include <memory>
#include <ostream>

#include "content/OfflineServices.h"
#include "content/Scenes.h"
#include "engine/Modal.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "online/PlayfabGameController.h"
#include "platform/Prefs.h"

#if PEBBLE_VIEWER
#include "app/viewer/WidgetLayer.h"
#endif

namespace app {
namespace {

using engine::SceneObject;
using engine::World;

// A fixed time step, so that a count of frames always means the same stretch of world time: 20
// frames are a third of a second.
constexpr float kFrame = 1.0f / 60;

// What a state changed, put back before the next one: objects shown or hidden, texts written.
class Undo {
  public:
    // Only a real change is recorded, so an object already in the wanted state is left alone by
    // the destructor too. The test is on the object's own flag, not on whether its parents are
    // active. A name that finds nothing gives null and records nothing.
    SceneObject* Show(World& world, const std::string& name, bool active = true) {
        SceneObject* o = world.FindIncludingInactive(name);
        if (o && o->activeSelf() != active) {
            o->SetActive(active);
            // The flags were just found to differ, so the opposite of the new value is the one to
            // restore.
            shown_.emplace_back(o, !active);
        }
        return o;
    }
    void SetText(World& world, const std::string& name, const std::string& text) {
        if (SceneObject* o = world.FindIncludingInactive(name)) {
            if (auto* t = o->GetComponent<engine::Text>()) {
                // The old text has to be copied before SetText replaces it.
                texts_.emplace_back(t, t->text);
                t->SetText(text);
            }
        }
    }
    ~Undo() {
        // Newest first, so that a thing changed twice ends at its first value: a text taken from A
        // to B to C goes back to B and then to A.
        for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
            it->first.With([active = it->second](SceneObject& o) { o.SetActive(active); });
        }
        for (auto it = texts_.rbegin(); it != texts_.rend(); ++it) {
            it->first.With([text = it->second](engine::Text& t) { t.SetText(text); });
        }
    }

  private:
    std::vector<std::pair<engine::Ref<SceneObject>, bool>> shown_;
    std::vector<std::pair<engine::Ref<engine::Text>, std::string>> texts_;
};

// One state of a screen: what to show (and fill in) for it.
struct State {
    // The two names only form the label in the report, such as "WalletScreen:linked"; what really
    // opens is decided by show alone.
    const char* screen;
    const char* state;
    std::function<void(World&, Undo&)> show;
};

// Opens `modal` and, inside it, the named views ("!Name" hides one), with texts written in.
std::function<void(World&, Undo&)> Open(const std::string& modal, const std::vector<std::string>& views = {},
                                        const std::vector<std::pair<std::string, std::string>>& texts = {}) {
    // Captured by value: the function is kept in the static table long after the arguments of Open
    // are gone. The modal is shown first and the texts are written last, so they replace whatever
    // activating the objects may have written.
    return [modal, views, texts](World& world, Undo& undo) {
        undo.Show(world, modal);
        for (const std::string& v : views) {
            if (v.starts_with("!")) {
                // The mark is cut off before the lookup, so "!ConnectionPanel" hides the object
                // named ConnectionPanel. The Undo shows it again afterwards if it was active.
                undo.Show(world, v.substr(1), false);
            } else {
                undo.Show(world, v);
            }
        }
        for (const auto& [name, text] : texts) {
            undo.SetText(world, name, text);
        }
    };
}

// Texts as long as the game writes them: a full board, a long name, a server's refusal.
const std::vector<State>& MenuStates() {
    // Built on the first call and shared from then on. The order of the rows is the order of the
    // walk and of the report.
    static const std::vector<State> states = {
        {"MainMenu", "empty", [](World&, Undo&) {}},
        {"MainMenu", "filled",
         [](World& world, Undo& undo) {
             // Fills the rows Rank1 to Rank10 with their names and scores. No panel is opened,
             // since the board is checked on the main menu itself.
             for (int i = 1; i <= 10; ++i) {
                 const std::string n = std::to_string(i);
                 undo.SetText(world, "Rank" + n, n + ".");
                 undo.SetText(world, "Name" + n, "Player_with_a_long_name" + n);
                 undo.SetText(world, "Score" + n, "1234");
             }
             undo.SetText(world, "PlumoText", "12345.50 PMO");
             undo.SetText(world, "MenuSatValueTxt", "123456 sats");
         }},
        {"UserNamePanel", "empty", Open("UserNamePanel")},
        {"UserNamePanel", "refused",
         Open("UserNamePanel", {}, {{"UserNoticeText", "The name must be 3 to 25 characters long."}})},
        {"ReferralPanel", "empty", Open("ReferralPanel")},
        {"ReferralPanel", "refused",
         Open("ReferralPanel", {},
              {{"ReferralMessage", "This code does not exist. Check it and try again."}})},
        {"RedeemedReferralPanel", "filled",
         Open("RedeemedReferralPanel", {},
              {{"RedeemedLine", "Referral code redeemed: 50 sats once you win your first level"}})},
        {"EarnSatPanel", "filled", Open("EarnSatPanel")},
        {"LeaderboardTutorial", "filled", Open("LeaderboardTutorial")},
        {"TournamentPanel", "loading", Open("TournamentPanel")},
        {"TournamentPanel", "failed",
         Open("TournamentPanel", {"TournamentRetry"},
              {{"TournamentChecking", PlayfabGameController::kEntryNotChecked}})},
        {"TournamentPanel", "refused",
         Open("TournamentPanel", {"LowBalanceView"},
              {{"LowBalanceText", "10 Plumo \nneeds to participate"}})},
        {"TournamentPanel", "filled",
         Open("TournamentPanel", {"EntryFeeView"},
              {{"EntryRewardText", "The Top Player will get 17000 satoshi at the end of tournament"},
               {"EntryFeeText", "Pay 10 Plumo"},
               {"WinningPrize", "17000 Satoshi"}})},
        {"TournamentPanel", "board",
         Open("TournamentPanel", {"TournamentBoard"},
              {{"BoardURank", "123."}, {"BoardUScore", "4567"}, {"WinningPrize", "17000 SATS"}})},
        {"WithdrawScreen", "unlinked", Open("WithdrawScreen", {"ConnectionPanel"})},
        {"WithdrawScreen", "linked",
         Open("WithdrawScreen", {"!ConnectionPanel", "WithdrawPanel"},
              {{"ZbdGamerTag", "a_long_gamertag_name"},
               {"ZbdEmail", "someone@example.com"},
               {"RedeemSatsTxt", "123456 sats"}})},
        {"WithdrawScreen", "locked",
         Open("WithdrawScreen", {"!ConnectionPanel", "WithdrawPanel", "NoticeMsg"},
              {{"CashOutLabel", "Next withdrawal in 20:45:58"},
               {"ErrorMsg", "You reached today's limit of 200 sats."}})},
        {"WithdrawScreen", "message", Open("WithdrawScreen", {"!ConnectionPanel", "MessagePanel"})},
        {"WalletScreen", "unlinked", Open("WalletScreen")},
        {"WalletScreen", "linked", Open("WalletScreen", {"!WalletConnectionPanel"})},
        {"WalletScreen", "message",
         Open("WalletScreen", {"WalletMessagePanel"},
              {{"WalletMessageHeader", "Withdrawal failed"},
               {"WalletMessageBody", "Your wallet could not be reached. Try again in a minute."}})},
        {"WalletScreen", "loading", Open("WalletScreen", {"WalletLoadingPanel"})},
        {"LuckyWheelPanel", "before", Open("LuckyWheelPanel")},
        {"LuckyWheelPanel", "won", Open("LuckyWheelPanel", {"RewardPopup"}, {{"PopupAmount", "50 sats"}})},
        {"SharePanel", "filled", Open("SharePanel")},
        {"ReferPanel", "filled", Open("ReferPanel")},
        {"FollowAndWinPanel", "filled", Open("FollowAndWinPanel")},
        {"PlumoInfoPanel", "filled", Open("PlumoInfoPanel")},
        {"PopUpMessage", "filled",
         Open("PopUpMessage", {},
              {{"InfoMessage", "Your withdrawal of 200 sats is on its way to your wallet."}})},
        {"ToastStrip", "filled", Open("ToastStrip", {}, {{"InfoMessage", "Copied to the clipboard."}})},
        {"LodingCanvas", "loading", Open("LodingCanvas")},
        {"NoConnectionPanel", "refused", Open("NoConnectionPanel")},
    };
    return states;
}

const char* const kLevelPages[] = {"Settings_Page", "Lcomplete_Page",     "Lfail_Page", "Upgrade_Page",
                                   "Chest_Page",    "Upgradeunlock_Page", "LSkip_Page"};

// Every modal panel closed: the first start's panels would otherwise sit over the states.
void CloseModals(World& world) {
    for (engine::ModalPanel* m : world.FindObjectsOfType<engine::ModalPanel>(true)) {
        m->object().SetActive(false);
    }
}

void Step(World& world, int frames) {
    // Many short steps rather than one long one, so that whatever runs per frame gets its turns.
    for (int i = 0; i < frames; ++i) {
        world.Step(kFrame);
    }
}

void Check(World& world, const std::string& label, const std::vector<WindowSize>& sizes,
           AuditReport& report) {
    for (const WindowSize& s : sizes) {
        // Gives lines such as "MainMenu:empty at 1280x720", which also begin each fault found
        // there.
        const std::string where = label + " at " + std::to_string(s.width) + "x" + std::to_string(s.height);
        // Noted before the audit and whether or not the viewer is built in. Without PEBBLE_VIEWER
        // the walk still runs and lists its states, but faults stays empty.
        report.checked.push_back(where);
#if PEBBLE_VIEWER
        for (const std::string& fault : viewer::WidgetLayer::Audit(world, s.width, s.height)) {
            std::string line = where;
            report.faults.push_back(line.append(": ").append(fault));
        }
#else
        (void)world;
#endif
    }
}

}  // namespace

const std::vector<WindowSize>& AuditSizes() {
    static const std::vector<WindowSize> sizes = {{1280, 720}, {1920, 1080}, {1024, 768}, {2560, 1080}};
    return sizes;
}

AuditReport RunUiAudit(const std::vector<WindowSize>& sizes, const std::function<void(World&)>& tamper) {
    AuditReport report;
    {
        // The inner block ends this world before the report is returned. The services are declared
        // after the world they are given, so they are destroyed before it.
        World world(1);
        content::OfflineServices services(world);
        content::RegisterScenes(world);
        if (world.LoadSceneNow("MainMenu")) {
            // Past the loading bar and the first start's timed panels.
            Step(world, 360);
            // Closed here without an Undo, as is the loading page below, so that both stay hidden
            // as the common starting point of all the menu states.
            CloseModals(world);
            if (SceneObject* loading = world.FindIncludingInactive("LoadingBarPage")) {
                loading->SetActive(false);
            }
            if (tamper) {
                tamper(world);
            }
            for (const State& s : MenuStates()) {
                // Lives for one turn of the loop: its destructor restores the menu after Check has
                // finished and before the next state is shown.
                Undo undo;
                s.show(world, undo);
                Step(world, 20);  // laid out and slid in: the panels are checked at rest
                Check(world, std::string(s.screen) + ":" + s.state, sizes, report);
            }
        }
        if (world.LoadSceneNow("GamePlay")) {
            Step(world, 30);
            if (tamper) {
                tamper(world);
            }
            // The level's own display is checked before any page covers it. With the seven pages
            // below, the four default sizes give (1 + 7) * 4 = 32 checks for this scene.
            Check(world, "InagmeUI_Page:filled", sizes, report);
            for (const char* page : kLevelPages) {
                Undo undo;
                undo.Show(world, page);
                Step(world, 20);
                Check(world, std::string(page) + ":filled", sizes, report);
            }
        }
    }
    return report;
}

int PrintUiAudit(std::ostream& out) {
    // Runs with the default sizes and without tampering.
    const AuditReport report = RunUiAudit();
    for (const std::string& c : report.checked) {
        out << "checked " << c << "\n";
    }
    for (const std::string& f : report.faults) {
        out << f << "\n";
    }
    // The value follows the faults alone; the number of checks does not affect it.
    return report.faults.empty() ? 0 : 1;
}

}  // namespace app
