/*
 * Signs the player in to the backend, keeps local copies of the sats and Plumo balances, and
 * drives the name, tournament and withdrawal panels from the server's answers. A successful
 * sign-in starts the rest: profile, token user, balances, day check and boards. Server functions
 * go through ServerScripts::Call, whose callbacks update Totalsats, satsRedeemed, TotalPlumo and
 * the stored preferences. A change is usually followed by a fresh read, so that the server's
 * figure replaces the local one. OnOpenWithdrawPanel has to copy satsRedeemed into
 * totalSatoshiRedeemed before Withdraw works out what the day's cap leaves.
 */
#include "online/PlayfabGameController.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/World.h"
#include "online/LeaderboardManager.h"
#include "online/MyLeaderboardManager.h"
#include "online/ReferralCodeDemo.h"
#include "online/RewardsLink.h"
#include "online/ServerScripts.h"
#include "platform/DateTime.h"
#include "platform/Device.h"
#include "platform/DeviceId.h"
#include "platform/JsonReader.h"
#include "platform/Prefs.h"
#include "platform/Settings.h"

namespace {

using platform::BackendError;
using platform::FunctionResult;

// The preferences are used without a null check, so the service is expected to be registered
// before this controller runs; the backend client is looked up with Find and may be absent.
platform::Prefs& Prefs(const engine::World& world) {
    return world.services().Get<platform::Prefs>();
}

// The failure handler of a call whose failure changes nothing on screen: the reason still goes to
// the log, so a dropped answer can be traced.
auto WarnFailed(const char* function) {
    // The lambda captures the pointer, not the characters, so the name must outlive the request.
    // The callers here pass string literals, directly or through ChangePoints.
    return [function](const BackendError& e) {
        engine::Log::Warning(std::string(function) + " failed: " + e.Report());
    };
}

// An empty reference skips the call, so callers need not check whether the panel exists in the
// current scene.
void Show(const engine::Ref<engine::SceneObject>& o, bool active) {
    o.With([active](engine::SceneObject& s) { s.SetActive(active); });
}

void SetText(const engine::Ref<engine::Text>& t, const std::string& text) {
    t.With([&](engine::Text& w) { w.SetText(text); });
}

// A missing widget reads as an empty string, just like a widget with no text; callers cannot tell
// the two apart.
std::string TextOf(const engine::Ref<engine::Text>& t) {
    return t ? t->text : std::string();
}

// A balance from the sign-in reply, which the server keeps in 64 bits; one that does not fit the
// field leaves it unchanged.
void ReadCurrency(const platform::LoginResult& result, const char* code, int32_t& field) {
    auto it = result.virtualCurrency.find(code);
    if (it == result.virtualCurrency.end()) {
        engine::Log::Warning(std::string("The sign-in reply has no \"") + code + "\" balance; 0 is used");
        field = 0;
        return;
    }
    // The comparison is made in 64 bits before the cast: 2147483647 still goes through, 2147483648
    // is refused.
    if (it->second < std::numeric_limits<int32_t>::min() ||
        it->second > std::numeric_limits<int32_t>::max()) {
        engine::Log::Warning(std::string("The sign-in \"") + code + "\" balance " +
                             std::to_string(it->second) + " does not fit; the value is kept");
        return;
    }
    field = static_cast<int32_t>(it->second);
}

// A float truncated toward zero into 32 bits; nullopt (with a warning) when it does not fit.
std::optional<int32_t> Truncated(float value, const char* what) {
    // A double holds both 32-bit limits exactly, which a float cannot. Truncating turns 12.9 into
    // 12 and -12.9 into -12. NaN and infinity must be caught by isfinite, because casting them to
    // an integer is undefined.
    const double d = std::trunc(static_cast<double>(value));
    if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0) {
        engine::Log::Warning(std::string(what) + ": the value does not fit a 32-bit integer; unchanged");
        return std::nullopt;
    }
    return static_cast<int32_t>(d);
}

std::string Fixed2(float v) {
    // The largest float prints 39 digits before the point; with sign, point, two decimals and
    // terminator that is 44 bytes, so 64 are enough.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    return buf;
}

// Callers do the arithmetic in 64 bits and ask here before narrowing. A check after a 32-bit sum
// would come too late, since signed overflow is undefined.
bool Overflows(int64_t v) {
    return v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max();
}

}  // namespace

// ---- text properties ----

std::string PlayfabGameController::lowBalance() const {
    // The widget itself holds the value and no copy is kept: with the widget gone, a getter in
    // this group gives an empty string and a setter drops the write.
    return TextOf(lowBalanceText);
}
void PlayfabGameController::set_lowBalance(const std::string& v) {
    SetText(lowBalanceText, v);
}
std::string PlayfabGameController::entryFee() const {
    return TextOf(entryFeeText);
}
void PlayfabGameController::set_entryFee(const std::string& v) {
    SetText(entryFeeText, v);
}
std::string PlayfabGameController::entryRewardFee() const {
    return TextOf(entryRewardText);
}
void PlayfabGameController::set_entryRewardFee(const std::string& v) {
    SetText(entryRewardText, v);
}
std::string PlayfabGameController::winningPrize() const {
    return TextOf(winningPrizeText);
}
void PlayfabGameController::set_winningPrize(const std::string& v) {
    SetText(winningPrizeText, v);
}

// ---- life ----

