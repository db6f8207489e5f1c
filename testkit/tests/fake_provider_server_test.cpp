#include "testkit/fake_provider_server.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "base/context.h"
#include "platform/http/client.h"

namespace testkit {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

struct Got {
  base::Result<platform::http::ResponseHead> head;
  std::vector<std::string> chunks;
  std::string body;
};

Got Fetch(const base::Context& ctx, platform::http::Request request) {
  Got got;
  got.head = platform::http::Send(ctx, request, {nullptr, [&](std::string_view chunk) {
                                                   got.chunks.emplace_back(chunk);
                                                   got.body.append(chunk);
                                                   return true;
                                                 }});
  return got;
}

TEST(FakeProviderServer, AComputedRouteAnswersFromTheRequest) {
  FakeProviderServer server;
  server.ComputedRoute("POST", "/v1/messages", [](const FakeProviderServer::Exchange& request) {
    ScriptedResponse answer;
    answer.pieces = {{"you sent " + request.body + " to " + request.target}};
    answer.chunked = false;
    return answer;
  });
  for (const char* body : {"one", "two"}) {
    const Got got =
        Fetch(base::Context(),
              {.method = "POST", .url = server.Url("/v1/messages?beta=true"), .body = body});
    ASSERT_TRUE(got.head.has_value()) << got.head.error().message();
    EXPECT_EQ(got.body, std::string("you sent ") + body + " to /v1/messages?beta=true");
  }
  EXPECT_EQ(server.Traffic().size(), 2u);
}

TEST(FakeProviderServer, StreamsAChunkedEventStreamWithPausesAndRecordsTheRequest) {
  FakeProviderServer server;
  ScriptedResponse stream;
  stream.headers = {{"Content-Type", "text/event-stream"}, {"Request-Id", "req_1"}};
  stream.pieces = {{SseEvent(R"({"type":"message_start"})", "message_start")},
                   {"", 20ms},  // silence
                   {SseEvent("one\ntwo"), 20ms},
                   {": keep-alive\n\n", 0ms}};
  server.Route("POST", "/v1/messages", {stream});

  const Got got =
      Fetch(base::Context(), {.method = "POST",
                              .url = server.Url("/v1/messages?beta=true"),
                              .headers = {{"X-Api-Key", "k"}, {"Accept", "text/event-stream"}},
                              .body = R"({"model":"m"})"});
  ASSERT_TRUE(got.head.has_value()) << got.head.error().message();
  EXPECT_EQ(got.head->status, 200);
  EXPECT_EQ(got.head->Header("content-type"), "text/event-stream");
  EXPECT_EQ(got.head->Header("transfer-encoding"), "chunked");
  EXPECT_EQ(got.body,
            "event: message_start\ndata: {\"type\":\"message_start\"}\n\n"
            "data: one\ndata: two\n\n"
            ": keep-alive\n\n");
  // The pause between pieces reaches the client as separate reads.
  EXPECT_GE(got.chunks.size(), 2u);

  const auto traffic = server.Traffic();
  ASSERT_EQ(traffic.size(), 1u);
  EXPECT_EQ(traffic[0].method, "POST");
  EXPECT_EQ(traffic[0].target, "/v1/messages?beta=true");
  EXPECT_EQ(traffic[0].body, R"({"model":"m"})");
  EXPECT_EQ(traffic[0].status, 200u);
  EXPECT_FALSE(traffic[0].websocket);
  EXPECT_EQ(traffic[0].connection, 1u);
  ASSERT_EQ(traffic[0].headers.count("x-api-key"), 1u);
  EXPECT_EQ(traffic[0].headers.find("x-api-key")->second, "k");
  EXPECT_EQ(traffic[0].headers.find("accept")->second, "text/event-stream");
}

TEST(FakeProviderServer, AnswersInOrderRepeatsTheLastAndRefusesUnroutedRequests) {
  FakeProviderServer server;
  ScriptedResponse busy;
  busy.status = 429;
  busy.headers = {{"Retry-After", "1"}};
  busy.pieces = {{R"({"error":"slow down"})"}};
  busy.chunked = false;
  ScriptedResponse ok;
  ok.pieces = {{"done"}};
  server.Route("GET", "/usage", {busy, ok});

  const std::vector<std::pair<int, std::string>> want = {
      {429, R"({"error":"slow down"})"}, {200, "done"}, {200, "done"}};
  for (const auto& [status, body] : want) {
    const Got got = Fetch(base::Context(), {.url = server.Url("/usage")});
    ASSERT_TRUE(got.head.has_value()) << got.head.error().message();
    EXPECT_EQ(got.head->status, status);
    EXPECT_EQ(got.body, body);
  }
  const Got missing = Fetch(base::Context(), {.url = server.Url("/elsewhere")});
  ASSERT_TRUE(missing.head.has_value());
  EXPECT_EQ(missing.head->status, 404);
  // A route is per method.
  const Got posted =
      Fetch(base::Context(), {.method = "POST", .url = server.Url("/usage"), .body = ""});
  ASSERT_TRUE(posted.head.has_value());
  EXPECT_EQ(posted.head->status, 404);

  const auto traffic = server.Traffic();
  ASSERT_EQ(traffic.size(), 5u);
  EXPECT_EQ(traffic[0].status, 429u);
  EXPECT_EQ(traffic[3].status, 404u);
}

TEST(FakeProviderServer, CutEndsTheBodyWithoutItsEnd) {
  FakeProviderServer server;
  ScriptedResponse cut;
  cut.pieces = {{"{\"a\":1}\n"}, {"{\"b\":", 10ms}};
  cut.cut = true;
  server.Route("POST", "/api/chat", {cut});

  ScriptedResponse short_json;
  short_json.pieces = {{"{\"a\":"}};
  short_json.chunked = false;
  short_json.cut = true;
  server.Route("GET", "/api/show", {short_json});

  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"POST", "/api/chat", "{\"a\":1}\n{\"b\":"}, {"GET", "/api/show", "{\"a\":"}};
  for (const auto& [method, path, body] : cases) {
    platform::http::Request request{.method = method, .url = server.Url(path)};
    if (method == "POST") request.body = "{}";
    const Got got = Fetch(base::Context(), request);
    ASSERT_FALSE(got.head.has_value()) << path;
    EXPECT_TRUE(got.head.error().Is(platform::http::kTransferFailed)) << got.head.error().message();
    EXPECT_EQ(got.body, body);
  }
}

