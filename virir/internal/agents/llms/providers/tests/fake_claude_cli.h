#pragma once

// A scripted stand-in for the Claude Code CLI at an absolute path, speaking its stream-JSON:
// "--version" and "auth status --json" are answered by a shell script; any other call runs a
// Python program that replays each user line (with its uuid), streams an answer and ends the
// turn with a result naming that uuid. Marks in the prompt's text change the turn:
//   [search]     a WebSearch tool call (tool_use, its result) between two pieces of text
//   [thinking]   a thinking delta first
//   [nodelta]    no text deltas: the answer only in the result
//   [compact]    a compact_boundary system line before the result
//   [control]    a control_request line
//   [silent]     the replay, then nothing more
//   [exit]       the CLI exits without a result
//   [other]      a result for another uuid
//   [toolong]    a failed result that ended on prompt_too_long
//   [failed]     a failed result with subtype "error_during_execution"
//   [uncorrelated] no replay, and a result that names no uuid
//   [badjson]    a line that is not JSON
//   [costreset]  a cumulative cost below the last one
// The answer is "echo: " and the last text block. Every user line is appended to input.log,
// the arguments of each start to args.json, its environment to env.json and its pid to pids.

#include <string>

#include "testkit/script_dir.h"

namespace providers::testing {

struct FakeClaudeCLIOptions {
  std::string version = "2.1.328";
  std::string auth_status = R"({"loggedIn":true,"authMethod":"claude.ai"})";
};

inline std::string WriteFakeClaudeCLI(const testkit::ScriptDir& dir,
                                      const FakeClaudeCLIOptions& options = {}) {
  const std::string folder = dir.path().string();
  dir.Write("fake_claude.py", R"PY(import json, os, sys, time
DIR = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(DIR, "args.json"), "w") as f:
    json.dump(sys.argv[1:], f)
with open(os.path.join(DIR, "env.json"), "w") as f:
    json.dump(dict(os.environ), f)
with open(os.path.join(DIR, "pids"), "a") as f:
    f.write("%d\n" % os.getpid())
total = 0.0
def out(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()
def stream(event):
    out({"type": "stream_event", "event": event, "session_id": "s"})
for line in sys.stdin:
    with open(os.path.join(DIR, "input.log"), "a") as f:
        f.write(line)
    msg = json.loads(line)
    uuid = msg.get("uuid", "")
    blocks = msg["message"]["content"]
    texts = [b["text"] for b in blocks if b.get("type") == "text"]
    text = texts[-1] if texts else ""
    answer = "echo: " + text
    if "[badjson]" in text:
        sys.stdout.write("not json\n"); sys.stdout.flush(); continue
    if "[uncorrelated]" not in text:
        out({"type": "user", "uuid": uuid, "message": msg["message"], "isReplay": True})
    if "[silent]" in text:
        time.sleep(3600)
    if "[exit]" in text:
        sys.exit(0)
    if "[control]" in text:
        out({"type": "control_request", "request_id": "r1",
             "request": {"subtype": "can_use_tool", "tool_name": "Bash"}})
        continue
    if "[thinking]" in text:
        stream({"type": "content_block_start", "index": 0,
                "content_block": {"type": "thinking", "thinking": ""}})
        stream({"type": "content_block_delta", "index": 0,
                "delta": {"type": "thinking_delta", "thinking": "let me think"}})
    if "[search]" in text:
        stream({"type": "content_block_delta", "index": 0,
                "delta": {"type": "text_delta", "text": "Looking."}})
        stream({"type": "content_block_start", "index": 1,
                "content_block": {"type": "tool_use", "id": "tool_1", "name": "WebSearch", "input": {}}})
        out({"type": "assistant", "message": {"role": "assistant", "content": [
            {"type": "text", "text": "Looking."},
            {"type": "tool_use", "id": "tool_1", "name": "WebSearch", "input": {"query": "direri news"}}]}})
        out({"type": "user", "uuid": "tool-result-1", "message": {"role": "user", "content": [
            {"type": "tool_result", "tool_use_id": "tool_1", "content": "results"}]}})
        stream({"type": "content_block_start", "index": 0,
                "content_block": {"type": "text", "text": ""}})
        stream({"type": "content_block_delta", "index": 0,
                "delta": {"type": "text_delta", "text": "Found https://example.com/a."}})
        answer = "Looking.\n\nFound https://example.com/a."
    elif "[nodelta]" not in text:
        stream({"type": "content_block_start", "index": 0,
                "content_block": {"type": "text", "text": ""}})
        stream({"type": "content_block_delta", "index": 0,
                "delta": {"type": "text_delta", "text": answer}})
    if "[compact]" in text:
        out({"type": "system", "subtype": "compact_boundary",
             "compact_metadata": {"trigger": "auto", "pre_tokens": 1000}})
    total += 0.25
    if "[costreset]" in text:
        total = 0.1
    result = {"type": "result", "subtype": "success", "is_error": False, "result": answer,
              "total_cost_usd": total, "terminal_reason": "completed",
              "user_message_uuid": uuid,
              "usage": {"input_tokens": 100, "output_tokens": 20, "cache_read_input_tokens": 30,
                        "cache_creation_input_tokens": 40,
                        "output_tokens_details": {"thinking_tokens": 5},
                        "cache_creation": {"ephemeral_5m_input_tokens": 30,
                                           "ephemeral_1h_input_tokens": 10}}}
    if "[other]" in text:
        result["user_message_uuid"] = "00000000-0000-4000-8000-000000000000"
    if "[toolong]" in text:
        result.update({"is_error": True, "subtype": "error_during_execution",
                       "terminal_reason": "prompt_too_long", "result": "Prompt is too long"})
    if "[failed]" in text:
        result.update({"is_error": True, "subtype": "error_during_execution"})
    if "[uncorrelated]" in text:
        del result["user_message_uuid"]
    out(result)
)PY");
  return dir.Write("claude",
                   "#!/bin/sh\n"
                   "case \"$1\" in\n"
                   "  --version) echo '" +
                       options.version +
                       " (Claude Code)'; exit 0 ;;\n"
                       "  auth) echo '" +
                       options.auth_status +
                       "'; exit 0 ;;\n"
                       "esac\n"
                       "exec python3 " +
                       folder + "/fake_claude.py \"$@\"\n");
}

}  // namespace providers::testing
