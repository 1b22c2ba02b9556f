// Ray-tracing instances: creating, cleaning and ending them, preparing a loaded instance for
// shooting, releasing solids, the subtraction-chain rewrite, and the services of a prepared
// instance (region iteration and deletion, late solids, consistency check, debug plots).

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/anim.h>
#include <tracer/cut.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/boolweave.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/hist.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/semaphore.h>
#include <zv/plot3.h>
#include <zv/vlist.h>

#include <vector>

#include "../db/dir_private.h"
#include "cut_private.h"
#include "raytrace_private.h"

namespace {

#define CK_RTI(p) ZU_CK_MAGIC(p, RTI_MAGIC, "struct rt_i")
#define CK_SOLTAB(p) ZU_CK_MAGIC(p, RT_SOLTAB_MAGIC, "struct soltab")
#define CK_REGION(p) ZU_CK_MAGIC(p, RT_REGION_MAGIC, "struct region")

// Calls fn on every directory entry of the database.
template <typename Fn>
void for_each_entry(struct db_i *dbip, Fn fn) {
    // The loop reads d_next after fn has returned, so fn must leave the entry allocated and linked
    // in its chain.
    for (int i = 0; i < RT_DBNHASH; i++)
        for (struct directory *dp = dbip->i->dbi_hash[i]; dp; dp = dp->d_next) fn(dp);
}

// Only a count that is not zero is written, so that the entries no instance used are only read.
void zero_entry_uses(struct db_i *dbip) {
    rt_dir_each_entry(dbip, [](struct directory *dp) {
        if (dp->d_uses) dp->d_uses = 0;
    });
}

// The box is inverted, with lo at plus infinity and hi at minus infinity, so the first minimum and
// maximum taken with a real point set both corners to that point. rt_prep_parallel also relies on
// these values to detect that no solid has widened the model box.
void set_empty_box(point_t lo, point_t hi) {
    VSETALL(lo, INFINITY);
    VSETALL(hi, -INFINITY);
}

void make_box_node(union cutter *cp, const point_t lo, const point_t hi) {
    memset(cp, 0, sizeof(*cp));
    cp->cut_type = CUT_BOXNODE;
    VMOVE(cp->bn.box_lo, lo);
    VMOVE(cp->bn.box_hi, hi);
}

// Frees a region and everything it owns; the caller has unlinked it.
void free_region(struct region *regp) {
    // Each pointer is tested first, because a region may reach this point without a tree, a name
    // or a shader.
    if (regp->reg_treetop) db_free_tree(regp->reg_treetop);
    regp->reg_treetop = nullptr;
    if (regp->reg_name) zu_free((void *)regp->reg_name, "region name str");
    regp->reg_name = nullptr;
    if (regp->reg_mater.ma_shader) zu_free(regp->reg_mater.ma_shader, "ma_shader");
    regp->reg_mater.ma_shader = nullptr;
    zu_avs_free(&regp->attr_values);
    // Clearing the magic before the free helps CK_REGION catch a stale pointer, as long as the
    // memory has not been reused.
    regp->l.magic = 0;
    zu_free(regp, "struct region");
}

// Appends the region to st_regions of every solid its tree references.
void add_region_to_solids(struct region *regp, struct resource *resp) {
    // The tree is walked with the explicit stack in resp instead of recursion, so a deep tree does
    // not use up the call stack. For A - (B u C) the root is popped first, then the union, then C,
    // B and A, since the right operand is pushed last and comes off first.
    if (!regp->reg_treetop) return;
    int64_t sp = 0;
    rt_boolstack_push(resp, &sp, regp->reg_treetop);
    while (sp > 0) {
        // The stack is read through resp on every pass, because a push may grow it and move it to
        // another address.
        union tree *tp = resp->re_boolstack[--sp];
        switch (tp->tr_op) {
            case OP_SOLID: {
                struct soltab *stp = tp->tr_a.tu_stp;
                CK_SOLTAB(stp);
                zu_ptbl_ins(&stp->st_regions, regp);
                break;
            }
            // Xor and the unary kinds are evaluated like the others, so their solids belong
            // to the region too; leaving them out would drop the region from every ray.
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                rt_boolstack_push(resp, &sp, tp->tr_b.tb_left);
                rt_boolstack_push(resp, &sp, tp->tr_b.tb_right);
                break;
            // These kinds have one operand, kept in the left branch, so the right branch must not
            // be pushed.
            case OP_NOT:
            case OP_UNARY_G:
            case OP_UNARY_X:
                rt_boolstack_push(resp, &sp, tp->tr_b.tb_left);
                break;
            case OP_NOP:
                break;
            default:
                zu_log("rt_solid_bitfinder:  op=x%x\n", tp->tr_op);
                break;
        }
    }
}

// Opens a debug plot in the working directory for writing. A symbolic link planted under that
// name is refused rather than followed, so the plot cannot be redirected onto another file.
FILE *open_debug_plot(const char *name) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
    if (fd < 0) return nullptr;
    FILE *fp = fdopen(fd, "wb");
    // When fdopen fails it leaves the descriptor open, so it is closed here. On success the stream
    // owns the descriptor and fclose ends both.
    if (!fp) close(fd);
    return fp;
}

