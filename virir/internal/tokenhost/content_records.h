#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// The records of the token socket's content calls, shared by the thread that serves them
// (tokenhost) and the commands that make them (cli/threadcontent).
namespace threadcontent {

// The kinds of sealed records Content.Open opens, by the record each value holds.
namespace kinds {
inline constexpr std::string_view kItem = "item";                   // pubsub.v1.SessionHistoryItem
inline constexpr std::string_view kEvent = "event";                 // pubsub.v1.CodingThreadEvent
inline constexpr std::string_view kHistory = "history";             // histories.v1.HistoryItem
inline constexpr std::string_view kMessage = "message";             // llm.v1.LLMChatMessage
inline constexpr std::string_view kChannelEvent = "channel-event";  // pubsub.v1.ChannelEvent
inline constexpr std::string_view kCodingSession = "coding-session";  // histories.v1.CodingSession
}  // namespace kinds

// Content.Seal's argument: one encoded pubsub.v1.ChannelEvent.
struct SealArgs {
  std::string Event;
};

// Content.Seal's reply: the sealed event, encoded.
struct SealReply {
  std::string Event;
};

// Content.Open's argument: encoded records of one kind; `HistoryID` is the history the items of
// kind "item" belong to.
struct OpenArgs {
  std::string Kind;
  std::string HistoryID;
  std::vector<std::string> Values;
};

// Content.Open's reply: the opened records, encoded, in the order of the request.
struct OpenReply {
  std::vector<std::string> Values;
};

// Their encodings on the socket (token_socket.proto). Decoding fails with "undecodable %s"
// (the record's name).
std::string Encode(const SealArgs& args);
std::string Encode(const SealReply& reply);
std::string Encode(const OpenArgs& args);
std::string Encode(const OpenReply& reply);
base::Result<SealArgs> DecodeSealArgs(std::string_view bytes);
base::Result<SealReply> DecodeSealReply(std::string_view bytes);
base::Result<OpenArgs> DecodeOpenArgs(std::string_view bytes);
base::Result<OpenReply> DecodeOpenReply(std::string_view bytes);

}  // namespace threadcontent
