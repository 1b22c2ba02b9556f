// Overlaps: the default logging callbacks and resolvers for partitions claimed by several
// regions, and the rebuilding of per-region partitions from the saved overlap arrays.
#include <math.h>
#include <stdint.h>
#include <tracer/db.h>
#include <tracer/overlap.h>
#include <tracer/partition.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <atomic>

namespace {

#define CK_AP(p) ZU_CK_MAGIC(p, RT_APPLICATION_MAGIC, "struct application")
#define CK_PT(p) ZU_CK_MAGIC(p, PT_MAGIC, "struct partition")
#define CK_PT_HD(p) ZU_CK_MAGIC(p, PT_HD_MAGIC, "struct partition list head")
#define CK_PTBL(p) ZU_CK_MAGIC(p, ZU_PTBL_MAGIC, "zu_ptbl")
#define CK_REGION(p) ZU_CK_MAGIC(p, RT_REGION_MAGIC, "struct region")
#define CK_SEG(p) ZU_CK_MAGIC(p, RT_SEG_MAGIC, "struct seg")

// Partitions thinner than this count as thin for the FASTGEN rules (mm).
constexpr double kFastgenDepth = 6.35;
// Partitions closer than this touch, for the FASTGEN plate rule (mm).
constexpr double kFastgenContact = 0.001;
// Overlaps reported in full before the logger thins them out to one in a hundred.
constexpr unsigned long kLogAllOverlaps = 100;
// Bound on the walk in rt_partition_len: a list whose links loop without returning to its head
// ends in zu_bomb instead of running forever, and the count stays within int.
constexpr long kMaxPartitions = 10000000;
// Marks an entry of an overlap array already given a partition.
struct region *const kUsedRegion = reinterpret_cast<struct region *>(~uintptr_t(0));

// Counts calls of rt_default_logoverlap on all threads. Atomic, so that rays logging at the
// same time never lose or share a count; it only decides which overlaps are reported.
std::atomic<unsigned long> overlap_log_calls{0};

bool debug_on() {
    return (rt_debug & RT_DEBUG_PARTITION) != 0;
}

double in_dist(const struct partition *pp) {
    return pp->pt_inhit->hit_dist;
}
double out_dist(const struct partition *pp) {
    return pp->pt_outhit->hit_dist;
}

// Null regions and unnamed ones give an empty string, so the result can go straight to a %s.
const char *region_name(const struct region *regp) {
    return (regp && regp->reg_name) ? regp->reg_name : "";
}

// Checks each link from segment to solid to directory entry, since a report must still come out
// when one of them is null.
const char *seg_solid_name(const struct seg *segp) {
    if (!segp || !segp->seg_stp || !segp->seg_stp->st_dp || !segp->seg_stp->st_dp->d_namep)
        return "";
    return segp->seg_stp->st_dp->d_namep;
}

// The slot may be null: the resolvers clear losing regions in place instead of shortening the
// table, so callers test the result.
struct region *table_region(const struct zu_ptbl *tbl, int64_t i) {
    return static_cast<struct region *>(ZU_PTBL_GET(tbl, i));
}

// Smallest in-distance among the partition's segments whose solid is used by regp.
double region_min_in_dist(const struct partition *pp, const struct region *regp) {
    double min_dist = RT_INFINITY_DIST;
    // Kept apart from min_dist, so that finding no segment is told from finding one at a great
    // distance.
    bool found = false;
    for (int64_t i = pp->pt_seglist.count - 1; i >= 0; i--) {
        const struct seg *segp = static_cast<const struct seg *>(ZU_PTBL_GET(&pp->pt_seglist, i));
        CK_SEG(segp);
        // A solid can serve several regions, so its segment counts for each region listed in
        // st_regions, not for one owner.
        if (!segp->seg_stp || zu_ptbl_locate(&segp->seg_stp->st_regions, regp) < 0) continue;
        found = true;
        if (segp->seg_in.hit_dist < min_dist) min_dist = segp->seg_in.hit_dist;
    }
    // A region claiming the partition must have at least one of its solids in the segment list;
    // without one there is no distance to compare.
    if (!found) zu_bomb("bool_region_seglist_for_partition() didn't find any segments\n");
    return min_dist;
}

// Volume against volume: of two volume regions, the one whose segment starts nearer keeps a
// thin partition, the one starting farther keeps a thick one.
void resolve_volume_volume(struct partition *pp, struct zu_ptbl *tbl) {
    const double depth = out_dist(pp) - in_dist(pp);
    // With j below i, each pair of slots is looked at once. Losers are set to null rather than
    // removed, so both indices stay valid during the walk.
    for (int64_t i = tbl->count - 1; i >= 0; i--) {
        struct region *r1 = table_region(tbl, i);
        if (!r1 || r1->reg_is_fastgen != 2) continue;
        for (int64_t j = i - 1; j >= 0; j--) {
            struct region *r2 = table_region(tbl, j);
            if (!r2 || r2->reg_is_fastgen != 2) continue;
            if (debug_on())
                zu_log("Resolving FASTGEN volume/volume overlap: %s %s\n", region_name(r1),
                       region_name(r2));
            const double d1 = region_min_in_dist(pp, r1);
            const double d2 = region_min_in_dist(pp, r2);
            // With d1 = 10 and d2 = 12, a 2 mm partition stays with r1, as 2 < 6.35 and 10 < 12; a
            // 10 mm one goes to r2, as 12 <= 10 fails. On equal distances r2 keeps a thin
            // partition and r1 a thick one.
            const bool keep_r1 = depth < kFastgenDepth ? d1 < d2 : d2 <= d1;
            if (keep_r1) {
                ZU_PTBL_GET(tbl, j) = nullptr;
            } else {
                ZU_PTBL_GET(tbl, i) = nullptr;
                // r1 has just lost its slot, so it must not be compared with the remaining
                // regions, where it could still knock one out.
                break;
            }
        }
    }
}

// Plate against volume: the plate keeps the partition; a thin partition of the volume region
// just before it is removed from the list.
void resolve_plate_volume(struct application *ap, struct partition *pp, struct zu_ptbl *tbl,
                          struct partition *InputHdp) {
    for (int64_t i = tbl->count - 1; i >= 0; i--) {
        struct region *plate = table_region(tbl, i);
        if (!plate || plate->reg_is_fastgen != 1) continue;
        for (int64_t j = tbl->count - 1; j >= 0; j--) {
            struct region *vol = table_region(tbl, j);
            if (!vol || vol->reg_is_fastgen != 2) continue;
            if (debug_on())
                zu_log("Resolving FASTGEN plate/volume overlap: %s %s\n", region_name(plate),
                       region_name(vol));
            // Read afresh for each volume, because the partition before pp may have been freed in
            // an earlier pass.
            struct partition *prev = pp->pt_back;
            ZU_ASSERT(prev != nullptr);
            // The list head is no partition and must not be read as one. If prev spans 10 to 14 in
            // the same volume region and pp starts at 14, the gap is 0 and the thickness 4, so
            // prev goes; spanning 5 to 14 it is 9 thick and stays.
            if (prev != InputHdp && prev->pt_magic == PT_MAGIC &&
                fabs(out_dist(prev) - in_dist(pp)) < kFastgenContact && prev->pt_regionp == vol &&
                out_dist(prev) - in_dist(prev) < kFastgenDepth) {
                DEQUEUE_PT(prev);
                FREE_PT(prev, ap->a_resource);
            }
            // The volume loses pp whether or not the partition before it was removed.
            ZU_PTBL_GET(tbl, j) = nullptr;
        }
    }
}

// Largest ray number of the tree's solids in the partition; -1 where a solid has no segment.
int bool_max_raynum(const union tree *tp, const struct partition *pp) {
    if (!tp) return -1;
    ZU_CK_MAGIC(tp, RT_TREE_MAGIC, "union tree");
    switch (tp->tr_op) {
        case OP_NOP:
            return -1;
        case OP_SOLID:
            // Searches from the end, so if a solid has several segments here the last one listed
            // supplies the ray number. A segment whose entry hit has no ray gives -1.
            for (int64_t i = pp->pt_seglist.count - 1; i >= 0; i--) {
                const struct seg *segp =
                    static_cast<const struct seg *>(ZU_PTBL_GET(&pp->pt_seglist, i));
                CK_SEG(segp);
                if (segp->seg_stp != tp->tr_a.tu_stp) continue;
                return segp->seg_in.hit_rayp ? segp->seg_in.hit_rayp->index : -1;
            }
            return -1;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR: {
            // The operator makes no difference: a subtracted solid's ray number counts as much as
            // a united one's, and -1 from one side gives way to any ray number from the other.
            const int a = bool_max_raynum(tp->tr_b.tb_left, pp);
            const int b = bool_max_raynum(tp->tr_b.tb_right, pp);
            return a > b ? a : b;
        }
        case OP_NOT:
            return bool_max_raynum(tp->tr_b.tb_left, pp);
        default:
            zu_bomb("bool_max_raynum: bad op\n");
    }
    return -1;
}

// o takes pp's end, and the segments of pp it lacks.
void extend_over(struct partition *o, const struct partition *pp) {
    o->pt_outseg = pp->pt_outseg;
    o->pt_outhit = pp->pt_outhit;
    o->pt_outflip = pp->pt_outflip;
    for (int64_t i = 0; i < pp->pt_seglist.count; i++)
        zu_ptbl_ins_unique(&o->pt_seglist, ZU_PTBL_GET(&pp->pt_seglist, i));
}

// A null region is not a plate. rt_rebuild_overlaps relies on this when it tests the region of a
// partition directly.
bool is_plate(const struct region *regp) {
    return regp && regp->reg_is_fastgen == 1;
}

}  // namespace

