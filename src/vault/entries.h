// build_entries_data: the reply data of a successful unlock, {"entries": [...]}, and what its
// text will weigh, known before any of it is built.
#pragma once

#include <cstddef>

#include "json/value.h"
#include "vault/payload.h"

namespace quarn::vault {

// {"entries": [{"id", "last_modified", "password", "title", "url", "username"}, ...]}, one object
// per entry in the payload's order. Consumes the payload: its texts are moved into the tree.
json::Value build_entries_data(VaultPayload&& payload);

// The length in bytes of the compact JSON of the entry's object in that array.
std::size_t entry_object_size(const EntryView& entry);

// The length in bytes of the compact JSON of the whole success reply,
// ok_reply(build_entries_data(payload)), for the payload that `index` stands for.
std::size_t success_reply_size(const PayloadIndex& index);

}  // namespace quarn::vault
