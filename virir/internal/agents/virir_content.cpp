#include "virir/internal/agents/virir.h"

#include <string>
#include <vector>

#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {

std::vector<entities::ContentKind> Virir::AcceptedContentKindsForStep(const entities::WorkflowStep&,
                                                                      const entities::Workflow&) {
  return {entities::ContentKind::kText};
}

std::vector<entities::ContentKind> Virir::acceptedContentKindsForModels(
    const std::vector<entities::LLMModel>&) const {
  return {entities::ContentKind::kText};
}

base::Result<Virir::PreparedContent> Virir::prepareInputContent(
    const base::Context&, const entities::Ref<entities::MultimodalContent>& content) {
  return PreparedContent{content, {}};
}

entities::Ref<entities::MultimodalContent> Virir::LatestUserImages() const { return nullptr; }

}  // namespace agents
