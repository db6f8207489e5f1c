#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "testkit/bytes.h"
#include "virir/internal/networking/nats_protocol.h"

namespace networking {
namespace {

struct SplitCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> pieces;
  std::string rest;
  std::size_t whole_size = 0;
};

TEST(SplitNATSMessagesTest, Table) {
  const std::string big_length = std::to_string(kMaxIncomingMessage + 1);
  const std::string long_line(kMaxPendingLine + 1, 'x');
  const std::vector<SplitCase> cases = {
      {"empty", "", {}, ""},
      {"one line", "PING\r\n", {"PING\r\n"}, ""},
      {"two lines", "PING\r\nPONG\r\n", {"PING\r\n", "PONG\r\n"}, ""},
      {"ping then message",
       "PING\r\nMSG user.u1.workflows 1 5\r\nhello\r\n",
       {"PING\r\n", "MSG user.u1.workflows 1 5\r\nhello\r\n"},
       ""},
      {"payload holding CR LF",
       "MSG s 1 4\r\na\r\nb\r\nPONG\r\n",
       {"MSG s 1 4\r\na\r\nb\r\n", "PONG\r\n"},
       ""},
      {"reply subject: the last field is the length",
       "MSG user.u1.workflows 1 _INBOX.r 5\r\nhello\r\n+OK\r\n",
       {"MSG user.u1.workflows 1 _INBOX.r 5\r\nhello\r\n", "+OK\r\n"},
       ""},
      {"payload cut off: waits for the next frame",
       "PING\r\nMSG s 1 10\r\nhel",
       {"PING\r\n"},
       "MSG s 1 10\r\nhel",
       24},
      {"closing CR LF cut off", "MSG s 1 5\r\nhello\r", {}, "MSG s 1 5\r\nhello\r", 18},
      {"header cut off", "PONG\r\nMSG s 1", {"PONG\r\n"}, "MSG s 1"},
      {"three fields: the rest is one piece",
       "MSG s 5\r\nhello\r\nPING\r\n",
       {"MSG s 5\r\nhello\r\nPING\r\n"},
       ""},
      {"length not a number", "MSG s 1 x\r\nhello\r\n", {"MSG s 1 x\r\nhello\r\n"}, ""},
      {"negative length", "MSG s 1 -3\r\nhello\r\n", {"MSG s 1 -3\r\nhello\r\n"}, ""},
      {"length above the read limit",
       "MSG s 1 " + big_length + "\r\nhello\r\n",
       {"MSG s 1 " + big_length + "\r\nhello\r\n"},
       ""},
      {"MSG without a space is a plain line",
       "MSGX a b c\r\nPING\r\n",
       {"MSGX a b c\r\n", "PING\r\n"},
       ""},
      {"line longer than any line is taken as it is", long_line, {long_line}, ""},
      {"empty payload", "MSG s 1 0\r\n\r\nPING\r\n", {"MSG s 1 0\r\n\r\n", "PING\r\n"}, ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const NATSPieces split = splitNATSMessages(c.bytes);
    std::vector<std::string> pieces(split.pieces.begin(), split.pieces.end());
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(std::string(split.rest), c.rest);
    EXPECT_EQ(split.whole_size, c.whole_size);
  }
}

TEST(SplitNATSMessagesTest, MessageSplitAcrossFramesReadsWholeOnceJoined) {
  const std::string message = "MSG user.u1.workflows 1 11\r\nhello world\r\n";
  for (std::size_t cut = 1; cut < message.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string head = message.substr(0, cut);
    const NATSPieces first = splitNATSMessages(head);
    ASSERT_TRUE(first.pieces.empty());
    const std::string joined = std::string(first.rest) + message.substr(cut);
    const NATSPieces second = splitNATSMessages(joined);
    ASSERT_EQ(second.pieces.size(), 1u);
    EXPECT_EQ(second.pieces[0], message);
    EXPECT_EQ(natsMessagePayload(second.pieces[0]), "hello world");
  }
}

TEST(NATSReassemblerTest, HandsOnWholePiecesOnly) {
  struct Case {
    std::string name;
    std::vector<std::string> messages;
    std::vector<std::string> whole;  // what came out, leaving out the empty results
    std::size_t pending;
  };
  const std::string message = "MSG s 1 5\r\nhello\r\n";
  std::vector<std::string> bytewise;
  for (const char c : message) bytewise.emplace_back(1, c);
  const std::string chunk(4096, 'x');
  const std::vector<std::string> long_line(kMaxPendingLine / chunk.size() + 1, chunk);
  const std::vector<Case> cases = {
      {"whole messages pass as they are", {"PING\r\n", "PONG\r\n"}, {"PING\r\n", "PONG\r\n"}, 0},
      {"a message cut at every byte", bytewise, {message}, 0},
      {"CR and LF in separate messages", {"PI", "NG\r", "\nPONG\r\n"}, {"PING\r\nPONG\r\n"}, 0},
      {"the end of a message, a line and the start of the next",
       {"MSG s 1 5\r\nhe", "llo\r\nPING\r\nMSG s 1 3\r\na", "bc\r\n"},
       {"MSG s 1 5\r\nhello\r\nPING\r\n", "MSG s 1 3\r\nabc\r\n"},
       0},
      {"an unfinished piece stays", {"PING\r\nMSG s 1 5\r\nhel"}, {"PING\r\n"}, 14},
      {"a line longer than any line is taken as it is",
       long_line,
       {std::string(long_line.size() * chunk.size(), 'x')},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NATSReassembler reassembler;
    std::vector<std::string> whole;
    for (const std::string& bytes : c.messages) {
      std::string out = reassembler.Push(bytes);
      if (!out.empty()) whole.push_back(std::move(out));
    }
    EXPECT_EQ(whole, c.whole);
    EXPECT_EQ(reassembler.pending(), c.pending);
  }
}

TEST(NATSReassemblerTest, A16MiBMessageIn1KiBPiecesComesOutOnceWhole) {
  // Each piece is appended to what came before, not copied with it: linear time.
  const std::string payload(16 << 20, 'p');
  const std::string message =
      "MSG s 1 " + std::to_string(payload.size()) + "\r\n" + payload + "\r\nPING\r\n";
  NATSReassembler reassembler;
  std::vector<std::string> whole;
  for (std::size_t at = 0; at < message.size(); at += 1024) {
    std::string out = reassembler.Push(message.substr(at, 1024));
    if (!out.empty()) whole.push_back(std::move(out));
  }
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_TRUE(whole[0] == message);
  EXPECT_EQ(reassembler.pending(), 0u);
}

TEST(NATSMessagePayloadTest, Table) {
  struct Case {
    std::string piece;
    std::optional<std::string> payload;
  };
  const std::vector<Case> cases = {
      {"MSG s 1 5\r\nhello\r\n", "hello"},
      {"MSG s 1 r 5\r\nhello\r\n", "hello"},
      {"MSG s 1 5\r\nhel", "hel"},  // cut off: handed on, and fails to decode
      {"MSG s 1 5\r\n", std::nullopt},
      {"MSG s 5\r\nhello\r\n", std::nullopt},
      {"MSGX s 1 5\r\nhello\r\n", std::nullopt},
      {"MSG s 1 5", std::nullopt},
      {"MSG s 1 0\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.piece);
    const auto payload = natsMessagePayload(c.piece);
    if (c.payload) {
      ASSERT_TRUE(payload.has_value());
      EXPECT_EQ(std::string(*payload), *c.payload);
    } else {
      EXPECT_FALSE(payload.has_value());
    }
  }
}

TEST(ParseServerInfoTest, ReadsTheFieldsAndIgnoresUnknownKeys) {
  const auto info = parseServerInfo(
      R"(INFO {"server_id":"NS1","server_name":"n1","version":"2.9.10","proto":1,)"
      R"("git_commit":"abc","go":"go1.19","host":"0.0.0.0","port":4222,"auth_required":true,)"
      R"("tls_required":false,"max_payload":1048576,"jetstream":true,"client_id":7,)"
      R"("client_ip":"127.0.0.1","nonce":"n-_ce","cluster":"c","connect_urls":["a:1","b:2"],)"
      R"("headers":true,"xkey":"X"})");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->ServerID, "NS1");
  EXPECT_EQ(info->Version, "2.9.10");
  EXPECT_EQ(info->Protocol, 1);
  EXPECT_EQ(info->GoVersion, "go1.19");
  EXPECT_EQ(info->Port, 4222);
  EXPECT_TRUE(info->AuthRequired);
  EXPECT_EQ(info->MaxPayload, 1048576);
  EXPECT_TRUE(info->JetStream);
  EXPECT_EQ(info->ClientID, 7u);
  EXPECT_EQ(info->Nonce, "n-_ce");
  EXPECT_EQ(info->ConnectURLs, (std::vector<std::string>{"a:1", "b:2"}));
}

TEST(ParseServerInfoTest, RefusesWhatIsNoInfo) {
  const std::vector<std::string> lines = {
      "INFO",
      "INFO ",
      "INFO{}",
      "INFO [1]",
      "INFO {\"max_payload\":\"big\"}",
      "INFO {\"max_payload\":1.5}",
      "INFO {\"client_id\":-1}",
      "INFO {\"nonce\":5}",
      "INFO {\"connect_urls\":[1]}",
      "INFO {} trailing",
      "INFO {\"a\":" + std::string(100, '[') + std::string(100, ']') + "}",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(parseServerInfo(line).has_value());
  }
  // Nulls leave their fields empty; white space around the object is trimmed.
  const auto info = parseServerInfo("INFO   {\"nonce\":null,\"max_payload\":null}  ");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->Nonce, "");
  EXPECT_EQ(info->MaxPayload, 0);
}

TEST(SignNonceTest, SignsTheNonceBytesWithTheSeedsKey) {
  // RFC 8032, section 7.1, test 2: the one-byte message 0x72 ("r").
  const std::string seed =
      testkit::FromHex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb");
  const std::string signature = testkit::FromHex(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0"
      "f11d8c387b2eaeb4302aeeb00d291612bb0c00");
  const auto signed_nonce = signNonce("r", seed);
  ASSERT_TRUE(signed_nonce.has_value());
  EXPECT_EQ(signed_nonce->size(), 86u);
  EXPECT_EQ(*signed_nonce,
            base::EncodeBase64Url(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t*>(signature.data()), signature.size())));
}

TEST(SignNonceTest, NoSignatureWithoutNonceOrWithASeedOfAnotherLength) {
  EXPECT_FALSE(signNonce("", std::string(32, 'k')).has_value());
  EXPECT_FALSE(signNonce("nonce", std::string(31, 'k')).has_value());
  EXPECT_FALSE(signNonce("nonce", std::string(33, 'k')).has_value());
  EXPECT_FALSE(signNonce("nonce", "").has_value());
}

TEST(ConnectMessageTest, CompactWithSortedKeys) {
  EXPECT_EQ(connectMessage("eyJ.a.b", "c2ln"),
            "CONNECT "
            R"({"echo":false,"jwt":"eyJ.a.b","name":"go-agent-client","pedantic":false,)"
            R"("protocol":1,"sig":"c2ln","verbose":false})"
            "\r\nPING\r\n");
  EXPECT_EQ(connectObject("j\"<", ""),
            R"({"echo":false,"jwt":"j\"\u003c","name":"go-agent-client","pedantic":false,)"
            R"("protocol":1,"verbose":false})");
}

