// Tests of the Windows confinement, each in a child process of its own (a death test re-runs this
// program), so that the test runner is never confined: the child confines itself and reports
// every check that failed on its standard error, then ends with 0 when all held.
//
// Wine accepts the mitigation policies, the job's limits, its restrictions of the user interface
// and the lowered integrity level, and keeps and enforces none of them: only the process's
// membership of a job can be read back there. What the confinement asks of Windows is therefore
// also recorded on the way, in this program's own import table, and the state read back and
// enforced is checked where Windows keeps it.
#include "platform/confinement.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace quarn::platform {
namespace {

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The checks of one confined child: each failure is written to standard error, and the child ends
// with 1 when any failed.
class ChildChecks {
 public:
  void expect(bool holds, const std::string& what) {
    if (holds) return;
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    failed_ = true;
  }
  [[noreturn]] void finish() {
    std::fflush(stderr);
    std::_Exit(failed_ ? 1 : 0);
  }

 private:
  bool failed_ = false;
};

void expect_child_passes(void (*child)()) { EXPECT_EXIT(child(), testing::ExitedWithCode(0), ""); }

// --- What the confinement asks of Windows, recorded in this program's import table ----------

// Points this program's import of `function` at `replacement` and returns what it pointed at
// (nothing when the program does not import it). Every call of the function from this program,
// the confinement's among them, then goes to the replacement.
void* replace_import(const char* function, void* replacement) {
  auto* const base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       dll->Name != 0; ++dll) {
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(
        base + (dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(name->Name), function) != 0) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                          &protection)) {
        return nullptr;
      }
      void* const previous = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      (void)VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return previous;
    }
  }
  return nullptr;
}

// One call the confinement made, in order.
struct Call {
  std::string what;    // "limits", "ui", "assign", "close job", "integrity"
  DWORD value = 0;     // the limit flags, the restrictions, or the integrity level's RID
  DWORD extra = 0;     // the active process limit, or the integrity label's attributes
  bool on_us = false;  // assign: the process was this one; close job: the handle was the job's
};

struct Recorder {
  std::vector<Call> calls;
  std::vector<HANDLE> jobs;  // the handles of the jobs that limits were set on, while open
  // A call to make fail, as a Windows that refuses it would: "limits", "ui", "assign",
  // "integrity", or empty.
  std::string refuse;

  decltype(&SetInformationJobObject) set_job = nullptr;
  decltype(&AssignProcessToJobObject) assign = nullptr;
  decltype(&CloseHandle) close = nullptr;
  decltype(&SetTokenInformation) set_token = nullptr;
};
Recorder recorder;