const char *solid_name(const struct soltab *stp) {
    return (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "(unnamed)";
}

// The wireframe of one solid as a vector list; 0, or -1 after a message.
int vlist_solid(struct zu_list *vhead, struct rt_i *rtip, const struct soltab *stp) {
    struct rt_db_internal intern;
    // The record is initialised before the fetch because the failure branch passes it to
    // rt_db_free_internal as well.
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, stp->st_dp, rtip->rti_db, stp->st_matp) < 0) {
        zu_log("rt_vlist_solid(%s): rt_db_get_internal() failed\n", solid_name(stp));
        rt_db_free_internal(&intern);
        return -1;
    }
    if (rt_obj_plot(vhead, &intern, &rtip->rti_ttol, &rtip->rti_tol) < 0) {
        zu_log("rt_vlist_solid(%s): ft_plot() failure\n", solid_name(stp));
        rt_db_free_internal(&intern);
        return -1;
    }
    rt_db_free_internal(&intern);
    return 0;
}

void plot_solid(FILE *fp, struct rt_i *rtip, const struct soltab *stp) {
    struct zu_list vhead;
    ZU_LIST_INIT(&vhead);
    if (vlist_solid(&vhead, rtip, stp) < 0) {
        zu_log("rt_plot_solid(%s): rt_vlist_solid() failed\n", solid_name(stp));
    } else if (ZU_LIST_IS_EMPTY(&vhead)) {
        zu_log("rt_plot_solid(%s): no vectors to plot?\n", solid_name(stp));
    } else {
        // The magic test guards against a region table that is not initialised. If several regions
        // share the solid, the first one in the table gives the colour. Components run from 0 to 1
        // and are truncated after scaling, so 0.5 becomes 127.
        if (stp->st_regions.l.magic == ZU_PTBL_MAGIC && stp->st_regions.count > 0) {
            auto *regp = static_cast<const struct region *>(ZU_PTBL_GET(&stp->st_regions, 0));
            if (regp) {
                plot3_pl_color(fp, (int)(regp->reg_mater.ma_color[0] * 255.0),
                               (int)(regp->reg_mater.ma_color[1] * 255.0),
                               (int)(regp->reg_mater.ma_color[2] * 255.0));
            }
        }
        zv_vlist_to_uplot(fp, &vhead);
    }
    // The chunks go back to the library's free list.
    while (!ZU_LIST_IS_EMPTY(&vhead)) {
        // This loop also runs after a failed plot, since vlist_solid may have added chunks before
        // it gave up. Taking the head each time until the list is empty avoids following a link
        // out of a chunk that has already moved.
        struct zu_list *lp = vhead.forw;
        zu_list_dequeue(lp);
        zu_list_insert(&rt_vlfree, lp);
    }
}

// A radius of zero or less marks a solid with nothing set up, and rt_free_soltab zeroes it after
// releasing the private data. An infinite radius belongs to an unbounded solid such as a
// halfspace. Neither has a box that could be drawn.
bool live_finite(const struct soltab *stp) {
    return stp->st_aradius > 0 && stp->st_aradius < INFINITY;
}

// The successor is read before fn runs, so fn may unlink or free the solid it is given, but not
// the one after it. The cast from list link to solid requires the link member l to stay first in
// struct soltab.
template <typename Fn>
void for_each_solid(struct rt_i *rtip, Fn fn) {
    for (int i = 0; i < RT_DBNHASH; i++) {
        struct zu_list *head = &rtip->i->rti_solidheads[i];
        for (struct zu_list *lp = head->forw; lp != head;) {
            struct zu_list *next = lp->forw;
            fn(reinterpret_cast<struct soltab *>(lp));
            lp = next;
        }
    }
}

}  // namespace

// *sp is both the number of entries and the index of the next free slot. With re_boolslen at 128
// and *sp at 128 the stack grows first, then the entry goes into slot 128 and *sp becomes 129.
// Callers must not keep a pointer into the stack across a push.
void rt_boolstack_push(struct resource *resp, int64_t *sp, union tree *tp) {
    if (!resp->re_boolstack || *sp >= resp->re_boolslen) rt_bool_growstack(resp);
    resp->re_boolstack[(*sp)++] = tp;
}

