#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace platform::location {

// One position of the machine.
struct Fix {
  double latitude = 0;   // degrees
  double longitude = 0;  // degrees
  // Metres; negative when the source does not know it.
  double horizontal_accuracy = -1;
  // When the position was taken.
  std::chrono::system_clock::time_point timestamp;
};

// Whether the app may read the machine's position.
enum class Authorization { notDetermined, denied, authorized };

// Where the app gets the machine's position from: the system's location service in the app,
// a deterministic source in tests. Callbacks may run on any thread; callers hand them to their
// own thread.
class LocationSource {
 public:
  virtual ~LocationSource() = default;

  virtual Authorization authorization() const = 0;
  // Asks the system for access. `decided` runs once, when authorization() no longer answers
  // notDetermined.
  virtual void RequestAuthorization(std::function<void()> decided) = 0;
  // Asks for one position. `done` runs once with the position, or with nothing when the source
  // failed. A request replaces one still outstanding: that one's `done` never runs. The source
  // sets no time limit of its own; the caller bounds the wait.
  virtual void RequestLocation(std::function<void(std::optional<Fix>)> done) = 0;
};

}  // namespace platform::location
