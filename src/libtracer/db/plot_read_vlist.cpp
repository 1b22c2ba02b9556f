// The library's free list of vector-list chunks and the vector-list calls bound to it.

#include <tracer/plot.h>
#include <zu/magic.h>
#include <zv/vlist.h>

extern "C" {

// A ring head that points at itself from the moment the library is loaded.
struct zu_list rt_vlfree = {ZU_LIST_HEAD_MAGIC, &rt_vlfree, &rt_vlfree};

struct zv_vlblock *rt_vlblock_init(void) {
    return zv_vlblock_init(&rt_vlfree, 32);
}

void rt_vlist_copy(struct zu_list *dest, const struct zu_list *src) {
    zv_vlist_copy(&rt_vlfree, dest, src);
}

void rt_vlist_cleanup(void) {
    zv_vlist_cleanup(&rt_vlfree);
}

int rt_vlist_import(struct zu_list *hp, struct zu_vls *namevls, const unsigned char *buf,
                    size_t len) {
    return zv_vlist_import(&rt_vlfree, hp, namevls, buf, len);
}

}  // extern "C"
