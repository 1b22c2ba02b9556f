// Boolean weaving: merges the segments of one ray into its pending partition list, cutting the
// ray at every segment end point so that each partition lists the segments covering all of it.
#include <math.h>
#include <stdio.h>
#include <tracer/boolweave.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/partition.h>
#include <tracer/raytrace.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

namespace {

// Segments lying wholly farther behind the ray start than this are dropped.
constexpr double kBehindOriginDist = -10.0;

bool debug_on() {
    return (rt_debug & RT_DEBUG_PARTITION) != 0;
}

// Partitions point at hits inside segments rather than holding distances of their own, so writing
// a segment's hit_dist, as weave_general does when it fuses end points, moves every partition
// bound that uses that hit.
double in_dist(const struct partition *pp) {
    return pp->pt_inhit->hit_dist;
}
double out_dist(const struct partition *pp) {
    return pp->pt_outhit->hit_dist;
}

// Strictly within tol of zero.
bool near_zero(double d, double tol) {
    // Both bounds are exclusive: with tol 0.005, a d of 0.004 is near zero and 0.005 is not. A NaN
    // d, as from infinity minus infinity, yields false.
    return -tol < d && d < tol;
}

// Never returns null, so callers can pass the result straight to a %s.
const char *solid_name(const struct soltab *stp) {
    if (!stp || !stp->st_dp || !stp->st_dp->d_namep) return "unnamed";
    return stp->st_dp->d_namep;
}

const char *solid_type(const struct soltab *stp) {
    if (!stp) return "no-object";
    if (stp->st_id < 0 || stp->st_id > ID_MAXIMUM) return "?";
    return OBJ[stp->st_id].ft_name;
}

// Logging only: the caller itself has to skip the segment. Distances get 18 decimals so that end
// points differing by a tiny amount can still be told apart.
void log_dropped(const char *what, const struct seg *segp) {
    if (!debug_on()) return;
    zu_log("rt_boolweave:  %s %s segment %s (%.18e, %.18e) %d, %d\n", what,
           solid_type(segp->seg_stp), solid_name(segp->seg_stp), segp->seg_in.hit_dist,
           segp->seg_out.hit_dist, segp->seg_in.hit_surfno, segp->seg_out.hit_surfno);
}

void log_input_segment(const struct application *ap, const struct seg *segp) {
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_log("************ Input segment:\n");
    rt_pr_seg_vls(&v, segp);
    zu_log("%s", zu_vls_cstr(&v));
    const struct hit *hits[2] = {&segp->seg_in, &segp->seg_out};
    const char *labels[2] = {" In", "Out"};
    const char *point_labels[2] = {" IPoint", " OPoint"};
    for (int i = 0; i < 2; i++) {
        // One string serves both hits, so it has to be emptied before each use; it is freed once,
        // after the loop.
        zu_vls_trunc(&v, 0);
        rt_pr_hit_vls(&v, labels[i], hits[i]);
        zu_log("%s", zu_vls_cstr(&v));
        const double d = hits[i]->hit_dist;
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", point_labels[i],
                ap->a_ray.r_pt[0] + d * ap->a_ray.r_dir[0],
                ap->a_ray.r_pt[1] + d * ap->a_ray.r_dir[1],
                ap->a_ray.r_pt[2] + d * ap->a_ray.r_dir[2]);
    }
    zu_log("***********\n");
    zu_vls_free(&v);
}

void log_partition(const struct rt_i *rtip, const struct partition *pp) {
    struct zu_vls v = ZU_VLS_EMPTY;
    rt_pr_partition_vls(&v, rtip, pp);
    zu_log("%s", zu_vls_cstr(&v));
    zu_vls_free(&v);
}

void log_split(const struct partition *newpp, const struct partition *pp) {
    zu_log("newpp starts at %.12e, pp starts at %.12e\n", in_dist(newpp), in_dist(pp));
    zu_log("newpp = %p, pp = %p\n", (const void *)newpp, (const void *)pp);
}

