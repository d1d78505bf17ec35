#pragma once
// Percent-decoding of request targets and form bodies, as the API layer expects to read them.
#include <map>
#include <string>
#include <string_view>

namespace pebble {

// Decodes %XX escapes (a malformed escape stays as it is); with plus_is_space, '+' reads as ' '.
std::string DecodeUrl(std::string_view text, bool plus_is_space);
// Adds the decoded name=value pairs of "a=1&b=2" to out; a name already there keeps its first value.
void ParseQuery(std::string_view text, std::map<std::string, std::string>& out);

}  // namespace pebble
