#pragma once
// The game-backend client: sign-in with a custom identifier, account information, display names,
// statistics, leaderboards, the inventory and server functions, spoken over pebble-backend's v1
// HTTP API (docs/backend.md). Every call returns at once; its result or error callback runs later
// on the main thread, only while the owner component lives.
//
// The session ticket is kept in memory only and never logged. When an authenticated call is
// refused with 401 (the ticket expired), the client signs in once more with the identifier of the
// last sign-in and repeats the call once.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Declarations only: the client is included wherever a component calls the backend.
#include <nlohmann/json_fwd.hpp>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "platform/HttpClient.h"

namespace platform {

// Why a call failed. Report() is the line callers write to the log: it never holds a secret.
struct BackendError {
    enum class Kind { Connection, Http, BadAnswer, NotSignedIn };
    Kind kind = Kind::Connection;
    int status = 0;       // HTTP status for Kind::Http
    std::string code;     // the server's error code ("conflict", "unauthorized", …)
    std::string message;  // the server's or the transport's message
    std::string Report() const;
};

// What the sign-in reply should include besides the session.
struct CombinedInfoRequest {
    bool getUserVirtualCurrency = false;
};

struct LoginResult {
    std::string playerId;
    bool newlyCreated = false;
    // By currency code ("PT", "SR"); filled when the combined-info request asked for it.
    std::map<std::string, int64_t> virtualCurrency;
};

struct AccountInfo {
    std::string playerId;
    std::optional<std::string> displayName;  // nullopt until one is set
};

struct StatisticUpdate {
    std::string name;
    int32_t value = 0;
};

struct LeaderboardEntry {
    int32_t position = 0;
    std::optional<std::string> displayName;
    std::string playerId;
    int32_t value = 0;
};

struct LeaderboardResult {
    std::vector<LeaderboardEntry> entries;
    std::optional<int64_t> nextResetUnix;  // seconds since 1970 UTC; nullopt for a board that never resets
};

struct InventoryItem {
    std::string itemId;
    std::string itemInstanceId;
    std::string itemClass;
    std::string purchaseDate;
    std::string displayName;
};

struct InventoryResult {
    std::vector<InventoryItem> items;
    std::map<std::string, int64_t> virtualCurrency;
};

struct FunctionRequest {
    std::string functionName;
    // The argument object as JSON text (members in the order given), "null" for none.
    std::string args = "null";
    // Sets `args` from a JSON value; invalid UTF-8 in a text is replaced, as in every request.
    void SetArgs(const nlohmann::ordered_json& value);
    bool recordEvent = false;
};

struct FunctionResult {
    bool hasResult = false;  // false when the function returned nothing
    std::string resultJson;  // the function result as JSON text
    std::vector<std::string> logs;
};

class BackendClient {
  public:
    template <class T>
    using Callback = std::function<void(const T&)>;
    using ErrorCallback = std::function<void(const BackendError&)>;
    using Owner = engine::Ref<engine::Component>;

    // `address` is the server's base URL ("http://127.0.0.1:8787").
    BackendClient(HttpClient& http, std::string address, std::string titleId = "");

    const std::string& titleId() const { return titleId_; }
    void SetTitleId(std::string titleId) { titleId_ = std::move(titleId); }
    const std::string& address() const { return address_; }
    // The longest one request may take, connecting included (at most 3 s of it); 8 s unless set.
    void SetTimeout(std::chrono::milliseconds total) { timeout_ = total; }
    std::chrono::milliseconds timeout() const { return timeout_; }
    bool signedIn() const { return !ticket_.empty(); }
    const std::string& playerId() const { return playerId_; }

    void LoginWithCustomId(const std::string& customId, bool createAccount, const CombinedInfoRequest& info,
                           Owner owner, Callback<LoginResult> done, ErrorCallback failed);
    void GetAccountInfo(const Owner& owner, Callback<AccountInfo> done, ErrorCallback failed);
    void UpdateDisplayName(const std::string& name, const Owner& owner, Callback<AccountInfo> done,
                           ErrorCallback failed);
    void UpdateStatistics(const std::vector<StatisticUpdate>& stats, const Owner& owner, Callback<bool> done,
                          ErrorCallback failed);
    void GetLeaderboard(const std::string& statistic, int32_t start, int32_t maxResults, const Owner& owner,
                        Callback<LeaderboardResult> done, ErrorCallback failed);
    void GetLeaderboardAroundPlayer(const std::string& statistic, int32_t maxResults, const Owner& owner,
                                    Callback<LeaderboardResult> done, ErrorCallback failed);
    void GetInventory(const Owner& owner, Callback<InventoryResult> done, ErrorCallback failed);
    void ExecuteFunction(const FunctionRequest& request, const Owner& owner, Callback<FunctionResult> done,
                         ErrorCallback failed);

    // Requests of this client not yet delivered.
    int InFlight() const { return http_.InFlight(); }

  private:
    using Parse = std::function<void(const nlohmann::json& answer)>;
    // Sends an authenticated request; `parse` gets the answer's JSON; errors go to `failed`.
    void Authed(const std::string& method, const std::string& path, const std::string& body,
                const Owner& owner, Parse parse, ErrorCallback failed, bool mayRenew = true);
    void Send(std::string method, const std::string& path, std::string body, bool auth, Owner owner,
              std::function<void(const HttpResult&)> done);
    void Leaderboard(const std::string& path, const Owner& owner, Callback<LeaderboardResult> done,
                     ErrorCallback failed);

    HttpClient& http_;
    std::string address_;
    std::string titleId_;
    std::chrono::milliseconds timeout_{8000};
    std::string ticket_;
    std::string playerId_;
    // The last sign-in, repeated once when the ticket has expired.
    std::string customId_;
    bool createAccount_ = false;
};

// Turns an HTTP result into a BackendError (for results that are not a success).
BackendError ErrorOf(const HttpResult& result);

// An ISO 8601 UTC time ("2024-03-11T00:00:00Z") as Unix seconds; nullopt when malformed.
std::optional<int64_t> ParseIsoUtc(const std::string& text);

}  // namespace platform
