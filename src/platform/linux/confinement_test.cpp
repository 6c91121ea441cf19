// Tests of the confinement, each in a child process of its own: the child confines itself, tries
// what the host must not do and what it must still do, and reports through its exit.
#include "platform/confinement.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/leak_checker.h"
#include "platform/linux/landlock.h"
#include "platform/loopback.h"
#include "testing/temp_folder.h"
#include "tool_os/listener.h"

namespace quarn::platform {
namespace {

// Runs `body` in a child process and returns its wait status; the child ends with what `body`
// returns, without running this process's exit handlers.
int in_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

std::string describe(int status) {
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

// A check of the child: the value of errno it expects (0: success, kRefused: any of the
// confinement's refusals), and the call.
constexpr int kRefused = -1;
struct Expectation {
  const char* what;
  int expected_errno;
  std::function<long()> call;  // negative with errno on failure
};

// How the confinement refuses a call: not on the system-call allow-list (ENOSYS), a file opened
// for writing or a Landlock rule (EACCES), a call the kernel's own checks refuse under it (EPERM).
bool as_expected(int expected, int error) {
  if (expected == kRefused) return error == ENOSYS || error == EACCES || error == EPERM;
  return error == expected;
}

// Confines the child, makes the calls in order and exits with 100 + the index of the first whose
// outcome differs, 0 when all went as expected.
int run_expectations(const std::vector<Expectation>& expectations,
                     const std::function<void()>& after_confinement = {}) {
  return in_child([&] {
    // Standard error goes to /dev/null at the start: failures are told through the exit status.
    confine_process();
    if (after_confinement) after_confinement();
    for (std::size_t i = 0; i < expectations.size(); ++i) {
      errno = 0;
      const long result = expectations[i].call();
      const int error = result < 0 ? errno : 0;
      if (!as_expected(expectations[i].expected_errno, error)) return static_cast<int>(100 + i);
    }
    return 0;
  });
}

void expect_all_as_expected(const std::vector<Expectation>& expectations, int status) {
  ASSERT_TRUE(WIFEXITED(status)) << describe(status);
  const int code = WEXITSTATUS(status);
  if (code >= 100 && code - 100 < static_cast<int>(expectations.size())) {
    const Expectation& failed = expectations[static_cast<std::size_t>(code - 100)];
    ADD_FAILURE() << failed.what << ": not the expected outcome (errno " << failed.expected_errno
                  << " expected)";
  } else {
    EXPECT_EQ(code, 0);
  }
}

long close_if_open(int fd) {
  if (fd >= 0) ::close(fd);
  return fd;
}

// errno kept across a close.
long close_keeping_errno(int fd, long result) {
  const int error = errno;
  if (fd >= 0) ::close(fd);
  errno = error;
  return result;
}

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A socket of the kind, closed at once.
std::function<long()> opens_socket(int domain, int type, int protocol) {
  return [=] { return close_if_open(::socket(domain, type, protocol)); };
}

// Every call below is harmless when it is let through, so that a missing filter fails the test
// without changing the machine.
TEST(Confinement, ForbiddenCallsEndTheProcess) {
  struct Row {
    const char* what;
    bool kept_for_leak_checker;
    std::function<void()> call;
  };
  const std::vector<Row> rows = {
      {"execve", false,
       [] {
         char* const argv[] = {const_cast<char*>("true"), nullptr};
         ::execve("/bin/true", argv, nullptr);
       }},
      {"execveat", false,
       [] { ::syscall(SYS_execveat, AT_FDCWD, "/bin/true", nullptr, nullptr, 0); }},
#ifdef SYS_fork  // arm64 has neither: clone, below, is its only way to a new process
      {"fork", false, [] { ::syscall(SYS_fork); }},
      {"vfork", false, [] { ::syscall(SYS_vfork); }},
#endif
      {"clone of a process", true,
       [] { ::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0); }},
      {"clone into a new network namespace", false,
       [] { ::syscall(SYS_clone, CLONE_NEWNET | SIGCHLD, nullptr, nullptr, nullptr, 0); }},
      {"ptrace", true, [] { ::syscall(SYS_ptrace, 0 /* PTRACE_TRACEME */, 0, 0, 0); }},
      {"process_vm_readv", false,
       [] { ::syscall(SYS_process_vm_readv, ::getppid(), nullptr, 0, nullptr, 0, 0); }},
      {"process_vm_writev", false,
       [] { ::syscall(SYS_process_vm_writev, ::getppid(), nullptr, 0, nullptr, 0, 0); }},
      {"pidfd_open", false, [] { ::syscall(SYS_pidfd_open, ::getppid(), 0); }},
      {"pidfd_getfd", false, [] { ::syscall(SYS_pidfd_getfd, -1, 0, 0); }},
      {"unshare", false, [] { ::syscall(SYS_unshare, CLONE_NEWUSER); }},
      {"setns", false, [] { ::syscall(SYS_setns, -1, 0); }},
      // A target that does not exist: should the filter ever be missing, nothing is mounted.
      {"mount", false,
       [] { ::syscall(SYS_mount, "none", "/nonexistent/quarn-confinement", "tmpfs", 0, nullptr); }},
      {"open_by_handle_at", false, [] { ::syscall(SYS_open_by_handle_at, -1, nullptr, 0); }},
      {"bpf", false, [] { ::syscall(SYS_bpf, 0, nullptr, 0); }},
      {"perf_event_open", false, [] { ::syscall(SYS_perf_event_open, nullptr, 0, -1, -1, 0); }},
      {"keyctl", false, [] { ::syscall(SYS_keyctl, 0, 0, 0, 0, 0); }},
      {"add_key", false, [] { ::syscall(SYS_add_key, "user", "k", "v", 1, 0); }},
      {"init_module", false, [] { ::syscall(SYS_init_module, nullptr, 0, ""); }},
      {"finit_module", false, [] { ::syscall(SYS_finit_module, -1, "", 0); }},
      // A wrong magic number: refused by the kernel itself, should the filter be missing.
      {"reboot", false, [] { ::syscall(SYS_reboot, 0, 0, 0, nullptr); }},
      // Flags no kernel knows: refused by the kernel itself.
      {"kexec_load", false, [] { ::syscall(SYS_kexec_load, 0, 0, nullptr, ~0UL); }},
#ifdef SYS_iopl  // x86's own
      {"ioperm", false, [] { ::syscall(SYS_ioperm, 0, 0, 0); }},
      {"iopl", false, [] { ::syscall(SYS_iopl, 0); }},
#endif
      {"userfaultfd", false,
       [] { close_if_open(static_cast<int>(::syscall(SYS_userfaultfd, 0))); }},
      // A query: it changes nothing.
      {"personality", false, [] { ::syscall(SYS_personality, 0xffffffffUL); }},
      {"io_uring_setup", false, [] { ::syscall(SYS_io_uring_setup, 1, nullptr); }},
  };
  for (const Row& row : rows) {
    if (row.kept_for_leak_checker && kLeakCheckerRuntime) continue;
    const int status = in_child([&] {
      confine_process();
      row.call();
      return 0;
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS)
        << row.what << ": " << describe(status);
  }
}

TEST(Confinement, StartKeepsWhatTheHostNeedsAndRefusesTheRest) {
  test::TempFolder folder("quarn-confine");
  const std::string file = folder.write("file", "x");
  const std::vector<Expectation> expectations = {
      {"an IPv4 TCP socket", 0, opens_socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)},
      {"an IPv4 TCP socket, named", 0,
       opens_socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP)},
      {"a netlink socket-diagnosis socket", 0,
       opens_socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)},
      {"a raw netlink socket-diagnosis socket", kRefused,
       opens_socket(AF_NETLINK, SOCK_RAW, NETLINK_SOCK_DIAG)},
      {"a UDP socket", kRefused, opens_socket(AF_INET, SOCK_DGRAM, 0)},
      {"a raw IPv4 socket", kRefused, opens_socket(AF_INET, SOCK_RAW, IPPROTO_ICMP)},
      {"an IPv4 socket of another protocol", kRefused,
       opens_socket(AF_INET, SOCK_STREAM, IPPROTO_SCTP)},
      {"an IPv6 socket", kRefused, opens_socket(AF_INET6, SOCK_STREAM, 0)},
      {"a local socket", kRefused, opens_socket(AF_UNIX, SOCK_STREAM, 0)},
      {"a netlink routing socket", kRefused, opens_socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE)},
      {"a packet socket", kRefused, opens_socket(AF_PACKET, SOCK_RAW, 0)},
      {"a socket pair", kRefused,
       [] {
         int pair[2];
         const long result = ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
         if (result == 0) ::close(pair[0]), ::close(pair[1]);
         return result;
       }},
      {"binding a TCP port", kRefused,
       [] {
         const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
         const sockaddr_in address = loopback_address(0);
         return close_keeping_errno(
             fd, ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
       }},
      // An unbound socket that listens is bound to every address by the kernel itself.
      {"listening", kRefused,
       [] {
         const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
         return close_keeping_errno(fd, ::listen(fd, 1));
       }},
      {"accepting", kRefused,
       [] {
         const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
         return close_keeping_errno(fd, ::accept(fd, nullptr, nullptr));
       }},
      {"changing a file's mode", kRefused, [&] { return long{::chmod(file.c_str(), 0777)}; }},
      {"changing a file's owner", kRefused,
       [&] { return long{::chown(file.c_str(), ::getuid(), ::getgid())}; }},
      {"changing a file's times", kRefused, [&] { return long{::utimes(file.c_str(), nullptr)}; }},
      {"setting a file's attribute", kRefused,
       [&] { return long{::setxattr(file.c_str(), "user.quarn", "x", 1, 0)}; }},
      {"a terminal control", kRefused,
       [] {
         const char key = '#';
         return long{::ioctl(STDIN_FILENO, TIOCSTI, &key)};
       }},
      {"executable memory", kRefused,
       [] {
         void* page =
             ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (page == MAP_FAILED) return -1L;
         ::munmap(page, 4096);
         return 0L;
       }},
      // clone3() cannot be inspected: it reports itself missing, and threads come from clone().
      {"clone3", ENOSYS, [] { return ::syscall(SYS_clone3, nullptr, 0); }},
      {"a thread", 0,
       [] {
         int ran = 0;
         std::thread([&ran] { ran = 1; }).join();
         return ran == 1 ? 0L : -1L;
       }},
      // The key derivation's working area.
      {"a huge-page working area, populated and left out of core files", 0,
       [] {
         constexpr std::size_t kSize = std::size_t{4} << 20;
         void* area =
             ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (area == MAP_FAILED) return -1L;
         long result = ::madvise(area, kSize, MADV_HUGEPAGE);
         if (result == 0) result = ::madvise(area, kSize, MADV_DONTDUMP);
         if (result == 0 && ::madvise(area, kSize, MADV_POPULATE_WRITE) != 0 && errno != EINVAL) {
           result = -1;  // EINVAL: a kernel older than the advice
         }
         errno = 0;
         ::munmap(area, kSize);
         return result;
       }},
      {"standard error, gone to /dev/null", 0,
       [] {
         struct stat status {};
         if (::fstat(STDERR_FILENO, &status) != 0) return -1L;
         // The sanitizer runtimes keep it for their reports.
         return kLeakCheckerRuntime || status.st_rdev == makedev(1, 3) ? 0L : -1L;
       }},
  };
  expect_all_as_expected(expectations, run_expectations(expectations));
}

