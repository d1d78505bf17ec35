// Runs: a level is believed won only when the server's replay of its log wins it, and only a won run
// pays a level credit or lifts the scores a player may post.
#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "backend/model/ledger.h"
#include "backend/services/run_verifier.h"
#include "run_logs.h"
#include "test_server.h"
#include "verifier_gate.h"

namespace pebble::test {
namespace {

using nlohmann::json;

// Replies to requests sent at once, in the order they came back.
class Replies {
  public:
    void Add(int tag, Reply r) {
        {
            std::lock_guard lock(m_);
            got_.emplace_back(tag, std::move(r));
        }
        cv_.notify_all();
    }
    // Blocks until `n` have come back (a failing test's request ends at its client's timeout).
    std::vector<std::pair<int, Reply>> Await(size_t n) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return got_.size() >= n; });
        return got_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::pair<int, Reply>> got_;
};

class RunsTest : public StoreTest {
  protected:
    struct Run {
        std::string id;
        uint32_t seed = 0;
    };
    Run Open(const Player& p, int level) {
        json a = srv().Result(p, "openRun", {{"level", level}});
        EXPECT_EQ(a["success"], true) << a.dump();
        if (a["success"] != true)
            return {};
        return {a["data"]["run_id"].get<std::string>(), a["data"]["seed"].get<uint32_t>()};
    }
    json Send(const Player& p, const std::string& run_id, const std::string& log) {
        json args{{"log", log}};
        if (!run_id.empty())
            args["run_id"] = run_id;
        return srv().Result(p, "sendRun", args);
    }
    json LevelCredit(const Player& p) {
        return srv().Result(p, "UpdateBalance",
                            {{"amount", 1}, {"type", "LevelComplete"}, {"symbol", "PMO"}});
    }
    int Score(const Player& p, int value) {
        return srv()
            .Request("POST", "/v1/statistics", p.ticket,
                     {{"statistics", json::array({{{"name", "PlayerScore"}, {"value", value}}})}})
            .status;
    }
};

TEST_P(RunsTest, AWonRunPaysOneLevelCreditAndLiftsTheScoresToItsLevel) {
    Player p = srv().SignIn("dev-win");
    Run r = Open(p, 1);
    json sent = Send(p, r.id, WonRunLog(1, r.id, r.seed));
    EXPECT_EQ(sent["data"], (json{{"won", true}, {"reason", ""}})) << sent.dump();
    EXPECT_EQ(LevelCredit(p)["success"], true);
    EXPECT_EQ(srv().Balance(p.id, kPlumo), 100);
    // One credit per won run, whichever of the two calls asks.
    EXPECT_EQ(LevelCredit(p)["data"], "no verified win to credit");
    EXPECT_EQ(srv().Result(p, "addPlumo", {{"score", 1}, {"type", "LevelComplete"}})["data"],
              "no verified win to credit");
    EXPECT_EQ(srv().Balance(p.id, kPlumo), 100);
    EXPECT_EQ(srv().Result(p, "UpdateHighScore", {{"amount", 1}})["success"], true);
    EXPECT_EQ(srv().Result(p, "UpdateHighScore", {{"amount", 2}})["data"],
              "score above the best verified level (1)");
    EXPECT_EQ(Score(p, 1), 200);
    EXPECT_EQ(Score(p, 2), 400);
    // The next level is open now, the one after it not yet.
    EXPECT_EQ(srv().Result(p, "openRun", {{"level", 3}})["data"], "level not reached");
    EXPECT_EQ(srv().Result(p, "openRun", {{"level", 2}})["success"], true);
}

