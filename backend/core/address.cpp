#include "backend/core/address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace pebble {

std::string AddressKey(const std::string& address) {
    // A link-local address may carry its interface ("fe80::1%eth0"); the interface is no part of it.
    const std::string bare = address.substr(0, address.find('%'));
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET6, bare.c_str(), bytes.data()) != 1)
        return address;
    constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    char text[INET6_ADDRSTRLEN] = {};
    if (std::memcmp(bytes.data(), kMapped, sizeof kMapped) == 0) {
        inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
        return text;
    }
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    return std::string(text) + "/64";
}

}  // namespace pebble
