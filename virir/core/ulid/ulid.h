#pragma once

#include <string>

// New unique, time-ordered identifiers for the records the agent creates (channel users,
// conversation contexts, notifications, history items, ...).
namespace core::ulid {

// A new ULID as its canonical 26-character upper-case text. One process-wide generator under
// one lock: ULIDs made in this process sort in the order they were made, also within one
// millisecond and across threads. The entropy is cryptographic, since ULIDs also serve as
// request ids.
std::string Generate();

}  // namespace core::ulid
