#pragma once
// Links the player's payout account (ZEBEDEE) for this run of the app: the OAuth 2.0
// authorization-code flow with PKCE (S256) through the browser, the code coming back as a deep
// link, and the exchange done by the backend's "getUserData", which answers with the account's
// e-mail address and gamertag. The client never holds a client secret or an access token, and
// neither the code nor the verifier is ever logged. One instance survives scene loads.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"
#include "platform/BackendClient.h"

class ZBDLoginController : public engine::Component {
  public:
    static inline engine::Ref<ZBDLoginController> instance;
    PEBBLE_CLASS_SLOT(instance);

    std::string baseUrl;
    std::string clientId;
    std::string redirectUrl;
    std::string zbdTag;
    std::string zbdEmail;
    engine::Ref<engine::Text> emailText;
    engine::Ref<engine::Text> GamerTagText;
    bool LoggedIn = false;
    bool WannaUseFirebase = false;

    ZBDLoginController();
    void OnCreate() override;
    void OnFrame() override;

    void StartLogin();
    void LoginViaBrowser() { StartLogin(); }
    // The verifier (43 characters) and its S256 challenge.
    static std::pair<std::string, std::string> GeneratePKCE();
    static std::pair<std::string, std::string> GeneratePKCEFrom(std::span<const uint8_t> randomBytes);
    static std::array<uint8_t, 32> Sha256(const std::string& s);
    // Base64 made URL-safe: "+" → "-", "/" → "_", no "=".
    static std::string URLEncode(const std::string& s);
    // The link's query parameter `param` (any letter case), percent-decoded; nullopt when it is
    // absent or given more than once.
    static std::optional<std::string> getParam(const std::string& url, const std::string& param);
    // The authorization address for a challenge and state, from baseUrl, clientId and redirectUrl.
    std::string AuthorizationUrl(const std::string& challenge, const std::string& state) const;

    // The code a callback carries when it goes to our redirect address and its state is exactly the
    // one stored by the login in progress (an absent code is sent empty); nullopt when the callback
    // is to be ignored: no login in progress, another address, a missing or other state.
    std::optional<std::string> AcceptedCode(const std::string& url) const;

    // The menu's texts for the link (each menu makes its own; this controller outlives them): they
    // show the linked account at once, and every later link.
    void ShowOn(engine::Text* gamerTag, engine::Text* email);

    void onDeepLinkActivated(const std::string& url);
    void ContinueLogin(const std::string& url);
    void OnCloudScriptSuccess(const platform::FunctionResult& result);
    void OnCloudScriptFailure(const platform::BackendError& error);

  private:
    // A link that arrived before the sign-in completed, handled once it has.
    std::optional<std::string> waitingLink_;
};
