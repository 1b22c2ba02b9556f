// The per-level topology of the subdivision engine and the engine's driver.

#include <climits>

#include "subd_mesh.h"

namespace subd {

Topology::Topology(const Mesh &m) : m_(m) {
    const size_t nf = m.nf();
    he_.max_load_factor(1.0f);
    he_.reserve(3 * nf);
    const int *f = m.f.data();
    for (size_t j = 0; j < nf; ++j) {
        const int *c = f + 3 * j;
        // A later face listing the same directed edge takes the entry over.
        he_.insert_or_assign(edge_key(c[0], c[1]), static_cast<int>(j));
        he_.insert_or_assign(edge_key(c[1], c[2]), static_cast<int>(j));
        he_.insert_or_assign(edge_key(c[2], c[0]), static_cast<int>(j));
    }
    boundary_.assign(m.nv(), 0);
    for (size_t j = 0; j < nf; ++j) {
        const int *c = f + 3 * j;
        for (int k = 0; k < 3; ++k) {
            const int a = c[k], b = c[(k + 1) % 3];
            if (!he_.count(edge_key(b, a))) boundary_[a] = boundary_[b] = 1;
        }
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
    // Half-edges grouped by source in map order, then repeats of a target dropped.
    std::vector<size_t> count(nv + 1, 0);
    for (const auto &entry : he_) ++count[static_cast<size_t>(entry.first >> 32) + 1];
    for (size_t i = 0; i < nv; ++i) count[i + 1] += count[i];
    std::vector<int> grouped(he_.size());
    std::vector<size_t> fill(count.begin(), count.end() - 1);
    for (const auto &entry : he_)
        grouped[fill[entry.first >> 32]++] = static_cast<int>(entry.first & 0xffffffffu);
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
            case subd::kMidpoint: subd::midpoint_level(m); break;
            default: subd::loop_level(m); break;
        }
    }
    out_vertices = std::move(m.v);
    out_faces = std::move(m.f);
    return true;
}
