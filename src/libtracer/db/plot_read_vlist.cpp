// The library's free list of vector-list chunks and the vector-list calls bound to it.

#include <pthread.h>
#include <tracer/plot.h>
#include <zu/magic.h>
#include <zv/vlist.h>

namespace {

// The list of the thread that loaded the library: a ring head that points at itself from the
// start, and that lives as long as the process.
struct zu_list loader_list = {ZU_LIST_HEAD_MAGIC, &loader_list, &loader_list};
const pthread_t loader_thread = pthread_self();

// Every other thread's list, made on its first use and emptied when the thread ends. Chunks move
// freely between threads: a chunk taken from one list may be returned to another.
struct ThreadList {
    struct zu_list head = {0, nullptr, nullptr};
    ~ThreadList() {
        if (head.magic == ZU_LIST_HEAD_MAGIC) zv_vlist_cleanup(&head);
    }
};
thread_local ThreadList thread_list;

}  // namespace

extern "C" {

struct zu_list *rt_vlfree_list(void) {
    if (pthread_equal(pthread_self(), loader_thread)) return &loader_list;
    if (thread_list.head.magic != ZU_LIST_HEAD_MAGIC) ZU_LIST_INIT(&thread_list.head);
    return &thread_list.head;
}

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
