/*
 * Builds the connected half of the main menu: the balance header, profile card, top-players list,
 * tournament panel, cash-out screen and first-start dialogs. BuildOnlineMenu creates the
 * controller first, then hands it to the builders, which make widgets and store them in the fields
 * of the online components. Data then flows through those fields, while clicks flow back through
 * bound methods or through the static instances, which are looked up at click time. The menu's own
 * objects, such as MainMenu, MenuLeft and MenuMiddle, have to exist beforehand. Creation order
 * matters too, because it settles child positions and what draws on top.
 */
#include "content/OnlineMenu.h"

#include <string>

#include "content/Bind.h"
#include "content/MenuRewardsPanels.h"
#include "content/UiBuilder.h"
#include "engine/Animator.h"
#include "engine/Modal.h"
#include "engine/World.h"
#include "online/LeaderboardManager.h"
#include "online/LeaderboardPlayerContainer.h"
#include "online/MainMenuLeaderboard.h"
#include "online/MyLeaderboardManager.h"
#include "online/OnEnableScriptLeaderboard.h"
#include "online/PlayfabGameController.h"
#include "online/ReferralCodeDemo.h"
#include "online/RunSender.h"
#include "online/fetchBalance.h"
#include "platform/Prefs.h"
#include "platform/Settings.h"
#include "screens/ButtonSound.h"
#include "screens/EmptyState.h"
#include "screens/HideWithPage.h"
#include "screens/PageAnimation.h"

