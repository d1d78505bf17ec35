/*
 * Translates between Beast's HTTP messages and the request and response types of the Api, and
 * builds the answers the connection gives without a handler. A parsed request passes through
 * ToApiRequest; a worker's answer goes through ToWire and then WireText to become bytes, while the
 * event loop writes the result of ToWire itself. After a failed read, StatusForReadError decides
 * whether the client gets an answer, which LayerError then builds.
 */
#include "backend/http/http_message.h"

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/serializer.hpp>

#include <cctype>

#include "backend/core/log.h"
#include "backend/http/url.h"

namespace pebble {
namespace bhttp = boost::beast::http;

namespace {

bool BreaksHeaderLine(std::string_view s) {
    // The length 3 is needed: built from the literal alone, the view would end before the NUL and
    // miss it.
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

HttpRequest ToApiRequest(WireRequest&& wire, std::string remote_addr) {
    HttpRequest req;
    req.method = std::string(wire.method_string());
    const std::string_view target = wire.target();
    const size_t q = target.find('?');
    // Split before decoding, so an encoded "%3F" in the path does not start the query. "/a?x=1"
    // gives the path "/a" and the query "x=1".
    req.path = DecodeUrl(target.substr(0, q), false);
    if (q != std::string_view::npos)
        ParseQuery(target.substr(q + 1), req.query);
    for (const auto& field : wire) {
        std::string name(field.name_string());
        // Lower-cased so that lookups such as "content-type" below match however the client wrote
        // the name.
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        req.headers.emplace(std::move(name), std::string(field.value()));
    }
    req.body = std::move(wire.body());
    // Form posts (the sandbox approval pages) are read like query parameters; the query wins.
    if (auto it = req.headers.find("content-type");
        it != req.headers.end() && it->second.rfind("application/x-www-form-urlencoded", 0) == 0)
        ParseQuery(req.body, req.query);
    req.remote_addr = std::move(remote_addr);
    return req;
}

WireResponse ToWire(HttpResponse&& res, bool keep_alive, bool head_only) {
    WireResponse out;
    out.version(11);
    out.result(static_cast<unsigned>(res.status));
    out.set(bhttp::field::content_type, res.content_type);
    for (const auto& [name, value] : res.headers) {
        // A line break would end the header early and turn the rest into further header lines.
        // Only the offending header is dropped; the answer still goes out.
        if (name.empty() || BreaksHeaderLine(name) || BreaksHeaderLine(value)) {
            Log::Warn("dropped a response header with a line break in it");
            continue;
        }
        // Insert rather than set, so repeated names such as Set-Cookie each keep their own line.
        out.insert(name, value);
    }
    out.keep_alive(keep_alive);
    // An answer to HEAD states the length of the body it leaves out.
    if (head_only) {
        out.content_length(res.body.size());
    } else {
        out.body() = std::move(res.body);
        out.prepare_payload();
    }
    return out;
}

std::string WireText(WireResponse&& response) {
    bhttp::response_serializer<bhttp::string_body> serializer(response);
    std::string out;
    out.reserve(response.body().size() + 256);
    boost::beast::error_code ec;
    // Each round appends the buffers the serializer offers, then consumes that many bytes; without
    // the consume, the same bytes would be offered again and the loop would not end.
    while (!ec && !serializer.is_done()) {
        serializer.next(ec, [&](boost::beast::error_code&, const auto& buffers) {
            for (const auto b : boost::beast::buffers_range_ref(buffers))
                out.append(static_cast<const char*>(b.data()), b.size());
            serializer.consume(boost::beast::buffer_bytes(buffers));
        });
    }
    return out;
}

// Returns 0 when the connection should close without an answer. The two limit errors are tested
// first because they share the parser category that gives 400 below.
int StatusForReadError(const boost::beast::error_code& ec) {
    if (ec == bhttp::error::body_limit)
        return 413;
    if (ec == bhttp::error::header_limit)
        return 431;
    // A message cut off by the peer, or the peer gone before a byte: nobody to answer.
    if (ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message ||
        ec == bhttp::error::need_more || ec == bhttp::error::need_buffer)
        return 0;
    // bad_method only supplies the category: any parser error not handled above gives 400, while
    // socket errors fall through to 0.
    if (ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category())
        return 400;
    return 0;
}

HttpResponse LayerError(int status) {
    if (status == 413)
        return ErrorResponse(Fail(ErrorCode::PayloadTooLarge, "the request body is too large"));
    HttpResponse res = ErrorResponse(
        Fail(ErrorCode::BadRequest, status == 431 ? "the request head is too large" : "bad request"));
    // Set by hand because 431 borrows the BadRequest error and would otherwise go out with that
    // error's status.
    res.status = status;
    return res;
}

HttpResponse BusyAnswer() {
    HttpResponse res = ErrorResponse(Fail(ErrorCode::Unavailable, "the server is busy; please try again"));
    res.headers.emplace_back("Retry-After", "1");
    return res;
}

// A request refused before its head was parsed may have no method or path; "-" keeps the three
// fields in place, as in "- - 400".
void LogLayerAnswer(const std::string& method, const std::string& path, int status) {
    Log::Info((method.empty() ? std::string("-") : PathForLog(method)) + " " +
              (path.empty() ? std::string("-") : PathForLog(path)) + " " + std::to_string(status));
}

}  // namespace pebble
