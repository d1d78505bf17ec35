#pragma once
// The lucky wheel: eight pieces on a disc that spins for five seconds to a piece chosen in
// advance (uniformly, or by per-piece chance thresholds), a popup with the prize, and the claim
// that credits a Money prize as sats on the backend. The turn cost is shown, never charged.
// The server keeps the pieces and draws every spin: the wheel shows the server's table once it has
// read it and spins to the piece the server drew, so what it shows is what it pays.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Effects.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "engine/World.h"
#include "rewards/WheelServer.h"

namespace FortuneWheel {

class GameController : public engine::Component {
  public:
    enum class RewardEnum : int32_t {
        None = 0,
        Gold = 1,
        Life = 2,
        Energy = 3,
        Gem1 = 4,
        Gem2 = 5,
        Gem3 = 6,
        Gem4 = 7,
        Money = 8
    };

    struct PieceFeatures {
        RewardEnum rewardCategory = RewardEnum::None;
        engine::Color backgroundColor = engine::Color::White();
        std::string backgroundSprite;
        std::string rewardIcon;
        int32_t rewardAmount = 0;
        int32_t rewardChance = 0;
        std::string confetiIcon;
    };
    struct CategoryIcons {
        RewardEnum category = RewardEnum::None;
        std::string rewardIcon;
    };

    static inline engine::Ref<GameController> instance;
    PEBBLE_CLASS_SLOT(instance);
    static GameController* ins() { return instance.get(); }

    std::vector<PieceFeatures> PiecesOfWheel;
    engine::Ref<engine::SceneObject> wheelParent;
    engine::Template pieceTemplate;
    std::vector<std::string> CustomBackgrounds;
    std::vector<CategoryIcons> categoryIcons;
    int32_t turnCost = 0;
    bool controlResultReward = false;
    bool useCustomBackgrounds = false;
    engine::Ref<engine::SceneObject> popupPanel;
    engine::Ref<engine::Image> rewardImagePopup;
    engine::Ref<engine::Text> rewardTextPopup;
    engine::Ref<engine::Button> turnButton;
    engine::Ref<engine::Image> rewardImageHeader;
    engine::Ref<engine::Text> rewardTextHeader;
    engine::Ref<engine::Text> turnCostText;
    engine::Ref<engine::ParticleSystem> confetiEffect;
    engine::Ref<engine::SceneObject> WheelPanel;
    std::string adUnitId;
    int32_t retryAttempt = 0;

    static constexpr std::array<float, 8> sectorsAngles = {-90, -135, -180, -225, -270, -315, -360, -45};
    float startAngle = 0;
    float finalAngle = 0;
    float currentLerpRotationTime = 0;
    float maxLerpRotationTime = 5;
    int32_t randomChange = 0;
    int32_t rewardIndex = 0;
    int32_t selectedRewardIndex = 0;
    bool rewardSelected = false;
    int32_t rewardMultiplier = 1;
    bool isStarted = false;
    bool firstSpin = true;
    // The disc's current angle about Z (degrees), as the spin last set it.
    float wheelAngle = 0;
    // Claims whose credit the server answered (for the pilot and the log): amount and result.
    int32_t lastCreditedAmount = 0;
    int32_t creditsAnswered = 0;
    bool lastCreditOk = false;
    // The server's table has been read into PiecesOfWheel; a spin is being drawn; the piece the
    // server drew last (-1 before any).
    bool tableRead = false;
    bool drawing = false;
    int32_t drawnIndex = -1;

    GameController();
    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;

    // Asks the server for a spin and turns the wheel to the piece it drew.
    void TurnWheel();
    // The spin itself, to piece `index` (what TurnWheel does with the server's draw).
    void TurnWheelTo(int32_t index);
    // Takes the server's pieces: amounts, categories and chances from the table, each piece keeping
    // the look the scene gave a piece of its category.
    void ApplyTable(const wheelserver::Table& table);
    void ClaimReward();
    void CallRewardedAd();
    void DoubleReward();
    void ClosePanel();
    void CreateWheel();
    // The weighted choice on this side (the server makes its own for a spin).
    int32_t GetRewardIndex();
    void CallRewardedAdCost();
    void InitializeRewardedAds();

    // The weighted choice for a draw r in [0, 100).
    int32_t RewardIndexFor(int32_t r);
    // The piece whose angle `a` (degrees, truncated) brings under the pointer; -1 for none.
    static int32_t PieceForAngle(int32_t a);
    // The spin's easing of t in [0, 1] for a curve choice.
    static float Ease(float t, int32_t randomChange);
    // The wheel's end angle for piece `index` after `turns` full turns.
    static float FinalAngleFor(int32_t index, int32_t turns);

  private:
    engine::Routine Spin();
    engine::Routine RewardPopup(int32_t piece);
    void GiveAwardByAngle();
    void ClaimTurnCost();
    void SetWheelAngle(float degrees);
    void LoadRewardedAd();
    void RefreshPieces();

    bool readingTable_ = false;
    double nextTableRead_ = 0;
};

}  // namespace FortuneWheel
