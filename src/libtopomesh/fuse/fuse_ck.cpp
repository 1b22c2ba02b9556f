// Fuse checks and the edge-geometry fuse: vertices of a face lying off another face's plane,
// coincident vertices in a region, and merging collinear line geometries into one.
#include <topomesh/nmg.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/index_marks_private.h"

namespace {

// The distinct edge geometries of a model, region or shell in the order of the structure walk
// of nmg_edge_g_tabulate: shell by shell, faceuses, then the shell's loopuses, then its wire
// edgeuses, each edgeuse's geometry at its first use. Only the records that lead to a geometry
// are read: a vertexuse holds none, and neither does the second faceuse of a pair (see below).
void tab_edge_g(struct zu_ptbl *tab, const uint32_t *magic_p) {
    const struct model *m = nmg_find_model(magic_p);
    NMG_CK_MODEL(m);
    nmgcore::IndexMarks seen(m->maxindex + 1);
    zu_ptbl_init(tab, 64, " tab");
    auto edgeuse_g = [&](const struct edgeuse *eu) {
        NMG_CK_EDGEUSE(eu);
        const uint32_t *g = eu->g.magic_p;
        if (!g) return;
        NMG_CK_EDGE_G_EITHER(g);
        const int64_t index = (*g == NMG_EDGE_G_LSEG_MAGIC)
                                  ? ((const struct edge_g_lseg *)g)->index
                                  : ((const struct edge_g_cnurb *)g)->index;
        if (seen.test_and_set(index)) return;
        zu_ptbl_ins(tab, const_cast<uint32_t *>(g));
    };
    auto loopuse_g = [&](const struct loopuse *lu) {
        NMG_CK_LOOPUSE(lu);
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return;
        for (const struct zu_list *p = lu->down_hd.forw; p && p != &lu->down_hd; p = p->forw)
            edgeuse_g((const struct edgeuse *)p);
    };
    auto shell_g = [&](const struct shell *s) {
        NMG_CK_SHELL(s);
        for (const struct zu_list *p = s->fu_hd.forw; p && p != &s->fu_hd; p = p->forw) {
            const struct faceuse *fu = (const struct faceuse *)p;
            NMG_CK_FACEUSE(fu);
            // The second faceuse of a pair holds the mates of the first one's edgeuses, and an
            // edgeuse and its mate share their geometry: it adds nothing to the table.
            const struct faceuse *mate = fu->fumate_p;
            NMG_CK_FACEUSE(mate);
            if (seen.test(mate->index)) continue;
            seen.set(fu->index);
            for (const struct zu_list *q = fu->lu_hd.forw; q && q != &fu->lu_hd; q = q->forw)
                loopuse_g((const struct loopuse *)q);
        }
        for (const struct zu_list *p = s->lu_hd.forw; p && p != &s->lu_hd; p = p->forw)
            loopuse_g((const struct loopuse *)p);
        for (const struct zu_list *p = s->eu_hd.forw; p && p != &s->eu_hd; p = p->forw)
            edgeuse_g((const struct edgeuse *)p);
    };
    auto region_g = [&](const struct nmgregion *r) {
        NMG_CK_REGION(r);
        for (const struct zu_list *p = r->s_hd.forw; p && p != &r->s_hd; p = p->forw)
            shell_g((const struct shell *)p);
    };
    if (*magic_p == NMG_SHELL_MAGIC) {
        shell_g((const struct shell *)magic_p);
    } else if (*magic_p == NMG_REGION_MAGIC) {
        region_g((const struct nmgregion *)magic_p);
    } else {
        for (const struct zu_list *p = m->r_hd.forw; p && p != &m->r_hd; p = p->forw)
            region_g((const struct nmgregion *)p);
    }
}

// Slope codes of one ratio key: an ordinary ratio, a near-zero denominator difference, a
// near-zero numerator difference, or both near zero.
enum : unsigned char { kSlopeRatio = 0, kSlopeDenZero = 1, kSlopeNumZero = 2, kSlopeBothZero = 3 };

// Slope code of num/den. Near zero is strictly below dist, not near zero strictly above it; a
// difference of exactly dist is neither and counts as an ordinary ratio.
unsigned char slope_code(fastf_t num, fastf_t den, fastf_t dist) {
    const fastf_t an = std::fabs(num), ad = std::fabs(den);
    const bool num_near = an < dist, den_near = ad < dist;
    if (den_near && num_near) return kSlopeBothZero;
    if (den_near && an > dist) return kSlopeDenZero;
    if (num_near && ad > dist) return kSlopeNumZero;
    return kSlopeRatio;
}

// The first edgeuse on a line or curve's use ring, or NULL when nothing uses it.
const struct edgeuse *first_user(const uint32_t *eg_magic) {
    // Lines and curves both keep their use ring right after their own list link.
    const struct zu_list *hd2 = (*eg_magic == NMG_EDGE_G_LSEG_MAGIC)
                                    ? &((const struct edge_g_lseg *)eg_magic)->eu_hd2
                                    : &((const struct edge_g_cnurb *)eg_magic)->eu_hd2;
    if (ZU_LIST_IS_EMPTY(hd2)) return nullptr;
    NMG_CK_EDGEUSE2(hd2->forw);
    return NMG_EU_FROM_L2(hd2->forw);
}

const fastf_t *vertex_pt(const struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(vu->v_p);
    NMG_CK_VERTEX_G(vu->v_p->vg_p);
    return vu->v_p->vg_p->coord;
}

// Two slope keys disagree when their codes differ, or both are ordinary ratios farther apart
// than dist.
inline bool slopes_differ(unsigned char c1, unsigned char c2, fastf_t r1, fastf_t r2,
                          fastf_t dist) {
    if (c1 != c2) return true;
    return c1 == kSlopeRatio && std::fabs(r1 - r2) > dist;
}

// One live line geometry of the fuse, in sorted order: its representative use's end vertices
// and points, the offset of the start point across its run's direction, and its slope keys,
// kept here so that the scans read them in order instead of by table slot.
struct LineRec {
    struct edge_g_lseg *eg;
    const struct vertex *va, *vb;
    const fastf_t *pa, *pb;
    double key;
    fastf_t rxy, rxz, ryz;
    unsigned char cxy, cxz, cyz;
};

// A run: consecutive live lines with identical dy/dx keys, so that no scan ever stops inside
// one. Its lines are also indexed by their offset across a unit normal of the run's common
// xy direction, which lets the scan of one line visit only the lines that can lie on it.
struct LineRun {
    size_t begin, end;          // positions in the sorted live list
    vect_t normal;              // unit, in the xy plane; all zero when the run has no usable index
    size_t idx_begin, idx_end;  // its (offset, position) entries in the shared index
};

// The unit normal of a run's direction in the xy plane, or false when none is safe to use.
bool run_normal(unsigned char code, fastf_t ratio, vect_t n) {
    switch (code) {
        case kSlopeRatio: {
            const double len = std::sqrt(ratio * ratio + 1.0);
            if (!std::isfinite(len)) return false;
            VSET(n, ratio / len, -1.0 / len, 0.0);
            return true;
        }
        case kSlopeNumZero:
            VSET(n, 0.0, 1.0, 0.0);
            return true;
        default:  // dx near zero, with or without dy
            VSET(n, 1.0, 0.0, 0.0);
            return true;
    }
}

enum class Verdict { kJoin, kSkip, kStop };

// A geometry's first user: whether the geometry is a line, its end vertices and their points.
struct UserEnds {
    bool line = false;
    const struct vertex *va = nullptr, *vb = nullptr;
    const fastf_t *pa = nullptr, *pb = nullptr;
};

}  // namespace

