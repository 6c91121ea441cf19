// What the confinement costs a command: each stage set up by the host's own functions in a fresh
// process, timed in the processor time of that process (which the load of the rest of the
// machine does not stretch) and in wall time, median of ROUNDS processes.
//   confinement_cost [ROUNDS]   prints {"start": {"cpu_us": …, "wall_us": …}, "offline": …,
//                               "live_port": …, "connected": …, "rounds": N} in microseconds
// A stage cannot be undone, so every round is a child process of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/confinement.h"
#include "testing/os/processes.h"

namespace {

struct Cost {
  double cpu_us = 0;
  double wall_us = 0;
};

double cpu_now_us() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

Cost timed(const std::function<void()>& stage) {
  const double cpu = cpu_now_us();
  const auto wall = std::chrono::steady_clock::now();
  stage();
  return {
      cpu_now_us() - cpu,
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wall).count()};
}

// The stages a command goes through, in order, each timed.
struct Round {
  Cost start, offline, live_port, connected;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  std::vector<Round> results;
  for (int i = 0; i < rounds; ++i) {
    // One child goes offline as ping does, the other the live session's way.
    Round round;
    for (const bool live : {false, true}) {
      const auto child = quarn::test::run_in_child([live] {
        Round r;
        r.start = timed(quarn::platform::confine_process);
        if (live) {
          r.live_port = timed([] { quarn::platform::limit_connections_to(1); });
          r.connected = timed(quarn::platform::confine_to_open_connection);
        } else {
          r.offline = timed(quarn::platform::confine_offline);
        }
        return std::string(reinterpret_cast<const char*>(&r), sizeof r);
      });
      if (!child || child->size() != sizeof(Round)) {
        std::fprintf(stderr, "confinement_cost: a round failed\n");
        return 1;
      }
      Round r;
      std::copy(child->begin(), child->end(), reinterpret_cast<char*>(&r));
      if (live) {
        round.live_port = r.live_port;
        round.connected = r.connected;
      } else {
        round.start = r.start;
        round.offline = r.offline;
      }
    }
    results.push_back(round);
  }
  const auto print = [&](const char* name, Cost Round::*stage, bool last) {
    std::vector<double> cpu, wall;
    for (const Round& r : results) {
      cpu.push_back((r.*stage).cpu_us);
      wall.push_back((r.*stage).wall_us);
    }
    std::printf("\"%s\": {\"cpu_us\": %.1f, \"wall_us\": %.1f}%s", name, median(cpu), median(wall),
                last ? "" : ", ");
  };
  std::printf("{");
  print("start", &Round::start, false);
  print("offline", &Round::offline, false);
  print("live_port", &Round::live_port, false);
  print("connected", &Round::connected, false);
  std::printf("\"rounds\": %d}\n", rounds);
  return 0;
}
