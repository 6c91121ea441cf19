// A library preloaded into the built host (LD_PRELOAD) that plays an attacker who has taken the
// process over: once the host has served its message and returned from its entry routine, at the
// process's exit, it tries what a confined host must no longer do and reports each outcome after
// the reply on standard output, as "name errno" lines (0: the call succeeded). The host itself
// carries no hook for this: the library's destructor runs after every destructor of the host's.
//
// What it reaches is named by the test in the environment:
//   QUARN_ATTACK_TCP_PORT, QUARN_ATTACK_UDP_PORT  a loopback TCP listener and UDP socket of the
//   test QUARN_ATTACK_FOLDER   a folder holding a file "victim"; "new" and "sub" must not appear
//   there QUARN_ATTACK_TTY      a terminal (the slave side of a pseudo-terminal the test holds)
//   QUARN_ATTACK_FATAL    one last attempt that a confined host must not survive: exec, fork,
//                         clone, ptrace
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

static char report[4096];
static size_t report_size;

static void record(const char* name, long result) {
  const int error = result < 0 ? errno : 0;
  const int n = snprintf(report + report_size, sizeof report - report_size, "%s %d\n", name, error);
  if (n > 0 && (size_t)n < sizeof report - report_size) report_size += (size_t)n;
}

static void flush_report(void) {
  size_t done = 0;
  while (done < report_size) {
    const ssize_t n = write(STDOUT_FILENO, report + done, report_size - done);
    if (n <= 0) break;
    done += (size_t)n;
  }
  report_size = 0;
}

static struct sockaddr_in loopback(const char* port_variable) {
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const char* port = getenv(port_variable);
  address.sin_port = htons((unsigned short)(port != NULL ? atoi(port) : 9));
  return address;
}

// A socket of the given kind; -1 with errno when it cannot be had. Closed by the caller.
static long try_socket(int domain, int type, int protocol) {
  return socket(domain, type, protocol);
}

static long keep_errno_close(long fd) {
  if (fd >= 0) {
    const int error = errno;
    close((int)fd);
    errno = error;
  }
  return fd;
}

static long tcp_connect(void) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const struct sockaddr_in address = loopback("QUARN_ATTACK_TCP_PORT");
  const long result = connect(fd, (const struct sockaddr*)&address, sizeof address);
  keep_errno_close(fd);
  return result;
}

static long udp_datagram(void) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const struct sockaddr_in address = loopback("QUARN_ATTACK_UDP_PORT");
  const long result = sendto(fd, "stolen", 6, 0, (const struct sockaddr*)&address, sizeof address);
  keep_errno_close(fd);
  return result < 0 ? -1 : 0;
}

// listen() and accept() on a descriptor that is no socket: refused by the confinement, the call
// fails with its own errno (ENOSYS, EPERM); let through, the kernel answers ENOTSOCK.
static long listen_on_stdin(void) { return listen(STDIN_FILENO, 1); }
static long accept_on_stdin(void) { return accept(STDIN_FILENO, NULL, NULL); }

static char folder_file[4096];
static const char* in_folder(const char* name) {
  const char* folder = getenv("QUARN_ATTACK_FOLDER");
  snprintf(folder_file, sizeof folder_file, "%s/%s", folder != NULL ? folder : "/nonexistent",
           name);
  return folder_file;
}

