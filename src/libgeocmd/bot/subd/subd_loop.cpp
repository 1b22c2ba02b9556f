// The four-to-one schemes of the subdivision engine: Loop (smoothing old vertices, weighted edge
// vertices), the modified butterfly (interpolating, eight-point and irregular stencils) and the
// midpoint scheme (edge midpoints with a fan around every interior vertex).

#include <cmath>

#include "subd_mesh.h"
#include "subd_vec.h"

namespace subd {

namespace {

// The four faces of every old face around its edge vertices, in the order of the old faces;
// fe holds the vertex of each face's edges (f0, f1), (f1, f2), (f2, f0).
void split_faces(const Mesh &m, const std::vector<int> &fe, std::vector<int> &out) {
    const size_t nf = m.nf();
    out.resize(12 * nf);
    for (size_t j = 0; j < nf; ++j) {
        const int *c = m.f.data() + 3 * j;
        const int m01 = fe[3 * j], m12 = fe[3 * j + 1], m20 = fe[3 * j + 2];
        int *o = out.data() + 12 * j;
        o[0] = c[0], o[1] = m01, o[2] = m20;
        o[3] = c[1], o[4] = m12, o[5] = m01;
        o[6] = c[2], o[7] = m20, o[8] = m12;
        o[9] = m01, o[10] = m12, o[11] = m20;
    }
}

// Gives every edge one new vertex (kept in ev), numbered from `first` in the order the edges are
// met face by face, and appends it to nvx at the place `point(j, k, a, b)` gives (asked once per
// edge, for edge k = (a, b) of face j); fe[3j + k] receives the vertex of face j's edge k.
template <class Point>
void add_edge_vertices(const Mesh &m, EdgeVertices &ev, int first, std::vector<int> &fe, std::vector<float> &nvx,
                       Point point) {
    const size_t nf = m.nf();
    int next = first;
    for (size_t j = 0; j < nf; ++j) {
        const int *c = m.f.data() + 3 * j;
        for (int k = 0; k < 3; ++k) {
            const int a = c[k], b = c[(k + 1) % 3];
            const auto [index, fresh] = ev.add(a, b, next);
            fe[3 * j + k] = index;
            if (!fresh) continue;
            ++next;
            push(nvx, point(j, k, a, b));
        }
    }
}

}  // namespace

void loop_level(Mesh &m) {
    const size_t nv = m.nv(), nf = m.nf();
    Topology topo(m);
    topo.build_neighbours();
    std::vector<float> nvx;
    nvx.reserve(3 * (nv + 3 * nf / 2 + 3));
    nvx.resize(3 * nv);
    for (size_t i = 0; i < nv; ++i) {
        const int v = static_cast<int>(i);
        const Vec3 p = at(m.v, v);
        Vec3 q = p;
        if (topo.boundary(v)) {
            int next, prev;
            topo.boundary_neighbours(v, next, prev);
            if (next >= 0 && prev >= 0) q = (6.0f * p + at(m.v, next) + at(m.v, prev)) / 8.0f;
        } else if (const size_t n = topo.valence(v); n >= 1) {
            const double t = 3.0 + 2.0 * std::cos(2.0 * M_PI / static_cast<double>(n));
            const double w = (40.0 - t * t) / 64.0;
            Vec3 sum{};
            const int *nb = topo.neighbours(v);
            for (size_t k = 0; k < n; ++k) sum += at(m.v, nb[k]);
            q = static_cast<float>(1.0 - w) * p + static_cast<float>(w / static_cast<double>(n)) * sum;
        }
        put(nvx, v, q);
    }
    EdgeVertices ev(nf);
    std::vector<int> fe(3 * nf);
    add_edge_vertices(m, ev, static_cast<int>(nv), fe, nvx, [&](size_t j, int k, int a, int b) {
        int cc, dd;
        topo.opposites(j, k, cc, dd);
        const Vec3 pa = at(m.v, a), pb = at(m.v, b);
        Vec3 e;
        if (cc < 0 || dd < 0)
            e = (pa + pb) / 2.0f;
        else
            e = (3.0f * (pa + pb) + at(m.v, cc) + at(m.v, dd)) / 8.0f;
        return e;
    });
    std::vector<int> nfx;
    split_faces(m, fe, nfx);
    m.v = std::move(nvx);
    m.f = std::move(nfx);
}

namespace {

// Weight of ring element j of an irregular butterfly endpoint of valence n (n > 4).
void butterfly_weights(size_t n, std::vector<float> &s) {
    s.resize(n + 1);
    if (n == 3) {
        s = {5.0f / 12, -1.0f / 12, -1.0f / 12, 3.0f / 4};
        return;
    }
    if (n == 4) {
        s = {3.0f / 8, 0.0f, -1.0f / 8, 0.0f, 3.0f / 4};
        return;
    }
    float total = 0;
    const double dn = static_cast<double>(n);
    for (size_t j = 0; j < n; ++j) {
        const double dj = static_cast<double>(j);
        s[j] = static_cast<float>(
            (0.25 + std::cos(2.0 * M_PI * dj / dn) + 0.5 * std::cos(4.0 * M_PI * dj / dn)) / dn);
        total += s[j];
    }
    s[n] = 1.0f - total;
}

}  // namespace

void butterfly_level(Mesh &m) {
    const size_t nv = m.nv(), nf = m.nf();
    Topology topo(m);
    topo.build_outgoing();
    std::vector<float> nvx(m.v);
    nvx.reserve(3 * (nv + 3 * nf / 2 + 3));
    auto regular = [&](int v) { return topo.outgoing(v) == 6 || topo.boundary(v); };
    // The boundary neighbour of a other than b, or a itself when there is none.
    auto other_boundary = [&](int a, int b) {
        int next, prev;
        topo.boundary_neighbours(a, next, prev);
        const int o = prev == b ? next : prev;
        return o < 0 ? at(m.v, a) : at(m.v, o);
    };
    std::vector<int> ring;
    std::vector<float> s;
    // The irregular stencil of endpoint v around the edge to u.
    auto stencil = [&](int v, int u) {
        const size_t n = static_cast<size_t>(topo.outgoing(v));
        butterfly_weights(n, s);
        topo.ring(v, u, false, ring, nullptr);
        Vec3 r = s[n] * at(m.v, v);
        for (size_t j = 0; j < n && j < ring.size(); ++j) r += s[j] * at(m.v, ring[j]);
        return r;
    };
    EdgeVertices ev(nf);
    std::vector<int> fe(3 * nf);
    add_edge_vertices(m, ev, static_cast<int>(nv), fe, nvx, [&](size_t j, int k, int a, int b) {
        int cc, dd;
        topo.opposites(j, k, cc, dd);
        const Vec3 pa = at(m.v, a), pb = at(m.v, b);
        Vec3 e;
        if (cc < 0 || dd < 0) {
            e = (9.0f / 16) * (pa + pb) - (1.0f / 16) * (other_boundary(a, b) + other_boundary(b, a));
        } else if (regular(a) && regular(b)) {
            const Vec3 pc = at(m.v, cc), pd = at(m.v, dd);
            int w[4];
            topo.wings(j, k, cc, dd, w);
            auto wing = [&](int v, const Vec3 &reflected) {
                return v < 0 ? reflected : at(m.v, v);
            };
            const Vec3 w1 = wing(w[0], pb + pc - pa), w2 = wing(w[1], pb + pd - pa),
                       w3 = wing(w[2], pa + pd - pb), w4 = wing(w[3], pa + pc - pb);
            e = 0.5f * (pa + pb) + 0.125f * (pc + pd) - (1.0f / 16) * (w1 + w2 + w3 + w4);
        } else {
            Vec3 sum{};
            int count = 0;
            if (!regular(a)) sum += stencil(a, b), ++count;
            if (!regular(b)) sum += stencil(b, a), ++count;
            e = sum / static_cast<float>(count);
        }
        return e;
    });
    std::vector<int> nfx;
    split_faces(m, fe, nfx);
    m.v = std::move(nvx);
    m.f = std::move(nfx);
}

bool midpoint_level(Mesh &m) {
    const size_t nv = m.nv(), nf = m.nf();
    Topology topo(m);
    EdgeVertices ev(nf);
    std::vector<float> nvx;
    nvx.reserve(3 * (3 * nf / 2 + 3));
    // The face triangles (m01, m12, m20) first, then the fans.
    std::vector<int> nfx(3 * nf);
    nfx.reserve(3 * 2 * nf);
    add_edge_vertices(m, ev, 0, nfx, nvx, [&](size_t, int, int a, int b) { return (at(m.v, a) + at(m.v, b)) / 2.0f; });
    std::vector<int> ring, mids;
    for (size_t i = 0; i < nv; ++i) {
        const int v = static_cast<int>(i);
        if (topo.boundary(v)) continue;
        const int w = topo.first_target(v);
        if (w < 0) continue;
        bool failed = false;
        topo.ring(v, w, true, ring, &failed);
        if (failed || ring.size() < 3) continue;
        mids.clear();
        for (int r : ring) {
            const int mid = ev.find(v, r);
            if (mid < 0) break;
            mids.push_back(mid);
        }
        if (mids.size() != ring.size()) continue;
        if (nfx.size() + 3 * (mids.size() - 2) > 12 * nf) return false;
        for (size_t k = 1; k + 1 < mids.size(); ++k) {
            nfx.push_back(mids[0]);
            nfx.push_back(mids[k]);
            nfx.push_back(mids[k + 1]);
        }
    }
    m.v = std::move(nvx);
    m.f = std::move(nfx);
    return true;
}

}  // namespace subd
