/*
 * Builds small closed or open B-reps directly from vertices, curves, surfaces, loops and trims,
 * for tests to check or damage. The cube and the blade make vertices first, then share each edge
 * through a map keyed by its sorted vertex pair, so that two faces meet in one edge. A trim is
 * marked reversed when it starts at the vertex where its edge ends. The cone and the cylinder
 * start from a trimmed planar face and get their sides by ruling or extrusion, and return null if
 * a step fails. The B-rep owns the curves and surfaces added to it, while curves handed over for a
 * planar loop stay with the caller.
 */
#pragma once
// B-reps the tests build the way the primitives' conversions build them.
#include <brepkit/brepkit.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brep_fixture {

/// The text of a validity log.
inline std::string validity_log(const ON_Brep &b, bool *valid = nullptr) {
    ON_wString s;
    ON_TextLog log(s);
    // The verdict is taken before the text is read, because this call is what fills the string.
    const bool ok = b.IsValid(&log);
    if (valid) *valid = ok;
    const ON_String text(s);
    // An empty ON_String can hand back a null array, and building a std::string from null is
    // undefined, so a log without text becomes an empty string here.
    return text.Array() ? std::string(text.Array()) : std::string();
}

/// The unit cube as the polyhedral conversion makes it: a bilinear patch per face running
/// counter-clockwise about the outward normal, line edges made once per vertex pair from the lower
/// to the higher vertex index, and mated trims reversed where they run from the higher vertex.
/// skip_face (0..5, -1 none) leaves one face out; face 1 is the top.
inline std::unique_ptr<ON_Brep> unit_cube(int skip_face = -1) {
    auto b = std::make_unique<ON_Brep>();
    // The bits of i are the coordinates: bit 0 is x, bit 1 is y and bit 2 is z, so vertex 5
    // (binary 101) is (1, 0, 1). All eight are made even if a face is skipped.
    for (int i = 0; i < 8; ++i) b->NewVertex(ON_3dPoint(i & 1, (i >> 1) & 1, (i >> 2) & 1), 1e-77);
    static const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    static const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::map<std::pair<int, int>, int> edges;
    for (int f = 0; f < 6; ++f) {
        // Faces after a skipped one move down by one: without the top, row 2 of the table becomes
        // face 1 of the brep.
        if (f == skip_face) continue;
        // Order 2 with two control points each way is a bilinear patch, with 2 + 2 - 2 = 2 knots
        // per direction.
        ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, 2, 2, 2, 2);
        for (int d = 0; d < 2; ++d) {
            s->SetKnot(d, 0, 0.0);
            s->SetKnot(d, 1, 1.0);
        }
        s->SetCV(0, 0, b->m_V[faces[f][0]].point);
        s->SetCV(1, 0, b->m_V[faces[f][1]].point);
        // The third corner goes to (1, 1) and the fourth to (0, 1), so the corners follow the same
        // path as the uv table. Swapping them would twist the patch and take the trims off their
        // edges.
        s->SetCV(1, 1, b->m_V[faces[f][2]].point);
        s->SetCV(0, 1, b->m_V[faces[f][3]].point);
        ON_BrepFace &face = b->NewFace(b->AddSurface(s));
        ON_BrepLoop &loop = b->NewLoop(ON_BrepLoop::outer, face);
        for (int k = 0; k < 4; ++k) {
            const int va = faces[f][k], vb = faces[f][(k + 1) % 4];
            // Sorting the pair gives both faces the same key whichever way they cross the edge, so
            // the second one finds the edge made by the first.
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
            // The bottom face goes from vertex 3 to 1 along the edge stored as 1 to 3, so rev is
            // true; the x = 1 face goes from 1 to 3 and gets false. Comparing points is as good as
            // comparing indices here, as no two corners coincide.
            const bool rev = b->m_V[va].point != b->m_V[e.m_vi[0]].point;
            auto *c2 = new ON_LineCurve(ON_2dPoint(uv[k][0], uv[k][1]), ON_2dPoint(uv[(k + 1) % 4][0], uv[(k + 1) % 4][1]));
            c2->SetDomain(0.0, 1.0);
            ON_BrepTrim &t = b->NewTrim(e, rev, loop, b->AddTrimCurve(c2));
            t.m_type = ON_BrepTrim::mated;
            t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        }
    }
    // The flags are worked out from the finished 2D curves and surface domains, so this comes
    // after all the faces.
    b->SetTrimIsoFlags();
    return b;
}

