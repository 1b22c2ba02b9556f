// A growable table of hit records, reused ray after ray.

#include <string.h>

#include <tracer/hit_table.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

namespace {
constexpr const char kHitsLabel[] = "rt_htbl.hits[]";
}

extern "C" {

void rt_htbl_init(struct rt_htbl *b, size_t len, const char *str) {
    if (zu_debug & ZU_DEBUG_PTBL) zu_log("rt_htbl_init(%p, len=%zu, %s)\n", (void *)b, len, str);
    // The link is the first member, so a null table is a null link; test it without
    // forming a member address through a null pointer.
    if (b == NULL) {
        zu_log("ZU_ASSERT(%s) failure in file %s, line %d\n", "(void *)(&b->l) != (void *)NULL",
               __FILE__, __LINE__);
        zu_bomb("ZU_ASSERT FAILED\n");
    }
    zu_list_init_magic(&b->l, RT_HTBL_MAGIC);
    b->blen = len ? len : 64;
    b->hits = (struct hit *)zu_calloc(b->blen, sizeof(struct hit), str);
    b->end = 0;
}

void rt_htbl_reset(struct rt_htbl *b) {
    ZU_CK_MAGIC(b, RT_HTBL_MAGIC, "rt_htbl");
    b->end = 0;
    if (zu_debug & ZU_DEBUG_PTBL) zu_log("rt_htbl_reset(%p)\n", (void *)b);
}

void rt_htbl_free(struct rt_htbl *b) {
    ZU_CK_MAGIC(b, RT_HTBL_MAGIC, "rt_htbl");
    zu_free(b->hits, kHitsLabel);
    memset(b, 0, sizeof(*b));
    if (zu_debug & ZU_DEBUG_PTBL) zu_log("rt_htbl_free(%p)\n", (void *)b);
}

struct hit *rt_htbl_get(struct rt_htbl *b) {
    ZU_CK_MAGIC(b, RT_HTBL_MAGIC, "rt_htbl");
    if (b->end >= b->blen) {
        b->blen *= 4;
        b->hits = (struct hit *)zu_realloc(b->hits, b->blen * sizeof(struct hit), kHitsLabel);
    }
    return &b->hits[b->end++];
}

}  // extern "C"