extern "C" void rt_default_logoverlap(struct application *ap, const struct partition *pp,
                                      const struct zu_ptbl *regiontable,
                                      const struct partition *InputHdp) {
    (void)InputHdp;
    CK_AP(ap);
    CK_PT(pp);
    CK_PTBL(regiontable);

    // The incremented value is this call's own number, so two threads cannot both act on the same
    // count.
    const unsigned long calls = ++overlap_log_calls;
    if (calls > kLogAllOverlaps) {
        // Calls 1 to 100 are reported; after that only 103, 203, 303 and so on, each preceded by
        // the note on omissions.
        if (calls % kLogAllOverlaps != 3) return;
        zu_log("(overlaps omitted)\n");
    }

    // One log call for the whole report keeps its lines together.
    struct zu_vls msg = ZU_VLS_EMPTY;
    zu_vls_extend(&msg, 640);
    zu_vls_strcat(&msg, "\n");
    for (int64_t i = 0; i < regiontable->count; i++) {
        // The printed number is the slot number plus one, so a cleared slot shows as a gap in the
        // numbering.
        const struct region *regp = table_region(regiontable, i);
        if (!regp) continue;
        zu_vls_printf(&msg, "OVERLAP%zu: %s\n", (size_t)(i + 1), region_name(regp));
    }
    const double din = in_dist(pp);
    const double dout = out_dist(pp);
    zu_vls_printf(&msg, "OVERLAPa: dist=(%g, %g) isol=%s osol=%s\n", din, dout,
                  seg_solid_name(pp->pt_inseg), seg_solid_name(pp->pt_outseg));
    const double *o = ap->a_ray.r_pt;
    const double *d = ap->a_ray.r_dir;
    // The point is where the ray enters the partition: origin plus entry distance times direction.
    zu_vls_printf(&msg, "OVERLAPb: depth %.5fmm at (%g, %g, %g) x%d y%d lvl%d\n", dout - din,
                  o[0] + din * d[0], o[1] + din * d[1], o[2] + din * d[2], ap->a_x, ap->a_y,
                  ap->a_level);
    zu_log("%s", zu_vls_cstr(&msg));
    zu_vls_free(&msg);
}

