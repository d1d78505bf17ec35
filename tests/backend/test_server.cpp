/*
 * Runs a real HTTP server inside the test process, over a throwaway database, and gives tests a
 * client for it. A fresh database URL and test settings go into the server object, which builds
 * the services, binds a loopback port and serves from its own thread until destroyed.
 * Player-facing helpers go through HTTP like any client, while seeding and inspection helpers open
 * transactions directly on the same services' database. Both routes therefore see the same data,
 * and the rows written directly carry the time of the test's own clock.
 */
#include "test_server.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backend/core/crypto.h"
#include "backend/core/log.h"
#include "backend/model/ledger.h"
#include "backend/providers/sandbox.h"

namespace pebble::test {

// GoogleTest appends this to each parameterized test's name, so it must be unique per store and
// hold only letters, digits or underscores.
std::string StoreName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

namespace {
// The variable with the URL itself wins over the one naming a file, of which only the first line
// is read. An unreadable file gives an empty string, just as if neither variable were set.
std::string PgBaseUrl() {
    if (const char* direct = std::getenv("PEBBLE_TEST_PG_URL"))
        return direct;
    const char* file = std::getenv("PEBBLE_TEST_PG_URL_FILE");
    if (!file)
        return {};
    std::ifstream in(file);
    std::string url;
    std::getline(in, url);
    return url;
}
}  // namespace

// Each call yields a new, separate database. An empty result means that PostgreSQL is not
// configured, cannot be opened or refused the schema; callers take it as a reason to skip.
std::string FreshDatabaseUrl(StoreKind kind) {
    if (kind == StoreKind::Sqlite) {
        auto dir = std::filesystem::temp_directory_path() / "pebble-backend-tests";
        std::filesystem::create_directories(dir);
        return "sqlite:" + (dir / (RandomHex(8) + ".db")).string();
    }
    const std::string base = PgBaseUrl();
    if (base.empty())
        return {};
    // One schema per test keeps parallel test processes apart on the shared cluster.
    const std::string schema = "t_" + RandomHex(8);
    auto db = OpenDatabase(base, false, 1);
    if (!db)
        return {};
    Status st = (*db)->Transact(TxKind::Write, [&](Tx& tx) -> Status {
        // A schema name cannot be a bound parameter, so it is concatenated; the "t_" prefix keeps
        // it a valid unquoted identifier even when the random part starts with a digit.
        tx.Exec("CREATE SCHEMA " + schema);
        return Ok();
    });
    if (!st)
        return {};
    // Every connection opened with this URL gets the new schema as its search path, so unqualified
    // table names land there. The "=" inside the option is written %3D because it sits within a
    // query value. The base URL must not have a query of its own.
    return base + "?options=-csearch_path%3D" + schema;
}

Settings TestServer::TestSettings() {
    Settings s;
    s.threads = 2;
    s.workers = 8;
    s.rate_per_second = 0;                  // off unless a test turns it on
    s.http.connections_per_address = 1000;  // every test client comes from 127.0.0.1
    s.accounts_per_address_per_hour = 0;    // every test player signs in from 127.0.0.1
    s.sandbox = true;
    s.boards.push_back(BoardSettings{"AllTime", ResetPeriod::Never, 0, 0});
    // The coin conversion's credits are on in the tests of their rules (off by default).
    s.economy.add_point_max_per_day = 500;
    // Runs are replayed by the server program the tests were built with.
    s.runs.verifier = {PEBBLE_BACKEND_BIN, "verify-run"};
    return s;
}

// A failed start is recorded as a test failure and returns early, before port_ is assigned; the
// fixture checks for port 0 afterwards.
TestServer::TestServer(std::string db_url, Settings settings, const WrapDatabase& wrap) {
    Log::SetQuiet(true);
    settings.db = std::move(db_url);
    auto created = Services::Create(settings, clock);
    if (!created) {
        ADD_FAILURE() << "cannot start the server: " << created.error().message;
        return;
    }
    services_ = std::move(*created);
    // The wrapper takes ownership of the database and returns its replacement, before the API and
    // HTTP server exist, so no request can reach the unwrapped one.
    if (wrap)
        services_->db = wrap(std::move(services_->db));
    api_ = std::make_unique<Api>(*services_);
    http_ = std::make_unique<HttpServer>(*api_, services_->settings);
    // Port 0 lets the system pick a free port, so parallel test processes do not collide.
    auto port = http_->Bind("127.0.0.1", 0);
    if (!port) {
        ADD_FAILURE() << port.error().message;
        return;
    }
    port_ = *port;
    thread_ = std::thread([this] { http_->Run(); });
    // The socket listens from Bind on: the first request waits in its backlog until Run takes it.
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    // An answer here also proves that Run is serving before the constructor returns.
    if (auto r = c.Get("/healthz"); !r || r->status != 200)
        ADD_FAILURE() << "the server does not answer /healthz";
}

// Stop has to precede the join, since the thread ends only when Run returns. Both checks cover a
// constructor that returned early.
TestServer::~TestServer() {
    if (http_)
        http_->Stop();
    if (thread_.joinable())
        thread_.join();
}

// Any method other than GET, PUT or POST is sent as DELETE, and only PUT and POST carry the body.
// When no answer arrives, the test fails and the caller gets a default Reply.
Reply TestServer::Request(const std::string& method, const std::string& path, const std::string& ticket,
                          const nlohmann::json& body, const httplib::Headers& extra) {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    httplib::Headers headers = extra;
    if (!ticket.empty())
        headers.emplace("Authorization", "Bearer " + ticket);
    const std::string text = body.is_null() ? std::string() : body.dump();
    const auto started = std::chrono::steady_clock::now();
    httplib::Result r = method == "GET"    ? c.Get(path.c_str(), headers)
                        : method == "PUT"  ? c.Put(path.c_str(), headers, text, "application/json")
                        : method == "POST" ? c.Post(path.c_str(), headers, text, "application/json")
                                           : c.Delete(path.c_str(), headers);
    Reply reply;
    if (!r) {
        ADD_FAILURE() << method << " " << path << ": no answer (" << httplib::to_string(r.error())
                      << ") after "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count()
                      << " ms";
        return reply;
    }
    reply.status = r->status;
    reply.retry_after = r->get_header_value("Retry-After");
    // Parsing without exceptions lets a reply that is not JSON through: its raw text becomes a
    // JSON string.
    reply.body = nlohmann::json::parse(r->body, nullptr, false);
    if (reply.body.is_discarded())
        reply.body = r->body;
    return reply;
}

Player TestServer::SignIn(const std::string& device) {
    Reply r = Request(
        "POST", "/v1/auth/device", "",
        {{"title_id", services_->settings.title_id}, {"device_id", device}, {"create_account", true}});
    EXPECT_EQ(r.status, 200) << r.body.dump();
    if (r.status != 200)
        return {};
    return Player{r.body["player_id"].get<std::string>(), r.body["session_ticket"].get<std::string>()};
}

// The arguments are wrapped in an envelope: addPoint with amount 5 posts {"args":{"amount":5}} to
// /v1/functions/addPoint.
Reply TestServer::Call(const Player& p, const std::string& function, const nlohmann::json& args,
                       const std::string& idempotency_key) {
    httplib::Headers extra;
    if (!idempotency_key.empty())
        extra.emplace("Idempotency-Key", idempotency_key);
    return Request("POST", "/v1/functions/" + function, p.ticket, {{"args", args}}, extra);
}

nlohmann::json TestServer::Result(const Player& p, const std::string& function, const nlohmann::json& args) {
    Reply r = Call(p, function, args);
    EXPECT_EQ(r.status, 200) << function << ": " << r.body.dump();
    // Indexing a JSON string by key would throw, so a body that is not an object gives null
    // instead.
    return r.body.is_object() ? r.body["function_result"] : nlohmann::json();
}

// The assertion leaves only this helper on failure; the calling test carries on.
void TestServer::Credit(const std::string& player, const std::string& currency, int64_t amount) {
    Status st = services_->db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
        PEBBLE_TRY(b, ChangeBalance(tx, {player, currency, amount, "test seed", "test", clock.NowMs()}));
        return Ok();
    });
    ASSERT_TRUE(st.ok()) << st.error().message;
}

