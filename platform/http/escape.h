#pragma once

// Escaping of values put into a URL: one path segment, and form-encoded query parameters.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

// `segment` escaped so that it stays one path segment: letters, digits and "-_.~$&+=:@" are
// kept, every other byte ("/" and "?" included) becomes %XX with upper-case hex digits.
std::string PathSegmentEscape(std::string_view segment);

// `value` form-encoded for a query: letters, digits and "-_.~" are kept, a space becomes "+",
// every other byte %XX.
std::string QueryEscape(std::string_view value);

// "name=value&..." with each name and value form-encoded, in the byte order of the names
// (parameters of one name keep their given order).
std::string EncodeQuery(std::vector<std::pair<std::string, std::string>> parameters);

}  // namespace platform::http
