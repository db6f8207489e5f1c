#include "virir/internal/media/attachments.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "schemas/rules/media/sha256_hex.h"
#include "virir/internal/media/tests/media_server.h"

namespace media {
namespace {

namespace fs = std::filesystem;
using entities::ContentKind;

entities::Ref<entities::AttachmentPart> Attachment(ContentKind kind, std::string filename,
                                                   std::optional<std::string> inline_bytes,
                                                   std::string mime_type = "",
                                                   std::string media_id = "") {
  auto attachment = std::make_shared<entities::AttachmentPart>();
  attachment->Kind = kind;
  attachment->Filename = std::move(filename);
  attachment->MimeType = mime_type;
  attachment->MediaID = std::move(media_id);
  if (inline_bytes) {
    attachment->InlineData = std::make_shared<entities::InlineData>();
    attachment->InlineData->Data.assign(inline_bytes->begin(), inline_bytes->end());
    attachment->InlineData->MimeType = std::move(mime_type);
  }
  return attachment;
}

entities::MultimodalContent Content(std::vector<entities::Ref<entities::AttachmentPart>> parts) {
  entities::MultimodalContent content;
  auto text = std::make_shared<entities::ContentPart>();
  text->Text = "look at these";
  content.Parts.push_back(text);
  for (auto& attachment : parts) {
    auto part = std::make_shared<entities::ContentPart>();
    part->Attachment = std::move(attachment);
    content.Parts.push_back(part);
  }
  return content;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class AttachmentsTest : public ::testing::Test {
 protected:
  AttachmentsTest() {
    char pattern[] = "/tmp/media-attachments-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  ~AttachmentsTest() override { fs::remove_all(dir_); }

  testing::MediaServer server_;
  base::Context ctx_;
  fs::path dir_;
};

TEST_F(AttachmentsTest, TextFilesAreCheckedForSizeAndText) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;  // empty: read
  };
  const std::vector<Case> cases = {
      {"exact.txt", std::string(kMaxTextFileBytes, 'a'), ""},
      {"big.txt", std::string(kMaxTextFileBytes + 1, 'a'),
       "big.txt is larger than the 256 KB limit for text files"},
      {"zero.txt", std::string("a\0b", 3), "zero.txt is not a text file or PDF"},
      {"latin1.txt", "caf\xe9", "latin1.txt is not a text file or PDF"},
      {"dir/notes.md", "caf\xc3\xa9\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto content = Content({Attachment(ContentKind::kFile, c.name, c.bytes, "text/plain")});
    auto files = ResolveTextFiles(ctx_, &content, nullptr);
    if (!c.error.empty()) {
      ASSERT_FALSE(files);
      EXPECT_EQ(files.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(files) << files.error().message();
    ASSERT_EQ(files->size(), 1u);
    EXPECT_EQ((*files)[0].Filename, fs::path(c.name).filename().string());
    EXPECT_EQ((*files)[0].Text, c.bytes);
  }
}

TEST_F(AttachmentsTest, TextFilesSkipPDFsAndResolveStoredMedia) {
  server_.Serve("m-notes", "stored notes", "text/plain");
  const auto content = Content({
      Attachment(ContentKind::kFile, "paper.pdf", "%PDF-1.7 \x01\x02", " Application/PDF "),
      Attachment(ContentKind::kImage, "a.png", "png", "image/png"),
      Attachment(ContentKind::kFile, "notes.txt", std::nullopt, "text/plain", "m-notes"),
  });
  auto files = ResolveTextFiles(ctx_, &content, &server_.Service());
  ASSERT_TRUE(files) << files.error().message();
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].Filename, "notes.txt");
  EXPECT_EQ((*files)[0].Text, "stored notes");

  struct Case {
    entities::Ref<entities::AttachmentPart> attachment;
    bool with_service;
    std::string error;
  };
  const std::vector<Case> failures = {
      {Attachment(ContentKind::kFile, "a.txt", std::nullopt), true,
       "a.txt must use inline data or a media file reference"},
      {Attachment(ContentKind::kFile, "a.txt", std::nullopt, "", "m-notes"), false,
       "cannot resolve a.txt: media service is unavailable"},
      {Attachment(ContentKind::kFile, "a.txt", std::nullopt, "", "m-gone"), true,
       "resolve a.txt: "},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.error);
    const auto one = Content({c.attachment});
    auto failed = ResolveTextFiles(ctx_, &one, c.with_service ? &server_.Service() : nullptr);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().message().starts_with(c.error)) << failed.error().message();
  }
}

TEST_F(AttachmentsTest, FencesOutgrowTheBackticksInTheText) {
  EXPECT_EQ(TextFilePromptContext({}), "");
  EXPECT_EQ(TextFilePromptContext({{"a.txt", "plain\n\n"}, {"b.md", "x ``` y"}}),
            "\n\n[Attached file: a.txt]\n```\nplain\n```"
            "\n\n[Attached file: b.md]\n````\nx ``` y\n````");
  EXPECT_EQ(TextFilePromptContext({{"c.md", "````"}}),
            "\n\n[Attached file: c.md]\n`````\n````\n`````");
}

TEST_F(AttachmentsTest, SaveFilesWritesEachIntoItsOwnPrivateFolder) {
  server_.Serve("m-report", "stored report", "application/pdf");
  const auto content = Content({
      Attachment(ContentKind::kFile, "", "unnamed", "text/plain"),
      Attachment(ContentKind::kFile, "..", "dots", "text/plain"),
      Attachment(ContentKind::kFile, "reports/q1.pdf", std::nullopt, "application/pdf", "m-report"),
      Attachment(ContentKind::kImage, "skip.png", "png", "image/png"),
  });
  auto saved = SaveFiles(ctx_, &content, &server_.Service(), dir_ / "files");
  ASSERT_TRUE(saved) << saved.error().message();
  ASSERT_EQ(saved->size(), 3u);

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"attachment", "inline-0-attachment"},
      {"attachment", "inline-1-attachment"},
      {"q1.pdf", "m-report"},
  };
  const std::vector<std::string> bytes = {"unnamed", "dots", "stored report"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const SavedFile& file = (*saved)[i];
    const fs::path folder =
        dir_ / "files" / rules::media::Sha256Hex(expected[i].second).substr(0, 32);
    EXPECT_EQ(file.Filename, expected[i].first);
    EXPECT_EQ(file.Path, (folder / expected[i].first).string());
    EXPECT_EQ(ReadAll(file.Path), bytes[i]);
    EXPECT_EQ(file.Size, static_cast<std::int64_t>(bytes[i].size()));
    EXPECT_EQ(ModeOf(file.Path), 0600u);
    EXPECT_EQ(ModeOf(folder), 0700u);
  }
  EXPECT_EQ((*saved)[2].MimeType, "application/pdf");

  EXPECT_EQ(SavedFilePromptContext({(*saved)[2], {"x", "", "/p/x", 3}}),
            "\n\n[Attached file]\nFilename: q1.pdf\nType: application/pdf\nSize: 13 bytes\n"
            "Local path: " +
                (*saved)[2].Path +
                "\nRead the file from the local path."
                "\n\n[Attached file]\nFilename: x\nSize: 3 bytes\nLocal path: /p/x\n"
                "Read the file from the local path.");
}

