#include "virir/internal/utils/codexappserver/message.h"

#include "base/go_format.h"
#include "virir/internal/entities/json.h"

namespace codexappserver {
namespace {

using Document = entities::json::Document;

std::string Raw(const Document& value) {
  return value.dump(-1, ' ', false, Document::error_handler_t::replace);
}

}  // namespace

base::Result<Message> DecodeMessage(std::string_view line) {
  base::Result<Document> document = entities::json::Parse(line);
  if (!document) return std::unexpected(document.error());
  if (!document->is_object()) {
    return base::Fail("json: cannot unmarshal " + std::string(entities::json::KindOf(*document)) +
                      " into Go value of type codexappserver.Message");
  }
  Message message;
  for (const auto& [key, value] : document->items()) {
    if (key == wire::kID) {
      message.ID = Raw(value);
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
      if (!value.is_object()) {
        return std::unexpected(entities::json::TypeError(value, "Message.error", "object"));
      }
      RPCError error;
      for (const auto& [error_key, error_value] : value.items()) {
        if (error_key == wire::kCode && !error_value.is_null()) {
          if (base::Result<void> code =
                  entities::json::DecodeInteger(error_value, error.Code, "Message.error.code");
              !code) {
            return std::unexpected(code.error());
          }
        } else if (error_key == wire::kMessage && !error_value.is_null()) {
          if (!error_value.is_string()) {
            return std::unexpected(
                entities::json::TypeError(error_value, "Message.error.message", "string"));
          }
          error.Message = error_value.get<std::string>();
        }
      }
      message.Error = std::move(error);
    }
  }
  return message;
}

std::string EncodeMessage(const Message& message) {
  std::string out = "{";
  auto member = [&](std::string_view name, std::string_view raw) {
    if (out.size() > 1) out += ',';
    out += base::JsonQuote(name);
    out += ':';
    out += raw;
  };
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

}  // namespace codexappserver