namespace content {

namespace {

using engine::Color;
using engine::SceneObject;
using engine::UiRect;
using engine::World;

constexpr Color kDialog{0.1f, 0.12f, 0.2f, 0.97f};
constexpr Color kRow{0.16f, 0.19f, 0.3f, 0.9f};
constexpr Color kGold{0.95f, 0.75f, 0.2f, 1};
// Each currency has one colour, shared by its icon and its amounts in the header and the profile
// card. Change it here and both places follow.
constexpr Color kPmo{0.608f, 0.42f, 1, 1};
constexpr Color kSats{1, 0.784f, 0.239f, 1};
constexpr Color kRim{0.227f, 0.255f, 0.439f, 1};

// The tournament panel opens with its buttons; the enrolment answer then picks its view. A gated
// button opens it only when the gate lets the tournament through (the tutorial shows otherwise).
void OpenTournamentPanel(const World& world, bool gated) {
    // Only the value 1 stops a gated opening; with any other value, or with gated false, the panel
    // opens. The key's spelling is part of the stored data, so correcting it here would read a
    // different entry.
    if (gated && world.services().Get<platform::Prefs>().GetInt("TutorailData") == 1) {
        return;
    }
    if (PlayfabGameController* pc = PlayfabGameController::Instance.get()) {
        pc->go_leaderboard.With([](SceneObject& g) { g.SetActive(true); });
    }
}

// A placeholder for the panels the rewards side fills in: a title, a line and a close button.
SceneObject* MakeInfoPanel(World& world, const std::string& name, const std::string& title,
                           const std::string& line) {
    // The root holds the dialog, so the OK button hides the root and takes everything with it.
    // Callers get the root back for the same reason: switching only the dialog would leave the
    // modal layer behind. The rectangles are shares of the whole screen and not of the dialog, so
    // moving the dialog means moving the line and the button as well.
    auto [root, dialog] = MakeModalDialog(world, name, title, {0.25f, 0.25f, 0.5f, 0.4f});
    MakeText(world, dialog, name + "Line", line, {0.28f, 0.38f, 0.44f, 0.1f}, 24);
    MakeButton(world, dialog, name + "Ok", "OK", {0.42f, 0.53f, 0.16f, 0.08f}, ShowOf(root, false))->icon =
        "check";
    return root;
}

// Points the controller at the weekly board and then asks the manager for the rows; the type is
// set first so that it is in place when the request is made. If either instance is missing nothing
// changes, not even the type. The type stays WEEKLY afterwards.
void ShowWeeklyBoard() {
    PlayfabGameController* pc = PlayfabGameController::Instance.get();
    MyLeaderboardManager* board = MyLeaderboardManager::instance.get();
    if (!pc || !board) {
        return;
    }
    pc->tournamentType = PlayfabGameController::TournamentType::WEEKLY;
    board->GetPlayerLeaderboardData();
}

// Returns a name and a builder function; the function runs on a new row object and gives it its
// cell component, background and texts. The row has to be under its container by then, because its
// place is worked out from its siblings.
engine::Template RowTemplate() {
    return {"LeaderboardRow", [](SceneObject& row) {
                World& w = row.world();
                auto* cell = row.AddComponent<LeaderboardPlayerContainer>();
                // Rows stack in their container by sibling index; the viewer lays out absolute
                // rectangles, so each row places itself where the last one ended.
                int index = 0;
                // A row without a parent keeps index 0 and takes the top place.
                if (row.parent()) {
                    for (const SceneObject* sibling : row.parent()->children()) {
                        // Destroyed siblings can still be in the list, so they are skipped;
                        // otherwise a refilled board would start below the rows it has just
                        // dropped. With three living rows beside this one, index is 3 and y is 0.3
                        // + 0.144 = 0.444.
                        if (sibling != &row && !sibling->destroyed()) {
                            ++index;
                        }
                    }
                }
                // Ten rows fit the board; later ones stack under it unseen.
                const float y = 0.3f + 0.048f * static_cast<float>(index);
                // A row is 0.048 high, the same as the step between rows, so they touch without
                // overlapping. The tenth has index 9, starts at 0.732 and ends at 0.78, just above
                // the player's own line at 0.8. Change the step and the height together.
                auto* bg = row.AddComponent<engine::Image>();
                bg->rect = {0.2f, y, 0.6f, 0.048f};
                bg->color = kRow;
                engine::Text* rank = MakeText(w, &row, "Rank", "", {0.22f, y + 0.004f, 0.06f, 0.04f}, 22);
                engine::Text* name = MakeText(w, &row, "Name", "", {0.3f, y + 0.004f, 0.34f, 0.04f}, 22);
                engine::Text* score = MakeText(w, &row, "Score", "", {0.68f, y + 0.004f, 0.1f, 0.04f}, 22);
                engine::Image* prize = MakeImage(w, &row, "Prize", {0.76f, y + 0.008f, 0.03f, 0.032f}, kGold);
                prize->sprite = "star";
                cell->SetTexts(rank, name, score);
                cell->prize = &prize->object();
            }};
}

// Layout pixels of a 1280×720 screen to the screen's share.
constexpr UiRect Px(float x, float y, float w, float h) {
    // Both axes have their own divisor: Px(24, 20, 32, 32) gives x 0.01875, y 0.0278, width 0.025
    // and height 0.0444. The parameters are floats, so whole-number arguments do not fall into
    // integer division.
    return {x / 1280, y / 720, w / 1280, h / 720};
}

engine::Image* MakeIcon(World& world, SceneObject* parent, const std::string& name, const std::string& icon,
                        UiRect rect, Color colour) {
    engine::Image* image = MakeImage(world, parent, name, rect, colour);
    image->sprite = icon;
    return image;
}

// Creates the fetchBalance component on the bar and fills its text fields, then builds the panel
// buttons that call its methods. Those buttons hang from MenuMiddle and not from the bar, although
// the component that handles them lives on the bar.
void BuildHeader(World& world, SceneObject* menu) {
    SceneObject* bar = MakePanel(world, menu, "HeaderBar", Px(0, 0, 1280, 72), kHeaderBand);
    bar->AddComponent<engine::Animator>();
    auto* header = bar->AddComponent<fetchBalance>();
    // Both balances, each with its currency's icon and colour, at the left end over the left column;
    // the countdown in the middle. The band spans the window; what is on it stays over the columns.
    SceneObject* left = MakeGroup(world, bar, "HeaderLeft", 0.5f, 0);
    SceneObject* middle = MakeGroup(world, bar, "HeaderMiddle", 0.5f, 0);
    MakeIcon(world, left, "PlumoIcon", "diamond", Px(24, 20, 32, 32), kPmo);
    header->plumoText = MakeText(world, left, "PlumoText", "0.00 pmo", Px(60, 16, 180, 40), 24);
    header->plumoText->color = kPmo;
    header->plumoText->countUp = true;
    MakeIcon(world, left, "SatsIcon", "bitcoin", Px(256, 20, 32, 32), kSats);
    header->MenuSatValueTxt = MakeText(world, left, "MenuSatValueTxt", "0 sats", Px(292, 16, 170, 40), 24);
    header->MenuSatValueTxt->color = kSats;
    header->MenuSatValueTxt->countUp = true;
    MakeIcon(world, middle, "CountdownIcon", "clock", Px(488, 22, 28, 28), {0.75f, 0.78f, 0.9f, 1});
    header->countdownLabel =
        MakeText(world, middle, "CountdownLabel", "WEEK ENDS IN", Px(520, 20, 140, 32), 18);
    header->_menudaysText = MakeText(world, middle, "MenuDays", "", Px(664, 18, 52, 36), 24);
    header->_menuHoursText = MakeText(world, middle, "MenuHours", "", Px(716, 18, 52, 36), 24);
    header->_menuMinutesText = MakeText(world, middle, "MenuMinutes", "", Px(768, 18, 52, 36), 24);
    header->_menuSecondsText = MakeText(world, middle, "MenuSeconds", "", Px(820, 18, 40, 36), 24);
    // Until the board answers with its reset the countdown says it is on its way.
    SceneObject* waiting = world.CreateObject("CountdownLoading", middle);
    engine::Text* loading =
        MakeText(world, waiting, "CountdownLoadingText", "loading...", Px(664, 20, 196, 32), 18);
    loading->color = {0.6f, 0.64f, 0.8f, 1};
    // The seconds text starts empty, which makes it the sign that no countdown has been written
    // yet. The loading line lies over the same stretch as the four number texts, from 664 to 860
    // pixels, so the two should not be seen together.
    waiting->AddComponent<EmptyState>()->watched = header->_menuSecondsText;
    engine::Button* timer = MakeButton(world, middle, "LeaderboardTimerBtn", "WEEKLY", Px(876, 12, 176, 48));
    timer->icon = "trophy";
    timer->style = engine::ButtonStyle::Secondary;
    timer->object().AddComponent<ButtonSound>();
    // Two handlers share this click: this one opens the panel, subject to the tutorial gate, and
    // the next lets the header do its own part. Neither replaces the other.
    timer->onClick.Add([&world] { OpenTournamentPanel(world, true); });
    timer->onClick.Add(Bind(header, &fetchBalance::OpenTournament));
    // The button starts hidden. The header keeps its object, and not just the button component, so
    // that the whole thing can be switched on later.
    timer->object().SetActive(false);
    header->LeaderboardTimerBtn = &timer->object();

    // The panel buttons: two columns in the middle of the screen, each with its icon.
    struct Entry {
        const char* name;
        const char* label;
        const char* icon;
        void (fetchBalance::*handler)();
    };
    // The order of the entries is their order on screen, left to right and then down. The handler
    // column also decides, further below, which buttons open the tournament panel, so an entry can
    // be renamed or moved without touching the loop.
    const Entry entries[] = {
        {"TournamentButton", "CUP", "trophy", &fetchBalance::TournamentBtn},
        {"LeaderboardButton", "RANKING", "list", &fetchBalance::LeaderboardPanel},
        {"WithdrawButton", "CASH OUT", "bitcoin", &fetchBalance::RedeemPanel},
        {"LuckyButton", "LUCKY WHEEL", "gift", &fetchBalance::LuckyPanel},
        {"ShareButton", "SHARE", "share", &fetchBalance::SharePanel},
        {"ReferButton", "INVITE", "users", &fetchBalance::OpenReferrelPanel},
        {"FollowButton", "FOLLOW", "thumbs", &fetchBalance::FollowAndWinPanel},
        {"PlumoInfoButton", "ABOUT PMO", "info", &fetchBalance::PlumoInfoPanel},
    };
    // The search includes inactive objects, so the buttons find their parent even when that part
    // of the menu is switched off while it is being built.
    SceneObject* centre = world.FindIncludingInactive("MenuMiddle");
    int i = 0;
    for (const Entry& e : entries) {
        // Even positions go left and odd ones right, and the integer division i / 2 gives the row.
        // LUCKY WHEEL is entry 3, so it lands at x 648, y 104 + 72 = 176. The steps of 200 and 72
        // leave 16 pixels between buttons of 184 by 56.
        const float x = i % 2 == 0 ? 448 : 648;
        const float y = 104 + 72 * static_cast<float>(i / 2);
        engine::Button* b = MakeButton(world, centre, e.name, e.label, Px(x, y, 184, 56));
        b->icon = e.icon;
        b->style = engine::ButtonStyle::Secondary;
        b->object().AddComponent<ButtonSound>();
        // CUP and RANKING open the same panel and pass false, so the tutorial value does not hold
        // them back as it does the timer and the profile button. The lambdas capture the world and
        // not the entry, because the table is a local that is gone by the time of a click.
        if (e.handler == &fetchBalance::TournamentBtn || e.handler == &fetchBalance::LeaderboardPanel) {
            b->onClick.Add([&world] { OpenTournamentPanel(world, false); });
        }
        if (e.handler == &fetchBalance::LeaderboardPanel) {
            // The board opens under the title "WEEKLY TOURNAMENT": it shows the weekly board, whatever
            // board the sign-in asked for.
            b->onClick.Add([] { ShowWeeklyBoard(); });
        }
        // Every entry gets its header method, in addition to the handlers above where there are
        // any.
        b->onClick.Add(Bind(header, e.handler));
        ++i;
    }
}

// The profile card in the menu's left column, under the title.
void BuildStrip(World& world, SceneObject* column) {
    // The card spans 24 to 424 across and 296 to 528 down. Its contents use screen pixels too, not
    // offsets from the card, so moving the card means shifting every rectangle below by the same
    // amount.
    SceneObject* strip = MakePanel(world, column, "ProfileStrip", Px(24, 296, 400, 232), kSurface);
    strip->GetComponent<engine::Image>()->sprite = "panel";
    auto* profile = strip->AddComponent<MainMenuLeaderboard>();
    MakeIcon(world, strip, "ProfileIcon", "user", Px(48, 316, 40, 40), {0.75f, 0.78f, 0.9f, 1});
    profile->userProfileName = MakeText(world, strip, "ProfileName", "Player", Px(96, 312, 312, 48), 32);
    // Player names have no fixed length; the ellipsis keeps a long one inside its 312 pixels
    // instead of running past the card's edge.
    profile->userProfileName->ellipsis = true;
    MakeIcon(world, strip, "ProfilePlumoIcon", "diamond", Px(48, 380, 28, 28), kPmo);
    profile->txt_plumo = MakeText(world, strip, "ProfilePlumo", "0 plumo", Px(84, 374, 136, 40), 20);
    profile->txt_plumo->color = kPmo;
    MakeIcon(world, strip, "ProfileSatsIcon", "bitcoin", Px(232, 380, 28, 28), kSats);
    profile->txt_sats = MakeText(world, strip, "ProfileSats", "0 sats", Px(268, 374, 140, 40), 20);
    profile->txt_sats->color = kSats;
    engine::Button* tournament =
        MakeButton(world, strip, "ProfileTournament", "WEEKLY TOURNAMENT", Px(48, 440, 352, 64));
    tournament->icon = "trophy";
    tournament->style = engine::ButtonStyle::Secondary;
    tournament->object().AddComponent<ButtonSound>();
    // This is the gated way in, like the header's timer: with the tutorial value at 1 the panel
    // stays shut, yet the profile's own OpenTournament is still called.
    tournament->onClick.Add([&world] { OpenTournamentPanel(world, true); });
    tournament->onClick.Add(Bind(profile, &MainMenuLeaderboard::OpenTournament));
}

// Makes the ten rows once, empty, and leaves it to LeaderboardManager to write into them. The two
// EmptyState objects then follow the first name, so the panel changes between its empty message
// and its leader line without further calls from here.
void BuildTopPlayers(World& world, SceneObject* menu) {
    SceneObject* panel = MakePanel(world, menu, "TopPlayers", Px(856, 96, 400, 600), kSurface);
    panel->GetComponent<engine::Image>()->sprite = "panel";
    Anchor(*panel, 0.5f, 0.5f);  // beside the middle column, as the left one is
    auto* board = panel->AddComponent<LeaderboardManager>();
    MakeImage(world, panel, "TopPlayersBand", Px(856, 96, 400, 56), kHeaderBand);
    MakeIcon(world, panel, "TopPlayersIcon", "trophy", Px(880, 108, 32, 32), kSats);
    MakeText(world, panel, "TopPlayersTitle", "TOP PLAYERS", Px(920, 104, 312, 40), 32);
    // The rank, name and score lists are filled in step, so one index means the same row in all
    // three. Row i starts at 164 + 40 * i: the last, i = 9, starts at 524 and ends at 560, just
    // above the rule at 572. An eleventh row would cross that rule.
    for (int i = 0; i < 10; ++i) {
        const float y = 164 + 40 * static_cast<float>(i);
        const std::string n = std::to_string(i + 1);
        board->RankTxt.emplace_back(MakeText(world, panel, "Rank" + n, "", Px(872, y, 48, 36), 18));
        engine::Text* name = MakeText(world, panel, "Name" + n, "", Px(924, y, 232, 36), 18);
        // The name column ends at 1156 and the score starts at 1160, so a name that is too long
        // has to be cut short.
        name->ellipsis = true;
        board->NameTxt.emplace_back(name);
        board->ScoreTxt.emplace_back(MakeText(world, panel, "Score" + n, "", Px(1160, y, 80, 36), 18));
    }
    // Said while the board has no rows: why it is empty and how to be first.
    SceneObject* empty = world.CreateObject("TopPlayersEmpty", panel);
    MakeIcon(world, empty, "TopPlayersEmptyIcon", "flag", Px(1032, 260, 48, 48), {0.6f, 0.64f, 0.8f, 1});
    MakeText(world, empty, "TopPlayersEmptyLine", "Nobody has scored yet.\nWin a level to be the first!",
             Px(880, 320, 352, 72), 18);
    auto* emptyState = empty->AddComponent<EmptyState>();
    // The first name stands for the whole list: if it is empty there are no rows. This needs the
    // loop above to have run, since the list has no element 0 before it.
    emptyState->watched = board->NameTxt[0];
    // The leader's line shows once the board has rows: a lone "LEADER" says nothing.
    SceneObject* leader = world.CreateObject("TopPlayersLeader", panel);
    MakeImage(world, leader, "TopPlayersRule", Px(872, 572, 368, 2), kRim);
    MakeText(world, leader, "WinnerLabel", "LEADER", Px(872, 584, 96, 32), 14);
    auto* leaderState = leader->AddComponent<EmptyState>();
    leaderState->watched = board->NameTxt[0];
    // Turns the test round, so this object shows in exactly the case where the empty message does
    // not. Both watch the same text and cannot disagree about it.
    leaderState->whileEmpty = false;
    // The winner's name hangs from the panel and not from the leader object, so the switch above
    // governs only the rule and the label. The text itself starts empty.
    board->WinnerTxt = MakeText(world, panel, "WinnerTxt", "", Px(972, 584, 268, 32), 18);
    board->WinnerTxt->ellipsis = true;
    board->URankTxt = MakeText(world, panel, "URankTxt", "", Px(872, 632, 48, 40), 18);
    board->UNameTxt = MakeText(world, panel, "UNameTxt", "", Px(924, 632, 232, 40), 18);
    board->UNameTxt->ellipsis = true;
    board->UScoreTxt = MakeText(world, panel, "UScoreTxt", "", Px(1160, 632, 80, 40), 18);
}

// The tournament panel lives with MyLeaderboardManager, which survives scene loads.
void BuildTournament(World& world, PlayfabGameController& c) {
    // Builds the panel, its three views, the board and the tutorial under one root, and shares
    // them out between two owners: the manager gets the board's texts and rows, the controller
    // gets the view texts and the panel itself. The panel and the tutorial are separate children
    // of the root, so either can show while the other is hidden.
    SceneObject* root = world.CreateObject("MyLeaderboardManager");
    auto* mine = root->AddComponent<MyLeaderboardManager>();
    const UiRect rect{0.15f, 0.12f, 0.7f, 0.78f};
    // Its first three children are the views the enrolment answer picks: default, low balance, entry fee.
    SceneObject* panel = MakePanel(world, root, "TournamentPanel", rect, kSurface, false);
    panel->GetComponent<engine::Image>()->sprite = "panel";
    panel->AddComponent<engine::ModalPanel>();
    panel->AddComponent<PageAnimation>();
    Anchor(*panel, 0.5f, 0.5f);
    c.go_leaderboard = panel;
    // This view stays on while the low-balance and entry-fee views are switched off below, so a
    // fresh panel starts with the checking line. The close handler restores this same state; a new
    // view needs adding in both places.
    SceneObject* def = world.CreateObject("TournamentDefault", panel);
    c.enrolmentStatusText = MakeText(world, def, "TournamentChecking", PlayfabGameController::kCheckingEntry,
                                     {0.25f, 0.4f, 0.5f, 0.1f}, 26);
    engine::Button* retry = MakeButton(world, def, "TournamentRetry", "RETRY", {0.4f, 0.56f, 0.2f, 0.08f},
                                       Bind(mine, &MyLeaderboardManager::GetPlayer));
    retry->icon = "refresh";
    // Retry is hidden while the first check is under way. The controller holds the object so that
    // it can bring the button up, and a click asks the manager for the player again.
    retry->object().SetActive(false);
    c.enrolmentRetry = &retry->object();
    SceneObject* low = world.CreateObject("LowBalanceView", panel);
    c.lowBalanceText = MakeText(world, low, "LowBalanceText", "", {0.3f, 0.4f, 0.4f, 0.12f}, 28);
    MakeText(world, low, "LowBalanceHint", "Win levels: each one pays 1 PMO.", {0.3f, 0.55f, 0.4f, 0.05f},
             22);
    low->SetActive(false);
    SceneObject* fee = world.CreateObject("EntryFeeView", panel);
    c.entryRewardText = MakeText(world, fee, "EntryRewardText", "", {0.2f, 0.32f, 0.6f, 0.08f}, 24);
    c.entryFeeText = MakeText(world, fee, "EntryFeeText", "", {0.38f, 0.5f, 0.24f, 0.06f}, 26);
    engine::Button* pay = MakeButton(world, fee, "PayFeeButton", "PAY", {0.38f, 0.6f, 0.24f, 0.08f},
                                     Bind(mine, &MyLeaderboardManager::EnrollTournament));
    // PAY carries two handlers: one asks the manager to enrol the player and this one hides the
    // whole panel.
    pay->onClick.Add(ShowOf(panel, false));
    fee->SetActive(false);
    mine->EntryFee = fee;

    SceneObject* board =
        MakePanel(world, panel, "TournamentBoard", {0.16f, 0.2f, 0.68f, 0.68f}, kDialog, false);
    mine->LeaderboardPanel = board;
    // Manager and controller refer to the same board object, so switching it through one is seen
    // by the other. Replace it in both fields if it is ever rebuilt.
    c.LeaderboardPanel = board;
    // The headings are one string spaced out with blanks, so their fit over the columns depends on
    // the font and the size. Only RANK is tied to a column by its position, at 0.22; moving the
    // name or level column in the row template means changing the blanks here.
    MakeText(world, board, "BoardHeader", "RANK   PLAYER                      LEVEL",
             {0.22f, 0.22f, 0.56f, 0.04f}, 20);
    mine->URankTxt = MakeText(world, board, "BoardURank", "", {0.22f, 0.8f, 0.08f, 0.05f}, 24);
    mine->UNameTxt = MakeText(world, board, "BoardUName", "YOU", {0.3f, 0.8f, 0.3f, 0.05f}, 24);
    mine->UScoreTxt = MakeText(world, board, "BoardUScore", "", {0.68f, 0.8f, 0.1f, 0.05f}, 24);
    mine->daysText = MakeText(world, board, "BoardDays", "", {0.22f, 0.26f, 0.06f, 0.04f}, 20);
    mine->HoursText = MakeText(world, board, "BoardHours", "", {0.28f, 0.26f, 0.06f, 0.04f}, 20);
    mine->MinutesText = MakeText(world, board, "BoardMinutes", "", {0.34f, 0.26f, 0.06f, 0.04f}, 20);
    mine->SecondsText = MakeText(world, board, "BoardSeconds", "", {0.4f, 0.26f, 0.06f, 0.04f}, 20);
    // Keep this object for rows alone. The row template counts its living children to find the
    // next place, so one extra child would push each new row down by 0.048.
    SceneObject* rows = world.CreateObject("BoardRows", board);
    mine->leaderboardContainer = rows;
    mine->leaderboardScoreUI = RowTemplate();
    auto* onShow = board->AddComponent<OnEnableScriptLeaderboard>();
    // Stops the manager's timer when the board's component reports through InvokeDisFunc. The
    // handler holds a Ref and not the bare pointer, as it runs long after this function has
    // returned.
    onShow->InvokeDisFunc.Add([m = engine::Ref<MyLeaderboardManager>(mine)] {
        m.With([](MyLeaderboardManager& x) { x.StartTimer(false); });
    });

    // The header band, made after the three views so that they stay the panel's first children.
    MakeImage(world, panel, "TournamentBand", {rect.x, rect.y, rect.width, 0.09f}, kHeaderBand);
    MakeText(world, panel, "TournamentTitle", "WEEKLY TOURNAMENT", {0.18f, 0.132f, 0.38f, 0.066f}, 32);
    c.winningPrizeText = MakeText(world, panel, "WinningPrize", "", {0.57f, 0.137f, 0.22f, 0.056f}, 24);
    c.winningPrizeText->color = kSats;
    // Closing the panel puts its views back for the next opening.
    engine::Ref<SceneObject> p(panel), d(def), l(low), f(fee), b(board);
    // The views are reset before the panel goes. The Refs are captured by value, which lets the
    // close button and PLAY A LEVEL each keep a working copy once these locals are gone.
    auto close = [p, d, l, f, b] {
        d.With([](SceneObject& o) { o.SetActive(true); });
        for (const auto& o : {l, f, b}) {
            o.With([](SceneObject& x) { x.SetActive(false); });
        }
        p.With([](SceneObject& o) { o.SetActive(false); });
    };
    // The position follows the panel's rectangle: x is 0.15 + 0.7 - 0.05 = 0.8 and y is 0.132. The
    // size of 0.0375 by 0.0667 is 48 by 48 pixels at 1280×720, so the button is square there.
    engine::Button* closeButton =
        MakeButton(world, panel, "TournamentClose", "",
                   {rect.x + rect.width - 0.05f, rect.y + 0.012f, 0.0375f, 0.0667f}, close);
    closeButton->icon = "close";
    closeButton->style = engine::ButtonStyle::Secondary;
    // Too few PMO to enter: the way to more is to play.
    engine::Button* earnMore = MakeButton(
        world, low, "LowBalancePlay", "PLAY A LEVEL", {0.39f, 0.64f, 0.22f, 0.08f}, [close, &world] {
            // Closes the panel first, then presses the menu's own Play button, so a start from
            // here takes the same path as an ordinary one. The button is searched for at click
            // time; without it the panel simply closes. An object with that name must carry a
            // Button, because the result is used directly.
            close();
            if (SceneObject* play = world.FindIncludingInactive("PlayButton")) {
                play->GetComponent<engine::Button>()->Click();
            }
        });
    earnMore->icon = "play";

    SceneObject* tutorial =
        MakeDialog(world, root, "LeaderboardTutorial", "TOURNAMENTS", {0.25f, 0.25f, 0.5f, 0.4f});
    Anchor(*tutorial, 0.5f, 0.5f);
    tutorial->AddComponent<PageAnimation>();
    auto* tutorialModal = tutorial->AddComponent<engine::ModalPanel>();
    tutorialModal->waits = true;
    tutorialModal->rank = 1;
    // The fee and the prize are plain words here, separate from entryFeeText and winningPrizeText,
    // which the controller holds. New terms need this sentence edited by hand.
    MakeText(world, tutorial, "TutorialLine",
             "Pay 10 PMO to enter; the best player of the week wins 17000 sats.", {0.27f, 0.37f, 0.46f, 0.1f},
             22);
    MakeButton(world, tutorial, "TutorialGotIt", "GOT IT", {0.42f, 0.52f, 0.16f, 0.08f},
               ShowOf(tutorial, false))
        ->icon = "check";
    mine->leaderboardTutorial = tutorial;
    // They survive with their manager, but show only over the menu.
    if (SceneObject* menu = world.Find("MainMenu")) {
        auto* leave = menu->AddComponent<HideWithPage>();
        // The list holds functions and not pointers, so each use looks up the current manager and
        // controller and gets null when there is none. A pointer taken now could outlive the
        // object it names.
        leave->panels = {
            [] {
                MyLeaderboardManager* m = MyLeaderboardManager::instance.get();
                return m ? m->leaderboardTutorial.get() : nullptr;
            },
            [] {
                PlayfabGameController* pc = PlayfabGameController::Instance.get();
                return pc ? pc->go_leaderboard.get() : nullptr;
            },
        };
    }
}

void BuildWithdraw(World& world, PlayfabGameController& c) {
    // The three dialogs below share one rectangle and are meant to be seen one at a time, inside
    // this screen. CONTINUE moves from the connection dialog to the withdrawal dialog; the message
    // dialog is left to the controller, which holds all three and the screen.
    SceneObject* screen = MakeModal(world, "WithdrawScreen");
    c.parentPanel = screen;
    const UiRect rect{0.2f, 0.15f, 0.6f, 0.7f};
    SceneObject* connection = MakeDialog(world, screen, "ConnectionPanel", "WITHDRAW SATS", rect, true);
    c.connectionPanel = connection;
    MakeText(world, connection, "ConnectionLine", "Link your ZEBEDEE account to receive sats.",
             {0.23f, 0.3f, 0.54f, 0.06f}, 22);
    MakeIcon(world, connection, "ConnectionIcon", "bitcoin", {0.46f, 0.45f, 0.08f, 0.11f}, kSats);
    SceneObject* withdraw = MakeDialog(world, screen, "WithdrawPanel", "WITHDRAW SATS", rect);
    c.withdrawPanel = withdraw;
    // The click comes after this function has ended, so the handler takes these Refs by value
    // instead of referring to the locals.
    engine::Ref<PlayfabGameController> ctl(&c);
    engine::Ref<SceneObject> conn(connection), wd(withdraw);
    MakeButton(world, connection, "ConnectionNext", "CONTINUE", {0.38f, 0.6f, 0.24f, 0.08f}, [ctl, conn, wd] {
        conn.With([](SceneObject& o) { o.SetActive(false); });
        wd.With([](SceneObject& o) { o.SetActive(true); });
        // The page's cash-out lock now exists: the server says again how long its day lasts (the
        // sign-in's answer came while the page, and its lock, were not made yet).
        ctl.With([](PlayfabGameController& p) {
            p.OnOpenWithdrawPanel();
            p.CheckHasDayPassed();
        });
    });
    c.RedeemSatsTxt = MakeText(world, withdraw, "RedeemSatsTxt", "0 sats", {0.3f, 0.31f, 0.4f, 0.07f}, 36);
    auto* slider = world.CreateObject("FillSlider", withdraw)->AddComponent<engine::Slider>();
    slider->rect = {0.27f, 0.45f, 0.46f, 0.04f};
    // The slider is a gauge and not a control: the player cannot drag it, and the controller holds
    // it together with the text beneath.
    slider->interactable = false;
    c.FillSlider = slider;
    c.FillText = MakeText(world, withdraw, "FillText", "0/200", {0.42f, 0.495f, 0.16f, 0.05f}, 24);
    engine::Button* withdrawAll =
        MakeButton(world, withdraw, "WithdrawAllButton", "WITHDRAW", {0.38f, 0.59f, 0.24f, 0.08f},
                   Bind(&c, &PlayfabGameController::WithdrawAll));
    withdrawAll->icon = "send";
    MakeButton(world, withdraw, "WalletStoreButton", "GET THE WALLET APP", {0.48f, 0.69f, 0.24f, 0.06f},
               Bind(&c, &PlayfabGameController::OpenWalletApponStore))
        ->style = engine::ButtonStyle::Secondary;
    SceneObject* notice = MakePanel(world, withdraw, "NoticeMsg", {0.25f, 0.765f, 0.5f, 0.07f}, kRow, false);
    c.NoticeMsg = notice;
    c.ErrorMsg = MakeText(world, notice, "ErrorMsg", "", {0.27f, 0.775f, 0.46f, 0.05f}, 22);
    SceneObject* message = MakeDialog(world, screen, "MessagePanel", "WITHDRAW", rect);
    c.messagePanel = message;
    // Each dialog's X closes the whole screen.
    for (SceneObject* d : {connection, withdraw, message}) {
        // Hiding just the dialog would leave its parent, the modal screen, in place. This is added
        // to the X's click and does not replace what is already there.
        CloseOf(*d)->onClick.Add(ShowOf(screen, false));
    }
}

// Each of these panels has a root that is switched on and off and a dialog that holds the
// contents. The controller or the referral component is given the root, so the contents can change
// without touching the code that shows the panel.
void BuildDialogs(World& world, PlayfabGameController& c, ReferralCodeDemo& referral) {
    // The first-start panels open by themselves and show one at a time: the name first, then the
    // referral entry, then this tip.
    auto [earn, earnDialog] =
        MakeModalDialog(world, "EarnSatPanel", "EARN", {0.3f, 0.25f, 0.4f, 0.46f}, true, 1);
    MakeText(world, earnDialog, "EarnSatLine1", "Each level you win pays 1 PMO.",
             {0.32f, 0.37f, 0.36f, 0.06f}, 24);
    MakeText(world, earnDialog, "EarnSatLine2", "The wheel, invites and follows pay sats.",
             {0.32f, 0.44f, 0.36f, 0.06f}, 18);
    MakeButton(world, earnDialog, "EarnSatClose", "LET'S GO", {0.4f, 0.58f, 0.2f, 0.08f}, ShowOf(earn, false))
        ->icon = "play";
    c.EarnSatPanel = earn;

    // The last argument sets the turn: 3 for the name, 2 for the referral entry and 1 for the tip,
    // so the highest goes first. A new first-start panel needs a number that fits this order.
    SceneObject* name = MakeModal(world, "UserNamePanel", true, 3);
    SceneObject* nameDialog = MakePanel(world, name, "UserNameDialog", {0.3f, 0.25f, 0.4f, 0.42f}, kSurface);
    nameDialog->GetComponent<engine::Image>()->sprite = "panel";
    MakeImage(world, nameDialog, "UserNameBand", {0.3f, 0.25f, 0.4f, 0.09f}, kHeaderBand);
    MakeText(world, nameDialog, "UserNameTitle", "CHOOSE YOUR NAME", {0.32f, 0.262f, 0.36f, 0.066f}, 32);
    auto* field = world.CreateObject("UserNameField", nameDialog)->AddComponent<engine::InputField>();
    field->rect = {0.34f, 0.38f, 0.32f, 0.07f};
    field->placeholder = "3 to 25 letters";
    // Keep this equal to the upper number in the placeholder, which is only text and does not
    // follow the limit.
    field->characterLimit = 25;
    c.UserNameField = field;
    c.UserNoticeText = MakeText(world, nameDialog, "UserNoticeText", "", {0.32f, 0.46f, 0.36f, 0.07f}, 18);
    c.UserNoticeText->color = {1, 0.353f, 0.416f, 1};
    // Nothing here hides the name panel: OK only calls SetName, and the controller has the panel,
    // the field and the notice text it needs to accept a name or to say what is wrong.
    MakeButton(world, nameDialog, "SetNameButton", "OK", {0.42f, 0.56f, 0.16f, 0.08f},
               Bind(&c, &PlayfabGameController::SetName))
        ->icon = "check";
    c.UserNamePanel = name;

    auto [ref, refDialog] =
        MakeModalDialog(world, "ReferralPanel", "GOT A REFERRAL CODE?", {0.25f, 0.22f, 0.5f, 0.5f}, true, 2);
    CloseOf(*refDialog)->object().SetName("ReferralDialogClose");
    MakeText(world, refDialog, "MyReferralCodeLabel", "YOUR CODE, FOR YOUR FRIENDS",
             {0.28f, 0.34f, 0.44f, 0.035f}, 16);
    referral.myReferralCode =
        MakeText(world, refDialog, "MyReferralCode", "", {0.28f, 0.38f, 0.44f, 0.045f}, 22);
    // The same value as kSats, written out as numbers, so a change to that constant does not reach
    // this line.
    referral.myReferralCode->color = {1, 0.784f, 0.239f, 1};
    // Groups the field and the button so that both can be hidden with one switch. The player's own
    // code and the message line hang from the dialog instead and stay visible when the group is
    // off.
    SceneObject* group = world.CreateObject("RedeemGroup", refDialog);
    auto* code = world.CreateObject("ReferralCodeField", group)->AddComponent<engine::InputField>();
    code->rect = {0.3f, 0.45f, 0.4f, 0.07f};
    code->placeholder = "a friend's code";
    referral.inputReferralCode = code;
    referral.redeem = MakeButton(world, group, "RedeemButton", "REDEEM", {0.4f, 0.55f, 0.2f, 0.08f},
                                 Bind(&referral, &ReferralCodeDemo::OnRedeemClicked));
    referral.redeem->icon = "check";
    referral.redeemGroup = group;
    referral.errorMsg = MakeText(world, refDialog, "ReferralMessage", "", {0.28f, 0.645f, 0.44f, 0.05f}, 20);
    // The confirmation is a panel of its own: the redeem hides the referral panel in the same step.
    auto [redeemed, redeemedDialog] =
        MakeModalDialog(world, "RedeemedReferralPanel", "CODE REDEEMED", {0.3f, 0.28f, 0.4f, 0.4f});
    MakeImage(world, redeemedDialog, "RedeemedIcon", {0.47f, 0.39f, 0.06f, 0.08f}, kSuccess)->sprite =
        "check";
    referral.redeemedMessage =
        MakeText(world, redeemedDialog, "RedeemedLine", "", {0.32f, 0.48f, 0.36f, 0.08f}, 22);
    MakeButton(world, redeemedDialog, "RedeemedOk", "GREAT", {0.42f, 0.58f, 0.16f, 0.07f},
               ShowOf(redeemed, false))
        ->icon = "check";
    referral.redeemedReferralPanel = redeemed;
    c.ReferralPanel = ref;
}

}  // namespace

void BuildOnlineMenu(World& world) {
    // The lookup by name means the basic menu has to be built before this function is called. The
    // world also needs its Settings service by now, for the title id below, and Prefs by the first
    // gated click.
    SceneObject* menu = world.Find("MainMenu");
    // The controller and its referral companion survive every later load; a second copy (the menu
    // loaded again) destroys itself at creation.
    SceneObject* root = world.CreateObject("PlayfabGameController");
    auto* referral = root->AddComponent<ReferralCodeDemo>();
    auto* c = root->AddComponent<PlayfabGameController>();
    root->AddComponent<RunSender>();
    // The component already exists when these values are set, so nothing it does while being
    // created can count on them.
    c->WannaUseLeaderboard = true;
    c->info.getUserVirtualCurrency = true;
    c->PerUnit = 10;
    c->titleId = world.services().Get<platform::Settings>().backendTitleId;

    BuildHeader(world, menu);
    BuildStrip(world, world.FindIncludingInactive("MenuLeft"));
    BuildTopPlayers(world, menu);
    // The withdrawal screen and the tournament take the controller by reference and write straight
    // into its fields, so it has to be created before either of them.
    BuildTournament(world, *c);
    BuildWithdraw(world, *c);
    // The roots of these simple panels are kept in the controller's fields, so showing one needs
    // no search by name.
    c->SharePanel = MakeInfoPanel(world, "SharePanel", "SHARE", "Share Pebble Legion with your friends.");
    c->LuckyWheelPanel =
        MakeInfoPanel(world, "LuckyWheelPanel", "LUCKY WHEEL", "Spin for sats: coming soon.");
    c->PlumoInfoPanel = MakeInfoPanel(world, "PlumoInfoPanel", "WHAT IS PMO?",
                                      "PMO is the game's token: 1 PMO for each level you win.");
    c->ReferPanel =
        MakeInfoPanel(world, "ReferPanel", "INVITE FRIENDS", "Invite friends with your referral code.");
    c->FollowAndWinPanel =
        MakeInfoPanel(world, "FollowAndWinPanel", "FOLLOW AND WIN", "Follow us for 10 sats.");
    BuildRewardsPanels(world);  // before the dialogs and the loading cover, which draw over them
    BuildDialogs(world, *c, *referral);

    // Made last so that it draws over everything built above, the first-start dialogs included.
    // Anything added after it would appear on top of the connecting message.
    SceneObject* loading = MakeModal(world, "LodingCanvas");
    MakeText(world, loading, "LodingText", "Connecting...", {0.35f, 0.47f, 0.3f, 0.06f}, 32);
    c->loding_canva = loading;
}

}  // namespace content
