#include "platform/mime/types.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace platform::mime {
namespace {

using Extensions = std::vector<std::string>;

TEST(TypeTable, MergesTheListWithTheBuiltInTable) {
  const TypeTable table = TypeTable::Parse(
      "# comment line\n"
      "image/jpeg\t\tjpe jfif\n"  // the built-in table holds for common types
      "application/x-Thing  thing TH2 # trailing comment\r\n"
      "application/x-thing other\n"  // a repeated type adds to the first
      "text/empty\n"
      "not-a-type ext\n"
      "a/b/c ext\n"
      "application/x-dots .bad good\n");
  EXPECT_EQ(table.ExtensionsByType("image/jpeg"), (Extensions{".jpeg", ".jpg"}));
  EXPECT_EQ(table.ExtensionsByType("application/x-thing"),
            (Extensions{".other", ".th2", ".thing"}));
  EXPECT_EQ(table.ExtensionsByType("APPLICATION/X-THING; charset=utf-8"),
            (Extensions{".other", ".th2", ".thing"}));
  EXPECT_EQ(table.ExtensionsByType("application/x-dots"), (Extensions{".good"}));
  EXPECT_EQ(table.ExtensionsByType("text/empty"), Extensions{});
  EXPECT_EQ(table.ExtensionsByType("not-a-type"), Extensions{});
  EXPECT_EQ(table.ExtensionsByType("a/b/c"), Extensions{});
  EXPECT_EQ(table.ExtensionsByType(""), Extensions{});
  EXPECT_EQ(table.ExtensionsByType(" ; x=y"), Extensions{});
  EXPECT_EQ(table.ExtensionsByType("image/png"), (Extensions{".png"}));
}

TEST(TypeTable, SystemTableAnswersCommonTypesTheSameEverywhere) {
  EXPECT_EQ(ExtensionsByType("image/png"), (Extensions{".png"}));
  EXPECT_EQ(ExtensionsByType("Image/JPEG"), (Extensions{".jpeg", ".jpg"}));
  EXPECT_EQ(ExtensionsByType("text/plain; charset=utf-8"), (Extensions{".txt"}));
  EXPECT_EQ(ExtensionsByType("application/x-no-such-type"), Extensions{});
  if (std::filesystem::exists(kSystemTypesPath)) {
    const Extensions odt = ExtensionsByType("application/vnd.oasis.opendocument.text");
    EXPECT_NE(std::find(odt.begin(), odt.end(), ".odt"), odt.end());
  }
}

}  // namespace
}  // namespace platform::mime
