// Making B-rep elements: vertices, edges, trims, loops and faces, natural boundaries, planar loops
// and ruled faces.
#include <brepkit/brep.h>
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/plane_surface.h>

#include "brep/brep_internal.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Stand-ins returned by the calls that make an element when they make none: index -1, no B-rep.
// One set per thread, reset before each use, so a caller may write to the one it got.
template <class T>
T &stand_in() {
    // A later failed call on the same thread for the same element type returns this same object,
    // reset. Callers should test the index at once and not hold on to the reference.
    thread_local T element;
    element = T();
    return element;
}

}  // namespace

namespace brep_detail {

// The order of the values must match the order of the fields in TableCounts, since they are filled
// by position.
TableCounts table_counts(const ON_Brep &b) {
    return {b.m_V.Count(), b.m_E.Count(), b.m_T.Count(), b.m_L.Count(), b.m_F.Count(),
            b.m_C2.Count(), b.m_C3.Count(), b.m_S.Count()};
}

namespace {
template <class A>
void drop_refs(A &list, int first_removed) {
    // Runs from the end so that a removal does not shift entries that are still to be tested.
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list[i] >= first_removed) list.Remove(i);
}
template <class A>
void truncate_owned(A &table, int count) {
    // The table holds plain pointers, so the objects past the new end are deleted here before
    // their slots are dropped.
    for (int i = count; i < table.Count(); ++i) delete table[i];
    table.SetCount(count);
}
}  // namespace

// Returns the tables to counts taken earlier with table_counts. This works because the calls that
// build elements add at the ends of the tables, so whatever lies past the old counts is new. The
// elements go before the geometry, because edges, trims and faces refer to the curves and surfaces
// deleted next.
void roll_back(ON_Brep &b, const TableCounts &n) {
    b.m_F.SetCount(n.f);
    b.m_L.SetCount(n.l);
    b.m_T.SetCount(n.t);
    b.m_E.SetCount(n.e);
    b.m_V.SetCount(n.v);
    truncate_owned(b.m_C2, n.c2);
    truncate_owned(b.m_C3, n.c3);
    truncate_owned(b.m_S, n.s);
    // Older elements may have been linked to new ones, so their index lists are cleaned last. If
    // the B-rep had 5 edges before, entries of 5 and up leave the vertex lists.
    for (auto &v : b.m_V) drop_refs(v.m_ei, n.e);
    for (auto &e : b.m_E) drop_refs(e.m_ti, n.t);
    for (auto &l : b.m_L) drop_refs(l.m_ti, n.t);
    for (auto &f : b.m_F) drop_refs(f.m_li, n.l);
}

}  // namespace brep_detail

// ---- single elements ----

ON_BrepVertex &ON_Brep::NewVertex() {
    ON_BrepVertex &v = m_V.AppendNew();
    // An element's index equals its place in its table. The ownership tests in the other calls
    // rest on this rule: they look the index up and compare addresses.
    v.m_vertex_index = m_V.Count() - 1;
    v.m_brep = this;
    Changed();
    return v;
}

ON_BrepVertex &ON_Brep::NewVertex(ON_3dPoint p, double tolerance) {
    ON_BrepVertex &v = NewVertex();
    v.point = p;
    v.m_tolerance = tolerance;
    return v;
}

ON_BrepEdge &ON_Brep::NewEdge(int c3i) {
    if (c3i < -1 || c3i >= m_C3.Count() || (c3i >= 0 && !m_C3[c3i])) return stand_in<ON_BrepEdge>();
    ON_BrepEdge &e = m_E.AppendNew();
    e.m_edge_index = m_E.Count() - 1;
    e.m_brep = this;
    e.m_c3i = c3i;
    if (c3i >= 0) e.SetProxyCurve(m_C3[c3i]);
    Changed();
    return e;
}

