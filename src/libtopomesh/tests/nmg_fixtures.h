#pragma once
// Shared NMG test models built only through the library's make, join and geometry calls: a box
// (the unit cube by default) with planes and lines, a figure-eight face loop, two faces hinged on
// one edge, and a bicubic NURBS patch whose edges are piecewise-linear trim curves.

#include <topomesh/nmg.h>
#include <zn/defines.h>

#include <initializer_list>
#include <vector>

namespace nmgfix {

// The standard tolerance (dist 0.0005, dist_sq 2.5e-7).
zn_tol std_tol();

// A model with one region and one shell; killed with everything in it on destruction.
struct ModelHolder {
    struct model *m = nullptr;
    struct nmgregion *r = nullptr;
    struct shell *s = nullptr;
    ModelHolder();
    ~ModelHolder();
    ModelHolder(const ModelHolder &) = delete;
    ModelHolder &operator=(const ModelHolder &) = delete;
};

// Makes the wire loop through verts[idx[0]], verts[idx[1]], ... in shell s (new vertices where
// verts holds NULL; verts is filled in) and returns loopuse 1, whose edgeuses run in that order.
struct loopuse *wire_loop(struct shell *s, std::vector<struct vertex *> &verts, std::initializer_list<int> idx);

// A face over wire_loop(s, verts, idx); the returned faceuse holds the loop in the given order.
struct faceuse *face_over(struct shell *s, std::vector<struct vertex *> &verts, std::initializer_list<int> idx);

// The edgeuse of the faceuse's first loop that starts at v, or NULL.
struct edgeuse *eu_from(struct faceuse *fu, const struct vertex *v);

// Joins every pair of face edgeuses in s that run between the same two vertices onto one edge.
void join_shared_edges(struct shell *s);

// Gives every edge of the shell's faces (and wire edges) a line, where it has no geometry yet.
void lines_for_all_edges(struct shell *s);

// A closed box from min to max: 8 vertices with points, 6 four-sided faces with outward planes
// (faceuse fu[i] OT_SAME, its loop counter-clockwise seen from outside), 12 shared edges with
// lines, region and shell boxes computed. Face order: -z, +z, -y, +y, -x, +x.
struct Box : ModelHolder {
    std::vector<struct vertex *> v;  // 0..3 at min z (x,y: 00, 10, 11, 01), 4..7 the same at max z
    struct faceuse *fu[6] = {};
    explicit Box(const point_t mn = nullptr, const point_t mx = nullptr);
};

// One face in the plane z = 0 whose single loop runs A B C A D E: two triangles touching at A
// (v[0]). A (0,0,0), B (1,0,0), C (1,1,0), D (-1,0,0), E (-1,-1,0); plane (0,0,1,0), lines.
struct FigureEight : ModelHolder {
    std::vector<struct vertex *> v;  // A, B, C, D, E
    struct faceuse *fu = nullptr;
    struct loopuse *lu = nullptr;
    FigureEight();
};

// Two triangles sharing edge A-B: A (0,0,0), B (1,0,0), C (0.5,1,0) in plane z = 0, and D
// (0.5,0,1) in plane y = 0; faces fu[0] = A B C and fu[1] = B A D, both OT_SAME, with lines.
struct TwoFacesOneEdge : ModelHolder {
    std::vector<struct vertex *> v;  // A, B, C, D
    struct faceuse *fu[2] = {};
    struct edgeuse *shared = nullptr;  // fu[0]'s use of edge A-B
    TwoFacesOneEdge();
};

// A bicubic patch over the unit square (orders 4 x 4, knots 0 0 0 0 1 1 1 1 both ways, 4 x 4
// control points (x, y, z) with x = j/3, y = i/3 and z = 0 except z = 1 at the four inner
// points). Its one loop runs through the corners at parameters (0,0), (1,0), (1,1), (0,1) with
// those corners' points; every vertexuse carries its parameters and every edge an order-0 curve.
struct BicubicPatch : ModelHolder {
    std::vector<struct vertex *> v;  // corners in loop order
    struct faceuse *fu = nullptr;
    BicubicPatch();
};

// ---- Faces with several loops ----

// Moves every loop of src's face into dst's face (src's uses to dst, their mates to dst's mate),
// gives the moved loopuses and their mates `orientation`, then kills src's face.
void move_loops(struct faceuse *dst, struct faceuse *src, int orientation);

// A 4 x 4 square face in z = 0 with a square hole over [1,3] x [1,3]: v[0..3] (0,0), (4,0),
// (4,4), (0,4) in the outer loop (counter-clockwise in fu), v[4..7] (1,1), (3,1), (3,3), (1,3)
// in the OT_OPPOSITE hole loop (clockwise in fu: 4 7 6 5). fu is OT_SAME with plane (0,0,1,0);
// every edge has a line and every box is computed.
struct SquareWithHole : ModelHolder {
    std::vector<struct vertex *> v;
    struct faceuse *fu = nullptr;
    struct loopuse *outer = nullptr;  // in fu
    struct loopuse *hole = nullptr;   // in fu
    SquareWithHole();
};

// Moves the faceuse met second of every `every`-th face of s (the first such face included) to
// the front of the shell's faceuse ring, so that walks meet those faces from that side first.
void other_side_first(struct shell *s, int every);

}  // namespace nmgfix