int nmg_edge_g_fuse(const uint32_t *magic_p, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    struct zu_ptbl eg_tbl;
    if (magic_p && (*magic_p == NMG_SHELL_MAGIC || *magic_p == NMG_REGION_MAGIC ||
                    *magic_p == NMG_MODEL_MAGIC))
        tab_edge_g(&eg_tbl, magic_p);
    else
        nmg_edge_g_tabulate(&eg_tbl, magic_p, vlfree);
    const size_t n = (size_t)eg_tbl.count;
    if (n == 0) {
        zu_ptbl_free(&eg_tbl);
        return 0;
    }

    size_t *sort_idx = (size_t *)zu_calloc(n, sizeof(size_t), "sort_idx_xyp");
    fastf_t *edge_rr = (fastf_t *)zu_calloc(3 * n, sizeof(fastf_t), "edge_rr_xyp");
    unsigned char *edge_sc = (unsigned char *)zu_calloc(3 * n, 1, "edge_sc_xyp");
    fastf_t *rr_xy = edge_rr, *rr_xz = edge_rr + n, *rr_yz = edge_rr + 2 * n;
    unsigned char *sc_xy = edge_sc, *sc_xz = edge_sc + n, *sc_yz = edge_sc + 2 * n;

    // Slope keys of every geometry from its first user's direction. The user's end vertices and
    // points are kept for the scans below, which take the geometries in sorted order: reading
    // them again there would chase the same records a second time, out of order.
    std::vector<UserEnds> user(n);
    for (size_t i = 0; i < n; i++) {
        sort_idx[i] = i;
        const uint32_t *eg = (const uint32_t *)ZU_PTBL_GET(&eg_tbl, i);
        NMG_CK_EDGE_G_EITHER(eg);
        const struct edgeuse *eu = first_user(eg);
        if (!eu) {
            ZU_PTBL_GET(&eg_tbl, i) = nullptr;
            continue;
        }
        UserEnds &ue = user[i];
        ue.line = *eg == NMG_EDGE_G_LSEG_MAGIC;
        ue.pb = vertex_pt(eu->eumate_p->vu_p);
        ue.pa = vertex_pt(eu->vu_p);
        ue.va = eu->vu_p->v_p;
        ue.vb = eu->eumate_p->vu_p->v_p;
        vect_t d;
        VSUB2(d, ue.pb, ue.pa);
        sc_xy[i] = slope_code(d[Y], d[X], tol->dist);
        if (sc_xy[i] == kSlopeRatio) {
            rr_xy[i] = d[Y] / d[X];
        } else if (sc_xy[i] == kSlopeDenZero) {
            rr_xy[i] = MAX_FASTF;
        } else if (sc_xy[i] == kSlopeBothZero) {
            rr_xy[i] = -MAX_FASTF;
        }
        sc_xz[i] = slope_code(d[Z], d[X], tol->dist);
        if (sc_xz[i] == kSlopeRatio) rr_xz[i] = d[Z] / d[X];
        sc_yz[i] = slope_code(d[Z], d[Y], tol->dist);
        if (sc_yz[i] == kSlopeRatio) rr_yz[i] = d[Z] / d[Y];
    }

    // Order by the dy/dx key; keys closer than 1e-77 are equal
    std::stable_sort(sort_idx, sort_idx + n,
                     [&](size_t a, size_t b) { return rr_xy[b] - rr_xy[a] >= SMALL_FASTF; });

    // The live lines in sorted order. Empty slots and curves are passed over by every scan, so
    // they are left out here; a line emptied by a join is marked dead.
    std::vector<LineRec> recs;
    recs.reserve(n);
    double reach = 0.0;  // largest distance of a representative end point from the origin
    for (size_t k = 0; k < n; k++) {
        const size_t gi = sort_idx[k];
        uint32_t *g = (uint32_t *)ZU_PTBL_GET(&eg_tbl, gi);
        const UserEnds &ue = user[gi];
        if (!g || !ue.line) continue;
        LineRec r{};
        r.eg = (struct edge_g_lseg *)g;
        r.va = ue.va;
        r.vb = ue.vb;
        r.pa = ue.pa;
        r.pb = ue.pb;
        r.rxy = rr_xy[gi];
        r.rxz = rr_xz[gi];
        r.ryz = rr_yz[gi];
        r.cxy = sc_xy[gi];
        r.cxz = sc_xz[gi];
        r.cyz = sc_yz[gi];
        reach = std::max({reach, MAGNITUDE(r.pa), MAGNITUDE(r.pb)});
        recs.push_back(r);
    }
    const size_t live = recs.size();
    std::vector<unsigned char> alive(live, 1);

    // Runs of identical dy/dx keys and their offset indexes
    std::vector<LineRun> runs;
    runs.reserve(live);  // at most one run per line: never moved while it grows
    std::vector<uint32_t> run_of(live);
    std::vector<std::pair<double, uint32_t>> index;
    index.reserve(live);
    for (size_t b = 0; b < live;) {
        const LineRec &rb = recs[b];
        size_t e = b + 1;
        while (e < live && recs[e].cxy == rb.cxy && recs[e].rxy == rb.rxy) e++;
        LineRun run{b, e, {0, 0, 0}, index.size(), index.size()};
        vect_t nrm;
        if (e - b > 2 && run_normal(rb.cxy, rb.rxy, nrm)) {
            bool finite = true;
            for (size_t k = b; k < e; k++) {
                recs[k].key = VDOT(nrm, recs[k].pa);
                finite = finite && std::isfinite(recs[k].key);
            }
            if (finite) {
                VMOVE(run.normal, nrm);
                for (size_t k = b; k < e; k++) index.emplace_back(recs[k].key, (uint32_t)k);
                std::sort(index.begin() + (std::ptrdiff_t)run.idx_begin, index.end());
                run.idx_end = index.size();
            }
        }
        for (size_t k = b; k < e; k++) run_of[k] = (uint32_t)runs.size();
        runs.push_back(run);
        b = e;
    }

    constexpr double kEps = 1.1102230246251565e-16;  // half an ulp of 1
    const double tol_sq = std::max(tol->dist_sq, SMALL_FASTF);
    int total = 0;
    std::vector<uint32_t> cand;
    for (size_t i = 0; i < live; i++) {
        if (!alive[i]) continue;
        const LineRec &r1 = recs[i];
        struct edge_g_lseg *eg1 = r1.eg;

        // A point whose squared distance from this line, taken along its unit direction, exceeds
        // the tolerance by more than the rounding of that and of the distance test below over
        // the model's extent fails that test too: many parallel lines (of copies of one solid
        // side by side) share a window, and this settles them at the cost of two dot products.
        const double len1 = MAGNITUDE(eg1->e_dir);
        const double span1 = reach + MAGNITUDE(eg1->e_pt);
        const double far_sq = std::max(tol->dist_sq, SMALL_FASTF) + 128.0 * kEps * span1 * span1;
        const bool quick = len1 >= SMALL_FASTF && std::isfinite(len1) && std::isfinite(far_sq);
        vect_t unit1 = {0, 0, 0};
        if (quick) VSCALE(unit1, eg1->e_dir, 1.0 / len1);
        auto clearly_off = [&](const fastf_t *q) {
            vect_t w;
            VSUB2(w, q, eg1->e_pt);
            const double along = VDOT(w, unit1);
            return MAGSQ(w) - along * along > far_sq;
        };

        // The tests of one later line against this one, in the order that decides them
        auto judge = [&](size_t k) {
            const LineRec &r2 = recs[k];
            if ((r1.va == r2.va && r1.vb == r2.vb) || (r1.va == r2.vb && r1.vb == r2.va))
                return Verdict::kJoin;
            if (slopes_differ(r1.cxy, r2.cxy, r1.rxy, r2.rxy, tol->dist))
                return Verdict::kStop;  // sorted by this key: no later candidate can agree either
            if (slopes_differ(r1.cxz, r2.cxz, r1.rxz, r2.rxz, tol->dist) ||
                slopes_differ(r1.cyz, r2.cyz, r1.ryz, r2.ryz, tol->dist))
                return Verdict::kSkip;
            if (quick && (clearly_off(r2.pa) || clearly_off(r2.pb))) return Verdict::kSkip;
            return zg_distsq_line3_pnt3(eg1->e_pt, eg1->e_dir, r2.pa) <= tol->dist_sq &&
                           zg_distsq_line3_pnt3(eg1->e_pt, eg1->e_dir, r2.pb) <= tol->dist_sq
                       ? Verdict::kJoin
                       : Verdict::kSkip;
        };
        auto visit = [&](size_t k) {
            if (!alive[k]) return Verdict::kSkip;
            if (recs[k].eg == eg1) {  // the same geometry again
                alive[k] = 0;
                return Verdict::kSkip;
            }
            const Verdict v = judge(k);
            if (v == Verdict::kJoin) {
                nmg_jeg(eg1, recs[k].eg);
                alive[k] = 0;
                total++;
            }
            return v;
        };

        // The rest of this line's run. A line whose start point lies farther across the run's
        // direction than `half` from this line's point cannot come within dist of the line, even
        // counting the rounding of the distance test over the model's extent; lines between the
        // same vertices are found the same way when both vertices lie in the window.
        const LineRun &run = runs[run_of[i]];
        bool indexed = run.idx_end > run.idx_begin;
        double lo = 0.0, hi = 0.0;
        if (indexed) {
            const double dir_len = MAGNITUDE(eg1->e_dir);
            const double span = reach + MAGNITUDE(eg1->e_pt);
            const double off = VDOT(run.normal, eg1->e_pt);
            const double slant =
                dir_len > 0.0 ? std::fabs(VDOT(run.normal, eg1->e_dir)) / dir_len : 1.0;
            const double half =
                std::sqrt(tol_sq + 64.0 * kEps * span * span) + span * (slant + 64.0 * kEps);
            lo = off - half;
            hi = off + half;
            const double ka = VDOT(run.normal, r1.pa), kb = VDOT(run.normal, r1.pb);
            indexed = dir_len >= SMALL_FASTF && std::isfinite(half) && std::isfinite(off) &&
                      ka >= lo && ka <= hi && kb >= lo && kb <= hi;
        }
        if (indexed) {
            const auto first = index.begin() + (std::ptrdiff_t)run.idx_begin;
            const auto last = index.begin() + (std::ptrdiff_t)run.idx_end;
            auto it = std::lower_bound(first, last, std::make_pair(lo, (uint32_t)0));
            cand.clear();
            for (; it != last && it->first <= hi; ++it)
                if (it->second > i && alive[it->second]) cand.push_back(it->second);
            std::sort(cand.begin(), cand.end());
            for (uint32_t k : cand) visit(k);
        } else {
            for (size_t k = i + 1; k < run.end; k++) visit(k);
        }

        // Lines of later runs whose slopes still agree within tolerance
        for (size_t k = run.end; k < live; k++)
            if (visit(k) == Verdict::kStop) break;
    }

    zu_ptbl_free(&eg_tbl);
    zu_free(sort_idx, "sort_idx_xyp");
    zu_free(edge_rr, "edge_rr_xyp");
    zu_free(edge_sc, "edge_sc_xyp");
    if (total > 0 && (nmg_debug & NMG_DEBUG_BASIC))
        zu_log("nmg_edge_g_fuse(): %d edge_g_lseg's fused\n", total);
    return total;
}

