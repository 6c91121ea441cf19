// What the host leaves of its secrets in its own memory once it has served a message: the real
// entry routine runs in secret-residue-probe, which then searches its writable memory (freed heap
// blocks and the stack below the live frames included) for the passwords and the token.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_desktop/fake_desktop.h"
#include "testing/host_process.h"
#include "testing/masked_secret.h"
#include "testing/os/system_facts.h"
#include "testing/temp_folder.h"
#include "vault_writer/payload.h"
#include "vault_writer/vault_writer.h"

namespace quarn::test {
namespace {

using vault_writer::Entry;

// Short texts live inside the string objects that hold them (15 bytes and less with the
// libraries used here), long ones in blocks of their own: each run has one of each. Secrets
// share no 8 bytes with anything else a run holds (the probe counts any 8 of them as a copy).
const std::string kShortEntryPassword = "Zq7!xP2w-kR";
const std::string kLongEntryPassword = "Tv4#ardoQ-9pLzu-Wm3e$Xk8-bN5y";

struct Secret {
  const char* name;
  std::string text;
};

struct ProbeRun {
  std::string reply;
  int exit_status = -1;
  std::string report;  // what the probe found, and where
};

ProbeRun run_probe(const std::string& request, const std::vector<Secret>& secrets,
                   HostOptions options = {}) {
  for (const Secret& s : secrets) {
    options.args.push_back(std::string(s.name) + "=" + masked_hex(s.text));
  }
  options.timeout_ms = 60000;
  const HostRun run = run_program(QUARN_RESIDUE_PROBE, frame(request), options);
  EXPECT_FALSE(run.timed_out);
  // The reply's frame, then the probe's report.
  std::size_t reply_size = 0;
  for (std::size_t i = 0; i < 4 && i < run.stdout_bytes.size(); ++i) {
    reply_size |= std::size_t{static_cast<unsigned char>(run.stdout_bytes[i])} << (8 * i);
  }
  const std::size_t framed = std::min(run.stdout_bytes.size(), 4 + reply_size);
  return {unframe(run.stdout_bytes.substr(0, framed)), run.exit_status,
          run.stderr_bytes + run.stdout_bytes.substr(framed)};
}

std::string entries_reply(const std::vector<Entry>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const Entry& e : entries) {
    list.push_back({{"id", e.id},
                    {"last_modified", e.last_modified},
                    {"password", e.password},
                    {"title", e.title},
                    {"url", e.url},
                    {"username", e.username}});
  }
  return nlohmann::json{{"data", {{"entries", list}}}, {"ok", true}}.dump();
}

// The short password comes last: the last entry decoded is the one whose texts a reused local
// would still hold.
const std::vector<Entry> kEntries = {
    {"k2", "e2", "Banque", "alice.martin", kLongEntryPassword, "https://banque.example", 2},
    {"k1", "e1", "Messagerie", "alice@example.org", kShortEntryPassword, "https://mail.example", 1},
};

TEST(SecretResidue, UnlockLeavesNoPasswordBehind) {
  struct Case {
    const char* what;
    int version;
    std::string master;  // the vault's password
    std::string sent;    // the request's password
  };
  const std::string short_master = "b4nQ!m@st3rZ";
  const std::string long_master = "Hq2@vL9#Rt6-Wz3%Nc8^Pd5&Jm1*Gx";
  const Case cases[] = {
      {"version 1, short master password", 1, short_master, short_master},
      {"version 2, long master password", 2, long_master, long_master},
      {"version 2, a wrong password", 2, long_master, "Wr0ng-Pa55#phr4se-XyZ"},
  };
  const TempFolder dir("quarn-residue");
  const Bytes payload = vault_writer::encode_payload(kEntries);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write(
        std::to_string(c.version) + ".qv",
        c.version == 1
            ? vault_writer::serialize_v1(vault_writer::seal_v1(c.master, payload).fields)
            : vault_writer::serialize_v2(vault_writer::seal_v2(c.master, payload).fields));
    const bool right = c.master == c.sent;
    std::vector<Secret> secrets = {{"request-password", c.sent}};
    if (right) {
      secrets.push_back({"short-entry-password", kShortEntryPassword});
      secrets.push_back({"long-entry-password", kLongEntryPassword});
    }
    const std::string request =
        nlohmann::json{{"cmd", "unlock"}, {"path", path}, {"password", c.sent}}.dump();
    const ProbeRun run = run_probe(request, secrets);
    EXPECT_EQ(run.reply, right ? entries_reply(kEntries)
                               : R"({"error":"Mot de passe incorrect.","ok":false})");
    EXPECT_EQ(run.exit_status, 0) << run.report;
  }
}

TEST(SecretResidue, LiveSessionLeavesNoTokenOrAnswerBehind) {
  if (!test::loopback_peer_owners_are_known()) {
    GTEST_SKIP() << "this system does not name who owns a loopback peer, so the host sends no "
                    "token and gets no answer";
  }
  if (test::profile_variable().empty()) {
    GTEST_SKIP() << "the host's state folder cannot be given to it through its environment";
  }
  // The answer's text is longer than the reply's and orders its keys otherwise, so that the
  // reply is not written into the very block the answer line was freed from.
  std::string answer = R"({"ok": true, "data": {"entries": [)";
  for (const Entry& e : kEntries) {
    if (answer.back() == '}') answer += ", ";
    answer += R"({"username": ")" + e.username + R"(", "url": ")" + e.url + R"(", "title": ")" +
              e.title + R"(", "password": ")" + e.password + R"(", "last_modified": )" +
              std::to_string(e.last_modified) + R"(, "id": ")" + e.id + R"("})";
  }
  answer += "]}}";
  const std::string tokens[] = {"t0k-Sh0rt-9x", "f3a91c7e-5b2d-4a6f-8e0c-1b3d5f7a9c2e"};
  for (const std::string& token : tokens) {
    SCOPED_TRACE(token);
    const TempFolder home("quarn-residue-home");
    auto listener = fake_desktop::Listener::open();
    ASSERT_TRUE(listener);
    ASSERT_TRUE(fake_desktop::write_session_file(home.file(".quarn"), listener->port(), token));
    fake_desktop::Exchange exchange;
    std::thread desktop([&] {
      exchange = listener->serve_one(fake_desktop::Behaviour::kAnswer,
                                     [&](std::string_view) { return answer; });
    });
    HostOptions options;
    options.env_set[test::profile_variable()] = home.path().string();
    const ProbeRun run = run_probe(R"({"cmd":"try_live_session"})",
                                   {{"token", token},
                                    {"short-entry-password", kShortEntryPassword},
                                    {"long-entry-password", kLongEntryPassword}},
                                   options);
    desktop.join();  // served, or given up after the accept's own time limit
    EXPECT_EQ(exchange.received, R"({"cmd":"get_entries","token":")" + token + "\"}\n");
    EXPECT_EQ(run.reply, entries_reply(kEntries));
    EXPECT_EQ(run.exit_status, 0) << run.report;
  }
}

}  // namespace
}  // namespace quarn::test
