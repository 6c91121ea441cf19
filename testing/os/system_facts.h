// What the operating system does that tests must expect: where a child's profile folder comes
// from, how a folder read fails, what permissions and loopback owners can tell, core files.
#pragma once

#include <optional>
#include <string>

namespace quarn::test {

// The environment variable through which a test gives a child process a profile folder of its
// own (HOME on POSIX). Empty when the system's profile lookup reads no variable (Windows): the
// child then shares this process's profile, and the tests that use it take turns.
std::string profile_variable();

// What a whole-file read of a folder fails with: the system's description and code (on Windows
// the open itself is refused, and the wording is the system's own).
struct ExpectedError {
  std::string description;
  int code;
};
ExpectedError folder_read_error();

// True when file permissions can keep the owner from reading a file (not on Windows, where they
// only make it read-only).
bool permissions_can_deny_reading();

// Whether this system names the owner of a loopback connection's other end, so that the host
// talks to the desktop application at all. Always so on Linux; under Wine, whose TCP table gives
// no owner for a socket that a Windows program listens on or accepted, it is not, and the host
// then refuses every peer.
bool loopback_peer_owners_are_known();

// Where the system writes a core file: the name pattern, when it is a plain file name that lands
// in the crashing process's working folder (no pipe, no folder); nothing otherwise.
std::optional<std::string> core_file_name_pattern();

}  // namespace quarn::test
