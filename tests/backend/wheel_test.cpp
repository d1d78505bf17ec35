// The lucky wheel drawn by the server: the game shows the server's table, a spin is the server's draw,
// and a "Spinner" claim pays only the player's last drawn spin, once, for its own amount.
#include <filesystem>
#include <fstream>

#include "backend/core/crypto.h"
#include "backend/functions/wheel.h"
#include "backend/model/ledger.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;

// Claims in the symbol the server accepts for spins, so a refusal comes from the spin or the
// amount.
json Claim(TestServer& s, const Player& p, int64_t amount) {
    return s.Result(p, "UpdateBalance", {{"amount", amount}, {"type", "Spinner"}, {"symbol", "BTC"}});
}

TEST(WheelDrawTest, TheWeightedDrawTakesTheFirstPieceWhoseChanceReachesIt) {
    std::vector<WheelPiece> wheel(8, WheelPiece{"Money", 1, 0});
    // Chances are rising upper bounds, not shares, and a bound belongs to its own piece: 10 still
    // gives piece 0, while 11 passes it and stops at piece 1, whose bound is 30.
    for (auto [i, chance] : {std::pair{0, 10}, {1, 30}, {2, 60}, {3, 100}})
        wheel[static_cast<size_t>(i)].chance = chance;
    struct Row {
        int64_t r, previous, piece;
    };
    const Row rows[] = {{0, 5, 0}, {10, 5, 0}, {11, 5, 1}, {30, 5, 1}, {31, 5, 2}, {99, 5, 3}};
    for (const Row& row : rows)
        EXPECT_EQ(WeightedWheelPiece(wheel, row.r, row.previous), row.piece) << row.r;
    wheel[3].chance = 90;  // nobody reaches 95: the player's previous piece
    EXPECT_EQ(WeightedWheelPiece(wheel, 95, 6), 6);
}

// Each row is written to a file and loaded as real settings. A refused row has to name its reason,
// matched as part of the message. 51 sats is too much under the default limit, but loads when the
// same file raises spinner_max_sats to 51.
TEST(WheelDrawTest, ASettingsFileHoldsEightPiecesWithinTheLargestPrize) {
    const json piece{{"category", "Money"}, {"amount", 5}, {"chance", 50}};
    struct Row {
        json economy;
        const char* error;  // empty: loads
    };
    const Row rows[] = {
        {{{"wheel", json::array({piece, piece, piece, piece, piece, piece, piece, piece})}}, ""},
        {{{"wheel", json::array({piece, piece, piece})}}, "must be a list of 8 pieces"},
        {{{"wheel", json(8, json{{"category", "Diamond"}, {"amount", 1}})}}, "each piece needs a category"},
        {{{"wheel", json(8, json{{"category", "Gold"}, {"amount", -1}})}}, "piece amount must be"},
        {{{"wheel", json(8, json{{"category", "Gold"}, {"chance", 101}})}}, "piece chance must be"},
        {{{"wheel", json(8, json{{"category", "Money"}, {"amount", 51}})}}, "above economy.spinner_max_sats"},
        {{{"wheel", json(8, json{{"category", "Money"}, {"amount", 51}})}, {"spinner_max_sats", 51}}, ""},
    };
    for (const Row& r : rows) {
        // The random part of the name keeps test processes running side by side from using the
        // same file.
        const auto path = std::filesystem::temp_directory_path() / ("pebble-wheel-" + RandomHex(6) + ".json");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(path) << json{{"economy", r.economy}}.dump();
        auto s = LoadSettingsFile(path.string());
        // Removed before the assertions, because a failing ASSERT leaves the test at once and
        // would leave the file behind.
        std::filesystem::remove(path);
        if (*r.error == '\0') {
            ASSERT_TRUE(s) << s.error().message;
            EXPECT_EQ(s->economy.wheel.size(), 8u);
        } else {
            ASSERT_FALSE(s) << r.economy.dump();
            EXPECT_NE(s.error().message.find(r.error), std::string::npos) << s.error().message;
        }
    }
}

