// Dual marching cubes over the adaptive octree. The octree's hash sets are first copied into a
// plain node array (children of a refined node are eight consecutive nodes), so that the dual walk
// never hashes a cell. The walk is the usual recursion of dual contouring: a cell hands its
// children to itself, to the faces and edges between them and to the point where all eight meet;
// a face, an edge or a point between leaves of different depths descends on the refined side only,
// so a coarse leaf stands in for several corners of the dual hexahedra around it. Each minimal
// hexahedron (eight leaves around a point) is then marched with a table built here from a per-face
// rule, which makes the surface pieces of two hexahedra match across their common face.
//
// Crossings are keyed by the two leaves of their dual edge, so a hexahedron that a coarse leaf
// collapses names some crossings twice; its loops are re-triangulated over the distinct ones. Two
// further rules keep the result a 2-manifold: no triangle edge joins two crossings of one face of a
// hexahedron unless the face's own cut does (the hexahedron across could join them too), and an
// alternating face joins the diagonal whose leaves are the coarser (see march()). The rare loop
// that cannot be triangulated under the first rule is fanned around an extra vertex at the mean of
// its crossings.
#include "spsr/dual_mc.h"

#include <zu/bomb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace zg::spsr {
namespace {

// Corner c of a cube has coordinates (c & 1, (c >> 1) & 1, (c >> 2) & 1). Edge 4 * a + m runs
// along axis a from the corner whose other two bits spell m (lower axis first) to that corner plus
// the bit of a.
constexpr int kNumEdges = 12;

// The two axes other than a, lower first.
inline int axis_lo(int a) {
    return a == 0 ? 1 : 0;
}
inline int axis_hi(int a) {
    return a == 2 ? 1 : 2;
}

// Corner with bit `a` set to va, bit `p` to vp and bit `q` to vq.
inline int corner_of(int a, int va, int p, int vp, int q, int vq) {
    return (va << a) | (vp << p) | (vq << q);
}

struct EdgeCorners {
    int from, to;
};

constexpr std::array<EdgeCorners, kNumEdges> make_edge_corners() {
    std::array<EdgeCorners, kNumEdges> e{};
    for (int a = 0; a < 3; a++) {
        const int p = a == 0 ? 1 : 0, q = a == 2 ? 1 : 2;
        for (int m = 0; m < 4; m++) {
            const int c = ((m & 1) << p) | (((m >> 1) & 1) << q);
            e[size_t(4 * a + m)] = {c, c | (1 << a)};
        }
    }
    return e;
}
constexpr std::array<EdgeCorners, kNumEdges> kEdgeCorners = make_edge_corners();

int edge_between(int c0, int c1) {
    for (int e = 0; e < kNumEdges; e++) {
        const EdgeCorners &ec = kEdgeCorners[size_t(e)];
        if ((ec.from == c0 && ec.to == c1) || (ec.from == c1 && ec.to == c0)) return e;
    }
    return -1;
}

// Corners of the six faces of the cube, face 2 * a + side lying at coordinate `side` of axis a.
constexpr std::array<std::array<int, 4>, 6> make_face_corners() {
    std::array<std::array<int, 4>, 6> f{};
    for (int a = 0; a < 3; a++)
        for (int side = 0; side < 2; side++) {
            int n = 0;
            for (int c = 0; c < 8; c++)
                if (((c >> a) & 1) == side) f[size_t(2 * a + side)][size_t(n++)] = c;
        }
    return f;
}
constexpr std::array<std::array<int, 4>, 6> kFaceCorners = make_face_corners();

// Triangles of a polygon of at most twelve vertices, as triples of its vertex numbers.
struct PolygonTriangles {
    int count = 0;
    std::array<std::array<uint8_t, 3>, kNumEdges> tri{};
};

// Triangulates the polygon 0, 1, ..., n-1 (3 <= n <= 12), keeping its direction, such that
// allowed(i, j) holds for every inner edge (i, j), i < j; false when no such triangulation exists.
template <typename Allowed>
bool triangulate_polygon(int n, const Allowed &allowed, PolygonTriangles &out) {
    out.count = 0;
    auto add = [&](int i, int k, int j) {
        out.tri[size_t(out.count++)] = {uint8_t(i), uint8_t(k), uint8_t(j)};
    };
    auto edge_ok = [&](int i, int j) {
        return j - i == 1 || (i == 0 && j == n - 1) || allowed(i, j);
    };

    // split[i][j] > 0: the polygon i, i+1, ..., j closed by (i, j) has a triangulation with
    // triangle (i, split, j).
    int8_t split[kNumEdges][kNumEdges] = {};
    for (int len = 2; len < n; len++)
        for (int i = 0; i + len < n; i++) {
            const int j = i + len;
            for (int k = i + 1; k < j && split[i][j] == 0; k++)
                if (edge_ok(i, k) && edge_ok(k, j) && (k - i == 1 || split[i][k] > 0) &&
                    (j - k == 1 || split[k][j] > 0))
                    split[i][j] = int8_t(k);
        }
    if (split[0][n - 1] == 0) return false;
    std::array<std::pair<int, int>, kNumEdges> todo;
    int top = 0;
    todo[size_t(top++)] = {0, n - 1};
    while (top > 0) {
        const auto [i, j] = todo[size_t(--top)];
        if (j - i < 2) continue;
        const int k = split[i][j];
        add(i, k, j);
        todo[size_t(top++)] = {i, k};
        todo[size_t(top++)] = {k, j};
    }
    return true;
}

constexpr int kNumCases = 1 << 14;

// Surface of one sign configuration: its loops of crossed cube edges and, for a hexahedron with
// eight distinct corners, their triangulation unless one of them needs a vertex in its middle.
struct CaseSurface {
    bool needs_centre = false;
    int num_tris = 0;
    std::array<std::array<uint8_t, 3>, kNumEdges> tri{};
    int num_loops = 0;
    std::array<uint8_t, 4> loop_len{};
    std::array<uint8_t, kNumEdges> loop_edge{};  // the loops one after the other
};

// Whether cube edges e0 and e1 lie on one face of the cube.
bool on_one_face(int e0, int e1) {
    const EdgeCorners &a = kEdgeCorners[size_t(e0)], &b = kEdgeCorners[size_t(e1)];
    const int all = (1 << a.from) | (1 << a.to) | (1 << b.from) | (1 << b.to);
    for (const auto &face : kFaceCorners) {
        int mask = 0;
        for (int c : face) mask |= 1 << c;
        if ((all & ~mask) == 0) return true;
    }
    return false;
}

// Builds the surfaces of all sign configurations: index bit c (c < 8) is set when corner c is on
// the positive side, bit 8 + f when the positive corners of face f are to be joined across it
// should the face have alternating signs.
//
// On every face, walked counter-clockwise as seen from outside the cube, each crossing where the
// walk goes from a positive to a negative corner starts a segment, which ends at a crossing where
// the walk goes from negative to positive: the one that closes the run of positive corners behind
// the start (each positive corner of an alternating face cut off on its own), or, when the face's
// positive corners are to be joined, the one that closes the run of negative corners ahead. Either
// way the segment keeps the positive side on its left, and the choice depends only on the face, so
// two hexahedra sharing it cut it the same way. Every crossing edge starts one segment and ends
// another (its two faces walk it in opposite directions), so the segments close into loops; the
// loop direction puts the positive side in front of their triangles.
std::vector<CaseSurface> build_case_table() {
    std::vector<CaseSurface> table(static_cast<size_t>(kNumCases));
    for (int index = 0; index < kNumCases; index++) {
        const int mask = index & 255, joined = index >> 8;
        std::array<int, kNumEdges> next;
        next.fill(-1);
        for (int a = 0; a < 3; a++) {
            // (p, q, a) is right-handed, so (0,0) (1,0) (1,1) (0,1) in (p, q) turns
            // counter-clockwise seen from +a.
            const int p = (a + 1) % 3, q = (a + 2) % 3;
            for (int side = 0; side < 2; side++) {
                std::array<int, 4> f = {
                    corner_of(a, side, p, 0, q, 0), corner_of(a, side, p, 1, q, 0),
                    corner_of(a, side, p, 1, q, 1), corner_of(a, side, p, 0, q, 1)};
                if (side == 0) std::swap(f[1], f[3]);
                auto pos = [&](int k) { return (mask >> f[size_t(k & 3)]) & 1; };
                const bool join_positive = (joined >> (2 * a + side)) & 1;
                for (int k = 0; k < 4; k++) {
                    if (!pos(k) || pos(k + 1)) continue;
                    const int start = edge_between(f[size_t(k)], f[size_t((k + 1) & 3)]);
                    int end;
                    if (join_positive) {
                        int j = k + 1;
                        while (!pos(j)) j++;
                        end = edge_between(f[size_t((j + 3) & 3)], f[size_t(j & 3)]);
                    } else {
                        int j = k;
                        while (pos(j + 3)) j += 3;
                        end = edge_between(f[size_t((j + 3) & 3)], f[size_t(j & 3)]);
                    }
                    next[size_t(start)] = end;
                }
            }
        }
        CaseSurface &cs = table[size_t(index)];
        std::array<bool, kNumEdges> done{};
        int used = 0;
        for (int e0 = 0; e0 < kNumEdges; e0++) {
            if (next[size_t(e0)] < 0 || done[size_t(e0)]) continue;
            const int first = used;
            for (int e = e0; !done[size_t(e)]; e = next[size_t(e)]) {
                done[size_t(e)] = true;
                cs.loop_edge[size_t(used++)] = uint8_t(e);
            }
            const uint8_t *loop = &cs.loop_edge[size_t(first)];
            cs.loop_len[size_t(cs.num_loops++)] = uint8_t(used - first);

            // No inner edge may join two crossings on one face: the hexahedron across that face
            // could join them too, and the edge would then carry four triangles. A few loops of
            // faces joined both ways have no such triangulation.
            PolygonTriangles pt;
            if (!triangulate_polygon(
                    used - first, [&](int i, int j) { return !on_one_face(loop[i], loop[j]); }, pt))
                cs.needs_centre = true;
            for (int t = 0; t < pt.count; t++) {
                auto &tri = cs.tri[size_t(cs.num_tris++)];
                for (int v = 0; v < 3; v++) tri[size_t(v)] = loop[pt.tri[size_t(t)][size_t(v)]];
            }
        }
    }
    return table;
}

const std::vector<CaseSurface> &case_table() {
    static const std::vector<CaseSurface> table = build_case_table();
    return table;
}

// Open-addressing map from a non-zero 64-bit key to a 32-bit value.
class KeyMap {
  public:
    KeyMap() : slots_(1024) {}

