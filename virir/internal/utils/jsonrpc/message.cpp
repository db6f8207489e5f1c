#include "virir/internal/utils/jsonrpc/message.h"

#include "base/go_format.h"
#include "virir/internal/entities/json.h"

namespace jsonrpc {
namespace {

using Document = entities::json::Document;

std::string Raw(const Document& value) {
  return value.dump(-1, ' ', false, Document::error_handler_t::replace);
}

base::Result<RPCError> DecodeError(const Document& value) {
  if (!value.is_object()) {
    return std::unexpected(entities::json::TypeError(value, "Message.error", "object"));
  }
  RPCError error;
  for (const auto& [key, member] : value.items()) {
    if (member.is_null()) continue;
    if (key == wire::kCode) {
      if (base::Result<void> code =
              entities::json::DecodeInteger(member, error.Code, "Message.error.code");
          !code) {
        return std::unexpected(code.error());
      }
    } else if (key == wire::kMessage) {
      if (!member.is_string()) {
        return std::unexpected(
            entities::json::TypeError(member, "Message.error.message", "string"));
      }
      error.Message = member.get<std::string>();
    }
  }
  return error;
}

}  // namespace

base::Result<Message> DecodeMessage(std::string_view line, const Framing& framing) {
  base::Result<Document> document = entities::json::Parse(line);
  if (!document) return std::unexpected(document.error());
  if (!document->is_object()) {
    return base::Fail("json: cannot unmarshal " + std::string(entities::json::KindOf(*document)) +
                      " into " + std::string(framing.target));
  }
  Message message;
  for (const auto& [key, value] : document->items()) {
    if (key == wire::kID) {
      if (!value.is_null() || !framing.null_id_is_absent) message.ID = Raw(value);
    } else if (key == wire::kMethod) {
      if (value.is_null()) continue;
      if (!value.is_string()) {
        return std::unexpected(entities::json::TypeError(value, "Message.method", "string"));
      }
      message.Method = value.get<std::string>();
    } else if (key == wire::kParams) {
      message.Params = Raw(value);
    } else if (key == wire::kResult) {
      message.Result = Raw(value);
    } else if (key == wire::kError) {
      if (value.is_null()) {
        message.Error.reset();
        continue;
      }
      base::Result<RPCError> error = DecodeError(value);
      if (!error) return std::unexpected(error.error());
      message.Error = *std::move(error);
    }
  }
  return message;
}

std::string EncodeMessage(const Message& message, const Framing& framing) {
  std::string out = "{";
  auto member = [&](std::string_view name, std::string_view raw) {
    if (out.size() > 1) out += ',';
    out += base::JsonQuote(name);
    out += ':';
    out += raw;
  };
  if (framing.version_member) member(wire::kJSONRPC, base::JsonQuote(wire::kJSONRPCVersion));
  if (!message.ID.empty()) member(wire::kID, message.ID);
  if (!message.Method.empty()) member(wire::kMethod, base::JsonQuote(message.Method));
  if (!message.Params.empty()) member(wire::kParams, message.Params);
  if (!message.Result.empty()) member(wire::kResult, message.Result);
  if (message.Error) {
    member(wire::kError, "{" + base::JsonQuote(wire::kCode) + ":" +
                             std::to_string(message.Error->Code) + "," +
                             base::JsonQuote(wire::kMessage) + ":" +
                             base::JsonQuote(message.Error->Message) + "}");
  }
  out += '}';
  return out;
}

}  // namespace jsonrpc
