// The √3 schemes of the subdivision engine: one new vertex per face, every interior edge flipped
// to join the new vertices of its two faces. The plain scheme smooths the old vertices and puts
// the new one at the centroid; the interpolating scheme keeps the old vertices and uses a wider
// stencil.

#include <cmath>
#include <memory_resource>
#include <unordered_set>

#include "subd_mesh.h"
#include "subd_vec.h"

namespace subd {

namespace {

Vec3 centroid(const Mesh &m, const int *c) {
    return (at(m.v, c[0]) + at(m.v, c[1]) + at(m.v, c[2])) / 3.0f;
}

// The faces of a √3 level: the face vertex of face j is nv + j.
void sqrt3_faces(const Mesh &m, const Topology &topo, std::vector<int> &out) {
    // Walks the sides of the faces and emits triangles once per undirected edge: two where topo
    // finds a face on the other side, one where it finds none. m must still hold the old level,
    // since nv and the corner lists are read from it.
    const size_t nv = m.nv(), nf = m.nf();
    PairMap<char, std::pmr::unordered_set<uint64_t, KeyHash>> store(3 * nf / 2 + 1);
    auto &handled = store.map();
    out.clear();
    // A face side accounts for at most one triangle, so 9 indices per face are enough: a closed
    // tetrahedron has 6 edges, giving 12 triangles and 36 = 9 * 4 indices.
    out.reserve(3 * 3 * nf);
    for (size_t j = 0; j < nf; ++j) {
        const int *c = m.f.data() + 3 * j;
        const int fj = static_cast<int>(nv + j);
        for (int k = 0; k < 3; ++k) {
            const int a = c[k], b = c[(k + 1) % 3];
            // The smaller index leads in the key, so side 2, 5 of one face and side 5, 2 of its
            // neighbour give the same entry and the second visit is skipped.
            if (!handled.insert(a < b ? edge_key(a, b) : edge_key(b, a)).second) continue;
            const int other = topo.face_of(b, a);
            if (other >= 0) {
                const int fk = static_cast<int>(nv) + other;
                out.insert(out.end(), {a, fj, fk, b, fk, fj});
            } else {
                out.insert(out.end(), {a, b, fj});
            }
        }
    }
}

// Ring weights of an irregular corner of valence n and the weight of the corner itself.
void interp_weights(size_t n, std::vector<float> &w, float &self) {
    // The two fixed cases keep a total weight of 1: 24/27 + 3/27 for n = 3 and 7/9 + 2/9 for n =
    // 4.
    if (n == 3) {
        w = {4.0f / 27, -5.0f / 27, 4.0f / 27};
        self = 8.0f / 9;
        return;
    }
    if (n == 4) {
        w = {2.0f / 9, -1.0f / 9, -1.0f / 9, 2.0f / 9};
        self = 7.0f / 9;
        return;
    }
    const double dn = static_cast<double>(n);
    // From n = 5 on the cosine terms cancel over the ring, so its weights add up to a * a, the
    // share that self gives up. For n = 5, a is about 0.539, self 0.709 and the ring total 0.291.
    const double a = 2.0 * std::cos(M_PI / dn) / 3.0;
    self = static_cast<float>(1.0 - a * a);
    w.resize(n);
    for (size_t j = 0; j < n; ++j) {
        const double t = (2.0 * static_cast<double>(j) + 1.0) * M_PI / dn;
        w[j] = static_cast<float>((a * a + 2.0 * a * std::cos(t) + 2.0 * a * a * std::cos(2.0 * t)) / dn);
    }
}

}  // namespace

// Positions are read from m.v and written to nvx, so smoothing a vertex does not see neighbours
// that have already moved, and the centroids use the old corners.
void sqrt3_level(Mesh &m, int level) {
    const size_t nv = m.nv(), nf = m.nf();
    const bool odd = level % 2 == 1;
    Topology topo(m);
    topo.build_neighbours();
    std::vector<float> nvx(3 * (nv + nf));
    for (size_t i = 0; i < nv; ++i) {
        const int v = static_cast<int>(i);
        const Vec3 p = at(m.v, v);
        // The old point stands for boundary vertices on even levels and for vertices that no face
        // uses, whose valence of 0 would otherwise be a divisor.
        Vec3 q = p;
        if (topo.boundary(v)) {
            // subd_mesh counts levels from 0, so the first level leaves the boundary in place and
            // the second smooths it.
            if (odd) {
                int next, prev;
                topo.boundary_neighbours(v, next, prev);
                if (next >= 0 && prev >= 0)
                    q = (19.0f * p + 4.0f * at(m.v, next) + 4.0f * at(m.v, prev)) / 27.0f;
            }
        } else if (const size_t n = topo.valence(v); n >= 1) {
            // At valence 6, a is (4 - 1) / 9 = 1/3: the vertex keeps 2/3 and each neighbour adds
            // 1/18.
            const double a = (4.0 - 2.0 * std::cos(2.0 * M_PI / static_cast<double>(n))) / 9.0;
            Vec3 sum{};
            const int *nb = topo.neighbours(v);
            for (size_t k = 0; k < n; ++k) sum += at(m.v, nb[k]);
            q = static_cast<float>(1.0 - a) * p + static_cast<float>(a / static_cast<double>(n)) * sum;
        }
        put(nvx, v, q);
    }
    for (size_t j = 0; j < nf; ++j)
        put(nvx, static_cast<int>(nv + j), centroid(m, m.f.data() + 3 * j));
    std::vector<int> nfx;
    sqrt3_faces(m, topo, nfx);
    // m is replaced last because topo refers to it and sqrt3_faces still needs the old corners and
    // vertex count.
    m.v = std::move(nvx);
    m.f = std::move(nfx);
}

void sqrt3_interp_level(Mesh &m, int level) {
    const size_t nv = m.nv(), nf = m.nf();
    const bool odd = level % 2 == 1;
    Topology topo(m);
    topo.build_outgoing();
    std::vector<float> nvx(3 * (nv + nf));
    std::copy(m.v.begin(), m.v.end(), nvx.begin());
    // Depends on the counts from build_outgoing. Boundary vertices pass at whatever valence, so
    // the ring stencil below is used only around interior vertices.
    auto regular = [&](int v) { return topo.outgoing(v) == 6 || topo.boundary(v); };
    std::vector<int> ring;
    std::vector<float> w;
    for (size_t j = 0; j < nf; ++j) {
        const int *c = m.f.data() + 3 * j;
        const Vec3 mid = centroid(m, c);
        const bool complete = topo.has_half_edge(c[1], c[0]) && topo.has_half_edge(c[2], c[1]) &&
                              topo.has_half_edge(c[0], c[2]);
        Vec3 q;
        if (odd && !complete) {
            q = mid;
        } else if (regular(c[0]) && regular(c[1]) && regular(c[2])) {
            // The corners contribute 96/81 and the three walks of -5/81 take away 15/81, which
            // leaves 1 when all the walks run to their end.
            q = (32.0f / 81) * (at(m.v, c[0]) + at(m.v, c[1]) + at(m.v, c[2]));
            static const float kWalk[3] = {-1.0f / 81, -2.0f / 81, -2.0f / 81};
            for (int k = 0; k < 3; ++k) {
                const int x = c[k], pre = c[(k + 2) % 3];
                int cur = pre;
                for (int s = 0; s < 3; ++s) {
                    // Face j lists pre before x, so the half-edge from x to pre belongs to the
                    // neighbouring face. The first step thus gives the vertex across that side,
                    // and later steps turn further around x, away from face j.
                    const int r = topo.opposite(x, cur);
                    if (r < 0) break;
                    q += kWalk[s] * at(m.v, r);
                    cur = r;
                }
            }
        } else {
            Vec3 sum{};
            int count = 0;
            bool short_ring = false;
            for (int k = 0; k < 3 && !short_ring; ++k) {
                const int x = c[k];
                if (regular(x)) continue;
                const size_t n = static_cast<size_t>(topo.outgoing(x));
                bool failed = false;
                topo.ring(x, c[(k + 1) % 3], true, ring, &failed);
                // Topology::ring stops at 1001 entries in checked mode, so a corner of higher
                // valence also ends up here.
                if (ring.size() < n) {
                    // A ring cut short (a non-manifold neighbourhood): the centroid joins what
                    // earlier corners gave, and no mean is taken.
                    sum += mid;
                    short_ring = true;
                    break;
                }
                float self;
                interp_weights(n, w, self);
                Vec3 st = self * at(m.v, x);
                for (size_t r = 0; r < n; ++r) st += w[r] * at(m.v, ring[r]);
                sum += st;
                ++count;
            }
            // count is at least 1 when the mean is taken: this branch needs an irregular corner,
            // and one that adds no stencil sets short_ring.
            q = short_ring ? sum : sum / static_cast<float>(count);
        }
        put(nvx, static_cast<int>(nv + j), q);
    }
    std::vector<int> nfx;
    sqrt3_faces(m, topo, nfx);
    m.v = std::move(nvx);
    m.f = std::move(nfx);
}

}  // namespace subd
