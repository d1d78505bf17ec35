#pragma once
// The wallet screen: connects the maker's wallet through its web login (the answer comes back
// as the deep link app://<appName>/connect?response=<JSON>&state=<state>), has the backend bind
// that wallet to the player ("connectWallet"), then sends withdrawals of sats or PMO through the
// backend's "UserWithdraw" and shows its status text. A return link is taken only while a
// connection is in progress and only with the state that connection stored ("walletState"), once.
// The wallet token stays in memory and is never logged.

#include <optional>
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
    void OnFrame() override;

    void OpenURLPlumoWallet();
    void OpenURL();
    void ConnectionSuccessful(const std::string& response);
    void ConnectionFailed(const std::string& response);
    void WithdrawClicked();
    void UserWithdraw(const std::string& token, const std::string& amount, const std::string& symbol);
    void LaunchWalletApp(const std::string& amount, const std::string& symbol, const std::string& apiKey);
    void CheckWalletApp() {}

    // The wallet login's address for a connection's state (it carries the API key: never logged).
    std::string WalletLoginUrl(const std::string& state) const;
    bool connected() const { return !token.empty(); }

  private:
    void OnDeepLink(const std::string& url);
    bool IsAppInstalledAndroid(const std::string& package);
    void ShowMessage(const std::string& header, const std::string& body);
    void ShowConnectionFailed(const std::string& message);
    // Asks the backend to bind the wallet of `walletToken` to the player; the screen shows it
    // connected once the backend has.
    void BindWallet(const std::string& walletToken);

    std::string token;
    std::string packageName;
    // A wallet that came back before the sign-in completed, bound once it has.
    std::optional<std::string> waitingToken_;
};
