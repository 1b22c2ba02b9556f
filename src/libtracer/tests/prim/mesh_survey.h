#pragma once
// Test helpers for primitive drawings and meshes: the commands of a vector list, a view of a
// given size, and a survey of a tessellated region (vertices, faces, normals, real edges, how
// often each edge is used and which way the faces look).

#include <gtest/gtest.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

struct Cmd {
    int c;
    double x, y, z;
};

inline std::vector<Cmd> commands(const zu_list *h) {
    std::vector<Cmd> out;
    for (const zu_list *l = h->forw; l != h; l = l->forw) {
        const auto *vp = reinterpret_cast<const zv_vlist *>(l);
        for (size_t i = 0; i < vp->nused; i++)
            out.push_back({vp->cmd[i], vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]});
    }
    return out;
}

// A vector list released with the test.
struct VList {
    VList() { ZU_LIST_INIT(&head); }
    ~VList() { zv_vlist_cleanup(&head); }
    zu_list head;
};

// A view of the given size in model units across a window of w by h pixels.
inline zview make_view(double size, int w, int h) {
    zview v;
    memset(&v, 0, sizeof(v));
    v.gv_size = size;
    v.gv_width = w;
    v.gv_height = h;
    v.gv_settings = &v.gv_local_settings;
    v.gv_local_settings.curve_scale = 1.0;
    return v;
}

// What a tessellated model holds: vertices, faces by their loop sizes, and vertexuse normals.
struct Mesh {
    size_t vertices = 0;
    std::multiset<int> face_sizes;
    int normals = 0, without_normals = 0;
    int real_edges = 0;
    int odd_edges = 0;       // edges used by other than two faces
    double volume = 0.0;     // enclosed by the faces' loops as they run (positive: outward)
    int planes_against = 0;  // planar faces whose plane disagrees with their loop's turning
};

inline Mesh survey(const nmgregion *r) {
    Mesh m;
    std::set<const vertex *> verts;
    std::set<const edge *> real;
    std::map<std::pair<const vertex *, const vertex *>, int> uses;
    const auto *s = reinterpret_cast<const shell *>(r->s_hd.forw);
    for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
        const auto *fu = reinterpret_cast<const faceuse *>(fp);
        if (fu->orientation != OT_SAME) continue;
        for (const zu_list *lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw) {
            const auto *lu = reinterpret_cast<const loopuse *>(lp);
            int n = 0;
            std::vector<const fastf_t *> pts;
            for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
                const auto *eu = reinterpret_cast<const edgeuse *>(ep);
                const vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
                uses[{std::min(a, b), std::max(a, b)}]++;
                if (a->vg_p) pts.push_back(a->vg_p->coord);
                verts.insert(eu->vu_p->v_p);
                if (eu->e_p->is_real) real.insert(eu->e_p);
                if (eu->vu_p->a.magic_p)
                    m.normals++;
                else
                    m.without_normals++;
                n++;
            }
            m.face_sizes.insert(n);
            // Signed volume of the fan from the first point, and the loop's Newell normal.
            vect_t newell = {0, 0, 0};
            for (size_t i = 0; i < pts.size(); i++) {
                const fastf_t *p = pts[i], *q = pts[(i + 1) % pts.size()];
                vect_t c;
                VCROSS(c, p, q);
                VADD2(newell, newell, c);
                if (i > 0 && i + 1 < pts.size()) m.volume += VDOT(pts[0], c) / 6.0;
            }
            const face *f = fu->f_p;
            if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
                const double d = VDOT(f->g.plane_p->N, newell);
                if ((f->flip ? -d : d) < 0.0) m.planes_against++;
            }
        }
    }
    for (const auto &[e, n] : uses)
        if (n != 2) m.odd_edges++;
    m.vertices = verts.size();
    m.real_edges = (int)real.size();
    return m;
}

// What tessellating a record through its row gave: the result, what was logged, whether a region
// was made and, on success, the survey.
struct TessRun {
    int ret = 0;
    Mesh mesh;
    std::string log;
    bool has_region = false;
};

// Tessellates `ip` through its row with the tolerances given; on success `visit` sees every
// vertexuse of every face's first loop (with its faceuse) before the model is killed.
inline TessRun tessellate_row(rt_db_internal *ip, double abs, double rel, double norm,
                              const std::function<void(const faceuse *, const vertexuse *)> &visit) {
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = abs;
    ttol.rel = rel;
    ttol.norm = norm;
    const zn_tol tol = ZN_TOL_INIT_STD;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    TessRun out;
    {
        LogCapture log;
        out.ret = ip->idb_functab->ft_tessellate(&r, m, ip, &ttol, &tol);
        out.log = log.text();
    }
    out.has_region = !ZU_LIST_IS_EMPTY(&m->r_hd);
    if (out.ret == 0) {
        out.mesh = survey(r);
        const auto *s = reinterpret_cast<const shell *>(r->s_hd.forw);
        for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
            const auto *fu = reinterpret_cast<const faceuse *>(fp);
            const auto *lu = reinterpret_cast<const loopuse *>(fu->lu_hd.forw);
            for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw)
                visit(fu, reinterpret_cast<const edgeuse *>(ep)->vu_p);
        }
    }
    nmg_km(m);
    return out;
}
