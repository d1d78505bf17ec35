#pragma once
// How the backend treats errors, in three tiers:
// - A broken invariant of our own code is a programming error: BACKEND_ASSERT with a message.
// - A result that can fail (bad input, refused request, store or provider failure) is returned as a
//   Result<T> carrying an Error; the API layer turns every Error into the one HTTP error shape
//   {"error": {"code", "message"}} in one place (api/api.cpp).
// - Inside a store transaction a failing SQL statement throws StoreError; the transaction runner
//   rolls back, retries what can be retried, and hands back an Error value. Anything else that
//   throws (the JSON library, an allocation) is a fault of ours: the transaction runner, the function
//   runner (api/function_calls.cpp) and Api::Handle catch std::exception, log it and answer 500.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

// The backend's own name, so that it never meets the engine's PEBBLE_ASSERT (engine/Assert.h) in one
// translation unit: the two libraries share no code.
#define BACKEND_ASSERT(cond, msg)                                                                       \
    do {                                                                                                \
        if (!(cond)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: assertion failed: %s (%s)\n", __FILE__, __LINE__, #cond, msg); \
            std::abort();                                                                               \
        }                                                                                               \
    } while (0)

// PEBBLE_TRY(x, expr) declares `auto x = expr;` and returns its Error from the calling function when
// it failed; x is then a successful Result. A macro because only a macro can return from its caller,
// and it stays two plain statements (no statement expression) so that every compiler takes it; for
// the same reason it cannot be the lone body of an if. var is the name being declared, which
// parentheses would turn into a declaration gcc warns about.
// clang-format off
#define PEBBLE_TRY(var, expr)                                   \
    auto var = (expr); /* NOLINT(bugprone-macro-parentheses) */ \
    if (!(var))                                                 \
        return (var).error()
// clang-format on

namespace pebble {

enum class ErrorCode {
    BadRequest,
    Unauthorized,
    Forbidden,
    NotFound,
    MethodNotAllowed,
    Conflict,
    KeyReused,  // an idempotency key sent again with another request
    PayloadTooLarge,
    RateLimited,
    UnknownFunction,
    BadArguments,
    FunctionFailed,
    Unavailable,
    Internal,
};

const char* ToString(ErrorCode code);
int HttpStatus(ErrorCode code);

struct Error {
    ErrorCode code = ErrorCode::Internal;
    std::string message;
};

template <class T>
class Result {
  public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}
    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() {
        BACKEND_ASSERT(ok(), "value() of a failed Result");
        return std::get<0>(v_);
    }
    const T& value() const {
        BACKEND_ASSERT(ok(), "value() of a failed Result");
        return std::get<0>(v_);
    }
    T* operator->() { return &value(); }
    T& operator*() { return value(); }
    const Error& error() const {
        BACKEND_ASSERT(!ok(), "error() of a successful Result");
        return std::get<1>(v_);
    }

  private:
    std::variant<T, Error> v_;
};

using Status = Result<std::monostate>;
inline Status Ok() {
    return Status(std::monostate{});
}
inline Error Fail(ErrorCode code, std::string message) {
    return Error{code, std::move(message)};
}

}  // namespace pebble
