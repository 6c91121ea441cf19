// quarn-host-register as a person runs it: install, status (good and broken), uninstall, in home
// folders laid out as each kind of browser leaves them (no browser on PATH), and doctor on each
// broken set-up it must name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "base/native_message.h"
#include "protocol/version.h"
#include "testing/host_process.h"
#include "testing/os/accounts.h"
#include "testing/temp_folder.h"
#include "tool_os/listener.h"

namespace quarn::test {
namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(QUARN_BUILD_DIR) + "/quarn-host-register";
const std::string kId = "abcdefghijklmnopabcdefghijklmnop";
const std::string kAddOn = "quarn@example.org";
const std::string kVersion = protocol::kHostVersion;

class Register : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = folder_.path();
    home_ = root_ / "home";
    fs::create_directories(home_);
  }

  HostRun tool(std::vector<std::string> args) {
    HostOptions options;
    options.args = std::move(args);
    options.env_set["HOME"] = home_.string();
    options.env_set["PATH"] = path_;  // no browser binaries: only what HOME shows
    // The session bus's service folders and Flatpak's installations are the test's own.
    options.env_set["XDG_DATA_DIRS"] = (root_ / "share").string();
    options.env_set["FLATPAK_SYSTEM_DIR"] = (root_ / "flatpak-system").string();
    options.env_unset = {"XDG_DATA_HOME", "FLATPAK_USER_DIR", "XDG_CONFIG_HOME"};
    return run_program(kTool, "", options);
  }

  std::string profile() const { return (root_ / "profile").string(); }
  fs::path manifest() const { return root_ / "profile/NativeMessagingHosts/com.quarn.host.json"; }
  fs::path firefox_manifest() const {
    return home_ / ".mozilla/native-messaging-hosts/com.quarn.host.json";
  }
  fs::path flatpak() const { return home_ / ".var/app/org.mozilla.firefox"; }

  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::trunc) << text;
  }
  // A program of the test's: a shell script, executable.
  std::string script(const std::string& name, const std::string& body) const {
    const fs::path p = root_ / "bin" / name;
    write(p, "#!/bin/sh\n" + body + "\n");
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                           fs::perms::others_exec);
    return p.string();
  }

  TempFolder folder_{"quarn-register"};
  fs::path root_;
  fs::path home_;
  std::string path_ = "/nonexistent";
};

TEST_F(Register, InstallWritesAManifestThatStatusAccepts) {
  const HostRun install = tool({"install", "--user-data-dir", profile(), "--extension-id", kId});
  ASSERT_EQ(install.exit_status, 0) << install.stdout_bytes;
  const auto m = nlohmann::json::parse(read(manifest()));
  EXPECT_EQ(m["name"], "com.quarn.host");
  EXPECT_EQ(m["type"], "stdio");
  EXPECT_FALSE(m["description"].get<std::string>().empty());
  EXPECT_EQ(m["path"], fs::canonical(host_path()).string());
  EXPECT_EQ(m["allowed_origins"], nlohmann::json::array({"chrome-extension://" + kId + "/"}));
  EXPECT_FALSE(m.contains("allowed_extensions"));

  const HostRun status = tool({"status", "--user-data-dir", profile(), "--extension-id", kId});
  EXPECT_EQ(status.exit_status, 0) << status.stdout_bytes;
  EXPECT_NE(status.stdout_bytes.find(": ok"), std::string::npos) << status.stdout_bytes;

  const HostRun uninstall = tool({"uninstall", "--user-data-dir", profile()});
  EXPECT_EQ(uninstall.exit_status, 0);
  EXPECT_FALSE(fs::exists(manifest()));
}