bool refused(const char* what) {
  if (recorder.refuse != what) return false;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

BOOL WINAPI record_set_job(HANDLE job, JOBOBJECTINFOCLASS kind, LPVOID info, DWORD size) {
  if (kind == JobObjectExtendedLimitInformation &&
      size >= sizeof(JOBOBJECT_EXTENDED_LIMIT_INFORMATION)) {
    const auto& limits =
        static_cast<const JOBOBJECT_EXTENDED_LIMIT_INFORMATION*>(info)->BasicLimitInformation;
    recorder.calls.push_back({"limits", limits.LimitFlags, limits.ActiveProcessLimit, false});
    recorder.jobs.push_back(job);
    if (refused("limits")) return FALSE;
  } else if (kind == JobObjectBasicUIRestrictions &&
             size >= sizeof(JOBOBJECT_BASIC_UI_RESTRICTIONS)) {
    recorder.calls.push_back(
        {"ui", static_cast<const JOBOBJECT_BASIC_UI_RESTRICTIONS*>(info)->UIRestrictionsClass, 0,
         false});
    if (refused("ui")) return FALSE;
  } else {
    recorder.calls.push_back({"other job information", static_cast<DWORD>(kind), 0, false});
  }
  return recorder.set_job(job, kind, info, size);
}

BOOL WINAPI record_assign(HANDLE job, HANDLE process) {
  const bool current = GetProcessId(process) == GetCurrentProcessId();
  const bool known_job = !recorder.jobs.empty() && recorder.jobs.back() == job;
  recorder.calls.push_back({"assign", 0, 0, current && known_job});
  if (refused("assign")) return FALSE;
  return recorder.assign(job, process);
}

BOOL WINAPI record_close(HANDLE handle) {
  if (!recorder.jobs.empty() && recorder.jobs.back() == handle) {
    recorder.calls.push_back({"close job", 0, 0, true});
    recorder.jobs.back() = nullptr;  // the handle's value may come back for another object
  }
  return recorder.close(handle);
}

BOOL WINAPI record_set_token(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID info, DWORD size) {
  if (kind == TokenIntegrityLevel && size >= sizeof(TOKEN_MANDATORY_LABEL)) {
    const SID_AND_ATTRIBUTES& label = static_cast<const TOKEN_MANDATORY_LABEL*>(info)->Label;
    const DWORD rid = *GetSidSubAuthority(label.Sid, *GetSidSubAuthorityCount(label.Sid) - 1u);
    const SID_IDENTIFIER_AUTHORITY mandatory = SECURITY_MANDATORY_LABEL_AUTHORITY;
    const bool is_label =
        std::memcmp(GetSidIdentifierAuthority(label.Sid), &mandatory, sizeof mandatory) == 0;
    recorder.calls.push_back({"integrity", is_label ? rid : 0, label.Attributes, false});
    if (refused("integrity")) return FALSE;
  }
  return recorder.set_token(token, kind, info, size);
}

// confine_process() with its calls recorded (and, where asked, one of them refused).
void confine_recorded(const std::string& refuse = {}) {
  recorder = Recorder{};
  recorder.refuse = refuse;
  const auto hook = [](const char* name, auto replacement, auto& original) {
    original = reinterpret_cast<std::remove_reference_t<decltype(original)>>(
        replace_import(name, reinterpret_cast<void*>(replacement)));
  };
  hook("SetInformationJobObject", record_set_job, recorder.set_job);
  hook("AssignProcessToJobObject", record_assign, recorder.assign);
  hook("CloseHandle", record_close, recorder.close);
  hook("SetTokenInformation", record_set_token, recorder.set_token);
  if (!recorder.set_job || !recorder.assign || !recorder.close || !recorder.set_token) {
    std::fprintf(stderr, "failed: this program does not import what the confinement calls\n");
    std::_Exit(2);
  }
  confine_process();
  (void)replace_import("SetInformationJobObject", reinterpret_cast<void*>(recorder.set_job));
  (void)replace_import("AssignProcessToJobObject", reinterpret_cast<void*>(recorder.assign));
  (void)replace_import("CloseHandle", reinterpret_cast<void*>(recorder.close));
  (void)replace_import("SetTokenInformation", reinterpret_cast<void*>(recorder.set_token));
}

std::string calls_made() {
  std::string out;
  for (const Call& call : recorder.calls) out += (out.empty() ? "" : ", ") + call.what;
  return out;
}

// The restrictions of the user interface that a job of the host's own carries.
constexpr DWORD kUiRestrictions = JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                                  JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                                  JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                                  JOB_OBJECT_UILIMIT_WRITECLIPBOARD |
                                  JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS;

// Checks the recorded calls against the sequence expected: each `what` in `order`, nothing else.
void expect_calls(ChildChecks& checks, const std::vector<std::string>& order) {
  std::string expected;
  for (const std::string& what : order) expected += (expected.empty() ? "" : ", ") + what;
  checks.expect(calls_made() == expected,
                "calls made: " + calls_made() + "; expected: " + expected);
  for (const Call& call : recorder.calls) {
    if (call.what == "limits") {
      checks.expect(call.value == JOB_OBJECT_LIMIT_ACTIVE_PROCESS && call.extra == 1,
                    "job limits: flags " + std::to_string(call.value) + ", active processes " +
                        std::to_string(call.extra));
    } else if (call.what == "ui") {
      checks.expect(call.value == kUiRestrictions,
                    "user interface restrictions " + std::to_string(call.value));
    } else if (call.what == "assign") {
      checks.expect(call.on_us, "a process other than this one, or another job, was assigned");
    } else if (call.what == "integrity") {
      checks.expect(call.value == SECURITY_MANDATORY_LOW_RID && call.extra == SE_GROUP_INTEGRITY,
                    "integrity level " + std::to_string(call.value) + ", attributes " +
                        std::to_string(call.extra));
    }
  }
}

// --- The state that Windows keeps, read back ----------------------------------------------

bool in_a_job() {
  BOOL in_job = FALSE;
  return IsProcessInJob(GetCurrentProcess(), nullptr, &in_job) && in_job;
}

// The process's own job (the innermost of nested ones), read back without a handle; Wine keeps
// none of it.
void expect_job_read_back(ChildChecks& checks, DWORD ui_restrictions) {
  if (under_wine()) return;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  checks.expect(QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits,
                                          sizeof limits, nullptr) != FALSE,
                "the job's limits cannot be read");
  checks.expect((limits.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_ACTIVE_PROCESS) != 0 &&
                    limits.BasicLimitInformation.ActiveProcessLimit == 1,
                "the job's limits read back: flags " +
                    std::to_string(limits.BasicLimitInformation.LimitFlags) +
                    ", active processes " +
                    std::to_string(limits.BasicLimitInformation.ActiveProcessLimit));
  checks.expect((limits.BasicLimitInformation.LimitFlags &
                 (JOB_OBJECT_LIMIT_BREAKAWAY_OK | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK)) == 0,
                "the job lets processes break away");
  JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
  checks.expect(QueryInformationJobObject(nullptr, JobObjectBasicUIRestrictions, &ui, sizeof ui,
                                          nullptr) != FALSE,
                "the job's user interface restrictions cannot be read");
  checks.expect(
      ui.UIRestrictionsClass == ui_restrictions,
      "the job's user interface restrictions read back: " + std::to_string(ui.UIRestrictionsClass));
}

