// Vertex and edge fuse: vertices lying within tolerance of each other become one vertex, and
// edges running between the same two vertices become one edge with radial uses.
#include <topomesh/nmg.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_tab.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Vertices closer than this in x sort as equal.
constexpr fastf_t kSortEqual = 1.0e-77;

// One vertex of the vertex fuse's sorted work array, with a copy of its point.
struct VKey {
    fastf_t x, y, z;
    struct vertex_g *vg;
    struct vertex *v;
};

// Orders by x; vertices without geometry (and empty slots) go last, as they never fuse.
bool vkey_less(const VKey &a, const VKey &b) {
    const bool ga = a.v && a.vg, gb = b.v && b.vg;
    if (ga != gb) return ga;
    if (!ga) return false;
    const fastf_t diff = a.x - b.x;
    return diff < 0.0 && -diff >= kSortEqual;
}

// One (edgeuse, vertex) pair of the edge fuse's work array.
struct EuVert {
    struct edgeuse *eu;
    struct vertex *v;
};

struct vertex *eu_start(const struct edgeuse *eu) { return eu->vu_p->v_p; }
struct vertex *eu_end(const struct edgeuse *eu) { return eu->eumate_p->vu_p->v_p; }

}  // namespace

extern "C" int nmg_vertex_fuse(const uint32_t *magic_p, struct zu_list *vlfree,
                               const struct zn_tol *tol) {
    if (!magic_p) zu_bomb("nmg_vertex_fuse(): passed null pointer");
    NMG_CK_TOL(tol);

    struct zu_ptbl own;
    struct zu_ptbl *t;
    const bool is_table = (*magic_p == ZU_PTBL_MAGIC);
    if (is_table) {
        t = (struct zu_ptbl *)magic_p;
        if (t->count < 1) return 0;
        const uint32_t *first = (const uint32_t *)ZU_PTBL_GET(t, 0);
        if (!first || *first != NMG_VERTEX_MAGIC)
            zu_bomb("nmg_vertex_fuse(): passed zu_ptbl structure not containing vertex");
    } else {
        t = &own;
        nmg_vertex_tabulate(t, magic_p, vlfree);
    }

    // Sort on x over a contiguous copy of the coordinates, so neither the sort nor the scan
    // chases vertex pointers; vertices without geometry sort last and never fuse.
    const int64_t n = t->count;
    std::vector<VKey> keys((size_t)n);
    for (int64_t i = 0; i < n; i++) {
        struct vertex *v = (struct vertex *)ZU_PTBL_GET(t, i);
        VKey &k = keys[(size_t)i];
        k.v = v;
        k.vg = v ? v->vg_p : nullptr;
        if (v) NMG_CK_VERTEX(v);
        if (k.vg) {
            k.x = k.vg->coord[X];
            k.y = k.vg->coord[Y];
            k.z = k.vg->coord[Z];
        } else {
            k.x = k.y = k.z = 0.0;
        }
    }
    std::sort(keys.begin(), keys.end(), vkey_less);

    // Each keeper absorbs every later vertex within tolerance of itself; absorbed vertices are
    // not followed on, so chains of near neighbours are not fused transitively.
    int count = 0;
    for (size_t j = 0; j < keys.size(); j++) {
        VKey &kj = keys[j];
        if (!kj.v || !kj.vg) continue;
        for (size_t k = j + 1; k < keys.size(); k++) {
            VKey &kk = keys[k];
            if (!kk.v) continue;
            if (!kk.vg) break;  // only vertices without geometry follow
            if (kj.vg != kk.vg) {
                const fastf_t dx = kk.x - kj.x;
                const fastf_t dx2 = dx * dx;
                if (dx2 > tol->dist_sq) break;
                const fastf_t dy = kk.y - kj.y;
                const fastf_t dxy2 = dx2 + dy * dy;
                if (dxy2 > tol->dist_sq) continue;
                const fastf_t dz = kk.z - kj.z;
                if (dxy2 + dz * dz > tol->dist_sq) continue;
            }
            nmg_jv(kj.v, kk.v);
            kk.v = nullptr;
            count++;
        }
    }
    // The table is left sorted, with the slots of absorbed vertices emptied.
    for (int64_t i = 0; i < n; i++) t->buffer[i] = keys[(size_t)i].v;

    if (!is_table) zu_ptbl_free(t);
    if (count > 0 && (nmg_debug & NMG_DEBUG_BASIC)) zu_log("nmg_vertex_fuse() %d\n", count);
    return count;
}

