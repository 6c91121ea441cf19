// Payload decoding: the entry table, checked and merged by key in place, then copied out; the
// decoder's own error texts.
#include "vault/payload.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/utf8.h"
#include "vault/byte_cursor.h"
#include "vault/entries.h"

namespace quarn::vault {
namespace {

constexpr std::string_view kEndOfData = "io error: unexpected end of file";
constexpr std::string_view kShortText = "io error: ";
constexpr std::string_view kBadUtf8 = "string is not valid utf8: ";

std::string utf8_message(const Utf8Error& error) {
  std::string message(kBadUtf8);
  if (error.error_len == 0) {
    message += "incomplete utf-8 byte sequence from index ";
  } else {
    message += "invalid utf-8 sequence of ";
    message += std::to_string(error.error_len);
    message += " bytes from index ";
  }
  message += std::to_string(error.valid_up_to);
  return message;
}

// A length-prefixed UTF-8 text, still in the plaintext; it is checked only once its bytes are
// known to be present.
Result<std::string_view, std::string> read_text(ByteCursor& cursor) {
  auto length = cursor.read_u64();
  if (!length) return fail(std::string(kEndOfData));
  auto bytes = cursor.read_bytes(length.value());
  if (!bytes) return fail(std::string(kShortText));
  const std::string_view text = text_of(bytes.value());
  if (auto error = find_utf8_error(text)) return fail(utf8_message(*error));
  return text;
}

// Reads the fields of an entry, in table order; the first failure wins.
Result<EntryView, std::string> read_entry(ByteCursor& cursor) {
  EntryView entry;
  for (std::string_view* text :
       {&entry.id, &entry.title, &entry.username, &entry.password, &entry.url}) {
    auto read = read_text(cursor);
    if (!read) return fail(std::move(read.error()));
    *text = read.value();
  }
  auto last_modified = cursor.read_u64();
  if (!last_modified) return fail(std::string(kEndOfData));
  entry.last_modified = last_modified.value();
  return entry;
}

// The entry at `offset` once more, without the checks that index_vault_payload made already.
EntryView entry_at(ByteView plaintext, std::size_t offset) {
  ByteCursor cursor(plaintext.subspan(offset));
  EntryView entry;
  for (std::string_view* text :
       {&entry.id, &entry.title, &entry.username, &entry.password, &entry.url}) {
    *text = text_of(cursor.read_bytes(cursor.read_u64().value()).value());
  }
  entry.last_modified = cursor.read_u64().value();
  return entry;
}

}  // namespace

Result<PayloadIndex, std::string> index_vault_payload(ByteView plaintext) {
  ByteCursor cursor(plaintext);
  PayloadIndex index;
  auto header_word = cursor.read_u32();
  if (!header_word) return fail(std::string(kEndOfData));
  index.header_word = header_word.value();
  auto count = cursor.read_u64();
  if (!count) return fail(std::string(kEndOfData));

  const auto reserved =
      static_cast<std::size_t>(std::min<std::uint64_t>(count.value(), kMaxReservedEntries));
  index.slots.reserve(reserved);
  // Key text -> its slot, so a repeated key replaces the entry where it stands. The keys are only
  // compared, never kept, so they stay views into the plaintext.
  std::unordered_map<std::string_view, std::size_t> slot_of_key;
  slot_of_key.reserve(reserved);

  for (std::uint64_t pair = 0; pair < count.value(); ++pair) {
    auto key = read_text(cursor);
    if (!key) return fail(std::move(key.error()));
    const std::size_t offset = plaintext.size() - cursor.remaining();
    auto entry = read_entry(cursor);
    if (!entry) return fail(std::move(entry.error()));
    const PayloadIndex::Slot slot{offset, entry_object_size(entry.value())};

    auto [found, added] = slot_of_key.try_emplace(key.value(), index.slots.size());
    if (added) {
      index.slots.push_back(slot);
    } else {
      index.slots[found->second] = slot;
    }
  }
  return index;
}

VaultPayload copy_indexed_entries(ByteView plaintext, const PayloadIndex& index) {
  VaultPayload payload;
  payload.header_word = index.header_word;
  payload.entries.reserve(index.slots.size());
  for (const PayloadIndex::Slot& slot : index.slots) {
    const EntryView view = entry_at(plaintext, slot.offset);
    VaultEntry& entry = payload.entries.emplace_back();
    entry.id.assign(view.id);
    entry.title.assign(view.title);
    entry.username.assign(view.username);
    entry.password.assign(view.password);
    entry.url.assign(view.url);
    entry.last_modified = view.last_modified;
  }
  return payload;
}

Result<VaultPayload, std::string> decode_vault_payload(ByteView plaintext) {
  auto index = index_vault_payload(plaintext);
  if (!index) return fail(std::move(index.error()));
  return copy_indexed_entries(plaintext, index.value());
}

}  // namespace quarn::vault
