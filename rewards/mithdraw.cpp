/*
 * Connects a player's wallet and sends withdrawals from it. OpenURLPlumoWallet stores a state and
 * opens the web login; OnDeepLink checks the returning link against that state and passes its JSON
 * to ConnectionSuccessful or ConnectionFailed. A good token goes to BindWallet, at once or from
 * OnFrame after the sign-in, and becomes the member token when the backend confirms it.
 * WithdrawClicked then checks the input and UserWithdraw sends it with that token. Results end in
 * the shared message panel or, for a new connection, in the withdraw panel.
 */
#include "rewards/mithdraw.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "online/ServerScripts.h"
#include "platform/BackendClient.h"
#include "platform/Crypto.h"
#include "platform/DeepLinkQuery.h"
#include "platform/Device.h"
#include "platform/DeviceEvents.h"
#include "platform/JsonReader.h"
#include "platform/Prefs.h"
#include "platform/Settings.h"
#include "rewards/MainScriptPlumoWallet.h"
#include "rewards/OnlineCalls.h"
#include "rewards/RewardsSettings.h"

namespace {

// The inner part of the login's answer. The token is what goes on to the backend; the address
// shown on the screen comes from the backend's reply instead.
struct ConnectionSuccessfulResponse {
    std::string email;
    std::string token;
    void Read(platform::JsonReader& r) {
        r.Field("email", email);
        r.Field("token", token);
    }
};

// The JSON carried in the return link's "response" parameter. OnDeepLink branches on success, and
// ConnectionFailed shows message to the player.
struct BaseResponse {
    bool success = false;
    std::string message;
    ConnectionSuccessfulResponse data;
    void Read(platform::JsonReader& r) {
        r.Field("success", success);
        r.Field("message", message);
        r.Object("data", data);
    }
};

// The state of the wallet connection in progress (none: no connection is).
constexpr const char* kWalletStateKey = "walletState";

// Shown when there is no server text to show: the backend is absent, its answer cannot be read, or
// the request itself fails.
constexpr const char* kSomethingWrong = "Something went wrong. Please try again later...";

// A missing backend counts as signed out, so a token received then is kept in waitingToken_.
bool SignedIn(const engine::World& world) {
    platform::BackendClient* backend = world.services().Find<platform::BackendClient>();
    return backend && backend->signedIn();
}

// The warning holds the reader's error and not the response, because the response contains the
// wallet token.
std::optional<BaseResponse> ReadConnection(const std::string& response) {
    std::string error;
    std::optional<BaseResponse> r = platform::ReadRecord<BaseResponse>(response, "BaseResponse", &error);
    if (!r) {
        engine::Log::Warning("wallet connection: " + error);
    }
    return r;
}

}  // namespace

mithdraw::mithdraw() {
    packageName = world().services().Get<RewardsSettings>().walletPackageName;
}

void mithdraw::OnCreate() {
    platform::DeviceEvents& events = world().services().Get<platform::DeviceEvents>();
    events.deepLinkActivated.Add(this, &mithdraw::OnDeepLink);
    // The link that launched the app is read here, as this listener was added just now and did not
    // exist when that link arrived.
    if (const std::string launch = events.launchUrl(); !launch.empty()) {
        OnDeepLink(launch);
    }
}

void mithdraw::OnFrame() {
    if (waitingToken_ && SignedIn(world())) {
        const std::string walletToken = *waitingToken_;
        // The slot is emptied before binding, so one token leads to one request and not to one per
        // frame.
        waitingToken_.reset();
        BindWallet(walletToken);
    }
}

std::string mithdraw::WalletLoginUrl(const std::string& state) const {
    const MainScriptPlumoWallet* m = mainScriptPlumoWallet.get();
    if (!m) {
        return {};
    }
    return m->plumoUrl + "/login?apiKey=" + m->apiKey + "&redirectUrl=app://" + m->appName +
           "/connect&state=" + state;
}

void mithdraw::OpenURLPlumoWallet() {
    // This comes before the new state is stored, so a press that cannot open the login leaves the
    // state of an earlier connection alone.
    if (!mainScriptPlumoWallet) {
        return;
    }
    // Every connection gets its own state; only its return link is taken.
    const std::string state = platform::NewUuid();
    // A second press overwrites the state, so the return link of the first login is then refused
    // as not matching.
    world().services().Get<platform::Prefs>().SetString(kWalletStateKey, state);
    platform::OpenUrlQuietly(WalletLoginUrl(state));
}