    // Slot of `key`, inserted with value `fresh` when missing; the reference lives until the next
    // insertion.
    uint32_t &get(uint64_t key, uint32_t fresh) {
        if (2 * (size_ + 1) > slots_.size()) grow();
        Slot &s = find(key);
        if (s.key == 0) {
            s.key = key;
            s.value = fresh;
            size_++;
        }
        return s.value;
    }

  private:
    struct Slot {
        uint64_t key = 0;
        uint32_t value = 0;
    };

    static uint64_t mix(uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ull;
        x ^= x >> 33;
        return x;
    }
    Slot &find(uint64_t key) {
        const size_t mask = slots_.size() - 1;
        for (size_t n = size_t(mix(key)) & mask;; n = (n + 1) & mask)
            if (slots_[n].key == key || slots_[n].key == 0) return slots_[n];
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot &s : old)
            if (s.key != 0) find(s.key) = s;
    }

    std::vector<Slot> slots_;
    size_t size_ = 0;
};

constexpr uint32_t kNoValue = 0xffffffffu;

class DualExtractor {
  public:
    DualExtractor(const Octree &tree, const std::function<double(const Point3 &)> &value,
                  double iso, OutputDataStream<Point3> &vertices,
                  OutputDataStream<std::vector<int>> &polygons)
        : value_(value), iso_(iso), vertices_(vertices), polygons_(polygons) {
        build_nodes(tree);
    }

