#pragma once
// B-reps the tests build the way the primitives' conversions build them.
#include <brepkit/brepkit.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace brep_fixture {

/// The text of a validity log.
inline std::string validity_log(const ON_Brep &b, bool *valid = nullptr) {
    ON_wString s;
    ON_TextLog log(s);
    const bool ok = b.IsValid(&log);
    if (valid) *valid = ok;
    const ON_String text(s);
    return text.Array() ? std::string(text.Array()) : std::string();
}

/// The unit cube as the polyhedral conversion makes it: a bilinear patch per face running
/// counter-clockwise about the outward normal, line edges made once per vertex pair from the lower
/// to the higher vertex index, and mated trims reversed where they run from the higher vertex.
/// skip_face (0..5, -1 none) leaves one face out; face 1 is the top.
inline std::unique_ptr<ON_Brep> unit_cube(int skip_face = -1) {
    auto b = std::make_unique<ON_Brep>();
    for (int i = 0; i < 8; ++i) b->NewVertex(ON_3dPoint(i & 1, (i >> 1) & 1, (i >> 2) & 1), 1e-77);
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    static const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::map<std::pair<int, int>, int> edges;
    for (int f = 0; f < 6; ++f) {
        if (f == skip_face) continue;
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
                const int c3i = b->AddEdgeCurve(line);
                ON_BrepEdge &e = b->NewEdge(b->m_V[key.first], b->m_V[key.second], c3i);
                e.m_tolerance = 0.0;
                edges[key] = e.m_edge_index;
            }
            ON_BrepEdge &e = b->m_E[edges[key]];
            const bool rev = b->m_V[va].point != b->m_V[e.m_vi[0]].point;
            auto *c2 = new ON_LineCurve(ON_2dPoint(uv[k][0], uv[k][1]), ON_2dPoint(uv[(k + 1) % 4][0], uv[(k + 1) % 4][1]));
            c2->SetDomain(0.0, 1.0);
            ON_BrepTrim &t = b->NewTrim(e, rev, loop, b->AddTrimCurve(c2));
            t.m_type = ON_BrepTrim::mated;
            t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        }
    }
    b->SetTrimIsoFlags();
    return b;
}

/// A planar face on a plane surface, trimmed by the closed chain of 3D curves, with the surface's
/// domain and extents set to the loop's box as the conversions do.
inline int planar_face(ON_Brep &b, const ON_Plane &plane, ON_SimpleArray<ON_Curve *> &curves) {
    auto *ps = new ON_PlaneSurface(plane);
    for (int d = 0; d < 2; ++d) {
        ps->SetDomain(d, -100.0, 100.0);
        ps->SetExtents(d, ON_Interval(-100.0, 100.0));
    }
    ON_BrepFace &face = b.NewFace(b.AddSurface(ps));
    const int fi = face.m_face_index;
    if (!b.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, curves)) return -1;
    const ON_BoundingBox box = b.m_L[b.m_L.Count() - 1].BoundingBox();
    ps->SetDomain(0, box.m_min.x, box.m_max.x);
    ps->SetDomain(1, box.m_min.y, box.m_max.y);
    ps->SetExtents(0, ps->Domain(0));
    ps->SetExtents(1, ps->Domain(1));
    b.SetTrimIsoFlags(b.m_F[fi]);
    return fi;
}

/// The truncated general cone's conversion: planar caps trimmed by the end ellipses (the base
/// turned over) and the ruled side between the ellipse edges.
inline std::unique_ptr<ON_Brep> tgc(const ON_3dPoint &V, const ON_3dVector &H, const ON_3dVector &A,
                                    const ON_3dVector &B, const ON_3dVector &C, const ON_3dVector &D) {
    auto b = std::make_unique<ON_Brep>();
    const ON_Plane base(V, A, B), top(V + H, C, D);
    auto cap = [&](const ON_Plane &plane, double r0, double r1) {
        ON_NurbsCurve *c = ON_NurbsCurve::New();
        ON_Ellipse(plane, r0, r1).GetNurbForm(*c);
        c->SetDomain(0.0, 1.0);
        ON_SimpleArray<ON_Curve *> curves;
        curves.Append(c);
        const int fi = planar_face(*b, plane, curves);
        delete c;
        return fi;
    };
    const int fb = cap(base, A.Length(), B.Length());
    if (fb < 0) return nullptr;
    b->FlipFace(b->m_F[fb]);
    const int base_edge = b->m_E.Count() - 1;
    if (cap(top, C.Length(), D.Length()) < 0) return nullptr;
    const int top_edge = b->m_E.Count() - 1;
    if (!b->NewRuledFace(b->m_E[base_edge], false, b->m_E[top_edge], false)) return nullptr;
    b->Compact();
    return b;
}

/// The right parabolic cylinder's conversion for V, H, B and half-width r.
inline std::unique_ptr<ON_Brep> rpc(const ON_3dPoint &V, const ON_3dVector &H, const ON_3dVector &B, double r) {
    auto b = std::make_unique<ON_Brep>();
    ON_3dVector U = ON_CrossProduct(H, B);
    U.Unitize();
    const ON_Plane plane(V, r * U, B);
    const ON_3dPoint p1 = V - r * U, p3 = V + r * U;
    ON_NurbsCurve *parabola = ON_NurbsCurve::New(3, false, 3, 3);
    const double knots[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) parabola->SetKnot(i, knots[i]);
    parabola->SetCV(0, p1);
    parabola->SetCV(1, V + 2.0 * B);
    parabola->SetCV(2, p3);
    ON_SimpleArray<ON_Curve *> curves;
    curves.Append(parabola);
    curves.Append(new ON_LineCurve(p3, p1));
    const int fi = planar_face(*b, plane, curves);
    for (int i = 0; i < curves.Count(); ++i) delete curves[i];
    if (fi < 0) return nullptr;
    const ON_LineCurve path(V, V + H);
    if (!ON_BrepExtrudeFace(*b, 0, path, true)) return nullptr;
    return b;
}

}  // namespace brep_fixture
