#include "schemas/rules/workflows/update_mask.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/go_format.h"

namespace rules::workflows {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FieldMask;
using google::protobuf::Message;
using google::protobuf::OneofDescriptor;
using google::protobuf::Reflection;

namespace {

// What one path names.
struct Target {
  const FieldDescriptor* field = nullptr;
  const OneofDescriptor* oneof = nullptr;
};

base::Result<Target> Resolve(const Descriptor& type, const std::string& path) {
  if (const OneofDescriptor* oneof = type.FindOneofByName(path);
      oneof != nullptr && !oneof->is_synthetic()) {
    return Target{nullptr, oneof};
  }
  const FieldDescriptor* field = type.FindFieldByName(path);
  if (field == nullptr) {
    return base::Fail(kInvalidUpdatePath,
                      fmt::format("{} is not a field of {}", base::Quote(path), type.name()));
  }
  if (const OneofDescriptor* oneof = field->real_containing_oneof()) {
    return base::Fail(kInvalidUpdatePath,
                      fmt::format("{} is part of the choice {} of {}: name the choice",
                                  base::Quote(path), base::Quote(oneof->name()), type.name()));
  }
  return Target{field, nullptr};
}

void AddOnce(FieldMask& mask, std::string_view path) {
  const auto& paths = mask.paths();
  if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
    mask.add_paths(std::string(path));
  }
}

}  // namespace

base::Result<void> ValidateUpdateMask(const Descriptor& type, const FieldMask& mask) {
  for (const std::string& path : mask.paths()) {
    if (auto target = Resolve(type, path); !target) return std::unexpected(target.error());
  }
  return {};
}

base::Result<void> ApplyUpdateMask(const FieldMask& mask, const Message& source, Message* target) {
  const Descriptor& type = *target->GetDescriptor();
  if (source.GetDescriptor() != &type) {
    return base::Fail(fmt::format("cannot update a {} from a {}", type.full_name(),
                                  source.GetDescriptor()->full_name()));
  }
  std::vector<Target> targets;
  for (const std::string& path : mask.paths()) {
    auto resolved = Resolve(type, path);
    if (!resolved) return std::unexpected(resolved.error());
    targets.push_back(*resolved);
  }
  // Keep only the masked fields of a copy of `source`, clear them in `target`, and merge: a
  // merge into a cleared field replaces it whole.
  std::unique_ptr<Message> masked(source.New());
  masked->CopyFrom(source);
  const Reflection* reflection = masked->GetReflection();
  reflection->MutableUnknownFields(masked.get())->Clear();
  for (int i = 0; i < type.field_count(); ++i) {
    const FieldDescriptor* field = type.field(i);
    const OneofDescriptor* oneof = field->real_containing_oneof();
    const bool kept = std::any_of(targets.begin(), targets.end(), [&](const Target& entry) {
      return entry.field == field || (oneof != nullptr && entry.oneof == oneof);
    });
    if (!kept) reflection->ClearField(masked.get(), field);
  }
  const Reflection* to = target->GetReflection();
  for (const Target& entry : targets) {
    if (entry.oneof != nullptr) {
      to->ClearOneof(target, entry.oneof);
    } else {
      to->ClearField(target, entry.field);
    }
  }
  target->MergeFrom(*masked);
  return {};
}

FieldMask MaskOf(std::span<const std::string_view> paths) {
  FieldMask mask;
  for (std::string_view path : paths) AddOnce(mask, path);
  return mask;
}

std::optional<FieldMask> AgentWorkflowMask(std::span<const std::string_view> paths,
                                           bool sets_model) {
  if (paths.empty() && !sets_model) return std::nullopt;
  FieldMask mask = MaskOf(paths);
  if (sets_model) AddOnce(mask, "default_model_metadata");
  return mask;
}

FieldMask AgentStepMask(std::span<const std::string_view> paths, bool sets_model) {
  FieldMask mask = MaskOf(paths);
  if (sets_model) AddOnce(mask, "step_model_metadata");
  return mask;
}

}  // namespace rules::workflows