ON_BrepEdge &ON_Brep::NewEdge(ON_BrepVertex &v0, ON_BrepVertex &v1, int c3i, const ON_Interval *edomain,
                              double tolerance) {
    // Comparing addresses also refuses a copy of a vertex, which has the right B-rep and index.
    // Without it, the edge would be added to the copy's m_ei and the vertex in the table would not
    // know of it.
    const bool own0 = v0.m_brep == this && Vertex(v0.m_vertex_index) == &v0;
    const bool own1 = v1.m_brep == this && Vertex(v1.m_vertex_index) == &v1;
    if (!own0 || !own1 || c3i < -1 || c3i >= m_C3.Count() || (c3i >= 0 && !m_C3[c3i]))
        return stand_in<ON_BrepEdge>();
    if (edomain) {
        if (c3i < 0 || !edomain->IsIncreasing()) return stand_in<ON_BrepEdge>();
        // The subdomain is tried on a throwaway proxy first, so a domain that does not fit is
        // refused before an edge has been added.
        ON_CurveProxy probe(m_C3[c3i]);
        if (!probe.SetProxyCurveDomain(*edomain)) return stand_in<ON_BrepEdge>();
    }
    ON_BrepEdge &e = NewEdge(c3i);
    if (edomain) e.SetProxyCurve(m_C3[c3i], *edomain);
    e.m_vi[0] = v0.m_vertex_index;
    e.m_vi[1] = v1.m_vertex_index;
    e.m_tolerance = tolerance;
    // A closed edge has the same vertex at both ends and is entered in its m_ei twice, once for
    // each end.
    v0.m_ei.Append(e.m_edge_index);
    v1.m_ei.Append(e.m_edge_index);
    return e;
}

ON_BrepTrim &ON_Brep::NewTrim(int c2i) {
    if (c2i < -1 || c2i >= m_C2.Count() || (c2i >= 0 && !m_C2[c2i])) return stand_in<ON_BrepTrim>();
    ON_BrepTrim &t = m_T.AppendNew();
    t.m_trim_index = m_T.Count() - 1;
    t.m_brep = this;
    t.m_c2i = c2i;
    if (c2i >= 0) {
        t.SetProxyCurve(m_C2[c2i]);
        t.m_pbox = m_C2[c2i]->BoundingBox();
    }
    Changed();
    return t;
}

ON_BrepTrim &ON_Brep::NewTrim(ON_BrepEdge &edge, bool bRev3d, int c2i) {
    if (edge.m_brep != this || Edge(edge.m_edge_index) != &edge) return stand_in<ON_BrepTrim>();
    ON_BrepTrim &t = NewTrim(c2i);
    if (t.m_trim_index < 0) return t;
    t.m_ei = edge.m_edge_index;
    t.m_bRev3d = bRev3d;
    // A trim that runs against its edge starts at the edge's end vertex, so the two vertices trade
    // places.
    t.m_vi[0] = edge.m_vi[bRev3d ? 1 : 0];
    t.m_vi[1] = edge.m_vi[bRev3d ? 0 : 1];
    // The count is read before this trim is added. The first trim on an edge is a boundary; the
    // second is mated and turns the first into mated too. NewTrim with a loop may change both to
    // seam afterwards.
    t.m_type = edge.m_ti.Count() == 0 ? ON_BrepTrim::boundary : ON_BrepTrim::mated;
    if (edge.m_ti.Count() == 1) {
        ON_BrepTrim &other = m_T[edge.m_ti[0]];
        if (other.m_type == ON_BrepTrim::boundary) other.m_type = ON_BrepTrim::mated;
    }
    edge.m_ti.Append(t.m_trim_index);
    return t;
}

ON_BrepTrim &ON_Brep::NewTrim(ON_BrepEdge &edge, bool bRev3d, ON_BrepLoop &loop, int c2i) {
    // The loop is checked before the trim is made, so a foreign loop leaves the edge and the
    // tables unchanged.
    if (loop.m_brep != this || Loop(loop.m_loop_index) != &loop) return stand_in<ON_BrepTrim>();
    ON_BrepTrim &t = NewTrim(edge, bRev3d, c2i);
    if (t.m_trim_index < 0) return t;
    t.m_li = loop.m_loop_index;
    loop.m_ti.Append(t.m_trim_index);
    // Two trims of one edge in one face make a seam.
    if (edge.m_ti.Count() == 2) {
        ON_BrepTrim &other = m_T[edge.m_ti[0]];
        const ON_BrepLoop *ol = Loop(other.m_li);
        // The test on m_fi keeps two loops that have no face yet, both with -1, from passing as
        // loops of one face. Both trims of the edge get the new type together.
        if (ol && ol->m_fi == loop.m_fi && loop.m_fi >= 0) other.m_type = t.m_type = ON_BrepTrim::seam;
    }
    return t;
}