// A fresh partition holding only segp, from its in-hit to its out-hit.
struct partition *whole_segment_pt(struct rt_i *rtip, struct seg *segp, struct resource *resp) {
    struct partition *pp;
    GET_PT_INIT(rtip, pp, resp);
    zu_ptbl_ins_unique(&pp->pt_seglist, segp);
    pp->pt_inseg = segp;
    // The bounds point into segp itself, not at copies, so the segment must outlive the partition.
    // Both ends are the segment's own hits in their natural roles, hence no flip is set.
    pp->pt_inhit = &segp->seg_in;
    pp->pt_outseg = segp;
    pp->pt_outhit = &segp->seg_out;
    return pp;
}

// The list is a ring through its head: on an empty list this returns PartHdp itself, which callers
// compare against before touching any hit.
struct partition *first_pt(struct partition *PartHdp) {
    return PartHdp->pt_forw;
}
struct partition *last_pt(struct partition *PartHdp) {
    return PartHdp->pt_back;
}

// A segment of (nearly) zero thickness is recorded only where it falls into a gap between
// partitions; touching or inside an existing partition it adds nothing.
void weave_zero_thickness(struct seg *segp, struct partition *PartHdp, struct application *ap,
                          double tol) {
    struct rt_i *rtip = ap->a_rt_i;
    const double seg_in = segp->seg_in.hit_dist;
    const double seg_out = segp->seg_out.hit_dist;
    const bool debug = debug_on();
    if (debug)
        zu_log("bool_weave0seg:  Zero thickness seg: %s (%.18e, %.18e) %d, %d\n",
               solid_name(segp->seg_stp), seg_in, seg_out, segp->seg_in.hit_surfno,
               segp->seg_out.hit_surfno);
    // Precondition: weave_segment deals with the empty list before it comes here, since without a
    // partition there is no gap to look for.
    if (first_pt(PartHdp) == PartHdp) zu_bomb("bool_weave0seg() with empty partition list\n");

    // The loop below only inserts behind a partition, so the gap in front of the first one has to
    // be handled here. Left to the loop, such a segment could land behind a partition that starts
    // after it.
    if (seg_out < in_dist(first_pt(PartHdp))) {
        struct partition *newpp = whole_segment_pt(rtip, segp, ap->a_resource);
        APPEND_PT(newpp, PartHdp);
        if (debug) zu_log("0-len segment ends before start of first partition.\n");
        return;
    }
    for (struct partition *pp = first_pt(PartHdp); pp != PartHdp; pp = pp->pt_forw) {
        ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
        ZU_ASSERT(pp->pt_forw != nullptr);
        // Either end touching is enough. With tol 0.005 and a partition from 10 to 20, a segment
        // at 10.003 is taken as lying on the start and leaves the list unchanged.
        if (near_zero(seg_in - in_dist(pp), tol) || near_zero(seg_out - in_dist(pp), tol)) {
            if (debug) zu_log("0-len segment ends right at start of existing partition.\n");
            return;
        }
        if (near_zero(seg_in - out_dist(pp), tol) || near_zero(seg_out - out_dist(pp), tol)) {
            if (debug) zu_log("0-len segment ends right at end of existing partition.\n");
            return;
        }
        if (seg_in >= in_dist(pp) && seg_out <= out_dist(pp)) {
            if (debug) zu_log("0-len segment in the middle of existing partition.\n");
            return;
        }
        // Not touching and not inside pp, so the segment belongs in the gap behind pp if pp is
        // last or the next partition starts later. As the last partition satisfies the first test,
        // the loop always leaves through a return.
        if (pp->pt_forw == PartHdp || seg_out < in_dist(pp->pt_forw)) {
            struct partition *newpp = whole_segment_pt(rtip, segp, ap->a_resource);
            APPEND_PT(newpp, pp);
            if (debug)
                zu_log("0-len segment after existing partition, but before next partition.\n");
            return;
        }
    }
}

