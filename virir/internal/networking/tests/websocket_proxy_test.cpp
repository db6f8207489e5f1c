#include "virir/internal/networking/websocket_proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace networking {
namespace {

EnvironmentLookup Environment(std::map<std::string, std::string, std::less<>> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ProxyForTest, Table) {
  struct Case {
    std::string name;
    std::map<std::string, std::string, std::less<>> environment;
    std::string scheme;
    std::string host;
    std::string port;
    std::string want;  // "host:port|credentials", or "" for a direct connection
  };
  const std::vector<Case> cases = {
      {"nothing set", {}, "wss", "live.example.com", "443", ""},
      {"wss takes HTTPS_PROXY",
       {{"HTTPS_PROXY", "http://proxy.corp:3128"}, {"HTTP_PROXY", "http://other:1"}},
       "wss",
       "live.example.com",
       "443",
       "proxy.corp:3128|"},
      {"ws takes HTTP_PROXY",
       {{"HTTPS_PROXY", "http://p:1"}, {"HTTP_PROXY", "http://q:2"}},
       "ws",
       "live.example.com",
       "80",
       "q:2|"},
      {"lower case",
       {{"https_proxy", "proxy.corp"}},
       "wss",
       "live.example.com",
       "443",
       "proxy.corp:80|"},
      {"user part",
       {{"HTTPS_PROXY", "http://me:p%40ss@proxy.corp:8080/"}},
       "wss",
       "live.example.com",
       "443",
       "proxy.corp:8080|me:p@ss"},
      {"loopback is never proxied", {{"HTTP_PROXY", "http://q:2"}}, "ws", "127.0.0.1", "6000", ""},
      {"localhost is never proxied", {{"HTTP_PROXY", "http://q:2"}}, "ws", "localhost", "6000", ""},
      {"NO_PROXY domain and its subdomains",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "other.org, example.com"}},
       "wss",
       "live.example.com",
       "443",
       ""},
      {"NO_PROXY leading dot: subdomains only",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", ".example.com"}},
       "wss",
       "example.com",
       "443",
       "p:1|"},
      {"NO_PROXY with another port",
       {{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", "example.com:80"}},
       "wss",
       "example.com",
       "443",
       "p:1|"},
      {"NO_PROXY star",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "*"}},
       "wss",
       "a.b",
       "443",
       ""},
      {"NO_PROXY network",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8"}},
       "wss",
       "10.1.2.3",
       "443",
       ""},
      {"NO_PROXY suffix is not a subdomain",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "ample.com"}},
       "wss",
       "example.com",
       "443",
       "p:1|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto proxy = ProxyFor(c.scheme, c.host, c.port, Environment(c.environment));
    ASSERT_TRUE(proxy.has_value()) << proxy.error().message();
    if (c.want.empty()) {
      EXPECT_FALSE(proxy->has_value());
    } else {
      ASSERT_TRUE(proxy->has_value());
      EXPECT_EQ((*proxy)->host + ":" + (*proxy)->port + "|" + (*proxy)->credentials, c.want);
    }
  }
}

TEST(ProxyForTest, OnlyHttpProxiesAndNoSecretsInTheError) {
  const auto proxy = ProxyFor("wss", "live.example.com", "443",
                              Environment({{"HTTPS_PROXY", "socks5://me:secret@p:1080"}}));
  ASSERT_FALSE(proxy.has_value());
  EXPECT_EQ(proxy.error().message(),
            "invalid proxy address in HTTPS_PROXY: only http proxies are supported");
}

}  // namespace
}  // namespace networking
