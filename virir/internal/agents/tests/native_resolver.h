// Included by tests that reach the local environment by the name "localhost": Debian's c-ares
// leaks a few bytes per lookup of "localhost"; the native resolver does not. Including this
// header chooses it (unless the environment already names a resolver) before any channel starts.
#pragma once

#include <cstdlib>

namespace agents::test_support {

[[maybe_unused]] inline const bool kNativeResolver = setenv("GRPC_DNS_RESOLVER", "native", 0) == 0;

}  // namespace agents::test_support