    void run() { cell(0); }

  private:
    struct Node {
        uint32_t i, j, k;
        int32_t depth;
        int32_t child;  // first of eight consecutive children, or -1 for a leaf
    };

    void build_nodes(const Octree &tree);

    // The cell that stands at child position c of node n: the child when n is refined, else n.
    uint32_t sub(uint32_t n, int c) const {
        const int32_t ch = nodes_[n].child;
        return ch < 0 ? n : uint32_t(ch + c);
    }
    bool refined(uint32_t n) const { return nodes_[n].child >= 0; }

    void cell(uint32_t n);
    void face(uint32_t lo, uint32_t hi, int a);
    void edge(const std::array<uint32_t, 4> &c, int a);
    void vert(const std::array<uint32_t, 8> &c);
    void march(const std::array<uint32_t, 8> &c);

    double leaf_value(uint32_t n);
    Point3 leaf_centre(uint32_t n) const;
    Point3 crossing_point(uint64_t key) const;
    int write_vertex(const Point3 &p);
    int crossing_vertex(uint64_t key);

    std::vector<Node> nodes_;
    std::vector<double> values_;
    std::vector<uint8_t> has_value_;
    KeyMap crossings_;

    const std::function<double(const Point3 &)> &value_;
    const double iso_;
    OutputDataStream<Point3> &vertices_;
    OutputDataStream<std::vector<int>> &polygons_;
    std::vector<int> triangle_ = std::vector<int>(3);
};

