#pragma once
// The game's one client of the game backend: the sign-in and its follow-up calls, the display
// name, points and high score, both balances, tournaments, the sats withdrawal and the menu's
// panel openers. It lives on a surviving object of the main menu and is reached through Instance.

#include <cstdint>
#include <string>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "platform/BackendClient.h"

class ReferralCodeDemo;

class PlayfabGameController : public engine::Component {
  public:
    enum class TournamentType { DAILY = 0, WEEKLY = 1, MONTHLY = 2 };
    using OnUpdateCurrency = std::function<void()>;

    static inline engine::Ref<PlayfabGameController> Instance;
    PEBBLE_CLASS_SLOT(Instance);
    static inline bool EarnSatBool = false;
    PEBBLE_CLASS_SLOT(EarnSatBool);
    static inline engine::Event<> currencyupdate;
    PEBBLE_CLASS_SLOT(currencyupdate);

    bool WannaUseLeaderboard = false;
    platform::CombinedInfoRequest info;
    engine::Ref<engine::InputField> UserNameField;
    engine::Ref<engine::Text> ErrorMsg;
    engine::Ref<engine::SceneObject> NoticeMsg;
    int32_t PerUnit = 10;
    engine::Ref<engine::Slider> FillSlider;
    engine::Ref<engine::Text> FillText;
    engine::Ref<engine::SceneObject> loding_canva;
    engine::Ref<engine::SceneObject> UserNamePanel;
    engine::Ref<engine::SceneObject> SharePanel, LuckyWheelPanel, LeaderboardPanel, EarnSatPanel,
        PlumoInfoPanel;
    engine::Ref<engine::SceneObject> parentPanel, connectionPanel, withdrawPanel, messagePanel;
    engine::Ref<engine::SceneObject> ReferralPanel;
    engine::Ref<engine::SceneObject> ReferPanel, FollowAndWinPanel;
    engine::Ref<engine::Text> UserNoticeText;
    engine::Ref<engine::Text> RedeemSatsTxt;
    std::string titleId;
    int32_t Totalsats = 0;
    engine::Ref<engine::SceneObject> go_leaderboard;
    engine::Ref<engine::Text> lowBalanceText, entryFeeText, entryRewardText, winningPrizeText;
    // The default view's line while the entry is checked, and the retry a failed check offers.
    engine::Ref<engine::Text> enrolmentStatusText;
    engine::Ref<engine::SceneObject> enrolmentRetry;
    TournamentType tournamentType = TournamentType::DAILY;
    float TotalPlumo = 0;
    float amount = 0;
    engine::Ref<engine::Component> withdrawalObject;  // the wallet screen's `mithdraw`
    engine::Ref<engine::Text> errorMessage;
    engine::Ref<engine::InputField> withdrawalAmountInput;
    engine::Ref<engine::Text> dropDownCurrencyText;

    // Text properties over the tournament texts.
    std::string lowBalance() const;
    void set_lowBalance(const std::string& v);
    std::string entryFee() const;
    void set_entryFee(const std::string& v);
    std::string entryRewardFee() const;
    void set_entryRewardFee(const std::string& v);
    std::string winningPrize() const;
    void set_winningPrize(const std::string& v);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;

    // Sign-in and identity.
    void Login();
    void OnLoginSuccess(const platform::LoginResult& result);
    void OnLoginFailure(const platform::BackendError& error);
    void GetPlayerProfile();
    void OnPlayerProfileReceived(const platform::AccountInfo& result);
    void OnGetNameError(const platform::BackendError& error);
    void SetName();
    void SetPlayerDisplayName(const std::string& displayName);
    void OnDisplayNameSet(const platform::AccountInfo& result);
    void OnErrorNameSet(const platform::BackendError& error);

    // Points and high score.
    void GetPoint();
    void OnCloudScriptSuccess(const platform::FunctionResult& result);
    void OnCloudScriptFailure(const platform::BackendError& error);
    void AddPoint(int32_t amount);
    void SubtractPoint(int32_t amount);
    void AddCoinsToGame(int32_t coins);
    void CheckHighScore(int32_t score);
    void PostScoreToLeaderboard(int32_t score);

    // Token and balances.
    void CreatePlumoUser();
    void OnPlumoUserCreatedSuccess(const platform::FunctionResult& result);
    void OnPlumoUserCreatedFail(const platform::BackendError& error);
    void loginVarnexServer();
    void GetPlumo();
    void AddPlumo(int32_t score, const std::string& type, bool isTrounament);
    void WithdrawPlumo(const std::string& email, const std::string& address, float amountInPlumo);
    void GetBalance(const std::string& symbol);
    void UpdateBalance(const std::string& symbol, int32_t score, const std::string& type);
    void AmountValidate();
    void ShowErrorMessage(const std::string& message);
    void DisableErrorMessage();

    // Tournaments.
    void ShowTournament(const std::string& value);
    void EnrolledInTournament();
    void OnEnrolledInTournamentSuccess(const platform::FunctionResult& result);
    void OnEnrolledInTournamentFail(const platform::BackendError& error);
    static constexpr const char* kCheckingEntry = "Checking your entry...";
    static constexpr const char* kEntryNotChecked =
        "Your entry could not be checked. Check your connection and try again.";
    void subtractPlumoForTournament(int32_t amount);
    // "Daily", "PlayerScore", "Monthly", or "" for any other value.
    static std::string BoardOf(TournamentType type);

    // Sats withdrawal.
    void CheckHasDayPassed();
    void OnDayPassedSuccess(const platform::FunctionResult& result);
    void OnDayPassedFailure(const platform::BackendError& error);
    // What the name dialog says when the server refuses a name.
    static std::string NameRefusal(const platform::BackendError& error);
    // Hands what the server says is left of its day to the cash-out lock.
    void TellCashOutLock(const std::string& timeLeft);
    void OpenWithdrawPanel();
    void OnStartReset();
    void OnOpenWithdrawPanel();
    void Withdraw(int32_t amount);
    void WithdrawAll();
    void OnCloudWithdrawScriptSuccess(const platform::FunctionResult& result);
    void PaymentSuccessful();
    void GetsatRedeemed();
    void OpenWalletApponStore();

    // Panel openers of the menu.
    void OpenLuckyWheelPanel();
    void OpenSharePanel();
    void OpenLeaderboardPanel();
    void OpenPlumoInfoPanel();

    // Read by tests and the pilot.
    int32_t satsRedeemedForTest() const { return satsRedeemed; }
    int32_t totalSatoshiRedeemedForTest() const { return totalSatoshiRedeemed; }
    void SetWithdrawCountsForTest(int32_t redeemed, int32_t barCount) {
        satsRedeemed = redeemed;
        totalSatoshiRedeemed = barCount;
    }
    bool signedIn() const { return signedIn_; }
    // The longest wait before the next sign-in attempt after a failure, in seconds.
    static constexpr float kMaxRetrySeconds = 64;

  private:
    // "addPoint" (sign +1) or "subtractPoint" (sign -1) of `value` sats.
    void ChangePoints(const char* function, int32_t value, int sign);
    engine::Ref<ReferralCodeDemo> ReferralCode;
    int32_t totalSatoshiRedeemed = 0;
    int32_t satsRedeemed = 0;
    int32_t satoshiToDetuct = 0;
    const int32_t satsRedeemedValue = 200;

    void RetryLoginLater();
    void OfferEnrolmentRetry();

    bool signedIn_ = false;
    bool loginInFlight_ = false;
    float retryDelay_ = 2;
};
