// What a sandboxed browser needs besides a manifest: the wrapper that runs the host outside a
// Flatpak, the session-bus names a Flatpak may talk to, the services installed on the bus, and
// the words that tell the user what is left to do.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "register/browsers.h"

namespace quarn::reg {

// The bus names that the routes out of a Flatpak go through.
inline constexpr const char* kProxyBusName = "org.freedesktop.NativeMessagingProxy";
inline constexpr const char* kFlatpakBusName = "org.freedesktop.Flatpak";
// The preference that turns Firefox's side of the proxy on (off by default).
inline constexpr const char* kProxyPreference =
    "widget.use-xdg-desktop-portal.native-messaging-proxy";

// The script a Flatpak browser's manifest names for the flatpak-spawn route: it runs `host_path`
// outside the sandbox with the browser's arguments.
std::string flatpak_wrapper_text(const std::string& host_path);

// The host that a wrapper written by flatpak_wrapper_text runs; nothing for any other text.
std::optional<std::string> host_of_wrapper(std::string_view text);

// Whether the session-bus policy in Flatpak key files (an application's metadata, then the
// overrides, each later one winning) lets the application call `name`.
bool session_bus_allows(const std::vector<std::string>& key_files, std::string_view name);

// The key files that make up the Flatpak `app`'s permissions on this machine, in the order
// Flatpak applies them (its metadata, the system's overrides, the user's); missing ones left out.
std::vector<std::string> flatpak_permission_texts(const std::string& app);

// The D-Bus service file through which the session bus starts `name` on demand, or nothing when
// none is installed in the folders the bus searches.
std::optional<std::string> session_service_file(const std::string& name);

// Whether a Firefox profile of the Flatpak in `data_folder` turns the proxy on; nothing when no
// profile is there to tell.
std::optional<bool> flatpak_firefox_uses_proxy(const std::string& data_folder);

// What the user still has to do for a sandboxed copy reached through `copy.route`, a line each.
std::vector<std::string> next_steps(const Browser& browser, const SandboxedCopy& copy,
                                    const std::string& host_name);

// The commands that make a Flatpak `app` able to call `bus_name`.
std::string talk_override_command(const std::string& app, const char* bus_name);

}  // namespace quarn::reg
