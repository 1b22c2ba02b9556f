// Model fuse: vertices within tolerance become one, line edges are split at vertices lying inside
// them, coplanar planar faces share one plane, edges between the same vertices become one, and
// collinear lines become one.
#include <topomesh/nmg.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <utility>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>


namespace {

// Normals whose dot product is below this point opposite ways.
constexpr fastf_t kSameDirDot = 1.0e-77;

struct vertex *eu_start(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}
struct vertex *eu_end(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

bool is_cnurb(const struct edgeuse *eu) {
    return eu->g.magic_p && *eu->g.magic_p == NMG_EDGE_G_CNURB_MAGIC;
}

bool is_plane(const struct face *f) {
    return f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC;
}

// The distance of p from the plane of face f.
fastf_t plane_dist(const struct face *f, const point_t p) {
    const fastf_t *pl = f->g.plane_p->N;
    return VDOT(pl, p) - pl[W];
}

// v is about to break eu's edge, between a and b, which it lies within tolerance of. The corners
// of a face may each lie up to the tolerance off its plane, so such a point can lie nearly twice
// that far off the plane of a face the edge bounds; broken there, that face would take a corner
// it cannot be flat with, and could not be cut into triangles. v is moved the few microns onto
// the tolerance of those planes when that keeps it within tolerance of every face it is already
// a corner of, and of the edge; otherwise it stays where it is.
void settle_onto_faces_of_edge(const struct edgeuse *eu, struct vertex *v, const point_t a,
                               const point_t b, const struct zn_tol *tol) {
    fastf_t *c = v->vg_p->coord;
    point_t was;
    VMOVE(was, c);
    bool moved = false;
    const struct edgeuse *use = eu;
    do {
        if (*use->up.magic_p == NMG_LOOPUSE_MAGIC &&
            *use->up.lu_p->up.magic_p == NMG_FACEUSE_MAGIC) {
            const struct face *f = use->up.lu_p->up.fu_p->f_p;
            if (is_plane(f)) {
                const fastf_t d = plane_dist(f, c);
                if (!(std::fabs(d) <= tol->dist)) {
                    const fastf_t excess = d - std::copysign(0.999 * tol->dist, d);
                    VJOIN1(c, c, -excess, f->g.plane_p->N);
                    moved = true;
                }
            }
        }
        use = use->eumate_p->radial_p;
    } while (use != eu);
    if (!moved) return;
    bool kept = true;
    for (const struct zu_list *l = v->vu_hd.forw; kept && l != &v->vu_hd; l = l->forw) {
        const struct faceuse *fu = nmg_find_fu_of_vu((const struct vertexuse *)l);
        if (fu && is_plane(fu->f_p) && !(std::fabs(plane_dist(fu->f_p, c)) <= tol->dist))
            kept = false;
    }
    fastf_t t;
    if (!kept || zg_isect_pnt_lseg(&t, a, b, c, tol) != 3) VMOVE(c, was);
}

// After a wire edgeuse is broken at v it runs from v to its old end; the span from its old start
// a to v is a new wire edge on the same line, found among v's uses.
struct edgeuse *wire_piece_a_to_v(const struct edgeuse *eu, struct vertex *a, struct vertex *v) {
    const struct shell *s = eu->up.s_p;
    struct vertexuse *vu;
    ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
        if (*vu->up.magic_p != NMG_EDGEUSE_MAGIC) continue;
        struct edgeuse *cand = vu->up.eu_p;
        if (cand->up.magic_p != &s->l.magic || cand->e_p == eu->e_p) continue;
        if (eu_end(cand) != a || cand->g.magic_p != eu->g.magic_p) continue;
        return cand->eumate_p;  // cand runs v to a; its mate runs a to v
    }
    return nullptr;
}

// Whether p lies within tolerance of the plane of every planar face that eu's edge bounds. The
// edge's ends may themselves lie off those planes by up to the tolerance, so a point within
// tolerance of the edge's line may lie farther from a plane than that.
bool within_planes_of_faces(const struct edgeuse *eu, const fastf_t *p, const struct zn_tol *tol) {
    const struct edgeuse *r = eu;
    do {
        if (*r->up.magic_p == NMG_LOOPUSE_MAGIC && *r->up.lu_p->up.magic_p == NMG_FACEUSE_MAGIC) {
            const struct face *f = r->up.lu_p->up.fu_p->f_p;
            if (f && is_plane(f) && std::fabs(plane_dist(f, p)) > tol->dist) return false;
        }
        r = r->eumate_p->radial_p;
    } while (r != eu && r != eu->eumate_p);
    return true;
}

// Members (points or boxes, named by their number) filed under the cubic grid cells their boxes
// cover, the cells hashed into buckets of one flat array, to find the members whose box may meet
// a query box without testing them all. A cell number is the coordinate divided by the side and
// rounded down, which never decreases as the coordinate grows: a member box that meets a query box
// shares a cell with it. A member box that is not finite, lies too far out for exact cell numbers
// or covers too many cells is filed apart and handed to every query; a query box of that kind
// answers false, and the caller treats every member as a candidate.
class CellIndex {
  public:
    // Files members 0 .. n - 1; box_of(i, lo, hi) gives member i's box, or false when member i
    // takes no part.
    template <typename BoxOf>
    CellIndex(fastf_t side, int64_t n, BoxOf box_of)
        : inv_(1.0 / side), limit_(side * 1099511627776.0 /* 2^40 cells */), seen_((size_t)n, 0) {
        // Count the entries of each bucket, then file the members in a second walk: the array
        // is sized once.
        size_t nb = 16;
        while (nb < 2 * (size_t)n) nb <<= 1;
        mask_ = nb - 1;
        start_.assign(nb + 1, 0);
        auto walk = [&](auto &&file) {
            for (int64_t i = 0; i < n; i++) {
                point_t lo, hi;
                if (!box_of(i, lo, hi)) continue;
                int64_t a[3], b[3];
                if (!cells_of(lo, hi, a, b)) {
                    file(i, nullptr);
                    continue;
                }
                for (int64_t x = a[0]; x <= b[0]; x++)
                    for (int64_t y = a[1]; y <= b[1]; y++)
                        for (int64_t z = a[2]; z <= b[2]; z++) {
                            const uint64_t bucket = hash(x, y, z) & mask_;
                            file(i, &bucket);
                        }
            }
        };
        walk([&](int64_t, const uint64_t *bucket) {
            if (bucket) start_[*bucket + 1]++;
        });
        for (size_t k = 0; k < nb; k++) start_[k + 1] += start_[k];
        members_.resize(start_[nb]);
        std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
        walk([&](int64_t i, const uint64_t *bucket) {
            if (bucket)
                members_[fill[*bucket]++] = (int)i;
            else
                apart_.push_back((int)i);
        });
    }

