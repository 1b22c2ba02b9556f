#pragma once
// Records of the watertight tessellation: the state behind ON_Brep_CDT_Context, one face mesh per
// face with its loop polygons, the triangle and edge value types, edge pieces and point origins,
// and the operations that keep them consistent.
//
// The mesh repair, loop growth and overlap code speak of the same records under other names:
//
//   other name          here
//   ------------------  ------------------------------------------
//   cdt_mesh            FaceMesh
//   triangle            MeshTriangle (ind = index)
//   directed_edge       MeshEdge
//   cdt_polygon         LoopPolygon
//   cdt_polyedge        polyedge
//   bedge_segment       bedge_seg
//   tris_vect           triangles_vect
//   tris_tree           triangles_tree
//   pnts                points
//   pnts_2d             points_2d
//   f_id                face_id
//   p2ind               point_index
//   nmap                normal_map
//   uedges2tris         uedge_triangles
//   v2tris              vertex_triangles (the map member)
//   edge2tri            edge_triangle
//   brep_edge_pnts      brep_edge_points
//   uedge_segments      bedge_segs
//   cdt_state           state
//   p2o, o2p            poly_to_outer, outer_to_poly
//   poly_edges          edges
//   v2pe                vertex_polyedges
//   flipped_verts       blocking_points
//   gap_verts           flagged_points
//   seed_verts          target_points
//   tplane              projection_plane
//   self_isect          self_intersecting
//   add_edge (loops)    add_ordered_edge
//   mesh_normal_add     add_normal
//   tri_plane_normal    tnorm
//   tri_avg_normal      tri_surface_normal
//   update_boundary_edges  boundary_edges_update
//   singular_normals    point_normals (of the state)
//   state_point_register   add_audited_point
//   state_normal_register  add_audited_trim_point
#include <brepkit/brepkit.h>
#include <nurbsolid/cdt.h>
#include <nurbsolid/export.h>
#include <stdint.h>
#include <stdio.h>
#include <zg/rtree/rtree.h>
#include <zg/tol.h>

#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

class FaceMesh;
class LoopPolygon;
struct bedge_seg;

/// The index a triangle of a polygon triangulation carries before it joins a mesh.
constexpr int64_t kTriangleIndexUnset = std::numeric_limits<int64_t>::max();

/// One triangle: three point indices in winding order, its position in the mesh and the mesh.
/// Sets of triangles compare the sorted vertex triples, so winding, index and mesh do not count.
struct NS_EXPORT MeshTriangle {
    int64_t v[3] = {-1, -1, -1};
    int64_t index = kTriangleIndexUnset;
    FaceMesh *mesh = nullptr;

    MeshTriangle() = default;
    MeshTriangle(int64_t a, int64_t b, int64_t c, int64_t ind = kTriangleIndexUnset,
                 FaceMesh *m = nullptr)
        : v{a, b, c}, index(ind), mesh(m) {}
    bool operator<(const MeshTriangle &o) const;
    bool operator==(const MeshTriangle &o) const;
};

/// An unordered pair of point indices, the smaller first.
struct NS_EXPORT uedge {
    int64_t v[2] = {-1, -1};
    uedge() = default;
    uedge(int64_t a, int64_t b) : v{a < b ? a : b, a < b ? b : a} {}
    bool operator<(const uedge &o) const { return v[0] != o.v[0] ? v[0] < o.v[0] : v[1] < o.v[1]; }
    bool operator==(const uedge &o) const { return v[0] == o.v[0] && v[1] == o.v[1]; }
};

/// A directed edge of a triangle, in the triangle's winding order.
struct NS_EXPORT MeshEdge {
    int64_t from = -1;
    int64_t to = -1;
    MeshEdge() = default;
    MeshEdge(int64_t a, int64_t b) : from(a), to(b) {}
    bool operator<(const MeshEdge &o) const { return from != o.from ? from < o.from : to < o.to; }
    bool operator==(const MeshEdge &o) const { return from == o.from && to == o.to; }
};

