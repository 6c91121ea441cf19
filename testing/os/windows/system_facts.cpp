// What Windows does: the profile comes from the system, not from a variable; a folder's open is
// refused; permissions cannot deny the owner reading; Wine may not name a loopback peer's owner;
// there are no core files.
#include "testing/os/system_facts.h"

#include <windows.h>

#include "platform/files.h"
#include "platform/loopback.h"
#include "tool_os/listener.h"

namespace quarn::test {

std::string profile_variable() { return std::string(); }

// "Access is denied." on Windows, "Access denied." under Wine: the wording is the system's.
ExpectedError folder_read_error() {
  return {platform::error_description(ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED};
}

bool permissions_can_deny_reading() { return false; }

bool loopback_peer_owners_are_known() {
  static const bool known = [] {
    auto listener = os::LoopbackListener::open();
    if (!listener) return false;
    auto connection = platform::connect_loopback(listener->port(), {1000, 1000, 1000, 5000});
    return connection.ok() && connection.value()->peer_is_same_user();
  }();
  return known;
}

std::optional<std::string> core_file_name_pattern() { return std::nullopt; }

}  // namespace quarn::test
