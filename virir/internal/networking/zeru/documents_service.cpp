#include "virir/internal/networking/zeru/documents_service.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "documents/v1/documents_api.grpc.pb.h"
#include "virir/internal/networking/zeru/call.h"

namespace zeru {

namespace {

namespace docs = documents::v1;

// An absent time reads as the Unix epoch; the source document and display source are not kept.
entities::Time TimeFrom(bool present, const google::protobuf::Timestamp& timestamp) {
  return present ? entities::Time::FromTimestamp(timestamp) : entities::Time::FromUnix(0);
}

entities::Document DocumentFromProto(const docs::Document& message) {
  entities::Document document;
  document.ID = message.id();
  document.UserID = message.user_id();
  document.Title = message.title();
  document.Content = message.content();
  document.CreatedAt = TimeFrom(message.has_created_at(), message.created_at());
  document.UpdatedAt = TimeFrom(message.has_updated_at(), message.updated_at());
  document.Tags.assign(message.tags().begin(), message.tags().end());
  document.Key = message.key();
  document.Description = message.description();
  return document;
}

// The plain fields; the server keeps the times.
docs::Document DocumentToProto(const entities::Document& document) {
  docs::Document message;
  message.set_id(document.ID);
  message.set_user_id(document.UserID);
  message.set_title(document.Title);
  message.set_content(document.Content);
  for (const std::string& tag : document.Tags) message.add_tags(tag);
  message.set_key(document.Key);
  message.set_description(document.Description);
  return message;
}

std::vector<entities::Document> DocumentsFromProto(
    const google::protobuf::RepeatedPtrField<docs::Document>& messages) {
  std::vector<entities::Document> documents;
  documents.reserve(messages.size());
  for (const docs::Document& message : messages) documents.push_back(DocumentFromProto(message));
  return documents;
}

// A successful answer without its document is a fault of the server: nothing is cached and the
// caller learns that no document came back.
base::Error EmptyResponse(std::string_view operation) {
  return base::Error(std::string(operation) + ": empty response");
}

}  // namespace

DocumentsService::DocumentsService(std::shared_ptr<grpc::ChannelInterface> channel,
                                   std::shared_ptr<AccessToken> token)
    : client_(services::MakeClient<docs::DocumentsAPI>(std::move(channel))),
      token_(std::move(token)) {}

void DocumentsService::Store(const std::vector<entities::Document>& documents) {
  std::unique_lock lock(mutex_);
  for (const entities::Document& document : documents) cache_[document.ID] = document;
}

base::Result<entities::Document> DocumentsService::CreateDocument(
    const base::Context& ctx, const std::string& title, const std::string& content,
    const std::string& key, const std::vector<std::string>& tags, const std::string& description) {
  docs::CreateDocumentRequest request;
  request.set_title(title);
  request.set_content(content);
  request.set_key(key);
  for (const std::string& tag : tags) request.add_tags(tag);
  request.set_description(description);
  auto response =
      Call<docs::CreateDocumentResponse>(client_, "CreateDocument", request, ctx, *token_);
  constexpr std::string_view kFailed = "failed to create document";
  if (!response) return base::Wrap(response, kFailed);
  if (!response->has_document()) return std::unexpected(EmptyResponse(kFailed));
  entities::Document document = DocumentFromProto(response->document());
  Store({document});
  return document;
}

base::Result<entities::Document> DocumentsService::GetDocument(const base::Context& ctx,
                                                               const std::string& document_id) {
  {
    std::shared_lock lock(mutex_);
    if (auto it = cache_.find(document_id); it != cache_.end()) return it->second;
  }
  docs::GetDocumentRequest request;
  request.set_document_id(document_id);
  auto response = Call<docs::GetDocumentResponse>(client_, "GetDocument", request, ctx, *token_);
  constexpr std::string_view kFailed = "failed to get document";
  if (!response) return base::Wrap(response, kFailed);
  if (!response->has_document()) return std::unexpected(EmptyResponse(kFailed));
  entities::Document document = DocumentFromProto(response->document());
  Store({document});
  return document;
}

base::Result<entities::Document> DocumentsService::GetDocumentByKey(const std::string& key) const {
  std::shared_lock lock(mutex_);
  for (const auto& [id, document] : cache_) {
    if (document.Key == key) return document;
  }
  return base::Fail("document with key " + key + " not found in cache");
}

base::Result<entities::Document> DocumentsService::UpdateDocument(
    const base::Context& ctx, const std::string& document_id, const entities::Document& document,
    const std::vector<std::string>& paths) {
  docs::UpdateDocumentRequest request;
  request.set_document_id(document_id);
  *request.mutable_document() = DocumentToProto(document);
  if (!paths.empty()) {
    for (const std::string& path : paths) request.mutable_update_mask()->add_paths(path);
  }
  auto response =
      Call<docs::UpdateDocumentResponse>(client_, "UpdateDocument", request, ctx, *token_);
  constexpr std::string_view kFailed = "failed to update document";
  if (!response) return base::Wrap(response, kFailed);
  if (!response->has_document()) return std::unexpected(EmptyResponse(kFailed));
  entities::Document updated = DocumentFromProto(response->document());
  Store({updated});
  return updated;
}

base::Result<void> DocumentsService::DeleteDocument(const base::Context& ctx,
                                                    const std::string& document_id) {
  docs::DeleteDocumentRequest request;
  request.set_document_id(document_id);
  auto response =
      Call<docs::DeleteDocumentResponse>(client_, "DeleteDocument", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to delete document");
  std::unique_lock lock(mutex_);
  cache_.erase(document_id);
  return {};
}

base::Result<DocumentsPage> DocumentsService::GetDocuments(const base::Context& ctx,
                                                           std::int32_t limit,
                                                           std::int32_t offset) {
  docs::GetDocumentsRequest request;
  request.set_limit(limit);
  request.set_offset(offset);
  auto response = Call<docs::GetDocumentsResponse>(client_, "GetDocuments", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to get documents");
  DocumentsPage page{DocumentsFromProto(response->documents()), response->total_count()};
  Store(page.Documents);
  return page;
}

base::Result<std::vector<entities::Document>> DocumentsService::GetDocumentsByTags(
    const base::Context& ctx, const std::vector<std::string>& tags) {
  docs::GetDocumentsByTagsRequest request;
  for (const std::string& tag : tags) request.add_tags(tag);
  auto response =
      Call<docs::GetDocumentsByTagsResponse>(client_, "GetDocumentsByTags", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to get documents by tags");
  std::vector<entities::Document> documents = DocumentsFromProto(response->documents());
  Store(documents);
  return documents;
}

base::Result<std::vector<std::string>> DocumentsService::GetUserTags(
    const base::Context& ctx) const {
  docs::GetUserTagsRequest request;
  auto response = Call<docs::GetUserTagsResponse>(client_, "GetUserTags", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to get user tags");
  return std::vector<std::string>(response->tags().begin(), response->tags().end());
}

std::optional<std::vector<entities::Document>> DocumentsService::CachedDocumentsWithTags(
    const std::vector<std::string>& tags) const {
  if (tags.empty()) return std::nullopt;
  std::vector<entities::Document> found;
  {
    std::shared_lock lock(mutex_);
    for (const auto& [id, document] : cache_) {
      const bool carries_all = std::ranges::all_of(tags, [&](const std::string& tag) {
        return std::ranges::find(document.Tags, tag) != document.Tags.end();
      });
      if (carries_all) found.push_back(document);
    }
  }
  if (found.empty()) return std::nullopt;
  return found;
}

}  // namespace zeru
