// Planar faces of B-rep conversions.

#include <brepkit/plane_surface.h>

#include "brep_private.h"

namespace prim {

// Builds a planar face in a fixed order: an oversized plane surface goes in first, the curve
// becomes the face's outer loop, and the surface is then cut back to that loop.
int brep_planar_cap(ON_Brep *brep, const ON_Plane &plane, ON_Curve *curve) {
    auto *surface = new ON_PlaneSurface(plane);
    for (int dir = 0; dir < 2; dir++) {
        surface->SetDomain(dir, -100.0, 100.0);
        surface->SetExtents(dir, ON_Interval(-100.0, 100.0));
    }
    const int si = brep->AddSurface(surface);
    ON_BrepFace &face = brep->NewFace(si);
    if (face.m_face_index < 0) return -1;
    ON_SimpleArray<ON_Curve *> boundary;
    boundary.Append(curve);
    if (!brep->NewPlanarFaceLoop(face.m_face_index, ON_BrepLoop::outer, boundary, true))
        return face.m_face_index;

    // The surface shrinks to the loop's box in its own parameters.
    const ON_BrepLoop *loop = brep->Loop(brep->m_L.Count() - 1);
    // Domain and extents were set to equal ranges above, so one parameter unit is one plane unit
    // and the same box serves for both.
    const ON_BoundingBox box = loop->m_pbox;
    const ON_Interval ranges[2] = {ON_Interval(box.m_min.x, box.m_max.x),
                                   ON_Interval(box.m_min.y, box.m_max.y)};
    for (int dir = 0; dir < 2; dir++) {
        surface->SetDomain(dir, ranges[dir].Min(), ranges[dir].Max());
        surface->SetExtents(dir, ranges[dir]);
    }
    // Iso flags depend on where trims meet the domain's edges, so they are set after the shrink.
    brep->SetTrimIsoFlags(*brep->Face(face.m_face_index));
    return face.m_face_index;
}

}  // namespace prim
