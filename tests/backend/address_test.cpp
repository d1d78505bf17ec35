// Per-address limits count an IPv6 client by its /64.
#include "backend/core/address.h"
#include "backend/model/accounts.h"
#include "test_server.h"

namespace pebble::test {
namespace {

TEST(AddressKeyTest, IPv6CountsByItsSlash64AndIPv4AsItIs) {
    struct Case {
        const char* address;
        const char* key;
    };
    const Case cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:0DB8:0001:0002::1", "2001:db8:1:2::/64"},  // any spelling of the same network
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::ffff:203.0.113.7", "203.0.113.7"},  // an IPv4 client of a dual-stack socket
        {"fe80::1%eth0", "fe80::/64"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AddressKey(c.address), c.key) << c.address;
}

class SignupLimitTest : public StoreTest {};

// One client holding a /64 may not create accounts beyond the limit by changing addresses in it.
TEST_P(SignupLimitTest, NewAccountsFromOneSlash64ShareTheHourlyLimit) {
    struct Attempt {
        const char* address;
        bool created;
    };
    const Attempt attempts[] = {
        {"2001:db8:aa:1::1", true},
        {"2001:db8:aa:1::2", true},
        {"2001:db8:aa:1:dead:beef:0:3", false},  // the third from the same /64
        {"2001:db8:aa:2::1", true},              // the neighbouring /64 has its own
        {"::ffff:198.51.100.1", true},
        {"198.51.100.1", true},
        {"198.51.100.1", false},  // the same IPv4 address, however it was written
    };
    int device = 0;
    for (const Attempt& a : attempts) {
        Status st = srv().services().db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
            PEBBLE_TRY(in, SignInDevice(tx, "addr-dev-" + std::to_string(device++), true, kStartMs,
                                        SignInSource{a.address, 2}));
            return Ok();
        });
        EXPECT_EQ(st.ok(), a.created) << a.address;
        if (!a.created) {
            EXPECT_EQ(st.error().code, ErrorCode::RateLimited) << a.address;
        }
    }
}

PEBBLE_BOTH_STORES(SignupLimitTest);

}  // namespace
}  // namespace pebble::test
