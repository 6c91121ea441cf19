// The host's system-call policy, compiled at build time into the BPF programs that confinement.cpp
// installs: `seccomp_policy OUTPUT [ARCH]` writes them as C arrays, for ARCH (a libseccomp name:
// x86_64, aarch64) or, without it, for this machine's own. Building a filter with libseccomp
// costs about a millisecond, more than the whole of a ping; the kernel takes a finished program in
// a fraction of that. A new rule here is a change to what the host may do: make it on purpose.
//
// Every stage is an allow-list: a call that is not listed fails as if the kernel lacked it
// (ENOSYS, which also sends the C library to an older call where it has one), and the calls an
// attacker who took over the process would want first end the process. The stages stack: the
// kernel asks every program the process installed, and the strictest answer wins.
//   start      installed before the request is read, for the process's whole life: everything any
//              command needs, with the arguments that matter checked (files opened for reading
//              only, IPv4 stream and socket-diagnosis sockets only, memory never executable)
//   offline    once a command that reaches no network (ping, get_last_vault_path, unlock, a request
//              answered with an error) is decoded: files, memory and the reply, no socket call
//   connected  once the live session's one connection is made and its peer checked: sending and
//              receiving on it, memory and the reply; no new socket, no file
// Sanitizer builds get variants that keep what their runtimes need (the leak check at exit stops
// the process's threads from a helper process that traces them, and the runtimes report on
// standard error).
#include <fcntl.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// An allowed call: the call, and comparisons of its arguments that must all hold (none: always).
struct Allowed {
  int call;
  std::vector<scmp_arg_cmp> args = {};
};
using CallList = std::vector<Allowed>;

CallList operator+(CallList a, const CallList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Calls that end the process on the spot, in every stage: nothing the host does needs them, and an
// attacker needs them first.
const int kKilled[] = {
    // Running another program.
    SCMP_SYS(execve), SCMP_SYS(execveat),
    // New processes; threads go through clone() with CLONE_THREAD, below.
    SCMP_SYS(fork), SCMP_SYS(vfork),
    // Another process's memory, registers and descriptors.
    SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev), SCMP_SYS(pidfd_open),
    SCMP_SYS(pidfd_getfd), SCMP_SYS(process_madvise), SCMP_SYS(kcmp),
    // Namespaces and mounts: ways around the Landlock rules and the kernel's own checks.
    SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(mount), SCMP_SYS(umount2), SCMP_SYS(pivot_root),
    SCMP_SYS(chroot), SCMP_SYS(open_tree), SCMP_SYS(move_mount), SCMP_SYS(fsopen),
    SCMP_SYS(fsconfig), SCMP_SYS(fsmount), SCMP_SYS(fspick), SCMP_SYS(mount_setattr),
    // Files by handle, which passes over the path checks.
    SCMP_SYS(open_by_handle_at), SCMP_SYS(name_to_handle_at),
    // Code and data for the kernel: the largest attack surface there is.
    SCMP_SYS(bpf), SCMP_SYS(perf_event_open), SCMP_SYS(init_module), SCMP_SYS(finit_module),
    SCMP_SYS(delete_module), SCMP_SYS(kexec_load), SCMP_SYS(kexec_file_load), SCMP_SYS(reboot),
    SCMP_SYS(iopl), SCMP_SYS(ioperm), SCMP_SYS(userfaultfd), SCMP_SYS(personality),
    // The kernel's key rings, which outlive the process.
    SCMP_SYS(add_key), SCMP_SYS(request_key), SCMP_SYS(keyctl),
    // io_uring performs its operations where this filter does not see them.
    SCMP_SYS(io_uring_setup), SCMP_SYS(io_uring_enter), SCMP_SYS(io_uring_register)};

// The sanitizer runtimes' leak check stops the process's threads from a helper made with clone()
// without CLONE_THREAD, which then attaches to them with ptrace(): both stay allowed in sanitizer
// builds only.
const int kKilledButNeededBySanitizers[] = {SCMP_SYS(ptrace)};