// Makes the same structure checks as the logging callback but prints nothing and leaves the
// overlap counter alone.
extern "C" void rt_silent_logoverlap(struct application *ap, const struct partition *pp,
                                     const struct zu_ptbl *regiontable,
                                     const struct partition *InputHdp) {
    (void)InputHdp;
    CK_AP(ap);
    CK_PT(pp);
    CK_PTBL(regiontable);
}

// Delivers its verdict through regiontable: losers are cleared from it and what remains holds the
// partition. The FASTGEN rules run first, then the survivors are compared in turn, with `last` as
// the winner so far. A table emptied by code 0 means that no region holds the partition.
extern "C" void rt_default_multioverlap(struct application *ap, struct partition *pp,
                                        struct zu_ptbl *regiontable, struct partition *InputHdp) {
    CK_AP(ap);
    CK_PT(pp);
    CK_PTBL(regiontable);
    CK_PT_HD(InputHdp);
    // The default is stored in the application itself, so later calls with the same application
    // find it set.
    if (!ap->a_overlap) ap->a_overlap = rt_defoverlap;
    const bool debug = debug_on();

    // FASTGEN plate and volume regions first.
    int n_fastgen = 0;
    for (int64_t i = 0; i < regiontable->count; i++) {
        struct region *regp = table_region(regiontable, i);
        if (!regp) continue;
        CK_REGION(regp);
        if (regp->reg_is_fastgen != 0) n_fastgen++;
    }
    // Both FASTGEN resolvers work on pairs, so fewer than two such regions leave them nothing to
    // do.
    if (n_fastgen >= 2) {
        if (debug) {
            zu_log("I see %d FASTGEN overlaps in this partition\n", n_fastgen);
            for (int64_t i = regiontable->count - 1; i >= 0; i--) {
                struct region *regp = table_region(regiontable, i);
                if (regp) rt_pr_region(regp);
            }
        }
        // Volumes are settled among themselves first; any volume that survives then yields to a
        // plate, if the table has one.
        resolve_volume_volume(pp, regiontable);
        resolve_plate_volume(ap, pp, regiontable, InputHdp);
        for (int64_t i = 0; i < regiontable->count; i++) {
            struct region *regp = table_region(regiontable, i);
            if (regp) CK_REGION(regp);
        }
    }

    // The pairwise rules compare neighbours, so empty slots go first.
    zu_ptbl_rm(regiontable, nullptr);
    // With one region left there is nothing to decide, and slot 0 may be read below only because
    // the table is known not to be empty.
    if (regiontable->count < 2) return;
    struct region *last = table_region(regiontable, 0);
    CK_REGION(last);

    // Saved before the pairwise rules clear losers, because rt_rebuild_overlaps needs the losing
    // regions too. Regions already dropped by the FASTGEN rules are not in the list. The extra
    // null entry marks its end.
    if (ap->a_rt_i && ap->a_rt_i->rti_save_overlaps) {
        if (pp->pt_overlap_reg) zu_free(pp->pt_overlap_reg, "pt_overlap_reg");
        const size_t n = (size_t)regiontable->count;
        pp->pt_overlap_reg = static_cast<struct region **>(
            zu_calloc(n + 1, sizeof(struct region *), "pt_overlap_reg"));
        for (size_t i = 0; i < n; i++) pp->pt_overlap_reg[i] = table_region(regiontable, i);
        pp->pt_overlap_reg[n] = nullptr;
    }

    for (int64_t i = 1; i < regiontable->count; i++) {
        struct region *regp = table_region(regiontable, i);
        if (!regp) continue;
        CK_REGION(regp);

        int code;
        // The order of these tests is the policy. Solid beats air, equal air codes keep the
        // earlier region, and a region outside FASTGEN beats one inside it. Two different air
        // codes match none of the air tests and fall through to the later ones.
        if (last->reg_aircode != 0 && regp->reg_aircode == 0) {
            code = 2;
        } else if (last->reg_aircode == 0 && regp->reg_aircode != 0) {
            code = 1;
        } else if (last->reg_aircode != 0 && last->reg_aircode == regp->reg_aircode) {
            code = 1;
        } else if (last->reg_is_fastgen != 0 && regp->reg_is_fastgen != last->reg_is_fastgen) {
            code = 2;
        } else if (last->reg_is_fastgen == 0 && regp->reg_is_fastgen != 0) {
            code = 1;
        } else {
            const int r1 = bool_max_raynum(last->reg_treetop, pp);
            const int r2 = bool_max_raynum(regp->reg_treetop, pp);
            // Ray numbers decide only when at least one is above zero. The lower number wins: r1 =
            // 0 against r2 = 3 gives code 1 and keeps `last`. A tie goes to regp.
            if (r1 > 0 || r2 > 0) {
                code = r1 < r2 ? 1 : 2;
                if (debug)
                    zu_log("Potential overlay along ray bundle: r1=%d, r2=%d, resolved to %s\n", r1,
                           r2, region_name(code == 1 ? last : regp));
            } else {
                code = ap->a_overlap(ap, pp, last, regp, InputHdp);
            }
        }

        switch (code) {
            case 0:
                if (debug)
                    zu_log("rt_default_multioverlap:  overlap code=0, partition=%p deleted\n",
                           (void *)pp);
                // Clearing the whole table also drops regions not yet compared, so the loop must
                // end here.
                zu_ptbl_reset(regiontable);
                return;
            case 1:
                if (debug)
                    zu_log(
                        "rt_default_multioverlap:  overlap policy=1, code=%d, p retained in "
                        "region=%s\n",
                        code, region_name(last));
                // The slot is set to null, not removed, so that the next index still names the
                // next region.
                ZU_PTBL_GET(regiontable, i) = nullptr;
                break;
            case 2:
                // The previous winner may sit in any earlier slot, so it is cleared by value
                // rather than by index.
                zu_ptbl_zero(regiontable, last);
                if (debug)
                    zu_log(
                        "rt_default_multioverlap:  overlap policy!=(0, 1) code=%d, p retained "
                        "in region=%s\n",
                        code, region_name(regp));
                last = regp;
                break;
            // Any other code clears neither region, and `last` stays the one to compare with the
            // next.
            default:
                break;
        }
    }
}

