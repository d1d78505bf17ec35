/*
 * Adds the rewards interface to a menu that already exists: the builders make widgets, attach the
 * scripts that drive them and point the scripts' fields and the buttons' handlers at each other.
 * The entry point first looks up the PlayfabGameController. The wheel, follow, share and refer
 * pages take over its panel slots, while its withdraw and connection panels are kept and added to.
 * The builders hold no state of their own, so all later work runs through the components and click
 * handlers. Creation order matters: a widget made later is drawn over an earlier one unless its
 * order says otherwise.
 */
#include "content/MenuRewardsPanels.h"

#include <string>

#include "content/Bind.h"
#include "content/UiBuilder.h"
#include "engine/Animator.h"
#include "engine/Effects.h"
#include "engine/Physics.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "online/PlayfabGameController.h"
#include "rewards/FireBaseDatabaseController.h"
#include "rewards/FortuneWheel/GameController.h"
#include "rewards/FortuneWheel/PieceObject.h"
#include "rewards/FortuneWheel/Stopper.h"
#include "rewards/FortuneWheel/WheelView.h"
#include "rewards/InternetChecking.h"
#include "rewards/MainScriptPlumoWallet.h"
#include "rewards/OpenUrl.h"
#include "rewards/RewardsSettings.h"
#include "rewards/ShareManager.h"
#include "rewards/TimeCashOutMnager.h"
#include "rewards/TimeManger.h"
#include "rewards/ZBDLoginController.h"
#include "rewards/mithdraw.h"
#include "screens/EmptyState.h"

