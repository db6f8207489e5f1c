#pragma once

namespace platform::location {

// Qt Positioning needs a QCoreApplication. Programs that have none of their own (tests, tools)
// call this once on their main thread; it creates one for the rest of the process, or does
// nothing when one exists.
void EnsureCoreApplication();

}  // namespace platform::location
