#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "schemas/services/client.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace zeru {

// One page of the user's documents and how many there are in all.
struct DocumentsPage {
  std::vector<entities::Document> Documents;
  std::int32_t TotalCount = 0;
};

// The agent's client of the documents service. Every document a call returns is kept in a
// cache by id for the life of the process (never expired, never evicted), so instruction
// documents read before every model request cost one call each. A document changed elsewhere
// stays as first seen until a call that returns it from the server stores it again.
//
// Safe to use from any number of threads. The cache's lock is never held across a call: two
// threads that miss the same id may both call the server, and the later store wins.
class DocumentsService {
 public:
  DocumentsService(std::shared_ptr<grpc::ChannelInterface> channel,
                   std::shared_ptr<AccessToken> token);

  // "failed to create document: %w".
  base::Result<entities::Document> CreateDocument(
      const base::Context& ctx, const std::string& title, const std::string& content,
      const std::string& key, const std::vector<std::string>& tags, const std::string& description);
  // From the cache when there; otherwise from the server. "failed to get document: %w".
  base::Result<entities::Document> GetDocument(const base::Context& ctx,
                                               const std::string& document_id);
  // A cached document whose key is exactly `key` (any one when several share it); never calls
  // the server. "document with key %s not found in cache".
  base::Result<entities::Document> GetDocumentByKey(const std::string& key) const;
  // Sends the document's plain fields (no times) and, only when there is at least one path, an
  // update mask of `paths`. "failed to update document: %w".
  base::Result<entities::Document> UpdateDocument(const base::Context& ctx,
                                                  const std::string& document_id,
                                                  const entities::Document& document,
                                                  const std::vector<std::string>& paths);
  // Forgets the cached document once the server has deleted it. "failed to delete document:
  // %w".
  base::Result<void> DeleteDocument(const base::Context& ctx, const std::string& document_id);
  // "failed to get documents: %w".
  base::Result<DocumentsPage> GetDocuments(const base::Context& ctx, std::int32_t limit,
                                           std::int32_t offset);
  // "failed to get documents by tags: %w".
  base::Result<std::vector<entities::Document>> GetDocumentsByTags(
      const base::Context& ctx, const std::vector<std::string>& tags);
  // "failed to get user tags: %w".
  base::Result<std::vector<std::string>> GetUserTags(const base::Context& ctx) const;
  // The cached documents that carry every one of `tags` (exact comparison), in no defined order;
  // none when no document matches or `tags` is empty. Never calls the server.
  std::optional<std::vector<entities::Document>> CachedDocumentsWithTags(
      const std::vector<std::string>& tags) const;

 private:
  void Store(const std::vector<entities::Document>& documents);

  services::Client client_;
  std::shared_ptr<AccessToken> token_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::string, entities::Document> cache_;
};

}  // namespace zeru