void PlayfabGameController::OnCreate() {
    // These three are started by name through Invoke: the second createUser after sign-in, the
    // hiding of an error message and the sign-in retry. Renaming one means changing its Invoke
    // string too.
    RegisterInvokable("loginVarnexServer", &PlayfabGameController::loginVarnexServer);
    RegisterInvokable("DisableErrorMessage", &PlayfabGameController::DisableErrorMessage);
    RegisterInvokable("Login", &PlayfabGameController::Login);
    // The first controller becomes Instance and survives scene loads; a later one finds Instance
    // taken and has its own object destroyed.
    if (!Instance) {
        Instance = this;
        world().DontDestroyOnLoad(&object());
    } else {
        world().Destroy(&object());
    }
    // The flag is raised together with the panel, so a pass that finds it set leaves the panel
    // alone.
    if (!EarnSatBool) {
        Show(EarnSatPanel, true);
        EarnSatBool = true;
    }
}

void PlayfabGameController::OnFirstFrame() {
    // Fetched before Login, because OnLoginSuccess hands the sign-in reply to this component.
    ReferralCode = GetComponent<ReferralCodeDemo>();
    Show(loding_canva, true);
    platform::BackendClient* client = world().services().Find<platform::BackendClient>();
    // An id the client already has wins over the one set on this component. It must be in place
    // before Login sends its request.
    if (client && client->titleId().empty()) {
        client->SetTitleId(titleId);
    }
    Login();
}

// The text is rebuilt from Totalsats on each frame, so code that changes the balance needs no text
// update of its own.
void PlayfabGameController::OnFrame() {
    // The text lives in the menu: in the level scene the handle reads empty and the write is skipped.
    RedeemSatsTxt.With([this](engine::Text& t) { t.SetText(std::to_string(Totalsats) + " sats"); });
}

// ---- sign-in and identity ----

void PlayfabGameController::Login() {
    // Runs at start and again from RetryLoginLater. Without a client it hides the loading canvas
    // and schedules no retry, as there is nothing to sign in to.
    platform::BackendClient* client = world().services().Find<platform::BackendClient>();
    if (!client) {
        engine::Log::Warning("No backend: the game plays offline");
        Show(loding_canva, false);
        return;
    }
    // Stops a second request while one is pending or after one has succeeded. Both reply handlers
    // clear loginInFlight_; success also sets signedIn_.
    if (loginInFlight_ || signedIn_) {
        return;
    }
    // The identifier has to exist before the request is built. Once set, a retry finds it
    // non-empty and signs in under the same id instead of making another.
    if (platform::DeviceUniqueIdentifier().empty()) {
        engine::Log::Warning("No device identifier: this run signs in as a new player");
        platform::SetDeviceUniqueIdentifier(platform::NewDeviceId());
    }
    loginInFlight_ = true;
    client->LoginWithCustomId(
        platform::DeviceUniqueIdentifier(), true, info, this,
        [this](const platform::LoginResult& r) { OnLoginSuccess(r); },
        [this](const BackendError& e) { OnLoginFailure(e); });
}

void PlayfabGameController::OnLoginSuccess(const platform::LoginResult& result) {
    loginInFlight_ = false;
    signedIn_ = true;
    retryDelay_ = 2;
    // The account id is the player's referral code; it stays out of the log like every code.
    engine::Log::Info("Signed in to the backend");
    // Both balances are filled before the calls below go out. satsRedeemed in particular must
    // precede CheckHasDayPassed, whose answer may set it to 0; in the other order the old count
    // would come back.
    ReadCurrency(result, "PT", Totalsats);
    ReadCurrency(result, "SR", satsRedeemed);
    ReferralCode.With([&](ReferralCodeDemo& r) { r.OnLoginCallback(result); });
    CreatePlumoUser();
    GetPlayerProfile();
    Show(loding_canva, false);
    CheckHasDayPassed();
    // Either board may be absent from the loaded scene, so each is asked only if its instance
    // exists.
    if (WannaUseLeaderboard) {
        if (LeaderboardManager* board = LeaderboardManager::instance.get()) {
            board->GetTopPlayers();
        }
        if (MyLeaderboardManager* mine = MyLeaderboardManager::instance.get()) {
            mine->GetPlayerLeaderboardData();
        }
    }
    // Sends createUser a second time after three seconds and then reads the Plumo balance. If the
    // CreatePlumoUser call above failed, this is what still leads to GetPlumo.
    Invoke("loginVarnexServer", 3);
}

void PlayfabGameController::OnLoginFailure(const BackendError& error) {
    // Cleared before the retry is scheduled; left set, it would make the delayed Login return at
    // its guard.
    loginInFlight_ = false;
    engine::Log::Warning("Sign-in failed: " + error.Report());
    // The game stays playable offline; the sign-in is tried again while it runs.
    Show(loding_canva, false);
    RetryLoginLater();
}

// Waits for the current delay, then doubles it for the next failure up to kMaxRetrySeconds.
// Starting at 2, the waits run 2, 4, 8 seconds until the cap is reached.
void PlayfabGameController::RetryLoginLater() {
    engine::Log::Info("Next sign-in attempt in " + std::to_string(static_cast<int>(retryDelay_)) + " s");
    Invoke("Login", retryDelay_);
    retryDelay_ = std::min(retryDelay_ * 2, kMaxRetrySeconds);
}

