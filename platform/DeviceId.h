#pragma once
// The device's unique identifier: 128 random bits as 32 hexadecimal digits, made at the first start
// and kept in the data directory (file "device-id", owner-only). It is the backend account's
// credential: whoever reads it signs in as the player, so it is never logged in full.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Reads the identifier kept under `dataDir`, or makes and stores one when there is none. nullopt
// with *error set (naming the file) when it cannot be read or written, is a symbolic link, or is
// damaged. A damaged file is kept as it is and never replaced on its own: the player's account
// hangs on it, so only ReplaceDeviceId (`pebble account --new-device`) makes a new identity.
std::optional<std::string> LoadOrCreateDeviceId(const std::filesystem::path& dataDir, std::string* error);

// Makes a new identifier on purpose; an old file is kept aside under a new name (*aside, else
// empty). nullopt with *error set when that fails.
std::optional<std::string> ReplaceDeviceId(const std::filesystem::path& dataDir, std::filesystem::path* aside,
                                           std::string* error);

// 32 hexadecimal digits from the system's secure random source.
std::string NewDeviceId();

// The identifier of this run, as the backend sign-in reads it ("" until set).
const std::string& DeviceUniqueIdentifier();
void SetDeviceUniqueIdentifier(const std::string& id);

// The first characters and a mark, for log lines ("3f9a…").
std::string RedactedId(const std::string& id);

}  // namespace platform
