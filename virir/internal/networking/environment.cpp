#include "virir/internal/networking/environment.h"

#include <array>

namespace networking {

namespace {

// Host names are deployment settings; only the schemes, the API targets' port 443 and the local
// address are fixed.
constexpr std::array<Addresses, 3> kTable{{
    {"staging", "https://api.staging.direri.com:443", "wss", "live.staging.direri.com",
     "https://grpc.staging.direri.com"},
    {"production", "https://api.direri.com:443", "wss", "live.direri.com",
     "https://grpc.direri.com"},
    {"", kLocalAddress, "ws", kLocalAddress, kLocalAddress},
}};

}  // namespace

std::span<const Addresses> AddressTable() { return kTable; }

const Addresses& AddressesFor(std::string_view environment) {
  for (size_t i = 0; i + 1 < kTable.size(); ++i) {
    if (kTable[i].Environment == environment) return kTable[i];
  }
  return kTable.back();
}

bool UsesTLS(std::string_view environment) { return environment != kLocalEnvironment; }

}  // namespace networking