// The low two bits of the name hash pick one of four semaphores: hash 6 gives 6 & 3 = 2, hence
// RT_SEM_TREE2. Equal names always get the same semaphore, which is what makes it a valid lock for
// a solid's use count. An entry that is null or has no name falls to RT_SEM_TREE0.
int rt_tree_semaphore(const struct directory *dp) {
    const int hash = (dp && dp->d_namep) ? db_dirhash(dp->d_namep) : 0;
    switch (hash & 3) {
        case 1:
            return RT_SEM_TREE1;
        case 2:
            return RT_SEM_TREE2;
        case 3:
            return RT_SEM_TREE3;
        default:
            return RT_SEM_TREE0;
    }
}

extern "C" {

void rt_i_init(struct rt_i *rtip, struct db_i *dbip) {
    RT_CK_DBI(dbip);
    // The caller's storage is wiped without being examined, so an instance that is still in use
    // must go through rt_i_clear first or everything it owns is lost.
    memset(rtip, 0, sizeof(*rtip));
    rtip->magic = RTI_MAGIC;
    rtip->i = static_cast<struct rt_i_internal *>(
        zu_calloc(1, sizeof(struct rt_i_internal), "rt_i_internal"));
    for (int i = 0; i < RT_DBNHASH; i++) ZU_LIST_INIT(&rtip->i->rti_solidheads[i]);
    zu_ptbl_init(&rtip->i->rti_deleted_regions, 8, "rt_i delete regions list");
    const point_t inf_lo = {-0.1, -0.1, -0.1}, inf_hi = {0.1, 0.1, 0.1};
    make_box_node(&rtip->i->rti_inf_box, inf_lo, inf_hi);
    ZU_LIST_INIT(&rtip->rti_regions);
    // The instance's own address serves as the client key, and rt_i_clear hands the same address
    // to db_close_client. The instance therefore must not be moved in memory between the two
    // calls.
    rtip->rti_db = db_clone_dbi(dbip, reinterpret_cast<long *>(rtip));
    rtip->rti_needprep = 1;
    zu_ptbl_init(&rtip->rti_resources, RT_MAX_CPUS, "rti_resources ptbl");
    // The table gets its full length at once, before any resource is stored. Slots may thus be
    // null, and rt_clean skips those.
    zu_ptbl_trunc(&rtip->rti_resources, RT_MAX_CPUS);
    rt_uniresource.magic = RESOURCE_MAGIC;
    rtip->rti_region_callback = nullptr;
    set_empty_box(rtip->rti_model_min, rtip->rti_model_max);
    rtip->rti_tol.magic = ZN_TOL_MAGIC;
    rtip->rti_tol.dist = 0.0005;
    // This must remain the square of dist: 0.0005 * 0.0005 = 2.5e-7. In the same way para is 1 -
    // perp, so a change to one value of a pair needs a change to the other.
    rtip->rti_tol.dist_sq = 2.5e-7;
    rtip->rti_tol.perp = 1e-6;
    rtip->rti_tol.para = 0.999999;
    rtip->rti_ttol.magic = ZG_TESS_TOL_MAGIC;
    rtip->rti_ttol.abs = 0.0;
    rtip->rti_ttol.rel = 0.01;
    rtip->rti_ttol.norm = 0.0;
    rtip->rti_space_partition = RT_PART_NUBSPT;
    zero_entry_uses(dbip);
}

struct rt_i *rt_i_create(struct db_i *dbip) {
    // The database is checked before the allocation, so the instance is not yet allocated when a
    // bad pointer is caught.
    RT_CK_DBI(dbip);
    auto *rtip = static_cast<struct rt_i *>(zu_calloc(1, sizeof(struct rt_i), "struct rt_i"));
    rt_i_init(rtip, dbip);
    return rtip;
}

struct rt_i *rt_new_rti(struct db_i *dbip) {
    return rt_i_create(dbip);
}

void rt_i_clear(struct rt_i *rtip) {
    CK_RTI(rtip);
    // Cleaning comes first because it still needs the database, the resource table and the
    // internal part released below. The struct itself is kept, with its magic set but rtip->i
    // null, so it has to pass through rt_i_init before any further use.
    rt_clean(rtip);
    if (rtip->rti_db) db_close_client(rtip->rti_db, reinterpret_cast<long *>(rtip));
    rtip->rti_db = nullptr;
    zu_ptbl_free(&rtip->rti_resources);
    zu_ptbl_free(&rtip->i->rti_deleted_regions);
    zu_free(rtip->i, "rt_i_internal");
    rtip->i = nullptr;
}

// This frees the struct itself, so it suits only instances from rt_i_create. One that lives in the
// caller's own storage is ended with rt_i_clear.
void rt_i_destroy(struct rt_i *rtip) {
    rt_i_clear(rtip);
    rtip->magic = 0;
    zu_free(rtip, "struct rt_i");
}

void rt_free_rti(struct rt_i *rtip) {
    rt_i_destroy(rtip);
}

// Undoes both loading and preparation and leaves the instance open to a new load with the same
// database. It also works on an instance that was loaded but not prepared, which is why the parts
// built by preparation are tested before they are released.
void rt_clean(struct rt_i *rtip) {
    CK_RTI(rtip);
    struct rt_i_internal *ip = rtip->i;

    struct region *regp;
    // All regions and trees are checked in a pass of their own, so damage is noticed before the
    // first region is freed.
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
        CK_REGION(regp);
        if (regp->reg_treetop) db_ck_tree(regp->reg_treetop);
    }
    while (!ZU_LIST_IS_EMPTY(&rtip->rti_regions)) {
        regp = reinterpret_cast<struct region *>(rtip->rti_regions.forw);
        CK_REGION(regp);
        zu_list_dequeue(&regp->l);
        free_region(regp);
    }
    rtip->stats.nregions = 0;

    // A solid shared by several leaves is released once per use.
    for (int i = 0; i < RT_DBNHASH; i++) {
        struct zu_list *head = &ip->rti_solidheads[i];
        while (!ZU_LIST_IS_EMPTY(head))
            rt_free_soltab(reinterpret_cast<struct soltab *>(head->forw));
    }
    rtip->stats.nsolids = 0;

    // Regions[] is allocated only after rt_prep_parallel has passed its early returns, so a
    // non-null pointer tells that the space partition was built too. Without this test an
    // unprepared instance would have its cut nodes released although nothing had filled them.
    if (ip->Regions) {
        zu_free(ip->Regions, "rtip->i->Regions[]");
        ip->Regions = nullptr;
        rt_fr_cut(rtip, &ip->rti_cut_head);
        memset(&ip->rti_cut_head, 0, sizeof(ip->rti_cut_head));
        rt_fr_cut(rtip, &ip->rti_inf_box);
        memset(&ip->rti_inf_box, 0, sizeof(ip->rti_inf_box));
    }
    rt_cut_clean(rtip);
    if (rtip->rti_db) db_free_anim(rtip->rti_db);

    for (int t = 0; t < RT_NTYPES; t++) {
        // A count of zero means that no array was allocated for this type.
        if (ip->rti_nsol_by_type[t] == 0) continue;
        zu_free(ip->rti_sol_by_type[t], "sol_by_type");
        ip->rti_sol_by_type[t] = nullptr;
        ip->rti_nsol_by_type[t] = 0;
    }
    ip->rti_maxsol_by_type = 0;
    if (ip->rti_Solids) zu_free(ip->rti_Solids, "rtip->i->rti_Solids[]");
    ip->rti_Solids = nullptr;

    for (int64_t i = rtip->rti_resources.count - 1; i >= 0; i--) {
        auto *resp = static_cast<struct resource *>(ZU_PTBL_GET(&rtip->rti_resources, i));
        if (!resp) continue;
        ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");
        // The number is saved before the resource is cleaned, so that it can be initialised again
        // under the same CPU.
        const int cpu = resp->re_cpu;
        rt_clean_resource_basic(rtip, resp);
        rt_init_resource(resp, cpu, rtip);
    }
    if (rt_uniresource.magic != 0) {
        rt_clean_resource_basic(rtip, &rt_uniresource);
        rt_init_resource(&rt_uniresource, 0, rtip);
    }

    // The order matters: the box node takes the model bounds before the next line empties them.
    make_box_node(&ip->rti_inf_box, rtip->rti_model_min, rtip->rti_model_max);
    set_empty_box(rtip->rti_model_min, rtip->rti_model_max);

    zu_hist_free(&ip->rti_hist_cell_solids);
    zu_hist_free(&ip->rti_hist_piece_count);
    zu_hist_free(&ip->rti_hist_cell_depth);
    if (rtip->rti_db) zero_entry_uses(rtip->rti_db);
    // The table only refers to regions and does not own them. Those still on the region list were
    // freed above, so the entries must go.
    zu_ptbl_reset(&ip->rti_deleted_regions);
    // Counters of the loads just undone start again from zero, as in a fresh instance.
    ip->rti_air_discards = 0;
    ip->rti_nsolids_with_pieces = 0;
    rtip->magic = RTI_MAGIC;
    // Raising this flag again is what lets rt_prep_parallel run on the instance once more.
    rtip->rti_needprep = 1;
}