    // Appends each member filed under a cell that [lo, hi] covers, and each member filed apart,
    // once; false (nothing appended) when [lo, hi] has no cells.
    bool query(const fastf_t *lo, const fastf_t *hi, std::vector<int> &out) {
        int64_t a[3], b[3];
        if (!cells_of(lo, hi, a, b)) return false;
        if (++stamp_ == 0) {  // the stamps wrapped round: start the marks afresh
            std::fill(seen_.begin(), seen_.end(), 0);
            stamp_ = 1;
        }
        for (int64_t x = a[0]; x <= b[0]; x++)
            for (int64_t y = a[1]; y <= b[1]; y++)
                for (int64_t z = a[2]; z <= b[2]; z++) {
                    const uint64_t bucket = hash(x, y, z) & mask_;
                    for (uint32_t k = start_[bucket]; k < start_[bucket + 1]; k++) {
                        const int id = members_[k];
                        if (seen_[(size_t)id] == stamp_) continue;
                        seen_[(size_t)id] = stamp_;
                        out.push_back(id);
                    }
                }
        out.insert(out.end(), apart_.begin(), apart_.end());
        return true;
    }

    // Whether pred(member) holds for some member filed under a cell that [lo, hi] covers or
    // filed apart: 1 when it does, 0 when not, -1 (nothing asked) when [lo, hi] has no cells.
    // A member filed under several of those cells may be asked about more than once.
    template <typename Pred>
    int any_of(const fastf_t *lo, const fastf_t *hi, Pred pred) const {
        int64_t a[3], b[3];
        if (!cells_of(lo, hi, a, b)) return -1;
        for (int64_t x = a[0]; x <= b[0]; x++)
            for (int64_t y = a[1]; y <= b[1]; y++)
                for (int64_t z = a[2]; z <= b[2]; z++) {
                    const uint64_t bucket = hash(x, y, z) & mask_;
                    for (uint32_t k = start_[bucket]; k < start_[bucket + 1]; k++)
                        if (pred(members_[k])) return 1;
                }
        for (const int id : apart_)
            if (pred(id)) return 1;
        return 0;
    }

    // A cell side for members of typical size `size` (mean extent) and tolerance dist.
    static fastf_t side_for(fastf_t size, fastf_t dist) {
        const fastf_t side = size + 4.0 * dist;
        return (side > 0.0 && std::isfinite(side)) ? side : 1.0;
    }

