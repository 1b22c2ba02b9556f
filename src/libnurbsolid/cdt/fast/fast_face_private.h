#pragma once
// The per-face steps shared by the fast tessellation and its plot.
#include <nurbsolid/brep_cdt_fast.h>

#include <functional>
#include <vector>

/// One face's working data: its (u, v) points (boundary samples first), loop index lists and
/// the triangulator over them.
struct FastFaceWork {
    const ON_Surface *surf = nullptr;
    std::vector<FastCdtPoint> points;
    std::vector<std::vector<int32_t>> loop_indices;
    FastCdt cdt;
};

/// Receives each boundary sample's point index and 3D point as it is listed.
typedef std::function<void(int32_t, const ON_3dPoint &)> FastBoundarySink;

/// Samples the face's loops and interior and triangulates them; false when the face is too small,
/// has no usable loop (reported) or cannot be triangulated.
bool fast_face_prepare(FastFaceWork &w, const ON_BrepFace &face, const zg_tess_tol *ttol, const zn_tol *tol,
                       FastCdtCaches &caches, const FastBoundarySink &boundary);

/// Sets every face's domains to [0, width] x [0, height] of its surface size.
void fast_reparameterize_faces(ON_Brep &brep);
