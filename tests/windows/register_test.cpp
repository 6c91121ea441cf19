// quarn-host-register on Windows: manifests named by registry keys, as the browsers there find
// them. Each test registers a host name of its own, since the tests share one registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "protocol/version.h"
#include "testing/host_process.h"
#include "testing/temp_folder.h"
#include "tool_os/file_paths.h"
#include "tool_os/registry.h"

namespace quarn::test {
namespace {

namespace fs = std::filesystem;

const std::string kTool = std::string(QUARN_BUILD_DIR) + "/quarn-host-register.exe";
const std::string kId = "abcdefghijklmnopabcdefghijklmnop";
constexpr auto kUser = os::RegistryHive::kCurrentUser;
constexpr auto kMachine = os::RegistryHive::kLocalMachine;

class RegisterWindows : public ::testing::Test {
 protected:
  void SetUp() override { name_ = "com.quarn.test_" + std::to_string(std::random_device()()); }

  void TearDown() override {
    for (const char* browser : {"chrome", "edge", "firefox"}) {
      tool({"uninstall", "--browser", browser});
    }
    for (const char* browser_key : {"Google\\Chrome", "Mozilla"}) {
      for (auto view : {os::RegistryView::k32, os::RegistryView::k64}) {
        (void)os::remove_registry_key(kMachine, key(browser_key), view);
      }
    }
  }

  HostRun tool(std::vector<std::string> args) {
    args.insert(args.end(), {"--name", name_});
    HostOptions options;
    options.args = std::move(args);
    return run_program(kTool, "", options);
  }

  std::string key(const std::string& browser_key) const {
    return "Software\\" + browser_key + "\\NativeMessagingHosts\\" + name_;
  }

