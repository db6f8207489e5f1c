#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The NATS client protocol as the live channel speaks it over a WebSocket: the names of its
// operations and JSON keys, the server's INFO, the client's CONNECT, and the splitting of
// received bytes into protocol pieces.
namespace networking {

// The protocol's own words, spelled as the NATS server speaks them.
namespace nats {
inline constexpr std::string_view kCRLF = "\r\n";
inline constexpr std::string_view kInfo = "INFO";
inline constexpr std::string_view kConnect = "CONNECT";
inline constexpr std::string_view kPing = "PING";
inline constexpr std::string_view kPong = "PONG";
inline constexpr std::string_view kMsg = "MSG";
inline constexpr std::string_view kPub = "PUB";
inline constexpr std::string_view kSub = "SUB";
inline constexpr std::string_view kErr = "-ERR";
inline constexpr std::string_view kPingLine = "PING\r\n";
inline constexpr std::string_view kPongLine = "PONG\r\n";

// Keys of the server's INFO object.
inline constexpr std::string_view kServerIDKey = "server_id";
inline constexpr std::string_view kServerNameKey = "server_name";
inline constexpr std::string_view kVersionKey = "version";
inline constexpr std::string_view kProtocolKey = "proto";
inline constexpr std::string_view kGitCommitKey = "git_commit";
inline constexpr std::string_view kGoVersionKey = "go";
inline constexpr std::string_view kHostKey = "host";
inline constexpr std::string_view kPortKey = "port";
inline constexpr std::string_view kAuthRequiredKey = "auth_required";
inline constexpr std::string_view kTLSRequiredKey = "tls_required";
inline constexpr std::string_view kMaxPayloadKey = "max_payload";
inline constexpr std::string_view kJetStreamKey = "jetstream";
inline constexpr std::string_view kClientIDKey = "client_id";
inline constexpr std::string_view kClientIPKey = "client_ip";
inline constexpr std::string_view kNonceKey = "nonce";
inline constexpr std::string_view kClusterKey = "cluster";
inline constexpr std::string_view kConnectURLsKey = "connect_urls";

// Keys of the client's CONNECT object, in the order they are written.
inline constexpr std::string_view kEchoKey = "echo";
inline constexpr std::string_view kJWTKey = "jwt";
inline constexpr std::string_view kNameKey = "name";
inline constexpr std::string_view kPedanticKey = "pedantic";
inline constexpr std::string_view kProtocolVersionKey = "protocol";
inline constexpr std::string_view kSigKey = "sig";
inline constexpr std::string_view kVerboseKey = "verbose";
}  // namespace nats

// The name the agent signs in with.
inline constexpr std::string_view kNATSClientName = "go-agent-client";

// The largest protocol message the agent takes in: 50 MiB, the WebSocket read limit. A MSG that
// announces a longer payload is malformed.
inline constexpr std::size_t kMaxIncomingMessage = 52'428'800;
// The longest protocol line (INFO, MSG header, -ERR) that is waited for across WebSocket
// messages; a longer line without its CR LF is taken as it is.
inline constexpr std::size_t kMaxPendingLine = 1'048'576;

// The server's INFO object. Only Nonce and MaxPayload are used.
struct ServerInfo {
  std::string ServerID;
  std::string ServerName;
  std::string Version;
  std::int64_t Protocol = 0;
  std::string GitCommit;
  std::string GoVersion;
  std::string Host;
  std::int64_t Port = 0;
  bool AuthRequired = false;
  bool TLSRequired = false;
  std::int64_t MaxPayload = 0;
  bool JetStream = false;
  std::uint64_t ClientID = 0;
  std::string ClientIP;
  std::string Nonce;
  std::string Cluster;
  std::vector<std::string> ConnectURLs;
};

// The INFO of `line` ("INFO {...}", longer than 4 bytes): its JSON object with unknown keys
// ignored; nothing when the line is no INFO or its JSON does not decode into the fields.
std::optional<ServerInfo> parseServerInfo(std::string_view line);

// Received bytes cut into protocol pieces: each piece one line with its CR LF, or one MSG with
// its payload and closing CR LF.
struct NATSPieces {
  std::vector<std::string_view> pieces;
  // The start of a piece whose end has not arrived yet: a line without its CR LF (at most
  // kMaxPendingLine bytes), or a MSG whose payload or closing CR LF is still missing. It belongs
  // in front of the next bytes from the same WebSocket. Empty when the bytes end on a piece.
  std::string_view rest;
  // When the rest is a MSG whose header line is complete: the size the rest has once whole
  // (header line, payload and closing CR LF). Zero while the end of a line is awaited.
  std::size_t whole_size = 0;
};

// Cuts `bytes` into pieces from the front. A MSG header with fewer than 4 fields, or whose last
// field is no length (not a number, negative, or above kMaxIncomingMessage), makes the whole
// rest one piece, as does a line longer than kMaxPendingLine without its CR LF.
NATSPieces splitNATSMessages(std::string_view bytes);

// Joins the bytes of the consecutive WebSocket messages of one WebSocket into whole protocol
// pieces. Push returns a run of whole pieces (or nothing) and keeps the unfinished piece at the
// end for the bytes that follow. Each byte is appended in amortised constant time and searched
// for a line's end once, so a piece cut into many small WebSocket messages costs time in
// proportion to its size. The unfinished piece is at most a line of kMaxPendingLine bytes
// without its CR LF, or one MSG: its header line, at most kMaxIncomingMessage payload bytes and
// the closing CR LF.
class NATSReassembler {
 public:
  // Appends `bytes` and returns the pieces that are whole now, in order; empty when none is.
  std::string Push(std::string bytes);
  // The bytes of the unfinished piece.
  std::size_t pending() const { return pending_.size(); }

