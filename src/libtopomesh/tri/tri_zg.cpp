// Face triangulation through the geometry library's nested-polygon triangulator: the face's outer
// loop and holes are projected into the face plane, triangulated, and the face is replaced by one
// triangle face per triangle, rejoined to its neighbours' edges.

#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tri.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tri/tri_private.h"

namespace {

// A short array kept in place up to N elements and on the heap beyond: the faces of most models
// have a handful of edges, and a face's arrays then cost no allocation.
template <typename T, size_t N>
class ScratchVec {
  public:
    ScratchVec() = default;
    explicit ScratchVec(size_t n) { resize(n); }
    ScratchVec(const ScratchVec &) = delete;
    ScratchVec &operator=(const ScratchVec &) = delete;
    void reserve(size_t n) {
        if (n > capacity()) move_to_heap(n);
    }
    void resize(size_t n) {
        reserve(n);
        size_ = n;
    }
    void push_back(const T &v) {
        if (size_ == capacity()) move_to_heap(2 * capacity());
        data()[size_++] = v;
    }
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T *data() { return heap_.empty() ? local_ : heap_.data(); }
    const T *data() const { return heap_.empty() ? local_ : heap_.data(); }
    T &operator[](size_t i) { return data()[i]; }
    const T &operator[](size_t i) const { return data()[i]; }
    T &back() { return data()[size_ - 1]; }
    T *begin() { return data(); }
    T *end() { return data() + size_; }
    const T *begin() const { return data(); }
    const T *end() const { return data() + size_; }

  private:
    size_t capacity() const { return heap_.empty() ? N : heap_.size(); }
    void move_to_heap(size_t n) {
        std::vector<T> h(n);
        std::copy(data(), data() + size_, h.begin());
        heap_.swap(h);
    }
    T local_[N];
    std::vector<T> heap_;
    size_t size_ = 0;
};

// An ordered pair of vertices (from, to), the key of the edge maps.
struct VertexPair {
    const struct vertex *from;
    const struct vertex *to;
    bool operator==(const VertexPair &o) const { return from == o.from && to == o.to; }
};

struct VertexPairHash {
    size_t operator()(const VertexPair &k) const {
        const uint64_t a = (uint64_t)(uintptr_t)k.from;
        const uint64_t b = (uint64_t)(uintptr_t)k.to;
        uint64_t h = a * 0x9e3779b97f4a7c15ull ^ (b + 0x632be59bd9b4e019ull + (a << 6) + (a >> 2));
        h ^= h >> 29;
        return (size_t)h;
    }
};

// Edgeuses keyed by the vertex pair they run between; the first insertion under a key stays.
// Entries are also kept in insertion order, which is the order the rejoining walks them in. Small
// maps (the faces of most models have a handful of edges) are searched linearly; larger ones
// through a hash table, so that rejoining stays linear in the number of edges.
class EdgeMap {
  public:
    explicit EdgeMap(size_t expected) : hashed_(expected > kLinearMax) {
        if (hashed_) map_.reserve(expected);
        order_.reserve(expected);
    }
    void insert(const struct vertex *from, const struct vertex *to, struct edgeuse *eu) {
        const VertexPair key{from, to};
        if (hashed_) {
            if (map_.emplace(key, eu).second) order_.push_back({key, eu});
        } else if (!find(from, to)) {
            order_.push_back({key, eu});
        }
    }
    struct edgeuse *find(const struct vertex *from, const struct vertex *to) const {
        const VertexPair key{from, to};
        if (hashed_) {
            const auto it = map_.find(key);
            return it == map_.end() ? nullptr : it->second;
        }
        for (const Entry &e : order_)
            if (e.key == key) return e.eu;
        return nullptr;
    }
    struct Entry {
        VertexPair key;
        struct edgeuse *eu;
    };
    const ScratchVec<Entry, 16> &entries() const { return order_; }

  private:
    static constexpr size_t kLinearMax = 48;
    bool hashed_;
    std::unordered_map<VertexPair, struct edgeuse *, VertexPairHash> map_;
    ScratchVec<Entry, 16> order_;
};

// True when the edge of eu is used by this face pair only.
bool eu_alone(const struct edgeuse *eu) {
    return eu->radial_p == eu->eumate_p;
}

const fastf_t *eu_point(const struct edgeuse *eu) {
    return eu->vu_p->v_p->vg_p->coord;
}

int count_eu(const struct loopuse *lu) {
    int n = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd)
    n++;
    return n;
}

