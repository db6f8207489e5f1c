#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include "schemas/rules/documents/instructions.h"
#include "schemas/rules/documents/role_tags.h"
#include "schemas/rules/documents/update_request.h"

namespace rules::documents {
namespace {

using ::documents::v1::Document;

Document WithTags(std::initializer_list<const char*> tags) {
  Document document;
  for (const char* tag : tags) document.add_tags(tag);
  return document;
}

TEST(RoleTagsTest, EveryRoleHasItsTagAndBack) {
  const char* expected[] = {"voice-input",
                            "voice-response",
                            "workflow-system-prompt",
                            "step-instruction",
                            "compaction-summary",
                            "coding-instruction",
                            "web-search",
                            "skill",
                            "routine-instruction"};
  for (std::size_t i = 0; i < kAllDocumentRoles.size(); ++i) {
    EXPECT_EQ(RoleTag(kAllDocumentRoles[i]), expected[i]);
    EXPECT_EQ(RoleOfTag(expected[i]), kAllDocumentRoles[i]);
  }
  EXPECT_EQ(RoleOfTag("Skill"), std::nullopt);
  EXPECT_EQ(RoleOfTag(" skill"), std::nullopt);
  EXPECT_EQ(RoleOfTag("api_notes"), std::nullopt);
}

TEST(RoleTagsTest, RolesOfADocument) {
  const Document document = WithTags({"notes", "skill", "web-search", "skill"});
  EXPECT_EQ(RolesOf(document),
            (std::vector<DocumentRole>{DocumentRole::kSkill, DocumentRole::kWebSearch}));
  EXPECT_TRUE(HasRole(document, DocumentRole::kWebSearch));
  EXPECT_FALSE(HasRole(document, DocumentRole::kRoutineInstruction));
}

TEST(RoleTagsTest, MatchingByTagsNeedsEveryTag) {
  const Document document = WithTags({"skill", "python", "draft"});
  EXPECT_TRUE(CarriesAllTags(document, {"skill"}));
  EXPECT_TRUE(CarriesAllTags(document, {"skill", "draft"}));
  EXPECT_FALSE(CarriesAllTags(document, {"skill", "rust"}));
  EXPECT_TRUE(CarriesAllTags(document, {}));
  EXPECT_FALSE(CarriesAllTags(Document(), {"skill"}));
}

TEST(InstructionsTest, ContentIsTrimmedAndMustNotBeEmpty) {
  Document document;
  document.set_content("\n  Answer briefly.\n\n");
  EXPECT_EQ(InstructionText(document), "Answer briefly.");
  auto text = WorkflowInstructionText(document, "wf-1");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "Answer briefly.");

  document.set_content(" \t\n");
  auto empty = WorkflowInstructionText(document, "wf-1");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message(), "workflow wf-1 instruction document is empty");

  EXPECT_EQ(InstructionLoadFailed(base::Error("not found"), "wf-2").message(),
            "load workflow wf-2 instruction document: not found");
}

TEST(UpdateRequestTest, MaskFollowsTheGivenFlags) {
  DocumentChanges changes;
  changes.content = "";
  changes.tags = std::vector<std::string>{"skill"};
  changes.title = "Notes";
  auto request = BuildDocumentUpdate("doc-1", changes);
  ASSERT_TRUE(request.has_value());
  std::string json;
  ASSERT_TRUE(google::protobuf::util::MessageToJsonString(*request, &json).ok());
  EXPECT_EQ(json, R"({"documentId":"doc-1","document":{"title":"Notes","tags":["skill"]},)"
                  R"("updateMask":"title,content,tags"})");
}

TEST(UpdateRequestTest, Refusals) {
  auto none = BuildDocumentUpdate("doc-1", DocumentChanges());
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(),
            "at least one of --content-file, --title, --description, or --tags is required");
  DocumentChanges empty_title;
  empty_title.title = "";
  auto refused = BuildDocumentUpdate("doc-1", empty_title);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "--title cannot be empty");
}

TEST(UpdateRequestTest, TagList) {
  EXPECT_EQ(ParseTagList(" skill, python ,,skill,"), (std::vector<std::string>{"skill", "python"}));
  EXPECT_TRUE(ParseTagList("").empty());
  EXPECT_TRUE(ParseTagList(" , ").empty());
}

}  // namespace
}  // namespace rules::documents
