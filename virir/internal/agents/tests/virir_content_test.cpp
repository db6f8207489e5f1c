// Which content kinds a step accepts, and how user content is prepared for a model, on an agent
// whose catalogue and media come from a fake API on the local environment's port 6000.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/v1/media_api.pb.h"
#include "models/v1/models_api.pb.h"
#include "testkit/fake_api_server.h"
#include "testkit/scoped_env.h"
#include "virir/internal/agents/tests/agent_test_support.h"
#include "virir/internal/agents/tests/native_resolver.h"
#include "virir/internal/agents/virir.h"
#include "virir/internal/media/video.h"

namespace agents {
namespace {

namespace fs = std::filesystem;
using entities::ContentKind;
using Kinds = std::vector<ContentKind>;
using namespace test_support;

constexpr std::string_view kGetModels = "/models.v1.ModelsAPI/GetModels";
constexpr std::string_view kGetDownload = "/media.v1.MediaAPI/GetMediaDownload";

void AddModel(models::v1::GetModelsResponse& reply, const std::string& name,
              std::vector<models::v1::ModelInputModality> modalities) {
  models::v1::Model* model = reply.add_models();
  model->set_id("id-" + name);
  model->set_name(name);
  model->set_provider(models::v1::MODEL_PROVIDER_OPENAI);
  model->set_raw_model_name(name);
  for (auto modality : modalities) model->add_input_modalities(modality);
}

template <typename T>
void UseModel(T& holder, const std::string& name) {
  holder.OpenAIMetadata = std::make_shared<entities::OpenAIModelMetadata>();
  holder.OpenAIMetadata->RawModelName = name;
}

entities::OutputItem Item(entities::OutputItemPurpose purpose, const std::string& model = "") {
  entities::OutputItem item;
  item.ID = "item-" + model;
  item.Purpose = purpose;
  if (!model.empty()) UseModel(item, model);
  return item;
}

entities::OutputItem Direct(const std::string& model = "") {
  return Item(entities::OutputItemPurpose::kDirectResponse, model);
}

entities::ExpectedOutput Output(std::vector<entities::OutputItem> items) {
  entities::ExpectedOutput output;
  output.ID = "out";
  output.OutputItems = std::move(items);
  return output;
}

entities::Ref<entities::ContentPart> AttachmentPart(ContentKind kind, std::string name,
                                                    std::string bytes, std::string media_id = "") {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->Kind = kind;
  attachment->Filename = std::move(name);
  attachment->MediaID = std::move(media_id);
  if (!bytes.empty()) {
    attachment->InlineData = std::make_shared<entities::InlineData>();
    attachment->InlineData->Data.assign(bytes.begin(), bytes.end());
  }
  auto part = std::make_shared<entities::ContentPart>();
  part->Attachment = std::move(attachment);
  return part;
}

entities::Ref<entities::MultimodalContent> Content(
    std::vector<entities::Ref<entities::ContentPart>> parts) {
  auto content = std::make_shared<entities::MultimodalContent>();
  auto text = std::make_shared<entities::ContentPart>();
  text->Text = "here";
  content->Parts.push_back(text);
  for (auto& part : parts) content->Parts.push_back(std::move(part));
  return content;
}

class VirirContentTest : public ::testing::Test {
 protected:
  VirirContentTest() {
    char pattern[] = "/tmp/virir-content-XXXXXX";
    temp_ = ::mkdtemp(pattern);
    // Media folders go to the system's temporary folder: this test's own.
    tmpdir_.emplace("TMPDIR", temp_.c_str());

    models::v1::GetModelsResponse catalogue;
    AddModel(catalogue, "vision",
             {models::v1::MODEL_INPUT_MODALITY_TEXT, models::v1::MODEL_INPUT_MODALITY_IMAGE});
    AddModel(catalogue, "texty", {models::v1::MODEL_INPUT_MODALITY_TEXT});
    AddModel(catalogue, "painter", {models::v1::MODEL_INPUT_MODALITY_IMAGE});
    AddModel(catalogue, "plain", {});
    api_.Reply(kGetModels, catalogue);

    auto manager = NewLocalManager(std::string(testkit::FakeApiServer::kToken), "u1");
    EXPECT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
    auto repositories = repositories::NewSession();
    EXPECT_TRUE(repositories);
    repositories_ = *repositories;
    agent_ = MakeAgent(repositories_);
    auto loaded = agent_->loadAvailableModels(ctx_);
    EXPECT_TRUE(loaded) << loaded.error().message();
  }
  ~VirirContentTest() override {
    agent_.reset();
    tmpdir_.reset();
    fs::remove_all(temp_);
  }

