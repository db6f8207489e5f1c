#include "app/core/user.h"

#include "base/text.h"
#include "users/v1/users_types.pb.h"

namespace core {

namespace {

using platform::json::TimePoint;

TimePoint FromTimestamp(const google::protobuf::Timestamp& timestamp) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      std::chrono::seconds(timestamp.seconds()) + std::chrono::nanoseconds(timestamp.nanos())));
}

google::protobuf::Timestamp ToTimestamp(TimePoint time) {
  // Whole seconds (rounded down, also before 1970) and the nanoseconds left over.
  const auto nanos_since_1970 =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  auto seconds = nanos_since_1970 / 1'000'000'000;
  auto nanos = nanos_since_1970 % 1'000'000'000;
  if (nanos < 0) {
    seconds -= 1;
    nanos += 1'000'000'000;
  }
  google::protobuf::Timestamp timestamp;
  timestamp.set_seconds(seconds);
  timestamp.set_nanos(static_cast<std::int32_t>(nanos));
  return timestamp;
}

}  // namespace

User User::fromProto(const users::v1::User& message) {
  User user;
  user.id = message.id();
  user.username = message.username();
  user.phoneNumber = message.phone_number();
  if (message.has_created_at()) user.createdAt = FromTimestamp(message.created_at());
  if (message.has_updated_at()) user.updatedAt = FromTimestamp(message.updated_at());
  if (message.has_deleted_at()) user.deletedAt = FromTimestamp(message.deleted_at());
  user.isAdmin = message.is_admin();
  user.profileImageMediaId = message.profile_image_media_id();
  return user;
}

users::v1::User User::toProto() const {
  users::v1::User message;
  message.set_id(id);
  message.set_username(username);
  message.set_phone_number(phoneNumber);
  message.set_profile_image_media_id(profileImageMediaId);
  if (createdAt) *message.mutable_created_at() = ToTimestamp(*createdAt);
  if (updatedAt) *message.mutable_updated_at() = ToTimestamp(*updatedAt);
  if (deletedAt) *message.mutable_deleted_at() = ToTimestamp(*deletedAt);
  // The administrator flag is the server's to set; it is never sent back.
  return message;
}

nlohmann::json User::ToJSON() const {
  nlohmann::json value = nlohmann::json::object();
  value["id"] = id;
  value["username"] = username;
  value["phoneNumber"] = phoneNumber;
  if (createdAt) value["createdAt"] = platform::json::EncodeDate(*createdAt);
  if (updatedAt) value["updatedAt"] = platform::json::EncodeDate(*updatedAt);
  if (deletedAt) value["deletedAt"] = platform::json::EncodeDate(*deletedAt);
  value["isAdmin"] = isAdmin;
  value["profileImageMediaId"] = profileImageMediaId;
  return value;
}

base::Result<User> User::FromJSON(const nlohmann::json& value) {
  namespace json = platform::json;
  User user;
  auto id = json::RequiredString(value, "id");
  if (!id) return std::unexpected(id.error());
  auto username = json::RequiredString(value, "username");
  if (!username) return std::unexpected(username.error());
  auto phone = json::RequiredString(value, "phoneNumber");
  if (!phone) return std::unexpected(phone.error());
  auto created = json::OptionalDate(value, "createdAt");
  if (!created) return std::unexpected(created.error());
  auto updated = json::OptionalDate(value, "updatedAt");
  if (!updated) return std::unexpected(updated.error());
  auto deleted = json::OptionalDate(value, "deletedAt");
  if (!deleted) return std::unexpected(deleted.error());
  auto admin = json::RequiredBool(value, "isAdmin");
  if (!admin) return std::unexpected(admin.error());
  auto image = json::RequiredString(value, "profileImageMediaId");
  if (!image) return std::unexpected(image.error());
  user.id = std::move(*id);
  user.username = std::move(*username);
  user.phoneNumber = std::move(*phone);
  user.createdAt = *created;
  user.updatedAt = *updated;
  user.deletedAt = *deleted;
  user.isAdmin = *admin;
  user.profileImageMediaId = std::move(*image);
  return user;
}

bool NeedsUsername(const User& user) { return base::IsBlank(user.username); }

}  // namespace core
