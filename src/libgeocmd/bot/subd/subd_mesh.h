#pragma once
// The subdivision engine of bot subd: a triangle mesh as single-precision vertex and signed
// 32-bit index arrays, refined level by level by one of five schemes, and the per-level topology
// (half-edges, boundary flags, neighbours, rings) that every scheme rebuilds from scratch.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace subd {

/// Scheme numbers of bot subd -A; any other value runs Loop.
enum Scheme : int { kLoop = 1, kSqrt3 = 2, kSqrt3Interp = 3, kButterfly = 4, kMidpoint = 5 };

/// The mesh one level works on.
struct Mesh {
    std::vector<float> v;  ///< x, y, z per vertex
    std::vector<int> f;    ///< three vertex indices per face
    size_t nv() const { return v.size() / 3; }
    size_t nf() const { return f.size() / 3; }
};

/// Packs a directed or undirected pair of vertex indices into one key.
inline uint64_t edge_key(int a, int b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

/// The topology of one level. Every part is built on request from the mesh it was made for.
class Topology {
  public:
    explicit Topology(const Mesh &m);

    /// The half-edge map: directed edge to the last face listing it.
    const std::unordered_map<uint64_t, int> &half_edges() const { return he_; }
    bool has_half_edge(int a, int b) const { return he_.count(edge_key(a, b)) != 0; }
    /// The face the map holds for (a, b), or -1.
    int face_of(int a, int b) const;
    bool boundary(int v) const { return boundary_[static_cast<size_t>(v)] != 0; }

    /// The third corner of the face holding (a, b) when that face lists a then b; else -1.
    int opposite(int a, int b) const;
    /// Next (target of a boundary half-edge leaving v) and previous (source of one entering v)
    /// boundary neighbours, -1 when there is none; the last such half-edge in map order decides.
    void boundary_neighbours(int v, int &next, int &prev);
    /// The ring of v from w: w and each following opposite vertex. The checked form sets `failed`
    /// when a step finds no vertex and holds at most 1001 elements; the plain form holds at most
    /// 1000 and has no mark.
    void ring(int v, int w, bool checked, std::vector<int> &out, bool *failed) const;

    /// Distinct targets of the half-edges leaving each vertex, in map order (CSR form).
    void build_neighbours();
    size_t valence(int v) const { return nb_start_[v + 1] - nb_start_[v]; }
    const int *neighbours(int v) const { return nb_.data() + nb_start_[v]; }
    /// The number of half-edges leaving each vertex.
    void build_outgoing();
    int outgoing(int v) const { return out_count_[static_cast<size_t>(v)]; }
    /// The first half-edge (v, w) of each vertex in map order; w or -1.
    int first_target(int v);

  private:
    const Mesh &m_;
    std::unordered_map<uint64_t, int> he_;
    std::vector<unsigned char> boundary_;
    std::vector<size_t> nb_start_;
    std::vector<int> nb_;
    std::vector<int> out_count_;
    std::vector<int> bnext_, bprev_;  // boundary neighbours, filled on first request
    bool bdone_ = false;
    std::vector<int> first_;
    bool first_done_ = false;
};

/// Maps each undirected edge, in first-met order over the faces, to a new vertex index counted
/// from `base`.
class EdgeVertices {
  public:
    explicit EdgeVertices(size_t faces) { map_.max_load_factor(1.0f); map_.reserve(faces * 3 / 2 + 1); }
    /// The edge's index and whether it was new.
    std::pair<int, bool> add(int a, int b, int next) {
        auto [it, fresh] = map_.emplace(key(a, b), next);
        return {it->second, fresh};
    }
    int find(int a, int b) const {
        auto it = map_.find(key(a, b));
        return it == map_.end() ? -1 : it->second;
    }

  private:
    static uint64_t key(int a, int b) { return a < b ? edge_key(a, b) : edge_key(b, a); }
    std::unordered_map<uint64_t, int> map_;
};

// One level of each scheme; `level` counts from 0.
void loop_level(Mesh &m);
void butterfly_level(Mesh &m);
void midpoint_level(Mesh &m);
void sqrt3_level(Mesh &m, int level);
void sqrt3_interp_level(Mesh &m, int level);

/// True when a level may run on the mesh: a vertex and a face, counts within 32-bit signed
/// integers and every face index naming a vertex.
bool level_ok(const Mesh &m);

}  // namespace subd

/// Refines the mesh by `levels` levels of `scheme` into the output arrays; false (outputs
/// unspecified) when the input is empty, the level count is not positive, the estimated output
/// would not fit 32-bit indices, or a level finds a mesh it cannot work on.
bool subd_mesh(size_t num_vertices, const float *vertices, size_t num_faces, const int *faces,
               int scheme, int levels, std::vector<float> &out_vertices,
               std::vector<int> &out_faces);
