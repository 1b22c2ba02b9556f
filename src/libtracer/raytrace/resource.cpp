// Per-CPU resources: setting them up for a CPU, their free lists of segments, partitions, bit
// vectors, region tables and tree nodes, and releasing everything they hold.

#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/hit_table.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zn/rand.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/semaphore.h>

namespace {

// Bytes of one block of segments.
constexpr int kSegBlockBytes = 16384;
// First capacity of a resource's tree-walk stack.
constexpr int64_t kBoolstackFirst = 128;
// zu_debug bit that traces pointer tables and hit tables.
constexpr uint32_t kZuDebugPtbl = 0x200;

// A number of 0 stands for not yet registered, so repeated calls keep the number from the first
// registration.
void register_if_unset(int *sem, const char *name) {
    if (*sem == 0) *sem = zu_semaphore_register(name);
}

// Null links mark a zero-filled head that was never initialised. An initialised empty list points
// at itself and so counts as set.
bool list_unset(const struct zu_list *hp) {
    return hp->forw == nullptr || hp->back == nullptr;
}

}  // namespace

extern "C" {

// Expects a zero-filled or an already initialised resource: the lists are set up only where their
// links are null, so stray bytes would pass for live lists. Free lists that already hold entries
// are kept. Both resp and rtip may be null; without rtip the resource is set up but entered in no
// table.
void rt_init_resource(struct resource *resp, int cpu_num, struct rt_i *rtip) {
    if (!resp) return;
    ZU_ASSERT(cpu_num >= 0);
    ZU_ASSERT(cpu_num < MAX_PSW);

    register_if_unset(&RT_SEM_WORKER, "RT_SEM_WORKER");
    register_if_unset(&RT_SEM_RESULTS, "RT_SEM_RESULTS");
    register_if_unset(&RT_SEM_MODEL, "RT_SEM_MODEL");
    register_if_unset(&RT_SEM_TREE0, "RT_SEM_TREE0");
    register_if_unset(&RT_SEM_TREE1, "RT_SEM_TREE1");
    register_if_unset(&RT_SEM_TREE2, "RT_SEM_TREE2");
    register_if_unset(&RT_SEM_TREE3, "RT_SEM_TREE3");

    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    // The shared rt_uniresource takes number 0 whatever the caller passed, and is left out of the
    // instance's table below.
    if (resp == &rt_uniresource) {
        cpu_num = 0;
    } else if (rtip && rtip->i && rtip->i->rti_treetop) {
        ZU_ASSERT(cpu_num < (long)rtip->rti_resources.capacity);
    }

    // Each CPU starts at its own place in the shared random table.
    const int tabsize = zn_randhalftabsize;
    // The table entry picked by CPU number becomes a second, scattered index. Adding 0.5 maps
    // -0.5..0.5 onto 0..tabsize-1, so an entry of 0 leads to the middle of the table; the clamps
    // below keep rounding or an outlying entry inside it.
    const double start = zn_rand_halftab[((long)cpu_num * 4096) % tabsize];
    long idx = (long)((start + 0.5) * (double)(tabsize - 1));
    if (idx < 0) idx = 0;
    if (idx >= tabsize) idx = tabsize - 1;
    resp->re_randptr = zn_rand_halftab + idx;

    if (list_unset(&resp->re_seg)) ZU_LIST_INIT(&resp->re_seg);
    if (resp->re_seg_blocks.l.magic != ZU_PTBL_MAGIC)
        zu_ptbl_init(&resp->re_seg_blocks, 64, "re_seg_blocks ptbl");
    if (list_unset(&resp->re_partitions)) ZU_LIST_INIT(&resp->re_partitions);
    if (list_unset(&resp->re_solid_bitv)) ZU_LIST_INIT(&resp->re_solid_bitv);
    if (list_unset(&resp->re_region_ptbl)) ZU_LIST_INIT(&resp->re_region_ptbl);
    if (list_unset(&re_nmgfree)) ZU_LIST_INIT(&re_nmgfree);

    // The stack pointer is dropped here, not freed, so a resource that owns a stack has to go
    // through rt_clean_resource_basic first, as rt_clean_resource does.
    resp->re_boolstack = nullptr;
    resp->re_boolslen = 0;
    resp->magic = RESOURCE_MAGIC;
    resp->re_cpu = cpu_num;

    if (rtip && resp != &rt_uniresource) {
        // A different resource already in this slot is only logged and then replaced; it is
        // neither cleaned nor freed.
        void *had = ZU_PTBL_GET(&rtip->rti_resources, cpu_num);
        if (had && had != (void *)resp)
            zu_log("rt_init_resource(cpu=%d) re-registering resource, had %p, new=%p\n", cpu_num,
                   had, (void *)resp);
        rtip->rti_resources.buffer[cpu_num] = resp;
    }
}

// Frees what the resource owns but not the resource itself. A null pointer or a resource without
// its magic is ignored, so cleaning a per-CPU resource twice does nothing the second time.
// Partitions, bit vectors and region tables are released only if they are back on their free
// lists.
void rt_clean_resource_basic(struct rt_i *rtip, struct resource *resp) {
    if (!resp || resp->magic != RESOURCE_MAGIC) return;
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");

    // Segments live in blocks: forget the free list, then free the blocks.
    if (!list_unset(&resp->re_seg)) ZU_LIST_INIT(&resp->re_seg);
    if (resp->re_seg_blocks.l.magic == ZU_PTBL_MAGIC) {
        // Only the block addresses were allocated, never single segments. A block begins with its
        // first segment, which is why the segment magic can be checked on the block pointer.
        for (int64_t i = 0; i < resp->re_seg_blocks.count; i++) {
            void *block = ZU_PTBL_GET(&resp->re_seg_blocks, i);
            if (!block) continue;
            ZU_CK_MAGIC(block, RT_SEG_MAGIC, "struct seg");
            zu_free(block, "struct seg block");
        }
        zu_ptbl_free(&resp->re_seg_blocks);
    }

    // The NMG ray tracer's spare hit records: re_nmgfree is per thread (the NMG library's), so
    // this frees the calling thread's; other threads' spares go when those threads end.
    if (!list_unset(&re_nmgfree)) {
        while (!ZU_LIST_IS_EMPTY(&re_nmgfree)) {
            struct zu_list *lp = re_nmgfree.forw;
            nmg_ck_hitmiss(reinterpret_cast<struct nmg_hitmiss *>(lp), "src/libtracer/prep", 986);
            zu_list_dequeue(lp);
            zu_free(lp, "struct nmg_hitmiss");
        }
    }

    if (!list_unset(&resp->re_partitions)) {
        while (!ZU_LIST_IS_EMPTY(&resp->re_partitions)) {
            struct zu_list *lp = resp->re_partitions.forw;
            ZU_CK_MAGIC(lp, PT_MAGIC, "struct partition");
            zu_list_dequeue(lp);
            auto *pp = reinterpret_cast<struct partition *>(lp);
            // A partition's segment table is released only if it was ever initialised, which its
            // magic tells.
            if (pp->pt_seglist.l.magic == ZU_PTBL_MAGIC) zu_ptbl_free(&pp->pt_seglist);
            zu_free(pp, "struct partition");
        }
    }
    if (!list_unset(&resp->re_solid_bitv)) {
        while (!ZU_LIST_IS_EMPTY(&resp->re_solid_bitv)) {
            struct zu_list *lp = resp->re_solid_bitv.forw;
            zu_list_dequeue(lp);
            zu_bitv_free(reinterpret_cast<struct zu_bitv *>(lp));
        }
    }
    if (!list_unset(&resp->re_region_ptbl)) {
        while (!ZU_LIST_IS_EMPTY(&resp->re_region_ptbl)) {
            struct zu_list *lp = resp->re_region_ptbl.forw;
            zu_list_dequeue(lp);
            auto *tp = reinterpret_cast<struct zu_ptbl *>(lp);
            // A table on the free list has had its links borrowed; restore them before freeing.
            zu_list_init_magic(&tp->l, ZU_PTBL_MAGIC);
            zu_ptbl_free(tp);
            zu_free(tp, "struct zu_ptbl");
        }
    }
    // Spare tree nodes are chained through tb_left, so the next one has to be read before the node
    // is freed.
    while (resp->re_tree_hd) {
        union tree *tp = resp->re_tree_hd;
        resp->re_tree_hd = tp->tr_b.tb_left;
        zu_free(tp, "union tree in resource struct");
    }
    if (resp->re_boolstack) zu_free(resp->re_boolstack, "boolstack");
    resp->re_boolstack = nullptr;
    resp->re_boolslen = 0;

    // This call checks the resource's magic, so it must come before the magic is cleared below.
    rt_res_pieces_clean(resp, rtip);

    // rt_uniresource keeps its magic and still passes the checks after cleaning; any other
    // resource needs rt_init_resource before it is used again.
    if (resp != &rt_uniresource) resp->magic = 0;
}

void rt_clean_resource_complete(struct rt_i *rtip, struct resource *resp) {
    rt_clean_resource_basic(rtip, resp);
}

// Empties the resource and sets it up again under the same CPU number, re-entering it in the
// instance's table when rtip is given.
void rt_clean_resource(struct rt_i *rtip, struct resource *resp) {
    if (!resp) return;
    const int cpu = resp->re_cpu;
    rt_clean_resource_basic(rtip, resp);
    rt_init_resource(resp, cpu, rtip);
}

// Refills the free list with one block cut into segments. The block is recorded in re_seg_blocks,
// through which cleaning later finds it.
void rt_alloc_seg_block(struct resource *resp) {
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");
    if (list_unset(&resp->re_seg)) ZU_LIST_INIT(&resp->re_seg);
    if (resp->re_seg_blocks.l.magic != ZU_PTBL_MAGIC)
        zu_ptbl_init(&resp->re_seg_blocks, 64, "re_seg_blocks ptbl");
    const size_t bytes = (size_t)zu_malloc_len_roundup(kSegBlockBytes);
    auto *block = static_cast<struct seg *>(zu_malloc(bytes, "rt_alloc_seg_block()"));
    zu_ptbl_ins(&resp->re_seg_blocks, block);
    // The division rounds down and the tail stays unused: if a segment took 200 bytes, a block of
    // 16384 would give 81 segments and leave 184 bytes.
    const size_t n = bytes / sizeof(struct seg);
    for (size_t i = 0; i < n; i++) {
        struct seg *sp = &block[i];
        memset(sp, 0, sizeof(*sp));
        sp->l.magic = RT_SEG_MAGIC;
        zu_list_insert(&resp->re_seg, &sp->l);
        resp->re_seglen++;
    }
}

// Takes the first spare vector that is large enough, not the closest fit, so the result may hold
// more than nbits bits. With no resource, or no spare that fits, a new one is allocated. Either
// way the caller then holds it off the free list.
struct zu_bitv *rt_get_solidbitv(size_t nbits, struct resource *resp) {
    if (resp) {
        if (resp->re_solid_bitv.magic != ZU_LIST_HEAD_MAGIC)
            zu_bomb("Bad magic number in re_solid_btiv list\n");
        struct zu_list *lp;
        for (lp = resp->re_solid_bitv.forw; lp != &resp->re_solid_bitv; lp = lp->forw) {
            auto *bv = reinterpret_cast<struct zu_bitv *>(lp);
            if (bv->nbits >= nbits) {
                zu_list_dequeue(lp);
                bv->link.magic = ZU_BITV_MAGIC;
                zu_bitv_clear(bv);
                return bv;
            }
        }
    }
    return zu_bitv_new(nbits);
}

// Only clears the pointer and allocates nothing; an existing array must be released with
// rt_res_pieces_clean beforehand.
void rt_res_pieces_init(struct resource *resp, struct rt_i *rtip) {
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    resp->re_pieces = nullptr;
}

void rt_res_pieces_clean(struct resource *resp, struct rt_i *rtip) {
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");

    // The pending table does not depend on re_pieces, so it is released before the early returns.
    if (resp->re_pieces_pending.l.magic == ZU_PTBL_MAGIC) zu_ptbl_free(&resp->re_pieces_pending);

    if (!resp->re_pieces) {
        if (rtip) rtip->i->rti_nsolids_with_pieces = 0;
        return;
    }
    // The number of entries is kept in the instance, so without one the array is freed without
    // visiting its entries.
    if (!rtip) {
        zu_free(resp->re_pieces, "re_pieces[]");
        resp->re_pieces = nullptr;
        return;
    }
    // The count is made signed so that the downward loop can end: a count of 0 starts at -1 and
    // the body never runs.
    for (long i = (long)rtip->i->rti_nsolids_with_pieces - 1; i >= 0; i--) {
        struct rt_piecestate *psp = &resp->re_pieces[i];
        // A magic of 0 marks an entry that was not set up and has nothing to release.
        if (psp->magic == 0) continue;
        ZU_CK_MAGIC(psp, RT_PIECESTATE_MAGIC, "struct rt_piecestate");
        ZU_CK_MAGIC(&psp->htab.l, RT_HTBL_MAGIC, "rt_htbl");
        if (zu_debug & kZuDebugPtbl) zu_log("rt_htbl_free(%p)\n", (void *)&psp->htab);
        if (psp->htab.hits) zu_free(psp->htab.hits, "rt_htbl.hits[]");
        memset(&psp->htab, 0, sizeof(psp->htab));
        if (psp->shot) zu_bitv_free(psp->shot);
        psp->shot = nullptr;
        psp->magic = 0;
    }
    rtip->i->rti_nsolids_with_pieces = 0;
    zu_free(resp->re_pieces, "re_pieces[]");
    resp->re_pieces = nullptr;
}

}  // extern "C"