// Inserts runs already marked as won, without playing or replaying them. All rows share one
// transaction, so a failure leaves none.
void TestServer::GrantWins(const std::string& player, int64_t level, int count) {
    Status st = services_->db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
        for (int i = 0; i < count; ++i) {
            tx.Exec(
                "INSERT INTO runs (id, player_id, level, seed, offline, opened_at, state, verified_at) "
                "VALUES (?, ?, ?, 0, 0, ?, 'won', ?)",
                {RandomHex(16), player, level, clock.NowMs(), clock.NowMs()});
        }
        return Ok();
    });
    ASSERT_TRUE(st.ok()) << st.error().message;
}

// A failed read gives -1, which stays distinct from an empty balance of 0.
int64_t TestServer::Balance(const std::string& player, const std::string& currency) {
    auto v = TransactValue<int64_t>(*services_->db, TxKind::Read, [&](Tx& tx) -> pebble::Result<int64_t> {
        return GetBalance(tx, player, currency);
    });
    return v ? *v : -1;
}

int64_t TestServer::LedgerSum(const std::string& player, const std::string& currency) {
    auto v = TransactValue<int64_t>(*services_->db, TxKind::Read, [&](Tx& tx) -> pebble::Result<int64_t> {
        // An aggregate without GROUP BY returns exactly one row, so rows[0] exists even for a
        // player with no entries, where COALESCE turns the NULL sum into 0. Deltas of 1000 and -1
        // give 999.
        return tx
            .Exec("SELECT COALESCE(SUM(delta), 0) FROM ledger WHERE player_id = ? AND currency = ?",
                  {player, currency})
            .rows[0]
            .Int(0);
    });
    return v ? *v : -1;
}

