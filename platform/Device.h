#pragma once
// Device services: the browser (URL opener), the clipboard and network reachability. Each has a
// desktop default that the window viewer or a test may replace.

#include <functional>
#include <string>

namespace platform {

// Opens `url` in the desktop's browser through xdg-open (run directly, the URL one argument) when
// there is one and a display to show it on; otherwise prints "Open this address: <url>". A URL
// without a scheme, or with spaces or control characters, is refused (logged, false).
bool OpenUrl(const std::string& url);
// OpenUrl for an address that carries a key: neither the log nor the terminal shows it.
bool OpenUrlQuietly(const std::string& url);
// Replaces how OpenUrl opens an address it accepted (nullptr: the desktop default). Returns true when opened.
void SetUrlOpener(std::function<bool(const std::string& url)> opener);
// A scheme ("https:", "market:" …) and no spaces or control characters.
bool IsOpenableUrl(const std::string& url);

// The clipboard; headless it is kept in memory.
std::string GetClipboard();
void SetClipboard(const std::string& text);
// Replaces the clipboard (the window's); pass empty functions for the in-memory default.
void SetClipboardBackend(std::function<std::string()> get, std::function<void(const std::string&)> set);

// Network reachability, as the game asks for it before showing ads or calling services.
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };
NetworkReachability GetNetworkReachability();
bool IsNetworkReachable();
// From the settings at start; tests turn the network off and on here.
void SetNetworkReachable(bool reachable);

}  // namespace platform