TEST_F(AttachmentsTest, SaveFilesRefusesWhatItCannotWriteSafely) {
  const auto none = Content({Attachment(ContentKind::kImage, "a.png", "png", "image/png")});
  auto empty = SaveFiles(ctx_, &none, nullptr, "");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  const auto one = Content({Attachment(ContentKind::kFile, "a.txt", "a")});
  auto no_folder = SaveFiles(ctx_, &one, nullptr, "");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().message(), "file attachment directory is unavailable");

  // A link planted where the attachment's folder goes is not followed.
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory(dir_ / "files");
  fs::create_directory_symlink(elsewhere, dir_ / "files" / FolderKey("inline-0-a.txt"));
  auto linked = SaveFiles(ctx_, &one, nullptr, dir_ / "files");
  ASSERT_FALSE(linked);
  EXPECT_TRUE(linked.error().message().starts_with("create file attachment directory: "))
      << linked.error().message();
  EXPECT_TRUE(fs::is_empty(elsewhere));

  const auto stored = Content({Attachment(ContentKind::kFile, "b.txt", std::nullopt, "", "m1")});
  auto no_service = SaveFiles(ctx_, &stored, nullptr, dir_ / "files");
  ASSERT_FALSE(no_service);
  EXPECT_EQ(no_service.error().message(), "cannot download b.txt: media service is unavailable");
  auto missing = SaveFiles(ctx_, &stored, &server_.Service(), dir_ / "files");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("download b.txt: "))
      << missing.error().message();
}

