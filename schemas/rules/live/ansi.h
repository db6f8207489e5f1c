#pragma once

#include <string>
#include <string_view>

namespace rules::live {

// `text` without terminal escape sequences (colours, styles, cursor moves, window titles): CSI
// sequences, string sequences ended by BEL or ESC \ (OSC, DCS, SOS, PM, APC) and two-byte
// escapes. An introducer whose sequence never ends is removed alone, so the text after it stays.
std::string StripAnsi(std::string_view text);

}  // namespace rules::live
