#pragma once

// The standard reason phrases of HTTP status codes.

#include <string_view>

namespace platform::http {

// "Not Found" for 404, "Internal Server Error" for 500; empty for a code without a standard
// phrase.
std::string_view StatusText(int status);

}  // namespace platform::http
