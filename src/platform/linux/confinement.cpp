// Confinement on Linux: no_new_privs, the Landlock layers of landlock.cpp and the seccomp programs
// compiled from seccomp_policy.cpp, one for the start and one for each kind of command.
#include "platform/confinement.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <valgrind/valgrind.h>

#include <cstddef>

#include "base/leak_checker.h"
#include "platform/linux/landlock.h"

namespace quarn::platform {
namespace {

#include "seccomp_filter.inc"

// Installs one of the generated programs (the sanitizer builds' variant where they run).
template <std::size_t kPlain, std::size_t kSanitizers>
void install_program(const sock_filter (&plain)[kPlain],
                     const sock_filter (&for_sanitizers)[kSanitizers]) {
  const sock_filter* program = kLeakCheckerRuntime ? for_sanitizers : plain;
  const std::size_t length = kLeakCheckerRuntime ? kSanitizers : kPlain;
  sock_fprog filter{static_cast<unsigned short>(length), const_cast<sock_filter*>(program)};
  // Every thread at once (a sanitizer runtime may have started some); a kernel without TSYNC
  // takes the plain form.
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) != 0) {
    (void)::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0U, &filter);
  }
}

// Standard error is not the host's to write, and when the browser was started from a terminal it
// is that terminal: a process that took the host over could type into it. It goes to /dev/null
// (the sanitizer runtimes keep it for their reports).
void let_go_of_standard_error() {
  if (kLeakCheckerRuntime) return;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  if (null != STDERR_FILENO) {
    (void)::dup2(null, STDERR_FILENO);
    ::close(null);
  }
}

}  // namespace

// Valgrind runs the host on its own CPU inside this very process: it does not know the Landlock
// and seccomp calls (it refuses them with a warning on standard error), a filter would bind
// Valgrind's own calls too, and it reports on standard error. Its memory checks go on
// unconfined; the check costs no call.

void confine_process() {
  if (RUNNING_ON_VALGRIND) return;
  let_go_of_standard_error();
  // Landlock and an unprivileged seccomp filter both need it: no program this process could still
  // run would gain privileges.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return;
  landlock::refuse_writing(landlock::abi());
  install_program(kStartFilter, kStartFilterForSanitizers);
}

void confine_offline() {
  if (RUNNING_ON_VALGRIND) return;
  // The second wall, where the kernel has Landlock's network rules.
  landlock::refuse_connections(landlock::abi());
  install_program(kOfflineFilter, kOfflineFilterForSanitizers);
}

void limit_connections_to(std::uint16_t port) {
  if (RUNNING_ON_VALGRIND) return;
  landlock::connect_only_to(landlock::abi(), port);
}

void confine_to_open_connection() {
  if (RUNNING_ON_VALGRIND) return;
  install_program(kConnectedFilter, kConnectedFilterForSanitizers);
}

}  // namespace quarn::platform
