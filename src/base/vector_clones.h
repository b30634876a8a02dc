#pragma once
// Hot render loops are compiled twice, for the x86-64 baseline and for AVX2, and the loader
// picks one by the processor it runs on. AVX2 alone (not FMA) only widens the vectors: every
// float operation stays the same operation in the same order, so both copies give the same bits.
// Other-compiler builds keep the single baseline copy, as does a build with ZV_NO_VECTOR_CLONES
// defined (to measure the baseline copy on a processor that has AVX2). So does every sanitized
// build: the loader runs the resolver that picks a copy before a sanitizer's runtime is set up
// (ThreadSanitizer crashes there). The build defines ZV_SANITIZED for any sanitizer, since gcc
// has no macro for UBSan; the compiler's own macros catch a sanitizer added by hand.

#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__) &&       \
    !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(ZV_SANITIZED) &&   \
    !defined(ZV_NO_VECTOR_CLONES)
#define ZV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZV_VECTOR_CLONES
#endif
