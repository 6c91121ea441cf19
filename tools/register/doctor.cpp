// The doctor: each browser's manifest as the browser finds it, the program it names run as the
// browser runs it, the routes out of a sandbox, and the desktop application's state files.
#include "register/doctor.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>

#include "desktop/state_files.h"
#include "platform/real_system.h"
#include "protocol/version.h"
#include "register/found.h"
#include "register/locations.h"
#include "register/manifest.h"
#include "register/sandboxes.h"
#include "tool_os/child_process.h"
#include "tool_os/environment.h"
#include "tool_os/executable.h"
#include "tool_os/file_paths.h"
#include "tool_os/listening_port.h"

namespace quarn::reg {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPing = R"({"cmd":"ping"})";
// A ping reply is some 60 bytes; a program that writes far more is not the host.
constexpr std::size_t kMaxPingOutput = 1 << 16;
constexpr const char* kDesktop = "Desktop application";
// The flatpak-spawn wrapper is a few lines; a program past this is not one.
constexpr std::uintmax_t kMaxWrapperSize = 4096;

std::string framed(std::string_view body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  std::string out{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                  static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
  return out + std::string(body);
}

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(os::file_path(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the doctor says of one route to the host: its lines, and whether the route works.
struct Check {
  std::vector<std::string> lines;
  bool works = false;
};

// A route that fails past its host: its host line says what the host did, not that it works.
void route_fails(Check& check) {
  check.works = false;
  for (auto& line : check.lines) {
    if (const auto at = line.find(": works: "); at != std::string::npos) line.erase(at + 2, 7);
  }
}

// A place a browser looks for the manifest, and the manifest found there.
struct Place {
  std::string label;                    // the folder, or the registry key
  std::optional<std::string> manifest;  // what is there: the file, or the path the key names
  bool key = false;                     // the label is a registry key
};

class Doctor {
 public:
  explicit Doctor(const Options& o) : o_(o) {}

  Outcome run();

 private:
  void report(const Check& check, bool counts) {
    for (const auto& line : check.lines) out_.lines.push_back(line);
    if (counts && !check.works) out_.exit_status = 1;
  }
  void check_copy(const BrowserCopy& found);
  Check manifest_route(const std::string& label, const std::string& id, Family family,
                       const std::vector<Place>& places);
  Check run_host(const std::string& label, const std::string& command, const std::string& program,
                 const std::vector<std::string>& args, bool manifest_sound);
  Check flatpak_proxy(const std::string& label, const Browser& b, const SandboxedCopy& copy);
  Check flatpak_spawn(const std::string& label, const Browser& b, const SandboxedCopy& copy);
  std::vector<Place> places_of(const Browser& b) const;
  std::string install_fix(const std::string& id, Family family,
                          const std::vector<std::string>& listed) const;
  void check_desktop();

  const Options& o_;
  Outcome out_;
};

// The command that writes the manifest anew, for the ids given, or else those it lists.
std::string Doctor::install_fix(const std::string& id, Family family,
                                const std::vector<std::string>& listed) const {
  const bool chromium = family == Family::kChromium;
  std::string fix = "quarn-host-register install";
  fix += id.empty() ? " --user-data-dir " + o_.user_data_dir : " --browser " + id;
  const auto& given = chromium ? o_.chromium_ids : o_.firefox_ids;
  const auto& ids = given.empty() ? listed : given;
  for (const auto& one : ids) fix += (chromium ? " --extension-id " : " --firefox-id ") + one;
  if (ids.empty()) fix += chromium ? " --extension-id ID" : " --firefox-id ID";
  return fix;
}

// The extension ids a manifest lists that the tool itself would write.
std::vector<std::string> listed_ids(const nlohmann::json& manifest, Family family) {
  std::vector<std::string> ids;
  const bool chromium = family == Family::kChromium;
  const auto allowed = manifest.find(chromium ? "allowed_origins" : "allowed_extensions");
  if (!manifest.is_object() || allowed == manifest.end() || !allowed->is_array()) return ids;
  for (const auto& entry : *allowed) {
    if (!entry.is_string()) continue;
    std::string id = entry.get<std::string>();
    if (chromium && id.size() == 52 && id.rfind("chrome-extension://", 0) == 0) {
      id = id.substr(19, 32);
    }
    if (chromium ? is_valid_chromium_extension_id(id) : is_valid_firefox_extension_id(id)) {
      ids.push_back(id);
    }
  }
  return ids;
}

std::vector<Place> Doctor::places_of(const Browser& b) const {
  std::vector<Place> places;
  const auto registered = registry_lookups(b, o_.name);
  for (const auto& r : registered) places.push_back({r.label, r.manifest, true});
  if (!registered.empty()) return places;
  std::vector<std::string> dirs;
  if (const std::string user = user_manifest_dir(b); !user.empty()) dirs.push_back(user);
  for (const auto& dir : system_manifest_dirs(b)) dirs.push_back(dir);
  for (const auto& dir : dirs) {
    const std::string file = in_folder(dir, o_.name + ".json");
    places.push_back({dir, path_exists(file) ? std::optional<std::string>(file) : std::nullopt});
  }
  return places;
}

Check Doctor::manifest_route(const std::string& label, const std::string& id, Family family,
                             const std::vector<Place>& places) {
  Check check;
  std::string command = install_fix(id, family, {});
  std::string fix = ". Fix: " + command;
  const Place* found = nullptr;
  for (const auto& place : places) {
    if (place.manifest) {
      found = &place;
      break;
    }
  }
  if (found == nullptr) {
    std::string searched;
    for (const auto& place : places) searched += (searched.empty() ? "" : ", ") + place.label;
    check.lines.push_back(label + ": no manifest for " + o_.name + " (looked in " + searched + ")" +
                          fix);
    return check;
  }
  const std::string path = *found->manifest;
  const std::string where = found->key ? path + ", named by " + found->label : path;
  const auto text = read_text(path);
  if (!text) {
    check.lines.push_back(label + ": " + where + " cannot be read" +
                          (path_exists(path) ? "" : " (it does not exist)") + fix);
    return check;
  }
  const auto manifest = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  command = install_fix(id, family, listed_ids(manifest, family));
  fix = ". Fix: " + command;
  if (!manifest.is_object()) {
    check.lines.push_back(label + ": " + where + " does not parse as a JSON object" + fix);
    return check;
  }
  const auto& ids = family == Family::kChromium ? o_.chromium_ids : o_.firefox_ids;
  const auto problems = manifest_problems(family, path, o_.name, ids);
  for (const auto& p : problems) check.lines.push_back(label + ": " + where + " " + p + fix);

  // The program the browser would start, as it would start it.
  const auto it = manifest.find("path");
  std::string program = it != manifest.end() && it->is_string() ? it->get<std::string>() : "";
  if (kRelativeHostPathAllowed && !program.empty() && !is_absolute_path(program)) {
    program = os::path_text(os::file_path(path).parent_path() / os::file_path(program));
  }
  if (!is_absolute_path(program) || !os::is_executable_file(program)) return check;
  std::string caller = family == Family::kChromium
                           ? "chrome-extension://" + std::string(32, 'a') + "/"
                           : std::string("doctor@quarn.invalid");
  if (!ids.empty()) {
    caller = family == Family::kChromium ? "chrome-extension://" + ids.front() + "/" : ids.front();
  } else if (const auto allowed = manifest.find(family == Family::kChromium ? "allowed_origins"
                                                                            : "allowed_extensions");
             allowed != manifest.end() && allowed->is_array() && !allowed->empty() &&
             allowed->front().is_string()) {
    caller = allowed->front().get<std::string>();
  }
  std::vector<std::string> args;
  if (family == Family::kFirefox) args.push_back(path);
  args.push_back(caller);
  for (const auto& extra : extra_host_arguments(family)) args.push_back(extra);

  // A Flatpak's wrapper runs the host outside the sandbox: the host it names is what answers.
  std::error_code size_error;
  const auto size = fs::file_size(os::file_path(program), size_error);
  if (const auto wrapper =
          !size_error && size < kMaxWrapperSize ? read_text(program) : std::nullopt) {
    if (const auto host = host_of_wrapper(*wrapper)) {
      check.lines.push_back(label + ": " + program + " runs " + *host +
                            " outside the sandbox through flatpak-spawn");
      if (!os::is_executable_file(*host)) {
        check.lines.push_back(label + ": " + *host + " does not exist or is not executable" + fix +
                              " --host-path PATH");
        return check;
      }
      program = *host;
    }
  }
  Check ran = run_host(label, command, program, args, problems.empty());
  for (auto& line : ran.lines) check.lines.push_back(std::move(line));
  check.works = ran.works;
  if (check.works) check.lines.back() += " (" + where + ")";
  return check;
}

Check Doctor::run_host(const std::string& label, const std::string& command,
                       const std::string& program, const std::vector<std::string>& args,
                       bool manifest_sound) {
  Check check;
  const std::string fix = ". Fix: " + command;
  os::ChildOptions options;
  options.args = args;
  options.inherit_environment = false;
  for (const auto& name : host_environment_names()) {
    if (auto value = os::environment_variable(name)) options.env_set[name] = *value;
  }
  options.timeout_ms = kPingTimeoutMs;
  options.max_output = kMaxPingOutput;
  const os::ChildRun run = os::run_child(program, framed(kPing), options);
  if (run.timed_out) {
    check.lines.push_back(label + ": " + program + " did not answer ping within " +
                          std::to_string(kPingTimeoutMs / 1000) + " s (it hangs)" + fix);
    return check;
  }
  if (run.exit_status == -1) {
    check.lines.push_back(label + ": " + program + " could not be started" + fix);
    return check;
  }
  std::string version;
  switch (judge_ping_reply(run.stdout_bytes, version)) {
    case PingVerdict::kHost:
      // The host is sound; the browser still refuses a broken manifest.
      check.works = manifest_sound;
      check.lines.push_back(label + (manifest_sound ? ": works: " : ": ") + program +
                            " answered ping as quarn-host " + version);
      break;
    case PingVerdict::kOtherVersion:
      check.lines.push_back(label + ": " + program + " is quarn-host " + version + ", not " +
                            protocol::kHostVersion + " like this tool. Fix: install quarn-host " +
                            protocol::kHostVersion + ", or " + command + " --host-path PATH");
      break;
    case PingVerdict::kNotTheHost:
      check.lines.push_back(label + ": " + program +
                            " is not quarn-host: it did not answer ping as the host does (exit "
                            "status " +
                            std::to_string(run.exit_status) + ")" + fix);
      break;
  }
  return check;
}

Check Doctor::flatpak_proxy(const std::string& label, const Browser& b, const SandboxedCopy& copy) {
  Check check = manifest_route(label, b.id, b.family, places_of(b));
  const auto service = session_service_file(kProxyBusName);
  if (!service) {
    route_fails(check);
    check.lines.push_back(label + ": xdg-native-messaging-proxy is not installed (no " +
                          kProxyBusName +
                          ".service for the session bus). Fix: install your distribution's "
                          "package xdg-native-messaging-proxy");
  }
  if (!session_bus_allows(flatpak_permission_texts(copy.app), kProxyBusName)) {
    route_fails(check);
    check.lines.push_back(label + ": the Flatpak may not talk to " + kProxyBusName +
                          ". Fix: " + talk_override_command(copy.app, kProxyBusName));
  }
  const auto uses = flatpak_firefox_uses_proxy(in_folder(user_base(), data_folder(copy)));
  if (uses.has_value() && !*uses) {
    route_fails(check);
    check.lines.push_back(label + ": no profile sets " + kProxyPreference +
                          ". Fix: set it to 1 in about:config (Firefox 157 or later)");
  } else if (!uses.has_value()) {
    check.lines.push_back(label + ": note: " + kProxyPreference +
                          " must be 1 in about:config (Firefox 157 or later)");
  }
  return check;
}

Check Doctor::flatpak_spawn(const std::string& label, const Browser& b, const SandboxedCopy& copy) {
  const std::string data = in_folder(user_base(), data_folder(copy));
  const std::string dir = in_folder(data, copy.sandbox_folder);
  const std::string file = in_folder(dir, o_.name + ".json");
  Check check = manifest_route(label, b.id, b.family, {{dir, file}});
  if (!session_bus_allows(flatpak_permission_texts(copy.app), kFlatpakBusName)) {
    route_fails(check);
    check.lines.push_back(label + ": the Flatpak may not call flatpak-spawn --host. Fix: " +
                          talk_override_command(copy.app, kFlatpakBusName) +
                          " (it lets the browser run any program outside its sandbox)");
  }
  return check;
}

void Doctor::check_copy(const BrowserCopy& found) {
  const Browser& b = *found.browser;
  if (found.sandboxed == nullptr) {
    report(manifest_route(found.label, b.id, b.family, places_of(b)), true);
    return;
  }
  const SandboxedCopy& copy = *found.sandboxed;
  switch (copy.route) {
    case Route::kNone: {
      Check none;
      none.lines.push_back(found.label +
                           ": cannot start programs outside its sandbox, and has no route to a "
                           "host yet. Fix: use " +
                           b.display_name + " from your distribution's packages");
      report(none, true);
      return;
    }
    case Route::kPortal: {
      Check portal = manifest_route(found.label, b.id, b.family, places_of(b));
      for (auto& line : next_steps(b, copy, o_.name)) {
        portal.lines.push_back(found.label + ": note: " + line);
      }
      report(portal, true);
      return;
    }
    case Route::kProxy:
      break;
  }
  // Firefox takes the proxy when its preference says so, and otherwise reads the manifest in its
  // sandbox: either route is enough.
  Check proxy = flatpak_proxy(found.label + " through xdg-native-messaging-proxy", b, copy);
  const std::string sandboxed_manifest = in_folder(
      in_folder(in_folder(user_base(), data_folder(copy)), copy.sandbox_folder), o_.name + ".json");
  if (copy.sandbox_folder.empty() || !path_exists(sandboxed_manifest)) {
    report(proxy, true);
    return;
  }
  Check spawn = flatpak_spawn(found.label + " through flatpak-spawn", b, copy);
  report(proxy, false);
  report(spawn, false);
  if (!proxy.works && !spawn.works) out_.exit_status = 1;
}

void Doctor::check_desktop() {
  platform::RealSystem system;
  const std::string dir = desktop::state_dir(system);
  std::error_code ignored;
  if (!fs::is_directory(os::file_path(dir), ignored)) {
    out_.lines.push_back(std::string(kDesktop) + ": no state folder " + dir +
                         " (it has not run for this user)");
    return;
  }
  out_.lines.push_back(std::string(kDesktop) + ": state folder " + dir);

  const std::string last = in_folder(dir, "last_vault.txt");
  const std::string vault = desktop::read_last_vault_path(system);
  if (!path_exists(last)) {
    out_.lines.push_back(std::string(kDesktop) + ": no last_vault.txt (no vault opened yet)");
  } else if (vault.empty()) {
    out_.lines.push_back(std::string(kDesktop) + ": " + last + " names no vault");
  } else if (!fs::is_regular_file(os::file_path(vault), ignored) ||
             !std::ifstream(os::file_path(vault), std::ios::binary)) {
    out_.exit_status = 1;
    out_.lines.push_back(std::string(kDesktop) + ": the last vault, " + vault +
                         ", is not a file this user can read. Fix: open the vault in the "
                         "desktop application again");
  } else {
    out_.lines.push_back(std::string(kDesktop) + ": the last vault, " + vault +
                         ", is a readable file");
  }

  const std::string session_file = in_folder(dir, "session.json");
  if (!path_exists(session_file)) {
    out_.lines.push_back(std::string(kDesktop) +
                         ": no session.json (not running): no live session");
    return;
  }
  const auto session = desktop::read_session_info(system);
  if (!session) {
    out_.exit_status = 1;
    out_.lines.push_back(std::string(kDesktop) + ": " + session_file +
                         " is not a session file the host can read. Fix: restart the desktop "
                         "application");
    return;
  }
  const std::string port = std::to_string(session->port);
  switch (os::loopback_listener(session->port)) {
    case os::PortListener::kThisUser:
      out_.lines.push_back(std::string(kDesktop) + ": live session on port " + port +
                           ", listened on by this user");
      break;
    case os::PortListener::kNobody:
      out_.exit_status = 1;
      out_.lines.push_back(std::string(kDesktop) + ": " + session_file + " names port " + port +
                           ", where nothing listens (a stale file). Fix: start the desktop "
                           "application, or remove " +
                           session_file);
      break;
    case os::PortListener::kAnotherUser:
      out_.exit_status = 1;
      out_.lines.push_back(std::string(kDesktop) + ": port " + port + " of " + session_file +
                           " is held by another user: the host gives it nothing. Fix: restart "
                           "the desktop application");
      break;
    case os::PortListener::kUnknown:
      out_.lines.push_back(std::string(kDesktop) + ": " + session_file + " names port " + port +
                           " (who listens there cannot be told on this system)");
      break;
  }
}

Outcome Doctor::run() {
  if (!o_.user_data_dir.empty()) {
    if (const auto refusal = user_data_dir_refusal()) return Outcome{{"error: " + *refusal}, 2};
    const std::string dir = in_folder(o_.user_data_dir, "NativeMessagingHosts");
    const std::string file = in_folder(dir, o_.name + ".json");
    report(manifest_route(
               "Chromium profile " + o_.user_data_dir, "", Family::kChromium,
               {{dir, path_exists(file) ? std::optional<std::string>(file) : std::nullopt}}),
           true);
  } else {
    for (const auto& id : o_.browsers) {
      if (id != "all" && !find_browser(id)) {
        return Outcome{{"error: unknown browser \"" + id + "\""}, 2};
      }
    }
    const auto found = copies_found(o_.browsers, o_.name, false);
    if (found.empty()) {
      out_.exit_status = 1;
      out_.lines.push_back("no supported browser found for this user; name one with --browser");
    }
    for (const auto& copy : found) check_copy(copy);
  }
  check_desktop();
  return std::move(out_);
}

}  // namespace

PingVerdict judge_ping_reply(std::string_view output, std::string& version) {
  if (output.size() < 4) return PingVerdict::kNotTheHost;
  const auto byte = [&output](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(output[i]));
  };
  const std::uint32_t length = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  if (length != output.size() - 4) return PingVerdict::kNotTheHost;
  const auto reply = nlohmann::json::parse(output.substr(4), nullptr, /*allow_exceptions=*/false);
  const auto is_true = [](const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
  };
  if (!reply.is_object() || reply.size() != 2 || !is_true(reply, "ok")) {
    return PingVerdict::kNotTheHost;
  }
  const auto data = reply.find("data");
  if (data == reply.end() || !data->is_object() || data->size() != 2 ||
      !is_true(*data, "installed")) {
    return PingVerdict::kNotTheHost;
  }
  const auto reported = data->find("version");
  if (reported == data->end() || !reported->is_string()) return PingVerdict::kNotTheHost;
  version = reported->get<std::string>();
  return version == protocol::kHostVersion ? PingVerdict::kHost : PingVerdict::kOtherVersion;
}

Outcome run_doctor(const Options& options) { return Doctor(options).run(); }

}  // namespace quarn::reg