/// One directed edge of a loop polygon, linked to its neighbours in the loop.
struct NS_EXPORT polyedge {
    LoopPolygon *polygon = nullptr;
    polyedge *prev = nullptr;
    polyedge *next = nullptr;
    int64_t v[2] = {-1, -1};
    int trim_index = -1;
    int loop_type = 0;
    bool has_bulge = false;
    ON_2dPoint bulge_point = ON_2dPoint(0.0, 0.0);
    ON_BoundingBox bbox;
    double trim_start = 0.0;
    double trim_end = 0.0;
    int split_status = 0;
    bedge_seg *bedge = nullptr;

    polyedge(LoopPolygon *p, int64_t a, int64_t b) : polygon(p), v{a, b} {}
};

/// One piece of a B-rep edge: a chord between two shared point records, carried in each of the
/// edge's two faces by one loop-polygon edge.
struct NS_EXPORT bedge_seg {
    int edge_index = -1;
    int edge_type = -1;
    double cp_length = 0.0;
    ON_NurbsCurve *nurbs_curve = nullptr;
    ON_Brep *brep = nullptr;
    ON_Brep_CDT_Context *state = nullptr;
    polyedge *polyedge1 = nullptr;
    polyedge *polyedge2 = nullptr;
    double t_start = std::numeric_limits<double>::max();
    double t_end = std::numeric_limits<double>::max();
    ON_3dPoint *p_start = nullptr;
    ON_3dPoint *p_end = nullptr;
    ON_3dPoint *root_start = nullptr;
    ON_3dPoint *root_end = nullptr;
    ON_3dVector tangent_start = ON_3dVector::UnsetVector;
    ON_3dVector tangent_end = ON_3dVector::UnsetVector;
};

/// Where a registered point or normal came from; -1 for an index that does not apply.
struct NS_EXPORT point_origin {
    int32_t face_index = -1;
    int32_t vertex_index = -1;
    int32_t trim_index = -1;
    int32_t edge_index = -1;
    ON_2dPoint uv = ON_2dPoint(0.0, 0.0);
    ON_3dPoint point = ON_3dPoint(0.0, 0.0, 0.0);
};

/// The 2D polygon of one face loop (or of a repair patch), built point by point and edge by
/// edge; it owns its edges.
class NS_EXPORT LoopPolygon {
  public:
    LoopPolygon() = default;
    ~LoopPolygon();
    LoopPolygon(const LoopPolygon &) = delete;
    LoopPolygon &operator=(const LoopPolygon &) = delete;

    std::set<MeshTriangle> tris;
    std::set<MeshTriangle> poly_tris;
    std::map<int64_t, int64_t> poly_to_outer;
    std::map<int64_t, int64_t> outer_to_poly;
    std::set<polyedge *> edges;
    std::vector<ON_2dPoint> points_2d;
    std::map<int64_t, std::set<polyedge *>> vertex_polyedges;
    std::set<int64_t> brep_edge_points;
    std::set<int64_t> blocking_points;
    std::set<int64_t> interior_points;
    std::set<int64_t> target_points;
    std::set<int64_t> flagged_points;
    std::set<int64_t> used_points;
    std::set<MeshTriangle> unusable_tris;
    std::set<MeshTriangle> visited_tris;
    std::set<uedge> active_uedges;
    ON_Plane projection_plane;
    // Loop growth: seeds reached and finished, the growth direction, the creator's reference
    // normal and the crossing edges the last self-intersection test found.
    std::set<int64_t> reached_gap_verts;
    std::set<int64_t> done_gap_verts;
    ON_3dVector pdir = ON_3dVector(0.0, 0.0, 0.0);
    ON_3dVector ref_normal = ON_3dVector(0.0, 0.0, 0.0);
    std::set<polyedge *> self_isect_edges;

