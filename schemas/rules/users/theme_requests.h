#pragma once

// What the desktop app and the `themes` commands ask of the account's theme lists and which of
// the listed themes they keep.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "common/v1/theme_types.pb.h"
#include "users/v1/theme_requests.pb.h"
#include "users/v1/theme_templates.pb.h"

namespace rules::users {

// The platform and theme-renderer version of this app's template requests; templates needing a
// newer renderer are left out.
inline constexpr std::string_view kThemePlatform = "mac";
inline constexpr std::uint32_t kThemeRendererVersion = 7;
// Themes per page of both lists.
inline constexpr std::uint32_t kThemePageSize = 50;
// The revisions taken from the lists.
inline constexpr std::uint64_t kMinThemeRevision = 1;
inline constexpr std::uint64_t kMaxThemeRevision = 1'000'000;
// The largest template document taken.
inline constexpr std::size_t kMaxThemeDocumentBytes = 2'000'000;
// The media type of a template document.
inline constexpr std::string_view kThemeDocumentMimeType = "application/json";
// The theme-document schema of the account's own themes.
inline constexpr std::uint32_t kPrivateThemeSchemaVersion = 3;

inline constexpr base::ErrorKind kThemeTemplateRefused{"theme template refused"};

// One page of the template catalogue: platform "mac", renderer version 7, 50 a page.
::users::v1::ListThemeTemplatesRequest TemplatePageRequest(std::string_view page_token);

// The document of a listed template, at the listed revision, with this app's platform and
// renderer version.
::users::v1::GetThemeTemplateRequest TemplateDocumentRequest(
    const ::users::v1::ThemeTemplate& listed);

// One page of the account's own themes, 50 a page.
::users::v1::ListThemesRequest ThemePageRequest(std::string_view page_token);

// Whether a revision lies between 1 and 1,000,000.
bool IsThemeRevisionInRange(std::uint64_t revision);

// Whether this app offers a listed template: revision 1 to 1,000,000, renderer version at most
// 7, and a platform list that is empty or names "mac" (exact text).
bool IsTemplateOffered(const ::users::v1::ThemeTemplate& listed);

// Whether the app takes one of the account's own themes: schema version 3, an id and a title,
// revision 1 to 1,000,000, and variants with both a light and a dark one.
bool IsPrivateThemeTaken(const common::v1::ThemeDefinition& theme);

// Checks the reply to TemplateDocumentRequest against the listed template: the same id and
// revision, still offered to this app, and a document of media type "application/json" (exact)
// of at most 2,000,000 bytes. Errors are of kind kThemeTemplateRefused. The id and revision
// inside the document are the theme model's to check when it decodes it.
base::Result<void> CheckFetchedTemplate(const ::users::v1::ThemeTemplate& listed,
                                        const ::users::v1::GetThemeTemplateResponse& reply);

// The revision a `themes` command reads: the newest (0) unless one is given; a negative one is
// read as 0.
std::uint64_t ThemeRevisionToRead(std::optional<std::int64_t> given);

// The update a `themes` command sends after reading the newest revision `read`: the new
// content under `read`'s id, based on `read`'s revision, keeping `read`'s title when the new
// content has none.
::users::v1::UpdateThemeRequest ThemeUpdateRequest(const common::v1::ThemeDefinition& read,
                                                   common::v1::ThemeDefinition new_content);

}  // namespace rules::users