 private:
  std::string pending_;
  // splitNATSMessages' whole_size for the unfinished piece.
  std::size_t whole_size_ = 0;
};

// The payload of a MSG piece, without its closing CR LF; nothing when the piece holds no MSG
// header of at least 4 fields or nothing follows the header.
std::optional<std::string_view> natsMessagePayload(std::string_view piece);

// What a protocol line from the server is, by the word it starts with ("MSG", "INFO", "PING",
// "PONG", "-ERR"; the word alone counts, as does a word glued to what follows); anything else is
// kOther. Lines are taken trimmed of surrounding white space.
enum class NATSOperation { kOther, kInfo, kPing, kPong, kMsg, kErr };
NATSOperation natsOperation(std::string_view line);

// The blank-separated fields of `line`.
std::vector<std::string_view> natsFields(std::string_view line);

// The Ed25519 signature of `nonce` (its bytes as received) by the key of the 32-byte `seed`, in
// unpadded base64url (86 characters); nothing when the nonce is empty, the seed is not exactly
// 32 bytes, or signing fails.
std::optional<std::string> signNonce(std::string_view nonce, std::string_view seed);

// What a client puts into its CONNECT object.
struct ConnectFields {
  std::string_view jwt = {};
  // The signed nonce; empty: no "sig".
  std::string_view signature = {};
  std::string_view name = kNATSClientName;
  // Whether the server sends the client its own messages.
  bool echo = false;
};

// The CONNECT object, compact with its keys sorted; "sig" only when `signature` is not empty.
std::string connectObject(const ConnectFields& fields);
// The agent's: its client name, no echo.
std::string connectObject(std::string_view jwt, std::string_view signature);

// "CONNECT <object>\r\nPING\r\n".
std::string connectMessage(const ConnectFields& fields);
std::string connectMessage(std::string_view jwt, std::string_view signature);

// "SUB <subject> 1\r\n": subscription id 1, no queue group.
std::string subscribeLine(std::string_view subject);

// "PUB <subject> <length>\r\n<payload>\r\n", without a reply subject.
std::string publishFrame(std::string_view subject, std::string_view payload);

// True when `subject` can stand in a protocol line: not empty, and no white space or control
// characters that would end the line or its fields.
bool validSubject(std::string_view subject);

}  // namespace networking