void mithdraw::OpenURL() {
    platform::OpenUrl(world().services().Get<platform::Settings>().storeAddress +
                      "/store/apps/details?id=" + packageName);
}

void mithdraw::OnDeepLink(const std::string& url) {
    const MainScriptPlumoWallet* m = mainScriptPlumoWallet.get();
    const platform::DeepLinkQuery link = platform::ParseDeepLink(url);
    // m is tested first because the address is built from its appName. Links for other addresses
    // are left without a warning, since the login controller listens to the same event.
    if (!m || !link.IsFor("app://" + m->appName + "/connect")) {
        return;
    }
    // A wallet is only taken from the connection this player started: a link sent by anyone else
    // carries no state or another one.
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    const std::string expected = prefs.GetString(kWalletStateKey);
    const std::optional<std::string> state = link.Param("state");
    // An empty stored state means no connection is in progress. It is tested before the
    // comparison, because a link with an empty state would otherwise count as a match.
    if (expected.empty()) {
        engine::Log::Warning(
            "wallet connection: a return link came while no connection is in progress; ignored");
        return;
    }
    if (!state || *state != expected) {
        engine::Log::Warning("wallet connection: a return link whose state does not match was ignored");
        return;
    }
    // The state is used up before the answer is read, so a refused connection consumes it too and
    // the next attempt must start from OpenURLPlumoWallet.
    prefs.DeleteKey(kWalletStateKey);
    // The address carries the wallet token: it is not logged.
    const std::string response = link.Param("response").value_or("");
    std::optional<BaseResponse> r = ReadConnection(response);
    // The raw text is handed on, and each of the two methods parses it again for the part it
    // needs.
    if (r && r->success) {
        ConnectionSuccessful(response);
    } else {
        ConnectionFailed(response);
    }
}

// Does not look at success again; the caller has to have checked it, as OnDeepLink does.
void mithdraw::ConnectionSuccessful(const std::string& response) {
    std::optional<BaseResponse> r = ReadConnection(response);
    if (!r) {
        return;
    }
    if (!SignedIn(world())) {
        // A newer token replaces one still waiting for the sign-in.
        waitingToken_ = r->data.token;
        return;
    }
    BindWallet(r->data.token);
}

// The member token is set after the backend agrees and not before, so connected() stays false
// while a first request is running or after it was refused.
void mithdraw::BindWallet(const std::string& walletToken) {
    platform::BackendClient* backend = world().services().Find<platform::BackendClient>();
    if (!backend) {
        ShowConnectionFailed(kSomethingWrong);
        return;
    }
    platform::FunctionRequest request;
    request.functionName = "connectWallet";
    request.SetArgs({{"token", walletToken}});
    backend->ExecuteFunction(
        request, this,
        [this, walletToken](const platform::FunctionResult& result) {
            std::string error;
            std::optional<ResponseData> a =
                platform::ReadRecord<ResponseData>(result.resultJson, "connectWallet", &error);
            if (!a) {
                engine::Log::Warning("connectWallet: " + error);
                ShowConnectionFailed(kSomethingWrong);
                return;
            }
            // data has two meanings in this reply: the reason when success is false, the address
            // to show when it is true.
            if (!a->success) {
                engine::Log::Warning("connectWallet: the backend refused the wallet: " + a->data);
                ShowConnectionFailed(a->data);
                return;
            }
            // The address the backend confirmed with the wallet service is the one shown.
            token = walletToken;
            Email_Text.With([&](engine::Text& t) { t.SetText(a->data); });
            ConnectionPanel.With([](engine::SceneObject& o) { o.SetActive(false); });
            WithdrawPanel.With([](engine::SceneObject& o) { o.SetActive(true); });
        },
        [this](const platform::BackendError& e) {
            engine::Log::Warning("connectWallet: " + e.Report());
            ShowConnectionFailed(kSomethingWrong);
        });
}

