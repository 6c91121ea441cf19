// Reading Linux's socket tables, the same on every system so that it is tested everywhere.
#include "tool_os/listening_port.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace quarn::os {
namespace {

// Local addresses, as the tables write them, that take a connection to 127.0.0.1: the address
// itself and the wildcard, and IPv6's wildcard and mapped form of it.
constexpr std::string_view kLoopbackForms[] = {
    "0100007F", "00000000", "00000000000000000000000000000000", "0000000000000000FFFF00000100007F"};

constexpr std::string_view kListenState = "0A";

}  // namespace

std::vector<unsigned> listening_uids(std::string_view table, std::uint16_t port) {
  char wanted_port[8];
  std::snprintf(wanted_port, sizeof wanted_port, "%04X", static_cast<unsigned>(port));
  std::vector<unsigned> uids;
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line);  // the column names
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) {
      continue;
    }
    const auto colon = local.find(':');
    if (colon == std::string::npos || state != kListenState) continue;
    if (local.substr(colon + 1) != wanted_port) continue;
    bool loopback = false;
    for (const auto form : kLoopbackForms) loopback = loopback || local.substr(0, colon) == form;
    if (!loopback) continue;
    try {
      uids.push_back(static_cast<unsigned>(std::stoul(uid)));
    } catch (...) {
      continue;
    }
  }
  return uids;
}

}  // namespace quarn::os
