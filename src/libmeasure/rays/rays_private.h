#pragma once
// Shared by the ray-set analyses.

#include <measure/rays.h>

/// Miss handler that only checks the application.
int analyze_check_miss(struct application *ap);

/// Overlap handler that checks the application and drops the overlapping partition.
int analyze_check_overlap(struct application *ap, struct partition *pp, struct region *reg1,
                          struct region *reg2, struct partition *part_head);

/// Fills a zeroed application record from a worker state: its handlers, instance and resource,
/// silent overlap logging, and the state as user pointer.
void analyze_worker_application(struct application *ap, struct ray_worker_state *st);

/// Rays a worker takes at a time: a tenth of one worker's share.
int analyze_chunk_size(size_t count, int ncpu);