  private:
    static constexpr int64_t kMaxCells = 512;

    static uint64_t hash(int64_t x, int64_t y, int64_t z) {
        uint64_t h = (uint64_t)x * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t)y * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= (uint64_t)z * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return h ^ (h >> 29);
    }

    // The cell ranges of [lo, hi]; false when the box is not finite, lies too far out or covers
    // more than kMaxCells cells.
    bool cells_of(const fastf_t *lo, const fastf_t *hi, int64_t a[3], int64_t b[3]) const {
        int64_t n = 1;
        for (int k = 0; k < 3; k++) {
            if (!(std::fabs(lo[k]) <= limit_) || !(std::fabs(hi[k]) <= limit_) || lo[k] > hi[k])
                return false;
            a[k] = (int64_t)std::floor(lo[k] * inv_);
            b[k] = (int64_t)std::floor(hi[k] * inv_);
            n *= b[k] - a[k] + 1;
            if (n > kMaxCells) return false;
        }
        return true;
    }

    fastf_t inv_, limit_;
    uint64_t mask_ = 0;
    std::vector<uint32_t> start_;  // bucket -> first position in members_; one past the end last
    std::vector<int> members_;
    std::vector<int> apart_;      // members filed apart: candidates of every query
    std::vector<uint32_t> seen_;  // member -> stamp of the last query that returned it
    uint32_t stamp_ = 0;
};

// A plane face's plane, box and up to four of its vertex points, as the face fuse reads them.
struct FaceKey {
    const struct face_g_plane *fg;  // null: not a plane face
    point_t lo, hi;
    plane_t N;
    point_t p[4];
    int np;
};

// Copies the points of the first (up to four) vertices of f's first loop into p; their count.
// Neighbouring faces share some vertices, which lie on both planes: more than one is kept.
int face_vertices(const struct face *f, point_t p[4]) {
    const struct faceuse *fu = f->fu_p;
    if (!fu || ZU_LIST_IS_EMPTY(&fu->lu_hd)) return 0;
    const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
    if (ZU_LIST_IS_EMPTY(&lu->down_hd)) return 0;
    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    if (child == NMG_VERTEXUSE_MAGIC) {
        const struct vertex *v = ((const struct vertexuse *)lu->down_hd.forw)->v_p;
        if (!v || !v->vg_p) return 0;
        VMOVE(p[0], v->vg_p->coord);
        return 1;
    }
    if (child != NMG_EDGEUSE_MAGIC) return 0;
    int n = 0;
    for (const struct zu_list *l = lu->down_hd.forw; l != &lu->down_hd && n < 4; l = l->forw) {
        const struct vertex *v = ((const struct edgeuse *)l)->vu_p->v_p;
        if (!v || !v->vg_p) return n;
        VMOVE(p[n], v->vg_p->coord);
        n++;
    }
    return n;
}

// The numbers in `ids` at most `below`, largest first.
void descending_below(std::vector<int> &ids, int64_t below) {
    ids.erase(std::remove_if(ids.begin(), ids.end(), [below](int id) { return id > below; }),
              ids.end());
    std::sort(ids.begin(), ids.end(), [](int a, int b) { return a > b; });
}

}  // namespace

