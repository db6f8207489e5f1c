#include "virir/internal/entities/serializers/workflow_file.h"

#include <fmt/format.h>

#include <string>

#include "base/posix/files.h"

namespace serializers {

base::Result<Ref<entities::Workflow>> ReadWorkflowFile(const std::filesystem::path& path) {
  base::Result<std::string> bytes = base::posix::ReadFile(path, kMaxWorkflowFileBytes);
  if (!bytes) return base::Wrap(bytes, fmt::format("failed to read file {}", path.string()));
  return Serializer().FromJSON(*bytes);
}

base::Result<void> WriteWorkflowFile(const entities::Workflow* workflow,
                                     const std::filesystem::path& path) {
  base::Result<std::string> json = Serializer().ToJSON(workflow);
  if (!json) return std::unexpected(json.error());
  if (base::Result<void> written = base::posix::ReplaceFile(path, *json, 0644); !written) {
    return base::Wrap(written, fmt::format("failed to write file {}", path.string()));
  }
  return {};
}

}  // namespace serializers
