// The copies of the browsers that this user has: a browser installed the usual way, and each Snap
// or Flatpak of it, found from the user's folders (and PATH) without running any browser.
#pragma once

#include <string>
#include <vector>

#include "register/browsers.h"

namespace quarn::reg {

struct BrowserCopy {
  const Browser* browser;
  const SandboxedCopy* sandboxed;  // nothing: installed the usual way
  std::string label;               // "Firefox", "Firefox (Snap)"
};

// The copies of the browsers named by `ids` (every known browser when empty or "all") that this
// user has. A browser named in `ids` always counts as installed the usual way; otherwise it counts
// when its folder or a manifest for `host_name` is there, or its program is on PATH. Sandboxed
// copies count when their data folder is there (never with `system`).
std::vector<BrowserCopy> copies_found(const std::vector<std::string>& ids,
                                      const std::string& host_name, bool system);

// `relative` in `folder`, with the system's separator.
std::string in_folder(const std::string& folder, const std::string& relative);

// Whether `path` exists (a dangling link does not).
bool path_exists(const std::string& path);

}  // namespace quarn::reg
