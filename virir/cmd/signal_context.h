#pragma once

#include <functional>
#include <memory>

#include "base/context.h"

namespace cmd {

// A context that SIGINT or SIGTERM cancels. Making it installs the signal handlers and starts
// no thread; `Watch` starts the one thread that turns a caught signal into the cancellation.
// Session commands make it first and call `Watch` before the launch payload is read, so that a
// signal ends a read that waits; the thread reads nothing but its pipe (never the environment,
// which loading the payload sets). A signal that arrives before `Watch` cancels the context as
// soon as `Watch` runs.
class SignalContext {
 public:
  SignalContext();
  ~SignalContext();
  SignalContext(const SignalContext&) = delete;
  SignalContext& operator=(const SignalContext&) = delete;

  const base::Context& context() const { return cancellable_.context; }

  // Gives SIGINT to `route` first (a live-channel connection leaves and closes in order on an
  // interrupt); only when it takes nothing does SIGINT cancel the context. SIGTERM always
  // cancels. Call before `Watch`.
  void RouteInterrupts(std::function<bool()> route) { route_interrupt_ = std::move(route); }

  void Watch();

 private:
  base::Context::Cancellable cancellable_;
  std::function<bool()> route_interrupt_;
  struct Watcher;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace cmd