TEST_F(AttachmentsTest, ImagesResolveAndSaveUnderTheirOwnOrNumberedNames) {
  server_.Serve("m-photo", "stored photo", "image/webp");
  const auto content = Content({
      Attachment(ContentKind::kImage, "", "first", "image/jpeg; charset=x"),
      Attachment(ContentKind::kImage, " ", "second", ""),
      Attachment(ContentKind::kImage, " shots/cat.webp ", std::nullopt, " image/gif ", "m-photo"),
      Attachment(ContentKind::kImage, "..", "dots", "image/gif"),
      Attachment(ContentKind::kFile, "a.txt", "a"),
  });
  auto images = ResolveImages(ctx_, &content, &server_.Service());
  ASSERT_TRUE(images) << images.error().message();
  ASSERT_EQ(images->size(), 4u);
  EXPECT_EQ((*images)[0].MimeType, "image/jpeg; charset=x");
  EXPECT_EQ((*images)[1].MimeType, "image/png");
  EXPECT_EQ((*images)[2].MimeType, "image/webp");
  EXPECT_EQ((*images)[2].Filename, "shots/cat.webp");
  EXPECT_EQ((*images)[2].MediaID, "m-photo");
  EXPECT_EQ(std::string((*images)[2].Data.begin(), (*images)[2].Data.end()), "stored photo");

  auto saved = SaveImageAttachments(*images, dir_ / "images");
  ASSERT_TRUE(saved) << saved.error().message();
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"image-1.jpg", "inline-image-0-image-1.jpg"},
      {"image-2.png", "inline-image-1-image-2.png"},
      {"cat.webp", "m-photo"},
      {"image-4.gif", "inline-image-3-image-4.gif"},
  };
  ASSERT_EQ(saved->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const fs::path folder = dir_ / "images" / FolderKey(expected[i].second);
    EXPECT_EQ((*saved)[i].Filename, expected[i].first);
    EXPECT_EQ((*saved)[i].Path, (folder / expected[i].first).string());
    EXPECT_EQ(ModeOf((*saved)[i].Path), 0600u);
    EXPECT_EQ(ModeOf(folder), 0700u);
  }
  EXPECT_EQ(ReadAll((*saved)[0].Path), "first");
  EXPECT_EQ((*saved)[2].Size, 12);

  EXPECT_EQ(SavedImagePromptContext({{"x.png", "image/png", "/p/x.png", 5}}),
            "\n\n[Attached image]\nFilename: x.png\nType: image/png\nSize: 5 bytes\n"
            "Local path: /p/x.png\nThis image is also saved at the local path above for tools "
            "or CLI commands that need a file path.");
}

TEST_F(AttachmentsTest, ImagesNeedBytesOrAReachableMediaFile) {
  EXPECT_TRUE(ResolveImages(ctx_, nullptr, nullptr)->empty());
  struct Case {
    entities::Ref<entities::AttachmentPart> attachment;
    bool with_service;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Attachment(ContentKind::kImage, "a.png", std::nullopt), true,
       "image must use inline data or a media file reference"},
      {Attachment(ContentKind::kImage, "a.png", std::nullopt, "", "m1"), false,
       "cannot resolve image m1: media service is unavailable"},
      {Attachment(ContentKind::kImage, "a.png", std::nullopt, "", "m-gone"), true,
       "resolve image m-gone: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const auto content = Content({c.attachment});
    auto images = ResolveImages(ctx_, &content, c.with_service ? &server_.Service() : nullptr);
    ASSERT_FALSE(images);
    EXPECT_TRUE(images.error().message().starts_with(c.error)) << images.error().message();
  }
  auto no_folder = SaveImageAttachments({{{1}, "image/png", "", ""}}, "");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error().message(), "image attachment directory is unavailable");
}

}  // namespace
}  // namespace media
