#pragma once

namespace outputs {

// Ends computer use when a session is terminated: closes the set-up browser tabs and lets the
// computer-use drivers rest. This program has no computer use yet, so there is nothing to end.
inline void EndComputerUse() {}

}  // namespace outputs
