// wipe_vector_registers: zeroing what copies and searches left in the processor's vector registers.
#pragma once

namespace quarn {

// Zeroes the vector registers, which the C library's string functions use and nothing ever
// clears: on x86-64 Linux xmm0-15 and their ymm/zmm extensions, and with AVX-512 zmm16-31; on
// arm64 v0-31, but for the low halves of v8-15, which hold the caller's own values. Their last
// contents are the last bytes a copy or a search went over (an entry, a password), and the next
// code to save the vector state (a lazily bound call does, on the stack) would put them back into
// memory. On x86-64 Linux every vector register is the caller's to lose there, so the function
// may zero them all. On Windows, whose calling convention keeps xmm6-15 for the caller, it does
// nothing.
void wipe_vector_registers();

}  // namespace quarn