extern "C" int nmg_break_e_on_v(const uint32_t *magic_p, struct zu_list *vlfree,
                                const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    const bool verbose = (nmg_debug & (NMG_DEBUG_BOOL | NMG_DEBUG_BASIC)) != 0;

    struct zu_ptbl cur, verts;
    nmg_e_and_v_tabulate(&cur, &verts, magic_p, vlfree);

    // The vertices in a grid; nothing moves them during the call. Cells are about as big as a
    // mean edge, so that an edge's box meets few of them.
    fastf_t len_sum = 0.0;
    int64_t len_n = 0;
    for (int64_t i = 0; i < cur.count; i++) {
        const struct edgeuse *eu = (const struct edgeuse *)ZU_PTBL_GET(&cur, i);
        const struct vertex *va = eu_start(eu), *vb = eu_end(eu);
        if (!va->vg_p || !vb->vg_p) continue;
        const fastf_t len = DIST_PNT_PNT(va->vg_p->coord, vb->vg_p->coord);
        if (std::isfinite(len)) {
            len_sum += len;
            len_n++;
        }
    }
    // The points of the filed vertices are copied beside the table, so that the candidates of an
    // edge are tested without visiting their records.
    std::vector<std::array<fastf_t, 3>> vpos((size_t)verts.count);
    CellIndex grid(CellIndex::side_for(len_n ? len_sum / (fastf_t)len_n : 0.0, tol->dist),
                   verts.count, [&](int64_t j, fastf_t *lo, fastf_t *hi) {
                       const struct vertex *v = (const struct vertex *)ZU_PTBL_GET(&verts, j);
                       if (!v || !v->vg_p) return false;
                       VMOVE(vpos[(size_t)j].data(), v->vg_p->coord);
                       VMOVE(lo, v->vg_p->coord);
                       VMOVE(hi, v->vg_p->coord);
                       return true;
                   });
    std::vector<int> cand;

    // The pieces split off in one pass are examined again in the next.
    struct zu_ptbl next;
    zu_ptbl_init(&next, 64, "nmg_break_e_on_v new edgeuses");
    int count = 0;
    while (cur.count > 0) {
        // The records an edgeuse leads to are fetched some edgeuses ahead, one level of the
        // chain at a time, each once the record naming it has had time to arrive.
        auto ahead = [&](int64_t k) -> const struct edgeuse * {
            return k >= 0 ? (const struct edgeuse *)ZU_PTBL_GET(&cur, k) : nullptr;
        };
        for (int64_t i = cur.count - 1; i >= 0; i--) {
            if (const struct edgeuse *e = ahead(i - 16)) __builtin_prefetch(e);
            if (const struct edgeuse *e = ahead(i - 12)) {
                __builtin_prefetch(e->vu_p);
                __builtin_prefetch(e->eumate_p);
                __builtin_prefetch(e->g.magic_p);
            }
            if (const struct edgeuse *e = ahead(i - 8)) {
                __builtin_prefetch(e->vu_p->v_p);
                __builtin_prefetch(e->eumate_p->vu_p);
            }
            if (const struct edgeuse *e = ahead(i - 4)) {
                __builtin_prefetch(e->vu_p->v_p->vg_p);
                __builtin_prefetch(e->eumate_p->vu_p->v_p);
            }
            if (const struct edgeuse *e = ahead(i - 2))
                __builtin_prefetch(e->eumate_p->vu_p->v_p->vg_p);

            struct edgeuse *eu = (struct edgeuse *)ZU_PTBL_GET(&cur, i);
            if (!eu) continue;
            NMG_CK_EDGEUSE(eu);
            if (is_cnurb(eu)) continue;
            struct vertex *va = eu_start(eu);
            struct vertex *vb = eu_end(eu);
            if (!va->vg_p || !vb->vg_p) continue;

            // The box of the edge as taken up, widened by the tolerance.
            point_t a, b, lo, hi;
            VMOVE(a, va->vg_p->coord);
            VMOVE(b, vb->vg_p->coord);
            for (int k = 0; k < 3; k++) {
                lo[k] = std::fmin(a[k], b[k]) - tol->dist;
                hi[k] = std::fmax(a[k], b[k]) + tol->dist;
            }

            // The vertices that may lie in the box, last to first: those of the cells the box
            // meets and those filed apart, or all of them when the box has no cells.
            // Mostly no vertex but the edge's own lies in its box: then there is nothing to
            // gather and order.
            const int any = grid.any_of(lo, hi, [&](int j) {
                const struct vertex *v = (const struct vertex *)ZU_PTBL_GET(&verts, j);
                const fastf_t *p = vpos[(size_t)j].data();
                return v != va && v != vb &&
                       !(p[X] < lo[X] || p[X] > hi[X] || p[Y] < lo[Y] || p[Y] > hi[Y] ||
                         p[Z] < lo[Z] || p[Z] > hi[Z]);
            });
            if (any == 0) continue;
            cand.clear();
            const bool by_cells = grid.query(lo, hi, cand);
            if (by_cells) descending_below(cand, verts.count - 1);
            const int64_t ncand = by_cells ? (int64_t)cand.size() : verts.count;
            for (int64_t c = 0; c < ncand; c++) {
                const int64_t j = by_cells ? cand[c] : verts.count - 1 - c;
                struct vertex *v = (struct vertex *)ZU_PTBL_GET(&verts, j);
                const fastf_t *p;
                if (by_cells) {  // a filed vertex: it has a point, copied above
                    if (v == va || v == vb) continue;
                    p = vpos[(size_t)j].data();
                } else {
                    if (!v || v == va || v == vb || !v->vg_p) continue;
                    p = v->vg_p->coord;
                }
                if (p[X] < lo[X] || p[X] > hi[X] || p[Y] < lo[Y] || p[Y] > hi[Y] || p[Z] < lo[Z] ||
                    p[Z] > hi[Z])
                    continue;

                fastf_t t;
                const int code = zg_isect_pnt_lseg(&t, a, b, p, tol);
                if (code == 1 || code == 2) {
                    zu_log("nmg_break_e_on_v() code=%d, why wasn't this vertex fused?\n", code);
                    continue;
                }
                if (code != 3) continue;
                // Split into the edge, v would join the loops of the edge's faces: it must lie
                // within tolerance of their planes as every vertex of a face does, or later
                // classifications against those faces go wrong.
                if (!within_planes_of_faces(eu, p, tol)) continue;

                if (verbose)
                    zu_log("nmg_break_e_on_v(): breaking eu %p (e=%p) at vertex %p\n", (void *)eu,
                           (void *)eu->e_p, (void *)v);
                const bool wire = *eu->up.magic_p == NMG_SHELL_MAGIC;
                struct edgeuse *new_eu = nmg_ebreak(v, eu);
                zu_ptbl_ins(&next, new_eu);
                count++;

                // Go on with the piece from a to v. A loop edgeuse keeps its start and now ends
                // at v; a wire edgeuse is handed back running from v, so take up its other half.
                if (wire) {
                    eu = wire_piece_a_to_v(new_eu, va, v);
                    if (!eu) break;
                }
                vb = v;
                VMOVE(b, p);
            }
        }

        zu_ptbl_reset(&cur);
        zu_ptbl_cat(&cur, &next);
        zu_ptbl_reset(&next);
    }
    zu_ptbl_free(&next);
    zu_ptbl_free(&cur);
    zu_ptbl_free(&verts);

    if (verbose) zu_log("nmg_break_e_on_v() broke %d edges\n", count);
    return count;
}

