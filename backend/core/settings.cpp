#include "core/settings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace pebble {

Settings::Settings() {
    boards = {
        {"PlayerScore", ResetPeriod::Weekly, 1000, 17000},
        {"Daily", ResetPeriod::Daily, 1000, 12500},
        {"Monthly", ResetPeriod::Monthly, 50000, 80000},
    };
    zbd.client_id = "pebble-sandbox-client";
    zbd.redirect_uris = {"pebble://zbd-callback"};
    wallet.client_id = "pebble-sandbox-app";
    wallet.redirect_uris = {"app://pebble/connect"};
}

const BoardSettings* Settings::FindBoard(const std::string& name) const {
    for (const auto& b : boards) {
        if (b.name == name)
            return &b;
    }
    return nullptr;
}

namespace {
using nlohmann::json;

void ReadProvider(const json& j, ProviderSettings& p) {
    p.mode = j.value("mode", p.mode);
    p.base_url = j.value("base_url", p.base_url);
    p.client_id = j.value("client_id", p.client_id);
    p.client_secret = j.value("client_secret", p.client_secret);
    p.timeout_ms = j.value("timeout_ms", p.timeout_ms);
    p.attempts = j.value("attempts", p.attempts);
    p.redirect_uris = j.value("redirect_uris", p.redirect_uris);
}
}  // namespace

Result<Settings> LoadSettingsFile(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return Fail(ErrorCode::BadRequest, "cannot read settings file " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    Settings s;
    s.sandbox = false;
    try {
        const json j = json::parse(ss.str());
        if (!j.is_object())
            return Fail(ErrorCode::BadRequest, "settings file must hold a JSON object");
        static const char* known[] = {"host",           "port",
                                      "title_id",       "db",
                                      "durability",     "threads",
                                      "db_pool",        "session_ttl_seconds",
                                      "max_body_bytes", "rate_per_second",
                                      "rate_burst",     "tournament_check_seconds",
                                      "sandbox",        "boards",
                                      "economy",        "zbd",
                                      "wallet",         "accounts_per_address_per_hour"};
        for (const auto& [key, value] : j.items()) {
            if (std::find(std::begin(known), std::end(known), key) == std::end(known))
                return Fail(ErrorCode::BadRequest,
                            "settings file " + path + ": unknown setting '" + key + "'");
        }
        s.host = j.value("host", s.host);
        s.port = j.value("port", s.port);
        s.title_id = j.value("title_id", s.title_id);
        s.db = j.value("db", s.db);
        const std::string durability = j.value("durability", std::string("normal"));
        if (durability != "normal" && durability != "full")
            return Fail(ErrorCode::BadRequest, "settings file " + path + ": durability is normal or full");
        s.durability_full = durability == "full";
        s.threads = j.value("threads", s.threads);
        s.db_pool = j.value("db_pool", s.db_pool);
        s.session_ttl_seconds = j.value("session_ttl_seconds", s.session_ttl_seconds);
        s.max_body_bytes = j.value("max_body_bytes", s.max_body_bytes);
        s.rate_per_second = j.value("rate_per_second", s.rate_per_second);
        s.rate_burst = j.value("rate_burst", s.rate_burst);
        s.accounts_per_address_per_hour =
            j.value("accounts_per_address_per_hour", s.accounts_per_address_per_hour);
        s.tournament_check_seconds = j.value("tournament_check_seconds", s.tournament_check_seconds);
        s.sandbox = j.value("sandbox", s.sandbox);
        if (j.contains("boards")) {
            s.boards.clear();
            for (const auto& b : j.at("boards")) {
                BoardSettings board;
                board.name = b.at("name").get<std::string>();
                const auto reset = ParseResetPeriod(b.value("reset", std::string("never")));
                if (!reset)
                    return Fail(ErrorCode::BadRequest,
                                "board " + board.name + ": reset must be never, daily, weekly or monthly");
                board.reset = *reset;
                board.fee_cents = b.value("fee_pmo", int64_t{0}) * 100;
                board.prize_sats = b.value("prize_sats", int64_t{0});
                s.boards.push_back(board);
            }
        }
        if (j.contains("economy")) {
            const json& e = j.at("economy");
            auto& x = s.economy;
            x.level_complete_per_day = e.value("level_complete_per_day", x.level_complete_per_day);
            x.spinner_max_sats = e.value("spinner_max_sats", x.spinner_max_sats);
            x.spinner_spins_per_day = e.value("spinner_spins_per_day", x.spinner_spins_per_day);
            x.follow_sats = e.value("follow_sats", x.follow_sats);
            x.follow_links = e.value("follow_links", x.follow_links);
            x.add_point_max_per_day = e.value("add_point_max_per_day", x.add_point_max_per_day);
            x.withdraw_daily_cap_sats = e.value("withdraw_daily_cap_sats", x.withdraw_daily_cap_sats);
            x.referral_sats = e.value("referral_sats", x.referral_sats);
            x.payout_budget_sats_per_day =
                e.value("payout_budget_sats_per_day", x.payout_budget_sats_per_day);
        }
        if (j.contains("zbd"))
            ReadProvider(j.at("zbd"), s.zbd);
        if (j.contains("wallet"))
            ReadProvider(j.at("wallet"), s.wallet);
    } catch (const json::parse_error& e) {
        // The parser's message quotes the text it read last, which may be one of the secrets.
        return Fail(ErrorCode::BadRequest,
                    "settings file " + path + ": not valid JSON (at byte " + std::to_string(e.byte) + ")");
    } catch (const std::exception& e) {
        return Fail(ErrorCode::BadRequest, std::string("settings file ") + path + ": " + e.what());
    }
    if (s.port < 0 || s.port > 65535)
        return Fail(ErrorCode::BadRequest, "port must be 0..65535");
    if (s.threads < 1 || s.db_pool < 1)
        return Fail(ErrorCode::BadRequest, "threads and db_pool must be at least 1");
    return s;
}

void ApplyEnvironment(Settings& s) {
    if (s.zbd.client_secret.empty()) {
        if (const char* v = std::getenv("PEBBLE_ZBD_CLIENT_SECRET"))
            s.zbd.client_secret = v;
    }
    if (s.wallet.client_secret.empty()) {
        if (const char* v = std::getenv("PEBBLE_WALLET_API_KEY"))
            s.wallet.client_secret = v;
    }
}

}  // namespace pebble