// The answer decides whether the name dialog opens: a missing name or a failed request shows it,
// while a known name is stored under "DisplayName".
void PlayfabGameController::GetPlayerProfile() {
    if (auto* client = world().services().Find<platform::BackendClient>()) {
        client->GetAccountInfo(
            this, [this](const platform::AccountInfo& r) { OnPlayerProfileReceived(r); },
            [this](const BackendError& e) { OnGetNameError(e); });
    }
}

void PlayfabGameController::OnPlayerProfileReceived(const platform::AccountInfo& result) {
    if (!result.displayName) {
        engine::Log::Info("The account has no display name yet");
        Show(UserNamePanel, true);
        return;
    }
    engine::Log::Info("Display name: " + *result.displayName);
    Prefs(world()).SetString("DisplayName", *result.displayName);
}

void PlayfabGameController::OnGetNameError(const BackendError& error) {
    Show(UserNamePanel, true);
    engine::Log::Warning("Account information failed: " + error.Report());
}

void PlayfabGameController::SetName() {
    // No check is made on this side. An absent field sends an empty name, and OnErrorNameSet shows
    // whatever refusal comes back.
    SetPlayerDisplayName(UserNameField ? UserNameField->text : std::string());
}

void PlayfabGameController::SetPlayerDisplayName(const std::string& displayName) {
    if (auto* client = world().services().Find<platform::BackendClient>()) {
        client->UpdateDisplayName(
            displayName, this, [this](const platform::AccountInfo& r) { OnDisplayNameSet(r); },
            [this](const BackendError& e) { OnErrorNameSet(e); });
    }
}

void PlayfabGameController::OnDisplayNameSet(const platform::AccountInfo& result) {
    engine::Log::Info("Display name updated successfully");
    // The name is stored from the reply rather than from the typed text, so the preference holds
    // what the server accepted. A reply without a name leaves the preference as it was, yet still
    // moves on to the referral panel.
    if (result.displayName) {
        Prefs(world()).SetString("DisplayName", *result.displayName);
    }
    Show(UserNamePanel, false);
    Show(ReferralPanel, true);
}

void PlayfabGameController::OnErrorNameSet(const BackendError& error) {
    SetText(UserNoticeText, NameRefusal(error));
    engine::Log::Warning("Display name refused: " + error.Report());
}

std::string PlayfabGameController::NameRefusal(const BackendError& error) {
    // A taken name keeps the dialog's own words; any other refusal says the server's reason.
    if (error.code == "conflict") {
        return "*Name is already exist.";
    }
    if (error.kind == BackendError::Kind::Connection) {
        return "*No connection to the game's services: try again.";
    }
    std::string reason = error.message;
    // The prefix with its space is 13 characters, hence substr(13): "display_name is too short"
    // becomes "Name is too short", and the steps below make it "*Name is too short."
    if (reason.rfind("display_name ", 0) == 0) {
        reason = "Name " + reason.substr(13);
    }
    // Must come before the call to back(), which is undefined on an empty string.
    if (reason.empty()) {
        return "*This name cannot be used: try another.";
    }
    if (reason.back() != '.') {
        reason += '.';
    }
    return "*" + reason;
}

// ---- points and high score ----

void PlayfabGameController::GetPoint() {
    // The answer replaces Totalsats through OnCloudScriptSuccess. Code that changes points calls
    // this afterwards, so the local figure lasts only until the server's arrives.
    ServerScripts::Call(
        this, "getPoints", nullptr, true, [this](const FunctionResult& r) { OnCloudScriptSuccess(r); },
        [this](const BackendError& e) { OnCloudScriptFailure(e); });
}

void PlayfabGameController::OnCloudScriptSuccess(const FunctionResult& result) {
    std::optional<ResponseData> answer =
        ServerScripts::Read<ResponseData>(result, "getPoints/getsatRedeemed");
    if (!answer) {
        return;
    }
    // The type field inside the answer, not the request that was sent, picks the target. Any type
    // other than these two gives a null pointer and is only logged.
    int32_t* field = answer->type == "getPoints"        ? &Totalsats
                     : answer->type == "getsatRedeemed" ? &satsRedeemed
                                                        : nullptr;
    if (field) {
        // The number arrives as text: "250" is taken, "2.5" is not, and a refused text leaves the
        // old balance in place.
        if (std::optional<int32_t> v = platform::ParseDecimalInt32(answer->data)) {
            *field = *v;
        } else {
            engine::Log::Warning("\"" + answer->type + "\" answered \"" + answer->data +
                                 "\", not a whole number; unchanged");
        }
    }
    engine::Log::Info("type: " + answer->type + " success: " + (answer->success ? "True" : "False") +
                      " data: " + answer->data);
}

void PlayfabGameController::OnCloudScriptFailure(const BackendError& error) {
    engine::Log::Warning("Server function failed: " + error.Report());
}

void PlayfabGameController::AddPoint(int32_t value) {
    ChangePoints("addPoint", value, +1);
}

void PlayfabGameController::SubtractPoint(int32_t value) {
    ChangePoints("subtractPoint", value, -1);
}