// Approval and code exchange must agree: both use the same client id and redirect, and the
// verifier answers the challenge given at approval.
void TestServer::LinkPayout(const Player& p, const std::string& gamertag) {
    auto code = services_->sandbox->Approve(services_->settings.zbd.client_id, kRedirect, kChallenge,
                                            gamertag, gamertag + "@example.com");
    ASSERT_TRUE(code.ok());
    nlohmann::json r = Result(p, "getUserData",
                              {{"client_id", services_->settings.zbd.client_id},
                               {"code_verifier", kVerifier},
                               {"grant_type", "authorization_code"},
                               {"redirect_uri", kRedirect},
                               {"code", *code}});
    ASSERT_EQ(r["success"], true) << r.dump();
}

std::string TestServer::ConnectWallet(const Player& p, const std::string& email) {
    std::string token = services_->sandbox->WalletLogin(email);
    nlohmann::json r = Result(p, "connectWallet", {{"token", token}});
    EXPECT_EQ(r["success"], true) << r.dump();
    EXPECT_EQ(r["data"], email);
    return token;
}

// Joins the statuses in sorted order, so two pending payouts read "pending,pending". No payouts
// and a failed read both give an empty string.
std::string TestServer::PayoutStatus(const std::string& player) {
    auto v =
        TransactValue<std::string>(*services_->db, TxKind::Read, [&](Tx& tx) -> pebble::Result<std::string> {
            std::string out;
            for (const Row& r :
                 tx.Exec("SELECT status FROM payouts WHERE player_id = ? ORDER BY status", {player}).rows)
                out += (out.empty() ? "" : ",") + r.Text(0);
            return out;
        });
    return v ? *v : "";
}

void StoreTest::SetUp() {
    url_ = FreshDatabaseUrl(GetParam());
    if (url_.empty())
        GTEST_SKIP() << "PostgreSQL test cluster not available";
    server_ = std::make_unique<TestServer>(url_, MakeSettings(), DatabaseLayer());
    if (server_->port() == 0)
        GTEST_FAIL() << "server did not start";
}

void StoreTest::TearDown() {
    // The server goes first, so that its database is closed before the files are deleted.
    server_.reset();
    if (url_.rfind("sqlite:", 0) == 0) {
        const std::string path = url_.substr(7);
        // SQLite in WAL mode keeps two side files next to the database; removing one that does not
        // exist is not an error.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
    }
}

}  // namespace pebble::test