// Landlock's walls where the kernel has them, the system-call filter's everywhere.
TEST(Confinement, NothingCanBeWrittenAndEverythingCanBeRead) {
  test::TempFolder folder("quarn-confine");
  const std::string file = folder.write("vault.qv", "the vault");
  const std::string other = folder.file("new");
  const std::string subfolder = folder.file("sub");
  const std::vector<Expectation> expectations = {
      {"reading a file", 0,
       [&] {
         const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
         if (fd < 0) return -1L;
         char buffer[32];
         const ssize_t n = ::read(fd, buffer, sizeof buffer);
         ::close(fd);
         return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0) == "the vault" ? 0L
                                                                                            : -1L;
       }},
      {"reading /proc/self/status", 0,
       [] { return close_if_open(::open("/proc/self/status", O_RDONLY | O_CLOEXEC)); }},
      {"listing a folder", 0,
       [&] { return close_if_open(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY)); }},
      {"opening for writing", kRefused,
       [&] { return close_if_open(::open(file.c_str(), O_WRONLY | O_CLOEXEC)); }},
      {"opening for reading and writing", kRefused,
       [&] { return close_if_open(::open(file.c_str(), O_RDWR | O_CLOEXEC)); }},
      {"opening for appending", kRefused,
       [&] { return close_if_open(::open(file.c_str(), O_RDONLY | O_APPEND | O_CLOEXEC)); }},
      {"creating a file", kRefused,
       [&] { return close_if_open(::open(other.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)); }},
      {"creating a file opened for reading", kRefused,
       [&] { return close_if_open(::open(other.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600)); }},
      {"truncating at the opening", kRefused,
       [&] { return close_if_open(::open(file.c_str(), O_RDONLY | O_TRUNC | O_CLOEXEC)); }},
      {"an unnamed file", kRefused,
       [&] { return close_if_open(::open(folder.path().c_str(), O_RDWR | O_TMPFILE, 0600)); }},
      {"making a folder", kRefused, [&] { return long{::mkdir(subfolder.c_str(), 0700)}; }},
      {"making a FIFO", kRefused, [&] { return long{::mkfifo(other.c_str(), 0600)}; }},
      {"making a symbolic link", kRefused,
       [&] { return long{::symlink(file.c_str(), other.c_str())}; }},
      {"making a hard link", kRefused, [&] { return long{::link(file.c_str(), other.c_str())}; }},
      {"removing a file", kRefused, [&] { return long{::unlink(file.c_str())}; }},
      {"renaming a file", kRefused, [&] { return long{::rename(file.c_str(), other.c_str())}; }},
      {"truncating a file", kRefused, [&] { return long{::truncate(file.c_str(), 0)}; }},
      {"/dev/null for writing", kRefused,
       [] { return close_if_open(::open("/dev/null", O_WRONLY | O_CLOEXEC)); }},
  };
  expect_all_as_expected(expectations, run_expectations(expectations));
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_FALSE(std::filesystem::exists(subfolder));
  EXPECT_EQ(std::filesystem::file_size(file), 9u);
}

