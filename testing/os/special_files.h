// Files that are not plain files, or not plainly held: a FIFO, a file another program holds
// open, a socket bound at a path, a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quarn::test {

// A named pipe (FIFO) at `path`; false where the system has none or it cannot be made.
bool make_fifo(const std::string& path);

// A file held open for reading and writing, as the desktop application holds the vault it has
// open: it shares reading and writing with others, but not deleting (the Windows share mode; on
// POSIX every open file is shared). Closed when the object goes.
class FileHeldOpen {
 public:
  // Nothing when the file cannot be opened.
  static std::optional<FileHeldOpen> open(const std::string& path);
  FileHeldOpen(FileHeldOpen&& other) noexcept;
  FileHeldOpen& operator=(FileHeldOpen&&) = delete;
  FileHeldOpen(const FileHeldOpen&) = delete;
  FileHeldOpen& operator=(const FileHeldOpen&) = delete;
  ~FileHeldOpen();

 private:
  explicit FileHeldOpen(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// A socket bound at a path in the file system: the path exists but cannot be opened as a file.
// Removed from the system's view (closed) when the object goes; the path itself stays.
class SocketFile {
 public:
  // Nothing when the system has no such files or the path cannot be bound.
  static std::optional<SocketFile> bind(const std::string& path);
  SocketFile(SocketFile&& other) noexcept;
  SocketFile& operator=(SocketFile&&) = delete;
  SocketFile(const SocketFile&) = delete;
  SocketFile& operator=(const SocketFile&) = delete;
  ~SocketFile();

 private:
  explicit SocketFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// A pseudo-terminal: the test holds its master side, a program under test may open its terminal
// (the slave side) by path. Closed when the object goes.
class PseudoTerminal {
 public:
  // Nothing where the system has none.
  static std::optional<PseudoTerminal> open();
  PseudoTerminal(PseudoTerminal&& other) noexcept;
  PseudoTerminal& operator=(PseudoTerminal&&) = delete;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  // The terminal's path (/dev/pts/N).
  const std::string& path() const { return path_; }

  // What the terminal holds as typed input, without waiting: what anyone pushed into it.
  std::string pending_input() const;

 private:
  PseudoTerminal(std::intptr_t master, std::intptr_t slave, std::string path)
      : master_(master), slave_(slave), path_(std::move(path)) {}
  std::intptr_t master_;
  std::intptr_t slave_;
  std::string path_;
};

}  // namespace quarn::test
