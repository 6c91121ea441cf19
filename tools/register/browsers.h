// The browsers quarn-host can be registered with, and where each looks for host manifests: the
// rows of locations.json that belong to the system the tool runs on.
#pragma once

#include <string>
#include <vector>

namespace quarn::reg {

enum class Family { kChromium, kFirefox };

// How a sandboxed copy of a browser is packaged: a Snap lives in ~/snap/<app>, a Flatpak in
// ~/.var/app/<app>.
enum class Packaging { kSnap, kFlatpak };

// How a sandboxed copy can start a program outside its sandbox.
enum class Route {
  kNone,    // it cannot
  kPortal,  // through the desktop portal's WebExtensions interface, which asks the user once
  kProxy,   // through xdg-native-messaging-proxy on the session bus
};

struct SandboxedCopy {
  Packaging packaging;
  std::string app;  // the snap's name or the Flatpak's application id
  Route route;
  // Flatpak: the manifest folder that the browser reads inside its sandbox, relative to its data
  // folder; "" where no manifest there can help.
  std::string sandbox_folder;
};

// A system-wide manifest folder, and the distribution families whose packages install there.
struct SystemFolder {
  std::string folder;
  std::vector<std::string> distributions;  // "debian", "rpm"
};

struct Browser {
  std::string id;            // command-line name: chrome, chromium, brave, vivaldi, edge, ...
  std::string display_name;  // "Google Chrome"
  Family family;
  std::string user_dir;               // Linux: manifest folder relative to the home folder
  std::vector<std::string> present;   // relative to the user's base folder: there once it ran
  std::vector<std::string> programs;  // names on PATH that mean it is installed
  std::vector<SystemFolder> system_folders;  // Linux: in the order the browser reads them
  std::vector<SandboxedCopy> sandboxed;
  std::string registry_key;  // Windows: the key under HKCU or HKLM that names the manifest
  std::string source;        // where the facts above come from
};

// Every browser the tool knows on this system, in the order the commands report them. Empty only
// if the built-in table does not parse, which its unit test rules out.
const std::vector<Browser>& known_browsers();

// The browser called `id`, or nothing.
const Browser* find_browser(const std::string& id);

// The built-in table, locations.json, as the tool was built with it.
const char* locations_table();

// The data folder of a sandboxed copy, relative to the home folder: "snap/firefox",
// ".var/app/org.mozilla.firefox".
std::string data_folder(const SandboxedCopy& copy);

// "Snap" or "Flatpak".
const char* packaging_name(Packaging packaging);

}  // namespace quarn::reg
