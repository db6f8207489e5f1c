#include "platform/crash/handlers.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <errno.h>
#include <fcntl.h>
#include <libunwind.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "base/posix/io.h"
#include "platform/crash/app_states_internal.h"
#include "platform/crash/signal_writer.h"

namespace platform::crash {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr std::size_t kMaxFrames = 64;
constexpr std::size_t kMaxModules = 256;
constexpr std::size_t kModuleNameBytes = 128;
constexpr std::size_t kPathBytes = 4096;
constexpr std::size_t kAltStackBytes = 256 * 1024;
constexpr std::int64_t kReferenceDateOffset = 978307200;  // 1970-01-01 to 2001-01-01, seconds

// Everything the signal handler reads, prepared at install time.
struct Module {
  std::uintptr_t start = 0;  // an executable segment
  std::uintptr_t end = 0;
  std::uintptr_t base = 0;  // the module's load address
  char name[kModuleNameBytes] = {};
};

struct Prepared {
  char report_path[kPathBytes] = {};
  char partial_path[kPathBytes] = {};
  char process_name[kModuleNameBytes] = {};
  char app_version[kModuleNameBytes] = {};
  char system[2 * kModuleNameBytes] = {};
  char architecture[kModuleNameBytes] = {};
  Module modules[kMaxModules];
  std::size_t module_count = 0;
};

std::atomic<bool> g_installed{false};
Prepared* g_prepared = nullptr;
std::string* g_exception_folder = nullptr;
std::terminate_handler g_previous_terminate = nullptr;
std::atomic<int> g_report_state{0};  // 0 none, 1 writing, 2 written

void CopyText(char* to, std::size_t capacity, std::string_view text) {
  const std::size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

std::string_view BaseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

int CollectModule(dl_phdr_info* info, std::size_t, void* data) {
  auto* prepared = static_cast<Prepared*>(data);
  std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  if (name.empty()) name = program_invocation_short_name;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
    if (prepared->module_count == kMaxModules) return 1;
    Module& module = prepared->modules[prepared->module_count++];
    module.base = info->dlpi_addr;
    module.start = info->dlpi_addr + header.p_vaddr;
    module.end = module.start + header.p_memsz;
    CopyText(module.name, sizeof(module.name), BaseName(name));
  }
  return 0;
}

const Module* ModuleOf(std::uintptr_t address) {
  for (std::size_t i = 0; i < g_prepared->module_count; ++i) {
    const Module& module = g_prepared->modules[i];
    if (address >= module.start && address < module.end) return &module;
  }
  return nullptr;
}

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    case SIGTRAP:
      return "SIGTRAP";
    default:
      return "";
  }
}

bool HasFaultAddress(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
}

void WriteFrame(SignalWriter& out, std::uintptr_t address) {
  out.Raw("{\"address\":");
  out.Hex(address);
  if (const Module* module = ModuleOf(address)) {
    out.Raw(",\"binaryName\":");
    out.String(module->name);
    out.Raw(",\"offsetIntoBinary\":");
    out.Hex(address - module->base);
  }
  out.Raw("}");
}