int nmg_ck_fu_verts(struct faceuse *fu1, struct face *f2, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACE(f2);
    NMG_CK_TOL(tol);
    const struct face_g_plane *fg2 = f2->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg2);
    const fastf_t *pl = fg2->N;

    int count = 0;
    fastf_t worst = 0.0;
    auto check_vertex = [&](const struct vertex *v) {
        NMG_CK_VERTEX(v);
        const struct vertex_g *vg = v->vg_p;
        if (!vg) zu_bomb("nmg_ck_fu_verts(): vertex with no geometry?\n");
        NMG_CK_VERTEX_G(vg);
        const fastf_t dist = VDOT(pl, vg->coord) - pl[W];
        if (dist > -tol->dist && dist < tol->dist) return;
        count++;
        if (std::fabs(dist) > worst) worst = std::fabs(dist);
        if (nmg_debug & NMG_DEBUG_MESH) {
            zu_log("nmg_ck_fu_verts(%p, %p) v %p off face by %e\n", (void *)fu1, (void *)f2,
                   (const void *)v, dist);
            zu_log("\tpt=(%g, %g, %g), plane=(%g, %g, %g, %g)\n", vg->coord[X], vg->coord[Y],
                   vg->coord[Z], pl[X], pl[Y], pl[Z], pl[W]);
        }
    };

    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu1->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
        if (child == NMG_VERTEXUSE_MAGIC) {
            const struct vertexuse *vu = (const struct vertexuse *)lu->down_hd.forw;
            NMG_CK_VERTEXUSE(vu);
            check_vertex(vu->v_p);
        } else if (child == NMG_EDGEUSE_MAGIC) {
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                NMG_CK_VERTEXUSE(eu->vu_p);
                check_vertex(eu->vu_p->v_p);
            }
        } else {
            zu_bomb("nmg_ck_fu_verts(): unknown loopuse child\n");
        }
    }
    return worst > tol->dist ? count : 0;
}

