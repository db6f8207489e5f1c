#include "schemas/rules/users/theme_requests.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/go_format.h"

namespace rules::users {

using ::users::v1::ThemeTemplate;

::users::v1::ListThemeTemplatesRequest TemplatePageRequest(std::string_view page_token) {
  ::users::v1::ListThemeTemplatesRequest request;
  request.set_platform(std::string(kThemePlatform));
  request.set_renderer_version(kThemeRendererVersion);
  request.set_page_size(kThemePageSize);
  request.set_page_token(std::string(page_token));
  return request;
}

::users::v1::GetThemeTemplateRequest TemplateDocumentRequest(const ThemeTemplate& listed) {
  ::users::v1::GetThemeTemplateRequest request;
  request.set_id(listed.id());
  request.set_revision(listed.revision());
  request.set_platform(std::string(kThemePlatform));
  request.set_renderer_version(kThemeRendererVersion);
  return request;
}

::users::v1::ListThemesRequest ThemePageRequest(std::string_view page_token) {
  ::users::v1::ListThemesRequest request;
  request.set_page_size(kThemePageSize);
  request.set_page_token(std::string(page_token));
  return request;
}

bool IsThemeRevisionInRange(std::uint64_t revision) {
  return revision >= kMinThemeRevision && revision <= kMaxThemeRevision;
}

bool IsTemplateOffered(const ThemeTemplate& listed) {
  if (!IsThemeRevisionInRange(listed.revision())) return false;
  if (listed.renderer_version() > kThemeRendererVersion) return false;
  const auto& platforms = listed.platforms();
  return platforms.empty() ||
         std::find(platforms.begin(), platforms.end(), kThemePlatform) != platforms.end();
}

bool IsPrivateThemeTaken(const common::v1::ThemeDefinition& theme) {
  return theme.schema_version() == kPrivateThemeSchemaVersion && !theme.id().empty() &&
         !theme.title().empty() && IsThemeRevisionInRange(theme.revision()) &&
         theme.has_variants() && theme.variants().has_light() && theme.variants().has_dark();
}

base::Result<void> CheckFetchedTemplate(const ThemeTemplate& listed,
                                        const ::users::v1::GetThemeTemplateResponse& reply) {
  if (!reply.has_theme()) {
    return base::Fail(kThemeTemplateRefused,
                      fmt::format("theme template {} came back empty", base::Quote(listed.id())));
  }
  const ThemeTemplate& fetched = reply.theme();
  if (fetched.id() != listed.id() || fetched.revision() != listed.revision()) {
    return base::Fail(kThemeTemplateRefused,
                      fmt::format("theme template {} revision {} came back as {} revision {}",
                                  base::Quote(listed.id()), listed.revision(),
                                  base::Quote(fetched.id()), fetched.revision()));
  }
  if (!IsTemplateOffered(fetched)) {
    return base::Fail(
        kThemeTemplateRefused,
        fmt::format("theme template {} is not made for this app", base::Quote(listed.id())));
  }
  if (!fetched.has_document() || fetched.document().mime_type() != kThemeDocumentMimeType) {
    return base::Fail(
        kThemeTemplateRefused,
        fmt::format("theme template {} carries no JSON theme document", base::Quote(listed.id())));
  }
  if (fetched.document().data().size() > kMaxThemeDocumentBytes) {
    return base::Fail(
        kThemeTemplateRefused,
        fmt::format("theme template {} is {} bytes, more than {}", base::Quote(listed.id()),
                    fetched.document().data().size(), kMaxThemeDocumentBytes));
  }
  return {};
}

std::uint64_t ThemeRevisionToRead(std::optional<std::int64_t> given) {
  if (!given || *given < 0) return 0;
  return static_cast<std::uint64_t>(*given);
}

::users::v1::UpdateThemeRequest ThemeUpdateRequest(const common::v1::ThemeDefinition& read,
                                                   common::v1::ThemeDefinition new_content) {
  ::users::v1::UpdateThemeRequest request;
  new_content.set_id(read.id());
  if (new_content.title().empty()) new_content.set_title(read.title());
  *request.mutable_theme() = std::move(new_content);
  request.set_base_revision(read.revision());
  return request;
}

}  // namespace rules::users
