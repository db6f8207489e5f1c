// A stand-in for the Antigravity CLI's "acp" command, built on the published ACP SDK and scripted
// by a JSON file. Usage: node fake_agent.mjs <script.json> <sdk folder> <the CLI's arguments>.
//
// The script: "log" (a file that gets every line the client writes, and at start
// {"env": [...names], "args": [...]}), "agentVersion", "append" (declares system-prompt appending; default true), "models"
// and "model" (the "model" option's values and current value; no "models": no option),
// "levels" and "level" (likewise for "thought_level"), "sessionError" (session/new fails with
// it), and "turns": one list of steps per prompt, taken in order across restarts (the count is
// kept in <log>.turn). Steps: {"message": text}, {"thought": text}, {"search": {"id", "query",
// "status", "nameless"}} (a tool_call, or a tool_call_update once completed; "nameless" leaves
// the tool's name out), {"otherSession": text}, {"permission": [options]} (the answer is logged as
// {"permissionAnswer": ...}), {"elicit": true} (answer logged as {"elicitAnswer": ...}),
// {"ask": method} (any other request; the error logged as {"askError": ...}), {"hang": true}
// (until session/cancel), {"exit": status}, {"stop": reason} (default "end_turn"),
// {"usage": {...}}.
import fs from "node:fs";
import { Writable } from "node:stream";
import { pathToFileURL } from "node:url";

const [scriptPath, sdkDir, ...args] = process.argv.slice(2);
const acp = await import(pathToFileURL(`${sdkDir}/dist/v1/unstable/acp.js`).href);
const script = JSON.parse(fs.readFileSync(scriptPath, "utf8"));
const log = (value) => fs.appendFileSync(script.log, JSON.stringify(value) + "\n");
log({ env: Object.keys(process.env).sort(), args });

// Let every line written before the stop signal reach the log: the client closes the input
// first, so stop once it has all been read (or after a while, within the client's grace).
let inputEnded = false;
let stopping = false;
process.on("SIGTERM", () => {
  stopping = true;
  if (inputEnded) process.exit(0);
  setTimeout(() => process.exit(0), 1500);
});

const encoder = new TextEncoder();
const input = new ReadableStream({
  start(controller) {
    let buffered = "";
    process.stdin.setEncoding("utf8");
    process.stdin.on("data", (chunk) => {
      buffered += chunk;
      let end;
      while ((end = buffered.indexOf("\n")) >= 0) {
        const line = buffered.slice(0, end);
        buffered = buffered.slice(end + 1);
        fs.appendFileSync(script.log, line + "\n");
        controller.enqueue(encoder.encode(line + "\n"));
      }
    });
    process.stdin.on("end", () => {
      inputEnded = true;
      controller.close();
      if (stopping) process.exit(0);
    });
  },
});
const stream = acp.ndJsonStream(Writable.toWeb(process.stdout), input);

const options = { model: script.model, thought_level: script.level };
const configOptions = () => {
  const out = [];
  if (script.models) {
    out.push({ id: "model", name: "Model", category: "model", type: "select",
               currentValue: options.model,
               options: script.models.map((value) => ({ value, name: value })) });
  }
  if (script.levels) {
    out.push({ id: "thought_level", name: "Thinking", category: "thought_level", type: "select",
               currentValue: options.thought_level,
               options: [{ group: "all", name: "All",
                           options: script.levels.map((value) => ({ value, name: value })) }] });
  }
  return out;
};

const turnFile = `${script.log}.turn`;
const nextTurn = () => {
  const n = fs.existsSync(turnFile) ? Number(fs.readFileSync(turnFile, "utf8")) : 0;
  fs.writeFileSync(turnFile, String(n + 1));
  return (script.turns ?? [])[n] ?? [];
};

let cancelled = () => {};
const sessionId = `session-${process.pid}`;

acp.agent({ name: "fake-antigravity" })
  .onRequest("initialize", () => ({
    protocolVersion: 1,
    agentInfo: { name: "antigravity", version: script.agentVersion ?? "1.6.0" },
    agentCapabilities: {
      promptCapabilities: { image: true },
      _meta: script.append === false ? {} : { antigravity: { systemPrompt: { append: true } } },
    },
  }))
  .onRequest("session/new", () => {
    if (script.sessionError) throw new acp.RequestError(-32000, script.sessionError);
    return { sessionId, configOptions: configOptions() };
  })
  .onRequest("session/set_config_option", ({ params }) => {
    options[params.configId] = params.value;
    return { configOptions: configOptions() };
  })
  .onNotification("session/cancel", () => cancelled())
  .onRequest("session/prompt", async ({ client }) => {
    let stopReason = "end_turn";
    let usage;
    const update = (id, update) => client.notify("session/update", { sessionId: id, update });
    for (const step of nextTurn()) {
      if (step.message !== undefined) {
        await update(sessionId, { sessionUpdate: "agent_message_chunk",
                                  content: { type: "text", text: step.message } });
      } else if (step.thought !== undefined) {
        await update(sessionId, { sessionUpdate: "agent_thought_chunk",
                                  content: { type: "text", text: step.thought } });
      } else if (step.otherSession !== undefined) {
        await update("other-session", { sessionUpdate: "agent_message_chunk",
                                        content: { type: "text", text: step.otherSession } });
      } else if (step.search) {
        await update(sessionId, { sessionUpdate: step.search.status === "completed" ? "tool_call_update" : "tool_call",
                                  toolCallId: step.search.id, title: "Searching the web",
                                  name: step.search.nameless ? undefined : "search_web",
                                  status: step.search.status,
                                  rawInput: { query: step.search.query } });
      } else if (step.permission) {
        const answer = await client.request("session/request_permission", {
          sessionId, toolCall: { toolCallId: "tool-1", title: "Run a command" },
          options: step.permission });
        log({ permissionAnswer: answer });
      } else if (step.elicit) {
        const answer = await client.request("elicitation/create", {
          sessionId, mode: "form", message: "Which folder?",
          requestedSchema: { type: "object", properties: {} } });
        log({ elicitAnswer: answer });
      } else if (step.ask) {
        try {
          await client.request(step.ask, { sessionId });
        } catch (error) {
          log({ askError: { code: error.code, message: error.message } });
        }
      } else if (step.hang) {
        await new Promise((resolve) => { cancelled = resolve; });
        return { stopReason: "cancelled" };
      } else if (step.exit !== undefined) {
        process.stderr.write("signed out\n");
        process.exit(step.exit);
      } else if (step.stop) {
        stopReason = step.stop;
      } else if (step.usage) {
        usage = step.usage;
      }
    }
    return usage ? { stopReason, usage } : { stopReason };
  })
  .connect(stream);
