#include "virir/internal/harnesses/harness.h"

namespace harnesses {

std::vector<Harness> Configured(std::string_view, std::string_view, std::string_view,
                                std::string_view, std::string_view) {
  return {};
}

}  // namespace harnesses
