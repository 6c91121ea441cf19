// Prints what the running kernel offers the host's confinement, one "name value" line each, for
// tests/kernels/matrix.sh to show beside each kernel's test results.
#include "testing/os/kernel_facts.h"

#include <iostream>

int main() {
  const quarn::test::KernelFacts facts = quarn::test::kernel_facts();
  std::cout << "release " << facts.release << '\n'
            << "landlock_abi " << facts.landlock_abi << '\n'
            << "landlock " << facts.landlock << '\n'
            << "seccomp_filters " << (facts.seccomp_filters ? "yes" : "no") << '\n'
            << "security_modules "
            << (facts.security_modules.empty() ? "-" : facts.security_modules) << '\n';
  return 0;
}
