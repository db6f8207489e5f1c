#pragma once

#include <cstddef>
#include <filesystem>

#include "base/error.h"
#include "virir/internal/entities/serializers/workflow.h"

// A workflow's JSON document kept in a file: Serializer's FromJSON and ToJSON around a whole-file
// read and an atomic replacement.
namespace serializers {

inline constexpr std::size_t kMaxWorkflowFileBytes = 64 * 1024 * 1024;

// The whole file at `path` (at most kMaxWorkflowFileBytes, a regular file), then as FromJSON;
// "failed to read file %s: %w".
base::Result<Ref<entities::Workflow>> ReadWorkflowFile(const std::filesystem::path& path);

// ToJSON, then the bytes replace the file at `path` in one step, keeping its mode (0644 for a
// new file); "failed to write file %s: %w".
base::Result<void> WriteWorkflowFile(const entities::Workflow* workflow,
                                     const std::filesystem::path& path);

}  // namespace serializers
