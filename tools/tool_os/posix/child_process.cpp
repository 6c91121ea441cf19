// Child processes over fork, execve and pipes, fed and drained with poll.
#include "tool_os/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace quarn::os {
namespace {

// This process's environment with the options applied.
std::vector<std::string> build_environment(const ChildOptions& options) {
  std::vector<std::string> current;
  for (char** entry = environ; *entry != nullptr; ++entry) current.emplace_back(*entry);
  return child_environment(current, options);
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildRun run_child(const std::string& path, std::string_view input, const ChildOptions& options,
                   const ChildHooks& hooks) {
  ChildRun run;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    return run;
  }
  std::vector<std::string> args{path};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = build_environment(options);
  std::vector<char*> argv = pointers_to(args);
  std::vector<char*> envp = pointers_to(env);

#ifdef QUARN_FOREIGN_PROGRAM_RUNNER
  // A program of the target's architecture in a cross build's tests: through the emulator.
  std::vector<std::string> runner_args{QUARN_FOREIGN_PROGRAM_RUNNER,
                                       QUARN_FOREIGN_PROGRAM_RUNNER_ARGS};
  runner_args.insert(runner_args.end(), args.begin(), args.end());
  std::vector<char*> runner_argv = pointers_to(runner_args);
#endif

  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (!hooks.before_exec()) _exit(125);
    execve(path.c_str(), argv.data(), envp.data());
#ifdef QUARN_FOREIGN_PROGRAM_RUNNER
    if (errno == ENOEXEC) execve(runner_argv[0], runner_argv.data(), envp.data());
#endif
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  const bool reads_output = hooks.reads_output();
  if (!reads_output) close(out_pipe[0]);

  // Feed stdin and drain stdout/stderr together, so neither side blocks on a full pipe.
  const auto old_sigpipe = signal(SIGPIPE, SIG_IGN);
  std::size_t fed = 0;
  int to_child = in_pipe[1];
  int from_out = reads_output ? out_pipe[0] : -1;
  int from_err = err_pipe[0];
  if (input.empty()) {
    close(to_child);
    to_child = -1;
  }
  bool told = false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  while (to_child >= 0 || from_out >= 0 || from_err >= 0) {
    if (to_child < 0 && !told) {
      told = true;
      hooks.input_written(static_cast<int>(pid));
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{to_child, POLLOUT, 0}, {from_out, POLLIN, 0}, {from_err, POLLIN, 0}};
    if (poll(fds, 3, static_cast<int>(left)) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (to_child >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(to_child, input.data() + fed, input.size() - fed);
      if (n > 0) fed += static_cast<std::size_t>(n);
      if (n < 0 || fed == input.size()) {
        close(to_child);
        to_child = -1;
      }
    }
    for (int i = 1; i < 3; ++i) {
      int& fd = i == 1 ? from_out : from_err;
      if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        std::string& into = i == 1 ? run.stdout_bytes : run.stderr_bytes;
        into.append(buffer, static_cast<std::size_t>(n));
        if (options.max_output > 0 && into.size() > options.max_output) {
          run.output_cut = true;
          kill(pid, SIGKILL);
          close(fd);
          fd = -1;
          for (int* other : {&to_child, &from_out, &from_err}) {
            if (*other >= 0) close(*other);
            *other = -1;
          }
          break;
        }
      } else {
        close(fd);
        fd = -1;
      }
    }
  }
  for (int fd : {to_child, from_out, from_err}) {
    if (fd >= 0) close(fd);
  }
  signal(SIGPIPE, old_sigpipe);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace quarn::os