TEST_F(Register, FirefoxManifestListsAddOnIds) {
  const HostRun install = tool({"install", "--browser", "firefox", "--firefox-id", kAddOn});
  ASSERT_EQ(install.exit_status, 0) << install.stdout_bytes;
  const auto m = nlohmann::json::parse(read(firefox_manifest()));
  EXPECT_EQ(m["allowed_extensions"], nlohmann::json::array({kAddOn}));
  EXPECT_FALSE(m.contains("allowed_origins"));
  EXPECT_EQ(tool({"status", "--browser", "firefox", "--firefox-id", kAddOn}).exit_status, 0);
  EXPECT_EQ(
      tool({"status", "--browser", "firefox", "--firefox-id", "other@example.org"}).exit_status, 1);
}

// What the packages install: one browser's manifest, its path as given, nothing written.
TEST_F(Register, ManifestPrintsOneBrowsersManifestWithThePathAsGiven) {
  const HostRun chromium = tool({"manifest", "--browser", "chrome", "--extension-id", kId,
                                 "--host-path", "/usr/libexec/quarn/quarn-host"});
  ASSERT_EQ(chromium.exit_status, 0) << chromium.stdout_bytes;
  const auto c = nlohmann::json::parse(chromium.stdout_bytes);
  EXPECT_EQ(c["path"], "/usr/libexec/quarn/quarn-host");
  EXPECT_EQ(c["allowed_origins"], nlohmann::json::array({"chrome-extension://" + kId + "/"}));
  EXPECT_FALSE(c.contains("allowed_extensions"));

  const HostRun firefox = tool({"manifest", "--browser", "firefox", "--firefox-id", "a@b.org",
                                "--firefox-id", "c@d.org", "--host-path", "quarn-host.exe"});
  ASSERT_EQ(firefox.exit_status, 0) << firefox.stdout_bytes;
  const auto f = nlohmann::json::parse(firefox.stdout_bytes);
  EXPECT_EQ(f["path"], "quarn-host.exe");
  EXPECT_EQ(f["allowed_extensions"], nlohmann::json::array({"a@b.org", "c@d.org"}));
  EXPECT_TRUE(fs::is_empty(home_));

  // One known browser, a host path, and the ids of that browser's family.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"manifest", "--browser", "firefox", "--host-path", "/h", "--extension-id", kId},
           {"manifest", "--browser", "all", "--host-path", "/h", "--extension-id", kId},
           {"manifest", "--browser", "chrome", "--browser", "edge", "--host-path", "/h",
            "--extension-id", kId},
           {"manifest", "--browser", "chrome", "--extension-id", kId},
           {"manifest", "--browser", "netscape", "--host-path", "/h", "--extension-id", kId}}) {
    const HostRun refused = tool(args);
    EXPECT_EQ(refused.exit_status, 2) << args[2] << ": " << refused.stdout_bytes;
    EXPECT_EQ(refused.stdout_bytes.rfind("error: ", 0), 0u) << refused.stdout_bytes;
  }
}

// locations prints the table it was built with: the one the packaging is checked against.
TEST_F(Register, LocationsPrintsTheTable) {
  const HostRun locations = tool({"locations", "--json"});
  ASSERT_EQ(locations.exit_status, 0);
  const auto table = nlohmann::json::parse(locations.stdout_bytes);
  bool chrome = false;
  for (const auto& b : table["browsers"]) {
    if (b["id"] != "chrome") continue;
    chrome = true;
    EXPECT_EQ(b["linux"]["system_folders"][0]["folder"], "/etc/opt/chrome/native-messaging-hosts");
  }
  EXPECT_TRUE(chrome);
  EXPECT_EQ(tool({"status", "--json"}).exit_status, 2);
}

