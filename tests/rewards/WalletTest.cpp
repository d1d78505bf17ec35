/*
 * Drives the wallet screen's connection, amount check and withdrawal on a scene built in code,
 * with no real browser. The URL opener only records addresses, so a test takes the login address
 * from `opened`, answers the login page over HTTP itself and delivers the redirect as a deep link
 * event. What ties these steps together is the state value stored under "walletState": opening the
 * login writes it, and the return link has to bring it back. Tests that need server answers make
 * their own LocalBackend and point `plumoUrl` at it before opening the login.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <regex>

#include "engine/Log.h"
#include "online/PlayfabGameController.h"
#include "platform/DeepLinkQuery.h"
#include "platform/Device.h"
#include "platform/DeviceEvents.h"
#include "platform/UriEscape.h"
#include "rewards/MainScriptPlumoWallet.h"
#include "rewards/mithdraw.h"
#include "tests/core/GameFixture.h"
#include "tests/platform/StepUntil.h"
#include "tests/rewards/LocalBackend.h"

namespace rewards::test {
namespace {

// The pointers lead into the scene of `world`; the fixture deletes none of them. Both screen
// components share the same panels, amount field and texts, so a change made by one is visible to
// the other.
class WalletTest : public game::test::GameFixture {
  protected:
    WalletTest() {
        // Records the address instead of launching anything and reports success. The newest
        // address is at the back, which ConnectInBrowser relies on.
        platform::SetUrlOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        // The balances as the backend controller last read them (its object stays inactive).
        engine::SceneObject* holder = world.CreateObject("PlayfabGameController");
        holder->SetActive(false);
        controller = holder->AddComponent<PlayfabGameController>();
        // These are the limits for the amount rows: 100 SAT passes and 101 does not, 12.5 PMO
        // passes and 12.51 does not.
        controller->Totalsats = 100;
        controller->TotalPlumo = 12.5f;
        PlayfabGameController::Instance = controller;

        // The scope lasts to the end of the constructor, so every reference below is in place
        // before the components start work.
        engine::World::BuildScope scope(world);
        engine::SceneObject* screen = world.CreateObject("WalletScreen");
        main = screen->AddComponent<MainScriptPlumoWallet>();
        w = screen->AddComponent<mithdraw>();
        w->mainScriptPlumoWallet = main;
        main->withdrawlObject = w;
        // A loopback address for tests that only look at the login text; a test that needs answers
        // replaces it with the backend's address.
        main->plumoUrl = "http://127.0.0.1:1";
        main->apiKey = "secret-api-key";
        main->appName = "pebble-legion";
        auto panel = [&](const char* name, bool active) {
            engine::SceneObject* p = world.CreateObject(name, screen);
            p->SetActive(active);
            return p;
        };
        // Only the connection panel starts visible, so a later switch to the withdraw panel is a
        // real change and not the initial state.
        w->ConnectionPanel = panel("Connection", true);
        w->WithdrawPanel = panel("Withdraw", false);
        w->MessagePanel = panel("Message", false);
        w->LoadingPanel = panel("Loading", false);
        main->withdrawPanel = w->WithdrawPanel;
        main->messagePanel = w->MessagePanel;
        w->MessageHeaderText = world.CreateObject("Header", screen)->AddComponent<engine::Text>();
        w->MessageBodyText = world.CreateObject("Body", screen)->AddComponent<engine::Text>();
        w->Email_Text = world.CreateObject("Email", screen)->AddComponent<engine::Text>();
        amount = world.CreateObject("Amount", screen)->AddComponent<engine::InputField>();
        currency = world.CreateObject("Currency", screen)->AddComponent<engine::Text>();
        currency->text = "SAT";
        error = world.CreateObject("Error", screen)->AddComponent<engine::Text>();
        main->withdrawlAmountInput = amount;
        main->dropDownCurrencyText = currency;
        main->errorMessage = error;
    }
    // Opens the wallet login (unless `open` is false: the last one opened) and answers its page as
    // `email` would with `decision`; the return link the wallet sends back.
    std::string ConnectInBrowser(LocalBackend& backend, const std::string& email, const std::string& decision,
                                 bool open = true) {
        // Opening the login again would store a new state and make the earlier address out of
        // date, so a caller with a connection already begun passes false.
        if (open) {
            w->OpenURLPlumoWallet();
        }
        // The deep link parser also reads the query of a web address; the state found here is
        // posted back below as the login page would do.
        const platform::DeepLinkQuery login = platform::ParseDeepLink(opened.back());
        httplib::Client c("127.0.0.1", backend.port());
        // The client already holds host and port, so only the part from "/login" on is requested.
        auto page = c.Get(opened.back().substr(opened.back().find("/login")));
        EXPECT_TRUE(page && page->status == 200);
        auto approved =
            c.Post("/sandbox/wallet/approve", httplib::Params{{"redirectUrl", "app://pebble-legion/connect"},
                                                              {"email", email},
                                                              {"state", login.Param("state").value_or("")},
                                                              {"decision", decision}});
        // The client does not follow redirects by itself, so the 302 and its Location stay
        // readable. EXPECT is used because ASSERT cannot be used in a function that returns a
        // value; on failure the link is empty.
        EXPECT_TRUE(approved && approved->status == 302);
        return approved ? approved->get_header_value("Location") : "";
    }
    // Gives the message body only while the panel is active under this very header. Otherwise it
    // gives a fixed marker, so one call serves both for waiting and for comparing.
    std::string Shown(const std::string& header) {
        return w->MessagePanel->activeSelf() && w->MessageHeaderText->text == header
                   ? w->MessageBodyText->text
                   : "(not shown)";
    }

    std::vector<std::string> opened;
    PlayfabGameController* controller = nullptr;
    MainScriptPlumoWallet* main = nullptr;
    mithdraw* w = nullptr;
    engine::InputField* amount = nullptr;
    engine::Text* currency = nullptr;
    engine::Text* error = nullptr;
};

TEST_F(WalletTest, TheAmountCheckAnswersAsTheServerWould) {
    struct Row {
        std::string text, currency;
        std::string error;  // empty: accepted
        bool sats;
    };
    // The rows also pin which answer wins. "0.5" in SAT is Invalid Input and not a complaint about
    // whole numbers, while "1.50" is refused and "2.00" accepted, so the value has to be whole and
    // not the way it is written.
    const Row rows[] = {
        {"", "SAT", "Invalid Input", false},
        {"0.5", "SAT", "Invalid Input", false},
        {"-3", "SAT", "Invalid Input", false},
        {"05", "PMO", "Invalid Input", false},
        {"1,5", "SAT", "Invalid amount", false},
        {"abc", "SAT", "Invalid amount", false},
        {"1.5", "SAT", "Sats are whole numbers", false},
        {"1.50", "SAT", "Sats are whole numbers", false},
        {"1.234", "PMO", "Invalid amount", false},
        {"1e3", "SAT", "Invalid amount", false},
        {"100", "SAT", "", true},
        {"2.00", "SAT", "", true},
        {"101", "SAT", "Insuffiecient Balance", false},
        {"12.5", "PMO", "", false},
        {"12.51", "PMO", "Insuffiecient Balance", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text + " " + r.currency);
        amount->SetText(r.text);
        currency->SetText(r.currency);
        // Hides the error of the row before; without this an accepted row after a refused one
        // would still find it showing.
        error->object().SetActive(false);
        // Starts from the opposite of the expected value, so an accepted row passes only if the
        // check really sets the flag.
        MainScriptPlumoWallet::isSatSelected = !r.sats;
        main->AmountValidate();
        if (r.error.empty()) {
            EXPECT_FALSE(error->object().activeSelf());
            EXPECT_EQ(MainScriptPlumoWallet::isSatSelected, r.sats);
            EXPECT_FLOAT_EQ(main->transactedAmount, std::stof(r.text));
        } else {
            EXPECT_TRUE(error->object().activeSelf());
            EXPECT_EQ(error->text, r.error);
        }
    }
    // The last row is a refused one, so the error is visible when this wait of 1.6 s begins.
    Run(1.6f);
    EXPECT_FALSE(error->object().activeSelf());  // hidden again after 1.5 s
}

TEST_F(WalletTest, TheLoginAddressCarriesTheKeyButTheLogDoesNot) {
    engine::LogCapture log;
    w->OpenURLPlumoWallet();
    ASSERT_EQ(opened.size(), 1u);
    const std::string state = prefs().GetString("walletState");
    // Lower-case hexadecimal in groups of 8, 4, 4, 4 and 12 digits, the text form of a UUID.
    EXPECT_TRUE(
        std::regex_match(state, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    // The whole address is compared, so the order of the parameters and the unescaped redirect
    // address are fixed too.
    EXPECT_EQ(opened[0],
              "http://127.0.0.1:1/login?apiKey=secret-api-key&redirectUrl=app://pebble-legion/connect"
              "&state=" +
                  state);
    EXPECT_FALSE(log.Contains("secret-api-key"));
    w->OpenURLPlumoWallet();
    EXPECT_NE(prefs().GetString("walletState"), state) << "each connection has its own state";
}

TEST_F(WalletTest, TheWalletConnectsThroughItsReturnLinkAndWithdraws) {
    LocalBackend backend(world);
    // The 50 credited here is what the balance is checked against at the end: a withdrawal of 10
    // leaves 40.
    backend.Credit(backend.SignIn("device-wallet"), "PT", 50);
    main->plumoUrl = backend.address();

    // Before any connection: the request goes with no token and the server's answer is shown.
    amount->SetText("10");
    w->WithdrawClicked();
    ASSERT_TRUE(backend.StepUntil([&] { return Shown("Transaction Status") != "(not shown)"; }));
    EXPECT_EQ(Shown("Transaction Status"), "Please connect your wallet first");
    EXPECT_FALSE(w->LoadingPanel->activeSelf());

    // An amount the server would refuse is answered here.
    w->MessagePanel->SetActive(false);
    amount->SetText("1,5");
    // The answer is read right after the click with no frame in between, so it cannot have come
    // over the network.
    w->WithdrawClicked();
    EXPECT_EQ(Shown("Transaction Status"), "Invalid amount");

    // The wallet's login page, approved; its redirect comes back as a deep link.
    engine::LogCapture log;
    world.services().Get<platform::DeviceEvents>().DeliverDeepLink(
        ConnectInBrowser(backend, "w@example.com", "approve"));
    // The connection is finished over several frames with the backend answering, so panels and
    // address are read only after connected() holds.
    ASSERT_TRUE(backend.StepUntil([&] { return w->connected(); }));
    EXPECT_EQ(w->Email_Text->text, "w@example.com");
    EXPECT_FALSE(w->ConnectionPanel->activeSelf());
    EXPECT_TRUE(w->WithdrawPanel->activeSelf());

    // The refusal above used the same header. If it were still showing, the wait below would end
    // at once with the old text.
    w->MessagePanel->SetActive(false);
    amount->SetText("10");
    w->WithdrawClicked();
    EXPECT_TRUE(w->LoadingPanel->activeSelf());
    ASSERT_TRUE(backend.StepUntil([&] { return Shown("Transaction Status") != "(not shown)"; }));
    EXPECT_EQ(Shown("Transaction Status"), "Withdrawal of 10 sats sent to your wallet");
    EXPECT_EQ(backend.Sats(), 40);
    // The capture began before the login was opened, so it covers the connection and the
    // withdrawal alike.
    for (const engine::LogLine& line : log.Lines()) {
        EXPECT_EQ(line.text.find("token"), std::string::npos) << line.text;
    }

    // A cancelled connection.
    world.services().Get<platform::DeviceEvents>().DeliverDeepLink(ConnectInBrowser(backend, "", "deny"));
    world.Step(0.02f);
    EXPECT_EQ(Shown("Connection Failed"), "The connection was cancelled");
    EXPECT_FALSE(w->WithdrawPanel->activeSelf());
}

// Someone else's wallet must not become the player's: a return link counts only while the player's
// own connection is in progress, with that connection's state, once; and the backend binds the wallet.
TEST_F(WalletTest, AForgedWalletLinkIsRefused) {
    LocalBackend backend(world);
    backend.Credit(backend.SignIn("device-victim"), "PT", 50);
    main->plumoUrl = backend.address();
    // The attacker's own wallet, approved in the attacker's browser: a real token.
    const std::string attackers = ConnectInBrowser(backend, "attacker@example.com", "approve");
    const std::string response = *platform::ParseDeepLink(attackers).Param("response");
    // Param returns the decoded value, so it is escaped again to survive a second trip through a
    // link. No state is added; the cases below append their own.
    const std::string forged =
        "app://pebble-legion/connect?response=" + platform::EscapeUriComponent(response);
    engine::LogCapture log;
    // Settling after the frame lets replies caused by the link arrive, so a connection made late
    // would not slip past the checks.
    auto deliver = [&](const std::string& url) {
        world.services().Get<platform::DeviceEvents>().DeliverDeepLink(url);
        world.Step(0.02f);
        backend.Settle();
    };
    // Fetching the other wallet's link went through this same screen and stored a state; removing
    // it puts the device back to having no connection begun.
    prefs().DeleteKey("walletState");
    deliver(forged);
    EXPECT_EQ(log.CountContaining("no connection is in progress"), 1);
    // The victim starts a connection of their own; links with another or no state are ignored.
    w->OpenURLPlumoWallet();
    // In order: no state, an empty one, a wrong one, the state of the earlier login, and the right
    // state followed by a second one. The last shows that a repeated parameter is refused even
    // when one of its values fits.
    for (const std::string& url : {forged, forged + "&state=", forged + "&state=not-it", attackers,
                                   forged + "&state=" + prefs().GetString("walletState") + "&state=x"}) {
        deliver(url);
        EXPECT_FALSE(w->connected()) << url;
    }
    EXPECT_EQ(log.CountContaining("state does not match"), 5);
    EXPECT_TRUE(w->ConnectionPanel->activeSelf());
    EXPECT_EQ(w->Email_Text->text, "");
    // The right state, once: a replay of the same link after it finds no connection in progress.
    const std::string own = ConnectInBrowser(backend, "victim@example.com", "approve", false);
    // This link carries the state of the login opened before the five refusals, so it also shows
    // that a refused link does not use up the connection in progress.
    deliver(own);
    ASSERT_TRUE(backend.StepUntil([&] { return w->connected(); }));
    EXPECT_EQ(w->Email_Text->text, "victim@example.com");
    deliver(own);
    // One from the link delivered before any login, one from this replay.
    EXPECT_EQ(log.CountContaining("no connection is in progress"), 2);
    for (const engine::LogLine& line : log.Lines()) {
        EXPECT_EQ(line.text.find(response), std::string::npos) << line.text;
    }
}

TEST_F(WalletTest, AnUnreachableBackendIsAnError) {
    platform::HttpClient http(world);
    platform::BackendClient dead(http, "http://127.0.0.1:1", "pebble-dev");
    // Replaces the backend client for the components of this world. The service is handed a local
    // object, so it is withdrawn before the test returns.
    world.services().Provide(dead);
    amount->SetText("10");
    w->WithdrawClicked();
    // With no LocalBackend to step through, the world is stepped directly until the failed request
    // is reported.
    testutil::StepUntil(world, 0.02f, std::chrono::milliseconds(2),
                        [&] { return Shown("Error") != "(not shown)"; });
    world.services().Withdraw(dead);
    EXPECT_EQ(Shown("Error"), "Something went wrong. Please try again later...");
}

}  // namespace
}  // namespace rewards::test