// Both point functions answer the same way: the local balance moves by the amount (unless it would
// overflow), then the server's balance is read again.
void PlayfabGameController::ChangePoints(const char* function, int32_t value, int sign) {
    ServerScripts::Call(
        this, function, {{"amount", value}}, false,
        [this, function, value, sign](const FunctionResult& r) {
            // Without a result the change cannot be taken as made, so the local balance stays put
            // and no new read is started.
            if (!r.hasResult) {
                engine::Log::Warning("\"" + std::string(function) +
                                     "\" answered without a function result; the answer is ignored");
                return;
            }
            // Widening comes before the sum: 2147483600 plus 100 gives 2147483700, which Overflows
            // then rejects. With a balance of 40, a value of 15 and a sign of -1, the result is
            // 25.
            const int64_t moved = static_cast<int64_t>(Totalsats) + sign * static_cast<int64_t>(value);
            if (Overflows(moved)) {
                engine::Log::Warning(std::string(function) + ": the local balance would overflow; unchanged");
            } else {
                Totalsats = static_cast<int32_t>(moved);
            }
            // Requested even when the local move was skipped, so the server's balance still
            // arrives.
            GetPoint();
        },
        WarnFailed(function));
}

void PlayfabGameController::AddCoinsToGame(int32_t coins) {
    // Guards the division below against zero, and refuses a negative rate before any coins are
    // stored.
    if (PerUnit <= 0) {
        engine::Log::Error("AddCoinsToGame: PerUnit must be above 0; nothing converted");
        return;
    }
    const int64_t total = static_cast<int64_t>(Prefs(world()).GetInt("TotalCoins")) + coins;
    if (Overflows(total)) {
        engine::Log::Warning("AddCoinsToGame: \"TotalCoins\" would overflow; nothing converted");
        return;
    }
    // Stored before the conversion, so the coins are kept even if a later step returns early.
    Prefs(world()).SetInt("TotalCoins", static_cast<int32_t>(total));
    // Integer division drops the remainder: 250 coins at a PerUnit of 100 convert to 2. The stored
    // total is not reduced by what was converted.
    const int32_t converted = static_cast<int32_t>(total) / PerUnit;
    engine::Log::Info("Converted value: " + std::to_string(converted));
    const int64_t diff = std::llabs(static_cast<int64_t>(Totalsats) - converted);
    if (Overflows(diff)) {
        engine::Log::Warning("AddCoinsToGame: the difference does not fit; nothing sent");
        return;
    }
    AddPoint(static_cast<int32_t>(diff));
}

void PlayfabGameController::CheckHighScore(int32_t score) {
    // The score is posted to the board only from inside the answer, so a failed call or one
    // without a result leaves the statistic untouched.
    ServerScripts::Call(
        this, "UpdateHighScore", {{"amount", score}}, false,
        [this, score](const FunctionResult& r) {
            if (!r.hasResult) {
                engine::Log::Warning(
                    "\"UpdateHighScore\" answered without a function result; the answer is ignored");
                return;
            }
            engine::Log::Info("Updated");
            PostScoreToLeaderboard(score);
        },
        WarnFailed("UpdateHighScore"));
}

void PlayfabGameController::PostScoreToLeaderboard(int32_t score) {
    if (auto* client = world().services().Find<platform::BackendClient>()) {
        // BoardOf gives this same "PlayerScore" for the weekly tournament, so the two strings have
        // to change together.
        client->UpdateStatistics(
            {{"PlayerScore", score}}, this,
            [](const bool&) { engine::Log::Info("Score posted to leaderboard: PlayerScore"); },
            [](const BackendError& e) {
                engine::Log::Warning("Failed to post score to leaderboard: " + e.Report());
            });
    }
}

// ---- token and balances ----

void PlayfabGameController::CreatePlumoUser() {
    ServerScripts::Call(
        this, "createUser", nullptr, true, [this](const FunctionResult& r) { OnPlumoUserCreatedSuccess(r); },
        [this](const BackendError& e) { OnPlumoUserCreatedFail(e); });
}

void PlayfabGameController::OnPlumoUserCreatedSuccess(const FunctionResult& result) {
    // The record is read only for the log. GetPlumo follows whether it is missing, unreadable or
    // reports no success.
    if (result.hasResult) {
        std::string error;
        if (auto a = platform::ReadRecord<ResponseData>(result.resultJson, "createUser", &error)) {
            engine::Log::Info("createUser type: " + a->type + " success: " + (a->success ? "True" : "False") +
                              " data: " + a->data);
        } else {
            engine::Log::Warning("\"createUser\": " + error);
        }
    }
    GetPlumo();
}

void PlayfabGameController::OnPlumoUserCreatedFail(const BackendError& error) {
    engine::Log::Warning("createUser failed: " + error.Report());
}

void PlayfabGameController::loginVarnexServer() {
    engine::Log::Info("loginVarnexServer");
    // Here the answer is not even read: a reply of any content leads to GetPlumo, and a failure is
    // only logged.
    ServerScripts::Call(
        this, "createUser", nullptr, false, [this](const FunctionResult&) { GetPlumo(); },
        WarnFailed("createUser"));
}

void PlayfabGameController::GetPlumo() {
    ServerScripts::Call(
        this, "getPlumo", nullptr, false,
        [this](const FunctionResult& r) {
            std::optional<ResponseGetPlumo> a = ServerScripts::Read<ResponseGetPlumo>(r, "getPlumo");
            if (!a) {
                return;
            }
            // The balance is kept in two places with different readers: the enrolment check reads
            // the "plumo" preference, and AmountValidate compares against TotalPlumo. Both must be
            // written.
            Prefs(world()).SetFloat("plumo", a->data);
            if (PlayfabGameController* c = Instance.get()) {
                c->GetPoint();
            }
            TotalPlumo = a->data;
        },
        WarnFailed("getPlumo"));
}