void DualExtractor::build_nodes(const Octree &tree) {
    // Breadth first from the root; a cell is refined when its key is in its depth's set.
    size_t num_refined = 0;
    for (const auto &keys : tree.refined) num_refined += keys.size();
    nodes_.reserve(1 + 8 * num_refined);
    nodes_.push_back({0, 0, 0, 0, -1});
    for (size_t n = 0; n < nodes_.size(); n++) {
        const Node nd = nodes_[n];
        if (nd.depth >= std::min(tree.depth(), kMaxDepth)) continue;
        if (!tree.refined[size_t(nd.depth)].count(cell_key(nd.i, nd.j, nd.k))) continue;
        if (nodes_.size() + 8 > size_t(INT32_MAX)) zu_bomb("extract_level_set: octree too large\n");
        nodes_[n].child = int32_t(nodes_.size());
        for (uint32_t c = 0; c < 8; c++)
            nodes_.push_back({2 * nd.i + (c & 1), 2 * nd.j + ((c >> 1) & 1), 2 * nd.k + (c >> 2),
                              nd.depth + 1, -1});
    }
    values_.resize(nodes_.size());
    has_value_.assign(nodes_.size(), 0);
}

// A refined cell: its eight children, the twelve faces and six edges between them and the point at
// its centre.
void DualExtractor::cell(uint32_t n) {
    if (!refined(n)) return;
    const uint32_t ch = uint32_t(nodes_[n].child);
    for (uint32_t c = 0; c < 8; c++) cell(ch + c);
    for (int a = 0; a < 3; a++) {
        const int p = axis_lo(a), q = axis_hi(a);
        for (int m = 0; m < 4; m++) {
            const int lo = corner_of(a, 0, p, m & 1, q, m >> 1);
            face(ch + uint32_t(lo), ch + uint32_t(lo | (1 << a)), a);
        }
    }
    for (int a = 0; a < 3; a++) {
        const int p = axis_lo(a), q = axis_hi(a);
        for (int h = 0; h < 2; h++) {
            std::array<uint32_t, 4> around;
            for (int m = 0; m < 4; m++)
                around[size_t(m)] = ch + uint32_t(corner_of(a, h, p, m & 1, q, m >> 1));
            edge(around, a);
        }
    }
    std::array<uint32_t, 8> all;
    for (uint32_t c = 0; c < 8; c++) all[c] = ch + c;
    vert(all);
}