// ---- Faces built from vertex lists ----
#include <array>
#include <utility>

namespace nmgfix {

// Built the way tessellators build faces: one loop per index list through shared vertex slots
// (nmg_cmface, which shares edges as faces are made, or nmg_cface followed by nmg_gluefaces),
// holes added with nmg_add_loop_to_face, then points for every vertex, a plane for every face
// from nmg_fu_planeeqn and lines for every edge.

using Pt = std::array<fastf_t, 3>;
using Poly = std::vector<int>;

// How the faces of a FaceSet are made.
enum class Build {
    cmface,     // nmg_cmface per face: edges between the same vertices are shared as made
    cface_glue  // nmg_cface per face, then nmg_gluefaces over all of them
};

// Faces over v[i] at pts[i]: fu[k] is the OT_SAME faceuse of face k; holes[j] = {k, loop} adds
// an OT_OPPOSITE loop to face k. planes_ok counts the faces whose nmg_fu_planeeqn returned 0.
struct FaceSet : ModelHolder {
    std::vector<struct vertex *> v;
    std::vector<struct faceuse *> fu;
    int planes_ok = 0;
    FaceSet(const std::vector<Pt> &pts, const std::vector<Poly> &faces, Build how = Build::cmface,
            const std::vector<std::pair<int, Poly>> &holes = {});
};

// A closed box from mn to max (unit cube by default) with outward, counter-clockwise faces in the
// order -z, +z, -y, +y, -x, +x; v[0..3] at min z (x,y: 00, 10, 11, 01), v[4..7] at max z.
struct ListBox : FaceSet {
    explicit ListBox(Build how = Build::cmface, Pt mn = {0, 0, 0}, Pt mx = {1, 1, 1});
};

// A 4 x 4 square in z = 0 (v[0..3] counter-clockwise) with a square hole over [1,3] x [1,3]
// (v[4..7], the hole loop running 4 7 6 5).
struct ListSquareWithHole : FaceSet {
    ListSquareWithHole();
};

// One face in z = 0 whose loop runs A B C A D E (v[0..4] as in FigureEight).
struct ListFigureEight : FaceSet {
    ListFigureEight();
};

// One face in z = 0 whose single loop is a 4 x 4 square (v[0..3]) joined by a crack edge from
// v[0] to a clockwise inner square (v[4..7] over [1,3] x [1,3]): 0 1 2 3 0 4 7 6 5 4.
struct ListKeyhole : FaceSet {
    ListKeyhole();
};

// The unit icosahedron, each triangle split into four `subdivisions` times with the new points
// pushed out onto the sphere: a closed shell of 20 * 4^subdivisions outward triangles.
struct Icosphere : FaceSet {
    explicit Icosphere(int subdivisions = 0, Build how = Build::cmface);
};

// The point lists and triangles of the icosphere above, without building anything.
void icosphere_lists(int subdivisions, std::vector<Pt> &pts, std::vector<Poly> &tris);

// Moves the faceuse met second of every `every`-th face of s (the first such face included) to
// the front of the shell's faceuse ring, so that walks meet those faces from that side first.
void other_side_first(struct shell *s, int every);

}  // namespace nmgfix

// ---- Boxes as extra regions of one model (tag h) ----
namespace nmgfix {

// A closed box from mn to mx made as Box makes it, in a new region of model m; v (8 vertices)
// and fu (6 OT_SAME faceuses) receive them in Box's order when given. The region's and shell's
// boxes are computed. Returns the shell.
struct shell *add_box_region(struct model *m, const point_t mn, const point_t mx,
                             std::vector<struct vertex *> *v = nullptr,
                             struct faceuse **fu = nullptr);

// Moves the faceuse met second of every `every`-th face of s (the first such face included) to
// the front of the shell's faceuse ring, so that walks meet those faces from that side first.
void other_side_first(struct shell *s, int every);

}  // namespace nmgfix