constexpr std::uint64_t kNamespaceFlags = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS |
                                          CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID |
                                          CLONE_NEWNET;

// Open flags that write, create or truncate: refused as Landlock refuses them (EACCES), also where
// the kernel has no Landlock.
constexpr std::uint64_t kWritingOpenFlags[] = {O_WRONLY, O_RDWR,   O_CREAT,
                                               O_TRUNC,  O_APPEND, O_TMPFILE & ~O_DIRECTORY};
constexpr std::uint64_t kAnyWritingOpenFlag =
    O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND | (O_TMPFILE & ~O_DIRECTORY);

// ---- Call sets ----

// Memory for the heap and the derivation's working area, never executable: after the start no new
// code can be mapped. (The start stage checks the arguments; the later stages inherit the check.)
const CallList kMemoryChecked = {{SCMP_SYS(mmap), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)}},
                                 {SCMP_SYS(mprotect), {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)}},
                                 {SCMP_SYS(munmap)},
                                 {SCMP_SYS(mremap)},
                                 {SCMP_SYS(madvise)},
                                 {SCMP_SYS(brk)}};
const CallList kMemory = {{SCMP_SYS(mmap)},   {SCMP_SYS(mprotect)}, {SCMP_SYS(munmap)},
                          {SCMP_SYS(mremap)}, {SCMP_SYS(madvise)},  {SCMP_SYS(brk)}};

// What every stage needs to run and to end: locks (the C library and OpenSSL wake waiters once
// they have initialised something), the clock of the exchange's deadline (a system call where the
// kernel offers no fast clock), random bytes, the ids the C library asks for, signals' return.
const CallList kRunning = {
    {SCMP_SYS(futex)},        {SCMP_SYS(exit_group)},     {SCMP_SYS(exit)},
    {SCMP_SYS(rt_sigreturn)}, {SCMP_SYS(rt_sigprocmask)}, {SCMP_SYS(clock_gettime)},
    {SCMP_SYS(gettimeofday)}, {SCMP_SYS(getrandom)},      {SCMP_SYS(getpid)},
    {SCMP_SYS(gettid)},       {SCMP_SYS(getuid)},         {SCMP_SYS(geteuid)}};

// Reading a file: the vault, a state file, the account database.
const CallList kReadingFiles = {{SCMP_SYS(read)},  {SCMP_SYS(pread64)}, {SCMP_SYS(newfstatat)},
                                {SCMP_SYS(fstat)}, {SCMP_SYS(statx)},   {SCMP_SYS(lseek)},
                                {SCMP_SYS(close)}};
const CallList kOpeningChecked = {
    {SCMP_SYS(openat), {SCMP_A2(SCMP_CMP_MASKED_EQ, kAnyWritingOpenFlag, 0)}}};
const CallList kOpening = {{SCMP_SYS(openat)}};

// The request comes in on standard input (a read, above), the reply goes out on standard output.
const CallList kReplyChecked = {{SCMP_SYS(write), {SCMP_A0(SCMP_CMP_EQ, 1)}}};
const CallList kReply = {{SCMP_SYS(write)}};

