#include "platform/mime/types.h"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <set>
#include <utility>

namespace platform::mime {
namespace {

// Common types and the extensions this program names their files with. These hold on every
// machine, whatever the system's list says about the same types.
struct BuiltIn {
  std::string_view type;
  std::initializer_list<std::string_view> extensions;
};

const std::initializer_list<BuiltIn> kBuiltIn = {
    {"application/gzip", {".gz"}},
    {"application/json", {".json"}},
    {"application/octet-stream", {".bin"}},
    {"application/ogg", {".ogx"}},
    {"application/pdf", {".pdf"}},
    {"application/postscript", {".ps"}},
    {"application/x-gzip", {".gz"}},
    {"application/x-rar-compressed", {".rar"}},
    {"application/xml", {".xml"}},
    {"application/zip", {".zip"}},
    {"audio/aac", {".aac"}},
    {"audio/aiff", {".aif", ".aiff"}},
    {"audio/flac", {".flac"}},
    {"audio/midi", {".mid", ".midi"}},
    {"audio/mp4", {".m4a"}},
    {"audio/mpeg", {".mp3"}},
    {"audio/ogg", {".ogg"}},
    {"audio/wav", {".wav"}},
    {"audio/wave", {".wav"}},
    {"audio/webm", {".weba"}},
    {"audio/x-wav", {".wav"}},
    {"image/avif", {".avif"}},
    {"image/bmp", {".bmp"}},
    {"image/gif", {".gif"}},
    {"image/heic", {".heic"}},
    {"image/jpeg", {".jpeg", ".jpg"}},
    {"image/png", {".png"}},
    {"image/svg+xml", {".svg"}},
    {"image/tiff", {".tif", ".tiff"}},
    {"image/webp", {".webp"}},
    {"image/x-icon", {".ico"}},
    {"text/css", {".css"}},
    {"text/csv", {".csv"}},
    {"text/html", {".htm", ".html"}},
    {"text/javascript", {".js", ".mjs"}},
    {"text/markdown", {".md"}},
    {"text/plain", {".txt"}},
    {"text/xml", {".xml"}},
    {"video/avi", {".avi"}},
    {"video/mp4", {".mp4"}},
    {"video/quicktime", {".mov"}},
    {"video/webm", {".webm"}},
    {"video/x-msvideo", {".avi"}},
};

// The system's list is a few hundred kilobytes; anything far beyond that is not read.
constexpr std::size_t kMaxSystemListBytes = 8 << 20;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// "type/subtype" with a non-empty type and subtype, no second "/" and no control characters.
bool IsTypeName(std::string_view word) {
  const auto slash = word.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == word.size()) return false;
  if (word.find('/', slash + 1) != std::string_view::npos) return false;
  return std::none_of(word.begin(), word.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool IsExtension(std::string_view word) {
  return std::none_of(word.begin(), word.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '/' || c == '.';
  });
}

std::string ReadSystemList() {
  std::ifstream file{std::string(kSystemTypesPath), std::ios::binary};
  if (!file) return {};
  std::string text;
  char buffer[64 << 10];
  while (text.size() < kMaxSystemListBytes && file.read(buffer, sizeof(buffer)).gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
  }
  return text;
}

}  // namespace

TypeTable TypeTable::Parse(std::string_view mime_types_text) {
  std::map<std::string, std::set<std::string>, std::less<>> from_list;
  while (!mime_types_text.empty()) {
    const auto end = mime_types_text.find('\n');
    std::string_view line = mime_types_text.substr(0, end);
    mime_types_text.remove_prefix(end == std::string_view::npos ? mime_types_text.size() : end + 1);
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    const std::vector<std::string_view> words = Words(line);
    if (words.size() < 2 || !IsTypeName(words[0])) continue;
    std::set<std::string>& extensions = from_list[Lower(words[0])];
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (IsExtension(words[i])) extensions.insert("." + Lower(words[i]));
    }
  }

  TypeTable table;
  for (auto& [type, extensions] : from_list) {
    if (!extensions.empty()) table.extensions_[type].assign(extensions.begin(), extensions.end());
  }
  for (const BuiltIn& entry : kBuiltIn) {
    std::vector<std::string> extensions(entry.extensions.begin(), entry.extensions.end());
    std::sort(extensions.begin(), extensions.end());
    table.extensions_[std::string(entry.type)] = std::move(extensions);
  }
  return table;
}

const TypeTable& TypeTable::System() {
  static const TypeTable table = Parse(ReadSystemList());
  return table;
}

std::vector<std::string> TypeTable::ExtensionsByType(std::string_view mime_type) const {
  std::string_view essence = mime_type.substr(0, mime_type.find(';'));
  while (!essence.empty() && IsBlank(essence.front())) essence.remove_prefix(1);
  while (!essence.empty() && IsBlank(essence.back())) essence.remove_suffix(1);
  if (essence.empty()) return {};
  const auto found = extensions_.find(Lower(essence));
  if (found == extensions_.end()) return {};
  return found->second;
}

std::vector<std::string> ExtensionsByType(std::string_view mime_type) {
  return TypeTable::System().ExtensionsByType(mime_type);
}

}  // namespace platform::mime