// The general case: walks the list, splitting partitions at the segment's end points and
// adding the segment to every partition it covers.
void weave_general(struct seg *segp, struct partition *PartHdp, struct application *ap,
                   double tol) {
    // Example with partitions 0-10 and 20-30 and a segment 5-25: the first splits into 0-5 and
    // 5-10, the gap becomes 10-20, and the second splits into 20-25 and 25-30. The segment is
    // listed in the three middle pieces only.
    struct rt_i *rtip = ap->a_rt_i;
    struct resource *resp = ap->a_resource;
    const bool debug = debug_on();

    // What is left of the segment starts at lasthit (of lastseg, flipped when lastflip is 1).
    struct seg *lastseg = segp;
    struct hit *lasthit = &segp->seg_in;
    int lastflip = 0;

    struct partition *pp;
    for (pp = first_pt(PartHdp); pp != PartHdp; pp = pp->pt_forw) {
        ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
        ZU_ASSERT(pp->pt_forw != nullptr);
        if (debug) {
            zu_log("At start of loop:\n");
            zu_log("\tremaining input segment: (%.12e - %.12e)\n", lasthit->hit_dist,
                   segp->seg_out.hit_dist);
            zu_log("\tcurrent partition: (%.12e - %.12e)\n", in_dist(pp), out_dist(pp));
            rt_pr_partitions(rtip, PartHdp, "At start of loop");
        }

        // Skip partitions that end before the rest of the segment starts.
        const double diff_se = lasthit->hit_dist - out_dist(pp);
        // Beyond tol past pp's end there is nothing to share with pp. With tol 0.005 and pp ending
        // at 10, a rest starting at 10.01 skips pp, while one starting at 10.002 goes on to the
        // fuse test below.
        if (diff_se > tol) {
            if (debug)
                zu_log("seg start beyond partition end, skipping.  (%g, %g)\n", in_dist(pp),
                       out_dist(pp));
            continue;
        }
        if (debug) log_partition(rtip, pp);

        const double diff = lasthit->hit_dist - in_dist(pp);
        // The second test matters for a very thin pp: a start that is also within tol of pp's own
        // start is left to the same-start case below instead of being moved to pp's end.
        if (diff_se > -tol && diff > tol) {
            // Starts at pp's end: take that end as the start and go on.
            lasthit->hit_dist = out_dist(pp);
            if (debug) zu_log("seg start fused to partition end, diff=%g\n", diff);
            continue;
        }

        if (diff >= tol) {
            // Starts inside pp: the part of pp before the segment becomes its own partition.
            struct partition *newpp;
            // The copy must be made before pp changes: newpp needs pp's old start and its segment
            // list without segp. Afterwards newpp ends and pp starts at the same hit, so the two
            // meet exactly.
            COPY_PT(rtip, newpp, pp, resp);
            pp->pt_inseg = segp;
            pp->pt_inhit = &segp->seg_in;
            pp->pt_inflip = 0;
            newpp->pt_outseg = segp;
            newpp->pt_outhit = &segp->seg_in;
            // The segment's in-hit is where newpp is left, so the entry hit serves as an exit and
            // is marked flipped.
            newpp->pt_outflip = 1;
            INSERT_PT(newpp, pp);
            if (debug) {
                zu_log("seg starts within p. Split p at seg start, advance. (diff = %g)\n", diff);
                log_split(newpp, pp);
            }
        } else if (diff > -tol) {
            // Same start within tolerance: a segment starting slightly nearer moves pp's start,
            // unless that would overlap the previous partition.
            const double d = segp->seg_in.hit_dist - in_dist(pp);
            struct partition *prev = pp->pt_back;
            // Example with tol 0.005 and pp starting at 10: a segment starting at 9.998 gives d =
            // -0.002 and moves pp's start to 9.998, while one starting at 10.002 leaves it at 10.
            // If the previous partition ends at 9.999, pp also keeps its start, as the two would
            // otherwise overlap.
            if ((prev == nullptr || prev == PartHdp || out_dist(prev) <= segp->seg_in.hit_dist) &&
                near_zero(d, tol) && d < 0) {
                pp->pt_inseg = segp;
                pp->pt_inhit = &segp->seg_in;
                pp->pt_inflip = 0;
                if (debug) zu_log("changing partition start point to segment start point\n");
            }
        } else {
            // Starts before pp: the part before pp becomes a new partition.
            struct partition *newpp;
            GET_PT_INIT(rtip, newpp, resp);
            zu_ptbl_ins_unique(&newpp->pt_seglist, segp);
            // The start comes from lastseg and lasthit, not directly from segp: after a spanned
            // partition the remaining piece begins at that partition's out-hit, and lastflip says
            // that an exit is used as an entry.
            newpp->pt_inseg = lastseg;
            newpp->pt_inhit = lasthit;
            newpp->pt_inflip = (char)lastflip;
            // Signed distance from pp's start to the segment's end. With pp starting at 20 and tol
            // 0.005, an end at 15 gives -5 and leaves a gap, 19.998 gives -0.002 and is fused, and
            // 25 gives 5 and carries on into pp.
            const double d2 = segp->seg_out.hit_dist - in_dist(pp);
            if (d2 < -tol) {
                newpp->pt_outseg = segp;
                newpp->pt_outhit = &segp->seg_out;
                newpp->pt_outflip = 0;
                INSERT_PT(newpp, pp);
                if (debug) zu_log("seg between 2 partitions\n");
                return;
            }
            if (d2 < tol) {
                newpp->pt_outseg = segp;
                newpp->pt_outhit = &segp->seg_out;
                newpp->pt_outflip = 0;
                // newpp's pt_outhit is this very hit, so the write makes newpp end exactly where
                // pp starts, without a sliver of gap or overlap.
                segp->seg_out.hit_dist = in_dist(pp);
                INSERT_PT(newpp, pp);
                if (debug) zu_log("seg ends at partition start, fuse\n");
                return;
            }
            // newpp ends at the same hit pp starts with, so the two stay joined. The segment runs
            // on, and control falls through to the part where both start together.
            newpp->pt_outseg = pp->pt_inseg;
            newpp->pt_outhit = pp->pt_inhit;
            newpp->pt_outflip = 1;
            INSERT_PT(newpp, pp);
            if (debug)
                zu_log(
                    "insert seg before p start, ends after p ends.  Making new partition "
                    "for initial portion.\n");
        }

        // The rest of the segment and pp now start together.
        if (debug) zu_log("equal_start\n");
        // Compares the two ends: the segment reaches past pp and the walk goes on, both end
        // together within tol, or the segment ends inside pp and pp has to be split.
        const double d3 = segp->seg_out.hit_dist - out_dist(pp);
        if (d3 > tol) {
            zu_ptbl_ins_unique(&pp->pt_seglist, segp);
            // The remainder begins at pp's own out-hit. A piece created next shares that hit with
            // pp, so no gap opens between them. These variables must be set before continuing, as
            // both the loop and the code after it read them.
            lastseg = pp->pt_outseg;
            lasthit = pp->pt_outhit;
            lastflip = 1;
            if (debug) zu_log("seg spans partition and extends beyond it\n");
            continue;
        }
        // pp keeps its own out-hit and the segment's end is left as it is; the difference is below
        // tol, and only the segment list grows.
        if (d3 > -tol) {
            zu_ptbl_ins_unique(&pp->pt_seglist, segp);
            if (debug) zu_log("same start&end\n");
            return;
        }
        struct partition *newpp;
        // The copy is taken before segp is added, so that only the front piece lists it. For pp
        // 20-30 and a segment ending at 25, newpp becomes 20-25 with segp and pp becomes 25-30
        // without it.
        COPY_PT(rtip, newpp, pp, resp);
        zu_ptbl_ins_unique(&newpp->pt_seglist, segp);
        newpp->pt_outseg = segp;
        newpp->pt_outhit = &segp->seg_out;
        newpp->pt_outflip = 0;
        pp->pt_inseg = segp;
        pp->pt_inhit = &segp->seg_out;
        // The segment's out-hit is where the rear piece is entered, so the exit serves as an entry
        // and is marked flipped.
        pp->pt_inflip = 1;
        INSERT_PT(newpp, pp);
        if (debug) {
            zu_log("start together, seg shorter than partition\n");
            log_split(newpp, pp);
        }
        return;
    }

    // The rest of the segment lies beyond every partition.
    struct partition *newpp;
    GET_PT_INIT(rtip, newpp, resp);
    zu_ptbl_ins_unique(&newpp->pt_seglist, segp);
    // If a partition was spanned, the new piece starts at that partition's out-hit; otherwise it
    // starts at the segment's own in-hit. For a partition 0-10 and a segment 5-15, this last piece
    // is 10-15 with lastflip 1.
    newpp->pt_inseg = lastseg;
    newpp->pt_inhit = lasthit;
    newpp->pt_inflip = (char)lastflip;
    newpp->pt_outseg = segp;
    newpp->pt_outhit = &segp->seg_out;
    newpp->pt_outflip = 0;
    // Inserting in front of the head means the end of the ring, which keeps the list in order
    // along the ray.
    INSERT_PT(newpp, PartHdp);
    if (debug) zu_log("seg extends beyond partition end\n");
}

