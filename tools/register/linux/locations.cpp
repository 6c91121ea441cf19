// The registration tool on Linux: manifests are found by their folders alone.
#include "register/locations.h"

#include "tool_os/environment.h"

namespace quarn::reg {

std::string user_base() {
  const std::string home = os::environment_variable("HOME").value_or("");
  return !home.empty() && home.front() == '/' ? home : "";
}

const char* const kNoUserBase = "HOME is not set to an absolute path";

bool is_absolute_path(const std::string& path) { return !path.empty() && path.front() == '/'; }

const bool kRelativeHostPathAllowed = false;

std::optional<std::string> user_data_dir_refusal() { return std::nullopt; }

Result<Done, std::string> register_manifest(const std::string&, bool, const std::string&) {
  return Done{};
}

Result<bool, std::string> unregister_manifest(const std::string&, bool) { return false; }

std::optional<std::string> registered_manifest(const std::string&, bool) { return std::nullopt; }

std::string registration_label(const std::string&, bool) { return ""; }

std::string user_manifest_dir(const Browser& browser) {
  const std::string base = user_base();
  return base.empty() || browser.user_dir.empty() ? "" : base + "/" + browser.user_dir;
}

std::vector<std::string> system_manifest_dirs(const Browser& browser) {
  std::vector<std::string> out;
  for (const auto& f : browser.system_folders) out.push_back(f.folder);
  return out;
}

std::vector<RegisteredManifest> registry_lookups(const Browser&, const std::string&) { return {}; }

std::vector<std::string> extra_host_arguments(Family) { return {}; }

// What the host reads of its environment is HOME; a desktop session also hands its children
// these, and a browser passes its own on.
const std::vector<std::string>& host_environment_names() {
  static const std::vector<std::string> names = {"HOME", "PATH", "USER", "LOGNAME", "LANG"};
  return names;
}

}  // namespace quarn::reg
