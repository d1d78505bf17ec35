/*
 * Plays the payout and wallet services out of the database. An approval yields a one-time code,
 * Token trades that code for an access token, and User finds the account behind the token; a
 * wallet login yields a token that WalletCheck looks up. Codes and tokens are stored as SHA-256
 * hashes, so the plain value exists only in what the issuing call returns. Payments of both
 * services share one table keyed by idempotency key. The two adapters at the end pass provider
 * calls to one SandboxServices by reference, so it must outlive them.
 */
#include "backend/providers/sandbox.h"

#include "backend/core/crypto.h"
#include "backend/core/log.h"

namespace pebble {

Result<std::string> SandboxServices::Approve(const std::string& client_id, const std::string& redirect_uri,
                                             const std::string& challenge, const std::string& gamertag,
                                             const std::string& email) {
    // An S256 challenge is a 32-byte SHA-256 digest in unpadded base64url: 256 bits at 6 bits a
    // character, rounded up, make 43.
    if (client_id.empty() || redirect_uri.empty() || challenge.size() != 43)
        return Fail(ErrorCode::BadRequest, "client_id, redirect_uri and an S256 code_challenge are required");
    // The strings are joined so that one search finds a NUL in any of the four. The PostgreSQL
    // store throws on such a parameter; here the caller gets a BadRequest instead.
    if (gamertag.empty() || gamertag.size() > 64 || email.size() > 128 ||
        (gamertag + email + redirect_uri + client_id).find('\0') != std::string::npos)
        return Fail(ErrorCode::BadRequest, "a gamertag of 1 to 64 characters is required");
    const std::string code = RandomToken(24);
    const int64_t now = clock_.NowMs();
    Status st = db_.Transact(TxKind::Write, [&](Tx& tx) -> Status {
        // Derived from the gamertag alone, so approving the same gamertag again reaches the same
        // user row. The id is 4 + 16 = 20 characters long.
        const std::string user_id = "sbx-" + Sha256Hex(gamertag).substr(0, 16);
        // The latest approval decides the email, even when it brings none: the made-up address
        // then replaces an earlier real one.
        tx.Exec(
            "INSERT INTO sandbox_users (id, email, gamertag) VALUES (?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
            "email = "
            "excluded.email",
            {user_id, email.empty() ? gamertag + "@sandbox.invalid" : email, gamertag});
        tx.Exec(
            "INSERT INTO sandbox_codes (code_hash, challenge, client_id, redirect_uri, user_id, created_at) "
            "VALUES "
            "(?, ?, ?, ?, ?, ?)",
            {Sha256Hex(code), challenge, client_id, redirect_uri, user_id, now});
        return Ok();
    });
    if (!st)
        return st.error();
    return code;
}

Result<std::string> SandboxServices::Token(const std::string& client_id, const std::string& client_secret,
                                           const std::string& code, const std::string& verifier,
                                           const std::string& redirect_uri) {
    if (client_id != settings_.zbd.client_id || !SecretEquals(client_secret, settings_.zbd.client_secret))
        return Fail(ErrorCode::Unauthorized, "invalid client");
    const int64_t now = clock_.NowMs();
    return TransactValue<std::string>(db_, TxKind::Write, [&](Tx& tx) -> Result<std::string> {
        // On PostgreSQL the row stays locked until the transaction ends, so of two exchanges of
        // one code the second waits and then finds it used.
        QueryResult r =
            tx.Exec(std::string("SELECT challenge, client_id, redirect_uri, user_id, created_at, used FROM "
                                "sandbox_codes WHERE code_hash = ?") +
                        tx.ForUpdate(),
                    {Sha256Hex(code)});
        if (r.empty())
            return Fail(ErrorCode::BadRequest, "invalid_grant");
        const Row& row = r.rows[0];
        // A code lives 600,000 ms: one created at 1,000,000 still passes at 1,600,000 and is
        // refused at 1,600,001. Unknown, used, expired and mismatched codes get the same answer,
        // and none of these refusals marks the code as used.
        if (row.Int(5) != 0 || row.Int(4) < now - 10 * 60 * 1000)
            return Fail(ErrorCode::BadRequest, "invalid_grant");
        if (row.Text(1) != client_id || row.Text(2) != redirect_uri)
            return Fail(ErrorCode::BadRequest, "invalid_grant");
        if (!PkceS256Matches(verifier, row.Text(0)))
            return Fail(ErrorCode::BadRequest, "invalid_grant");
        // Spending the code and storing the token commit together: a failed insert also undoes the
        // mark, so the code is not lost without a token.
        tx.Exec("UPDATE sandbox_codes SET used = 1 WHERE code_hash = ?", {Sha256Hex(code)});
        const std::string token = RandomToken(32);
        tx.Exec("INSERT INTO sandbox_tokens (token_hash, user_id, kind, created_at) VALUES (?, ?, 'zbd', ?)",
                {Sha256Hex(token), row.Text(3), now});
        return token;
    });
}

Result<PayoutAccount> SandboxServices::User(const std::string& access_token) {
    return TransactValue<PayoutAccount>(db_, TxKind::Read, [&](Tx& tx) -> Result<PayoutAccount> {
        // The kind filter matters because wallet tokens live in the same table, with an email in
        // user_id instead of a sandbox_users id.
        QueryResult r = tx.Exec(
            "SELECT u.id, u.email, u.gamertag FROM sandbox_tokens t JOIN sandbox_users u ON u.id = t.user_id "
            "WHERE t.token_hash = ? AND t.kind = 'zbd'",
            {Sha256Hex(access_token)});
        if (r.empty())
            return Fail(ErrorCode::Unauthorized, "invalid token");
        return PayoutAccount{r.rows[0].Text(0), r.rows[0].Text(1), r.rows[0].Text(2)};
    });
}

PaymentResult SandboxServices::Pay(const std::string& kind, const std::string& key, const std::string& target,
                                   const std::string& currency, int64_t amount) {
    // An injected refusal comes before the insert, so Refused means that this call recorded
    // nothing.
    if (refuse_next > 0) {
        --refuse_next;
        return {CallOutcome::Refused, "sandbox refused the payment"};
    }
    if (amount <= 0 || target.empty())
        return {CallOutcome::Refused, "invalid payment"};
    const int64_t now = clock_.NowMs();
    Status st = db_.Transact(TxKind::Write, [&](Tx& tx) -> Status {
        // A repeated key leaves the first row alone and still ends in Done: sending 100 twice
        // under one key adds 100 to the target's total, not 200.
        tx.Exec(
            "INSERT INTO sandbox_payments (idem_key, kind, target, currency, amount, created_at) VALUES (?, "
            "?, ?, ?, "
            "?, ?) ON CONFLICT (idem_key) DO NOTHING",
            {key, kind, target, currency, amount, now});
        return Ok();
    });
    // Unknown rather than Refused, because a connection lost during COMMIT may have left the
    // payment recorded. Sending it again under the same key cannot record it twice.
    if (!st)
        return {CallOutcome::Unknown, "sandbox store unavailable"};
    // Runs after the commit, so the payment counts in PaymentsTo although the caller hears
    // Unknown. A retry with the same key then finds the row and returns Done once no faults are
    // left.
    if (timeout_next > 0) {
        --timeout_next;
        return {CallOutcome::Unknown, "sandbox timed out after recording the payment"};
    }
    return {CallOutcome::Done, "paid"};
}

// Adds up both kinds of payment and all currencies for the target. COALESCE turns the null sum of
// no rows into 0, so there is a first row to read either way; -1 means the read itself failed.
int64_t SandboxServices::PaymentsTo(const std::string& target) {
    auto v = TransactValue<int64_t>(db_, TxKind::Read, [&](Tx& tx) -> Result<int64_t> {
        return tx.Exec("SELECT COALESCE(SUM(amount), 0) FROM sandbox_payments WHERE target = ?", {target})
            .rows[0]
            .Int(0);
    });
    return v ? *v : -1;
}

// Stores the email itself as the token's user_id and creates no sandbox_users row, which is why
// WalletCheck needs no join. An empty string tells the caller that the token was not stored.
std::string SandboxServices::WalletLogin(const std::string& email) {
    std::string token = RandomToken(32);
    const int64_t now = clock_.NowMs();
    Status st = db_.Transact(TxKind::Write, [&](Tx& tx) -> Status {
        tx.Exec(
            "INSERT INTO sandbox_tokens (token_hash, user_id, kind, created_at) VALUES (?, ?, 'wallet', ?)",
            {Sha256Hex(token), email, now});
        return Ok();
    });
    if (!st)
        return {};
    return token;
}

Result<WalletAccount> SandboxServices::WalletCheck(const std::string& token) {
    return TransactValue<WalletAccount>(db_, TxKind::Read, [&](Tx& tx) -> Result<WalletAccount> {
        QueryResult r = tx.Exec("SELECT user_id FROM sandbox_tokens WHERE token_hash = ? AND kind = 'wallet'",
                                {Sha256Hex(token)});
        if (r.empty())
            return Fail(ErrorCode::Unauthorized, "invalid wallet token");
        return WalletAccount{r.rows[0].Text(0)};
    });
}

namespace {

class SandboxPayout final : public PayoutProvider {
  public:
    SandboxPayout(SandboxServices& s, const Settings& settings) : s_(s), settings_(settings) {}
    Result<PayoutAccount> ExchangeCode(const std::string& code, const std::string& verifier,
                                       const std::string& redirect_uri) override {
        // Token commits before User starts, so the code is spent even if the lookup then fails;
        // another try needs a new approval.
        PEBBLE_TRY(token, s_.Token(settings_.zbd.client_id, settings_.zbd.client_secret, code, verifier,
                                   redirect_uri));
        return s_.User(*token);
    }
    // Payments are recorded under the gamertag, not the user id, so PaymentsTo must be asked with
    // the gamertag.
    PaymentResult Pay(const std::string& key, const PayoutAccount& to, int64_t sats) override {
        return s_.Pay("zbd", key, to.gamertag, "BTC", sats);
    }

  private:
    SandboxServices& s_;
    const Settings& settings_;
};

class SandboxWallet final : public WalletProvider {
  public:
    explicit SandboxWallet(SandboxServices& s) : s_(s) {}
    Result<WalletAccount> CheckToken(const std::string& token) override { return s_.WalletCheck(token); }
    PaymentResult Transfer(const std::string& key, const std::string& target, const std::string& currency,
                           int64_t amount) override {
        return s_.Pay("wallet", key, target, currency, amount);
    }

  private:
    SandboxServices& s_;
};

}  // namespace

std::unique_ptr<PayoutProvider> MakeSandboxPayoutProvider(SandboxServices& sandbox,
                                                          const Settings& settings) {
    return std::make_unique<SandboxPayout>(sandbox, settings);
}

std::unique_ptr<WalletProvider> MakeSandboxWalletProvider(SandboxServices& sandbox) {
    return std::make_unique<SandboxWallet>(sandbox);
}

}  // namespace pebble