TEST_P(RunsTest, AClientThatNeverPlaysGetsNothing) {
    Player p = srv().SignIn("dev-idle");
    EXPECT_EQ(LevelCredit(p)["data"], "no verified win to credit");
    EXPECT_EQ(srv().Result(p, "addPlumo", {{"score", 1}, {"type", "LevelComplete"}})["data"],
              "no verified win to credit");
    EXPECT_EQ(srv().Balance(p.id, kPlumo), 0);
    EXPECT_EQ(srv().Result(p, "UpdateHighScore", {{"amount", 2147483647}})["success"], false);
    EXPECT_EQ(Score(p, 2147483647), 400);
    EXPECT_EQ(Score(p, 1), 400);
    EXPECT_EQ(Score(p, 0), 200);
}

TEST_P(RunsTest, EachBadSendIsRefusedWithItsReasonAndPaysNothing) {
    Player p = srv().SignIn("dev-cheat");
    Player other = srv().SignIn("dev-other");
    srv().GrantWins(p.id, 1, 0);
    struct Case {
        const char* name;
        std::function<json()> send;
        json expect;  // the answer's data
    };
    auto refused = [](const char* reason) { return json{{"won", false}, {"reason", reason}}; };
    Run used = Open(p, 1);
    Send(p, used.id, WonRunLog(1, used.id, used.seed));
    EXPECT_EQ(LevelCredit(p)["success"], true);  // the one credit this player earns here
    const Case cases[] = {
        {"changed after the fact",
         [&] {
             Run r = Open(p, 1);
             return Send(p, r.id, IdleRunLog(1, r.id, r.seed));
         },
         refused("not won")},
        {"truncated",
         [&] {
             Run r = Open(p, 1);
             return Send(p, r.id, HalfRunLog(1, r.id, r.seed));
         },
         refused("not won")},
        {"cut in its bytes",
         [&] {
             Run r = Open(p, 1);
             const std::string bytes = FromBase64Text(WonRunLog(1, r.id, r.seed));
             return Send(p, r.id, ToBase64(bytes.substr(0, bytes.size() - 7)));
         },
         refused("malformed log")},
        // Read before any run is looked up. No run is opened for it: a credit waits a moment for the
        // log of a run opened and not sent yet, and every later case would wait for this one's.
        {"not Base64", [&] { return Send(p, "", "!!!!"); }, "malformed log"},
        {"for another level",
         [&] {
             Run r = Open(p, 2);
             return Send(p, r.id, WonRunLog(1, r.id, r.seed));
         },
         refused("log of another level")},
        {"for another run (one already used)",
         [&] {
             Run r = Open(p, 1);
             return Send(p, r.id, WonRunLog(1, used.id, used.seed));
         },
         refused("log of another run")},
        {"sent twice", [&] { return Send(p, used.id, WonRunLog(1, used.id, used.seed)); },
         "run already used"},
        {"of another player",
         [&] {
             Run r = Open(other, 1);
             return Send(p, r.id, WonRunLog(1, r.id, r.seed));
         },
         "run of another player"},
        {"of no run", [&] { return Send(p, "nope", WonRunLog(1, "nope", 1)); }, "unknown run"},
        {"expired",
         [&] {
             Run r = Open(p, 1);
             srv().clock.AdvanceMs(3601 * 1000);
             return Send(p, r.id, WonRunLog(1, r.id, r.seed));
         },
         "run expired"},
    };
    for (const Case& c : cases) {
        json answer = c.send();
        EXPECT_EQ(answer["data"], c.expect) << c.name << ": " << answer.dump();
        EXPECT_EQ(LevelCredit(p)["data"], "no verified win to credit") << c.name;
    }
    EXPECT_EQ(srv().Balance(p.id, kPlumo), 100);
    EXPECT_EQ(srv().Balance(other.id, kPlumo), 0);
}

