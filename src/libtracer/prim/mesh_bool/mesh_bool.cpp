// Solids from meshes and spheres, vertex merging, the lazy balanced union of the operands, the
// booleans, the cut by a plane and the measures and export of a solid.

#include <tracer/mesh_bool.h>

#include <math.h>

#include <stdio.h>

#include <algorithm>
#include <stdexcept>
#include <map>
#include <numeric>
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

// The union of parts[lo, hi) as a balanced tree of exact booleans. With careful, a step whose
// result is not a valid solid is taken again with its operands the other way round: the
// perturbation then grows the other one, which decides the places where they touch or nearly
// touch the other way, and the result is welded from other rounded points.
Solid union_all(const std::vector<std::shared_ptr<const Solid>> &parts, size_t lo, size_t hi, bool careful) {
    if (hi - lo == 1) return *parts[lo];
    const size_t mid = lo + (hi - lo) / 2;
    const Solid a = union_all(parts, lo, mid, careful), b = union_all(parts, mid, hi, careful);
    Solid r = boolean_solids(a, b, OpType::Add);
    if (careful && r.status != Error::NoError && a.status == Error::NoError && b.status == Error::NoError) {
        Solid swapped = boolean_solids(b, a, OpType::Add);
        if (swapped.status == Error::NoError) return swapped;
    }
    return r;
}

}  // namespace

template <typename Precision, typename I>
bool MeshGLP<Precision, I>::Merge() {
    return merge_open_vertices((size_t)numProp, vertProperties, triVerts, (double)tolerance);
}

template struct MeshGLP<float, uint32_t>;
template struct MeshGLP<double, uint64_t>;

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
    finish_solid(*s, Check::Built);  // closed and oriented by its making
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
        if (live.size() <= 1)
            parts_.assign(1, live.empty() ? std::make_shared<Solid>() : live.front());
        else {
            auto s = std::make_shared<Solid>(union_all(live, 0, live.size(), false));
            if (s->status != Error::NoError) {
                auto again = std::make_shared<Solid>(union_all(live, 0, live.size(), true));
                if (again->status == Error::NoError) s = std::move(again);
            }
            parts_.assign(1, std::move(s));
        }
    }
    return *parts_.front();
}

Manifold Manifold::Boolean(const Manifold &other, OpType op) const {
    Manifold out;
    const Solid &a = evaluated(), &b = other.evaluated();
    auto r = std::make_shared<Solid>(boolean_solids(a, b, op));
    // A union that fails is taken again with the operands the other way round, as in a union
    // of several.
    if (op == OpType::Add && r->status != Error::NoError && a.status == Error::NoError && b.status == Error::NoError) {
        auto swapped = std::make_shared<Solid>(boolean_solids(b, a, op));
        if (swapped->status == Error::NoError) r = std::move(swapped);
    }
    out.parts_.assign(1, std::move(r));
    return out;
}

Manifold Manifold::TrimByPlane(const std::array<double, 3> &normal, double originOffset) const {
    const Solid &s = evaluated();
    const double len = sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (s.status != Error::NoError || s.empty()) return *this;
    Manifold out;
    if (!(len > 0) || !std::isfinite(len) || !std::isfinite(originOffset)) {
        out.parts_.assign(1, std::make_shared<Solid>());
        return out;
    }
    // A box on the normal's side of the plane, larger than the solid: a frame (n, u, w) with
    // the plane at n . x = d and the box reaching beyond the solid's box in every direction.
    double n[3], u[3], w[3];
    for (int c = 0; c < 3; c++) n[c] = normal[c] / len;
    const double d = originOffset / len;
    const int least = fabs(n[0]) <= fabs(n[1]) && fabs(n[0]) <= fabs(n[2]) ? 0 : fabs(n[1]) <= fabs(n[2]) ? 1 : 2;
    double e[3] = {0, 0, 0};
    e[least] = 1;
    u[0] = n[1] * e[2] - n[2] * e[1];
    u[1] = n[2] * e[0] - n[0] * e[2];
    u[2] = n[0] * e[1] - n[1] * e[0];
    const double ul = sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (int c = 0; c < 3; c++) u[c] /= ul;
    w[0] = n[1] * u[2] - n[2] * u[1];
    w[1] = n[2] * u[0] - n[0] * u[2];
    w[2] = n[0] * u[1] - n[1] * u[0];
    double reach = 0, centre[3];
    for (int c = 0; c < 3; c++) {
        centre[c] = (s.lo[c] + s.hi[c]) / 2;
        reach += (s.hi[c] - s.lo[c]) * (s.hi[c] - s.lo[c]);
    }
    reach = 2 * sqrt(reach) + fabs(d) + 1;
    double cn = 0, cu = 0, cw = 0;
    for (int c = 0; c < 3; c++) cn += centre[c] * n[c], cu += centre[c] * u[c], cw += centre[c] * w[c];
    const double hi_n = std::max(d, cn) + reach;
    if (!(hi_n > d)) {
        out.parts_.assign(1, std::make_shared<Solid>());
        return out;
    }
    MeshGL64 box;
    for (int i = 0; i < 8; i++) {
        const double a = i & 1 ? hi_n : d, b = (i & 2 ? 1 : -1) * reach + cu, g = (i & 4 ? 1 : -1) * reach + cw;
        for (int c = 0; c < 3; c++) box.vertProperties.push_back(a * n[c] + b * u[c] + g * w[c]);
    }
    // (n, u, w) is right-handed, so the corner order of an axis box holds.
    box.triVerts = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                    2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    return Boolean(Manifold(box), OpType::Intersect);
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

Error Manifold::FullCheck() const {
    const Solid &s = evaluated();
    return s.status != Error::NoError ? s.status : check_solid(s, Check::Full);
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

double Manifold::SurfaceArea() const {
    const Solid &s = evaluated();
    if (s.status != Error::NoError) return 0.0;
    double area = 0;
    for (size_t i = 0; i < s.num_tri(); i++) {
        const double *a = &s.pos[3 * (size_t)s.tri[3 * i]], *b = &s.pos[3 * (size_t)s.tri[3 * i + 1]],
                     *c = &s.pos[3 * (size_t)s.tri[3 * i + 2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const double x = u[1] * w[2] - u[2] * w[1], y = u[2] * w[0] - u[0] * w[2], z = u[0] * w[1] - u[1] * w[0];
        area += sqrt(x * x + y * y + z * z);
    }
    return area / 2;
}

MeshGL Manifold::GetMeshGL(int) const {
    return mesh_of<MeshGL, float, uint32_t>(evaluated());
}

MeshGL64 Manifold::GetMeshGL64(int) const {
    return mesh_of<MeshGL64, double, uint64_t>(evaluated());
}

bool Manifold::WriteOBJ(const std::string &filename) const {
    const Solid &s = evaluated();
    FILE *fp = fopen(filename.c_str(), "w");
    if (!fp) return false;
    for (size_t v = 0; v < s.pos.size() / 3; v++)
        fprintf(fp, "v %.17g %.17g %.17g\n", s.pos[3 * v], s.pos[3 * v + 1], s.pos[3 * v + 2]);
    for (size_t i = 0; i < s.num_tri(); i++)
        fprintf(fp, "f %u %u %u\n", s.tri[3 * i] + 1, s.tri[3 * i + 1] + 1, s.tri[3 * i + 2] + 1);
    const bool ok = !ferror(fp);
    return fclose(fp) == 0 && ok;
}

}  // namespace zarvik::mesh_bool
