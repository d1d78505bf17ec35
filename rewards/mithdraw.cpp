#include "rewards/mithdraw.h"

#include "engine/Log.h"
#include "online/ServerScripts.h"
#include "platform/BackendClient.h"
#include "platform/Device.h"
#include "platform/DeviceEvents.h"
#include "platform/JsonReader.h"
#include "platform/Settings.h"
#include "rewards/MainScriptPlumoWallet.h"
#include "rewards/OnlineCalls.h"
#include "rewards/RewardsSettings.h"
#include "rewards/ZBDLoginController.h"

namespace {

struct ConnectionSuccessfulResponse {
    std::string email;
    std::string token;
    void Read(platform::JsonReader& r) {
        r.Field("email", email);
        r.Field("token", token);
    }
};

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

std::string PercentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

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
    packageName = RewardsSettings::Current().walletPackageName;
}

void mithdraw::OnCreate() {
    platform::DeviceEvents& events = platform::DeviceEvents::Current();
    events.deepLinkActivated.Add(this, &mithdraw::OnDeepLink);
    if (const std::string launch = events.launchUrl(); !launch.empty()) {
        OnDeepLink(launch);
    }
}

std::string mithdraw::WalletLoginUrl() const {
    const MainScriptPlumoWallet* m = mainScriptPlumoWallet.get();
    if (!m) {
        return {};
    }
    return m->plumoUrl + "/login?apiKey=" + m->apiKey + "&redirectUrl=app://" + m->appName + "/connect";
}

void mithdraw::OpenURLPlumoWallet() {
    const std::string url = WalletLoginUrl();
    if (!url.empty()) {
        platform::OpenUrlQuietly(url);
    }
}

void mithdraw::OpenURL() {
    platform::OpenUrl(platform::Settings::Current().storeAddress + "/store/apps/details?id=" + packageName);
}

void mithdraw::OnDeepLink(const std::string& url) {
    const MainScriptPlumoWallet* m = mainScriptPlumoWallet.get();
    if (!m || url.rfind("app://" + m->appName + "/connect", 0) != 0) {
        return;
    }
    // The address carries the wallet token: it is not logged.
    const std::string response = PercentDecode(ZBDLoginController::getParam(url, "response").value_or(""));
    std::optional<BaseResponse> r = ReadConnection(response);
    if (r && r->success) {
        ConnectionSuccessful(response);
    } else {
        ConnectionFailed(response);
    }
}

void mithdraw::ConnectionSuccessful(const std::string& response) {
    std::optional<BaseResponse> r = ReadConnection(response);
    if (!r) {
        return;
    }
    Email_Text.With([&](engine::Text& t) { t.SetText(r->data.email); });
    token = r->data.token;
    ConnectionPanel.With([](engine::SceneObject& o) { o.SetActive(false); });
    WithdrawPanel.With([](engine::SceneObject& o) { o.SetActive(true); });
}

void mithdraw::ConnectionFailed(const std::string& response) {
    std::optional<BaseResponse> r = ReadConnection(response);
    MessageHeaderText.With([](engine::Text& t) { t.SetText("Connection Failed"); });
    MessageBodyText.With([&](engine::Text& t) { t.SetText(r ? r->message : std::string()); });
    WithdrawPanel.With([](engine::SceneObject& o) { o.SetActive(false); });
    MessagePanel.With([](engine::SceneObject& o) { o.SetActive(true); });
}

void mithdraw::WithdrawClicked() {
    MainScriptPlumoWallet* m = mainScriptPlumoWallet.get();
    const std::string amount = m && m->withdrawlAmountInput ? m->withdrawlAmountInput->text : std::string();
    const std::string currency = m && m->dropDownCurrencyText ? m->dropDownCurrencyText->text : std::string();
    const std::string symbol = currency == "SAT" ? "BTC" : currency;
    // An amount the server would refuse gets its answer here, without a request.
    if (std::optional<std::string> refusal = MainScriptPlumoWallet::ServerRefusal(amount, currency)) {
        ShowMessage("Transaction Status", *refusal);
        return;
    }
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
    platform::BackendClient* backend = platform::BackendClient::Current();
    if (!backend) {
        ShowMessage("Error", "Something went wrong. Please try again later...");
        return;
    }
    platform::FunctionRequest request;
    request.functionName = "UserWithdraw";
    request.args = {{"token", walletToken}, {"amount", amount}, {"symbol", symbol}};
    backend->ExecuteFunction(
        request, this,
        [this, symbol](const platform::FunctionResult& result) {
            std::string error;
            std::optional<ResponseData> a =
                platform::ReadRecord<ResponseData>(result.resultJson, "UserWithdraw", &error);
            if (!a) {
                engine::Log::Warning("UserWithdraw: " + error);
                ShowMessage("Error", "Something went wrong. Please try again later...");
                return;
            }
            if (a->success) {
                onlinecalls::GetBalance(symbol);
            }
            ShowMessage("Transaction Status", a->data);
        },
        [this](const platform::BackendError& e) {
            engine::Log::Warning("UserWithdraw: " + e.Report());
            ShowMessage("Error", "Something went wrong. Please try again later...");
        });
}

void mithdraw::LaunchWalletApp(const std::string&, const std::string&, const std::string&) {
    engine::Log::Info("The wallet app launcher needs the Android bridge; this device has none");
}

bool mithdraw::IsAppInstalledAndroid(const std::string&) {
    engine::Log::Info("The package manager needs the Android bridge; this device has none");
    return false;
}
