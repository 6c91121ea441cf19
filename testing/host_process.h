// Runs the built quarn-host as a browser does: framed bytes on stdin, the reply read from stdout.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/os/child_limits.h"
#include "tool_os/child_process.h"

namespace quarn::test {

using HostRun = os::ChildRun;

// How a test runs a program: the tools' options, and what only tests ask of a run.
struct HostOptions : os::ChildOptions, ChildLimits {
  std::vector<std::string> env_unset;  // removed from the environment the child inherits
  std::string working_dir;             // the child's working folder; empty: this process's own
  bool close_stdout_early = false;     // the reader goes away before the child writes
  // Called once, with the child's process id, when all of the input has been written; the child
  // runs on meanwhile. Its output is collected after the call returns.
  std::function<void(int pid)> while_running;
};

// Path of the host binary under test: $QUARN_TEST_HOST, else the one this build made.
std::string host_path();

// Runs the host with `input` on its standard input, then end of input.
HostRun run_built_host(std::string_view input, const HostOptions& options = {});

// The same for any program (the tools beside the host). The environment variables of env_unset
// and the working folder are this process's own while the child starts, which it inherits.
HostRun run_program(const std::string& path, std::string_view input,
                    const HostOptions& options = {});

// 4-byte little-endian length followed by the body.
std::string frame(std::string_view body);

// The body of one frame, or a failure marker when the bytes are not exactly one frame.
std::string unframe(std::string_view bytes);

// Frames `request_json`, runs the host and returns the reply body; fails the test on anything but
// exactly one frame, exit status 0 and an empty stderr.
std::string call_host(std::string_view request_json, const HostOptions& options = {});

}  // namespace quarn::test
