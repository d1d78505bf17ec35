/*
 * Keeps player accounts, session tickets and display names in database tables, with the statements
 * run in the caller's transaction. Signing in finds or creates the player row, and a new row is
 * followed by the signup count and the starting balances. Sessions are written under the ticket's
 * hash, then checked by running the SessionRead statement and passing its result to JudgeSession.
 * A name is validated first, then compared with others through a case-folded key stored beside it.
 */
#include "backend/model/accounts.h"

#include "backend/core/address.h"
#include "backend/core/crypto.h"
#include "backend/core/log.h"
#include "backend/model/ledger.h"

namespace pebble {

namespace {
// Counts a new account against its address's hour (an IPv6 address by its /64); false when the hour's
// limit is already reached.
bool CountSignup(Tx& tx, const SignInSource& source, int64_t now_ms) {
    if (source.accounts_per_hour <= 0)
        return true;
    // Whole hours since the epoch, not a sliding window: 7,199,999 ms is hour 1 and 7,200,000 ms
    // is hour 2, where the count starts again.
    const int64_t hour = now_ms / (3600 * 1000);
    const std::string key = AddressKey(source.address);
    // Check and increment are one statement, so concurrent signups cannot both take the last
    // place. With a limit of 3, three calls return 1, 2 and 3; the fourth fails the WHERE, changes
    // nothing and returns no row.
    QueryResult r = tx.Exec(
        "INSERT INTO signups (address, hour, uses) VALUES (?, ?, 1) ON CONFLICT (address, hour) DO UPDATE "
        "SET "
        "uses = signups.uses + 1 WHERE signups.uses < ? RETURNING uses",
        {key, hour, source.accounts_per_hour});
    if (!r.empty())
        return true;
    Log::Warn("new account refused: address " + key + " has created " +
              std::to_string(source.accounts_per_hour) + " accounts this hour");
    return false;
}
}  // namespace

Result<SignIn> SignInDevice(Tx& tx, const std::string& device_id, bool create, int64_t now_ms,
                            const SignInSource& source) {
    QueryResult found = tx.Exec("SELECT id FROM players WHERE device_id = ?", {device_id});
    if (!found.empty())
        return SignIn{found.rows[0].Text(0), false};
    if (!create)
        return Fail(ErrorCode::NotFound, "no account for this device; sign in with create_account true");
    const std::string id = RandomHex(8);
    // ON CONFLICT: a concurrent first sign-in of the same device may have inserted it meanwhile.
    QueryResult ins = tx.Exec(
        "INSERT INTO players (id, device_id, created_at) VALUES (?, ?, ?) ON CONFLICT (device_id) DO NOTHING",
        {id, device_id, now_ms});
    // One change means this call inserted the row. Zero means the device already has one, so
    // nothing is counted and no balances are made.
    if (ins.changes == 1) {
        // Counted only once an account is really created; a refusal rolls the creation back.
        if (!CountSignup(tx, source, now_ms))
            return Fail(ErrorCode::RateLimited,
                        "too many new accounts from this address; please try again later");
        CreateBalances(tx, id);
        return SignIn{id, true};
    }
    // The id generated above was not stored; the caller must get the id the other sign-in wrote.
    found = tx.Exec("SELECT id FROM players WHERE device_id = ?", {device_id});
    if (found.empty())
        throw StoreError("device row vanished during sign-in", true);
    return SignIn{found.rows[0].Text(0), false};
}

bool PlayerExists(Tx& tx, const std::string& player_id) {
    return !tx.Exec("SELECT 1 FROM players WHERE id = ?", {player_id}).empty();
}

std::string CreateSession(Tx& tx, const std::string& player_id, int64_t now_ms, int64_t ttl_seconds) {
    std::string ticket = RandomToken(32);
    // Expiry is kept in milliseconds while the lifetime comes in seconds: a ttl of 60 adds 60,000.
    tx.Exec("INSERT INTO sessions (ticket_hash, player_id, expires_at) VALUES (?, ?, ?)",
            {Sha256Hex(ticket), player_id, now_ms + ttl_seconds * 1000});
    // Expired tickets are dropped here so the table does not grow without bound.
    tx.Exec("DELETE FROM sessions WHERE expires_at < ?", {now_ms - 3600 * 1000});
    return ticket;
}

// JudgeSession reads these columns by index, so their order must change in both places together.
const char* SessionRead() {
    return "SELECT player_id, expires_at FROM sessions WHERE ticket_hash = ?";
}

Result<std::string> JudgeSession(const QueryResult& read, int64_t now_ms) {
    if (read.empty())
        return Fail(ErrorCode::Unauthorized, "unknown session ticket");
    // A ticket is already refused at the exact millisecond of its expiry.
    if (read.rows[0].Int(1) <= now_ms)
        return Fail(ErrorCode::Unauthorized, "the session ticket has expired");
    return read.rows[0].Text(0);
}

// An unknown player and a player without a name both give nullopt.
std::optional<std::string> DisplayName(Tx& tx, const std::string& player_id) {
    QueryResult r = tx.Exec("SELECT display_name FROM players WHERE id = ?", {player_id});
    if (r.empty() || r.rows[0].IsNull(0))
        return std::nullopt;
    return r.rows[0].Text(0);
}

namespace {
// Counts UTF-8 code points; returns -1 for invalid UTF-8 or a control character.
int CountChars(const std::string& s) {
    int n = 0;
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0x80 matches no case and gives 0.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Must precede the loop below, which would otherwise read past the end of a sequence cut
        // short.
        if (len == 0 || i + len > s.size())
            return -1;
        for (size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return -1;
        }
        if (len == 1 && (c < 0x20 || c == 0x7f))
            return -1;
        i += len;
        ++n;
    }
    return n;
}
// Folds only ASCII letters: "Anna" and "ANNA" share a key, while accented letters keep their bytes
// and stay distinct by case.
std::string NameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}
}  // namespace

Status ValidateDisplayName(const std::string& name) {
    const int n = CountChars(name);
    if (n < 0)
        return Fail(ErrorCode::BadRequest, "display_name must be UTF-8 text without control characters");
    // Also turns away the empty name, on which front() and back() below would be undefined.
    if (n < 3 || n > 25)
        return Fail(ErrorCode::BadRequest, "display_name must be 3 to 25 characters long");
    if (name.front() == ' ' || name.back() == ' ')
        return Fail(ErrorCode::BadRequest, "display_name must not begin or end with a space");
    return Ok();
}

Status SetDisplayName(Tx& tx, const std::string& player_id, const std::string& name) {
    Status valid = ValidateDisplayName(name);
    if (!valid)
        return valid;
    const std::string key = NameKey(name);
    QueryResult taken = tx.Exec("SELECT id FROM players WHERE name_key = ?", {key});
    // A match on the player's own row is allowed, so "Anna" can become "ANNA".
    if (!taken.empty() && taken.rows[0].Text(0) != player_id)
        return Fail(ErrorCode::Conflict, "display_name is taken by another player");
    tx.Exec("UPDATE players SET display_name = ?, name_key = ? WHERE id = ?", {name, key, player_id});
    return Ok();
}

}  // namespace pebble
