// What the running Linux kernel offers the host's confinement: its release, Landlock and its ABI,
// seccomp filters, the security modules it started. Linux only.
#pragma once

#include <string>

namespace quarn::test {

struct KernelFacts {
  std::string release;           // uname's release, "6.1.0-58-amd64"
  int landlock_abi = 0;          // 0 when the kernel has no Landlock or runs without it
  std::string landlock;          // "on", "off at boot" (built in, not started) or "not built"
  bool seccomp_filters = false;  // a process may install a seccomp filter on itself
  std::string security_modules;  // /sys/kernel/security/lsm; empty where securityfs is absent
};

// Reads the facts of the kernel this process runs on; each read on its own, none fails.
KernelFacts kernel_facts();

}  // namespace quarn::test