DWORD integrity_level() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
  alignas(TOKEN_MANDATORY_LABEL) BYTE buffer[sizeof(TOKEN_MANDATORY_LABEL) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  DWORD rid = 0;
  if (GetTokenInformation(token, TokenIntegrityLevel, buffer, sizeof buffer, &size)) {
    const PSID sid = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer)->Label.Sid;
    rid = *GetSidSubAuthority(sid, *GetSidSubAuthorityCount(sid) - 1u);
  }
  CloseHandle(token);
  return rid;
}

// What Windows enforces of it all (Wine enforces none): no program can be started, and nothing
// can be created in the user's own folders.
void expect_enforced(ChildChecks& checks) {
  if (under_wine()) return;
  checks.expect(integrity_level() == SECURITY_MANDATORY_LOW_RID,
                "integrity level read back: " + std::to_string(integrity_level()));
  wchar_t program[MAX_PATH];
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(program) + L"\" --gtest_list_tests";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
  checks.expect(!started, "a program could be started");
  if (started) {
    TerminateProcess(child.hProcess, 1);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
  }
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring file = std::wstring(temp, length) + L"quarn-low-integrity-probe.txt";
  HANDLE created = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  checks.expect(created == INVALID_HANDLE_VALUE, "a file could be created in the user's folders");
  if (created != INVALID_HANDLE_VALUE) CloseHandle(created);
}

// --- The children ---------------------------------------------------------------------------

// A process in no job: a job of its own, limited to it and kept from the desktop, then Low.
void confined_alone() {
  ChildChecks checks;
  checks.expect(!in_a_job(), "the child was in a job before it confined itself");
  confine_recorded();
  expect_calls(checks, {"limits", "ui", "assign", "close job", "integrity"});
  checks.expect(in_a_job(), "the process is in no job");
  expect_job_read_back(checks, kUiRestrictions);
  expect_enforced(checks);
  checks.finish();
}

