#pragma once

#include "app/core/session_context.h"

namespace core {

class Dependencies;

// Wires the devices services into the session context's hooks: each session builds one device
// registration service and one assistant session service; starting the live-channel services
// starts the registration (after whatever start was hooked before); sign-out unregisters this
// machine before it goes on. The hooks reach the session through `dependencies`, which must
// outlive them.
void InstallDeviceHooks(SessionContext::Hooks& hooks, Dependencies& dependencies);

}  // namespace core
