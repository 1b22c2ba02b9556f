// The per-level topology of the subdivision engine and the engine's driver.

#include <climits>

#include "subd_mesh.h"

namespace subd {

Topology::Topology(const Mesh &m) : m_(m), he_store_(3 * m.nf()), he_(he_store_.map()) {
    const size_t nf = m.nf();
    const int *f = m.f.data();
    for (size_t j = 0; j < nf; ++j) {
        const int *c = f + 3 * j;
        // A later face listing the same directed edge takes the entry over.
        he_.insert_or_assign(edge_key(c[0], c[1]), static_cast<int>(j));
        he_.insert_or_assign(edge_key(c[1], c[2]), static_cast<int>(j));
        he_.insert_or_assign(edge_key(c[2], c[0]), static_cast<int>(j));
    }
    boundary_.assign(m.nv(), 0);
    twin_.resize(3 * nf);
    for (size_t j = 0; j < nf; ++j) {
        const int *c = f + 3 * j;
        for (int k = 0; k < 3; ++k) {
            const int a = c[k], b = c[(k + 1) % 3];
            auto it = he_.find(edge_key(b, a));
            twin_[3 * j + k] = it == he_.end() ? -1 : it->second;
            if (it == he_.end()) boundary_[a] = boundary_[b] = 1;
        }
    }
    unique_ = he_.size() == 3 * nf;
}

int Topology::across(size_t j, int k) const {
    const int *f = m_.f.data() + 3 * j;
    const int a = f[k], b = f[(k + 1) % 3];
    const int t = twin_[3 * j + static_cast<size_t>(k)];
    if (t < 0) return -1;
    const int *g = m_.f.data() + 3 * static_cast<size_t>(t);
    for (int q = 0; q < 3; ++q)
        if (g[q] == b && g[(q + 1) % 3] == a) return g[(q + 2) % 3];
    return -1;
}

void Topology::wings(size_t j, int k, int c, int d, int w[4]) const {
    const int *f = m_.f.data() + 3 * j;
    const int a = f[k], b = f[(k + 1) % 3];
    if (!unique_) {
        w[0] = opposite(c, b), w[1] = opposite(b, d), w[2] = opposite(d, a), w[3] = opposite(a, c);
        return;
    }
    // Face j lists a, b, c: its sides (b, c) and (c, a) lead across to the first and last wing.
    w[0] = across(j, (k + 1) % 3);
    w[3] = across(j, (k + 2) % 3);
    w[1] = w[2] = -1;
    // The face across (a, b) lists b, a, d: its sides (a, d) and (d, b) lead to the other two.
    const int t = twin_[3 * j + static_cast<size_t>(k)];
    if (t < 0) return;
    const int *g = m_.f.data() + 3 * static_cast<size_t>(t);
    for (int q = 0; q < 3; ++q)
        if (g[q] == b && g[(q + 1) % 3] == a) {
            w[2] = across(static_cast<size_t>(t), (q + 1) % 3);
            w[1] = across(static_cast<size_t>(t), (q + 2) % 3);
            return;
        }
}

void Topology::opposites(size_t j, int k, int &c, int &d) const {
    const int *f = m_.f.data() + 3 * j;
    const int a = f[k], b = f[(k + 1) % 3];
    if (!unique_) {
        c = opposite(a, b);
        d = opposite(b, a);
        return;
    }
    c = f[(k + 2) % 3];
    d = -1;
    const int t = twin_[3 * j + static_cast<size_t>(k)];
    if (t < 0) return;
    const int *g = m_.f.data() + 3 * static_cast<size_t>(t);
    for (int q = 0; q < 3; ++q)
        if (g[q] == b && g[(q + 1) % 3] == a) {
            d = g[(q + 2) % 3];
            return;
        }
}

int Topology::face_of(int a, int b) const {
    auto it = he_.find(edge_key(a, b));
    return it == he_.end() ? -1 : it->second;
}

int Topology::opposite(int a, int b) const {
    auto it = he_.find(edge_key(a, b));
    if (it == he_.end()) return -1;
    const int *c = m_.f.data() + 3 * static_cast<size_t>(it->second);
    for (int k = 0; k < 3; ++k)
        if (c[k] == a && c[(k + 1) % 3] == b) return c[(k + 2) % 3];
    return -1;
}

void Topology::boundary_neighbours(int v, int &next, int &prev) {
    // One pass over the map answers every vertex: the last boundary half-edge in map order that
    // leaves (enters) a vertex gives its next (previous) neighbour, as a scan per vertex would.
    if (!bdone_) {
        bnext_.assign(m_.nv(), -1);
        bprev_.assign(m_.nv(), -1);
        for (const auto &[key, face] : he_) {
            const int a = static_cast<int>(key >> 32), b = static_cast<int>(key & 0xffffffffu);
            if (he_.count(edge_key(b, a))) continue;
            bnext_[a] = b;
            bprev_[b] = a;
        }
        bdone_ = true;
    }
    next = bnext_[static_cast<size_t>(v)];
    prev = bprev_[static_cast<size_t>(v)];
}

void Topology::ring(int v, int w, bool checked, std::vector<int> &out, bool *failed) const {
    out.clear();
    if (failed) *failed = false;
    const size_t cap = checked ? 1001 : 1000;
    out.push_back(w);
    int cur = w;
    while (out.size() < cap) {
        const int nxt = opposite(v, cur);
        if (nxt < 0) {
            if (checked && failed) *failed = true;
            return;
        }
        if (nxt == w) return;
        out.push_back(nxt);
        cur = nxt;
    }
}

void Topology::build_neighbours() {
    const size_t nv = m_.nv();
    // The half-edges in map order (one walk of the map), grouped by source keeping that order,
    // then repeats of a target dropped.
    std::vector<uint64_t> keys;
    keys.reserve(he_.size());
    for (const auto &entry : he_) keys.push_back(entry.first);
    std::vector<size_t> count(nv + 1, 0);
    for (uint64_t key : keys) ++count[static_cast<size_t>(key >> 32) + 1];
    for (size_t i = 0; i < nv; ++i) count[i + 1] += count[i];
    std::vector<int> grouped(keys.size());
    std::vector<size_t> fill(count.begin(), count.end() - 1);
    for (uint64_t key : keys) grouped[fill[key >> 32]++] = static_cast<int>(key & 0xffffffffu);
    nb_start_.assign(nv + 1, 0);
    nb_.clear();
    nb_.reserve(grouped.size());
    std::vector<int> seen(nv, -1);
    for (size_t a = 0; a < nv; ++a) {
        nb_start_[a] = nb_.size();
        for (size_t k = count[a]; k < count[a + 1]; ++k) {
            const int b = grouped[k];
            if (seen[static_cast<size_t>(b)] == static_cast<int>(a)) continue;
            seen[static_cast<size_t>(b)] = static_cast<int>(a);
            nb_.push_back(b);
        }
    }
    nb_start_[nv] = nb_.size();
}

void Topology::build_outgoing() {
    out_count_.assign(m_.nv(), 0);
    for (const auto &entry : he_) ++out_count_[entry.first >> 32];
}

int Topology::first_target(int v) {
    if (!first_done_) {
        first_.assign(m_.nv(), -1);
        for (const auto &entry : he_) {
            const size_t a = entry.first >> 32;
            if (first_[a] < 0) first_[a] = static_cast<int>(entry.first & 0xffffffffu);
        }
        first_done_ = true;
    }
    return first_[static_cast<size_t>(v)];
}

bool level_ok(const Mesh &m) {
    const size_t nv = m.nv(), nf = m.nf();
    if (nv == 0 || nf == 0) return false;
    if (m.v.size() > static_cast<size_t>(INT_MAX) || m.f.size() > static_cast<size_t>(INT_MAX))
        return false;
    for (int idx : m.f)
        if (idx < 0 || static_cast<size_t>(idx) >= nv) return false;
    return true;
}

}  // namespace subd