// Makes a trim for a side of the surface that shrinks to a point. It has no edge, and both its
// ends are the one vertex; SetTrimTypeFlags recognises singular trims by this same pattern.
ON_BrepTrim &ON_Brep::NewSingularTrim(ON_BrepVertex &vertex, ON_BrepLoop &loop, ON_Surface::ISO iso, int c2i) {
    if (vertex.m_brep != this || Vertex(vertex.m_vertex_index) != &vertex || loop.m_brep != this ||
        Loop(loop.m_loop_index) != &loop)
        return stand_in<ON_BrepTrim>();
    ON_BrepTrim &t = NewTrim(c2i);
    if (t.m_trim_index < 0) return t;
    t.m_type = ON_BrepTrim::singular;
    t.m_iso = iso;
    t.m_vi[0] = t.m_vi[1] = vertex.m_vertex_index;
    t.m_li = loop.m_loop_index;
    loop.m_ti.Append(t.m_trim_index);
    return t;
}

ON_BrepLoop &ON_Brep::NewLoop(ON_BrepLoop::TYPE loop_type) {
    ON_BrepLoop &l = m_L.AppendNew();
    l.m_loop_index = m_L.Count() - 1;
    l.m_brep = this;
    l.m_type = loop_type;
    Changed();
    return l;
}

ON_BrepLoop &ON_Brep::NewLoop(ON_BrepLoop::TYPE loop_type, ON_BrepFace &face) {
    if (face.m_brep != this || Face(face.m_face_index) != &face) return stand_in<ON_BrepLoop>();
    ON_BrepLoop &l = NewLoop(loop_type);
    l.m_fi = face.m_face_index;
    face.m_li.Append(l.m_loop_index);
    return l;
}

ON_BrepFace &ON_Brep::NewFace(int si) {
    if (si < -1 || si >= m_S.Count() || (si >= 0 && !m_S[si])) return stand_in<ON_BrepFace>();
    ON_BrepFace &f = m_F.AppendNew();
    f.m_face_index = m_F.Count() - 1;
    f.m_brep = this;
    f.m_si = si;
    if (si >= 0) {
        f.SetProxySurface(m_S[si]);
        f.m_bbox = m_S[si]->BoundingBox();
    }
    Changed();
    return f;
}

// The face gets its own copy of the surface, so the caller keeps the one passed in. The result is
// null if the surface is not valid or its natural boundary cannot be made.
ON_BrepFace *ON_Brep::NewFace(const ON_Surface &surface) {
    if (!surface.IsValid()) return nullptr;
    // Taken before the copy is added, so that a later failure also deletes the copied surface.
    const brep_detail::TableCounts counts = brep_detail::table_counts(*this);
    ON_Surface *copy = surface.DuplicateSurface();
    const int si = AddSurface(copy);
    if (si < 0) return nullptr;
    const int fi = NewFace(si).m_face_index;
    if (fi < 0 || !NewOuterLoop(fi)) {
        brep_detail::roll_back(*this, counts);
        return nullptr;
    }
    return &m_F[fi];
}

// ---- the natural boundary ----

namespace {

// Smallest class representative (union-find over the four corners).
int corner_root(int *parent, int i) {
    while (parent[i] != i) i = parent[i];
    return i;
}

void join_corners(int *parent, int a, int b) {
    a = corner_root(parent, a);
    b = corner_root(parent, b);
    // Hanging the larger root under the smaller keeps parent[i] <= i, so the walk in corner_root
    // ends and the root is the smallest corner of its class.
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
}

}  // namespace

