// Sandboxed browsers: Flatpak's key files and folders, the session bus's service folders, and
// what each route out of a sandbox asks of the user.
#include "register/sandboxes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "register/locations.h"
#include "register/manifest.h"
#include "tool_os/environment.h"
#include "tool_os/file_paths.h"

namespace quarn::reg {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWrapperHead =
    "#!/bin/sh\n"
    "# Written by quarn-host-register --weaken-flatpak-sandbox: runs quarn-host outside this\n"
    "# Flatpak, which works once the browser may talk to org.freedesktop.Flatpak.\n";
constexpr std::string_view kSpawnStart = "exec flatpak-spawn --host '";
constexpr std::string_view kSpawnEnd = "' \"$@\"";

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// $NAME when it is set to an absolute path, otherwise `fallback`.
std::string folder_from(const char* name, const std::string& fallback) {
  const std::string value = os::environment_variable(name).value_or("");
  return is_absolute_path(value) ? value : fallback;
}

std::string data_home() { return folder_from("XDG_DATA_HOME", user_base() + "/.local/share"); }

std::vector<std::string> flatpak_installations() {
  return {folder_from("FLATPAK_SYSTEM_DIR", "/var/lib/flatpak"),
          folder_from("FLATPAK_USER_DIR", data_home() + "/flatpak")};
}

}  // namespace

std::string flatpak_wrapper_text(const std::string& host_path) {
  std::string quoted;
  for (char c : host_path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return std::string(kWrapperHead) + std::string(kSpawnStart) + quoted + std::string(kSpawnEnd) +
         "\n";
}

std::optional<std::string> host_of_wrapper(std::string_view text) {
  if (text.substr(0, kWrapperHead.size()) != kWrapperHead) return std::nullopt;
  std::string_view line = text.substr(kWrapperHead.size());
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (line.substr(0, kSpawnStart.size()) != kSpawnStart || line.size() < kSpawnEnd.size() ||
      line.substr(line.size() - kSpawnEnd.size()) != kSpawnEnd) {
    return std::nullopt;
  }
  line = line.substr(kSpawnStart.size(), line.size() - kSpawnStart.size() - kSpawnEnd.size());
  std::string host;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line.substr(i, 4) == "'\\''") {
      host += '\'';
      i += 3;
    } else if (line[i] == '\'') {
      return std::nullopt;
    } else {
      host += line[i];
    }
  }
  return host;
}

bool session_bus_allows(const std::vector<std::string>& key_files, std::string_view name) {
  bool allowed = false;
  for (const std::string& text : key_files) {
    std::istringstream lines(text);
    std::string line;
    bool in_policy = false;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == '[') {
        in_policy = line == "[Session Bus Policy]";
        continue;
      }
      const auto equals = line.find('=');
      if (!in_policy || equals == std::string::npos || line.substr(0, equals) != name) continue;
      const std::string level = line.substr(equals + 1);
      allowed = level == "talk" || level == "own";
    }
  }
  return allowed;
}

std::vector<std::string> flatpak_permission_texts(const std::string& app) {
  std::vector<std::string> texts;
  const auto add = [&texts](const fs::path& path) {
    if (auto text = read_text(path)) texts.push_back(std::move(*text));
  };
  const auto installations = flatpak_installations();
  for (const auto& root : installations) {
    add(os::file_path(root) / "app" / app / "current/active/metadata");
  }
  for (const auto& root : installations) {
    add(os::file_path(root) / "overrides/global");
    add(os::file_path(root) / "overrides" / app);
  }
  return texts;
}

std::optional<std::string> session_service_file(const std::string& name) {
  std::vector<std::string> roots = {data_home()};
  std::string dirs = os::environment_variable("XDG_DATA_DIRS").value_or("");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  std::istringstream parts(dirs);
  for (std::string dir; std::getline(parts, dir, ':');) {
    if (is_absolute_path(dir)) roots.push_back(dir);
  }
  for (const auto& root : roots) {
    const fs::path file = os::file_path(root) / "dbus-1/services" / (name + ".service");
    std::error_code ignored;
    if (fs::is_regular_file(file, ignored)) return os::path_text(file);
  }
  return std::nullopt;
}

std::optional<bool> flatpak_firefox_uses_proxy(const std::string& data_folder) {
  // user_pref("NAME", 1); in a profile, or pref("NAME", 1); in the systemconfig extension's
  // default preferences; 2 (detect) turns it on as well.
  const std::string pref = std::string("\"") + kProxyPreference + "\",";
  const auto turns_on = [&pref](const std::string& text) {
    for (auto at = text.find(pref); at != std::string::npos; at = text.find(pref, at + 1)) {
      std::size_t i = at + pref.size();
      while (i < text.size() && text[i] == ' ') ++i;
      if (i < text.size() && (text[i] == '1' || text[i] == '2')) return true;
    }
    return false;
  };
  bool seen = false;
  std::error_code ignored;
  for (const char* profiles : {".mozilla/firefox", "config/mozilla/firefox"}) {
    const fs::path root = os::file_path(data_folder) / profiles;
    for (fs::directory_iterator it(root, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
      const auto text = read_text(it->path() / "prefs.js");
      if (!text) continue;
      seen = true;
      if (turns_on(*text)) return true;
    }
    ignored.clear();
  }
  for (const auto& installation : flatpak_installations()) {
    const fs::path root =
        os::file_path(installation) / "extension/org.mozilla.firefox.systemconfig";
    for (fs::recursive_directory_iterator it(root, ignored), end; !ignored && it != end;
         it.increment(ignored)) {
      if (it.depth() > 5 || it->path().extension() != ".js") continue;
      if (const auto text = read_text(it->path()); text && turns_on(*text)) return true;
    }
    ignored.clear();
  }
  if (!seen) return std::nullopt;
  return false;
}

std::string talk_override_command(const std::string& app, const char* bus_name) {
  return std::string("flatpak override --user --talk-name=") + bus_name + " " + app;
}

std::vector<std::string> next_steps(const Browser& browser, const SandboxedCopy& copy,
                                    const std::string& host_name) {
  const std::string who = browser.display_name + " (" + packaging_name(copy.packaging) + ")";
  switch (copy.route) {
    case Route::kPortal:
      return {who +
                  " starts the host through the desktop portal: the first time the extension "
                  "calls it, allow \"" +
                  kDescription + "\" when asked.",
              "Refused it once? `flatpak permission-set webextensions " + host_name + " snap." +
                  copy.app + " yes` allows it again."};
    case Route::kProxy:
      return {who +
                  " (157 or later) reaches the host through xdg-native-messaging-proxy: install "
                  "that package, run `" +
                  talk_override_command(copy.app, kProxyBusName) + "` and set " + kProxyPreference +
                  " to 1 in about:config.",
              "Older versions have no route; --weaken-flatpak-sandbox writes one through "
              "flatpak-spawn, which lets " +
                  browser.display_name + " run any program outside its sandbox."};
    case Route::kNone:
      break;
  }
  return {who +
          " cannot start programs outside its sandbox and has no route to a host yet: nothing "
          "is written for it; use " +
          browser.display_name + " from your distribution's packages."};
}

}  // namespace quarn::reg
