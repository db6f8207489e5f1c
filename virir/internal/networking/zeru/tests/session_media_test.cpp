#include "virir/internal/networking/zeru/session_media.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/v1/content_types.pb.h"
#include "media/v1/media_api.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "testkit/fake_api_server.h"
#include "testkit/fake_http_server.h"

namespace zeru {
namespace {

using namespace std::chrono_literals;
using common::v1::AttachmentPart;
using common::v1::MultimodalContent;
using google::protobuf::Message;

constexpr std::string_view kCreate = "/media.v1.MediaAPI/CreateMediaUpload";
constexpr std::string_view kDelete = "/media.v1.MediaAPI/DeleteMedia";
constexpr std::int64_t kInlineLimit = 32'768;

const std::string kPng = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);

// An image of `size` bytes that starts like a PNG; `seed` makes its content its own.
std::string Image(std::size_t size, char seed = 'a') {
  std::string bytes = kPng;
  bytes.resize(size, seed);
  return bytes.substr(0, size);
}

AttachmentPart* AddInline(MultimodalContent& content, std::string bytes,
                          common::v1::ContentKind kind = common::v1::CONTENT_KIND_IMAGE,
                          std::string inline_type = "image/png") {
  AttachmentPart* part = content.add_parts()->mutable_attachment();
  part->set_kind(kind);
  part->mutable_inline_data()->set_data(std::move(bytes));
  part->mutable_inline_data()->set_mime_type(std::move(inline_type));
  return part;
}

template <typename... M>
std::vector<Message*> Messages(M&... messages) {
  return {&messages...};
}

// Waits (in real time, bounded) until `ready` holds; for conditions that other threads bring
// about.
template <typename F>
bool Eventually(F ready) {
  for (int i = 0; i < 2000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return ready();
}

// The media client as session media uses it, noting on the session's clock when each transfer
// attempt starts.
class RecordingStore : public sessionMediaStore {
 public:
  RecordingStore(std::shared_ptr<MediaService> service, std::shared_ptr<const base::Clock> clock)
      : service_(std::move(service)), clock_(std::move(clock)) {}

  base::Result<MediaUpload> CreateUpload(const base::Context& ctx, std::string_view filename,
                                         std::string_view mimeType, MediaBytes data,
                                         media::v1::MediaPurpose purpose,
                                         std::string_view historyID) override {
    return service_->CreateUpload(ctx, filename, mimeType, std::move(data), purpose, historyID);
  }
  base::Result<void> DeleteMedia(const base::Context& ctx, std::string_view mediaID) override {
    return service_->DeleteMedia(ctx, mediaID);
  }
  base::Result<void> PutUpload(const base::Context& ctx, const MediaUpload& upload) override {
    {
      std::lock_guard lock(mutex_);
      attempts_.push_back(clock_->Now());
    }
    return service_->PutUpload(ctx, upload);
  }

  std::vector<base::Clock::TimePoint> Attempts() {
    std::lock_guard lock(mutex_);
    return attempts_;
  }

 private:
  std::shared_ptr<MediaService> service_;
  std::shared_ptr<const base::Clock> clock_;
  std::mutex mutex_;
  std::vector<base::Clock::TimePoint> attempts_;
};

class SessionMediaTest : public ::testing::Test {
 protected:
  SessionMediaTest() { api_.Handle(kCreate, CreateHandler()); }

  // Each creation hands out the next id ("m1", "m2", ...) with an upload target on the HTTP
  // fake (or at `upload_base_ + id`) that answers `upload_status_`.
  testkit::FakeApiServer::Handler CreateHandler() {
    return [this](const Message&, Message& out) {
      const std::string id = "m" + std::to_string(++created_);
      if (const auto delay = create_delay_.load(); delay > 0ms) std::this_thread::sleep_for(delay);
      auto& reply = static_cast<media::v1::CreateMediaUploadResponse&>(out);
      reply.mutable_media()->set_media_id(id);
      if (upload_base_.empty()) {
        http_.ExpectUpload("/upload/" + id, "PUT", {}, upload_status_);
        reply.mutable_upload_target()->set_upload_url(http_.Url("/upload/" + id));
      } else {
        reply.mutable_upload_target()->set_upload_url(upload_base_ + id);
      }
      return grpc::Status::OK;
    };
  }

  const media::v1::CreateMediaUploadRequest& CreateRequest(std::size_t i) {
    calls_ = api_.CallsTo(kCreate);
    EXPECT_GT(calls_.size(), i);
    return static_cast<const media::v1::CreateMediaUploadRequest&>(*calls_.at(i).request);
  }

  std::atomic<int> created_{0};
  std::atomic<unsigned> upload_status_{200};
  std::atomic<std::chrono::milliseconds> create_delay_{0ms};
  std::string upload_base_;
  std::vector<testkit::RecordedCall> calls_;

  testkit::FakeApiServer api_;
  testkit::FakeHttpServer http_;
  // A hundred times faster: an attempt still has 1.2 real seconds, which a loopback transfer
  // needs even on a loaded machine, and the 30-second delete 300 milliseconds.
  std::shared_ptr<const base::Clock> clock_ = std::make_shared<base::ScaledClock>(100.0);
  base::Context ctx_{clock_};
  std::shared_ptr<MediaService> service_ = std::make_shared<MediaService>(
      api_.Connect(), std::make_shared<AccessToken>(std::string(testkit::FakeApiServer::kToken)),
      std::make_shared<mediaByteCache>(1 << 20),
      MediaService::Options{.urlPolicy = rules::media::UrlPolicy::kAllowPlainHttp});
  std::unique_ptr<SessionMedia> media_ = std::make_unique<SessionMedia>(service_, clock_);
};

TEST_F(SessionMediaTest, StoreCreatesOnceAndSendsInTheBackground) {
  auto id = media_->Store(ctx_, "h1", "a.png", "image/png", ShareBytes("picture"));
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(*id, "m1");
  ASSERT_TRUE(media_->Wait(ctx_, "m1"));
  ASSERT_EQ(http_.Requests().size(), 1u);
  EXPECT_EQ(http_.Requests()[0].body, "picture");
  EXPECT_EQ(http_.Requests()[0].status, 200u);
  EXPECT_EQ(CreateRequest(0).purpose(), media::v1::MEDIA_PURPOSE_SESSION_ARTIFACT);
  EXPECT_EQ(CreateRequest(0).history_id(), "h1");

  // The same bytes for the same history: the same item, without a call.
  id = media_->Store(ctx_, "h1", "b.png", "image/png", ShareBytes("picture"));
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, "m1");
  EXPECT_EQ(api_.CallsTo(kCreate).size(), 1u);

  // Without a history: a session upload of its own.
  id = media_->Store(ctx_, "", "a.png", "image/png", ShareBytes("picture"));
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, "m2");
  EXPECT_EQ(CreateRequest(1).purpose(), media::v1::MEDIA_PURPOSE_SESSION_UPLOAD);

