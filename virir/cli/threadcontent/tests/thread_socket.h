#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/threadrpc/server.h"
#include "virir/internal/tokenhost/content.h"
#include "virir/internal/tokenhost/token_socket.h"

namespace threadcontent::testing {

// The token socket of a coding thread, served by this test process (so the peer check lets its
// calls through) with the test's keyring, named by DIRERI_TOKEN_SOCKET while it lives. Records
// every Content.Open call.
class ThreadSocket {
 public:
  using Opener = std::function<base::Result<OpenReply>(const OpenArgs&)>;

  explicit ThreadSocket(const rules::sealing::Keyring& keyring) : keyring_(keyring) {
    char folder[] = "/tmp/threadcontent-test-XXXXXX";
    EXPECT_NE(::mkdtemp(folder), nullptr);
    folder_ = folder;
    const std::string path = folder_ + "/direri-token-h1.sock";
    auto server = tokenhost::Serve(
        path, [](const base::Context&) -> base::Result<std::string> { return std::string("t"); },
        [this](const base::Context&, const OpenArgs& args) -> base::Result<OpenReply> {
          Opener opener;
          {
            std::lock_guard lock(mutex_);
            opens_.push_back(args);
            opener = opener_;
          }
          if (opener) return opener(args);
          return Opened(keyring_, args.Kind, args.HistoryID, args.Values);
        },
        [this](const base::Context&, const SealArgs& args) -> base::Result<SealReply> {
          return Sealed(keyring_, args.Event);
        });
    EXPECT_TRUE(server.has_value()) << server.error().message();
    if (server) server_ = std::move(*server);
    ::setenv("DIRERI_TOKEN_SOCKET", path.c_str(), 1);
  }

  ~ThreadSocket() {
    ::unsetenv("DIRERI_TOKEN_SOCKET");
    server_.reset();
    std::filesystem::remove_all(folder_);
  }

  // Answers Content.Open with `opener` instead of opening.
  void AnswerOpen(Opener opener) {
    std::lock_guard lock(mutex_);
    opener_ = std::move(opener);
  }

  std::vector<OpenArgs> opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
  }

 private:
  const rules::sealing::Keyring& keyring_;
  std::string folder_;
  std::unique_ptr<threadrpc::Server> server_;
  mutable std::mutex mutex_;
  std::vector<OpenArgs> opens_;
  Opener opener_;
};

// Collects warning lines.
class Warnings {
 public:
  std::function<void(std::string_view)> Sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace threadcontent::testing
