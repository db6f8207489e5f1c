#pragma once

#include <google/protobuf/message.h>

#include <string_view>
#include <vector>

#include "base/context.h"
#include "virir/cli/threadcontent/warnings.h"

namespace threadcontent {

// Opens sealed records in place through the coding thread: encodes them (a record that fails to
// encode is left out and stays as it is), asks for all of them in one "Content.Open" call of
// `kind`, and replaces each record by its opened value. When the call fails or opens another
// number of values ("the coding thread opened %d of %d values"), every record stays sealed and
// the first such failure under `guard` writes "This account's sessions are end-to-end
// encrypted, and what was read of them stays sealed: %v\n" to `warn`. Nothing is asked when no
// record is given.
void open(const base::Context& ctx, std::string_view kind, std::string_view history_id,
          const std::vector<google::protobuf::Message*>& records, const WarningSink& warn,
          OnceGuard& guard);

}  // namespace threadcontent