/// A planar face on a plane surface, trimmed by the closed chain of 3D curves, with the surface's
/// domain and extents set to the loop's box as the conversions do.
inline int planar_face(ON_Brep &b, const ON_Plane &plane, ON_SimpleArray<ON_Curve *> &curves) {
    // The brep takes ownership when the surface is added; the pointer is kept only to cut the
    // surface down later.
    auto *ps = new ON_PlaneSurface(plane);
    for (int d = 0; d < 2; ++d) {
        // Equal domain and extents make parameters the same as plane coordinates. The range is
        // only provisional but must hold the whole loop.
        ps->SetDomain(d, -100.0, 100.0);
        ps->SetExtents(d, ON_Interval(-100.0, 100.0));
    }
    ON_BrepFace &face = b.NewFace(b.AddSurface(ps));
    const int fi = face.m_face_index;
    // On failure the new face and surface stay in b, so the caller has to drop the brep and not go
    // on with it.
    if (!b.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, curves)) return -1;
    // The loop just made is the last one in the table, and its box is measured in the surface's
    // parameter space.
    const ON_BoundingBox box = b.m_L[b.m_L.Count() - 1].BoundingBox();
    ps->SetDomain(0, box.m_min.x, box.m_max.x);
    ps->SetDomain(1, box.m_min.y, box.m_max.y);
    // Domain and extents must change together. Then parameters still equal plane coordinates, and
    // the 2D curves fit without being touched.
    ps->SetExtents(0, ps->Domain(0));
    ps->SetExtents(1, ps->Domain(1));
    // A trim counts as lying on a side only in relation to the surface's domain, so the flags are
    // set after the cut.
    b.SetTrimIsoFlags(b.m_F[fi]);
    return fi;
}

/// The truncated general cone's conversion: planar caps trimmed by the end ellipses (the base
/// turned over) and the ruled side between the ellipse edges.
inline std::unique_ptr<ON_Brep> tgc(const ON_3dPoint &V, const ON_3dVector &H, const ON_3dVector &A,
                                    const ON_3dVector &B, const ON_3dVector &C, const ON_3dVector &D) {
    auto b = std::make_unique<ON_Brep>();
    // The ellipse gets only the lengths of the vectors, and the plane makes its axes
    // perpendicular. A and B, like C and D, must therefore be perpendicular for the ellipse to
    // have them as its semi-axes.
    const ON_Plane base(V, A, B), top(V + H, C, D);
    auto cap = [&](const ON_Plane &plane, double r0, double r1) {
        ON_NurbsCurve *c = ON_NurbsCurve::New();
        ON_Ellipse(plane, r0, r1).GetNurbForm(*c);
        c->SetDomain(0.0, 1.0);
        ON_SimpleArray<ON_Curve *> curves;
        curves.Append(c);
        const int fi = planar_face(*b, plane, curves);
        // The loop used a copy, so the curve is freed here whether or not the face was made.
        delete c;
        return fi;
    };
    const int fb = cap(base, A.Length(), B.Length());
    if (fb < 0) return nullptr;
    b->FlipFace(b->m_F[fb]);
    // Each cap is bounded by one closed curve and so adds one edge: the base's is 0 and the top's
    // is 1.
    const int base_edge = b->m_E.Count() - 1;
    if (cap(top, C.Length(), D.Length()) < 0) return nullptr;
    const int top_edge = b->m_E.Count() - 1;
    // Both ellipses start at their first axis and run the same way over 0 to 1, so equal
    // parameters are joined and neither edge needs reversing.
    if (!b->NewRuledFace(b->m_E[base_edge], false, b->m_E[top_edge], false)) return nullptr;
    b->Compact();
    return b;
}

