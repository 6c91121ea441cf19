// Child processes: the environment a child gets, the same on every system.
#include "tool_os/child_process.h"

#include <algorithm>

namespace quarn::os {
namespace {

// The form under which a variable's name is compared.
std::string name_key(std::string name) {
#if defined(_WIN32)
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
#endif
  return name;
}

}  // namespace

std::vector<std::string> child_environment(const std::vector<std::string>& current,
                                           const ChildOptions& options) {
  // Key -> the entry as given, so that a variable keeps the spelling of its name.
  std::map<std::string, std::string> entries;
  for (const std::string& entry :
       options.inherit_environment ? current : std::vector<std::string>()) {
    // From the second character: Windows lists its per-drive folders as "=C:=C:\...".
    const auto equals = entry.find('=', 1);
    if (equals != std::string::npos) entries[name_key(entry.substr(0, equals))] = entry;
  }
  for (const auto& [name, value] : options.env_set) entries[name_key(name)] = name + "=" + value;
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (auto& [key, entry] : entries) out.push_back(std::move(entry));
  return out;
}

}  // namespace quarn::os
