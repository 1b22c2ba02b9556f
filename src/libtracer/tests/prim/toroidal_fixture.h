#pragma once
// Test helpers for the torus, the elliptical torus and the heart: object records, external byte
// buffers, prepared solids and surveys of tessellated regions (closure, degenerate faces and
// enclosed volume).

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "geom_fixture.h"
#include "shot_fixture.h"

namespace toroidal_fixture {

// An object record of type `id` owning a zero-filled record of type T with `magic`.
template <class T>
class Obj {
  public:
    Obj(int id, uint32_t magic) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = id;
        ip.idb_functab = &OBJ[id];
        auto *t = static_cast<T *>(zu_calloc(1, sizeof(T), "test record"));
        t->magic = magic;
        ip.idb_ptr = t;
    }
    Obj(const Obj &) = delete;
    Obj &operator=(const Obj &) = delete;
    ~Obj() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    T *rec() const { return static_cast<T *>(ip.idb_ptr); }
    rt_db_internal ip;
};

// An object record filled by an import slot, freed with the test.
struct Imported {
    Imported() { RT_DB_INTERNAL_INIT(&ip); }
    ~Imported() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    template <class T>
    T *rec() const {
        return static_cast<T *>(ip.idb_ptr);
    }
    rt_db_internal ip;
};

struct Ext {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ~Ext() { zu_free_external(&ext); }
};

// Big-endian doubles of a v5 body.
inline std::vector<double> doubles_of(const zu_external &ext) {
    std::vector<double> out(ext.ext_nbytes / 8);
    zu_cv_ntohd(out.data(), ext.ext_buf, out.size());
    return out;
}

// A solid prepared by hand through its row, with a rig to shoot it.
class Prepared {
  public:
    Prepared(int id, rt_db_internal *ip, const char *name = "s") : solid(id, name, &rig.rti) {
        ret = solid.prep(ip);
    }
    std::vector<ShotSeg> shoot(const point_t pt, const vect_t dir, int *r = nullptr) {
        return rig.shoot(&solid.st, pt, dir, r);
    }
    // The hits of the ray with their normals (through the norm slot), in segment order.
    std::vector<hit> hits(const point_t pt, const vect_t dir) {
        seg head;
        memset(&head, 0, sizeof(head));
        ZU_LIST_INIT(&head.l);
        xray *rp = rig.ray(pt, dir);
        solid.st.st_meth->ft_shot(&solid.st, rp, &rig.ap, &head);
        std::vector<hit> out;
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            for (hit *h : {&sp->seg_in, &sp->seg_out}) {
                solid.st.st_meth->ft_norm(h, &solid.st, rp);
                out.push_back(*h);
            }
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &rig.res);
        }
        return out;
    }
    ShotRig rig;
    HandSolid solid;
    int ret = 0;
};

using geom_fixture::Cmd;
using geom_fixture::commands;
using geom_fixture::make_view;
using geom_fixture::VList;

inline int moves_in(const std::vector<Cmd> &cmds) {
    int n = 0;
    for (const Cmd &k : cmds) n += k.c == ZV_VLIST_LINE_MOVE;
    return n;
}

// What a tessellated region holds: its vertices, faces by loop size, the uses of each edge (an
// edge used once is a boundary) and the faces whose corners are not three distinct points.
struct ShellSurvey {
    std::set<const vertex *> vertices;          // identities only: the model may be gone
    std::vector<std::array<double, 3>> points;  // the vertices' positions
    std::map<int, int> faces_by_size;
    std::map<std::pair<const vertex *, const vertex *>, int> edge_uses;
    int degenerate = 0;
    int boundary_edges() const {
        int n = 0;
        for (const auto &e : edge_uses) n += e.second != 2;
        return n;
    }
    // Signed volume enclosed by the faces (positive when they face outwards).
    double volume = 0.0;
};

inline ShellSurvey survey_shell(const nmgregion *r) {
    ShellSurvey m;
    const auto *s = reinterpret_cast<const shell *>(r->s_hd.forw);
    for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
        const auto *fu = reinterpret_cast<const faceuse *>(fp);
        if (fu->orientation != OT_SAME) continue;
        const auto *lu = reinterpret_cast<const loopuse *>(fu->lu_hd.forw);
        std::vector<const fastf_t *> pts;
        for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
            const auto *eu = reinterpret_cast<const edgeuse *>(ep);
            const vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
            if (m.vertices.insert(a).second && a->vg_p)
                m.points.push_back({a->vg_p->coord[0], a->vg_p->coord[1], a->vg_p->coord[2]});
            m.edge_uses[{std::min(a, b), std::max(a, b)}]++;
            pts.push_back(a->vg_p ? a->vg_p->coord : nullptr);
        }
        m.faces_by_size[(int)pts.size()]++;
        bool all = true;
        for (const fastf_t *p : pts) all = all && p;
        if (!all) continue;
        if (pts.size() == 3) {
            vect_t e1, e2, c;
            VSUB2(e1, pts[1], pts[0]);
            VSUB2(e2, pts[2], pts[0]);
            VCROSS(c, e1, e2);
            if (MAGNITUDE(c) < 1e-12) m.degenerate++;
        }
        // Fan of the loop about its first corner.
        for (size_t i = 1; i + 1 < pts.size(); i++) {
            vect_t c;
            VCROSS(c, pts[i], pts[i + 1]);
            m.volume += VDOT(pts[0], c) / 6.0;
        }
    }
    return m;
}

// Tessellates `ip` through its row with the absolute tolerance and normal angle given: the result,
// what was logged and, on success, the survey of the region.
struct TessResult {
    int ret = -9;
    ShellSurvey mesh;
    std::string log;
};

inline TessResult tessellate(rt_db_internal *ip, double abs, double norm = 0) {
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = abs;
    ttol.norm = norm;
    const zn_tol tol = ZN_TOL_INIT_STD;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    TessResult out;
    {
        LogCapture log;
        out.ret = ip->idb_functab->ft_tessellate(&r, m, ip, &ttol, &tol);
        out.log = log.text();
    }
    if (out.ret == 0 && r) out.mesh = survey_shell(r);
    nmg_km(m);
    return out;
}

}  // namespace toroidal_fixture
