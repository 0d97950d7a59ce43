/*
 * Asks the processor about three AVX-512 features on the first call and keeps the answer; builds
 * for other targets report false.
 */
#include "filters/vbmi.h"

namespace vf::filters {

bool hasVbmi() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
    }();
    return has;
#else
    return false;
#endif
}

}  // namespace vf::filters
