#pragma once
// The wallet screen: connects the maker's wallet through its web login (the answer comes back
// as the deep link app://<appName>/connect?response=<JSON>), then sends withdrawals of sats or
// PMO through the backend's "UserWithdraw" and shows its status text. The wallet token stays in
// memory and is never logged.

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

class MainScriptPlumoWallet;

class mithdraw : public engine::Component {
  public:
    engine::Ref<engine::SceneObject> ConnectionPanel;
    engine::Ref<engine::SceneObject> WithdrawPanel;
    engine::Ref<engine::SceneObject> MessagePanel;
    engine::Ref<engine::SceneObject> LoadingPanel;
    engine::Ref<engine::Text> MessageHeaderText;
    engine::Ref<engine::Text> MessageBodyText;
    engine::Ref<engine::Text> Email_Text;
    engine::Ref<MainScriptPlumoWallet> mainScriptPlumoWallet;

    mithdraw();
    void OnCreate() override;

    void OpenURLPlumoWallet();
    void OpenURL();
    void ConnectionSuccessful(const std::string& response);
    void ConnectionFailed(const std::string& response);
    void WithdrawClicked();
    void UserWithdraw(const std::string& token, const std::string& amount, const std::string& symbol);
    void LaunchWalletApp(const std::string& amount, const std::string& symbol, const std::string& apiKey);
    void CheckWalletApp() {}

    // The wallet login's address (it carries the API key: never logged).
    std::string WalletLoginUrl() const;
    bool connected() const { return !token.empty(); }

  private:
    void OnDeepLink(const std::string& url);
    bool IsAppInstalledAndroid(const std::string& package);
    void ShowMessage(const std::string& header, const std::string& body);

    std::string token;
    std::string packageName;
};