TEST_P(RunsTest, AnOfflineRunCountsOncePerSeedWithinTheLevelsReached) {
    Player p = srv().SignIn("dev-offline");
    const uint32_t seed = StoredSeed(1);
    EXPECT_EQ(Send(p, "", WonRunLog(1, "", seed))["data"], (json{{"won", true}, {"reason", ""}}));
    EXPECT_EQ(Send(p, "", WonRunLog(1, "", seed))["data"], "run already used");
    EXPECT_EQ(Send(p, "", WonRunLog(3, "", seed + 1))["data"],
              (json{{"won", false}, {"reason", "level not reached"}}));
    EXPECT_EQ(LevelCredit(p)["success"], true);
    EXPECT_EQ(LevelCredit(p)["success"], false);
}

TEST_P(RunsTest, ALevelCreditSentWhileTheReplayRunsWaitsForIt) {
    Player p = srv().SignIn("dev-order");
    Run r = Open(p, 1);
    const std::string log = WonRunLog(1, r.id, r.seed);
    auto sent = std::async(std::launch::async, [&] { return Send(p, r.id, log); });
    // Sent at once after the log, as the won page does: it waits for the replay instead of refusing.
    EXPECT_EQ(LevelCredit(p)["success"], true);
    EXPECT_EQ(sent.get()["data"]["won"], true);
}

TEST_P(RunsTest, ALevelCreditThatArrivesBeforeTheLogWaitsForItsRun) {
    Player p = srv().SignIn("dev-early");
    Run r = Open(p, 1);
    // The credit goes first: it finds the run opened and not sent, and waits for the log.
    auto credit = std::async(std::launch::async, [&] { return LevelCredit(p); });
    EXPECT_EQ(Send(p, r.id, WonRunLog(1, r.id, r.seed))["data"]["won"], true);
    EXPECT_EQ(credit.get()["success"], true);
    EXPECT_EQ(srv().Balance(p.id, kPlumo), 100);
}

PEBBLE_BOTH_STORES(RunsTest);

// With no grace for an unsent run, a credit that comes before the log has nothing to credit yet;
// the log, sent after it, still wins the run and its credit.
class NoSendGraceTest : public RunsTest {
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        s.runs.send_grace_ms = 0;
        return s;
    }
};

TEST_P(NoSendGraceTest, ACreditBeforeTheLogHasNothingToCreditAndTheLogStillPays) {
    Player p = srv().SignIn("dev-no-grace");
    Run r = Open(p, 1);
    EXPECT_EQ(LevelCredit(p)["data"], "no verified win to credit");
    EXPECT_EQ(Send(p, r.id, WonRunLog(1, r.id, r.seed))["data"]["won"], true);
    EXPECT_EQ(LevelCredit(p)["success"], true);
    EXPECT_EQ(srv().Balance(p.id, kPlumo), 100);
}

PEBBLE_BOTH_STORES(NoSendGraceTest);

// The too-fast rule: on, a run sent sooner after it was opened than its game time is refused.
class TooFastTest : public StoreTest {
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        s.runs.too_fast = "on";
        return s;
    }
};

TEST_P(TooFastTest, ARunSentFasterThanItPlaysIsRefused) {
    Player p = srv().SignIn("dev-fast");
    json a = srv().Result(p, "openRun", {{"level", 1}});
    const std::string id = a["data"]["run_id"];
    const auto seed = a["data"]["seed"].get<uint32_t>();
    EXPECT_EQ(srv().Result(p, "sendRun", {{"run_id", id}, {"log", WonRunLog(1, id, seed)}})["data"],
              (json{{"won", false}, {"reason", "too fast"}}));
    json b = srv().Result(p, "openRun", {{"level", 1}});
    const std::string id2 = b["data"]["run_id"];
    srv().clock.AdvanceMs(30 * 1000);  // the stored run plays 27 s
    EXPECT_EQ(srv().Result(p, "sendRun",
                           {{"run_id", id2}, {"log", WonRunLog(1, id2, b["data"]["seed"])}})["data"]["won"],
              true);
}

PEBBLE_BOTH_STORES(TooFastTest);