void rt_prep(struct rt_i *rtip) {
    rt_prep_parallel(rtip, 1);
}

void rt_prep_parallel(struct rt_i *rtip, int ncpu) {
    CK_RTI(rtip);
    struct rt_i_internal *ip = rtip->i;
    const char *fname = rtip->rti_db->dbi_filename ? rtip->rti_db->dbi_filename : "";
    const int uses = rtip->rti_db->i->dbi_uses;
    if (rt_debug & RT_DEBUG_REGIONS)
        zu_log("rt_prep_parallel(%s, %d, ncpu=%d) START\n", fname, uses, ncpu);

    // The flag is tested under the semaphore, so of two threads that prepare the same instance one
    // does the work while the other waits, then finds the flag cleared and returns. Every return
    // below has to release the semaphore.
    zu_semaphore_acquire(RT_SEM_RESULTS);
    if (!rtip->rti_needprep) {
        zu_log("WARNING: rt_prep_parallel(%s, %d) invoked a second time, ignored", fname, uses);
        zu_semaphore_release(RT_SEM_RESULTS);
        return;
    }
    // Having nothing to prepare still counts as prepared. Regions[] remains null in this case and
    // in the next one, so rt_clean knows there is no partition to release.
    if (rtip->stats.nsolids == 0) {
        if (ip->rti_air_discards)
            zu_log("rt_prep_parallel(%s, %d): %zu primitives discarded due to air regions\n", fname,
                   uses, ip->rti_air_discards);
        zu_log("rt_prep_parallel:  no primitives left to prep\n");
        rtip->rti_needprep = 0;
        zu_semaphore_release(RT_SEM_RESULTS);
        return;
    }
    if (rtip->stats.nregions == 0) {
        zu_log("rt_prep_parallel:  no regions left to prep\n");
        rtip->rti_needprep = 0;
        zu_semaphore_release(RT_SEM_RESULTS);
        return;
    }

    // An untouched bound still has the value from set_empty_box, which means no finite solid
    // widened it. The fallback box runs from -1 to 1 on each axis, since later steps need finite
    // extents.
    if (rtip->rti_model_min[X] >= INFINITY) {
        zu_log("All primitives are halfspaces, setting minimum\n");
        VSETALL(rtip->rti_model_min, -1);
    }
    if (rtip->rti_model_max[X] <= -INFINITY) {
        zu_log("All primitives are halfspaces, setting maximum\n");
        VSETALL(rtip->rti_model_max, 1);
    }
    // Bounds are rounded outwards so the box can only grow: a minimum of -2.3 becomes -3 and a
    // maximum of 4.1 becomes 5.
    for (int k = 0; k < 3; k++) {
        rtip->rti_model_min[k] = floor(rtip->rti_model_min[k]);
        rtip->rti_model_max[k] = ceil(rtip->rti_model_max[k]);
    }
    {
        vect_t diag;
        VSUB2(diag, rtip->rti_model_max, rtip->rti_model_min);
        // Half the diagonal is the radius of the sphere around the box. Sides of 2, 3 and 6 have a
        // diagonal of 7 and give 3.5.
        rtip->rti_radius = 0.5 * MAGNITUDE(diag);
    }

    // This temporary resource lends its stack to the tree walks below. It is created after the
    // early returns, so only the normal end of the function has to clean it.
    struct resource resource;
    memset(&resource, 0, sizeof(resource));
    rt_init_resource(&resource, 0, nullptr);

    ip->Regions = static_cast<struct region **>(
        zu_calloc(rtip->stats.nregions, sizeof(struct region *), "rtip->i->Regions[]"));
    if (rt_debug & RT_DEBUG_REGIONS)
        zu_log("rt_prep_parallel(%s, %d) about to optimize regions\n", fname, uses);
    struct region *regp;
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
        CK_REGION(regp);
        // reg_bit is the index into Regions[], so the bits must be distinct and lie below
        // nregions. With three regions 0, 1 and 2 are valid; a bit of 3 fails this assertion and a
        // repeated bit fails the next.
        ZU_ASSERT(regp->reg_bit >= 0 && (uint64_t)regp->reg_bit < rtip->stats.nregions);
        ZU_ASSERT(rtip->i->Regions[regp->reg_bit] == REGION_NULL);
        ip->Regions[regp->reg_bit] = regp;
        rt_optim_tree(regp->reg_treetop, &resource);
        add_region_to_solids(regp, &resource);
        if (rt_debug & RT_DEBUG_REGIONS) {
            if (regp->reg_treetop) db_ck_tree(regp->reg_treetop);
            rt_pr_region(regp);
        }
    }
    if (rt_debug & RT_DEBUG_REGIONS) {
        zu_log("rt_prep_parallel() printing primitives' region pointers\n");
        for_each_solid(rtip, [](struct soltab *stp) {
            zu_log("solid %s ", solid_name(stp));
            zu_pr_ptbl("st_regions", &stp->st_regions, 1);
        });
    }

    // The array is indexed by st_bit and has 64 slots beyond the number of solids. With 10 solids,
    // bits 0 to 73 pass the assertion below, so unused slots stay null and readers must expect
    // that.
    ip->rti_Solids = static_cast<struct soltab **>(
        zu_calloc(rtip->stats.nsolids + 64, sizeof(struct soltab *), "rtip->i->rti_Solids[]"));
    // The solids in hash order, with their ids, gathered in the one walk of the hash table: the
    // later steps that need that order read these arrays instead of chasing the chains again.
    std::vector<struct soltab *> order;
    std::vector<int> order_ids;
    order.reserve((size_t)rtip->stats.nsolids);
    order_ids.reserve((size_t)rtip->stats.nsolids);
    for_each_solid(rtip, [rtip, ip, &order, &order_ids](struct soltab *stp) {
        CK_SOLTAB(stp);
        ZU_ASSERT(stp->st_bit >= 0 && (uint64_t)stp->st_bit < rtip->stats.nsolids + 64);
        struct soltab **ssp = &ip->rti_Solids[stp->st_bit];
        // Both claimants of the bit are printed before the assertion, which by itself would not
        // tell which solids collide.
        if (*ssp != SOLTAB_NULL) {
            zu_log("rti_Solids[%ld] is non-empty! rtip=%p\n", stp->st_bit, (void *)rtip);
            zu_log("Existing entry is (st_rtip=%p):\n", (void *)(*ssp)->st_rtip);
            rt_pr_soltab(*ssp);
            zu_log("2nd soltab also claiming that bit is (st_rtip=%p):\n", (void *)stp->st_rtip);
            rt_pr_soltab(stp);
        }
        ZU_ASSERT(*ssp == SOLTAB_NULL);
        *ssp = stp;
        // A solid whose id is out of range still enters rti_Solids and the gathered order, but no
        // list by type. The filling loop below applies the same test, which keeps its writes
        // inside the arrays sized from these counts.
        if (stp->st_id >= 0 && stp->st_id < RT_NTYPES) ip->rti_nsol_by_type[stp->st_id]++;
        order.push_back(stp);
        order_ids.push_back(stp->st_id);
    });

    ip->rti_maxsol_by_type = 0;
    for (int t = 0; t < RT_NTYPES; t++) {
        if (ip->rti_nsol_by_type[t] > ip->rti_maxsol_by_type)
            ip->rti_maxsol_by_type = ip->rti_nsol_by_type[t];
        if (ip->rti_nsol_by_type[t] == 0) continue;
        ip->rti_sol_by_type[t] = static_cast<struct soltab **>(zu_calloc(
            (size_t)ip->rti_nsol_by_type[t], sizeof(struct soltab *), "rti_sol_by_type[]"));
        // The count has served to size the array and now restarts as the fill index. A type with
        // three solids gets three slots, is filled at 0, 1 and 2, and ends with its count back at
        // 3.
        ip->rti_nsol_by_type[t] = 0;
    }
    for (size_t k = 0; k < order.size(); k++) {
        const int id = order_ids[k];
        if (id < 0 || id >= RT_NTYPES) continue;
        ip->rti_sol_by_type[id][ip->rti_nsol_by_type[id]++] = order[k];
    }

    if (rt_debug & (RT_DEBUG_DB | RT_DEBUG_SOLIDS)) {
        zu_log("rt_prep_parallel(%s, %d) printing number of primitives by type\n", fname, uses);
        for (int t = 1; t <= ID_MAXIMUM + 1; t++)
            zu_log("%5zu %s (%d)\n", (size_t)ip->rti_nsol_by_type[t], OBJ[t].ft_name, t);
    }

    rt_regionfix(rtip);

    {
        // The plot box is the model box widened on every side by a tenth of its longest edge. For
        // edges of 100, 50 and 10 starting at 0 the margin is 10, giving -10 to 110, -10 to 60 and
        // -10 to 20.
        fastf_t extent = 0;
        for (int k = 0; k < 3; k++) {
            const fastf_t e = rtip->rti_model_max[k] - rtip->rti_model_min[k];
            if (e > extent) extent = e;
        }
        const fastf_t margin = 0.1 * extent;
        for (int k = 0; k < 3; k++) {
            rtip->rti_plot_min[k] = rtip->rti_model_min[k] - margin;
            rtip->rti_plot_max[k] = rtip->rti_model_max[k] + margin;
        }
    }

    rtip->stats.rti_node_counts[CUT_CUTNODE] = 0;
    rtip->stats.rti_node_counts[CUT_BOXNODE] = 0;
    // Neither the region fixes nor anything before the partition adds or removes solids, so
    // the gathered order is still the hash order.
    rt_cut_it_solids(rtip, order.data(), order.size());

    for (size_t k = 0; k < order.size(); k++) {
        // The prefetch is only a hint for the solid eight places ahead and does not affect the
        // result. The bound keeps the index inside the array near its end.
        if (k + 8 < order.size()) __builtin_prefetch(&order[k + 8]->st_piece_rpps);
        struct soltab *stp = order[k];
        if (stp->st_piece_rpps) zu_free(stp->st_piece_rpps, "st_piece_rpps[]");
        // The pointer is nulled because rt_free_soltab later frees whatever it still finds here.
        stp->st_piece_rpps = nullptr;
    }

    if (rt_debug & RT_DEBUG_PL_BOX) {
        if (FILE *plotfp = open_debug_plot("rtrpp.plot3")) {
            plot3_pl_color(plotfp, 255, 255, 255);
            rt_plot_all_bboxes(plotfp, rtip);
            fclose(plotfp);
        }
    }
    if (rt_debug & RT_DEBUG_PL_SOLIDS) {
        if (FILE *plotfp = open_debug_plot("rtsolids.plot3")) {
            rt_plot_all_solids(plotfp, rtip);
            fclose(plotfp);
        }
    }

    // The flag is cleared only when everything is built and while the semaphore is held, so a
    // waiting caller sees a finished instance.
    rtip->rti_needprep = 0;
    rt_clean_resource_basic(nullptr, &resource);
    zu_semaphore_release(RT_SEM_RESULTS);
    if (rt_debug & RT_DEBUG_REGIONS)
        zu_log("rt_prep_parallel(%s, %d, ncpu=%d) FINISH\n", fname, uses, ncpu);
}

