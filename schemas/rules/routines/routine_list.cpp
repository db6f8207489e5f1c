#include "schemas/rules/routines/routine_list.h"

#include <google/protobuf/struct.pb.h>
#include <google/protobuf/util/json_util.h>

#include <fmt/format.h>

#include "base/text.h"
#include "base/utf8.h"
#include "schemas/rules/routines/schedule.h"

namespace rules::routines {

base::Result<void> ValidateRoutine(const ::routines::v1::Routine& routine) {
  if (base::CountCodePoints(routine.title()) > kMaxTitleCharacters) {
    return base::Fail("the routine's title is longer than 100 characters");
  }
  if (base::IsBlank(routine.start_message())) {
    return base::Fail("the routine needs a start message");
  }
  if (base::CountCodePoints(routine.start_message()) > kMaxStartMessageCharacters) {
    return base::Fail("the routine's start message is longer than 4,000 characters");
  }
  if (routine.workstation_id().empty()) {
    return base::Fail("the routine needs a Mac to run on");
  }
  if (auto schedule = ValidateSchedule(routine.schedule()); !schedule) {
    return std::unexpected(schedule.error());
  }
  return {};
}

base::Result<void> ValidateRoutines(const std::vector<::routines::v1::Routine>& routines) {
  if (routines.size() > kMaxRoutinesPerWorkflow) {
    return base::Fail(fmt::format("a workflow has at most 10 routines, not {}", routines.size()));
  }
  for (std::size_t i = 0; i < routines.size(); ++i) {
    if (auto valid = ValidateRoutine(routines[i]); !valid) {
      return std::unexpected(valid.error().Wrap(fmt::format("routine {}", i + 1)));
    }
  }
  return {};
}

base::Result<std::vector<::routines::v1::Routine>> ParseRoutinesJson(std::string_view json) {
  // Read the array as JSON values first, then each element as a routine: the text is never
  // pasted into another document.
  google::protobuf::ListValue list;
  if (auto status = google::protobuf::util::JsonStringToMessage(
          google::protobuf::StringPiece(json.data(), json.size()), &list);
      !status.ok()) {
    return base::Fail("the routines are not a JSON array: " + status.message().ToString());
  }
  std::vector<::routines::v1::Routine> routines;
  for (int i = 0; i < list.values_size(); ++i) {
    const google::protobuf::Value& value = list.values(i);
    if (!value.has_struct_value()) {
      return base::Fail(fmt::format("routine {} is not a JSON object", i + 1));
    }
    std::string element;
    if (auto status = google::protobuf::util::MessageToJsonString(value, &element); !status.ok()) {
      return base::Fail(fmt::format("routine {}: {}", i + 1, status.message().ToString()));
    }
    ::routines::v1::Routine routine;
    if (auto status = google::protobuf::util::JsonStringToMessage(element, &routine);
        !status.ok()) {
      return base::Fail(fmt::format("routine {}: {}", i + 1, status.message().ToString()));
    }
    routines.push_back(std::move(routine));
  }
  return routines;
}

}  // namespace rules::routines