int nmg_ck_fg_verts(struct faceuse *fu1, struct face *f2, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu1);
    NMG_CK_FACE(f2);
    NMG_CK_TOL(tol);
    const struct face *f1 = fu1->f_p;
    NMG_CK_FACE(f1);
    const struct face_g_plane *fg1 = f1->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg1);
    int count = 0;
    struct face *f;
    ZU_LIST_FOR(f, face, &fg1->f_hd) {
        NMG_CK_FACE(f);
        NMG_CK_FACEUSE(f->fu_p);
        count += nmg_ck_fu_verts(f->fu_p, f2, tol);
    }
    return count;
}

void nmg_region_v_unique(struct nmgregion *r1, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_REGION(r1);
    NMG_CK_TOL(tol);
    struct zu_ptbl vtbl;
    nmg_vertex_tabulate(&vtbl, &r1->l.magic, vlfree);
    const int64_t n = vtbl.count;
    for (int64_t i = 0; i < n; i++) {
        const struct vertex *vi = (const struct vertex *)ZU_PTBL_GET(&vtbl, i);
        NMG_CK_VERTEX(vi);
        if (!vi->vg_p) continue;
        for (int64_t j = i + 1; j < n; j++) {
            const struct vertex *vj = (const struct vertex *)ZU_PTBL_GET(&vtbl, j);
            NMG_CK_VERTEX(vj);
            if (!vj->vg_p) continue;
            if (!zg_pnt3_pnt3_equal(vi->vg_p->coord, vj->vg_p->coord, tol)) continue;
            zu_log("nmg_region_v_unique():  2 verts are the same, within tolerance\n");
            nmg_pr_v(vi, "");
            nmg_pr_v(vj, "");
            zu_bomb("nmg_region_v_unique()\n");
        }
    }
    zu_ptbl_free(&vtbl);
}
