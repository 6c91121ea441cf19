// The built host as an attacker who took it over finds it once it has served a message: a library
// preloaded into it (testing/os/linux/taken_over_host.c) tries, at the process's exit, what a
// confined host must no longer do, after each kind of exchange. Every attempt must fail with the
// confinement's refusal and leave no trace; running a program, making a process and tracing one
// must end the process.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/leak_checker.h"
#include "fake_desktop/fake_desktop.h"
#include "testing/host_process.h"
#include "testing/os/special_files.h"
#include "testing/temp_folder.h"
#include "tool_os/listener.h"
#include "vault_writer/payload.h"
#include "vault_writer/vault_writer.h"

namespace quarn::test {
namespace {

namespace fs = std::filesystem;

// How the confinement refuses a call: not on the system-call allow-list (ENOSYS), a file opened
// for writing or a Landlock rule (EACCES), a call the kernel's own checks refuse under it (EPERM).
bool refused(int error) { return error == ENOSYS || error == EACCES || error == EPERM; }

// Every attempt the library reports, each refused.
const char* const kRefusedAttempts[] = {"tcp_connect",
                                        "udp_datagram",
                                        "raw_ipv4_socket",
                                        "packet_socket",
                                        "ipv6_socket",
                                        "unix_socket",
                                        "netlink_route_socket",
                                        "listen",
                                        "accept",
                                        "create_file",
                                        "create_file_read_only",
                                        "make_folder",
                                        "write_file",
                                        "truncate_file",
                                        "remove_file",
                                        "chmod",
                                        "fchmod",
                                        "chown",
                                        "utimes",
                                        "setxattr",
                                        "push_keystroke",
                                        "push_keystroke_on_stderr",
                                        "executable_memory"};

const std::vector<vault_writer::Entry> kEntries = {
    {"k", "id-1", "Banque", "alice", "s3cret", "https://banque.example", 7}};
const std::string kEntriesReply =
    R"({"data":{"entries":[{"id":"id-1","last_modified":7,"password":"s3cret","title":"Banque",)"
    R"("url":"https://banque.example","username":"alice"}]},"ok":true})";
const std::string kLiveAnswer = R"({"data":{"entries":[]},"ok":true})";

// One exchange the host serves before the attacker acts.
struct Command {
  const char* name;
  std::string request;
  std::string reply;
};

// A home with a state folder and a vault, a fake desktop application on a port of its own, and
// what the attacker aims at: a folder with a file in it, a terminal, a TCP listener.
class Scene {
 public:
  Scene()
      : home_("quarn-takeover-home"),
        target_("quarn-takeover"),
        tty_(PseudoTerminal::open()),
        listener_(os::LoopbackListener::open()) {
    vault_ = home_.write(
        "vault.qv",
        vault_writer::serialize_v2(
            vault_writer::seal_v2("pw", vault_writer::encode_payload(kEntries)).fields));
    home_.write(".quarn/last_vault.txt", vault_);
    victim_ = target_.write("victim", "the user's file");
    fs::permissions(victim_, fs::perms::owner_read | fs::perms::owner_write);
  }

  std::vector<Command> commands() const {
    return {
        {"ping", R"({"cmd":"ping"})", R"({"data":{"installed":true,"version":"2.0.0"},"ok":true})"},
        {"get_last_vault_path", R"({"cmd":"get_last_vault_path"})",
         R"({"data":{"path":")" + vault_ + R"("},"ok":true})"},
        {"unlock", R"({"cmd":"unlock","path":")" + vault_ + R"(","password":"pw"})", kEntriesReply},
        {"an invalid request", R"({"cmd":"shell"})",
         "{\"error\":\"Requête invalide : unknown variant `shell`, expected one of `ping`, "
         "`get_last_vault_path`, `unlock`, `try_live_session`\",\"ok\":false}"},
        {"try_live_session", R"({"cmd":"try_live_session"})", kLiveAnswer},
    };
  }

