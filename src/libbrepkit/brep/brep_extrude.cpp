// Solids from faces: extrusion of a face along a path and B-reps of surfaces of revolution.
#include <brepkit/brep.h>
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/plane_surface.h>
#include <brepkit/rev_surface.h>
#include <brepkit/xform.h>

#include "brep/brep_internal.h"

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

// The side face swept by one edge of the extruded face: the ruled surface from the edge's curve
// (run against the face's trim, so that the side meets the face with the opposite sense) to its
// moved copy. Its trims run south along the edge, east up, north along the moved edge, west down.
bool add_side_face(ON_Brep &brep, const ON_BrepTrim &face_trim, bool bRev, int top_edge, const std::map<int, int> &rise,
                   std::map<int, int> &seam_rise) {
    // face_trim must lie on an edge whose two vertices are keys of rise. It refers into the trim
    // table, which grows below, so the edge index and the direction are taken from it before
    // NewTrim is called.
    const int ei = face_trim.m_ei;
    const ON_BrepEdge &edge = brep.m_E[ei];
    const bool along_edge_reversed = !face_trim.m_bRev3d;  // the side runs against the face's trim
    std::unique_ptr<ON_Curve> a(edge.DuplicateCurve()), b(brep.m_E[top_edge].DuplicateCurve());
    if (!a || !b) return false;
    // Both curves are turned together so that u runs from v_start to v_end on the lower and the
    // upper side alike; turning one alone would twist the ruled surface.
    if (along_edge_reversed) {
        a->Reverse();
        b->Reverse();
    }
    auto *srf = new ON_NurbsSurface();
    // Until AddSurface stores it, the surface belongs to this function and must be deleted on
    // failure. Later failures just return false and leave the new face and loop to the caller's
    // roll-back.
    if (!srf->CreateRuledSurface(*a, *b)) {
        delete srf;
        return false;
    }
    const ON_Interval u = srf->Domain(0), v = srf->Domain(1);
    const int si = brep.AddSurface(srf);
    const int fi = brep.NewFace(si).m_face_index;
    brep.m_F[fi].m_bRev = bRev;
    const int li = brep.NewLoop(ON_BrepLoop::outer, brep.m_F[fi]).m_loop_index;
    const ON_2dPoint c[4] = {ON_2dPoint(u[0], v[0]), ON_2dPoint(u[1], v[0]), ON_2dPoint(u[1], v[1]),
                             ON_2dPoint(u[0], v[1])};
    auto line = [&](int s) {
        auto *l = new ON_LineCurve(c[s], c[(s + 1) % 4]);
        const ON_Interval &along = (s % 2 == 0) ? u : v;
        l->SetDomain(along[0], along[1]);
        return brep.AddTrimCurve(l);
    };
    // Vertices in the direction of the side's u. For an edge 3 -> 5 run backwards, v_start is 5
    // and v_end is 3.
    const int v_start = edge.m_vi[along_edge_reversed ? 1 : 0], v_end = edge.m_vi[along_edge_reversed ? 0 : 1];
    const ON_Surface::ISO iso[4] = {ON_Surface::S_iso, ON_Surface::E_iso, ON_Surface::N_iso, ON_Surface::W_iso};
    // A closed edge, such as a circle, starts and ends at one vertex, so east and west find the
    // same rising edge and the side closes on itself. That is why those two trims are marked as a
    // seam below.
    const bool closed = v_start == v_end;
    auto rising_edge = [&](int vi) {
        auto it = rise.find(vi);
        return it == rise.end() ? -1 : it->second;
    };
    const int east = rising_edge(v_end), west = rising_edge(v_start);
    if (east < 0 || west < 0) return false;
    const int trims_edges[4] = {ei, east, top_edge, west};
    // Rising edges run from the old vertex to the moved one, so east goes with its edge and west
    // against it. The moved edge has the direction of the original, but the north trim runs back
    // along u, hence the opposite of the south flag.
    const bool trims_rev[4] = {along_edge_reversed, false, !along_edge_reversed, true};
    for (int s = 0; s < 4; ++s) {
        ON_BrepTrim &t = brep.NewTrim(brep.m_E[trims_edges[s]], trims_rev[s], brep.m_L[li], line(s));
        if (t.m_trim_index < 0) return false;
        t.m_iso = iso[s];
        t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        if (closed && (s == 1 || s == 3)) t.m_type = ON_BrepTrim::seam;
    }
    (void)seam_rise;
    // Taken after the loop has all four trims, since the box is the union of theirs.
    brep.m_L[li].m_pbox = brep.m_L[li].BoundingBox();
    return true;
}

}  // namespace

