#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <google/protobuf/field_mask.pb.h>
#include <google/protobuf/message.h>

#include "base/error.h"

namespace rules::workflows {

// Update masks: an update request names the fields it changes by their field names in the
// updated message, and a choice (oneof) by the oneof's name, which replaces the whole choice.
// The rules are the same for every updated record (workflows, steps, documents, templates).

inline constexpr base::ErrorKind kInvalidUpdatePath{"invalid update path"};

// Checks that every path names a field of `type` that is not a member of a oneof, or one of its
// oneofs. Paths into nested messages and members named on their own are refused, since the
// server replaces whole fields and whole choices.
base::Result<void> ValidateUpdateMask(const google::protobuf::Descriptor& type,
                                      const google::protobuf::FieldMask& mask);

// Copies the masked fields of `source` into `target` (both of one type): a named field is
// replaced whole (a list by the new list, a message by the new message, an unset value clears
// it), a named oneof takes `source`'s chosen member or is cleared when `source` chooses none.
// Fails, changing nothing, when a path is invalid.
base::Result<void> ApplyUpdateMask(const google::protobuf::FieldMask& mask,
                                   const google::protobuf::Message& source,
                                   google::protobuf::Message* target);

// The paths that Direri sends in `UpdateWorkflowRequest` and `UpdateWorkflowStepRequest`.
inline constexpr std::string_view kAppWorkflowPaths[] = {
    "title",
    "description",
    "system_prompt_document_id",
    "handler_key",
    "first_step_id",
    "final_step_id",
    "steps",
    "default_model_metadata",
    "icon_image_media_id",
    "icon_background_color_hex",
    "icon_foreground_color_hex",
    "icon_border_color_hex",
    "skills",
    "routines",
    "theme",
};
inline constexpr std::string_view kAppStepPaths[] = {
    "title",           "description",      "expected_outputs",    "tools",
    "need_user_input", "user_input_title", "step_model_metadata", "voice_input_transform",
};

// The paths from which the command line's flags each add one to an `UpdateWorkflowRequest`.
inline constexpr std::string_view kCommandWorkflowPaths[] = {
    "title",
    "description",
    "handler_key",
    "system_prompt_document_id",
    "first_step_id",
    "final_step_id",
    "icon_image_media_id",
    "icon_background_color_hex",
    "icon_foreground_color_hex",
    "icon_border_color_hex",
    "scene_key",
    "tags",
    "skills",
    "notes_enabled",
    "html_templates",
    "addons",
    "routines",
    "theme",
};

// The command line's import of a workflow: the first update's paths; `scene_key` follows in an
// update of its own.
inline constexpr std::string_view kImportWorkflowPaths[] = {
    "steps",
    "first_step_id",
    "final_step_id",
    "tags",
    "icon_image_media_id",
    "icon_background_color_hex",
    "icon_foreground_color_hex",
    "icon_border_color_hex",
    "notes_enabled",
    "html_templates",
    "theme",
    "addons",
};
inline constexpr std::string_view kImportSceneKeyPath = "scene_key";

// A mask of `paths`, in order, each once.
google::protobuf::FieldMask MaskOf(std::span<const std::string_view> paths);

// The mask of the agent's workflow update task: the paths it names, with
// "default_model_metadata" added when it sets a model; no mask at all when it names none and
// sets no model.
std::optional<google::protobuf::FieldMask> AgentWorkflowMask(
    std::span<const std::string_view> paths, bool sets_model);

// The mask of the agent's step update task: the paths it names, with "step_model_metadata"
// added when it sets a model.
google::protobuf::FieldMask AgentStepMask(std::span<const std::string_view> paths, bool sets_model);

}  // namespace rules::workflows
