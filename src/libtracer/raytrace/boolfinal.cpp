// Partition evaluation (placeholder bodies until the evaluator lands).
#include <tracer/boolweave.h>

extern "C" int rt_boolfinal(struct partition *, struct partition *, fastf_t, fastf_t,
                            struct zu_ptbl *, struct application *, const struct zu_bitv *) {
    return 0;
}
extern "C" void rt_bool_growstack(struct resource *) {}
