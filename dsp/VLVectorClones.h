#pragma once

/** QV_VECTOR_CLONES marks a block loop function that runs faster on a wider vector unit: GCC
    builds it twice on x86-64 (AVX2 and the baseline) and the loader picks the one the
    processor runs. Neither version uses fused multiply-adds (AVX2 alone does not bring them,
    and contraction is off), so both give the same bits. Empty for other compilers and
    targets, and with QV_NO_VECTOR_CLONES. */
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) &&         \
    !defined(QV_NO_VECTOR_CLONES)
#define QV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QV_VECTOR_CLONES
#endif

/** QV_REGISTER_CLONES marks a long recursion loop that holds more values than the baseline's
    sixteen vector registers: GCC builds it a second time for processors with AVX-512, whose
    thirty-two keep the loop's state and constants out of memory, and the loader picks the
    one the processor runs. Scalar arithmetic either way and no fused multiply-adds
    (contraction is off), so both give the same bits. Empty where QV_VECTOR_CLONES is. */
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) &&         \
    !defined(QV_NO_VECTOR_CLONES)
#define QV_REGISTER_CLONES __attribute__((target_clones("arch=x86-64-v4", "default")))
#else
#define QV_REGISTER_CLONES
#endif

/** QV_CLONE_INLINE marks a helper of a QV_VECTOR_CLONES function that must be inlined into
    it, so that it runs on each clone's vector unit rather than as one baseline function. */
#if defined(__GNUC__)
#define QV_CLONE_INLINE __attribute__((always_inline))
#else
#define QV_CLONE_INLINE
#endif
