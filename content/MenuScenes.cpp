/*
 * Assembles the start scene and the main menu in code. The start scene sets up the loading page,
 * the ads facade with its two prompts, and the HomeScreen and XMLMenu objects. The main menu is
 * laid down from back to front: backdrop, columns, coins and play button, the online menu, then
 * the loading cover and the messages. The work after that is done by the attached components,
 * which reach their widgets through the fields filled in here.
 */
#include "content/MenuScenes.h"

#include "content/Bind.h"
#include "content/OnlineMenu.h"
#include "content/SoundRig.h"
#include "content/UiBuilder.h"
#include "core/CoinsStatus.h"
#include "engine/Modal.h"
#include "engine/World.h"
#include "platform/Settings.h"
#include "rewards/ImageFillController.h"
#include "rewards/NotificationManager.h"
#include "rewards/Toast.h"
#include "rewards/ToastUI.h"
#include "rewards/ToastUIController.h"
#include "screens/AdManager.h"
#include "screens/HomeScreen.h"
#include "screens/LoadingAnim.h"
#include "screens/RatePopHandler.h"
#include "screens/XMLMenu.h"

namespace content {

namespace {

using engine::SceneObject;
using engine::World;

constexpr engine::Color kPanel{0.1f, 0.12f, 0.2f, 0.95f};

// The small house-ad panel of the level-complete page; one of its buttons shows at a time.
void BuildMiniPanel(World& world, AdManager& ads, SceneObject& root) {
    // A child of the ads object rather than of a page, so it lives as long as that object does.
    SceneObject* panel = MakePanel(world, &root, "Miniad", {0.72f, 0.6f, 0.26f, 0.2f}, kPanel);
    MakeText(world, panel, "MiniadTitle", "BONUS", {0.74f, 0.61f, 0.16f, 0.04f}, 20);
    const engine::UiRect slot{0.74f, 0.68f, 0.22f, 0.08f};
    // The amount in the label is fixed text and does not follow kRewardCoins, which is what the
    // click asks for. The third button makes the same request under another label.
    ads.MiniadButton1 = &MakeButton(world, panel, "MiniadButton1", "+1000 (VIDEO)", slot, [] {
                             HomeScreen::RequestRewarded(HomeScreen::kRewardCoins);
                         })->object();
    ads.MiniadButton2 =
        &MakeButton(world, panel, "MiniadButton2", "RATE US", slot, Bind(&ads, &AdManager::RateUS))->object();
    ads.MiniadButton3 = &MakeButton(world, panel, "MiniadButton3", "MORE COINS", slot, [] {
                             HomeScreen::RequestRewarded(HomeScreen::kRewardCoins);
                         })->object();
    engine::Ref<SceneObject> self(panel);
    // Closing only hides the panel. The facade keeps its pointer to it and can show it again.
    MakeButton(world, panel, "MiniadClose", "X", {0.92f, 0.61f, 0.05f, 0.05f}, [self] {
        if (self) {
            self->SetActive(false);
        }
    });
    ads.Miniad = panel;
}

// The rate prompt lives with the ads facade, which holds it across scene loads.
void BuildRatePrompt(World& world, AdManager& ads, SceneObject& root) {
    SceneObject* prompt = MakeModal(world, "Ratepopup", false, 0, &root);
    prompt->SetActive(true);
    auto* rate = prompt->AddComponent<RatePopHandler>();
    SceneObject* popUp = MakePanel(world, prompt, "PopUp", {0.15f, 0.25f, 0.7f, 0.45f}, kPanel);
    rate->PopUp = popUp;
    rate->Desc = MakeText(world, popUp, "Desc", "", {0.2f, 0.28f, 0.6f, 0.08f}, 26);
    for (int i = 0; i < 5; ++i) {
        // Five cells of width 0.1 at a step of 0.115: the first starts at 0.22 and the last at
        // 0.68, ending at 0.78 inside the popup's right edge at 0.85.
        const engine::UiRect cell{0.22f + 0.115f * static_cast<float>(i), 0.4f, 0.1f, 0.08f};
        // StarClick receives 1 to 5 while FillStars is indexed from 0, so star n belongs to
        // FillStars[n - 1]. The filled star is made after its button in the same cell and so
        // covers it when shown.
        MakeButton(world, popUp, "Star" + std::to_string(i + 1), "*", cell,
                   Bind(rate, &RatePopHandler::StarClick, i + 1));
        engine::Image* fill =
            MakeImage(world, popUp, "FillStar" + std::to_string(i + 1), cell, engine::Color::Yellow());
        fill->sprite = "star";
        rate->FillStars.emplace_back(&fill->object());
    }
    // Shares its rectangle with the thank-you button below, so only one of the two should be
    // showing at a time.
    rate->RateBtn = &MakeButton(world, popUp, "RateBtn", "RATE ON THE STORE", {0.3f, 0.52f, 0.4f, 0.07f},
                                Bind(rate, &RatePopHandler::RateClick))
                         ->object();
    rate->ThankYouBtn = &MakeButton(world, popUp, "ThankYouBtn", "THANK YOU", {0.3f, 0.52f, 0.4f, 0.07f},
                                    Bind(rate, &RatePopHandler::ThankYouClick))
                             ->object();
    MakeButton(world, popUp, "RateLaterButton", "LATER", {0.35f, 0.61f, 0.3f, 0.06f},
               Bind(rate, &RatePopHandler::Close));
    ads.Ratepopup = prompt;
}

}  // namespace

// Builds the first scene. The platform settings must already be registered as a service, because
// the package name is read from them here.
void BuildStart(World& world) {
    SceneObject* loading = MakePage(world, "LoadingCanvas", "PEBBLE LEGION", true);
    MakeText(world, loading, "LoadingText", "Loading...", {0.4f, 0.5f, 0.2f, 0.06f})
        ->object()
        .AddComponent<LoadingAnim>();

    SceneObject* root = world.CreateObject("AdManager");
    auto* ads = root->AddComponent<AdManager>();
    ads->PackageName = world.services().Get<platform::Settings>().packageName;
    ads->Loadingpopup = loading;
    ads->Ratelvlnum = 3;
    ads->Ratetext = "Enjoying Pebble Legion? Tap a star to rate it!";
    ads->miniadnum = "1";
    BuildMiniPanel(world, *ads, *root);
    BuildRatePrompt(world, *ads, *root);

    world.CreateObject("HomeScreen")->AddComponent<HomeScreen>();
    world.CreateObject("XMLMenu")->AddComponent<XMLMenu>();
}

// Positions are mostly written as pixels of a 1280 by 720 design divided by its size. The play
// button, for example, starts at 448 and is 384 wide, so its middle is at 640, half of 1280.
void BuildMainMenu(World& world) {
    MakeSoundManager(world);
    // The name is part of the contract: the no-connection strip of the rewards panels finds its
    // parent by looking for "MainMenu".
    SceneObject* menu = MakePage(world, "MainMenu", "", true);
    engine::Image* backdrop = menu->GetComponent<engine::Image>();
    backdrop->sprite = "backdrop";
    backdrop->color = engine::Color::White();
    // The columns keep their shape and the spaces between them: on a window wider than the design
    // they stay together in its middle, over the backdrop, rather than drifting to its edges.
    SceneObject* leftColumn = MakeGroup(world, menu, "MenuLeft", 0.5f, 0.5f);
    SceneObject* middleColumn = MakeGroup(world, menu, "MenuMiddle", 0.5f, 0.5f);
    MakeImage(world, leftColumn, "Logo", {24.0f / 1280, 88.0f / 720, 400.0f / 1280, 192.0f / 720},
              engine::Color::White())
        ->sprite = "logo";
    // The coins the levels pay, with their icon, at the header's right end, over the right column.
    SceneObject* coinBox = MakeGroup(world, menu, "CoinsBox", 0.5f, 0);
    MakeImage(world, coinBox, "CoinsIcon", {1100.0f / 1280, 20.0f / 720, 32.0f / 1280, 32.0f / 720},
              {1, 0.878f, 0.4f, 1})
        ->sprite = "coin";
    engine::Text* coins = MakeText(world, coinBox, "Coins", "+0",
                                   {1136.0f / 1280, 16.0f / 720, 120.0f / 1280, 40.0f / 720}, 24);
    coins->color = {1, 0.878f, 0.4f, 1};
    coins->countUp = true;
    coins->object().AddComponent<CoinsStatus>()->txt = coins;
    MakeButton(world, middleColumn, "PlayButton", "PLAY",
               {448.0f / 1280, 560.0f / 720, 384.0f / 1280, 88.0f / 720},
               [&world] { world.LoadScene("GamePlay"); })
        ->icon = "play";
    BuildOnlineMenu(world);

    // The loading bar covers the menu once per showing; when full it asks for the app-open ad.
    SceneObject* loadingPage = MakeModal(world, "LoadingBarPage");
    loadingPage->GetComponent<engine::Image>()->color = {0.08f, 0.1f, 0.16f, 1};
    MakeImage(world, loadingPage, "LoadingLogo", {0.3f, 0.25f, 0.4f, 0.27f}, engine::Color::White())->sprite =
        "logo";
    MakeText(world, loadingPage, "LoadingBarTitle", "LOADING", {0.3f, 0.66f, 0.4f, 0.06f}, 24);
    // Switched on explicitly, so the menu starts out behind the loading cover.
    loadingPage->SetActive(true);
    auto* slider = world.CreateObject("LoadingBar", loadingPage)->AddComponent<engine::Slider>();
    slider->rect = {0.2f, 0.6f, 0.6f, 0.04f};
    // The slider only displays progress; the player cannot drag it.
    slider->interactable = false;
    auto* fill = loadingPage->AddComponent<ImageFillController>();
    fill->fillSlider = slider;
    fill->AfterLoading.Add(Bind(fill, &ImageFillController::ShowBanner));

    auto* notifications = world.CreateObject("NotificationManager")->AddComponent<NotificationManager>();
    notifications->_gameName = "Pebble Legion";
    notifications->_notifications = {{"Your squad is waiting: come back for the next level!", 24},
                                     {"Your chests are ready: open them for coins!", 48}};

    SceneObject* messages = world.CreateObject("Toast");
    auto* controller = messages->AddComponent<ToastUIController>();
    // Makes one message box and lays its parts out relative to the given rectangle. For the strip
    // at 0.1, 0.85 with size 0.8 by 0.12, the OK button lands at 0.78, 0.9 and leaves a margin of
    // 0.02 to the right and bottom edges. OK hides the box, so it can be used again.
    auto makeMessage = [&](const std::string& name, engine::UiRect rect) {
        SceneObject* box = MakePanel(world, messages, name, rect, kSurface, false);
        box->GetComponent<engine::Image>()->sprite = "panel";
        auto* ui = box->AddComponent<ToastUI>();
        ui->_infoMessage = MakeText(world, box, "InfoMessage", "",
                                    {rect.x + 0.02f, rect.y + 0.02f, rect.width - 0.04f, 0.06f});
        engine::Ref<SceneObject> self(box);
        MakeButton(world, box, "Close", "OK",
                   {rect.x + rect.width - 0.12f, rect.y + rect.height - 0.07f, 0.1f, 0.05f}, [self] {
                       if (self) {
                           self->SetActive(false);
                       }
                   });
        return ui;
    };
    controller->toastUI = makeMessage("ToastStrip", {0.1f, 0.85f, 0.8f, 0.12f});
    Anchor(controller->toastUI->object(), 0.5f, 1);
    controller->PopUpUI = makeMessage("PopUpMessage", {0.2f, 0.3f, 0.6f, 0.3f});
    // Only the pop-up is made modal; the strip at the bottom goes without.
    controller->PopUpUI->object().AddComponent<engine::ModalPanel>();
    Anchor(controller->PopUpUI->object(), 0.5f, 0.5f);
    // Added last, once the controller has both of its message boxes.
    messages->AddComponent<Toast>()->ToastUIController = controller;
}

}  // namespace content
