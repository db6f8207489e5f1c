#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "testkit/fake_api_server.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace zeru::testing {

// A fake API server, a channel to it and the shared token the clients carry.
struct ServerFixture {
  testkit::FakeApiServer server;
  std::shared_ptr<grpc::Channel> channel = server.Connect();
  std::shared_ptr<AccessToken> token =
      std::make_shared<AccessToken>(std::string(testkit::FakeApiServer::kToken));
  base::Context ctx;
};

// The request of the only call to `path`.
template <typename Request>
Request OnlyRequest(const testkit::FakeApiServer& server, std::string_view path) {
  const auto calls = server.CallsTo(path);
  EXPECT_EQ(calls.size(), 1u) << path;
  if (calls.empty()) return Request();
  return static_cast<const Request&>(*calls.back().request);
}

// Every "authorization" value one call carried.
inline std::vector<std::string> Authorizations(const testkit::RecordedCall& call) {
  std::vector<std::string> values;
  auto [begin, end] = call.metadata.equal_range("authorization");
  for (auto it = begin; it != end; ++it) values.push_back(it->second);
  return values;
}

}  // namespace zeru::testing