void rt_free_soltab(struct soltab *stp) {
    CK_SOLTAB(stp);
    if (stp->st_id < 0) zu_bomb("rt_free_soltab:  bad st_id");
    // The semaphore is chosen now because st_dp, from which it is derived, is cleared further
    // down.
    const int sem = rt_tree_semaphore(stp->st_dp);
    zu_semaphore_acquire(sem);
    // Dropping the count and unlinking happen under one lock, so no thread holding that lock can
    // find a solid whose count has reached zero. With st_uses at 3, two calls merely count down
    // and the third releases the solid. The remaining work needs no lock, as the solid is off both
    // lists.
    if (--stp->st_uses > 0) {
        zu_semaphore_release(sem);
        return;
    }
    zu_list_dequeue(&stp->l2);
    zu_list_dequeue(&stp->l);
    zu_semaphore_release(sem);

    // Only a positive radius means there is private data for rt_obj_free to release.
    if (stp->st_aradius > 0) {
        rt_obj_free(stp);
        stp->st_aradius = 0;
    }
    if (stp->st_matp) zu_free(stp->st_matp, "st_matp");
    stp->st_matp = nullptr;
    if (stp->st_regions.l.magic == ZU_PTBL_MAGIC) zu_ptbl_free(&stp->st_regions);
    stp->st_dp = nullptr;
    if (stp->st_path.magic != 0) {
        RT_CK_FULL_PATH(&stp->st_path);
        db_free_full_path(&stp->st_path);
    }
    if (stp->st_piece_rpps) zu_free(stp->st_piece_rpps, "st_piece_rpps[]");
    stp->l.magic = 0;
    zu_free(stp, "struct soltab");
}

