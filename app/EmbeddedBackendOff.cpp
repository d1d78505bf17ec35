// The built-in backend of a build made without the backend (PEBBLE_PARTS=client).
#include "app/EmbeddedBackend.h"

namespace app {

// Empty, yet complete at this point: the destructor below destroys a unique_ptr to Impl, which
// compiles only where Impl is defined, so both live here and not in the header.
struct EmbeddedBackend::Impl {};

EmbeddedBackend::EmbeddedBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

EmbeddedBackend::~EmbeddedBackend() = default;

// Writes through error without a null test, so callers must pass a string; the notices stay as
// they were.
std::unique_ptr<EmbeddedBackend> EmbeddedBackend::Start(const Config&, std::string* error,
                                                        std::vector<std::string>*) {
    *error = "this build has no built-in backend; start pebble-backend and pass --backend URL";
    return nullptr;
}

std::string EmbeddedBackend::address() const {
    return {};
}

int EmbeddedBackend::port() const {
    return 0;
}

bool EmbeddedBackend::Credit(const std::string&, const std::string&, int64_t, const std::string&,
                             std::string* error) {
    *error = "no built-in backend";
    return false;
}

}  // namespace app
