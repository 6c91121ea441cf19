// The dispatcher, and the ping command it answers itself.
#include "host/dispatch.h"

#include <utility>

#include "desktop/commands.h"
#include "protocol/reply.h"
#include "protocol/version.h"
#include "vault/unlock.h"

namespace quarn::host {
namespace {

inline constexpr const char* kInvalidRequest = "Requête invalide : ";

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

json::Value handle_ping() {
  return protocol::ok_reply({{"installed", true}, {"version", protocol::kHostVersion}});
}

}  // namespace

json::Value handle_request(protocol::Request request, System& system) {
  // Every command but the live session reaches no network: it says so before it reads anything.
  // The live session narrows itself as it learns the port and checks the peer.
  return std::visit(
      Overloaded{
          [&](protocol::Ping) {
            system.confine_offline();
            return handle_ping();
          },
          [&](protocol::GetLastVaultPath) {
            system.confine_offline();
            return desktop::handle_get_last_vault_path(system);
          },
          [&](protocol::Unlock& unlock) {
            system.confine_offline();
            return vault::handle_unlock(system, std::move(unlock.path), std::move(unlock.password));
          },
          [&](protocol::TryLiveSession) { return desktop::handle_try_live_session(system); },
      },
      request);
}

json::Value handle_invalid_request(std::string decoding_error, System& system) {
  system.confine_offline();
  return protocol::error_reply(kInvalidRequest + std::move(decoding_error));
}

}  // namespace quarn::host