TEST_F(Register, StatusTellsWhatIsBrokenInAManifest) {
  ASSERT_EQ(tool({"install", "--user-data-dir", profile(), "--extension-id", kId}).exit_status, 0);
  const auto good = nlohmann::json::parse(read(manifest()));
  const fs::path not_executable = root_ / "plain-file";
  std::ofstream(not_executable) << "x";

  struct Case {
    const char* what;
    std::function<void(nlohmann::json&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"relative path", [](auto& m) { m["path"] = "quarn-host"; }, "not an absolute path"},
      {"missing host", [](auto& m) { m["path"] = "/nonexistent/quarn-host"; }, "does not exist"},
      {"not executable", [&](auto& m) { m["path"] = not_executable.string(); },
       "not an executable"},
      {"name differs from file", [](auto& m) { m["name"] = "com.quarn.other"; },
       "not the file's name"},
      {"no description", [](auto& m) { m.erase("description"); }, "no \"description\""},
      {"wrong type", [](auto& m) { m["type"] = "socket"; }, "not \"stdio\""},
      {"wildcard origin", [](auto& m) { m["allowed_origins"] = {"chrome-extension://*/"}; },
       "malformed"},
      {"origin without slash",
       [&](auto& m) { m["allowed_origins"] = {"chrome-extension://" + kId}; }, "malformed"},
      {"other extension",
       [](auto& m) {
         m["allowed_origins"] = {"chrome-extension://bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/"};
       },
       "does not allow"},
      {"firefox key", [](auto& m) { m["allowed_extensions"] = {"a@b"}; }, "does not use"},
  };
  for (const auto& c : cases) {
    auto m = good;
    c.damage(m);
    std::ofstream(manifest(), std::ios::trunc) << m.dump();
    const HostRun status = tool({"status", "--user-data-dir", profile(), "--extension-id", kId});
    EXPECT_EQ(status.exit_status, 1) << c.what;
    EXPECT_NE(status.stdout_bytes.find("broken"), std::string::npos) << c.what;
    EXPECT_NE(status.stdout_bytes.find(c.message), std::string::npos)
        << c.what << ": " << status.stdout_bytes;
  }
  std::ofstream(manifest(), std::ios::trunc) << "{not json";
  EXPECT_EQ(tool({"status", "--user-data-dir", profile()}).exit_status, 1);
}

TEST_F(Register, RefusesBadNamesAndIds) {
  EXPECT_EQ(tool({"install", "--user-data-dir", profile(), "--extension-id", "ABC"}).exit_status,
            2);
  EXPECT_EQ(
      tool({"install", "--user-data-dir", profile(), "--extension-id", kId, "--name", "Com.Quarn"})
          .exit_status,
      2);
  EXPECT_EQ(tool({"install", "--browser", "firefox", "--firefox-id", "no at sign"}).exit_status, 2);
  EXPECT_EQ(tool({"status", "--browser", "netscape"}).exit_status, 1);
  EXPECT_EQ(tool({"doctor", "--system"}).exit_status, 2);
  EXPECT_EQ(tool({"doctor", "--weaken-flatpak-sandbox"}).exit_status, 2);
  EXPECT_FALSE(fs::exists(manifest()));
}