void PlayfabGameController::AddPlumo(int32_t score, const std::string& type, bool isTrounament) {
    // ordered_json keeps the keys in the order they are added, where nlohmann's default json would
    // sort them by name.
    nlohmann::ordered_json args;
    args["score"] = score;
    args["type"] = type;
    args["timestamp"] = ServerScripts::NowUnixSeconds();
    args["isTournamentFee"] = isTrounament;
    ServerScripts::Call(
        this, "addPlumo", args, false, [this](const FunctionResult&) { GetPlumo(); }, WarnFailed("addPlumo"));
}

void PlayfabGameController::WithdrawPlumo(const std::string& /*email*/, const std::string& address,
                                          float amountInPlumo) {
    nlohmann::ordered_json args;
    args["address"] = address;
    // The sign is dropped, so -5 is sent as 5; the amount is widened to double for the JSON
    // number.
    args["amountInPlumo"] = static_cast<double>(std::fabs(amountInPlumo));
    args["symbol"] = "PLUMO";
    args["market"] = "ethereum";
    args["timestamp"] = ServerScripts::NowUnixSeconds();
    ServerScripts::Call(
        this, "withdrawPlumo", args, false,
        [this](const FunctionResult& r) {
            std::optional<ResponseDataWithdraw> a =
                ServerScripts::Read<ResponseDataWithdraw>(r, "withdrawPlumo");
            if (!a) {
                return;
            }
            // A refusal shows the server's own text and leaves the balance alone; only a success
            // goes on to read the new balance.
            if (!a->success) {
                world().services().Get<RewardsLink>().ShowToast(a->data, 1);
                return;
            }
            GetPlumo();
            world().services().Get<RewardsLink>().ShowToast("Withdraw Success", 1);
        },
        [this](const BackendError& e) {
            // Unlike WarnFailed, this handler also tells the player, who asked for the transfer
            // and would otherwise see nothing happen.
            world().services().Get<RewardsLink>().ShowToast("Withdraw Failed", 1);
            engine::Log::Warning("withdrawPlumo failed: " + e.Report());
        });
}

void PlayfabGameController::GetBalance(const std::string& symbol) {
    ServerScripts::Call(
        this, "GetBalance", {{"symbol", symbol}}, false,
        [this, symbol](const FunctionResult& r) {
            std::optional<ResponseGetPlumo> a = ServerScripts::Read<ResponseGetPlumo>(r, "GetBalance");
            if (!a) {
                return;
            }
            // Holds the latest answer whatever its symbol, so after UpdateBalance has asked for
            // both currencies it keeps the one that answered last.
            amount = a->data;
            if (symbol == "BTC") {
                // Sats are whole numbers here: 99.7 becomes 99, and a value outside 32 bits leaves
                // Totalsats as it was.
                if (auto v = Truncated(a->data, "GetBalance BTC")) {
                    Totalsats = *v;
                }
            } else if (symbol == "PMO") {
                // Only the whole part goes into the field, 7.8 becoming 7, while the preference
                // written below keeps the fraction.
                TotalPlumo = std::trunc(a->data);
            }
            // The symbol is the preference key, so the "PMO" entry written here is separate from
            // the "plumo" entry that GetPlumo writes and the enrolment check reads.
            Prefs(world()).SetFloat(symbol, a->data);
            engine::Log::Info("PMO: " + Fixed2(Prefs(world()).GetFloat("PMO")));
            // Fired last, so that listeners find the fields and the preference already updated.
            currencyupdate.Invoke();
        },
        WarnFailed("GetBalance"));
}

void PlayfabGameController::UpdateBalance(const std::string& symbol, int32_t score, const std::string& type) {
    nlohmann::ordered_json args;
    args["amount"] = score;
    args["type"] = type;
    args["symbol"] = symbol;
    ServerScripts::Call(
        this, "UpdateBalance", args, false,
        [this](const FunctionResult& r) {
            if (!r.hasResult) {
                engine::Log::Warning(
                    "\"UpdateBalance\" answered without a function result; the answer is ignored");
                return;
            }
            // Nothing is adjusted locally; both balances are read again, whichever symbol was
            // changed.
            GetBalance("BTC");
            GetBalance("PMO");
        },
        WarnFailed("UpdateBalance"));
}

void PlayfabGameController::AmountValidate() {
    const std::string text = withdrawalAmountInput ? withdrawalAmountInput->text : std::string();
    double value = 0;
    char* end = nullptr;
    // strtod signals an out-of-range number through errno but does not clear an earlier value, so
    // it has to be zeroed first.
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // The end pointer must reach the last character, which rejects "12abc". "1e999" parses but
    // sets errno, and "nan" and "inf" parse without an error, which is why isfinite is needed as
    // well.
    const bool number =
        !text.empty() && end == text.c_str() + text.size() && errno == 0 && std::isfinite(value);
    if (!number || value <= 0) {
        ShowErrorMessage("Invalid Amount");
        return;
    }
    // The currency is taken from the text the drop-down shows. Only an exact "PMO" selects Plumo;
    // anything else, a missing widget included, is measured against the sats.
    const double balance = TextOf(dropDownCurrencyText) == "PMO" ? static_cast<double>(TotalPlumo)
                                                                 : static_cast<double>(Totalsats);
    // Both sides are compared as floats because the Plumo balance is one. A float 0.7 is really
    // about 0.69999999, so as doubles a typed 0.7 would count as more than a balance of 0.7.
    if (static_cast<float>(value) > static_cast<float>(balance)) {
        ShowErrorMessage("Insufficient Balance");
        return;
    }
    world().services().Get<RewardsLink>().WalletCheckWalletApp(withdrawalObject.get());
}

