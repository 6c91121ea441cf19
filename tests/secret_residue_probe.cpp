// secret-residue-probe: runs the host's entry routine in this process, then searches the
// process's own writable memory for secrets that the run should have left nowhere.
//
//   secret-residue-probe [--stack-reach] NAME=MASKED_HEX...
//
// Standard input and output are the host's: one native message in, its reply out, exactly as
// quarn-host itself would serve them (confinement included). Each NAME is a secret to look for,
// given as testing/masked_secret.h masks it, so that the probe never holds it in the clear: the
// only copies are those the host made. Any run of 8 bytes of a secret counts as a copy. The probe
// also plants a control of its own in the heap and in a returned stack frame, and the search must
// find both, or it has proved nothing.
// --stack-reach paints the stack before the run and reports how far below the entry routine's
// caller the run wrote (the depth the host's stack went to, or that of whatever
// overwrote it on the way out, whichever is deeper).
//
// What the probe has to say after the run follows the reply on standard output: the confined
// host's standard error goes nowhere, and it may write to standard output alone.
// Exit status: 0 no secret found; 1 a secret found (each place in the report); 2 the search
// failed (the memory could not be read, or a control was missed); 3 a usage error.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "host/run_host.h"
#include "testing/masked_secret.h"
#include "testing/os/own_memory.h"
#include "tool_os/arguments.h"

namespace {

using quarn::Bytes;
using quarn::ByteView;
using quarn::test::kSecretMask;

constexpr int kClean = 0;
constexpr int kSecretFound = 1;
constexpr int kSearchFailed = 2;
constexpr int kUsage = 3;

// The control, stored masked so that its only plain copies are the two the probe plants.
constexpr std::string_view kControlText = "residue probe control: heap and old stack";
constexpr std::size_t kControlSize = kControlText.size();
constexpr std::array<std::uint8_t, kControlSize> masked_control() {
  std::array<std::uint8_t, kControlSize> masked{};
  for (std::size_t i = 0; i < kControlSize; ++i) {
    masked[i] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(kControlText[i]) ^ kSecretMask);
  }
  return masked;
}
constexpr std::array<std::uint8_t, kControlSize> kMaskedControl = masked_control();

// How far the stack is painted, and with what.
constexpr std::size_t kPaintedStack = std::size_t{512} << 10;
constexpr std::uint8_t kPaint = 0xC3;
// How deep below the control's planting function its frame lies, out of reach of the search's
// own calls.
constexpr std::size_t kDeadFrame = std::size_t{64} << 10;

// A run of this many bytes of a secret counts as a copy of it: a copy whose first bytes were
// overwritten (by the allocator's bookkeeping in a freed block, by the terminator that moving a
// short string leaves) still gives the rest away.
constexpr std::size_t kLeastRun = 8;

struct Needle {
  std::string name;
  quarn::test::MaskedSecret search;
};

struct Find {
  std::size_t needle;
  std::uintptr_t address;
  quarn::test::SecretRun run;
  char region[96];
};

// Fills kPaintedStack bytes below the caller with kPaint; returns where the paint begins.
[[gnu::noinline]] std::uintptr_t paint_stack() {
  volatile std::uint8_t area[kPaintedStack];
  for (std::size_t i = 0; i < kPaintedStack; ++i) area[i] = kPaint;
  return reinterpret_cast<std::uintptr_t>(&area[0]);
}

// Writes the control, unmasked, at the bottom of a frame that is gone once this returns; returns
// its address.
[[gnu::noinline]] std::uintptr_t plant_in_dead_frame() {
  volatile std::uint8_t frame[kDeadFrame];
  for (std::size_t i = 0; i < kControlSize; ++i) {
    frame[i] = static_cast<std::uint8_t>(kMaskedControl[i] ^ kSecretMask);
  }
  return reinterpret_cast<std::uintptr_t>(&frame[0]);
}

// What the search leaves out: AddressSanitizer's shadow, whose bytes say which memory may be
// touched and hold none of it (and whose 256 MiB below the program would take long to search).
std::vector<quarn::test::AddressRange> sanitizer_shadow() {
#if defined(__SANITIZE_ADDRESS__)
  std::size_t scale = 0;
  std::size_t offset = 0;
  __asan_get_shadow_mapping(&scale, &offset);
  // The shadow of the whole 47-bit user address space.
  return {{offset, offset + ((std::uintptr_t{1} << 47) >> scale)}};
#else
  return {};
#endif
}

