#pragma once
// The stages of the exact boolean of two closed solids.
//
// Both operands share one vertex array, the first solid's vertices first, and every vertex's
// place in it is its rank for the symbolic perturbation: each decision about input points is an
// exact orientation test, and a test whose four points are coplanar is decided by simulation of
// simplicity (the points moved by infinitesimals ordered by rank), so that every configuration
// is decided and decided the same way wherever it is asked. Only decisions shape the result;
// coordinates of the intersection points are computed in floating point and place it.
//
// Stages: the crossings of every edge of one solid with every face of the other it meets,
// found through a box tree and computed once (mesh_intersect.cpp); the winding number of every
// vertex about the other solid (mesh_classify.cpp); each face cut along its intersection curves
// into regions of one winding number and triangulated in its own plane (mesh_arrange.cpp); the
// regions the operation keeps, welded at coincident points and freed of the slivers that
// coincident input leaves (mesh_boolean.cpp).

#include <stdint.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "mesh_bool_private.h"

namespace zarvik::mesh_bool {

// The points of both operands with their perturbation, three infinitesimals of falling order:
// first every vertex of the second operand moves by eps times its own direction in `move` (out
// of its solid for an expansion, in for a shrinking: coincident faces of the operands then
// overlap or part as the operation needs); what that leaves coplanar is decided by moving the
// second operand as a whole by eps' (1, delta, delta^2), and what is left after that by
// simulation of simplicity over the points' ranks. A ray's far point and the first operand's
// vertices do not move in the first order.
//
// Vertices of one operand at one place (where parts of it touch) are one point of the
// perturbation: they take the rank of the first of them and the sum of their moves, so that the
// perturbation parts touching parts of an operand nowhere into each other.
// An open-addressed table from keys to values, for the many look-ups of one boolean: as quick to
// fill as to search, without an allocation per entry.
template <class Key, class Value>
class FlatTable {
  public:
    // The value kept for key, or nullptr.
    const Value *find(const Key &key) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
            if (!slots_[i].used) return nullptr;
            if (slots_[i].key == key) return &slots_[i].value;
        }
    }
    // Keeps value for key unless key has one.
    void put(const Key &key, const Value &value) {
        if (2 * (used_ + 1) > slots_.size()) {
            std::vector<Slot> old;
            old.swap(slots_);
            slots_.assign(old.empty() ? 1024 : 2 * old.size(), Slot());
            used_ = 0;
            for (const Slot &s : old)
                if (s.used) put(s.key, s.value);
        }
        for (size_t i = home(key);; i = (i + 1) & (slots_.size() - 1)) {
            Slot &s = slots_[i];
            if (!s.used) {
                s = {key, value, true};
                used_++;
                return;
            }
            if (s.key == key) return;
        }
    }

  private:
    struct Slot {
        Key key{};
        Value value{};
        bool used = false;
    };
    static uint64_t mix(uint64_t h) {
        h *= 0x9e3779b97f4a7c15ull;
        return h ^ (h >> 29);
    }
    size_t home(const uint64_t &key) const { return (size_t)mix(key) & (slots_.size() - 1); }
    size_t home(const std::pair<uint64_t, uint64_t> &key) const {
        return (size_t)mix(key.first ^ mix(key.second + 0x632be59bd9b4e019ull)) & (slots_.size() - 1);
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// Signs of perturbed tests already decided, by the four points in ascending order (two 64-bit
// words of two 32-bit indices each).
using SignMemo = FlatTable<std::pair<uint64_t, uint64_t>, int8_t>;

struct Points {
    const double *pos;
    uint32_t split;                // the first point of the second operand
    const double *move = nullptr;  // x, y, z per point of the second operand
    uint32_t far = UINT32_MAX;     // the far point of a ray, if any
    bool *tied = nullptr;          // set when a test needed the perturbation
    SignMemo *memo = nullptr;  // signs of perturbed tests already decided
    const uint32_t *rank = nullptr;  // per vertex, the point it is (none: each its own)
    uint32_t canon(uint32_t i) const { return rank && i != far ? rank[i] : i; }
    bool in_b(uint32_t i) const { return i != far && i >= split; }
    const double *at(uint32_t i) const { return pos + 3 * (size_t)i; }
    const double *dir(uint32_t i) const { return move && in_b(i) ? move + 3 * (size_t)(i - split) : nullptr; }
};

// Sign of the orientation of (a, b, c, d), as zg's orient3d gives it for points in general
// position, and never 0 for four different points.
int orient3d_sos(const Points &pts, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// Whether, along the edge p -> q, its crossing with face g1 comes before its crossing with face
// g2 (both faces of the other operand, both crossed), decided exactly on the perturbed points.
bool crossing_before_exact(const Points &pts, uint32_t p, uint32_t q, const uint32_t *g1, const uint32_t *g2);

// The exact place along p -> q where it crosses face g.
double crossing_place_exact(const Points &pts, uint32_t p, uint32_t q, const uint32_t *g);

// An undirected edge of one operand and the faces on its two sides.
struct Edge {
    uint32_t v0, v1;  // v0 -> v1 is the direction of face f0
    uint32_t f0, f1;
};

// A point where an edge of one operand crosses a face of the other.
struct Crossing {
    uint32_t edge, face;
    int sign;       // +1 when v0 -> v1 enters the face's solid (front to back), else -1
    double t;       // place along v0 -> v1
    double pos[3];
};

// A directed piece of intersection curve in one face, between two crossings: the region on its
// left (seen from the face's front) has a winding number one higher than the region on its right.
struct FaceSeg {
    uint32_t from, to;  // crossing numbers
};

// The two operands together and everything the stages find.
struct Arrangement {
    std::vector<double> pos;    // x, y, z per vertex, the first solid's vertices first
    std::vector<uint32_t> tri;  // three vertices per face, the first solid's faces first
    uint32_t nv_a = 0, nt_a = 0;
    std::vector<Edge> edges;               // the first solid's edges first
    uint32_t ne_a = 0;
    std::vector<uint32_t> face_edges;      // three edge numbers per face, edge k from corner k
    std::vector<Crossing> crossings;
    std::vector<std::vector<uint32_t>> edge_crossings;  // per edge, ordered along v0 -> v1
    std::vector<std::vector<FaceSeg>> face_segs;         // per face
    std::vector<int> winding;  // per vertex, about the other solid
    std::vector<double> move;  // per vertex of the second solid, its first-order direction
    std::vector<uint32_t> rank;  // per vertex, the first vertex of its operand at its place
    bool tied = false;         // some test found its points coplanar: the operands coincide somewhere

    uint32_t num_vert() const { return (uint32_t)(pos.size() / 3); }
    uint32_t num_tri() const { return (uint32_t)(tri.size() / 3); }
    bool in_a_face(uint32_t f) const { return f < nt_a; }
    bool in_a_vert(uint32_t v) const { return v < nv_a; }
    const double *vpos(uint32_t v) const { return &pos[3 * (size_t)v]; }
};

// Edges of both operands from their faces; false when an operand is not closed and oriented.
bool build_edges(Arrangement &ar);

// The crossings and the pieces of curve in each face.
void intersect_operands(Arrangement &ar);

// The winding numbers of all vertices.
void classify_vertices(Arrangement &ar);

// Which regions of each operand's faces an operation keeps: those inside the other operand
// (winding number above 0) or those outside, and whether they turn round.
struct KeepRule {
    bool inside[2];
    bool flip[2];
};

// The triangles of face f in the regions the rule keeps, appended to out as vertex numbers
// (crossing x numbered num_vert() + x).
void triangulate_face(const Arrangement &ar, uint32_t f, const KeepRule &rule, std::vector<uint32_t> &out);

}  // namespace zarvik::mesh_bool
