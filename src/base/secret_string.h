// SecretString: an owned text that overwrites its memory when it releases it.
#pragma once

#include <string>

#include "base/wiping_allocator.h"

namespace quarn {

// For texts that may hold secrets: passwords, entries, the session's token, reply texts. A short
// text lives inside the string object itself, which is wiped only when that object's own memory
// is (a container of SecretStrings with a WipingAllocator, or the stack's wipe at exit).
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

}  // namespace quarn
