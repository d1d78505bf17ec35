/*
 * Maps each ErrorCode to a stable string and to an HTTP status. The two switches are independent,
 * so a new code needs a case in both. Several codes share a status, and there the string is what
 * tells them apart: 404 is both "not_found" and "unknown_function".
 */
#include "backend/core/result.h"

namespace pebble {

const char* ToString(ErrorCode code) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a code added without its string.
    switch (code) {
        case ErrorCode::BadRequest:
            return "bad_request";
        case ErrorCode::Unauthorized:
            return "unauthorized";
        case ErrorCode::Forbidden:
            return "forbidden";
        case ErrorCode::NotFound:
            return "not_found";
        case ErrorCode::MethodNotAllowed:
            return "method_not_allowed";
        case ErrorCode::Conflict:
            return "conflict";
        case ErrorCode::KeyReused:
            // The one string that is not simply the enumerator's name in snake case.
            return "idempotency_key_reused";
        case ErrorCode::PayloadTooLarge:
            return "payload_too_large";
        case ErrorCode::RateLimited:
            return "rate_limited";
        case ErrorCode::UnknownFunction:
            return "unknown_function";
        case ErrorCode::BadArguments:
            return "bad_arguments";
        case ErrorCode::FunctionFailed:
            return "function_failed";
        case ErrorCode::Unavailable:
            return "unavailable";
        case ErrorCode::Internal:
            return "internal";
    }
    // Reached only by a value that matches no case, such as an integer cast to ErrorCode;
    // HttpStatus answers 500 for it, so the two agree.
    return "internal";
}

int HttpStatus(ErrorCode code) {
    switch (code) {
        case ErrorCode::BadRequest:
            return 400;
        case ErrorCode::Unauthorized:
            return 401;
        case ErrorCode::Forbidden:
            return 403;
        case ErrorCode::NotFound:
            return 404;
        case ErrorCode::MethodNotAllowed:
            return 405;
        case ErrorCode::Conflict:
            return 409;
        case ErrorCode::KeyReused:
            // Kept apart from Conflict's 409, so a client can tell a reused key from another
            // conflict by the status alone.
            return 422;
        case ErrorCode::PayloadTooLarge:
            return 413;
        case ErrorCode::RateLimited:
            return 429;
        case ErrorCode::UnknownFunction:
            return 404;
        case ErrorCode::BadArguments:
            return 400;
        case ErrorCode::FunctionFailed:
            return 500;
        case ErrorCode::Unavailable:
            return 503;
        case ErrorCode::Internal:
            return 500;
    }
    return 500;
}

}  // namespace pebble