  std::unique_ptr<Virir> MakeAgent(repositories::Session repositories) {
    return New(*manager_, BareAgentUser(), {}, "ws-1", std::move(repositories), QuietOptions());
  }

  // The folders this test's agents made in the temporary folder.
  std::vector<fs::path> MediaFolders() const {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(temp_)) {
      if (entry.path().filename().string().starts_with("zeru-workflow-media-")) {
        folders.push_back(entry.path());
      }
    }
    return folders;
  }

  testkit::FakeApiServer api_{{.address = "127.0.0.1:6000"}};
  base::Context ctx_;
  fs::path temp_;
  std::optional<testkit::ScopedEnv> tmpdir_;
  std::unique_ptr<networking::Manager> manager_;
  repositories::Session repositories_;
  std::unique_ptr<Virir> agent_;
};

TEST_F(VirirContentTest, StepsAcceptWhatAllTheirReadersRead) {
  const Kinds text_only = {ContentKind::kText};
  const Kinds text_and_files = {ContentKind::kText, ContentKind::kFile};
  const Kinds with_images = {ContentKind::kText, ContentKind::kImage, ContentKind::kFile};

  struct Case {
    std::string name;
    std::string step_model;  // empty: none
    std::vector<entities::ExpectedOutput> outputs;
    Kinds expected;
  };
  const std::vector<Case> cases = {
      {"two outputs: the step's own model",
       "vision",
       {Output({Direct("texty")}), Output({Direct("texty")})},
       with_images},
      {"two outputs: the step's model missing from the catalogue",
       "gone",
       {Output({Direct("vision")}), Output({Direct("vision")})},
       text_and_files},
      {"two outputs without a step model: every direct item",
       "",
       {Output({Direct("vision")}), Output({Direct("vision")})},
       with_images},
      {"one output: the step's model is not asked",
       "texty",
       {Output({Direct("vision")})},
       with_images},
      {"an image model and a text model",
       "",
       {Output({Item(entities::OutputItemPurpose::kNextStep, "painter"), Direct("vision"),
                Direct("texty")})},
       text_and_files},
      {"a direct item without a model", "", {Output({Direct("vision"), Direct()})}, text_only},
      {"an output without a direct item",
       "",
       {Output({Direct("vision")}), Output({Item(entities::OutputItemPurpose::kNextStep)})},
       text_only},
      {"a model missing from the catalogue", "", {Output({Direct("gone")})}, text_and_files},
      {"a catalogue entry without modalities", "", {Output({Direct("plain")})}, text_and_files},
      {"an image-only model", "", {Output({Direct("painter")})}, {ContentKind::kImage}},
      {"no expected outputs", "vision", {}, text_only},
  };
  const entities::Workflow workflow;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    entities::WorkflowStep step;
    step.Title = "step";
    step.ExpectedOutputs = c.outputs;
    if (!c.step_model.empty()) UseModel(step, c.step_model);
    EXPECT_EQ(agent_->AcceptedContentKindsForStep(step, workflow), c.expected);
  }
  EXPECT_EQ(agent_->acceptedContentKindsForModels({}), text_only);
  // No tool lookup yet: videos are never offered, even to image models.
  EXPECT_FALSE(media::Executable("ffmpeg"));
}