extern "C" int nmg_edge_fuse(const uint32_t *magic_p, struct zu_list *vlfree,
                             const struct zn_tol *tol) {
    if (!magic_p) zu_bomb("nmg_edge_fuse(): passed null pointer");
    NMG_CK_TOL(tol);

    // Fuse the vertices first, over the widest structure the argument belongs to.
    struct zu_ptbl own;
    struct zu_ptbl *t;
    const bool is_table = (*magic_p == ZU_PTBL_MAGIC);
    if (is_table) {
        t = (struct zu_ptbl *)magic_p;
        if (t->count < 1) return 0;
        struct edgeuse *first = (struct edgeuse *)ZU_PTBL_GET(t, 0);
        if (!first || first->l.magic != NMG_EDGEUSE_MAGIC)
            zu_bomb("nmg_edge_fuse(): passed zu_ptbl structure not containing edgeuse");
        (void)nmg_vertex_fuse(&nmg_find_s_of_eu(first)->l.magic, vlfree, tol);
    } else {
        if (*magic_p == NMG_MODEL_MAGIC) {
            (void)nmg_vertex_fuse(magic_p, vlfree, tol);
        } else if (*magic_p == NMG_REGION_MAGIC) {
            (void)nmg_vertex_fuse(&((const struct nmgregion *)magic_p)->m_p->magic, vlfree, tol);
        } else {
            (void)nmg_vertex_fuse(&nmg_find_shell(magic_p)->l.magic, vlfree, tol);
        }
        t = &own;
        nmg_edgeuse_tabulate(t, magic_p, vlfree);
    }

    const int64_t n = t->count;
    if (n < 1) {
        if (!is_table) zu_ptbl_free(t);
        return 0;
    }

    // Each edgeuse once with its start vertex and once with its end vertex, grouped by vertex.
    EuVert *pairs = (EuVert *)zu_malloc(2 * (size_t)n * sizeof(EuVert), "edgeuse_vert_list");
    size_t np = 0;
    for (int64_t i = 0; i < n; i++) {
        struct edgeuse *eu = (struct edgeuse *)ZU_PTBL_GET(t, i);
        if (!eu) continue;
        NMG_CK_EDGEUSE(eu);
        pairs[np++] = {eu, eu_start(eu)};
        pairs[np++] = {eu, eu_end(eu)};
    }
    std::sort(pairs, pairs + np, [](const EuVert &a, const EuVert &b) {
        return std::less<const struct vertex *>()(a.v, b.v);
    });

    int count = 0;
    for (size_t i = 0; i < np; i++) {
        struct edgeuse *eu1 = pairs[i].eu;
        if (!eu1) continue;
        struct vertex *v = pairs[i].v;
        for (size_t j = i + 1; j < np && pairs[j].v == v; j++) {
            struct edgeuse *eu2 = pairs[j].eu;
            if (!eu2) continue;
            if (eu2->e_p == eu1->e_p) {
                pairs[j].eu = nullptr;
                continue;
            }
            struct vertex *a1 = eu_start(eu1), *b1 = eu_end(eu1);
            struct vertex *a2 = eu_start(eu2), *b2 = eu_end(eu2);
            if ((a1 == a2 && b1 == b2) || (a1 == b2 && b1 == a2)) {
                nmg_radial_join_eu(eu1, eu2, tol);
                pairs[j].eu = nullptr;
                count++;
            }
        }
    }

    zu_free(pairs, "edgeuse_vert_list");
    if (!is_table) zu_ptbl_free(t);
    return count;
}