extern "C" int nmg_break_all_es_on_v(const uint32_t *magic_p, struct vertex *v,
                                     struct zu_list *vlfree, const struct zn_tol *tol) {
    const char *name = magic_p ? zu_identify_magic(*magic_p) : "NULL";
    if (!magic_p || *magic_p == 0 || std::strcmp(name, "Unknown_Magic") == 0) {
        zu_log("Bad magic pointer passed to nmg_break_all_es_on_v (%s)\n", name);
        zu_bomb("Bad magic pointer passed to nmg_break_all_es_on_v()\n");
    }
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    NMG_CK_TOL(tol);
    const bool verbose = (nmg_debug & NMG_DEBUG_BOOL) != 0;
    if (verbose)
        zu_log("nmg_break_all_es_on_v(magic=%p, v=%p)\n", (const void *)magic_p, (void *)v);

    struct zu_ptbl eus;
    nmg_edgeuse_tabulate(&eus, magic_p, vlfree);

    const fastf_t *p = v->vg_p->coord;
    int count = 0;
    for (int64_t i = 0; i < eus.count; i++) {
        struct edgeuse *eu = (struct edgeuse *)ZU_PTBL_GET(&eus, i);
        NMG_CK_EDGEUSE(eu);
        if (is_cnurb(eu)) continue;
        struct vertex *va = eu_start(eu);
        struct vertex *vb = eu_end(eu);
        if (va == v || vb == v) continue;
        if (!va->vg_p || !vb->vg_p) continue;
        const fastf_t *a = va->vg_p->coord;
        const fastf_t *b = vb->vg_p->coord;
        if (zg_pnt3_pnt3_equal(a, p, tol) || zg_pnt3_pnt3_equal(b, p, tol)) continue;
        if (va == vb || zg_pnt3_pnt3_equal(a, b, tol))
            zu_bomb("nmg_break_all_es_on_v(): found zero length edgeuse");

        fastf_t t;
        const int code = zg_isect_pnt_lseg(&t, a, b, p, tol);
        if (code == 1 || code == 2) zu_bomb("nmg_break_all_es_on_v(): internal error");
        if (code != 3) continue;
        settle_onto_faces_of_edge(eu, v, a, b, tol);
        if (verbose)
            zu_log("\tnmg_break_all_es_on_v: breaking eu %p on v %p\n", (void *)eu, (void *)v);
        (void)nmg_ebreak(v, eu);
        count++;
    }
    zu_ptbl_free(&eus);
    return count;
}