// Works in place without allocating or freeing nodes, and the root keeps its address, so the
// caller's pointer stays valid. For ((A - B) - C) - D the first turn of the inner loop gives (A -
// B) - (C u D) and the second A - (B u (C u D)).
void rt_optim_tree(union tree *tp, struct resource *resp) {
    if (!tp) return;
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");
    int64_t sp = 0;
    rt_boolstack_push(resp, &sp, tp);
    while (sp > 0) {
        tp = resp->re_boolstack[--sp];
        RT_CK_TREE(tp);
        switch (tp->tr_op) {
            case OP_SOLID:
            case OP_NOP:
                break;
            case OP_SUBTRACT:
                // ((A - B) - C) becomes A - (B u C); the inner node becomes the union.
                while (tp->tr_b.tb_left->tr_op == OP_SUBTRACT) {
                    // All operands are read before anything is written, because the inner node is
                    // reused and its branches are overwritten.
                    union tree *inner = tp->tr_b.tb_left;
                    union tree *a = inner->tr_b.tb_left;
                    union tree *b = inner->tr_b.tb_right;
                    union tree *c = tp->tr_b.tb_right;
                    inner->tr_op = OP_UNION;
                    inner->tr_b.tb_left = b;
                    inner->tr_b.tb_right = c;
                    tp->tr_b.tb_left = a;
                    tp->tr_b.tb_right = inner;
                }
                // The new operands are pushed as well, since A, B or C may contain subtraction
                // chains of their own.
                rt_boolstack_push(resp, &sp, tp->tr_b.tb_left);
                rt_boolstack_push(resp, &sp, tp->tr_b.tb_right);
                break;
            case OP_UNION:
            case OP_INTERSECT:
            case OP_XOR:
                rt_boolstack_push(resp, &sp, tp->tr_b.tb_left);
                rt_boolstack_push(resp, &sp, tp->tr_b.tb_right);
                break;
            default:
                zu_log("rt_optim_tree: bad op x%x\n", tp->tr_op);
                break;
        }
    }
}

