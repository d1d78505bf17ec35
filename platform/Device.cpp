/*
 * Gives the game a browser, a clipboard and a network flag, each with a default that can be
 * replaced at run time. The replaceable functions and the in-memory clipboard share one mutex in
 * State(), while the network flag is a separate atomic. Both ways of opening an address go through
 * Open, which checks it before a custom opener or the desktop sees it.
 */
#include "platform/Device.h"

#include <atomic>
#include <cctype>
#include <iostream>
#include <mutex>

#include "engine/ClassSlot.h"
#include "engine/Log.h"
#include "platform/DeviceProcess.h"

namespace platform {

namespace {

struct DeviceState {
    std::mutex mutex;
    std::function<bool(const std::string&)> opener;
    std::function<std::string()> clipboardGet;
    std::function<void(const std::string&)> clipboardSet;
    std::string clipboard;
};

DeviceState& State() {
    static DeviceState state;
    return state;
}

std::atomic<bool> reachable{true};

bool OpenOnDesktop(const std::string& url, bool quiet) {
    // Log and terminal get `shown`; the real address goes only to xdg-open.
    const std::string shown = quiet ? "(an address with a key, not shown)" : url;
    if (HasDisplay()) {
        if (std::optional<std::filesystem::path> xdgOpen = FindExecutable("xdg-open")) {
            if (SpawnDetached(*xdgOpen, {url})) {
                engine::Log::Info("Opened in the browser: " + shown);
                return true;
            }
        }
    }
    // Reached without a display, without xdg-open or when it cannot be started. Printing counts as
    // opened, so the result is still true.
    std::cout << "Open this address: " << shown << std::endl;
    engine::Log::Info("Open this address: " + shown);
    return true;
}

bool Open(const std::string& url, bool quiet) {
    if (!IsOpenableUrl(url)) {
        engine::Log::Warning(quiet ? std::string("not opening an address with a key: not a web address")
                                   : "not opening \"" + url + "\": not a web address");
        return false;
    }
    std::function<bool(const std::string&)> opener;
    {
        // The opener is copied out and called after the lock is released, so it may itself use the
        // clipboard or SetUrlOpener without deadlock.
        std::lock_guard lock(State().mutex);
        opener = State().opener;
    }
    return opener ? opener(url) : OpenOnDesktop(url, quiet);
}

}  // namespace

bool IsOpenableUrl(const std::string& url) {
    // A scheme first: letters, then letters, digits, "+", "-" or ".", then ":". This also keeps a
    // leading "-" from reaching the opener as an option.
    std::size_t i = 0;
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return false;
    }
    while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' ||
                              url[i] == '-' || url[i] == '.')) {
        ++i;
    }
    if (i == url.size() || url[i] != ':' || i + 1 == url.size()) {
        return false;
    }
    for (char c : url) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below; as
        // unsigned they pass, so UTF-8 text is accepted.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

bool OpenUrl(const std::string& url) {
    return Open(url, false);
}

bool OpenUrlQuietly(const std::string& url) {
    return Open(url, true);
}

void SetUrlOpener(std::function<bool(const std::string&)> opener) {
    std::lock_guard lock(State().mutex);
    State().opener = std::move(opener);
}

std::string GetClipboard() {
    std::lock_guard lock(State().mutex);
    // The backend is called with the mutex held, here and in SetClipboard, so it must not call
    // back into the clipboard or opener functions.
    return State().clipboardGet ? State().clipboardGet() : State().clipboard;
}

void SetClipboard(const std::string& text) {
    std::lock_guard lock(State().mutex);
    if (State().clipboardSet) {
        State().clipboardSet(text);
    } else {
        State().clipboard = text;
    }
}

void SetClipboardBackend(std::function<std::string()> get, std::function<void(const std::string&)> set) {
    std::lock_guard lock(State().mutex);
    State().clipboardGet = std::move(get);
    State().clipboardSet = std::move(set);
}

NetworkReachability GetNetworkReachability() {
    return reachable ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

bool IsNetworkReachable() {
    return reachable;
}

void SetNetworkReachable(bool value) {
    reachable = value;
}

namespace {
// What a test sets of the device (where links open, whether the network is there) goes back with
// the class-wide slots; the clipboard's backend belongs to the window that installs it.
const engine::ClassSlotReset deviceReset{[] {
    // An empty opener makes Open fall back to OpenOnDesktop.
    SetUrlOpener(nullptr);
    SetNetworkReachable(true);
}};
}  // namespace

}  // namespace platform