// Squared length of the loop's Newell area vector.
fastf_t newell_magsq(const struct loopuse *lu) {
    vect_t n = {0.0, 0.0, 0.0};
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const struct edgeuse *nx = (const struct edgeuse *)eu->l.forw;
        if ((const struct zu_list *)nx == &lu->down_hd) nx = (const struct edgeuse *)nx->l.forw;
        const fastf_t *p = eu_point(eu);
        const fastf_t *q = eu_point(nx);
        n[0] += (p[1] - q[1]) * (p[2] + q[2]);
        n[1] += (p[2] - q[2]) * (p[0] + q[0]);
        n[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    return VDOT(n, n);
}

// Whether every vertex of the face's edge loops carries a point (the projection needs them).
bool loops_have_points(const struct faceuse *fu) {
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (!tri_is_edge_loop(lu)) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            if (!eu->vu_p->v_p->vg_p) return false;
        }
    }
    return true;
}

// Picks the outer loop and the holes; false when this method does not take the face.
bool choose_outer_loop(struct faceuse *fu, struct loopuse **outer_out,
                       ScratchVec<struct loopuse *, 8> *holes) {
    int n_same = 0, n_opp = 0;
    struct loopuse *best_same = nullptr;
    int best_same_cnt = 0;
    struct loopuse *best_opp = nullptr;
    int best_opp_cnt = 0;
    fastf_t best_opp_len = -1.0;
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (!tri_is_edge_loop(lu)) continue;
        const int cnt = count_eu(lu);
        if (lu->orientation == OT_SAME) {
            n_same++;
            if (!best_same || cnt > best_same_cnt) {
                best_same = lu;
                best_same_cnt = cnt;
            }
        } else if (lu->orientation == OT_OPPOSITE) {
            n_opp++;
            const fastf_t len = newell_magsq(lu);
            if (len > best_opp_len) {
                best_opp_len = len;
                best_opp = lu;
                best_opp_cnt = cnt;
            }
        }
    }

    struct loopuse *outer = nullptr;
    if (n_same == 0 && n_opp > 0 && best_opp_cnt >= 3) {
        outer = best_opp;
        if (best_opp_cnt == 3 && n_opp == 1) return false;
    } else {
        if (n_same != 1 || best_same_cnt < 3) return false;
        if (n_opp == 1 && best_opp_cnt >= 3) {
            outer = newell_magsq(best_opp) > newell_magsq(best_same) ? best_opp : best_same;
        } else {
            outer = best_same;
            if (best_same_cnt == 3 && n_opp == 0) return false;
        }
    }

    holes->clear();
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (lu == outer || !tri_is_edge_loop(lu)) continue;
        if (lu->orientation == OT_SAME || lu->orientation == OT_OPPOSITE) holes->push_back(lu);
    }
    *outer_out = outer;
    return true;
}

// The faceuse's normal: the face plane's, reversed for a non-OT_SAME use and again for a flipped
// face.
void faceuse_normal(const struct faceuse *fu, vect_t n) {
    const struct face *f = fu->f_p;
    VMOVE(n, f->g.plane_p->N);
    if (fu->orientation != OT_SAME) VREVERSE(n, n);
    if (f->flip) VREVERSE(n, n);
}

