// Landlock over its three system calls.
#include "platform/linux/landlock.h"

#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>

namespace quarn::platform::landlock {
namespace {

// Landlock's interface by value: the rights and structures of ABI 3 and later are newer than the
// kernel headers the host may be built with, and the running kernel says which it knows.
constexpr std::uint64_t kFsExecute = 1ULL << 0;
constexpr std::uint64_t kFsWriteFile = 1ULL << 1;
constexpr std::uint64_t kFsRemoveDir = 1ULL << 4;
constexpr std::uint64_t kFsRemoveFile = 1ULL << 5;
constexpr std::uint64_t kFsMakeChar = 1ULL << 6;
constexpr std::uint64_t kFsMakeDir = 1ULL << 7;
constexpr std::uint64_t kFsMakeReg = 1ULL << 8;
constexpr std::uint64_t kFsMakeSock = 1ULL << 9;
constexpr std::uint64_t kFsMakeFifo = 1ULL << 10;
constexpr std::uint64_t kFsMakeBlock = 1ULL << 11;
constexpr std::uint64_t kFsMakeSym = 1ULL << 12;
constexpr std::uint64_t kFsRefer = 1ULL << 13;                 // ABI 2
constexpr std::uint64_t kFsTruncate = 1ULL << 14;              // ABI 3
constexpr std::uint64_t kFsIoctlDev = 1ULL << 15;              // ABI 5
constexpr std::uint64_t kNetBindTcp = 1ULL << 0;               // ABI 4
constexpr std::uint64_t kNetConnectTcp = 1ULL << 1;            // ABI 4
constexpr std::uint64_t kScopeAbstractUnixSocket = 1ULL << 0;  // ABI 6
constexpr std::uint64_t kScopeSignal = 1ULL << 1;              // ABI 6
constexpr int kRuleNetPort = 2;

struct RulesetAttr {
  std::uint64_t handled_access_fs = 0;
  std::uint64_t handled_access_net = 0;  // ABI 4
  std::uint64_t scoped = 0;              // ABI 6
};
// The size an older kernel accepts: the fields it knows.
std::size_t ruleset_size(int abi) {
  if (abi >= 6) return sizeof(RulesetAttr);
  if (abi >= 4) return offsetof(RulesetAttr, scoped);
  return offsetof(RulesetAttr, handled_access_net);
}

struct NetPortAttr {
  std::uint64_t allowed_access;
  std::uint64_t port;  // host byte order
};

// Adds a layer of rules to the process's Landlock domain: what `attr` handles is refused except
// for a TCP connection to `connect_port`, when given. Layers only ever narrow what is allowed.
void enforce_layer(const RulesetAttr& attr, int abi, const std::uint16_t* connect_port) {
  const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attr, ruleset_size(abi), 0U);
  if (ruleset < 0) return;
  const int fd = static_cast<int>(ruleset);
  bool ok = true;
  if (connect_port != nullptr) {
    const NetPortAttr rule{kNetConnectTcp, *connect_port};
    ok = ::syscall(SYS_landlock_add_rule, fd, kRuleNetPort, &rule, 0U) == 0;
  }
  // Without its rule the layer would refuse the one connection the host needs: left out.
  if (ok) (void)::syscall(SYS_landlock_restrict_self, fd, 0U);
  ::close(fd);
}

}  // namespace

int abi() {
  const long version =
      ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return version < 0 ? 0 : static_cast<int>(version);
}

void refuse_writing(int abi) {
  if (abi < 1) return;
  RulesetAttr attr;
  attr.handled_access_fs = kFsExecute | kFsWriteFile | kFsRemoveDir | kFsRemoveFile | kFsMakeChar |
                           kFsMakeDir | kFsMakeReg | kFsMakeSock | kFsMakeFifo | kFsMakeBlock |
                           kFsMakeSym;
  if (abi >= 2) attr.handled_access_fs |= kFsRefer;
  if (abi >= 3) attr.handled_access_fs |= kFsTruncate;
  if (abi >= 5) attr.handled_access_fs |= kFsIoctlDev;
  if (abi >= 4) attr.handled_access_net = kNetBindTcp;
  if (abi >= 6) attr.scoped = kScopeAbstractUnixSocket | kScopeSignal;
  enforce_layer(attr, abi, nullptr);
}

void refuse_connections(int abi) {
  if (abi < 4) return;
  RulesetAttr attr;
  attr.handled_access_net = kNetConnectTcp | kNetBindTcp;
  enforce_layer(attr, abi, nullptr);
}

void connect_only_to(int abi, std::uint16_t port) {
  if (abi < 4) return;
  RulesetAttr attr;
  attr.handled_access_net = kNetConnectTcp;
  enforce_layer(attr, abi, &port);
}

}  // namespace quarn::platform::landlock