extern "C" int nmg_two_face_fuse(struct face *f1, struct face *f2, const struct zn_tol *tol) {
    NMG_CK_FACE(f1);
    NMG_CK_FACE(f2);
    NMG_CK_TOL(tol);
    const bool mesh = (nmg_debug & NMG_DEBUG_MESH) != 0;

    struct face_g_plane *fg1 = f1->g.plane_p;
    struct face_g_plane *fg2 = f2->g.plane_p;
    if (!fg1 || !fg2) {
        if (mesh)
            zu_log("nmg_two_face_fuse(%p, %p) null fg fg1=%p, fg2=%p\n", (void *)f1, (void *)f2,
                   (void *)fg1, (void *)fg2);
        return 0;
    }
    NMG_CK_FACE_G_PLANE(fg1);
    NMG_CK_FACE_G_PLANE(fg2);
    if (fg1 == fg2) {
        if (mesh) zu_log("nmg_two_face_fuse(%p, %p) fg already shared\n", (void *)f1, (void *)f2);
        return 0;
    }

    // Faces whose boxes are apart cannot share a plane anywhere that matters.
    for (int k = 0; k < 3; k++) {
        if (f1->min_pt[k] > f2->max_pt[k] + tol->dist) return 0;
        if (f2->min_pt[k] > f1->max_pt[k] + tol->dist) return 0;
    }

    // Opposite normals are compared with the second plane negated, so that two coincident
    // planes pointing opposite ways fuse wherever they lie, not only near the origin.
    const bool same_dir = VDOT(fg1->N, fg2->N) >= kSameDirDot;
    const fastf_t d2 = same_dir ? fg2->N[W] : -fg2->N[W];
    if (!(std::fabs(fg1->N[W] - d2) < tol->dist)) return 0;

    if (nmg_ck_fg_verts(f1->fu_p, f2, tol) != 0 || nmg_ck_fg_verts(f2->fu_p, f1, tol) != 0) {
        if (mesh) zu_log("nmg_two_face_fuse: verts not within tol of surface, can't fuse\n");
        return 0;
    }

    if (same_dir) {
        if (mesh) {
            zu_log("joining face geometry (same dir) f1=%p, f2=%p\n", (void *)f1, (void *)f2);
            zu_log("\tfg1: %g %g %g %g\n", fg1->N[X], fg1->N[Y], fg1->N[Z], fg1->N[W]);
            zu_log("\tfg2: %g %g %g %g\n", fg2->N[X], fg2->N[Y], fg2->N[Z], fg2->N[W]);
        }
    } else {
        if (mesh) {
            zu_log("joining face geometry (opposite dirs)\n");
            zu_log("\tf1=%p, flip=%d: %g %g %g %g\n", (void *)f1, f1->flip, fg1->N[X], fg1->N[Y],
                   fg1->N[Z], fg1->N[W]);
            zu_log("\tf2=%p, flip=%d: %g %g %g %g\n", (void *)f2, f2->flip, fg2->N[X], fg2->N[Y],
                   fg2->N[Z], fg2->N[W]);
        }
        // Every face of fg2 keeps its orientation once it refers to the opposite plane fg1.
        struct face *f;
        ZU_LIST_FOR(f, face, &fg2->f_hd) {
            NMG_CK_FACE(f);
            f->flip = !f->flip;
            if (mesh) zu_log("f=%p, new flip=%d\n", (void *)f, f->flip);
        }
    }
    nmg_jfg(f1, f2);
    return 1;
}