void PlayfabGameController::ShowErrorMessage(const std::string& message) {
    errorMessage.With([&](engine::Text& t) {
        t.object().SetActive(true);
        t.SetText(message);
    });
    // The hide is scheduled even when there is no message widget; DisableErrorMessage then finds
    // an empty reference and does nothing.
    Invoke("DisableErrorMessage", 1.5f);
}

void PlayfabGameController::DisableErrorMessage() {
    errorMessage.With([](engine::Text& t) { t.object().SetActive(false); });
}

// ---- tournaments ----

std::string PlayfabGameController::BoardOf(TournamentType type) {
    // These names are sent to server functions as "leaderBoard". The weekly board is the odd one
    // out: it carries the name of the statistic that PostScoreToLeaderboard writes.
    switch (type) {
        case TournamentType::DAILY:
            return "Daily";
        case TournamentType::WEEKLY:
            return "PlayerScore";
        case TournamentType::MONTHLY:
            return "Monthly";
    }
    // Reached only by a value outside the three kinds. Without a default case, a compiler can warn
    // when a new kind is not handled above.
    return "";
}

void PlayfabGameController::ShowTournament(const std::string& value) {
    // Filled by an exact lower-case match. An unknown word returns before the assignment below, so
    // the current tournament stays selected and this variable is never read unset.
    TournamentType kind;
    if (value == "daily") {
        kind = TournamentType::DAILY;
    } else if (value == "weekly") {
        kind = TournamentType::WEEKLY;
    } else if (value == "monthly") {
        kind = TournamentType::MONTHLY;
    } else {
        engine::Log::Error("ShowTournament: unknown tournament \"" + value + "\"");
        return;
    }
    tournamentType = kind;
    // With a board in the scene the flow goes on through its GetPlayer; without one the enrolment
    // check starts directly.
    if (MyLeaderboardManager* board = MyLeaderboardManager::instance.get()) {
        board->GetPlayer();
    } else {
        EnrolledInTournament();
    }
}

void PlayfabGameController::EnrolledInTournament() {
    // The status is set and the retry hidden before the request goes out, so the panel offers no
    // second check while one is pending. OfferEnrolmentRetry reverses both if the check fails.
    SetText(enrolmentStatusText, kCheckingEntry);
    Show(enrolmentRetry, false);
    ServerScripts::Call(
        this, "isEnrolledInTournament", {{"leaderBoard", BoardOf(tournamentType)}}, true,
        [this](const FunctionResult& r) { OnEnrolledInTournamentSuccess(r); },
        [this](const BackendError& e) { OnEnrolledInTournamentFail(e); });
}

void PlayfabGameController::OnEnrolledInTournamentSuccess(const FunctionResult& result) {
    std::optional<ResponseData> a = ServerScripts::Read<ResponseData>(result, "isEnrolledInTournament");
    // An answer that cannot be read ends like a failed call, with the retry offered, instead of
    // being taken as not enrolled.
    if (!a) {
        OfferEnrolmentRetry();
        return;
    }
    engine::Log::Info("isEnrolledInTournament type: " + a->type +
                      " success: " + (a->success ? "True" : "False") + " data: " + a->data);
    tournamentType = TournamentType::WEEKLY;
    MyLeaderboardManager* board = MyLeaderboardManager::instance.get();
    if (a->success) {
        if (board) {
            board->GetPlayerLeaderboardData();
            Show(board->LeaderboardPanel, true);
            Show(board->EntryFee, false);
        }
        const char* prize = tournamentType == TournamentType::DAILY    ? "12500 SATS = 5$"
                            : tournamentType == TournamentType::WEEKLY ? "17000 SATS"
                                                                       : "80000 SATS = 30$";
        SetText(winningPrizeText, prize);
        return;
    }
    // From here on the player is not enrolled. The choice of view uses the balance GetPlumo last
    // stored; no new request is made for it.
    const float plumo = Prefs(world()).GetFloat("plumo");
    go_leaderboard.With([plumo](engine::SceneObject& g) {
        const auto& children = g.children();
        // The child order is a contract with the scene: view 0 is hidden, view 1 opens below 10
        // Plumo and view 2 from 10 upward, so 9.99 opens view 1 and 10 opens view 2.
        if (children.size() < 3) {
            engine::Log::Error("go_leaderboard needs three child views");
            return;
        }
        children[0]->SetActive(false);
        if (plumo < 10) {
            children[1]->SetActive(true);
        } else {
            children[2]->SetActive(true);
        }
    });
    // The fee of 10 stands in this text, in the "Pay 10 Plumo" text and in the comparison above;
    // the three have to agree.
    SetText(lowBalanceText, "10 Plumo \nneeds to participate");
    SetText(winningPrizeText, "17000 Satoshi");
    SetText(entryRewardText, "The Top Player will get 17000 satoshi at the end of tournament");
    SetText(entryFeeText, "Pay 10 Plumo");
}