    /// Appends the uv point for the outer index o; returns its polygon index.
    int64_t add_point(int64_t o, double u, double v);
    /// A new edge from a to b linked to the edges ending at a and starting at b; null when a is -1.
    polyedge *add_edge(int64_t a, int64_t b);
    /// Removes the first edge running from a to b.
    void remove_edge(int64_t a, int64_t b);
    /// A new edge between a and b, directed to continue the loop; null when a is -1.
    polyedge *add_ordered_edge(int64_t a, int64_t b);
    /// Removes the edge between a and b in either direction.
    void remove_ordered_edge(int64_t a, int64_t b);
    /// How many edges of t (outer indices) are edges of the loop.
    int shared_edge_count(const MeshTriangle &t);
    /// The outer index of t's corner without loop edges when t shares one edge; else -1.
    int64_t unshared_vertex(const MeshTriangle &t);

    /// True when the polygon is one simple closed loop.
    bool closed();
    /// True when a point has more than two edges or two edges cross.
    bool self_intersecting();
    /// The loop's points from the first edge round (the first repeated); the count of edges, or -1.
    long polyline(ON_2dPoint **out);
    /// Whether polygon point p lies inside the loop, exclusive-or flip.
    bool point_in_polygon(int64_t p, bool flip);
    /// Triangulates the loop with its interior points; fills poly_tris and tris.
    bool cdt();

  private:
    polyedge *insert_edge(int64_t a, int64_t b);
    void unlink_and_delete(polyedge *pe);
};

/// Triangle index tree of a face mesh.
using TriangleTree = zg::rtree::RTree<int64_t, double, 3>;
/// Boxes of loop-polygon edges in a face's parameter space.
using PolyedgeTree2d = zg::rtree::RTree<polyedge *, double, 2>;
/// 3D boxes of loop-polygon edges that carry edge pieces.
using PolyedgeTree3d = zg::rtree::RTree<polyedge *, double, 3>;

/// The mesh of one face: its points, normals, triangles with their tree and adjacency maps, its
/// loop polygons and the sets that tie it to the B-rep's edges. Points and normals belong to the
/// tessellation state, or to the mesh itself when it was read from text.
class NS_EXPORT FaceMesh {
  public:
    FaceMesh() = default;
    ~FaceMesh();
    FaceMesh(const FaceMesh &) = delete;
    FaceMesh &operator=(const FaceMesh &) = delete;

    std::vector<MeshTriangle> triangles_vect;
    TriangleTree triangles_tree;
    std::vector<ON_3dPoint *> points;
    std::vector<ON_2dPoint> points_2d;
    std::map<int64_t, int64_t> p2d3d;
    LoopPolygon outer_loop;
    std::map<int, LoopPolygon *> inner_loops;
    std::set<int64_t> interior_points;
    int32_t face_id = 0;
    bool has_singular_trims = false;
    std::map<ON_3dPoint *, int64_t> point_index;
    std::vector<ON_3dPoint *> normals;
    std::map<int64_t, int64_t> normal_map;
    std::map<uedge, std::set<int64_t>> uedge_triangles;
    std::map<int64_t, std::set<int64_t>> vertex_triangles;
    std::set<uedge> brep_edges;
    std::map<uedge, bedge_seg *> bedge_segs;
    std::set<int64_t> brep_edge_points;
    std::set<int64_t> singularities;
    bool m_bRev = false;
    const char *name = nullptr;
    ON_Brep_CDT_Context *state = nullptr;
    std::set<MeshTriangle> seed_tris;
    std::set<MeshTriangle> new_tris;
    std::map<MeshEdge, int64_t> edge_triangle;
    std::set<uedge> boundary_edges;
    bool boundary_edges_stale = false;
    std::set<uedge> problem_edges;
    bool loop_growth_done = false;
    // Directed edges of live triangles by start point, normal pointer to index, the B-rep being
    // tessellated, and the points and normals the text reader made (owned by the mesh).
    std::map<int64_t, std::set<MeshEdge>> v2edges;
    std::map<ON_3dPoint *, int64_t> n2ind;
    ON_Brep *brep = nullptr;
    std::vector<std::unique_ptr<ON_3dPoint>> read_points;

