#pragma once
// Tables and small helpers shared by the ARB8 routines.

#include <math.h>
#include <tracer/prim/arb8.h>
#include <zn/defines.h>
#include <zu/magic.h>

namespace arb8 {

// Faces of each type (row type - 4) by four stored positions; a row of -1 ends the list.
extern const int kFaces[5][6][4];

// The three planes (face indices) meeting at each stored position, per type.
extern const int kVertexPlanes[5][8][3];

// Number of faces of each type.
constexpr int kFaceCount[5] = {4, 5, 5, 6, 6};

// Stored position of each of the type's own vertices P1..Pn, per type.
extern const int kTypeVertices[5][8];

// The twelve edges of the ARB8 layout, by stored position.
extern const int kEdges[12][2];

// The standard tolerance used when a caller gives none.
constexpr zn_tol kStdTol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};

// The tolerance that decides the type in measures, picking and description.
constexpr zn_tol kTypeTol = {ZN_TOL_MAGIC, 1e-4, 1e-8, 1e-5, 0.99999};

// True when every coordinate of a and b differs by less than dist.
inline bool coincide(const point_t a, const point_t b, double dist) {
    return fabs(a[0] - b[0]) < dist && fabs(a[1] - b[1]) < dist && fabs(a[2] - b[2]) < dist;
}

inline bool finite3(const point_t p) {
    return isfinite(p[0]) && isfinite(p[1]) && isfinite(p[2]);
}

// p transformed by mat as a homogeneous point (a null mat leaves it); out may be p.
void xform_pnt(point_t out, const mat_t mat, const point_t p);

// Signed volume sum |sum a.(b x c)| / 6 over hull triangles.
double hull_volume(const int *faces, int nfaces, const point_t *pts);

// One face of an ARB as validation sees it: its distinct stored positions and the one or two
// triangles that cover it.
struct FaceTris {
    int u[4];
    int k;
    int ntris;
    int tri[2][3];
};

// Fills *out for face row `face` of the points; false when the face is twisted (fewer than three
// distinct points, no plane through them, or a quadrilateral that crosses itself).
bool face_tris(FaceTris *out, const point_t pts[8], const int face[4], const zn_tol *tol);

// True when two faces that are not neighbours (fewer than two distinct points in common) have
// triangles, without a shared point, that meet.
bool faces_cross(const FaceTris &a, const FaceTris &b, const point_t pts[8]);

}  // namespace arb8