TEST_F(VirirContentTest, ContentWithoutAttachmentsComesBackAsItWas) {
  EXPECT_EQ(agent_->LatestUserImages(), nullptr);
  auto first = Content({AttachmentPart(ContentKind::kImage, "cat.png", "meow")});
  ASSERT_TRUE(agent_->prepareInputContent(ctx_, first));

  for (const auto& content : {Content({}), entities::Ref<entities::MultimodalContent>()}) {
    auto prepared = agent_->prepareInputContent(ctx_, content);
    ASSERT_TRUE(prepared) << prepared.error().message();
    EXPECT_EQ(prepared->content, content);
    EXPECT_EQ(prepared->text, "");
  }

  // The images of the first content are still the latest, as a copy of the caller's own.
  auto images = agent_->LatestUserImages();
  ASSERT_TRUE(images);
  ASSERT_EQ(images->Parts.size(), 1u);
  EXPECT_EQ(images->Parts[0]->Attachment->Filename, "cat.png");
  EXPECT_NE(images->Parts[0]->Attachment, first->Parts[1]->Attachment);
  images->Parts[0]->Attachment->InlineData->Data.clear();
  EXPECT_EQ(agent_->LatestUserImages()->Parts[0]->Attachment->InlineData->Data.size(), 4u);
}

TEST_F(VirirContentTest, TextFilesGoIntoThePromptAndImagesAreRemembered) {
  auto content = Content({AttachmentPart(ContentKind::kImage, "a.png", "one"),
                          AttachmentPart(ContentKind::kFile, "notes.txt", "remember ``` this\n"),
                          AttachmentPart(ContentKind::kImage, "b.png", "two")});
  auto prepared = agent_->prepareInputContent(ctx_, content);
  ASSERT_TRUE(prepared) << prepared.error().message();
  EXPECT_EQ(prepared->content, content);
  EXPECT_EQ(prepared->text, "\n\n[Attached file: notes.txt]\n````\nremember ``` this\n````");
  auto images = agent_->LatestUserImages();
  ASSERT_TRUE(images);
  ASSERT_EQ(images->Parts.size(), 2u);
  EXPECT_EQ(images->Parts[1]->Attachment->Filename, "b.png");

  // A text file the media service cannot give fails the preparation, before any media folder.
  auto stored = Content({AttachmentPart(ContentKind::kFile, "gone.txt", "", "m-gone"),
                         AttachmentPart(ContentKind::kVideo, "clip.mp4", "", "m-clip")});
  api_.Fail(kGetDownload, grpc::StatusCode::NOT_FOUND, "no such media");
  auto failed = agent_->prepareInputContent(ctx_, stored);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().message().starts_with("resolve gone.txt: "))
      << failed.error().message();
  EXPECT_TRUE(MediaFolders().empty());
}

TEST_F(VirirContentTest, AVideoGetsARegisteredMediaFolderAndIsRefusedInThisBuild) {
  auto video = Content({AttachmentPart(ContentKind::kVideo, "clip.mp4", "", "m-clip")});
  auto prepared = agent_->prepareInputContent(ctx_, video);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().message(), media::kVideoUnsupported);
  const auto folders = MediaFolders();
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(fs::status(folders[0]).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(repositories_.ContainsTemporaryPath(folders[0].string()));
  ASSERT_TRUE(repositories_.CleanupTemporaryPaths());
  EXPECT_TRUE(MediaFolders().empty());

  // Without a repository session the folder cannot be registered and is removed.
  agent_.reset();
  agent_ = MakeAgent(repositories::Session());
  auto refused = agent_->prepareInputContent(ctx_, video);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("register workflow media directory: "))
      << refused.error().message();
  EXPECT_TRUE(MediaFolders().empty());
}

}  // namespace
}  // namespace agents
