#include "schemas/rules/users/theme_requests.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "schemas/rules/users/theme_paging.h"

namespace rules::users {
namespace {

using ::users::v1::GetThemeTemplateResponse;
using ::users::v1::ThemeTemplate;

TEST(ThemePaging, EmptyTokenCompletesTheListing) {
  ThemeListPaging paging;
  EXPECT_EQ(paging.FirstToken(), "");
  EXPECT_EQ(paging.AfterPage("t1"), PagingStep::kNextPage);
  EXPECT_EQ(paging.AfterPage(""), PagingStep::kComplete);
  EXPECT_EQ(paging.pages_asked(), 2u);
}

TEST(ThemePaging, StopsAfterTwentyPagesOfNewTokens) {
  ThemeListPaging paging;
  paging.FirstToken();
  int pages = 1;
  PagingStep step;
  while ((step = paging.AfterPage("token-" + std::to_string(pages))) == PagingStep::kNextPage) {
    ++pages;
  }
  EXPECT_EQ(step, PagingStep::kTooManyPages);
  EXPECT_EQ(pages, 20);
  EXPECT_EQ(paging.pages_asked(), 20u);
}

TEST(ThemePaging, StopsAtATokenAskedWithBefore) {
  ThemeListPaging paging;
  paging.FirstToken();
  EXPECT_EQ(paging.AfterPage("a"), PagingStep::kNextPage);
  EXPECT_EQ(paging.AfterPage("b"), PagingStep::kNextPage);
  EXPECT_EQ(paging.AfterPage("a"), PagingStep::kRepeatedToken);
}

TEST(ThemeRequests, RequestsNameThisAppAndFiftyAPage) {
  const auto page = TemplatePageRequest("next");
  EXPECT_EQ(page.platform(), "mac");
  EXPECT_EQ(page.renderer_version(), 7u);
  EXPECT_EQ(page.page_size(), 50u);
  EXPECT_EQ(page.page_token(), "next");

  ThemeTemplate listed;
  listed.set_id("ocean");
  listed.set_revision(4);
  const auto document = TemplateDocumentRequest(listed);
  EXPECT_EQ(document.id(), "ocean");
  EXPECT_EQ(document.revision(), 4u);
  EXPECT_EQ(document.platform(), "mac");
  EXPECT_EQ(document.renderer_version(), 7u);

  EXPECT_EQ(ThemePageRequest("").page_size(), 50u);
}

ThemeTemplate Template(std::uint64_t revision, std::uint32_t renderer,
                       std::vector<std::string> platforms) {
  ThemeTemplate t;
  t.set_id("ocean");
  t.set_revision(revision);
  t.set_renderer_version(renderer);
  for (auto& p : platforms) t.add_platforms(p);
  return t;
}

TEST(ThemeRequests, OffersTemplatesWithinTheirBounds) {
  struct Case {
    ThemeTemplate listed;
    bool offered;
  };
  const Case cases[] = {
      {Template(1, 7, {}), true},
      {Template(1'000'000, 0, {}), true},
      {Template(0, 7, {}), false},
      {Template(1'000'001, 7, {}), false},
      {Template(3, 8, {}), false},
      {Template(3, 7, {"ios"}), false},
      {Template(3, 7, {"ios", "mac"}), true},
      {Template(3, 7, {"Mac"}), false},  // exact text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTemplateOffered(c.listed), c.offered) << c.listed.ShortDebugString();
  }
}

TEST(ThemeRequests, TakesCompleteOwnThemesOnly) {
  common::v1::ThemeDefinition theme;
  theme.set_schema_version(3);
  theme.set_id("mine");
  theme.set_title("Mine");
  theme.set_revision(2);
  theme.mutable_variants()->mutable_light();
  theme.mutable_variants()->mutable_dark();
  ASSERT_TRUE(IsPrivateThemeTaken(theme));

  const std::function<void(common::v1::ThemeDefinition&)> breaks[] = {
      [](auto& t) { t.set_schema_version(2); },
      [](auto& t) { t.clear_id(); },
      [](auto& t) { t.clear_title(); },
      [](auto& t) { t.set_revision(0); },
      [](auto& t) { t.set_revision(1'000'001); },
      [](auto& t) { t.clear_variants(); },
      [](auto& t) { t.mutable_variants()->clear_dark(); },
  };
  for (const auto& change : breaks) {
    auto broken = theme;
    change(broken);
    EXPECT_FALSE(IsPrivateThemeTaken(broken)) << broken.ShortDebugString();
  }
}

TEST(ThemeRequests, RefusesFetchedTemplatesThatDoNotMatchTheListing) {
  const ThemeTemplate listed = Template(5, 7, {});
  GetThemeTemplateResponse good;
  *good.mutable_theme() = listed;
  good.mutable_theme()->mutable_document()->set_mime_type("application/json");
  good.mutable_theme()->mutable_document()->set_data(std::string(2'000'000, ' '));
  ASSERT_TRUE(CheckFetchedTemplate(listed, good));

  const std::function<void(GetThemeTemplateResponse&)> breaks[] = {
      [](auto& r) { r.clear_theme(); },
      [](auto& r) { r.mutable_theme()->set_revision(4); },
      [](auto& r) { r.mutable_theme()->set_id("other"); },
      [](auto& r) { r.mutable_theme()->set_renderer_version(8); },
      [](auto& r) { r.mutable_theme()->add_platforms("ios"); },
      [](auto& r) { r.mutable_theme()->clear_document(); },
      [](auto& r) {
        r.mutable_theme()->mutable_document()->set_mime_type("application/json; charset=utf-8");
      },
      [](auto& r) { r.mutable_theme()->mutable_document()->mutable_data()->push_back(' '); },
  };
  for (const auto& change : breaks) {
    auto reply = good;
    change(reply);
    auto checked = CheckFetchedTemplate(listed, reply);
    ASSERT_FALSE(checked) << reply.theme().id();
    EXPECT_TRUE(checked.error().Is(kThemeTemplateRefused));
  }
  auto mismatch = good;
  mismatch.mutable_theme()->set_revision(4);
  EXPECT_EQ(CheckFetchedTemplate(listed, mismatch).error().message(),
            "theme template \"ocean\" revision 5 came back as \"ocean\" revision 4");
}

TEST(ThemeRequests, CommandsReadTheNewestUnlessARevisionIsGiven) {
  EXPECT_EQ(ThemeRevisionToRead(std::nullopt), 0u);
  EXPECT_EQ(ThemeRevisionToRead(-3), 0u);
  EXPECT_EQ(ThemeRevisionToRead(0), 0u);
  EXPECT_EQ(ThemeRevisionToRead(12), 12u);
}

TEST(ThemeRequests, UpdateKeepsTheReadIdRevisionAndTitle) {
  common::v1::ThemeDefinition read;
  read.set_id("mine");
  read.set_revision(6);
  read.set_title("Mine");
  common::v1::ThemeDefinition untitled;
  untitled.set_id("ignored");
  untitled.set_schema_version(3);
  const auto update = ThemeUpdateRequest(read, untitled);
  EXPECT_EQ(update.theme().id(), "mine");
  EXPECT_EQ(update.theme().title(), "Mine");
  EXPECT_EQ(update.theme().schema_version(), 3u);
  EXPECT_EQ(update.base_revision(), 6u);

  common::v1::ThemeDefinition titled;
  titled.set_title("Renamed");
  EXPECT_EQ(ThemeUpdateRequest(read, titled).theme().title(), "Renamed");
}

}  // namespace
}  // namespace rules::users
