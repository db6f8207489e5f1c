#pragma once

#include <string>

#include "base/context.h"
#include "base/error.h"

namespace handlers {

// The terminal line editor a step reads the user's typed answer from.
class LineEditor {
 public:
  virtual ~LineEditor() = default;
  // Whether it reads at all; false when standard input carried the launch payload.
  virtual bool Reads() const = 0;
  // One line without its line feed; the context's error once it ends.
  virtual base::Result<std::string> ReadLine(const base::Context& ctx) = 0;
  // Redraws the line being typed when a read is under way (after other output was printed).
  virtual void RedrawIfReading() = 0;
};

// The line editor of a session whose standard input was taken by the launch payload: it never
// reads the terminal. ReadLine waits for the context.
class NullLineEditor final : public LineEditor {
 public:
  bool Reads() const override { return false; }
  base::Result<std::string> ReadLine(const base::Context& ctx) override;
  void RedrawIfReading() override {}
};

}  // namespace handlers
