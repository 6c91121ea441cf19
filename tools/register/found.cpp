// Finding the browsers of this user by their folders.
#include "register/found.h"

#include <algorithm>
#include <filesystem>

#include "register/locations.h"
#include "tool_os/executable.h"
#include "tool_os/file_paths.h"

namespace quarn::reg {
namespace {

// Whether the browser is installed the usual way: its folder or program is there.
bool installed_here(const Browser& b) {
  const std::string base = user_base();
  for (const auto& dir : b.present) {
    if (!base.empty() && path_exists(in_folder(base, dir))) return true;
  }
  return std::any_of(b.programs.begin(), b.programs.end(),
                     [](const std::string& p) { return os::is_on_path(p); });
}

// Whether a manifest for `host_name` is where the browser alone reads it (a folder that an
// earlier browser of the table reads too, as Zen reads Firefox's, tells nothing of this one).
bool registered_here(const Browser& b, const std::string& host_name, bool system) {
  if (!b.registry_key.empty()) {
    return registered_manifest(b.registry_key + "\\" + host_name, system).has_value();
  }
  const auto dirs =
      system ? system_manifest_dirs(b) : std::vector<std::string>{user_manifest_dir(b)};
  for (const auto& other : known_browsers()) {
    if (&other == &b) break;
    const auto theirs =
        system ? system_manifest_dirs(other) : std::vector<std::string>{user_manifest_dir(other)};
    if (!dirs.empty() && !theirs.empty() && dirs.front() == theirs.front()) return false;
  }
  for (const auto& dir : dirs) {
    if (!dir.empty() && path_exists(in_folder(dir, host_name + ".json"))) return true;
  }
  return false;
}

}  // namespace

std::string in_folder(const std::string& folder, const std::string& relative) {
  return os::path_text((os::file_path(folder) / os::file_path(relative)).make_preferred());
}

bool path_exists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::exists(os::file_path(path), ignored);
}

std::vector<BrowserCopy> copies_found(const std::vector<std::string>& ids,
                                      const std::string& host_name, bool system) {
  const bool all = ids.empty() || std::find(ids.begin(), ids.end(), "all") != ids.end();
  std::vector<BrowserCopy> out;
  for (const auto& b : known_browsers()) {
    const bool named = std::find(ids.begin(), ids.end(), b.id) != ids.end();
    if (!all && !named) continue;
    std::vector<BrowserCopy> sandboxed;
    for (const auto& copy : b.sandboxed) {
      if (system || user_base().empty()) break;
      if (!path_exists(in_folder(user_base(), data_folder(copy)))) continue;
      sandboxed.push_back(
          {&b, &copy, b.display_name + " (" + packaging_name(copy.packaging) + ")"});
    }
    // A manifest where a sandboxed copy reads it was written for that copy.
    const bool for_a_sandbox = std::any_of(sandboxed.begin(), sandboxed.end(), [](const auto& c) {
      return c.sandboxed->route != Route::kNone;
    });
    if (named || installed_here(b) || (!for_a_sandbox && registered_here(b, host_name, system))) {
      out.push_back({&b, nullptr, b.display_name});
    }
    for (auto& copy : sandboxed) out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace quarn::reg
