#include "plot/qt/vector_registers.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZAN_HAS_VZEROUPPER 1
#endif

namespace zan {
namespace {

#ifdef ZAN_HAS_VZEROUPPER
// Compiled for AVX alone, so that the rest of the program keeps running on processors without it.
__attribute__((target("avx"))) void ZeroUpperHalves() { _mm256_zeroupper(); }
#endif

}  // namespace

void ClearUpperVectorRegisters() {
#ifdef ZAN_HAS_VZEROUPPER
  if (__builtin_cpu_supports("avx")) ZeroUpperHalves();
#endif
}

}  // namespace zan