ON_BrepLoop *ON_Brep::NewOuterLoop(int face_index) {
    ON_BrepFace *face = Face(face_index);
    const ON_Surface *srf = face ? face->SurfaceOf() : nullptr;
    if (!srf) return nullptr;
    const ON_Interval u = srf->Domain(0), v = srf->Domain(1);
    if (!u.IsIncreasing() || !v.IsIncreasing()) return nullptr;
    const bool closed[2] = {srf->IsClosed(0), srf->IsClosed(1)};
    bool sing[4];
    for (int s = 0; s < 4; ++s) sing[s] = srf->IsSingular(s);
    // With four singular sides there would be no edge left to bound the face.
    if ((sing[0] && sing[2] && sing[1] && sing[3])) return nullptr;

    // Corners 0 (u0, v0), 1 (u1, v0), 2 (u1, v1), 3 (u0, v1); side s runs from corner s to s + 1.
    const ON_2dPoint corner[4] = {ON_2dPoint(u[0], v[0]), ON_2dPoint(u[1], v[0]), ON_2dPoint(u[1], v[1]),
                                  ON_2dPoint(u[0], v[1])};
    int parent[4] = {0, 1, 2, 3};
    for (int s = 0; s < 4; ++s)
        if (sing[s]) join_corners(parent, s, (s + 1) % 4);
    // Closed in u means that u0 and u1 give the same points, so the corners facing each other
    // across u are one vertex. A tube closed in u gets the classes {0, 1} and {2, 3}; a surface
    // closed both ways ends up with a single vertex.
    if (closed[0]) {
        join_corners(parent, 0, 1);
        join_corners(parent, 3, 2);
    }
    if (closed[1]) {
        join_corners(parent, 0, 3);
        join_corners(parent, 1, 2);
    }

    const brep_detail::TableCounts counts = brep_detail::table_counts(*this);
    int vertex_of[4] = {-1, -1, -1, -1};
    for (int c = 0; c < 4; ++c) {
        const int r = corner_root(parent, c);
        // Corners are visited in rising order and a root is the smallest of its class, so the
        // vertex is made when c is the root itself. The other corners of the class then pick up
        // the same index.
        if (vertex_of[r] < 0) {
            const ON_3dPoint p = srf->PointAt(corner[c].x, corner[c].y);
            if (!p.IsValid()) {
                brep_detail::roll_back(*this, counts);
                return nullptr;
            }
            vertex_of[r] = NewVertex(p, 0.0).m_vertex_index;
        }
        vertex_of[c] = vertex_of[r];
    }

    const int li = NewLoop(ON_BrepLoop::outer, m_F[face_index]).m_loop_index;
    const ON_Surface::ISO side_iso[4] = {ON_Surface::S_iso, ON_Surface::E_iso, ON_Surface::N_iso, ON_Surface::W_iso};
    int seam_edge[2] = {-1, -1};  // by direction that is closed
    for (int s = 0; s < 4; ++s) {
        const int a = s, b = (s + 1) % 4;
        auto *line = new ON_LineCurve(corner[a], corner[b]);
        const ON_Interval &along = (s % 2 == 0) ? u : v;
        // The parameter range is that of the side, even where the trim runs backwards. On the
        // north side with u from 0 to 2, parameter 0 is at u = 2.
        line->SetDomain(along[0], along[1]);
        const int c2i = AddTrimCurve(line);
        // A singular side has no length in space, so it gets a trim but no edge or 3D curve. Its
        // two corners were joined above, so either one gives the vertex.
        if (sing[s]) {
            ON_BrepTrim &t = NewSingularTrim(m_V[vertex_of[a]], m_L[li], side_iso[s], c2i);
            t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
            continue;
        }
        // South and north run along u (the edge runs with increasing u); east and west along v.
        const int dir_across = (s % 2 == 0) ? 1 : 0;  // closed direction that merges this side
        // The loop goes round the corners 0, 1, 2, 3, so north and west run against the growing
        // parameter, which is the way their edges run.
        const bool reversed = (s >= 2);
        const bool is_seam = closed[dir_across];
        int ei = -1;
        if (is_seam && reversed) {
            // South comes before north and east before west, so the edge is normally there
            // already. If the first side was singular, the value is still -1 and the call is
            // rolled back below.
            ei = seam_edge[dir_across];
        } else {
            const double c = (s == 0) ? v[0] : (s == 1) ? u[1] : (s == 2) ? v[1] : u[0];
            ON_Curve *iso = srf->IsoCurve(s % 2 == 0 ? 0 : 1, c);
            const int c3i = AddEdgeCurve(iso);
            if (c3i < 0) {
                brep_detail::roll_back(*this, counts);
                return nullptr;
            }
            // The iso curve runs with the growing parameter, so on a reversed side the edge starts
            // at the side's last corner. The north side goes from corner 2 to 3, but its edge goes
            // from 3 to 2.
            const int v_start = reversed ? vertex_of[b] : vertex_of[a];
            const int v_end = reversed ? vertex_of[a] : vertex_of[b];
            ei = NewEdge(m_V[v_start], m_V[v_end], c3i, nullptr, 0.0).m_edge_index;
            if (is_seam) seam_edge[dir_across] = ei;
        }
        if (ei < 0) {
            brep_detail::roll_back(*this, counts);
            return nullptr;
        }
        ON_BrepTrim &t = NewTrim(m_E[ei], reversed, m_L[li], c2i);
        // NewTrim judges by the trims the edge has so far and would call the first side of a seam
        // a boundary. Here it is known in advance which sides are seams.
        t.m_type = is_seam ? ON_BrepTrim::seam : ON_BrepTrim::boundary;
        t.m_iso = side_iso[s];
        t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
    }
    m_L[li].m_pbox = m_L[li].BoundingBox();
    return &m_L[li];
}

// ---- planar loops ----