  // Ids this session media never made need no waiting.
  EXPECT_TRUE(media_->Wait(ctx_, "elsewhere"));

  SessionMedia unconfigured(nullptr, clock_);
  id = unconfigured.Store(ctx_, "h1", "a.png", "image/png", ShareBytes("picture"));
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message(), "session media is not configured");
}

TEST_F(SessionMediaTest, ConcurrentStoresOfTheSameContentShareOneCreation) {
  create_delay_ = 100ms;
  std::string first, second;
  std::thread a([&] { first = media_->Store(ctx_, "h1", "a", "", ShareBytes("same")).value(); });
  std::thread b([&] { second = media_->Store(ctx_, "h1", "b", "", ShareBytes("same")).value(); });
  a.join();
  b.join();
  EXPECT_EQ(first, "m1");
  EXPECT_EQ(second, "m1");
  EXPECT_EQ(api_.CallsTo(kCreate).size(), 1u);

  // Another history is another item.
  auto other = media_->Store(ctx_, "h2", "a", "", ShareBytes("same"));
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, "m2");
  EXPECT_EQ(api_.CallsTo(kCreate).size(), 2u);
}

TEST_F(SessionMediaTest, AFailedCreationLetsTheNextStoreTryAgain) {
  api_.Reset(kCreate);
  api_.Fail(kCreate, grpc::StatusCode::INTERNAL, "boom");
  api_.Handle(kCreate, CreateHandler());
  auto id = media_->Store(ctx_, "h1", "a.png", "image/png", ShareBytes("bytes"));
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message(),
            "CreateMediaUpload(a.png): rpc error: code = Internal desc = boom");
  id = media_->Store(ctx_, "h1", "a.png", "image/png", ShareBytes("bytes"));
  ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(*id, "m1");

  // A caller waiting on a creation that fails makes its own attempt.
  api_.Reset(kCreate);
  std::atomic<int> calls = 0;
  auto succeed = CreateHandler();
  api_.Handle(kCreate, [&](const Message& in, Message& out) {
    if (++calls == 1) {
      std::this_thread::sleep_for(100ms);
      return grpc::Status(grpc::StatusCode::UNAVAILABLE, "busy");
    }
    return succeed(in, out);
  });
  base::Result<std::string> creator = base::Fail("not run");
  std::thread first([&] { creator = media_->Store(ctx_, "h1", "", "", ShareBytes("fresh")); });
  ASSERT_TRUE(Eventually([&] { return calls.load() == 1; }));
  auto waiter = media_->Store(ctx_, "h1", "", "", ShareBytes("fresh"));
  first.join();
  ASSERT_FALSE(creator);
  ASSERT_TRUE(waiter) << waiter.error().message();
  EXPECT_EQ(*waiter, "m2");
}

