#include <algorithm>

#include "tests/online/OnlineFixture.h"

namespace online::test {
namespace {

using Connections = OnlineFixture;

// The sign-in sends a burst of requests, several at once: they all go over one kept-alive connection.
TEST_F(Connections, EveryRequestOfTheSignInSharesOneConnection) {
    SignedIn();
    const std::string backend = server_->address();
    const auto toBackend = std::count_if(sent_.begin(), sent_.end(), [&](const platform::HttpRequest& r) {
        return r.url.rfind(backend, 0) == 0;
    });
    const auto traffic = http_->Traffic();
    const auto it =
        std::find_if(traffic.begin(), traffic.end(), [&](const auto& t) { return t.first == backend; });
    ASSERT_NE(it, traffic.end());
    EXPECT_EQ(it->second.exchanges, static_cast<int>(toBackend));
    EXPECT_GT(it->second.exchanges, 10);
    EXPECT_EQ(it->second.connections, 1);
    EXPECT_GT(it->second.sent, 0);
    EXPECT_GT(it->second.received, 0);
}

}  // namespace
}  // namespace online::test
