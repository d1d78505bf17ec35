#include "content/OnlineMenu.h"

#include <string>

#include "content/Bind.h"
#include "content/MenuRewardsPanels.h"
#include "content/UiBuilder.h"
#include "engine/Animator.h"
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

namespace content {

namespace {

using engine::Color;
using engine::SceneObject;
using engine::UiRect;
using engine::World;

constexpr Color kBar{0.06f, 0.08f, 0.14f, 0.96f};
constexpr Color kDialog{0.1f, 0.12f, 0.2f, 0.97f};
constexpr Color kRow{0.16f, 0.19f, 0.3f, 0.9f};
constexpr Color kGold{0.95f, 0.75f, 0.2f, 1};

// The tournament panel opens with its buttons; the enrolment answer then picks its view. A gated
// button opens it only when the gate lets the tournament through (the tutorial shows otherwise).
void OpenTournamentPanel(bool gated) {
    if (gated && platform::Prefs::Current().GetInt("TutorailData") == 1) {
        return;
    }
    if (PlayfabGameController* pc = PlayfabGameController::Instance.get()) {
        pc->go_leaderboard.With([](SceneObject& g) { g.SetActive(true); });
    }
}

// A closable dialog: a panel in `rect` with a title and an X in its top right corner.
SceneObject* MakeDialog(World& world, SceneObject* parent, const std::string& name, const std::string& title,
                        UiRect rect, bool active = false) {
    SceneObject* dialog = MakePanel(world, parent, name, rect, kDialog, active);
    MakeText(world, dialog, name + "Title", title, {rect.x + 0.02f, rect.y + 0.02f, rect.width - 0.1f, 0.06f},
             30);
    MakeButton(world, dialog, name + "Close", "X",
               {rect.x + rect.width - 0.06f, rect.y + 0.015f, 0.045f, 0.06f}, ShowOf(dialog, false));
    return dialog;
}

// A placeholder for the panels the rewards side fills in: a title, a line and a close button.
SceneObject* MakeInfoPanel(World& world, const std::string& name, const std::string& title,
                           const std::string& line) {
    const UiRect rect{0.25f, 0.25f, 0.5f, 0.4f};
    SceneObject* root = MakePage(world, name, "", false);
    root->GetComponent<engine::Image>()->color = {0, 0, 0, 0.5f};
    SceneObject* dialog = MakeDialog(world, root, name + "Dialog", title, rect, true);
    MakeText(world, dialog, name + "Line", line, {0.28f, 0.38f, 0.44f, 0.1f}, 22);
    MakeButton(world, dialog, name + "Ok", "OK", {0.42f, 0.55f, 0.16f, 0.07f}, ShowOf(root, false));
    return root;
}

engine::Template RowTemplate() {
    return {"LeaderboardRow", [](SceneObject& row) {
                World& w = row.world();
                auto* cell = row.AddComponent<LeaderboardPlayerContainer>();
                // Rows stack in their container by sibling index; the viewer lays out absolute
                // rectangles, so each row places itself where the last one ended.
                int index = 0;
                if (row.parent()) {
                    for (const SceneObject* sibling : row.parent()->children()) {
                        if (sibling != &row && !sibling->destroyed()) {
                            ++index;
                        }
                    }
                }
                // Ten rows fit the board; later ones stack under it unseen.
                const float y = 0.3f + 0.048f * static_cast<float>(index);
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

void BuildHeader(World& world, SceneObject* menu) {
    SceneObject* bar = MakePanel(world, menu, "HeaderBar", {0, 0, 0.76f, 0.08f}, kBar);
    bar->AddComponent<engine::Animator>();
    auto* header = bar->AddComponent<fetchBalance>();
    header->plumoText = MakeText(world, bar, "PlumoText", "0.00 pmo", {0.02f, 0.015f, 0.14f, 0.05f}, 28);
    header->MenuSatValueTxt =
        MakeText(world, bar, "MenuSatValueTxt", "0 sats", {0.17f, 0.015f, 0.14f, 0.05f}, 28);
    MakeText(world, bar, "CountdownLabel", "WEEK ENDS IN", {0.32f, 0.022f, 0.12f, 0.04f}, 18);
    header->_menudaysText = MakeText(world, bar, "MenuDays", "-- :", {0.44f, 0.018f, 0.05f, 0.045f}, 24);
    header->_menuHoursText = MakeText(world, bar, "MenuHours", "-- :", {0.49f, 0.018f, 0.05f, 0.045f}, 24);
    header->_menuMinutesText =
        MakeText(world, bar, "MenuMinutes", "-- :", {0.54f, 0.018f, 0.05f, 0.045f}, 24);
    header->_menuSecondsText = MakeText(world, bar, "MenuSeconds", "--", {0.59f, 0.018f, 0.04f, 0.045f}, 24);
    engine::Button* timer =
        MakeButton(world, bar, "LeaderboardTimerBtn", "WEEKLY", {0.64f, 0.012f, 0.1f, 0.056f});
    timer->object().AddComponent<ButtonSound>();
    timer->onClick.Add([] { OpenTournamentPanel(true); });
    timer->onClick.Add(Bind(header, &fetchBalance::OpenTournament));
    timer->object().SetActive(false);
    header->LeaderboardTimerBtn = &timer->object();

    // The panel buttons under the title.
    struct Entry {
        const char* name;
        const char* label;
        void (fetchBalance::*handler)();
    };
    const Entry entries[] = {
        {"TournamentButton", "CUP", &fetchBalance::TournamentBtn},
        {"LeaderboardButton", "BOARD", &fetchBalance::LeaderboardPanel},
        {"WithdrawButton", "CASH", &fetchBalance::RedeemPanel},
        {"LuckyButton", "WHEEL", &fetchBalance::LuckyPanel},
        {"ShareButton", "SHARE", &fetchBalance::SharePanel},
        {"ReferButton", "INVITE", &fetchBalance::OpenReferrelPanel},
        {"FollowButton", "FOLLOW", &fetchBalance::FollowAndWinPanel},
        {"PlumoInfoButton", "PMO?", &fetchBalance::PlumoInfoPanel},
    };
    float x = 0.018f;
    for (const Entry& e : entries) {
        engine::Button* b = MakeButton(world, menu, e.name, e.label, {x, 0.22f, 0.11f, 0.07f});
        b->object().AddComponent<ButtonSound>();
        if (e.handler == &fetchBalance::TournamentBtn || e.handler == &fetchBalance::LeaderboardPanel) {
            b->onClick.Add([] { OpenTournamentPanel(false); });
        }
        b->onClick.Add(Bind(header, e.handler));
        x += 0.122f;
    }
}

void BuildStrip(World& world, SceneObject* menu) {
    SceneObject* strip = MakePanel(world, menu, "ProfileStrip", {0.3f, 0.33f, 0.4f, 0.2f}, kDialog);
    auto* profile = strip->AddComponent<MainMenuLeaderboard>();
    profile->userProfileName =
        MakeText(world, strip, "ProfileName", "Player", {0.32f, 0.345f, 0.36f, 0.06f}, 32);
    profile->txt_plumo = MakeText(world, strip, "ProfilePlumo", "0 plumo", {0.32f, 0.41f, 0.18f, 0.05f}, 24);
    profile->txt_sats = MakeText(world, strip, "ProfileSats", "0 sats", {0.5f, 0.41f, 0.18f, 0.05f}, 24);
    engine::Button* tournament =
        MakeButton(world, strip, "ProfileTournament", "WEEKLY TOURNAMENT", {0.36f, 0.465f, 0.28f, 0.055f});
    tournament->object().AddComponent<ButtonSound>();
    tournament->onClick.Add([] { OpenTournamentPanel(true); });
    tournament->onClick.Add(Bind(profile, &MainMenuLeaderboard::OpenTournament));
}

void BuildTopPlayers(World& world, SceneObject* menu) {
    SceneObject* panel = MakePanel(world, menu, "TopPlayers", {0.74f, 0.32f, 0.24f, 0.62f}, kDialog);
    auto* board = panel->AddComponent<LeaderboardManager>();
    MakeText(world, panel, "TopPlayersTitle", "TOP PLAYERS", {0.76f, 0.33f, 0.2f, 0.05f}, 26);
    for (int i = 0; i < 10; ++i) {
        const float y = 0.39f + 0.045f * static_cast<float>(i);
        const std::string n = std::to_string(i + 1);
        board->RankTxt.emplace_back(MakeText(world, panel, "Rank" + n, "", {0.755f, y, 0.035f, 0.04f}, 20));
        board->NameTxt.emplace_back(MakeText(world, panel, "Name" + n, "", {0.79f, y, 0.13f, 0.04f}, 20));
        board->ScoreTxt.emplace_back(MakeText(world, panel, "Score" + n, "", {0.93f, y, 0.04f, 0.04f}, 20));
    }
    MakeText(world, panel, "WinnerLabel", "LEADER", {0.755f, 0.845f, 0.06f, 0.04f}, 16);
    board->WinnerTxt = MakeText(world, panel, "WinnerTxt", "", {0.8f, 0.845f, 0.16f, 0.04f}, 20);
    board->URankTxt = MakeText(world, panel, "URankTxt", "", {0.755f, 0.89f, 0.035f, 0.04f}, 20);
    board->UNameTxt = MakeText(world, panel, "UNameTxt", "", {0.79f, 0.89f, 0.13f, 0.04f}, 20);
    board->UScoreTxt = MakeText(world, panel, "UScoreTxt", "", {0.93f, 0.89f, 0.04f, 0.04f}, 20);
}

// The tournament panel lives with MyLeaderboardManager, which survives scene loads.
void BuildTournament(World& world, PlayfabGameController& c) {
    SceneObject* root = world.CreateObject("MyLeaderboardManager");
    auto* mine = root->AddComponent<MyLeaderboardManager>();
    const UiRect rect{0.15f, 0.12f, 0.7f, 0.78f};
    // Its first three children are the views the enrolment answer picks: default, low balance, entry fee.
    SceneObject* panel = MakePanel(world, root, "TournamentPanel", rect, kDialog, false);
    c.go_leaderboard = panel;
    SceneObject* def = world.CreateObject("TournamentDefault", panel);
    MakeText(world, def, "TournamentChecking", "Checking your entry...", {0.35f, 0.45f, 0.3f, 0.06f}, 26);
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
    pay->onClick.Add(ShowOf(panel, false));
    fee->SetActive(false);
    mine->EntryFee = fee;

    SceneObject* board =
        MakePanel(world, panel, "TournamentBoard", {0.16f, 0.2f, 0.68f, 0.68f}, kDialog, false);
    mine->LeaderboardPanel = board;
    c.LeaderboardPanel = board;
    MakeText(world, board, "BoardHeader", "RANK   PLAYER                      LEVEL",
             {0.22f, 0.22f, 0.56f, 0.04f}, 20);
    mine->URankTxt = MakeText(world, board, "BoardURank", "", {0.22f, 0.8f, 0.08f, 0.05f}, 24);
    mine->UNameTxt = MakeText(world, board, "BoardUName", "YOU", {0.3f, 0.8f, 0.3f, 0.05f}, 24);
    mine->UScoreTxt = MakeText(world, board, "BoardUScore", "", {0.68f, 0.8f, 0.1f, 0.05f}, 24);
    mine->daysText = MakeText(world, board, "BoardDays", "", {0.22f, 0.26f, 0.06f, 0.04f}, 20);
    mine->HoursText = MakeText(world, board, "BoardHours", "", {0.28f, 0.26f, 0.06f, 0.04f}, 20);
    mine->MinutesText = MakeText(world, board, "BoardMinutes", "", {0.34f, 0.26f, 0.06f, 0.04f}, 20);
    mine->SecondsText = MakeText(world, board, "BoardSeconds", "", {0.4f, 0.26f, 0.06f, 0.04f}, 20);
    SceneObject* rows = world.CreateObject("BoardRows", board);
    mine->leaderboardContainer = rows;
    mine->leaderboardScoreUI = RowTemplate();
    auto* onShow = board->AddComponent<OnEnableScriptLeaderboard>();
    onShow->InvokeDisFunc.Add([m = engine::Ref<MyLeaderboardManager>(mine)] {
        m.With([](MyLeaderboardManager& x) { x.StartTimer(false); });
    });

    MakeText(world, panel, "TournamentTitle", "WEEKLY TOURNAMENT", {0.17f, 0.135f, 0.36f, 0.06f}, 30);
    c.winningPrizeText = MakeText(world, panel, "WinningPrize", "", {0.55f, 0.135f, 0.22f, 0.05f}, 24);
    // Closing the panel puts its views back for the next opening.
    engine::Ref<SceneObject> p(panel), d(def), l(low), f(fee), b(board);
    MakeButton(world, panel, "TournamentClose", "X",
               {rect.x + rect.width - 0.06f, rect.y + 0.015f, 0.045f, 0.06f}, [p, d, l, f, b] {
                   d.With([](SceneObject& o) { o.SetActive(true); });
                   for (const auto& o : {l, f, b}) {
                       o.With([](SceneObject& x) { x.SetActive(false); });
                   }
                   p.With([](SceneObject& o) { o.SetActive(false); });
               });

    SceneObject* tutorial =
        MakeDialog(world, root, "LeaderboardTutorial", "TOURNAMENTS", {0.25f, 0.25f, 0.5f, 0.4f});
    MakeText(world, tutorial, "TutorialLine",
             "Pay 10 PMO to enter; the best player of the week wins 17000 sats.", {0.27f, 0.36f, 0.46f, 0.1f},
             20);
    mine->leaderboardTutorial = tutorial;
}

void BuildWithdraw(World& world, PlayfabGameController& c) {
    SceneObject* screen = MakePage(world, "WithdrawScreen", "", false);
    screen->GetComponent<engine::Image>()->color = {0, 0, 0, 0.6f};
    c.parentPanel = screen;
    const UiRect rect{0.2f, 0.15f, 0.6f, 0.7f};
    SceneObject* connection = MakeDialog(world, screen, "ConnectionPanel", "WITHDRAW SATS", rect, true);
    c.connectionPanel = connection;
    MakeText(world, connection, "ConnectionLine", "Link your ZEBEDEE account to receive sats.",
             {0.23f, 0.3f, 0.54f, 0.06f}, 22);
    SceneObject* withdraw = MakeDialog(world, screen, "WithdrawPanel", "WITHDRAW SATS", rect);
    c.withdrawPanel = withdraw;
    engine::Ref<PlayfabGameController> ctl(&c);
    engine::Ref<SceneObject> conn(connection), wd(withdraw);
    MakeButton(world, connection, "ConnectionNext", "CONTINUE", {0.38f, 0.6f, 0.24f, 0.08f}, [ctl, conn, wd] {
        conn.With([](SceneObject& o) { o.SetActive(false); });
        wd.With([](SceneObject& o) { o.SetActive(true); });
        ctl.With([](PlayfabGameController& p) { p.OnOpenWithdrawPanel(); });
    });
    c.RedeemSatsTxt = MakeText(world, withdraw, "RedeemSatsTxt", "0 sats", {0.3f, 0.28f, 0.4f, 0.07f}, 36);
    auto* slider = world.CreateObject("FillSlider", withdraw)->AddComponent<engine::Slider>();
    slider->rect = {0.27f, 0.42f, 0.46f, 0.04f};
    slider->interactable = false;
    c.FillSlider = slider;
    c.FillText = MakeText(world, withdraw, "FillText", "0/200", {0.42f, 0.47f, 0.16f, 0.05f}, 24);
    MakeButton(world, withdraw, "WithdrawAllButton", "WITHDRAW", {0.38f, 0.58f, 0.24f, 0.08f},
               Bind(&c, &PlayfabGameController::WithdrawAll));
    MakeButton(world, withdraw, "WalletStoreButton", "GET THE WALLET APP", {0.36f, 0.68f, 0.28f, 0.06f},
               Bind(&c, &PlayfabGameController::OpenWalletApponStore));
    SceneObject* notice = MakePanel(world, withdraw, "NoticeMsg", {0.25f, 0.75f, 0.5f, 0.08f}, kRow, false);
    c.NoticeMsg = notice;
    c.ErrorMsg = MakeText(world, notice, "ErrorMsg", "", {0.27f, 0.765f, 0.46f, 0.05f}, 22);
    SceneObject* message = MakeDialog(world, screen, "MessagePanel", "WITHDRAW", rect);
    c.messagePanel = message;
    // Each dialog's X closes the whole screen.
    for (SceneObject* d : {connection, withdraw, message}) {
        d->children()[1]->GetComponent<engine::Button>()->onClick.Add(ShowOf(screen, false));
    }
}

void BuildDialogs(World& world, PlayfabGameController& c, ReferralCodeDemo& referral) {
    // A tip card beside the menu rather than a cover: the menu stays usable while it shows.
    SceneObject* earn = MakeDialog(world, nullptr, "EarnSatPanel", "EARN", {0.02f, 0.33f, 0.26f, 0.3f});
    MakeText(world, earn, "EarnSatLine1", "Each level you win pays 1 PMO.", {0.03f, 0.41f, 0.24f, 0.05f}, 20);
    MakeText(world, earn, "EarnSatLine2", "Wheel, invites and follows pay sats.",
             {0.03f, 0.46f, 0.24f, 0.05f}, 18);
    MakeButton(world, earn, "EarnSatClose", "LET'S GO", {0.08f, 0.53f, 0.14f, 0.06f}, ShowOf(earn, false));
    c.EarnSatPanel = earn;

    SceneObject* name = MakePage(world, "UserNamePanel", "", false);
    name->GetComponent<engine::Image>()->color = {0, 0, 0, 0.7f};
    SceneObject* nameDialog = MakePanel(world, name, "UserNameDialog", {0.3f, 0.28f, 0.4f, 0.36f}, kDialog);
    MakeText(world, nameDialog, "UserNameTitle", "CHOOSE YOUR NAME", {0.33f, 0.3f, 0.34f, 0.06f}, 30);
    auto* field = world.CreateObject("UserNameField", nameDialog)->AddComponent<engine::InputField>();
    field->rect = {0.34f, 0.39f, 0.32f, 0.06f};
    field->placeholder = "3 to 25 letters";
    field->characterLimit = 25;
    c.UserNameField = field;
    c.UserNoticeText = MakeText(world, nameDialog, "UserNoticeText", "", {0.34f, 0.46f, 0.32f, 0.04f}, 20);
    MakeButton(world, nameDialog, "SetNameButton", "OK", {0.42f, 0.53f, 0.16f, 0.07f},
               Bind(&c, &PlayfabGameController::SetName));
    c.UserNamePanel = name;

    SceneObject* ref = MakePage(world, "ReferralPanel", "", false);
    ref->GetComponent<engine::Image>()->color = {0, 0, 0, 0.55f};
    SceneObject* refDialog =
        MakeDialog(world, ref, "ReferralDialog", "GOT A REFERRAL CODE?", {0.25f, 0.22f, 0.5f, 0.5f}, true);
    refDialog->children()[1]->GetComponent<engine::Button>()->onClick.Add(ShowOf(ref, false));
    referral.myReferralCode =
        MakeText(world, refDialog, "MyReferralCode", "", {0.28f, 0.31f, 0.44f, 0.04f}, 18);
    SceneObject* group = world.CreateObject("RedeemGroup", refDialog);
    auto* code = world.CreateObject("ReferralCodeField", group)->AddComponent<engine::InputField>();
    code->rect = {0.3f, 0.4f, 0.4f, 0.06f};
    code->placeholder = "a friend's code";
    referral.inputReferralCode = code;
    referral.redeem = MakeButton(world, group, "RedeemButton", "REDEEM", {0.4f, 0.49f, 0.2f, 0.07f},
                                 Bind(&referral, &ReferralCodeDemo::OnRedeemClicked));
    referral.redeemGroup = group;
    referral.errorMsg = MakeText(world, refDialog, "ReferralMessage", "", {0.28f, 0.58f, 0.44f, 0.04f}, 20);
    SceneObject* redeemed =
        MakePanel(world, refDialog, "RedeemedReferralPanel", {0.3f, 0.62f, 0.4f, 0.07f}, kRow, false);
    MakeText(world, redeemed, "RedeemedLine", "Code redeemed: 50 sats are yours!",
             {0.31f, 0.635f, 0.38f, 0.04f}, 20);
    referral.redeemedReferralPanel = redeemed;
    c.ReferralPanel = ref;
}

}  // namespace

void BuildOnlineMenu(World& world) {
    SceneObject* menu = world.Find("MainMenu");
    // The controller and its referral companion survive every later load; a second copy (the menu
    // loaded again) destroys itself at creation.
    SceneObject* root = world.CreateObject("PlayfabGameController");
    auto* referral = root->AddComponent<ReferralCodeDemo>();
    auto* c = root->AddComponent<PlayfabGameController>();
    root->AddComponent<RunSender>();
    c->WannaUseLeaderboard = true;
    c->info.getUserVirtualCurrency = true;
    c->PerUnit = 10;
    c->titleId = platform::Settings::Current().backendTitleId;

    BuildHeader(world, menu);
    BuildStrip(world, menu);
    BuildTopPlayers(world, menu);
    BuildTournament(world, *c);
    BuildWithdraw(world, *c);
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

    SceneObject* loading = MakePage(world, "LodingCanvas", "", false);
    loading->GetComponent<engine::Image>()->color = {0.05f, 0.06f, 0.1f, 0.85f};
    MakeText(world, loading, "LodingText", "Connecting...", {0.4f, 0.48f, 0.2f, 0.06f}, 30);
    c->loding_canva = loading;
}

}  // namespace content
