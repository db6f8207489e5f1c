#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace entities {

// An optional part of a record, or an element of a list that may be absent. Parts are shared
// between the records that hold them (an intent published and the history item that records it
// hold the same intent); `Clone` functions make deep copies where a copy is needed.
template <typename T>
using Ref = std::shared_ptr<T>;

// Raw bytes (attachment data).
using Bytes = std::vector<std::uint8_t>;

}  // namespace entities
