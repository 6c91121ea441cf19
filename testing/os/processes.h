// Probes of a running process: its entries in the system's process table, its memory, a tracer
// that holds it from its start, and a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::test {

// The user id that owns the process's status in the system's process table (/proc/PID/status).
// The system gives it to root when the process is not dumpable.
std::optional<int> process_table_owner(int pid);

// How much of the process's memory is resident, in bytes.
std::optional<std::size_t> resident_memory(int pid);

// The value of a field of the process's status in the system's process table (the text after
// "Name:" in /proc/PID/status, white space trimmed); nothing where there is no such table.
std::optional<std::string> process_status_field(int pid, const std::string& name);

// How a program ran under a tracer that held it before its first instruction.
struct TracedRun {
  std::string stdout_bytes;
  int exit_status = -1;          // exit code, or 128 + signal number
  std::size_t unread_input = 0;  // bytes of the input the program left in its standard input
  bool timed_out = false;        // killed after 30 s
};

// Runs `path` with `input` in its standard input (a pipe, then its end), stopped before it starts
// and, when `traced`, seized by this process (PTRACE_SEIZE) before it goes on; the tracer then
// only lets it run, passing its signals on. Untraced, the same run is the control. Nothing when
// the system does not let this process trace its own child (or has no tracing).
std::optional<TracedRun> run_stopped_then_traced(const std::string& path, std::string_view input,
                                                 bool traced);

// The file descriptors this process has open, each with whether child processes inherit it;
// nothing where the system keeps no such list that a test can read (Windows).
std::optional<std::map<int, bool>> open_descriptors();

// This process's id.
int current_process_id();

// The page faults this process has taken so far (minor and major).
std::uint64_t page_faults();

// Sends the process the signal of an invalid memory access (SIGSEGV), as a crash would.
void crash_process(int pid);

// Runs `body` in a child process made for it alone (fork) and returns the bytes it returned,
// which travel on its standard output: what a confined child may still write. Nothing when the
// child cannot be made or does not end well; nothing at all where the system has no fork.
std::optional<std::string> run_in_child(const std::function<std::string()>& body);

}  // namespace quarn::test
