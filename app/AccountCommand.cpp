/*
 * Signs the device in once and prints what the backend answers. Arguments, data directory,
 * settings and device identifier are handled in that order, and a failure in one of them ends the
 * run before a request is sent. The requests then go through an OnlineRuntime over a world of its
 * own: their callbacks write into locals, and a loop steps that world until both answers, a
 * failure or the deadline is there. The account is printed only after that, so `out` does not get
 * half an account.
 */
#include "app/AccountCommand.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/OnlineRuntime.h"
#include "engine/World.h"
#include "online/ServerScripts.h"
#include "platform/DataDir.h"
#include "platform/DeviceId.h"
#include "platform/Settings.h"

namespace {

constexpr const char* kUsage = "usage: pebble account [--new-device] [--data-dir DIR] [--backend URL]\n";
constexpr auto kPatience = std::chrono::seconds(20);

}  // namespace

int RunAccountCommand(const std::vector<std::string>& args, const std::filesystem::path& dataDir,
                      const std::optional<std::string>& backend, std::ostream& out, std::ostream& err) {
    bool newDevice = false;
    if (!args.empty()) {
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
            out << kUsage;
            return 0;
        }
        // Just one argument is taken, so `--new-device --new-device` is a usage error too, and the
        // identifier is not touched.
        if (args.size() != 1 || args[0] != "--new-device") {
            err << kUsage;
            return 2;
        }
        newDevice = true;
    }
    std::string error;
    if (!platform::EnsurePrivateDir(dataDir, &error)) {
        err << "pebble account: " << error << "\n";
        return 1;
    }
    std::optional<platform::Settings> settings = platform::LoadSettings(dataDir, &error);
    if (!settings) {
        err << "pebble account: " << error << "\n";
        return 1;
    }
    std::optional<std::string> device;
    if (newDevice) {
        std::filesystem::path aside;
        device = platform::ReplaceDeviceId(dataDir, &aside, &error);
        if (device) {
            err << "pebble account: a new device identity is made in " << (dataDir / "device-id").string()
                << (aside.empty() ? std::string() : "; the old one is kept as " + aside.string()) << "\n";
        }
    } else {
        device = platform::LoadOrCreateDeviceId(dataDir, &error);
    }
    if (!device) {
        err << "pebble account: " << error << "\n";
        return 1;
    }

    engine::World world;
    app::OnlineRuntime online(world, backend, *settings, dataDir);
    for (const std::string& line : online.notices()) {
        err << "pebble account: " << line << "\n";
    }
    platform::BackendClient* client = online.backend();
    if (!client) {
        // The notices are already on `err`, so the offline reason is added only when there were
        // none.
        if (online.notices().empty()) {
            err << "pebble account: " << online.offlineReason() << "\n";
        }
        return 1;
    }
    client->SetTitleId(settings->backendTitleId);

    std::optional<std::string> failure;
    platform::LoginResult login;
    std::optional<platform::AccountInfo> account;
    std::optional<double> pmo;
    // Keeps the first error reported through it: the account and balance requests are open
    // together, and the second failure must not hide the first.
    auto fail = [&](const std::string& what, const platform::BackendError& e) {
        if (!failure) {
            failure = what + ": " + e.Report();
        }
    };
    // The account and balance requests are sent from the sign-in's success callback, so neither
    // goes out before the device is signed in. They may be answered in either order.
    client->LoginWithCustomId(
        *device, true, platform::CombinedInfoRequest{true}, {},
        [&](const platform::LoginResult& r) {
            login = r;
            client->GetAccountInfo(
                {}, [&](const platform::AccountInfo& a) { account = a; },
                [&](const platform::BackendError& e) { fail("account", e); });
            platform::FunctionRequest balance{"GetBalance", R"({"symbol":"PMO"})", false};
            client->ExecuteFunction(
                balance, {},
                [&](const platform::FunctionResult& f) {
                    std::optional<ResponseGetPlumo> a =
                        ServerScripts::Read<ResponseGetPlumo>(f, "GetBalance");
                    if (!a) {
                        failure = "GetBalance: unreadable answer";
                        return;
                    }
                    pmo = a->data;
                },
                [&](const platform::BackendError& e) { fail("GetBalance", e); });
        },
        [&](const platform::BackendError& e) { fail("sign-in", e); });

    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // This tests whether `pmo` is set, not its value, so a balance of 0 also ends the wait. The
    // deadline is in real time: each pass steps the world by 0.02 but sleeps only 2 ms, so the
    // world's own time cannot measure the 20 seconds.
    while (!failure && !(account && pmo)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            failure = "no answer from the backend";
            break;
        }
        world.Step(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (failure) {
        err << "pebble account: " << *failure << "\n";
        return 1;
    }
    // A currency that the sign-in answer does not list counts as 0, so its line is printed all the
    // same.
    auto currency = [&](const char* code) {
        auto it = login.virtualCurrency.find(code);
        return it == login.virtualCurrency.end() ? int64_t{0} : it->second;
    };
    char pmoText[64];
    // Two decimals in each case: 1234.5 prints as 1234.50.
    std::snprintf(pmoText, sizeof pmoText, "%.2f", *pmo);
    out << "player " << login.playerId << "\n";
    out << "name " << (account->displayName ? *account->displayName : std::string("-")) << "\n";
    out << "sats " << currency("PT") << "\n";
    out << "pmo " << pmoText << "\n";
    out << "withdrawn-today " << currency("SR") << "/200\n";
    return 0;
}
