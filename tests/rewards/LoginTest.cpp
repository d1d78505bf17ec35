/*
 * Checks the account-linking login from the PKCE values to the linked account shown on screen. The
 * fixture catches the address that would go to the browser, so a test can play the browser's part
 * and hand the redirect back as a deep link. The verifier and state that StartLogin leaves in the
 * preferences tie the two halves together: the state decides whether a link is accepted, and the
 * verifier has to outlast a restart of the app. Parsing is tested on tables of links, and the full
 * exchange runs against LocalBackend.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#include "engine/Log.h"
#include "platform/Base64.h"
#include "platform/Device.h"
#include "platform/DeviceEvents.h"
#include "rewards/RewardsSettings.h"
#include "rewards/ZBDLoginController.h"
#include "tests/core/GameFixture.h"
#include "tests/rewards/LocalBackend.h"

namespace rewards::test {
namespace {

class LoginTest : public game::test::GameFixture {
  protected:
    LoginTest() {
        // The opener returns true as if a browser had opened, and the address lands in opened for
        // the test to inspect or follow.
        platform::SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The fields are set after the component is added and before any step. Tests against
    // LocalBackend then replace clientId, and also baseUrl where the login address is followed.
    ZBDLoginController* Make() {
        auto* z = world.CreateObject("ZBDLoginController")->AddComponent<ZBDLoginController>();
        z->baseUrl = "https://api.zebedee.io/";
        z->clientId = "client-1";
        z->redirectUrl = "pebble://zbd-callback";
        return z;
    }
    std::vector<std::string> opened;
};

TEST(PkceTest, MatchesRfc7636AppendixB) {
    // 32 bytes are 256 bits, which at 6 bits a character take 43 characters once the padding is
    // dropped. A SHA-256 digest is 32 bytes too, so verifier and challenge have the same length.
    const std::vector<uint8_t> bytes = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                        125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                        191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
    auto [verifier, challenge] = ZBDLoginController::GeneratePKCEFrom(bytes);
    EXPECT_EQ(verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    EXPECT_EQ(challenge, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // URLEncode turns standard Base64 into its URL alphabet and does no percent-encoding: +
    // becomes -, / becomes _ and the trailing = signs go.
    EXPECT_EQ(ZBDLoginController::URLEncode("a+b/c=="), "a-b_c");
    auto [v1, c1] = ZBDLoginController::GeneratePKCE();
    auto [v2, c2] = ZBDLoginController::GeneratePKCE();
    EXPECT_EQ(v1.size(), 43u);
    EXPECT_EQ(c1.size(), 43u);
    EXPECT_NE(v1, v2);
    EXPECT_TRUE(std::regex_match(v1, std::regex("[A-Za-z0-9_-]{43}")));
}

TEST_F(LoginTest, StartLoginStoresItsValuesAndOpensTheAuthorizationAddress) {
    ZBDLoginController* z = Make();
    EXPECT_EQ(
        z->AuthorizationUrl("CHALLENGE", "STATE"),
        "https://api.zebedee.io/v0/oauth2/authorize?redirect_uri=pebble%3A%2F%2Fzbd-callback&scope=user&"
        "client_id=client-1&response_type=code&code_challenge=CHALLENGE&code_challenge_method=S256&"
        "state=STATE");
    engine::LogCapture log;
    z->StartLogin();
    // Both values are read back from the preferences, because that is where the callback looks for
    // them, possibly in a later run of the app.
    const std::string verifier = prefs().GetString("verifier"), state = prefs().GetString("state");
    ASSERT_EQ(verifier.size(), 43u);
    EXPECT_TRUE(
        std::regex_match(state, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    // The challenge is worked out again from the stored verifier, which proves that the opened
    // address and the stored value belong to the same login.
    const std::string challenge =
        ZBDLoginController::URLEncode(platform::Base64Encode(ZBDLoginController::Sha256(verifier)));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], z->AuthorizationUrl(challenge, state));
    EXPECT_EQ(log.Count("zbdOauthUrl:" + opened[0]), 1);
    // The address may be logged since it carries only the hash; the verifier itself must stay out
    // of the log.
    EXPECT_FALSE(log.Contains(verifier));
}

TEST(GetParamTest, ReadsTheLinkAsAQuery) {
    struct Row {
        std::string url, param;
        std::optional<std::string> value;
    };
    // Names match whatever their case, and the fragment is cut off before parsing. The link is
    // split at & before values are decoded, so %26state%3DS stays part of next. A literal + is
    // kept, not read as a space: A%2BB+C gives A+B+C. A repeated parameter counts as absent, while
    // one with no value gives an empty string.
    const Row rows[] = {
        {"pebble://zbd-callback?code=AbC&state=S", "code", "AbC"},
        {"pebble://zbd-callback?Code=AbC&state=S", "code", "AbC"},
        {"pebble://zbd-callback?state=S&code=", "code", ""},
        {"pebble://zbd-callback?code=AbC#frag&state=S", "code", "AbC"},
        {"pebble://zbd-callback?code=A%2BB+C", "code", "A+B+C"},
        {"pebble://zbd-callback?state=S", "code", std::nullopt},
        {"pebble://zbd-callback?code=1&code=2", "code", std::nullopt},
        {"pebble://zbd-callback?xcode=1", "code", std::nullopt},
        {"pebble://zbd-callback?next=a%26state%3DS", "state", std::nullopt},
        {"pebble://zbd-callback?next=a%26state%3DS", "next", "a&state=S"},
        {"pebble://zbd-callback?state", "state", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ZBDLoginController::getParam(r.url, r.param), r.value) << r.url;
    }
}

TEST_F(LoginTest, OnlyCallbacksForOurAddressWithTheStoredStatePass) {
    ZBDLoginController* z = Make();
    prefs().SetString("state", "S");
    struct Row {
        std::string url;
        std::optional<std::string> code;
    };
    // nullopt means the link is refused; an empty string means it passed but carries no code.
    // Scheme, host and the state's value are compared with their case, parameter names without. In
    // the row with #x the state falls inside the fragment, so the link has none and is refused.
    const Row rows[] = {
        {"pebble://zbd-callback?code=AbC&state=S", "AbC"},
        {"pebble://zbd-callback?Code=AbC&State=S", "AbC"},
        {"pebble://zbd-callback?state=S&code=", ""},
        {"pebble://zbd-callback?state=S", ""},
        {"pebble://zbd-callback?code=AbC#x&state=S", std::nullopt},
        {"pebble://other?code=AbC&state=S", std::nullopt},
        {"PEBBLE://ZBD-CALLBACK?code=AbC&state=S", std::nullopt},
        {"pebble://zbd-callback?code=AbC&state=T", std::nullopt},
        {"pebble://zbd-callback?code=AbC&state=s", std::nullopt},
        {"pebble://zbd-callback?code=AbC", std::nullopt},
        // Forged: our address or the state inside another link's text.
        {"pebble://evil?to=pebble://zbd-callback&code=AbC&state=S", std::nullopt},
        {"pebble://zbd-callback/x?code=AbC&state=S", std::nullopt},
        {"pebble://zbd-callback/?code=AbC&state=S", "AbC"},  // the empty path written as "/"
        {"pebble://zbd-callback//?code=AbC&state=S", std::nullopt},
        {"pebble://zbd-callback?code=AbC&xstate=S", std::nullopt},
        {"pebble://zbd-callback?code=AbC&next=%26state%3DS", std::nullopt},
        {"pebble://zbd-callback?code=AbC&state=S&state=T", std::nullopt},
        {"pebble://zbd-callback?code=A&code=B&state=S", std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(z->AcceptedCode(r.url), r.code) << r.url;
    }
    // With no login in progress nothing passes, an empty state least of all.
    prefs().DeleteKey("state");
    for (const char* url : {"pebble://zbd-callback?code=AbC&state=", "pebble://zbd-callback?code=AbC&state",
                            "pebble://zbd-callback?code=AbC"}) {
        EXPECT_EQ(z->AcceptedCode(url), std::nullopt) << url;
    }
}

// The sandbox's approval page, submitted as a player would: the redirect it answers with.
std::string Approve(LocalBackend& backend, const std::string& authorizeUrl) {
    httplib::Client c("127.0.0.1", backend.port());
    const std::string path = authorizeUrl.substr(authorizeUrl.find("/sandbox/"));
    auto page = c.Get(path);
    EXPECT_TRUE(page && page->status == 200);
    httplib::Params form;
    std::smatch m;
    std::string body = page ? page->body : "";
    // Collects the form's inputs so that they are posted back unchanged. The pattern needs value
    // to follow name directly, so a change to the page's markup can leave the form empty.
    const std::regex input("name=\"([^\"]+)\" value=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), input); it != std::sregex_iterator();
         ++it) {
        form.emplace((*it)[1], (*it)[2]);
    }
    auto approved = c.Post("/sandbox/zbd/v0/oauth2/approve", form);
    EXPECT_TRUE(approved && approved->status == 302);
    return approved ? approved->get_header_value("Location") : "";
}

TEST_F(LoginTest, AColdStartByTheLinkLinksOnceTheSignInHasCompleted) {
    LocalBackend backend(world);
    ZBDLoginController* first = Make();
    first->baseUrl = backend.address() + "/sandbox/zbd/";
    first->clientId = "pebble-sandbox-client";
    engine::LogCapture log;
    backend.SignIn("device-login-1");
    first->StartLogin();
    ASSERT_EQ(opened.size(), 1u);
    const std::string callback = Approve(backend, opened[0]);
    // rfind with position 0 tests for a prefix without searching the rest of the string.
    ASSERT_EQ(callback.rfind("pebble://zbd-callback?code=", 0), 0u) << callback;
    const std::string code = *ZBDLoginController::getParam(callback, "code");
    const std::string verifier = prefs().GetString("verifier");

    // The app was closed while the browser was open; the link starts it again.
    world.Destroy(&first->object());
    world.Step(0.02f);
    // The static instance has to be cleared as a new process would find it; otherwise the next
    // controller would count as a copy and remove itself.
    ZBDLoginController::instance.Reset();
    world.services().Withdraw(backend.backend());  // not signed in yet
    // The launch link is set before the new controller exists, as on a cold start. With the
    // backend withdrawn the link has to wait, which the LoggedIn check after one step confirms.
    world.services().Get<platform::DeviceEvents>().SetLaunchUrl(callback);
    ZBDLoginController* z = Make();
    z->baseUrl = backend.address() + "/sandbox/zbd/";
    z->clientId = "pebble-sandbox-client";
    world.Step(0.02f);
    EXPECT_FALSE(z->LoggedIn);
    world.services().Provide(backend.backend());
    ASSERT_TRUE(backend.StepUntil([&] { return z->LoggedIn; }));
    EXPECT_EQ(z->zbdTag, "sandbox-player");
    EXPECT_EQ(z->zbdEmail, "player@sandbox.invalid");
    EXPECT_TRUE(log.Contains("Successfully executed cloud script."));
    // The capture has run since before the sign-in, so this covers both runs of the app: neither
    // the code nor the verifier may appear in any line.
    for (const engine::LogLine& line : log.Lines()) {
        EXPECT_EQ(line.text.find(code), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(verifier), std::string::npos) << line.text;
    }

    // A second controller, as a reloaded menu makes, removes itself and handles no links.
    ZBDLoginController* copy = Make();
    // The copy is already marked destroyed when Make returns, with no step in between, and the
    // instance still points at the first controller.
    EXPECT_TRUE(copy->object().destroyed());
    EXPECT_EQ(ZBDLoginController::instance.get(), z);
    world.Step(0.02f);

    // The reloaded menu's withdraw page shows the linked account, not "not linked".
    auto* tag = world.CreateObject("ZbdGamerTag")->AddComponent<engine::Text>();
    auto* email = world.CreateObject("ZbdEmail")->AddComponent<engine::Text>();
    tag->SetText("not linked");
    ZBDLoginController::instance->ShowOn(tag, email);
    EXPECT_EQ(tag->text, "sandbox-player");
    EXPECT_EQ(email->text, "player@sandbox.invalid");
}

TEST_F(LoginTest, ARefusedCodeLeavesThePlayerUnlinked) {
    LocalBackend backend(world);
    ZBDLoginController* z = Make();
    z->clientId = "pebble-sandbox-client";
    backend.SignIn("device-login-2");
    // State and verifier are planted by hand in place of StartLogin, so the link passes the state
    // check and the refusal has to come from the exchange.
    prefs().SetString("state", "S");
    prefs().SetString("verifier", std::string(43, 'v'));
    engine::LogCapture log;
    world.services().Get<platform::DeviceEvents>().DeliverDeepLink(
        "pebble://zbd-callback?code=forged&state=S");
    // The log line is awaited first because Settle returns as soon as nothing is in flight, which
    // is also true before the request has been sent.
    backend.StepUntil([&] { return log.Contains("Received message: "); });
    backend.Settle();
    EXPECT_FALSE(z->LoggedIn);
    EXPECT_FALSE(log.Contains("forged"));
    // The state was good once: the same link again finds no login in progress and sends nothing.
    EXPECT_FALSE(prefs().HasKey("state"));
    EXPECT_FALSE(prefs().HasKey("verifier"));
    world.services().Get<platform::DeviceEvents>().DeliverDeepLink(
        "pebble://zbd-callback?code=forged&state=S");
    world.Step(0.02f);
    backend.Settle();
    // Exactly one of the two deliveries is turned away, and the message count stays at 1, so the
    // code was submitted once.
    EXPECT_EQ(log.CountContaining("no login is in progress"), 1);
    EXPECT_EQ(log.CountContaining("Received message: "), 1) << "no second getUserData";
}

}  // namespace
}  // namespace rewards::test
