// Segment storage of a resource: segments are cut from 16 KiB blocks kept until the resource is
// cleaned, and handed out through the resource's free list.

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

extern "C" void rt_alloc_seg_block(struct resource *resp) {
    if (resp->re_seg.forw == nullptr) ZU_LIST_INIT(&resp->re_seg);
    if (resp->re_seg_blocks.l.magic != ZU_PTBL_MAGIC)
        zu_ptbl_init(&resp->re_seg_blocks, 64, "re_seg_blocks ptbl");

    const size_t bytes = (size_t)zu_malloc_len_roundup(16 * 1024);
    auto *block = static_cast<struct seg *>(zu_malloc(bytes, "rt_alloc_seg_block()"));
    zu_ptbl_ins(&resp->re_seg_blocks, block);
    const size_t count = bytes / sizeof(struct seg);
    for (size_t i = 0; i < count; ++i) {
        struct seg *sp = block + i;
        sp->l.magic = RT_SEG_MAGIC;
        zu_list_insert(&resp->re_seg, &sp->l);
        resp->re_seglen++;
    }
}
