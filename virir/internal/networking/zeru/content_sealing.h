#pragma once

#include <google/protobuf/repeated_ptr_field.h>
#include <grpcpp/channel.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "histories/v1/histories_api.pb.h"
#include "pubsub/v1/coding_thread_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/sealing/keyring.h"
#include "schemas/services/client.h"
#include "users/v1/content_encryption.pb.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace zeru {

// The account's content keys for sealing and opening; shared read-only by every task.
using SharedKeyring = std::shared_ptr<const rules::sealing::Keyring>;

// The keyring of the keys the desktop app handed over. Fails with "invalid content key at
// epoch %d", "two content keys at epoch %d" or "keyring holds no content key".
base::Result<rules::sealing::Keyring> NewKeyring(const users::v1::ContentKeyring& keyring);

// Whether a history's content travels sealed, the account's content keys, and where the
// agent's content leaves or enters the process sealed: saved histories and coding threads,
// their items and events read back, and live-channel messages. One per process, shared by every
// task.
//
// Decisions are cached: a history's for the life of the process (until a refused first save
// forgets it), the account's (the empty history id) for 30 seconds, inclusive
// (rules::sealing::kAccountAnswerLifetime). The keyring is asked for once and kept; a refusal is
// repeated to every caller for 10 seconds without asking again.
class ContentSealing {
 public:
  // Gives the bytes of a serialized users.v1.ContentKeyring: the credential channel's request
  // to the desktop app.
  using KeyringSource = std::function<base::Result<std::string>(const base::Context&)>;
  // Takes one whole warning line, final line feed included, made safe by
  // base::PrintableOutputLine (the warnings quote peers and servers).
  using WarningSink = std::function<void(std::string_view line)>;

  static constexpr std::chrono::seconds kRefusalLifetime{10};

  // `clock` times the two cache rules; `warn` receives the two one-time warnings of OpenLive
  // (standard error when not given).
  ContentSealing(std::shared_ptr<grpc::ChannelInterface> channel,
                 std::shared_ptr<AccessToken> token, KeyringSource request_keyring,
                 std::shared_ptr<const base::Clock> clock = base::Clock::Real(),
                 WarningSink warn = nullptr);

  ContentSealing(const ContentSealing&) = delete;
  ContentSealing& operator=(const ContentSealing&) = delete;

  // The account's keyring, asking the desktop app the first time. Concurrent first callers
  // share one request. Fails with "this session's content is encrypted, and this Mac has no
  // content key for it; unlock content encryption in Direri settings: %w" (remembered for 10
  // seconds) or "read the content keys: %w" (asked again on the next call).
  base::Result<SharedKeyring> keys(const base::Context& ctx);

  // The keyring when content of `history_id` must be sealed, null when it must not. An empty
  // id stands for the account. `first_save`: the history does not exist on the server yet.
  base::Result<SharedKeyring> keysFor(const base::Context& ctx, const std::string& history_id,
                                      bool first_save);

  // The server's answer whether content of `history_id` must be sealed: the stored history's
  // flag, else (first save, empty id or no such history) the account's setting. Fails with
  // "failed to read whether history %s is sealed: %w" or "failed to read the account's content
  // encryption: %w", keeping the call's status.
  base::Result<bool> seals(const base::Context& ctx, const std::string& history_id,
                           bool first_save);

  // Whether the session of `history_id` (the account for an empty id) is sealed.
  base::Result<bool> Sealed(const base::Context& ctx, const std::string& history_id);

  // Forgets the cached decision of `history_id` when its first save failed with
  // FAILED_PRECONDITION, so that the next save asks the server again.
  void refused(const std::string& history_id, bool first_save, const base::Error& error);

  // The keyring for opening whatever arrives sealed, whether or not the session seals.
  base::Result<SharedKeyring> openingKeys(const base::Context& ctx);

  // The items with every sealed one opened ("open history item %s: %w").
  base::Result<google::protobuf::RepeatedPtrField<pubsub::v1::SessionHistoryItem>> openItems(
      const base::Context& ctx, std::string_view history_id,
      const google::protobuf::RepeatedPtrField<pubsub::v1::SessionHistoryItem>& items);
  base::Result<std::vector<pubsub::v1::SessionHistoryItem>> openItems(
      const base::Context& ctx, std::string_view history_id,
      const std::vector<pubsub::v1::SessionHistoryItem>& items);

  // The event opened when it is sealed, else unchanged ("open coding event %d: %w", the event's
  // sequence).
  base::Result<pubsub::v1::CodingThreadEvent> openEvent(const base::Context& ctx,
                                                        const pubsub::v1::CodingThreadEvent& event);

  // The token socket's open and seal calls: get the opening keys and hand them to `apply`
  // (threadcontent::Opened with the call's kind, history id and values, or threadcontent::Sealed
  // with its event bytes), whose result is the call's reply. Both always use the keyring,
  // whether or not the session seals.
  template <typename Apply>
  auto Open(const base::Context& ctx, Apply&& apply)
      -> std::invoke_result_t<Apply, const rules::sealing::Keyring&> {
    return WithOpeningKeys(ctx, std::forward<Apply>(apply));
  }
  template <typename Apply>
  auto Seal(const base::Context& ctx, Apply&& apply)
      -> std::invoke_result_t<Apply, const rules::sealing::Keyring&> {
    return WithOpeningKeys(ctx, std::forward<Apply>(apply));
  }