namespace brep_detail {

// Carries a 3D curve into the parameter plane of the surface. A part of the curve that lies off
// the plane is projected onto it. The caller owns the result, which is null if no such curve can
// be made.
ON_Curve *curve_in_plane_surface(const ON_PlaneSurface &ps, const ON_Curve &c3) {
    auto to_uv = [&ps](const ON_3dPoint &p) {
        double s = 0.0, t = 0.0;
        ps.m_plane.ClosestPointTo(p, &s, &t);
        const ON_Interval e0 = ps.Extents(0), e1 = ps.Extents(1);
        const ON_Interval d0 = ps.Domain(0), d1 = ps.Domain(1);
        // Goes from plane coordinate to a fraction of the extents, then to the domain: with
        // extents 0 to 10 and domain 0 to 1, s = 5 gives 0.5. The map is affine, so lines stay
        // lines and NURBS curves can be mapped by their control points.
        return ON_2dPoint(d0.ParameterAt(e0.NormalizedParameterAt(s)), d1.ParameterAt(e1.NormalizedParameterAt(t)));
    };
    if (const ON_LineCurve *lc = ON_LineCurve::Cast(&c3)) {
        auto *l2 = new ON_LineCurve(to_uv(lc->m_line.from), to_uv(lc->m_line.to));
        // Keeping the domain of the 3D line makes equal parameters on both curves mean the same
        // point.
        l2->SetDomain(lc->Domain()[0], lc->Domain()[1]);
        return l2;
    }
    ON_NurbsCurve n3;
    if (!c3.GetNurbForm(n3)) return nullptr;
    auto *n2 = new ON_NurbsCurve(2, n3.IsRational(), n3.Order(), n3.CVCount());
    for (int i = 0; i < n3.KnotCount(); ++i) n2->SetKnot(i, n3.Knot(i));
    for (int i = 0; i < n3.CVCount(); ++i) {
        ON_4dPoint h;
        n3.GetCV(i, h);
        const double w = n3.IsRational() ? h.w : 1.0;
        // The control point has to be divided by its weight before it can be mapped, which a
        // weight of zero does not allow.
        if (w == 0.0) {
            delete n2;
            return nullptr;
        }
        const ON_2dPoint q = to_uv(ON_3dPoint(h.x / w, h.y / w, h.z / w));
        // The mapped point is multiplied by its weight again, as homogeneous control points need.
        // With q = (0.5, 0.25) and w = 2 the stored values are (1, 0.5, 0, 2).
        n2->SetCV(i, ON_4dPoint(q.x * w, q.y * w, 0.0, w));
    }
    return n2;
}

}  // namespace brep_detail

