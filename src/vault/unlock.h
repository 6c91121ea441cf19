// The unlock command: open a vault file with its master password and return every entry.
#pragma once

#include <string>

#include "base/secret_string.h"
#include "base/system.h"
#include "json/value.h"

namespace quarn::vault {

// The reply to `unlock`: ok_reply({"entries": [...]}) or error_reply of the failure's text; a
// success reply whose text would be longer than protocol::MAX_REPLY_LEN is
// protocol::reply_too_large of that length, found before any entry is copied out of the payload.
// The vault file is reached through `system`. The password, the file's bytes, the keys and the
// decrypted payload are all overwritten as they are released.
json::Value handle_unlock(System& system, std::string path, SecretString password);

}  // namespace quarn::vault
