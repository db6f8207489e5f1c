#pragma once

#include <string>
#include <string_view>

namespace base {

// Texts formatted the way the system's messages spell values: these match Go's fmt verbs, in
// which the product's texts are written.

// `%q` of a string: double-quoted, with \a \b \f \n \r \t \v \\ \" escaped, other control
// characters and invalid UTF-8 bytes as \x.., and printable Unicode kept as it is (U+007F and
// non-printing code points as \u.... or \U........).
std::string Quote(std::string_view text);

}  // namespace base