// The verifier's bounds: a full queue answers 503 with Retry-After, a replay over its CPU budget is
// refused.
class VerifierBoundsTest : public StoreTest {
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        s.runs.workers = 1;
        s.runs.queue = 0;
        s.runs.cpu_ms = 1;
        s.runs.verifier = gate_.Verifier();  // the two sends below are in the verifier together
        return s;
    }

  protected:
    VerifierGate gate_;
};

TEST_P(VerifierBoundsTest, ABusyVerifierAsksForTheRunAgainAndABudgetIsKept) {
    Player p = srv().SignIn("dev-busy");
    Replies replies;
    std::vector<std::thread> sends;
    for (int i = 0; i < 2; ++i) {
        json a = srv().Result(p, "openRun", {{"level", 1}});
        const std::string id = a["data"]["run_id"];
        const std::string log = WonRunLog(1, id, a["data"]["seed"]);
        sends.emplace_back([this, &replies, p, id, log] {
            replies.Add(0, srv().Call(p, "sendRun", {{"run_id", id}, {"log", log}}));
        });
    }
    // One replay at once and none waiting: the send that found the worker taken is asked to come
    // back, while the other is still at the gate.
    const Reply busy = replies.Await(1)[0].second;
    EXPECT_EQ(busy.status, 503) << busy.body.dump();
    EXPECT_EQ(busy.retry_after, "1");
    gate_.Open();
    const Reply replayed = replies.Await(2)[1].second;
    for (auto& t : sends)
        t.join();
    EXPECT_EQ(replayed.body["function_result"]["data"],
              (json{{"won", false}, {"reason", "replay over its budget"}}))
        << replayed.body.dump();
}

PEBBLE_BOTH_STORES(VerifierBoundsTest);

// While its runs are replayed, one player holds at most four of the server's request threads: a fifth
// send at once is asked to come back, and another player's run is replayed meanwhile.
class RunHoldsTest : public StoreTest {
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        s.workers = 16;
        s.runs.workers = 4;
        s.runs.queue = 8;
        s.runs.verifier = gate_.Verifier();  // the sends below are in the verifier together
        return s;
    }

  protected:
    VerifierGate gate_;
};

TEST_P(RunHoldsTest, APlayersRunsHoldFourRequestThreadsAtMost) {
    const Player many = srv().SignIn("dev-many");
    const Player other = srv().SignIn("dev-other");
    Replies replies;
    std::vector<std::thread> sends;
    for (const Player* p : {&many, &many, &many, &many, &many, &other}) {
        json a = srv().Result(*p, "openRun", {{"level", 1}});
        const std::string id = a["data"]["run_id"];
        const std::string log = WonRunLog(1, id, a["data"]["seed"]);
        sends.emplace_back([this, &replies, p, id, log, ofMany = p == &many] {
            replies.Add(ofMany ? 1 : 0, srv().Call(*p, "sendRun", {{"run_id", id}, {"log", log}}));
        });
    }
    // Every replay waits at the gate: the first answer is the fifth send of the same player's.
    const auto [ofMany, first] = replies.Await(1)[0];
    EXPECT_EQ(first.status, 503) << first.body.dump();
    EXPECT_EQ(first.retry_after, "1");
    EXPECT_EQ(ofMany, 1) << "another player's run was turned away";
    gate_.Open();
    int won = 0, busy = 0;
    for (const auto& [tag, r] : replies.Await(sends.size())) {
        if (r.status == 503) {
            EXPECT_EQ(tag, 1) << "another player's run was turned away";
            ++busy;
        } else {
            EXPECT_EQ(r.body["function_result"]["data"]["won"], true) << r.body.dump();
            won += tag;
        }
    }
    for (auto& t : sends)
        t.join();
    EXPECT_EQ(won, RunVerifier::kHoldsPerPlayer);
    EXPECT_EQ(busy, 1);
}

PEBBLE_BOTH_STORES(RunHoldsTest);

}  // namespace
}  // namespace pebble::test
