#include "platform/crash/app_states.h"

#include <atomic>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/crash/app_states_internal.h"
#include "platform/crash/signal_writer.h"

namespace platform::crash {
namespace {

constexpr std::size_t kDomains = 4;
constexpr std::size_t kEntries = 8;
constexpr std::size_t kEntryBytes = 2048;
constexpr std::size_t kNameBytes = 32;
constexpr std::size_t kValueBytes = 256;

struct Entry {
  // Odd while the entry is being written.
  std::atomic<std::uint32_t> sequence{0};
  std::size_t size = 0;
  char text[kEntryBytes];
};

struct Domain {
  std::atomic<bool> used{false};
  std::size_t name_size = 0;
  char name[kNameBytes];
  // Transitions recorded so far; the next goes to entries[count % kEntries].
  std::atomic<std::uint64_t> count{0};
  Entry entries[kEntries];
};

Domain g_domains[kDomains];

Domain* Find(std::string_view name) {
  for (Domain& domain : g_domains) {
    if (domain.used.load(std::memory_order_acquire) &&
        std::string_view(domain.name, domain.name_size) == name) {
      return &domain;
    }
  }
  return nullptr;
}

std::string Cut(std::string_view text) { return std::string(text.substr(0, kValueBytes)); }

}  // namespace

void EnableStateReportingDomains(const std::set<std::string>& domains) {
  for (const std::string& name : domains) {
    if (name.empty() || name.size() > kNameBytes || Find(name) != nullptr) continue;
    for (Domain& domain : g_domains) {
      if (domain.used.load(std::memory_order_relaxed)) continue;
      std::memcpy(domain.name, name.data(), name.size());
      domain.name_size = name.size();
      domain.used.store(true, std::memory_order_release);
      break;
    }
  }
}

void StateReporter::ReportTransition(
    std::string_view state, const std::vector<std::pair<std::string, std::string>>& metadata,
    std::chrono::system_clock::time_point at) {
  Domain* domain = Find(domain_);
  if (domain == nullptr) return;

  char when[20];
  FormatIso8601(std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count(),
                when);
  nlohmann::ordered_json object;
  object["state"] = Cut(state);
  object["at"] = std::string(when, sizeof(when));
  auto values = nlohmann::ordered_json::object();
  for (const auto& [key, value] : metadata) values[Cut(key)] = Cut(value);
  object["metadata"] = values;
  const auto dump = [&] {
    return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  std::string text = dump();
  if (text.size() > kEntryBytes) {
    object["metadata"] = nlohmann::ordered_json::object();
    text = dump();
  }

  const std::uint64_t count = domain->count.load(std::memory_order_relaxed);
  Entry& entry = domain->entries[count % kEntries];
  const std::uint32_t sequence = entry.sequence.load(std::memory_order_relaxed);
  entry.sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  std::memcpy(entry.text, text.data(), text.size());
  entry.size = text.size();
  entry.sequence.store(sequence + 2, std::memory_order_release);
  domain->count.store(count + 1, std::memory_order_release);
}

void WriteAppStates(SignalWriter& out) {
  out.Raw("{");
  bool first_domain = true;
  for (Domain& domain : g_domains) {
    if (!domain.used.load(std::memory_order_acquire)) continue;
    if (!first_domain) out.Raw(",");
    first_domain = false;
    out.String(std::string_view(domain.name, domain.name_size));
    out.Raw(":[");
    const std::uint64_t count = domain.count.load(std::memory_order_acquire);
    const std::uint64_t kept = count < kEntries ? count : kEntries;
    bool first_entry = true;
    for (std::uint64_t i = count - kept; i < count; ++i) {
      Entry& entry = domain.entries[i % kEntries];
      char copy[kEntryBytes];
      const std::uint32_t before = entry.sequence.load(std::memory_order_acquire);
      if (before % 2 != 0) continue;
      const std::size_t size = entry.size <= kEntryBytes ? entry.size : 0;
      std::memcpy(copy, entry.text, size);
      std::atomic_thread_fence(std::memory_order_acquire);
      if (entry.sequence.load(std::memory_order_relaxed) != before || size == 0) continue;
      if (!first_entry) out.Raw(",");
      first_entry = false;
      out.Raw(std::string_view(copy, size));
    }
    out.Raw("]");
  }
  out.Raw("}");
}

std::string AppStatesJSON() {
  std::string text;
  {
    SignalWriter out(
        [](void* target, const char* bytes, std::size_t size) {
          static_cast<std::string*>(target)->append(bytes, size);
        },
        &text);
    WriteAppStates(out);
  }
  return text;
}

void ResetAppStatesForTest() {
  for (Domain& domain : g_domains) {
    domain.used.store(false);
    domain.count.store(0);
    domain.name_size = 0;
    for (Entry& entry : domain.entries) {
      entry.sequence.store(0);
      entry.size = 0;
    }
  }
}

}  // namespace platform::crash