// Returns 1 to keep reg1 and 2 to keep reg2, never 0, so this resolver does not drop a partition.
extern "C" int rt_defoverlap(struct application *ap, struct partition *pp, struct region *reg1,
                             struct region *reg2, struct partition *pheadp) {
    CK_AP(ap);
    CK_PT(pp);
    CK_REGION(reg1);
    CK_REGION(reg2);

    // Air never wins against anything.
    if (reg1->reg_aircode != 0) return 2;

    // Continue the region of the partition before this one.
    struct partition *prev = pp->pt_back;
    // The first partition has the list head before it, which carries no region and would fail the
    // partition check.
    if (prev && prev != pheadp) {
        CK_PT(prev);
        if (prev->pt_regionp == reg1) return 1;
        if (prev->pt_regionp == reg2) return 2;
    }

    // The lower region number wins, so that neighbouring rays decide alike.
    return reg1->reg_bit < reg2->reg_bit ? 1 : 2;
}

// Take region A on 0 to 4, an overlap of A and B on 4 to 6 held by A, and B on 6 to 10. The first
// partition is extended to 6, the second passes to B, and the third is merged into it. The list
// ends with A on 0 to 6 and B on 4 to 10, so its partitions may now overlap in distance.
extern "C" void rt_rebuild_overlaps(struct partition *PartHdp, struct application *ap,
                                    int rebuild_fastgen_plates_only) {
    CK_PT_HD(PartHdp);
    CK_AP(ap);
    struct resource *resp = ap->a_resource ? ap->a_resource : &rt_uniresource;
    const bool plates_only = rebuild_fastgen_plates_only != 0;

    // Holds partitions that a later one may still extend. Entries are borrowed from the list, and
    // closed ones become null slots.
    struct zu_ptbl open_pts;
    zu_ptbl_init(&open_pts, 0, "Open partitions");

    struct partition *next;
    for (struct partition *pp = PartHdp->pt_forw; pp != PartHdp; pp = next) {
        CK_PT(pp);
        ZU_ASSERT(pp->pt_forw != nullptr);
        // Taken before pp can be freed. It also steps past the copies inserted behind pp below,
        // which are already complete.
        next = pp->pt_forw;

        if (plates_only && !is_plate(pp->pt_regionp)) {
            // Any partition that is not a plate ends every run, so plates on either side of it are
            // not joined.
            zu_ptbl_trunc(&open_pts, 0);
            continue;
        }

        // Extend the partitions still open over pp where their region goes on; close the rest.
        bool gone = false;
        for (int64_t k = 0; k < open_pts.count && !gone; k++) {
            struct partition *o = static_cast<struct partition *>(ZU_PTBL_GET(&open_pts, k));
            if (!o) continue;
            CK_PT(o);
            if (pp->pt_overlap_reg) {
                bool matched = false;
                for (struct region **e = pp->pt_overlap_reg; *e; e++) {
                    // A used entry is skipped, so one entry of the overlap extends at most one
                    // open partition.
                    if (*e == kUsedRegion || *e != o->pt_regionp) continue;
                    extend_over(o, pp);
                    // The open partition now covers pp's own region. Null marks pp as free to take
                    // over one of the remaining regions below.
                    if (pp->pt_regionp == *e) pp->pt_regionp = nullptr;
                    *e = kUsedRegion;
                    matched = true;
                    break;
                }
                // Cleared in place, so that k still points at the right entry.
                if (!matched) ZU_PTBL_GET(&open_pts, k) = nullptr;
            } else if (pp->pt_regionp == o->pt_regionp && in_dist(pp) <= out_dist(o)) {
                extend_over(o, pp);
                DEQUEUE_PT(pp);
                // Unlinked partitions go back to the pool rather than being lost.
                FREE_PT(pp, resp);
                // pp has been freed, so neither this loop nor the code below may touch it again.
                gone = true;
            } else {
                ZU_PTBL_GET(&open_pts, k) = nullptr;
            }
        }
        if (gone) continue;

        if (!pp->pt_overlap_reg) {
            zu_ptbl_ins(&open_pts, pp);
            continue;
        }

        // Give every region of the overlap not yet served a partition of its own.
        int unused = 0;
        for (struct region **e = pp->pt_overlap_reg; *e; e++) {
            if (*e == kUsedRegion) continue;
            CK_REGION(*e);
            unused++;
        }
        // Every region of the overlap was absorbed by an open partition, so pp has nothing left to
        // represent.
        if (unused == 0) {
            DEQUEUE_PT(pp);
            FREE_PT(pp, resp);
            continue;
        }
        struct partition *curr = pp;
        for (struct region **e = pp->pt_overlap_reg; *e; e++) {
            if (*e == kUsedRegion) continue;
            if (plates_only && !is_plate(*e)) continue;
            // While pp has a region, each other region gets a copy. If its own was absorbed, the
            // first eligible region takes pp itself and only later ones need copies.
            if (pp->pt_regionp && *e != pp->pt_regionp) {
                struct partition *newpp;
                COPY_PT(ap->a_rt_i, newpp, pp, resp);
                newpp->pt_regionp = *e;
                // Appending after curr rather than pp keeps the copies in the order of the overlap
                // array.
                APPEND_PT(newpp, curr);
                curr = newpp;
                zu_ptbl_ins(&open_pts, newpp);
            } else {
                pp->pt_regionp = *e;
                zu_ptbl_ins(&open_pts, pp);
            }
        }
        zu_free(pp->pt_overlap_reg, "overlap list");
        pp->pt_overlap_reg = nullptr;

        // A partition whose own region went to an open neighbour and that took none of the
        // remaining ones would be left without a region.
        if (!pp->pt_regionp) {
            zu_ptbl_rm(&open_pts, pp);
            DEQUEUE_PT(pp);
            FREE_PT(pp, resp);
        }
    }
    // Frees the table alone; the partitions it points to stay in the caller's list.
    zu_ptbl_free(&open_pts);
}

extern "C" int rt_partition_len(const struct partition *PartHdp) {
    // A head whose links were never set counts as an empty list.
    if (!PartHdp || !PartHdp->pt_forw) return 0;
    long count = 0;
    for (const struct partition *pp = PartHdp->pt_forw; pp && pp != PartHdp; pp = pp->pt_forw) {
        CK_PT(pp);
        if (++count > kMaxPartitions) zu_bomb("partition length > 10000000 elements\n");
    }
    return (int)count;
}
