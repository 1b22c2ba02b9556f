#pragma once
// The subdivision engine of bot subd: a triangle mesh as single-precision vertex and signed
// 32-bit index arrays, refined level by level by one of five schemes, and the per-level topology
// (half-edges, boundary flags, neighbours, rings) that every scheme rebuilds from scratch.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <unordered_set>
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

/// The identity hash of a packed pair.
struct KeyHash {
    size_t operator()(uint64_t k) const noexcept { return static_cast<size_t>(k); }
};

/// A hash map keyed by packed pairs whose entries and buckets come from one arena. The entries
/// are plain numbers, so the map is never taken apart entry by entry: releasing the arena frees
/// it whole.
template <class V, class Map = std::pmr::unordered_map<uint64_t, V, KeyHash>>
class PairMap {
  public:
    explicit PairMap(size_t expected) : arena_(expected * 40 + 1024) {
        map_ = new (&storage_) Map(&arena_);
        map_->max_load_factor(1.0f);
        map_->reserve(expected);
    }
    PairMap(const PairMap &) = delete;
    PairMap &operator=(const PairMap &) = delete;
    Map &map() { return *map_; }
    const Map &map() const { return *map_; }

  private:
    std::pmr::monotonic_buffer_resource arena_;
    alignas(Map) unsigned char storage_[sizeof(Map)];
    Map *map_;
};

/// The topology of one level. Every part is built on request from the mesh it was made for.
class Topology {
  public:
    explicit Topology(const Mesh &m);

    /// The half-edge map: directed edge to the last face listing it.
    const std::pmr::unordered_map<uint64_t, int, KeyHash> &half_edges() const { return he_; }
    bool has_half_edge(int a, int b) const { return he_.count(edge_key(a, b)) != 0; }
    /// The face the map holds for (a, b), or -1.
    int face_of(int a, int b) const;
    bool boundary(int v) const { return boundary_[static_cast<size_t>(v)] != 0; }

    /// The third corner of the face holding (a, b) when that face lists a then b; else -1.
    int opposite(int a, int b) const;
    /// opposite(a, b) and opposite(b, a) for the edge (a, b) that face j lists k-th. When no
    /// directed edge is listed twice, the map holds face j for (a, b) and the face found for
    /// (b, a) while flagging the boundary, and both answers come without a lookup.
    void opposites(size_t j, int k, int &c, int &d) const;
    /// The four wings of the edge that face j lists k-th, (a, b) with c and d its opposite
    /// vertices: opposite(c, b), opposite(b, d), opposite(d, a), opposite(a, c).
    void wings(size_t j, int k, int c, int d, int w[4]) const;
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
    PairMap<int> he_store_;
    std::pmr::unordered_map<uint64_t, int, KeyHash> &he_;
    std::vector<unsigned char> boundary_;
    std::vector<int> twin_;  // per face side: the face the map holds for the reverse, or -1
    // opposite(b, a) for side k of face j, (a, b), when no directed edge is listed twice.
    int across(size_t j, int k) const;
    bool unique_ = false;    // no directed edge listed by two faces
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
    explicit EdgeVertices(size_t faces) : store_(faces * 3 / 2 + 1) {}
    /// The edge's index and whether it was new.
    std::pair<int, bool> add(int a, int b, int next) {
        auto [it, fresh] = store_.map().try_emplace(key(a, b), next);
        return {it->second, fresh};
    }
    int find(int a, int b) const {
        auto it = store_.map().find(key(a, b));
        return it == store_.map().end() ? -1 : it->second;
    }

  private:
    static uint64_t key(int a, int b) { return a < b ? edge_key(a, b) : edge_key(b, a); }
    PairMap<int> store_;
};

// One level of each scheme; `level` counts from 0.
void loop_level(Mesh &m);
void butterfly_level(Mesh &m);
/// False, with the mesh unchanged, when the fans would give more than four faces per old face:
/// that takes rings that never close (a non-manifold mesh) and would outgrow the size estimate.
bool midpoint_level(Mesh &m);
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
