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

/// Sets a feature solid into the planar face `host` (whose (u, v) are plane x and y): the
/// feature's face `foot` (on the host's plane) is removed and its loop's edges become an inner
/// loop of the host. A boss stands on the host as it is; a pocket or blind hole (`cavity`) is
/// turned inside out first, so that it is cut into the host.
inline bool add_feature(ON_Brep &brep, int host, const ON_Brep &feature, int foot, bool cavity) {
    const int base = brep.m_F.Count();
    if (!brep.Append(feature)) return false;
    if (cavity)
        for (int f = base; f < brep.m_F.Count(); ++f) brep.FlipFace(brep.m_F[f]);
    // The foot loop's edges with their direction along the loop.
    struct Step {
        int edge;
        bool rev;
    };
    std::vector<Step> chain;
    const ON_BrepLoop &loop = *brep.m_F[base + foot].Loop(0);
    for (int i = 0; i < loop.m_ti.Count(); ++i) {
        const ON_BrepTrim &t = brep.m_T[loop.m_ti[i]];
        if (t.m_ei >= 0) chain.push_back({t.m_ei, t.m_bRev3d});
    }
    // An inner loop runs clockwise seen from +z: reverse a counter-clockwise chain.
    double area = 0;
    for (const Step &st : chain) {
        const ON_BrepEdge &e = brep.m_E[st.edge];
        for (int k = 0; k < 16; ++k) {
            const ON_Interval d = e.Domain();
            ON_3dPoint a = e.PointAt(d.ParameterAt(k / 16.0)), b = e.PointAt(d.ParameterAt((k + 1) / 16.0));
            if (st.rev) std::swap(a, b);
            area += a.x * b.y - b.x * a.y;
        }
    }
    if (area > 0) {
        std::reverse(chain.begin(), chain.end());
        for (Step &st : chain) st.rev = !st.rev;
    }
    brep.DeleteFace(brep.m_F[base + foot], false);
    ON_BrepLoop &inner = brep.NewLoop(ON_BrepLoop::inner, brep.m_F[host]);
    const double z = brep.m_F[host].PointAt(0, 0).z;
    for (const Step &st : chain) {
        ON_Curve *c2 = brep.m_E[st.edge].DuplicateCurve();
        c2->Transform(ON_Xform::TranslationTransformation(ON_3dVector(0, 0, -z)));
        if (st.rev) c2->Reverse();
        brep.NewTrim(brep.m_E[st.edge], st.rev, inner, brep.AddTrimCurve(c2));
    }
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
    auto boss = make_capped_cylinder(2, 2, 0.5, 1, 2);
    if (!boss || !add_feature(*plate, top, *boss, 0, false)) return nullptr;
    return plate;
}

/// The plate [0, 4]² × [0, 1] with the rectangular pocket [1, 3] × [1, 2] × [0.5, 1] cut into
/// its top.
inline std::unique_ptr<ON_Brep> make_pocket_plate() {
    auto plate = make_box(0, 4, 0, 4, 0, 1);
    auto pocket = make_box(1, 3, 1, 2, 0.5, 1);
    if (!plate || !pocket) return nullptr;
    const int top = plate->m_F.Count() - 1;
    if (!add_feature(*plate, top, *pocket, pocket->m_F.Count() - 1, true)) return nullptr;
    return plate;
}

/// The boss plate with a blind hole of radius 0.2 and depth 0.5 drilled into the boss's top.
inline std::unique_ptr<ON_Brep> make_drilled_boss_plate() {
    auto plate = make_boss_plate();
    auto hole = make_capped_cylinder(2, 2, 0.2, 1.5, 2);
    if (!plate || !hole) return nullptr;
    // The boss's top: the last face of the boss, which came last.
    const int boss_top = plate->m_F.Count() - 1;
    if (!add_feature(*plate, boss_top, *hole, hole->m_F.Count() - 1, true)) return nullptr;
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