void mithdraw::ConnectionFailed(const std::string& response) {
    std::optional<BaseResponse> r = ReadConnection(response);
    // An unreadable response gives an empty message body under the "Connection Failed" header.
    ShowConnectionFailed(r ? r->message : std::string());
}

void mithdraw::ShowConnectionFailed(const std::string& message) {
    MessageHeaderText.With([](engine::Text& t) { t.SetText("Connection Failed"); });
    MessageBodyText.With([&](engine::Text& t) { t.SetText(message); });
    // The withdraw panel is hidden as well, so a failed connection does not leave the withdrawal
    // form open behind the message.
    WithdrawPanel.With([](engine::SceneObject& o) { o.SetActive(false); });
    MessagePanel.With([](engine::SceneObject& o) { o.SetActive(true); });
}

void mithdraw::WithdrawClicked() {
    MainScriptPlumoWallet* m = mainScriptPlumoWallet.get();
    // A missing settings object or input field is read as empty text, which then goes through the
    // same check as typed input.
    const std::string amount = m && m->withdrawlAmountInput ? m->withdrawlAmountInput->text : std::string();
    const std::string currency = m && m->dropDownCurrencyText ? m->dropDownCurrencyText->text : std::string();
    // The screen's unit and the server's symbol differ for sats: "SAT" is sent as "BTC", while
    // "PMO" stays "PMO". The check below takes the screen's name, the request the server's.
    const std::string symbol = currency == "SAT" ? "BTC" : currency;
    // An amount the server would refuse gets its answer here, without a request.
    if (std::optional<std::string> refusal = MainScriptPlumoWallet::ServerRefusal(amount, currency)) {
        ShowMessage("Transaction Status", *refusal);
        return;
    }
    // Shown after the local check and hidden by ShowMessage, which each outcome of UserWithdraw
    // reaches, so the panel does not stay up. A new exit from that method must call ShowMessage
    // too.
    LoadingPanel.With([](engine::SceneObject& o) { o.SetActive(true); });
    UserWithdraw(token, amount, symbol);
}

void mithdraw::ShowMessage(const std::string& header, const std::string& body) {
    MessageHeaderText.With([&](engine::Text& t) { t.SetText(header); });
    MessageBodyText.With([&](engine::Text& t) { t.SetText(body); });
    MessagePanel.With([](engine::SceneObject& o) { o.SetActive(true); });
    LoadingPanel.With([](engine::SceneObject& o) { o.SetActive(false); });
}

void mithdraw::UserWithdraw(const std::string& walletToken, const std::string& amount,
                            const std::string& symbol) {
    platform::BackendClient* backend = world().services().Find<platform::BackendClient>();
    if (!backend) {
        ShowMessage("Error", kSomethingWrong);
        return;
    }
    platform::FunctionRequest request;
    request.functionName = "UserWithdraw";
    request.SetArgs({{"token", walletToken}, {"amount", amount}, {"symbol", symbol}});
    // The reply comes after this call has returned, so the symbol is captured by value for the
    // balance request.
    backend->ExecuteFunction(
        request, this,
        [this, symbol](const platform::FunctionResult& result) {
            std::string error;
            std::optional<ResponseData> a =
                platform::ReadRecord<ResponseData>(result.resultJson, "UserWithdraw", &error);
            if (!a) {
                engine::Log::Warning("UserWithdraw: " + error);
                ShowMessage("Error", kSomethingWrong);
                return;
            }
            // The balance is asked for again only after a successful withdrawal, while the status
            // text is shown for a refusal as well.
            if (a->success) {
                onlinecalls::GetBalance(symbol);
            }
            ShowMessage("Transaction Status", a->data);
        },
        [this](const platform::BackendError& e) {
            engine::Log::Warning("UserWithdraw: " + e.Report());
            ShowMessage("Error", kSomethingWrong);
        });
}

// Ignores its arguments and only writes a log line; no app is started.
void mithdraw::LaunchWalletApp(const std::string&, const std::string&, const std::string&) {
    engine::Log::Info("The wallet app launcher needs the Android bridge; this device has none");
}

// The answer is false for every package, because there is no package manager to ask.
bool mithdraw::IsAppInstalledAndroid(const std::string&) {
    engine::Log::Info("The package manager needs the Android bridge; this device has none");
    return false;
}
