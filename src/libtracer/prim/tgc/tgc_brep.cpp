// Truncated general cone as a B-rep: two planar caps trimmed by the end ellipses and a ruled
// lateral face between the two ellipse edges. An end shrunk to a point has no cap; the lateral
// face then closes there with a singular trim.

#include <brepkit/brep.h>
#include <brepkit/conic.h>
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <zn/vmath.h>

#include "../brep_private.h"
#include "tgc_private.h"

namespace {

// Axes shorter than this make an end a point.
constexpr double kPointEnd = 1e-8;

ON_3dPoint point_of(const fastf_t *p) {
    return ON_3dPoint(p[0], p[1], p[2]);
}

// One end of the cone: its plane and its ellipse as a NURBS curve over [0, 1], unless it is a
// point.
struct End {
    ON_3dPoint centre;
    bool point = false;
    ON_NurbsCurve curve;
    int edge = -1;  // the ellipse edge of its cap
};

End make_end(const fastf_t *centre, const fastf_t *x, const fastf_t *y) {
    End end;
    end.centre = point_of(centre);
    const double rx = MAGNITUDE(x), ry = MAGNITUDE(y);
    end.point = rx < kPointEnd && ry < kPointEnd;
    if (end.point) return end;
    const ON_Plane plane(end.centre, ON_3dVector(x[0], x[1], x[2]), ON_3dVector(y[0], y[1], y[2]));
    ON_Ellipse(plane, rx, ry).GetNurbForm(end.curve);
    end.curve.SetDomain(0.0, 1.0);
    return end;
}

// The cap of an end; the index of its ellipse edge (the last edge made), or -1 without a cap.
int make_cap(ON_Brep *brep, const End &end, const fastf_t *x, const fastf_t *y, bool flip) {
    if (end.point) return -1;
    const ON_Plane plane(end.centre, ON_3dVector(x[0], x[1], x[2]), ON_3dVector(y[0], y[1], y[2]));
    const int edges_before = brep->m_E.Count();
    const int fi = prim::brep_planar_cap(brep, plane, const_cast<ON_NurbsCurve *>(&end.curve));
    if (fi < 0) return -1;
    if (flip) brep->FlipFace(*brep->Face(fi));
    return brep->m_E.Count() > edges_before ? brep->m_E.Count() - 1 : -1;
}

// The lateral face of a cone one of whose ends is a point: the ruled surface from the base
// (v = 0) to the top (v = 1) along the ellipse's parameter u, bounded by the ellipse's cap edge,
// a seam edge up to the point, the singular side at the point, and the seam again.
void make_pointed_side(ON_Brep *brep, const End &ellipse_end, const ON_3dPoint &apex,
                       bool apex_on_top) {
    // The point as a curve: every control point of the ellipse moved onto it, weights kept.
    ON_NurbsCurve at_apex(ellipse_end.curve);
    for (int i = 0; i < at_apex.CVCount(); i++) {
        const double w = at_apex.Weight(i);
        at_apex.SetCV(i, ON_4dPoint(apex.x * w, apex.y * w, apex.z * w, w));
    }
    auto *surface = new ON_NurbsSurface();
    const ON_Curve &base = apex_on_top ? static_cast<const ON_Curve &>(ellipse_end.curve) : at_apex;
    const ON_Curve &top = apex_on_top ? static_cast<const ON_Curve &>(at_apex) : ellipse_end.curve;
    if (!surface->CreateRuledSurface(base, top)) {
        delete surface;
        return;
    }
    const int si = brep->AddSurface(surface);
    ON_BrepFace &face = brep->NewFace(si);
    if (face.m_face_index < 0) return;
    const int fi = face.m_face_index;
    ON_BrepLoop &loop = brep->NewLoop(ON_BrepLoop::outer, *brep->Face(fi));
    const int li = loop.m_loop_index;

    // The cap's edge, and whether it runs along the ellipse's parameter.
    ON_BrepEdge *rim = brep->Edge(ellipse_end.edge);
    const ON_Interval dom = rim->Domain();
    const ON_3dPoint along = rim->PointAt(dom.ParameterAt(0.25));
    const bool rim_reversed = along.DistanceTo(ellipse_end.curve.PointAt(0.25)) >
                              along.DistanceTo(ellipse_end.curve.PointAt(0.75));
    const int rim_vertex = rim->m_vi[0];
    ON_BrepVertex &apex_vertex = brep->NewVertex(apex);
    const int apex_vi = apex_vertex.m_vertex_index;

    // The seam runs from v = 0 to v = 1 at u = 0 (and u = 1).
    const ON_3dPoint seam_start = apex_on_top ? ellipse_end.curve.PointAt(0.0) : apex;
    const ON_3dPoint seam_end = apex_on_top ? apex : ellipse_end.curve.PointAt(0.0);
    const int c3 = brep->AddEdgeCurve(new ON_LineCurve(seam_start, seam_end));
    const int v0 = apex_on_top ? rim_vertex : apex_vi, v1 = apex_on_top ? apex_vi : rim_vertex;
    ON_BrepEdge &seam = brep->NewEdge(*brep->Vertex(v0), *brep->Vertex(v1), c3);
    const int seam_ei = seam.m_edge_index;

    auto line2d = [brep](double u0, double v0_, double u1, double v1_) {
        return brep->AddTrimCurve(new ON_LineCurve(ON_2dPoint(u0, v0_), ON_2dPoint(u1, v1_)));
    };
    // Counter-clockwise in (u, v): south, east, north, west.
    if (apex_on_top)
        brep->NewTrim(*brep->Edge(ellipse_end.edge), rim_reversed, *brep->Loop(li), line2d(0, 0, 1, 0));
    else
        brep->NewSingularTrim(*brep->Vertex(apex_vi), *brep->Loop(li), ON_Surface::S_iso,
                              line2d(0, 0, 1, 0));
    brep->NewTrim(*brep->Edge(seam_ei), false, *brep->Loop(li), line2d(1, 0, 1, 1));
    if (apex_on_top)
        brep->NewSingularTrim(*brep->Vertex(apex_vi), *brep->Loop(li), ON_Surface::N_iso,
                              line2d(1, 1, 0, 1));
    else
        brep->NewTrim(*brep->Edge(ellipse_end.edge), !rim_reversed, *brep->Loop(li),
                      line2d(1, 1, 0, 1));
    brep->NewTrim(*brep->Edge(seam_ei), true, *brep->Loop(li), line2d(0, 1, 0, 0));
    brep->SetTrimIsoFlags(*brep->Face(fi));
    brep->SetTrimTypeFlags();
}

}  // namespace

