// What POSIX systems do: HOME names the profile, a folder reads as EISDIR, permissions can deny
// the owner, the kernel names every loopback peer's owner, core files follow core_pattern.
#include "testing/os/system_facts.h"

#include <cerrno>
#include <fstream>

namespace quarn::test {

std::string profile_variable() { return "HOME"; }

ExpectedError folder_read_error() { return {"Is a directory", EISDIR}; }

bool permissions_can_deny_reading() { return true; }

bool loopback_peer_owners_are_known() { return true; }

std::optional<std::string> core_file_name_pattern() {
  std::ifstream in("/proc/sys/kernel/core_pattern");
  std::string pattern;
  if (!std::getline(in, pattern) || pattern.empty()) return std::nullopt;
  if (pattern.front() == '|' || pattern.find('/') != std::string::npos) return std::nullopt;
  return pattern;
}

}  // namespace quarn::test
