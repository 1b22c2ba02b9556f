// Boolean weaving (placeholder body until the weaver lands).
#include <tracer/boolweave.h>

extern "C" void rt_boolweave(struct seg *, struct seg *, struct partition *, struct application *) {}
