// Solids from meshes and spheres, vertex merging, and the lazy balanced union of the operands.

#include "mesh_bool.h"

#include <math.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

#include "mesh_bool_private.h"

namespace zarvik::mesh_bool {
namespace {

// Joins the vertices of open edges (edges of one triangle) that lie within tol of each other.
template <class Prop, class Index>
bool merge_open_vertices(size_t num_prop, const std::vector<Prop> &props, std::vector<Index> &tris,
                         double tol) {
    if (num_prop < 3) return false;
    const size_t nv = props.size() / num_prop;
    std::unordered_map<uint64_t, int> uses;  // undirected edge -> triangles
    uses.reserve(tris.size());
    auto key = [](uint64_t a, uint64_t b) { return a < b ? (a << 32) ^ b : (b << 32) ^ a; };
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        for (int k = 0; k < 3; k++) uses[key(tris[i + k], tris[i + (k + 1) % 3])]++;
    std::vector<char> open(nv, 0);
    for (size_t i = 0; i + 2 < tris.size(); i += 3)
        for (int k = 0; k < 3; k++) {
            const uint64_t a = tris[i + k], b = tris[i + (k + 1) % 3];
            if (uses[key(a, b)] == 1 && a < nv && b < nv) open[a] = open[b] = 1;
        }
    std::vector<size_t> cand;
    for (size_t v = 0; v < nv; v++)
        if (open[v]) cand.push_back(v);
    auto coord = [&](size_t v, int c) { return (double)props[v * num_prop + c]; };
    std::sort(cand.begin(), cand.end(), [&](size_t a, size_t b) {
        return coord(a, 0) < coord(b, 0) || (coord(a, 0) == coord(b, 0) && a < b);
    });
    // Union-find over the candidates, keeping the lowest index as the representative.
    std::vector<size_t> rep(nv);
    std::iota(rep.begin(), rep.end(), 0);
    auto find = [&](size_t v) {
        while (rep[v] != v) v = rep[v] = rep[rep[v]];
        return v;
    };
    const double tol_sq = tol * tol;
    for (size_t i = 0; i < cand.size(); i++) {
        const size_t a = cand[i];
        for (size_t j = i + 1; j < cand.size() && coord(cand[j], 0) - coord(a, 0) <= tol; j++) {
            const size_t b = cand[j];
            double d2 = 0;
            for (int c = 0; c < 3; c++) {
                const double d = coord(a, c) - coord(b, c);
                d2 += d * d;
            }
            const bool same = tol > 0 ? d2 <= tol_sq
                                      : coord(a, 1) == coord(b, 1) && coord(a, 2) == coord(b, 2) &&
                                            coord(a, 0) == coord(b, 0);
            if (!same) continue;
            const size_t ra = find(a), rb = find(b);
            if (ra != rb) rep[std::max(ra, rb)] = std::min(ra, rb);
        }
    }
    bool changed = false;
    for (Index &v : tris) {
        if ((uint64_t)v >= nv) continue;
        const size_t r = find((size_t)v);
        if (r != (size_t)v) {
            v = (Index)r;
            changed = true;
        }
    }
    return changed;
}

// A solid from any mesh form, its status set.
template <class Prop, class Index>
std::shared_ptr<const Solid> solid_from(uint64_t num_prop, const std::vector<Prop> &props,
                                        const std::vector<Index> &tris) {
    auto s = std::make_shared<Solid>();
    if (num_prop < 3) {
        s->status = Error::MissingPositionProperties;
        return s;
    }
    if (props.size() % num_prop != 0 || tris.size() % 3 != 0) {
        s->status = Error::PropertiesWrongLength;
        return s;
    }
    const size_t nv = props.size() / num_prop;
    if (nv > UINT32_MAX) {
        s->status = Error::VertexOutOfBounds;
        return s;
    }
    for (Index v : tris)
        if ((uint64_t)v >= nv) {
            s->status = Error::VertexOutOfBounds;
            return s;
        }
    s->pos.resize(3 * nv);
    for (size_t v = 0; v < nv; v++)
        for (int c = 0; c < 3; c++) s->pos[3 * v + c] = (double)props[v * num_prop + c];
    s->tri.assign(tris.begin(), tris.end());
    finish_solid(*s);
    return s;
}

template <class Mesh, class Prop, class Index>
Mesh mesh_of(const Solid &s) {
    Mesh m;
    m.numProp = 3;
    m.vertProperties.reserve(s.pos.size());
    for (double x : s.pos) m.vertProperties.push_back((Prop)x);
    m.triVerts.assign(s.tri.begin(), s.tri.end());
    return m;
}

}  // namespace

bool MeshGL::Merge() {
    return merge_open_vertices(numProp, vertProperties, triVerts, tolerance);
}

bool MeshGL64::Merge() {
    return merge_open_vertices((size_t)numProp, vertProperties, triVerts, tolerance);
}

Manifold::Manifold() = default;
Manifold::~Manifold() = default;
Manifold::Manifold(const Manifold &) = default;
Manifold &Manifold::operator=(const Manifold &) = default;

Manifold::Manifold(const MeshGL &mesh) {
    parts_.push_back(solid_from(mesh.numProp, mesh.vertProperties, mesh.triVerts));
}

Manifold::Manifold(const MeshGL64 &mesh) {
    parts_.push_back(solid_from(mesh.numProp, mesh.vertProperties, mesh.triVerts));
}

Manifold Manifold::Sphere(double radius, int circular_segments) {
    Manifold out;
    if (!(radius > 0) || !std::isfinite(radius)) return out;
    const int n = std::max(1, (circular_segments + 3) / 4);  // cuts per octahedron edge
    auto s = std::make_shared<Solid>();
    // Lattice points (i, j, k) with |i| + |j| + |k| = n, each made once.
    std::map<std::array<int, 3>, uint32_t> index;
    auto vertex = [&](int i, int j, int k) {
        const std::array<int, 3> key = {i, j, k};
        auto it = index.find(key);
        if (it != index.end()) return it->second;
        const double len = sqrt((double)i * i + (double)j * j + (double)k * k);
        for (int c = 0; c < 3; c++) s->pos.push_back(radius * key[c] / len);
        const uint32_t v = (uint32_t)(s->pos.size() / 3 - 1);
        index.emplace(key, v);
        return v;
    };
    for (int oct = 0; oct < 8; oct++) {
        const int sx = oct & 1 ? -1 : 1, sy = oct & 2 ? -1 : 1, sz = oct & 4 ? -1 : 1;
        // The octant's face wound outward: counter-clockwise seen from outside when the
        // octant's sign product is positive, else mirrored.
        const bool flip = sx * sy * sz < 0;
        auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
            s->tri.insert(s->tri.end(), {a, flip ? c : b, flip ? b : c});
        };
        for (int i = 0; i < n; i++) {
            for (int j = 0; i + j < n; j++) {
                const int k = n - i - j;
                const uint32_t a = vertex(sx * i, sy * j, sz * k);
                const uint32_t b = vertex(sx * (i + 1), sy * j, sz * (k - 1));
                const uint32_t c = vertex(sx * i, sy * (j + 1), sz * (k - 1));
                add(a, b, c);
                if (i + j + 1 < n) {
                    const uint32_t d = vertex(sx * (i + 1), sy * (j + 1), sz * (k - 2));
                    add(b, d, c);
                }
            }
        }
    }
    finish_solid(*s);
    out.parts_.push_back(std::move(s));
    return out;
}