// The face between `lo` and `hi`, neighbours along axis a, when at least one of them is refined.
void DualExtractor::face(uint32_t lo, uint32_t hi, int a) {
    if (!refined(lo) && !refined(hi)) return;
    const int p = axis_lo(a), q = axis_hi(a);
    const uint32_t side[2] = {lo, hi};
    // The cell on side s of the face in quarter (u, v) of it.
    auto at = [&](int s, int u, int v) { return sub(side[s], corner_of(a, 1 - s, p, u, q, v)); };

    for (int m = 0; m < 4; m++) face(at(0, m & 1, m >> 1), at(1, m & 1, m >> 1), a);

    // Edges through the face's centre: along p (split by q) and along q (split by p). Around an
    // edge along b the cells are ordered by their sides of the two other axes, lower axis first.
    for (int h = 0; h < 2; h++) {
        std::array<uint32_t, 4> around;
        // Along p: the other axes are a and q.
        for (int m = 0; m < 4; m++) {
            const int s = a < q ? (m & 1) : (m >> 1), v = a < q ? (m >> 1) : (m & 1);
            around[size_t(m)] = at(s, h, v);
        }
        edge(around, p);
        // Along q: the other axes are a and p.
        for (int m = 0; m < 4; m++) {
            const int s = a < p ? (m & 1) : (m >> 1), u = a < p ? (m >> 1) : (m & 1);
            around[size_t(m)] = at(s, u, h);
        }
        edge(around, q);
    }

    std::array<uint32_t, 8> all;
    for (int c = 0; c < 8; c++) all[size_t(c)] = at((c >> a) & 1, (c >> p) & 1, (c >> q) & 1);
    vert(all);
}

// The edge along axis a shared by c[m], m = u + 2 v with u, v the cells' sides of the lower and
// the higher other axis, when at least one of them is refined.
void DualExtractor::edge(const std::array<uint32_t, 4> &c, int a) {
    if (!refined(c[0]) && !refined(c[1]) && !refined(c[2]) && !refined(c[3])) return;
    const int p = axis_lo(a), q = axis_hi(a);
    // The cell of c[m] in half h of the edge.
    auto at = [&](int m, int h) {
        return sub(c[size_t(m)], corner_of(a, h, p, 1 - (m & 1), q, 1 - (m >> 1)));
    };
    for (int h = 0; h < 2; h++) edge({at(0, h), at(1, h), at(2, h), at(3, h)}, a);
    std::array<uint32_t, 8> all;
    for (int k = 0; k < 8; k++)
        all[size_t(k)] = at(((k >> p) & 1) | (((k >> q) & 1) << 1), (k >> a) & 1);
    vert(all);
}

// The point shared by c[k], each on side k of it; a hexahedron once all eight are leaves.
void DualExtractor::vert(const std::array<uint32_t, 8> &c) {
    bool any = false;
    for (uint32_t n : c) any = any || refined(n);
    if (!any) {
        march(c);
        return;
    }
    std::array<uint32_t, 8> inner;
    for (int k = 0; k < 8; k++) inner[size_t(k)] = sub(c[size_t(k)], k ^ 7);
    vert(inner);
}

double DualExtractor::leaf_value(uint32_t n) {
    if (!has_value_[n]) {
        values_[n] = value_(leaf_centre(n));
        has_value_[n] = 1;
    }
    return values_[n];
}

Point3 DualExtractor::leaf_centre(uint32_t n) const {
    const Node &nd = nodes_[n];
    const double h = std::ldexp(1.0, -nd.depth);
    return {(nd.i + 0.5) * h, (nd.j + 0.5) * h, (nd.k + 0.5) * h};
}

