#include "virir/cli/threadcontent/open.h"

#include <fmt/format.h>

#include <string>

#include "virir/cli/threadcontent/call.h"

namespace threadcontent {

void open(const base::Context& ctx, std::string_view kind, std::string_view history_id,
          const std::vector<google::protobuf::Message*>& records, const WarningSink& warn,
          OnceGuard& guard) {
  std::vector<google::protobuf::Message*> asked;
  std::vector<std::string> values;
  for (google::protobuf::Message* record : records) {
    std::string bytes;
    if (!record->SerializeToString(&bytes)) continue;
    asked.push_back(record);
    values.push_back(std::move(bytes));
  }
  if (asked.empty()) return;

  auto reply = ask(ctx, kind, history_id, std::move(values));
  if (reply && reply->Values.size() != asked.size()) {
    reply = base::Fail(fmt::format("the coding thread opened {} of {} values", reply->Values.size(),
                                   asked.size()));
  }
  if (!reply) {
    if (guard.First()) {
      warn(
          "This account's sessions are end-to-end encrypted, and what was read of them stays "
          "sealed: " +
          reply.error().message() + "\n");
    }
    return;
  }
  for (std::size_t i = 0; i < asked.size(); ++i) {
    asked[i]->Clear();
    // A value that does not decode leaves its record cleared or partly filled.
    (void)asked[i]->ParseFromString(reply->Values[i]);
  }
}

}  // namespace threadcontent