  // The event as this agent publishes it: sealed when its session (`history_id`, or the
  // account while the server does not know the history) seals and the intent does not always
  // travel in clear; else unchanged.
  base::Result<pubsub::v1::ChannelEvent> SealLive(const base::Context& ctx,
                                                  const std::string& history_id,
                                                  const pubsub::v1::ChannelEvent& event);

  // The event to deliver, its intent opened when it came sealed, or nothing to drop it: a
  // sealed message that does not open, or an unsealed one (other than the intents that always
  // travel in clear) reaching a sealed session or one whose sealing cannot be found out. The
  // sender id a message claims exempts it from neither rule, so `own_channel_user_id` grants
  // nothing: the agent's own echoes open with the keyring it sealed them with, and its own
  // clear messages pass only where clear messages may. The first drop of each kind writes a
  // warning line.
  std::optional<pubsub::v1::ChannelEvent> OpenLive(const base::Context& ctx,
                                                   const std::string& history_id,
                                                   std::string_view own_channel_user_id,
                                                   const pubsub::v1::ChannelEvent& event);

 private:
  template <typename Apply>
  auto WithOpeningKeys(const base::Context& ctx, Apply&& apply)
      -> std::invoke_result_t<Apply, const rules::sealing::Keyring&> {
    auto keyring = openingKeys(ctx);
    if (!keyring) return std::unexpected(keyring.error());
    return std::forward<Apply>(apply)(**keyring);
  }

  // The cached decision of `history_id`, or nothing when it must be asked.
  std::optional<bool> CachedDecision(const std::string& history_id);
  base::Result<bool> Decide(const base::Context& ctx, const std::string& history_id,
                            bool first_save);
  void WarnOnce(std::once_flag& guard, const std::string& line);

  services::Client users_;
  services::Client histories_;
  std::shared_ptr<AccessToken> token_;
  KeyringSource request_keyring_;
  std::shared_ptr<const base::Clock> clock_;
  WarningSink warn_;

  // The keyring and its last refusal. Held only while reading or writing them; one request at
  // a time is marked by `keyring_asking_`, which later callers wait out.
  std::mutex keyring_mutex_;
  std::condition_variable keyring_cv_;
  bool keyring_asking_ = false;
  SharedKeyring keyring_;
  std::optional<base::Error> keyring_refused_;
  base::Clock::TimePoint keyring_asked_{};

  // The sealing decisions by history id ("" is the account).
  std::mutex decisions_mutex_;
  std::map<std::string, bool, std::less<>> sealed_;
  base::Clock::TimePoint account_asked_{};

  std::once_flag live_stayed_sealed_;
  std::once_flag live_refused_;
};

// The same operations for a process that may have been built without content sealing (null):
// no keyring and no error, not sealed, nothing to forget, "this session's content is encrypted,
// and this process has no content key for it", events published and delivered unchanged.
base::Result<SharedKeyring> keysFor(ContentSealing* sealing, const base::Context& ctx,
                                    const std::string& history_id, bool first_save);
base::Result<bool> Sealed(ContentSealing* sealing, const base::Context& ctx,
                          const std::string& history_id);
void refused(ContentSealing* sealing, const std::string& history_id, bool first_save,
             const base::Error& error);
base::Result<SharedKeyring> openingKeys(ContentSealing* sealing, const base::Context& ctx);
base::Result<pubsub::v1::ChannelEvent> SealLive(ContentSealing* sealing, const base::Context& ctx,
                                                const std::string& history_id,
                                                const pubsub::v1::ChannelEvent& event);
std::optional<pubsub::v1::ChannelEvent> OpenLive(ContentSealing* sealing, const base::Context& ctx,
                                                 const std::string& history_id,
                                                 std::string_view own_channel_user_id,
                                                 const pubsub::v1::ChannelEvent& event);

// A sealed copy of a coding thread's save: its labels, items and coding events sealed, the
// summary (the metadata's title, else the first non-blank user message) sealed, and `sealed`
// set. The request itself is never changed. Fails with "seal the coding session's labels: %w",
// "seal history item %s: %w", "seal coding event %d: %w" or "seal the history's summary: %w".
base::Result<histories::v1::UpsertHistoryRequest> sealCodingSave(
    const rules::sealing::Keyring& keyring, const histories::v1::UpsertHistoryRequest& request);

// The first non-blank answer the user typed (the feedback of a user-input item), trimmed; empty
// when there is none.
std::string firstUserInput(
    const google::protobuf::RepeatedPtrField<pubsub::v1::SessionHistoryItem>& items);
std::string firstUserInput(const std::vector<pubsub::v1::SessionHistoryItem>& items);

}  // namespace zeru
