#include "virir/internal/agents/llms/providers/openai_citations.h"

#include <set>

#include "base/text.h"
#include "virir/internal/agents/llms/providers/openai_responses.h"
#include "virir/internal/agents/llms/providers/openai_wire_names.h"

namespace providers {
namespace {

bool IsSchemeCharacter(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the text reads as a URL: no control character or space, and every "%" starts an
// escape of two hex digits.
bool Parses(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f || c == ' ') return false;
    if (c == '%' &&
        (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2]))) {
      return false;
    }
  }
  return true;
}

bool IsLinkEnd(char c) {
  return base::IsAsciiSpace(c) || c == '<' || c == '>' || c == '"' || c == '\'' || c == '\\';
}

bool IsTrailingPunctuation(char c) {
  return c == ')' || c == '.' || c == ',' || c == ';' || c == ']' || c == '}';
}

std::string StringMember(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return {};
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

std::int64_t IntegerMember(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) return 0;
  return openAIMapNumber(*found);
}

// Adds the citation unless its normalised URL is empty or already seen.
void AddUnique(std::vector<entities::Citation>& citations, std::set<std::string>& seen,
               entities::Citation citation) {
  const std::string key = normalizedCitationURL(citation.URL);
  if (key.empty() || !seen.insert(key).second) return;
  citations.push_back(std::move(citation));
}

}  // namespace

std::string normalizedCitationURL(std::string_view url) {
  const std::string_view trimmed = base::TrimSpace(url);
  if (!Parses(trimmed)) return std::string(trimmed);
  std::string text(trimmed);
  if (const auto hash = text.find('#'); hash != std::string::npos) text.erase(hash);
  // The scheme: letters, digits, "+", "-" and "." up to the first ":", starting with a letter.
  std::size_t colon = std::string::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':') {
      if (i > 0) colon = i;
      break;
    }
    if (!IsSchemeCharacter(text[i], i == 0)) break;
  }
  if (colon == std::string::npos) return text;
  for (std::size_t i = 0; i < colon; ++i) text[i] = base::AsciiLower(text[i]);
  if (text.compare(colon + 1, 2, "//") != 0) return text;
  const std::size_t authority = colon + 3;
  std::size_t end = text.find_first_of("/?", authority);
  if (end == std::string::npos) end = text.size();
  std::size_t host = authority;
  if (const auto at = text.rfind('@', end); at != std::string::npos && at >= authority) {
    host = at + 1;
  }
  for (std::size_t i = host; i < end; ++i) text[i] = base::AsciiLower(text[i]);
  return text;
}

std::vector<entities::Citation> citationsFromResponseText(std::string_view text) {
  std::vector<entities::Citation> citations;
  std::set<std::string> seen;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t http = text.find("http://", at);
    const std::size_t https = text.find("https://", at);
    const std::size_t start = std::min(http, https);
    if (start == std::string_view::npos) break;
    std::size_t end = start;
    while (end < text.size() && !IsLinkEnd(text[end])) ++end;
    at = end;
    std::string_view link = text.substr(start, end - start);
    while (!link.empty() && IsTrailingPunctuation(link.back())) link.remove_suffix(1);
    const std::string_view trimmed = base::TrimSpace(link);
    if (trimmed.empty()) continue;
    entities::Citation citation;
    citation.URL = std::string(trimmed);
    AddUnique(citations, seen, std::move(citation));
  }
  return citations;
}

std::vector<entities::Citation> openAICitationsFromMap(const nlohmann::json& response) {
  std::vector<entities::Citation> citations;
  if (!response.is_object()) return citations;
  const auto output = response.find("output");
  if (output == response.end() || !output->is_array()) return citations;
  std::set<std::string> seen;
  for (const nlohmann::json& item : *output) {
    if (StringMember(item, "type") != "message") continue;
    const auto content = item.find("content");
    if (content == item.end() || !content->is_array()) continue;
    for (const nlohmann::json& part : *content) {
      if (StringMember(part, "type") != "output_text") continue;
      const auto annotations = part.find("annotations");
      if (annotations == part.end() || !annotations->is_array()) continue;
      for (const nlohmann::json& annotation : *annotations) {
        if (StringMember(annotation, "type") != "url_citation") continue;
        AddUnique(citations, seen,
                  entities::Citation{.URL = StringMember(annotation, "url"),
                                     .Title = StringMember(annotation, "title"),
                                     .StartIndex = IntegerMember(annotation, "start_index"),
                                     .EndIndex = IntegerMember(annotation, "end_index")});
      }
    }
  }
  for (const nlohmann::json& item : *output) {
    if (StringMember(item, "type") != openai_wire::kWebSearchCall) continue;
    const auto action = item.find("action");
    if (action == item.end() || !action->is_object()) continue;
    const auto sources = action->find("sources");
    if (sources == action->end() || !sources->is_array()) continue;
    for (const nlohmann::json& source : *sources) {
      entities::Citation citation;
      citation.URL = StringMember(source, "url");
      AddUnique(citations, seen, std::move(citation));
    }
  }
  if (citations.empty()) return citationsFromResponseText(openAIMapOutputText(response, false));
  return citations;
}

}  // namespace providers
