// The owner of a loopback peer: the system's TCP table and its processes' users, read for the
// rule of tcp_table_owner.h.
#include "platform/socket.h"

// Windows Sockets' headers first: iphlpapi.h needs their types.
// clang-format off
#include "platform/windows/winsock.h"
#include <iphlpapi.h>
// clang-format on

#include <cstdint>
#include <vector>

#include "platform/tcp_table_owner.h"

namespace quarn::platform {
namespace {

using GetExtendedTcpTableFn = DWORD(WINAPI*)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS, ULONG);

// iphlpapi.dll is not one of the system's known DLLs: it is loaded from System32 alone, and only
// by a live session.
GetExtendedTcpTableFn tcp_table_function() {
  static const GetExtendedTcpTableFn function = [] {
    HMODULE module = LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return GetExtendedTcpTableFn{};
    return reinterpret_cast<GetExtendedTcpTableFn>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetExtendedTcpTable")));
  }();
  return function;
}

// The system's table of IPv4 TCP connections, each row with its owning process; empty when it
// cannot be had.
std::vector<TcpTableRow> tcp_table() {
  const GetExtendedTcpTableFn get_table = tcp_table_function();
  if (get_table == nullptr) return {};
  DWORD size = 0;
  std::vector<unsigned char> table;
  // The table may grow between the call that sizes it and the one that fills it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    table.resize(size);
    const DWORD status = get_table(table.empty() ? nullptr : table.data(), &size, FALSE, AF_INET,
                                   TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    if (status == ERROR_INSUFFICIENT_BUFFER) continue;
    if (status != NO_ERROR || table.size() < sizeof(MIB_TCPTABLE_OWNER_PID)) return {};
    const auto* listed = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
    std::vector<TcpTableRow> rows;
    rows.reserve(listed->dwNumEntries);
    for (DWORD i = 0; i < listed->dwNumEntries; ++i) {
      const MIB_TCPROW_OWNER_PID& row = listed->table[i];
      TcpTableRow::State state = TcpTableRow::State::kOther;
      if (row.dwState == MIB_TCP_STATE_ESTAB) state = TcpTableRow::State::kEstablished;
      if (row.dwState == MIB_TCP_STATE_SYN_RCVD) state = TcpTableRow::State::kSynReceived;
      // Ports are in network order in the low 16 bits.
      rows.push_back({{row.dwLocalAddr, static_cast<std::uint16_t>(row.dwLocalPort)},
                      {row.dwRemoteAddr, static_cast<std::uint16_t>(row.dwRemotePort)},
                      state,
                      row.dwOwningPid});
    }
    return rows;
  }
  return {};
}

// The TOKEN_USER of a process's token, as bytes; empty when it cannot be read.
std::vector<unsigned char> user_of(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
  CloseHandle(token);
  return user;
}

// The user of process `pid`, by its token's SID against this process's.
ProcessUser user_of_process(std::uint32_t pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return ProcessUser::kUnknown;
  const std::vector<unsigned char> theirs = user_of(process);
  CloseHandle(process);
  const std::vector<unsigned char> ours = user_of(GetCurrentProcess());
  if (theirs.empty() || ours.empty()) return ProcessUser::kUnknown;
  return EqualSid(reinterpret_cast<const TOKEN_USER*>(theirs.data())->User.Sid,
                  reinterpret_cast<const TOKEN_USER*>(ours.data())->User.Sid)
             ? ProcessUser::kOurs
             : ProcessUser::kOther;
}

}  // namespace

bool peer_runs_as_our_user(const ConnectionEnds& ends) {
  return table_peer_runs_as_our_user(tcp_table(), ends, user_of_process);
}

}  // namespace quarn::platform
