#include "schemas/rules/addons/addon_downloads.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace rules::addons {
namespace {

using ::addons::v1::GetAddonDownloadResponse;

const std::string kSha = media::Sha256Hex("build");

GetAddonDownloadResponse Reply() {
  GetAddonDownloadResponse reply;
  auto* addon = reply.mutable_addon();
  addon->set_name("linear");
  addon->set_sha256(kSha);
  auto* credential = addon->add_credentials();
  credential->set_name("LINEAR_API_KEY");
  credential->set_title("Linear API key");
  reply.mutable_download_target()->set_download_url("https://cdn.example.com/linear");
  return reply;
}

TEST(AddonDownloads, LookupFailuresTellTheirCause) {
  const auto missing = AddonLookupError(grpc::StatusCode::NOT_FOUND, "linear", "x");
  EXPECT_EQ(missing.message(), "there is no \"linear\" add-on");
  EXPECT_TRUE(missing.Is(kNoSuchAddon));
  const auto denied = AddonLookupError(grpc::StatusCode::PERMISSION_DENIED, "linear", "x");
  EXPECT_EQ(denied.message(),
            "this Direri account doesn't have the \"linear\" add-on; the Direri team grants "
            "add-ons to accounts");
  EXPECT_TRUE(denied.Is(kAddonNotGranted));
  const auto other = AddonLookupError(grpc::StatusCode::UNAVAILABLE, "linear", "connection reset");
  EXPECT_EQ(other.message(), "could not ask Direri for the \"linear\" add-on: connection reset");
  EXPECT_FALSE(other.Is(kNoSuchAddon));
}

TEST(AddonDownloads, RefusesUnusableDescriptions) {
  auto good = CheckAddonDescription("linear", Reply());
  ASSERT_TRUE(good) << good.error().message();
  EXPECT_EQ(good->sha256(), kSha);

  const std::function<void(GetAddonDownloadResponse&)> breaks[] = {
      [](auto& r) { r.clear_addon(); },
      [](auto& r) { r.mutable_addon()->set_name("linear2"); },
      [](auto& r) {
        std::string upper = kSha;
        for (char& c : upper) c = static_cast<char>(std::toupper(c));
        r.mutable_addon()->set_sha256(upper);
      },
      [](auto& r) { r.mutable_addon()->set_sha256(kSha.substr(1)); },
      [](auto& r) { r.mutable_addon()->set_sha256("../../etc"); },
      [](auto& r) { r.mutable_addon()->mutable_credentials(0)->set_name("PATH"); },
      [](auto& r) { r.mutable_addon()->mutable_credentials(0)->set_name("../token"); },
  };
  for (const auto& change : breaks) {
    auto reply = Reply();
    change(reply);
    auto checked = CheckAddonDescription("linear", reply);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(),
              "Direri returned an unusable description of the \"linear\" add-on");
    EXPECT_TRUE(checked.error().Is(kUnusableAddonDescription));
  }
  // size_bytes and published_at change nothing; no credentials is fine.
  auto reply = Reply();
  reply.mutable_addon()->set_size_bytes(-3);
  reply.mutable_addon()->clear_credentials();
  EXPECT_TRUE(CheckAddonDescription("linear", reply));
}

TEST(AddonDownloads, FetchesWithAPlainGetOfTheAddress) {
  auto reply = Reply();
  reply.mutable_download_target()->set_method("POST");
  (*reply.mutable_download_target()->mutable_headers())["Authorization"] = "Bearer t";
  auto plan = AddonBuildRequest("linear", reply, media::UrlPolicy::kHttpsOnly);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->method, "GET");
  EXPECT_EQ(plan->url, "https://cdn.example.com/linear");
  EXPECT_TRUE(plan->headers.empty());

  reply.clear_download_target();
  auto none = AddonBuildRequest("linear", reply, media::UrlPolicy::kHttpsOnly);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "could not download the \"linear\" add-on: the server gave no transfer address");
  EXPECT_TRUE(none.error().Is(kAddonDownloadFailed));
}

TEST(AddonDownloads, OnlyStatus200IsABuild) {
  EXPECT_TRUE(CheckAddonBuildStatus(200));
  EXPECT_EQ(CheckAddonBuildStatus(206).error().message(), "the download returned HTTP 206");
  EXPECT_FALSE(CheckAddonBuildStatus(304));
  EXPECT_EQ(AddonDownloadError("linear", CheckAddonBuildStatus(404).error()).message(),
            "could not download the \"linear\" add-on: the download returned HTTP 404");
}

TEST(AddonDownloads, AcceptsExactlyFiftyMebibytesWithTheRightHash) {
  const std::string chunk(1 << 20, 'x');
  std::string whole;
  for (int i = 0; i < 50; ++i) whole += chunk;
  AddonBuildVerifier exact(media::Sha256Hex(whole));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(exact.Update(chunk));
  EXPECT_EQ(exact.received(), kMaxAddonBuildBytes);
  EXPECT_TRUE(exact.Finish());

  AddonBuildVerifier over(media::Sha256Hex(whole + "x"));
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(over.Update(chunk));
  auto one_more = over.Update("x");
  ASSERT_FALSE(one_more);
  EXPECT_EQ(one_more.error().message(), "the file is larger than an add-on can be");
  EXPECT_FALSE(over.Finish());
}

TEST(AddonDownloads, NamesBothDigestsWhenTheyDiffer) {
  AddonBuildVerifier verifier(kSha);
  ASSERT_TRUE(verifier.Update("tampered"));
  auto finished = verifier.Finish();
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().message(), "the file's SHA-256 is " + media::Sha256Hex("tampered") +
                                            ", not the " + kSha + " Direri published");
}

TEST(AddonDownloads, RemovesOnlyTheOtherBuildFolders) {
  const std::string older = media::Sha256Hex("older");
  const std::vector<std::string> entries = {
      kSha, older, "state", "run-1x2", "credentials-9", "download-3", "notes.txt"};
  EXPECT_EQ(OtherBuilds(entries, kSha), (std::vector<std::string>{older}));
  EXPECT_TRUE(OtherBuilds({"state"}, kSha).empty());
}

}  // namespace
}  // namespace rules::addons
