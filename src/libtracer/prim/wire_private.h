#pragma once
// Small pieces shared by the wireframe and tessellation code of the conic primitives: vector-list
// moves and draws, point-list nodes, and view-driven counts kept within bounds.

#include <tracer/plot.h>
#include <tracer/prim_util.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

namespace wire {

// The most points, ellipses or rails a view-driven drawing makes; each profile insertion walks
// the whole list.
constexpr double kMaxViewCount = 3600.0;

inline void move(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE);
}

inline void draw(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
}

// A count computed in floating point, at least `lo` and at most kMaxViewCount (a value that is
// no number takes lo).
inline int view_count(double v, int lo) {
    if (!(v >= lo)) return lo;
    if (!(v < kMaxViewCount)) return (int)kMaxViewCount;
    return (int)v;
}

// A new point-list node (0, y, z) in front of `next`.
inline rt_pnt_node *new_node(double y, double z, rt_pnt_node *next) {
    auto *n = static_cast<rt_pnt_node *>(zu_calloc(1, sizeof(rt_pnt_node), "rt_pnt_node"));
    VSET(n->p, 0.0, y, z);
    n->next = next;
    return n;
}

// Frees a whole point list.
inline void free_list(rt_pnt_node *p) {
    while (p) {
        rt_pnt_node *next = p->next;
        zu_free(p, "rt_pnt_node");
        p = next;
    }
}

}  // namespace wire