// Works in stages, each needing the one before: moved vertices with rising edges, moved edges,
// side faces, then the optional cap. Returns 1 on success and 0 on failure; once elements have
// been added, a failure cuts the tables back to the counts noted at the start.
int ON_BrepExtrudeFace(ON_Brep &brep, int face_index, const ON_Curve &path_curve, bool bCap) {
    ON_BrepFace *face = brep.Face(face_index);
    if (!face || face->m_face_index < 0 || !face->SurfaceOf() || face->m_li.Count() < 1) return 0;
    // Just the ends of the path matter: a curve that bows on its way from (0, 0, 0) to (0, 0, 5)
    // still gives a straight extrusion by (0, 0, 5). A closed path has no displacement and is
    // refused below.
    const ON_3dVector delta = path_curve.PointAtEnd() - path_curve.PointAtStart();
    if (!delta.IsValid() || delta.IsTiny()) return 0;
    const ON_Xform move = ON_Xform::TranslationTransformation(delta);
    // Must be taken before the first element is added, because it marks what fail() keeps.
    const brep_detail::TableCounts counts = brep_detail::table_counts(brep);
    auto fail = [&]() {
        brep_detail::roll_back(brep, counts);
        return 0;
    };

    // Trims of the face, loop by loop, and the edges and vertices they use.
    std::vector<int> face_trims;
    for (int k = 0; k < face->m_li.Count(); ++k) {
        const ON_BrepLoop *loop = face->Loop(k);
        if (!loop) return 0;
        for (int j = 0; j < loop->m_ti.Count(); ++j) face_trims.push_back(loop->m_ti[j]);
    }
    // Moved vertices and the straight edges rising from the old ones.
    std::map<int, int> top_vertex, rise;
    for (int ti : face_trims) {
        const ON_BrepTrim &t = brep.m_T[ti];
        for (int vi : t.m_vi) {
            // Neighbouring trims share a vertex, so the map keeps it from being moved twice. A
            // square face visits eight trim ends but gets four moved vertices and four rising
            // edges.
            if (vi < 0 || top_vertex.count(vi)) continue;
            // Copied by value, because NewVertex adds to the table that holds the original.
            const ON_3dPoint p = brep.m_V[vi].point;
            const int top = brep.NewVertex(move * p, brep.m_V[vi].m_tolerance).m_vertex_index;
            top_vertex[vi] = top;
            const int c3i = brep.AddEdgeCurve(new ON_LineCurve(p, move * p));
            const int ei = brep.NewEdge(brep.m_V[vi], brep.m_V[top], c3i, nullptr, 0.0).m_edge_index;
            if (ei < 0) return fail();
            rise[vi] = ei;
        }
    }
    // Moved edges.
    std::map<int, int> top_edge;
    for (int ti : face_trims) {
        const ON_BrepTrim &t = brep.m_T[ti];
        // Singular trims have no edge to move, and a seam edge is met twice but must have a single
        // moved copy for both of its trims.
        if (t.m_ei < 0 || top_edge.count(t.m_ei)) continue;
        const ON_BrepEdge &e = brep.m_E[t.m_ei];
        ON_Curve *c = e.DuplicateCurve();
        if (!c || !c->Transform(move)) {
            delete c;
            return fail();
        }
        const int c3i = brep.AddEdgeCurve(c);
        // Start and end keep their roles, so a moved edge runs the same way as its original. The
        // side faces and the cap both rely on this when they set m_bRev3d.
        const int v0 = top_vertex[e.m_vi[0]], v1 = top_vertex[e.m_vi[1]];
        const int ei = brep.NewEdge(brep.m_V[v0], brep.m_V[v1], c3i, nullptr, 0.0).m_edge_index;
        if (ei < 0) return fail();
        top_edge[t.m_ei] = ei;
    }
    // Side faces, one per trim along an edge that the face does not use twice (a seam).
    const bool side_rev = brep.m_F[face_index].m_bRev;
    std::map<int, int> seam_rise;
    std::vector<int> side_faces;
    for (int ti : face_trims) {
        const ON_BrepTrim t = brep.m_T[ti];
        if (t.m_ei < 0 || t.m_type == ON_BrepTrim::seam) continue;
        // Noted before the call, because the side face will take the next free position in m_F.
        // The list is needed later to pick out the faces of this solid.
        side_faces.push_back(brep.m_F.Count());
        if (!add_side_face(brep, brep.m_T[ti], side_rev, top_edge[t.m_ei], rise, seam_rise)) return fail();
    }
    // The cap: a moved copy of the face, turned over.
    int cap = -1;
    if (bCap) {
        const ON_BrepFace &f = brep.m_F[face_index];
        ON_Surface *s = f.SurfaceOf()->DuplicateSurface();
        if (!s || !s->Transform(move)) {
            delete s;
            return fail();
        }
        cap = brep.NewFace(brep.AddSurface(s)).m_face_index;
        brep.m_F[cap].m_bRev = !brep.m_F[face_index].m_bRev;
        for (int k = 0; k < brep.m_F[face_index].m_li.Count(); ++k) {
            // The loop, and each trim below, is copied by value because NewLoop and NewTrim add to
            // the tables they come from.
            const ON_BrepLoop src = *brep.m_F[face_index].Loop(k);
            const int li = brep.NewLoop(src.m_type, brep.m_F[cap]).m_loop_index;
            for (int j = 0; j < src.m_ti.Count(); ++j) {
                const ON_BrepTrim st = brep.m_T[src.m_ti[j]];
                ON_Curve *c2 = st.DuplicateCurve();
                const int c2i = brep.AddTrimCurve(c2);
                if (c2i < 0) return fail();
                if (st.m_ei >= 0) {
                    // The moved surface keeps its parameters and the moved edge its direction, so
                    // the 2D curve, the type, the iso flag and m_bRev3d of the source trim all
                    // hold unchanged on the cap.
                    ON_BrepTrim &t = brep.NewTrim(brep.m_E[top_edge[st.m_ei]], st.m_bRev3d, brep.m_L[li], c2i);
                    t.m_type = st.m_type;
                    t.m_iso = st.m_iso;
                    t.m_tolerance[0] = st.m_tolerance[0];
                    t.m_tolerance[1] = st.m_tolerance[1];
                } else {
                    // A singular trim collapses to a point of the surface, so it is tied to the
                    // moved vertex where the other trims have an edge.
                    ON_BrepTrim &t =
                        brep.NewSingularTrim(brep.m_V[top_vertex[st.m_vi[0]]], brep.m_L[li], st.m_iso, c2i);
                    t.m_tolerance[0] = st.m_tolerance[0];
                    t.m_tolerance[1] = st.m_tolerance[1];
                }
            }
            brep.m_L[li].m_pbox = brep.m_L[li].BoundingBox();
        }
    }
    // Turn the solid outward: the faces are consistently oriented, so one flip of all of them
    // fixes an inward result.
    if (bCap) {
        // The B-rep may hold other faces, which would spoil a test of the whole. The sides, the
        // original face and the cap are therefore extracted to measure orientation, and the flips
        // are then made on the originals by index.
        std::vector<int> solid = side_faces;
        solid.push_back(face_index);
        solid.push_back(cap);
        std::unique_ptr<ON_Brep> part(brep.SubBrep(static_cast<int>(solid.size()), solid.data()));
        if (part && part->SolidOrientation() < 0)
            for (int fi : solid) brep.FlipFace(brep.m_F[fi]);
    }
    return 1;
}

