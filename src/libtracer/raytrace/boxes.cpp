// Clipping a ray against an axis-aligned box, and the box of a tree of prepared solids.

#include <math.h>

#include <tracer/raytrace.h>
#include <zu/bomb.h>
#include <zu/log.h>

namespace {

// Distances whose magnitude is below this count as zero.
constexpr double kSmallFastf = 1.0e-77;

void set_infinite(vect_t lo, vect_t hi) {
    for (int k = 0; k < 3; k++) {
        lo[k] = -INFINITY;
        hi[k] = INFINITY;
    }
}

// An inverted box: the first real bounds merged into it by minimum and maximum replace both ends,
// so it adds nothing to a union.
void set_empty(vect_t lo, vect_t hi) {
    for (int k = 0; k < 3; k++) {
        lo[k] = INFINITY;
        hi[k] = -INFINITY;
    }
}

}  // namespace

extern "C" {

// Narrows the ray's interval by each axis's slab in turn. r_min and r_max are written on a hit
// only, so callers must not read them after a 0. They may be negative when the box lies behind the
// start.
int rt_in_rpp(struct xray *rp, const fastf_t *invdir, const fastf_t *lo, const fastf_t *hi) {
    double rmin = -RT_INFINITY_DIST;
    double rmax = RT_INFINITY_DIST;
    for (int k = 0; k < 3; k++) {
        const double p = rp->r_pt[k];
        const double d = invdir[k];
        double exit_t, entry_t;
        // The sign of the direction decides which face is left last. For a slab 0 to 10, a start
        // at 15 and invdir -1, exit is -1 * (0 - 15) = 15 and entry is -1 * (10 - 15) = 5.
        // Infinite values are kept out because infinity times a zero distance is NaN.
        if (d < -kSmallFastf && d != -INFINITY) {
            exit_t = d * (lo[k] - p);
            entry_t = d * (hi[k] - p);
        } else if (d > kSmallFastf && d != INFINITY) {
            exit_t = d * (hi[k] - p);
            entry_t = d * (lo[k] - p);
        } else {
            // Parallel to this axis: inside the slab or a miss.
            if (p < lo[k] || p > hi[k]) return 0;
            continue;
        }
        if (exit_t < rmax) rmax = exit_t;
        if (entry_t > rmin) rmin = entry_t;
    }
    // Equal values still count as a hit, so a box of zero thickness can be met.
    if (rmin > rmax) return 0;
    rp->r_min = rmin;
    rp->r_max = rmax;
    return 1;
}

// Returns 0 with the bounds in lo and hi, or -1 on a dead solid or unknown operator, in which case
// lo and hi may be partly updated.
int rt_bound_tree(const union tree *tp, vect_t lo, vect_t hi) {
    vect_t r_lo, r_hi;
    switch (tp->tr_op) {
        case OP_SOLID: {
            const struct soltab *stp = tp->tr_a.tu_stp;
            ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
            if (stp->st_aradius <= 0) {
                zu_log("rt_bound_tree: encountered dead solid '%s'\n",
                       stp->st_dp ? stp->st_dp->d_namep : "?");
                return -1;
            }
            if (stp->st_aradius >= INFINITY) {
                set_infinite(lo, hi);
                return 0;
            }
            for (int k = 0; k < 3; k++) {
                lo[k] = stp->st_min[k];
                hi[k] = stp->st_max[k];
            }
            return 0;
        }
        case OP_UNION:
        case OP_XOR:
            if (rt_bound_tree(tp->tr_b.tb_left, lo, hi) < 0) return -1;
            // Preset because an OP_NOP on the right writes no bounds; an empty box then leaves the
            // left box unchanged.
            set_empty(r_lo, r_hi);
            if (rt_bound_tree(tp->tr_b.tb_right, r_lo, r_hi) < 0) return -1;
            for (int k = 0; k < 3; k++) {
                if (r_lo[k] < lo[k]) lo[k] = r_lo[k];
                if (r_hi[k] > hi[k]) hi[k] = r_hi[k];
            }
            return 0;
        case OP_INTERSECT:
            if (rt_bound_tree(tp->tr_b.tb_left, lo, hi) < 0) return -1;
            // Here the neutral preset is the infinite box: an OP_NOP on the right then does not
            // shrink the left one.
            set_infinite(r_lo, r_hi);
            if (rt_bound_tree(tp->tr_b.tb_right, r_lo, r_hi) < 0) return -1;
            for (int k = 0; k < 3; k++) {
                if (r_lo[k] > lo[k]) lo[k] = r_lo[k];
                if (r_hi[k] < hi[k]) hi[k] = r_hi[k];
            }
            return 0;
        case OP_SUBTRACT:
            if (rt_bound_tree(tp->tr_b.tb_left, lo, hi) < 0) return -1;
            set_infinite(r_lo, r_hi);
            // Subtracting can only remove material, so the left box stays a valid bound and the
            // right one is discarded. The right side is still walked so that an error in it is
            // reported.
            if (rt_bound_tree(tp->tr_b.tb_right, r_lo, r_hi) < 0) return -1;
            return 0;
        // Leaves lo and hi as the caller set them, which is why the callers above preset the
        // right-hand box.
        case OP_NOP:
            return 0;
        default:
            zu_log("rt_bound_tree(%p): unknown op=x%x\n", (const void *)tp, tp->tr_op);
            return -1;
    }
}

}  // extern "C"