/// The right parabolic cylinder's conversion for V, H, B and half-width r.
inline std::unique_ptr<ON_Brep> rpc(const ON_3dPoint &V, const ON_3dVector &H, const ON_3dVector &B, double r) {
    auto b = std::make_unique<ON_Brep>();
    // H and B must not be parallel, since their cross product would then be zero and there would
    // be no width direction.
    ON_3dVector U = ON_CrossProduct(H, B);
    U.Unitize();
    const ON_Plane plane(V, r * U, B);
    const ON_3dPoint p1 = V - r * U, p3 = V + r * U;
    ON_NurbsCurve *parabola = ON_NurbsCurve::New(3, false, 3, 3);
    const double knots[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) parabola->SetKnot(i, knots[i]);
    parabola->SetCV(0, p1);
    // The middle control point is twice as far out as the vertex of the parabola. At t = 0.5 the
    // curve is (p1 + 2(V + 2B) + p3) / 4 = V + B.
    parabola->SetCV(1, V + 2.0 * B);
    parabola->SetCV(2, p3);
    ON_SimpleArray<ON_Curve *> curves;
    curves.Append(parabola);
    // The chord runs back from p3 to p1, which closes the loop in the parabola's direction.
    curves.Append(new ON_LineCurve(p3, p1));
    const int fi = planar_face(*b, plane, curves);
    // The array holds plain pointers and doesn't free them, so this runs before the failure check
    // to cover both outcomes.
    for (int i = 0; i < curves.Count(); ++i) delete curves[i];
    if (fi < 0) return nullptr;
    const ON_LineCurve path(V, V + H);
    // The planar face is the only one so far, hence index 0. The last argument asks for a cap,
    // which closes the far end.
    if (!ON_BrepExtrudeFace(*b, 0, path, true)) return nullptr;
    return b;
}

}  // namespace brep_fixture

