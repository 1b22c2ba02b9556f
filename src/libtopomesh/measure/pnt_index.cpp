// The point index of a model held open for one long operation (see pnt_index_private.h).
#include <topomesh/nmg_tab.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/ptbl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "measure/pnt_index_private.h"

namespace nmgmisc {

using Pt = std::array<fastf_t, 3>;

// Points in cubic cells of side 16 r, r the tolerance distance. A point asked about is looked up
// in the cells that a cube of half-side 2 r about it touches: any point within r of it lies in
// one of them, with a margin of r for rounding. Points too far out for exact cell numbers, and
// points that are not finite, are kept in a list that every look-up reads.
struct PntIndexScope::Index {
    const struct model *m;
    fastf_t dist_sq;  // the tolerance the index was built for
    fastf_t r;        // its distance
    fastf_t inv_cell;
    fastf_t limit;  // coordinates up to this size get cells
    struct Key {
        int64_t x, y, z;
        bool operator==(const Key &o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct KeyHash {
        size_t operator()(const Key &k) const {
            uint64_t h = (uint64_t)k.x * 0x9E3779B97F4A7C15ull;
            h ^= (uint64_t)k.y * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
            h ^= (uint64_t)k.z * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
            return (size_t)h;
        }
    };
    std::unordered_map<Key, std::vector<Pt>, KeyHash> cells;
    std::vector<Pt> far;
    Index *prev;  // the scope opened before this one on this thread

    bool in_range(const fastf_t *p) const {
        for (int i = 0; i < 3; i++)
            if (!(std::fabs(p[i]) <= limit)) return false;
        return true;
    }
    int64_t cell(fastf_t x) const { return (int64_t)std::floor(x * inv_cell); }
    void add(const fastf_t *p) {
        const Pt q = {p[0], p[1], p[2]};
        if (!in_range(p)) {
            far.push_back(q);
            return;
        }
        cells[Key{cell(p[0]), cell(p[1]), cell(p[2])}].push_back(q);
    }
    // True when some point of the index lies within dist_sq of p.
    bool holds_near(const fastf_t *p, fastf_t query_dist_sq) const {
        for (const Pt &q : far)
            if (DIST_PNT_PNT_SQ(q.data(), p) <= query_dist_sq) return true;
        const fastf_t reach = 2.0 * r;
        int64_t lo[3], hi[3];
        for (int i = 0; i < 3; i++) {
            lo[i] = cell(p[i] - reach);
            hi[i] = cell(p[i] + reach);
        }
        for (int64_t x = lo[0]; x <= hi[0]; x++)
            for (int64_t y = lo[1]; y <= hi[1]; y++)
                for (int64_t z = lo[2]; z <= hi[2]; z++) {
                    auto it = cells.find(Key{x, y, z});
                    if (it == cells.end()) continue;
                    for (const Pt &q : it->second)
                        if (DIST_PNT_PNT_SQ(q.data(), p) <= query_dist_sq) return true;
                }
        return false;
    }
};

namespace {

thread_local PntIndexScope::Index *top = nullptr;

}  // namespace

PntIndexScope::PntIndexScope(const struct model *m, const struct zn_tol *tol) : idx_(nullptr) {
    NMG_CK_MODEL(m);
    NMG_CK_TOL(tol);
    const fastf_t r = std::sqrt(tol->dist_sq);
    // Without a positive, finite distance there are no cells to make: every look-up walks.
    if (!(r > 0.0) || !std::isfinite(r)) return;
    idx_ = new Index;
    idx_->m = m;
    idx_->dist_sq = tol->dist_sq;
    idx_->r = r;
    idx_->inv_cell = 1.0 / (16.0 * r);
    // Far enough inside 2^52 cells that p +- 2r is exact to well within r.
    idx_->limit = r * 1073741824.0;  // 2^30 r

    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &m->magic, nullptr);
    for (int64_t i = 0; i < verts.count; i++) {
        const struct vertex *v = (const struct vertex *)ZU_PTBL_GET(&verts, i);
        if (v->vg_p) idx_->add(v->vg_p->coord);
    }
    zu_ptbl_free(&verts);

    idx_->prev = top;
    top = idx_;
}

PntIndexScope::~PntIndexScope() {
    if (!idx_) return;
    // Scopes close in the reverse order of opening (they are block-scoped).
    top = idx_->prev;
    delete idx_;
}

void pnt_index_note(const point_t pt) {
    for (PntIndexScope::Index *x = top; x; x = x->prev) x->add(pt);
}

bool pnt_index_may_hold(const struct model *m, const point_t pt, const struct zn_tol *tol) {
    for (const PntIndexScope::Index *x = top; x; x = x->prev) {
        if (x->m != m) continue;
        if (!(tol->dist_sq <= x->dist_sq) || !x->in_range(pt)) return true;
        return x->holds_near(pt, tol->dist_sq);
    }
    return true;
}

}  // namespace nmgmisc
