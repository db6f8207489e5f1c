#include "virir/internal/agents/llms/providers/openai_websocket.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <utility>

#include "base/task_group.h"
#include "base/text.h"
#include "base/timer.h"
#include "base/utf8.h"
#include "virir/internal/agents/llms/providers/openai_responses_wire.h"
#include "virir/internal/entities/queue.h"
#include "virir/internal/networking/websocket_transport.h"

namespace providers {

using nlohmann::json;

namespace {

using namespace openai_wire;

// Frames read ahead of the request's task before the reader waits.
constexpr std::size_t kFrameQueueCapacity = 64;
// The WebSocket's own keep-alive (real time): a ping after half of it without anything
// received, the connection closed after all of it.
constexpr std::chrono::seconds kKeepAliveIdle{120};
// The error of a frame queue closed without a read error: the session was closed.
constexpr std::string_view kClosedConnection = "use of closed network connection";

std::string Canonical(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// "wss://api.example.com/v1/responses" as a dial address; none for an address without a
// scheme or host.
std::optional<networking::WebSocketAddress> ParseEndpoint(std::string_view endpoint) {
  const std::size_t scheme_end = endpoint.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  networking::WebSocketAddress address;
  address.scheme = base::AsciiLower(endpoint.substr(0, scheme_end));
  const std::string_view rest = endpoint.substr(scheme_end + 3);
  const std::size_t path_start = rest.find_first_of("/?#");
  address.host = std::string(rest.substr(0, path_start));
  if (address.host.empty() || address.host.find('@') != std::string::npos) return std::nullopt;
  std::string_view path = path_start == std::string_view::npos ? "" : rest.substr(path_start);
  if (const std::size_t fragment = path.find('#'); fragment != std::string_view::npos) {
    path = path.substr(0, fragment);
  }
  address.path = std::string(path);
  if (address.path.empty() || address.path.front() != '/') address.path.insert(0, "/");
  return address;
}

}  // namespace

// One open connection: the reader task fills `frames`; the request that holds the session
// (busy) is the only writer and the only taker of frames.
class openAIWebSocketSession {
 public:
  struct openAIWebSocketFrame {
    std::string data;
    std::optional<base::Error> error;
  };

  openAIWebSocketSession(std::unique_ptr<networking::WebSocketTransport> connection,
                         base::Clock::TimePoint created)
      : conn(std::move(connection)), createdAt(created) {
    auto closing = base::Context().WithCancel();
    closed_ = std::move(closing.context);
    raise_closed_ = std::move(closing.cancel);
  }

  ~openAIWebSocketSession() { close(); }

  openAIWebSocketSession(const openAIWebSocketSession&) = delete;
  openAIWebSocketSession& operator=(const openAIWebSocketSession&) = delete;

  // Starts the reader task; false when no thread could be started for it.
  bool StartReader() {
    return reader_.TryStart(closed_, [this](const base::Context& ctx) { readFrames(ctx); });
  }

  // Raises the closed signal and closes the network connection, one time only.
  void close() {
    std::call_once(close_once_, [this] {
      raise_closed_();
      (void)conn->CloseNetwork();
    });
  }

  // The next frame's bytes within `idle` of silence: the frame's read error, the context's
  // cause when it ends, kOpenAIStreamIdleTimeout, or the closed-connection error once the
  // queue is closed.
  base::Result<std::string> nextFrame(const base::Context& ctx, base::Clock::Duration idle) {
    const base::Context limited = ctx.WithTimeout(idle);
    std::optional<openAIWebSocketFrame> frame = frames_.Pop(limited);
    if (frame) {
      if (frame->error) return std::unexpected(*frame->error);
      return std::move(frame->data);
    }
    if (auto cause = ctx.Cause()) return std::unexpected(*cause);
    if (limited.Done()) {
      return base::Fail(kOpenAIStreamIdleTimeout, std::string(kOpenAIStreamIdleTimeout.name()));
    }
    return base::Fail(std::string(kClosedConnection));
  }

  // Throws away frames that arrived while the session was parked: true when the queue ends
  // empty, false at a read error or a closed queue.
  bool DrainParkedFrames() {
    while (std::optional<openAIWebSocketFrame> frame = frames_.TryPop()) {
      if (frame->error) return false;
    }
    return !frames_.Closed();
  }

  openAIContinuedRequest continuedRequest(const json& request) const {
    return continuedOpenAIRequest(continuation, request);
  }

