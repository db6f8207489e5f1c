#pragma once

// What a model back-end reports while a request runs: streamed text and reasoning fragments and
// the activity of tools the provider runs on its side (web search, opening pages).

#include <functional>
#include <memory>
#include <string>

namespace providers {

enum class StreamDeltaType : int {
  Text = 0,        // append `Text` to the streamed answer
  Thinking = 1,    // append `Text` to the streamed reasoning
  HostedTool = 2,  // `HostedTool` is set, `Text` is empty
  Restart = 3,     // sent only by the agent before it tries a request again: drop what was streamed
};

// The numbers of pubsub.v1.LLMHostedToolActivityKind, copied into the live intent unchanged.
enum class HostedToolKind : int {
  Unspecified = 0,
  WebSearch = 1,
  OpenPage = 2,
  FindInPage = 3,
};

struct HostedToolActivity {
  std::string ID;  // the provider's id of the call; deltas with the same id describe one call
  HostedToolKind Kind = HostedToolKind::Unspecified;
  std::string Query;  // search words, or the pattern searched for in a page; may be empty
  std::string URL;    // the page opened or searched; may be empty
  bool Completed = false;
};

struct StreamDelta {
  StreamDeltaType Type = StreamDeltaType::Text;
  std::string Text;
  std::shared_ptr<const HostedToolActivity> HostedTool;  // set for hosted-tool deltas only
};

// Called by a provider, on the request's own thread, in the order the fragments arrive. May be
// empty; callers check before calling.
using DeltaCallback = std::function<void(const StreamDelta&)>;

}  // namespace providers
