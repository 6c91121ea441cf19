// Whether this build carries a sanitizer runtime with a leak check: at exit it stops the process's
// threads from a helper process that traces them, and it reports on standard error, so the
// confinement keeps what it needs.
#pragma once

namespace quarn {

// GCC says so with __SANITIZE_ADDRESS__ (its leak sanitizer alone defines nothing); clang answers
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kLeakCheckerRuntime = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
inline constexpr bool kLeakCheckerRuntime = true;
#else
inline constexpr bool kLeakCheckerRuntime = false;
#endif
#else
inline constexpr bool kLeakCheckerRuntime = false;
#endif

}  // namespace quarn
