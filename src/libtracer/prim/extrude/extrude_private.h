#pragma once
// The prepared record of an extrusion and helpers shared by the extrusion sources.

#include <tracer/internal.h>
#include <tracer/prim/extrude.h>
#include <tracer/raytrace.h>
#include <zn/defines.h>

// The prepared data of an extrusion. Its frame turns the unit height onto +z and V onto the
// origin, so that the projection along H drops z.
struct extrude_specific {
    mat_t rotation;          // model space to the extrusion frame
    mat_t inverse_rotation;  // its inverse
    vect_t unit_height;      // H made unit
    vect_t u_rotated;        // u_vec in the frame
    vect_t v_rotated;        // v_vec in the frame
    fastf_t u_length;        // |u_vec|: sketch radii to model lengths
    vect_t axis_a;           // first ellipse direction of a projected circle
    vect_t axis_b;           // second ellipse direction
    plane_t bottom_plane;    // unit(u_vec x v_vec), through V
    plane_t top_plane;       // the same normal, through V + H
    plane_t rotated_plane;   // the sketch plane in the frame
    point_t *verts;          // placed sketch vertices, then one centre per arc; owned
    struct rt_curve curve;   // copy of the sketch's curve, radii in model lengths; owned
};

namespace extrude {

// The extrusion record of an object, its magics checked.
inline rt_extrude_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<rt_extrude_internal *>(ip->idb_ptr);
    RT_EXTRUDE_CK_MAGIC(eip);
    return eip;
}

// The model point of the sketch vertex (x, y) at the bottom.
inline void place(point_t out, const rt_extrude_internal *eip, const fastf_t *xy) {
    VJOIN2(out, eip->V, xy[0], eip->u_vec, xy[1], eip->v_vec);
}

// Logs the missing-sketch message of `func` and returns true when the record has no sketch.
bool no_sketch(const rt_extrude_internal *eip, const char *func);

}  // namespace extrude