TEST(ConnectMessageTest, FieldsOfAnotherClient) {
  EXPECT_EQ(connectMessage(ConnectFields{
                .jwt = "eyJ.a.b", .signature = "c2ln", .name = "direri-agent", .echo = true}),
            "CONNECT "
            R"({"echo":true,"jwt":"eyJ.a.b","name":"direri-agent","pedantic":false,)"
            R"("protocol":1,"sig":"c2ln","verbose":false})"
            "\r\nPING\r\n");
  // The two-argument form is the agent's own fields.
  EXPECT_EQ(connectObject(ConnectFields{.jwt = "j", .signature = "s"}), connectObject("j", "s"));
  EXPECT_EQ(connectObject(ConnectFields{.jwt = "j", .name = "a\"b\n"}),
            R"({"echo":false,"jwt":"j","name":"a\"b\n","pedantic":false,"protocol":1,)"
            R"("verbose":false})");
}

TEST(NATSOperationTest, Table) {
  const struct {
    std::string_view line;
    NATSOperation expected;
  } cases[] = {
      {"INFO {}", NATSOperation::kInfo},
      {"INFO", NATSOperation::kInfo},
      {"PING", NATSOperation::kPing},
      {"PONG", NATSOperation::kPong},
      {"MSG a 1 3", NATSOperation::kMsg},
      {"MSGX", NATSOperation::kMsg},
      {"-ERR 'Authorization Violation'", NATSOperation::kErr},
      {"+OK", NATSOperation::kOther},
      {"", NATSOperation::kOther},
      {"PIN", NATSOperation::kOther},
      {"MS", NATSOperation::kOther},
      {"ping", NATSOperation::kOther},
      {" PING", NATSOperation::kOther},  // lines come trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(natsOperation(c.line), c.expected) << c.line;
}

TEST(FramesTest, SubscribeAndPublish) {
  EXPECT_EQ(subscribeLine("user.u1.workflows"), "SUB user.u1.workflows 1\r\n");
  EXPECT_EQ(publishFrame("user.u1.workflows", std::string("a\0b", 3)),
            std::string("PUB user.u1.workflows 3\r\na") + '\0' + "b\r\n");
  EXPECT_TRUE(validSubject("user.u1.session.h-1"));
  for (const std::string subject : {"", "user u1", "user.u1\r\nSUB x 1", "a\tb"}) {
    EXPECT_FALSE(validSubject(subject)) << subject;
  }
}

}  // namespace
}  // namespace networking
