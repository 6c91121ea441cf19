// Tests of loopback connections against a listener in the test itself: the exchange, its
// failures, the limit on the whole exchange, and who may be on the other end.
#include "platform/loopback.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "testing/os/accounts.h"
#include "testing/os/processes.h"
#include "testing/os/system_facts.h"
#include "tool_os/listener.h"

namespace quarn::platform {
namespace {

using Clock = std::chrono::steady_clock;
using os::LoopbackListener;

// Short limits: these tests are about outcomes, not about the figures.
constexpr LoopbackLimits kLimits{200, 200, 200, 5000};

// The descriptors opened since `before`, where the system lists them.
std::optional<std::map<int, bool>> opened_since(const std::optional<std::map<int, bool>>& before) {
  auto now = test::open_descriptors();
  if (!before || !now) return std::nullopt;
  for (const auto& [fd, inherited] : *before) now->erase(fd);
  return now;
}

TEST(LoopbackConnection, ExchangesBytesUntilTheEndOfTheStream) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener.has_value());
  const auto before = test::open_descriptors();
  {
    auto connection = connect_loopback(listener->port(), kLimits);
    ASSERT_TRUE(connection.ok());
    // The one new descriptor is the socket, and child processes do not inherit it.
    if (const auto added = opened_since(before)) {
      ASSERT_EQ(added->size(), 1u);
      EXPECT_FALSE(added->begin()->second);
    }
    {
      auto peer = listener->accept(2000);
      ASSERT_TRUE(peer.has_value());
      EXPECT_TRUE(connection.value()->send_all("query\n"));
      std::string got;
      while (got.size() < 6 && peer->receive_some(got, 2000)) {
      }
      EXPECT_EQ(got, "query\n");
      peer->send_all("answer");
    }  // the peer closes its end
    std::array<char, 4> buffer{};
    std::string received;
    for (;;) {
      const Received r = connection.value()->receive(buffer);
      if (r.kind != Received::Kind::kData) {
        EXPECT_EQ(r.kind, Received::Kind::kEnd);
        break;
      }
      ASSERT_GE(r.size, 1u);
      ASSERT_LE(r.size, buffer.size());
      received.append(buffer.data(), r.size);
    }
    EXPECT_EQ(received, "answer");
  }
  if (const auto left = opened_since(before)) {
    EXPECT_TRUE(left->empty());
  }
}

TEST(LoopbackConnection, SilenceIsAReceiveFailure) {
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener.has_value());
  auto connection = connect_loopback(listener->port(), kLimits);
  ASSERT_TRUE(connection.ok());
  auto peer = listener->accept(2000);
  std::array<char, 8> buffer{};
  EXPECT_EQ(connection.value()->receive(buffer).kind, Received::Kind::kFailed);
}

TEST(LoopbackConnection, FailsOnAPortWithoutListenerAndOnAFullQueueWithoutLeavingASocket) {
  std::uint16_t stale = 0;
  {
    auto gone = LoopbackListener::open();
    ASSERT_TRUE(gone.has_value());
    stale = gone->port();
  }
  // A listener whose queue is full leaves further connection requests unanswered.
  auto full = LoopbackListener::open(0);
  ASSERT_TRUE(full.has_value());
  auto queued = connect_loopback(full->port(), kLimits);
  ASSERT_TRUE(queued.ok());

  const auto before = test::open_descriptors();
  auto refused = connect_loopback(stale, kLimits);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), LoopbackError::kConnect);

  auto zero = connect_loopback(0, kLimits);
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error(), LoopbackError::kConnect);

  auto unanswered = connect_loopback(full->port(), kLimits);
  ASSERT_FALSE(unanswered.ok());
  EXPECT_EQ(unanswered.error(), LoopbackError::kTimeout);
  if (const auto left = opened_since(before)) {
    EXPECT_TRUE(left->empty());
  }
}

long elapsed_ms(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(LoopbackExchange, NoCallRunsPastTheExchangesEnd) {
  // Each byte comes well within the 800 ms receive limit; the exchange has 1 s in all.
  constexpr LoopbackLimits kOneSecond{400, 500, 800, 1000};
  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener.has_value());
  const auto start = Clock::now();
  auto connection = connect_loopback(listener->port(), kOneSecond);
  ASSERT_TRUE(connection.ok());
  auto peer = listener->accept(2000);
  ASSERT_TRUE(peer.has_value());
  std::atomic<bool> stop = false;
  std::thread trickle([&] {
    for (int i = 0; i < 40 && !stop; ++i) {
      if (!peer->send_all("x")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::array<char, 16> buffer{};
  Received last{Received::Kind::kData};
  int bytes = 0;
  while (last.kind == Received::Kind::kData) {
    last = connection.value()->receive(buffer);
    if (last.kind == Received::Kind::kData) bytes += static_cast<int>(last.size);
  }
  const long elapsed = elapsed_ms(start);
  stop = true;
  trickle.join();
  EXPECT_EQ(last.kind, Received::Kind::kFailed);
  EXPECT_GE(bytes, 1);
  EXPECT_GE(elapsed, 900);
  EXPECT_LT(elapsed, 2500);
  // Nothing may be sent once the time is up either.
  EXPECT_FALSE(connection.value()->send_all("late"));
}

TEST(LoopbackExchange, ThePeerMustBelongToTheSameUser) {
  constexpr LoopbackLimits kPatient{400, 500, 800, 5000};
  auto own = LoopbackListener::open();
  ASSERT_TRUE(own.has_value());
  auto to_own = connect_loopback(own->port(), kPatient);
  ASSERT_TRUE(to_own.ok());
  if (!test::loopback_peer_owners_are_known()) {
    EXPECT_FALSE(to_own.value()->peer_is_same_user());
    GTEST_SKIP() << "this system does not name who owns a loopback peer";
  }
  EXPECT_TRUE(to_own.value()->peer_is_same_user());
  // Also before the listener has accepted, and after it has.
  auto accepted = own->accept(2000);
  ASSERT_TRUE(accepted.has_value());
  EXPECT_TRUE(to_own.value()->peer_is_same_user());

  const auto other = test::unknown_user_id();
  std::optional<LoopbackListener> foreign;
  const auto open_foreign = [&] {
    if (auto opened = LoopbackListener::open()) foreign.emplace(std::move(*opened));
  };
  if (!other || !test::as_owner(*other, open_foreign)) {
    GTEST_SKIP() << "needs root on Linux to listen as another user";
  }
  ASSERT_TRUE(foreign.has_value());
  auto to_foreign = connect_loopback(foreign->port(), kPatient);
  ASSERT_TRUE(to_foreign.ok());
  EXPECT_FALSE(to_foreign.value()->peer_is_same_user());
}

}  // namespace
}  // namespace quarn::platform
