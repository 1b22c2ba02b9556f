// The space partition of a prepared instance: building it (one model-sized cell or a non-uniform
// binary space partition), adding and removing solids afterwards, statistics, dumps, plots and
// the release of its nodes.

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/cut.h>
#include <tracer/functab.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/hist.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/semaphore.h>
#include <zu/vls.h>
#include <zv/plot3.h>

#include <initializer_list>
#include <vector>

#include "cut_private.h"

namespace {

// Each of these macros pairs a pointer with the magic number and the type name expected of it, and
// the functions below run them before they follow the pointer's fields.
#define CK_RTI(p) ZU_CK_MAGIC(p, RTI_MAGIC, "struct rt_i")
#define CK_SOLTAB(p) ZU_CK_MAGIC(p, RT_SOLTAB_MAGIC, "struct soltab")
#define CK_PIECELIST(p) ZU_CK_MAGIC(p, RT_PIECELIST_MAGIC, "struct rt_piecelist")

// Pieces of one solid collected per cell without allocating.
constexpr size_t kPieceBuf = 512;

// Farthest extent used as "nothing seen yet" when boxes are accumulated.
constexpr fastf_t kFar = 1.0e73;

// An axis outside 0 to 2 gives '?', so a damaged node can still be logged without indexing past
// the three letters.
char axis_letter(int axis) {
    return (axis >= 0 && axis < 3) ? "XYZ"[axis] : '?';
}

bool debug_cut() {
    return (rt_debug & RT_DEBUG_CUT) != 0;
}

bool debug_detail() {
    return (rt_debug & RT_DEBUG_CUTDETAIL) != 0;
}

// Gives an empty string when the solid has no directory entry or the entry has no name, so the
// result can go straight to a %s.
const char *sol_name(const struct soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "";
}

// Closed-interval overlap of two boxes, no tolerance.
bool boxes_meet(const fastf_t *amin, const fastf_t *amax, const fastf_t *bmin,
                const fastf_t *bmax) {
    // Both tests are strict, so boxes that only touch count as meeting: a solid from 0 to 5 meets
    // a cell from 5 to 10. A solid whose face lies on a cut plane therefore lands in both halves.
    for (int k = 0; k < 3; k++)
        if (amin[k] > bmax[k] || bmin[k] > amax[k]) return false;
    return true;
}

void pr_point_stderr(const char *indent, const char *label, const fastf_t *p) {
    fprintf(stderr, "%s%s (%.6f, %.6f, %.6f)\n", indent, label, p[0], p[1], p[2]);
}

// Returns a node (its lists already released) to the instance's free list.
void put_free(struct rt_i *rtip, union cutter *cutp) {
    // The free list is shared through the instance, so it is changed only under the semaphore that
    // rt_ct_get also takes.
    zu_semaphore_acquire(RT_SEM_MODEL);
    // The free list threads through the first word of each free node.
    cutp->cut_forw = rtip->i->rti_cutter_free;
    // The node stays listed in rti_busy_cutter_nodes while it is free, which is how rt_cut_clean
    // still finds and frees it.
    rtip->i->rti_cutter_free = cutp;
    zu_semaphore_release(RT_SEM_MODEL);
}

// Frees a box node's lists and zeroes their counts; cut nodes hold nothing.
void rt_ct_release_storage(union cutter *cutp) {
    // Pointers are set to null and counts to zero as the lists go, so a second call on the same
    // box does nothing. rt_fr_cut relies on this, since it reaches a child box twice. The children
    // of a cut node are not visited.
    switch (cutp->cut_type) {
        case CUT_CUTNODE:
            return;
        case CUT_BOXNODE: {
            struct boxnode *bp = &cutp->bn;
            if (bp->bn_list) zu_free(bp->bn_list, "bn_list");
            bp->bn_list = nullptr;
            bp->box_count = 0;
            bp->box_room = 0;
            if (bp->bn_piecelist) {
                // Each piece list owns its array of piece numbers, so those arrays have to go
                // before the array of lists that points to them.
                for (size_t i = 0; i < bp->box_piececount; i++)
                    if (bp->bn_piecelist[i].pieces)
                        zu_free(bp->bn_piecelist[i].pieces, "olp->pieces");
                zu_free(bp->bn_piecelist, "bn_piecelist");
            }
            bp->bn_piecelist = nullptr;
            bp->box_piececount = 0;
            bp->box_pieceroom = 0;
            return;
        }
        default:
            zu_log("rt_ct_release_storage: Unknown type [%d]\n", cutp->cut_type);
            return;
    }
}

// Pieces of a box node's piece lists.
size_t piece_total(const struct boxnode *bp) {
    size_t n = 0;
    for (size_t i = 0; i < bp->box_piececount; i++) n += bp->bn_piecelist[i].npieces;
    return n;
}

// Splits a box node again and again until it is small or deep enough or no axis gives a useful
// plane. The lower child is handled by recursion and the upper one by going round the loop, so
// only descents to the lower side use stack. It can also be started on a cut node, in which case
// it works on the leaves beneath.
void rt_ct_optim(struct rt_i *rtip, union cutter *cutp, size_t depth) {
    const size_t cutdepth = (size_t)rtip->i->rti_cutdepth;
    const size_t cutlen = (size_t)rtip->i->rti_cutlen;
    for (;;) {
        if (cutp->cut_type == CUT_CUTNODE) {
            rt_ct_optim(rtip, cutp->cn.cn_below, depth + 1);
            cutp = cutp->cn.cn_above;
            depth++;
            continue;
        }
        if (cutp->cut_type != CUT_BOXNODE) {
            zu_log("rt_ct_optim: bad node [%d]\n", cutp->cut_type);
            return;
        }
        // Pieces count one by one, so a single solid with many pieces is still worth splitting,
        // while a cell with one entry or none is left alone.
        const size_t oldlen = rt_ct_piececount(cutp);
        if (debug_detail())
            zu_log("rt_ct_optim(cutp=%p, depth=%zu) piececount=%zu\n", (void *)cutp, depth, oldlen);
        if (oldlen < 2) return;
        // A node at exactly rti_cutdepth may still be split, so with a limit of 12 the leaves made
        // here can lie at depth 13.
        if (depth > cutdepth) return;
        // Down to depth 5 a cell is tried whatever its length; the length cutoff counts only from
        // depth 6. With rti_cutlen at 3, a cell of three entries is tried at depth 5 and left as
        // it is at depth 6.
        if (depth > 5 && oldlen <= cutlen) return;

        // Try up to three axes, starting with the one this depth favours.
        int axis = (int)(depth % 3);
        bool split = false;
        // Depth 4 starts with Y and goes on to Z and X. Going to the next axis works because a
        // failed rt_ct_box leaves the cell and its lists as they were, and only a successful one
        // turns it into a cut node.
        for (int tries = 0; tries < 3; tries++, axis = (axis + 1) % 3) {
            fastf_t where = 0.0;
            if (rt_ct_old_assess(cutp, axis, &where) && rt_ct_box(rtip, cutp, axis, where, 0)) {
                split = true;
                break;
            }
        }
        if (!split) return;

        const size_t lhs = rt_ct_piececount(cutp->cn.cn_below);
        const size_t rhs = rt_ct_piececount(cutp->cn.cn_above);
        if (lhs >= oldlen && rhs >= oldlen) {
            if (debug_detail())
                zu_log("rt_ct_optim(cutp=%p, depth=%zu) oldlen=%zu, lhs=%zu, rhs=%zu, hopeless\n",
                       (void *)cutp, depth, oldlen, lhs, rhs);
            return;
        }
        // The node is now a cut node: go on with its two children.
    }
}

// Only adds to the counters and histograms of the instance, so the caller has to clear the
// counters and set up the histograms first, as rt_cut_it_solids does. The depth passed in is that
// of the node itself, with the head at 0.
void rt_ct_measure(struct rt_i *rtip, const union cutter *cutp, size_t depth) {
    struct rt_i_internal *ip = rtip->i;
    switch (cutp->cut_type) {
        case CUT_CUTNODE:
            rtip->stats.rti_node_counts[CUT_CUTNODE]++;
            rt_ct_measure(rtip, cutp->cn.cn_below, depth + 1);
            rt_ct_measure(rtip, cutp->cn.cn_above, depth + 1);
            return;
        case CUT_BOXNODE: {
            const struct boxnode *bp = &cutp->bn;
            rtip->stats.rti_node_counts[CUT_BOXNODE]++;
            // The total and the maximum count whole solids only; pieces show up in the histogram
            // of piece counts and in the test for an empty cell.
            rtip->stats.rti_cell_totcount += bp->box_count;
            if (bp->box_count > rtip->stats.rti_cell_maxcount)
                rtip->stats.rti_cell_maxcount = bp->box_count;
            if (depth > rtip->stats.rti_cell_maxdepth) rtip->stats.rti_cell_maxdepth = depth;
            // A cell is empty only when it holds neither a whole solid nor a piece.
            const size_t pieces = rt_ct_piececount(cutp);
            zu_hist_tally(&ip->rti_hist_cell_solids, (double)bp->box_count);
            // The value tallied is the sum from rt_ct_piececount, so a cell with 4 whole solids
            // and 30 pieces is entered as 34.
            zu_hist_tally(&ip->rti_hist_piece_count, (double)pieces);
            zu_hist_tally(&ip->rti_hist_cell_depth, (double)depth);
            if (pieces == 0) rtip->stats.nempty_cells++;
            return;
        }
        default:
            zu_log("rt_ct_measure: bad node [%d]\n", cutp->cut_type);
            return;
    }
}

// Writes every box node of the subtree, coloured by its depth.
void plot_boxes(FILE *fp, const union cutter *cutp, int depth) {
    if (!cutp) return;
    switch (cutp->cut_type) {
        case CUT_CUTNODE:
            plot_boxes(fp, cutp->cn.cn_below, depth + 1);
            plot_boxes(fp, cutp->cn.cn_above, depth + 1);
            return;
        case CUT_BOXNODE:
            // Depths 0, 3, 6 and so on are red, 1, 4, 7 green and the rest blue, so two leaves
            // under the same cut share a colour.
            switch (depth % 3) {
                case 0:
                    plot3_pl_color(fp, 255, 0, 0);
                    break;
                case 1:
                    plot3_pl_color(fp, 0, 255, 0);
                    break;
                default:
                    plot3_pl_color(fp, 0, 0, 255);
                    break;
            }
            plot3_pdv_3box(fp, cutp->bn.box_lo, cutp->bn.box_hi);
            return;
        default:
            return;
    }
}

// The plot of the partition, "rtcut.plot3" in the current directory; skipped when it cannot be
// opened. A symbolic link planted under that name is refused rather than followed.
void plot_cut(const struct rt_i *rtip) {
    int fd = open("rtcut.plot3", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    FILE *fp = fdopen(fd, "wb");
    // A failed fdopen does not take over the descriptor, so it is closed here; once fdopen
    // succeeds, fclose closes both.
    if (!fp) {
        close(fd);
        return;
    }
    plot3_pdv_3space(fp, rtip->rti_plot_min, rtip->rti_plot_max);
    plot_boxes(fp, &rtip->i->rti_cut_head, 0);
    fclose(fp);
}

// Walks the tree for fill_out_bsp and nfill_out_bsp; `who` names the caller in messages.
void fill_out(const struct rt_i *rtip, union cutter *cutp, const fastf_t bounds[6],
              const char *who) {
    // The bounds hold the low corner in entries 0 to 2 and the high corner in 3 to 5. They narrow
    // on the way down, and only leaves are changed.
    switch (cutp->cut_type) {
        case CUT_CUTNODE: {
            const int axis = cutp->cn.cn_axis;
            fastf_t above[6], below[6];
            memcpy(above, bounds, sizeof(above));
            memcpy(below, bounds, sizeof(below));
            // The upper half starts at the plane and the lower half ends there. With bounds of 0
            // to 10 on Y and a split at 4, the upper child gets 4 to 10 through entry 1 and the
            // lower child 0 to 4 through entry 4.
            above[axis] = cutp->cn.cn_split;
            below[axis + 3] = cutp->cn.cn_split;
            fill_out(rtip, cutp->cn.cn_above, above, "nfill_out_bsp");
            fill_out(rtip, cutp->cn.cn_below, below, "nfill_out_bsp");
            return;
        }
        case CUT_BOXNODE:
            for (int k = 0; k < 3; k++) {
                // A low bound still at INFINITY, or a high one still at -INFINITY, was replaced by
                // no cut on the way down, so that side of the leaf takes the model's limit. Sides
                // that a cut did set keep the box they have.
                if (bounds[k] == INFINITY) cutp->bn.box_lo[k] = rtip->rti_model_min[k];
                if (bounds[k + 3] == -INFINITY) cutp->bn.box_hi[k] = rtip->rti_model_max[k];
            }
            return;
        default:
            zu_log("%s(): unrecognized cut type (%d) in BSP!\n", who, cutp->cut_type);
            if (strcmp(who, "fill_out_bsp") == 0)
                zu_bomb("fill_out_bsp(): unrecognized cut type in BSP!\n");
            zu_bomb("nfill_out_bsp(): unrecognized cut type in BSP!\n");
    }
}

}  // namespace

extern "C" {

// Counts the entries of a leaf, each whole solid as one and each piece as one: 4 whole solids and
// two lists of 10 and 20 pieces give 34. It must not be called on a cut node, whose fields share
// the same storage.
size_t rt_ct_piececount(const union cutter *cutp) {
    ZU_ASSERT(cutp->cut_type == CUT_BOXNODE);
    return cutp->bn.box_count + piece_total(&cutp->bn);
}

// Takes a node from the instance's free list, or allocates one when the list is empty. The node
// comes back zeroed, so the caller has to set its type before passing it on.
union cutter *rt_ct_get(struct rt_i *rtip) {
    CK_RTI(rtip);
    struct rt_i_internal *ip = rtip->i;
    zu_semaphore_acquire(RT_SEM_MODEL);
    // The table is set up on first use and recognised by its magic number.
    if (ip->rti_busy_cutter_nodes.l.magic != ZU_PTBL_MAGIC)
        zu_ptbl_init(&ip->rti_busy_cutter_nodes, 128, "rti_busy_cutter_nodes");
    // A fresh node goes through the free list and is taken off again by the common path below. It
    // enters the table once, at allocation, so reuse does not list it twice and rt_cut_clean frees
    // it once.
    if (!ip->rti_cutter_free) {
        auto *fresh = static_cast<union cutter *>(zu_calloc(1, sizeof(union cutter), " rt_ct_get"));
        zu_ptbl_ins(&ip->rti_busy_cutter_nodes, fresh);
        fresh->cut_forw = nullptr;
        ip->rti_cutter_free = fresh;
    }
    union cutter *cutp = ip->rti_cutter_free;
    ip->rti_cutter_free = cutp->cut_forw;
    zu_semaphore_release(RT_SEM_MODEL);
    // A reused node still holds its old fields and the free-list link in its first word. Clearing
    // can wait until after the semaphore is released, because the node is off the list and belongs
    // to this caller.
    memset(cutp, 0, sizeof(*cutp));
    return cutp;
}

// Appends a solid to a leaf without testing it against the leaf's box or looking for a duplicate;
// both are up to the caller. A solid with pieces goes into the piece lists with all its pieces,
// any other into bn_list.
void rt_cut_extend(union cutter *cutp, struct soltab *stp, const struct rt_i *rtip) {
    CK_SOLTAB(stp);
    CK_RTI(rtip);
    ZU_ASSERT(cutp->cut_type == CUT_BOXNODE);
    if (debug_detail())
        zu_log("rt_cut_extend(cutp=%p) %s npieces=%ld\n", (void *)cutp, sol_name(stp),
               stp->st_npieces);
    struct boxnode *bp = &cutp->bn;

    if (stp->st_npieces > 0) {
        if (!bp->bn_piecelist) {
            ZU_ASSERT(rtip->stats.nsolids > 0);
            // Sized for the case that every solid of the instance has pieces: 100 solids give room
            // for 102 lists.
            bp->box_pieceroom = (size_t)rtip->stats.nsolids + 2;
            bp->bn_piecelist = static_cast<struct rt_piecelist *>(zu_calloc(
                bp->box_pieceroom, sizeof(struct rt_piecelist), "rt_cut_extend: piece lists"));
            bp->box_piececount = 0;
        } else if (bp->box_piececount >= bp->box_pieceroom) {
            // More solids with pieces than the instance counted: grow rather than overrun.
            const size_t room = bp->box_pieceroom ? bp->box_pieceroom * 2 : 8;
            bp->bn_piecelist = static_cast<struct rt_piecelist *>(
                zu_realloc(bp->bn_piecelist, room * sizeof(struct rt_piecelist),
                           "rt_cut_extend: piece lists"));
            bp->box_pieceroom = room;
        }
        // The entry is filled completely here, which matters after a realloc, since the added room
        // is not cleared.
        struct rt_piecelist *plp = &bp->bn_piecelist[bp->box_piececount++];
        plp->magic = RT_PIECELIST_MAGIC;
        plp->stp = stp;
        plp->npieces = (size_t)stp->st_npieces;
        plp->pieces = static_cast<long *>(zu_malloc(plp->npieces * sizeof(long), "pieces[]"));
        // The new list names every piece in order, so a solid with three pieces gets 0, 1, 2.
        // Later splits thin this list out in filter_pieces.
        for (size_t i = 0; i < plp->npieces; i++) plp->pieces[i] = (long)i;
        return;
    }

    if (bp->box_count >= bp->box_room) {
        if (bp->box_room == 0 || !bp->bn_list) {
            const size_t cutlen = (size_t)(rtip->i->rti_cutlen > 0 ? rtip->i->rti_cutlen : 0);
            // The first allocation is meant to last: a cutoff of 3 with 100 solids gives 102
            // slots, and a cutoff of 8 with 3 solids gives 8.
            size_t room = cutlen > rtip->stats.nsolids ? cutlen : (size_t)rtip->stats.nsolids + 2;
            // Guarantees at least one free slot for the append below, even when the count has
            // passed the number of solids on record.
            if (room <= bp->box_count) room = bp->box_count + 1;
            if (bp->bn_list) zu_free(bp->bn_list, "bn_list");
            bp->bn_list = static_cast<struct soltab **>(
                zu_malloc(room * sizeof(struct soltab *), "rt_cut_extend: initial list alloc"));
            bp->box_room = room;
        } else {
            // Growing eightfold keeps reallocations rare: 5 slots become 40, then 320.
            bp->box_room *= 8;
            bp->bn_list = static_cast<struct soltab **>(zu_realloc(
                bp->bn_list, bp->box_room * sizeof(struct soltab *), "rt_cut_extend: list extend"));
        }
    }
    bp->bn_list[bp->box_count++] = stp;
}

// Proposes a split position just outside the face nearest the middle of the cell. In a cell from 0
// to 10 with solids at 1 to 4 and 6.5 to 9, the middle is 5 and the nearest face is 4, so the
// answer is 4.1. It changes nothing in the cell, and on a result of 0 the output is not written.
int rt_ct_old_assess(const union cutter *cutp, int axis, fastf_t *where_out) {
    if (debug_detail()) zu_log("rt_ct_old_assess(%p, %c)\n", (const void *)cutp, axis_letter(axis));
    const struct boxnode *bp = &cutp->bn;
    const fastf_t left = bp->box_lo[axis];
    const fastf_t right = bp->box_hi[axis];
    // Cells narrower than 2 units are not split. Writing the test as a negation also turns away a
    // width that is not a number.
    if (!(right - left >= 2.0)) return 0;

    // Look for the solid face nearest the middle of the cell.
    const fastf_t middle = (left + right) * 0.5;
    // The distance to beat starts at half the width, so only faces strictly inside the cell can
    // win. Faces on or beyond its walls still count towards the extents.
    fastf_t d = middle - left;
    fastf_t where = left;
    // The extents of the contents are not clipped to the cell. They catch a plane that misses the
    // contents: in a cell from 0 to 10 with one solid at 2 to 8, the first choice is 1.9, which
    // lies below the extent, so the plane moves to 5.
    fastf_t lo_ext = kFar, hi_ext = -kFar;
    // The plane goes 0.1 beyond the face, away from the solid, because a plane exactly on the face
    // would leave the solid touching both halves. Distances are compared strictly, so of two
    // equally near faces the one seen first wins.
    auto consider = [&](fastf_t lo, fastf_t hi) {
        if (lo < lo_ext) lo_ext = lo;
        if (hi > hi_ext) hi_ext = hi;
        if (fabs(lo - middle) < d) {
            d = fabs(lo - middle);
            where = lo - 0.1;
        }
        if (fabs(hi - middle) < d) {
            d = fabs(hi - middle);
            where = hi + 0.1;
        }
    };
    for (size_t i = 0; i < bp->box_count; i++) {
        const struct soltab *stp = bp->bn_list[i];
        consider(stp->st_min[axis], stp->st_max[axis]);
    }
    // Lists and pieces are taken from last to first, which decides between faces at equal
    // distance, so changing the direction can change the tree.
    for (size_t i = bp->box_piececount; i-- > 0;) {
        const struct rt_piecelist *plp = &bp->bn_piecelist[i];
        const struct soltab *stp = plp->stp;
        for (size_t j = plp->npieces; j-- > 0;) {
            const struct bound_rpp *rpp = &stp->st_piece_rpps[plp->pieces[j]];
            consider(rpp->min[axis], rpp->max[axis]);
        }
    }
    if (debug_detail())
        zu_log("rt_ct_old_assess() left=%g, where=%g, right=%g, offcenter=%g\n", left, where, right,
               d);

    // A split outside the contents would only make an empty cell: split the contents instead.
    if (where > hi_ext || where < lo_ext) where = (lo_ext + hi_ext) * 0.5;

    // When no face lay inside the cell the position is still the left wall and is refused here. So
    // is a midpoint that fell outside, which can happen because the extents are not clipped.
    if (!(left < where && where < right)) return 0;
    // Both halves must be wider than 1 unit, which stops thin slices from being cut off at the
    // walls.
    if (!(where - left > 1.0 && right - where > 1.0)) return 0;
    *where_out = where;
    return 1;
}

namespace {

// How many list entries ahead a solid record is fetched while a list is filtered: the records
// lie scattered in memory and the filter reads little of each.
constexpr size_t kPrefetchAhead = 8;

// Asks for the start of the record and for the part with st_max, which may lie on different cache
// lines. A prefetch is only a hint and does not change the result.
void prefetch_solid(const struct soltab *stp) {
    __builtin_prefetch(stp);
    __builtin_prefetch(&stp->st_max);
}

// Whether the solid belongs in a cell of the box lo..hi.
bool solid_in_cell(const struct soltab *stp, const fastf_t *lo, const fastf_t *hi,
                   const struct rt_i *rtip) {
    // A radius that is zero, negative or not a number keeps the solid out of every cell.
    if (!(stp->st_aradius > 0)) return false;
    // An infinite solid has no useful box and skips this test, but the classifier below may still
    // rule it out.
    if (stp->st_aradius < INFINITY && !boxes_meet(lo, hi, stp->st_min, stp->st_max)) return false;
    // The type number is checked before it indexes the table, and a type without a classifier
    // keeps its solid on the strength of the box test alone. Only the answer 3 drops it.
    if (stp->st_id >= 0 && stp->st_id <= ID_MAXIMUM && OBJ[stp->st_id].ft_classify &&
        OBJ[stp->st_id].ft_classify(stp, lo, hi, &rtip->rti_tol) == 3)
        return false;
    return true;
}

// The new list gets as many slots as the old one has entries. A filter can only drop solids, so
// the loops that fill it need no bounds check. An empty old list gives a null pointer and no room.
void start_solid_list(struct boxnode *np, const struct boxnode *op) {
    np->box_count = 0;
    np->box_room = op->box_count;
    np->bn_list = nullptr;
    if (op->box_count > 0)
        np->bn_list = static_cast<struct soltab **>(
            zu_malloc(op->box_count * sizeof(struct soltab *), "rt_ck_overlap: bn_list"));
}

// The solids of `op` that `np` keeps, from the last to the first; 1 when some were dropped.
int filter_solids(struct boxnode *np, const struct boxnode *op, const struct rt_i *rtip) {
    start_solid_list(np, op);
    if (op->box_count == 0) return 0;
    // Walking backwards reverses the order: if A, B, C are all kept they come out as C, B, A, and
    // the next split turns them round again.
    for (size_t i = op->box_count; i-- > 0;) {
        // The look-ahead runs backwards like the loop, and the test keeps the index from wrapping
        // below zero for the last eight entries.
        if (i >= kPrefetchAhead) prefetch_solid(op->bn_list[i - kPrefetchAhead]);
        struct soltab *stp = op->bn_list[i];
        CK_SOLTAB(stp);
        if (rt_debug & RT_DEBUG_BOXING) {
            zu_log("rt_ck_overlap(%s)\n", sol_name(stp));
            pr_point_stderr("", " box min", np->box_lo);
            pr_point_stderr("", " sol min", stp->st_min);
            pr_point_stderr("", " box max", np->box_hi);
            pr_point_stderr("", " sol max", stp->st_max);
        }
        if (solid_in_cell(stp, np->box_lo, np->box_hi, rtip)) np->bn_list[np->box_count++] = stp;
    }
    return np->box_count < op->box_count ? 1 : 0;
}

// filter_solids for the two halves of a split in one pass over the old list, so each solid
// record is read once; the lists come out exactly as from two separate passes.
void filter_solids_pair(struct boxnode *lp, struct boxnode *up, const struct boxnode *op,
                        const struct rt_i *rtip, int *lost_lower, int *lost_upper) {
    // Both halves get full-sized lists, 200 slots in all for an old list of 100, because either
    // half may keep everything.
    start_solid_list(lp, op);
    start_solid_list(up, op);
    *lost_lower = *lost_upper = 0;
    if (op->box_count == 0) return;
    for (size_t i = op->box_count; i-- > 0;) {
        if (i >= kPrefetchAhead) prefetch_solid(op->bn_list[i - kPrefetchAhead]);
        struct soltab *stp = op->bn_list[i];
        CK_SOLTAB(stp);
        // The two tests are independent, so a solid that crosses or touches the plane goes into
        // both lists.
        if (solid_in_cell(stp, lp->box_lo, lp->box_hi, rtip)) lp->bn_list[lp->box_count++] = stp;
        if (solid_in_cell(stp, up->box_lo, up->box_hi, rtip)) up->bn_list[up->box_count++] = stp;
    }
    *lost_lower = lp->box_count < op->box_count ? 1 : 0;
    *lost_upper = up->box_count < op->box_count ? 1 : 0;
}

// The piece lists of `op` that `np` keeps, against its box widened by the distance tolerance;
// 1 when some pieces were dropped.
int filter_pieces(struct boxnode *np, const struct boxnode *op, const struct rt_i *rtip) {
    int ret = 0;
    np->box_piececount = 0;
    np->box_pieceroom = 0;
    np->bn_piecelist = nullptr;
    if (op->box_piececount == 0 || !op->bn_piecelist) return ret;
    // One slot for each old list is enough, since a list is either kept in thinned form or left
    // out.
    np->bn_piecelist = static_cast<struct rt_piecelist *>(
        zu_calloc(op->box_piececount, sizeof(struct rt_piecelist), "rt_piecelist"));
    np->box_pieceroom = op->box_piececount;
    const fastf_t tol = rtip->rti_tol.dist;
    // Widening lets a piece just outside the cell stay with it: with a tolerance of 0.005 and a
    // high side at 10, a piece that starts at 10.003 is kept.
    const point_t lo = {np->box_lo[0] - tol, np->box_lo[1] - tol, np->box_lo[2] - tol};
    const point_t hi = {np->box_hi[0] + tol, np->box_hi[1] + tol, np->box_hi[2] + tol};
    for (size_t i = op->box_piececount; i-- > 0;) {
        const struct rt_piecelist *plp = &op->bn_piecelist[i];
        CK_PIECELIST(plp);
        struct soltab *stp = plp->stp;
        CK_SOLTAB(stp);
        // The first 512 kept pieces go on the stack and only the rest on the heap. Of 700 kept
        // pieces, 512 are in buf and 188 in more, so most small cells cost one allocation for each
        // list.
        long buf[kPieceBuf];
        size_t nbuf = 0;
        long *more = nullptr;
        size_t nmore = 0, more_room = 0;
        for (size_t j = plp->npieces; j-- > 0;) {
            const long idx = plp->pieces[j];
            const struct bound_rpp *rpp = &stp->st_piece_rpps[idx];
            if (!boxes_meet(lo, hi, rpp->min, rpp->max)) continue;
            if (nbuf < kPieceBuf) {
                buf[nbuf++] = idx;
                continue;
            }
            if (nmore >= more_room) {
                // The overflow grows by a fixed 512 entries at a time and is touched only when buf
                // is full.
                more_room += kPieceBuf;
                more =
                    static_cast<long *>(zu_realloc(more, more_room * sizeof(long), "more_pieces"));
            }
            more[nmore++] = idx;
        }
        const size_t kept = nbuf + nmore;
        // A list that lost every piece has shed entries too.
        if (kept < plp->npieces) ret = 1;
        // A solid with no piece in the cell gets no entry at all, so every list stored here has at
        // least one piece.
        if (kept > 0) {
            struct rt_piecelist *nlp = &np->bn_piecelist[np->box_piececount++];
            nlp->magic = RT_PIECELIST_MAGIC;
            nlp->stp = stp;
            nlp->npieces = kept;
            nlp->pieces = static_cast<long *>(zu_malloc(kept * sizeof(long), "olp->pieces[]"));
            // The stack part comes first and the overflow after it, which keeps the order in which
            // pieces were found: from last to first in the old list.
            memcpy(nlp->pieces, buf, nbuf * sizeof(long));
            if (nmore) memcpy(nlp->pieces + nbuf, more, nmore * sizeof(long));
        }
        if (more) zu_free(more, "more_pieces");
    }
    return ret;
}

}  // namespace

// Fills the lists of the new node with what the old node holds inside the new node's box, and
// reports 1 when anything was dropped. The box must be set beforehand, and the new node must not
// own lists yet, since its pointers are overwritten. The old node is only read.
int rt_ck_overlap(union cutter *newnode, const union cutter *oldnode, const struct rt_i *rtip) {
    CK_RTI(rtip);
    const int lost_solids = filter_solids(&newnode->bn, &oldnode->bn, rtip);
    const int lost_pieces = filter_pieces(&newnode->bn, &oldnode->bn, rtip);
    return lost_solids || lost_pieces;
}

// Tries to split a leaf at the given plane. On 1 the node has become a cut node in place, so
// pointers to it stay valid and its children are new leaves. On 0 nothing about it has changed.
int rt_ct_box(struct rt_i *rtip, union cutter *cutp, int axis, fastf_t where, int force) {
    CK_RTI(rtip);
    if (debug_detail())
        zu_log("rt_ct_box(%p, %c) %g .. %g .. %g\n", (void *)cutp, axis_letter(axis),
               cutp->bn.box_lo[axis], where, cutp->bn.box_hi[axis]);
    union cutter *lower = rt_ct_get(rtip);
    union cutter *upper = rt_ct_get(rtip);
    for (union cutter *np : {lower, upper}) {
        np->bn.bn_type = CUT_BOXNODE;
        for (int k = 0; k < 3; k++) {
            np->bn.box_lo[k] = cutp->bn.box_lo[k];
            np->bn.box_hi[k] = cutp->bn.box_hi[k];
        }
    }
    // The halves share the plane itself, with no gap between them.
    lower->bn.box_hi[axis] = where;
    upper->bn.box_lo[axis] = where;
    int lost_lower, lost_upper;
    if (rt_debug & RT_DEBUG_BOXING) {
        // The trace shows each half's filtering on its own.
        lost_lower = rt_ck_overlap(lower, cutp, rtip);
        lost_upper = rt_ck_overlap(upper, cutp, rtip);
    } else {
        filter_solids_pair(&lower->bn, &upper->bn, &cutp->bn, rtip, &lost_lower, &lost_upper);
        // The pair filter has already set both flags for whole solids, so pieces may only raise
        // them; assigning the result directly would lose that answer.
        if (filter_pieces(&lower->bn, &cutp->bn, rtip)) lost_lower = 1;
        if (filter_pieces(&upper->bn, &cutp->bn, rtip)) lost_upper = 1;
    }

    // Without force, a split has to spare at least one half some entry. If both halves would hold
    // everything, the plane separates nothing and the extra node would only lengthen the tree.
    if (force || lost_lower || lost_upper) {
        // The lists must be released before the cut fields are written, because both share the
        // union's storage and the pointers would be overwritten. The children hold copies of their
        // own by now.
        rt_ct_release_storage(cutp);
        cutp->cn.cn_type = CUT_CUTNODE;
        cutp->cn.cn_axis = axis;
        cutp->cn.cn_split = where;
        cutp->cn.cn_below = lower;
        cutp->cn.cn_above = upper;
        return 1;
    }
    if (debug_detail())
        zu_log("rt_ct_box:  no luck, len=%zu, axis=%c\n", cutp->bn.box_count, axis_letter(axis));
    // Lists go first, because a node on the free list is expected to hold none and is cleared
    // without a look at its pointers when taken again.
    rt_ct_release_storage(lower);
    rt_ct_release_storage(upper);
    put_free(rtip, lower);
    put_free(rtip, upper);
    return 0;
}

// Cuts large empty margins off the leaves below a node and returns how many cells it split. It
// works on the finished tree from rt_ct_optim and does not look at the depth limit, so leaves can
// end up deeper than rti_cutdepth.
size_t split_mostly_empty_cells(struct rt_i *rtip, union cutter *cutp) {
    switch (cutp->cut_type) {
        case CUT_CUTNODE:
            return split_mostly_empty_cells(rtip, cutp->cn.cn_below) +
                   split_mostly_empty_cells(rtip, cutp->cn.cn_above);
        case CUT_BOXNODE:
            break;
        default:
            return 0;
    }
    const struct boxnode *bp = &cutp->bn;

    // Box of the contents, clipped to the cell.
    point_t min = {kFar, kFar, kFar};
    point_t max = {-kFar, -kFar, -kFar};
    auto grow = [&](const fastf_t *lo, const fastf_t *hi) {
        for (int k = 0; k < 3; k++) {
            if (lo[k] < min[k]) min[k] = lo[k];
            if (hi[k] > max[k]) max[k] = hi[k];
        }
    };
    for (size_t i = 0; i < bp->box_count; i++) grow(bp->bn_list[i]->st_min, bp->bn_list[i]->st_max);
    for (size_t i = 0; i < bp->box_piececount; i++) {
        const struct rt_piecelist *plp = &bp->bn_piecelist[i];
        for (size_t j = 0; j < plp->npieces; j++) {
            const struct bound_rpp *rpp = &plp->stp->st_piece_rpps[plp->pieces[j]];
            grow(rpp->min, rpp->max);
        }
    }
    // Contents can reach beyond the cell, so their box is clipped before gaps are measured. In an
    // empty cell from 0 to 10 the start values clip to a minimum of 10 and a maximum of 0, which
    // gives a gap of 10 on both sides.
    for (int k = 0; k < 3; k++) {
        min[k] = fmin(fmax(min[k], bp->box_lo[k]), bp->box_hi[k]);
        max[k] = fmin(fmax(max[k], bp->box_lo[k]), bp->box_hi[k]);
    }

    // The largest empty gap on any axis, and on which side of the contents it lies.
    fastf_t gap[3];
    bool gap_above[3];
    for (int k = 0; k < 3; k++) {
        const fastf_t below = min[k] - bp->box_lo[k];
        const fastf_t above = bp->box_hi[k] - max[k];
        // On a tie the gap above the contents is taken.
        gap_above[k] = above >= below;
        gap[k] = gap_above[k] ? above : below;
    }
    int axis = 0;
    // The comparison is strict, so equal gaps go to the lowest axis.
    for (int k = 1; k < 3; k++)
        if (gap[k] > gap[axis]) axis = k;
    // Only a gap wider than half the cell is worth a cut. In a cell from 0 to 10 with contents
    // from 1 to 3, the gap above is 7 and passes the limit of 5, and the plane goes just above 3.
    if (!(gap[axis] > (bp->box_hi[axis] - bp->box_lo[axis]) * 0.5)) return 0;

    const fastf_t tol = rtip->rti_tol.dist;
    // The plane stands off from the contents by the tolerance, on the side of the gap.
    const fastf_t where = gap_above[axis] ? max[axis] + tol : min[axis] - tol;
    if (where < bp->box_lo[axis] || where > bp->box_hi[axis]) return 0;
    // Both halves must be at least 2 units wide. This also turns away an empty cell as long as the
    // tolerance is below 2, since its plane lies only that far from the low wall.
    if (where - bp->box_lo[axis] < 2.0 || bp->box_hi[axis] - where < 2.0) return 0;
    // The split is forced, so it goes through whatever the filters report.
    if (!rt_ct_box(rtip, cutp, axis, where, 1)) return 0;
    // The node is now a cut node, and both halves are tried again. The recursion ends because each
    // cut takes at least 2 units off the width of either half.
    return 1 + split_mostly_empty_cells(rtip, cutp->cn.cn_below) +
           split_mostly_empty_cells(rtip, cutp->cn.cn_above);
}

// Gathers the solids from the hash chains of the instance and hands them to rt_cut_it_solids, so
// the order in the first cell is the order of the chains.
void rt_cut_it(struct rt_i *rtip) {
    CK_RTI(rtip);
    std::vector<struct soltab *> solids;
    solids.reserve((size_t)rtip->stats.nsolids);
    for (size_t i = 0; i < RT_DBNHASH; i++) {
        struct zu_list *head = &rtip->i->rti_solidheads[i];
        // Each chain is circular and ends when it comes back to its head, so an empty chain adds
        // nothing. The cast below holds only while the list link is the first member of struct
        // soltab.
        for (struct zu_list *lp = head->forw; lp != head; lp = lp->forw)
            solids.push_back(reinterpret_cast<struct soltab *>(lp));
    }
    rt_cut_it_solids(rtip, solids.data(), solids.size());
}

// Builds the partition from the given solids: first one cell with everything, then the chosen
// method, then the statistics. The model's box has to be final by now, since it becomes the box of
// the first cell and so bounds every leaf.
void rt_cut_it_solids(struct rt_i *rtip, struct soltab *const *solids, size_t nsolids) {
    CK_RTI(rtip);
    struct rt_i_internal *ip = rtip->i;

    // Every live solid into one model-sized cell.
    auto *finp = static_cast<union cutter *>(zu_calloc(1, sizeof(union cutter), "union cutter"));
    finp->bn.bn_type = CUT_BOXNODE;
    for (int k = 0; k < 3; k++) {
        finp->bn.box_lo[k] = rtip->rti_model_min[k];
        finp->bn.box_hi[k] = rtip->rti_model_max[k];
    }
    // Room for all counted solids plus one, so the appends below normally need no growth.
    finp->bn.box_room = (size_t)rtip->stats.nsolids + 1;
    finp->bn.bn_list = static_cast<struct soltab **>(
        zu_malloc(finp->bn.box_room * sizeof(struct soltab *), "rt_cut_it: initial list alloc"));
    ip->rti_inf_box.cut_type = CUT_BOXNODE;
    for (size_t i = 0; i < nsolids; i++) {
        if (i + kPrefetchAhead < nsolids) prefetch_solid(solids[i + kPrefetchAhead]);
        struct soltab *stp = solids[i];
        CK_SOLTAB(stp);
        // Solids whose radius is not positive take no part in the partition.
        if (!(stp->st_aradius > 0)) continue;
        rt_cut_extend(finp, stp, rtip);
        // An infinite solid is entered twice, in the cell that will be split and in the separate
        // box that holds infinite solids only.
        if (stp->st_aradius >= INFINITY) rt_cut_extend(&ip->rti_inf_box, stp, rtip);
    }

    switch (rtip->rti_space_partition) {
        case RT_PART_NUGRID:
            // The copy moves the list pointers into the head, which is stored inside the instance.
            // Only the empty shell is freed later, because releasing its lists would leave the
            // head with dangling pointers.
            ip->rti_cut_head = *finp;
            // The cutoff is set to the full length and the depth to 0, which describes a tree of
            // one leaf.
            ip->rti_cutlen = (int)rt_ct_piececount(&ip->rti_cut_head);
            ip->rti_cutdepth = 0;
            if (debug_cut())
                zu_log(
                    "Null Space Partitioning: one model-sized cell containing %zu primitive "
                    "entries\n",
                    (size_t)ip->rti_cutlen);
            break;
        case RT_PART_NUBSPT: {
            // The limits follow the natural logarithm of the number of solids. For 1000 solids it
            // is 6.9, so the length cutoff is 6 and the depth 12. For 10 solids it is 2.4, and the
            // minimums give 3 and 12. A million solids would give a depth of 26, which is held to
            // 24.
            const int len = (int)floor(log((double)rtip->stats.nsolids + 1.0));
            int depth = 2 * len;
            ip->rti_cutlen = len < 3 ? 3 : len;
            if (depth < 12) depth = 12;
            if (depth > 24) depth = 24;
            // Quick preparation comes after the clamps, so it can go below the minimum of 12.
            if (rtip->rti_quick_prep) depth = 6;
            ip->rti_cutdepth = depth;
            if (debug_cut())
                zu_log(
                    "Before Space Partitioning: Max Tree Depth=%zu, Cutoff primitive count=%zu\n",
                    (size_t)ip->rti_cutdepth, (size_t)ip->rti_cutlen);
            // A table from an earlier build is released first, so the function can run again on
            // the same instance.
            if (ip->rti_cuts_waiting.l.magic == ZU_PTBL_MAGIC) zu_ptbl_free(&ip->rti_cuts_waiting);
            zu_ptbl_init(&ip->rti_cuts_waiting, (size_t)rtip->stats.nsolids,
                         "rti_cuts_waiting ptbl");
            ip->rti_cut_head = *finp;
            rt_ct_optim(rtip, &ip->rti_cut_head, 0);
            // Runs after rt_ct_optim, because it looks for empty margins in the leaves that pass
            // left behind.
            const size_t nsplit = split_mostly_empty_cells(rtip, &ip->rti_cut_head);
            if (debug_cut()) zu_log("split_mostly_empty_cells(): split %zu cells\n", nsplit);
            break;
        }
        default:
            zu_bomb("rt_cut_it: unknown space partitioning method\n");
    }
    // The lists now belong to rti_cut_head.
    zu_free(finp, "union cutter");

    // Statistics of the finished tree.
    zu_hist_free(&ip->rti_hist_cell_solids);
    // Histograms of an earlier build are released before they are set up again.
    zu_hist_free(&ip->rti_hist_piece_count);
    zu_hist_free(&ip->rti_hist_cell_depth);
    zu_hist_init(&ip->rti_hist_cell_solids, 400, 0.0, 400.0);
    zu_hist_init(&ip->rti_hist_piece_count, 400, 0.0, 400.0);
    // One bin for each depth: a limit of 12 gives 13 bins over the range 0 to 13, each one level
    // wide.
    zu_hist_init(&ip->rti_hist_cell_depth, (size_t)ip->rti_cutdepth + 1, 0.0,
                 (double)ip->rti_cutdepth + 1.0);
    // rt_ct_measure only adds or raises, so these values must start from zero on each build.
    for (int k = 0; k < 3; k++) rtip->stats.rti_node_counts[k] = 0;
    rtip->stats.rti_cell_maxcount = 0;
    rtip->stats.rti_cell_totcount = 0;
    rtip->stats.rti_cell_maxdepth = 0;
    rt_ct_measure(rtip, &ip->rti_cut_head, 0);

    // The report reads the statistics just gathered, so it has to come after the measuring walk.
    if (debug_cut()) rt_pr_cut_info(rtip, "Cut");
    if (debug_detail()) rt_pr_cut(&ip->rti_cut_head, 0);
    if (rt_debug & RT_DEBUG_PL_BOX) plot_cut(rtip);
}

// Prints what the last measuring walk stored; it does not visit the tree, so later insertions and
// removals do not show up in it.
void rt_pr_cut_info(const struct rt_i *rtip, const char *str) {
    CK_RTI(rtip);
    const struct rt_i_internal *ip = rtip->i;
    const char *method = rtip->rti_space_partition == RT_PART_NUBSPT   ? "NUBSP"
                         : rtip->rti_space_partition == RT_PART_NUGRID ? "NULL"
                                                                       : "unknown";
    const size_t ncut = (size_t)rtip->stats.rti_node_counts[CUT_CUTNODE];
    const size_t nbox = (size_t)rtip->stats.rti_node_counts[CUT_BOXNODE];
    zu_log("%s %s: %zu cut, %zu box (%zu empty)\n", str ? str : "", method, ncut, nbox,
           (size_t)rtip->stats.nempty_cells);
    // The average is whole solids for each leaf, without pieces, and a tree without leaves gives 0
    // instead of a division by zero.
    zu_log("Cut: maxdepth=%zu, nbins=%zu, maxlen=%zu, avg=%g\n",
           (size_t)rtip->stats.rti_cell_maxdepth, nbox, (size_t)rtip->stats.rti_cell_maxcount,
           nbox ? (double)rtip->stats.rti_cell_totcount / (double)nbox : 0.0);
    // Histograms exist only once a partition has been built.
    if (ip->rti_hist_cell_solids.magic == ZU_HIST_MAGIC)
        zu_hist_pr(&ip->rti_hist_cell_solids, "cut_tree: Number of primitives per leaf cell");
    if (ip->rti_hist_piece_count.magic == ZU_HIST_MAGIC)
        zu_hist_pr(&ip->rti_hist_piece_count, "cut_tree: Number of primitive pieces per leaf cell");
    if (ip->rti_hist_cell_depth.magic == ZU_HIST_MAGIC)
        zu_hist_pr(&ip->rti_hist_cell_depth, "cut_tree: Depth (height)");
}

// Prints the subtree in order, lower side first, and accepts a null node, which it reports and
// skips.
void rt_pr_cut(const union cutter *cutp, int lvl) {
    struct zu_vls indent = ZU_VLS_EMPTY;
    // Three spaces for each level, with a negative level treated as 0.
    zu_vls_spaces(&indent, (size_t)(lvl > 0 ? lvl : 0) * 3);
    // This may point into the text of indent, so indent must stay alive and unchanged until the
    // last message that uses it.
    const char *ind = zu_vls_cstr(&indent) ? zu_vls_cstr(&indent) : "";
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_printf(&v, "%p %s", (const void *)cutp, ind);
    if (!cutp) {
        zu_vls_strcat(&v, "Null???\n");
        zu_log("%s", zu_vls_cstr(&v));
        zu_vls_free(&v);
        zu_vls_free(&indent);
        return;
    }
    switch (cutp->cut_type) {
        case CUT_CUTNODE:
            zu_vls_printf(&v, "CUT L %c < %f\n", axis_letter(cutp->cn.cn_axis), cutp->cn.cn_split);
            zu_log("%s", zu_vls_cstr(&v));
            rt_pr_cut(cutp->cn.cn_below, lvl + 1);
            // A cut node is printed twice, once before each side, so that each half stands under
            // its own condition.
            zu_log("%p %sCUT R %c >= %f\n", (const void *)cutp, ind, axis_letter(cutp->cn.cn_axis),
                   cutp->cn.cn_split);
            rt_pr_cut(cutp->cn.cn_above, lvl + 1);
            break;
        case CUT_BOXNODE: {
            const struct boxnode *bp = &cutp->bn;
            zu_vls_printf(&v,
                          "BOX Contains %zu primitives (%zu alloc), %zu primitives with pieces:\n",
                          bp->box_count, bp->box_room, bp->box_piececount);
            zu_log("%s", zu_vls_cstr(&v));
            struct zu_vls pad = ZU_VLS_EMPTY;
            zu_vls_printf(&pad, "        %s", ind);
            // The corners go to stderr directly while the rest goes through zu_log, so the two can
            // separate when the log is sent elsewhere.
            pr_point_stderr(zu_vls_cstr(&pad), " min", bp->box_lo);
            pr_point_stderr(zu_vls_cstr(&pad), " max", bp->box_hi);
            zu_vls_free(&pad);
            for (size_t i = 0; i < bp->box_count; i++)
                zu_log("%p %s    %s\n", (const void *)cutp, ind, sol_name(bp->bn_list[i]));
            for (size_t i = 0; i < bp->box_piececount; i++) {
                const struct rt_piecelist *plp = &bp->bn_piecelist[i];
                struct zu_vls line = ZU_VLS_EMPTY;
                zu_vls_printf(&line, "%p %s    %s, %zu pieces: ", (const void *)cutp, ind,
                              sol_name(plp->stp), plp->npieces);
                for (size_t j = 0; j < plp->npieces; j++)
                    zu_vls_printf(&line, "%ld, ", plp->pieces[j]);
                zu_vls_strcat(&line, "\n");
                zu_log("%s", zu_vls_cstr(&line));
                zu_vls_free(&line);
            }
            break;
        }
        default:
            zu_vls_printf(&v, "Unknown type [%d]\n", cutp->cut_type);
            zu_log("%s", zu_vls_cstr(&v));
            break;
    }
    zu_vls_free(&v);
    zu_vls_free(&indent);
}

// Releases the lists of a subtree and gives all nodes below the top one back to the free list. The
// top node itself stays with the caller, because the head of the tree lies inside the instance and
// was not taken from rt_ct_get.
void rt_fr_cut(struct rt_i *rtip, union cutter *cutp) {
    CK_RTI(rtip);
    if (!cutp) {
        zu_log("rt_fr_cut NULL\n");
        return;
    }
    switch (cutp->cut_type) {
        case CUT_CUTNODE:
            for (union cutter **childp : {&cutp->cn.cn_below, &cutp->cn.cn_above}) {
                union cutter *child = *childp;
                // The child's own subtree must be emptied first, because putting the child on the
                // free list overwrites its first word and the type with it.
                rt_fr_cut(rtip, child);
                if (child) {
                    // The recursion has already emptied a box child, and for a cut child this call
                    // returns at once, so it does no harm here.
                    rt_ct_release_storage(child);
                    put_free(rtip, child);
                }
                *childp = nullptr;
            }
            // The top node keeps its type with null children, so a second call only logs them.
            return;
        case CUT_BOXNODE:
            rt_ct_release_storage(cutp);
            return;
        default:
            zu_log("rt_fr_cut: Unknown type [%d]\n", cutp->cut_type);
            return;
    }
}

// Frees the node structures of the instance but not the lists inside them, so rt_fr_cut has to run
// on the tree first. After this no pointer to a node from rt_ct_get may be used.
void rt_cut_clean(struct rt_i *rtip) {
    CK_RTI(rtip);
    struct rt_i_internal *ip = rtip->i;
    if (ip->rti_cuts_waiting.l.magic == ZU_PTBL_MAGIC) zu_ptbl_free(&ip->rti_cuts_waiting);
    // Nodes on the free list are in the table as well and are freed through it below, so the list
    // is simply dropped.
    ip->rti_cutter_free = nullptr;
    if (ip->rti_busy_cutter_nodes.l.magic == ZU_PTBL_MAGIC) {
        for (int64_t i = ip->rti_busy_cutter_nodes.count; i-- > 0;)
            zu_free(ZU_PTBL_GET(&ip->rti_busy_cutter_nodes, i), "rt_ct_get");
        zu_ptbl_free(&ip->rti_busy_cutter_nodes);
    }
}

// Adds one solid to every leaf its box reaches in an existing tree, without making new cuts. It
// recurses into the upper side only when the solid needs both, and otherwise walks down in the
// loop.
void insert_in_bsp(struct soltab *stp, union cutter *cutp) {
    CK_SOLTAB(stp);
    while (cutp->cut_type == CUT_CUTNODE) {
        const int axis = cutp->cn.cn_axis;
        // With a split at 5, a solid from 5 to 8 goes only above, one from 2 to 4 only below, and
        // one from 2 to 5 to both sides, since touching the plane counts.
        if (stp->st_min[axis] >= cutp->cn.cn_split) {
            cutp = cutp->cn.cn_above;
            continue;
        }
        if (stp->st_max[axis] >= cutp->cn.cn_split) insert_in_bsp(stp, cutp->cn.cn_above);
        cutp = cutp->cn.cn_below;
    }
    if (cutp->cut_type != CUT_BOXNODE) {
        zu_log("insert_in_bsp(): unrecognized cut type (%d) in BSP!\n", cutp->cut_type);
        zu_bomb("insert_in_bsp(): unrecognized cut type in BSP!\n");
    }
    struct boxnode *bp = &cutp->bn;

    // A whole solid is appended without a test against the leaf's box or a search for an earlier
    // entry, so inserting it twice stores it twice.
    if (stp->st_npieces <= 0) {
        if (bp->box_count >= bp->box_room) {
            if (!bp->bn_list) {
                bp->box_room = 5;
                bp->bn_list = static_cast<struct soltab **>(zu_malloc(
                    bp->box_room * sizeof(struct soltab *), "insert_in_bsp: initial list alloc"));
            } else {
                // Insertions add few solids to any one leaf, so the list grows by five slots
                // instead of multiplying.
                bp->box_room += 5;
                bp->bn_list = static_cast<struct soltab **>(
                    zu_realloc(bp->bn_list, bp->box_room * sizeof(struct soltab *),
                               "insert_in_bsp: list extend"));
            }
        }
        bp->bn_list[bp->box_count++] = stp;
        return;
    }

    // The pieces whose boxes meet the cell.
    const size_t npieces = (size_t)stp->st_npieces;
    long buf[kPieceBuf];
    long *more = nullptr;
    size_t n = 0;
    // The pieces are tested against the leaf's own box as it stands, without the tolerance that
    // filter_pieces adds, so the box has to be up to date before the insertion.
    for (size_t j = 0; j < npieces; j++) {
        const struct bound_rpp *rpp = &stp->st_piece_rpps[j];
        if (!boxes_meet(bp->box_lo, bp->box_hi, rpp->min, rpp->max)) continue;
        if (n < kPieceBuf) {
            buf[n++] = (long)j;
            continue;
        }
        // This point is reached only when buf is full and another piece fits, so the solid has
        // more than 512 pieces. The block takes all that could still follow: 188 entries for a
        // solid of 700.
        if (!more)
            more =
                static_cast<long *>(zu_malloc((npieces - kPieceBuf) * sizeof(long), "more_pieces"));
        // The count runs on over both buffers, so piece number 513 is stored with n at 512, which
        // is entry 0 of the overflow.
        more[n++ - kPieceBuf] = (long)j;
    }
    // When no piece meets the cell the solid leaves no trace in this leaf.
    if (n > 0) {
        if (bp->box_piececount >= bp->box_pieceroom) {
            bp->box_pieceroom = bp->box_piececount + 1;
            bp->bn_piecelist = static_cast<struct rt_piecelist *>(zu_realloc(
                bp->bn_piecelist, bp->box_pieceroom * sizeof(struct rt_piecelist), "bn_piecelist"));
        }
        struct rt_piecelist *plp = &bp->bn_piecelist[bp->box_piececount++];
        plp->magic = RT_PIECELIST_MAGIC;
        plp->stp = stp;
        plp->npieces = n;
        plp->pieces = static_cast<long *>(zu_malloc(n * sizeof(long), "plp->pieces"));
        const size_t nbuf = n < kPieceBuf ? n : kPieceBuf;
        memcpy(plp->pieces, buf, nbuf * sizeof(long));
        if (n > nbuf) memcpy(plp->pieces + nbuf, more, (n - nbuf) * sizeof(long));
    }
    if (more) zu_free(more, "more_pieces");
}

// Takes a solid out of every leaf its box reaches. It is found by st_min and st_max, so these must
// still be the values it was inserted with.
void remove_from_bsp(struct soltab *stp, union cutter *cutp, const struct zn_tol *tol) {
    CK_SOLTAB(stp);
    ZU_CK_MAGIC(tol, ZN_TOL_MAGIC, "struct zn_tol");
    const fastf_t dist = tol->dist;
    while (cutp->cut_type == CUT_CUTNODE) {
        const int axis = cutp->cn.cn_axis;
        // The tolerance makes the search wider than the insertion. With a split at 5 and a
        // distance of 0.005, a solid starting at 5.003 was inserted only above but is looked for
        // on both sides. Visiting a leaf without it costs a search and changes nothing.
        if (stp->st_min[axis] > cutp->cn.cn_split + dist) {
            cutp = cutp->cn.cn_above;
            continue;
        }
        if (!(stp->st_max[axis] < cutp->cn.cn_split - dist))
            remove_from_bsp(stp, cutp->cn.cn_above, tol);
        cutp = cutp->cn.cn_below;
    }
    if (cutp->cut_type != CUT_BOXNODE) {
        zu_log("remove_from_bsp(): unrecognized cut type (%d) in BSP!\n", cutp->cut_type);
        zu_bomb("remove_from_bsp(): unrecognized cut type in BSP!\n");
    }
    struct boxnode *bp = &cutp->bn;

    if (stp->st_npieces > 0) {
        size_t drop = 0;
        // Counting first gives the exact size of the new array and leaves the leaf untouched when
        // the solid is not in it.
        for (size_t i = 0; i < bp->box_piececount; i++)
            if (bp->bn_piecelist[i].stp == stp) drop++;
        if (drop == 0) return;
        const size_t keep = bp->box_piececount - drop;
        struct rt_piecelist *kept = nullptr;
        if (keep > 0)
            kept = static_cast<struct rt_piecelist *>(
                zu_calloc(keep, sizeof(struct rt_piecelist), "bn_piecelist"));
        size_t n = 0;
        for (size_t i = 0; i < bp->box_piececount; i++) {
            struct rt_piecelist *plp = &bp->bn_piecelist[i];
            if (plp->stp == stp) {
                if (plp->pieces) zu_free(plp->pieces, "pieces");
                continue;
            }
            // The copy takes over the pointer to the piece numbers, so only the old array of lists
            // is freed below, not the arrays its surviving entries point to.
            kept[n++] = *plp;
        }
        zu_free(bp->bn_piecelist, "bn_piecelist");
        bp->bn_piecelist = kept;
        bp->box_piececount = keep;
        // The array is now exactly full, so the next insertion of a solid with pieces has to grow
        // it.
        bp->box_pieceroom = keep;
        return;
    }

    for (size_t i = 0; i < bp->box_count; i++) {
        if (bp->bn_list[i] != stp) continue;
        // Closing the gap keeps the order of the remaining solids. For the last entry the length
        // is zero. The array keeps its size, and only the first match is removed.
        memmove(&bp->bn_list[i], &bp->bn_list[i + 1],
                (bp->box_count - i - 1) * sizeof(struct soltab *));
        bp->box_count--;
        return;
    }
}

// Resets the leaf boxes at the edge of the model to its current limits, leaving the cut planes
// alone. The resource argument has no effect, and the caller's bounds are only read.
void fill_out_bsp(struct rt_i *rtip, union cutter *cutp, struct resource *resp, fastf_t bounds[6]) {
    (void)resp;
    CK_RTI(rtip);
    fill_out(rtip, cutp, bounds, "fill_out_bsp");
}

// Does the same walk as fill_out_bsp for callers that have no resource to pass.
void nfill_out_bsp(struct rt_i *rtip, union cutter *cutp, fastf_t bounds[6]) {
    CK_RTI(rtip);
    fill_out(rtip, cutp, bounds, "nfill_out_bsp");
}

}  // extern "C"