// The live session: one IPv4 stream socket to the desktop application's port, and the socket
// diagnostics that name the owner of its other end. Socket options: the send and receive limits,
// and the connection's outcome.
const CallList kConnecting = {
    {SCMP_SYS(socket),
     {SCMP_A0(SCMP_CMP_EQ, AF_INET),
      SCMP_A1(SCMP_CMP_MASKED_EQ, ~std::uint64_t{SOCK_NONBLOCK | SOCK_CLOEXEC}, SOCK_STREAM),
      SCMP_A2(SCMP_CMP_EQ, 0)}},
    {SCMP_SYS(socket),
     {SCMP_A0(SCMP_CMP_EQ, AF_INET),
      SCMP_A1(SCMP_CMP_MASKED_EQ, ~std::uint64_t{SOCK_NONBLOCK | SOCK_CLOEXEC}, SOCK_STREAM),
      SCMP_A2(SCMP_CMP_EQ, IPPROTO_TCP)}},
    {SCMP_SYS(socket),
     {SCMP_A0(SCMP_CMP_EQ, AF_NETLINK),
      SCMP_A1(SCMP_CMP_MASKED_EQ, ~std::uint64_t{SOCK_NONBLOCK | SOCK_CLOEXEC}, SOCK_DGRAM),
      SCMP_A2(SCMP_CMP_EQ, NETLINK_SOCK_DIAG)}},
    {SCMP_SYS(connect)},
    {SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, F_GETFL)}},
    {SCMP_SYS(fcntl), {SCMP_A1(SCMP_CMP_EQ, F_SETFL)}},
    {SCMP_SYS(poll)},
    {SCMP_SYS(ppoll)},
    {SCMP_SYS(getsockopt), {SCMP_A1(SCMP_CMP_EQ, SOL_SOCKET), SCMP_A2(SCMP_CMP_EQ, SO_ERROR)}},
    {SCMP_SYS(getsockname)},
    {SCMP_SYS(getpeername)},
    {SCMP_SYS(sendto)},
    {SCMP_SYS(recvfrom)}};

// Sending and receiving on the connection that is open, to no other address.
const CallList kOnTheConnectionChecked = {
    {SCMP_SYS(setsockopt), {SCMP_A1(SCMP_CMP_EQ, SOL_SOCKET), SCMP_A2(SCMP_CMP_EQ, SO_SNDTIMEO)}},
    {SCMP_SYS(setsockopt), {SCMP_A1(SCMP_CMP_EQ, SOL_SOCKET), SCMP_A2(SCMP_CMP_EQ, SO_RCVTIMEO)}},
    {SCMP_SYS(sendto), {SCMP_A4(SCMP_CMP_EQ, 0)}},
    {SCMP_SYS(recvfrom)},
    {SCMP_SYS(close)}};

// Narrowing the confinement further: the later stages and the Landlock layers.
const CallList kNarrowing = {{SCMP_SYS(seccomp)},
                             {SCMP_SYS(landlock_create_ruleset)},
                             {SCMP_SYS(landlock_add_rule)},
                             {SCMP_SYS(landlock_restrict_self)}};

// Threads, which the sanitizer runtimes may start, and the calls a new thread makes.
const CallList kThreads = {
    {SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD | kNamespaceFlags, CLONE_THREAD)}},
    {SCMP_SYS(set_robust_list)},
    {SCMP_SYS(rseq)}};

// What the sanitizer runtimes need beyond the host's own calls: their reports on standard error
// (and whether it is a terminal), the leak check's helper process and its tracing of this one,
// reading /proc/self/maps and the list of threads through the older calls (open, getdents), the
// address space's limits, and the pipe through which they test whether memory may be read before
// they read it (the undefined-behaviour checks of a virtual call do).
const CallList kSanitizerRuntime = {
    {SCMP_SYS(open)},
    {SCMP_SYS(getdents)},
    {SCMP_SYS(pipe2)},
    {SCMP_SYS(clone), {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD | kNamespaceFlags, 0)}},
    {SCMP_SYS(ptrace)},
    {SCMP_SYS(wait4)},
    {SCMP_SYS(getppid)},
    {SCMP_SYS(prctl)},
    {SCMP_SYS(sched_yield)},
    {SCMP_SYS(sigaltstack)},
    {SCMP_SYS(rt_sigaction)},
    {SCMP_SYS(getdents64)},
    {SCMP_SYS(readlink)},
    {SCMP_SYS(getrlimit)},
    {SCMP_SYS(prlimit64)},
    {SCMP_SYS(sched_getaffinity)},
    {SCMP_SYS(nanosleep)},
    {SCMP_SYS(clock_nanosleep)},
    {SCMP_SYS(writev)},
    {SCMP_SYS(ioctl), {SCMP_A1(SCMP_CMP_EQ, TCGETS)}},
    {SCMP_SYS(tgkill)},
    {SCMP_SYS(kill)},
    {SCMP_SYS(exit)}};

