// TEMPORARY: stands in for the event reader's helpers until they land.
#include "virir/internal/agents/llms/providers/openai_responses.h"
namespace providers {
std::string openAITextFromValue(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string out;
    for (const auto& v : value) {
      std::string t = openAITextFromValue(v);
      if (t.empty()) continue;
      if (!out.empty()) out += " ";
      out += t;
    }
    return out;
  }
  if (value.is_object()) {
    auto t = value.find("text");
    if (t != value.end() && t->is_string()) return *t;
    auto c = value.find("content");
    if (c != value.end() && c->is_string()) return *c;
  }
  return {};
}
std::string openAIMapOutputText(const nlohmann::json& response, bool reasoning) {
  std::string out;
  if (!response.is_object() || !response.contains("output") || !response["output"].is_array()) return out;
  for (const auto& item : response["output"]) {
    if (!item.is_object()) continue;
    bool is_r = item.value("type", "") == "reasoning";
    if (is_r != reasoning) continue;
    std::string t;
    if (reasoning && item.contains("summary")) t = openAITextFromValue(item["summary"]);
    if (t.empty() && item.contains("content")) t = openAITextFromValue(item["content"]);
    if (t.empty() && item.contains("text")) t = openAITextFromValue(item["text"]);
    if (t.empty()) continue;
    if (!out.empty()) out += " ";
    out += t;
  }
  return out;
}
std::int64_t openAIMapNumber(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return static_cast<std::int64_t>(value.get<double>());
  if (value.is_string()) { try { return std::stoll(value.get<std::string>()); } catch (...) { return 0; } }
  return 0;
}
}