// Async-signal-safe from here to the end of the handler.
void WriteReport(int signal, const siginfo_t* info, void* context) {
  const int fd =
      ::open(g_prepared->partial_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  {
    SignalWriter out(WriteToFd, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    out.Raw("{\"crashDiagnostic\":{\"signal\":");
    out.Decimal(signal);
    out.Raw(",\"signalName\":");
    out.String(SignalName(signal));
    out.Raw(",\"code\":");
    out.Decimal(info != nullptr ? info->si_code : 0);
    if (info != nullptr && HasFaultAddress(signal)) {
      out.Raw(",\"address\":");
      out.Hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    out.Raw(",\"thread\":");
    out.Decimal(static_cast<std::int64_t>(::syscall(SYS_gettid)));
    out.Raw(",\"callStack\":[");
    unw_cursor_t cursor;
    std::size_t frames = 0;
    if (context != nullptr && unw_init_local2(&cursor, static_cast<unw_context_t*>(context),
                                              UNW_INIT_SIGNAL_FRAME) == 0) {
      do {
        unw_word_t ip = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0) break;
        if (frames > 0) out.Raw(",");
        WriteFrame(out, static_cast<std::uintptr_t>(ip));
        ++frames;
      } while (frames < kMaxFrames && unw_step(&cursor) > 0);
    }
    out.Raw("]},\"environment\":{\"pid\":");
    out.Decimal(::getpid());
    out.Raw(",\"processName\":");
    out.String(g_prepared->process_name);
    out.Raw(",\"appVersion\":");
    out.String(g_prepared->app_version);
    out.Raw(",\"system\":");
    out.String(g_prepared->system);
    out.Raw(",\"architecture\":");
    out.String(g_prepared->architecture);
    out.Raw("},\"timestamp\":");
    out.Iso8601(now.tv_sec);
    out.Raw(",\"appStates\":");
    WriteAppStates(out);
    out.Raw("}\n");
  }
  ::fsync(fd);
  ::close(fd);
  ::rename(g_prepared->partial_path, g_prepared->report_path);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  int expected = 0;
  if (g_report_state.compare_exchange_strong(expected, 1)) {
    WriteReport(signal, info, context);
    g_report_state.store(2);
  } else {
    // Another thread is writing the report: give it a moment to finish before dying.
    for (int i = 0; i < 200 && g_report_state.load() == 1; ++i) {
      timespec pause{0, 10'000'000};
      ::nanosleep(&pause, nullptr);
    }
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  // The signal stays blocked until the handler returns, then the default action ends the
  // process (a fault raised by an instruction would also recur on return).
  ::raise(signal);
  errno = saved_errno;
}

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

void RecordCurrentException() {
  std::exception_ptr current = std::current_exception();
  if (!current) return;
  const std::type_info* type = abi::__cxa_current_exception_type();
  std::string name = type != nullptr ? Demangle(type->name()) : "unknown";
  std::string reason;
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& exception) {
    reason = exception.what();
  } catch (...) {
  }
  const auto since_epoch =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
  const std::string record = ExceptionRecordJSON(
      ::getpid(), name, reason, since_epoch.count() - static_cast<double>(kReferenceDateOffset));
  const std::string path =
      *g_exception_folder + "/exception-" + std::to_string(::getpid()) + ".json";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    base::posix::WriteAll(fd, record);
    ::close(fd);
  }
}

[[noreturn]] void OnTerminate() {
  // Out of memory, the record is lost; the previous handler still runs.
  try {
    RecordCurrentException();
  } catch (...) {
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

std::string ExceptionRecordJSON(int pid, const std::string& name, const std::string& reason,
                                double raised_at_since_2001) {
  nlohmann::ordered_json record;
  record["pid"] = pid;
  record["name"] = name;
  record["reason"] = reason;
  record["raisedAt"] = raised_at_since_2001;
  return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool Install(const Options& options) {
  if (g_installed.exchange(true)) return false;

  g_exception_folder = new std::string(options.folder.string());
  g_previous_terminate = std::set_terminate(OnTerminate);

  const std::string report = (options.folder / (options.report_id + ".report.json")).string();
  const std::string partial = report + ".partial";
  if (partial.size() >= kPathBytes) return true;  // no fatal-signal reports for such a folder

  g_prepared = new Prepared();
  CopyText(g_prepared->report_path, kPathBytes, report);
  CopyText(g_prepared->partial_path, kPathBytes, partial);
  CopyText(g_prepared->process_name, kModuleNameBytes, program_invocation_short_name);
  CopyText(g_prepared->app_version, kModuleNameBytes, options.app_version);
  utsname names{};
  if (::uname(&names) == 0) {
    CopyText(g_prepared->system, sizeof(g_prepared->system),
             std::string(names.sysname) + " " + names.release);
    CopyText(g_prepared->architecture, kModuleNameBytes, names.machine);
  }
  ::dl_iterate_phdr(CollectModule, g_prepared);

  // An alternate stack for this thread, so a stack overflow can still be reported.
  void* stack = ::mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  bool on_stack = false;
  if (stack != MAP_FAILED) {
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = kAltStackBytes;
    on_stack = ::sigaltstack(&alternate, nullptr) == 0;
  }

  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | (on_stack ? SA_ONSTACK : 0);
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
  return true;
}

}  // namespace platform::crash
