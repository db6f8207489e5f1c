#include "virir/internal/agents/llms/providers/cli_routines.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/process/line_splitter.h"

namespace providers {

void ReadCLIOutput(const base::Context& process_ctx,
                   std::shared_ptr<platform::process::Child> process,
                   std::shared_ptr<entities::Queue<std::string>> frames, entities::Signal done) {
  // A cancellation while the reader waits for output ends the process, which ends the read.
  base::Context::Registration kill_on_cancel =
      process_ctx.OnCancel([&process] { process->Kill(); });
  if (process_ctx.Done()) process->Kill();
  std::vector<char> buffer(kCLIReadBuffer);
  platform::process::LineSplitter lines(kCLIMaxLine);
  bool kill = false;
  const auto deliver = [&](std::string line) {
    if (frames->Push(process_ctx, std::move(line))) return true;
    kill = true;  // the process's context ended while the line waited for room
    return false;
  };
  while (!kill) {
    base::Result<std::size_t> got = process->Read(buffer);
    if (!got) {
      kill = true;
      break;
    }
    if (*got == 0) {
      if (std::optional<std::string> last = lines.Rest()) deliver(std::move(*last));
      break;
    }
    if (lines.Add(std::string_view(buffer.data(), *got), deliver) !=
        platform::process::LineSplitter::Status::kMore) {
      kill = true;
    }
  }
  if (kill || process_ctx.Err()) process->Kill();
  process->Wait();
  kill_on_cancel.Reset();
  frames->Close();
  done.Fire();
}

void WriteCLIInput(platform::process::Child& process, std::string_view json,
                   CLIWriteReport& report) {
  std::string line;
  line.reserve(json.size() + 1);
  line.append(json);
  line.push_back('\n');
  [[maybe_unused]] const bool reported = report.TryPush(process.Write(line));
}

base::Result<void> SendCLIInput(const base::Context& turn_ctx,
                                std::shared_ptr<platform::process::Child> process, std::string json,
                                const std::function<void()>& close_process) {
  auto report = std::make_shared<CLIWriteReport>(1);
  base::TaskGroup writer;
  if (!writer.TryStart([process, report, json = std::move(json)](const base::Context&) {
        WriteCLIInput(*process, json, *report);
      })) {
    return base::Fail("start the input writer: no thread could be started");
  }
  if (std::optional<base::Result<void>> written = report->Pop(turn_ctx)) return *written;
  if (close_process) {
    close_process();
  } else {
    process->Kill();
  }
  report->Pop();
  return std::unexpected(*turn_ctx.Err());
}

}  // namespace providers