// Checks and maps the whole chain before it touches the tables, so bad input costs nothing to
// refuse. With bDuplicateCurves false the caller's own curve objects go into the B-rep, and on
// success the entries of boundary are null.
bool ON_Brep::NewPlanarFaceLoop(int face_index, ON_BrepLoop::TYPE loop_type, ON_SimpleArray<ON_Curve *> &boundary,
                                bool bDuplicateCurves) {
    ON_BrepFace *face = Face(face_index);
    const ON_PlaneSurface *ps = face ? ON_PlaneSurface::Cast(face->SurfaceOf()) : nullptr;
    const int n = boundary.Count();
    if (!ps || !ps->IsValid() || n < 1) return false;
    // A curve that is missing, not valid or shrunk to a point (a zero-radius ellipse) bounds nothing.
    for (int i = 0; i < n; ++i) {
        if (!boundary[i] || !boundary[i]->IsValid()) return false;
        const ON_BoundingBox box = boundary[i]->BoundingBox();
        if (!box.IsValid() || box.Diagonal().Length() <= ON_ZERO_TOLERANCE) return false;
    }

    // The trims' curves in the parameter plane, and whether the chain runs as the type wants.
    std::vector<std::unique_ptr<ON_Curve>> c2(static_cast<size_t>(n));
    std::vector<const ON_Curve *> chain;
    for (int i = 0; i < n; ++i) {
        c2[static_cast<size_t>(i)].reset(brep_detail::curve_in_plane_surface(*ps, *boundary[i]));
        if (!c2[static_cast<size_t>(i)]) return false;
        chain.push_back(c2[static_cast<size_t>(i)].get());
    }
    auto meets = [](const ON_3dPoint &a, const ON_3dPoint &b) { return a.DistanceTo(b) <= ON_ZERO_TOLERANCE; };
    // The wrap from the last curve to the first is tested here and the inner joints below. A
    // single curve counts as closed if its own ends meet.
    bool closed = meets(boundary[n - 1]->PointAtEnd(), boundary[0]->PointAtStart());
    for (int i = 0; i + 1 < n; ++i)
        if (!meets(boundary[i]->PointAtEnd(), boundary[i + 1]->PointAtStart())) closed = false;
    bool reverse = false;
    // An area makes sense for a closed chain alone, so an open chain, or a loop that is neither
    // outer nor inner, keeps the order given.
    if (closed && (loop_type == ON_BrepLoop::outer || loop_type == ON_BrepLoop::inner)) {
        double diag = 0.0;
        const double area = brep_detail::twice_signed_area(chain, nullptr, &diag);
        const int dir = brep_detail::orientation_of_area(area, diag);
        // Outer loops are to run with positive area and inner loops with negative area. A
        // direction of 0 gives no reason to turn the chain round.
        reverse = (loop_type == ON_BrepLoop::outer && dir < 0) || (loop_type == ON_BrepLoop::inner && dir > 0);
    }

    const brep_detail::TableCounts counts = brep_detail::table_counts(*this);
    // Edges follow the 3D curves as given; vertices are shared where consecutive curves meet.
    std::vector<int> start_v(static_cast<size_t>(n)), end_v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const ON_3dPoint s = boundary[i]->PointAtStart();
        // The previous curve's end vertex is already known at this point. For a square of four
        // curves that meet, the first makes two vertices, the second and third one each, and the
        // last reuses its neighbour's end and the very first start: four in all.
        if (i > 0 && meets(boundary[i - 1]->PointAtEnd(), s))
            start_v[static_cast<size_t>(i)] = end_v[static_cast<size_t>(i - 1)];
        else
            start_v[static_cast<size_t>(i)] = NewVertex(s, 0.0).m_vertex_index;
        const ON_3dPoint e = boundary[i]->PointAtEnd();
        // A curve that closes on itself has one vertex for both ends, so its edge counts as closed
        // wherever the two vertex indices are compared.
        if (boundary[i]->IsClosed() || (n == 1 && meets(e, s)))
            end_v[static_cast<size_t>(i)] = start_v[static_cast<size_t>(i)];
        else if (i == n - 1 && n > 1 && meets(e, boundary[0]->PointAtStart()))
            end_v[static_cast<size_t>(i)] = start_v[0];
        else
            end_v[static_cast<size_t>(i)] = NewVertex(e, 0.0).m_vertex_index;
    }
    std::vector<int> edge(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        ON_Curve *c3 = bDuplicateCurves ? boundary[i]->DuplicateCurve() : boundary[i];
        const int c3i = AddEdgeCurve(c3);
        edge[static_cast<size_t>(i)] =
            NewEdge(m_V[start_v[static_cast<size_t>(i)]], m_V[end_v[static_cast<size_t>(i)]], c3i, nullptr, 0.0)
                .m_edge_index;
        if (edge[static_cast<size_t>(i)] < 0) {
            if (!bDuplicateCurves && c3i >= 0) m_C3[c3i] = nullptr;  // not ours to delete
            brep_detail::roll_back(*this, counts);
            return false;
        }
    }
    const int li = NewLoop(loop_type, m_F[face_index]).m_loop_index;
    for (int k = 0; k < n; ++k) {
        // To turn the loop round, both the order of the curves and each curve's direction must
        // change, or the ends would no longer meet: three curves are taken as 2, 1, 0. The edges
        // keep their direction, and the trim's reverse flag records the difference.
        const int i = reverse ? n - 1 - k : k;
        ON_Curve *curve = c2[static_cast<size_t>(i)].release();
        if (reverse) curve->Reverse();
        const int c2i = AddTrimCurve(curve);
        ON_BrepTrim &t = NewTrim(m_E[edge[static_cast<size_t>(i)]], reverse, m_L[li], c2i);
        t.m_type = ON_BrepTrim::boundary;
        t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        t.m_iso = ps->IsIsoparametric(*curve);
    }
    if (!bDuplicateCurves)
        for (int i = 0; i < n; ++i) boundary[i] = nullptr;  // the B-rep owns them now
    m_L[li].m_pbox = m_L[li].BoundingBox();
    return true;
}

// ---- ruled faces ----