  const std::unique_ptr<networking::WebSocketTransport> conn;
  const base::Clock::TimePoint createdAt;
  // Under the pool's lock.
  bool busy = true;
  base::Timer idleTimer;
  std::uint64_t parkings = 0;
  // Touched only by the request that holds the session.
  std::optional<openAIWebSocketContinuation> continuation;

 private:
  // Reads one message after another into the queue (waiting while it is full); stops after
  // delivering a read error, or without delivering once the session is closed.
  void readFrames(const base::Context& ctx) {
    while (true) {
      base::Result<std::string> message = conn->Read(ctx);
      if (ctx.Done()) break;
      const bool failed = !message.has_value();
      openAIWebSocketFrame frame;
      if (failed) {
        frame.error = message.error();
      } else {
        frame.data = std::move(*message);
      }
      if (!frames_.Push(ctx, std::move(frame)) || failed) break;
    }
    frames_.Close();
  }

  entities::Queue<openAIWebSocketFrame> frames_{kFrameQueueCapacity};
  base::Context closed_;
  std::function<void()> raise_closed_;
  std::once_flag close_once_;
  // Last: joined before the members the reader uses go away.
  base::TaskGroup reader_;
};

std::string openAIResponsesWebSocketURL(std::string_view base_url) {
  std::string url(base::TrimSpace(base_url));
  while (url.ends_with('/')) url.pop_back();
  if (base::StartsWithIgnoringAsciiCase(url, "https://")) {
    url = "wss://" + url.substr(8);
  } else if (base::StartsWithIgnoringAsciiCase(url, "http://")) {
    url = "ws://" + url.substr(7);
  }
  return url + std::string(kResponsesPath);
}

std::optional<std::vector<std::string>> canonicalOpenAIItems(const json& items) {
  if (!items.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (const json& item : items) texts.push_back(Canonical(item));
  return texts;
}

std::optional<canonicalOpenAIRequestForm> canonicalOpenAIRequest(const json& request) {
  if (!request.is_object()) return std::nullopt;
  canonicalOpenAIRequestForm form;
  json settings = request;
  settings.erase(kInput);
  settings.erase(kPreviousResponseId);
  form.settings = Canonical(settings);
  const auto input = request.find(kInput);
  if (input != request.end() && !input->is_null()) {
    auto items = canonicalOpenAIItems(*input);
    if (!items) return std::nullopt;
    form.items = std::move(*items);
  }
  return form;
}

std::optional<openAIWebSocketContinuation> newOpenAIWebSocketContinuation(
    const json& request, const json& completed_response) {
  if (!completed_response.is_object()) return std::nullopt;
  const auto id = completed_response.find(kId);
  if (id == completed_response.end() || !id->is_string() ||
      id->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  auto form = canonicalOpenAIRequest(request);
  if (!form) return std::nullopt;
  std::vector<std::string> output;
  const auto listed = completed_response.find(kOutput);
  if (listed != completed_response.end() && !listed->is_null()) {
    auto items = canonicalOpenAIItems(*listed);
    if (!items) return std::nullopt;
    output = std::move(*items);
  }
  openAIWebSocketContinuation continuation;
  continuation.responseID = id->get<std::string>();
  continuation.settings = std::move(form->settings);
  continuation.items = std::move(form->items);
  continuation.items.insert(continuation.items.end(), std::make_move_iterator(output.begin()),
                            std::make_move_iterator(output.end()));
  return continuation;
}

openAIContinuedRequest continuedOpenAIRequest(
    const std::optional<openAIWebSocketContinuation>& continuation, const json& request) {
  openAIContinuedRequest whole{request, false};
  if (!continuation) return whole;
  const auto form = canonicalOpenAIRequest(request);
  if (!form || form->settings != continuation->settings) return whole;
  const std::size_t covered = continuation->items.size();
  if (covered >= form->items.size()) return whole;
  for (std::size_t i = 0; i < covered; ++i) {
    if (continuation->items[i] != form->items[i]) return whole;
  }
  json shortened = request;
  shortened[kPreviousResponseId] = continuation->responseID;
  json rest = json::array();
  const json& input = request.at(kInput);
  for (std::size_t i = covered; i < input.size(); ++i) rest.push_back(input[i]);
  shortened[kInput] = std::move(rest);
  return {std::move(shortened), true};
}

namespace {

base::Result<std::unique_ptr<networking::WebSocketTransport>> dialOpenAIResponsesWebSocket(
    const base::Context& ctx, std::string_view endpoint, const HeaderSet& headers,
    const OpenAIWebSocketPool::Limits& limits) {
  const auto address = ParseEndpoint(endpoint);
  if (!address) {
    return base::Fail("OpenAI Responses WebSocket connection failed: invalid endpoint address");
  }
  networking::WebSocketDialOptions options;
  options.handshake_timeout = limits.handshake;
  options.write_timeout = limits.handshake;
  options.idle_timeout = kKeepAliveIdle;
  options.direct = true;
  options.offer_compression = true;
  for (const auto& [name, values] : headers) {
    for (const std::string& value : values) options.handshake_headers.emplace_back(name, value);
  }
  networking::WebSocketRefusal refusal;
  auto connection = networking::WebSocketTransport::Dial(ctx, *address, options, &refusal);
  if (connection) return connection;
  if (refusal.status != 0) {
    const std::string body = base::ReplaceInvalidUtf8Subsequences(base::TrimSpace(refusal.body));
    return base::Fail(kOpenAIWebSocketRefused, "OpenAI Responses WebSocket failed (HTTP " +
                                                   std::to_string(refusal.status) + "): " + body);
  }
  return std::unexpected(connection.error().Wrap("OpenAI Responses WebSocket connection failed"));
}

// Reads the events of one request from the session's frames, each within the frame silence
// limit.
base::Result<openAIWebSocketResult> readOpenAIResponsesWebSocketEvents(
    const base::Context& ctx, openAIWebSocketSession& session, const DeltaCallback& on_delta,
    base::Clock::Duration idle) {
  return readOpenAIResponseEvents(
      ctx,
      [&]() -> base::Result<std::optional<std::string>> {
        auto frame = session.nextFrame(ctx, idle);
        if (!frame) return std::unexpected(frame.error());
        return std::optional<std::string>(std::move(*frame));
      },
      on_delta);
}

struct ReadOutcome {
  base::Result<openAIWebSocketResult> result;
  bool reusable = false;
};

// Writes the request and reads its answer within the exchange limit; the session is reusable
// only when the reading succeeded before that limit (or the caller's context) ended.
ReadOutcome readOpenAIResponsesWebSocket(const base::Context& ctx, openAIWebSocketSession& session,
                                         const json& request, const DeltaCallback& on_delta,
                                         const OpenAIWebSocketPool::Limits& limits) {
  const base::Context limited = ctx.WithTimeout(limits.exchange);
  if (auto written = session.conn->WriteText(limited, Canonical(request)); !written) {
    return {std::unexpected(written.error()), false};
  }
  ReadOutcome outcome{
      readOpenAIResponsesWebSocketEvents(limited, session, on_delta, limits.idle_frame), false};
  outcome.reusable = outcome.result.has_value() && !limited.Done();
  return outcome;
}

}  // namespace

struct OpenAIWebSocketPool::Impl {
  explicit Impl(Limits pool_limits) : limits(pool_limits) {}

  struct Acquired {
    std::shared_ptr<openAIWebSocketSession> session;
    bool reused = false;
  };

  base::Result<Acquired> acquireOpenAIWebSocket(const base::Context& ctx, std::string_view endpoint,
                                                const HeaderSet& headers) {
    std::shared_ptr<openAIWebSocketSession> stale;
    {
      std::lock_guard lock(wsMu);
      if (ws && !ws->busy) {
        ws->idleTimer.Stop();
        const bool young = ctx.clock().Now() - ws->createdAt < limits.max_age;
        if (young && ws->DrainParkedFrames()) {
          ws->busy = true;
          return Acquired{ws, true};
        }
        stale = std::move(ws);
        ws.reset();
      }
    }
    if (stale) stale->close();

    const base::Clock::TimePoint dialled_at = ctx.clock().Now();
    auto connection = dialOpenAIResponsesWebSocket(ctx, endpoint, headers, limits);
    if (!connection) return std::unexpected(connection.error());
    auto session = std::make_shared<openAIWebSocketSession>(std::move(*connection), dialled_at);
    if (!session->StartReader()) {
      return base::Fail("OpenAI Responses WebSocket connection failed: no thread for its reader");
    }
    std::lock_guard lock(wsMu);
    if (!ws && !wsClosed) ws = session;
    return Acquired{session, false};
  }

  void releaseOpenAIWebSocket(const base::Context& ctx,
                              const std::shared_ptr<openAIWebSocketSession>& session,
                              bool reusable) {
    std::shared_ptr<openAIWebSocketSession> to_close;
    {
      std::lock_guard lock(wsMu);
      if (reusable && ws == session) {
        session->busy = false;
        const std::uint64_t parking = ++session->parkings;
        std::weak_ptr<openAIWebSocketSession> weak = session;
        session->idleTimer =
            base::Timer::Start(timers, base::Context(ctx.shared_clock()), limits.parked,
                               [this, weak, parking] { closeIdle(weak, parking); });
      } else {
        to_close = session;
        if (ws == session) ws.reset();
      }
    }
    if (to_close) to_close->close();
  }

  // The idle closer: closes the parked session unless it was handed out (and perhaps parked
  // again) since this timer was armed.
  void closeIdle(const std::weak_ptr<openAIWebSocketSession>& weak, std::uint64_t parking) {
    std::shared_ptr<openAIWebSocketSession> session = weak.lock();
    if (!session) return;
    {
      std::lock_guard lock(wsMu);
      if (ws != session || session->busy || session->parkings != parking) return;
      ws.reset();
    }
    session->close();
  }

  void Close() {
    std::shared_ptr<openAIWebSocketSession> session;
    {
      std::lock_guard lock(wsMu);
      wsClosed = true;
      if (ws) {
        ws->idleTimer.Stop();
        session = std::move(ws);
        ws.reset();
      }
    }
    if (session) session->close();
  }

  const Limits limits;
  std::mutex wsMu;
  std::shared_ptr<openAIWebSocketSession> ws;
  bool wsClosed = false;
  // Last: the idle closers are joined before the pool's other members go away.
  base::TaskGroup timers;
};

OpenAIWebSocketPool::OpenAIWebSocketPool() : OpenAIWebSocketPool(Limits{}) {}

OpenAIWebSocketPool::OpenAIWebSocketPool(Limits limits) : impl_(std::make_shared<Impl>(limits)) {}

OpenAIWebSocketPool::~OpenAIWebSocketPool() { Close(); }

base::Result<openAIWebSocketResult> OpenAIWebSocketPool::doOpenAIResponsesWebSocket(
    const base::Context& ctx, std::string_view endpoint, std::string_view request,
    const HeaderSet& headers, const DeltaCallback& on_delta) {
  json full;
  try {
    full = json::parse(request);
  } catch (const json::parse_error& error) {
    return base::Fail("decode OpenAI Responses request: invalid JSON at byte " +
                      std::to_string(error.byte));
  }
  if (!full.is_object()) return base::Fail("decode OpenAI Responses request: not an object");
  full[kType] = kResponseCreate;

  constexpr int kTries = 2;
  for (int attempt = 1;; ++attempt) {
    auto acquired = impl_->acquireOpenAIWebSocket(ctx, endpoint, headers);
    if (!acquired) return std::unexpected(acquired.error());
    openAIWebSocketSession& session = *acquired->session;
    const openAIContinuedRequest sent = session.continuedRequest(full);
    ReadOutcome outcome =
        readOpenAIResponsesWebSocket(ctx, session, sent.request, on_delta, impl_->limits);
    session.continuation.reset();
    if (outcome.result) {
      session.continuation =
          newOpenAIWebSocketContinuation(full, outcome.result->completedResponse);
    }
    impl_->releaseOpenAIWebSocket(ctx, acquired->session, outcome.reusable);
    if (outcome.result) return outcome.result;

    const base::Error& error = outcome.result.error();
    const bool retry = attempt < kTries && (acquired->reused || sent.shortened) &&
                       !error.Is(kOpenAIOutputStarted) && !ctx.Done();
    if (!retry) return outcome.result;
    base::WriteOutputLine(
        stdout, "OpenAI WebSocket reuse failed before output; retrying on a new connection: " +
                    error.message());
  }
}

base::Result<void> OpenAIWebSocketPool::Warm(const base::Context& ctx, std::string_view endpoint,
                                             const HeaderSet& headers) {
  {
    std::lock_guard lock(impl_->wsMu);
    if (impl_->wsClosed) return {};
    if (impl_->ws && ctx.clock().Now() - impl_->ws->createdAt < impl_->limits.max_age) return {};
  }
  auto acquired = impl_->acquireOpenAIWebSocket(ctx, endpoint, headers);
  if (!acquired) return std::unexpected(acquired.error());
  impl_->releaseOpenAIWebSocket(ctx, acquired->session, true);
  return {};
}

void OpenAIWebSocketPool::Close() { impl_->Close(); }

}  // namespace providers
