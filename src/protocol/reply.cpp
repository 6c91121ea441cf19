// Reply builders: a fresh object with "ok" and either "data" or "error".
#include "protocol/reply.h"

#include <string_view>
#include <utility>

namespace quarn::protocol {
namespace {

constexpr const char* kNoSession = "NO_SESSION";
constexpr std::string_view kReplyTooLarge = "Réponse trop volumineuse pour le navigateur : ";
constexpr std::string_view kReplyLimit = " octets (limite 1048576).";
static_assert(MAX_REPLY_LEN == 1048576, "the limit is written out in kReplyLimit");

}  // namespace

json::Value ok_reply(json::Value data) {
  json::Value reply = json::Value::object();
  reply["ok"] = true;
  reply["data"] = std::move(data);
  return reply;
}

json::Value error_reply(std::string message) {
  json::Value reply = json::Value::object();
  reply["ok"] = false;
  reply["error"] = std::move(message);
  return reply;
}

json::Value no_session_reply() { return error_reply(kNoSession); }

json::Value reply_too_large(std::size_t size) {
  return error_reply(std::string(kReplyTooLarge) + std::to_string(size) + std::string(kReplyLimit));
}

}  // namespace quarn::protocol
