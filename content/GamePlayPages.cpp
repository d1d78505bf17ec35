/*
 * Builds the widgets of the game's pages in code and wires their buttons to the page components.
 * BuildGamePlayPages fills the in-game page it is given, then creates the other pages and stores
 * each one in the UiHandler. A page component is added first, then handed the widgets it works
 * with through its fields, while buttons call back into it through Bind or through lambdas that
 * test their Refs before use. The complete and chest pages also switch pages through the
 * UiHandler, whose fields they read at the press and not while building. Rects are x, y, width and
 * height as fractions of the screen, with y counted from the top.
 */
#include "content/GamePlayPages.h"

#include <string>

#include "content/Bind.h"
#include "content/Clips.h"
#include "content/LevelHud.h"
#include "content/StarPop.h"
#include "content/UiBuilder.h"
#include "content/UpgradeLooks.h"
#include "core/CoinsStatus.h"
#include "engine/Animator.h"
#include "engine/Audio.h"
#include "engine/Effects.h"
#include "screens/ButtonSound.h"
#include "screens/ChestHandler.h"
#include "screens/HelpPanel.h"
#include "screens/ImageSwitcher.h"
#include "screens/LevelHold.h"
#include "screens/Levelfailui.h"
#include "screens/Settingsui.h"
#include "screens/UpgradeHandler.h"
#include "screens/ingameui.h"
#include "screens/levelcompleteui.h"
#include "screens/upgradeunlockui.h"

