// The entry routine.
#include "host/run_host.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include "base/register_wipe.h"
#include "base/secret_bytes.h"
#include "base/stack_wipe.h"
#include "host/dispatch.h"
#include "host/framing.h"
#include "platform/confinement.h"
#include "platform/process.h"
#include "platform/real_system.h"
#include "platform/stdio.h"
#include "protocol/request.h"

namespace quarn::host {
namespace {

// How far below run_host's frame serving a message writes to the stack, with room to spare. The
// deepest runs measured (the residue probe's --stack-reach) went 25 KiB down in an optimised build
// (an unlock of a version-2 vault, in ML-KEM's decapsulation; 26 KiB in the Windows build) and
// 83 KiB in the sanitizer build (the serialiser's recursion over a live-session answer nested 127
// deep).
constexpr std::size_t kServingStackDepth = std::size_t{128} << 10;

// How the process ends when it cannot go on (no memory for the reply, say): at once and without
// a word, since standard error is not the host's to write and standard output carries replies
// only. Nothing is unwound, nothing is flushed.
[[noreturn]] void end_silently() { std::_Exit(EXIT_FAILURE); }

// Kept out of line: its frame, and whatever the exchange leaves in it, must lie below run_host's,
// in the stack that run_host wipes once it returns.
[[gnu::noinline]] void serve_one_message() {
  auto body = read_native_message(platform::read_stdin_exact);
  if (!body) return;

  platform::RealSystem system;
  json::Value reply;
  {
    auto request = protocol::parse_request(body.value());
    // The body may hold a master password; it is released, overwritten, once decoded.
    body = SecretBytes();
    reply = request ? handle_request(std::move(request.value()), system)
                    : handle_invalid_request(std::move(request.error()), system);
  }
  // A failed write ends the exchange just as a successful one does.
  (void)write_native_message(reply, platform::write_stdout_all);
}  // The reply, the entries of an unlocked vault among it, is overwritten as it goes.

}  // namespace

void run_host() {
  std::set_terminate(end_silently);
  platform::harden_process();
  platform::ignore_broken_pipe();
  platform::confine_process();
  try {
    serve_one_message();
  } catch (...) {
    end_silently();
  }
  // The frames of the exchange are gone, but not what they held: short secret texts, the receive
  // buffer of the live session, the parser's state. Then the last bytes the exchange's copies and
  // searches went over, still in the vector registers, before anything after this (the first
  // call of a lazily bound library function, say) saves them on the stack.
  wipe_stack<kServingStackDepth>();
  wipe_vector_registers();
}

}  // namespace quarn::host
