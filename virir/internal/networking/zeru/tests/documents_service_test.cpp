#include "virir/internal/networking/zeru/documents_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "addons/v1/addons_api.pb.h"
#include "devices/v1/devices_api.pb.h"
#include "documents/v1/documents_api.pb.h"
#include "testkit/text_proto.h"
#include "virir/core/grpc/status_error.h"
#include "virir/internal/networking/zeru/addons_service.h"
#include "virir/internal/networking/zeru/devices_service.h"
#include "virir/internal/networking/zeru/tests/service_test_support.h"

namespace zeru {
namespace {

namespace docs = documents::v1;
using testing::OnlyRequest;
using testkit::ParseTextProto;

std::string Path(std::string_view method) {
  return "/documents.v1.DocumentsAPI/" + std::string(method);
}

std::vector<std::string> Ids(std::vector<entities::Document> documents) {
  std::vector<std::string> ids;
  for (const auto& document : documents) ids.push_back(document.ID);
  std::ranges::sort(ids);
  return ids;
}

class DocumentsServiceTest : public ::testing::Test {
 protected:
  std::size_t CallsTo(std::string_view method) const {
    return fx.server.CallsTo(Path(method)).size();
  }

  testing::ServerFixture fx;
  DocumentsService service{fx.channel, fx.token};
};

TEST_F(DocumentsServiceTest, GetDocumentConvertsOnceAndThenServesTheCache) {
  fx.server.Reply(Path("GetDocument"), ParseTextProto<docs::GetDocumentResponse>(R"pb(
                    document {
                      id: "doc-1"
                      user_id: "u"
                      title: "Prompt"
                      content: "Be brief."
                      created_at { seconds: 1700000000 nanos: 5 }
                      tags: "a"
                      tags: "b"
                      key: "system"
                      description: "the system prompt"
                      source_document_id: "elsewhere"
                    }
                  )pb"));
  auto first = service.GetDocument(fx.ctx, "doc-1");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->ID, "doc-1");
  EXPECT_EQ(first->UserID, "u");
  EXPECT_EQ(first->Title, "Prompt");
  EXPECT_EQ(first->Content, "Be brief.");
  EXPECT_EQ(first->CreatedAt, entities::Time::FromUnix(1700000000, 5));
  EXPECT_EQ(first->UpdatedAt, entities::Time::FromUnix(0));  // absent: the epoch
  EXPECT_EQ(first->Tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(first->Key, "system");
  EXPECT_EQ(first->Description, "the system prompt");

  auto second = service.GetDocument(fx.ctx, "doc-1");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(OnlyRequest<docs::GetDocumentRequest>(fx.server, Path("GetDocument")).document_id(),
            "doc-1");
}

TEST_F(DocumentsServiceTest, DeleteForgetsTheDocumentOnlyWhenTheServerDeletedIt) {
  fx.server.Reply(Path("GetDocument"),
                  ParseTextProto<docs::GetDocumentResponse>(R"pb(document { id: "doc-1" })pb"));
  ASSERT_TRUE(service.GetDocument(fx.ctx, "doc-1"));

  fx.server.Fail(Path("DeleteDocument"), grpc::StatusCode::UNAVAILABLE, "down");
  auto refused = service.DeleteDocument(fx.ctx, "doc-1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "failed to delete document: rpc error: code = Unavailable desc = down");
  ASSERT_TRUE(service.GetDocument(fx.ctx, "doc-1"));
  EXPECT_EQ(CallsTo("GetDocument"), 1u);

  fx.server.Reset(Path("DeleteDocument"));
  ASSERT_TRUE(service.DeleteDocument(fx.ctx, "doc-1"));
  const auto deletes = fx.server.CallsTo(Path("DeleteDocument"));
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(static_cast<const docs::DeleteDocumentRequest&>(*deletes[1].request).document_id(),
            "doc-1");
  ASSERT_TRUE(service.GetDocument(fx.ctx, "doc-1"));
  EXPECT_EQ(CallsTo("GetDocument"), 2u);
}

TEST_F(DocumentsServiceTest, ListingsFillTheCacheThatKeyAndTagLookupsRead) {
  auto before = service.GetDocumentByKey("style");
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().message(), "document with key style not found in cache");

  fx.server.Reply(Path("GetDocuments"), ParseTextProto<docs::GetDocumentsResponse>(R"pb(
                    documents { id: "abc" key: "style" tags: "a" tags: "b" tags: "c" }
                    documents { id: "a-only" key: "Style" tags: "a" }
                    total_count: 40
                  )pb"));
  auto page = service.GetDocuments(fx.ctx, 2, 10);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->TotalCount, 40);
  ASSERT_EQ(page->Documents.size(), 2u);
  EXPECT_EQ(page->Documents[0].ID, "abc");
  EXPECT_EQ(page->Documents[1].ID, "a-only");
  const auto request = OnlyRequest<docs::GetDocumentsRequest>(fx.server, Path("GetDocuments"));
  EXPECT_EQ(request.limit(), 2);
  EXPECT_EQ(request.offset(), 10);

  auto by_key = service.GetDocumentByKey("style");
  ASSERT_TRUE(by_key);
  EXPECT_EQ(by_key->ID, "abc");
  EXPECT_FALSE(service.GetDocumentByKey("STYLE"));  // exact comparison

  fx.server.Reply(Path("GetDocumentsByTags"), ParseTextProto<docs::GetDocumentsByTagsResponse>(
                                                  R"pb(documents { id: "tagged" tags: "z" })pb"));
  auto tagged = service.GetDocumentsByTags(fx.ctx, {"z", "y"});
  ASSERT_TRUE(tagged);
  ASSERT_EQ(tagged->size(), 1u);
  const auto tags_request =
      OnlyRequest<docs::GetDocumentsByTagsRequest>(fx.server, Path("GetDocumentsByTags"));
  EXPECT_EQ(std::vector<std::string>(tags_request.tags().begin(), tags_request.tags().end()),
            (std::vector<std::string>{"z", "y"}));

  struct Case {
    std::vector<std::string> tags;
    std::optional<std::vector<std::string>> ids;
  };
  const std::vector<Case> cases = {
      {{"a", "b"}, std::vector<std::string>{"abc"}},
      {{"a"}, std::vector<std::string>{"a-only", "abc"}},
      {{"a", "a"}, std::vector<std::string>{"a-only", "abc"}},
      {{"z"}, std::vector<std::string>{"tagged"}},
      {{"A"}, std::nullopt},
      {{"a", "z"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.tags));
    auto found = service.CachedDocumentsWithTags(c.tags);
    ASSERT_EQ(found.has_value(), c.ids.has_value());
    if (found) {
      EXPECT_EQ(Ids(*found), *c.ids);
    }
  }
  // The lookups never reached the server.
  EXPECT_EQ(fx.server.Calls().size(), 2u);
}

TEST_F(DocumentsServiceTest, WritesSendTheirFieldsAndStoreTheAnswer) {
  fx.server.Reply(Path("CreateDocument"), ParseTextProto<docs::CreateDocumentResponse>(
                                              R"pb(document { id: "new" title: "T" })pb"));
  auto created = service.CreateDocument(fx.ctx, "T", "body", "k", {"t1", "t2"}, "about");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->ID, "new");
  const auto create = OnlyRequest<docs::CreateDocumentRequest>(fx.server, Path("CreateDocument"));
  EXPECT_EQ(create.title(), "T");
  EXPECT_EQ(create.content(), "body");
  EXPECT_EQ(create.key(), "k");
  EXPECT_EQ(std::vector<std::string>(create.tags().begin(), create.tags().end()),
            (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(create.description(), "about");
  ASSERT_TRUE(service.GetDocument(fx.ctx, "new"));
  EXPECT_EQ(CallsTo("GetDocument"), 0u);

  fx.server.Reply(Path("UpdateDocument"), ParseTextProto<docs::UpdateDocumentResponse>(
                                              R"pb(document { id: "new" title: "Renamed" })pb"));
  entities::Document document;
  document.ID = "new";
  document.UserID = "u";
  document.Title = "Renamed";
  document.Content = "body";
  document.CreatedAt = entities::Time::FromUnix(5);
  document.Tags = {"t1"};
  document.Key = "k";
  document.Description = "about";
  for (const std::vector<std::string>& paths :
       {std::vector<std::string>{}, std::vector<std::string>{"title", "tags"}}) {
    SCOPED_TRACE(::testing::PrintToString(paths));
    fx.server.Reset(Path("UpdateDocument"));
    fx.server.Reply(Path("UpdateDocument"), ParseTextProto<docs::UpdateDocumentResponse>(
                                                R"pb(document { id: "new" title: "Renamed" })pb"));
    auto updated = service.UpdateDocument(fx.ctx, "new", document, paths);
    ASSERT_TRUE(updated);
    const auto request = static_cast<const docs::UpdateDocumentRequest&>(
        *fx.server.CallsTo(Path("UpdateDocument")).back().request);
    EXPECT_EQ(request.document_id(), "new");
    EXPECT_EQ(request.document().id(), "new");
    EXPECT_EQ(request.document().user_id(), "u");
    EXPECT_EQ(request.document().title(), "Renamed");
    EXPECT_EQ(request.document().content(), "body");
    EXPECT_EQ(request.document().tags_size(), 1);
    EXPECT_EQ(request.document().key(), "k");
    EXPECT_EQ(request.document().description(), "about");
    EXPECT_FALSE(request.document().has_created_at());
    EXPECT_FALSE(request.document().has_updated_at());
    EXPECT_EQ(request.has_update_mask(), !paths.empty());
    EXPECT_EQ(std::vector<std::string>(request.update_mask().paths().begin(),
                                       request.update_mask().paths().end()),
              paths);
  }
  auto cached = service.GetDocument(fx.ctx, "new");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->Title, "Renamed");
  EXPECT_EQ(CallsTo("GetDocument"), 0u);

  fx.server.Reply(Path("GetUserTags"),
                  ParseTextProto<docs::GetUserTagsResponse>(R"pb(tags: "x" tags: "y")pb"));
  auto tags = service.GetUserTags(fx.ctx);
  ASSERT_TRUE(tags);
  EXPECT_EQ(*tags, (std::vector<std::string>{"x", "y"}));
}

TEST_F(DocumentsServiceTest, AnAnswerWithoutItsDocumentIsAnErrorAndCachesNothing) {
  // Without scripts the server answers OK with an empty response.
  const std::vector<std::pair<std::string, base::Result<entities::Document>>> cases = {
      {"failed to get document: empty response", service.GetDocument(fx.ctx, "doc-1")},
      {"failed to create document: empty response",
       service.CreateDocument(fx.ctx, "T", "", "k", {"a"}, "")},
      {"failed to update document: empty response",
       service.UpdateDocument(fx.ctx, "doc-1", {}, {})},
  };
  for (const auto& [text, result] : cases) {
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().message(), text);
  }
  EXPECT_FALSE(service.GetDocumentByKey(""));
  EXPECT_FALSE(service.CachedDocumentsWithTags({"a"}));
  EXPECT_FALSE(service.GetDocument(fx.ctx, "doc-1"));
  EXPECT_EQ(CallsTo("GetDocument"), 2u);
}

TEST_F(DocumentsServiceTest, FailedCallsKeepTheirStatusAndLeaveTheCacheAlone) {
  struct Case {
    std::string method;
    std::string prefix;
    std::function<std::optional<base::Error>()> run;
  };
  auto error_of = [](const auto& result) -> std::optional<base::Error> {
    if (result) return std::nullopt;
    return result.error();
  };
  const std::vector<Case> cases = {
      {"CreateDocument", "failed to create document: ",
       [&] { return error_of(service.CreateDocument(fx.ctx, "T", "c", "k", {}, "")); }},
      {"GetDocument",
       "failed to get document: ", [&] { return error_of(service.GetDocument(fx.ctx, "doc-1")); }},
      {"UpdateDocument", "failed to update document: ",
       [&] { return error_of(service.UpdateDocument(fx.ctx, "doc-1", {}, {"title"})); }},
      {"DeleteDocument", "failed to delete document: ",
       [&] { return error_of(service.DeleteDocument(fx.ctx, "doc-1")); }},
      {"GetDocuments",
       "failed to get documents: ", [&] { return error_of(service.GetDocuments(fx.ctx, 10, 0)); }},
      {"GetDocumentsByTags", "failed to get documents by tags: ",
       [&] { return error_of(service.GetDocumentsByTags(fx.ctx, {"a"})); }},
      {"GetUserTags",
       "failed to get user tags: ", [&] { return error_of(service.GetUserTags(fx.ctx)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    fx.server.Fail(Path(c.method), grpc::StatusCode::PERMISSION_DENIED, "not yours");
    const auto error = c.run();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.prefix + "rpc error: code = PermissionDenied desc = not yours");
    EXPECT_EQ(core::grpc::CodeOf(*error), grpc::StatusCode::PERMISSION_DENIED);
  }
  // Nothing was stored: the next read of the same id asks again.
  EXPECT_FALSE(service.GetDocument(fx.ctx, "doc-1"));
  EXPECT_EQ(CallsTo("GetDocument"), 2u);
}

TEST(DevicesAndAddons, ListAndResolveDownloads) {
  testing::ServerFixture fx;
  DevicesService devices(fx.channel, fx.token);
  AddonsService addons(fx.channel, fx.token);

  auto none = devices.GetDevices(fx.ctx);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  fx.server.Reply("/devices.v1.DevicesAPI/GetDevices",
                  ParseTextProto<devices::v1::GetDevicesResponse>(
                      R"pb(devices { installation_id: "i1" name: "Laptop" }
                           devices { installation_id: "i2" })pb"));
  auto listed = devices.GetDevices(fx.ctx);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].name(), "Laptop");
  EXPECT_EQ((*listed)[1].installation_id(), "i2");

  fx.server.Reply("/addons.v1.AddonsAPI/ListAddons",
                  ParseTextProto<addons::v1::ListAddonsResponse>(R"pb(addons { name: "lint" })pb"));
  auto all = addons.ListAddons(fx.ctx);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(all->front().name(), "lint");

  const std::string download = "/addons.v1.AddonsAPI/GetAddonDownload";
  fx.server.Reply(download, ParseTextProto<addons::v1::GetAddonDownloadResponse>(R"pb(
                    addon { name: "lint" }
                    download_target {
                      download_url: "https://files.example/lint"
                      method: "GET"
                      expires_in_seconds: 60
                    }
                  )pb"));
  fx.server.Reply(download, ParseTextProto<addons::v1::GetAddonDownloadResponse>(
                                R"pb(addon { name: "lint" })pb"));
  auto with_target = addons.GetAddonDownload(fx.ctx, "lint");
  ASSERT_TRUE(with_target);
  ASSERT_TRUE(with_target->Addon);
  EXPECT_EQ(with_target->Addon->name(), "lint");
  EXPECT_EQ(with_target->DownloadURL, "https://files.example/lint");
  auto without_target = addons.GetAddonDownload(fx.ctx, "lint");
  ASSERT_TRUE(without_target);
  ASSERT_TRUE(without_target->Addon);
  EXPECT_EQ(without_target->DownloadURL, "");
  for (const auto& call : fx.server.CallsTo(download)) {
    EXPECT_EQ(static_cast<const addons::v1::GetAddonDownloadRequest&>(*call.request).name(),
              "lint");
  }

  // A replaced token reaches every client's next call.
  fx.token->Set("renewed");
  fx.server.AcceptToken("renewed");
  ASSERT_TRUE(devices.GetDevices(fx.ctx));
  EXPECT_EQ(testing::Authorizations(fx.server.CallsTo("/devices.v1.DevicesAPI/GetDevices").back()),
            std::vector<std::string>{"Bearer renewed"});

  struct Case {
    std::string path;
    std::string prefix;
    std::function<std::optional<base::Error>()> run;
  };
  auto error_of = [](const auto& result) -> std::optional<base::Error> {
    if (result) return std::nullopt;
    return result.error();
  };
  const std::vector<Case> cases = {
      {"/devices.v1.DevicesAPI/GetDevices",
       "GetDevices: ", [&] { return error_of(devices.GetDevices(fx.ctx)); }},
      {"/addons.v1.AddonsAPI/ListAddons",
       "ListAddons: ", [&] { return error_of(addons.ListAddons(fx.ctx)); }},
      {download,
       "GetAddonDownload: ", [&] { return error_of(addons.GetAddonDownload(fx.ctx, "x")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fx.server.Reset(c.path);
    fx.server.Fail(c.path, grpc::StatusCode::INTERNAL, "boom");
    const auto error = c.run();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.prefix + "rpc error: code = Internal desc = boom");
    EXPECT_EQ(core::grpc::CodeOf(*error), grpc::StatusCode::INTERNAL);
  }
}

}  // namespace
}  // namespace zeru
