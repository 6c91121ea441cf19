// Running another program with its standard streams in pipes: for tools and tests, not the host.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::os {

struct ChildOptions {
  std::vector<std::string> args;               // after argv[0]
  std::map<std::string, std::string> env_set;  // added to (or replacing in) the environment
  bool inherit_environment = true;             // false: the child gets env_set alone
  int timeout_ms = 30000;                      // then the child is killed
  std::size_t max_output = 0;  // > 0: the child is killed once its output passes this
};

// Where a caller steps into a run beyond what the options say, the way Chromium's tests do through
// LaunchOptions' PreExecDelegate: the tools take none of these, the tests make their knobs of them
// (testing/host_process.h). Each does nothing by default.
class ChildHooks {
 public:
  virtual ~ChildHooks() = default;
  // POSIX: called in the child after fork and before exec, where only async-signal-safe calls may
  // be made; false ends the child with exit status 125. Windows: never called.
  virtual bool before_exec() const { return true; }
  // False: this process closes its end of the child's standard output as soon as the child
  // starts, as a reader that goes away before the child writes.
  virtual bool reads_output() const { return true; }
  // Called once, with the child's process id, when all of the input has been written; the child
  // runs on meanwhile. Its output is collected after the call returns.
  virtual void input_written(int /*pid*/) const {}
};

struct ChildRun {
  std::string stdout_bytes;
  std::string stderr_bytes;
  int exit_status = -1;  // exit code, or 128 + signal number; -1 when it could not be started
  bool timed_out = false;
  bool output_cut = false;  // killed for passing max_output
};

// The environment of a child process: `current` ("NAME=value" entries, as the system lists
// this process's; nothing of it without options.inherit_environment) with options.env_set
// applied, as "NAME=value" entries. Names compare as the system compares them: without regard to
// case on Windows, byte for byte elsewhere.
std::vector<std::string> child_environment(const std::vector<std::string>& current,
                                           const ChildOptions& options);

// Starts `path` with `input` on its standard input (then end of input), collects its standard
// output and error while feeding it, and waits for it to end. The child gets the default
// disposition of SIGPIPE, as a browser leaves it.
ChildRun run_child(const std::string& path, std::string_view input, const ChildOptions& options,
                   const ChildHooks& hooks = ChildHooks());

}  // namespace quarn::os
