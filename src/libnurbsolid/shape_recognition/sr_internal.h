#pragma once
// The phases of the B-rep to CSG conversion, shared by its sources and reached by the tests.
#include <nurbsolid/shape_recognition.h>

#include <brepkit/brepkit.h>

#include <set>
#include <vector>

/// Surface codes of the surface type array.
enum { SR_SURF_PLANE = 0, SR_SURF_CYLINDER = 2, SR_SURF_CONE = 3, SR_SURF_SPHERE = 5, SR_SURF_TORUS = 8,
       SR_SURF_GENERAL = 9 };

/// Tolerances: the shape tests' absolute tolerance and the strict one of the comparisons.
constexpr double SR_TOL = 0.05;
constexpr double SR_STRICT = 1.1920928955078125e-07;  // 2^-23
constexpr double SR_ZERO = 2.3283064365386963e-10;    // 2^-32
constexpr int SR_ID_LIMIT = 1500;

/// An owned int32 array of the sorted set: null with count 0 when the set is empty.
NS_EXPORT int32_t *sr_int_array(const std::set<int> &values, int32_t *count, const char *label);

/// Sets the record's arbn planes: each plane as its normal and d = normal · origin.
NS_EXPORT void sr_set_planes(csg_object_params *params, const ON_SimpleArray<ON_Plane> &planes);

/// The surface code of every face of the B-rep, as a new "surface type array" (null for no faces).
NS_EXPORT int32_t *sr_surface_types(const ON_Brep &brep);
/// The surface code of one surface: its copy scaled by 1000 tested as plane, sphere, cylinder,
/// cone and torus.
NS_EXPORT int32_t sr_surface_type(const ON_Surface &surface);

/// Takes the island of the lowest unassigned loop out of the set and fills its loops, key,
/// faces, fol and fil. Returns true when every face of fil is planar.
NS_EXPORT bool island_discover(subbrep_island_data *island, std::set<int> &unassigned);
/// The island's boolean sense: 1 union, -1 subtraction, 0 undecided, -2 contradictory.
NS_EXPORT int island_sense(const subbrep_island_data *island);

/// Groups the island's curved loops into shoals and fits each; false when a shoal failed.
NS_EXPORT bool island_shoals(zu_vls *msgs, subbrep_island_data *island);
/// Fits one shoal as an rcc or trc with an optional arbn; false when it cannot be fitted.
NS_EXPORT bool shoal_fit(zu_vls *msgs, int code, subbrep_shoal_data *shoal);
/// Fits a cone shoal: -1 failure, 0 done, 1 the arbn step follows.
NS_EXPORT int cone_fit(subbrep_shoal_data *shoal, ON_SimpleArray<ON_Plane> &planes, int cut_plane,
                       const std::set<int> &boundary_edges, int face_index);
/// The plane through the two straight edges, appended to planes: its index, -1 none, -2 unusable.
NS_EXPORT int linear_edge_plane(const ON_Brep &brep, const std::set<int> &linear_edges,
                                ON_SimpleArray<ON_Plane> &planes);
/// Adds to each plane's count the corners of the planes' polyhedron that it bounds.
NS_EXPORT void plane_corner_usage(const ON_SimpleArray<ON_Plane> &planes, int *counts);

/// Builds the island's planar nucleus or chooses a shoal for it; false when none can be had.
NS_EXPORT bool island_nucleus(subbrep_island_data *island);
/// Triangulates one polygon; triangles of vertex ids in *faces (zu_free), the count returned.
NS_EXPORT int polygon_triangulate(const ON_SimpleArray<ON_2dPoint> &points, const int *vertex_ids, int **faces,
                                  int loop_direction, bool *out_flag);

/// Fills the island's local_brep from its loops, unless it has one.
NS_EXPORT void island_brep_build(subbrep_island_data *island);
/// Boxes, ids and subtraction links of a finished table.
NS_EXPORT void island_links(zu_ptbl *islands);
