#pragma once
// Client addresses as the per-address limits count them.
#include <string>

namespace pebble {

// The key a client address is counted under: an IPv4 address (or an IPv4-mapped IPv6 one) as the
// IPv4 address, an IPv6 address by its /64, which one client usually holds whole and may use any
// address of. Text that is no address is its own key.
std::string AddressKey(const std::string& address);

}  // namespace pebble