// Weaves one checked, sound segment into the list.
void weave_segment(struct seg *segp, struct partition *PartHdp, struct application *ap,
                   double tol) {
    struct rt_i *rtip = ap->a_rt_i;
    struct resource *resp = ap->a_resource;
    const bool debug = debug_on();
    const double seg_in = segp->seg_in.hit_dist;
    const double seg_out = segp->seg_out.hit_dist;

    // Has to come first: on an empty list last_pt gives the head, which is no partition and has no
    // hits to compare, and weave_zero_thickness aborts on such a list.
    if (first_pt(PartHdp) == PartHdp) {
        struct partition *newpp = whole_segment_pt(rtip, segp, resp);
        INSERT_PT(newpp, PartHdp);
        if (debug) zu_log("No partitions yet, segment forms first partition\n");
        return;
    }

    // Without booleans nothing is split or merged: each segment keeps one partition of its own,
    // and partitions may overlap. The list is sorted by start only, and a segment with the same
    // start as an existing one goes behind it because the test below is strict.
    if (ap->a_no_booleans) {
        struct partition *newpp = whole_segment_pt(rtip, segp, resp);
        for (struct partition *pp = first_pt(PartHdp); pp != PartHdp; pp = pp->pt_forw) {
            ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
            ZU_ASSERT(pp->pt_forw != nullptr);
            if (in_dist(pp) > seg_in) {
                INSERT_PT(newpp, pp);
                if (debug) zu_log("Insert nobool seg before next pt\n");
                return;
            }
        }
        INSERT_PT(newpp, PartHdp);
        if (debug) zu_log("Append nobool seg at end of list\n");
        return;
    }

    // Thickness is judged by tol, not by equality: with tol 0.005, a segment 10 to 10.003 goes
    // this way.
    if (near_zero(seg_in - seg_out, tol)) {
        weave_zero_thickness(segp, PartHdp, ap, tol);
        return;
    }

    // Exact comparison: a segment starting within tol beyond the last partition's end is
    // appended as it is; the evaluator later fuses its start onto that end.
    struct partition *lastpp = last_pt(PartHdp);
    ZU_CK_MAGIC(lastpp, PT_MAGIC, "struct partition");
    if (seg_in >= out_dist(lastpp)) {
        struct partition *newpp = whole_segment_pt(rtip, segp, resp);
        INSERT_PT(newpp, PartHdp);
        if (debug)
            zu_log("seg starts beyond last partition end. (%g, %g) Appending new partition\n",
                   in_dist(lastpp), out_dist(lastpp));
        return;
    }

    weave_general(segp, PartHdp, ap, tol);
}

}  // namespace