namespace brep_fixture {

/// A propeller blade as the blade generator builds it: bicubic patches between S rings of m
/// outline points, flat triangles to the root centre and the tip apex, edges shared through a map
/// of vertex pairs, every tolerance 1e-77.
class Blade {
public:
    // Every ring must have as many points as the first, because a point's index is worked out as k
    // * m_ + i.
    Blade(const std::vector<std::vector<ON_3dPoint>> &rings, const ON_3dPoint &root, const ON_3dPoint &tip)
        : S_(static_cast<int>(rings.size())), m_(static_cast<int>(rings[0].size())) {
        for (const auto &r : rings)
            for (const auto &p : r) pts_.push_back(p);
        pts_.push_back(root);
        pts_.push_back(tip);
        // Vertices are made in the order of pts_, so one index serves for both tables.
        for (const auto &p : pts_) brep_.NewVertex(p).m_tolerance = 1e-77;
        // Patches come before the triangles. They put the curved ring edges in the map, where the
        // end triangles then find them; the other way round the rings would get straight edges
        // that leave the patch borders.
        for (int k = 0; k + 1 < S_; ++k)
            for (int i = 0; i < m_; ++i) patch(k, i);
        // With 3 rings of 5 points the centre is 15 and the apex 16, right after the ring points 0
        // to 14.
        const int centre = S_ * m_, apex = S_ * m_ + 1;
        for (int i = 0; i < m_; ++i) flat_triangle(centre, at(0, i), at(0, (i + 1) % m_));
        // The tip triangles run from j + 1 to j and the root ones from i to i + 1, in each case
        // against the neighbouring patch, so the ring edges get two opposite trims.
        for (int j = 0; j < m_; ++j) flat_triangle(at(S_ - 1, (j + 1) % m_), at(S_ - 1, j), apex);
    }
    // The reference is to a member, so the Blade has to outlive its use.
    ON_Brep &brep() { return brep_; }

private:
    int at(int k, int i) const { return k * m_ + i; }
    // The outline index wraps both ways. C++ keeps the sign in %, so for m_ = 5 an i of -1 gives
    // -1, then 4 after adding m_ and reducing again. The ring index isn't wrapped.
    ON_3dPoint P(int k, int i) const { return pts_[static_cast<size_t>(at(k, (i % m_ + m_) % m_))]; }
    ON_3dVector radial(int k, int i) const {
        // The end rings have a neighbour on one side only and use a plain difference; those
        // between use half the difference across both neighbours.
        if (k == 0) return P(1, i) - P(0, i);
        if (k == S_ - 1) return P(S_ - 1, i) - P(S_ - 2, i);
        return 0.5 * (P(k + 1, i) - P(k - 1, i));
    }
    ON_3dVector chordwise(int k, int i) const { return 0.5 * (P(k, i + 1) - P(k, i - 1)); }
    static ON_3dVector limit(const ON_3dVector &T, const ON_3dVector &Q) {
        const double q = Q.Length(), t = T.Length();
        // The estimated tangent T gives way to the chord Q if either has almost no length or if
        // they are more than 60 degrees apart (cosine below 0.5). Otherwise T is kept, but cut to
        // 1.25 times the chord: with lengths 2 and 1 it is scaled to 1.25. This keeps the cubics
        // from looping or overshooting.
        if (q <= 1e-77 || t <= 1e-77 || T * Q < 0.5 * q * t) return Q;
        if (t > 1.25 * q) return (1.25 * q / t) * T;
        return T;
    }
    int edge(int a, int b, const ON_3dVector &t0, const ON_3dVector &t1) {
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        // An edge that exists is returned as it is and the tangents passed in are ignored. That
        // works because neighbouring patches compute the same tangents for their common side.
        if (auto it = edges_.find(key); it != edges_.end()) return it->second;
        ON_NurbsCurve *c = ON_NurbsCurve::New(3, false, 4, 4);
        const double knots[6] = {0, 0, 0, 1, 1, 1};
        for (int k = 0; k < 6; ++k) c->SetKnot(k, knots[k]);
        const ON_3dPoint pa = pts_[static_cast<size_t>(a)], pb = pts_[static_cast<size_t>(b)];
        c->SetCV(0, pa);
        // A cubic Bezier leaves its end with three times the first control leg, so a third of the
        // tangent gives the wanted derivative.
        c->SetCV(1, pa + t0 / 3.0);
        c->SetCV(2, pb - t1 / 3.0);
        c->SetCV(3, pb);
        // The edge runs from a to b as first asked, although the key is sorted: the last ring-0
        // edge goes from vertex 4 to 0 under the key (0, 4).
        ON_BrepEdge &e = brep_.NewEdge(brep_.m_V[a], brep_.m_V[b], brep_.AddEdgeCurve(c));
        e.m_tolerance = 1e-77;
        return edges_[key] = e.m_edge_index;
    }
    int line_edge(int a, int b) {
        const auto key = std::make_pair(std::min(a, b), std::max(a, b));
        // The map is shared with edge(), so for two ring points this gives back the curved edge of
        // a patch. Lines are made only for the spokes to the centre and the apex.
        if (auto it = edges_.find(key); it != edges_.end()) return it->second;
        auto *c = new ON_LineCurve(pts_[static_cast<size_t>(a)], pts_[static_cast<size_t>(b)]);
        c->SetDomain(0.0, 1.0);
        ON_BrepEdge &e = brep_.NewEdge(brep_.m_V[a], brep_.m_V[b], brep_.AddEdgeCurve(c));
        e.m_tolerance = 1e-77;
        return edges_[key] = e.m_edge_index;
    }
    void trim(ON_BrepLoop &loop, int ei, int from, const ON_2dPoint &p0, const ON_2dPoint &p1, int iso) {
        auto *c2 = new ON_LineCurve(p0, p1);
        c2->SetDomain(0.0, 1.0);
        // from is the vertex where the trim starts. If the edge starts at the other one, the trim
        // runs against it.
        const bool rev = brep_.m_E[ei].m_vi[0] != from;
        ON_BrepTrim &t = brep_.NewTrim(brep_.m_E[ei], rev, loop, brep_.AddTrimCurve(c2));
        t.m_type = ON_BrepTrim::mated;
        t.m_iso = static_cast<ON_Surface::ISO>(iso);
        t.m_tolerance[0] = t.m_tolerance[1] = 1e-77;
    }
    ON_BrepLoop &face_on(ON_NurbsSurface *s) {
        ON_BrepFace &f = brep_.NewFace(brep_.AddSurface(s));
        return brep_.NewLoop(ON_BrepLoop::outer, f);
    }
    static ON_NurbsSurface *surface(int order, int n) {
        ON_NurbsSurface *s = ON_NurbsSurface::New(3, false, order, order, n, n);
        // The first order - 1 knots are 0 and the rest 1, which is a clamped single span only if n
        // equals order: 0 0 0 1 1 1 for order 4, and 0 1 for order 2.
        for (int d = 0; d < 2; ++d)
            for (int k = 0; k < s->KnotCount(d); ++k) s->SetKnot(d, k, k < order - 1 ? 0.0 : 1.0);
        return s;
    }
    void patch(int k, int i) {
        // The last patch of a ring joins back to the first point.
        const int j = (i + 1) % m_;
        const int a = at(k, i), b = at(k + 1, i), c = at(k, j), e = at(k + 1, j);
        const ON_3dPoint A = P(k, i), B = P(k + 1, i), C = P(k, j), E = P(k + 1, j);
        const ON_3dVector TuA = limit(radial(k, i), B - A), TuB = limit(radial(k + 1, i), B - A);
        const ON_3dVector TuC = limit(radial(k, j), E - C), TuE = limit(radial(k + 1, j), E - C);
        const ON_3dVector TvA = limit(chordwise(k, i), C - A), TvC = limit(chordwise(k, j), C - A);
        const ON_3dVector TvB = limit(chordwise(k + 1, i), E - B), TvE = limit(chordwise(k + 1, j), E - B);
        ON_NurbsSurface *s = surface(4, 4);
        s->SetCV(0, 0, A);
        s->SetCV(3, 0, B);
        s->SetCV(0, 3, C);
        s->SetCV(3, 3, E);
        s->SetCV(1, 0, A + TuA / 3.0);
        s->SetCV(2, 0, B - TuB / 3.0);
        s->SetCV(1, 3, C + TuC / 3.0);
        s->SetCV(2, 3, E - TuE / 3.0);
        s->SetCV(0, 1, A + TvA / 3.0);
        s->SetCV(0, 2, C - TvC / 3.0);
        s->SetCV(3, 1, B + TvB / 3.0);
        s->SetCV(3, 2, E - TvE / 3.0);
        // Each inner control point is its corner plus both tangent thirds, which sets the patch's
        // twist to zero at the corners.
        s->SetCV(1, 1, A + TuA / 3.0 + TvA / 3.0);
        s->SetCV(2, 1, B - TuB / 3.0 + TvB / 3.0);
        s->SetCV(1, 2, C + TuC / 3.0 - TvC / 3.0);
        s->SetCV(2, 2, E - TuE / 3.0 - TvE / 3.0);
        // The edges get the same tangents as the border control points, so each edge curve matches
        // its side of the surface exactly.
        const int eAB = edge(a, b, TuA, TuB), eBE = edge(b, e, TvB, TvE), eCE = edge(c, e, TuC, TuE),
                  eAC = edge(a, c, TvA, TvC);
        ON_BrepLoop &loop = face_on(s);
        // The last argument is the ON_Surface::ISO value of the side walked: 4 for v = 0, 5 for u
        // = 1, 6 for v = 1 and 3 for u = 0.
        trim(loop, eAB, a, ON_2dPoint(0, 0), ON_2dPoint(1, 0), 4);
        trim(loop, eBE, b, ON_2dPoint(1, 0), ON_2dPoint(1, 1), 5);
        trim(brep_.m_L[loop.m_loop_index], eCE, e, ON_2dPoint(1, 1), ON_2dPoint(0, 1), 6);
        trim(brep_.m_L[loop.m_loop_index], eAC, c, ON_2dPoint(0, 1), ON_2dPoint(0, 0), 3);
    }
    void flat_triangle(int a, int b, int c) {
        const ON_3dPoint Pa = pts_[static_cast<size_t>(a)], Pb = pts_[static_cast<size_t>(b)],
                         Pc = pts_[static_cast<size_t>(c)];
        ON_NurbsSurface *s = surface(2, 2);
        s->SetCV(0, 0, Pa);
        s->SetCV(1, 0, Pb);
        s->SetCV(1, 1, Pc);
        // The fourth corner completes a parallelogram, so the patch is flat and straight lines in
        // its domain stay straight in space.
        s->SetCV(0, 1, Pa + (Pc - Pb));
        const int eab = line_edge(a, b), ebc = line_edge(b, c), eca = line_edge(c, a);
        const int li = face_on(s).m_loop_index;
        trim(brep_.m_L[li], eab, a, ON_2dPoint(0, 0), ON_2dPoint(1, 0), 4);
        trim(brep_.m_L[li], ebc, b, ON_2dPoint(1, 0), ON_2dPoint(1, 1), 5);
        // The closing side is the diagonal from (1, 1) to (0, 0), which follows neither parameter
        // direction and so gets 0. Half of the patch lies outside the trimmed triangle.
        trim(brep_.m_L[li], eca, c, ON_2dPoint(1, 1), ON_2dPoint(0, 0), 0);
    }

    int S_, m_;
    std::vector<ON_3dPoint> pts_;
    std::map<std::pair<int, int>, int> edges_;
    ON_Brep brep_;
};

}  // namespace brep_fixture