// A nonzero result from fn ends the walk early. The next link is read from the region after fn
// returns, so fn must not delete the region it is given.
void rt_iterate_regions(struct rt_i *rtip, int (*fn)(struct region *, void *), void *data) {
    CK_RTI(rtip);
    if (!fn) return;
    struct region *regp;
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
        CK_REGION(regp);
        if (fn(regp, data)) break;
    }
}

int rt_del_regtree(struct rt_i *rtip, struct region *regp, struct resource *resp) {
    CK_RTI(rtip);
    CK_REGION(regp);
    (void)resp;
    if (rt_debug & RT_DEBUG_REGIONS)
        zu_log("rt_del_regtree(%s): region deleted\n", regp->reg_name ? regp->reg_name : "");
    // free_region expects an unlinked region. Pointers to it in Regions[] or in a solid's
    // st_regions are not touched here, so the caller must not follow them afterwards.
    zu_list_dequeue(&regp->l);
    free_region(regp);
    return 0;
}

// This only records the pointer; the region stays linked and allocated. The two readers below
// accept an instance that is null or already cleared, reporting a count of 0 and a null region.
void rt_mark_region_deleted(struct rt_i *rtip, struct region *regp) {
    CK_RTI(rtip);
    CK_REGION(regp);
    zu_ptbl_ins(&rtip->i->rti_deleted_regions, regp);
}