// ---- Stages ----

struct Stage {
  const char* name;
  CallList allowed;
  bool start;  // the first program: it alone holds the kill list and the argument checks
};

std::vector<Stage> stages(bool for_sanitizers) {
  const CallList runtime = for_sanitizers ? kSanitizerRuntime : CallList{};
  return {
      {"Start",
       kMemoryChecked + kRunning + kReadingFiles + kOpeningChecked + kConnecting +
           kOnTheConnectionChecked + kNarrowing + kThreads +
           (for_sanitizers ? kReply : kReplyChecked) + runtime,
       true},
      // What the later stages allow is checked again by the start program, which holds the
      // argument checks: they list calls alone, which keeps them short.
      {"Offline", kMemory + kRunning + kReadingFiles + kOpening + kReply + runtime, false},
      // Reading at an offset stays, from descriptors already open (it opens nothing): the
      // residue probe, which runs the host's entry routine, reads its own memory so afterwards.
      {"Connected",
       kMemory + kRunning + kOnTheConnectionChecked + kReply + CallList{{SCMP_SYS(pread64)}} +
           runtime,
       false},
  };
}

bool same_args(const Allowed& a, const Allowed& b) {
  if (a.args.size() != b.args.size()) return false;
  for (std::size_t i = 0; i < a.args.size(); ++i) {
    const scmp_arg_cmp& x = a.args[i];
    const scmp_arg_cmp& y = b.args[i];
    if (x.arg != y.arg || x.op != y.op || x.datum_a != y.datum_a || x.datum_b != y.datum_b) {
      return false;
    }
  }
  return true;
}

bool add(scmp_filter_ctx filter, std::uint32_t action, int call,
         const std::vector<scmp_arg_cmp>& args) {
  return seccomp_rule_add_array(filter, action, call, static_cast<unsigned>(args.size()),
                                args.data()) == 0;
}

// One stage's program for `arch` (a libseccomp SCMP_ARCH_ value); `for_sanitizers` keeps what the
// sanitizer runtimes need. The calls are named by this machine's numbers and libseccomp turns them
// into the target's; a call the target does not have is left out there (aarch64 has no fork,
// vfork, open, poll or getdents, only clone, openat, ppoll and getdents64, which the lists name
// too).
scmp_filter_ctx build(std::uint32_t arch, const Stage& stage, bool for_sanitizers) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(ENOSYS));
  if (filter == nullptr) return nullptr;
  bool ok = true;
  if (arch != seccomp_arch_native()) {
    ok = seccomp_arch_add(filter, arch) == 0 && seccomp_arch_remove(filter, SCMP_ARCH_NATIVE) == 0;
  }
  // Calls of another architecture (the 32-bit entry points) end the process.
  ok = ok && seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
  // The host sets no_new_privs itself, before it installs the first program.
  ok = ok && seccomp_attr_set(filter, SCMP_FLTATR_CTL_NNP, 0) == 0;
  // A binary search over the call numbers, not a list: every call is decided in a few steps.
  ok = ok && seccomp_attr_set(filter, SCMP_FLTATR_CTL_OPTIMIZE, 2) == 0;

  if (stage.start) {
    for (const int call : kKilled) {
      bool needed = false;
      for (const int keep : kKilledButNeededBySanitizers) needed = needed || keep == call;
      if (!(needed && for_sanitizers)) ok = ok && add(filter, SCMP_ACT_KILL_PROCESS, call, {});
    }
    // clone(): a process, or anything in new namespaces, ends the process; a thread is allowed
    // below.
    if (!for_sanitizers) {
      ok = ok && add(filter, SCMP_ACT_KILL_PROCESS, SCMP_SYS(clone),
                     {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)});
    }
    for (std::uint64_t flag = 1; flag != 0; flag <<= 1) {
      if ((kNamespaceFlags & flag) == 0) continue;
      ok = ok && add(filter, SCMP_ACT_KILL_PROCESS, SCMP_SYS(clone),
                     {SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)});
    }
    for (const std::uint64_t flag : kWritingOpenFlags) {
      ok = ok && add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(openat),
                     {SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag)});
    }
  }
  // A call the sets list more than once is added once: unconditionally when any set allows it
  // unconditionally, otherwise once per distinct condition.
  for (std::size_t i = 0; i < stage.allowed.size(); ++i) {
    const Allowed& allowed = stage.allowed[i];
    bool seen = false;
    bool unconditional = false;
    for (std::size_t j = 0; j < stage.allowed.size(); ++j) {
      const Allowed& other = stage.allowed[j];
      if (other.call != allowed.call) continue;
      seen = seen || (j < i && (other.args.empty() || same_args(other, allowed)));
      unconditional = unconditional || other.args.empty();
    }
    if (seen || (unconditional && !allowed.args.empty())) continue;
    ok = ok && add(filter, SCMP_ACT_ALLOW, allowed.call, allowed.args);
  }

  if (!ok) {
    seccomp_release(filter);
    return nullptr;
  }
  return filter;
}

