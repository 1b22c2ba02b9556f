#pragma once
// The region code commands: a region's id, air code, material code and los as a text file.

#include <geocmd/ged.h>

int ged_wcodes_core(struct ged *gedp, int argc, const char *argv[]);
int ged_rcodes_core(struct ged *gedp, int argc, const char *argv[]);
int ged_edcodes_core(struct ged *gedp, int argc, const char *argv[]);

#include <functional>
#include <vector>

struct directory;
struct rt_comb_internal;

/// The walk shared by the region code commands: every region at or below an object, stopping
/// at the first region on each branch. `path` holds the combinations above the one visited; a
/// member already on it is passed over and marks the walk `cycled`.
struct RegionWalk {
    struct ged *gedp;
    std::function<void(struct directory *dp, const struct rt_comb_internal &comb)> on_region;
    std::vector<struct directory *> path;
    bool cycled = false;
    bool stop_on_cycle = false;  ///< visit nothing more once a member repeats

    /// False with "Cannot get records for %s\n" when dp cannot be read.
    bool walk(struct directory *dp);
};
