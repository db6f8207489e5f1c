#include "schemas/rules/pricing/catalogue_record.h"

#include "base/text.h"

namespace rules::pricing {
namespace {

template <typename Enum, typename Values, typename IsValid>
std::vector<Enum> Kept(const Values& values, IsValid is_valid) {
  std::vector<Enum> kept;
  for (const int value : values) {
    if (value != 0 && is_valid(value)) kept.push_back(static_cast<Enum>(value));
  }
  return kept;
}

}  // namespace

std::vector<models::v1::ModelInputModality> KeptInputModalities(const models::v1::Model& model) {
  return Kept<models::v1::ModelInputModality>(model.input_modalities(),
                                              models::v1::ModelInputModality_IsValid);
}

std::vector<models::v1::ModelResponseModality> KeptResponseModalities(
    const models::v1::Model& model) {
  return Kept<models::v1::ModelResponseModality>(model.response_modalities(),
                                                 models::v1::ModelResponseModality_IsValid);
}

std::vector<models::v1::ModelCredentialSource> KeptCredentialSources(
    const models::v1::Model& model) {
  return Kept<models::v1::ModelCredentialSource>(model.supported_credential_sources(),
                                                 models::v1::ModelCredentialSource_IsValid);
}

std::optional<std::string> MinimumCliVersion(const models::v1::Model& model) {
  if (base::TrimAsciiSpace(model.minimum_cli_version()).empty()) return std::nullopt;
  return model.minimum_cli_version();
}

}  // namespace rules::pricing
