// Edge-collapse decimation under quadric error (half-edge collapses: one end of the edge is
// removed and its triangles move onto the other end).

#include "mesh_decimate.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <queue>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;

Vec3 sub(const Vec3 &a, const Vec3 &b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3 &a, const Vec3 &b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Sum of squared distances to planes: p^T A p + 2 b.p + c, A symmetric.
struct Quadric {
    // Only the upper triangle of A is stored, so eval doubles the mixed terms.
    double a00 = 0, a01 = 0, a02 = 0, a11 = 0, a12 = 0, a22 = 0, b0 = 0, b1 = 0, b2 = 0, c = 0;

    // Expands (n.p + d)^2 into the coefficients. For n = (0,0,1), d = -2 this adds a22 = 1, b2 =
    // -2, c = 4, and eval at z = 5 gives 25 - 20 + 4 = 9, the square of the distance 3. A normal
    // that is not unit length would scale the result by its squared length.
    void addPlane(const Vec3 &n, double d) {  // n unit, plane n.p + d = 0
        a00 += n[0] * n[0];
        a01 += n[0] * n[1];
        a02 += n[0] * n[2];
        a11 += n[1] * n[1];
        a12 += n[1] * n[2];
        a22 += n[2] * n[2];
        b0 += n[0] * d;
        b1 += n[1] * d;
        b2 += n[2] * d;
        c += d * d;
    }
    // Summing coefficients is the same as summing the squared distances to both sets of planes; a
    // plane held by both sides then counts twice.
    void add(const Quadric &q) {
        a00 += q.a00, a01 += q.a01, a02 += q.a02, a11 += q.a11, a12 += q.a12, a22 += q.a22;
        b0 += q.b0, b1 += q.b1, b2 += q.b2, c += q.c;
    }
    double eval(const Vec3 &p) const {
        const double x = p[0], y = p[1], z = p[2];
        return a00 * x * x + 2 * a01 * x * y + 2 * a02 * x * z + a11 * y * y + 2 * a12 * y * z +
               a22 * z * z + 2 * (b0 * x + b1 * y + b2 * z) + c;
    }
};

// One queued half-edge collapse. The stamps are copies of the two vertices' counters at the time
// of the push, so an entry whose ends have changed since can be recognised when it is popped
// instead of being searched for in the heap.
struct Candidate {
    double cost;
    uint32_t from, to;  // `from` is removed, its triangles move onto `to`
    uint32_t stamp_from, stamp_to;
    bool operator>(const Candidate &o) const { return cost > o.cost; }
};

// Greedy collapser: run() builds adjacency, quadrics and boundary flags, queues both directions of
// the edges, then pops the cheapest candidate, tests it with valid() and applies it with
// collapse(), which queues new candidates around the kept vertex. Positions are not changed, so
// surviving vertices stay where they were. Results are read from the public members afterwards;
// faces_ keeps its dead entries, so it has to be read together with face_alive_.
class Decimator {
  public:
    Decimator(std::vector<Vec3> pos, std::vector<std::array<uint32_t, 3>> faces, int flags)
        : pos_(std::move(pos)), faces_(std::move(faces)), flags_(flags) {}

    void run(double max_cost);
    size_t collapses = 0;

    std::vector<Vec3> pos_;
    std::vector<std::array<uint32_t, 3>> faces_;
    std::vector<bool> face_alive_;
    std::vector<bool> vertex_removed_;

  private:
    // Not normalised: the length is twice the triangle's area, and it is zero for a triangle
    // without area.
    Vec3 faceNormal(const std::array<uint32_t, 3> &f) const {
        return cross(sub(pos_[f[1]], pos_[f[0]]), sub(pos_[f[2]], pos_[f[0]]));
    }
    // Counts live triangles on edge u-v: 1 on an open border, 2 inside a regular surface, 0 if
    // there is no such edge. It relies on vfaces_ listing live triangles only, which collapse()
    // maintains.
    size_t sharedFaces(uint32_t u, uint32_t v) const {
        size_t k = 0;
        for (uint32_t f : vfaces_[u]) {
            const auto &t = faces_[f];
            if (t[0] == v || t[1] == v || t[2] == v) k++;
        }
        return k;
    }
    // Sorted output without duplicates; valid() needs the sorting for its binary search, and an
    // inner neighbour turns up in two triangles before the duplicates are removed.
    void neighbours(uint32_t u, std::vector<uint32_t> &out) const {
        out.clear();
        for (uint32_t f : vfaces_[u])
            for (uint32_t w : faces_[f])
                if (w != u) out.push_back(w);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    bool valid(uint32_t u, uint32_t v);
    void collapse(uint32_t u, uint32_t v);
    void push(uint32_t u, uint32_t v);

    int flags_;
    // Live triangles around each vertex, as indices into faces_.
    std::vector<std::vector<uint32_t>> vfaces_;
    std::vector<Quadric> quadric_;
    std::vector<bool> boundary_;
    // Incremented when a vertex absorbs another one, which outdates the candidates queued with the
    // old value.
    std::vector<uint32_t> stamp_;
    // std::greater turns the default max-heap into a min-heap, so top() is the cheapest collapse.
    std::priority_queue<Candidate, std::vector<Candidate>, std::greater<Candidate>> heap_;
    std::vector<uint32_t> scratch_a_, scratch_b_, around_;
};

// Queues the removal of u onto v. The cost is the summed quadric of both ends taken at v's
// position, since v stays in place; the two directions of an edge therefore usually cost different
// amounts.
void Decimator::push(uint32_t u, uint32_t v) {
    if (boundary_[u] && sharedFaces(u, v) != 1) return;  // boundary vertices slide along it only
    Quadric q = quadric_[u];
    q.add(quadric_[v]);
    const double cost = q.eval(pos_[v]);
    heap_.push({cost, u, v, stamp_[u], stamp_[v]});
}

// Runs when a candidate is popped, because the surroundings of u and v may have changed through
// collapses of other vertices that left both stamps alone.
bool Decimator::valid(uint32_t u, uint32_t v) {
    const size_t shared = sharedFaces(u, v);
    if (shared == 0 || shared > 2) return false;
    if (boundary_[u] && shared != 1) return false;
    // Link condition: the ends may share only the opposite corners of their common triangles.
    neighbours(u, scratch_a_);
    // Example: an inner edge has two triangles and so two opposite corners, and common must be 2.
    // A third common neighbour would mean a ring of three edges that is no triangle of the edge,
    // and collapsing would pinch the surface there.
    neighbours(v, scratch_b_);
    size_t common = 0;
    for (uint32_t w : scratch_a_)
        if (std::binary_search(scratch_b_.begin(), scratch_b_.end(), w)) common++;
    if (common != shared) return false;
    // No triangle may turn over or collapse.
    for (uint32_t f : vfaces_[u]) {
        const auto &t = faces_[f];
        // Triangles that contain both ends vanish in the collapse, so their orientation does not
        // matter.
        if (t[0] == v || t[1] == v || t[2] == v) continue;
        std::array<uint32_t, 3> moved = t;
        for (uint32_t &w : moved)
            if (w == u) w = v;
        const Vec3 before = faceNormal(t), after = faceNormal(moved);
        // In planar mode only the sign of the normal's z component counts, that is the winding
        // seen in the xy plane; heights may tilt a triangle freely.
        if (flags_ & MD_FLAGS_PLANAR_Z) {
            if (after[2] == 0.0 || (before[2] > 0.0) != (after[2] > 0.0)) return false;
        } else {
            // The new normal must be within 90 degrees of the old one. Written as a negated
            // comparison so that a zero normal and NaN are rejected too.
            if (!(dot(before, after) > 0.0)) return false;
        }
    }
    return true;
}

// Expects a pair that valid() has accepted. Triangles on the edge die, the others around u are
// rewritten to use v, and v takes over u's quadric.
void Decimator::collapse(uint32_t u, uint32_t v) {
    for (uint32_t f : vfaces_[u]) {
        auto &t = faces_[f];
        if (t[0] == v || t[1] == v || t[2] == v) {
            face_alive_[f] = false;
            for (uint32_t w : t) {
                // The list of u is the one being iterated, so it must not be altered here; it is
                // cleared as a whole after the loop.
                if (w == u) continue;
                auto &list = vfaces_[w];
                list.erase(std::remove(list.begin(), list.end(), f), list.end());
            }
        } else {
            for (uint32_t &w : t)
                if (w == u) w = v;
            vfaces_[v].push_back(f);
        }
    }
    vfaces_[u].clear();
    vertex_removed_[u] = true;
    // Quadric and stamp have to be updated before the pushes below, which read both for the cost
    // and the snapshot.
    quadric_[v].add(quadric_[u]);
    // Entries naming v are now stale. Those naming u need no new stamp, as vertex_removed_ filters
    // them out.
    stamp_[v]++;
    collapses++;
    neighbours(v, around_);
    // Both directions are queued again because v's quadric is part of either cost. push() does not
    // touch around_, so iterating over it here is fine.
    for (uint32_t w : around_) {
        push(v, w);
        push(w, v);
    }
}

// Collapses while the cheapest candidate costs at most max_cost. All working arrays are sized from
// pos_ and faces_ first, and the corner indices must be below pos_.size().
void Decimator::run(double max_cost) {
    const size_t n = pos_.size();
    vfaces_.assign(n, {});
    quadric_.assign(n, Quadric());
    boundary_.assign(n, false);
    stamp_.assign(n, 0);
    vertex_removed_.assign(n, false);
    face_alive_.assign(faces_.size(), true);
    std::vector<uint32_t> valence(n, 0);
    for (const auto &t : faces_)
        for (uint32_t w : t) valence[w]++;
    for (size_t i = 0; i < n; i++) vfaces_[i].reserve(valence[i] + 2);
    // Must be complete before the next loop, where sharedFaces() reads these lists to find border
    // edges.
    for (uint32_t f = 0; f < faces_.size(); f++)
        for (uint32_t w : faces_[f]) vfaces_[w].push_back(f);

    // Plane quadrics of the triangles, and planes standing on the boundary edges.
    for (uint32_t f = 0; f < faces_.size(); f++) {
        const auto &t = faces_[f];
        Vec3 nrm = faceNormal(t);
        const double len = sqrt(dot(nrm, nrm));
        // A triangle without area has no plane to contribute; the negated test also skips a NaN
        // length before the division.
        if (!(len > 0.0)) continue;
        for (double &x : nrm) x /= len;
        Quadric q;
        // The plane passes through corner 0, hence d = -n.p0. With unit normals a triangle weighs
        // the same whatever its size.
        q.addPlane(nrm, -dot(nrm, pos_[t[0]]));
        for (uint32_t w : t) quadric_[w].add(q);
        for (int k = 0; k < 3; k++) {
            const uint32_t a = t[k], b = t[(k + 1) % 3];
            if (sharedFaces(a, b) != 1) continue;
            boundary_[a] = boundary_[b] = true;
            // Perpendicular to both the edge and the triangle's normal, so the plane contains the
            // edge and stands upright on the triangle. Sliding along a straight border costs
            // nothing against it, while cutting a border corner does, even on a flat mesh where
            // the triangle planes alone would give zero.
            Vec3 side = cross(sub(pos_[b], pos_[a]), nrm);
            const double sl = sqrt(dot(side, side));
            if (!(sl > 0.0)) continue;
            for (double &x : side) x /= sl;
            Quadric qb;
            qb.addPlane(side, -dot(side, pos_[a]));
            quadric_[a].add(qb);
            quadric_[b].add(qb);
        }
    }
    // Starts once all quadrics and boundary flags are final, since push() uses them. An edge of
    // two triangles is queued twice per direction; after one copy succeeds, the others are
    // discarded by the checks in the loop below.
    for (uint32_t f = 0; f < faces_.size(); f++) {
        const auto &t = faces_[f];
        for (int k = 0; k < 3; k++) {
            push(t[k], t[(k + 1) % 3]);
            push(t[(k + 1) % 3], t[k]);
        }
    }
    while (!heap_.empty()) {
        const Candidate c = heap_.top();
        // The heap is ordered by cost, so nothing cheaper follows. The negated form also stops on
        // a NaN cost.
        if (!(c.cost <= max_cost)) break;
        heap_.pop();
        if (vertex_removed_[c.from] || vertex_removed_[c.to]) continue;
        if (stamp_[c.from] != c.stamp_from || stamp_[c.to] != c.stamp_to) continue;
        // A rejected candidate is dropped for now; the edge gets a new chance when a later
        // collapse onto one of its ends queues it again.
        if (!valid(c.from, c.to)) continue;
        collapse(c.from, c.to);
    }
}

// memcpy is used because base address and stride need not be aligned for the type. Anything but
// MD_FORMAT_DOUBLE is read as float, so the format has to be checked beforehand.
double readCoord(const mdOperation *op, size_t i, int k) {
    const char *p = static_cast<const char *>(op->vertex) + i * op->vertexstride;
    if (op->vertexformat == MD_FORMAT_DOUBLE) {
        double d;
        memcpy(&d, p + k * sizeof(double), sizeof d);
        return d;
    }
    float f;
    memcpy(&f, p + k * sizeof(float), sizeof f);
    return f;
}

void writeCoord(mdOperation *op, size_t i, int k, double value) {
    char *p = static_cast<char *>(op->vertex) + i * op->vertexstride;
    if (op->vertexformat == MD_FORMAT_DOUBLE) {
        memcpy(p + k * sizeof(double), &value, sizeof value);
    } else {
        const float f = (float)value;
        memcpy(p + k * sizeof(float), &f, sizeof f);
    }
}

uint32_t readIndex(const mdOperation *op, size_t t, int k) {
    const char *p = static_cast<const char *>(op->indices) + t * op->indexstride;
    if (op->indexwidth == 4) {
        uint32_t v;
        memcpy(&v, p + k * 4, 4);
        return v;
    }
    uint16_t v;
    memcpy(&v, p + k * 2, 2);
    return v;
}

// The value must fit the width. It does for both callers: mdMeshDecimation writes numbers no
// larger than the old ones, and moOptimizeMesh writes back the values it read.
void writeIndex(mdOperation *op, size_t t, int k, uint32_t value) {
    char *p = static_cast<char *>(op->indices) + t * op->indexstride;
    if (op->indexwidth == 4) {
        memcpy(p + k * 4, &value, 4);
    } else {
        const uint16_t v = (uint16_t)value;
        memcpy(p + k * 2, &v, 2);
    }
}

// Number of distinct undirected edges of the triangles.
size_t distinctEdges(const std::vector<std::array<uint32_t, 3>> &faces,
                     const std::vector<bool> *alive) {
    // An edge becomes one 64-bit key with the smaller index in the upper half, so 3-7 and 7-3 both
    // give (3 << 32) | 7 and merge after sorting.
    std::vector<uint64_t> keys;
    keys.reserve(3 * faces.size());
    for (size_t f = 0; f < faces.size(); f++) {
        // Dead triangles still hold their old corners and would count edges that are gone; a null
        // `alive` counts all triangles.
        if (alive && !(*alive)[f]) continue;
        for (int k = 0; k < 3; k++) {
            const uint64_t a = faces[f][k], b = faces[f][(k + 1) % 3];
            keys.push_back(a < b ? (a << 32) | b : (b << 32) | a);
        }
    }
    std::sort(keys.begin(), keys.end());
    return (size_t)(std::unique(keys.begin(), keys.end()) - keys.begin());
}

void writeNormal(mdOperation *op, size_t i, const Vec3 &n) {
    char *p = static_cast<char *>(op->normal) + i * op->normalstride;
    for (int k = 0; k < 3; k++) {
        if (op->normalformat == MD_FORMAT_DOUBLE) {
            memcpy(p + k * sizeof(double), &n[k], sizeof(double));
        } else {
            const float f = (float)n[k];
            memcpy(p + k * sizeof(float), &f, sizeof f);
        }
    }
}

}  // namespace

// Replaces the whole structure, so it has to come before the setters below; calling it later
// discards what they stored.
void mdOperationInit(struct mdOperation *op) {
    *op = mdOperation{};
}

// Stores the pointers without copying the data. The buffers must stay valid until the decimation
// has run, which overwrites them in place. Strides are in bytes.
void mdOperationData(struct mdOperation *op, size_t vertexcount, void *vertex, int vertexformat,
                     size_t vertexstride, size_t tricount, void *indices, int indexwidth,
                     size_t indexstride) {
    op->vertexcount = vertexcount;
    op->vertex = vertex;
    op->vertexformat = vertexformat;
    op->vertexstride = vertexstride;
    op->tricount = tricount;
    op->indices = indices;
    op->indexwidth = indexwidth;
    op->indexstride = indexstride;
}

void mdOperationStrength(struct mdOperation *op, double strength) {
    op->strength = strength;
}

// A non-null base switches normal output on. The buffer needs room for one normal per remaining
// vertex, which is at most the original vertex count.
void mdOperationComputeNormals(struct mdOperation *op, void *base, int format, size_t stride) {
    op->normal = base;
    op->normalformat = format;
    op->normalstride = stride;
}

// Checks the operation, decimates a copy of the mesh and writes the result back over the caller's
// arrays. Returns 0 for rejected input, with the counters at zero and the arrays untouched, and 1
// on success, when vertexcount and tricount hold the reduced sizes.
int mdMeshDecimation(struct mdOperation *op, int threadcount, int flags) {
    (void)threadcount;
    op->collapsecount = 0;
    op->edgeremoved = 0;
    if (op->normal) {
        if (op->normalformat != MD_FORMAT_DOUBLE && op->normalformat != MD_FORMAT_FLOAT) return 0;
        const size_t nsize = op->normalformat == MD_FORMAT_DOUBLE ? sizeof(double) : sizeof(float);
        if (op->vertexcount && op->normalstride < 3 * nsize) return 0;
    }
    if (op->vertexformat != MD_FORMAT_DOUBLE && op->vertexformat != MD_FORMAT_FLOAT) return 0;
    if (op->indexwidth != 4 && op->indexwidth != 2) return 0;
    if ((op->vertexcount && !op->vertex) || (op->tricount && !op->indices)) return 0;
    // Indices are held in 32 bits, and with this limit the largest index is UINT32_MAX - 1, which
    // leaves UINT32_MAX free as the "unused" mark in renumber.
    if (op->vertexcount > UINT32_MAX) return 0;
    const size_t csize = op->vertexformat == MD_FORMAT_DOUBLE ? sizeof(double) : sizeof(float);
    // A stride must cover three coordinates: at least 24 bytes for double, 12 for float.
    if (op->vertexcount && op->vertexstride < 3 * csize) return 0;
    if (op->tricount && op->indexstride < 3 * (size_t)op->indexwidth) return 0;

    std::vector<Vec3> pos(op->vertexcount);
    for (size_t i = 0; i < op->vertexcount; i++)
        for (int k = 0; k < 3; k++) pos[i][k] = readCoord(op, i, k);
    std::vector<std::array<uint32_t, 3>> faces(op->tricount);
    for (size_t t = 0; t < op->tricount; t++) {
        for (int k = 0; k < 3; k++) {
            faces[t][k] = readIndex(op, t, k);
            // From here on indices are used as subscripts without further checks, so a bad one
            // ends the call while nothing has been written yet.
            if (faces[t][k] >= op->vertexcount) return 0;
        }
    }
    // Triangles with a repeated corner take no part; they are dropped.
    std::vector<std::array<uint32_t, 3>> usable;
    usable.reserve(faces.size());
    for (const auto &f : faces)
        if (f[0] != f[1] && f[1] != f[2] && f[0] != f[2]) usable.push_back(f);

    // Taken before `usable` is moved into the decimator, and without the dropped triangles, whose
    // edges therefore do not count as removed.
    const size_t edges_before = distinctEdges(usable, nullptr);
    Decimator dec(std::move(pos), std::move(usable), flags);
    // The cube passed to run() works out as strength^3 / 16, for example 0.5 for strength 2. A
    // negative or NaN strength is treated as 0.
    const double s = op->strength > 0.0 ? op->strength / pow(2.0, 4.0 / 3.0) : 0.0;
    // At strength 0 only collapses without any error are allowed.
    dec.run(s * s * s);
    op->collapsecount = dec.collapses;
    // Usually more than one edge per collapse: removing an inner vertex takes the collapsed edge
    // and merges two pairs of edges, three in total.
    op->edgeremoved = edges_before - distinctEdges(dec.faces_, &dec.face_alive_);

    // Rewrite in place: the vertices the remaining triangles use, in their old order.
    std::vector<uint32_t> renumber(dec.pos_.size(), UINT32_MAX);
    for (size_t f = 0; f < dec.faces_.size(); f++)
        if (dec.face_alive_[f])
            for (uint32_t w : dec.faces_[f]) renumber[w] = 0;
    // The first pass has marked used vertices with 0; this one replaces the marks by consecutive
    // numbers. If vertex 1 of 0..3 is unused, 0, 2, 3 become 0, 1, 2. Vertices that no triangle
    // used to begin with disappear as well.
    uint32_t next = 0;
    for (size_t i = 0; i < renumber.size(); i++) {
        if (renumber[i] == UINT32_MAX) continue;
        renumber[i] = next;
        // Only the three coordinates are moved to the new slot; other data inside the vertex
        // stride stays at its old place.
        for (int k = 0; k < 3; k++) writeCoord(op, next, k, dec.pos_[i][k]);
        next++;
    }
    size_t tri = 0;
    for (size_t f = 0; f < dec.faces_.size(); f++) {
        if (!dec.face_alive_[f]) continue;
        // Corners are looked up in renumber, so the vertex pass has to be finished first. Corner
        // order is kept, and with it the winding.
        for (int k = 0; k < 3; k++) writeIndex(op, tri, k, renumber[dec.faces_[f][k]]);
        tri++;
    }
    op->vertexcount = next;
    op->tricount = tri;

    if (op->normal) {
        std::vector<Vec3> sum(next, Vec3{0.0, 0.0, 0.0});
        for (size_t f = 0; f < dec.faces_.size(); f++) {
            if (!dec.face_alive_[f]) continue;
            const auto &t = dec.faces_[f];
            // Left unnormalised on purpose of the sum: its length is twice the area, so larger
            // triangles pull the vertex normal more strongly.
            const Vec3 n = cross(sub(dec.pos_[t[1]], dec.pos_[t[0]]), sub(dec.pos_[t[2]], dec.pos_[t[0]]));
            for (uint32_t w : t)
                for (int k = 0; k < 3; k++) sum[renumber[w]][k] += n[k];
        }
        for (size_t i = 0; i < next; i++) {
            Vec3 n = sum[i];
            const double len = sqrt(dot(n, n));
            // Opposing triangles can cancel to zero and huge coordinates can overflow; both cases
            // give a zero normal instead of a division producing NaN.
            if (len > 0.0 && std::isfinite(len))
                for (double &x : n) x /= len;
            else
                n = {0.0, 0.0, 0.0};
            writeNormal(op, i, n);
        }
    }
    return 1;
}

namespace {

// Greedy ordering for a simulated LRU vertex cache: each step emits the not yet emitted triangle
// with the best score among those touching the cache, where a vertex scores for being recent in
// the cache and for having few triangles left.
class CacheOrder {
  public:
    // Keeps a reference to `tris`, which must outlive the object. The steps build on each other:
    // triangle counts, list offsets, lists, vertex scores, then triangle scores.
    CacheOrder(const std::vector<std::array<uint32_t, 3>> &tris, size_t nverts, int cachesize)
        : tris_(tris), size_(cachesize), remaining_(nverts, 0), pos_(nverts, -1),
          vscore_(nverts, 0.0), tscore_(tris.size(), 0.0), emitted_(tris.size(), false) {
        std::vector<uint32_t> start(nverts + 1, 0);
        for (const auto &t : tris)
            for (uint32_t v : t) remaining_[v]++;
        // Running sums give each vertex a slice of adj_: counts 2, 1, 3 lead to offsets 0, 2, 3,
        // 6. A corner repeated within a triangle is counted and listed twice, which emit() matches
        // by decrementing twice.
        for (size_t v = 0; v < nverts; v++) start[v + 1] = start[v] + remaining_[v];
        adj_start_ = start;
        adj_.resize(start[nverts]);
        // Write cursors, one per vertex, so that adj_start_ keeps the slice beginnings.
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (uint32_t t = 0; t < tris.size(); t++)
            for (uint32_t v : tris[t]) adj_[fill[v]++] = t;
        for (size_t v = 0; v < nverts; v++) vscore_[v] = vertexScore((uint32_t)v);
        for (size_t t = 0; t < tris.size(); t++) tscore_[t] = triScore(t);
    }

    std::vector<uint32_t> run() {
        std::vector<uint32_t> order;
        order.reserve(tris_.size());
        size_t scan = 0;  // first triangle that may still be pending, in input order
        for (;;) {
            // Best pending triangle around the cached vertices.
            long best = -1;
            // Lower than the score of any pending triangle: its corners all have triangles left,
            // so each contributes more than 0.
            double best_score = -1.0;
            for (uint32_t v : cache_) {
                for (uint32_t k = adj_start_[v]; k < adj_start_[v + 1]; k++) {
                    const uint32_t t = adj_[k];
                    if (emitted_[t] || tscore_[t] <= best_score) continue;
                    best = t;
                    best_score = tscore_[t];
                }
            }
            // Happens at the start, when the cache is empty, and whenever the cached vertices have
            // no pending triangles. As scan only moves forward, all these searches together pass
            // over the input once.
            if (best < 0) {
                while (scan < tris_.size() && emitted_[scan]) scan++;
                if (scan == tris_.size()) break;
                best = (long)scan;
            }
            emit((uint32_t)best);
            order.push_back((uint32_t)best);
        }
        return order;
    }

  private:
    // Recency plus a bonus for few triangles left: 2.0 for the last one, 1.0 when four remain,
    // which helps to finish vertices off. Needs size_ above 3 because of the division.
    double vertexScore(uint32_t v) const {
        if (remaining_[v] == 0) return -1.0;
        double score = 0.0;
        if (pos_[v] >= 0) {
            // The corners of the latest triangle share one flat score, so their order within it
            // has no influence. Position 3 scores 1.0, and from there the score falls; with 32
            // entries position 31 gets (1/29)^1.5, about 0.006.
            if (pos_[v] < 3) {
                score = 0.75;
            } else {
                const double scale = 1.0 / (double)(size_ - 3);
                score = pow(1.0 - (double)(pos_[v] - 3) * scale, 1.5);
            }
        }
        return score + 2.0 / sqrt((double)remaining_[v]);
    }
    double triScore(size_t t) const {
        return vscore_[tris_[t][0]] + vscore_[tris_[t][1]] + vscore_[tris_[t][2]];
    }

    // Marks t as done, updates the simulated cache and refreshes the scores this affects, so that
    // run() can rely on tscore_ for triangles around the cache.
    void emit(uint32_t t) {
        emitted_[t] = true;
        for (uint32_t v : tris_[t]) remaining_[v]--;
        // The triangle's corners go to the front of the cache, most recent first.
        std::vector<uint32_t> next;
        next.reserve(cache_.size() + 3);
        for (int k = 2; k >= 0; k--)
            if (std::find(next.begin(), next.end(), tris_[t][k]) == next.end())
                next.push_back(tris_[t][k]);
        for (uint32_t v : cache_)
            if (std::find(next.begin(), next.end(), v) == next.end()) next.push_back(v);
        // Copied before the cut to size_, because vertices falling out of the cache lose their
        // recency score and must be rescored too.
        std::vector<uint32_t> touched = next;
        // Clearing all old positions first leaves evicted vertices at -1; the kept ones get their
        // new position below.
        for (uint32_t v : cache_) pos_[v] = -1;
        if (next.size() > (size_t)size_) next.resize((size_t)size_);
        for (size_t i = 0; i < next.size(); i++) pos_[next[i]] = (int)i;
        cache_.swap(next);
        for (uint32_t v : touched) vscore_[v] = vertexScore(v);
        // A separate loop, since a triangle may have several touched corners and its sum needs all
        // their new scores.
        for (uint32_t v : touched)
            for (uint32_t k = adj_start_[v]; k < adj_start_[v + 1]; k++)
                if (!emitted_[adj_[k]]) tscore_[adj_[k]] = triScore(adj_[k]);
    }

    const std::vector<std::array<uint32_t, 3>> &tris_;
    int size_;
    std::vector<uint32_t> remaining_;
    // Position in the simulated cache, 0 being the most recent, or -1 when not cached.
    std::vector<int> pos_;
    std::vector<double> vscore_, tscore_;
    std::vector<bool> emitted_;
    std::vector<uint32_t> adj_start_, adj_;
    std::vector<uint32_t> cache_;
};

}  // namespace

// Reorders the triangles in place for better vertex reuse; vertex numbers and the corner order
// within a triangle stay as they are. Returns 0 without writing for invalid arguments or an index
// out of range, otherwise 1.
int moOptimizeMesh(size_t vertexcount, size_t tricount, void *indices, int indexwidth,
                   size_t indexstride, void *reserved0, void *reserved1, int cachesize,
                   int threadcount, int flags) {
    (void)threadcount;
    (void)flags;
    if (reserved0 || reserved1 || cachesize < 0) return 0;
    if (indexwidth != 4 && indexwidth != 2) return 0;
    if (tricount && (!indices || indexstride < 3 * (size_t)indexwidth)) return 0;
    if (vertexcount > UINT32_MAX || tricount > UINT32_MAX) return 0;
    // 0 selects the default of 32 entries. Sizes 1 to 3 are raised to 4, the smallest for which
    // vertexScore() does not divide by zero.
    if (cachesize == 0) cachesize = 32;
    if (cachesize < 4) cachesize = 4;

    // Serves only to hand the index layout to readIndex and writeIndex; its other fields are not
    // used.
    mdOperation op;
    mdOperationInit(&op);
    op.indices = indices;
    op.indexwidth = indexwidth;
    op.indexstride = indexstride;
    std::vector<std::array<uint32_t, 3>> tris(tricount);
    for (size_t t = 0; t < tricount; t++) {
        for (int k = 0; k < 3; k++) {
            tris[t][k] = readIndex(&op, t, k);
            if (tris[t][k] >= vertexcount) return 0;
        }
    }
    const std::vector<uint32_t> order = CacheOrder(tris, vertexcount, cachesize).run();
    // Reads from the copy in `tris`, so overwriting the caller's array in the new order cannot
    // destroy triangles still to be written.
    for (size_t t = 0; t < tricount; t++)
        for (int k = 0; k < 3; k++) writeIndex(&op, t, k, tris[order[t]][k]);
    return 1;
}