int usage() {
  std::fputs("usage: secret-residue-probe [--stack-reach] NAME=MASKED_HEX...\n", stderr);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  bool stack_reach = false;
  std::vector<Needle> needles;
  for (const std::string& arg : quarn::os::program_arguments(argc, argv)) {
    if (arg == "--stack-reach") {
      stack_reach = true;
      continue;
    }
    const auto equals = arg.find('=');
    if (equals == std::string::npos) return usage();
    auto masked = quarn::test::masked_from_hex(std::string_view(arg).substr(equals + 1));
    if (!masked || masked->empty()) return usage();
    needles.push_back({arg.substr(0, equals), {std::move(*masked), kLeastRun}});
  }
  const std::size_t control = needles.size();
  needles.push_back(
      {"control", {Bytes(kMaskedControl.begin(), kMaskedControl.end()), kControlSize}});
  std::size_t longest = 0;
  for (const Needle& n : needles) longest = std::max(longest, n.search.size());

  // Everything the search needs is had now: once the run is over, the probe allocates nothing
  // that could land on, and so overwrite, what the run left in freed memory.
  std::vector<Find> finds;
  finds.reserve(4096);
  const std::vector<quarn::test::AddressRange> skip = sanitizer_shadow();
  auto memory = quarn::test::OwnMemory::open();
  if (!memory) {
    std::fputs("secret-residue-probe: cannot open this process's memory\n", stderr);
    return kSearchFailed;
  }

  // Unbuffered: a buffer for the report, had after the run, could land on freed memory the run
  // left and overwrite what the search must see.
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  const std::uint8_t caller_frame = 0;
  const auto top = reinterpret_cast<std::uintptr_t>(&caller_frame);
  const std::uintptr_t painted = stack_reach ? paint_stack() : 0;

  quarn::host::run_host();

  if (stack_reach) {
    const auto below = memory->read(painted, kPaintedStack);
    if (!below) {
      std::fputs("secret-residue-probe: cannot read the stack\n", stdout);
      return kSearchFailed;
    }
    std::size_t untouched = 0;
    while (untouched < below->size() && (*below)[untouched] == kPaint) ++untouched;
    std::fprintf(stdout, "stack reach: %s%zu bytes below the caller\n",
                 untouched == 0 ? "at least " : "",
                 static_cast<std::size_t>(top - painted - untouched));
  }

  // Kept until the end, past the search.
  const auto heap_control = std::make_unique<std::uint8_t[]>(kControlSize + 32);
  for (std::size_t i = 0; i < kControlSize; ++i) {
    heap_control[16 + i] = static_cast<std::uint8_t>(kMaskedControl[i] ^ kSecretMask);
  }
  const std::uintptr_t planted[] = {reinterpret_cast<std::uintptr_t>(heap_control.get() + 16),
                                    plant_in_dead_frame()};

  quarn::test::WalkGaps gaps;
  std::size_t dropped = 0;
  std::size_t searched = 0;
  const bool walked = memory->walk_writable(
      longest - 1, skip,
      [&](const quarn::test::MemoryPiece& piece) {
        searched += piece.bytes.size();
        for (std::size_t n = 0; n < needles.size(); ++n) {
          needles[n].search.find(piece.bytes, [&](const quarn::test::SecretRun& run) {
            const std::uintptr_t address = piece.address + run.at;
            // Pieces overlap: a run in the overlap comes twice, whole or cut by the piece's end.
            for (Find& f : finds) {
              if (f.needle == n && f.address == address) {
                if (run.length > f.run.length) f.run = run;
                return;
              }
            }
            if (finds.size() == finds.capacity()) {
              ++dropped;
              return;
            }
            Find& find = finds.emplace_back();
            find.needle = n;
            find.address = address;
            find.run = run;
            std::snprintf(find.region, sizeof find.region, "%s", piece.region.c_str());
          });
        }
      },
      gaps);
  if (!walked) {
    std::fputs("secret-residue-probe: cannot list this process's memory\n", stdout);
    return kSearchFailed;
  }

  int status = kClean;
  bool control_found[2] = {false, false};
  for (const Find& f : finds) {
    if (f.needle == control) {
      for (std::size_t i = 0; i < 2; ++i) control_found[i] |= f.address == planted[i];
      continue;
    }
    const Needle& needle = needles[f.needle];
    if (f.run.length == needle.search.size()) {
      std::fprintf(stdout, "found %s", needle.name.c_str());
    } else {
      std::fprintf(stdout, "found bytes %zu to %zu of the %zu of %s", f.run.first,
                   f.run.first + f.run.length - 1, needle.search.size(), needle.name.c_str());
    }
    std::fprintf(stdout, " at %#zx in %s", static_cast<std::size_t>(f.address), f.region);
    if (std::strstr(f.region, "stack") != nullptr) {
      std::fprintf(stdout, ", %zu bytes %s the caller's frame",
                   static_cast<std::size_t>(f.address > top ? f.address - top : top - f.address),
                   f.address > top ? "above" : "below");
    }
    std::fputc('\n', stdout);
    status = kSecretFound;
  }
  if (dropped > 0) std::fprintf(stdout, "and %zu more finds\n", dropped);
  std::fprintf(stdout,
               "searched %zu bytes; left out %zu unreadable bytes and %zu regions of a "
               "sanitizer\n",
               searched, gaps.unreadable_bytes, gaps.skipped_regions);
  if (!control_found[0] || !control_found[1]) {
    std::fprintf(stdout, "secret-residue-probe: the control planted in the %s was not found\n",
                 !control_found[0] ? "heap" : "old stack");
    return kSearchFailed;
  }
  return status;
}