extern "C" int nmg_model_face_fuse(const uint32_t *magic_p, struct zu_list *vlfree,
                                   const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    struct zu_ptbl faces;
    nmg_face_tabulate(&faces, magic_p, vlfree);

    // Pairs of plane faces whose boxes lie apart by more than the tolerance are turned down by
    // nmg_two_face_fuse before anything else, and fusing changes no box: only the faces whose
    // boxes meet in the grid are handed to it, in the order of the full double loop.
    fastf_t size_sum = 0.0;
    int64_t size_n = 0;
    for (int64_t i = 0; i < faces.count; i++) {
        const struct face *f = (const struct face *)ZU_PTBL_GET(&faces, i);
        NMG_CK_FACE(f);
        fastf_t ext = 0.0;
        for (int k = 0; k < 3; k++) ext = std::fmax(ext, f->max_pt[k] - f->min_pt[k]);
        if (std::isfinite(ext)) {
            size_sum += ext;
            size_n++;
        }
    }
    CellIndex grid(CellIndex::side_for(size_n ? size_sum / (fastf_t)size_n : 0.0, tol->dist),
                   faces.count, [&](int64_t i, fastf_t *lo, fastf_t *hi) {
                       const struct face *f = (const struct face *)ZU_PTBL_GET(&faces, i);
                       if (!is_plane(f)) return false;  // never a partner
                       VMOVE(lo, f->min_pt);
                       VMOVE(hi, f->max_pt);
                       return true;
                   });
    std::vector<int> cand;

    // What nmg_two_face_fuse reads first of each face, side by side: its plane, box and some
    // vertices. With no mesh report asked for, a pair whose boxes lie apart, whose planes lie
    // apart, or where one face's vertex lies off the other's plane is turned down here, as
    // nmg_two_face_fuse would turn it down, without visiting the records. A fuse moves the
    // faces of the second plane onto the first, whose equation stays: their entries follow.
    // A face's own vertices are among those of its plane's faces, so they still refuse a pair.
    const bool quiet = (nmg_debug & NMG_DEBUG_MESH) == 0;
    std::vector<FaceKey> keys(quiet ? (size_t)faces.count : 0);
    if (quiet) {
        for (int64_t i = 0; i < faces.count; i++) {
            const struct face *f = (const struct face *)ZU_PTBL_GET(&faces, i);
            FaceKey &k = keys[(size_t)i];
            k.fg = is_plane(f) ? f->g.plane_p : nullptr;
            if (!k.fg) continue;
            VMOVE(k.lo, f->min_pt);
            VMOVE(k.hi, f->max_pt);
            HMOVE(k.N, k.fg->N);
            k.np = face_vertices(f, k.p);
        }
    }
    std::vector<std::pair<const struct face *, int>> slot_of;
    if (quiet) {
        slot_of.reserve((size_t)faces.count);
        for (int64_t i = 0; i < faces.count; i++)
            slot_of.emplace_back((const struct face *)ZU_PTBL_GET(&faces, i), (int)i);
        std::sort(slot_of.begin(), slot_of.end());
    }
    auto follow_fuse = [&](const struct face_g_plane *fg) {
        const struct face *f;
        ZU_LIST_FOR(f, face, &fg->f_hd) {
            auto it = std::lower_bound(slot_of.begin(), slot_of.end(),
                                       std::pair<const struct face *, int>(f, -1));
            for (; it != slot_of.end() && it->first == f; ++it) {
                FaceKey &k = keys[(size_t)it->second];
                k.fg = fg;
                HMOVE(k.N, fg->N);
            }
        }
    };
    auto turned_down = [&](const FaceKey &a, const FaceKey &b) {
        for (int k = 0; k < 3; k++) {
            if (a.lo[k] > b.hi[k] + tol->dist) return true;
            if (b.lo[k] > a.hi[k] + tol->dist) return true;
        }
        const bool same_dir = VDOT(a.N, b.N) >= kSameDirDot;
        const fastf_t d2 = same_dir ? b.N[W] : -b.N[W];
        if (!(std::fabs(a.N[W] - d2) < tol->dist)) return true;
        for (int n = 0; n < a.np; n++)
            if (std::fabs(VDOT(b.N, a.p[n]) - b.N[W]) > tol->dist) return true;
        for (int n = 0; n < b.np; n++)
            if (std::fabs(VDOT(a.N, b.p[n]) - a.N[W]) > tol->dist) return true;
        return false;
    };

    int count = 0;
    for (int64_t i = faces.count - 1; i >= 0; i--) {
        struct face *f1 = (struct face *)ZU_PTBL_GET(&faces, i);
        NMG_CK_FACE(f1);
        if (!is_plane(f1)) continue;
        cand.clear();
        point_t lo, hi;
        for (int k = 0; k < 3; k++) {
            lo[k] = f1->min_pt[k] - 2.0 * tol->dist;
            hi[k] = f1->max_pt[k] + 2.0 * tol->dist;
        }
        const bool by_cells = grid.query(lo, hi, cand);
        if (by_cells && quiet) {
            // Only the partners not turned down need their order.
            const FaceKey &k1 = keys[(size_t)i];
            cand.erase(std::remove_if(cand.begin(), cand.end(),
                                      [&](int j) {
                                          const FaceKey &k2 = keys[(size_t)j];
                                          return j >= i || !k2.fg || k2.fg == k1.fg ||
                                                 turned_down(k1, k2);
                                      }),
                       cand.end());
        }
        if (by_cells) descending_below(cand, i - 1);
        const int64_t ncand = by_cells ? (int64_t)cand.size() : i;
        if (by_cells && !quiet) {  // fetch the partners and their planes together
            for (int j : cand) __builtin_prefetch(ZU_PTBL_GET(&faces, j));
            for (int j : cand)
                __builtin_prefetch(((const struct face *)ZU_PTBL_GET(&faces, j))->g.magic_p);
        }
        for (int64_t c = 0; c < ncand; c++) {
            const int64_t j = by_cells ? cand[c] : i - 1 - c;
            // Partners from the cells were turned down above already.
            if (quiet && !by_cells) {
                const FaceKey &k1 = keys[(size_t)i], &k2 = keys[(size_t)j];
                if (!k2.fg || k2.fg == k1.fg || turned_down(k1, k2)) continue;
            }
            struct face *f2 = (struct face *)ZU_PTBL_GET(&faces, j);
            NMG_CK_FACE(f2);
            if (!is_plane(f2) || f2->g.plane_p == f1->g.plane_p) continue;
            const int fused = nmg_two_face_fuse(f1, f2, tol);
            count += fused;
            if (fused && quiet) follow_fuse(f1->g.plane_p);
        }
    }
    zu_ptbl_free(&faces);
    if (count > 0 && (nmg_debug & NMG_DEBUG_BASIC))
        zu_log("nmg_model_face_fuse: %d faces fused\n", count);
    return count;
}

