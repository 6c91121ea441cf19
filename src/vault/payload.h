// The decrypted vault payload: its entry table, decoded from the compact binary encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/result.h"
#include "base/secret_string.h"
#include "base/wiping_allocator.h"

namespace quarn::vault {

// Most entries reserved before the first pair is read; the table grows as pairs arrive. About a
// mebibyte of entries as a layout of 24 bytes a text counts them: a key and five texts, and an
// 8-byte time, 152 bytes an entry.
inline constexpr std::size_t kMaxReservedEntries = (std::size_t{1} << 20) / (6 * 24 + 8);
static_assert(kMaxReservedEntries == 6898);

// One entry of the vault; every text is valid UTF-8. The texts are the JSON value's own type, so
// that they move into the reply's tree without a copy.
struct VaultEntry {
  SecretString id;
  SecretString title;
  SecretString username;
  SecretString password;
  SecretString url;
  std::uint64_t last_modified = 0;

  bool operator==(const VaultEntry&) const = default;
};

// The decoded payload: one entry per distinct key of the table, in the order in which each key
// first appeared (a later pair with the same key replaced the earlier entry at its place). The
// keys themselves are not kept: they only serve to merge pairs.
struct VaultPayload {
  std::uint32_t header_word = 0;
  // In wiping memory too: short texts live inside the entries themselves.
  std::vector<VaultEntry, WipingAllocator<VaultEntry>> entries;

  bool operator==(const VaultPayload&) const = default;
};

// One entry as it stands in the plaintext, its texts borrowed from it.
struct EntryView {
  std::string_view id;
  std::string_view title;
  std::string_view username;
  std::string_view password;
  std::string_view url;
  std::uint64_t last_modified = 0;
};

// A payload checked from end to end and merged by key, with no text copied: what the decoded
// payload would hold, as places in the plaintext, and what its entries weigh in the reply.
struct PayloadIndex {
  struct Slot {
    std::size_t offset = 0;      // where the entry's fields (its id first) begin in the plaintext
    std::size_t reply_size = 0;  // the length of its object in the reply (entry_object_size)
  };
  std::uint32_t header_word = 0;
  // One slot per distinct key, in the order of VaultPayload::entries; each stands for at least
  // 56 bytes of plaintext, so the table grows only as pairs are actually read.
  std::vector<Slot> slots;
};

// Decodes header_word, the count N and N (key, entry) pairs; bytes after the N-th pair are
// ignored and the count is never judged by itself. Errors are the decoder's English texts:
// "io error: unexpected end of file" (input under 12 bytes, a cut length prefix or
// last_modified), "io error: " (a text longer than the bytes left), or
// "string is not valid utf8: " followed by the position and kind of the first bad sequence.
// Each entry is weighed as it is read, and no text is copied: the memory taken is that of the
// slots and of one hash table entry per distinct key, whatever the texts hold.
Result<PayloadIndex, std::string> index_vault_payload(ByteView plaintext);

// The entries of `index`, which index_vault_payload made from this same plaintext, copied out.
VaultPayload copy_indexed_entries(ByteView plaintext, const PayloadIndex& index);

// index_vault_payload, then copy_indexed_entries: the same errors.
Result<VaultPayload, std::string> decode_vault_payload(ByteView plaintext);

}  // namespace quarn::vault