    /// Appends a uv point; returns its index.
    int64_t add_point_2d(double u, double v);
    /// Appends a 3D point pointer; returns its index.
    int64_t add_point(ON_3dPoint *p);
    /// Appends a normal pointer; returns its index.
    int64_t add_normal(ON_3dPoint *n);
    /// Adds a triangle unless it is degenerate, names a point the mesh lacks or repeats a live one.
    void tri_add(MeshTriangle t);
    /// Removes the live triangle with t's index.
    void tri_remove(const MeshTriangle &t);
    /// The triangle's unit plane normal, turned for a reversed face.
    ON_3dVector tnorm(const MeshTriangle &t) const;

    /// Writes the mesh as cdtmesh text.
    void serialize(const char *fname) const;
    /// Reads cdtmesh text into the mesh.
    void deserialize(const char *fname);

  private:
    bool tri_box(const MeshTriangle &t, double min[3], double max[3]) const;
    void index_triangle(const MeshTriangle &t);
};

/// The tessellation state of one B-rep.
struct NS_EXPORT ON_Brep_CDT_Context {
    ON_Brep_CDT_Context() = default;
    ~ON_Brep_CDT_Context();
    ON_Brep_CDT_Context(const ON_Brep_CDT_Context &) = delete;
    ON_Brep_CDT_Context &operator=(const ON_Brep_CDT_Context &) = delete;

    int status = -1;
    const ON_Brep *source_brep = nullptr;
    ON_Brep *work_brep = nullptr;
    const char *object_name = nullptr;
    zg_tess_tol tess_tol{};
    double len_max = -1.0;
    double len_min = -1.0;
    double norm_cos = -1.0;
    /// The farthest the mesh may stray from the surfaces: the absolute tolerance, or the relative
    /// one times the radius of the B-rep's box, the smaller when both are set; -1 until derived.
    double dist_max = -1.0;
    /// The cosine of the largest turn of the surface normal (or an edge's tangent) along one piece
    /// of the mesh: the normal tolerance, or the turn whose chord strays from a circle by the
    /// relative tolerance times its radius, the smaller turn when both are set; -1 until derived.
    double turn_cos = -1.0;
    std::unique_ptr<std::vector<ON_3dPoint *>> owned_points;
    std::unique_ptr<std::vector<ON_3dPoint *>> owned_normals;
    std::unique_ptr<std::map<int, ON_3dPoint *>> vertex_points;
    std::unique_ptr<std::map<int, ON_3dPoint *>> vertex_normals;
    std::unique_ptr<std::map<ON_3dPoint *, ON_3dPoint *>> point_normals;
    std::unique_ptr<std::set<ON_3dPoint *>> edge_points;
    std::map<int, std::set<bedge_seg *>> edge_segments;
    std::map<ON_3dPoint *, double> vertex_seg_min;
    std::map<int, double> loop_seg_median;
    std::set<polyedge *> singular_polyedges;
    std::unique_ptr<std::map<int, ON_3dPoint *>> mesh_index_points;
    std::unique_ptr<std::map<ON_3dPoint *, point_origin *>> point_origins;
    std::map<int, FaceMesh> face_meshes;
    std::map<int, PolyedgeTree2d> face_trees_2d;
    std::map<int, PolyedgeTree3d> face_trees_3d;
};

/// The face's mesh in the state, made empty on first use.
NS_EXPORT FaceMesh &cdt_face_mesh(ON_Brep_CDT_Context *s, int face);
/// Derives len_max, len_min, norm_cos, dist_max and turn_cos from the stored tolerances and the
/// working copy.
NS_EXPORT void cdt_tol_derive(ON_Brep_CDT_Context *s);