// The program's instructions as C initialisers of `struct sock_filter`.
bool export_program(scmp_filter_ctx filter, const std::string& name, std::string& out) {
  std::FILE* scratch = std::tmpfile();
  if (scratch == nullptr) return false;
  bool ok = seccomp_export_bpf(filter, ::fileno(scratch)) == 0;
  std::rewind(scratch);
  out += "static const struct sock_filter " + name + "[] = {\n";
  unsigned char insn[8];
  while (ok && std::fread(insn, 1, sizeof insn, scratch) == sizeof insn) {
    const auto byte = [&insn](int i) { return static_cast<unsigned long>(insn[i]); };
    const auto code = static_cast<unsigned>(byte(0) | (byte(1) << 8));
    const unsigned long k = byte(4) | (byte(5) << 8) | (byte(6) << 16) | (byte(7) << 24);
    char line[64];
    std::snprintf(line, sizeof line, "    {0x%04x, %u, %u, 0x%08lx},\n", code, insn[2], insn[3], k);
    out += line;
  }
  out += "};\n";
  std::fclose(scratch);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: seccomp_policy OUTPUT [ARCH]\n");
    return 2;
  }
  const std::uint32_t arch = argc == 3 ? seccomp_arch_resolve_name(argv[2]) : seccomp_arch_native();
  if (arch == 0) {
    std::fprintf(stderr, "seccomp_policy: libseccomp knows no architecture %s\n", argv[2]);
    return 2;
  }
  std::string text = "// Generated by seccomp_policy from seccomp_policy.cpp: do not edit.\n";
  for (const bool for_sanitizers : {false, true}) {
    for (const Stage& stage : stages(for_sanitizers)) {
      const std::string name =
          std::string("k") + stage.name + "Filter" + (for_sanitizers ? "ForSanitizers" : "");
      scmp_filter_ctx filter = build(arch, stage, for_sanitizers);
      const bool ok = filter != nullptr && export_program(filter, name, text);
      if (filter != nullptr) seccomp_release(filter);
      if (!ok) {
        std::fprintf(stderr, "seccomp_policy: libseccomp could not build %s\n", name.c_str());
        return 1;
      }
    }
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr || std::fputs(text.c_str(), out) < 0 || std::fclose(out) != 0) {
    std::fprintf(stderr, "seccomp_policy: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
