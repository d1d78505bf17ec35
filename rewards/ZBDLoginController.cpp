/*
 * Signs the player in to a payout account through the browser and keeps the account's details.
 * StartLogin stores a fresh verifier and state in Prefs and opens the authorization page; the
 * answer returns through onDeepLinkActivated, which parks it in waitingLink_ while the backend has
 * no session, until OnFrame can go on with it. ContinueLogin has AcceptedCode check the link, uses
 * up the stored pair and sends code and verifier to the backend. The reply fills zbdEmail, zbdTag
 * and the two texts, which ShowOn replaces when a menu is loaded again.
 */
#include "rewards/ZBDLoginController.h"

#include <cctype>

#include "engine/Log.h"
#include "engine/World.h"
#include "online/ServerScripts.h"
#include "platform/Base64.h"
#include "platform/Crypto.h"
#include "platform/DeepLinkQuery.h"
#include "platform/Device.h"
#include "platform/DeviceEvents.h"
#include "platform/JsonReader.h"
#include "platform/Prefs.h"
#include "platform/UriEscape.h"
#include "rewards/FireBaseDatabaseController.h"
#include "rewards/RewardsSettings.h"

namespace {

// A missing backend counts as signed out, so a link that arrives then waits instead of being
// dropped.
bool SignedIn(const engine::World& world) {
    platform::BackendClient* backend = world.services().Find<platform::BackendClient>();
    return backend && backend->signedIn();
}

}  // namespace

ZBDLoginController::ZBDLoginController() {
    const RewardsSettings& s = world().services().Get<RewardsSettings>();
    baseUrl = s.zbdBaseUrl;
    clientId = s.zbdClientId;
    redirectUrl = s.zbdRedirectUrl;
}

void ZBDLoginController::OnCreate() {
    if (instance) {
        // A reloaded menu made this copy with its own texts: the living controller shows the link there.
        if (GamerTagText || emailText) {
            instance->ShowOn(GamerTagText.get(), emailText.get());
        }
        // The copy leaves before it registers for deep links, so each link is handled by the one
        // surviving controller.
        world().Destroy(&object());
        return;
    }
    instance = this;
    world().DontDestroyOnLoad(&object());
    platform::DeviceEvents& events = world().services().Get<platform::DeviceEvents>();
    events.deepLinkActivated.Add(this, &ZBDLoginController::onDeepLinkActivated);
    // The link that launched the app is taken from launchUrl, because the listener was added just
    // above and did not exist when that link came in.
    if (const std::string launch = events.launchUrl(); !launch.empty()) {
        onDeepLinkActivated(launch);
    }
}

void ZBDLoginController::OnFrame() {
    if (waitingLink_ && SignedIn(world())) {
        const std::string url = *waitingLink_;
        // The link is copied and the slot emptied before the login goes on, so the same link is
        // not taken up again on the next frame.
        waitingLink_.reset();
        ContinueLogin(url);
    }
}

std::array<uint8_t, 32> ZBDLoginController::Sha256(const std::string& s) {
    return platform::Sha256(s);
}

// Turns standard Base64 text into the URL-safe alphabet in one pass, for example "a+b/c=" into
// "a-b_c". It does not percent-encode; other characters pass through unchanged.
std::string ZBDLoginController::URLEncode(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '+') {
            out += '-';
        } else if (c == '/') {
            out += '_';
        } else if (c != '=') {
            out += c;
        }
    }
    return out;
}

// The digest is taken over the verifier's text, not over the random bytes, because the server
// hashes the text it receives as code_verifier and compares that with the challenge. With 32
// bytes, Base64 gives 44 characters ending in one "=", so 43 remain; the 32-byte digest gives a
// 43-character challenge in the same way.
std::pair<std::string, std::string> ZBDLoginController::GeneratePKCEFrom(
    std::span<const uint8_t> randomBytes) {
    const std::string verifier = URLEncode(platform::Base64Encode(randomBytes));
    const std::array<uint8_t, 32> digest = Sha256(verifier);
    return {verifier, URLEncode(platform::Base64Encode(digest))};
}

std::pair<std::string, std::string> ZBDLoginController::GeneratePKCE() {
    const std::vector<uint8_t> bytes = platform::SecureRandomBytes(32);
    return GeneratePKCEFrom(bytes);
}

std::optional<std::string> ZBDLoginController::getParam(const std::string& url, const std::string& param) {
    return platform::ParseDeepLink(url).Param(param);
}

// baseUrl must end in a slash, since "v0/" is appended directly. redirectUrl is escaped because
// its own ":" and "/" would otherwise stand raw inside the query; the challenge already uses
// URL-safe characters.
std::string ZBDLoginController::AuthorizationUrl(const std::string& challenge,
                                                 const std::string& state) const {
    return baseUrl + "v0/oauth2/authorize?redirect_uri=" + platform::EscapeUriComponent(redirectUrl) +
           "&scope=user&client_id=" + clientId + "&response_type=code&code_challenge=" + challenge +
           "&code_challenge_method=S256&state=" + state;
}

