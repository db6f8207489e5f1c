#include "virir/internal/networking/zeru/session_media.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "common/v1/content_types.pb.h"
#include "schemas/rules/media/sha256_hex.h"
#include "schemas/rules/media/uploads.h"
#include "virir/core/log/standard.h"
#include "virir/internal/networking/zeru/attachment_mime.h"
#include "virir/internal/networking/zeru/walk_proto_messages.h"

namespace zeru {

namespace {

constexpr std::string_view kImageNotSaved = "[image not saved]";
constexpr std::string_view kFileNotSaved = "[file not saved]";

// A one-shot signal: once raised it stays raised for every present and future waiter.
class Signal {
 public:
  void Raise() {
    {
      std::lock_guard lock(mutex_);
      raised_ = true;
    }
    cv_.notify_all();
  }
  bool Raised() {
    std::lock_guard lock(mutex_);
    return raised_;
  }
  // False when the context ended first.
  bool Wait(const base::Context& ctx) {
    std::unique_lock lock(mutex_);
    return ctx.Wait(cv_, lock, [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool raised_ = false;
};

base::Error ShutDown() { return base::Error("session media is shut down"); }

}  // namespace

// Shared by every caller that stores the same key. `upload` and `createErr` are written before
// `created` is raised, `uploadErr` before `uploaded`; they are read only after the signal.
struct SessionMedia::sessionUpload {
  sessionMediaKey key;
  Signal created;
  std::optional<MediaUpload> upload;
  std::optional<base::Error> createErr;
  Signal uploaded;
  std::optional<base::Error> uploadErr;
};

SessionMedia::SessionMedia(std::shared_ptr<sessionMediaStore> store,
                           std::shared_ptr<const base::Clock> clock,
                           std::vector<base::Clock::Duration> retryDelays)
    : store_(std::move(store)),
      clock_(clock ? std::move(clock) : base::Clock::Real()),
      retry_delays_(std::move(retryDelays)),
      workers_(base::Context(clock_)) {}

SessionMedia::~SessionMedia() {
  std::deque<std::shared_ptr<sessionUpload>> pending;
  {
    std::lock_guard lock(queue_mu_);
    closed_ = true;
    pending.swap(queue_);
  }
  queue_changed_.notify_all();
  workers_.Cancel();
  workers_.Wait();
  for (const auto& upload : pending) Finish(upload, ShutDown());
}

base::Result<std::string> SessionMedia::Store(const base::Context& ctx, std::string_view historyID,
                                              std::string_view filename, std::string_view mimeType,
                                              MediaBytes data) {
  if (!store_) return base::Fail("session media is not configured");
  const sessionMediaKey key{std::string(historyID),
                            rules::media::Sha256Hex(data ? std::string_view(*data) : "")};
  for (;;) {
    std::shared_ptr<sessionUpload> entry;
    bool fresh = false;
    {
      std::lock_guard lock(mu_);
      auto [found, inserted] = uploads_.try_emplace(key);
      if (inserted) {
        found->second = std::make_shared<sessionUpload>();
        found->second->key = key;
      }
      entry = found->second;
      fresh = inserted;
    }

    if (!fresh) {
      if (!entry->created.Wait(ctx)) return std::unexpected(*ctx.Err());
      if (entry->createErr) continue;  // that attempt failed and is gone: make a new one
      return entry->upload->MediaID;
    }

    // The expiry is counted on this session media's clock, which the workers read.
    const base::Clock::TimePoint asked_at = clock_->Now();
    auto created = store_->CreateUpload(ctx, filename, mimeType, data,
                                        rules::media::SessionMediaPurpose(historyID), historyID);
    if (created) {
      created->Expires = asked_at + rules::media::kUploadTargetLifetime;
      entry->upload = std::move(*created);
    } else {
      entry->createErr = created.error();
    }
    {
      std::lock_guard lock(mu_);
      if (entry->createErr) {
        if (auto found = uploads_.find(key); found != uploads_.end() && found->second == entry) {
          uploads_.erase(found);
        }
      } else {
        by_id_[entry->upload->MediaID] = entry;
      }
    }
    entry->created.Raise();
    if (entry->createErr) {
      entry->uploadErr = entry->createErr;
      entry->uploaded.Raise();
      return std::unexpected(*entry->createErr);
    }

    StartWorkers();
    if (!Enqueue(entry)) Finish(entry, ShutDown());
    return entry->upload->MediaID;
  }
}

base::Result<void> SessionMedia::Wait(const base::Context& ctx, std::string_view mediaID) {
  std::shared_ptr<sessionUpload> entry;
  {
    std::lock_guard lock(mu_);
    const auto found = by_id_.find(mediaID);
    if (found == by_id_.end()) return {};
    entry = found->second;
  }
  if (!entry->uploaded.Wait(ctx)) return std::unexpected(*ctx.Err());
  if (entry->uploadErr) return std::unexpected(*entry->uploadErr);
  return {};
}

void SessionMedia::StartWorkers() {
  std::lock_guard lock(queue_mu_);
  while (!closed_ && started_workers_ < kWorkers) {
    // A worker must not run on the caller's thread, which it would never give back; one that
    // gets no thread now is started with a later upload.
    if (!workers_.TryStart([this](const base::Context& ctx) { Work(ctx); })) return;
    ++started_workers_;
  }
}

bool SessionMedia::Enqueue(const std::shared_ptr<sessionUpload>& upload) {
  {
    std::unique_lock lock(queue_mu_);
    queue_changed_.wait(lock, [this] { return closed_ || queue_.size() < kQueueCapacity; });
    if (closed_) return false;
    queue_.push_back(upload);
  }
  queue_changed_.notify_all();
  return true;
}

std::shared_ptr<SessionMedia::sessionUpload> SessionMedia::Dequeue() {
  std::shared_ptr<sessionUpload> upload;
  {
    std::unique_lock lock(queue_mu_);
    queue_changed_.wait(lock, [this] { return closed_ || !queue_.empty(); });
    if (closed_) return nullptr;
    upload = std::move(queue_.front());
    queue_.pop_front();
  }
  queue_changed_.notify_all();
  return upload;
}

void SessionMedia::Work(const base::Context& ctx) {
  while (std::shared_ptr<sessionUpload> entry = Dequeue()) {
    const MediaUpload& upload = *entry->upload;
    auto result = Attempts(ctx, upload);
    if (result) {
      Finish(entry, std::nullopt);
      continue;
    }
    if (ctx.Done()) {
      Finish(entry, ShutDown());
      continue;
    }
    core::log::Print(
        fmt::format("[media] could not upload {}: {}", upload.MediaID, result.error().message()));
    const base::Context cleanup = ctx.WithTimeout(kDeleteTimeout);
    if (auto deleted = store_->DeleteMedia(cleanup, upload.MediaID); !deleted) {
      core::log::Print(
          fmt::format("[media] could not delete {}, whose bytes were never uploaded: {}",
                      upload.MediaID, deleted.error().message()));
    }
    Finish(entry, result.error());
  }
}

base::Result<void> SessionMedia::Attempts(const base::Context& ctx, const MediaUpload& upload) {
  for (std::size_t attempt = 0;; ++attempt) {
    const base::Clock::Duration remaining = upload.Expires - clock_->Now();
    if (remaining <= base::Clock::Duration::zero()) {
      return base::Fail("the upload URL expired");
    }
    const base::Context bounded =
        ctx.WithTimeout(std::min<base::Clock::Duration>(remaining, kAttemptTimeout));
    auto put = store_->PutUpload(bounded, upload);
    if (put) return {};
    if (attempt >= retry_delays_.size()) return put;
    const base::Clock::Duration delay = retry_delays_[attempt];
    if (delay >= upload.Expires - clock_->Now()) return put;
    if (!ctx.SleepFor(delay)) return put;
  }
}

void SessionMedia::Finish(const std::shared_ptr<sessionUpload>& upload,
                          std::optional<base::Error> error) {
  if (error) {
    // A later Store of the same bytes makes a new upload; the id stays known to Wait.
    std::lock_guard lock(mu_);
    if (auto found = uploads_.find(upload->key);
        found != uploads_.end() && found->second == upload) {
      uploads_.erase(found);
    }
  }
  upload->uploadErr = std::move(error);
  upload->uploaded.Raise();
}

bool SessionMedia::Failed(std::string_view mediaID) {
  std::lock_guard lock(mu_);
  const auto found = by_id_.find(mediaID);
  if (found == by_id_.end()) return false;
  return found->second->uploaded.Raised() && found->second->uploadErr.has_value();
}

std::optional<std::string> SessionMedia::Stored(std::string_view historyID,
                                                std::string_view bytes) {
  const sessionMediaKey key{std::string(historyID), rules::media::Sha256Hex(bytes)};
  std::lock_guard lock(mu_);
  const auto found = uploads_.find(key);
  if (found == uploads_.end() || !found->second->created.Raised() || found->second->createErr) {
    return std::nullopt;
  }
  return found->second->upload->MediaID;
}

void SessionMedia::StoreInline(const base::Context& ctx, std::string_view historyID,
                               std::span<google::protobuf::Message* const> messages) {
  if (!store_) return;
  const auto visit = [&](google::protobuf::Message& message) {
    auto* part = dynamic_cast<common::v1::AttachmentPart*>(&message);
    if (part == nullptr) return true;
    if (!part->has_inline_data() || part->inline_data().data().empty()) return false;
    const std::string& bytes = part->inline_data().data();
    const auto size = static_cast<std::int64_t>(bytes.size());
    const std::string type =
        AttachmentMimeType(part->inline_data().mime_type(), part->mime_type(), bytes);
    auto stored = Store(ctx, historyID, mediaFilename(*part, type), type, ShareBytes(bytes));
    if (!stored) {
      core::log::Print(fmt::format("[media] keeping a {} of {} bytes inline: {}", type, size,
                                   stored.error().message()));
      return false;
    }
    if (part->size_bytes() == 0) part->set_size_bytes(size);
    part->set_mime_type(type);
    part->set_media_id(*stored);
    return false;
  };
  for (google::protobuf::Message* message : messages) walkProtoMessages(message, visit);
}

base::Result<SessionMedia::Handling> SessionMedia::HandleAttachment(
    const base::Context& ctx, std::string_view historyID, std::int64_t inlineLimit, bool wait,
    common::v1::AttachmentPart& part) {
  if (part.has_inline_data() && !part.inline_data().data().empty()) {
    const std::string& bytes = part.inline_data().data();
    const auto size = static_cast<std::int64_t>(bytes.size());
    std::optional<std::string> media_id = Stored(historyID, bytes);
    if (!media_id) {
      if (size < inlineLimit) return Handling::kKeep;
      const std::string type = part.inline_data().mime_type().empty()
                                   ? part.mime_type()
                                   : part.inline_data().mime_type();
      auto stored = Store(ctx, historyID, mediaFilename(part, type), type, ShareBytes(bytes));
      if (!stored) {
        if (auto ended = ctx.Err()) return std::unexpected(*ended);
        core::log::Print(fmt::format("[media] could not store an attachment of {} bytes: {}", size,
                                     stored.error().message()));
        return Handling::kDrop;
      }
      media_id = std::move(*stored);
    }
    part.set_media_id(*media_id);  // replaces the inline bytes
    if (part.size_bytes() == 0) part.set_size_bytes(size);
  }
  if (part.source_case() == common::v1::AttachmentPart::kMediaId && !part.media_id().empty()) {
    if (!wait) return Failed(part.media_id()) ? Handling::kDrop : Handling::kKeep;
    if (auto waited = Wait(ctx, part.media_id()); !waited) {
      if (auto ended = ctx.Err()) return std::unexpected(*ended);
      return Handling::kDrop;
    }
  }
  return Handling::kKeep;
}

base::Result<void> SessionMedia::Prepare(const base::Context& ctx, std::string_view historyID,
                                         std::int64_t inlineLimit, bool wait,
                                         std::span<google::protobuf::Message* const> messages) {
  if (!store_) return {};
  for (google::protobuf::Message* message : messages) {
    std::optional<base::Error> recorded;
    walkProtoMessages(message, [&](google::protobuf::Message& visited) {
      if (recorded) return false;
      if (auto* content = dynamic_cast<common::v1::ContentPart*>(&visited)) {
        if (!content->has_attachment()) return false;
        const bool image = content->attachment().kind() == common::v1::CONTENT_KIND_IMAGE;
        auto handled =
            HandleAttachment(ctx, historyID, inlineLimit, wait, *content->mutable_attachment());
        if (!handled) {
          recorded = handled.error();
        } else if (*handled == Handling::kDrop) {
          content->set_text(std::string(image ? kImageNotSaved : kFileNotSaved));
        }
        return false;
      }
      if (auto* part = dynamic_cast<common::v1::AttachmentPart*>(&visited)) {
        auto handled = HandleAttachment(ctx, historyID, inlineLimit, wait, *part);
        if (!handled) {
          recorded = handled.error();
        } else if (*handled == Handling::kDrop) {
          recorded = base::Error("could not save an attachment");
        }
        return false;
      }
      return true;
    });
    if (recorded) return std::unexpected(std::move(*recorded));
  }
  return {};
}

}  // namespace zeru