void PlayfabGameController::OnEnrolledInTournamentFail(const BackendError& error) {
    engine::Log::Warning("isEnrolledInTournament failed: " + error.Report());
    OfferEnrolmentRetry();
}

// A check that fails would leave the panel with nothing to do: it says so and offers another.
void PlayfabGameController::OfferEnrolmentRetry() {
    SetText(enrolmentStatusText, kEntryNotChecked);
    Show(enrolmentRetry, true);
}

void PlayfabGameController::subtractPlumoForTournament(int32_t value) {
    nlohmann::ordered_json args;
    args["amount"] = value;
    args["isTournamentFee"] = true;
    args["leaderBoard"] = BoardOf(tournamentType);
    ServerScripts::Call(
        this, "subtractPlumoForTournament", args, false,
        [this, value](const FunctionResult& r) {
            std::optional<ResponseData> a =
                ServerScripts::Read<ResponseData>(r, "subtractPlumoForTournament");
            if (!a) {
                return;
            }
            engine::Log::Info("subtractPlumoForTournament type: " + a->type);
            const int64_t diff = static_cast<int64_t>(Totalsats) - value;
            if (!Overflows(diff)) {
                Totalsats = static_cast<int32_t>(diff);
            }
            // Both balances are then requested again, so the server's figures replace whatever is
            // held locally.
            GetPoint();
            GetPlumo();
        },
        WarnFailed("subtractPlumoForTournament"));
}

// ---- sats withdrawal ----

void PlayfabGameController::CheckHasDayPassed() {
    // Asked at sign-in and again once a withdrawal fills the day's cap.
    ServerScripts::Call(
        this, "hasDayPassed", nullptr, false, [this](const FunctionResult& r) { OnDayPassedSuccess(r); },
        [this](const BackendError& e) { OnDayPassedFailure(e); });
}

void PlayfabGameController::OnDayPassedSuccess(const FunctionResult& result) {
    std::optional<ResponseData> a = ServerScripts::Read<ResponseData>(result, "hasDayPassed");
    // An answer of another type is dropped, because its success flag would say nothing about the
    // day.
    if (!a || a->type != "hasDayPassed") {
        return;
    }
    // Success means the day is over and the redeemed count restarts at 0. Otherwise data carries
    // the time left, which sets the cash-out lock.
    if (a->success) {
        satsRedeemed = 0;
    } else {
        engine::Log::Info("A day has not passed yet. " + a->data);
        TellCashOutLock(a->data);
    }
}

void PlayfabGameController::TellCashOutLock(const std::string& timeLeft) {
    // The server's answer is what is left of its day ("HH:MM:SS"): the cash-out lock ends then.
    if (std::optional<platform::TimeSpan> left = platform::ParseTimeOfDay(timeLeft)) {
        // The lock is given seconds: "01:30:00" passes on 5400.
        world().services().Get<RewardsLink>().CashOutServerRemaining(left->TotalSeconds());
    } else {
        engine::Log::Warning("hasDayPassed: the time left of the day cannot be read: " + timeLeft);
    }
}

void PlayfabGameController::OnDayPassedFailure(const BackendError& error) {
    engine::Log::Error("hasDayPassed failed: " + error.Report());
}

void PlayfabGameController::OpenWithdrawPanel() {
    OnStartReset();
}

void PlayfabGameController::OnStartReset() {
    // Puts the dialog back to its connection step whatever it showed before, so a message left
    // from an earlier withdrawal does not reappear.
    Show(parentPanel, true);
    Show(connectionPanel, true);
    Show(withdrawPanel, false);
    Show(messagePanel, false);
}

void PlayfabGameController::OnOpenWithdrawPanel() {
    // This copy is what Withdraw measures the cap against and what PaymentSuccessful advances, so
    // it has to be taken before a withdrawal starts.
    totalSatoshiRedeemed = satsRedeemed;
    FillSlider.With([this](engine::Slider& s) {
        // Casting before the division keeps the fraction: 250 of a cap of 1000 puts the slider at
        // 0.25, where whole-number division would give 0.
        s.SetValue(static_cast<float>(satsRedeemed) / static_cast<float>(satsRedeemedValue));
    });
    SetText(FillText, std::to_string(totalSatoshiRedeemed) + "/" + std::to_string(satsRedeemedValue));
}

void PlayfabGameController::Withdraw(int32_t /*unused*/) {
    // Comes before the balance checks: without a ZEBEDEE login this call only starts one and ends,
    // with nothing withdrawn.
    if (!world().services().Get<RewardsLink>().ZbdLoggedIn()) {
        world().services().Get<RewardsLink>().ZbdStartLogin();
        return;
    }
    if (Totalsats < 1) {
        SetText(ErrorMsg, "NOT ENOUGH BALANCE!");
        Show(NoticeMsg, true);
        return;
    }
    // Limits the request to what the cap leaves. With a cap of 1000 and 900 withdrawn, a balance
    // of 300 would reach 1200, so 100 is sent; a balance of 50 is sent whole. The 64-bit type
    // keeps the sum from overflowing.
    const int64_t withdrawn = totalSatoshiRedeemed;
    const int64_t value =
        withdrawn + Totalsats > satsRedeemedValue ? satsRedeemedValue - withdrawn : Totalsats;
    if (value <= 0) {
        // Nothing is left of the day's cap: the server would refuse the amount, so none is sent and
        // the cash-out lock starts here.
        SetText(ErrorMsg, "DAILY LIMIT REACHED!");
        Show(NoticeMsg, true);
        world().services().Get<RewardsLink>().CashOutRewardClicked();
        return;
    }
    // The cast cannot lose anything, as the value is above 0 and no larger than Totalsats. It is
    // kept in a field because PaymentSuccessful needs the amount when the answer comes.
    satoshiToDetuct = static_cast<int32_t>(value);
    engine::Log::Info("Withdrawing " + std::to_string(satoshiToDetuct) + " sats");
    ServerScripts::Call(
        this, "withdraw", {{"amount", satoshiToDetuct}}, false,
        [this](const FunctionResult& r) { OnCloudWithdrawScriptSuccess(r); },
        [this](const BackendError& e) { OnCloudScriptFailure(e); });
}

