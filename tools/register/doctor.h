// quarn-host-register doctor: why a browser cannot reach the host, one line a finding with its
// fix. It reads the manifest each browser reads, runs the program it names exactly as the browser
// would, and looks at the desktop application's state folder; it prints folder and file names,
// never a token, a vault's contents or a password.
#pragma once

#include <string>
#include <string_view>

#include "register/registration.h"

namespace quarn::reg {

// The doctor over the browsers that `options` selects (every one found for this user by default).
// Exit status 0 when each browser found reaches a working host and the desktop application's
// files are sound, 1 otherwise.
Outcome run_doctor(const Options& options);

// What the answer of a program to a framed {"cmd":"ping"} says about it.
enum class PingVerdict {
  kHost,          // quarn-host of this tool's version
  kOtherVersion,  // quarn-host of another version
  kNotTheHost,    // something else answered, or nothing at all
};

// Reads a program's standard output after a ping; `version` gets the version it reports.
PingVerdict judge_ping_reply(std::string_view output, std::string& version);

// How long a program may take to answer ping before it counts as hanging, in milliseconds.
inline constexpr int kPingTimeoutMs = 2000;

}  // namespace quarn::reg