namespace content {

namespace {

using engine::Color;
using engine::SceneObject;
using engine::UiRect;
using engine::World;
using Reward = FortuneWheel::GameController::RewardEnum;

constexpr Color kDialog = kSurface;
constexpr Color kRow = kRowColour;
// Where the wheel's pins turn in the world: at the origin, so that the disc's turn, which the
// window draws about the screen's centre (the disc has no rectangle of its own), turns the pieces'
// widgets about the wheel's hub. The menu has no other colliders for the pins to meet.
constexpr engine::Vec3 kWheelCentre{0, 0, 0};
// Shared by the pieces' pins and the pointer's collider. Both must stay at the same distance from
// the hub, or a pin would turn past without touching the pointer.
constexpr float kPinRadius = 1;

// Destroys the object the slot still holds, then stores the replacement, so the placeholder and
// the new page do not both stay in the scene. An empty slot is fine: the replacement is simply
// stored. Code that goes through the slot afterwards gets the new page.
void Replace(World& world, engine::Ref<SceneObject>& slot, SceneObject* replacement) {
    if (SceneObject* old = slot.get()) {
        world.Destroy(old);
    }
    slot = replacement;
}

// Background colour of a prize slice. A category without a case of its own takes the default
// violet; among the prizes in BuildWheel that is Gem1.
Color ColourOf(Reward r) {
    switch (r) {
        case Reward::Money:
            return {0.95f, 0.62f, 0.12f, 1};
        case Reward::Gold:
            return {0.85f, 0.72f, 0.2f, 1};
        case Reward::Life:
            return {0.8f, 0.25f, 0.3f, 1};
        case Reward::Energy:
            return {0.25f, 0.65f, 0.9f, 1};
        default:
            return {0.45f, 0.35f, 0.8f, 1};
    }
}

// A recipe for one wheel piece rather than a piece. The function works on the root of the piece
// being made, so it captures nothing and takes the world from that root.
engine::Template PieceTemplate() {
    return {"WheelPiece", [](SceneObject& root) {
                World& w = root.world();
                auto* piece = root.AddComponent<FortuneWheel::PieceObject>();
                piece->backgroundImage = MakeImage(w, &root, "Background", {0, 0, 0.05f, 0.05f}, kRow);
                piece->rewardIcon = MakeImage(w, &root, "Icon", {0, 0, 0.02f, 0.02f}, {1, 1, 1, 0.8f});
                piece->rewardAmount = MakeText(w, &root, "Amount", "", {0, 0, 0.05f, 0.05f}, 26);
                // Unlike the three widgets above, this text is not stored in a field of the piece
                // here, so its object name is what tells it apart from Amount.
                MakeText(w, &root, "Unit", "", {0, 0, 0.05f, 0.02f}, 14);
                // The pin the pointer feels as the piece passes.
                SceneObject* pin = w.CreateObject("Pin", &root);
                pin->SetTag("PinPoint");
                // One kPinRadius to the left of the piece's own origin. Turning the piece carries
                // the pin round a circle of that radius, and a quarter turn can bring it to the
                // top, where the pointer's collider sits.
                pin->transform().SetLocalPosition({-kPinRadius, 0, 0});
                auto* c = pin->AddComponent<engine::CircleCollider2D>();
                c->radius = 0.1f;
                c->isTrigger = true;
            }};
}

// Builds the wheel page in layers: disc and stopper, reward popup, prizes, buttons and header,
// then the hub, pointer and confetti. Two scripts sit on the dialog: the GameController, which
// gets the prizes and the button handlers, and the WheelView, which gets the screen geometry and a
// pointer to that controller.
void BuildWheel(World& world, PlayfabGameController& c) {
    auto [page, dialog] =
        MakeModalDialog(world, "LuckyWheelPanel", "LUCKY WHEEL", {0.2f, 0.06f, 0.6f, 0.88f});
    Replace(world, c.LuckyWheelPanel, page);

    // The disc: its rim and pegs under the pieces' slices, turning with them about the hub.
    SceneObject* disc = world.CreateObject("WheelDisc", dialog);
    disc->transform().SetLocalPosition(kWheelCentre);
    // Kinematic, so forces do not move the disc; its turn comes from code.
    disc->AddComponent<engine::Rigidbody>()->SetKinematic(true);
    constexpr float kDiscRadius = 0.285f;  // screen heights: just outside the slices
    engine::Image* rim = disc->AddComponent<engine::Image>();
    // Rectangles are fractions of the screen, so a circle needs its width scaled by 9/16 on a 16:9
    // screen. Here the height is 0.57 and the width 0.57 * 9 / 16, about 0.321, centred on 0.5,
    // 0.5. The float has to come first in the product: 9 / 16 by itself is integer division and
    // gives 0.
    rim->rect = {0.5f - kDiscRadius * 9 / 16, 0.5f - kDiscRadius, kDiscRadius * 2 * 9 / 16, kDiscRadius * 2};
    rim->sprite = "wheel";
    rim->color = {1, 0.784f, 0.239f, 1};
    SceneObject* pointer = world.CreateObject("Stopper", dialog);
    // Straight above the hub at the pins' distance. With radius 0.3 here and 0.1 on a pin, the two
    // circles touch once their centres are less than 0.4 apart. This object only feels the pins;
    // the pointer the player sees is the separate image made further down.
    pointer->transform().SetLocalPosition(kWheelCentre + engine::Vec3{0, kPinRadius, 0});
    pointer->AddComponent<engine::Animator>();
    auto* pointerCollider = pointer->AddComponent<engine::CircleCollider2D>();
    pointerCollider->radius = 0.3f;
    pointerCollider->isTrigger = true;
    pointer->AddComponent<FortuneWheel::Stopper>();

    SceneObject* popup = MakePanel(world, dialog, "RewardPopup", {0.3f, 0.3f, 0.4f, 0.42f}, kDialog, false);
    popup->GetComponent<engine::Image>()->sprite = "panel";
    MakeText(world, popup, "PopupTitle", "YOU WON", {0.32f, 0.32f, 0.36f, 0.06f}, 32);

    // The controller's fields are filled in step by step down to the end of this function. Its
    // buttons can be bound before that, because a bound method runs only on a click.
    auto* wheel = dialog->AddComponent<FortuneWheel::GameController>();
    wheel->wheelParent = disc;
    wheel->pieceTemplate = PieceTemplate();
    // Every Money prize within the server's default limit of 50 sats a spin.
    const std::pair<Reward, int32_t> prizes[] = {
        {Reward::Money, 10}, {Reward::Gold, 250}, {Reward::Money, 25}, {Reward::Life, 1},
        {Reward::Money, 5},  {Reward::Gem1, 3},   {Reward::Money, 50}, {Reward::Energy, 2}};
    // A running total, not a chance per piece: the eight prizes get 12, 24, 36 and so on up to 96.
    // The order of the list therefore decides which total a prize carries.
    int32_t chance = 0;
    for (const auto& [category, amount] : prizes) {
        FortuneWheel::GameController::PieceFeatures f;
        f.rewardCategory = category;
        f.rewardAmount = amount;
        f.backgroundColor = ColourOf(category);
        chance += 12;
        // With eight prizes the cap is not reached. A ninth would come to 108 and be held at 100.
        f.rewardChance = std::min(chance, 100);
        wheel->PiecesOfWheel.push_back(f);
    }
    // One icon for each category that appears in the prizes above. A prize of a new category needs
    // its entry here as well.
    for (Reward r : {Reward::Money, Reward::Gold, Reward::Life, Reward::Energy, Reward::Gem1}) {
        wheel->categoryIcons.push_back({r, r == Reward::Money ? "sats" : "gift"});
    }
    // The cost label below starts with its own literal "0", so a different cost has to be changed
    // in both places.
    wheel->turnCost = 0;
    wheel->popupPanel = popup;
    wheel->rewardImagePopup =
        MakeImage(world, popup, "PopupIcon", {0.47f, 0.39f, 0.06f, 0.07f}, {1, 0.784f, 0.239f, 1});
    wheel->rewardTextPopup = MakeText(world, popup, "PopupAmount", "", {0.32f, 0.46f, 0.36f, 0.08f}, 48);
    wheel->rewardTextPopup->countUp = true;
    engine::Text* popupUnit = MakeText(world, popup, "PopupUnit", "", {0.32f, 0.54f, 0.36f, 0.05f}, 24);
    popupUnit->color = {1, 0.784f, 0.239f, 1};
    engine::Button* claim = MakeButton(world, popup, "ClaimButton", "CLAIM", {0.32f, 0.61f, 0.17f, 0.08f},
                                       Bind(wheel, &FortuneWheel::GameController::ClaimReward));
    claim->icon = "check";
    engine::Button* video =
        MakeButton(world, popup, "VideoButton", "WATCH VIDEO", {0.51f, 0.61f, 0.17f, 0.08f},
                   Bind(wheel, &FortuneWheel::GameController::CallRewardedAd));
    video->icon = "video";
    video->style = engine::ButtonStyle::Secondary;
    // The popup lies over the wheel's pieces, which are made after it.
    for (engine::Widget* w : popup->GetComponentsInChildren<engine::Widget>(true)) {
        // The flag takes in inactive children too. The loop reaches only the widgets that exist at
        // this point, so anything added to the popup further down needs its order set separately.
        w->order = 10;
    }
    wheel->turnButton = MakeButton(world, dialog, "TurnButton", "SPIN", {0.42f, 0.84f, 0.16f, 0.08f},
                                   Bind(wheel, &FortuneWheel::GameController::TurnWheel));
    wheel->turnButton->icon = "refresh";
    MakeText(world, dialog, "HeaderLabel", "UNDER THE POINTER", {0.22f, 0.17f, 0.16f, 0.04f}, 14);
    wheel->rewardTextHeader = MakeText(world, dialog, "HeaderAmount", "", {0.22f, 0.21f, 0.16f, 0.06f}, 32);
    wheel->rewardImageHeader =
        MakeImage(world, dialog, "HeaderIcon", {0.28f, 0.27f, 0.04f, 0.05f}, {1, 1, 1, 0.8f});
    wheel->rewardTextHeader->object().SetActive(false);
    wheel->rewardImageHeader->object().SetActive(false);
    MakeText(world, dialog, "TurnCostLabel", "COST", {0.23f, 0.86f, 0.08f, 0.04f}, 18);
    wheel->turnCostText = MakeText(world, dialog, "TurnCost", "0", {0.31f, 0.86f, 0.06f, 0.04f}, 22);
    wheel->confetiEffect = world.CreateObject("Confetti", dialog)->AddComponent<engine::ParticleSystem>();
    wheel->WheelPanel = page;

    // The hub and the pointer over the disc; confetti over everything once a prize is claimed.
    MakeImage(world, dialog, "WheelHub", {0.5f - 0.045f * 9 / 16, 0.455f, 0.09f * 9 / 16, 0.09f},
              {1, 0.784f, 0.239f, 1})
        ->sprite = "hub";
    // The image is fetched again by name because the chained call above used up the pointer it
    // returned. Inactive objects are searched as well, so this works whether or not the page is
    // showing. The name must stay unique in the world, or another object could be changed instead.
    world.FindIncludingInactive("WheelHub")->GetComponent<engine::Image>()->order = 5;
    // Centred on the top edge of the rim: the edge lies at 0.5 - 0.285 = 0.215, and the image runs
    // from 0.18 to 0.25. It moves along if kDiscRadius changes.
    MakeImage(world, dialog, "Pointer",
              {0.5f - 0.03f * 9 / 16, 0.5f - kDiscRadius - 0.035f, 0.06f * 9 / 16, 0.07f},
              {1, 0.353f, 0.416f, 1})
        ->sprite = "pointer";
    world.FindIncludingInactive("Pointer")->GetComponent<engine::Image>()->order = 5;
    engine::Image* confetti =
        MakeImage(world, dialog, "ClaimConfetti", {0.2f, 0.06f, 0.6f, 0.88f}, engine::Color::White());
    confetti->sprite = "confetti";
    // One above the popup's 10, which itself lies over the hub and pointer at 5.
    confetti->order = 11;
    confetti->object().SetActive(false);
    engine::Ref<engine::Image> burst(confetti);
    // A second handler on the claim button, beside ClaimReward. It holds the image through a Ref
    // instead of a raw pointer, since the click comes long after this function has returned.
    claim->onClick.Add([burst] {
        burst.With([](engine::Image& i) {
            i.object().SetActive(true);
            engine::Ref<engine::Image> self(&i);
            // Runs the fill from 0 to 1 in 1.4 seconds and then hides the image again. Starting
            // from 0 each time lets a later claim replay it, and unscaled time keeps it going
            // while game time is slowed or stopped.
            engine::Tweens::Of(i.world()).Fill(i, 1, 1.4f).From(0.0f).SetUnscaled().OnComplete(&i, [self] {
                self.With([](engine::Image& x) { x.object().SetActive(false); });
            });
        });
    });

    auto* view = dialog->AddComponent<FortuneWheel::WheelView>();
    view->wheel = wheel;
    // The same centre as the rim and the hub. Moving the wheel on the screen means changing this
    // centre together with the rectangles of the rim, hub and pointer.
    view->centerX = 0.5f;
    view->centerY = 0.5f;
    view->radius = 0.2f;
    view->pieceSize = 0.11f;
    view->popupUnit = popupUnit;
}

// Makes one row for each configured link, with its own OpenUrl holding the address, the reward
// flag and the check mark. The links are read once, while the menu is built; an empty list leaves
// the page with only its text line.
void BuildFollow(World& world, PlayfabGameController& c) {
    auto [page, dialog] =
        MakeModalDialog(world, "FollowAndWinPanel", "FOLLOW AND WIN", {0.25f, 0.2f, 0.5f, 0.52f});
    Replace(world, c.FollowAndWinPanel, page);
    MakeText(world, dialog, "FollowLine", "Follow us and win 10 sats per page.", {0.28f, 0.31f, 0.44f, 0.05f},
             22);
    const std::vector<std::string>& links = world.services().Get<RewardsSettings>().followLinks;
    float y = 0.39f;
    // At most five links get a row; further ones are ignored. Each row starts 0.09 below the last
    // and is 0.07 high, which leaves a gap of 0.02.
    for (std::size_t i = 0; i < links.size() && i < 5; ++i) {
        const std::string name = "Follow" + std::to_string(i + 1);
        SceneObject* row = MakePanel(world, dialog, name, {0.28f, y, 0.44f, 0.07f}, kRow);
        auto* link = row->AddComponent<OpenUrl>();
        link->url = links[i];
        link->isRewarding = true;
        // The label leaves out the scheme: it starts right after the three characters of "://".
        std::string label = links[i].substr(links[i].find("://") + 3);
        MakeText(world, row, name + "Label", label, {0.29f, y + 0.01f, 0.3f, 0.05f}, 20);
        MakeButton(world, row, name + "Visit", "VISIT", {0.6f, y + 0.01f, 0.08f, 0.05f},
                   Bind(link, &OpenUrl::VisitUrl))
            ->style = engine::ButtonStyle::Secondary;
        SceneObject* check = MakePanel(world, row, name + "Check", {0.69f, y + 0.015f, 0.025f, 0.04f},
                                       {0.2f, 0.75f, 0.3f, 1}, false);
        // Each row's script gets its own mark, so one followed page can be ticked without touching
        // the others.
        link->checkImage = check;
        y += 0.09f;
    }
}

// Builds two pages, each with a ShareManager of its own. The one on the share page only serves its
// two buttons; the one on the refer page also holds the invite count and the milestone locks. Both
// offer ShareCode.
void BuildShare(World& world, PlayfabGameController& c) {
    auto [sharePage, shareDialog] = MakeModalDialog(world, "SharePanel", "SHARE", {0.25f, 0.25f, 0.5f, 0.4f});
    Replace(world, c.SharePanel, sharePage);
    auto* share = shareDialog->AddComponent<ShareManager>();
    MakeText(world, shareDialog, "ShareLine", "Share the game: the text goes to your clipboard.",
             {0.28f, 0.37f, 0.44f, 0.05f}, 20);
    MakeButton(world, shareDialog, "ShareCodeButton", "SHARE MY CODE", {0.29f, 0.48f, 0.2f, 0.08f},
               Bind(share, &ShareManager::ShareCode))
        ->icon = "users";
    engine::Button* game = MakeButton(world, shareDialog, "ShareLinkButton", "SHARE THE GAME",
                                      {0.51f, 0.48f, 0.2f, 0.08f}, Bind(share, &ShareManager::ShareBtn));
    game->icon = "share";
    game->style = engine::ButtonStyle::Secondary;

    auto [referPage, referDialog] =
        MakeModalDialog(world, "ReferPanel", "INVITE FRIENDS", {0.25f, 0.18f, 0.5f, 0.56f});
    Replace(world, c.ReferPanel, referPage);
    auto* invites = referDialog->AddComponent<ShareManager>();
    MakeText(world, referDialog, "InvitedLabel", "Friends invited:", {0.28f, 0.3f, 0.24f, 0.05f}, 22);
    invites->TotalInvitedTxt =
        MakeText(world, referDialog, "TotalInvitedTxt", "0", {0.52f, 0.3f, 0.08f, 0.05f}, 26);
    const int32_t milestones[] = {1, 5, 10};
    float x = 0.29f;
    // Tiles are 0.13 wide and step by 0.145, so the three start at 0.29, 0.435 and 0.58 and the
    // last ends at 0.71, inside the dialog's right edge at 0.75.
    for (int32_t m : milestones) {
        const std::string n = std::to_string(m);
        SceneObject* tile = MakePanel(world, referDialog, "Milestone" + n, {x, 0.4f, 0.13f, 0.14f}, kRow);
        MakeText(world, tile, "MilestoneText" + n, n + (m == 1 ? " friend" : " friends"),
                 {x, 0.42f, 0.13f, 0.05f}, 20);
        // Beneath the lock: what the tile says once the lock is gone.
        engine::Text* reached = MakeText(world, tile, "Reached" + n, "REACHED", {x, 0.48f, 0.13f, 0.05f}, 18);
        reached->color = kSuccess;
        SceneObject* lock =
            MakePanel(world, tile, "Lock" + n, {x, 0.48f, 0.13f, 0.05f}, {0.3f, 0.3f, 0.35f, 1});
        MakeText(world, lock, "LockText" + n, "LOCKED", {x, 0.48f, 0.13f, 0.05f}, 18);
        // Locks and RewardSats are filled side by side, so the same index in both means the same
        // milestone. The number stored is the count of friends, 1, 5 or 10. A new milestone must
        // add to both lists.
        invites->Locks.emplace_back(lock);
        invites->RewardSats.push_back(m);
        x += 0.145f;
    }
    // What inviting pays, said as it is: the server credits the friend who redeems the code; no
    // milestone is paid for.
    MakeText(world, referDialog, "ReferPaysLine",
             "Your friend gets sats for your code. Milestones pay no prize yet.",
             {0.28f, 0.555f, 0.44f, 0.06f}, 18);
    MakeButton(world, referDialog, "ReferShareButton", "SHARE MY CODE", {0.38f, 0.635f, 0.24f, 0.07f},
               Bind(invites, &ShareManager::ShareCode))
        ->icon = "share";
    // The milestones are recomputed each time the panel opens.
    engine::Ref<ShareManager> ref(invites);
    // The button belongs to the menu built earlier and is found by name. If it is not there, the
    // page is still built, but no click triggers the recount.
    if (SceneObject* opener = world.FindIncludingInactive("ReferButton")) {
        if (auto* b = opener->GetComponent<engine::Button>()) {
            b->onClick.Add([ref] { ref.With([](ShareManager& s) { s.FetchInvited(); }); });
        }
    }
}

// Adds the cash-out lock to the existing withdraw panel, with a label and a progress bar for it.
// Without that panel it returns at once, and then the hint on the connection panel is not made
// either.
void BuildWithdrawLock(World& world, PlayfabGameController& c) {
    SceneObject* withdraw = c.withdrawPanel.get();
    if (!withdraw) {
        return;
    }
    auto* lock = withdraw->AddComponent<TimeCashOutMnager>();
    // The lock works on the WITHDRAW button that the menu already has. If no such button is found,
    // timerButton keeps its default.
    if (SceneObject* button = world.FindIncludingInactive("WithdrawAllButton")) {
        lock->timerButton = button->GetComponent<engine::Button>();
    }
    lock->timeLabel = MakeText(world, withdraw, "CashOutLabel", "", {0.24f, 0.39f, 0.52f, 0.04f}, 20);
    lock->_progress =
        MakeImage(world, withdraw, "CashOutProgress", {0.27f, 0.555f, 0.46f, 0.012f}, {0.8f, 0.3f, 0.3f, 1});
    lock->_progress->fillAmount = 0;  // filled while a lock runs
    // The lock lasts the rest of the network day: the day change ends it at midnight.
    lock->hours = 23;
    lock->minutes = 59;
    lock->seconds = 59;
    lock->DataName = "CashOutLockTime";
    lock->DataName_2 = "CashOutLockDay";

    if (SceneObject* connection = c.connectionPanel.get()) {
        MakeText(world, connection, "ZbdLinkHint", "The button opens the ZEBEDEE login in your browser.",
                 {0.23f, 0.38f, 0.54f, 0.05f}, 18);
    }
}

// Creates the login controller and the FireBaseDatabaseController whether or not there is a
// withdraw panel. The account texts are made only when there is one to put them on; otherwise the
// login's text fields stay as they were.
void BuildAccountLink(World& world, PlayfabGameController& c) {
    // One instance survives scene loads; a copy made when the menu loads again removes itself.
    SceneObject* root = world.CreateObject("ZBDLoginController");
    auto* login = root->AddComponent<ZBDLoginController>();
    if (SceneObject* withdraw = c.withdrawPanel.get()) {
        MakeText(world, withdraw, "ZbdLabel", "ZEBEDEE:", {0.24f, 0.26f, 0.12f, 0.04f}, 18);
        engine::Text* tag = MakeText(world, withdraw, "ZbdGamerTag", "", {0.36f, 0.26f, 0.16f, 0.04f}, 18);
        tag->ellipsis = true;
        // Until an account is linked the row says so, and what WITHDRAW does then; the link fills the
        // gamertag and the line goes.
        SceneObject* unlinked = world.CreateObject("ZbdUnlinked", withdraw);
        MakeText(world, unlinked, "ZbdNotLinked", "not linked: WITHDRAW opens the login in your browser",
                 {0.36f, 0.26f, 0.4f, 0.04f}, 16)
            ->color = {0.75f, 0.78f, 0.9f, 1};
        // Watches the gamertag text, which shares the hint's starting point at 0.36, 0.26. The two
        // would be drawn over each other if both showed.
        unlinked->AddComponent<EmptyState>()->watched = tag;
        engine::Text* email = MakeText(world, withdraw, "ZbdEmail", "", {0.52f, 0.26f, 0.24f, 0.04f}, 16);
        email->ellipsis = true;
        // The controller is created once the menu is built; a copy that removes itself hands these
        // texts to the one that lives.
        login->GamerTagText = tag;
        login->emailText = email;
    }
    world.CreateObject("FireBaseDatabaseController")->AddComponent<FireBaseDatabaseController>();
}

// Builds the wallet page with two scripts that point at each other: one takes the amount, currency
// and error texts, the other the connect, withdraw and message handling. Four panels are stacked
// in the dialog in drawing order: withdraw, connection, message, loading. The withdraw and message
// panels are known to both scripts, so either can act on the same object.
void BuildWallet(World& world, PlayfabGameController& c) {
    auto [page, dialog] =
        MakeModalDialog(world, "WalletScreen", "PLUMO WALLET", {0.22f, 0.15f, 0.56f, 0.66f});
    auto* main = page->AddComponent<MainScriptPlumoWallet>();
    auto* w = page->AddComponent<mithdraw>();
    w->mainScriptPlumoWallet = main;
    main->withdrawlObject = w;

    // Enabling the screen shows the withdraw panel; until the wallet connects the connection panel,
    // made after it, is drawn over it.
    SceneObject* withdraw =
        MakePanel(world, dialog, "WalletWithdrawPanel", {0.24f, 0.25f, 0.52f, 0.5f}, kRow);
    w->Email_Text = MakeText(world, withdraw, "WalletEmail", "", {0.25f, 0.27f, 0.5f, 0.05f}, 20);
    auto* amount = world.CreateObject("WalletAmount", withdraw)->AddComponent<engine::InputField>();
    amount->rect = {0.3f, 0.36f, 0.24f, 0.07f};
    amount->placeholder = "amount";
    main->withdrawlAmountInput = amount;
    engine::Text* currency =
        MakeText(world, withdraw, "WalletCurrency", "SAT", {0.545f, 0.37f, 0.07f, 0.05f}, 24);
    main->dropDownCurrencyText = currency;
    // The switch keeps no state apart from the label: the text shown is the chosen currency, and
    // the main script points at that same text. Any text other than "SAT" turns to "SAT" on the
    // next press, so the strings must match exactly.
    engine::Ref<engine::Text> cur(currency);
    MakeButton(world, withdraw, "WalletCurrencySwitch", "SAT/PMO", {0.62f, 0.36f, 0.12f, 0.07f},
               [cur] { cur.With([](engine::Text& t) { t.SetText(t.text == "SAT" ? "PMO" : "SAT"); }); });
    // Validation hangs on the end of editing, not on each key. The typed text passed to the
    // handler goes unused; AmountValidate is called without it.
    amount->onEndEdit.Add([m = engine::Ref<MainScriptPlumoWallet>(main)](const std::string&) {
        m.With([](MainScriptPlumoWallet& x) { x.AmountValidate(); });
    });
    MakeButton(world, withdraw, "WalletWithdrawButton", "WITHDRAW", {0.4f, 0.5f, 0.2f, 0.08f},
               Bind(w, &mithdraw::WithdrawClicked));
    engine::Text* error = MakeText(world, withdraw, "WalletError", "", {0.26f, 0.62f, 0.48f, 0.05f}, 20);
    error->color = {1, 0.45f, 0.4f, 1};
    // Starts hidden, so an empty error line takes no part in the panel until a script shows it.
    error->object().SetActive(false);
    main->errorMessage = error;
    w->WithdrawPanel = withdraw;
    main->withdrawPanel = withdraw;

    SceneObject* connection = MakePanel(world, dialog, "WalletConnectionPanel", {0.24f, 0.25f, 0.52f, 0.5f},
                                        {0.16f, 0.19f, 0.3f, 1});
    MakeText(world, connection, "WalletConnectLine", "Connect your Plumo wallet to move sats and PMO out.",
             {0.25f, 0.32f, 0.5f, 0.05f}, 20);
    MakeButton(world, connection, "WalletConnectButton", "CONNECT", {0.4f, 0.5f, 0.2f, 0.08f},
               Bind(w, &mithdraw::OpenURLPlumoWallet))
        ->icon = "link";
    engine::Button* getApp = MakeButton(world, connection, "WalletGetAppButton", "GET THE APP",
                                        {0.4f, 0.62f, 0.2f, 0.06f}, Bind(w, &mithdraw::OpenURL));
    getApp->style = engine::ButtonStyle::Secondary;
    w->ConnectionPanel = connection;

    // The message covers both views whole: nothing of them shows or takes a press beside it.
    SceneObject* message =
        MakePanel(world, dialog, "WalletMessagePanel", {0.24f, 0.25f, 0.52f, 0.5f}, kDialog, false);
    w->MessageHeaderText =
        MakeText(world, message, "WalletMessageHeader", "", {0.28f, 0.32f, 0.44f, 0.06f}, 28);
    w->MessageBodyText = MakeText(world, message, "WalletMessageBody", "", {0.28f, 0.4f, 0.44f, 0.12f}, 20);
    // OK only hides the message, so whichever view lies beneath it comes back as it was.
    MakeButton(world, message, "WalletMessageOk", "OK", {0.44f, 0.56f, 0.12f, 0.07f}, ShowOf(message, false));
    w->MessagePanel = message;
    main->messagePanel = message;
    // Made last, so it lies over the message panel as well as both views.
    SceneObject* loading =
        MakePanel(world, dialog, "WalletLoadingPanel", {0.36f, 0.42f, 0.28f, 0.1f}, kDialog, false);
    MakeText(world, loading, "WalletLoadingText", "Sending...", {0.36f, 0.44f, 0.28f, 0.06f}, 26);
    w->LoadingPanel = loading;

    // The wallet is the second way out: its button sits on the withdraw screen, under whose later
    // dialogs it draws.
    if (SceneObject* sats = c.withdrawPanel.get()) {
        engine::Button* wallet = MakeButton(world, sats, "WalletButton", "WALLET",
                                            {0.28f, 0.69f, 0.18f, 0.06f}, ShowOf(page, true));
        wallet->style = engine::ButtonStyle::Secondary;
        wallet->icon = "link";
    }
}

// Sets up the clock and the connection check. Neither needs the PlayfabGameController; only the
// menu page has to exist, since the notice becomes its child.
void BuildClock(World& world) {
    world.CreateObject("TimeManger")->AddComponent<TimeManger>();
    SceneObject* offline = MakePanel(world, world.Find("MainMenu"), "NoConnectionPanel",
                                     {0.3f, 0.9f, 0.4f, 0.07f}, {0.6f, 0.15f, 0.15f, 0.95f}, false);
    MakeText(world, offline, "NoConnectionText", "No connection to the game's services",
             {0.3f, 0.91f, 0.4f, 0.05f}, 20);
    auto* probe = world.CreateObject("InternetChecking")->AddComponent<InternetChecking>();
    probe->InternetConnectionPanel = offline;
    // Anchored to the middle of the bottom edge, so the strip stays there when the window's shape
    // differs from the design.
    Anchor(*offline, 0.5f, 1);
}

}  // namespace

// Needs the online menu to have been built first. The controller is looked up by object name,
// inactive ones included; if the object or its component is not found, nothing is added, not even
// the clock. The builders do not check for panels made by an earlier call, so one call per menu is
// expected.
void BuildRewardsPanels(World& world) {
    SceneObject* root = world.FindIncludingInactive("PlayfabGameController");
    PlayfabGameController* c = root ? root->GetComponent<PlayfabGameController>() : nullptr;
    if (!c) {
        return;
    }
    BuildClock(world);
    BuildAccountLink(world, *c);
    BuildWithdrawLock(world, *c);
    BuildWheel(world, *c);
    BuildFollow(world, *c);
    BuildShare(world, *c);
    BuildWallet(world, *c);
}

}  // namespace content
