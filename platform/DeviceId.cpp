/*
 * Keeps the device's identifier in a small file and hands out the one set for this run. Loading
 * makes a new identifier only when the file is absent; a file that cannot be read or does not
 * parse is an error and stays in place. Replacing first moves the old file aside, then writes a
 * new one through the same WriteId. The identifier of the run is separate state: neither loading
 * nor replacing sets it, so the caller must pass the result to SetDeviceUniqueIdentifier.
 */
#include "platform/DeviceId.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "platform/DataDir.h"

namespace platform {

namespace {

constexpr const char* kFileName = "device-id";

std::string& CurrentId() {
    static std::string id;
    return id;
}

// Digits of either letter case pass, though NewDeviceId writes lower case only.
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
    // O_TRUNC reuses a temporary file left by a crash, and O_NOFOLLOW makes the open fail if that
    // name is a symbolic link.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = "Cannot write " + tmp.string() + ": " + std::strerror(errno);
        return false;
    }
    const std::string line = id + "\n";
    // The data is synced before the rename, so that after a crash the final name does not stand
    // for contents that never reached the disk.
    const bool ok =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        // When the write failed, rename was not tried and the reason is the errno saved before
        // close; otherwise it is rename's own.
        const int saved = ok ? errno : writeErrno;
        ::unlink(tmp.c_str());
        *error = "Cannot write " + file.string() + ": " + std::strerror(saved);
        return false;
    }
    return true;
}

enum class ReadOutcome { Read, Absent, Failed };

// The file's first bytes, read without following a link; its mode is narrowed to owner-only.
ReadOutcome ReadIdFile(const std::filesystem::path& file, std::string* text, std::string* error) {
    // Without O_NONBLOCK, opening a FIFO placed here would hang until a writer came; this way it
    // opens and the regular-file check turns it down.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) {
            return ReadOutcome::Absent;
        }
        *error = errno == ELOOP ? file.string() +
                                      " is a symbolic link; the game does not follow links in its data "
                                      "directory (put the file itself there)"
                                : "Cannot read " + file.string() + ": " + std::strerror(errno);
        return ReadOutcome::Failed;
    }
    struct stat st {};
    // Asked of the open descriptor, not the path, so the check, the read and the mode change all
    // concern the same file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        *error = "Cannot read " + file.string() + ": not a regular file";
        return ReadOutcome::Failed;
    }
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    const int readErrno = errno;
    // Any group or other bit counts: 0644 & 077 is 044, so the file goes to 0600.
    if (n >= 0 && (st.st_mode & 077) != 0) {
        ::fchmod(fd, 0600);
    }
    ::close(fd);
    if (n < 0) {
        *error = "Cannot read " + file.string() + ": " + std::strerror(readErrno);
        return ReadOutcome::Failed;
    }
    // Only the first 256 bytes are taken, ample for the 33 that WriteId stores.
    text->assign(buffer, static_cast<std::size_t>(n));
    return ReadOutcome::Read;
}

}  // namespace

std::string NewDeviceId() {
    unsigned char bytes[16];
    PEBBLE_ASSERT(RAND_bytes(bytes, sizeof bytes) == 1, "the secure random source failed");
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // High half first: 0x3F adds "3", then "f". Sixteen bytes give the 32 digits IsDeviceId
        // asks for.
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

std::optional<std::string> LoadOrCreateDeviceId(const std::filesystem::path& dataDir, std::string* error) {
    const std::filesystem::path file = dataDir / kFileName;
    std::string text;
    switch (ReadIdFile(file, &text, error)) {
        case ReadOutcome::Failed:
            return std::nullopt;
        case ReadOutcome::Absent: {
            std::string id = NewDeviceId();
            if (!WriteId(file, id, error)) {
                return std::nullopt;
            }
            return id;
        }
        case ReadOutcome::Read:
            break;
    }
    // Drops the newline WriteId adds, or others an editor left. Leading blanks stay and make the
    // check below fail.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    if (!IsDeviceId(text)) {
        *error = "the device identifier in " + file.string() +
                 " is damaged, so the game does not sign in; the file is kept as it is. Put the identifier "
                 "back from a copy, or make a new one with `pebble account --new-device` (this device "
                 "then becomes a new player)";
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> ReplaceDeviceId(const std::filesystem::path& dataDir, std::filesystem::path* aside,
                                           std::string* error) {
    const std::filesystem::path file = dataDir / kFileName;
    aside->clear();
    std::error_code ec;
    // symlink_status looks at the link itself, so even a link that points nowhere counts as an old
    // file and is moved aside.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
        std::optional<std::filesystem::path> moved = SetAside(file, "replaced", error);
        if (!moved) {
            return std::nullopt;
        }
        *aside = *moved;
    }
    std::string id = NewDeviceId();
    // If this fails after the move, *aside already names the old file, so the caller can still say
    // where it is.
    if (!WriteId(file, id, error)) {
        return std::nullopt;
    }
    engine::Log::Info("A new device identifier was made on request" +
                      (aside->empty() ? std::string() : "; the old one is kept in " + aside->string()));
    return id;
}

const std::string& DeviceUniqueIdentifier() {
    return CurrentId();
}

// There is no lock, and references from DeviceUniqueIdentifier see the change, so set it before
// other threads read it.
void SetDeviceUniqueIdentifier(const std::string& id) {
    CurrentId() = id;
}

std::string RedactedId(const std::string& id) {
    // An identifier shorter than four characters is shown whole, and an empty one gives just the
    // mark.
    return id.substr(0, 4) + "…";
}

}  // namespace platform