// Hilbert-curve index of order 16 of grid cell (x, y), as the triangulator orders its points.
uint32_t hilbert_index(uint32_t x, uint32_t y) {
    uint32_t d = 0;
    for (uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = s - 1 - x;
                y = s - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

}  // namespace

// The exact orientation and in-circle signs of the geometry library, the ones its triangulator
// decides with.
namespace zg::pred {
int orient2d(const double *a, const double *b, const double *c);
int incircle(const double *a, const double *b, const double *c, const double *d);
}  // namespace zg::pred

namespace {

// The in-circle sign of d against a, b, c. When all eight coordinates are integers of magnitude
// at most 2^11, every difference, product and sum of the determinant is an integer below 2^53, so
// the determinant computed in doubles is exact, ties (four points on one circle) included;
// otherwise the geometry library's exact predicate decides.
int incircle_sign(const double *a, const double *b, const double *c, const double *d) {
    constexpr double kMaxInt = 2048.0;
    const double *p[4] = {a, b, c, d};
    bool small_ints = true;
    for (const double *q : p)
        for (int k = 0; k < 2; k++)
            small_ints = small_ints && std::fabs(q[k]) <= kMaxInt && std::trunc(q[k]) == q[k];
    if (!small_ints) return zg::pred::incircle(a, b, c, d);
    const double adx = a[0] - d[0], ady = a[1] - d[1];
    const double bdx = b[0] - d[0], bdy = b[1] - d[1];
    const double cdx = c[0] - d[0], cdy = c[1] - d[1];
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) +
                       clift * (adx * bdy - bdx * ady);
    return (det > 0.0) - (det < 0.0);
}

}  // namespace

int nmg_tri_quad_cdt(const point2d_t pts[4], int faces[6]) {
    using zg::pred::orient2d;
    for (int i = 0; i < 4; i++)
        if (!std::isfinite(pts[i][0]) || !std::isfinite(pts[i][1])) return 1;
    // Strictly convex: every corner turns the same way, so no three points are collinear.
    int turns = 0;
    for (int i = 0; i < 4; i++) turns += orient2d(pts[i], pts[(i + 1) % 4], pts[(i + 2) % 4]);
    if (turns != 4 && turns != -4) return 1;

    // Insertion order: along the Hilbert curve over the bounding box, ties by number
    double lo[2] = {pts[0][0], pts[0][1]}, hi[2] = {lo[0], lo[1]};
    for (int i = 1; i < 4; i++) {
        for (int k = 0; k < 2; k++) {
            lo[k] = std::min(lo[k], pts[i][k]);
            hi[k] = std::max(hi[k], pts[i][k]);
        }
    }
    const double ext = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    const double scale = ext > 0 ? 65535.0 / ext : 0.0;
    std::pair<uint32_t, int> order[4];
    for (int i = 0; i < 4; i++) {
        const uint32_t gx = uint32_t((pts[i][0] - lo[0]) * scale);
        const uint32_t gy = uint32_t((pts[i][1] - lo[1]) * scale);
        order[i] = {hilbert_index(std::min(gx, 65535u), std::min(gy, 65535u)), i};
    }
    std::sort(order, order + 4);

    // The first three make the seed triangle, counter-clockwise; the fourth lies beyond exactly
    // one of its edges (the quadrilateral is convex).
    int s[3] = {order[0].second, order[1].second, order[2].second};
    const int v = order[3].second;
    if (orient2d(pts[s[0]], pts[s[1]], pts[s[2]]) < 0) std::swap(s[1], s[2]);
    auto nx = [](int i) { return i == 2 ? 0 : i + 1; };
    auto pv = [](int i) { return i == 0 ? 2 : i - 1; };
    int beyond = -1;
    for (int i = 0; i < 3; i++)
        if (orient2d(pts[s[nx(i)]], pts[s[pv(i)]], pts[v]) < 0) beyond = i;
    if (beyond < 0) return 1;

    auto put = [&faces](int t, int a, int b, int c) {
        faces[3 * t] = a;
        faces[3 * t + 1] = b;
        faces[3 * t + 2] = c;
    };
    if (incircle_sign(pts[s[0]], pts[s[1]], pts[s[2]], pts[v]) > 0) {
        // The fourth point lies inside the seed's circle: the seed is replaced by the fan of its
        // two other edges to that point, in edge order.
        int t = 0;
        for (int i = 0; i < 3; i++)
            if (i != beyond) put(t++, s[nx(i)], v, s[pv(i)]);
    } else {
        // The seed stays, and the fourth point is joined to the edge it lies beyond
        put(0, s[0], s[2], s[1]);
        put(1, s[pv(beyond)], v, s[nx(beyond)]);
    }
    return 0;
}

namespace {

void free_faces(int *faces) {
    if (faces) zu_free(faces, "nmg_tri_fu_zg tri_faces");
}

}  // namespace

