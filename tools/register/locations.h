// What the registration tool must know of the system it runs on: the user's base folder, which
// paths are absolute, and how a written manifest is made known to a browser (on Windows, a
// registry key that names it; elsewhere, its folder is enough).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "register/browsers.h"

namespace quarn::reg {

// The folder that the browsers' user folders are relative to ($HOME; %LOCALAPPDATA% on Windows);
// empty when it is not set to an absolute path.
std::string user_base();

// Why user_base() is empty, for the user.
extern const char* const kNoUserBase;

// True for a path that does not depend on the working folder.
bool is_absolute_path(const std::string& path);

// Whether a browser here accepts a manifest "path" relative to the manifest's own folder.
extern const bool kRelativeHostPathAllowed;

// Why --user-data-dir cannot serve here, or nothing when it can.
std::optional<std::string> user_data_dir_refusal();

// Makes the manifest at `manifest_path` known under `registry_key` (system-wide with `system`):
// nothing to do where the key is empty. The problem, for the user, when it cannot.
Result<Done, std::string> register_manifest(const std::string& registry_key, bool system,
                                            const std::string& manifest_path);

// Removes what register_manifest made: true when there was something to remove, false when there
// was not; the problem, for the user, when it could not be removed.
Result<bool, std::string> unregister_manifest(const std::string& registry_key, bool system);

// The manifest path registered under `registry_key`, or nothing.
std::optional<std::string> registered_manifest(const std::string& registry_key, bool system);

// How the registration is shown to the user ("HKCU\Software\...").
std::string registration_label(const std::string& registry_key, bool system);

// The folder where the tool writes the browser's manifest for this user: the browser's own on
// Linux, one of the tool's on Windows (which a registry key then names). Empty without a base.
std::string user_manifest_dir(const Browser& browser);

// The system-wide manifest folders of the browser, in the order it reads them.
std::vector<std::string> system_manifest_dirs(const Browser& browser);

// One place a browser looks up the manifest of a host `name` through the registry: its label for
// the user ("HKLM\...\name (32-bit view)") and the manifest path it names, when it names one.
struct RegisteredManifest {
  std::string label;
  std::optional<std::string> manifest;
};

// Windows: every place the browser looks, in its order (the user's hive before the machine's,
// each view as the browser reads it); empty on Linux, where folders alone count.
std::vector<RegisteredManifest> registry_lookups(const Browser& browser, const std::string& name);

// The arguments a browser of `family` passes to the host after the caller's identity (Chromium
// on Windows adds its window handle).
std::vector<std::string> extra_host_arguments(Family family);

// The environment variables a browser's child keeps here: the host is run with these alone.
const std::vector<std::string>& host_environment_names();

}  // namespace quarn::reg