// Fixture with a known wheel. The Money amounts 1 to 4 all differ, so an amount identifies the
// piece it came from, and half of the eight pieces pay sats, which SpinUntil relies on to finish
// quickly.
class WheelTest : public StoreTest {
  protected:
    Settings MakeSettings() override {
        Settings s = TestServer::TestSettings();
        // Four sats pieces of different amounts and four that pay no sats.
        s.economy.wheel = {{"Money", 1, 0}, {"Gold", 250, 0}, {"Money", 2, 0}, {"Life", 1, 0},
                           {"Money", 3, 0}, {"Gem1", 3, 0},   {"Money", 4, 0}, {"None", 0, 0}};
        // Roomy enough for repeated SpinUntil calls, and the exact number that the daily limit
        // test counts down from.
        s.economy.spinner_spins_per_day = 1000;
        return s;
    }
    // Spins until a piece of that kind (sats or not) comes up; its answer's data.
    json SpinUntil(const Player& p, bool money) {
        // Stops at the first match, so the returned spin is the player's last one and can be
        // claimed. With four pieces of each kind and an even draw, 200 misses in a row have a
        // chance of 1 in 2^200.
        for (int i = 0; i < 200; ++i) {
            json a = srv().Result(p, "spinWheel");
            EXPECT_EQ(a["success"], true) << a.dump();
            if ((a["data"]["category"] == "Money") == money)
                return a["data"];
        }
        ADD_FAILURE() << "no such piece in 200 spins";
        return json();
    }
};

TEST_P(WheelTest, TheGameReadsTheServersTable) {
    Player p = srv().SignIn("dev-wheel");
    json a = srv().Result(p, "getWheel");
    ASSERT_EQ(a["success"], true);
    EXPECT_EQ(a["data"]["weighted"], false);
    const auto& table = srv().services().settings.economy.wheel;
    ASSERT_EQ(a["data"]["pieces"].size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const json& piece = a["data"]["pieces"][i];
        EXPECT_EQ(piece, (json{{"category", table[i].category}, {"amount", table[i].amount}, {"chance", 0}}));
    }
    // A spin answers the piece it drew from the same table.
    json spin = srv().Result(p, "spinWheel")["data"];
    const auto index = spin["index"].get<size_t>();
    // Has to stop the test here, since the index is used on the table next.
    ASSERT_LT(index, table.size());
    EXPECT_EQ(spin["category"], table[index].category);
    EXPECT_EQ(spin["amount"], table[index].amount);
}

// The refused claims come before the good one to show that a wrong amount or symbol does not use
// up the spin. A draw of 2 makes the first row ask for 3, the amount of another real piece, and it
// must still be refused.
TEST_P(WheelTest, AClaimPaysOnlyTheLastDrawnSpinOnceForItsAmount) {
    Player p = srv().SignIn("dev-wheel");
    EXPECT_EQ(Claim(srv(), p, 1)["data"], "no spin to claim");
    json money = SpinUntil(p, true);
    const int64_t drawn = money["amount"];
    struct Row {
        int64_t amount;
        const char* symbol;
        bool ok;
        std::string data;
    };
    const Row rows[] = {
        {drawn + 1, "BTC", false, "the last spin drew " + std::to_string(drawn) + " sats"},
        {50, "BTC", false, "the last spin drew " + std::to_string(drawn) + " sats"},
        {drawn, "PMO", false, "Spinner pays sats (symbol BTC)"},
        {drawn, "BTC", true, std::to_string(drawn)},
        {drawn, "BTC", false, "the last spin's prize has been claimed"},
    };
    for (const Row& r : rows) {
        json a = srv().Result(p, "UpdateBalance",
                              {{"amount", r.amount}, {"type", "Spinner"}, {"symbol", r.symbol}});
        EXPECT_EQ(a["success"], r.ok) << r.amount << ": " << a.dump();
        EXPECT_EQ(a["data"], r.data) << r.amount;
    }
    EXPECT_EQ(srv().Balance(p.id, kSats), drawn);

    // A piece that pays no sats pays nothing, and an earlier unclaimed spin is gone with the next one.
    SpinUntil(p, false);
    // The same amount was paid a moment ago, so the refusal can only come from the newer spin.
    EXPECT_EQ(Claim(srv(), p, drawn)["data"], "the last spin drew no sats");
    json first = SpinUntil(p, true);
    json second;
    // The two amounts have to differ: with equal ones, a claim meant for the first spin would
    // match the second and succeed.
    do {
        second = SpinUntil(p, true);
    } while (second["amount"] == first["amount"]);
    EXPECT_EQ(Claim(srv(), p, first["amount"])["success"], false);
    EXPECT_EQ(Claim(srv(), p, second["amount"])["success"], true);
    // Only two of the three Money spins kept here were paid; the first of the later pair is lost.
    EXPECT_EQ(srv().Balance(p.id, kSats), drawn + second["amount"].get<int64_t>());
    EXPECT_EQ(srv().LedgerSum(p.id, kSats), srv().Balance(p.id, kSats));

    // Another player's spin pays only that player.
    Player other = srv().SignIn("dev-other");
    // This player has not spun, so the amount drawn by the first player is of no use here.
    EXPECT_EQ(Claim(srv(), other, second["amount"])["data"], "no spin to claim");
}