int nmg_tri_fu_zg(struct faceuse *fu, const struct zn_tol *tol) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_TOL(tol);

    // Faces without a plane or with a vertex lacking its point cannot be projected.
    if (!fu->f_p || !fu->f_p->g.magic_p || *fu->f_p->g.magic_p != NMG_FACE_G_PLANE_MAGIC) return 1;
    if (!loops_have_points(fu)) return 1;

    struct loopuse *outer = nullptr;
    ScratchVec<struct loopuse *, 8> holes;
    if (!choose_outer_loop(fu, &outer, &holes)) return 1;

    // Projection frame in the face plane
    vect_t normal, u_dir, v_dir;
    faceuse_normal(fu, normal);
    zn_vec_ortho(u_dir, normal);
    VCROSS(v_dir, normal, u_dir);
    point_t origin;
    VMOVE(origin, eu_point((const struct edgeuse *)outer->down_hd.forw));

    // Points: the outer loop first, then each hole, every loop in its own order
    ScratchVec<struct loopuse *, 8> rings;
    rings.push_back(outer);
    for (struct loopuse *h : holes) rings.push_back(h);
    size_t npts = 0;
    for (const struct loopuse *lu : rings) npts += (size_t)count_eu(lu);

    ScratchVec<double, 32> pts2d_store(2 * npts);
    point2d_t *pts2d = reinterpret_cast<point2d_t *>(pts2d_store.data());
    ScratchVec<struct vertex *, 16> verts(npts);
    ScratchVec<int, 16> indices(npts);
    ScratchVec<size_t, 8> ring_start, ring_len;
    EdgeMap neighbours(2 * npts);
    struct faceuse *fumate = fu->fumate_p;
    size_t k = 0;
    for (const struct loopuse *lu : rings) {
        ring_start.push_back(k);
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            vect_t d;
            VSUB2(d, eu_point(eu), origin);
            pts2d[k][0] = VDOT(d, u_dir);
            pts2d[k][1] = VDOT(d, v_dir);
            verts[k] = eu->vu_p->v_p;
            indices[k] = (int)k;
            k++;
        }
        ring_len.push_back(k - ring_start.back());
    }

    // Neighbour map over every edge loop of the face. A partner inside this same face pair (an
    // edge used twice by the face) dies with the face, so it is not kept. The edgeuses of the
    // pair are those of the face's edge loops and their mates; a small face finds a partner
    // among them by address, without reading the partner's loop and face.
    constexpr size_t kOwnMax = 32;
    const struct edgeuse *own[kOwnMax];
    size_t n_own = 0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (!tri_is_edge_loop(lu)) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            if (n_own + 2 > kOwnMax) {
                n_own = kOwnMax + 1;  // too many: partners are placed by their faceuse
                break;
            }
            own[n_own++] = eu;
            own[n_own++] = eu->eumate_p;
        }
        if (n_own > kOwnMax) break;
    }
    auto in_this_face = [&](const struct edgeuse *partner) {
        if (n_own > kOwnMax) {
            const struct faceuse *pfu = nmg_find_fu_of_eu(partner);
            return pfu == fu || pfu == fumate;
        }
        for (size_t i = 0; i < n_own; i++)
            if (own[i] == partner) return true;
        return false;
    };
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (!tri_is_edge_loop(lu)) continue;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            if (eu_alone(eu)) continue;
            struct edgeuse *partner = eu->radial_p;
            if (in_this_face(partner)) continue;
            neighbours.insert(partner->vu_p->v_p, partner->eumate_p->vu_p->v_p, partner);
        }
    }

    // The outer ring goes to the triangulator counter-clockwise in (u, v)
    fastf_t area2 = 0.0;
    const size_t n_outer = ring_len[0];
    for (size_t i = 0; i < n_outer; i++) {
        const size_t j = (i + 1) % n_outer;
        area2 += pts2d[i][0] * pts2d[j][1] - pts2d[j][0] * pts2d[i][1];
    }
    if (area2 < 0.0) {
        for (size_t i = 0, j = n_outer - 1; i < j; i++, j--) std::swap(indices[i], indices[j]);
    }

    std::vector<const int *> hole_arrays;
    std::vector<size_t> hole_lens;
    for (size_t h = 1; h < rings.size(); h++) {
        hole_arrays.push_back(&indices[ring_start[h]]);
        hole_lens.push_back(ring_len[h]);
    }

    // A convex quadrilateral is cut here along the diagonal the triangulator would choose, into
    // the same two triangles in the same order; any other face goes to the triangulator.
    int quad_faces[6];
    int *faces = nullptr;
    int num_faces = 0;
    if (npts == 4 && holes.empty() && nmg_tri_quad_cdt(pts2d, quad_faces) == 0) {
        faces = quad_faces;
        num_faces = 2;
    } else {
        const int ret = zg_nested_poly_triangulate(
            &faces, &num_faces, nullptr, nullptr, indices.data(), n_outer,
            hole_arrays.empty() ? nullptr : hole_arrays.data(),
            hole_lens.empty() ? nullptr : hole_lens.data(), hole_arrays.size(), nullptr, 0, pts2d,
            npts, TRI_CONSTRAINED_DELAUNAY);
        if (ret != 0 || num_faces <= 0 || !faces) {
            free_faces(faces);
            return 1;
        }
    }
    auto release_faces = [&]() {
        if (faces != quad_faces) free_faces(faces);
    };

    // Every triangle is checked before the face is killed: indices in range, three distinct
    // vertices, a plane that can be made and faces the normal's way, and as many triangles as a
    // polygon of these points and holes has. Any failure leaves the face as it came, for the planar
    // method; dropping a triangle after the kill would leave a hole in the surface.
    struct zn_tol tri_tol = *tol;
    tri_tol.dist = SMALL_FASTF;
    tri_tol.dist_sq = SMALL_FASTF * SMALL_FASTF;
    const long expected = (long)npts + 2 * (long)holes.size() - 2;
    bool ok = (long)num_faces == expected;
    ScratchVec<double, 8 * 4> planes_store(4 * (ok ? (size_t)num_faces : 1));
    plane_t *planes = reinterpret_cast<plane_t *>(planes_store.data());
    for (int t = 0; ok && t < num_faces; t++) {
        const int a = faces[3 * t], b = faces[3 * t + 1], c = faces[3 * t + 2];
        if (a < 0 || b < 0 || c < 0 || (size_t)a >= npts || (size_t)b >= npts ||
            (size_t)c >= npts) {
            ok = false;
            break;
        }
        const struct vertex *va = verts[a], *vb = verts[b], *vc = verts[c];
        if (!va || !vb || !vc || va == vb || vb == vc || va == vc) {
            ok = false;
            break;
        }
        // A triangle facing against the face would turn the surface inside out there.
        if (zg_make_plane_3pnts(planes[t], va->vg_p->coord, vc->vg_p->coord, vb->vg_p->coord,
                                &tri_tol) < 0 ||
            VDOT(planes[t], normal) <= 0.0)
            ok = false;
    }
    if (!ok) {
        release_faces();
        return 1;
    }

    // Replace the face by its triangles. The triangles are made before the face is killed:
    // vertices used by this face alone would otherwise die with it.
    struct shell *s = fu->s_p;
    EdgeMap tri_edges(6 * (size_t)num_faces);
    for (int t = 0; t < num_faces; t++) {
        struct vertex *tv[3] = {verts[faces[3 * t]], verts[faces[3 * t + 2]],
                                verts[faces[3 * t + 1]]};
        struct faceuse *nfu = nmg_cface(s, tv, 3);
        if (!nfu) continue;
        nmg_face_g(nfu, planes[t]);
        const struct loopuse *nlu = (const struct loopuse *)nfu->lu_hd.forw;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &nlu->down_hd)
        tri_edges.insert(eu->vu_p->v_p, eu->eumate_p->vu_p->v_p, eu);
    }
    release_faces();
    nmg_kfu(fu);

    // Rejoin the new edges to each other and to the neighbours' edges
    for (const EdgeMap::Entry &ent : tri_edges.entries()) {
        struct edgeuse *e = ent.eu;
        if (!eu_alone(e)) continue;
        const struct vertex *A = ent.key.from, *B = ent.key.to;
        struct edgeuse *other = neighbours.find(B, A);
        if (other && eu_alone(other)) {
            nmg_je(e, other);
            continue;
        }
        other = neighbours.find(A, B);
        if (other && other != e && eu_alone(other)) {
            nmg_je(e, other);
            continue;
        }
        other = tri_edges.find(B, A);
        if (other && other != e && eu_alone(other)) nmg_je(e, other);
    }
    return 0;
}
