/*
 * Checks the ad client on its sandbox settings by stepping a world and comparing the list of
 * events a Listener component was handed. The rule behind most tests is that a call into the
 * client only starts something: its events arrive in a later world.Step, not while the call is
 * still on the stack. Start builds the client and listener and completes initialisation,
 * LoadAndWait brings a rewarded ad to readiness, and a test then shows, clicks or closes it.
 * Frames last 0.1 s unless told otherwise, so each frame count has to be read against the load
 * delay and ad length in use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/World.h"
#include "platform/Device.h"
#include "platform/ads/AdClient.h"

namespace platform::ads {
namespace {

const std::string kUnit = "5e1a7b3c9d2f4a60";
const std::string kOpenUnit = "a3c8e2f17b9d0456";

// A glue-like component that records every event it is handed, and whether a call into the
// client was still on the stack at the time.
struct Listener : engine::Component {
    std::vector<std::string> events;
    bool insideCall = false;
    // Stays true once a single event has arrived during a call, so one check at the end of a test
    // is enough. It only notices calls made through AdsTest::Call; a direct call to the client
    // leaves insideCall false.
    bool deliveredInsideCall = false;

    void Note(const std::string& e) {
        deliveredInsideCall = deliveredInsideCall || insideCall;
        events.push_back(e);
    }
    void OnInit(const SdkConfiguration&) { Note("initialized"); }
    void OnLoaded(const std::string&, const AdInfo&) { Note("loaded"); }
    void OnLoadFailed(const std::string&, const ErrorInfo& e) {
        Note("loadFailed " + std::string(ErrorCodeName(e.code)));
    }
    void OnDisplayed(const std::string&, const AdInfo&) { Note("displayed"); }
    void OnDisplayFailed(const std::string&, const ErrorInfo& e, const AdInfo&) {
        Note("displayFailed " + std::string(ErrorCodeName(e.code)));
    }
    void OnClicked(const std::string&, const AdInfo&) { Note("clicked"); }
    void OnHidden(const std::string&, const AdInfo&) { Note("hidden"); }
    void OnReward(const std::string&, const AdReward&, const AdInfo&) { Note("reward"); }
    void OnRevenue(const std::string&, const AdInfo&) { Note("revenue"); }
    // The "open" prefix keeps these apart from the rewarded events in the same list.
    void OnOpenLoaded(const std::string&, const AdInfo&) { Note("open loaded"); }
    void OnOpenHidden(const std::string&, const AdInfo&) { Note("open hidden"); }

    // Has to run before the frame that delivers the first event of interest. Of the app-open
    // events only loaded and hidden are wired, so an app-open display or failure leaves no entry.
    void Subscribe(AdClient& c) {
        c.initialized.Add(this, &Listener::OnInit);
        c.rewarded.loaded.Add(this, &Listener::OnLoaded);
        c.rewarded.loadFailed.Add(this, &Listener::OnLoadFailed);
        c.rewarded.displayed.Add(this, &Listener::OnDisplayed);
        c.rewarded.displayFailed.Add(this, &Listener::OnDisplayFailed);
        c.rewarded.clicked.Add(this, &Listener::OnClicked);
        c.rewarded.hidden.Add(this, &Listener::OnHidden);
        c.rewarded.receivedReward.Add(this, &Listener::OnReward);
        c.rewarded.revenuePaid.Add(this, &Listener::OnRevenue);
        c.appOpen.loaded.Add(this, &Listener::OnOpenLoaded);
        c.appOpen.hidden.Add(this, &Listener::OnOpenHidden);
    }
};

// By default each load is filled, is ready after 0.5 s (5 frames) and gives an ad of 3 s (30
// frames). Tests with other values must adapt their frame counts.
SandboxAdSettings Sandbox(double fill = 1.0, double delay = 0.5, double length = 3.0) {
    SandboxAdSettings s;
    s.fillRate = fill;
    s.loadDelaySeconds = delay;
    s.adLengthSeconds = length;
    return s;
}

class AdsTest : public ::testing::Test {
  protected:
    // Reachability is set by a free function and belongs to no client or world, so it would carry
    // over into the next test. Resetting it on both sides keeps an offline state from leaking.
    void SetUp() override { SetNetworkReachable(true); }
    void TearDown() override { SetNetworkReachable(true); }

    // The closing frame delivers "initialized", so events already holds one entry when this
    // returns; the sizes and full lists expected below count it.
    void Start(const SandboxAdSettings& sandbox) {
        client = std::make_unique<AdClient>(world, sandbox);
        listener = world.CreateObject("glue")->AddComponent<Listener>();
        listener->Subscribe(*client);
        Call([&] {
            client->SetSdkKey(Settings::kDefaultSdkKey);
            client->InitializeSdk();
        });
        Frames(1);
    }
    // Runs `f` as a call into the client: nothing may be delivered while it runs.
    template <class F>
    void Call(F&& f) {
        // The flag lives in the listener, so one must have been created before the first Call.
        listener->insideCall = true;
        f();
        listener->insideCall = false;
    }
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) {
            world.Step(dt);
        }
    }
    void LoadAndWait() {
        Call([&] { client->LoadRewardedAd(kUnit); });
        // 0.7 s covers the default delay of 0.5 s and the further frame that delivers the queued
        // event, with a little to spare. A longer load delay needs its own wait.
        Frames(7);
    }

    engine::World world;
    // Declared after the world so that it is destroyed before it. The listener below is a plain
    // pointer to a component created through the world and must not be deleted here.
    std::unique_ptr<AdClient> client;
    Listener* listener = nullptr;
};

TEST_F(AdsTest, InitialisationCompletesInALaterFrame) {
    // Set up by hand because Start already steps the frame whose before and after are compared
    // here.
    client = std::make_unique<AdClient>(world, Sandbox());
    listener = world.CreateObject("glue")->AddComponent<Listener>();
    listener->Subscribe(*client);
    client->SetSdkKey(Settings::kDefaultSdkKey);
    client->InitializeSdk();
    EXPECT_TRUE(listener->events.empty());
    EXPECT_FALSE(client->IsInitialized());
    Frames(1);
    EXPECT_EQ(listener->events, std::vector<std::string>{"initialized"});
    EXPECT_TRUE(client->IsInitialized());
}

TEST_F(AdsTest, ABadSdkKeyNeverInitialises) {
    client = std::make_unique<AdClient>(world, Sandbox());
    listener = world.CreateObject("glue")->AddComponent<Listener>();
    listener->Subscribe(*client);
    client->SetSdkKey("short");
    client->InitializeSdk();
    Frames(3);
    EXPECT_TRUE(listener->events.empty());
    // A load on a client that never initialised is answered with a failure event and not silently
    // dropped. It is the only entry, as no "initialized" came before it.
    Call([&] { client->LoadRewardedAd(kUnit); });
    Frames(1);
    EXPECT_EQ(listener->events, std::vector<std::string>{"loadFailed SdkNotInitialized"});
}

TEST_F(AdsTest, LoadIsReadyAfterItsDelayOnTheMainThread) {
    Start(Sandbox());
    Call([&] { client->LoadRewardedAd(kUnit); });
    // 0.4 s is still short of the 0.5 s delay, so the only event is the "initialized" from Start.
    // Three more frames bring the total to 0.7 s.
    Frames(4);
    EXPECT_FALSE(client->IsRewardedAdReady(kUnit));
    EXPECT_EQ(listener->events.size(), 1u);
    Frames(3);
    EXPECT_TRUE(client->IsRewardedAdReady(kUnit));
    EXPECT_EQ(listener->events.back(), "loaded");
    EXPECT_FALSE(listener->deliveredInsideCall);
    // Readiness is kept per ad format: the same unit id, loaded as a rewarded ad, does not count
    // as an app-open ad.
    EXPECT_FALSE(client->IsAppOpenAdReady(kUnit));
}

TEST_F(AdsTest, FillAndErrorPaths) {
    struct Case {
        double fill;
        bool reachable;
        std::vector<std::string> codes;
        std::string expected;
    };
    // Each row lists a single error code, so a load that is not filled has just one possible
    // outcome. The last two rows show that a missing network decides the result whatever the fill
    // rate is.
    const Case cases[] = {
        {1.0, true, {"NoFill"}, "loaded"},
        {0.0, true, {"NoFill"}, "loadFailed NoFill"},
        {0.0, true, {"NetworkTimeout"}, "loadFailed NetworkTimeout"},
        {1.0, false, {"NoFill"}, "loadFailed NoNetwork"},
        {0.0, false, {"NoFill"}, "loadFailed NoNetwork"},
    };
    for (const Case& c : cases) {
        engine::World w;
        // With no load delay two frames are enough: one finishes the load and queues the event,
        // the next delivers it.
        SandboxAdSettings s = Sandbox(c.fill, 0);
        s.errorCodes = c.codes;
        AdClient ads(w, s);
        auto* l = w.CreateObject("glue")->AddComponent<Listener>();
        l->Subscribe(ads);
        ads.SetSdkKey(Settings::kDefaultSdkKey);
        ads.InitializeSdk();
        w.Step(0.1f);
        // Changed only after initialisation, so that just the load sees the network state, and put
        // back before the checks because the next row initialises first.
        SetNetworkReachable(c.reachable);
        ads.LoadRewardedAd(kUnit);
        w.Step(0.1f);
        w.Step(0.1f);
        SetNetworkReachable(true);
        ASSERT_EQ(l->events.size(), 2u) << c.expected;
        EXPECT_EQ(l->events[1], c.expected);
        EXPECT_EQ(ads.IsRewardedAdReady(kUnit), c.expected == "loaded");
    }
}

TEST_F(AdsTest, FillRateIsDrawnFromASeededSource) {
    // Each run gets its own world and client, so the outcomes depend on the seed and not on draws
    // made by an earlier run.
    auto run = [](std::uint32_t seed) {
        engine::World w;
        SandboxAdSettings s = Sandbox(0.5, 0);
        s.seed = seed;
        AdClient ads(w, s);
        auto* l = w.CreateObject("glue")->AddComponent<Listener>();
        l->Subscribe(ads);
        ads.SetSdkKey(Settings::kDefaultSdkKey);
        ads.InitializeSdk();
        w.Step(0.1f);
        std::string outcomes;
        for (int i = 0; i < 40; ++i) {
            // Cleared so that the first entry is this load's outcome and not an event left from
            // the previous showing.
            l->events.clear();
            ads.LoadRewardedAd(kUnit);
            w.Step(0.1f);
            w.Step(0.1f);
            outcomes += !l->events.empty() && l->events[0] == "loaded" ? 'L' : 'F';
            if (ads.IsRewardedAdReady(kUnit)) {
                // Uses up the loaded ad so that the next pass starts with none ready; the step
                // after Close delivers the showing's events before the list is cleared.
                ads.ShowRewardedAd(kUnit);
                ads.Close();
                w.Step(0.1f);
            }
        }
        return outcomes;
    };
    // At a fill rate of 0.5, forty loads all but surely contain both outcomes, and the fixed seed
    // makes the result repeat from run to run.
    const std::string a = run(7);
    EXPECT_EQ(a, run(7));
    EXPECT_NE(a.find('L'), std::string::npos);
    EXPECT_NE(a.find('F'), std::string::npos);
}

TEST_F(AdsTest, ARewardedShowingRunsItsLengthInUnscaledTimeWhileTheClockIsStopped) {
    Start(Sandbox(1.0, 0.5, 3.0));
    LoadAndWait();
    listener->events.clear();
    Call([&] { client->ShowRewardedAd(kUnit); });
    EXPECT_TRUE(listener->events.empty());
    EXPECT_TRUE(client->overlay().showing);
    world.time().timeScale = 0;  // what the glue does when the ad is displayed
    const double gameTime = world.time().time;
    Frames(1);
    EXPECT_EQ(listener->events, (std::vector<std::string>{"displayed", "revenue"}));
    Frames(20);
    // 21 frames of 0.1 s have passed since the show, so 3.0 - 2.1 = 0.9 s are left although the
    // time scale is 0. The 11 frames below bring it to 3.2 s, past the end with room for delivery.
    EXPECT_NEAR(client->overlay().secondsLeft, 0.9, 1e-3);
    // An ad stops counting as ready once it is being shown.
    EXPECT_FALSE(client->IsRewardedAdReady(kUnit));
    Frames(11);
    EXPECT_FALSE(client->overlay().showing);
    EXPECT_EQ(listener->events, (std::vector<std::string>{"displayed", "revenue", "reward", "hidden"}));
    EXPECT_FALSE(listener->deliveredInsideCall);
    EXPECT_EQ(world.time().time, gameTime);
}

TEST_F(AdsTest, ClosingEarlyHidesWithoutReward) {
    Start(Sandbox());
    LoadAndWait();
    client->SetAutoClose(false);
    Call([&] { client->ShowRewardedAd(kUnit); });
    // Only 0.5 s of the 3 s have run when the ad is closed, so no "reward" may appear before
    // "hidden".
    Frames(5);
    Call([&] { client->Click(); });
    Call([&] { client->Close(); });
    Frames(1);
    EXPECT_EQ(listener->events, (std::vector<std::string>{"initialized", "loaded", "displayed", "revenue",
                                                          "clicked", "hidden"}));
}

TEST_F(AdsTest, WithoutAutoCloseTheAdWaitsForCloseAndThenPays) {
    Start(Sandbox());
    LoadAndWait();
    client->SetAutoClose(false);
    client->ShowRewardedAd(kUnit);
    // 6 s is twice the ad's length: the countdown must stop at 0 and the overlay stay up until
    // Close.
    Frames(60);
    EXPECT_TRUE(client->overlay().showing);
    EXPECT_EQ(client->overlay().secondsLeft, 0);
    client->Close();
    Frames(1);
    EXPECT_EQ(listener->events.back(), "hidden");
    // The reward comes directly before "hidden", so a handler that acts on the closing can already
    // know whether one was earned.
    EXPECT_EQ(listener->events[listener->events.size() - 2], "reward");
}

TEST_F(AdsTest, ShowFailures) {
    Start(Sandbox());
    Call([&] { client->ShowRewardedAd(kUnit); });  // nothing loaded
    Frames(1);
    EXPECT_EQ(listener->events.back(), "displayFailed FullscreenAdNotReady");
    LoadAndWait();
    Call([&] { client->LoadAppOpenAd(kOpenUnit); });
    Frames(7);
    // This show claims the overlay at once, before any frame, so the second one fails even though
    // both are made between the same two frames. The app-open ad loaded above must stay ready
    // through that failure.
    client->ShowRewardedAd(kUnit);
    Call([&] { client->ShowRewardedAd(kUnit); });  // one overlay at a time
    Frames(1);
    EXPECT_EQ(listener->events.back(), "displayFailed FullscreenAdAlreadyShowing");
    EXPECT_TRUE(client->IsAppOpenAdReady(kOpenUnit));
    EXPECT_FALSE(listener->deliveredInsideCall);
}

TEST_F(AdsTest, DisplayFailRateFailsTheShowingAndUnloads) {
    SandboxAdSettings s = Sandbox();
    s.displayFailRate = 1.0;
    Start(s);
    LoadAndWait();
    client->ShowRewardedAd(kUnit);
    Frames(1);
    EXPECT_EQ(listener->events.back(), "displayFailed AdDisplayFailed");
    EXPECT_FALSE(client->overlay().showing);
    // A failed showing uses the ad up, so another attempt needs a new load first.
    EXPECT_FALSE(client->IsRewardedAdReady(kUnit));
}

TEST_F(AdsTest, AppOpenAdHasNoReward) {
    // Three frames cover the 0.2 s load and its delivery; the twelve after the show cover the 1 s
    // ad.
    Start(Sandbox(1.0, 0.2, 1.0));
    client->LoadAppOpenAd(kOpenUnit);
    Frames(3);
    ASSERT_TRUE(client->IsAppOpenAdReady(kOpenUnit));
    client->ShowAppOpenAd(kOpenUnit);
    Frames(12);
    EXPECT_EQ(listener->events.back(), "open hidden");
    EXPECT_EQ(std::count(listener->events.begin(), listener->events.end(), "reward"), 0);
}

TEST_F(AdsTest, MalformedUnitIdFailsToLoad) {
    Start(Sandbox());
    client->LoadRewardedAd("not-a-unit");
    // One frame is enough despite the 0.5 s load delay: a malformed id is refused without waiting
    // for it.
    Frames(1);
    EXPECT_EQ(listener->events.back(), "loadFailed InvalidAdUnit");
}

TEST_F(AdsTest, EventsQueuedForAGoneClientOrListenerAreDropped) {
    Start(Sandbox(1.0, 0));
    client->LoadRewardedAd(kUnit);
    world.Step(0.1f);  // loaded is queued now
    // The client goes away with its event still queued in the world, so the next step has to drop
    // that event and not deliver it. Only the "initialized" from Start remains.
    client.reset();
    world.Step(0.1f);
    EXPECT_EQ(listener->events, std::vector<std::string>{"initialized"});
}

}  // namespace
}  // namespace platform::ads
