// Confinement on Windows: what a running process may still take from itself, as Chromium's broker
// takes it from its targets: the process mitigation policies, a job that no other process may
// join and that holds the desktop at arm's length, and a Low integrity token. Each is best effort:
// an older Windows, or Wine, may refuse or ignore one.
#include "platform/confinement.h"

#include <windows.h>

namespace quarn::platform {
namespace {

template <typename Policy>
void set_policy(PROCESS_MITIGATION_POLICY kind, Policy policy) {
  (void)SetProcessMitigationPolicy(kind, &policy, sizeof policy);
}

// What a job takes away of the user's session: no other desktop, no display settings, no log-off
// or shut-down, no global atoms, no window or other user object of a process outside the job, no
// clipboard either way, no system-wide parameters. The host has no window and needs none of it.
constexpr DWORD kUiRestrictions = JOB_OBJECT_UILIMIT_DESKTOP | JOB_OBJECT_UILIMIT_DISPLAYSETTINGS |
                                  JOB_OBJECT_UILIMIT_EXITWINDOWS | JOB_OBJECT_UILIMIT_GLOBALATOMS |
                                  JOB_OBJECT_UILIMIT_HANDLES | JOB_OBJECT_UILIMIT_READCLIPBOARD |
                                  JOB_OBJECT_UILIMIT_WRITECLIPBOARD |
                                  JOB_OBJECT_UILIMIT_SYSTEMPARAMETERS;

// Puts the process in a job of its own in which it is the one process that may be active: no
// program can be started from it, and with no breakaway allowed no child can leave the job. A
// browser may already have started the host in a job of its own; the new job then nests inside
// that one, which Windows allows (since Windows 8) only when neither job restricts the user
// interface, so the restrictions are asked for only when the process is in no job yet. A job that
// cannot be had or joined is left out. The handle is closed once the process is in: nothing left in
// the process may loosen the limits again, and a job ends only with its last process.
void enter_job() {
  BOOL in_job = FALSE;
  if (!IsProcessInJob(GetCurrentProcess(), nullptr, &in_job)) return;
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
  limits.BasicLimitInformation.ActiveProcessLimit = 1;
  JOBOBJECT_BASIC_UI_RESTRICTIONS ui{};
  ui.UIRestrictionsClass = kUiRestrictions;
  // The limits are in place before the process joins: it is never in the job without them.
  if (SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
      (in_job || SetInformationJobObject(job, JobObjectBasicUIRestrictions, &ui, sizeof ui))) {
    (void)AssignProcessToJobObject(job, GetCurrentProcess());
  }
  CloseHandle(job);
}

// Lowers the process's own token to Low integrity. Windows' default policy on the user's files,
// folders and registry keys (Medium, whether labelled or not) is no write up: the host keeps
// reading the vault and the state files but can no longer write, create or delete anything of the
// user's. The live session's owner check still works: it opens the desktop application's process
// for a limited query and reads the user of its token, neither of which a lower integrity is
// refused.
void lower_integrity() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_DEFAULT, &token)) return;
  alignas(SID) BYTE low[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof low;
  if (CreateWellKnownSid(WinLowLabelSid, nullptr, low, &size)) {
    TOKEN_MANDATORY_LABEL label{};
    label.Label.Attributes = SE_GROUP_INTEGRITY;
    label.Label.Sid = low;
    (void)SetTokenInformation(token, TokenIntegrityLevel, &label,
                              static_cast<DWORD>(sizeof label + GetLengthSid(low)));
  }
  CloseHandle(token);
}

}  // namespace

void confine_process() {
  // Libraries loaded from now on come from System32 only, never from the program's folder, the
  // current folder or PATH (a bcrypt.dll dropped beside the program is not picked up).
  (void)SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

  // No image from a network share or with a low integrity label, and System32's copy first.
  PROCESS_MITIGATION_IMAGE_LOAD_POLICY images{};
  images.NoRemoteImages = 1;
  images.NoLowMandatoryLabelImages = 1;
  images.PreferSystem32Images = 1;
  set_policy(ProcessImageLoadPolicy, images);

  // No legacy extension points (AppInit DLLs, window hooks, IMEs loaded into the process).
  PROCESS_MITIGATION_EXTENSION_POINT_DISABLE_POLICY extensions{};
  extensions.DisableExtensionPoints = 1;
  set_policy(ProcessExtensionPointDisablePolicy, extensions);

  // A bad handle is a crash, not a silently failing call that an attacker can steer.
  PROCESS_MITIGATION_STRICT_HANDLE_CHECK_POLICY handles{};
  handles.RaiseExceptionOnInvalidHandleReference = 1;
  handles.HandleExceptionsPermanentlyEnabled = 1;
  set_policy(ProcessStrictHandleCheckPolicy, handles);

  // No executable memory may be made or changed from now on: no code injected into the host runs
  // from its heap. Last, since loading a library maps executable pages of its own.
  PROCESS_MITIGATION_DYNAMIC_CODE_POLICY code{};
  code.ProhibitDynamicCode = 1;
  set_policy(ProcessDynamicCodePolicy, code);

  enter_job();
  // Last, once nothing else asks for the process's full rights.
  lower_integrity();
}

// Windows has no per-call or per-port rule a process can set on itself; the peer's owner is
// checked instead.
void confine_offline() {}
void limit_connections_to(std::uint16_t) {}
void confine_to_open_connection() {}

}  // namespace quarn::platform
