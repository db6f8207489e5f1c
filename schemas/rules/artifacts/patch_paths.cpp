#include "schemas/rules/artifacts/patch_paths.h"

namespace rules::artifacts {

std::optional<QuotedPath> UnquoteLeadingPath(std::string_view text) {
  if (text.empty() || text[0] != '"') return std::nullopt;
  QuotedPath out;
  size_t at = 1;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      out.consumed = at + 1;
      return out;
    }
    if (c != '\\') {
      out.value += c;
      ++at;
      continue;
    }
    if (at + 1 >= text.size()) return std::nullopt;
    const char e = text[at + 1];
    switch (e) {
      case 'a':
        out.value += '\a';
        break;
      case 'b':
        out.value += '\b';
        break;
      case 't':
        out.value += '\t';
        break;
      case 'n':
        out.value += '\n';
        break;
      case 'v':
        out.value += '\v';
        break;
      case 'f':
        out.value += '\f';
        break;
      case 'r':
        out.value += '\r';
        break;
      case '"':
        out.value += '"';
        break;
      case '\\':
        out.value += '\\';
        break;
      default: {
        if (e < '0' || e > '3' || at + 3 >= text.size()) return std::nullopt;
        int value = 0;
        for (size_t i = 1; i <= 3; ++i) {
          const char d = text[at + i];
          if (d < '0' || d > '7') return std::nullopt;
          value = value * 8 + (d - '0');
        }
        out.value += static_cast<char>(value);
        at += 4;
        continue;
      }
    }
    at += 2;
  }
  return std::nullopt;
}

std::string UnquotePath(std::string_view text) {
  if (auto quoted = UnquoteLeadingPath(text); quoted && quoted->consumed == text.size()) {
    return std::move(quoted->value);
  }
  return std::string(text);
}

std::string_view StripSidePrefix(std::string_view path) {
  if (path.size() >= 2 && path[1] == '/') {
    switch (path[0]) {
      case 'a':
      case 'b':
      case 'c':
      case 'i':
      case 'w':
      case 'o':
        return path.substr(2);
      default:
        break;
    }
  }
  return path;
}

namespace {

PathPair Pair(std::string_view old_path, std::string_view new_path) {
  return PathPair{std::string(StripSidePrefix(old_path)), std::string(StripSidePrefix(new_path))};
}

}  // namespace

PathPair SplitDiffGitPaths(std::string_view rest) {
  // A quoted old path: the new path follows after one space, quoted or not.
  if (auto old_path = UnquoteLeadingPath(rest)) {
    std::string_view after = rest.substr(old_path->consumed);
    if (!after.empty() && after[0] == ' ') after.remove_prefix(1);
    const std::string new_path = UnquotePath(after);
    return Pair(old_path->value, new_path);
  }
  // An unquoted old path and a quoted new path.
  if (!rest.empty() && rest.back() == '"') {
    for (size_t at = rest.find(" \""); at != std::string_view::npos;
         at = rest.find(" \"", at + 1)) {
      const std::string_view tail = rest.substr(at + 1);
      if (auto new_path = UnquoteLeadingPath(tail); new_path && new_path->consumed == tail.size()) {
        return Pair(rest.substr(0, at), new_path->value);
      }
    }
  }
  // Both unquoted: names with spaces split where the halves name the same file.
  if (rest.size() % 2 == 1) {
    const size_t middle = rest.size() / 2;
    if (rest[middle] == ' ') {
      const std::string_view left = rest.substr(0, middle);
      const std::string_view right = rest.substr(middle + 1);
      if (StripSidePrefix(left) == StripSidePrefix(right)) return Pair(left, right);
    }
  }
  const size_t space = rest.find(' ');
  if (space == std::string_view::npos) return Pair(rest, rest);
  return Pair(rest.substr(0, space), rest.substr(space + 1));
}

std::optional<std::string> FileLinePath(std::string_view rest) {
  std::string path;
  if (auto quoted = UnquoteLeadingPath(rest)) {
    path = std::move(quoted->value);
  } else {
    path = std::string(rest.substr(0, rest.find('\t')));
  }
  if (path == "/dev/null") return std::nullopt;
  return std::string(StripSidePrefix(path));
}

}  // namespace rules::artifacts
