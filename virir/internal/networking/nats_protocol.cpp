#include "virir/internal/networking/nats_protocol.h"

#include <openssl/evp.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>

#include "base/base64.h"
#include "base/go_format.h"
#include "base/text.h"

namespace networking {

namespace {

using Json = nlohmann::json;

// How deep the INFO object may nest; the fields the agent reads sit at depth 1 and 2.
constexpr int kMaxInfoDepth = 32;

constexpr std::size_t kSeedLength = 32;

// Reads one INFO field into `out`; false when the value has another JSON type. A null leaves
// the field as it is.
bool ReadField(const Json& value, std::string& out) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool ReadField(const Json& value, bool& out) {
  if (value.is_null()) return true;
  if (!value.is_boolean()) return false;
  out = value.get<bool>();
  return true;
}

bool ReadField(const Json& value, std::int64_t& out) {
  if (value.is_null()) return true;
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    out = value.get<std::int64_t>();
    return true;
  }
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return false;
    }
    out = static_cast<std::int64_t>(number);
    return true;
  }
  return false;
}

bool ReadField(const Json& value, std::uint64_t& out) {
  if (value.is_null()) return true;
  if (!value.is_number_unsigned()) return false;
  out = value.get<std::uint64_t>();
  return true;
}

bool ReadField(const Json& value, std::vector<std::string>& out) {
  if (value.is_null()) {
    out.clear();
    return true;
  }
  if (!value.is_array()) return false;
  std::vector<std::string> list;
  for (const Json& element : value) {
    std::string text;
    if (!ReadField(element, text)) return false;
    list.push_back(std::move(text));
  }
  out = std::move(list);
  return true;
}

bool IsBlank(char c) { return base::IsAsciiSpace(c); }

// A decimal length as the MSG header gives it: an optional sign and digits, no more than the
// largest incoming message. Nothing otherwise.
std::optional<std::size_t> ParseLength(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value > kMaxIncomingMessage) return std::nullopt;
  return static_cast<std::size_t>(value);
}

}  // namespace

std::optional<ServerInfo> parseServerInfo(std::string_view line) {
  const std::string prefix = std::string(nats::kInfo) + " ";
  if (line.size() <= 4 || !line.starts_with(prefix)) return std::nullopt;
  const std::string_view body = base::TrimSpace(line.substr(prefix.size()));

  bool too_deep = false;
  const Json::parser_callback_t limit_depth = [&too_deep](int depth, Json::parse_event_t, Json&) {
    if (depth > kMaxInfoDepth) too_deep = true;
    return !too_deep;
  };
  const Json object = Json::parse(body, limit_depth, /*allow_exceptions=*/false);
  if (too_deep || object.is_discarded() || !object.is_object()) return std::nullopt;

  ServerInfo info;
  const auto read = [&object](std::string_view key, auto& field) {
    const auto it = object.find(key);
    return it == object.end() || ReadField(*it, field);
  };
  const bool ok =
      read(nats::kServerIDKey, info.ServerID) && read(nats::kServerNameKey, info.ServerName) &&
      read(nats::kVersionKey, info.Version) && read(nats::kProtocolKey, info.Protocol) &&
      read(nats::kGitCommitKey, info.GitCommit) && read(nats::kGoVersionKey, info.GoVersion) &&
      read(nats::kHostKey, info.Host) && read(nats::kPortKey, info.Port) &&
      read(nats::kAuthRequiredKey, info.AuthRequired) &&
      read(nats::kTLSRequiredKey, info.TLSRequired) &&
      read(nats::kMaxPayloadKey, info.MaxPayload) && read(nats::kJetStreamKey, info.JetStream) &&
      read(nats::kClientIDKey, info.ClientID) && read(nats::kClientIPKey, info.ClientIP) &&
      read(nats::kNonceKey, info.Nonce) && read(nats::kClusterKey, info.Cluster) &&
      read(nats::kConnectURLsKey, info.ConnectURLs);
  if (!ok) return std::nullopt;
  return info;
}

NATSOperation natsOperation(std::string_view line) {
  if (line.starts_with(nats::kInfo)) return NATSOperation::kInfo;
  if (line.starts_with(nats::kPing)) return NATSOperation::kPing;
  if (line.starts_with(nats::kPong)) return NATSOperation::kPong;
  if (line.starts_with(nats::kMsg)) return NATSOperation::kMsg;
  if (line.starts_with(nats::kErr)) return NATSOperation::kErr;
  return NATSOperation::kOther;
}

std::vector<std::string_view> natsFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

