#pragma once

// Hot loops of plain arithmetic are also compiled for AVX2 and the variant
// is chosen at load time on processors that have it (three-operand forms
// of the same operations); others run the SSE2 baseline. FMA stays off, so
// both variants give the same results bit for bit. Only on definitions: a
// declaration with it would make every caller emit a resolver. Sanitizer
// builds keep one variant.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) \
    && !defined(__SANITIZE_THREAD__)
#define VOST_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VOST_VECTOR_CLONES
#endif