void PlayfabGameController::WithdrawAll() {
    Withdraw(0);
}

void PlayfabGameController::OnCloudWithdrawScriptSuccess(const FunctionResult& result) {
    std::optional<ResponseData> a = ServerScripts::Read<ResponseData>(result, "withdraw");
    if (!a) {
        return;
    }
    // Matched word for word, so a change in the server's wording would stop the login from
    // starting here.
    if (a->data == "please login with ZEBEDEE") {
        world().services().Get<RewardsLink>().ZbdStartLogin();
    } else if (a->success && a->type == "withdraw") {
        // Has to run before the cap test below, since it adds the amount to totalSatoshiRedeemed:
        // 900 plus 100 meets a cap of 1000 only after this call.
        PaymentSuccessful();
        // The withdrawal that fills the day's cap starts the cash-out lock.
        if (totalSatoshiRedeemed >= satsRedeemedValue) {
            world().services().Get<RewardsLink>().CashOutRewardClicked();
            // Ask what is left of the server's day: the lock counts down to it.
            CheckHasDayPassed();
        }
    } else if (a->success && a->type == "hasDayPassed") {
        // The withdraw call can also be answered with the state of the day. A day that has passed
        // leads to setsatRedeemed; one that has not sets the lock from the time left.
        engine::Log::Info("A day has passed!");
        ServerScripts::Call(
            this, "setsatRedeemed", nullptr, false,
            [](const FunctionResult&) { engine::Log::Info("setsatRedeemed answered"); },
            WarnFailed("setsatRedeemed"));
    } else if (!a->success && a->type == "hasDayPassed") {
        engine::Log::Info("A day has not passed yet.");
        TellCashOutLock(a->data);
    }
    // Runs for each readable answer. After a payment the server's text replaces the "WITHDRAW
    // SUCCESSFUL!" that PaymentSuccessful has just written.
    SetText(ErrorMsg, a->data);
    Show(NoticeMsg, true);
    // Totalsats is not lowered locally after a withdrawal; this read brings the new balance.
    GetPoint();
}

void PlayfabGameController::PaymentSuccessful() {
    SetText(ErrorMsg, "WITHDRAW SUCCESSFUL!");
    Show(NoticeMsg, true);
    FillSlider.With([this](engine::Slider& s) {
        // Moves the slider on from where it stands, by 0.1 for 100 of a cap of 1000, so it relies
        // on OnOpenWithdrawPanel having set the starting point.
        s.SetValue(s.value + static_cast<float>(satoshiToDetuct) / static_cast<float>(satsRedeemedValue));
    });
    totalSatoshiRedeemed += satoshiToDetuct;
    // Refreshes satsRedeemed for the next time the panel opens. The text below does not wait for
    // the answer, as it uses the total just advanced.
    GetsatRedeemed();
    SetText(FillText, std::to_string(totalSatoshiRedeemed) + "/" + std::to_string(satsRedeemedValue));
}

void PlayfabGameController::GetsatRedeemed() {
    ServerScripts::Call(
        this, "getsatRedeemed", nullptr, true, [this](const FunctionResult& r) { OnCloudScriptSuccess(r); },
        [this](const BackendError& e) { OnCloudScriptFailure(e); });
}

void PlayfabGameController::OpenWalletApponStore() {
    const platform::Settings& s = world().services().Get<platform::Settings>();
    // The maker's wallet app; settings.json may name another under "wallet": {"packageName": …}.
    std::string package = "com.plumo.wallet";
    const nlohmann::json& wallet = s.Section("wallet");
    // Both tests are needed: reading a missing key from a const json is undefined, and converting
    // a value that is not a string throws. If either fails, the default package stays.
    if (wallet.contains("packageName") && wallet["packageName"].is_string()) {
        package = wallet["packageName"].get<std::string>();
    }
    platform::OpenUrl(s.storeAddress + "/store/apps/details?id=" + package);
}

// ---- openers ----

void PlayfabGameController::OpenLuckyWheelPanel() {
    // The openers in this group only show their own panel and leave others as they are; an absent
    // panel makes the call do nothing.
    Show(LuckyWheelPanel, true);
}

void PlayfabGameController::OpenSharePanel() {
    Show(SharePanel, true);
}

void PlayfabGameController::OpenLeaderboardPanel() {
    Show(LeaderboardPanel, true);
}

void PlayfabGameController::OpenPlumoInfoPanel() {
    Show(PlumoInfoPanel, true);
}
