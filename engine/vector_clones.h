#pragma once

// Hot loops of plain arithmetic (the engine's, the voices' and the
// effects') are also compiled for AVX2 and the variant is chosen at load
// time on processors that have it (three-operand forms of the same
// operations); others run the SSE2 baseline. FMA stays off, so
// both variants give the same results bit for bit. Only on definitions: a
// declaration with it would make every caller emit a resolver. Sanitizer
// builds keep one variant, and so does a build with VOST_NO_VECTOR_CLONES
// defined (to check the baseline's results on a processor with AVX2).
// VOST_VECTOR_VERSIONS is defined where such variants are built, for loops
// that have an AVX2 form of their own (target ("avx2") and
// target ("default") versions of one function).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) \
    && !defined(__SANITIZE_THREAD__) && !defined(VOST_NO_VECTOR_CLONES)
#define VOST_VECTOR_VERSIONS 1
#define VOST_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VOST_VECTOR_CLONES
#endif
