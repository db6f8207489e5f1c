#include "virir/internal/agents/selection_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace agents {
namespace {

struct ReadCase {
  const char* name;
  std::string reply;
  std::string id;     // the ID read, when `error` is empty
  std::string error;  // a part of the error text, when the read fails
};

std::string Nested(std::size_t depth) {
  std::string text = "<virir_response>";
  for (std::size_t i = 1; i < depth; ++i) text += "<n>";
  for (std::size_t i = 1; i < depth; ++i) text += "</n>";
  return text + "</virir_response>";
}

TEST(ReadSelectionTest, Replies) {
  const ReadCase cases[] = {
      {"plain",
       "<virir_response><selected_expected_output_id>eo-1</selected_expected_output_id></"
       "virir_response>",
       "eo-1", ""},
      {"prose before and after",
       "Sure! <virir_response><selected_expected_output_id>eo-2</selected_expected_output_id>"
       "</virir_response> Hope that helps <unclosed & stray",
       "eo-2", ""},
      {"markdown fence",
       "```xml\n<virir_response>\n  "
       "<selected_expected_output_id>eo-3</selected_expected_output_id>\n"
       "</virir_response>\n```\n",
       "eo-3", ""},
      {"less-than sign in prose",
       "If a < b then <virir_response><selected_expected_output_id>x"
       "</selected_expected_output_id></virir_response>",
       "x", ""},
      {"a tag-like word in prose is passed over",
       "Pick <b then c, so: <virir_response><selected_expected_output_id>y"
       "</selected_expected_output_id></virir_response>",
       "y", ""},
      {"xml declaration skipped",
       "<?xml version=\"1.0\"?>\n<virir_response><selected_expected_output_id>z"
       "</selected_expected_output_id></virir_response>",
       "z", ""},
      {"white space around the id kept",
       "<virir_response><selected_expected_output_id>\n  eo-4 \t</selected_expected_output_id>"
       "</virir_response>",
       "\n  eo-4 \t", ""},
      {"entities and character references decoded",
       "<virir_response><selected_expected_output_id>a&amp;b&lt;&#67;&#x44;"
       "</selected_expected_output_id></virir_response>",
       "a&b<CD", ""},
      {"cdata kept",
       "<virir_response><selected_expected_output_id><![CDATA[<id>]]>"
       "</selected_expected_output_id></virir_response>",
       "<id>", ""},
      {"missing child gives the empty id", "<virir_response><note>none</note></virir_response>", "",
       ""},
      {"empty root", "<virir_response/>", "", ""},
      {"grandchild of that name is not the id",
       "<virir_response><x><selected_expected_output_id>deep</selected_expected_output_id></x>"
       "</virir_response>",
       "", ""},
      {"nesting at the cap", Nested(kMaxSelectionDepth), "", ""},
      {"other root",
       "Here: <response><selected_expected_output_id>eo</selected_expected_output_id></response>",
       "", "expected element virir_response but got \"response\""},
      {"first element decides", "<b>bold</b> <virir_response></virir_response>", "",
       "expected element virir_response but got \"b\""},
      {"doctype refused",
       "<!DOCTYPE virir_response [<!ENTITY e \"boom\">]><virir_response>"
       "<selected_expected_output_id>&e;</selected_expected_output_id></virir_response>",
       "", "XML document type declarations are not allowed"},
      {"unknown entity",
       "<virir_response><selected_expected_output_id>&e;"
       "</selected_expected_output_id></virir_response>",
       "", "undefined entity"},
      {"nesting over the cap", Nested(kMaxSelectionDepth + 1), "",
       "XML elements nested deeper than 64"},
      {"truncated document",
       "<virir_response><selected_expected_output_id>eo-5</selected_expected_output_id>", "",
       "XML syntax error on line 1"},
      {"mismatched tag",
       "ok\n<virir_response>\n<selected_expected_output_id>eo</wrong></virir_response>", "",
       "XML syntax error on line 3, column "},
      {"empty reply", "", "", "no element found"},
      {"prose only", "I choose the first one.", "", "no element found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto selection = ReadSelection(c.reply);
    if (c.error.empty()) {
      ASSERT_TRUE(selection.has_value()) << selection.error().message();
      EXPECT_EQ(selection->SelectedExpectedOutputID, c.id);
    } else {
      ASSERT_FALSE(selection.has_value()) << selection->SelectedExpectedOutputID;
      EXPECT_NE(selection.error().message().find(c.error), std::string::npos)
          << selection.error().message();
    }
  }
}

TEST(ReadSelectionTest, GivesUpAfterTheStartLimit) {
  std::string reply;
  for (std::size_t i = 0; i < kMaxSelectionStarts; ++i) reply += "<a b ";
  reply += "<virir_response></virir_response>";
  EXPECT_FALSE(ReadSelection(reply).has_value());
  EXPECT_TRUE(ReadSelection(reply.substr(5)).has_value());
}

}  // namespace
}  // namespace agents