// A process that a browser started in a job of its own: the host's job nests inside it, without
// restrictions of the user interface, which nesting does not allow.
void confined_in_a_browsers_job() {
  ChildChecks checks;
  HANDLE browser_job = CreateJobObjectW(nullptr, nullptr);
  checks.expect(
      browser_job != nullptr && AssignProcessToJobObject(browser_job, GetCurrentProcess()),
      "the browser's job could not be set up");
  confine_recorded();
  expect_calls(checks, {"limits", "assign", "close job", "integrity"});
  checks.expect(in_a_job(), "the process is in no job");
  expect_job_read_back(checks, 0);
  expect_enforced(checks);
  checks.finish();
}

TEST(Confinement, AProcessInNoJobGetsAJobOfItsOwnThenALowToken) {
  expect_child_passes(confined_alone);
}

TEST(Confinement, AProcessInABrowsersJobGetsANestedJobThenALowToken) {
  expect_child_passes(confined_in_a_browsers_job);
}

// Best effort: a step that Windows refuses is left out, and the rest is still done.
TEST(Confinement, WhatWindowsRefusesIsLeftOut) {
  struct Case {
    const char* refused;
    std::vector<std::string> calls;
  };
  static const Case cases[] = {
      {"limits", {"limits", "close job", "integrity"}},
      {"ui", {"limits", "ui", "close job", "integrity"}},
      {"assign", {"limits", "ui", "assign", "close job", "integrity"}},
      {"integrity", {"limits", "ui", "assign", "close job", "integrity"}},
  };
  for (const Case& c : cases) {
    static const Case* current = nullptr;
    current = &c;
    SCOPED_TRACE(c.refused);
    expect_child_passes([] {
      ChildChecks checks;
      confine_recorded(current->refused);
      expect_calls(checks, current->calls);
      const bool joined = std::string(current->refused) == "integrity";
      checks.expect(in_a_job() == joined,
                    joined ? "the process is in no job" : "the process is in a job it was refused");
      checks.finish();
    });
  }
}

TEST(Confinement, MitigationPoliciesAreInForce) {
  if (under_wine()) GTEST_SKIP() << "Wine does not keep process mitigation policies";
  expect_child_passes([] {
    ChildChecks checks;
    confine_process();
    const auto current = [&checks](PROCESS_MITIGATION_POLICY kind, auto policy) {
      checks.expect(GetProcessMitigationPolicy(GetCurrentProcess(), kind, &policy, sizeof policy),
                    "GetProcessMitigationPolicy " + std::to_string(static_cast<int>(kind)));
      return policy;
    };
    checks.expect(current(ProcessDynamicCodePolicy, PROCESS_MITIGATION_DYNAMIC_CODE_POLICY{})
                      .ProhibitDynamicCode,
                  "dynamic code");
    checks.expect(current(ProcessExtensionPointDisablePolicy,
                          PROCESS_MITIGATION_EXTENSION_POINT_DISABLE_POLICY{})
                      .DisableExtensionPoints,
                  "extension points");
    const auto images = current(ProcessImageLoadPolicy, PROCESS_MITIGATION_IMAGE_LOAD_POLICY{});
    checks.expect(
        images.NoRemoteImages && images.NoLowMandatoryLabelImages && images.PreferSystem32Images,
        "image loads");
    const auto handles =
        current(ProcessStrictHandleCheckPolicy, PROCESS_MITIGATION_STRICT_HANDLE_CHECK_POLICY{});
    checks.expect(handles.RaiseExceptionOnInvalidHandleReference &&
                      handles.HandleExceptionsPermanentlyEnabled,
                  "strict handle checks");
    // No executable memory can be had any more.
    void* code = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    checks.expect(code == nullptr, "executable memory");
    checks.finish();
  });
}

// That the confined host still does all it must is the black-box tests' part: every one runs it.

}  // namespace
}  // namespace quarn::platform
