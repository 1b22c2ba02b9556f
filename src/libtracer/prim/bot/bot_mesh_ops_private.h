#pragma once
// BoTs to and from the meshes of the mesh-boolean layer, and the pieces of the plate-mode
// conversion.

#include <tracer/export.h>
#include <tracer/prim/bot.h>

#include <tracer/mesh_bool.h>

// A new solid, counter-clockwise BoT of the mesh's positions and triangles (arrays zero-filled
// by calloc); a mesh without triangles gives a BoT without vertices or faces.
RT_EXPORT struct rt_bot_internal *rt_bot_from_meshgl(const zarvik::mesh_bool::MeshGL &mesh);

// The same from a double-precision mesh; null for a mesh without triangles.
struct rt_bot_internal *bot_from_mesh64(const zarvik::mesh_bool::MeshGL64 &mesh);

// The closed octagonal tube of radius r from pa to pb (at most max_sections sections, each
// about pi r^2 / 8 long), triangles facing outward.
RT_EXPORT zarvik::mesh_bool::MeshGL64 bot_edge_tube(const point_t pa, const point_t pb, double r,
                                                    size_t max_sections = 100);

// The prism of the face p0 p1 p2 of half thickness h about it (its normal from the winding as
// stored), each corner pushed 1 + 2^-23 away from the six corners' centroid, triangles facing
// outward.
RT_EXPORT zarvik::mesh_bool::MeshGL64 bot_face_prism(const fastf_t *p0, const fastf_t *p1, const fastf_t *p2,
                                                     double h);
