#include "virir/internal/agents/selection_reader.h"

namespace agents {

base::Result<entities::ExpectedOutputSelectionMetadata> ReadSelection(std::string_view) {
  return base::Fail("selection replies cannot be read yet");
}

}  // namespace agents