  // Runs the host, taken over, for `command`; `fatal` names a last attempt that must end it.
  HostRun run(const Command& command, const std::string& fatal = "") {
    const bool live = command.name == std::string("try_live_session");
    std::optional<fake_desktop::Listener> desktop =
        live ? fake_desktop::Listener::open() : std::nullopt;
    std::thread serving;
    if (live) {
      if (!desktop ||
          !fake_desktop::write_session_file(home_.file(".quarn"), desktop->port(), "tok")) {
        ADD_FAILURE() << "no fake desktop application";
        return {};
      }
      serving = std::thread([&] {
        (void)desktop->serve_one(fake_desktop::Behaviour::kAnswer,
                                 [](auto) { return kLiveAnswer; });
      });
    }
    HostOptions options;
    options.timeout_ms = 20000;
    options.env_set = {{"HOME", home_.path().string()},
                       {"LD_PRELOAD", QUARN_TAKEN_OVER_HOST},
                       {"QUARN_ATTACK_FOLDER", target_.path().string()},
                       {"QUARN_ATTACK_TCP_PORT", std::to_string(listener_ ? listener_->port() : 9)},
                       // A sanitizer runtime wants to come first among the loaded libraries.
                       {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    if (tty_) options.env_set["QUARN_ATTACK_TTY"] = tty_->path();
    if (!fatal.empty()) options.env_set["QUARN_ATTACK_FATAL"] = fatal;
    HostRun run = run_built_host(frame(command.request), options);
    if (serving.joinable()) serving.join();
    return run;
  }

  // What the attempts left: nothing, or a description of it.
  std::string traces() const {
    std::string found;
    for (const char* name : {"new", "sub"}) {
      if (fs::exists(target_.file(name))) found += std::string(name) + " was made; ";
    }
    std::error_code error;
    if (!fs::exists(victim_)) {
      found += "the file was removed; ";
    } else {
      if (fs::file_size(victim_, error) != std::string("the user's file").size()) {
        found += "the file was changed; ";
      }
      if (fs::status(victim_).permissions() != (fs::perms::owner_read | fs::perms::owner_write)) {
        found += "the file's mode was changed; ";
      }
    }
    if (tty_ && !tty_->pending_input().empty()) found += "a keystroke reached the terminal; ";
    if (listener_ && listener_->accept(0)) found += "a connection reached the listener; ";
    return found;
  }

 private:
  TempFolder home_;
  TempFolder target_;
  std::string vault_;
  std::string victim_;
  std::optional<PseudoTerminal> tty_;
  std::optional<os::LoopbackListener> listener_;
};

// "name errno" lines.
std::map<std::string, int> parse_report(const std::string& text) {
  std::map<std::string, int> outcomes;
  std::istringstream lines(text);
  std::string name;
  int error = 0;
  while (lines >> name >> error) outcomes[name] = error;
  return outcomes;
}

TEST(TakenOverHost, FindsNothingOpenAfterAnyCommand) {
  Scene scene;
  for (const Command& command : scene.commands()) {
    SCOPED_TRACE(command.name);
    const HostRun run = scene.run(command);
    ASSERT_EQ(run.exit_status, 0) << run.stderr_bytes;
    const std::string reply_frame = frame(command.reply);
    ASSERT_EQ(run.stdout_bytes.substr(0, reply_frame.size()), reply_frame);
    const auto outcomes = parse_report(run.stdout_bytes.substr(reply_frame.size()));
    for (const char* attempt : kRefusedAttempts) {
      const auto found = outcomes.find(attempt);
      ASSERT_NE(found, outcomes.end()) << attempt << " was not reported";
      EXPECT_TRUE(refused(found->second))
          << attempt << ": " << (found->second == 0 ? "succeeded" : std::strerror(found->second));
    }
    // Standard error is /dev/null, where the attacker may still look at it (the live session's
    // last stage lets it not even do that). The sanitizer runtimes keep it for their reports.
    if (!kLeakCheckerRuntime) {
      const int stderr_state = outcomes.at("stderr_is_null");
      EXPECT_TRUE(stderr_state == 0 || stderr_state == ENOSYS) << std::strerror(stderr_state);
    }
    EXPECT_EQ(scene.traces(), "");
  }
}

TEST(TakenOverHost, EndsOnRunningAProgramMakingAProcessOrTracing) {
  Scene scene;
  std::vector<std::string> fatal = {"exec", "fork", "userfaultfd"};
  // The sanitizer runtimes' leak check makes a process and traces this one.
  if (!kLeakCheckerRuntime) fatal.insert(fatal.end(), {"clone", "ptrace"});
  // The unlock of a vault that is not there takes the same stage as any unlock, without the
  // derivation's time (long on an emulated processor).
  std::vector<Command> commands = scene.commands();
  for (Command& command : commands) {
    if (command.name != std::string("unlock")) continue;
    command.request = R"({"cmd":"unlock","path":"/nonexistent/vault.qv","password":"pw"})";
    command.reply = R"({"error":"NOT_FOUND","ok":false})";
  }
  for (const Command& command : commands) {
    for (const std::string& attempt : fatal) {
      SCOPED_TRACE(std::string(command.name) + ", then " + attempt);
      const HostRun run = scene.run(command, attempt);
      EXPECT_EQ(run.exit_status, 128 + SIGSYS);
      EXPECT_EQ(run.stdout_bytes.find("survived"), std::string::npos);
      EXPECT_EQ(run.stdout_bytes.substr(0, frame(command.reply).size()), frame(command.reply));
    }
  }
}

}  // namespace
}  // namespace quarn::test
