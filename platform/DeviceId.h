#pragma once
// The device's unique identifier: 128 random bits as 32 hexadecimal digits, made at the first start
// and kept in the data directory (file "device-id", owner-only). It is the backend account's
// credential: whoever reads it signs in as the player, so it is never logged in full.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Reads the identifier kept under `dataDir`, or makes and stores a new one. nullopt with *error
// set when the file cannot be read or written. A damaged file is replaced, with a warning.
std::optional<std::string> LoadOrCreateDeviceId(const std::filesystem::path& dataDir, std::string* error);

// 32 hexadecimal digits from the system's secure random source.
std::string NewDeviceId();

// The identifier of this run, as the backend sign-in reads it ("" until set).
const std::string& DeviceUniqueIdentifier();
void SetDeviceUniqueIdentifier(const std::string& id);

// The first characters and a mark, for log lines ("3f9a…").
std::string RedactedId(const std::string& id);

}  // namespace platform
