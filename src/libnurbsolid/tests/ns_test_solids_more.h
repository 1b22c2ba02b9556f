#pragma once
// More closed test solids for shape recognition: a cone on its base, a ring torus, a plate with
// a round boss, a plate with many holes, and two ways of spoiling a solid (an open box and a
// box with a free-form face).
#include "ns_test_solids.h"

#include <brepkit/brepkit.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace ns_test {

/// A solid of revolution about the z axis from the profile, capped where the profile ends off
/// the axis; trim types set.
inline std::unique_ptr<ON_Brep> revolve(const ON_Curve &profile, bool cap) {
    auto *rev = new ON_RevSurface();
    if (!rev->Create(profile, ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)))) {
        delete rev;
        return nullptr;
    }
    std::unique_ptr<ON_Brep> brep(ON_BrepRevSurface(rev, cap, cap));
    delete rev;  // null once the B-rep took it
    if (brep) brep->SetTrimTypeFlags();
    return brep;
}

/// The cone with its base disc of radius r on z = 0 and its apex at (0, 0, h).
inline std::unique_ptr<ON_Brep> make_cone(double r, double h) {
    return revolve(ON_LineCurve(ON_3dPoint(r, 0, 0), ON_3dPoint(0, 0, h)), true);
}

/// The ring torus about the z axis: tube radius minor around a circle of radius major. One face
/// whose single loop is loop 0.
inline std::unique_ptr<ON_Brep> make_torus(double major, double minor) {
    ON_Circle tube(ON_Plane(ON_3dPoint(major, 0, 0), ON_3dVector(0, 1, 0)), minor);
    return revolve(ON_ArcCurve(tube), false);
}

/// Adds a vertical cylinder solid's side and top to the planar face `host` at height z0: the
/// boss of radius r about (cx, cy) from z0 to z1 stands on the face, whose inner loop runs
/// along the boss's foot.
inline bool add_boss(ON_Brep &brep, int host, double cx, double cy, double r, double z0, double z1) {
    auto boss = make_capped_cylinder(cx, cy, r, z0, z1);
    if (!boss) return false;
    const int base = brep.m_F.Count();  // the boss's foot disc
    if (!brep.Append(*boss)) return false;
    const ON_BrepLoop &foot = *brep.m_F[base].Loop(0);
    const int ei = brep.m_T[foot.m_ti[0]].m_ei;
    std::unique_ptr<ON_Curve> c2(brep.m_E[ei].DuplicateCurve());
    c2->Transform(ON_Xform::TranslationTransformation(ON_3dVector(0, 0, -z0)));
    // An inner loop runs clockwise in the host's (x, y) parameters.
    const bool rev = ON_ClosedCurveOrientation(*c2) > 0;
    if (rev) c2->Reverse();
    brep.DeleteFace(brep.m_F[base], false);
    ON_BrepLoop &loop = brep.NewLoop(ON_BrepLoop::inner, brep.m_F[host]);
    brep.NewTrim(brep.m_E[ei], rev, loop, brep.AddTrimCurve(c2.release()));
    brep.Compact();
    brep.SetTrimTypeFlags();
    brep.SetTrimIsoFlags();
    return true;
}

/// The plate [0, 4]² × [0, 1] with a boss of radius 0.5 from z = 1 to 2 about (2, 2).
inline std::unique_ptr<ON_Brep> make_boss_plate() {
    auto plate = make_box(0, 4, 0, 4, 0, 1);
    if (!plate) return nullptr;
    const int top = plate->m_F.Count() - 1;
    if (!add_boss(*plate, top, 2, 2, 0.5, 1, 2)) return nullptr;
    return plate;
}

/// The plate [0, size]² × [0, 1] with `holes` through-holes of radius 0.5 on a grid of cells
/// 4 wide and 5 deep.
inline std::unique_ptr<ON_Brep> make_many_holed_plate(double size, int holes) {
    auto brep = std::make_unique<ON_Brep>();
    add_plane_face(*brep, 0, size, 0, size, 0, true);
    const int columns = static_cast<int>(size / 4);
    for (int i = 0; i < holes; ++i)
        if (!add_circle_loop(*brep, 0, ON_BrepLoop::inner, 2 + 4 * (i % columns), 2.5 + 5 * (i / columns), 0, 0.5))
            return nullptr;
    return extrude_to_solid(std::move(brep), 0, 1);
}

/// The box with its face `face` removed: the edges around the gap have one trim each.
inline std::unique_ptr<ON_Brep> make_open_box(int face) {
    auto box = make_box(-1, 1, -1, 1, -1, 1);
    box->DeleteFace(box->m_F[face], false);
    box->Compact();
    box->SetTrimTypeFlags();
    return box;
}

/// The box [x0, x0 + 1] × [0, 1] × [0, 1] whose top face lies on a twisted bilinear surface: a
/// free-form face of none of the analytic kinds.
inline std::unique_ptr<ON_Brep> make_freeform_box(double x0) {
    auto box = make_box(x0, x0 + 1, 0, 1, 0, 1);
    ON_BrepFace &top = box->m_F[box->m_F.Count() - 1];
    auto *ns = top.SurfaceOf()->NurbsSurface();
    ON_3dPoint cv;
    ns->GetCV(1, 1, cv);
    ns->SetCV(1, 1, cv + ON_3dVector(0, 0, 0.5));
    top.ChangeSurface(box->AddSurface(ns));
    return box;
}

}  // namespace ns_test

namespace ns_test {

/// The prism from z = 0 to `height` over the closed polygon of (x, y) corners (counter-clockwise).
inline std::unique_ptr<ON_Brep> make_prism(const std::vector<ON_2dPoint> &corners, double height) {
    auto brep = std::make_unique<ON_Brep>();
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const ON_2dPoint &p : corners) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    add_plane_face(*brep, x0, x1, y0, y1, 0, false);
    ON_SimpleArray<ON_Curve *> boundary;
    for (size_t i = 0; i < corners.size(); ++i) {
        const ON_2dPoint &a = corners[i], &b = corners[(i + 1) % corners.size()];
        boundary.Append(new ON_LineCurve(ON_3dPoint(a.x, a.y, 0), ON_3dPoint(b.x, b.y, 0)));
    }
    const bool ok = brep->NewPlanarFaceLoop(0, ON_BrepLoop::outer, boundary, true);
    for (int i = 0; i < boundary.Count(); ++i) delete boundary[i];
    if (!ok) return nullptr;
    return extrude_to_solid(std::move(brep), 0, height);
}

/// The half-disc of radius r about the origin (y >= 0) extruded from z = 0 to `height`: a
/// half-cylinder closed by a flat side along the x axis.
inline std::unique_ptr<ON_Brep> make_half_cylinder(double r, double height) {
    auto brep = std::make_unique<ON_Brep>();
    add_plane_face(*brep, -r, r, 0, r, 0, false);
    ON_SimpleArray<ON_Curve *> boundary;
    ON_Arc arc(ON_Circle(ON_3dPoint(0, 0, 0), r), ON_PI);
    boundary.Append(new ON_ArcCurve(arc));
    boundary.Append(new ON_LineCurve(ON_3dPoint(-r, 0, 0), ON_3dPoint(r, 0, 0)));
    const bool ok = brep->NewPlanarFaceLoop(0, ON_BrepLoop::outer, boundary, true);
    for (int i = 0; i < boundary.Count(); ++i) delete boundary[i];
    if (!ok) return nullptr;
    return extrude_to_solid(std::move(brep), 0, height);
}

}  // namespace ns_test