void ZBDLoginController::StartLogin() {
    auto [verifier, challenge] = GeneratePKCE();
    const std::string state = platform::NewUuid();
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    // Both values are stored before the browser opens, as AcceptedCode and ContinueLogin read them
    // back from Prefs. Starting again overwrites them, so a callback from the earlier attempt no
    // longer matches.
    prefs.SetString("verifier", verifier);
    prefs.SetString("state", state);
    const std::string address = AuthorizationUrl(challenge, state);
    engine::Log::Info("zbdOauthUrl:" + address);
    platform::OpenUrl(address);
}

void ZBDLoginController::onDeepLinkActivated(const std::string& url) {
    if (!SignedIn(world())) {
        // Without a session "getUserData" cannot run: the link waits for the sign-in.
        waitingLink_ = url;
        return;
    }
    ContinueLogin(url);
}

// Checks without changing anything; the stored state is used up in ContinueLogin. A link to
// another address is passed over without a warning, since other listeners share the same event.
std::optional<std::string> ZBDLoginController::AcceptedCode(const std::string& url) const {
    const platform::DeepLinkQuery link = platform::ParseDeepLink(url);
    if (!link.IsFor(redirectUrl)) {
        return std::nullopt;
    }
    const std::string expected = world().services().Get<platform::Prefs>().GetString("state");
    // This test must come before the comparison: a link with an empty state would otherwise equal
    // the empty stored value and pass.
    if (expected.empty()) {
        engine::Log::Warning("ZEBEDEE login: a callback came while no login is in progress; it was ignored");
        return std::nullopt;
    }
    const std::optional<std::string> state = link.Param("state");
    if (!state || *state != expected) {
        engine::Log::Warning("ZEBEDEE login: a callback whose state does not match was ignored");
        return std::nullopt;
    }
    const std::optional<std::string> code = link.Param("code");
    // Param gives nullopt both for an absent and for a repeated parameter, and Has tells the two
    // apart: a repeated code is refused, an absent one goes on as an empty string.
    if (!code && link.Has("code")) {
        engine::Log::Warning("ZEBEDEE login: a callback with more than one code was ignored");
        return std::nullopt;
    }
    return code.value_or("");
}

void ZBDLoginController::ContinueLogin(const std::string& url) {
    const std::optional<std::string> code = AcceptedCode(url);
    if (!code) {
        return;
    }
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    platform::BackendClient* backend = world().services().Find<platform::BackendClient>();
    // The backend is checked before the stored pair is deleted, so a login that cannot be sent
    // keeps its state and verifier.
    if (!backend) {
        engine::Log::Warning("ZEBEDEE login: the backend is not available");
        return;
    }
    // The state is good once: a second link with it, replayed or forged, finds no login in progress.
    const std::string verifier = prefs.GetString("verifier");
    prefs.DeleteKey("state");
    prefs.DeleteKey("verifier");
    platform::FunctionRequest request;
    request.functionName = "getUserData";
    request.SetArgs({{"client_id", clientId},
                     {"code_verifier", verifier},
                     {"grant_type", "authorization_code"},
                     {"redirect_uri", redirectUrl},
                     {"code", *code}});
    request.recordEvent = true;
    // The reply can arrive after this component is gone, so the callbacks go through a reference
    // instead of a bare pointer.
    engine::Ref<ZBDLoginController> self(this);
    backend->ExecuteFunction(
        request, this,
        [self](const platform::FunctionResult& r) {
            self.With([&](ZBDLoginController& c) { c.OnCloudScriptSuccess(r); });
        },
        [self](const platform::BackendError& e) {
            self.With([&](ZBDLoginController& c) { c.OnCloudScriptFailure(e); });
        });
}

void ZBDLoginController::OnCloudScriptSuccess(const platform::FunctionResult& result) {
    engine::Log::Info("Successfully executed cloud script.");
    engine::Log::Info("Received message: " + result.resultJson);
    std::string error;
    std::optional<RootObject> root =
        platform::ReadRecord<RootObject>(result.resultJson, "getUserData", &error);
    // An answer that is unreadable, unsuccessful or without data leaves LoggedIn, the stored
    // details and the texts as they were.
    if (!root || !root->success || !root->data) {
        return;
    }
    LoggedIn = true;
    zbdEmail = root->data->email;
    zbdTag = root->data->gamertag;
    // The texts are the menu's; after a scene change they are gone and the link holds on its own.
    if (engine::Text* t = emailText.get()) {
        t->SetText(zbdEmail);
    }
    if (engine::Text* t = GamerTagText.get()) {
        t->SetText(zbdTag);
    }
    if (WannaUseFirebase) {
        FireBaseDatabaseController::instance.With([](FireBaseDatabaseController& f) { f.PostToDatabase(); });
    }
}

void ZBDLoginController::ShowOn(engine::Text* gamerTag, engine::Text* email) {
    // Both references are replaced even when one argument is null, so the controller stops writing
    // to the previous menu's texts. Before a login the new texts are left untouched and
    // OnCloudScriptSuccess fills them later.
    GamerTagText = gamerTag;
    emailText = email;
    if (LoggedIn) {
        if (gamerTag) {
            gamerTag->SetText(zbdTag);
        }
        if (email) {
            email->SetText(zbdEmail);
        }
    }
}

// State and verifier are already deleted by now, so another attempt has to begin with StartLogin.
void ZBDLoginController::OnCloudScriptFailure(const platform::BackendError& error) {
    engine::Log::Warning("Failed to execute cloud script. Error: " + error.Report());
}
