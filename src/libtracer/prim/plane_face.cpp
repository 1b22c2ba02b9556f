// Planar B-rep faces bounded by a chain of curves.

#include <brepkit/brep.h>
#include <brepkit/plane_surface.h>

#include "plane_face_private.h"

namespace {

// Builds the face in `brep`; false when the loop cannot be made.
bool build_face(ON_Brep &brep, const ON_Plane &plane, ON_SimpleArray<ON_Curve *> &boundary) {
    auto *surface = new ON_PlaneSurface(plane);
    for (int dir = 0; dir < 2; dir++) {
        surface->SetDomain(dir, -100.0, 100.0);
        surface->SetExtents(dir, surface->Domain(dir), false);
    }
    const int si = brep.AddSurface(surface);
    ON_BrepFace &face = brep.NewFace(si);
    const int fi = face.m_face_index;
    const bool ok = brep.NewPlanarFaceLoop(fi, ON_BrepLoop::outer, boundary, true);
    for (int i = 0; i < boundary.Count(); i++) delete boundary[i];
    boundary.Empty();
    if (!ok || brep.m_L.Count() == 0) return false;

    // The surface shrinks to the parameter box of the loop.
    const ON_BoundingBox &box = brep.m_L[brep.m_L.Count() - 1].m_pbox;
    surface->SetDomain(0, box.m_min.x, box.m_max.x);
    surface->SetDomain(1, box.m_min.y, box.m_max.y);
    for (int dir = 0; dir < 2; dir++) surface->SetExtents(dir, surface->Domain(dir), false);
    brep.SetTrimIsoFlags(brep.m_F[fi]);
    return true;
}

void join(ON_Brep **b, const ON_Brep &built) {
    if (!*b) *b = new ON_Brep();
    (*b)->Append(built);
}

}  // namespace

namespace plane_face {

void extruded_plane_face(ON_Brep **b, const ON_Plane &plane, ON_SimpleArray<ON_Curve *> &boundary,
                         const ON_Curve &path) {
    ON_Brep built;
    if (!build_face(built, plane, boundary)) return;
    if (!ON_BrepExtrudeFace(built, 0, path, true)) return;
    join(b, built);
}

void plane_face(ON_Brep **b, const ON_Plane &plane, ON_SimpleArray<ON_Curve *> &boundary) {
    ON_Brep built;
    if (!build_face(built, plane, boundary)) return;
    join(b, built);
}

}  // namespace plane_face
