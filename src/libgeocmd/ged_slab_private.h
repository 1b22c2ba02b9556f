#pragma once
// Helpers of the slab-building commands (3ptarb, rfarb): completing a face corner from the face
// plane and writing the finished ARB8.

#include <cmath>

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <zu/malloc.h>

/// The index (0, 1, 2) of the coordinate named by the first character of a letter argument
/// ('x', 'y', 'z'), or -1.
inline int _ged_slab_axis(const char *letter) {
    switch (letter ? letter[0] : '\0') {
        case 'x': return 0;
        case 'y': return 1;
        case 'z': return 2;
        default: return -1;
    }
}

/// True when the plane's normal lets the coordinate be solved for.
inline bool _ged_slab_solvable(const fastf_t *n, int axis) {
    return std::fabs(n[axis]) >= 1e-77;
}

/// Fills pt from the two given coordinates (the other two, in x, y, z order) and the solved one
/// on the plane n . p = d.
inline void _ged_slab_solve(const fastf_t *n, double d, int axis, double a, double b, fastf_t *pt) {
    const int first = axis == 0 ? 1 : 0;
    const int second = axis == 2 ? 1 : 2;
    pt[first] = a;
    pt[second] = b;
    pt[axis] = (d - n[first] * a - n[second] * b) / n[axis];
}

/// A new ARB8 internal object whose vertices 5 to 8 are 1 to 4 moved by t along n.
inline void _ged_slab_make(struct rt_db_internal *ip, const fastf_t face[4][3], const fastf_t *n,
                           double t) {
    RT_DB_INTERNAL_INIT(ip);
    ip->idb_major_type = 1;
    ip->idb_minor_type = ID_ARB8;
    ip->idb_functab = &OBJ[ID_ARB8];
    auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb8"));
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) {
            arb->pt[i][k] = face[i][k];
            arb->pt[i + 4][k] = face[i][k] + t * n[k];
        }
    ip->idb_ptr = arb;
}
