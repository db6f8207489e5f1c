#include "virir/internal/agents/llms/providers/idle_call.h"

#include <utility>

#include "virir/internal/agents/llms/providers/openai_stream.h"

namespace providers {

idleLimitedCall::idleLimitedCall(const base::Context& caller, base::Clock::Duration limit,
                                 base::Error idle_error)
    : caller_(caller) {
  auto [call, cancel] = caller.WithCancelCause();
  call_ = std::move(call);
  cancel_ = std::move(cancel);
  watchdog_ = std::make_unique<idleWatchdog>(
      call_, limit, [cancel = cancel_, error = std::move(idle_error)] { cancel(error); });
}

idleLimitedCall::~idleLimitedCall() {
  watchdog_.reset();
  cancel_(std::nullopt);
}

void idleLimitedCall::Touch() { watchdog_->Touch(); }

base::Error idleLimitedCall::Failed(const base::Error& error, std::string_view stage) const {
  if (caller_.Done()) return caller_.Cause().value_or(error);
  if (call_.Done()) return call_.Cause().value_or(error).Wrap(stage);
  return error.Wrap(stage);
}

}  // namespace providers
