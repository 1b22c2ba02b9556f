// The triangle engine: instances, pushing and preparing triangles, and shooting rays through
// the kd-tree.

#include <math.h>
#include <string.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <utility>

#include "tie_private.h"

fastf_t TIE_PREC = 0.1;
int32_t tie_check_degenerate = 0;

namespace tie {
namespace {

// Hits kept per leaf; the buffer has one slot more.
constexpr int kMaxLeafHits = 255;
// Cross products shorter than this make a degenerate triangle for push.
constexpr double kDegenerateLength = 1e-8;

template <class S>
void init(typename S::Inst *tie, uint32_t tri_num, uint32_t kdmethod) {
    using Tri = typename S::Tri;
    memset(tie, 0, sizeof(*tie));
    tie->kdtree_method = kdmethod;
    tie->tri_capacity = tri_num;
    if (tri_num) {
        tie->tri_list = static_cast<Tri *>(zu_calloc(tri_num, sizeof(Tri), "tie tri_list"));
        zu_advise_huge_pages(tie->tri_list, (size_t)tri_num * sizeof(Tri));
    }
}

template <class S>
void push(typename S::Inst *tie, typename S::T **tlist, uint32_t tri_num, void *plist,
          uint32_t pstride) {
    using T = typename S::T;
    using Tri = typename S::Tri;
    if (tri_num == 0) return;
    uint64_t need = (uint64_t)tie->tri_count + tri_num;
    if (need > UINT32_MAX) zu_bomb("tie_push: too many triangles\n");
    if (need > tie->tri_capacity) {
        const size_t old_bytes = (size_t)tie->tri_capacity * sizeof(Tri);
        tie->tri_list =
            static_cast<Tri *>(zu_realloc(tie->tri_list, need * sizeof(Tri), "tie tri_list"));
        // Advised again only as the array grows past a huge page, not on every small push
        if ((old_bytes >> 21) != ((need * sizeof(Tri)) >> 21))
            zu_advise_huge_pages(tie->tri_list, need * sizeof(Tri));
        tie->tri_capacity = (uint32_t)need;
    }

    for (uint32_t i = 0; i < tri_num; i++) {
        const T *v0 = tlist[3 * i], *v1 = tlist[3 * i + 1], *v2 = tlist[3 * i + 2];
        if (tie_check_degenerate) {
            T a[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
            T b[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
            T c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                      a[0] * b[1] - a[1] * b[0]};
            T len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            if (len < (T)kDegenerateLength) {
                zu_log("WARNING: degenerate triangle found: %f %f %f | %f %f %f | %f %f %f\n",
                       (double)v0[0], (double)v0[1], (double)v0[2], (double)v1[0], (double)v1[1],
                       (double)v1[2], (double)v2[0], (double)v2[1], (double)v2[2]);
                continue;
            }
        }
        Tri *t = &tie->tri_list[tie->tri_count];
        for (int k = 0; k < 3; k++) {
            t->p0[k] = v0[k];
            t->normal[k] = v1[k];
        }
        t->plane_d = v2[0];
        t->edge_u[0] = v2[1];
        t->edge_u[1] = v2[2];
        t->edge_v[0] = t->edge_v[1] = 0;
        t->flags = 0;
        // The input index, not the stored one, picks the user pointer: a dropped triangle
        // does not shift the ones after it.
        t->user = plist ? static_cast<char *>(plist) + (size_t)i * pstride : nullptr;
        tie->tri_count++;
    }
}

// Turns one pushed triangle into its prepared form.
template <class S>
void prep_triangle(typename S::Tri *t) {
    using T = typename S::T;
    T v1[3], v2[3];
    pushed_vertex(t, 1, v1);
    pushed_vertex(t, 2, v2);
    T a[3] = {v1[0] - t->p0[0], v1[1] - t->p0[1], v1[2] - t->p0[2]};
    T b[3] = {v2[0] - t->p0[0], v2[1] - t->p0[1], v2[2] - t->p0[2]};
    T n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    for (int i = 0; i < 3; i++) t->normal[i] = n[i];
    T mag2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if ((double)mag2 < kZero) return;

    T inv = T(1) / std::sqrt(mag2);
    for (int i = 0; i < 3; i++) n[i] *= inv, t->normal[i] = n[i];

    // Project on the plane of the two coordinates left when the dominant axis is dropped.
    // The dominant axis is a largest component, z before y before x among equal ones except
    // that x wins a tie with z or with both; y also wins its tie with z, since leaving y and z
    // to x would pick the smallest component (zero for a plane like z = y) and collapse the
    // projection, so that no ray would ever hit the triangle.
    T ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    uint32_t dom = (az > ax && az > ay) ? 2 : (ay > ax && ay >= az) ? 1 : 0;
    int u = dom == 0 ? 1 : 0;
    int v = dom == 2 ? 1 : 2;
    t->flags = dom;
    t->edge_u[0] = v1[u] - t->p0[u];
    t->edge_u[1] = v2[u] - t->p0[u];
    t->edge_v[0] = v1[v] - t->p0[v];
    t->edge_v[1] = v2[v] - t->p0[v];
    t->plane_d = -(n[0] * t->p0[0] + n[1] * t->p0[1] + n[2] * t->p0[2]);
}

template <class S>
void prep(typename S::Inst *tie) {
    // A second prep does nothing: the triangles are already in prepared form, and preparing
    // them again would read their derived data as vertices.
    if (tie->prepared) return;
    kdtree_prep<S>(tie);
    for (uint32_t j = 0; j < tie->tri_count; j++) prep_triangle<S>(&tie->tri_list[j]);
    tie->prepared = 1;
}

template <class S>
struct LeafHit {
    typename S::Tri *tri;
    tie_hit_s hit;
};

template <class S>
void *work(typename S::Inst *tie, tie_shot_ray_s *ray, tie_hit_s *id, typename S::HitFn hitfunc,
           void *ptr) {
    using T = typename S::T;
    using Tri = typename S::Tri;
    using Geom = typename S::Geom;

    if (!tie->kdtree) return nullptr;

    ray->nodes_visited = 0;
    // Zero direction components become the tolerance, so that every inverse is finite; in
    // single precision that includes components too small to survive the rounding.
    for (int i = 0; i < 3; i++) {
        if (fabs(ray->dir[i]) < kZero || (T)ray->dir[i] == T(0)) ray->dir[i] = TIE_PREC;
    }
    const T prec = (T)TIE_PREC;
    T org[3], dir[3], inv[3];
    int sign[3];
    for (int i = 0; i < 3; i++) {
        org[i] = (T)ray->origin[i];
        dir[i] = (T)ray->dir[i];
        inv[i] = T(1) / dir[i];
        sign[i] = dir[i] < 0;
    }

    struct Entry {
        const tie_kdtree_s *node;
        T near, far;
        unsigned level;  // the node's depth modulo kNodeBlockLevels
    };
    Entry stack[kStackSize + 1];  // one more, for the slot written when nothing is pushed
    unsigned sp = 0;
    LeafHit<S> hits[kMaxLeafHits + 1];

    const tie_kdtree_s *node = tie->kdtree;
    unsigned level = 0;
    T near = 0;
    int root_axis = node->flags & 3;
    T far = ((T)(sign[root_axis] ? tie->box_min[root_axis] : tie->box_max[root_axis]) -
             org[root_axis]) *
            inv[root_axis];

    for (;;) {
        // Down to a leaf, keeping the far side of each straddled plane for later
        while (node->data && (node->flags & 4)) {
            ray->nodes_visited++;
            int a = node->flags & 3;
            T d = ((T)node->split - org[a]) * inv[a];
            const tie_kdtree_s *child = static_cast<const tie_kdtree_s *>(node->data);
            // Entering a block of nodes stored together: fetch as much as a full block holds
            if (level == 0) {
                for (size_t off = kCacheLine; off < kNodeBlockBytes; off += kCacheLine)
                    __builtin_prefetch((const char *)child + off);
            }
            level = level + 1 == kNodeBlockLevels ? 0 : level + 1;
            const tie_kdtree_s *near_child = &child[sign[a]];
            const tie_kdtree_s *far_child = &child[1 - sign[a]];
            // Only the far child when the plane lies before the interval, only the near one
            // when it lies beyond, else both: the far one waits on the stack. Chosen without
            // branches, which the plane's random side would mostly mispredict.
            const bool only_far = near >= d;
            const bool straddle = !only_far && !(far < d);
            // The far child waits on the stack while the near side is walked: what it leads
            // to (its children or its leaf) is fetched meanwhile, rather than when it is popped
            if (straddle) {
                __builtin_prefetch(far_child->data);
                __builtin_prefetch(static_cast<const char *>(far_child->data) + 64);
            }
            stack[sp] = {far_child, d, far, level};
            sp += straddle;
            node = only_far ? far_child : near_child;
            far = straddle ? d : far;
        }

        const Geom *geom = static_cast<const Geom *>(node->data);
        int nhits = 0;
        if (geom) {
            // The list lies right behind the payload and runs into its next line
            __builtin_prefetch(reinterpret_cast<const char *>(geom) + 64);
            // The triangles lie in push order, wherever the leaf's pointers lead: ask for all
            // of them at once rather than wait for each in turn
            for (uint32_t j = 0; j < geom->tri_count; j++) {
                const char *rec = reinterpret_cast<const char *>(geom->tri_list[j]);
                __builtin_prefetch(rec);
                __builtin_prefetch(rec + 64);
                __builtin_prefetch(rec + sizeof(Tri) - 1);
            }
            for (uint32_t j = 0; j < geom->tri_count; j++) {
                Tri *t = geom->tri_list[j];
                T denom = t->normal[0] * dir[0] + t->normal[1] * dir[1] + t->normal[2] * dir[2];
                if (std::fabs((double)denom) < kZero) continue;
                T dist = -(t->plane_d + t->normal[0] * org[0] + t->normal[1] * org[1] +
                           t->normal[2] * org[2]) /
                         denom;
                if (!(dist >= near - prec && dist <= far + prec)) continue;

                T pos[3] = {org[0] + dist * dir[0], org[1] + dist * dir[1], org[2] + dist * dir[2]};
                int u = t->flags == 0 ? 1 : 0;
                int v = t->flags == 2 ? 1 : 2;
                T du = pos[u] - t->p0[u];
                T dv = pos[v] - t->p0[v];
                // The weight of vertex 2 first: a triangle it rules out costs no more division
                T b1, b2;
                const bool narrow_u = std::fabs(t->edge_u[0]) <= prec;
                if (narrow_u) {
                    b2 = du / t->edge_u[1];
                } else {
                    b2 = (dv * t->edge_u[0] - t->edge_v[0] * du) /
                         (t->edge_v[1] * t->edge_u[0] - t->edge_v[0] * t->edge_u[1]);
                }
                if (!(b2 >= 0 && b2 <= 1)) continue;
                if (narrow_u) {
                    b1 = (dv - b2 * t->edge_v[1]) / t->edge_v[0];
                } else {
                    b1 = (du - b2 * t->edge_u[1]) / t->edge_u[0];
                }
                if (!(b1 >= 0 && b1 + b2 <= 1)) continue;

                // A full buffer keeps the nearest hits, so that the first delivered is still
                // the nearest one in the leaf.
                int slot = nhits;
                if (nhits == kMaxLeafHits) {
                    slot = 0;
                    for (int k = 1; k < nhits; k++)
                        if (hits[k].hit.dist >= hits[slot].hit.dist) slot = k;
                    if (!(dist < hits[slot].hit.dist)) continue;
                } else {
                    nhits++;
                }
                LeafHit<S> &h = hits[slot];
                h.tri = t;
                h.hit.point[0] = pos[0];
                h.hit.point[1] = pos[1];
                h.hit.point[2] = pos[2];
                h.hit.dist = dist;
                h.hit.bary_p1 = b1;
                h.hit.bary_p2 = b2;
            }
        }

        // Nearest first
        for (int i = 0; i < nhits; i++) {
            for (int k = i + 1; k < nhits; k++)
                if (hits[k].hit.dist < hits[i].hit.dist) std::swap(hits[i], hits[k]);

            LeafHit<S> &h = hits[i];
            h.hit.normal[0] = h.tri->normal[0];
            h.hit.normal[1] = h.tri->normal[1];
            h.hit.normal[2] = h.tri->normal[2];
            void *r = hitfunc(ray, &h.hit, h.tri, ptr);
            if (r) {
                *id = h.hit;
                return r;
            }
        }

        if (sp == 0) return nullptr;
        --sp;
        node = stack[sp].node;
        near = stack[sp].near;
        far = stack[sp].far;
        level = stack[sp].level;
    }
}

template <class S>
void free_all(typename S::Inst *tie) {
    zu_free(tie->tri_list, "tie tri_list");
    tie->tri_list = nullptr;
    tie->tri_count = 0;
    tie->tri_capacity = 0;
    tie->prepared = 0;
    kdtree_free<S>(tie);
}

}  // namespace
}  // namespace tie

extern "C" {

void tie_init_double(struct tie_instance_s *tie, uint32_t tri_num, uint32_t kdmethod) {
    tie::init<tie::Double>(tie, tri_num, kdmethod);
}

void tie_init_single(struct tie_instance_single_s *tie, uint32_t tri_num, uint32_t kdmethod) {
    tie::init<tie::Single>(tie, tri_num, kdmethod);
}

void tie_push_double(struct tie_instance_s *tie, double **tlist, uint32_t tri_num, void *plist,
                     uint32_t pstride) {
    tie::push<tie::Double>(tie, tlist, tri_num, plist, pstride);
}

void tie_push_single(struct tie_instance_single_s *tie, float **tlist, uint32_t tri_num,
                     void *plist, uint32_t pstride) {
    tie::push<tie::Single>(tie, tlist, tri_num, plist, pstride);
}

void tie_prep_double(struct tie_instance_s *tie) {
    tie::prep<tie::Double>(tie);
}

void tie_prep_single(struct tie_instance_single_s *tie) {
    tie::prep<tie::Single>(tie);
}

void *tie_work_double(struct tie_instance_s *tie, struct tie_shot_ray_s *ray, struct tie_hit_s *id,
                      tie_hit_fn hitfunc, void *ptr) {
    return tie::work<tie::Double>(tie, ray, id, hitfunc, ptr);
}

void *tie_work_single(struct tie_instance_single_s *tie, struct tie_shot_ray_s *ray,
                      struct tie_hit_s *id, tie_hit_single_fn hitfunc, void *ptr) {
    return tie::work<tie::Single>(tie, ray, id, hitfunc, ptr);
}

void tie_free_double(struct tie_instance_s *tie) {
    tie::free_all<tie::Double>(tie);
}

void tie_free_single(struct tie_instance_single_s *tie) {
    tie::free_all<tie::Single>(tie);
}

}  // extern "C"