// Sends `count` GET requests on one connection and returns the answers' bodies.
std::vector<std::string> OnOneConnection(const FakeProviderServer& server, std::string target,
                                         int count) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(server.port())});
  beast::flat_buffer buffer;
  std::vector<std::string> bodies;
  for (int i = 0; i < count; ++i) {
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(socket, request);
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    bodies.push_back(response.body());
  }
  return bodies;
}

TEST(FakeProviderServer, KeepsConnectionsAliveAndCountsThem) {
  FakeProviderServer server;
  ScriptedResponse lines;
  lines.pieces = {{"{\"n\":1}\n"}, {"{\"n\":2}\n", 5ms}};
  server.Route("GET", "/api/tags", {lines});

  EXPECT_EQ(OnOneConnection(server, "/api/tags", 3),
            std::vector<std::string>(3, "{\"n\":1}\n{\"n\":2}\n"));
  EXPECT_EQ(OnOneConnection(server, "/nothing", 2), std::vector<std::string>(2, "no such route\n"));
  EXPECT_EQ(server.Connections(), 2u);
  const auto traffic = server.Traffic();
  ASSERT_EQ(traffic.size(), 5u);
  EXPECT_EQ(traffic[2].connection, 1u);
  EXPECT_EQ(traffic[3].connection, 2u);
}

TEST(FakeProviderServer, HangsUntilTheClientLeavesAndDropsConnections) {
  ScriptedResponse hang;
  hang.pieces = {{SseEvent("first")}};
  hang.hang = true;
  {
    FakeProviderServer server;
    server.Route("POST", "/v1/responses", {hang});
    // The client gives up; the server notices and its destructor does not wait for anything.
    const Got got = Fetch(base::Context().WithTimeout(300ms),
                          {.method = "POST", .url = server.Url("/v1/responses"), .body = "{}"});
    ASSERT_FALSE(got.head.has_value());
    EXPECT_TRUE(got.head.error().Is(base::kDeadlineExceeded)) << got.head.error().message();
    EXPECT_EQ(got.body, "data: first\n\n");
  }
  {
    FakeProviderServer server;
    server.Route("POST", "/v1/responses", {hang});
    std::optional<base::Result<platform::http::ResponseHead>> result;
    std::string body;
    std::thread client([&] {
      const Got got = Fetch(base::Context().WithTimeout(60s),
                            {.method = "POST", .url = server.Url("/v1/responses"), .body = "{}"});
      result = got.head;
      body = got.body;
    });
    while (server.Traffic().empty()) std::this_thread::sleep_for(5ms);
    server.DropConnections();
    client.join();
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->has_value());
    EXPECT_TRUE(result->error().Is(platform::http::kTransferFailed)) << result->error().message();
  }
  {
    // A connected client in the middle of a long pause does not hold up the destructor.
    auto server = std::make_unique<FakeProviderServer>();
    ScriptedResponse slow;
    slow.pieces = {{"a"}, {"b", 1h}};
    server->Route("GET", "/slow", {slow});
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(server->port())});
    http::request<http::empty_body> request(http::verb::get, "/slow", 11);
    http::write(socket, request);
    while (server->Traffic().empty()) std::this_thread::sleep_for(5ms);
    server.reset();
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    boost::system::error_code ec;
    http::read(socket, buffer, response, ec);
    EXPECT_TRUE(ec);
  }
}

