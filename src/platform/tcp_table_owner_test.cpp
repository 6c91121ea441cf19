// Tests of the owner of a loopback peer decided from a scripted table of TCP connections: which
// row counts, whose it is, and what is refused.
#include "platform/tcp_table_owner.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quarn::platform {
namespace {

using State = TcpTableRow::State;

constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1, in network order
const Endpoint kUs{kLoopback, 0x3930};           // our own end
const Endpoint kPeer{kLoopback, 0xA21F};         // the far end we connected to
const ConnectionEnds kEnds{kUs, kPeer};

constexpr std::uint32_t kOurApp = 4242;
constexpr std::uint32_t kTheirApp = 5151;
constexpr std::uint32_t kGone = 6060;  // a process that cannot be opened any more
constexpr std::uint32_t kHost = 7070;  // this process

// The peer's row, as the system lists the far end of our connection.
TcpTableRow peer_row(std::uint32_t process, State state = State::kEstablished) {
  return {kPeer, kUs, state, process};
}

TEST(TcpTableOwner, TakesTheOwnerOfThePeersLiveRowOnly) {
  struct Case {
    std::string what;
    std::vector<TcpTableRow> rows;
    bool ours;
  };
  const Case cases[] = {
      {"an empty table", {}, false},
      {"the peer's row, established, our user's", {peer_row(kOurApp)}, true},
      {"the peer's row, being established", {peer_row(kOurApp, State::kSynReceived)}, true},
      {"the peer's row, another user's", {peer_row(kTheirApp)}, false},
      {"the peer's row, a user that cannot be told", {peer_row(kGone)}, false},
      {"the peer's row, no process named (as under Wine)", {peer_row(0)}, false},
      {"the peer's row, let go by its process", {peer_row(kOurApp, State::kOther)}, false},
      // Our own end's row is ours by definition: it says nothing of the peer.
      {"only our own end's row", {{kUs, kPeer, State::kEstablished, kHost}}, false},
      {"our own end's row beside another user's peer",
       {{kUs, kPeer, State::kEstablished, kHost}, peer_row(kTheirApp)},
       false},
      {"the peer's port on another address",
       {{{0x0200007F, kPeer.port}, kUs, State::kEstablished, kOurApp}},
       false},
      {"the peer's end, towards another port of ours",
       {{kPeer, {kLoopback, 0x3A30}, State::kEstablished, kOurApp}},
       false},
      {"an old connection of the same ends, closed, before the live one",
       {peer_row(0, State::kOther), peer_row(kOurApp)},
       true},
      {"an old connection of ours, closed, before another user's live one",
       {peer_row(kOurApp, State::kOther), peer_row(kTheirApp)},
       false},
      {"two live rows naming different processes", {peer_row(kOurApp), peer_row(kTheirApp)}, false},
      {"two live rows naming the same process", {peer_row(kOurApp), peer_row(kOurApp)}, true},
  };
  const std::map<std::uint32_t, ProcessUser> users = {
      {kOurApp, ProcessUser::kOurs}, {kTheirApp, ProcessUser::kOther}, {kHost, ProcessUser::kOurs}};
  for (const Case& c : cases) {
    std::vector<std::uint32_t> asked;
    const auto user_of = [&](std::uint32_t process) {
      asked.push_back(process);
      const auto found = users.find(process);
      return found == users.end() ? ProcessUser::kUnknown : found->second;
    };
    EXPECT_EQ(table_peer_runs_as_our_user(c.rows, kEnds, user_of), c.ours) << c.what;
    // No process is looked up but the one owner, and none for a row that names no process.
    EXPECT_LE(asked.size(), 1u) << c.what;
    for (const std::uint32_t process : asked) EXPECT_NE(process, 0u) << c.what;
  }
}

}  // namespace
}  // namespace quarn::platform
