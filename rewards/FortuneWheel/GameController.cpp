/*
 * Runs a prize wheel whose table and draws come from wheelserver. OnFrame reads the table and
 * ApplyTable puts it into PiecesOfWheel, which the piece objects, the popup and the claim all
 * read. TurnWheel asks for a draw, TurnWheelTo works out the end angle and Spin eases the disc
 * there; the resting angle is then turned back into a piece index for RewardPopup and ClaimReward.
 * The flags drawing and isStarted keep a second turn out while one is under way, and startAngle
 * carries the resting angle into the next spin.
 */
#include "rewards/FortuneWheel/GameController.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Settings.h"
#include "platform/ads/AdClient.h"
#include "rewards/BalanceCredit.h"
#include "rewards/FortuneWheel/PieceObject.h"
#include "rewards/Toast.h"
#include "screens/HomeScreen.h"

namespace FortuneWheel {

GameController::GameController() {
    adUnitId = world().services().Get<platform::Settings>().rewardedAdUnitId;
    // The load-failure handler schedules the retry by this same string, so the two must stay
    // equal.
    RegisterInvokable("LoadRewardedAd", &GameController::LoadRewardedAd);
}

void GameController::OnCreate() {
    // The first controller keeps the slot while it lives. The slot has to be filled before
    // CreateWheel, because PieceObject::SetValues finds its data through it.
    if (!instance) {
        instance = this;
    }
    turnCostText.With([&](engine::Text& t) { t.SetText(std::to_string(turnCost)); });
    CreateWheel();
}

void GameController::OnFirstFrame() {
    if (platform::ads::AdClient* ads = world().services().Find<platform::ads::AdClient>()) {
        ads->SetSdkKey(world().services().Get<platform::Settings>().adSdkKey);
        ads->LoadRewardedAd(adUnitId);
    }
}

void GameController::OnFrame() {
    // The table is read once signed in; an attempt that got no table is tried again a while later.
    constexpr double kRetrySeconds = 5;
    const double now = world().time().unscaledTime;
    // This runs every frame, so readingTable_ is needed to keep one request from becoming one per
    // frame.
    if (tableRead || readingTable_ || now < nextTableRead_ || !wheelserver::Available(*this)) {
        return;
    }
    readingTable_ = true;
    engine::Ref<GameController> self(this);
    wheelserver::ReadTable(this, [self, now](std::optional<wheelserver::Table> table) {
        if (!self) {
            return;
        }
        self->readingTable_ = false;
        if (table) {
            self->ApplyTable(*table);
        } else {
            // The captured time is when the request was sent, not when it failed: sent at 20 and
            // failed at 22, it is repeated from 25 on; failed at 27, it is repeated on the next
            // frame that finds the server available.
            self->nextTableRead_ = now + kRetrySeconds;
        }
    });
}

namespace {

// The comparison is exact, including case. An unknown name becomes None, which ClaimReward logs
// without crediting anything.
GameController::RewardEnum CategoryNamed(const std::string& name) {
    using R = GameController::RewardEnum;
    static const std::pair<const char*, R> kNames[] = {
        {"Gold", R::Gold}, {"Life", R::Life}, {"Energy", R::Energy}, {"Gem1", R::Gem1},
        {"Gem2", R::Gem2}, {"Gem3", R::Gem3}, {"Gem4", R::Gem4},     {"Money", R::Money}};
    for (const auto& [n, category] : kNames) {
        if (name == n) {
            return category;
        }
    }
    return R::None;
}

}  // namespace

void GameController::ApplyTable(const wheelserver::Table& table) {
    // The looks are searched in a copy because the loop overwrites the entries in place: if the
    // server lists Money first, writing piece 0 could destroy a look that a later piece still
    // needs.
    const std::vector<PieceFeatures> scene = PiecesOfWheel;
    PiecesOfWheel.resize(table.pieces.size());
    for (std::size_t i = 0; i < table.pieces.size(); ++i) {
        PieceFeatures& piece = PiecesOfWheel[i];
        const RewardEnum category = CategoryNamed(table.pieces[i].category);
        // The first scene piece of the category gives the look. With no match the piece keeps the
        // look already at its index, or the defaults if the list has just grown.
        for (const PieceFeatures& look : scene) {
            if (look.rewardCategory == category) {
                piece = look;
                break;
            }
        }
        // Set after the copy above, which also brought along the scene's own amount and chance.
        piece.rewardCategory = category;
        piece.rewardAmount = table.pieces[i].amount;
        piece.rewardChance = table.pieces[i].chance;
    }
    controlResultReward = table.weighted;
    tableRead = true;
    RefreshPieces();
}

// Updates the piece objects that exist and creates or removes none. Each keeps its index, and
// SetValues ignores one that lies past the end of a shorter table.
void GameController::RefreshPieces() {
    if (engine::SceneObject* parent = wheelParent.get()) {
        for (engine::SceneObject* child : parent->children()) {
            if (PieceObject* p = child->GetComponent<PieceObject>()) {
                p->SetValues(p->index);
            }
        }
    }
}

void GameController::CreateWheel() {
    engine::SceneObject* parent = wheelParent.get();
    if (!parent || !pieceTemplate) {
        return;
    }
    for (std::size_t i = 0; i < PiecesOfWheel.size(); ++i) {
        engine::SceneObject* piece = world().Instantiate(pieceTemplate, {}, engine::Quat::Identity(), parent);
        piece->SetName("Piece " + std::to_string(i + 1));
        piece->transform().SetLocalPosition({});
        // Eight pieces at 45 degrees fill the circle: piece 0 stands at 0, piece 2 at 90 and piece
        // 7 at 315.
        piece->transform().Rotate(engine::Vec3::Forward(), 45.0f * static_cast<float>(i), true);
        if (PieceObject* p = piece->GetComponent<PieceObject>()) {
            p->SetValues(static_cast<int32_t>(i));
        }
    }
}

// A change of 0 gives a quadratic curve that starts fast and slows down; other values give a curve
// that is slow at both ends. Halfway through, at t = 0.5, the first has covered 0.75 of the way
// and the second 0.5. The clamp keeps rounding from carrying the disc past its end angle.
float GameController::Ease(float t, int32_t change) {
    const float eased = change != 0 ? t * t * t * (t * (6 * t - 15) + 10) : 1 - (1 - t) * (1 - t);
    return std::clamp(eased, 0.0f, 1.0f);
}

// The index must be 0 to 7, as the array access is not checked. Piece 2 after 5 turns gives -180 -
// 1800 = -1980; the whole turns drop out again when Spin takes the remainder by 360.
float GameController::FinalAngleFor(int32_t index, int32_t turns) {
    return sectorsAngles[static_cast<std::size_t>(index)] - 360.0f * static_cast<float>(turns);
}

// The inverse of sectorsAngles, so a change to one needs the same change in the other. Only exact
// values match: -91 gives -1. Piece 6 also needs the label 0, because the remainder of its end
// angle by 360 is zero and not -360.
int32_t GameController::PieceForAngle(int32_t a) {
    switch (a) {
        case -90:
            return 0;
        case -135:
            return 1;
        case -180:
            return 2;
        case -225:
            return 3;
        case -270:
            return 4;
        case -315:
            return 5;
        case -360:
        case 0:
            return 6;
        case -45:
            return 7;
        default:
            return -1;
    }
}

void GameController::TurnWheel() {
    if (drawing || isStarted) {
        return;
    }
    turnButton.With([](engine::Button& b) { b.interactable = false; });
    // Holds a plain this, so the server callback has to test self before it may call this. It
    // enables the button again but leaves drawing alone, which is why the callback clears that
    // flag first.
    auto refused = [this](const std::string& reason) {
        engine::Log::Warning("the wheel was not turned: " + reason);
        Toast::Instance.With(
            [&](Toast& t) { t.ShowAndroidToastMessage("The wheel cannot turn: " + reason, 1); });
        turnButton.With([](engine::Button& b) { b.interactable = true; });
    };
    if (!wheelserver::Available(*this)) {
        refused("the server is not reachable");
        return;
    }
    // Covers the wait for the server's answer; isStarted takes over once the disc moves.
    drawing = true;
    engine::Ref<GameController> self(this);
    wheelserver::Spin(this,
                      [self, refused](std::optional<wheelserver::Draw> draw, const std::string& reason) {
                          if (!self) {
                              return;
                          }
                          self->drawing = false;
                          if (!draw || draw->index >= static_cast<int32_t>(self->PiecesOfWheel.size())) {
                              refused(draw ? "the server drew a piece this wheel does not have" : reason);
                              return;
                          }
                          // The table changed on the server since it was read: the drawn piece is shown as it
                          // pays.
                          PieceFeatures& shown = self->PiecesOfWheel[static_cast<std::size_t>(draw->index)];
                          const RewardEnum category = CategoryNamed(draw->piece.category);
                          if (shown.rewardCategory != category || shown.rewardAmount != draw->piece.amount) {
                              // Only the category and amount of the drawn piece are corrected
                              // here. The chances and the other pieces wait for the table that
                              // OnFrame then requests.
                              shown.rewardCategory = category;
                              shown.rewardAmount = draw->piece.amount;
                              self->tableRead = false;  // read the whole table again
                              // Besides repainting, this puts the new category's icon into the
                              // piece entry, if categoryIcons lists one, and the popup reads it
                              // from there after the spin.
                              self->RefreshPieces();
                          }
                          self->drawnIndex = draw->index;
                          self->TurnWheelTo(draw->index);
                      });
}

void GameController::TurnWheelTo(int32_t index) {
    turnButton.With([](engine::Button& b) { b.interactable = false; });
    engine::Random& random = world().random();
    randomChange = random.Range(0, 3);
    // The last spin left this at its maximum; without the reset the disc would jump straight to
    // its end angle.
    currentLerpRotationTime = 0;
    // Piece 6 is the one that belongs to angle 0, where the disc rests before its first spin, so
    // the header begins with its prize.
    if (firstSpin && PiecesOfWheel.size() > 6) {
        const PieceFeatures& p = PiecesOfWheel[6];
        rewardImageHeader.With([&](engine::Image& i) {
            i.sprite = p.rewardIcon;
            i.object().SetActive(true);
        });
        rewardTextHeader.With([&](engine::Text& t) {
            t.SetText(std::to_string(p.rewardAmount));
            t.object().SetActive(true);
        });
        firstSpin = false;
    }
    const int32_t turns = random.Range(5, 8);
    // The end angle is counted from zero and not from where the disc rests. From -90 to piece 2
    // with 5 turns, the disc goes to -1980 and so travels 1890 degrees, five and a quarter turns.
    finalAngle = FinalAngleFor(index, turns);
    // Must be set before the routine starts, since the loop in Spin tests it first.
    isStarted = true;
    StartRoutine(Spin());
}

int32_t GameController::GetRewardIndex() {
    return RewardIndexFor(world().random().Range(0, 100));
}

// Picks the first piece whose chance is at least r, so the chances work as rising thresholds and
// not as separate shares. With 20, 50 and 100, a draw of 35 gives index 1. If no chance reaches r,
// the index from the earlier call is returned again.
int32_t GameController::RewardIndexFor(int32_t r) {
    for (std::size_t i = 0; i < PiecesOfWheel.size(); ++i) {
        // rewardSelected holds the first match against later ones that also qualify; it is cleared
        // after the loop so that the next call can choose anew.
        if (!rewardSelected && PiecesOfWheel[i].rewardChance >= r) {
            selectedRewardIndex = static_cast<int32_t>(i);
            rewardSelected = true;
        }
    }
    rewardSelected = false;
    return selectedRewardIndex;
}

void GameController::SetWheelAngle(float degrees) {
    wheelAngle = degrees;
    wheelParent.With([&](engine::SceneObject& w) { w.transform().SetLocalEulerAngles({0, 0, degrees}); });
}

// Advances by the fixed physics step once per physics step, so the length of the spin does not
// depend on the frame rate.
engine::Routine GameController::Spin() {
    while (isStarted) {
        const float t = currentLerpRotationTime / maxLerpRotationTime;
        SetWheelAngle(startAngle + (finalAngle - startAngle) * Ease(t, randomChange));
        currentLerpRotationTime += world().time().fixedDeltaTime;
        if (currentLerpRotationTime > maxLerpRotationTime) {
            currentLerpRotationTime = maxLerpRotationTime;
            isStarted = false;
            // The remainder keeps the sign of finalAngle: piece 1 after 6 turns ends at -2295,
            // which leaves -135 and so piece 1 again. It is taken from finalAngle and not from the
            // angle last drawn, so small timing errors cannot change the prize. GiveAwardByAngle
            // reads it, and the next spin starts from it.
            startAngle = std::fmod(finalAngle, 360.0f);
            GiveAwardByAngle();
        }
        co_await engine::NextPhysicsStep();
    }
}

void GameController::GiveAwardByAngle() {
    const auto a = static_cast<int32_t>(startAngle);  // truncated toward zero
    const int32_t piece = PieceForAngle(a);
    // The second test matters when the table holds fewer pieces than the eight angles.
    if (piece < 0 || piece >= static_cast<int32_t>(PiecesOfWheel.size())) {
        engine::Log::Info("There is no reward for this angle, please check angles");
        return;
    }
    // ClaimReward pays from this index, so it is set before the popup can open.
    rewardIndex = piece;
    StartRoutine(RewardPopup(piece));
}

engine::Routine GameController::RewardPopup(int32_t piece) {
    co_await engine::WaitSeconds(0.1f);
    // Taken after the wait, because ApplyTable may resize the list in the meantime and leave an
    // earlier reference dangling.
    const PieceFeatures& p = PiecesOfWheel[static_cast<std::size_t>(piece)];
    rewardImagePopup.With([&](engine::Image& i) { i.sprite = p.rewardIcon; });
    rewardTextPopup.With([&](engine::Text& t) { t.SetText(std::to_string(p.rewardAmount)); });
    // With nothing to win no popup opens, so there is no claim to enable the button again and it
    // is done here. Otherwise the button stays off until ClaimReward or ClosePanel.
    if (p.rewardAmount <= 0) {
        rewardMultiplier = 1;
        turnButton.With([](engine::Button& b) { b.interactable = true; });
        co_return;
    }
    popupPanel.With([](engine::SceneObject& o) { o.SetActive(true); });
}

void GameController::ClaimReward() {
    // A table read since the spin may have become shorter; at() then throws instead of reading
    // past the end.
    const PieceFeatures& p = PiecesOfWheel.at(static_cast<std::size_t>(rewardIndex));
    confetiEffect.With([&](engine::ParticleSystem& c) { c.Play(); });
    popupPanel.With([](engine::SceneObject& o) { o.SetActive(false); });
    switch (p.rewardCategory) {
        case RewardEnum::Money: {
            // Copied because p refers into PiecesOfWheel, which may be rebuilt before the server
            // answers.
            const int32_t amount = p.rewardAmount;
            engine::Ref<GameController> self(this);
            CreditBalance(this, "BTC", amount, "Spinner",
                          [self, amount](bool credited, const std::string& data) {
                              if (!self) {
                                  return;
                              }
                              self->lastCreditedAmount = amount;
                              self->lastCreditOk = credited;
                              // Counts refusals and failed calls too; lastCreditOk tells which
                              // kind the latest one was.
                              self->creditsAnswered++;
                              if (!credited) {
                                  // The server decides the prize; tell the player it was not paid.
                                  engine::Log::Warning("wheel prize of " + std::to_string(amount) +
                                                       " sats not credited: " + data);
                                  Toast::Instance.With([&](Toast& t) {
                                      t.ShowAndroidToastMessage("Your prize was not credited: " + data, 1);
                                  });
                              }
                          });
            break;
        }
        case RewardEnum::None:
            engine::Log::Info("There is no reward for this angle, please check angles");
            break;
        default:
            break;  // shown, not credited
    }
    rewardMultiplier = 1;
    turnButton.With([](engine::Button& b) { b.interactable = true; });
}

void GameController::CallRewardedAd() {
    platform::ads::AdClient* ads = world().services().Find<platform::ads::AdClient>();
    // With no ad ready the popup stays open, so the prize can still be claimed without one.
    if (!ads || !ads->IsRewardedAdReady(adUnitId)) {
        return;
    }
    HomeScreen::instance.With([](HomeScreen& h) { h.ShowRewardedAd(); });
    DoubleReward();
}

void GameController::DoubleReward() {
    rewardMultiplier = 1;
    engine::Log::Info("Rewards multiplier setted as " + std::to_string(rewardMultiplier));
    ClaimReward();
}

void GameController::ClosePanel() {
    rewardMultiplier = 1;
    turnButton.With([](engine::Button& b) { b.interactable = true; });
    WheelPanel.With([](engine::SceneObject& o) { o.world().Destroy(&o); });
}

void GameController::CallRewardedAdCost() {
    engine::Log::Info("CallRewardedAdCost: the turn costs nothing");
}

void GameController::ClaimTurnCost() {
    engine::Log::Info("ClaimTurnCost");
    CallRewardedAdCost();
}

// The handlers are added before the first load is requested, so its result finds them in place.
// Call this once, as a second call would add them all again.
void GameController::InitializeRewardedAds() {
    platform::ads::AdClient* ads = world().services().Find<platform::ads::AdClient>();
    if (!ads) {
        return;
    }
    platform::ads::AdUnitEvents& events = ads->rewarded;
    engine::Ref<GameController> self(this);
    // The events carry an ad unit name, so each handler acts only on this wheel's unit. The Ref in
    // self makes a handler that outlives the wheel do nothing.
    auto mine = [self](const std::string& unit) { return self && unit == self->adUnitId; };
    events.loaded.Add([self, mine](const std::string& unit, const platform::ads::AdInfo&) {
        if (mine(unit)) {
            self->retryAttempt = 0;
        }
    });
    events.loadFailed.Add([self, mine](const std::string& unit, const platform::ads::ErrorInfo&) {
        if (mine(unit)) {
            self->retryAttempt++;
            // The wait doubles with each failure in a row: 2 seconds after the first, 4 after the
            // second, and 64 from the sixth on. A successful load starts the count again.
            const double delay = std::pow(2.0, std::min(6, self->retryAttempt));
            self->Invoke("LoadRewardedAd", static_cast<float>(delay));
        }
    });
    events.displayFailed.Add(
        [self, mine](const std::string& unit, const platform::ads::ErrorInfo&, const platform::ads::AdInfo&) {
            if (mine(unit)) {
                self->LoadRewardedAd();
            }
        });
    // A closed ad has been used up, so the next one is requested right away to be ready for a
    // later prize.
    events.hidden.Add([self, mine](const std::string& unit, const platform::ads::AdInfo&) {
        if (mine(unit)) {
            self->LoadRewardedAd();
        }
    });
    events.receivedReward.Add(
        [self, mine](const std::string& unit, const platform::ads::AdReward&, const platform::ads::AdInfo&) {
            if (mine(unit)) {
                self->DoubleReward();
            }
        });
    events.clicked.Add(
        [](const std::string&, const platform::ads::AdInfo&) { engine::Log::Info("wheel ad clicked"); });
    events.revenuePaid.Add(
        [](const std::string&, const platform::ads::AdInfo&) { engine::Log::Info("wheel ad revenue paid"); });
    LoadRewardedAd();
}

void GameController::LoadRewardedAd() {
    if (platform::ads::AdClient* ads = world().services().Find<platform::ads::AdClient>()) {
        ads->LoadRewardedAd(adUnitId);
    }
}

}  // namespace FortuneWheel
