// Files held open with CreateFileW's share mode; Windows has no FIFOs, sockets or terminals at a
// path.
#include "testing/os/special_files.h"

#include <windows.h>

#include <utility>

#include "platform/windows/utf16.h"

namespace quarn::test {

// Windows' named pipes live in their own namespace, not at a path a file could have.
bool make_fifo(const std::string&) { return false; }

std::optional<FileHeldOpen> FileHeldOpen::open(const std::string& path) {
  const auto wide = platform::to_utf16(path);
  if (!wide) return std::nullopt;
  const HANDLE file =
      CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  return FileHeldOpen(reinterpret_cast<std::intptr_t>(file));
}

FileHeldOpen::FileHeldOpen(FileHeldOpen&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)) {}

FileHeldOpen::~FileHeldOpen() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::optional<SocketFile> SocketFile::bind(const std::string&) { return std::nullopt; }

SocketFile::SocketFile(SocketFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

SocketFile::~SocketFile() = default;

// Windows' consoles are no terminals at a path.
std::optional<PseudoTerminal> PseudoTerminal::open() { return std::nullopt; }

PseudoTerminal::PseudoTerminal(PseudoTerminal&& other) noexcept
    : master_(std::exchange(other.master_, -1)),
      slave_(std::exchange(other.slave_, -1)),
      path_(std::move(other.path_)) {}

PseudoTerminal::~PseudoTerminal() = default;

std::string PseudoTerminal::pending_input() const { return {}; }

}  // namespace quarn::test
