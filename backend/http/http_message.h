#pragma once
// Converts between the wire messages of Boost.Beast and the Api's plain HttpRequest / HttpResponse,
// and maps what the parser refuses to the answer the client gets.
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>

#include "backend/api/api.h"

namespace pebble {

using WireRequest = boost::beast::http::request<boost::beast::http::string_body>;
using WireResponse = boost::beast::http::response<boost::beast::http::string_body>;

// Heads larger than this get 431; what our clients send is a tenth of it.
inline constexpr unsigned kMaxHeadBytes = 8 * 1024;

// Moves the message into the Api's form: lower-case header names (the first of repeated headers
// wins), decoded path, query and form parameters.
HttpRequest ToApiRequest(WireRequest&& wire, std::string remote_addr);
// The answer on the wire. A header whose name or value could end the header line is dropped.
WireResponse ToWire(HttpResponse&& res, bool keep_alive, bool head_only);
// The answer's bytes, head and body, as they go on the wire.
std::string WireText(WireResponse&& response);

// The status a failed read of a request gets: 400, 413 or 431; 0 when the connection just closes
// (the peer went away, a deadline passed, the server is stopping).
int StatusForReadError(const boost::beast::error_code& ec);
// The error answer of the HTTP layer itself, in the Api's error shape.
HttpResponse LayerError(int status);
// 503 with Retry-After: the server could not take the request in time; the client may send it again.
HttpResponse BusyAnswer();
// One log line for a request the HTTP layer answered without the Api; method and path may be empty.
void LogLayerAnswer(const std::string& method, const std::string& path, int status);

}  // namespace pebble
