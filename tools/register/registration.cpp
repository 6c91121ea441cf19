// install, uninstall and status over the manifest folders of the browsers found for this user,
// and the commands that only print: manifest and locations.
#include "register/registration.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "register/browsers.h"
#include "register/doctor.h"
#include "register/found.h"
#include "register/locations.h"
#include "register/sandboxes.h"
#include "tool_os/executable.h"
#include "tool_os/file_paths.h"

namespace quarn::reg {

const char* const kUsage = R"(usage: quarn-host-register install|uninstall|status|doctor [options]
       quarn-host-register manifest --browser NAME --host-path PATH (--extension-id ID|--firefox-id ID)...
       quarn-host-register locations [--json]

  --browser NAME       chrome, chromium, brave, vivaldi, edge, firefox, librewolf, zen or all
                       (repeatable; default: every browser found for this user, Snap and
                       Flatpak copies included)
  --extension-id ID    id of the extension in Chromium-family browsers (repeatable;
                       install needs at least one for them)
  --firefox-id ID      add-on id of the extension in Firefox-family browsers (repeatable;
                       install needs at least one for them)
  --host-path PATH     the quarn-host executable (default: the one installed with this tool)
  --system             the system-wide manifest folders (needs root) instead of the user's
  --user-data-dir DIR  a Chromium profile started with --user-data-dir=DIR
  --name NAME          host name (default: com.quarn.host)
  --weaken-flatpak-sandbox
                       also give a Flatpak browser a manifest inside its sandbox that runs the
                       host through flatpak-spawn; it works only once you let the browser run
                       any program outside its sandbox, which weakens that sandbox

status is a quick look at the manifests: it exits with 1 when an installed one is broken.
doctor finds why a browser cannot reach the host: it reads the manifest each browser reads, runs
the host as the browser would, and checks the desktop application's files; it exits with 1 when
a browser found cannot reach the host. manifest prints the manifest of one browser without
installing it, its "path" exactly as given (for packages that install the host). locations
prints the table of every manifest folder, registry key and package location, as JSON.
)";