ON_BrepFace *ON_Brep::NewRuledFace(const ON_BrepEdge &edgeA, bool bRevA, const ON_BrepEdge &edgeB, bool bRevB) {
    // Both edges must be the ones in this B-rep's table, not copies, and they must be two
    // different edges.
    if (edgeA.m_brep != this || edgeB.m_brep != this || Edge(edgeA.m_edge_index) != &edgeA ||
        Edge(edgeB.m_edge_index) != &edgeB || &edgeA == &edgeB)
        return nullptr;
    std::unique_ptr<ON_Curve> a(edgeA.DuplicateCurve()), b(edgeB.DuplicateCurve());
    if (!a || !b) return nullptr;
    if (bRevA) a->Reverse();
    if (bRevB) b->Reverse();
    // Closed here means one vertex at both ends. A closed edge and an open one cannot be paired,
    // because the sides would be a seam for one and two separate edges for the other.
    const bool closedA = edgeA.m_vi[0] == edgeA.m_vi[1], closedB = edgeB.m_vi[0] == edgeB.m_vi[1];
    if (closedA != closedB) return nullptr;
    auto *srf = new ON_NurbsSurface();
    if (!srf->CreateRuledSurface(*a, *b) || !srf->IsValid()) {
        delete srf;
        return nullptr;
    }
    // Start and end are taken in the direction of use, so a reversed edge gives its m_vi[1] as the
    // start, in step with the reversed curve copies.
    const int vA0 = edgeA.m_vi[bRevA ? 1 : 0], vA1 = edgeA.m_vi[bRevA ? 0 : 1];
    const int vB0 = edgeB.m_vi[bRevB ? 1 : 0], vB1 = edgeB.m_vi[bRevB ? 0 : 1];
    // Side edges are added to m_E below, so from here on the given edges are reached by index and
    // not through the references.
    const int eA = edgeA.m_edge_index, eB = edgeB.m_edge_index;
    if (vA0 < 0 || vA1 < 0 || vB0 < 0 || vB1 < 0) {
        delete srf;
        return nullptr;
    }

    // Taken before the surface is added. From AddSurface on, the table holds srf, and a failure is
    // cleaned up by roll_back instead of a delete.
    const brep_detail::TableCounts counts = brep_detail::table_counts(*this);
    const ON_Interval u = srf->Domain(0), v = srf->Domain(1);
    const int si = AddSurface(srf);
    const int fi = NewFace(si).m_face_index;
    const int li = NewLoop(ON_BrepLoop::outer, m_F[fi]).m_loop_index;
    const ON_2dPoint corner[4] = {ON_2dPoint(u[0], v[0]), ON_2dPoint(u[1], v[0]), ON_2dPoint(u[1], v[1]),
                                  ON_2dPoint(u[0], v[1])};
    auto trim_curve = [&](int s) {
        auto *line = new ON_LineCurve(corner[s], corner[(s + 1) % 4]);
        const ON_Interval &along = (s % 2 == 0) ? u : v;
        line->SetDomain(along[0], along[1]);
        return AddTrimCurve(line);
    };
    // A side from A's end to B's end (east) or from A's start to B's start (west, trimmed back).
    const double pt_tol = std::max(ON_ZERO_TOLERANCE, brep_detail::model_floor(*this));
    int seam = -1;
    // Gives the index of the edge that joins the two vertices across the surface, -1 where they
    // are the same or within pt_tol, so that the side is singular, or -2 if its curve could not be
    // added.
    auto side_edge = [&](int va, int vb, double across) -> int {
        if (va == vb || m_V[va].point.DistanceTo(m_V[vb].point) <= pt_tol) return -1;
        // With closed edges, east and west are the same curve in space. East makes the edge and
        // west gets it back, and NewTrim marks both trims as seam when it sees the second one in
        // the same face.
        if (closedA && seam >= 0) return seam;
        ON_Curve *line = srf->IsoCurve(1, across);
        const int c3i = AddEdgeCurve(line);
        if (c3i < 0) return -2;
        const int ei = NewEdge(m_V[va], m_V[vb], c3i, nullptr, 0.0).m_edge_index;
        if (closedA) seam = ei;
        return ei;
    };
    bool ok = true;
    // South: along A.
    {
        // The trim type is left to NewTrim, because the given edge may already carry a trim of
        // another face. Edge A then becomes mated here without further work.
        ON_BrepTrim &t = NewTrim(m_E[eA], bRevA, m_L[li], trim_curve(0));
        t.m_iso = ON_Surface::S_iso;
        t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        ok = ok && t.m_trim_index >= 0;
    }
    // East: from A's end to B's end.
    {
        const int ei = side_edge(vA1, vB1, u[1]);
        const int c2i = trim_curve(1);
        if (ei == -1) {
            ON_BrepTrim &t = NewSingularTrim(m_V[vA1], m_L[li], ON_Surface::E_iso, c2i);
            t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        } else if (ei >= 0) {
            // The side edge runs from A to B, as the east side does. West goes from B back to A
            // and so uses its edge reversed.
            ON_BrepTrim &t = NewTrim(m_E[ei], false, m_L[li], c2i);
            t.m_iso = ON_Surface::E_iso;
            t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        } else {
            ok = false;
        }
    }
    // North: along B, backwards.
    {
        // The surface's v1 side follows B in the direction of use, but the loop passes it
        // backwards, hence the negated flag.
        ON_BrepTrim &t = NewTrim(m_E[eB], !bRevB, m_L[li], trim_curve(2));
        t.m_iso = ON_Surface::N_iso;
        t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        ok = ok && t.m_trim_index >= 0;
    }
    // West: from B's start back to A's start.
    if (ok) {
        // Depends on the east side having been handled first, since that is where seam is set.
        const int ei = side_edge(vA0, vB0, u[0]);
        const int c2i = trim_curve(3);
        if (ei == -1) {
            ON_BrepTrim &t = NewSingularTrim(m_V[vA0], m_L[li], ON_Surface::W_iso, c2i);
            t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        } else if (ei >= 0) {
            ON_BrepTrim &t = NewTrim(m_E[ei], true, m_L[li], c2i);
            t.m_iso = ON_Surface::W_iso;
            t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        } else {
            ok = false;
        }
    }
    if (!ok) {
        brep_detail::roll_back(*this, counts);
        return nullptr;
    }
    m_L[li].m_pbox = m_L[li].BoundingBox();
    return &m_F[fi];
}

