/* The reference Argon2's fill_segment, chosen by what the processor offers. On x86-64 its
 * optimised source is built three times (SSE2, AVX2, AVX-512F), and the widest that the processor
 * and the system support runs: the derivation is the whole cost of an unlock, and AVX2 halves it.
 * Its portable source (no vector instructions) is built everywhere: the only one on other
 * processors (arm64), and on x86-64 one more that the tests hold the others to. */
#include "argon2_fill.h"

#include "core.h"

void quarn_fill_segment_portable(const argon2_instance_t *instance, argon2_position_t position);

typedef void (*FillSegment)(const argon2_instance_t *, argon2_position_t);

#if defined(__x86_64__)
void quarn_fill_segment_sse2(const argon2_instance_t *instance, argon2_position_t position);
void quarn_fill_segment_avx2(const argon2_instance_t *instance, argon2_position_t position);
void quarn_fill_segment_avx512f(const argon2_instance_t *instance, argon2_position_t position);

int quarn_argon2_fill_supported(enum QuarnArgon2Fill fill) {
  /* GCC's checks include the system's support of the wider registers (XGETBV). */
  __builtin_cpu_init();
  switch (fill) {
    case QUARN_ARGON2_FILL_SSE2:
      return __builtin_cpu_supports("sse2");
    case QUARN_ARGON2_FILL_AVX2:
      return __builtin_cpu_supports("avx2");
    case QUARN_ARGON2_FILL_AVX512F:
      return __builtin_cpu_supports("avx512f");
    default:
      return 1;
  }
}

static enum QuarnArgon2Fill widest(void) {
  return quarn_argon2_fill_supported(QUARN_ARGON2_FILL_AVX512F) ? QUARN_ARGON2_FILL_AVX512F
         : quarn_argon2_fill_supported(QUARN_ARGON2_FILL_AVX2)  ? QUARN_ARGON2_FILL_AVX2
                                                                : QUARN_ARGON2_FILL_SSE2;
}

static FillSegment routine_of(enum QuarnArgon2Fill fill) {
  switch (fill) {
    case QUARN_ARGON2_FILL_AVX512F:
      return quarn_fill_segment_avx512f;
    case QUARN_ARGON2_FILL_AVX2:
      return quarn_fill_segment_avx2;
    case QUARN_ARGON2_FILL_PORTABLE:
      return quarn_fill_segment_portable;
    default:
      return quarn_fill_segment_sse2;
  }
}
#else
int quarn_argon2_fill_supported(enum QuarnArgon2Fill fill) {
  return fill == QUARN_ARGON2_FILL_PORTABLE || fill == QUARN_ARGON2_FILL_WIDEST;
}

static enum QuarnArgon2Fill widest(void) { return QUARN_ARGON2_FILL_PORTABLE; }

static FillSegment routine_of(enum QuarnArgon2Fill fill) {
  (void)fill;
  return quarn_fill_segment_portable;
}
#endif

/* One lane, no threads, one derivation at a time: plain statics are enough. */
static enum QuarnArgon2Fill in_use = QUARN_ARGON2_FILL_WIDEST;
static FillSegment chosen = 0;

void quarn_argon2_use_fill(enum QuarnArgon2Fill fill) {
  if (fill == QUARN_ARGON2_FILL_WIDEST) fill = widest();
  in_use = fill;
  chosen = routine_of(fill);
}

enum QuarnArgon2Fill quarn_argon2_fill_in_use(void) {
  if (chosen == 0) quarn_argon2_use_fill(QUARN_ARGON2_FILL_WIDEST);
  return in_use;
}

void fill_segment(const argon2_instance_t *instance, argon2_position_t position) {
  if (chosen == 0) quarn_argon2_use_fill(QUARN_ARGON2_FILL_WIDEST);
  chosen(instance, position);
}
