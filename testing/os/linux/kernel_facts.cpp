// The running kernel's facts from its own answers: uname, landlock_create_ruleset's version
// query, seccomp's action query, securityfs.
#include "testing/os/kernel_facts.h"

#include <errno.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace quarn::test {

KernelFacts kernel_facts() {
  KernelFacts facts;
  utsname names{};
  if (::uname(&names) == 0) facts.release = names.release;

  const long abi =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi > 0) {
    facts.landlock_abi = static_cast<int>(abi);
    facts.landlock = "on";
  } else {
    // Built in but left out of the boot's security modules: EOPNOTSUPP; not built: ENOSYS.
    facts.landlock = errno == EOPNOTSUPP ? "off at boot" : "not built";
  }

  // A kernel that knows filters answers for the action every filter may return.
  std::uint32_t action = SECCOMP_RET_KILL_PROCESS;
  facts.seccomp_filters = ::syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0U, &action) == 0;

  std::ifstream modules("/sys/kernel/security/lsm");
  std::getline(modules, facts.security_modules);
  return facts;
}

}  // namespace quarn::test