TEST_F(SessionMediaTest, AFailingUploadIsRetriedOnScheduleThenDeleted) {
  upload_status_ = 500;
  auto store = std::make_shared<RecordingStore>(service_, clock_);
  media_ = std::make_unique<SessionMedia>(store, clock_);

  ::testing::internal::CaptureStderr();
  auto id = media_->Store(ctx_, "h1", "a.png", "image/png", ShareBytes("doomed"));
  ASSERT_TRUE(id) << id.error().message();
  auto waited = media_->Wait(ctx_, *id);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().message(), "upload media m1: HTTP 500");

  // Five attempts, 2, 10, 30 and 60 seconds apart (on the session's clock).
  const auto attempts = store->Attempts();
  ASSERT_EQ(attempts.size(), 5u);
  const std::chrono::seconds delays[] = {2s, 10s, 30s, 60s};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_GE(attempts[i + 1] - attempts[i], delays[i]);
  EXPECT_EQ(http_.Requests().size(), 5u);

  ASSERT_EQ(api_.CallsTo(kDelete).size(), 1u);
  EXPECT_EQ(static_cast<const media::v1::DeleteMediaRequest&>(*api_.CallsTo(kDelete)[0].request)
                .media_id(),
            "m1");
  EXPECT_NE(log.find("[media] could not upload m1: upload media m1: HTTP 500\n"), std::string::npos)
      << log;

  // Prepare drops the failed item: with waiting, and without (it is known to have failed).
  for (bool wait : {true, false}) {
    MultimodalContent content;
    AttachmentPart* image = content.add_parts()->mutable_attachment();
    image->set_kind(common::v1::CONTENT_KIND_IMAGE);
    image->set_media_id("m1");
    AttachmentPart* file = content.add_parts()->mutable_attachment();
    file->set_kind(common::v1::CONTENT_KIND_FILE);
    file->set_media_id("m1");
    content.add_parts()->mutable_attachment()->set_media_id("elsewhere");
    ASSERT_TRUE(media_->Prepare(ctx_, "h1", kInlineLimit, wait, Messages(content)));
    EXPECT_EQ(content.parts(0).text(), "[image not saved]");
    EXPECT_EQ(content.parts(1).text(), "[file not saved]");
    EXPECT_EQ(content.parts(2).attachment().media_id(), "elsewhere");
  }

  // The same bytes stored again make a new upload.
  upload_status_ = 200;
  id = media_->Store(ctx_, "h1", "a.png", "image/png", ShareBytes("doomed"));
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, "m2");
  EXPECT_TRUE(media_->Wait(ctx_, "m2"));
}

