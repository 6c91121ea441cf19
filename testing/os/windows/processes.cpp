// Process probes over the process-status API and TerminateProcess; there is no process table to
// read and no tracer to test with.
#include "testing/os/processes.h"

// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on

namespace quarn::test {

std::optional<int> process_table_owner(int) { return std::nullopt; }

std::optional<std::size_t> resident_memory(int pid) {
  const HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return std::nullopt;
  PROCESS_MEMORY_COUNTERS counters{};
  const BOOL ok = K32GetProcessMemoryInfo(process, &counters, sizeof counters);
  CloseHandle(process);
  if (!ok) return std::nullopt;
  return static_cast<std::size_t>(counters.WorkingSetSize);
}

std::optional<std::string> process_status_field(int, const std::string&) { return std::nullopt; }

std::optional<TracedRun> run_stopped_then_traced(const std::string&, std::string_view, bool) {
  return std::nullopt;
}

std::optional<std::map<int, bool>> open_descriptors() { return std::nullopt; }

int current_process_id() { return static_cast<int>(GetCurrentProcessId()); }

std::uint64_t page_faults() {
  PROCESS_MEMORY_COUNTERS counters{};
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PageFaultCount;
}

void crash_process(int pid) {
  const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return;
  TerminateProcess(process, static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
  CloseHandle(process);
}

std::optional<std::string> run_in_child(const std::function<std::string()>&) {
  return std::nullopt;  // Windows has no fork
}

}  // namespace quarn::test
