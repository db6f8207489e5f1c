#pragma once

// Stand-ins for the coding CLIs, as Python programs that speak what the usage readers expect.
// Each records its arguments, working folder and environment names in "<name>.seen" beside it.

#include <string>

namespace subscriptionusage::testing {

// "codex": "--version" prints "codex-cli <version>"; "app-server" answers the handshake,
// "account/read" with `account` and "account/rateLimits/read" with `rate_limits` (raw JSON),
// sending a notification before every answer.
inline std::string FakeCodex(const std::string& version, const std::string& account,
                             const std::string& rate_limits) {
  return R"py(#!/usr/bin/python3
import json, os, sys
def seen():
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "codex.seen"), "a") as f:
        f.write(json.dumps({"argv": sys.argv[1:], "cwd": os.getcwd(), "env": sorted(os.environ)}) + "\n")
seen()
if sys.argv[1:] == ["--version"]:
    print("codex-cli )py" +
         version + R"py(")
    sys.exit(0)
answers = {"initialize": {"userAgent": "codex"}, "account/read": json.loads(r''')py" +
         account + R"py('''), "account/rateLimits/read": json.loads(r''')py" + rate_limits +
         R"py(''')}
for line in sys.stdin:
    message = json.loads(line)
    if "id" not in message:
        continue
    print(json.dumps({"method": "account/updated", "params": {}}), flush=True)
    if message["method"] in answers:
        print(json.dumps({"id": message["id"], "result": answers[message["method"]]}), flush=True)
    else:
        print(json.dumps({"id": message["id"], "error": {"code": -32601, "message": "unknown method"}}), flush=True)
)py";
}

// "claude": "--version" prints "<version> (Claude Code)"; "auth status --json" prints `auth`;
// in stream mode it answers "initialize" with {} and "get_usage" with `usage` (raw JSON), after
// an event line each.
inline std::string FakeClaude(const std::string& version, const std::string& auth,
                              const std::string& usage) {
  return R"py(#!/usr/bin/python3
import json, os, sys
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "claude.seen"), "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "cwd": os.getcwd(), "env": sorted(os.environ)}) + "\n")
if sys.argv[1:] == ["--version"]:
    print(")py" +
         version + R"py( (Claude Code)")
    sys.exit(0)
if sys.argv[1:] == ["auth", "status", "--json"]:
    print(json.dumps(json.loads(r''')py" +
         auth + R"py(''')))
    sys.exit(0)
answers = {"initialize": {"commands": []}, "get_usage": json.loads(r''')py" +
         usage + R"py(''')}
for line in sys.stdin:
    message = json.loads(line)
    if message.get("type") != "control_request":
        continue
    request = message["request"]
    print(json.dumps({"type": "system", "subtype": "status"}), flush=True)
    response = {"subtype": "success", "request_id": message["request_id"], "response": answers.get(request["subtype"], {})}
    print(json.dumps({"type": "control_response", "response": response}), flush=True)
)py";
}

// "agy": prints `output` for "-p /usage --output-format json".
inline std::string FakeAntigravity(const std::string& output) {
  return R"py(#!/usr/bin/python3
import json, os, sys
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "agy.seen"), "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "cwd": os.getcwd(), "env": sorted(os.environ)}) + "\n")
sys.stdout.write(r''')py" +
         output + R"py(''' + "\n")
)py";
}

}  // namespace subscriptionusage::testing