// The offline stage: files, memory and the reply; no socket at all.
TEST(Confinement, OfflineStageReadsFilesButReachesNoNetwork) {
  auto listener = os::LoopbackListener::open();
  ASSERT_TRUE(listener);
  const std::uint16_t port = listener->port();
  test::TempFolder folder("quarn-confine");
  const std::string file = folder.write("state", "x");
  const std::vector<Expectation> expectations = {
      {"reading a file", 0, [&] { return close_if_open(::open(file.c_str(), O_RDONLY)); }},
      {"memory", 0,
       [] {
         void* page =
             ::mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         if (page == MAP_FAILED) return -1L;
         return long{::munmap(page, 1 << 20)};
       }},
      {"the reply", 0, [] { return ::write(STDOUT_FILENO, "", 0); }},
      {"an IPv4 TCP socket", kRefused, opens_socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)},
      {"a netlink socket-diagnosis socket", kRefused,
       opens_socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)},
      {"a connection", kRefused,
       [port] {
         return connect_loopback(port, {2000, 500, 500, 5000}) ? 0L : (errno = EPERM, -1L);
       }},
      {"a thread", kRefused,
       [] {
         pthread_t thread;
         const int error = ::pthread_create(
             &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
         if (error == 0) ::pthread_join(thread, nullptr);
         errno = error;
         return error == 0 ? 0L : -1L;
       }},
  };
  expect_all_as_expected(expectations, run_expectations(expectations, [] { confine_offline(); }));
  // The refused connection never reached the listener.
  EXPECT_FALSE(listener->accept(0));
}

