// The reply envelopes that every command handler builds its answer with.
#pragma once

#include <cstddef>
#include <string>

#include "json/value.h"

namespace quarn::protocol {

// Largest message the browsers take from a host, in bytes: Chromium and Firefox both refuse a
// longer one, so the extension would see a broken host instead of an answer.
inline constexpr std::size_t MAX_REPLY_LEN = 1048576;

// {"data": data, "ok": true}
json::Value ok_reply(json::Value data);

// {"error": message, "ok": false}
json::Value error_reply(std::string message);

// {"error": "NO_SESSION", "ok": false}
json::Value no_session_reply();

// The reply sent in place of one whose compact text would be `size` bytes, over MAX_REPLY_LEN:
// {"error": "Réponse trop volumineuse pour le navigateur : <size> octets (limite 1048576).",
// "ok": false}
json::Value reply_too_large(std::size_t size);

}  // namespace quarn::protocol