namespace content {

namespace {

using engine::Color;
using engine::SceneObject;
using engine::UiRect;
using engine::World;

constexpr Color kPanel{0.1f, 0.12f, 0.2f, 0.92f};
// Shared by the coin counters, trophies, reward text, flying coins and chest keys, so a change
// here recolours them all.
constexpr Color kCoin{1, 0.8f, 0.1f, 1};

// Returns the same button, so a MakeButton call can be wrapped and its result still used, as the
// free coins button does.
engine::Button* WithIcon(engine::Button* button, const char* icon) {
    button->icon = icon;
    return button;
}

// The name belongs to the object and the sprite picks the picture, so several icons can share one
// sprite, as the two trophies do.
engine::Image* MakeIcon(World& world, SceneObject* parent, const std::string& name, const char* sprite,
                        UiRect rect, Color colour) {
    engine::Image* image = MakeImage(world, parent, name, rect, colour);
    image->sprite = sprite;
    return image;
}

// A picture of an upgrade's look: the leader drawn in its colour with its detail.
engine::Image* MakeFigure(World& world, SceneObject* parent, int look, UiRect rect) {
    // The look is used as an index with no range check here, so callers must keep it inside the
    // list; the pages below pass 0 to 8.
    const UpgradeLook& l = UpgradeLooks()[static_cast<std::size_t>(look)];
    engine::Image* image = MakeImage(world, parent, "Figure", rect, l.colour);
    // A look with no detail gets the plain sprite name. Otherwise the detail follows a plus sign,
    // so a detail "x" would give "figure+x".
    image->sprite = l.detail.empty() ? "figure" : "figure+" + l.detail;
    return image;
}

// Takes the Ref by reference, so button handlers can pass a UiHandler field and act on the page it
// holds at that moment.
void ShowPage(engine::Ref<SceneObject>& page, bool visible) {
    page.With([&](SceneObject& p) { p.SetActive(visible); });
}

// Puts a coin counter at the top right of the given parent. CoinsStatus sits on the text's own
// object and points back at that text, so each page that calls this has a counter of its own. The
// icon's rect starts at 0.8, inside the text's rect, which runs from 0.78 to 0.98. If the counter
// moves, MakeCoinTarget has to move with it.
engine::Text* MakeCoins(World& world, SceneObject* parent) {
    engine::Text* coins = MakeText(world, parent, "Coins", "+0", {0.78f, 0.02f, 0.2f, 0.06f});
    coins->color = kCoin;
    coins->object().AddComponent<CoinsStatus>()->txt = coins;
    MakeIcon(world, parent, "CoinIcon", "coin", {0.8f, 0.027f, 0.028f, 0.05f}, kCoin);
    return coins;
}

// Fills a page that already exists, unlike the other builders, which create theirs. The ingameui
// component comes first because the buttons bind to it.
void BuildInGame(World& world, SceneObject& page) {
    auto* hud = page.AddComponent<ingameui>();
    // The level's one label is the run's own (top left, see the scene); this one keeps its text for
    // the page's logic but is not shown.
    hud->Levelnum = MakeText(world, &page, "Levelnum", "", {0.02f, 0.02f, 0.2f, 0.06f});
    hud->Levelnum->object().SetActive(false);
    MakeCoins(world, &page);
    WithIcon(MakeButton(world, &page, "SettingsButton", "SETTINGS", {0.02f, 0.1f, 0.16f, 0.06f},
                        Bind(hud, &ingameui::call_settings)),
             "gear");
    WithIcon(MakeButton(world, &page, "RestartButton", "RESTART", {0.2f, 0.1f, 0.16f, 0.06f},
                        Bind(hud, &ingameui::call_reset)),
             "restart");
    WithIcon(MakeButton(world, &page, "SkipButton", "SKIP LEVEL (VIDEO)", {0.64f, 0.1f, 0.34f, 0.06f},
                        Bind(hud, &ingameui::call_skiplvl)),
             "video");
    WithIcon(MakeButton(world, &page, "UpgradeButton", "UPGRADES", {0.64f, 0.18f, 0.34f, 0.06f},
                        Bind(hud, &ingameui::call_upgrade)),
             "shield");

    // The course's progress in the top band, above where the far end of the course (and its enemies'
    // bars) is drawn, and the squad's size over the squad.
    auto* progress = page.AddComponent<LevelProgress>();
    // The backing and the fill use the same rect, so a change to one has to be made to the other.
    MakeImage(world, &page, "ProgressBack", {0.38f, 0.03f, 0.24f, 0.022f}, {0.05f, 0.05f, 0.08f, 0.7f});
    progress->bar =
        MakeImage(world, &page, "ProgressFill", {0.38f, 0.03f, 0.24f, 0.022f}, {0.35f, 0.85f, 0.35f, 1});
    progress->label = MakeText(world, &page, "ProgressText", "", {0.35f, 0.058f, 0.3f, 0.04f}, 18);
    auto* badge = page.AddComponent<SquadBadge>();
    // With y at -1 and a height of 0.042, the badge's rects end at -0.958, above the top of the
    // screen. It is out of sight until its rects are given another place.
    badge->back =
        MakeImage(world, &page, "SquadBadgeBack", {0, -1, 0.046f, 0.042f}, {0.05f, 0.05f, 0.1f, 0.75f});
    badge->count = MakeText(world, &page, "SquadBadge", "", {0, -1, 0.046f, 0.042f}, 22);

    SceneObject* popUp = MakePanel(world, &page, "PopUp", {0.2f, 0.3f, 0.6f, 0.3f}, kPanel, false);
    MakeText(world, popUp, "PopUpText", "Ready for the next level?", {0.25f, 0.35f, 0.5f, 0.08f});
    MakeButton(world, popUp, "PopUpCloseButton", "NEXT LEVEL", {0.35f, 0.48f, 0.3f, 0.08f},
               Bind(hud, &ingameui::CloseButton));
    hud->popUp = popUp;

    // The first level's help: a few pictures paged through, then dismissed. It keeps to the band under
    // the buttons: the camera keeps the squad in the lower half of the screen.
    SceneObject* help = MakePanel(world, &page, "HelpPanel", {0.1f, 0.27f, 0.8f, 0.2f}, kPanel, false);
    // Two components share the help object: ImageSwitcher handles the next button and HelpPanel
    // the close button. ImageSwitcher is also given the panel itself.
    auto* panel = help->AddComponent<HelpPanel>();
    auto* pictures = help->AddComponent<ImageSwitcher>();
    pictures->panel = help;
    const char* tips[] = {"Drag on the lower half of the screen to steer your squad.",
                          "Your squad fires by itself at enemies in range.",
                          "Collect the boxes of fallen enemies to grow your squad."};
    // The count must match the length of tips, as a larger one would read past the array. All tips
    // take the same rect, so they overlap unless one is shown at a time, and they are stored in
    // the array's order. The panel spans y 0.27 to 0.47: the tips end at 0.38 and the buttons
    // below run from 0.39 to 0.45.
    for (int i = 0; i < 3; ++i) {
        SceneObject* tip = MakePanel(world, help, "HelpImage" + std::to_string(i),
                                     {0.12f, 0.28f, 0.76f, 0.1f}, {0.2f, 0.25f, 0.4f, 1});
        MakeText(world, tip, "HelpText", tips[i], {0.14f, 0.30f, 0.72f, 0.06f}, 24);
        pictures->images.emplace_back(tip);
    }
    MakeButton(world, help, "HelpNextButton", "NEXT TIP", {0.14f, 0.39f, 0.3f, 0.06f},
               Bind(pictures, &ImageSwitcher::ActivateNextImage));
    MakeButton(world, help, "HelpCloseButton", "GOT IT", {0.56f, 0.39f, 0.3f, 0.06f},
               Bind(panel, &HelpPanel::DisbleAuto));
    hud->helpPanel = help;
}

// Builds one settings row and returns its Animator for the caller to store in Settingsui. The
// animator sits on the button's own object beside the switch image, so the handler gets the same
// animator that the settings component holds. The strip reaches from y - 0.01 to y + 0.09, so rows
// placed 0.11 apart, as BuildSettings does, keep a gap of 0.01.
engine::Animator* MakeToggle(World& world, SceneObject* page, const std::string& name,
                             const std::string& label, float y, Settingsui* settings,
                             void (Settingsui::*handler)(engine::Animator&)) {
    // A row: the label at the left on a dark strip, the switch at the right; a press anywhere on
    // the row flips the switch.
    MakeImage(world, page, name + "Row", {0.28f, y - 0.01f, 0.54f, 0.1f}, {0.08f, 0.1f, 0.18f, 0.85f});
    engine::Button* button = MakeButton(world, page, name, label, {0.31f, y, 0.5f, 0.08f});
    // The strip made above already backs the whole row, so the button's own face is turned off.
    button->face = false;
    auto* image = button->object().AddComponent<engine::Image>();
    image->rect = {0.71f, y, 0.08f, 0.08f};
    image->sprite = "toggle";
    auto* animator = button->object().AddComponent<engine::Animator>();
    // The click handler keeps Refs and tests both, so a press does nothing once the settings
    // component or the animator is gone.
    engine::Ref<Settingsui> owner(settings);
    engine::Ref<engine::Animator> anim(animator);
    // A toggle flips its state first, then applies it.
    button->onClick.Add([owner, anim, handler] {
        if (owner && anim) {
            owner->OnOrOFF(*anim);
            ((*owner).*handler)(*anim);
        }
    });
    // This button was made without a handler argument and gets its ButtonSound here. The upgrade
    // cards, the chests and the free coins button follow the same pattern.
    button->object().AddComponent<ButtonSound>();
    return animator;
}

SceneObject* BuildSettings(World& world) {
    SceneObject* page = MakePage(world, "Settings_Page", "SETTINGS", false);
    // Of the pages built here, just this one and the upgrade page carry a LevelHold; they are the
    // two that have a button on the in-game page.
    page->AddComponent<LevelHold>();
    auto* settings = page->AddComponent<Settingsui>();
    settings->soundBtn =
        MakeToggle(world, page, "SoundToggle", "SOUNDS", 0.25f, settings, &Settingsui::OnOffSounds);
    settings->musicBtn =
        MakeToggle(world, page, "MusicToggle", "MUSIC", 0.36f, settings, &Settingsui::OnOffMuisc);
    settings->vibrationBtn =
        MakeToggle(world, page, "VibrationToggle", "VIBRATION", 0.47f, settings, &Settingsui::OnOffVibration);
    WithIcon(MakeButton(world, page, "RateButton", "RATE US", {0.3f, 0.6f, 0.4f, 0.08f},
                        Bind(settings, &Settingsui::call_rate)),
             "star");
    WithIcon(MakeButton(world, page, "SettingsCloseButton", "CLOSE", {0.3f, 0.72f, 0.4f, 0.08f},
                        Bind(settings, &Settingsui::call_settingsclose)),
             "close");
    return page;
}

// Needs the UiHandler because the chest button switches pages itself. The other buttons go
// straight to levelcompleteui.
SceneObject* BuildComplete(World& world, UiHandler& ui) {
    SceneObject* page = MakePage(world, "Lcomplete_Page", "LEVEL COMPLETE", false);
    auto* complete = page->AddComponent<levelcompleteui>();
    MakeCoins(world, page);
    MakeIcon(world, page, "TrophyLeft", "trophy", {0.24f, 0.105f, 0.05f, 0.09f}, kCoin);
    MakeIcon(world, page, "TrophyRight", "trophy", {0.71f, 0.105f, 0.05f, 0.09f}, kCoin);
    // Each star takes exactly its slot's rect, so it covers the dim one. The three start at x 0.3,
    // 0.44 and 0.58, and a width of 0.12 leaves 0.02 between them. Both rects are written out
    // separately and must change together. The animators are stored from left to right.
    for (int i = 0; i < 3; ++i) {
        // Where a star will land, dim until it does.
        MakeIcon(world, page, "StarSlot" + std::to_string(i + 1), "star",
                 {0.3f + 0.14f * static_cast<float>(i), 0.22f, 0.12f, 0.1f}, {0.15f, 0.15f, 0.2f, 0.8f});
        SceneObject* star = world.CreateObject("Star" + std::to_string(i + 1), page);
        auto* image = star->AddComponent<engine::Image>();
        image->rect = {0.3f + 0.14f * static_cast<float>(i), 0.22f, 0.12f, 0.1f};
        image->color = engine::Color::Yellow();
        image->sprite = "star";
        star->AddComponent<engine::AudioSource>()->clip = Clip(ClipId::Star);
        complete->Star_Animators.emplace_back(star->AddComponent<engine::Animator>());
        star->AddComponent<StarPop>();
    }
    complete->Reward_text = MakeText(world, page, "Reward_text", "", {0.35f, 0.35f, 0.3f, 0.08f}, 36);
    complete->Reward_text->color = kCoin;
    complete->waitLine =
        MakeText(world, page, "WinWaitsLine", "This win waits for the server: it counts once you are online.",
                 {0.2f, 0.52f, 0.6f, 0.04f}, 20);
    // The line starts hidden and is handed to levelcompleteui, as it applies just to a win that
    // still waits for the server. It lies at y 0.52 to 0.56, between the upgrade bar and the
    // buttons.
    complete->waitLine->object().SetActive(false);
    MakeImage(world, page, "UpgradeBarBack", {0.2f, 0.46f, 0.6f, 0.04f}, {0.2f, 0.2f, 0.2f, 1});
    complete->upgradeunlockbar =
        MakeImage(world, page, "UpgradeBar", {0.2f, 0.46f, 0.6f, 0.04f}, {0.3f, 0.8f, 0.3f, 1});
    // Starts the bar empty, in step with the "0%" text beside it.
    complete->upgradeunlockbar->fillAmount = 0;
    complete->upgradeunlocktext =
        MakeText(world, page, "UpgradeBarText", "0%", {0.82f, 0.455f, 0.12f, 0.05f}, 22);
    WithIcon(MakeButton(world, page, "NextButton", "NEXT", {0.4f, 0.6f, 0.28f, 0.08f},
                        Bind(complete, &levelcompleteui::call_nextlevel)),
             "forward");
    WithIcon(MakeButton(world, page, "RetryButton", "RETRY", {0.08f, 0.6f, 0.28f, 0.08f},
                        Bind(complete, &levelcompleteui::call_retry)),
             "restart");
    WithIcon(MakeButton(world, page, "VideoRewardButton", "+1000 COINS (VIDEO)", {0.08f, 0.72f, 0.6f, 0.08f},
                        Bind(complete, &levelcompleteui::call_videoreward)),
             "video");
    // The chest page does not exist yet when this page is built. The handler therefore keeps the
    // UiHandler and reads Chest_Page at the press; copying the field here would capture it before
    // BuildGamePlayPages has set it.
    engine::Ref<UiHandler> handler(&ui);
    engine::Button* chestButton =
        MakeButton(world, page, "ChestButton", "OPEN CHESTS", {0.08f, 0.84f, 0.6f, 0.08f},
                   [complete = engine::Ref<levelcompleteui>(complete), handler] {
                       // The two tests are separate, so the pages still switch if the component is
                       // gone. While it lives, call_chestpage runs before the switch.
                       if (complete) {
                           complete->call_chestpage();
                       }
                       // The page switch is this button's own wiring.
                       if (handler) {
                           ShowPage(handler->Lcomplete_Page, false);
                           ShowPage(handler->Chest_Page, true);
                       }
                   });
    chestButton->icon = "chest";
    return page;
}

// Four buttons in one column, 0.12 apart and 0.08 high, from y 0.3 down to 0.74. All of them call
// Levelfailui, and no page is switched here.
SceneObject* BuildFail(World& world) {
    SceneObject* page = MakePage(world, "Lfail_Page", "LEVEL FAILED", false);
    auto* fail = page->AddComponent<Levelfailui>();
    WithIcon(MakeButton(world, page, "FailSkipButton", "SKIP LEVEL (VIDEO)", {0.2f, 0.3f, 0.6f, 0.08f},
                        Bind(fail, &Levelfailui::call_skiplvl)),
             "video");
    WithIcon(MakeButton(world, page, "FailVideoButton", "+1000 COINS (VIDEO)", {0.2f, 0.42f, 0.6f, 0.08f},
                        Bind(fail, &Levelfailui::call_videoreward)),
             "video");
    WithIcon(MakeButton(world, page, "FailRetryButton", "RETRY", {0.2f, 0.54f, 0.6f, 0.08f},
                        Bind(fail, &Levelfailui::call_retry)),
             "restart");
    WithIcon(MakeButton(world, page, "FailNextButton", "NEXT LEVEL", {0.2f, 0.66f, 0.6f, 0.08f},
                        Bind(fail, &Levelfailui::call_nextlevel)),
             "forward");
    return page;
}

// Makes the coin that the upgrade and chest pages each hold as coinRef, one per page. It is set up
// in full and then made inactive, so the template itself stays out of sight. Its rect is centred
// on 0.49, 0.49, the starting point that MakeCoinTarget's offset is measured from.
SceneObject* MakeCoinTemplate(World& world, SceneObject* parent) {
    SceneObject* coin = world.CreateObject("CoinRef", parent);
    auto* image = coin->AddComponent<engine::Image>();
    image->rect = {0.47f, 0.47f, 0.04f, 0.04f};
    image->color = kCoin;
    image->sprite = "coin";
    coin->AddComponent<engine::AudioSource>()->clip = Clip(ClipId::Coin);
    coin->transform().SetPosition({0, 0, 1});
    coin->SetActive(false);
    return coin;
}

SceneObject* MakeCoinTarget(World& world, SceneObject* parent) {
    SceneObject* target = world.CreateObject("CoinTarget", parent);
    // Widget positions are layout pixels from a widget's own place: from the flying coin's place at
    // the screen's centre to the coin counter at the top right.
    target->transform().SetPosition({500, 317, 0});
    return target;
}

// One index ties a card together: card i shows look i, its lock has index i, its preview is
// "Preview" plus i, and it is stored as upgrades[i]. Reordering one of these without the others
// would pair a card with the wrong look.
SceneObject* BuildUpgrades(World& world) {
    SceneObject* page = MakePage(world, "Upgrade_Page", "UPGRADES", false);
    page->AddComponent<LevelHold>();
    auto* upgrades = page->AddComponent<UpgradeHandler>();
    MakeCoins(world, page);
    SceneObject* cards = world.CreateObject("Cards", page);
    SceneObject* preview = world.CreateObject("UpgradePreview", page);
    for (int i = 0; i < 9; ++i) {
        // The remainder gives the column and the quotient the row, so card 5 lands in column 2,
        // row 1, at x 0.45, y 0.35. The grid ends at x 0.63 and y 0.59, clear of the preview at x
        // 0.7 and the free coins button at y 0.64.
        const float x = 0.05f + 0.2f * static_cast<float>(i % 3);
        const float y = 0.22f + 0.13f * static_cast<float>(i / 3);
        const UpgradeLook& look = UpgradeLooks()[static_cast<std::size_t>(i)];
        // The caption is empty because the name is a separate child text, which leaves room for
        // the figure on the left and the price below.
        engine::Button* card = MakeButton(world, cards, "Card" + std::to_string(i), "", {x, y, 0.18f, 0.11f});
        MakeFigure(world, &card->object(), i, {x + 0.008f, y + 0.008f, 0.045f, 0.094f});
        MakeText(world, &card->object(), "CardName", look.name, {x + 0.05f, y + 0.038f, 0.13f, 0.035f}, 21);
        auto* lock = card->object().AddComponent<UpgradeCardLock>();
        lock->index = i;
        lock->lockIcon = &MakeIcon(world, &card->object(), "Lock", "lock",
                                   {x + 0.15f, y + 0.062f, 0.026f, 0.042f}, {1, 1, 1, 0.9f})
                              ->object();
        // The handler passes the card's object and no index, so Selectupgrade has to tell the
        // cards apart by that object.
        engine::Ref<UpgradeHandler> owner(upgrades);
        engine::Ref<SceneObject> self(&card->object());
        card->onClick.Add([owner, self] {
            if (owner && self) {
                owner->Selectupgrade(*self);
            }
        });
        card->object().AddComponent<ButtonSound>();
        // The price text hangs under an object of its own, so the price can be switched on or off
        // as a whole, apart from the card's name and figure.
        SceneObject* price = world.CreateObject("UpgradePrice", &card->object());
        MakeText(world, price, "PriceText", "", {x + 0.05f, y + 0.072f, 0.1f, 0.032f}, 19);
        // Two cards are unlocked by watching instead of paying.
        if (i == 4 || i == 7) {
            SceneObject* video = MakePanel(world, &card->object(), "VideoBtn", {x + 0.12f, y, 0.06f, 0.04f},
                                           {0.8f, 0.2f, 0.2f, 1});
            MakeText(world, video, "VideoText", "FREE", {x + 0.12f, y, 0.06f, 0.04f}, 16);
        }
        // All nine previews take the same rect, so just one should be visible at a time; card 0 is
        // the one that gets true here.
        SceneObject* shown = MakePanel(world, preview, "Preview" + std::to_string(i),
                                       {0.7f, 0.22f, 0.25f, 0.25f}, kPanel, i == 0);
        MakeFigure(world, shown, i, {0.76f, 0.235f, 0.13f, 0.18f});
        MakeText(world, shown, "PreviewText", look.name, {0.72f, 0.415f, 0.21f, 0.05f}, 24);
        upgrades->upgrades.emplace_back(&card->object());
    }
    upgrades->UpgradePreview = preview;
    upgrades->BuyPriceTxt = MakeText(world, page, "BuyPriceTxt", "", {0.7f, 0.5f, 0.25f, 0.06f});
    WithIcon(MakeButton(world, page, "BuyButton", "BUY", {0.7f, 0.58f, 0.25f, 0.07f},
                        Bind(upgrades, &UpgradeHandler::BuyUpgrade, 1)),
             "coin");
    // Select has two handlers: the bound call_ingameui and the lambda added below. The lambda
    // reads selectUpgrade at the press, so it picks up the choice made since the page was built.
    // It holds the world by reference, so the world must outlive this button.
    engine::Button* select = MakeButton(world, page, "SelectButton", "SELECT", {0.7f, 0.67f, 0.25f, 0.07f},
                                        Bind(upgrades, &UpgradeHandler::call_ingameui));
    // Selecting dresses the squad's leader in the look (stored, so the next levels keep it).
    select->onClick.Add([&world] { SelectLook(world, UpgradeHandler::selectUpgrade); });
    select->icon = "check";
    upgrades->selectBtn = &select->object();
    // Made without a handler because WatchToAddCoins takes the button itself, which exists only
    // after this call. The lambda is added once there is a Ref to it.
    engine::Button* free = WithIcon(
        MakeButton(world, page, "FreeCoinsButton", "FREE COINS (VIDEO)", {0.05f, 0.64f, 0.38f, 0.07f}),
        "video");
    free->object().AddComponent<ButtonSound>();
    engine::Ref<UpgradeHandler> owner(upgrades);
    engine::Ref<engine::Button> freeRef(free);
    free->onClick.Add([owner, freeRef] {
        if (owner && freeRef) {
            owner->WatchToAddCoins(*freeRef);
        }
    });
    upgrades->videoRewardCoinsTxt =
        MakeText(world, page, "FreeCoinsAmount", "1000", {0.45f, 0.65f, 0.15f, 0.05f});
    // Calls the same method as Select but has no second handler, so going back leaves the leader's
    // look alone.
    WithIcon(MakeButton(world, page, "UpgradeBackButton", "BACK", {0.05f, 0.8f, 0.3f, 0.07f},
                        Bind(upgrades, &UpgradeHandler::call_ingameui)),
             "back");
    upgrades->coinRef = MakeCoinTemplate(world, page);
    upgrades->destinatioPoint = MakeCoinTarget(world, page);
    SceneObject* effect = world.CreateObject("UnlockEffect", page);
    upgrades->unlockEffect = effect->AddComponent<engine::ParticleSystem>();
    return page;
}

// A template is a name and a function that fills the root object it is given. The particle system
// is added when that function runs, not when the page is built.
engine::Template ChestEffect() {
    return {"ChestEffect", [](SceneObject& root) {
                root.AddComponent<engine::ParticleSystem>()->color = engine::Color::Yellow();
            }};
}

// Needs the UiHandler so that the back button can show the complete page again. ChestHandler gets
// the grid as a whole, and each chest passes its own object when pressed.
SceneObject* BuildChests(World& world, UiHandler& ui) {
    SceneObject* page = MakePage(world, "Chest_Page", "CHESTS", false);
    auto* chests = page->AddComponent<ChestHandler>();
    MakeCoins(world, page);
    SceneObject* grid = world.CreateObject("ChestGrid", page);
    for (int i = 0; i < 9; ++i) {
        // Same layout rule as the upgrade cards: chest 7 is in column 1, row 2, at x 0.38, y 0.52.
        // The last row ends at y 0.65, above the keys at 0.7.
        const float x = 0.12f + 0.26f * static_cast<float>(i % 3);
        const float y = 0.22f + 0.15f * static_cast<float>(i / 3);
        engine::Button* chest =
            MakeButton(world, grid, "Chest" + std::to_string(i), "", {x, y, 0.22f, 0.13f});
        engine::Ref<ChestHandler> owner(chests);
        engine::Ref<SceneObject> self(&chest->object());
        chest->onClick.Add([owner, self] {
            if (owner && self) {
                owner->OpenChest(*self);
            }
        });
        chest->object().AddComponent<ButtonSound>();
        const UiRect icon{x + 0.05f, y + 0.01f, 0.12f, 0.08f};
        // The coin and the chest share one rect, and the coin starts disabled so that just the
        // chest shows. SetEnabled turns off the image component and leaves its object active.
        // ChestHandler is not handed these children through a field, so check how it finds them
        // before changing their names or order.
        MakeIcon(world, &chest->object(), "coin icon", "coin", icon, kCoin)->SetEnabled(false);
        MakeIcon(world, &chest->object(), "Chest icon", "chest", icon, {0.55f, 0.33f, 0.14f, 1});
        MakeImage(world, &chest->object(), "Chest selection", {x, y, 0.22f, 0.13f}, {1, 1, 1, 0.25f})
            ->SetEnabled(false);
        MakeText(world, &chest->object(), "prizeTxt", "", {x, y + 0.09f, 0.22f, 0.04f}, 20);
    }
    chests->chestGrid = grid;
    // Stores the text's object, not the text, so the whole prompt can be hidden.
    chests->toHide =
        &MakeText(world, page, "TapPrompt", "Tap a chest to open it!", {0.25f, 0.17f, 0.5f, 0.04f})->object();
    // The keys run from x 0.36 to 0.64, centred on the screen, and are stored from left to right.
    for (int i = 0; i < 3; ++i) {
        engine::Image* key = MakeImage(world, page, "Key" + std::to_string(i),
                                       {0.36f + 0.1f * static_cast<float>(i), 0.7f, 0.08f, 0.06f}, kCoin);
        key->sprite = "key";
        chests->keys.emplace_back(key);
    }
    chests->rewardTxt = MakeText(world, page, "rewardTxt", "", {0.4f, 0.77f, 0.2f, 0.05f});
    engine::Button* video =
        MakeButton(world, page, "WatchVideoForKeysButton", "3 NEW KEYS (VIDEO)", {0.1f, 0.84f, 0.4f, 0.07f},
                   Bind(chests, &ChestHandler::WatchVideoToGetKeys));
    video->icon = "video";
    // This button and the back button start inactive, so neither can be pressed until its object,
    // stored in ChestHandler, is activated.
    video->object().SetActive(false);
    chests->watchVideoForKeys = &video->object();
    engine::Ref<ChestHandler> owner(chests);
    engine::Ref<UiHandler> handler(&ui);
    // ShowLC runs first, then the complete page is shown. The tests are separate, so the page
    // still appears if the ChestHandler is gone.
    engine::Button* back =
        MakeButton(world, page, "ChestBackButton", "BACK", {0.55f, 0.84f, 0.35f, 0.07f}, [owner, handler] {
            if (owner) {
                owner->ShowLC();
            }
            if (handler) {
                ShowPage(handler->Lcomplete_Page, true);
            }
        });
    back->icon = "back";
    back->object().SetActive(false);
    chests->backBtn = &back->object();
    chests->effect = ChestEffect();
    chests->coinRef = MakeCoinTemplate(world, page);
    chests->destinatioPoint = MakeCoinTarget(world, page);
    return page;
}

// The nine pictures lie on one rect and are stored in look order, so fishes[i] shows look i. The
// panel's red rises by 0.08 for each picture, from 0.25 to 0.89, which gives each its own shade.
SceneObject* BuildUnlock(World& world) {
    SceneObject* page = MakePage(world, "Upgradeunlock_Page", "NEW UPGRADE AVAILABLE", false);
    auto* unlock = page->AddComponent<upgradeunlockui>();
    for (int i = 0; i < 9; ++i) {
        SceneObject* picture =
            MakePanel(world, page, "Picture" + std::to_string(i), {0.3f, 0.25f, 0.4f, 0.3f},
                      {0.25f + 0.08f * static_cast<float>(i), 0.4f, 0.6f, 1});
        MakeFigure(world, picture, i, {0.44f, 0.26f, 0.12f, 0.2f});
        MakeText(world, picture, "PictureText", UpgradeLooks()[static_cast<std::size_t>(i)].name,
                 {0.35f, 0.46f, 0.3f, 0.08f});
        unlock->fishes.emplace_back(picture);
    }
    WithIcon(MakeButton(world, page, "FreeClaimButton", "+1000 COINS (VIDEO)", {0.25f, 0.62f, 0.5f, 0.08f},
                        Bind(unlock, &upgradeunlockui::Freeclaim)),
             "video");
    MakeButton(world, page, "ClaimCloseButton", "CLOSE", {0.25f, 0.74f, 0.5f, 0.08f},
               Bind(unlock, &upgradeunlockui::closeclaimpage));
    return page;
}

}  // namespace

void BuildGamePlayPages(World& world, UiHandler& ui, SceneObject& ingame) {
    BuildInGame(world, ingame);
    ui.Settings_Page = BuildSettings(world);
    ui.Lcomplete_Page = BuildComplete(world, ui);
    ui.Lfail_Page = BuildFail(world);
    ui.Upgrade_Page = BuildUpgrades(world);
    ui.Chest_Page = BuildChests(world, ui);
    ui.Upgradeunlock_Page = BuildUnlock(world);
    // A bare page: it has a title but no component or buttons of its own.
    ui.LSkip_Page = MakePage(world, "LSkip_Page", "SKIPPING LEVEL", false);
    // The in-game page lies over the level without dimming it; the pages that cover the level dim
    // it enough that their widgets read at once.
    if (auto* backdrop = ingame.GetComponent<engine::Image>()) {
        backdrop->color.a = 0;
    }
    // Runs after all seven fields are set, since it works on the pages they hold. It takes
    // pointers to the Refs, so the fields themselves are used without copies. A page added to the
    // UiHandler later needs an entry here to get the same dimming.
    for (engine::Ref<SceneObject>* page :
         {&ui.Settings_Page, &ui.Lcomplete_Page, &ui.Lfail_Page, &ui.Upgrade_Page, &ui.Chest_Page,
          &ui.Upgradeunlock_Page, &ui.LSkip_Page}) {
        page->With([](SceneObject& p) {
            if (auto* backdrop = p.GetComponent<engine::Image>()) {
                backdrop->color.a = 0.6f;
            }
        });
    }
}

}  // namespace content
