#include "virir/internal/agents/llms/providers/openai.h"

namespace providers {
namespace {

class UnbuiltOpenAIProvider final : public OpenAIProvider {
 public:
  base::Result<void> HandleOpenAIRequestWithStreaming(const base::Context&,
                                                      const std::vector<entities::ChatMessage>&,
                                                      entities::LLMConversation&,
                                                      zeru::DocumentsService*, const DeltaCallback&,
                                                      media::Resolver*, zeru::MediaService*,
                                                      const RegisterTemporaryPathFunc&) override {
    return base::Fail("openai: client under construction");
  }
  base::Result<void> Prepare(const base::Context&, entities::LLMConversation&) override {
    return {};
  }
  void Close() override {}
};

}  // namespace

std::unique_ptr<OpenAIProvider> NewOpenAIProvider(std::string_view, std::string_view,
                                                  std::string_view, RefreshSubscriptionFunc) {
  return std::make_unique<UnbuiltOpenAIProvider>();
}

}  // namespace providers
