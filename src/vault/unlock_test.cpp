// The unlock command over a scripted system: what it asks of the system, and every failure that
// comes from the file rather than from the vault's contents.
#include "vault/unlock.h"

#include <gtest/gtest.h>

#include <string>

#include "json/serialize.h"
#include "protocol/reply.h"
#include "testing/scripted_system.h"
#include "vault/entries.h"
#include "vault/payload.h"
#include "vault_writer/entries_json.h"
#include "vault_writer/payload.h"
#include "vault_writer/vault_writer.h"

namespace quarn::vault {
namespace {

using test::ScriptedSystem;

constexpr std::size_t kDerivationMemory = std::size_t{64} << 20;
constexpr std::size_t kMaxVaultFileSize = std::size_t{64} << 20;

std::string unlock(ScriptedSystem& system, const std::string& path,
                   const std::string& password = "pw") {
  return std::string(json::to_compact_json(handle_unlock(system, path, SecretString(password))));
}

TEST(HandleUnlock, FailuresOfTheFileBecomeTheirReplies) {
  struct Case {
    const char* what;
    OsError read_error;
    std::string reply;
  };
  const Case cases[] = {
      {"permission", OsError{13},
       R"j({"error":"Erreur de lecture : scripted error 13 (os error 13)","ok":false})j"},
      {"a folder", OsError{21},
       R"j({"error":"Erreur de lecture : scripted error 21 (os error 21)","ok":false})j"},
      {"no memory for the bytes", OsError::no_memory(),
       R"({"error":"Erreur de lecture : out of memory","ok":false})"},
      {"a pipe or a device", OsError::not_a_file(),
       R"({"error":"Erreur de lecture : le chemin ne désigne pas un fichier ordinaire.","ok":false})"},
      {"over the cap", OsError::too_large(),
       R"({"error":"Erreur de lecture : fichier trop volumineux (limite 67108864 octets).","ok":false})"},
  };
  for (const auto& c : cases) {
    ScriptedSystem system;
    system.add_unreadable("/v/a.qv", c.read_error, 4096);
    EXPECT_EQ(unlock(system, "/v/a.qv"), c.reply) << c.what;
  }
}

TEST(HandleUnlock, NothingIsReadWhenThePathDoesNotExist) {
  ScriptedSystem system;
  EXPECT_EQ(unlock(system, "/v/missing.qv"), R"({"error":"NOT_FOUND","ok":false})");
  EXPECT_EQ(system.queried_paths, std::vector<std::string>{"/v/missing.qv"});
  EXPECT_TRUE(system.reads.empty());
  EXPECT_TRUE(system.heap_requests.empty());
  EXPECT_TRUE(system.areas_acquired.empty());
}

TEST(HandleUnlock, OneQueryGivesTheSizeForTheHeapAndTheReadIsCapped) {
  const std::vector<vault_writer::Entry> entries = {{"k", "id", "t", "u", "p", "w", 9}};
  const Bytes file = vault_writer::serialize_v1(
      vault_writer::seal_v1("pw", vault_writer::encode_payload(entries)).fields);
  ScriptedSystem system;
  system.add_file("/v/a.qv", text_of(file));
  EXPECT_EQ(unlock(system, "/v/a.qv"),
            R"({"data":{"entries":[{"id":"id","last_modified":9,"password":"p","title":"t",)"
            R"("url":"w","username":"u"}]},"ok":true})");
  EXPECT_EQ(system.queried_paths.size(), 1u);
  ASSERT_EQ(system.reads.size(), 1u);
  EXPECT_EQ(system.reads[0].max_size, kMaxVaultFileSize);
  EXPECT_EQ(system.heap_requests, std::vector<std::size_t>{8 * file.size()});
  // The derivation's working area comes from the system once and goes back before the reply.
  EXPECT_EQ(system.areas_acquired, std::vector<std::size_t>{kDerivationMemory});
  EXPECT_EQ(system.areas_released, std::vector<std::size_t>{kDerivationMemory});
}

TEST(HandleUnlock, AWrongPasswordStillGivesTheWorkingAreaBack) {
  const std::vector<vault_writer::Entry> entries = {{"k", "id", "t", "u", "p", "w", 9}};
  const Bytes file = vault_writer::serialize_v2(
      vault_writer::seal_v2("pw", vault_writer::encode_payload(entries)).fields);
  ScriptedSystem system;
  system.add_file("/v/b.qv", text_of(file));
  EXPECT_EQ(unlock(system, "/v/b.qv", "not pw"),
            R"({"error":"Mot de passe incorrect.","ok":false})");
  EXPECT_EQ(system.areas_acquired, std::vector<std::size_t>{kDerivationMemory});
  EXPECT_EQ(system.areas_released, std::vector<std::size_t>{kDerivationMemory});
}

TEST(HandleUnlock, AHugeFileReadiesTheHeapForTheCapOnly) {
  ScriptedSystem system;
  system.add_unreadable("/v/huge.qv", OsError::too_large(), std::uint64_t{20} << 30);
  (void)unlock(system, "/v/huge.qv");
  EXPECT_EQ(system.heap_requests, std::vector<std::size_t>{8 * kMaxVaultFileSize});
}

// Replies weighed before they are built: the browsers' limit refuses what is over it with its
// exact length, and every other reply, the decoder's errors among them, is the one it was. (The
// limit's exact edge is the black-box tests': 1048576 bytes go out, 1048577 do not.)
TEST(HandleUnlock, RepliesOverTheBrowsersLimitAreRefusedBeforeTheyAreBuilt) {
  using vault_writer::Entry;
  const vault_writer::V1Vault sealed =
      vault_writer::seal_v1("pw", vault_writer::encode_payload({}));
  const auto vault_of = [&sealed](const Bytes& payload) {
    vault_writer::V1Fields fields = sealed.fields;
    fields.payload_nonce = vault_writer::random_nonce();
    fields.payload_ciphertext =
        vault_writer::seal(sealed.password_key, fields.payload_nonce, payload);
    return vault_writer::serialize_v1(fields);
  };
  // The reply of the whole table, written out: what the host sent before it weighed replies.
  const auto full_reply = [](const Bytes& payload) {
    return std::string(json::to_compact_json(
        protocol::ok_reply(build_entries_data(std::move(decode_vault_payload(payload)).value()))));
  };
  const std::string big(600000, '"');  // escaped, twice its length in the reply

  const Bytes bad_after_the_limit = vault_writer::encode_payload(
      std::vector<Entry>{{"a", "", "", "", big, "", 1}, {"b", "", "", "", "", "\xC3", 1}});
  // An empty reply stands for the whole table's, which fits; kTooLarge for the error with the
  // length of the whole table's.
  const std::string kTooLarge = "too large";
  const struct {
    const char* what;
    Bytes payload;
    std::string reply;
  } cases[] = {
      {"over it on the way, under it once keys come back",
       vault_writer::encode_payload(std::vector<Entry>{{"a", "", "", "", big, "", 1},
                                                       {"b", "", "", "", big, "", 2},
                                                       {"a", "1", "", "", "", "", 3},
                                                       {"b", "2", "", "", "", "", 4}}),
       ""},
      {"many entries", vault_writer::encode_payload(vault_writer::synthetic_entries(20000)),
       kTooLarge},
      {"keys that come back, still over it",
       vault_writer::encode_payload(std::vector<Entry>{{"a", "", "", "", big, "", 1},
                                                       {"b", "", "", "", big, "", 2},
                                                       {"a", "", "", "", "\x01", "", 3}}),
       kTooLarge},
      {"a bad text after the limit is passed", bad_after_the_limit,
       R"({"error":"string is not valid utf8: incomplete utf-8 byte sequence from index 0",)"
       R"("ok":false})"},
  };
  for (const auto& c : cases) {
    ScriptedSystem system;
    system.add_file("/v/large.qv", text_of(vault_of(c.payload)));
    const std::string reply = unlock(system, "/v/large.qv");
    if (c.reply.empty()) {
      const std::string expected = full_reply(c.payload);
      ASSERT_LE(expected.size(), protocol::MAX_REPLY_LEN) << c.what;
      EXPECT_TRUE(reply == expected) << c.what << ": " << reply.substr(0, 200);
    } else if (c.reply == kTooLarge) {
      const std::size_t size = full_reply(c.payload).size();
      ASSERT_GT(size, protocol::MAX_REPLY_LEN) << c.what;
      EXPECT_EQ(reply, std::string(json::to_compact_json(protocol::reply_too_large(size))))
          << c.what;
    } else {
      EXPECT_EQ(reply, c.reply) << c.what;
    }
  }
}

TEST(HandleUnlock, AFileTooShortForItsContainerIsInvalid) {
  ScriptedSystem system;
  system.add_file("/v/short.qv", "QU\x02");
  EXPECT_EQ(unlock(system, "/v/short.qv"),
            R"({"error":"Coffre invalide ou corrompu.","ok":false})");
}

}  // namespace
}  // namespace quarn::vault