  static std::string read(const std::string& path) {
    std::ifstream in(os::file_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::string name_;
};

TEST_F(RegisterWindows, InstallNamesTheManifestInTheBrowsersKey) {
  const HostRun install = tool({"install", "--browser", "chrome", "--extension-id", kId});
  ASSERT_EQ(install.exit_status, 0) << install.stdout_bytes;
  const auto manifest_path = os::registry_default_value(kUser, key("Google\\Chrome"));
  ASSERT_TRUE(manifest_path.has_value()) << install.stdout_bytes;
  EXPECT_NE(install.stdout_bytes.find(*manifest_path), std::string::npos);

  const auto m = nlohmann::json::parse(read(*manifest_path));
  EXPECT_EQ(m["name"], name_);
  EXPECT_EQ(m["type"], "stdio");
  const std::string host = m["path"];
  EXPECT_TRUE(fs::equivalent(os::file_path(host), os::file_path(host_path()))) << host;
  EXPECT_EQ(m["allowed_origins"], nlohmann::json::array({"chrome-extension://" + kId + "/"}));

  const HostRun status = tool({"status", "--browser", "chrome", "--extension-id", kId});
  EXPECT_EQ(status.exit_status, 0) << status.stdout_bytes;
  EXPECT_NE(status.stdout_bytes.find(": ok"), std::string::npos) << status.stdout_bytes;

  const HostRun uninstall = tool({"uninstall", "--browser", "chrome"});
  EXPECT_EQ(uninstall.exit_status, 0) << uninstall.stdout_bytes;
  EXPECT_FALSE(os::registry_default_value(kUser, key("Google\\Chrome")).has_value());
  EXPECT_FALSE(fs::exists(os::file_path(*manifest_path)));
  const HostRun after = tool({"status", "--browser", "chrome"});
  EXPECT_EQ(after.exit_status, 0);
  EXPECT_NE(after.stdout_bytes.find("not installed (HKCU\\" + key("Google\\Chrome") + ")"),
            std::string::npos)
      << after.stdout_bytes;
}

TEST_F(RegisterWindows, EachBrowserHasItsOwnKeyAndManifest) {
  ASSERT_EQ(tool({"install", "--browser", "edge", "--browser", "firefox", "--extension-id", kId,
                  "--firefox-id", "quarn@example.org"})
                .exit_status,
            0);
  const auto edge = os::registry_default_value(kUser, key("Microsoft\\Edge"));
  const auto firefox = os::registry_default_value(kUser, key("Mozilla"));
  ASSERT_TRUE(edge && firefox);
  EXPECT_NE(*edge, *firefox);
  EXPECT_TRUE(nlohmann::json::parse(read(*edge)).contains("allowed_origins"));
  EXPECT_EQ(nlohmann::json::parse(read(*firefox))["allowed_extensions"],
            nlohmann::json::array({"quarn@example.org"}));
  EXPECT_FALSE(os::registry_default_value(kUser, key("Google\\Chrome")).has_value());
}

TEST_F(RegisterWindows, StatusReadsTheManifestTheKeyNames) {
  ASSERT_EQ(tool({"install", "--browser", "chrome", "--extension-id", kId}).exit_status, 0);
  const std::string manifest_path =
      os::registry_default_value(kUser, key("Google\\Chrome")).value_or("");
  const auto good = nlohmann::json::parse(read(manifest_path));
  const fs::path folder = os::file_path(manifest_path).parent_path();
  std::ofstream(folder / "beside.exe") << "MZ";

  struct Case {
    const char* what;
    const char* path;
    int exit_status;
    const char* says;
  };
  // A relative "path" is taken from the manifest's folder, as the browsers take it on Windows.
  const Case cases[] = {
      {"relative, beside the manifest", "beside.exe", 0, ": ok"},
      {"relative, missing", "missing.exe", 1, "does not exist"},
      {"not a program", "C:\\Windows\\win.ini", 1, "not an executable"},
  };
  for (const auto& c : cases) {
    auto m = good;
    m["path"] = c.path;
    std::ofstream(os::file_path(manifest_path), std::ios::trunc) << m.dump();
    const HostRun status = tool({"status", "--browser", "chrome", "--extension-id", kId});
    EXPECT_EQ(status.exit_status, c.exit_status) << c.what << ": " << status.stdout_bytes;
    EXPECT_NE(status.stdout_bytes.find(c.says), std::string::npos)
        << c.what << ": " << status.stdout_bytes;
  }

  fs::remove(os::file_path(manifest_path));
  const HostRun dangling = tool({"status", "--browser", "chrome"});
  EXPECT_EQ(dangling.exit_status, 1);
  EXPECT_NE(dangling.stdout_bytes.find("which does not exist"), std::string::npos)
      << dangling.stdout_bytes;
}

TEST_F(RegisterWindows, RefusesAUserDataDir) {
  const HostRun install =
      tool({"install", "--user-data-dir", "C:\\profile", "--extension-id", kId});
  EXPECT_EQ(install.exit_status, 1);
  EXPECT_NE(install.stdout_bytes.find("registry"), std::string::npos) << install.stdout_bytes;
}

// doctor under Wine: each browser's registry lookups in its order, the machine's keys in both
// views, and the host each one names run as the browser runs it.
TEST_F(RegisterWindows, DoctorReadsEveryRegistryViewInTheBrowsersOrder) {
  const std::string ours = protocol::kHostVersion;
  ASSERT_EQ(tool({"install", "--browser", "chrome", "--extension-id", kId}).exit_status, 0);
  const std::string user_manifest =
      os::registry_default_value(kUser, key("Google\\Chrome")).value_or("");
  HostRun doctor = tool({"doctor", "--browser", "chrome", "--extension-id", kId});
  EXPECT_EQ(doctor.exit_status, 0) << doctor.stdout_bytes;
  EXPECT_NE(doctor.stdout_bytes.find(" answered ping as quarn-host " + ours + " (" + user_manifest +
                                     ", named by HKCU\\" + key("Google\\Chrome") + ")"),
            std::string::npos)
      << doctor.stdout_bytes;

  // The machine's keys: a manifest of the tool's own, named from the 64-bit view...
  TempFolder folder("quarn-doctor");
  const std::string manifest = folder.write("machine.json", read(user_manifest));
  ASSERT_EQ(tool({"uninstall", "--browser", "chrome"}).exit_status, 0);
  ASSERT_TRUE(os::set_registry_default_value(kMachine, key("Google\\Chrome"), manifest,
                                             os::RegistryView::k64));
  doctor = tool({"doctor", "--browser", "chrome", "--extension-id", kId});
  EXPECT_EQ(doctor.exit_status, 0) << doctor.stdout_bytes;
  EXPECT_NE(doctor.stdout_bytes.find("Google Chrome: works: "), std::string::npos)
      << doctor.stdout_bytes;
  EXPECT_NE(doctor.stdout_bytes.find(manifest + ", named by HKLM\\" + key("Google\\Chrome") +
                                     " (64-bit view))"),
            std::string::npos)
      << doctor.stdout_bytes;

  // ...until the 32-bit view, which Chromium reads first, names one that is gone.
  const std::string gone = folder.file("gone.json");
  ASSERT_TRUE(
      os::set_registry_default_value(kMachine, key("Google\\Chrome"), gone, os::RegistryView::k32));
  doctor = tool({"doctor", "--browser", "chrome", "--extension-id", kId});
  EXPECT_EQ(doctor.exit_status, 1) << doctor.stdout_bytes;
  EXPECT_NE(doctor.stdout_bytes.find("Google Chrome: " + gone + ", named by HKLM\\" +
                                     key("Google\\Chrome") +
                                     " (32-bit view) cannot be read (it does not exist)"),
            std::string::npos)
      << doctor.stdout_bytes;

  // Firefox reads HKLM's 32-bit view before its 64-bit one too, after HKCU.
  auto firefox = nlohmann::json::parse(read(manifest));
  firefox.erase("allowed_origins");
  firefox["allowed_extensions"] = {"quarn@example.org"};
  const std::string firefox_manifest = folder.write("firefox.json", firefox.dump());
  ASSERT_TRUE(os::set_registry_default_value(kMachine, key("Mozilla"), firefox_manifest,
                                             os::RegistryView::k32));
  doctor = tool({"doctor", "--browser", "firefox"});
  EXPECT_EQ(doctor.exit_status, 0) << doctor.stdout_bytes;
  EXPECT_NE(doctor.stdout_bytes.find("Firefox: works: "), std::string::npos) << doctor.stdout_bytes;
  EXPECT_NE(doctor.stdout_bytes.find(" (32-bit view))"), std::string::npos) << doctor.stdout_bytes;
}

}  // namespace
}  // namespace quarn::test