// On success the surface passes to the result and the caller's pointer is set to null; on failure
// it stays with the caller. A target passed in is emptied once the surface has proved valid, so a
// late failure leaves it empty.
ON_Brep *ON_BrepRevSurface(ON_RevSurface *&pRevSurface, bool bCapStart, bool bCapEnd, ON_Brep *pBrep) {
    if (!pRevSurface || !pRevSurface->IsValid()) return nullptr;
    std::unique_ptr<ON_Brep> fresh(pBrep ? nullptr : new ON_Brep());
    ON_Brep &work = pBrep ? *pBrep : *fresh;
    if (pBrep) pBrep->Destroy();
    const int si = work.AddSurface(pRevSurface);
    const int fi = work.NewFace(si).m_face_index;
    if (fi < 0 || !work.NewOuterLoop(fi)) {
        // Destroy clears the surface table too, so the entry has to be emptied first.
        work.m_S[si] = nullptr;  // still the caller's
        work.Destroy();
        return nullptr;
    }
    // Caps: planar discs where a full turn leaves the profile's end off the axis.
    const bool caps[2] = {bCapStart, bCapEnd};
    // Tells which parameter is the angle: the second when the surface is transposed, the first
    // otherwise. The profile then runs along the other one.
    const int angle_dir = pRevSurface->m_bTransposed ? 1 : 0;
    const bool full_turn = pRevSurface->IsClosed(angle_dir);
    for (int end = 0; end < 2; ++end) {
        if (!caps[end] || !full_turn) continue;
        // The side of the profile's start (south or west) or end (north or east).
        const int side = angle_dir == 0 ? (end == 0 ? 0 : 2) : (end == 0 ? 3 : 1);
        // A profile end on the axis shrinks to a point, which leaves no hole to close.
        if (pRevSurface->IsSingular(side)) continue;
        int edge = -1;
        for (int k = 0; k < work.m_T.Count(); ++k) {
            const ON_BrepTrim &t = work.m_T[k];
            const ON_Surface::ISO want = side == 0 ? ON_Surface::S_iso
                                         : side == 1 ? ON_Surface::E_iso
                                         : side == 2 ? ON_Surface::N_iso
                                                     : ON_Surface::W_iso;
            if (t.m_iso == want && t.m_ei >= 0) edge = t.m_ei;
        }
        if (edge < 0) continue;
        const ON_BrepEdge &e = work.m_E[edge];
        const ON_Interval d = e.Domain();
        // Thirds of the closed edge give three distinct points for the plane; the end of the
        // domain is left out because it coincides with the start.
        const ON_3dPoint p0 = e.PointAt(d.ParameterAt(0.0)), p1 = e.PointAt(d.ParameterAt(1.0 / 3.0)),
                         p2 = e.PointAt(d.ParameterAt(2.0 / 3.0));
        const ON_Plane plane(p0, p1, p2);
        if (!plane.IsValid()) continue;
        auto *ps = new ON_PlaneSurface(plane);
        std::unique_ptr<ON_Curve> c3(e.DuplicateCurve());
        std::unique_ptr<ON_Curve> c2(c3 ? brep_detail::curve_in_plane_surface(*ps, *c3) : nullptr);
        // A cap that can't be built is skipped and the surface is still returned, open at that
        // end. The plane is deleted here because the table does not hold it yet.
        if (!c2) {
            delete ps;
            continue;
        }
        const int dir = ON_ClosedCurveOrientation(*c2);
        if (dir == 0) {
            delete ps;
            continue;
        }
        // An outer loop has to run counterclockwise in the plane's parameters. If the pulled-back
        // curve is clockwise it is reversed, and the cap's trim then runs against the edge.
        const bool rev3d = dir < 0;
        if (rev3d) c2->Reverse();
        const ON_BoundingBox box = c2->BoundingBox();
        // Extents and domain get the same interval, so parameters equal plane coordinates and c2
        // fits the trimmed surface without rescaling.
        ps->SetExtents(0, ON_Interval(box.m_min.x, box.m_max.x));
        ps->SetExtents(1, ON_Interval(box.m_min.y, box.m_max.y));
        ps->SetDomain(0, box.m_min.x, box.m_max.x);
        ps->SetDomain(1, box.m_min.y, box.m_max.y);
        const int cap_fi = work.NewFace(work.AddSurface(ps)).m_face_index;
        const int li = work.NewLoop(ON_BrepLoop::outer, work.m_F[cap_fi]).m_loop_index;
        const int side_trim = work.m_E[edge].m_ti[0];
        ON_BrepTrim &t = work.NewTrim(work.m_E[edge], rev3d, work.m_L[li], work.AddTrimCurve(c2.release()));
        t.m_tolerance[0] = t.m_tolerance[1] = 0.0;
        work.SetTrimIsoFlags(t);
        // The cap meets the side with the opposite sense.
        const bool side_sense = work.m_T[side_trim].m_bRev3d != work.m_F[fi].m_bRev;
        work.m_F[cap_fi].m_bRev = side_sense == rev3d;
    }
    // Side and caps already agree with one another, so turning everything at once is enough. A
    // result that is not closed has no inside and is left as it is.
    if (work.IsSolid() && work.SolidOrientation() < 0) work.Flip();
    pRevSurface = nullptr;
    return pBrep ? pBrep : fresh.release();
}
