#pragma once
// The prepared record of a revolution and helpers shared by the revolution sources.

#include <tracer/internal.h>
#include <tracer/prim/revolve.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>
#include <zn/vmath.h>

// The prepared data of a revolution. Local coordinates of a point P are
// ((P - V).xdir, (P - V).ydir, (P - V).zdir); in the sketch plane (signed radius, height).
struct revolve_specific {
    point_t V;
    vect_t zdir;     // axis, unit
    vect_t xdir;     // R, unit
    vect_t ydir;     // axis x R, unit
    vect_t end_dir;  // cos(ang) xdir + sin(ang) ydir, unit
    fastf_t ang;     // the sweep angle
    struct zu_vls name;                 // the sketch's name, for the printout
    struct rt_sketch_internal *sketch;  // the prepared copy of the sketch, owned
    int *ends;                          // open ends sorted, then -1 entries; one per vertex
    fastf_t bounds[4];                  // min x, max x, min y, max y of the sketch
};

namespace revolve {

// The revolution record of an object, its magics checked.
inline rt_revolve_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *rip = static_cast<rt_revolve_internal *>(ip->idb_ptr);
    RT_REVOLVE_CK_MAGIC(rip);
    return rip;
}

// The vertices where an odd number of segment ends meet, sorted by height ascending and, for
// equal heights, x descending, then -1 entries: a new array of vert_count ints.
int *open_ends(const rt_sketch_internal *sk);

// The frame of the sweep: X = R^, Y = (axis x R)^, A = axis^, E = cos(ang) X + sin(ang) Y.
inline void frame(const rt_revolve_internal *rip, vect_t X, vect_t Y, vect_t A, vect_t E) {
    VMOVE(X, rip->R);
    VUNITIZE(X);
    VMOVE(A, rip->axis);
    VUNITIZE(A);
    VCROSS(Y, rip->axis, rip->R);
    VUNITIZE(Y);
    VCOMB2(E, cos(rip->ang), X, sin(rip->ang), Y);
}

}  // namespace revolve
