#include "platform/DeviceId.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <fstream>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "platform/TextFile.h"

namespace platform {

namespace {

constexpr const char* kFileName = "device-id";

std::string& CurrentId() {
    static std::string id;
    return id;
}

bool IsDeviceId(const std::string& text) {
    if (text.size() != 32) {
        return false;
    }
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Written to a fresh owner-only file and renamed over the old one, so a crash leaves either.
bool WriteId(const std::filesystem::path& file, const std::string& id, std::string* error) {
    const std::filesystem::path tmp = file.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "Cannot write " + tmp.string();
        return false;
    }
    const std::string line = id + "\n";
    const bool ok =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        ::unlink(tmp.c_str());
        *error = "Cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace

std::string NewDeviceId() {
    unsigned char bytes[16];
    PEBBLE_ASSERT(RAND_bytes(bytes, sizeof bytes) == 1, "the secure random source failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::optional<std::string> LoadOrCreateDeviceId(const std::filesystem::path& dataDir, std::string* error) {
    const std::filesystem::path file = dataDir / kFileName;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        std::string text;
        if (!ReadTextFile(file, &text, error)) {
            return std::nullopt;
        }
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
            text.pop_back();
        }
        if (IsDeviceId(text)) {
            ::chmod(file.c_str(), 0600);
            return text;
        }
        engine::Log::Warning("The device identifier in " + file.string() +
                             " is damaged; a new one is made (this device becomes a new player)");
    }
    std::string id = NewDeviceId();
    if (!WriteId(file, id, error)) {
        return std::nullopt;
    }
    return id;
}

const std::string& DeviceUniqueIdentifier() {
    return CurrentId();
}

void SetDeviceUniqueIdentifier(const std::string& id) {
    CurrentId() = id;
}

std::string RedactedId(const std::string& id) {
    return id.substr(0, 4) + "…";
}

}  // namespace platform