size_t rt_deleted_regions_cnt(const struct rt_i *rtip) {
    if (!rtip || !rtip->i) return 0;
    return (size_t)rtip->i->rti_deleted_regions.count;
}

struct region *rt_deleted_region_get(const struct rt_i *rtip, size_t index) {
    if (!rtip || !rtip->i) return nullptr;
    if (index >= (size_t)rtip->i->rti_deleted_regions.count) return nullptr;
    return static_cast<struct region *>(ZU_PTBL_GET(&rtip->i->rti_deleted_regions, index));
}

void rt_dynamic_add_solid(struct rt_i *rtip, struct soltab *stp) {
    CK_RTI(rtip);
    CK_SOLTAB(stp);
    const size_t n = (size_t)rtip->stats.nsolids;
    // The caller must have assigned the bit and counted the new solid in stats.nsolids before the
    // call. With a count of 11 the highest accepted bit is 10.
    ZU_ASSERT(stp->st_bit >= 0 && (size_t)stp->st_bit < n);
    rtip->i->rti_Solids = static_cast<struct soltab **>(
        zu_realloc(rtip->i->rti_Solids, n * sizeof(struct soltab *), "rti_Solids"));
    rtip->i->rti_Solids[stp->st_bit] = stp;
    // The solid goes into the existing partition instead of causing a rebuild, so the instance
    // must already be prepared.
    insert_in_bsp(stp, &rtip->i->rti_cut_head);
}

void rt_ck(struct rt_i *rtip) {
    CK_RTI(rtip);
    RT_CK_DBI(rtip->rti_db);
    for_each_entry(rtip->rti_db, [](struct directory *dp) { RT_CK_DIR(dp); });
    for_each_solid(rtip, [](struct soltab *stp) { CK_SOLTAB(stp); });
    struct region *regp;
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
        CK_REGION(regp);
        if (regp->reg_treetop) db_ck_tree(regp->reg_treetop);
    }
}

void rt_plot_all_bboxes(FILE *fp, struct rt_i *rtip) {
    CK_RTI(rtip);
    // The plot bounds are computed in rt_prep_parallel, so they have meaning only once it has got
    // that far; its own debug plots are drawn after that step.
    plot3_pdv_3space(fp, rtip->rti_plot_min, rtip->rti_plot_max);
    for_each_solid(rtip, [fp](struct soltab *stp) {
        if (live_finite(stp)) plot3_pdv_3box(fp, stp->st_min, stp->st_max);
    });
}

void rt_plot_all_solids(FILE *fp, struct rt_i *rtip) {
    CK_RTI(rtip);
    plot3_pdv_3space(fp, rtip->rti_plot_min, rtip->rti_plot_max);
    for_each_solid(rtip, [fp, rtip](struct soltab *stp) {
        if (live_finite(stp)) plot_solid(fp, rtip, stp);
    });
}

}  // extern "C"

// Library-internal entry points of the debug plot helpers above (see raytrace_private.h).
void rt_plot_solid(FILE *fp, struct rt_i *rtip, const struct soltab *stp) {
    plot_solid(fp, rtip, stp);
}

// Returns null when the file cannot be opened. Otherwise the caller owns the stream and closes it
// with fclose.
FILE *rt_open_debug_plot(const char *name) {
    return open_debug_plot(name);
}
