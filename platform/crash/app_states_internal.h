#pragma once

#include "platform/crash/signal_writer.h"

namespace platform::crash {

// Writes the recorded transitions as a JSON object, with only async-signal-safe work.
void WriteAppStates(SignalWriter& out);

}  // namespace platform::crash