NATSPieces splitNATSMessages(std::string_view bytes) {
  NATSPieces result;
  const std::string msg_prefix = std::string(nats::kMsg) + " ";
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t line_end = rest.find(nats::kCRLF);
    if (line_end == std::string_view::npos) {
      // A line whose end is still on its way, unless it is already longer than any line.
      if (rest.size() <= kMaxPendingLine) {
        result.rest = rest;
      } else {
        result.pieces.push_back(rest);
      }
      return result;
    }
    std::size_t piece_length = line_end + nats::kCRLF.size();
    const std::string_view line = rest.substr(0, line_end);
    if (line.size() >= 4 && line.starts_with(msg_prefix)) {
      const std::vector<std::string_view> fields = natsFields(line);
      const std::optional<std::size_t> length =
          fields.size() >= 4 ? ParseLength(fields.back()) : std::nullopt;
      if (!length) {
        result.pieces.push_back(rest);
        return result;
      }
      const std::size_t payload_end = line_end + nats::kCRLF.size() + *length;
      const std::size_t message_end = payload_end + nats::kCRLF.size();
      if (rest.size() < message_end) {
        // The payload or its closing CR LF is still on its way.
        result.rest = rest;
        result.whole_size = message_end;
        return result;
      }
      piece_length = message_end;
    }
    result.pieces.push_back(rest.substr(0, piece_length));
    rest.remove_prefix(piece_length);
  }
  return result;
}

std::string NATSReassembler::Push(std::string bytes) {
  const std::size_t held = pending_.size();
  if (held == 0) {
    pending_ = std::move(bytes);
  } else {
    pending_ += bytes;
    if (whole_size_ > 0) {
      if (pending_.size() < whole_size_) return {};
    } else if (pending_.size() <= kMaxPendingLine &&
               pending_.find(nats::kCRLF, held - 1) == std::string::npos) {
      // The line's end is still on its way; only the new bytes (and a CR before them) were
      // searched.
      return {};
    }
  }
  const NATSPieces split = splitNATSMessages(pending_);
  whole_size_ = split.whole_size;
  if (split.pieces.empty()) return {};
  std::string rest(split.rest);
  pending_.resize(pending_.size() - rest.size());
  std::string whole = std::move(pending_);
  pending_ = std::move(rest);
  return whole;
}

std::optional<std::string_view> natsMessagePayload(std::string_view piece) {
  const std::size_t header_end = piece.find(nats::kCRLF);
  if (header_end == std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> fields = natsFields(piece.substr(0, header_end));
  if (fields.size() < 4 || fields.front() != nats::kMsg) return std::nullopt;
  std::string_view payload = piece.substr(header_end + nats::kCRLF.size());
  if (payload.empty()) return std::nullopt;
  if (payload.size() >= 2 && payload.ends_with(nats::kCRLF)) {
    payload.remove_suffix(nats::kCRLF.size());
  }
  return payload;
}

std::optional<std::string> signNonce(std::string_view nonce, std::string_view seed) {
  if (nonce.empty() || seed.size() != kSeedLength) return std::nullopt;
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                   reinterpret_cast<const unsigned char*>(seed.data()),
                                   seed.size()),
      EVP_PKEY_free);
  if (!key) return std::nullopt;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(),
                                                                   EVP_MD_CTX_free);
  if (!md || EVP_DigestSignInit(md.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return std::nullopt;
  }
  std::uint8_t signature[64];
  std::size_t signature_length = sizeof(signature);
  if (EVP_DigestSign(md.get(), signature, &signature_length,
                     reinterpret_cast<const unsigned char*>(nonce.data()), nonce.size()) != 1 ||
      signature_length != sizeof(signature)) {
    return std::nullopt;
  }
  return base::EncodeBase64Url(std::span<const std::uint8_t>(signature, signature_length));
}

std::string connectObject(const ConnectFields& fields) {
  const auto key = [](std::string_view name) { return base::JsonQuote(name) + ":"; };
  const auto flag = [](bool value) { return value ? "true," : "false,"; };
  std::string object = "{";
  object += key(nats::kEchoKey) + flag(fields.echo);
  object += key(nats::kJWTKey) + base::JsonQuote(fields.jwt) + ",";
  object += key(nats::kNameKey) + base::JsonQuote(fields.name) + ",";
  object += key(nats::kPedanticKey) + "false,";
  object += key(nats::kProtocolVersionKey) + "1,";
  if (!fields.signature.empty()) {
    object += key(nats::kSigKey) + base::JsonQuote(fields.signature) + ",";
  }
  object += key(nats::kVerboseKey) + "false}";
  return object;
}

std::string connectObject(std::string_view jwt, std::string_view signature) {
  return connectObject(ConnectFields{.jwt = jwt, .signature = signature});
}

std::string connectMessage(const ConnectFields& fields) {
  std::string message(nats::kConnect);
  message += " ";
  message += connectObject(fields);
  message += nats::kCRLF;
  message += nats::kPingLine;
  return message;
}

std::string connectMessage(std::string_view jwt, std::string_view signature) {
  return connectMessage(ConnectFields{.jwt = jwt, .signature = signature});
}

std::string subscribeLine(std::string_view subject) {
  std::string line(nats::kSub);
  line += " ";
  line += subject;
  line += " 1";
  line += nats::kCRLF;
  return line;
}

std::string publishFrame(std::string_view subject, std::string_view payload) {
  std::string frame(nats::kPub);
  frame += " ";
  frame += subject;
  frame += " ";
  frame += std::to_string(payload.size());
  frame += nats::kCRLF;
  frame.reserve(frame.size() + payload.size() + nats::kCRLF.size());
  frame += payload;
  frame += nats::kCRLF;
  return frame;
}

bool validSubject(std::string_view subject) {
  if (subject.empty()) return false;
  for (const char c : subject) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  return true;
}

}  // namespace networking