const Solid &Manifold::evaluated() const {
    if (parts_.empty()) parts_.push_back(std::make_shared<Solid>());
    if (parts_.size() > 1) {
        // An operand in error makes the union that error; empty operands add nothing.
        std::vector<std::shared_ptr<const Solid>> live;
        for (const auto &p : parts_) {
            if (p->status != Error::NoError) {
                parts_.assign(1, p);
                return *p;
            }
            if (!p->empty()) live.push_back(p);
        }
        if (live.size() <= 1) {
            parts_.assign(1, live.empty() ? std::make_shared<Solid>() : live.front());
        } else {
            auto s = std::make_shared<Solid>(nmg_union_all(live));
            finish_solid(*s);
            parts_.assign(1, std::move(s));
        }
    }
    return *parts_.front();
}

Manifold Manifold::Translate(const std::array<double, 3> &v) const {
    const Solid &s = evaluated();
    auto moved = std::make_shared<Solid>(s);
    for (size_t i = 0; i < moved->pos.size(); i++) moved->pos[i] += v[i % 3];
    moved->compute_box();
    Manifold out;
    out.parts_.push_back(std::move(moved));
    return out;
}

Manifold &Manifold::operator+=(const Manifold &other) {
    if (parts_.empty()) parts_.push_back(std::make_shared<Solid>());
    if (other.parts_.empty()) return *this;
    const auto theirs = other.parts_;  // other may be *this
    parts_.insert(parts_.end(), theirs.begin(), theirs.end());
    return *this;
}

Error Manifold::Status() const {
    return evaluated().status;
}

double Manifold::Volume() const {
    const Solid &s = evaluated();
    if (s.status != Error::NoError || s.empty()) return 0.0;
    // About the box centre, to keep the products small.
    double c[3];
    for (int k = 0; k < 3; k++) c[k] = (s.lo[k] + s.hi[k]) / 2;
    double vol = 0;
    for (size_t i = 0; i < s.num_tri(); i++) {
        double p[3][3];
        for (int k = 0; k < 3; k++)
            for (int d = 0; d < 3; d++) p[k][d] = s.pos[3 * (size_t)s.tri[3 * i + k] + d] - c[d];
        vol += p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
               p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
               p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
    }
    return vol / 6.0;
}

MeshGL Manifold::GetMeshGL() const {
    return mesh_of<MeshGL, float, uint32_t>(evaluated());
}

MeshGL64 Manifold::GetMeshGL64() const {
    return mesh_of<MeshGL64, double, uint64_t>(evaluated());
}

}  // namespace zarvik::mesh_bool
