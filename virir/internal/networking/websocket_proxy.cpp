#include "virir/internal/networking/websocket_proxy.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <cstdlib>

#include "base/text.h"

namespace networking {

namespace {

namespace ip = boost::asio::ip;

std::string Variable(const EnvironmentLookup& environment, std::string_view upper) {
  std::string value = environment(upper).value_or("");
  if (value.empty()) value = environment(base::AsciiLower(upper)).value_or("");
  return value;
}

bool IsLoopback(std::string_view host) {
  if (base::EqualsIgnoringAsciiCase(host, "localhost")) return true;
  boost::system::error_code ec;
  const ip::address address = ip::make_address(std::string(host), ec);
  return !ec && address.is_loopback();
}

// "host:port", "[v6]:port", "host" or "[v6]" split into host and port (empty when absent).
void SplitHostPort(std::string_view text, std::string& host, std::string& port) {
  host.clear();
  port.clear();
  if (text.starts_with("[")) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) {
      host = std::string(text);
      return;
    }
    host = std::string(text.substr(1, close - 1));
    if (close + 1 < text.size() && text[close + 1] == ':') port = text.substr(close + 2);
    return;
  }
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos && text.find(':') == colon) {
    host = std::string(text.substr(0, colon));
    port = std::string(text.substr(colon + 1));
    return;
  }
  host = std::string(text);
}

// True when one NO_PROXY entry covers the target.
bool Excludes(std::string_view entry, std::string_view host, std::string_view port) {
  if (entry == "*") return true;
  boost::system::error_code ec;
  const ip::address target = ip::make_address(std::string(host), ec);
  const bool target_is_ip = !ec;
  if (entry.find('/') != std::string_view::npos) {
    if (!target_is_ip) return false;
    if (target.is_v4()) {
      const ip::network_v4 network = ip::make_network_v4(std::string(entry), ec);
      return !ec && ip::make_network_v4(target.to_v4(), 32).is_subnet_of(network);
    }
    const ip::network_v6 network = ip::make_network_v6(std::string(entry), ec);
    return !ec && (network.network() ==
                   ip::make_network_v6(target.to_v6(), network.prefix_length()).network());
  }
  std::string entry_host;
  std::string entry_port;
  SplitHostPort(entry, entry_host, entry_port);
  if (!entry_port.empty() && entry_port != port) return false;
  const ip::address entry_address = ip::make_address(entry_host, ec);
  if (!ec) return target_is_ip && entry_address == target;
  std::string domain = base::AsciiLower(entry_host);
  if (domain.starts_with("*.")) domain.erase(0, 1);
  const std::string name = base::AsciiLower(host);
  if (domain.starts_with(".")) return name.ends_with(domain);
  return name == domain || name.ends_with("." + domain);
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      const int high = hex(text[i + 1]);
      const int low = hex(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

base::Result<std::optional<ProxyAddress>> ProxyFor(std::string_view scheme, std::string_view host,
                                                   std::string_view port,
                                                   const EnvironmentLookup& environment) {
  const std::string_view variable = scheme == "wss" ? kHttpsProxyVariable : kHttpProxyVariable;
  const std::string configured = std::string(base::TrimSpace(Variable(environment, variable)));
  if (configured.empty() || IsLoopback(host)) return std::optional<ProxyAddress>();

  const std::string no_proxy = Variable(environment, kNoProxyVariable);
  std::size_t start = 0;
  while (start <= no_proxy.size()) {
    std::size_t comma = no_proxy.find(',', start);
    if (comma == std::string::npos) comma = no_proxy.size();
    const std::string_view entry =
        base::TrimSpace(std::string_view(no_proxy).substr(start, comma - start));
    if (!entry.empty() && Excludes(entry, host, port)) return std::optional<ProxyAddress>();
    start = comma + 1;
  }

  const auto invalid = [variable](std::string_view why) {
    return base::Fail("invalid proxy address in " + std::string(variable) + ": " +
                      std::string(why));
  };
  std::string_view rest = configured;
  const std::size_t scheme_end = rest.find("://");
  if (scheme_end != std::string_view::npos) {
    const std::string proxy_scheme = base::AsciiLower(rest.substr(0, scheme_end));
    if (proxy_scheme != "http") return invalid("only http proxies are supported");
    rest.remove_prefix(scheme_end + 3);
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  ProxyAddress proxy;
  const std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) {
    proxy.credentials = PercentDecode(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  SplitHostPort(rest, proxy.host, proxy.port);
  if (proxy.host.empty()) return invalid("no host");
  if (proxy.port.empty()) proxy.port = "80";
  return std::optional<ProxyAddress>(std::move(proxy));
}

}  // namespace networking