// ---- flags ----

bool ON_Brep::SetTrimIsoFlags(ON_BrepTrim &trim) {
    const ON_Surface *srf = trim.SurfaceOf();
    const ON_Curve *c2 = trim.TrimCurveOf();
    if (!srf || !c2) return false;
    // A trim may use a part of its 2D curve, so the test is limited to that part.
    const ON_Interval d = trim.ProxyCurveDomain();
    trim.m_iso = srf->IsIsoparametric(*c2, &d);
    return true;
}

bool ON_Brep::SetTrimIsoFlags(ON_BrepLoop &loop) {
    bool ok = true;
    for (int i = 0; i < loop.m_ti.Count(); ++i) {
        ON_BrepTrim *t = Trim(loop.m_ti[i]);
        // The running result comes last in the condition, so the remaining trims still get their
        // flags after one has failed. A loop without trims gives true.
        ok = t && SetTrimIsoFlags(*t) && ok;
    }
    return ok;
}

bool ON_Brep::SetTrimIsoFlags(ON_BrepFace &face) {
    bool ok = true;
    for (int i = 0; i < face.m_li.Count(); ++i) {
        ON_BrepLoop *l = Loop(face.m_li[i]);
        ok = l && SetTrimIsoFlags(*l) && ok;
    }
    return ok;
}

bool ON_Brep::SetTrimIsoFlags() {
    bool ok = true;
    // Faces with a negative index are passed over and do not count as failures.
    for (auto &f : m_F)
        if (f.m_face_index >= 0) ok = SetTrimIsoFlags(f) && ok;
    return ok;
}

bool ON_Brep::SetTrimTypeFlags(bool bLazy) {
    for (auto &t : m_T) {
        // In lazy mode a type that is already set is kept, and just the unknown ones are worked
        // out.
        if (t.m_trim_index < 0 || (bLazy && t.m_type != ON_BrepTrim::unknown)) continue;
        const ON_BrepEdge *e = Edge(t.m_ei);
        if (!e) {
            // Without an edge, one shared vertex at both ends marks a singular trim. Otherwise
            // there is nothing to judge by and the type stays as it is.
            if (t.m_vi[0] >= 0 && t.m_vi[0] == t.m_vi[1]) t.m_type = ON_BrepTrim::singular;
            continue;
        }
        if (e->m_ti.Count() == 1) {
            t.m_type = ON_BrepTrim::boundary;
            continue;
        }
        // Mated is the starting guess for an edge with several trims, replaced by seam if another
        // of them lies in the same face. Trims in faces 2 and 2 are a seam, in faces 2 and 3 they
        // are mated; with 2, 2 and 3 the first two are seam and the third is mated.
        t.m_type = ON_BrepTrim::mated;
        const int fi = t.FaceIndexOf();
        for (int k = 0; k < e->m_ti.Count(); ++k) {
            const ON_BrepTrim *o = Trim(e->m_ti[k]);
            // A trim without a face has a negative fi and must not match others that have none
            // either.
            if (o && o != &t && fi >= 0 && o->FaceIndexOf() == fi) t.m_type = ON_BrepTrim::seam;
        }
    }
    return true;
}