namespace {

namespace fs = std::filesystem;

// The script beside a Flatpak's data that the sandboxed manifest names.
constexpr const char* kWrapperName = "quarn-host-flatpak";

// One manifest location the command acts on.
struct Target {
  std::string label;
  Family family;
  std::string dir;
  std::string registry_key;        // Windows: the key whose default value names the manifest
  std::string wrapper;             // the flatpak-spawn script the manifest names, or ""
  std::vector<std::string> notes;  // what the user still has to do once it is written
};

// The host beside this tool: in the build tree, or at its installed place.
std::string default_host_path() {
  const fs::path dir = os::file_path(os::executable_path()).parent_path();
  const std::string host = os::program_file_name("quarn-host");
  for (const fs::path& candidate : {dir / host, dir / "../libexec/quarn" / host}) {
    std::error_code error;
    if (!os::is_executable_file(os::path_text(candidate))) continue;
    fs::path resolved = fs::canonical(candidate, error);
    if (!error) return os::path_text(resolved.make_preferred());
  }
  return "";
}

std::string manifest_path(const Target& t, const Options& o) {
  return in_folder(t.dir, o.name + ".json");
}

std::string key_of(const Browser& b, const Options& o) {
  return b.registry_key.empty() ? std::string() : b.registry_key + "\\" + o.name;
}

// Adds `t`, or merges it into the target that writes the same file (Firefox and Zen share one).
void add_target(std::vector<Target>& targets, Target t) {
  for (auto& existing : targets) {
    if (existing.dir != t.dir || existing.wrapper != t.wrapper) continue;
    if (existing.label.find(t.label) == std::string::npos) existing.label += ", " + t.label;
    for (auto& note : t.notes) {
      if (std::find(existing.notes.begin(), existing.notes.end(), note) == existing.notes.end()) {
        existing.notes.push_back(std::move(note));
      }
    }
    return;
  }
  targets.push_back(std::move(t));
}

// The flatpak-spawn target of a Flatpak copy that can have one.
Target wrapper_target(const Browser& b, const SandboxedCopy& copy, const std::string& label) {
  const std::string data = in_folder(user_base(), data_folder(copy));
  const std::string wrapper = in_folder(data, kWrapperName);
  return {label + " through flatpak-spawn",
          b.family,
          in_folder(data, copy.sandbox_folder),
          "",
          wrapper,
          {label + " runs the host once you let it call Flatpak: `" +
               talk_override_command(copy.app, kFlatpakBusName) + "`.",
           "That lets " + b.display_name +
               " run any program outside its sandbox; `flatpak override --user "
               "--no-talk-name=" +
               kFlatpakBusName + " " + copy.app + "` takes it back."}};
}

// The system-wide folders written: the first the browser reads, and each other one whose parent
// folder is there (/usr/lib64/mozilla where Firefox is built for it).
std::vector<std::string> system_targets_of(const Browser& b) {
  std::vector<std::string> out;
  for (const auto& dir : system_manifest_dirs(b)) {
    if (out.empty() || path_exists(os::path_text(os::file_path(dir).parent_path()))) {
      out.push_back(dir);
    }
  }
  return out;
}

// The manifest folders the command acts on; an empty list means the outcome says why.
std::vector<Target> select_targets(const Options& o, Outcome& out) {
  std::vector<Target> targets;
  const auto failure = [&out](const std::string& message) {
    out.lines.push_back("error: " + message);
    out.exit_status = 1;
    return std::vector<Target>();
  };
  if (!o.user_data_dir.empty()) {
    if (const auto refusal = user_data_dir_refusal()) return failure(*refusal);
    targets.push_back({"Chromium profile " + o.user_data_dir,
                       Family::kChromium,
                       in_folder(o.user_data_dir, "NativeMessagingHosts"),
                       "",
                       "",
                       {}});
    return targets;
  }
  for (const auto& id : o.browsers) {
    if (id != "all" && !find_browser(id)) return failure("unknown browser \"" + id + "\"");
  }
  if (!o.system && user_base().empty()) return failure(kNoUserBase);
  bool wrapper_wanted = false;
  for (const auto& found : copies_found(o.browsers, o.name, o.system)) {
    const Browser& b = *found.browser;
    if (o.system) {
      const auto dirs = system_targets_of(b);
      if (dirs.empty()) {
        out.lines.push_back(b.display_name + ": no system-wide manifest folder here; skipped");
      }
      for (const auto& dir : dirs)
        add_target(targets, {b.display_name, b.family, dir, key_of(b, o), "", {}});
      continue;
    }
    const std::string user_dir = user_manifest_dir(b);
    if (found.sandboxed == nullptr) {
      add_target(targets, {b.display_name, b.family, user_dir, key_of(b, o), "", {}});
      continue;
    }
    const SandboxedCopy& copy = *found.sandboxed;
    const bool has_wrapper_route = copy.route == Route::kProxy && !copy.sandbox_folder.empty();
    if (copy.route == Route::kNone) {
      if (o.command == "install") {
        for (const auto& line : next_steps(b, copy, o.name)) out.lines.push_back(line);
      }
      continue;
    }
    // The portal and the proxy read the folders of the browser installed the usual way.
    add_target(targets,
               {found.label, b.family, user_dir, key_of(b, o), "",
                o.command == "install" ? next_steps(b, copy, o.name) : std::vector<std::string>()});
    if (!has_wrapper_route) continue;
    Target wrapper = wrapper_target(b, copy, found.label);
    const bool written = path_exists(manifest_path(wrapper, o)) || path_exists(wrapper.wrapper);
    if (o.command == "install" && o.weaken_flatpak_sandbox) {
      wrapper_wanted = true;
      add_target(targets, std::move(wrapper));
    } else if (o.command != "install" && (written || o.weaken_flatpak_sandbox)) {
      wrapper.notes.clear();
      add_target(targets, std::move(wrapper));
    }
  }
  if (o.weaken_flatpak_sandbox && o.command == "install" && !wrapper_wanted) {
    return failure(
        "--weaken-flatpak-sandbox: no Flatpak browser found that reads a manifest in its sandbox");
  }
  if (targets.empty()) return failure("no supported browser found; name one with --browser");
  return targets;
}

// Writes `text` next to `path` and renames it there, so a browser never reads half; the
// problem, for the user, when it cannot.
Result<Done, std::string> write_file(const std::string& path, const std::string& text,
                                     fs::perms mode) {
  const std::string temporary = path + ".tmp";
  std::error_code error;
  fs::create_directories(os::file_path(path).parent_path(), error);
  if (error) return fail("cannot create the folder of " + path + ": " + error.message());
  {
    std::ofstream file(os::file_path(temporary), std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) return fail("cannot write " + temporary);
  }
  fs::permissions(os::file_path(temporary), mode, error);
  fs::rename(os::file_path(temporary), os::file_path(path), error);
  if (error) return fail("cannot write " + path + ": " + error.message());
  return Done{};
}

constexpr fs::perms kReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kRunnable =
    kReadable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

Result<Done, std::string> write_target(const Target& t, const Options& o,
                                       const std::vector<std::string>& ids) {
  std::string program = o.host_path;
  if (!t.wrapper.empty()) {
    if (auto written = write_file(t.wrapper, flatpak_wrapper_text(o.host_path), kRunnable);
        !written) {
      return written;
    }
    program = t.wrapper;
  }
  const std::string path = manifest_path(t, o);
  if (auto written = write_file(path, manifest_text(t.family, o.name, program, ids), kReadable);
      !written) {
    return written;
  }
  return register_manifest(t.registry_key, o.system, path);
}

Outcome install(const Options& o, const std::vector<Target>& targets, Outcome out) {
  if (!is_absolute_path(o.host_path)) {
    out.lines.push_back(
        "error: the host executable was not found; give its absolute path with --host-path");
    out.exit_status = 1;
    return out;
  }
  for (const auto& t : targets) {
    const auto& ids = t.family == Family::kChromium ? o.chromium_ids : o.firefox_ids;
    if (ids.empty()) {
      out.lines.push_back(t.label + ": skipped, no " +
                          (t.family == Family::kChromium ? "--extension-id" : "--firefox-id") +
                          " given");
      out.exit_status = 1;
      continue;
    }
    if (const auto written = write_target(t, o, ids); !written) {
      out.lines.push_back(t.label + ": " + written.error());
      out.exit_status = 1;
      continue;
    }
    const std::string path = manifest_path(t, o);
    out.lines.push_back(t.label + ": installed " + path);
    if (!t.wrapper.empty()) out.lines.push_back("  which runs " + t.wrapper);
    if (!t.registry_key.empty()) {
      out.lines.push_back("  registered in " + registration_label(t.registry_key, o.system));
    }
    for (const auto& p : manifest_problems(t.family, path, o.name, ids)) {
      out.lines.push_back("  warning: " + p);
    }
    for (const auto& note : t.notes) out.lines.push_back("  " + note);
  }
  return out;
}

// Removes `path` when it is there: the line that says so, or nothing when it was not there.
std::optional<std::string> remove_file(const std::string& label, const std::string& path,
                                       int& exit_status) {
  std::error_code error;
  if (fs::remove(os::file_path(path), error)) return label + ": removed " + path;
  if (!error) return std::nullopt;
  exit_status = 1;
  return label + ": cannot remove " + path + ": " + error.message();
}

Outcome uninstall(const Options& o, const std::vector<Target>& targets, Outcome out) {
  for (const auto& t : targets) {
    const std::string path = manifest_path(t, o);
    const auto unregistered = unregister_manifest(t.registry_key, o.system);
    if (!unregistered) {
      out.lines.push_back(t.label + ": " + unregistered.error());
      out.exit_status = 1;
    } else if (unregistered.value()) {
      out.lines.push_back(t.label + ": removed " + registration_label(t.registry_key, o.system));
    }
    const auto manifest = remove_file(t.label, path, out.exit_status);
    const auto wrapper =
        t.wrapper.empty() ? std::nullopt : remove_file(t.label, t.wrapper, out.exit_status);
    if (manifest) out.lines.push_back(*manifest);
    if (wrapper) out.lines.push_back(*wrapper);
    if (!manifest && !wrapper) out.lines.push_back(t.label + ": not installed");
  }
  return out;
}

Outcome status_of(const Options& o, const std::vector<Target>& targets, Outcome out) {
  for (const auto& t : targets) {
    // Where a registry names the manifest, the browser reads the one it names.
    std::string path = manifest_path(t, o);
    if (!t.registry_key.empty()) {
      const auto registered = registered_manifest(t.registry_key, o.system);
      if (!registered) {
        out.lines.push_back(t.label + ": not installed (" +
                            registration_label(t.registry_key, o.system) + ")");
        continue;
      }
      path = *registered;
    }
    if (!path_exists(path) && !t.registry_key.empty()) {
      out.exit_status = 1;
      out.lines.push_back(t.label + ": broken (" + registration_label(t.registry_key, o.system) +
                          ")");
      out.lines.push_back("  names " + path + ", which does not exist");
      continue;
    }
    if (!path_exists(path)) {
      out.lines.push_back(t.label + ": not installed (" + path + ")");
      continue;
    }
    const auto& ids = t.family == Family::kChromium ? o.chromium_ids : o.firefox_ids;
    const auto problems = manifest_problems(t.family, path, o.name, ids);
    if (problems.empty()) {
      out.lines.push_back(t.label + ": ok (" + path + ")");
      continue;
    }
    out.exit_status = 1;
    out.lines.push_back(t.label + ": broken (" + path + ")");
    for (const auto& p : problems) out.lines.push_back("  " + p);
  }
  return out;
}

Failure<Outcome> fail_usage(const std::string& message) {
  return fail(Outcome{{"error: " + message}, 2});
}

}  // namespace

