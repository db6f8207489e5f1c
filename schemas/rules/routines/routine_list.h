#pragma once

#include <string_view>
#include <vector>

#include "base/error.h"
#include "routines/v1/routines_types.pb.h"

namespace rules::routines {

// The routines of a workflow as they are edited and saved with it.

inline constexpr std::size_t kMaxRoutinesPerWorkflow = 10;
inline constexpr std::size_t kMaxTitleCharacters = 100;
inline constexpr std::size_t kMaxStartMessageCharacters = 4000;

// Checks one routine as the editor saves it: a title of at most 100 characters, a start message
// that is not blank and at most 4,000 characters, a Mac to run it, and a valid schedule.
base::Result<void> ValidateRoutine(const ::routines::v1::Routine& routine);

// Checks a workflow's list: at most 10 routines, each valid.
base::Result<void> ValidateRoutines(const std::vector<::routines::v1::Routine>& routines);

// The routines of a protobuf JSON array of `routines.v1.Routine` (the command line's
// `--routines-json` and `--routines-file`); "[]" gives none, which removes every routine.
base::Result<std::vector<::routines::v1::Routine>> ParseRoutinesJson(std::string_view json);

}  // namespace rules::routines
