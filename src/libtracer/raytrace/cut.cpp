// Space partition (placeholder bodies until the partition builder lands).
#include <tracer/cut.h>

extern "C" void rt_cut_it(struct rt_i *) {}
extern "C" void rt_cut_extend(union cutter *, struct soltab *, const struct rt_i *) {}
extern "C" void rt_pr_cut_info(const struct rt_i *, const char *) {}
extern "C" void rt_pr_cut(const union cutter *, int) {}
extern "C" void rt_fr_cut(struct rt_i *, union cutter *) {}
extern "C" void rt_cut_clean(struct rt_i *) {}
extern "C" void insert_in_bsp(struct soltab *, union cutter *) {}
extern "C" void remove_from_bsp(struct soltab *, union cutter *, const struct zn_tol *) {}
extern "C" void fill_out_bsp(struct rt_i *, union cutter *, struct resource *, fastf_t *) {}
extern "C" void nfill_out_bsp(struct rt_i *, union cutter *, fastf_t *) {}