Result<Options, Outcome> parse_arguments(const std::vector<std::string>& args) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    return fail(Outcome{{kUsage}, args.empty() ? 2 : 0});
  }
  Options o;
  o.command = args[0];
  bool json = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--system") {
      o.system = true;
      continue;
    }
    if (a == "--weaken-flatpak-sandbox") {
      o.weaken_flatpak_sandbox = true;
      continue;
    }
    if (a == "--json") {
      json = true;
      continue;
    }
    std::vector<std::string>* list = a == "--browser"        ? &o.browsers
                                     : a == "--extension-id" ? &o.chromium_ids
                                     : a == "--firefox-id"   ? &o.firefox_ids
                                                             : nullptr;
    std::string* single = a == "--host-path"       ? &o.host_path
                          : a == "--user-data-dir" ? &o.user_data_dir
                          : a == "--name"          ? &o.name
                                                   : nullptr;
    if (list == nullptr && single == nullptr) {
      return fail(Outcome{{"error: unknown option " + a, "", kUsage}, 2});
    }
    if (i + 1 >= args.size()) return fail_usage(a + " needs a value");
    if (list != nullptr) {
      list->push_back(args[++i]);
    } else {
      *single = args[++i];
    }
  }
  static const char* const kCommands[] = {"install", "uninstall", "status",
                                          "doctor",  "manifest",  "locations"};
  if (std::find_if(std::begin(kCommands), std::end(kCommands),
                   [&o](const char* c) { return o.command == c; }) == std::end(kCommands)) {
    return fail(Outcome{{"error: unknown command " + o.command, "", kUsage}, 2});
  }
  if (json && o.command != "locations") return fail_usage("--json is for locations");
  if (o.system && o.command == "doctor") {
    return fail_usage("doctor looks where each browser looks, the user's folders and the system's");
  }
  if (o.weaken_flatpak_sandbox && o.command != "install" && o.command != "uninstall") {
    return fail_usage("--weaken-flatpak-sandbox is for install and uninstall");
  }
  if (!is_valid_host_name(o.name)) {
    return fail_usage("host name \"" + o.name +
                      "\" may hold only lowercase letters, digits, '_' and '.'");
  }
  for (const auto& id : o.chromium_ids) {
    if (!is_valid_chromium_extension_id(id)) {
      return fail_usage("\"" + id + "\" is not a Chromium extension id (32 letters a to p)");
    }
  }
  for (const auto& id : o.firefox_ids) {
    if (!is_valid_firefox_extension_id(id)) {
      return fail_usage("\"" + id + "\" is not a Firefox add-on id (name@domain or {GUID})");
    }
  }
  if (o.command == "manifest") {
    // The host's place on the machine the package will be installed on: taken as it is.
    if (o.browsers.size() != 1 || !find_browser(o.browsers[0])) {
      return fail_usage("manifest needs one --browser (not all)");
    }
    if (o.host_path.empty()) return fail_usage("manifest needs --host-path");
  } else if (o.host_path.empty()) {
    o.host_path = default_host_path();
  } else if (!is_absolute_path(o.host_path)) {
    std::error_code error;
    fs::path resolved = fs::canonical(os::file_path(o.host_path), error);
    if (!error) o.host_path = os::path_text(resolved.make_preferred());
  }
  return o;
}

Outcome run_command(const Options& o) {
  Outcome out;
  if (o.command == "locations") {
    out.lines.push_back(locations_table());
    return out;
  }
  if (o.command == "manifest") {
    const Browser& b = *find_browser(o.browsers[0]);
    const auto& ids = b.family == Family::kChromium ? o.chromium_ids : o.firefox_ids;
    if (ids.empty()) {
      out.lines.push_back(std::string("error: ") + b.display_name + " needs " +
                          (b.family == Family::kChromium ? "--extension-id" : "--firefox-id"));
      out.exit_status = 2;
      return out;
    }
    out.lines.push_back(manifest_text(b.family, o.name, o.host_path, ids));
    return out;
  }
  if (o.command == "doctor") return run_doctor(o);
  const auto targets = select_targets(o, out);
  if (targets.empty()) return out;
  if (o.command == "install") return install(o, targets, std::move(out));
  if (o.command == "uninstall") return uninstall(o, targets, std::move(out));
  return status_of(o, targets, std::move(out));
}

}  // namespace quarn::reg