TEST_P(WheelTest, SpinsAreBoundedByTheDayAndDrawnUniformly) {
    Player p = srv().SignIn("dev-wheel");
    std::vector<int> drawn(8);
    // Uses 800 of the day's 1000 spins, an average of 100 for each of the eight pieces.
    for (int i = 0; i < 800; ++i)
        drawn[srv().Result(p, "spinWheel")["data"]["index"].get<size_t>()]++;
    for (int n : drawn)
        EXPECT_GT(n, 40);  // about 100 each; fewer than 41 has a chance far below one in a million
    // The day's spins: what is left of the 1000, then none until the next UTC day.
    json last;
    // The remaining 200 spins must all succeed. The answer of the last one is kept, because the
    // claim below depends on what it drew.
    for (int i = 800; i < 1000; ++i) {
        json a = srv().Result(p, "spinWheel");
        ASSERT_EQ(a["success"], true) << i;
        last = a["data"];
    }
    EXPECT_EQ(srv().Result(p, "spinWheel")["data"], "no spins left today");
    // The refused spin drew nothing: the last spin is still the one to claim.
    if (last["category"] == "Money")
        EXPECT_EQ(Claim(srv(), p, last["amount"])["success"], true);
    else
        EXPECT_EQ(Claim(srv(), p, 1)["data"], "the last spin drew no sats");
    // 10:00 plus 14 hours is exactly 00:00, so the count has to start again at the first moment of
    // the new day.
    srv().clock.AdvanceMs(14LL * 3600 * 1000);  // past midnight UTC
    p = srv().SignIn("dev-wheel");
    EXPECT_EQ(srv().Result(p, "spinWheel")["success"], true);
}

// A limit of zero means no spins at all, not unlimited ones.
class WheelOffTest : public WheelTest {
  protected:
    Settings MakeSettings() override {
        Settings s = WheelTest::MakeSettings();
        s.economy.spinner_spins_per_day = 0;
        return s;
    }
};

// The refused spin records nothing, so there is nothing to claim afterwards either.
TEST_P(WheelOffTest, NoSpinsADayIsNoWheel) {
    Player p = srv().SignIn("dev-wheel");
    EXPECT_EQ(srv().Result(p, "spinWheel")["data"], "no spins left today");
    EXPECT_EQ(Claim(srv(), p, 1)["data"], "no spin to claim");
}

// Fixture for the weighted draw with two reachable pieces. The other chances stay 0 and would
// match only r = 0, but piece 0 comes first and takes that. Since piece 5 reaches 100, no draw
// falls through to the previous piece.
class WeightedWheelTest : public WheelTest {
  protected:
    Settings MakeSettings() override {
        Settings s = WheelTest::MakeSettings();
        s.economy.wheel_weighted = true;
        s.economy.wheel[0].chance = 49;   // r 0-49
        s.economy.wheel[5].chance = 100;  // r 50-99
        return s;
    }
};

// Each of the two pieces covers 50 of the 100 values of r, so missing either one in 100 spins is
// practically impossible.
TEST_P(WeightedWheelTest, OnlyPiecesWhoseChanceIsReachedComeUp) {
    Player p = srv().SignIn("dev-wheel");
    std::vector<int> drawn(8);
    for (int i = 0; i < 100; ++i)
        drawn[srv().Result(p, "spinWheel")["data"]["index"].get<size_t>()]++;
    EXPECT_EQ(drawn[0] + drawn[5], 100);
    EXPECT_GT(drawn[0], 0);
    EXPECT_GT(drawn[5], 0);
    EXPECT_EQ(srv().Result(p, "getWheel")["data"]["weighted"], true);
}

// A TEST_P belongs to the suite it names, so the derived fixtures do not rerun the tests of
// WheelTest, and each suite needs its own line here.
PEBBLE_BOTH_STORES(WheelTest);
PEBBLE_BOTH_STORES(WeightedWheelTest);
PEBBLE_BOTH_STORES(WheelOffTest);

}  // namespace
}  // namespace pebble::test
