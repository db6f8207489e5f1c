#include "virir/core/ulid/ulid.h"

#include "schemas/rules/ids/ulid.h"

namespace core::ulid {

std::string Generate() { return rules::ids::NewUlid(); }

}  // namespace core::ulid