// A WebSocket client that offers permessage-deflate.
struct WsClient {
  explicit WsClient(const FakeProviderServer& server) : ws(io) {
    websocket::permessage_deflate deflate;
    deflate.client_enable = true;
    ws.set_option(deflate);
    ws.next_layer().connect(
        {asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(server.port())});
  }
  std::string Read() {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return beast::buffers_to_string(buffer.data());
  }
  asio::io_context io;
  websocket::stream<tcp::socket> ws;
};

TEST(FakeProviderServer, AnswersWebSocketMessagesWithScriptedFrames) {
  FakeProviderServer server;
  server.WebSocketRoute("/v1/responses", [](const std::string& message, std::size_t connection) {
    WebSocketReply reply;
    reply.frames = {{"created " + message + " on " + std::to_string(connection)},
                    {"done " + message, 10ms}};
    reply.close_after = message == "bye";
    return reply;
  });

  WsClient client(server);
  websocket::response_type answer;
  client.ws.handshake(answer, "127.0.0.1", "/v1/responses?model=m");
  EXPECT_EQ(answer.result_int(), 101u);
  EXPECT_NE(std::string(answer["Sec-WebSocket-Extensions"]).find("permessage-deflate"),
            std::string::npos);

  client.ws.write(asio::buffer(std::string("hi")));
  EXPECT_EQ(client.Read(), "created hi on 1");
  EXPECT_EQ(client.Read(), "done hi");
  client.ws.write(asio::buffer(std::string("bye")));
  EXPECT_EQ(client.Read(), "created bye on 1");
  EXPECT_EQ(client.Read(), "done bye");
  beast::flat_buffer buffer;
  boost::system::error_code ec;
  client.ws.read(buffer, ec);
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(client.ws.reason().code, websocket::close_code::normal);

  // A second connection to the route is counted on its own; a drop cuts it without a close frame.
  WsClient second(server);
  second.ws.handshake("127.0.0.1", "/v1/responses");
  second.ws.write(asio::buffer(std::string("x")));
  EXPECT_EQ(second.Read(), "created x on 2");
  EXPECT_EQ(second.Read(), "done x");
  server.DropConnections();
  second.ws.read(buffer, ec);
  EXPECT_TRUE(ec);
  EXPECT_NE(ec, websocket::error::closed);

  const auto traffic = server.Traffic();
  ASSERT_EQ(traffic.size(), 2u);
  EXPECT_TRUE(traffic[0].websocket);
  EXPECT_EQ(traffic[0].status, 101u);
  EXPECT_EQ(traffic[0].target, "/v1/responses?model=m");
  EXPECT_EQ(traffic[0].messages, (std::vector<std::string>{"hi", "bye"}));
  EXPECT_EQ(traffic[1].messages, (std::vector<std::string>{"x"}));
  EXPECT_EQ(traffic[1].connection, 2u);
}

TEST(FakeProviderServer, RefusesAWebSocketHandshakeWithItsScriptedAnswer) {
  FakeProviderServer server;
  ScriptedResponse refusal;
  refusal.status = 401;
  refusal.headers = {{"Content-Type", "application/json"}};
  refusal.pieces = {{R"({"error":"bad key"})"}};
  refusal.chunked = false;
  server.RefuseWebSocket("/v1/responses", refusal);

  for (const std::string target : {"/v1/responses", "/unrouted"}) {
    WsClient client(server);
    websocket::response_type answer;
    boost::system::error_code ec;
    client.ws.handshake(answer, "127.0.0.1", target, ec);
    EXPECT_EQ(ec, websocket::error::upgrade_declined) << target;
    EXPECT_EQ(answer.result_int(), target == "/unrouted" ? 404u : 401u);
    EXPECT_EQ(answer.body(), target == "/unrouted" ? "no such route\n" : R"({"error":"bad key"})");
  }
  const auto traffic = server.Traffic();
  ASSERT_EQ(traffic.size(), 2u);
  EXPECT_TRUE(traffic[0].websocket);
  EXPECT_EQ(traffic[0].status, 401u);
  EXPECT_EQ(traffic[0].headers.find("upgrade")->second, "websocket");
}

}  // namespace
}  // namespace testkit