TEST_F(SessionMediaTest, NoAttemptOutlivesTheUploadTarget) {
  // A pause that would end after the target expires (15 minutes) is not taken.
  upload_status_ = 500;
  media_ = std::make_unique<SessionMedia>(service_, clock_,
                                          std::vector<base::Clock::Duration>{2s, 20min, 1s});
  ::testing::internal::CaptureStderr();
  auto id = media_->Store(ctx_, "h1", "a.png", "image/png", ShareBytes("late"));
  ASSERT_TRUE(id);
  EXPECT_FALSE(media_->Wait(ctx_, *id));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(http_.Requests().size(), 2u);
}

TEST_F(SessionMediaTest, DestroyingStopsWorkersMidRetry) {
  upload_status_ = 500;
  media_ = std::make_unique<SessionMedia>(service_, base::Clock::Real());
  ASSERT_TRUE(media_->Store(base::Context(), "h1", "a.png", "image/png", ShareBytes("x")));
  ASSERT_TRUE(Eventually([&] { return http_.Requests().size() == 1; }));
  media_.reset();  // the worker sleeps 2 real seconds before its next attempt: cut short
  EXPECT_EQ(http_.Requests().size(), 1u);
  EXPECT_TRUE(api_.CallsTo(kDelete).empty());
}

// A loopback HTTP server that holds every request until it is opened, then answers 200.
class GatedServer {
 public:
  GatedServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(listener_, 128);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~GatedServer() {
    Open();
    ::shutdown(listener_, SHUT_RDWR);
    acceptor_.join();
    for (std::thread& t : sessions_) t.join();
    ::close(listener_);
  }

  std::string Url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
  }
  int Accepted() const { return accepted_; }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }

 private:
  void Accept() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      ++accepted_;
      sessions_.emplace_back([this, fd] { Answer(fd); });
    }
  }
  void Answer(int fd) {
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [this] { return open_; });
    }
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    constexpr std::string_view kAnswer =
        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    (void)!::send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    while (::read(fd, buffer, sizeof(buffer)) > 0) {
    }
    ::close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
  std::thread acceptor_;
  std::vector<std::thread> sessions_;
};