/// Copies of the live triangles that use point p, by ascending index.
NS_EXPORT std::vector<MeshTriangle> vertex_triangles(FaceMesh &m, int64_t p);
/// Rebuilds boundary_edges and problem_edges when they are stale.
NS_EXPORT void boundary_edges_update(FaceMesh &m);
/// The surface normal at point p (the state's normal at a singular point), turned for a reversed
/// face; the zero vector when there is none.
NS_EXPORT ON_3dVector vertex_surface_normal(FaceMesh &m, int64_t p);
/// The unit mean of the corner surface normals of t; the zero vector when there are none.
NS_EXPORT ON_3dVector tri_surface_normal(FaceMesh &m, const MeshTriangle &t);
/// The unordered edges of t.
NS_EXPORT std::set<uedge> tri_uedges(const MeshTriangle &t);
/// Records a loop polygon's edges and points as B-rep edges and points of the mesh.
NS_EXPORT void register_loop_boundary(FaceMesh &m, LoopPolygon &polygon);

/// Debug drawings and the reproducer of a failed polygon triangulation.
NS_EXPORT void tri_plot(const FaceMesh &m, const MeshTriangle &t, const char *path);
NS_EXPORT void plot_2d(const LoopPolygon &polygon, const char *path);
NS_EXPORT void plot_3d(const LoopPolygon &polygon, const char *path);
NS_EXPORT void plot_point_cross(FILE *plot, const ON_3dPoint &p, double s);
NS_EXPORT void cdt_reproducer(LoopPolygon &polygon, const char *path);
/// Opens a debug file for writing in the current directory: created or truncated, never through
/// a symbolic link, mode 0644; null when it cannot be opened.
NS_EXPORT FILE *cdt_debug_fopen(const char *path);

/// The polygon edges of every loop of the face, loop by loop, each with split_status 0.
NS_EXPORT void cdt_face_polyedges(std::vector<polyedge *> &out, ON_Brep_CDT_Context *s, int face);
/// Registers a new point, owned by the state, with its origin.
NS_EXPORT void add_audited_point(ON_Brep_CDT_Context *s, ON_3dPoint *p, int face, int vertex,
                                 int edge, double u, double v);
/// Registers a new normal n, owned by the state, with its origin and the point p it belongs to.
NS_EXPORT void add_audited_trim_point(ON_Brep_CDT_Context *s, ON_3dPoint *n, const ON_3dPoint *p,
                                      int face, int vertex, int trim, int edge, double u, double v);
/// The surface normal at a B-rep vertex as seen from one of its trims; unset when none is found.
NS_EXPORT ON_3dVector trim_vertex_normal(const ON_BrepVertex *vertex, const ON_BrepTrim *trim);

/// Loop-edge boxes of each face in parameter space and in 3D.
NS_EXPORT void rtree_2d_add_polyedge(ON_Brep_CDT_Context *s, polyedge *pe, int final_mode);
NS_EXPORT void rtree_2d_remove_polyedge(ON_Brep_CDT_Context *s, polyedge *pe);
NS_EXPORT void rtree_3d_add_polyedge(ON_Brep_CDT_Context *s, polyedge *pe);
NS_EXPORT void rtree_3d_remove_polyedge(ON_Brep_CDT_Context *s, polyedge *pe);
/// Search callback of the 2D tree: marks the query edge (the context) for splitting when the found
/// edge is not longer; false stops the search.
NS_EXPORT bool polyedge_overlap_test(polyedge *found, void *context);

/// 0 when the exported mesh of the state is a closed, consistently oriented solid; 1 with a report
/// of the offending triangles, edges and vertex origins in the log; -1 when the export fails.
NS_EXPORT int cdt_mesh_solidity_check(ON_Brep_CDT_Context *s);
