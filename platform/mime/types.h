#pragma once

// The table of MIME types and their file extensions: the system's list (/etc/mime.types, the
// Debian media-types package) merged with a small built-in table of common types. For a type
// that the built-in table knows, the built-in extensions are used alone, so the answers for
// common types are the same on every machine; other types come from the system's list.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::mime {

// Where the system's list is read from.
inline constexpr std::string_view kSystemTypesPath = "/etc/mime.types";

class TypeTable {
 public:
  // The built-in table merged with a list in the mime.types format: one type per line followed
  // by its extensions without dots, separated by blanks; "#" starts a comment. Types and
  // extensions are taken in lower case; a line that is not of this form is skipped.
  static TypeTable Parse(std::string_view mime_types_text);

  // The process's table: the built-in table merged with kSystemTypesPath (when readable), read
  // once on first use. Safe to use from any thread.
  static const TypeTable& System();

  // The extensions of `mime_type` with their leading dots (".png"), sorted and without repeats;
  // empty when the type is unknown or empty. Letter case and parameters ("; charset=...") of
  // `mime_type` do not matter.
  std::vector<std::string> ExtensionsByType(std::string_view mime_type) const;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> extensions_;
};

// TypeTable::System().ExtensionsByType(mime_type).
std::vector<std::string> ExtensionsByType(std::string_view mime_type);

}  // namespace platform::mime