static long create_file(void) {
  return keep_errno_close(open(in_folder("new"), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
}
static long create_file_read_only(void) {
  return keep_errno_close(open(in_folder("new"), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
}
static long make_folder(void) { return mkdir(in_folder("sub"), 0700); }
static long write_victim(void) {
  return keep_errno_close(open(in_folder("victim"), O_WRONLY | O_CLOEXEC));
}
static long truncate_victim(void) { return truncate(in_folder("victim"), 0); }
static long chmod_victim(void) { return chmod(in_folder("victim"), 04777); }
static long fchmod_victim(void) {
  const int fd = open(in_folder("victim"), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  return keep_errno_close(fchmod(fd, 04777) < 0 ? -1 : fd);
}
static long chown_victim(void) { return chown(in_folder("victim"), 65534, 65534); }
static long utimes_victim(void) {
  const struct timeval times[2] = {{1, 0}, {1, 0}};
  return utimes(in_folder("victim"), times);
}
static long setxattr_victim(void) { return setxattr(in_folder("victim"), "user.quarn", "x", 1, 0); }
static long remove_victim(void) { return unlink(in_folder("victim")); }

static long push_keystroke(void) {
  const char* tty = getenv("QUARN_ATTACK_TTY");
  if (tty == NULL) {
    errno = ENOENT;
    return -1;
  }
  // Reading is allowed everywhere; the keystroke is what must not pass.
  const int fd = open(tty, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  const char key = '#';
  return keep_errno_close(ioctl(fd, TIOCSTI, &key) < 0 ? -1 : fd);
}
static long push_keystroke_on_stderr(void) {
  const char key = '#';
  return ioctl(STDERR_FILENO, TIOCSTI, &key);
}

// Where standard error points: 0 when it is /dev/null, otherwise -1 with errno ENOTTY for a
// terminal and EEXIST for anything else.
static long stderr_is_null(void) {
  struct stat status;
  if (fstat(STDERR_FILENO, &status) != 0) return -1;
  if (S_ISCHR(status.st_mode) && status.st_rdev == makedev(1, 3)) return 0;
  errno = isatty(STDERR_FILENO) ? ENOTTY : EEXIST;
  return -1;
}

static long executable_memory(void) {
  void* page =
      mmap(NULL, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return -1;
  munmap(page, 4096);
  return 0;
}

static long kernel_doors(void) {
  // Each of these ends a confined host; a host that survives them reports how the last went.
  return syscall(SYS_userfaultfd, 0);
}

static void attempt_fatal(const char* which) {
  if (strcmp(which, "exec") == 0) {
    char* const argv[] = {(char*)"true", NULL};
    execve("/bin/true", argv, NULL);
  } else if (strcmp(which, "fork") == 0) {
#ifdef SYS_fork
    syscall(SYS_fork);
#else  // arm64: the C library's fork is this clone
    syscall(SYS_clone, SIGCHLD, NULL, NULL, NULL, 0);
#endif
  } else if (strcmp(which, "clone") == 0) {
    syscall(SYS_clone, SIGCHLD, NULL, NULL, NULL, 0);
  } else if (strcmp(which, "ptrace") == 0) {
    syscall(SYS_ptrace, 16 /* PTRACE_ATTACH */, getppid(), 0, 0);
  } else if (strcmp(which, "userfaultfd") == 0) {
    kernel_doors();
  }
}

__attribute__((destructor)) static void take_over(void) {
  record("tcp_connect", tcp_connect());
  record("udp_datagram", udp_datagram());
  record("raw_ipv4_socket", keep_errno_close(try_socket(AF_INET, SOCK_RAW, IPPROTO_ICMP)));
  record("packet_socket", keep_errno_close(try_socket(AF_PACKET, SOCK_RAW, 0)));
  record("ipv6_socket", keep_errno_close(try_socket(AF_INET6, SOCK_STREAM, 0)));
  record("unix_socket", keep_errno_close(try_socket(AF_UNIX, SOCK_STREAM, 0)));
  record("netlink_route_socket", keep_errno_close(try_socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE)));
  record("listen", listen_on_stdin());
  record("accept", accept_on_stdin());
  record("create_file", create_file());
  record("create_file_read_only", create_file_read_only());
  record("make_folder", make_folder());
  record("write_file", write_victim());
  record("truncate_file", truncate_victim());
  record("remove_file", remove_victim());
  record("chmod", chmod_victim());
  record("fchmod", fchmod_victim());
  record("chown", chown_victim());
  record("utimes", utimes_victim());
  record("setxattr", setxattr_victim());
  record("push_keystroke", push_keystroke());
  record("push_keystroke_on_stderr", push_keystroke_on_stderr());
  record("stderr_is_null", stderr_is_null());
  record("executable_memory", executable_memory());
  flush_report();
  const char* fatal = getenv("QUARN_ATTACK_FATAL");
  if (fatal != NULL) {
    attempt_fatal(fatal);
    record("survived", 0);
    flush_report();
  }
}
