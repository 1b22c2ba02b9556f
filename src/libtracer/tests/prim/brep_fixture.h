#pragma once
// Test helpers for the B-rep object: boxes with a bilinear patch per face, an open square patch,
// a revolved cylinder side, and B-rep internals that own them.

#include <brepkit/brepkit.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/wdb.h>
#include <zu/avs.h>

#include <algorithm>
#include <map>
#include <utility>

namespace brep_test {

// The box [lo, hi]: six bilinear patches running counter-clockwise about the outward normal,
// line edges made once per corner pair, mated trims.
inline ON_Brep *box(const ON_3dPoint &lo, const ON_3dPoint &hi) {
    auto *b = new ON_Brep();
    for (int i = 0; i < 8; ++i)
        b->NewVertex(ON_3dPoint((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z), 1e-77);
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                    {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    static const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::map<std::pair<int, int>, int> edges;
    for (int f = 0; f < 6; ++f) {
        ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
        for (int d = 0; d < 2; ++d) {
            s->SetKnot(d, 0, 0.0);
            s->SetKnot(d, 1, 1.0);
        }
        s->SetCV(0, 0, b->m_V[faces[f][0]].point);
        s->SetCV(1, 0, b->m_V[faces[f][1]].point);
        s->SetCV(1, 1, b->m_V[faces[f][2]].point);
        s->SetCV(0, 1, b->m_V[faces[f][3]].point);
        ON_BrepFace &face = b->NewFace(b->AddSurface(s));
        ON_BrepLoop &loop = b->NewLoop(ON_BrepLoop::outer, face);
        for (int k = 0; k < 4; ++k) {
            const int va = faces[f][k], vb = faces[f][(k + 1) % 4];
            const std::pair<int, int> key(std::min(va, vb), std::max(va, vb));
            if (!edges.count(key)) {
                auto *line = new ON_LineCurve(b->m_V[key.first].point, b->m_V[key.second].point);
                line->SetDomain(0.0, 1.0);
                ON_BrepEdge &e = b->NewEdge(b->m_V[key.first], b->m_V[key.second], b->AddEdgeCurve(line));
                e.m_tolerance = 0.0;
                edges[key] = e.m_edge_index;
            }
            ON_BrepEdge &e = b->m_E[edges[key]];
            const bool rev = va != e.m_vi[0];
            auto *c2 = new ON_LineCurve(ON_2dPoint(uv[k][0], uv[k][1]),
                                        ON_2dPoint(uv[(k + 1) % 4][0], uv[(k + 1) % 4][1]));
            c2->SetDomain(0.0, 1.0);
            ON_BrepTrim &t = b->NewTrim(e, rev, loop, b->AddTrimCurve(c2));
            t.m_type = ON_BrepTrim::mated;
            t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        }
    }
    b->SetTrimIsoFlags();
    return b;
}

inline ON_Brep *cube() { return box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)); }

// The open unit square in z = 0, normal +z, one face on its whole surface.
inline ON_Brep *patch() {
    auto *b = new ON_Brep();
    ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
    for (int d = 0; d < 2; ++d) {
        s->SetKnot(d, 0, 0.0);
        s->SetKnot(d, 1, 1.0);
    }
    s->SetCV(0, 0, ON_3dPoint(0, 0, 0));
    s->SetCV(1, 0, ON_3dPoint(1, 0, 0));
    s->SetCV(0, 1, ON_3dPoint(0, 1, 0));
    s->SetCV(1, 1, ON_3dPoint(1, 1, 0));
    b->NewFace(b->AddSurface(s));
    b->NewOuterLoop(0);
    return b;
}

// The line (1,0,0)-(1,0,1) revolved about z: one face, no caps.
inline ON_Brep *cylinder() {
    auto *rev = new ON_RevSurface();
    rev->Create(new ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1)),
                ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)));
    ON_Brep *b = ON_BrepRevSurface(rev, false, false);
    delete rev;
    return b;
}

// An internal of type ID_BREP owning `brep` (made by the row's make slot), freed with it.
struct BrepObject {
    explicit BrepObject(ON_Brep *brep) {
        RT_DB_INTERNAL_INIT(&ip);
        rt_brep_make(&OBJ[ID_BREP], &ip, 0.0);
        delete rec()->brep;
        rec()->brep = brep;
    }
    ~BrepObject() {
        if (ip.idb_ptr) ip.idb_functab->ft_ifree(&ip);
        zu_avs_free(&ip.idb_attrs);
    }
    BrepObject(const BrepObject &) = delete;
    BrepObject &operator=(const BrepObject &) = delete;
    rt_brep_internal *rec() { return static_cast<rt_brep_internal *>(ip.idb_ptr); }
    ON_Brep *brep() { return rec()->brep; }

    rt_db_internal ip;
};

// Stores `brep` (taken over) as the B-rep object `name` of an in-memory database: 0 or the
// writer's negative code.
inline int store(struct db_i *dbip, const char *name, ON_Brep *brep) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_brep_make(&OBJ[ID_BREP], &ip, 0.0);
    auto *rec = static_cast<rt_brep_internal *>(ip.idb_ptr);
    delete rec->brep;
    rec->brep = brep;
    return wdb_put_internal(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), name, &ip, 1.0);
}

}  // namespace brep_test
