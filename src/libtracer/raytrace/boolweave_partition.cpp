// Partition records of the per-thread resource: taking, duplicating and returning them.
#include <tracer/partition.h>
#include <tracer/raytrace.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

namespace {

constexpr size_t kSeglistRoom = 42;

}  // namespace

extern "C" struct partition *rt_pt_get(struct resource *resp) {
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");
    struct partition *pp;
    // A null forw marks a resource whose free list was never set up; it is treated like an empty
    // list, and a new record is allocated.
    if (resp->re_partitions.forw != nullptr && !ZU_LIST_IS_EMPTY(&resp->re_partitions)) {
        pp = reinterpret_cast<struct partition *>(resp->re_partitions.forw);
        ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
        zu_list_dequeue(reinterpret_cast<struct zu_list *>(pp));
        // rt_pt_free leaves the old segment pointers in the table, so they must be cleared before
        // reuse.
        zu_ptbl_reset(&pp->pt_seglist);
    } else {
        pp = static_cast<struct partition *>(
            zu_calloc(1, sizeof(struct partition), "struct partition"));
        pp->pt_magic = PT_MAGIC;
        zu_ptbl_init(&pp->pt_seglist, kSeglistRoom, "pt_seglist ptbl");
        // Counts records allocated, whereas re_partget below counts every record handed out,
        // reused ones included.
        resp->re_partlen++;
    }
    resp->re_partget++;
    pp->pt_inseg = nullptr;
    pp->pt_inhit = nullptr;
    pp->pt_outseg = nullptr;
    pp->pt_outhit = nullptr;
    pp->pt_regionp = nullptr;
    pp->pt_inflip = 0;
    pp->pt_outflip = 0;
    pp->pt_overlap_reg = nullptr;
    return pp;
}

// pt_overlap_reg is deliberately left null in the copy: rt_pt_free releases that memory, so two
// records sharing it would free it twice.
extern "C" struct partition *rt_pt_copy(struct resource *resp, const struct partition *src) {
    ZU_CK_MAGIC(src, PT_MAGIC, "struct partition");
    struct partition *pp = rt_pt_get(resp);
    pp->pt_inseg = src->pt_inseg;
    pp->pt_inhit = src->pt_inhit;
    pp->pt_outseg = src->pt_outseg;
    pp->pt_outhit = src->pt_outhit;
    pp->pt_regionp = src->pt_regionp;
    pp->pt_inflip = src->pt_inflip;
    pp->pt_outflip = src->pt_outflip;
    // The copy gets a table of its own, so a split can add a segment to one half without changing
    // the other.
    zu_ptbl_cat(&pp->pt_seglist, &src->pt_seglist);
    return pp;
}

// The caller must have unlinked pp from its partition list first, because its links are
// overwritten here.
extern "C" void rt_pt_free(struct partition *pp, struct resource *resp) {
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    ZU_CK_MAGIC(resp, RESOURCE_MAGIC, "struct resource");
    if (resp->re_partitions.forw == nullptr) ZU_LIST_INIT(&resp->re_partitions);
    // Goes right behind the head, where rt_pt_get takes from, so the record returned last is
    // reused first.
    zu_list_append(&resp->re_partitions, reinterpret_cast<struct zu_list *>(pp));
    if (pp->pt_overlap_reg) {
        zu_free(pp->pt_overlap_reg, "pt_overlap_reg");
        pp->pt_overlap_reg = nullptr;
    }
    resp->re_partfree++;
}