// Where the surface crosses the segment between the centres of the two leaves of `key`.
Point3 DualExtractor::crossing_point(uint64_t key) const {
    const uint32_t n0 = uint32_t(key >> 32), n1 = uint32_t(key);
    const double v0 = values_[n0] - iso_, v1 = values_[n1] - iso_;
    double t = v0 / (v0 - v1);
    if (!(t >= 0.0 && t <= 1.0)) t = 0.5;  // non-finite values
    const Point3 p0 = leaf_centre(n0), p1 = leaf_centre(n1);
    return {p0[0] + t * (p1[0] - p0[0]), p0[1] + t * (p1[1] - p0[1]), p0[2] + t * (p1[2] - p0[2])};
}

int DualExtractor::write_vertex(const Point3 &p) {
    const size_t index = vertices_.write(p);
    if (index >= size_t(INT32_MAX)) zu_bomb("extract_level_set: too many vertices\n");
    return int(index);
}

// Index of the crossing vertex on the dual edge `key`, written on first use.
int DualExtractor::crossing_vertex(uint64_t key) {
    uint32_t &index = crossings_.get(key, kNoValue);
    if (index == kNoValue) index = uint32_t(write_vertex(crossing_point(key)));
    return int(index);
}

// Key of the dual edge between leaves n0 and n1, the same both ways.
inline uint64_t pair_key(uint32_t n0, uint32_t n1) {
    return n0 < n1 ? (uint64_t(n0) << 32) | n1 : (uint64_t(n1) << 32) | n0;
}

