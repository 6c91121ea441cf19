// The dispatcher over a scripted system: each command is confined to what it needs before it
// reads anything untrusted.
#include "host/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/serialize.h"
#include "testing/scripted_system.h"

namespace quarn::host {
namespace {

using Steps = std::vector<std::string>;

TEST(Dispatch, CommandsThatReachNoNetworkGoOfflineBeforeReadingAnything) {
  struct Case {
    const char* what;
    protocol::Request request;
    Steps steps;
  };
  const Case cases[] = {
      {"ping", protocol::Ping{}, {"confine_offline"}},
      {"get_last_vault_path", protocol::GetLastVaultPath{}, {"confine_offline", "read_file"}},
      {"unlock", protocol::Unlock{"/v.qv", "pw"}, {"confine_offline", "query_path"}},
      // The live session narrows itself as it learns the port: it cannot go offline.
      {"try_live_session", protocol::TryLiveSession{}, {"read_file"}},
  };
  for (const Case& c : cases) {
    test::ScriptedSystem system;
    (void)handle_request(c.request, system);
    EXPECT_EQ(system.steps, c.steps) << c.what;
  }
}

TEST(Dispatch, AnInvalidRequestGoesOfflineToo) {
  test::ScriptedSystem system;
  EXPECT_EQ(json::to_compact_json(handle_invalid_request("unknown field `x`", system)),
            "{\"error\":\"Requête invalide : unknown field `x`\",\"ok\":false}");
  EXPECT_EQ(system.steps, Steps{"confine_offline"});
}

}  // namespace
}  // namespace quarn::host