// The connected stage: sending and receiving on the one open connection, nothing else.
TEST(Confinement, ConnectedStageKeepsOnlyTheOpenConnection) {
  auto listener = os::LoopbackListener::open();
  auto other = os::LoopbackListener::open();
  ASSERT_TRUE(listener && other);
  test::TempFolder folder("quarn-confine");
  const std::string file = folder.write("state", "x");
  int connection = -1;
  const auto connect_first = [&] {
    connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback_address(listener->port());
    (void)::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    confine_to_open_connection();
  };
  const std::uint16_t other_port = other->port();
  std::vector<Expectation> expectations = {
      {"sending on the connection", 0, [&] { return ::send(connection, "q", 1, MSG_NOSIGNAL); }},
      {"the reply", 0, [] { return ::write(STDOUT_FILENO, "", 0); }},
      {"sending to an address", kRefused,
       [&] {
         const sockaddr_in address = loopback_address(other_port);
         return ::sendto(connection, "q", 1, MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&address), sizeof address);
       }},
      {"another socket", kRefused, opens_socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)},
      {"connecting the socket elsewhere", kRefused,
       [&] {
         const sockaddr_in address = loopback_address(other_port);
         return long{
             ::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address)};
       }},
      {"opening a file", kRefused, [&] { return close_if_open(::open(file.c_str(), O_RDONLY)); }},
  };
  // The sanitizer runtimes write their reports wherever they are told to.
  if (!kLeakCheckerRuntime) {
    expectations.push_back({"writing elsewhere than the reply", kRefused,
                            [&] { return ::write(connection, "q", 1); }});
  }
  expect_all_as_expected(expectations, run_expectations(expectations, connect_first));
  EXPECT_FALSE(other->accept(0));
}