namespace {

// Refuses a request whose estimated output (faces times 4 or 3 per level, and the vertices
// that many levels add) would not fit 32-bit indices and coordinate counts; the estimate is
// made before any level runs, so no huge request allocates first.
bool estimate_fits(size_t nv, size_t nf, int scheme, int levels) {
    const double limit = static_cast<double>(INT_MAX);
    const double growth =
        (scheme == subd::kSqrt3 || scheme == subd::kSqrt3Interp) ? 3.0 : 4.0;
    double faces = static_cast<double>(nf), verts = static_cast<double>(nv);
    for (int l = 0; l < levels; ++l) {
        // Loop-like levels add at most one vertex per edge (3 per face), √3 levels one per face.
        verts += growth == 4.0 ? 3.0 * faces : faces;
        faces *= growth;
        if (3.0 * faces > limit || 3.0 * verts > limit) return false;
    }
    return true;
}

}  // namespace

bool subd_mesh(size_t num_vertices, const float *vertices, size_t num_faces, const int *faces,
               int scheme, int levels, std::vector<float> &out_vertices,
               std::vector<int> &out_faces) {
    if (levels <= 0 || num_vertices == 0 || num_faces == 0 || !vertices || !faces) return false;
    if (!estimate_fits(num_vertices, num_faces, scheme, levels)) return false;
    subd::Mesh m;
    m.v.assign(vertices, vertices + 3 * num_vertices);
    m.f.assign(faces, faces + 3 * num_faces);
    for (int l = 0; l < levels; ++l) {
        if (!subd::level_ok(m)) return false;
        switch (scheme) {
            case subd::kSqrt3: subd::sqrt3_level(m, l); break;
            case subd::kSqrt3Interp: subd::sqrt3_interp_level(m, l); break;
            case subd::kButterfly: subd::butterfly_level(m); break;
            case subd::kMidpoint:
                if (!subd::midpoint_level(m)) return false;
                break;
            default: subd::loop_level(m); break;
        }
    }
    out_vertices = std::move(m.v);
    out_faces = std::move(m.f);
    return true;
}
