// The browsers of this system, read once from the built-in table.
#include "register/browsers.h"

#include <nlohmann/json.hpp>

namespace quarn::reg {
namespace {

#if defined(_WIN32)
constexpr const char* kThisSystem = "windows";
#else
constexpr const char* kThisSystem = "linux";
#endif

std::string text_of(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> texts_of(const nlohmann::json& object, const char* key) {
  std::vector<std::string> out;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    if (item.is_string()) out.push_back(item.get<std::string>());
  }
  return out;
}

Route route_of(const std::string& name) {
  return name == "portal" ? Route::kPortal : name == "proxy" ? Route::kProxy : Route::kNone;
}

std::vector<Browser> read_table() {
  std::vector<Browser> out;
  const auto table = nlohmann::json::parse(locations_table(), nullptr, /*allow_exceptions=*/false);
  if (!table.is_object() || !table.contains("browsers") || !table["browsers"].is_array()) {
    return out;
  }
  for (const auto& row : table["browsers"]) {
    if (!row.is_object() || !row.contains(kThisSystem)) continue;
    const auto& here = row[kThisSystem];
    Browser b{text_of(row, "id"),
              text_of(row, "name"),
              text_of(row, "family") == "firefox" ? Family::kFirefox : Family::kChromium,
              text_of(here, "user_folder"),
              texts_of(here, "present"),
              texts_of(here, "programs"),
              {},
              {},
              text_of(here, "key"),
              text_of(here, "source")};
    if (const auto folders = here.find("system_folders");
        folders != here.end() && folders->is_array()) {
      for (const auto& f : *folders) {
        b.system_folders.push_back({text_of(f, "folder"), texts_of(f, "distributions")});
      }
    }
    if (const auto copies = here.find("sandboxed"); copies != here.end() && copies->is_array()) {
      for (const auto& c : *copies) {
        b.sandboxed.push_back(
            {text_of(c, "packaging") == "snap" ? Packaging::kSnap : Packaging::kFlatpak,
             text_of(c, "app"), route_of(text_of(c, "route")), text_of(c, "sandbox_folder")});
      }
    }
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace

const std::vector<Browser>& known_browsers() {
  static const std::vector<Browser> browsers = read_table();
  return browsers;
}

const Browser* find_browser(const std::string& id) {
  for (const auto& b : known_browsers()) {
    if (b.id == id) return &b;
  }
  return nullptr;
}

std::string data_folder(const SandboxedCopy& copy) {
  return (copy.packaging == Packaging::kSnap ? "snap/" : ".var/app/") + copy.app;
}

const char* packaging_name(Packaging packaging) {
  return packaging == Packaging::kSnap ? "Snap" : "Flatpak";
}

}  // namespace quarn::reg
