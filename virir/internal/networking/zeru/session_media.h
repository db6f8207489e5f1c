#pragma once

#include <google/protobuf/message.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/task_group.h"
#include "virir/internal/networking/zeru/media_service.h"

namespace common::v1 {
class AttachmentPart;
}  // namespace common::v1

namespace zeru {

// The attachments of sessions stored as media in the background. Each history and content (by
// its SHA-256) gets one upload, whoever asks for it and however often; three workers send the
// bytes, retrying a failed transfer after 2, 10, 30 and 60 seconds while the upload target
// lasts, and delete the record of an upload that finally failed. Before messages are stored on
// the server, Prepare turns large inline attachment bytes into media references.
//
// Every wait, pause, expiry and time-out reads the clock given here. The workers are tasks of
// the session media's own base::TaskGroup: they start with the first upload (one that cannot
// get a thread is started again with a later upload) and end when the session media is
// destroyed: queued uploads then end failed, and transfers and pauses under way are cancelled.
// Safe to use from any thread.
class SessionMedia {
 public:
  static constexpr std::size_t kQueueCapacity = 64;
  static constexpr int kWorkers = 3;
  // The longest single transfer attempt.
  static constexpr std::chrono::seconds kAttemptTimeout{120};
  // How long the delete of a failed upload's record may take.
  static constexpr std::chrono::seconds kDeleteTimeout{30};
  static constexpr std::array<std::chrono::seconds, 4> kRetryDelays = {
      std::chrono::seconds(2), std::chrono::seconds(10), std::chrono::seconds(30),
      std::chrono::seconds(60)};

  // `store` may be null: every Store then fails with "session media is not configured".
  explicit SessionMedia(std::shared_ptr<sessionMediaStore> store,
                        std::shared_ptr<const base::Clock> clock = base::Clock::Real(),
                        std::vector<base::Clock::Duration> retryDelays = {kRetryDelays.begin(),
                                                                          kRetryDelays.end()});
  ~SessionMedia();

  SessionMedia(const SessionMedia&) = delete;
  SessionMedia& operator=(const SessionMedia&) = delete;

  // The media id for `data` under `historyID`: a new upload (purpose session artifact with a
  // history, session upload without), or the one already made for the same history and bytes.
  // Returns once the item is created; the bytes follow in the background. Blocks while
  // kQueueCapacity uploads are waiting for a worker. A failed creation is returned to its
  // caller; callers waiting on it try again themselves.
  base::Result<std::string> Store(const base::Context& ctx, std::string_view historyID,
                                  std::string_view filename, std::string_view mimeType,
                                  MediaBytes data);

  // The final error of the upload of `mediaID`, none once it succeeded or when the id is not
  // one of this session media's; the context's error when it ends first.
  base::Result<void> Wait(const base::Context& ctx, std::string_view mediaID);

  // Stores every inline attachment of `messages` (whatever its size) and rewrites it in place
  // into a media reference with its sniffed content type; one that cannot be stored stays
  // inline ("[media] keeping a %s of %d bytes inline: %v"). Null messages are skipped.
  void StoreInline(const base::Context& ctx, std::string_view historyID,
                   std::span<google::protobuf::Message* const> messages);

  // Rewrites `messages` in place for storing on the server: inline attachments of at least
  // `inlineLimit` bytes (and smaller ones already stored for the history) become media
  // references; attachments whose upload failed (or, with `wait`, fails) are dropped: a content
  // part becomes the text "[image not saved]" or "[file not saved]", a bare attachment part
  // fails Prepare with "could not save an attachment". Stops at the first message that records
  // an error and returns it.
  base::Result<void> Prepare(const base::Context& ctx, std::string_view historyID,
                             std::int64_t inlineLimit, bool wait,
                             std::span<google::protobuf::Message* const> messages);

 private:
  struct sessionMediaKey {
    std::string historyID;
    std::string digest;  // the SHA-256 of the content
    auto operator<=>(const sessionMediaKey&) const = default;
  };
  struct sessionUpload;
  enum class Handling { kKeep, kDrop };

  void StartWorkers();
  // False when the session media is shutting down.
  bool Enqueue(const std::shared_ptr<sessionUpload>& upload);
  std::shared_ptr<sessionUpload> Dequeue();
  // A worker: sends queued uploads under `ctx` until the session media shuts down.
  void Work(const base::Context& ctx);
  base::Result<void> Attempts(const base::Context& ctx, const MediaUpload& upload);
  void Finish(const std::shared_ptr<sessionUpload>& upload, std::optional<base::Error> error);

  bool Failed(std::string_view mediaID);
  std::optional<std::string> Stored(std::string_view historyID, std::string_view bytes);
  base::Result<Handling> HandleAttachment(const base::Context& ctx, std::string_view historyID,
                                          std::int64_t inlineLimit, bool wait,
                                          common::v1::AttachmentPart& attachment);

  const std::shared_ptr<sessionMediaStore> store_;
  const std::shared_ptr<const base::Clock> clock_;
  const std::vector<base::Clock::Duration> retry_delays_;

  std::mutex mu_;  // guards uploads_ and by_id_
  std::map<sessionMediaKey, std::shared_ptr<sessionUpload>> uploads_;
  std::map<std::string, std::shared_ptr<sessionUpload>, std::less<>> by_id_;

  std::mutex queue_mu_;  // guards queue_, closed_ and started_workers_
  std::condition_variable queue_changed_;
  std::deque<std::shared_ptr<sessionUpload>> queue_;
  bool closed_ = false;
  int started_workers_ = 0;

  // The workers, on this session media's clock; cancelled on destruction, which cancels the
  // transfers, pauses and deletes that run under their contexts.
  base::TaskGroup workers_;
};

}  // namespace zeru