void DualExtractor::march(const std::array<uint32_t, 8> &c) {
    // Values equal to iso count as positive, so a crossing never sits on both ends of an edge.
    int mask = 0;
    for (int k = 0; k < 8; k++)
        if (leaf_value(c[size_t(k)]) >= iso_) mask |= 1 << k;
    if (mask == 0 || mask == 255) return;

    // Alternating faces: of the two diagonals, the one whose leaves are both the coarser is joined
    // (in a uniform region the negative one). Around a coarse leaf several thin hexahedra can share
    // the same three coarse corners, and only this keeps their faces from cutting the coarse
    // corners apart in some and together in others.
    int joined = 0;
    for (int f = 0; f < 6; f++) {
        const auto &fc = kFaceCorners[size_t(f)];  // (0,0) (1,0) (0,1) (1,1): diagonals 0-3, 1-2
        const int s0 = (mask >> fc[0]) & 1;
        if (((mask >> fc[3]) & 1) != s0 || ((mask >> fc[1]) & 1) == s0 ||
            ((mask >> fc[2]) & 1) == s0)
            continue;
        const int d03 = std::max(nodes_[c[size_t(fc[0])]].depth, nodes_[c[size_t(fc[3])]].depth);
        const int d12 = std::max(nodes_[c[size_t(fc[1])]].depth, nodes_[c[size_t(fc[2])]].depth);
        const bool positive_coarser = s0 ? d03 < d12 : d12 < d03;
        if (positive_coarser) joined |= 1 << f;
    }
    const CaseSurface &cs = case_table()[size_t(mask | joined << 8)];

    auto edge_key = [&](int e) {
        const EdgeCorners &ec = kEdgeCorners[size_t(e)];
        return pair_key(c[size_t(ec.from)], c[size_t(ec.to)]);
    };
    bool degenerate = false;
    for (int k = 0; k < 8 && !degenerate; k++)
        for (int l = k + 1; l < 8; l++) degenerate = degenerate || c[size_t(k)] == c[size_t(l)];
    if (!degenerate && !cs.needs_centre) {
        for (int t = 0; t < cs.num_tris; t++) {
            for (int v = 0; v < 3; v++)
                triangle_[size_t(v)] = crossing_vertex(edge_key(cs.tri[size_t(t)][size_t(v)]));
            polygons_.write(triangle_);
        }
        return;
    }

    // A coarse leaf that fills several corners makes the hexahedron a smaller polyhedron: cube
    // edges between two of its corners vanish, and cube edges joining the same two leaves are one
    // dual edge, hence one crossing. Each loop is triangulated over its distinct crossings, again
    // without an inner edge between two crossings on one face of the polyhedron; where that is
    // impossible the loop is fanned around a new vertex at the mean of its crossings.
    std::array<std::array<uint32_t, 4>, 6> faces;  // faces keeping three distinct leaves at least
    int num_faces = 0;
    for (const auto &fc : kFaceCorners) {
        std::array<uint32_t, 4> f;
        for (int k = 0; k < 4; k++) f[size_t(k)] = c[size_t(fc[size_t(k)])];
        std::array<uint32_t, 4> sorted = f;
        std::sort(sorted.begin(), sorted.end());
        if (std::unique(sorted.begin(), sorted.end()) - sorted.begin() >= 3)
            faces[size_t(num_faces++)] = f;
    }
    auto on_one_face = [&](uint64_t k0, uint64_t k1) {
        const uint32_t leaves[4] = {uint32_t(k0 >> 32), uint32_t(k0), uint32_t(k1 >> 32),
                                    uint32_t(k1)};
        for (int f = 0; f < num_faces; f++) {
            const auto &face = faces[size_t(f)];
            bool all = true;
            for (uint32_t n : leaves)
                all = all && std::find(face.begin(), face.end(), n) != face.end();
            if (all) return true;
        }
        return false;
    };

    int first = 0;
    for (int l = 0; l < cs.num_loops; l++) {
        std::array<uint64_t, kNumEdges> keys;
        int n = 0;
        for (int k = 0; k < cs.loop_len[size_t(l)]; k++) {
            const uint64_t key = edge_key(cs.loop_edge[size_t(first + k)]);
            if (n == 0 || keys[size_t(n - 1)] != key) keys[size_t(n++)] = key;
        }
        first += cs.loop_len[size_t(l)];
        while (n > 1 && keys[size_t(n - 1)] == keys[0]) n--;
        if (n < 3) continue;

        PolygonTriangles pt;
        auto allowed = [&](int i, int j) {
            return keys[size_t(i)] != keys[size_t(j)] &&
                   !on_one_face(keys[size_t(i)], keys[size_t(j)]);
        };
        if (triangulate_polygon(n, allowed, pt)) {
            for (int t = 0; t < pt.count; t++) {
                const auto &tri = pt.tri[size_t(t)];
                if (keys[tri[0]] == keys[tri[1]] || keys[tri[1]] == keys[tri[2]] ||
                    keys[tri[0]] == keys[tri[2]])
                    continue;
                for (int v = 0; v < 3; v++)
                    triangle_[size_t(v)] = crossing_vertex(keys[tri[size_t(v)]]);
                polygons_.write(triangle_);
            }
            continue;
        }
        Point3 mean = {0.0, 0.0, 0.0};
        for (int k = 0; k < n; k++) {
            const Point3 p = crossing_point(keys[size_t(k)]);
            for (int x = 0; x < 3; x++) mean[size_t(x)] += p[size_t(x)] / n;
        }
        const int centre = write_vertex(mean);
        for (int k = 0; k < n; k++) {
            triangle_ = {centre, crossing_vertex(keys[size_t(k)]),
                         crossing_vertex(keys[size_t((k + 1) % n)])};
            polygons_.write(triangle_);
        }
    }
}

}  // namespace

void extract_level_set(const Octree &tree, const std::function<double(const Point3 &)> &value,
                       double iso, OutputDataStream<Point3> &vertices,
                       OutputDataStream<std::vector<int>> &polygons) {
    DualExtractor extractor(tree, value, iso, vertices, polygons);
    extractor.run();
}

}  // namespace zg::spsr
