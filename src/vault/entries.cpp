// The entry objects of the unlock reply, built by moving the payload's texts into the JSON tree,
// and their lengths counted under the serialiser's own rules.
#include "vault/entries.h"

#include <string_view>
#include <utility>

#include "json/serialize.h"
#include "protocol/reply.h"

namespace quarn::vault {
namespace {

json::Value entry_object(VaultEntry&& entry) {
  // Members in ascending key order, each placed at the end without a search.
  json::Value::object_t members;
  const auto add = [&members](const char* key, json::Value value) {
    members.emplace_hint(members.end(), key, std::move(value));
  };
  add("id", std::move(entry.id));
  add("last_modified", entry.last_modified);
  add("password", std::move(entry.password));
  add("title", std::move(entry.title));
  add("url", std::move(entry.url));
  add("username", std::move(entry.username));
  return json::Value(std::move(members));
}

// An entry object's text less its five texts and its number: the braces, the member names, their
// colons and commas. Taken from the object itself, so that the count follows the builder.
std::size_t entry_object_frame() {
  static const std::size_t frame = json::compact_json_size(entry_object(VaultEntry{})) -
                                   5 * json::compact_json_string_size("") -
                                   json::compact_json_size(json::Value(std::uint64_t{0}));
  return frame;
}

// The success reply's text with an empty entry array, "[]" included.
std::size_t empty_reply_size() {
  static const std::size_t size =
      json::compact_json_size(protocol::ok_reply(build_entries_data(VaultPayload{})));
  return size;
}

}  // namespace

json::Value build_entries_data(VaultPayload&& payload) {
  // Taken over here, so the records are released as soon as the array is complete; their texts
  // have moved into the tree, and what a move leaves of a short one goes with the records' wiped
  // memory.
  auto records = std::move(payload.entries);
  json::Value::array_t entries;
  entries.reserve(records.size());
  for (VaultEntry& record : records) entries.push_back(entry_object(std::move(record)));
  json::Value data = json::Value::object();
  data["entries"] = json::Value(std::move(entries));
  return data;
}

std::size_t entry_object_size(const EntryView& entry) {
  std::size_t size = entry_object_frame();
  for (std::string_view text : {entry.id, entry.title, entry.username, entry.password, entry.url}) {
    size += json::compact_json_string_size(text);
  }
  return size + json::compact_json_size(json::Value(entry.last_modified));
}

std::size_t success_reply_size(const PayloadIndex& index) {
  std::size_t size = empty_reply_size();
  for (const PayloadIndex::Slot& slot : index.slots) size += slot.reply_size;
  // One comma between two objects.
  if (!index.slots.empty()) size += index.slots.size() - 1;
  return size;
}

}  // namespace quarn::vault