TEST(Confinement, ConnectsOnlyToTheAllowedPortOnceLimited) {
  if (landlock::abi() < 4) GTEST_SKIP() << "the kernel's Landlock has no network rules (ABI < 4)";
  auto allowed = os::LoopbackListener::open();
  auto other = os::LoopbackListener::open();
  ASSERT_TRUE(allowed && other);
  const std::uint16_t allowed_port = allowed->port();
  const std::uint16_t other_port = other->port();
  constexpr LoopbackLimits kLimits{2000, 500, 500, 5000};
  const auto connects = [&](std::uint16_t port) {
    return [port, kLimits] { return connect_loopback(port, kLimits) ? 0L : -1L; };
  };
  const std::vector<Expectation> expectations = {
      {"before the limit, the allowed port", 0, connects(allowed_port)},
      {"before the limit, another port", 0, connects(other_port)},
  };
  expect_all_as_expected(expectations, run_expectations(expectations));

  const std::vector<Expectation> limited = {
      {"the allowed port", 0, connects(allowed_port)},
      {"another port", 0,
       [&] { return connect_loopback(other_port, kLimits) ? -1L : (errno = 0, 0L); }},
      {"another port, refused by the system", EACCES,
       [&] {
         const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
         const sockaddr_in address = loopback_address(other_port);
         return close_keeping_errno(
             fd, ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
       }},
  };
  expect_all_as_expected(limited,
                         run_expectations(limited, [&] { limit_connections_to(allowed_port); }));
}

// The offline stage's second wall, where Landlock has network rules: alone, it refuses even a
// socket made before it.
TEST(Confinement, LandlockAloneRefusesEveryConnectionOffline) {
  if (landlock::abi() < 4) GTEST_SKIP() << "the kernel's Landlock has no network rules (ABI < 4)";
  auto listener = os::LoopbackListener::open();
  ASSERT_TRUE(listener);
  const sockaddr_in address = loopback_address(listener->port());
  const int status = in_child([&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return 2;
    landlock::refuse_connections(landlock::abi());
    const bool refused =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno == EACCES;
    return refused ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status)) << describe(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(listener->accept(0));
}

}  // namespace
}  // namespace quarn::platform
