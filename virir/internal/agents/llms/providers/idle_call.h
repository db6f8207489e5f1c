#pragma once

// A request that ends after a stretch of silence: its own context, cancelled with a given cause
// once no sign of life came within the limit, and cancelled on every way out of the scope.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"

namespace providers {

class idleWatchdog;

class idleLimitedCall {
 public:
  // `idle_error` is the call's cause when `limit` passes without Touch.
  idleLimitedCall(const base::Context& caller, base::Clock::Duration limit, base::Error idle_error);
  ~idleLimitedCall();
  idleLimitedCall(const idleLimitedCall&) = delete;
  idleLimitedCall& operator=(const idleLimitedCall&) = delete;

  // The call's context, for the request and its reads.
  const base::Context& context() const { return call_; }

  // Starts the limit again from now.
  void Touch();

  // A failure of `stage`: the caller's own cause when the caller's context ended; the call's
  // cause (the idle error when the limit passed) wrapped in `stage` when the call ended;
  // otherwise `error` wrapped in `stage`.
  base::Error Failed(const base::Error& error, std::string_view stage) const;

 private:
  base::Context caller_;
  base::Context call_;
  std::function<void(std::optional<base::Error>)> cancel_;
  std::unique_ptr<idleWatchdog> watchdog_;
};

}  // namespace providers
