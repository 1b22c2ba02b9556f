#pragma once
// Test helpers for the drawing and tessellation slots of primitives: the commands of a vector
// list, a view, and a survey of the region a tessellation built.

#include <gtest/gtest.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace geom_fixture {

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
};

inline Mesh survey(const nmgregion *r) {
    Mesh m;
    std::set<const vertex *> verts;
    std::set<const edge *> real;
    const auto *s = reinterpret_cast<const shell *>(r->s_hd.forw);
    for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
        const auto *fu = reinterpret_cast<const faceuse *>(fp);
        if (fu->orientation != OT_SAME) continue;
        for (const zu_list *lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw) {
            const auto *lu = reinterpret_cast<const loopuse *>(lp);
            int n = 0;
            for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
                const auto *eu = reinterpret_cast<const edgeuse *>(ep);
                verts.insert(eu->vu_p->v_p);
                if (eu->e_p->is_real) real.insert(eu->e_p);
                if (eu->vu_p->a.magic_p)
                    m.normals++;
                else
                    m.without_normals++;
                n++;
            }
            m.face_sizes.insert(n);
        }
    }
    m.vertices = verts.size();
    m.real_edges = (int)real.size();
    return m;
}

// The result of a tessellation, what it logged and, on success, the survey.
struct Tessellated {
    int ret = 0;
    Mesh mesh;
    std::string log;
};

// Tessellates the object of `ip` through its row with the tolerances given (distance `dist`);
// the result, the log and, on success, the survey.
inline Tessellated tessellate_ip(rt_db_internal *ip, double abs = 0, double rel = 0,
                                 double norm = 0, double dist = 0.0005) {
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = abs;
    ttol.rel = rel;
    ttol.norm = norm;
    zn_tol tol = ZN_TOL_INIT_STD;
    tol.dist = dist;
    tol.dist_sq = dist * dist;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    Tessellated out;
    {
        LogCapture log;
        out.ret = ip->idb_functab->ft_tessellate(&r, m, ip, &ttol, &tol);
        out.log = log.text();
    }
    if (out.ret == 0) out.mesh = survey(r);
    nmg_km(m);
    return out;
}

inline std::multiset<int> faces(std::initializer_list<std::pair<int, int>> counts) {
    std::multiset<int> out;
    for (auto [size, n] : counts)
        for (int i = 0; i < n; i++) out.insert(size);
    return out;
}

}  // namespace geom_fixture
