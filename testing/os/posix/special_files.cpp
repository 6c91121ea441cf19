// FIFOs, files held open, sockets bound at a path and pseudo-terminals, over mkfifo, open, bind
// and posix_openpt.
#include "testing/os/special_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace quarn::test {

bool make_fifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

std::optional<FileHeldOpen> FileHeldOpen::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return FileHeldOpen(fd);
}

FileHeldOpen::FileHeldOpen(FileHeldOpen&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)) {}

FileHeldOpen::~FileHeldOpen() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::optional<SocketFile> SocketFile::bind(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  path.copy(address.sun_path, path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return SocketFile(fd);
}

SocketFile::SocketFile(SocketFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

SocketFile::~SocketFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::optional<PseudoTerminal> PseudoTerminal::open() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return std::nullopt;
  const char* name =
      ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  // The slave side stays open here, so that what is pushed into it waits to be read.
  const int slave = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) {
    ::close(master);
    return std::nullopt;
  }
  // Raw: a pushed byte is input at once, not held until a line ends.
  termios mode{};
  if (::tcgetattr(slave, &mode) == 0) {
    ::cfmakeraw(&mode);
    (void)::tcsetattr(slave, TCSANOW, &mode);
  }
  return PseudoTerminal(master, slave, name);
}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : master_(std::exchange(other.master_, -1)),
      slave_(std::exchange(other.slave_, -1)),
      path_(std::move(other.path_)) {}

PseudoTerminal::~PseudoTerminal() {
  if (master_ >= 0) ::close(static_cast<int>(master_));
  if (slave_ >= 0) ::close(static_cast<int>(slave_));
}

std::string PseudoTerminal::pending_input() const {
  // Input pushed into a terminal is read from its slave side.
  const int fd = static_cast<int>(slave_);
  const int flags = ::fcntl(fd, F_GETFL);
  (void)::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  std::string input;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    input.append(buffer, static_cast<std::size_t>(n));
  }
  (void)::fcntl(fd, F_SETFL, flags);
  return input;
}

}  // namespace quarn::test
