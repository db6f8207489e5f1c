#include "base/error.h"

#include <algorithm>

namespace base {

bool Error::Is(const ErrorKind& kind) const {
  return std::find(kinds_.begin(), kinds_.end(), &kind) != kinds_.end();
}

Error Error::Wrap(std::string_view context) const {
  Error wrapped(std::string(context) + ": " + message_);
  wrapped.kinds_ = kinds_;
  return wrapped;
}

Error Error::Wrap(const ErrorKind& kind, std::string_view context) const {
  Error wrapped = Wrap(context);
  wrapped.kinds_.push_back(&kind);
  return wrapped;
}

}  // namespace base
