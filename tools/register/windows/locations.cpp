// The registration tool on Windows: a manifest is found through the default value of the
// browser's registry key, under HKCU for the user or HKLM for --system.
#include "register/locations.h"

#include "tool_os/environment.h"
#include "tool_os/registry.h"

namespace quarn::reg {
namespace {

os::RegistryHive hive_of(bool system) {
  return system ? os::RegistryHive::kLocalMachine : os::RegistryHive::kCurrentUser;
}

}  // namespace

std::string user_base() {
  const std::string base = os::environment_variable("LOCALAPPDATA").value_or("");
  return is_absolute_path(base) ? base : "";
}

const char* const kNoUserBase = "LOCALAPPDATA is not set to an absolute path";

// "C:\..." or "C:/...", or a UNC path "\\server\share\...".
bool is_absolute_path(const std::string& path) {
  const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive || path.rfind("\\\\", 0) == 0;
}

const bool kRelativeHostPathAllowed = true;

std::optional<std::string> user_data_dir_refusal() {
  return std::string(
      "--user-data-dir has no use on Windows: every Chromium profile finds hosts through the "
      "registry; name the browser with --browser");
}

Result<Done, std::string> register_manifest(const std::string& registry_key, bool system,
                                            const std::string& manifest_path) {
  if (registry_key.empty()) return Done{};
  auto set = os::set_registry_default_value(hive_of(system), registry_key, manifest_path);
  if (!set)
    return fail("cannot set " + registration_label(registry_key, system) + ": " + set.error());
  return Done{};
}

Result<bool, std::string> unregister_manifest(const std::string& registry_key, bool system) {
  if (registry_key.empty()) return false;
  auto removed = os::remove_registry_key(hive_of(system), registry_key);
  if (!removed) {
    return fail("cannot remove " + registration_label(registry_key, system) + ": " +
                removed.error());
  }
  return removed.value();
}

std::optional<std::string> registered_manifest(const std::string& registry_key, bool system) {
  if (registry_key.empty()) return std::nullopt;
  return os::registry_default_value(hive_of(system), registry_key);
}

std::string registration_label(const std::string& registry_key, bool system) {
  return (system ? "HKLM\\" : "HKCU\\") + registry_key;
}

// The tool's own folders: one a browser, under %LOCALAPPDATA%\Quarn (%ProgramData%\Quarn for
// every user).
std::string user_manifest_dir(const Browser& browser) {
  const std::string base = user_base();
  return base.empty() ? "" : base + "\\Quarn\\NativeMessagingHosts\\" + browser.id;
}

std::vector<std::string> system_manifest_dirs(const Browser& browser) {
  const auto data = os::environment_variable("ProgramData");
  if (!data || !is_absolute_path(*data)) return {};
  return {*data + "\\Quarn\\NativeMessagingHosts\\" + browser.id};
}

// Chromium reads HKCU, then HKLM, each in the 32-bit view before the 64-bit one
// (native_process_launcher_win.cc); Firefox reads HKCU's 64-bit view, then HKLM's 32-bit view,
// then its 64-bit view (NativeManifests.sys.mjs). HKCU\Software is one key in both views.
std::vector<RegisteredManifest> registry_lookups(const Browser& browser, const std::string& name) {
  using os::RegistryHive;
  using os::RegistryView;
  struct Place {
    RegistryHive hive;
    RegistryView view;
  };
  const std::vector<Place> order =
      browser.family == Family::kChromium
          ? std::vector<Place>{{RegistryHive::kCurrentUser, RegistryView::k32},
                               {RegistryHive::kLocalMachine, RegistryView::k32},
                               {RegistryHive::kLocalMachine, RegistryView::k64}}
          : std::vector<Place>{{RegistryHive::kCurrentUser, RegistryView::k64},
                               {RegistryHive::kLocalMachine, RegistryView::k32},
                               {RegistryHive::kLocalMachine, RegistryView::k64}};
  std::vector<RegisteredManifest> out;
  const std::string key = browser.registry_key + "\\" + name;
  for (const auto& place : order) {
    const bool machine = place.hive == RegistryHive::kLocalMachine;
    std::string label = registration_label(key, machine);
    if (machine) label += place.view == RegistryView::k32 ? " (32-bit view)" : " (64-bit view)";
    out.push_back({label, os::registry_default_value(place.hive, key, place.view)});
  }
  return out;
}

// Chromium tells the host its window: --parent-window=<handle>; no window here.
std::vector<std::string> extra_host_arguments(Family family) {
  if (family == Family::kChromium) return {"--parent-window=0"};
  return {};
}

// What a Windows program needs of its environment to start and find the user's folders.
const std::vector<std::string>& host_environment_names() {
  static const std::vector<std::string> names = {
      "SystemRoot", "SystemDrive", "windir",  "USERPROFILE", "LOCALAPPDATA",
      "APPDATA",    "ProgramData", "TEMP",    "TMP",         "PATH",
      "HOMEDRIVE",  "HOMEPATH",    "USERNAME"};
  return names;
}

}  // namespace quarn::reg
