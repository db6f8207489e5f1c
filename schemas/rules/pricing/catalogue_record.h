#pragma once

#include <optional>
#include <string>
#include <vector>

#include "models/v1/models_types.pb.h"

namespace rules::pricing {

// What the desktop application keeps of a catalogue `Model` beyond its plain text fields (its
// provider is `DesktopProvider`, its list prices `ListPricesPerMillion`).

// The model's input modalities without unspecified entries and numbers the schema does not name.
std::vector<models::v1::ModelInputModality> KeptInputModalities(const models::v1::Model& model);

// The model's response modalities, likewise.
std::vector<models::v1::ModelResponseModality> KeptResponseModalities(
    const models::v1::Model& model);

// The model's supported credential sources, likewise.
std::vector<models::v1::ModelCredentialSource> KeptCredentialSources(
    const models::v1::Model& model);

// The lowest CLI version that runs the model; none when the catalogue leaves it blank.
std::optional<std::string> MinimumCliVersion(const models::v1::Model& model);

}  // namespace rules::pricing
