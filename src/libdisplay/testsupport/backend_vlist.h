#pragma once
// Vector lists for the display back-ends' tests: a chain with the free list its chunks come
// from, released with it.

#include <zu/list.h>
#include <zv/vlist.h>

namespace backend_test {

struct VList {
    VList() {
        ZU_LIST_INIT(&free_list);
        ZU_LIST_INIT(&head);
    }
    ~VList() {
        zv_vlist_cleanup(&head);
        zv_vlist_cleanup(&free_list);
    }
    VList(const VList &) = delete;
    VList &operator=(const VList &) = delete;
    void add(double x, double y, double z, int cmd) {
        point_t p = {x, y, z};
        zv_vlist_append(&free_list, &head, p, cmd);
    }
    struct zv_vlist *chain() { return reinterpret_cast<struct zv_vlist *>(&head); }
    struct zu_list free_list;
    struct zu_list head;
};

}  // namespace backend_test