// Empties in_hd onto out_hd and updates PartHdp in place, so it can be called again with the same
// lists as more segments arrive. The partitions point into the segments on out_hd, which must
// therefore stay alive as long as the partitions are used. Hit distances of the segments may be
// changed by snapping and fusing.
extern "C" void rt_boolweave(struct seg *out_hd, struct seg *in_hd, struct partition *PartHdp,
                             struct application *ap) {
    ZU_CK_MAGIC(PartHdp, PT_HD_MAGIC, "struct partition list head");
    struct rt_i *rtip = ap->a_rt_i;
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(ap->a_resource, RESOURCE_MAGIC, "struct resource");
    const double tol = rtip->rti_tol.dist;
    const bool debug = debug_on();

    if (debug) {
        zu_log("In rt_boolweave, tol_dist = %g\n", tol);
        rt_pr_partitions(rtip, PartHdp, "-----------------BOOL_WEAVE");
    }

    // The loop always takes the first element, so it ends only because each pass removes that
    // element before any continue.
    while (in_hd->l.forw != &in_hd->l) {
        ZU_ASSERT(in_hd->l.forw != nullptr);
        struct seg *segp = reinterpret_cast<struct seg *>(in_hd->l.forw);
        ZU_CK_MAGIC(&segp->l, RT_SEG_MAGIC, "struct seg");
        ZU_CK_MAGIC(&segp->seg_in, RT_HIT_MAGIC, "struct hit");
        ZU_CK_MAGIC(&segp->seg_out, RT_HIT_MAGIC, "struct hit");
        if (debug) log_input_segment(ap, segp);

        if (segp->seg_stp) {
            ZU_CK_MAGIC(&segp->seg_stp->l, RT_SOLTAB_MAGIC, "struct soltab");
            // st_bit indexes bit vectors sized by the number of solids, so a value outside 0 to
            // nsolids - 1 stops the run here.
            if (segp->seg_stp->st_bit < 0 || (uint64_t)segp->seg_stp->st_bit >= rtip->stats.nsolids)
                zu_bomb("rt_boolweave: st_bit greater than nsolids");
        }

        // Moved before any test can reject it: a dropped segment then still sits on out_hd and is
        // recycled by the caller together with the rest.
        zu_list_dequeue(&segp->l);
        zu_list_insert(&out_hd->l, &segp->l);

        // Snap distances at the ray start to exactly zero; drop what lies wholly behind it.
        if (near_zero(segp->seg_in.hit_dist, tol)) segp->seg_in.hit_dist = 0.0;
        // Only the out-hit decides about dropping: a segment from -30 to -12 is skipped, while one
        // from -30 to -5 is kept with its negative distances.
        if (near_zero(segp->seg_out.hit_dist, tol))
            segp->seg_out.hit_dist = 0.0;
        else if (segp->seg_out.hit_dist < kBehindOriginDist)
            continue;

        // A NaN distance makes every comparison below false and would corrupt the list's
        // order, so such a segment is dropped whatever solid (if any) produced it.
        if (isnan(segp->seg_in.hit_dist) || isnan(segp->seg_out.hit_dist)) {
            log_dropped("Defective", segp);
            continue;
        }
        // An exact comparison without tol: in 5 and out 4.999 is dropped even if the difference is
        // below tol. Equal distances pass and are treated as zero thickness.
        if (segp->seg_in.hit_dist > segp->seg_out.hit_dist) {
            log_dropped("Inside-out", segp);
            continue;
        }

        weave_segment(segp, PartHdp, ap, tol);
        if (debug) rt_pr_partitions(rtip, PartHdp, "After weave");
    }

    if (debug) zu_log("--------------------Leaving Booleweave\n");
}