extern "C" int nmg_region_both_vfuse(struct zu_ptbl *t1, struct zu_ptbl *t2,
                                     const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    if (!t1 || !t2) return 0;
    for (int64_t j = 0; j < t2->count; j++) {
        struct vertex *v = (struct vertex *)ZU_PTBL_GET(t2, j);
        if (v) NMG_CK_VERTEX(v);
    }

    int count = 0;
    for (int64_t i = t1->count - 1; i >= 0; i--) {
        struct vertex *keeper = (struct vertex *)ZU_PTBL_GET(t1, i);
        if (!keeper) continue;
        NMG_CK_VERTEX(keeper);
        if (!keeper->vg_p) continue;
        for (int64_t j = t2->count - 1; j >= 0; j--) {
            struct vertex *other = (struct vertex *)ZU_PTBL_GET(t2, j);
            if (!other || other == keeper || !other->vg_p) continue;
            if (!zg_pnt3_pnt3_equal(keeper->vg_p->coord, other->vg_p->coord, tol)) continue;
            nmg_jv(keeper, other);
            // The absorbed vertex is freed: no slot of either table may keep pointing at it.
            t2->buffer[j] = nullptr;
            zu_ptbl_zero(t1, other);
            count++;
        }
    }
    return count;
}

extern "C" int nmg_is_common_bigloop(const struct face *f1, const struct face *f2) {
    NMG_CK_FACE(f1);
    NMG_CK_FACE(f2);
    const struct faceuse *fu1 = f1->fu_p;
    NMG_CK_FACEUSE(fu1);

    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu1->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (ZU_LIST_IS_EMPTY(&lu->down_hd)) continue;
        if (*(const uint32_t *)lu->down_hd.forw == NMG_VERTEXUSE_MAGIC) continue;

        // Every start vertex in f2, at least three edges and three distinct lines.
        int n_eu = 0;
        const uint32_t *g1 = nullptr, *g2 = nullptr;
        bool third = false, all_in = true;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            if (!nmg_is_vertex_in_face(eu_start(eu), f2)) {
                all_in = false;
                break;
            }
            n_eu++;
            const uint32_t *g = eu->g.magic_p;
            if (!g || *g != NMG_EDGE_G_LSEG_MAGIC) {
                all_in = false;
                break;
            }
            if (!g1) {
                g1 = g;
            } else if (g != g1 && !g2) {
                g2 = g;
            } else if (g != g1 && g != g2) {
                third = true;
            }
        }
        if (all_in && n_eu >= 3 && third) return 1;
    }
    return 0;
}

extern "C" int nmg_model_fuse(struct model *m, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_MODEL(m);
    NMG_CK_TOL(tol);
    const bool basic = (nmg_debug & NMG_DEBUG_BASIC) != 0;

    if (basic) zu_log("nmg_model_fuse: vertices\n");
    int total = nmg_vertex_fuse(&m->magic, vlfree, tol);

    if (basic) zu_log("nmg_model_fuse: break edges\n");
    total += nmg_break_e_on_v(&m->magic, vlfree, tol);

    // Moved vertices may have left faces no longer flat within tolerance.
    if (total > 0) {
        struct nmgregion *r;
        ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
            NMG_CK_REGION(r);
            struct shell *s;
            ZU_LIST_FOR(s, shell, &r->s_hd) {
                NMG_CK_SHELL(s);
                nmg_make_faces_within_tol(s, vlfree, tol);
            }
        }
    }

    if (basic) zu_log("nmg_model_fuse: faces\n");
    total += nmg_model_face_fuse(&m->magic, vlfree, tol);

    if (basic) zu_log("nmg_model_fuse: edges\n");
    total += nmg_edge_fuse(&m->magic, vlfree, tol);

    if (basic) zu_log("nmg_model_fuse: edge geometries\n");
    total += nmg_edge_g_fuse(&m->magic, vlfree, tol);

    if (basic && total > 0) zu_log("nmg_model_fuse(): %d entities fused\n", total);
    return total;
}
