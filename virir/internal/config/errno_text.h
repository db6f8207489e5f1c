#pragma once

#include <string>

namespace config {

// An errno value as the system's messages spell it: "broken pipe", "bad file descriptor".
std::string ErrnoText(int error);

}  // namespace config