// Each kind of browser as it leaves the home folder, the tool run with no browser on PATH: what
// install writes, what it tells the user, and that uninstall takes it all back.
TEST_F(Register, FindsEachKindOfBrowserFromTheHomeFolder) {
  struct Case {
    const char* what;
    std::vector<const char*> folders;  // what the browser left in the home folder
    int exit_status;
    std::vector<std::string> says;
    std::vector<const char*> written;  // relative to the home folder
  };
  const std::string chromium = ".config/chromium/NativeMessagingHosts/com.quarn.host.json";
  const std::string firefox = ".mozilla/native-messaging-hosts/com.quarn.host.json";
  const Case cases[] = {
      {"Firefox as a distribution installs it",
       {".mozilla/firefox/abcd.default-release"},
       0,
       {"Firefox: installed " + (home_ / firefox).string()},
       {".mozilla/native-messaging-hosts/com.quarn.host.json"}},
      {"Ubuntu's Firefox Snap",
       {"snap/firefox/common/.mozilla/firefox/abcd.default"},
       0,
       {"Firefox (Snap): installed " + (home_ / firefox).string(),
        "  Firefox (Snap) starts the host through the desktop portal: the first time the "
        "extension calls it, allow \"Quarn password vault: native-messaging host\" when asked.",
        "  Refused it once? `flatpak permission-set webextensions com.quarn.host snap.firefox "
        "yes` allows it again."},
       {".mozilla/native-messaging-hosts/com.quarn.host.json"}},
      {"Firefox from Flathub",
       {".var/app/org.mozilla.firefox/.mozilla/firefox/abcd.default-release"},
       0,
       {"Firefox (Flatpak): installed " + (home_ / firefox).string(),
        "  Firefox (Flatpak) (157 or later) reaches the host through xdg-native-messaging-proxy: "
        "install that package, run `flatpak override --user "
        "--talk-name=org.freedesktop.NativeMessagingProxy org.mozilla.firefox` and set "
        "widget.use-xdg-desktop-portal.native-messaging-proxy to 1 in about:config.",
        "  Older versions have no route; --weaken-flatpak-sandbox writes one through "
        "flatpak-spawn, which lets Firefox run any program outside its sandbox."},
       {".mozilla/native-messaging-hosts/com.quarn.host.json"}},
      {"Chromium's Snap, which no host can be reached from",
       {"snap/chromium/common/chromium/Default"},
       1,
       {"Chromium (Snap) cannot start programs outside its sandbox and has no route to a host "
        "yet: nothing is written for it; use Chromium from your distribution's packages.",
        "error: no supported browser found; name one with --browser"},
       {}},
      {"Chromium beside Firefox's Snap, and Zen, which reads Firefox's folder",
       {".config/chromium/Default", "snap/firefox/common", ".zen"},
       0,
       {"Chromium: installed " + (home_ / chromium).string(),
        "Firefox (Snap), Zen: installed " + (home_ / firefox).string()},
       {".config/chromium/NativeMessagingHosts/com.quarn.host.json",
        ".mozilla/native-messaging-hosts/com.quarn.host.json"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home_);
    for (const char* f : c.folders) fs::create_directories(home_ / f);
    const HostRun install = tool({"install", "--extension-id", kId, "--firefox-id", kAddOn});
    EXPECT_EQ(install.exit_status, c.exit_status) << install.stdout_bytes;
    for (const auto& line : c.says) {
      EXPECT_NE(install.stdout_bytes.find(line + "\n"), std::string::npos)
          << "missing: " << line << "\nin:\n"
          << install.stdout_bytes;
    }
    for (const char* w : c.written) {
      EXPECT_TRUE(fs::exists(home_ / w)) << w;
      EXPECT_EQ(nlohmann::json::parse(read(home_ / w))["path"],
                fs::canonical(host_path()).string());
    }
    if (c.written.empty()) {
      EXPECT_FALSE(fs::exists(home_ / ".mozilla") || fs::exists(home_ / ".config")) << "wrote";
      continue;
    }
    const HostRun uninstall = tool({"uninstall"});
    EXPECT_EQ(uninstall.exit_status, 0) << uninstall.stdout_bytes;
    for (const char* w : c.written) EXPECT_FALSE(fs::exists(home_ / w)) << w;
  }
}

// The route that weakens a Flatpak's sandbox is written only when asked for by name; it is a
// wrapper in the sandbox that runs the host through flatpak-spawn, and uninstall removes both.
TEST_F(Register, TheFlatpakSpawnRouteIsWrittenOnlyWhenAskedFor) {
  fs::create_directories(flatpak() / ".mozilla/firefox");
  const fs::path inside = flatpak() / ".mozilla/native-messaging-hosts/com.quarn.host.json";
  const fs::path wrapper = flatpak() / "quarn-host-flatpak";
  ASSERT_EQ(tool({"install", "--firefox-id", kAddOn}).exit_status, 0);
  EXPECT_FALSE(fs::exists(inside));
  EXPECT_FALSE(fs::exists(wrapper));

  const HostRun install = tool({"install", "--firefox-id", kAddOn, "--weaken-flatpak-sandbox"});
  ASSERT_EQ(install.exit_status, 0) << install.stdout_bytes;
  EXPECT_NE(install.stdout_bytes.find("Firefox (Flatpak) through flatpak-spawn: installed " +
                                      inside.string() + "\n  which runs " + wrapper.string()),
            std::string::npos)
      << install.stdout_bytes;
  EXPECT_NE(install.stdout_bytes.find("`flatpak override --user "
                                      "--talk-name=org.freedesktop.Flatpak org.mozilla.firefox`"),
            std::string::npos);
  EXPECT_NE(install.stdout_bytes.find("run any program outside its sandbox"), std::string::npos);
  const auto m = nlohmann::json::parse(read(inside));
  EXPECT_EQ(m["path"], wrapper.string());
  EXPECT_EQ(m["allowed_extensions"], nlohmann::json::array({kAddOn}));
  EXPECT_NE(read(wrapper).find("exec flatpak-spawn --host '" + fs::canonical(host_path()).string() +
                               "' \"$@\""),
            std::string::npos);
  EXPECT_TRUE((fs::status(wrapper).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_TRUE(fs::exists(firefox_manifest()));

  // Nothing Flatpak to serve: the option is refused rather than ignored.
  fs::remove_all(flatpak());
  EXPECT_EQ(tool({"install", "--firefox-id", kAddOn, "--weaken-flatpak-sandbox"}).exit_status, 1);
  fs::create_directories(flatpak() / ".mozilla/firefox");
  ASSERT_EQ(tool({"install", "--firefox-id", kAddOn, "--weaken-flatpak-sandbox"}).exit_status, 0);
  const HostRun uninstall = tool({"uninstall"});
  EXPECT_EQ(uninstall.exit_status, 0) << uninstall.stdout_bytes;
  EXPECT_FALSE(fs::exists(inside));
  EXPECT_FALSE(fs::exists(wrapper));
  EXPECT_FALSE(fs::exists(firefox_manifest()));
}

// The wrapper end to end: Debian's flatpak-spawn, a private session bus whose Flatpak session
// helper starts the host outside (here, beside) the sandbox, the host's reply back through it.
TEST_F(Register, TheFlatpakSpawnWrapperRunsTheHost) {
  std::string spawn;
  for (const char* candidate :
       {"/usr/libexec/flatpak-xdg-utils/flatpak-spawn", "/usr/bin/flatpak-spawn"}) {
    if (fs::exists(candidate)) spawn = candidate;
  }
  if (spawn.empty() || !fs::exists("/usr/bin/dbus-run-session") ||
      !fs::exists("/usr/share/dbus-1/services/org.freedesktop.Flatpak.service")) {
    GTEST_SKIP() << "needs Debian's flatpak and flatpak-xdg-utils (dev/bootstrap installs them)";
  }
  fs::create_directories(flatpak() / ".mozilla/firefox");
  ASSERT_EQ(tool({"install", "--firefox-id", kAddOn, "--weaken-flatpak-sandbox"}).exit_status, 0);
  // Inside a Flatpak, flatpak-spawn is on PATH; here the test puts it there.
  fs::create_directories(root_ / "sandbox-bin");
  fs::create_symlink(spawn, root_ / "sandbox-bin/flatpak-spawn");
  HostOptions options;
  options.args = {"--", (flatpak() / "quarn-host-flatpak").string(),
                  (flatpak() / ".mozilla/native-messaging-hosts/com.quarn.host.json").string(),
                  kAddOn};
  options.env_set["PATH"] = (root_ / "sandbox-bin").string() + ":/usr/bin:/bin";
  options.env_set["HOME"] = home_.string();
  const HostRun run = run_program("/usr/bin/dbus-run-session", frame(R"({"cmd":"ping"})"), options);
  EXPECT_EQ(run.exit_status, 0) << run.stderr_bytes;
  EXPECT_EQ(unframe(run.stdout_bytes),
            R"({"data":{"installed":true,"version":")" + kVersion + R"("},"ok":true})")
      << run.stderr_bytes;
}

// doctor on each broken set-up of a Firefox installed the usual way: the exact finding, with the
// browser's name and the fix, and the exit status.
TEST_F(Register, DoctorNamesEachBrokenSetUp) {
  fs::create_directories(home_ / ".mozilla/firefox");
  ASSERT_EQ(tool({"install", "--firefox-id", kAddOn}).exit_status, 0);
  const std::string good = read(firefox_manifest());
  const std::string host = fs::canonical(host_path()).string();
  const std::string fix =
      ". Fix: quarn-host-register install --browser firefox --firefox-id " + kAddOn;
  const std::string where = firefox_manifest().string();
  const std::string old_reply = R"({"data":{"installed":true,"version":"1.0.0"},"ok":true})";
  const std::string old_host =
      script("old-quarn-host",
             "/bin/cat >/dev/null; printf '\\" + std::to_string(old_reply.size() / 64) +
                 std::to_string(old_reply.size() / 8 % 8) + std::to_string(old_reply.size() % 8) +
                 "\\000\\000\\000%s' '" + old_reply + "'");
  const std::string hangs = script("hanging-host", "exec /bin/sleep 30");
  const std::string plain = (root_ / "bin/plain").string();
  write(plain, "not a program");

  struct Case {
    const char* what;
    std::function<std::string(std::string)> manifest;
    std::vector<std::string> args;
    int exit_status;
    std::string says;
  };
  const auto with_path = [](const std::string& path) {
    return [path](std::string text) {
      auto m = nlohmann::json::parse(text);
      m["path"] = path;
      return m.dump();
    };
  };
  const Case cases[] = {
      {"a working install",
       [](std::string t) { return t; },
       {},
       0,
       "Firefox: works: " + host + " answered ping as quarn-host " + kVersion + " (" + where + ")"},
      {"a manifest naming a program that is not the host",
       with_path("/bin/cat"),
       {},
       1,
       // Firefox passes the manifest's path and the add-on id, which cat takes for files.
       "Firefox: /bin/cat is not quarn-host: it did not answer ping as the host does (exit status "
       "1)" +
           fix},
      {"an older host",
       with_path(old_host),
       {},
       1,
       "Firefox: " + old_host + " is quarn-host 1.0.0, not " + kVersion +
           " like this tool. Fix: install quarn-host " + kVersion +
           ", or quarn-host-register install --browser firefox --firefox-id " + kAddOn +
           " --host-path PATH"},
      {"a host that hangs",
       with_path(hangs),
       {},
       1,
       "Firefox: " + hangs + " did not answer ping within 2 s (it hangs)" + fix},
      {"a host moved away",
       with_path("/opt/gone/quarn-host"),
       {},
       1,
       "Firefox: " + where + " host /opt/gone/quarn-host does not exist" + fix},
      {"a host that is not a program",
       with_path(plain),
       {},
       1,
       "Firefox: " + where + " host " + plain + " is not an executable file" + fix},
      {"a manifest that does not parse",
       [](std::string t) { return t.substr(0, t.size() / 2); },
       {},
       1,
       // Nothing of it can be read: the fix names no add-on.
       "Firefox: " + where +
           " does not parse as a JSON object. Fix: quarn-host-register install --browser firefox "
           "--firefox-id ID"},
      {"a manifest with another name",
       [](std::string t) {
         auto m = nlohmann::json::parse(t);
         m["name"] = "com.quarn.other";
         return m.dump();
       },
       {},
       1,
       "Firefox: " + where + " \"name\" is \"com.quarn.other\", not the file's name " +
           "\"com.quarn.host\"" + fix},
      {"an add-on the manifest does not allow",
       [](std::string t) { return t; },
       {"--firefox-id", "other@example.org"},
       1,
       "Firefox: " + where +
           " does not allow other@example.org. Fix: quarn-host-register install --browser "
           "firefox --firefox-id other@example.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(firefox_manifest(), c.manifest(good));
    std::vector<std::string> args = {"doctor"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto started = std::chrono::steady_clock::now();
    const HostRun doctor = tool(args);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(doctor.exit_status, c.exit_status) << doctor.stdout_bytes;
    EXPECT_NE(doctor.stdout_bytes.find(c.says + "\n"), std::string::npos)
        << "missing: " << c.says << "\nin:\n"
        << doctor.stdout_bytes;
    if (c.manifest(good).find(hangs) != std::string::npos) {
      EXPECT_GE(took, std::chrono::milliseconds(1900));
      EXPECT_LT(took, std::chrono::seconds(20));
    }
  }
  // With no browser at all there is nothing that works.
  fs::remove_all(home_ / ".mozilla");
  const HostRun none = tool({"doctor"});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_NE(none.stdout_bytes.find("no supported browser found for this user"), std::string::npos);
}

// doctor on a Flatpak Firefox: the proxy must be installed, the Flatpak allowed to call it, and
// Firefox told to use it; the flatpak-spawn route, when written, needs its own permission.
TEST_F(Register, DoctorFollowsAFlatpaksRoutes) {
  fs::create_directories(flatpak() / ".mozilla/firefox/abcd.default");
  write(flatpak() / ".mozilla/firefox/abcd.default/prefs.js", "user_pref(\"a\", 1);\n");
  ASSERT_EQ(tool({"install", "--firefox-id", kAddOn}).exit_status, 0);
  const std::string label = "Firefox (Flatpak) through xdg-native-messaging-proxy: ";

  HostRun doctor = tool({"doctor"});
  EXPECT_EQ(doctor.exit_status, 1) << doctor.stdout_bytes;
  for (const std::string& line : std::vector<std::string>{
           label +
               "xdg-native-messaging-proxy is not installed (no "
               "org.freedesktop.NativeMessagingProxy.service for the session bus). Fix: install "
               "your distribution's package xdg-native-messaging-proxy",
           label + "the Flatpak may not talk to org.freedesktop.NativeMessagingProxy. Fix: flatpak "
                   "override --user --talk-name=org.freedesktop.NativeMessagingProxy "
                   "org.mozilla.firefox",
           label + "no profile sets widget.use-xdg-desktop-portal.native-messaging-proxy. Fix: set "
                   "it to 1 in about:config (Firefox 157 or later)"}) {
    EXPECT_NE(doctor.stdout_bytes.find(line + "\n"), std::string::npos)
        << "missing: " << line << "\nin:\n"
        << doctor.stdout_bytes;
  }

  // The proxy installed for the session bus, the override made, the preference set.
  write(root_ / "share/dbus-1/services/org.freedesktop.NativeMessagingProxy.service",
        "[D-BUS Service]\nName=org.freedesktop.NativeMessagingProxy\n");
  write(home_ / ".local/share/flatpak/overrides/org.mozilla.firefox",
        "[Session Bus Policy]\norg.freedesktop.NativeMessagingProxy=talk\n");
  write(flatpak() / ".mozilla/firefox/abcd.default/prefs.js",
        "user_pref(\"widget.use-xdg-desktop-portal.native-messaging-proxy\", 1);\n");
  doctor = tool({"doctor"});
  EXPECT_EQ(doctor.exit_status, 0) << doctor.stdout_bytes;
  EXPECT_NE(doctor.stdout_bytes.find(label + "works: "), std::string::npos) << doctor.stdout_bytes;

  // The flatpak-spawn route without its permission: the proxy still carries the Flatpak.
  ASSERT_EQ(tool({"install", "--firefox-id", kAddOn, "--weaken-flatpak-sandbox"}).exit_status, 0);
  doctor = tool({"doctor"});
  EXPECT_EQ(doctor.exit_status, 0) << doctor.stdout_bytes;
  EXPECT_NE(doctor.stdout_bytes.find(
                "Firefox (Flatpak) through flatpak-spawn: the Flatpak may not call flatpak-spawn "
                "--host. Fix: flatpak override --user --talk-name=org.freedesktop.Flatpak "
                "org.mozilla.firefox (it lets the browser run any program outside its sandbox)\n"),
            std::string::npos)
      << doctor.stdout_bytes;
  // Without the proxy's permission, neither route works.
  write(home_ / ".local/share/flatpak/overrides/org.mozilla.firefox",
        "[Session Bus Policy]\norg.freedesktop.NativeMessagingProxy=none\n");
  EXPECT_EQ(tool({"doctor"}).exit_status, 1);
}

// The desktop application's side: the state folder, the last vault, and the live session, whose
// port is looked up without connecting to it, and whose token is never shown.
TEST_F(Register, DoctorLooksAtTheDesktopApplicationsFiles) {
  fs::create_directories(home_ / ".mozilla/firefox");
  ASSERT_EQ(tool({"install", "--firefox-id", kAddOn}).exit_status, 0);
  const fs::path state = home_ / ".quarn";
  const std::string token = "token-that-must-not-show";

  HostRun doctor = tool({"doctor"});
  EXPECT_EQ(doctor.exit_status, 0) << doctor.stdout_bytes;
  EXPECT_NE(doctor.stdout_bytes.find("Desktop application: no state folder " + state.string() +
                                     " (it has not run for this user)\n"),
            std::string::npos)
      << doctor.stdout_bytes;

  write(state / "last_vault.txt", (root_ / "gone.qv").string() + "\n");
  doctor = tool({"doctor"});
  EXPECT_EQ(doctor.exit_status, 1);
  EXPECT_NE(doctor.stdout_bytes.find("Desktop application: the last vault, " +
                                     (root_ / "gone.qv").string() +
                                     ", is not a file this user can read. Fix: open the vault in "
                                     "the desktop application again\n"),
            std::string::npos)
      << doctor.stdout_bytes;
  write(root_ / "gone.qv", "vault bytes");

  const auto session = [&](std::uint16_t port) {
    write(state / "session.json",
          R"({"port":)" + std::to_string(port) + R"(,"token":")" + token + R"("})");
  };
  {
    auto ours = os::LoopbackListener::open();
    ASSERT_TRUE(ours.has_value());
    session(ours->port());
    doctor = tool({"doctor"});
    EXPECT_EQ(doctor.exit_status, 0) << doctor.stdout_bytes;
    EXPECT_NE(
        doctor.stdout_bytes.find("Desktop application: live session on port " +
                                 std::to_string(ours->port()) + ", listened on by this user\n"),
        std::string::npos)
        << doctor.stdout_bytes;
    EXPECT_EQ(ours->accept(0), std::nullopt) << "doctor connected to the session's port";
  }
  // The port is free again: a stale session file.
  doctor = tool({"doctor"});
  EXPECT_EQ(doctor.exit_status, 1);
  EXPECT_NE(doctor.stdout_bytes.find("where nothing listens (a stale file). Fix: start the "
                                     "desktop application, or remove " +
                                     (state / "session.json").string() + "\n"),
            std::string::npos)
      << doctor.stdout_bytes;
  EXPECT_EQ(doctor.stdout_bytes.find(token), std::string::npos);

  // A port held by another user (a stale session file, and someone else on its port).
  const auto other = unknown_user_id();
  std::optional<os::LoopbackListener> theirs;
  if (!other ||
      !as_owner(*other,
                [&] {
                  if (auto opened = os::LoopbackListener::open())
                    theirs.emplace(std::move(*opened));
                }) ||
      !theirs) {
    GTEST_SKIP() << "needs root on Linux to listen as another user";
  }
  session(theirs->port());
  doctor = tool({"doctor"});
  EXPECT_EQ(doctor.exit_status, 1);
  EXPECT_NE(doctor.stdout_bytes.find("Desktop application: port " + std::to_string(theirs->port()) +
                                     " of " + (state / "session.json").string() +
                                     " is held by another user: the host gives it nothing. Fix: "
                                     "restart the desktop application\n"),
            std::string::npos)
      << doctor.stdout_bytes;
  EXPECT_EQ(doctor.stdout_bytes.find(token), std::string::npos);
}

}  // namespace
}  // namespace quarn::test