TEST_F(SessionMediaTest, StoreWaitsWhileTheQueueIsFull) {
  GatedServer gated;
  upload_base_ = gated.Url("/upload/");
  const base::Context ctx;  // real time: the held transfers must not time out meanwhile
  media_ = std::make_unique<SessionMedia>(service_, base::Clock::Real());
  auto bytes = [](int i) { return ShareBytes("item " + std::to_string(i)); };

  // Three uploads in the workers' hands, then 64 waiting for them.
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(media_->Store(ctx, "h1", "", "", bytes(i)).value());
  ASSERT_TRUE(Eventually([&] { return gated.Accepted() == 3; }));
  for (int i = 3; i < 3 + 64; ++i) {
    ids.push_back(media_->Store(ctx, "h1", "", "", bytes(i)).value());
  }

  std::atomic<bool> returned = false;
  std::thread blocked([&] {
    ids.push_back(media_->Store(ctx, "h1", "", "", bytes(67)).value());
    returned = true;
  });
  ASSERT_TRUE(Eventually([&] { return api_.CallsTo(kCreate).size() == 68; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(returned);

  gated.Open();
  blocked.join();
  EXPECT_TRUE(returned);
  ASSERT_EQ(ids.size(), 68u);
  for (const std::string& id : ids) EXPECT_TRUE(media_->Wait(ctx, id)) << id;
  EXPECT_EQ(gated.Accepted(), 68);
}

// Media kept in memory, for a process that can run no servers.
class MemoryStore : public sessionMediaStore {
 public:
  base::Result<MediaUpload> CreateUpload(const base::Context&, std::string_view,
                                         std::string_view mimeType, MediaBytes data,
                                         media::v1::MediaPurpose, std::string_view) override {
    return MediaUpload("m" + std::to_string(++created_), std::string(mimeType), std::move(data),
                       media::v1::UploadTarget(), rules::media::UrlPolicy::kHttpsOnly, {});
  }
  base::Result<void> DeleteMedia(const base::Context&, std::string_view) override { return {}; }
  base::Result<void> PutUpload(const base::Context&, const MediaUpload&) override { return {}; }

 private:
  std::atomic<int> created_ = 0;
};

// In a child process run as a user allowed no more processes, no worker can be started: Store
// still returns (no worker runs on its thread) and the upload waits in the queue; once threads
// can be had again, the next Store starts the workers, which send both uploads.
TEST(SessionMediaWithoutThreadsTest, WorkersThatGetNoThreadStartWithALaterUpload) {
  if (::geteuid() != 0) GTEST_SKIP() << "switching to a user with no processes left needs root";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The hard limit stays, so that the soft one can be raised again.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(10);
    const rlim_t usual = limit.rlim_cur;
    limit.rlim_cur = 0;
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
        ::setrlimit(RLIMIT_NPROC, &limit) != 0) {
      ::_exit(10);
    }
    // 100 times real time: the upload target's 15 minutes last 9 seconds.
    const base::Context ctx(std::make_shared<base::ScaledClock>(100.0));
    SessionMedia media(std::make_shared<MemoryStore>(), ctx.shared_clock());
    auto first = media.Store(ctx, "h1", "a.png", "image/png", ShareBytes("first"));
    if (!first) ::_exit(11);
    auto waited = media.Wait(ctx.WithTimeout(1s), *first);  // 10 ms: nobody sends it
    if (waited || !waited.error().Is(base::kDeadlineExceeded)) ::_exit(12);

    limit.rlim_cur = usual;
    if (::setrlimit(RLIMIT_NPROC, &limit) != 0) ::_exit(10);
    auto second = media.Store(ctx, "h1", "b.png", "image/png", ShareBytes("second"));
    if (!second) ::_exit(13);
    if (!media.Wait(ctx.WithTimeout(30s), *first) || !media.Wait(ctx.WithTimeout(30s), *second)) {
      ::_exit(14);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no unprivileged user, 11-14: see the child's checks";
}

TEST_F(SessionMediaTest, PrepareMovesLargeInlineBytesToMedia) {
  MultimodalContent content;
  AddInline(content, Image(kInlineLimit - 1, 'a'));
  AddInline(content, Image(kInlineLimit, 'b'));
  content.add_parts()->set_text("words");
  ASSERT_TRUE(media_->Prepare(ctx_, "h1", kInlineLimit, true, Messages(content)));

  EXPECT_EQ(content.parts(0).attachment().inline_data().data().size(), 32'767u);
  const AttachmentPart& moved = content.parts(1).attachment();
  EXPECT_EQ(moved.media_id(), "m1");
  EXPECT_EQ(moved.size_bytes(), 32'768);
  EXPECT_EQ(moved.mime_type(), "");  // the part's own type is left as it was
  EXPECT_EQ(content.parts(2).text(), "words");
  ASSERT_EQ(api_.CallsTo(kCreate).size(), 1u);
  EXPECT_EQ(CreateRequest(0).filename(), "session-media.png");
  EXPECT_EQ(CreateRequest(0).mime_type(), "image/png");
  EXPECT_EQ(http_.Requests().size(), 1u);  // waited for

  // A small image already stored for the history becomes a reference; for another history it
  // stays inline.
  const std::string small = Image(100, 'c');
  ASSERT_TRUE(media_->Store(ctx_, "h1", "c.png", "image/png", ShareBytes(small)));
  MultimodalContent same, other;
  AddInline(same, small)->set_size_bytes(7);
  AddInline(other, small);
  ASSERT_TRUE(media_->Prepare(ctx_, "h1", kInlineLimit, false, Messages(same)));
  ASSERT_TRUE(media_->Prepare(ctx_, "h2", kInlineLimit, false, Messages(other)));
  EXPECT_EQ(same.parts(0).attachment().media_id(), "m2");
  EXPECT_EQ(same.parts(0).attachment().size_bytes(), 7);
  EXPECT_EQ(other.parts(0).attachment().inline_data().data(), small);
  EXPECT_EQ(api_.CallsTo(kCreate).size(), 2u);
}

TEST_F(SessionMediaTest, PrepareFailsOnABareAttachmentItCannotSave) {
  api_.Reset(kCreate);
  api_.Fail(kCreate, grpc::StatusCode::INTERNAL, "boom");
  pubsub::v1::VoiceResponseGenerationResultIntent voice;
  voice.mutable_audio()->mutable_inline_data()->set_data(std::string(40'000, 'v'));
  MultimodalContent later, dropped;
  AddInline(later, Image(kInlineLimit, 'l'));
  AddInline(dropped, Image(kInlineLimit, 'd'));

  ::testing::internal::CaptureStderr();
  auto prepared = media_->Prepare(ctx_, "h1", kInlineLimit, true, Messages(voice, later));
  auto in_content = media_->Prepare(ctx_, "h1", kInlineLimit, true, Messages(dropped));
  const std::string log = ::testing::internal::GetCapturedStderr();

  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().message(), "could not save an attachment");
  EXPECT_EQ(voice.audio().inline_data().data().size(), 40'000u);
  EXPECT_TRUE(later.parts(0).attachment().has_inline_data());  // never reached
  EXPECT_NE(log.find("[media] could not store an attachment of 40000 bytes: CreateMediaUpload("
                     "session-media): rpc error: code = Internal desc = boom\n"),
            std::string::npos)
      << log;

  // Inside a content part the attachment gives way to its placeholder instead.
  ASSERT_TRUE(in_content);
  EXPECT_EQ(dropped.parts(0).text(), "[image not saved]");
  EXPECT_EQ(api_.CallsTo(kCreate).size(), 2u);
}

TEST_F(SessionMediaTest, StoreInlineStoresEveryInlineAttachment) {
  MultimodalContent content;
  content.add_parts()->set_text("look");
  AddInline(content, Image(10, 'p'), common::v1::CONTENT_KIND_IMAGE, "");
  AddInline(content, "");
  content.add_parts()->mutable_attachment()->set_media_id("x");
  media_->StoreInline(ctx_, "h1", Messages(content));

  const AttachmentPart& stored = content.parts(1).attachment();
  EXPECT_EQ(stored.media_id(), "m1");
  EXPECT_EQ(stored.mime_type(), "image/png");  // sniffed
  EXPECT_EQ(stored.size_bytes(), 10);
  EXPECT_EQ(CreateRequest(0).filename(), "session-media.png");
  EXPECT_EQ(CreateRequest(0).mime_type(), "image/png");
  EXPECT_EQ(CreateRequest(0).history_id(), "h1");
  EXPECT_TRUE(content.parts(2).attachment().has_inline_data());
  EXPECT_EQ(content.parts(3).attachment().media_id(), "x");
  EXPECT_EQ(api_.CallsTo(kCreate).size(), 1u);

  // One that cannot be stored stays inline.
  api_.Reset(kCreate);
  api_.Fail(kCreate, grpc::StatusCode::INTERNAL, "boom");
  MultimodalContent failing;
  AddInline(failing, "plain text", common::v1::CONTENT_KIND_FILE, "");
  ::testing::internal::CaptureStderr();
  media_->StoreInline(ctx_, "h1", Messages(failing));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(failing.parts(0).attachment().inline_data().data(), "plain text");
  EXPECT_NE(log.find("[media] keeping a text/plain of 10 bytes inline: CreateMediaUpload("
                     "session-media.txt): rpc error: code = Internal desc = boom\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace zeru