extern "C" void rt_tgc_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    const rt_tgc_internal *tip = tgc::record_of(ip);
    if (!*b) *b = ON_Brep::New();
    ON_Brep *brep = *b;

    point_t top_centre;
    VADD2(top_centre, tip->V, tip->H);
    End base = make_end(tip->V, tip->A, tip->B);
    End top = make_end(top_centre, tip->C, tip->D);

    // The base faces away from the solid; then the top.
    const int faces_before = brep->m_F.Count();
    base.edge = make_cap(brep, base, tip->A, tip->B, true);
    top.edge = make_cap(brep, top, tip->C, tip->D, false);

    if (base.edge >= 0 && top.edge >= 0)
        brep->NewRuledFace(*brep->Edge(base.edge), false, *brep->Edge(top.edge), false);
    else if (base.point && top.edge >= 0)
        make_pointed_side(brep, top, base.centre, false);
    else if (top.point && base.edge >= 0)
        make_pointed_side(brep, base, top.centre, true);

    // The faces above point out of the solid when the end ellipses run counter-clockwise seen
    // from H ((A x B) . H > 0). Axes of the other hand (a cylinder written with B = A x H, as
    // mk_rcc writes it) turn every face inward: they are turned back.
    vect_t ab;
    if (!base.point)
        VCROSS(ab, tip->A, tip->B);
    else
        VCROSS(ab, tip->C, tip->D);
    const double hand = VDOT(ab, tip->H);
    if (hand < 0.0)
        for (int fi = faces_before; fi < brep->m_F.Count(); fi++) brep->FlipFace(brep->m_F[fi]);
    brep->Compact();
    // A closed cone made alone, its faces all turned out, is an outward solid: it is marked so,
    // and the booleans that take it as an operand do not integrate its faces to find out.
    if (faces_before == 0 && hand != 0.0 && brep->IsSolid()) brep->SetSolidOrientationForExperts(1);
}
