// Constrained Delaunay triangulation. Points go in one by one (Bowyer-Watson cavities, in the
// order of a Hilbert curve, located by a visibility walk); the hull is closed by "ghost"
// triangles around one vertex at infinity so that every insertion is the same operation.
// Constrained edges are then recovered by cutting out the triangles a segment crosses and
// re-triangulating the two pseudo-polygons on either side of it; a flood fill across the
// constrained edges finally classifies every triangle as outside, inside an outline or in a hole.
#include <zg/cdt/cdt.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <zg/predicates/predicates.h>

namespace zg::cdt {
namespace {

constexpr uint32_t kInf = 0xffffffffu;   // the vertex at infinity
constexpr uint32_t kNone = 0xffffffffu;  // no triangle

inline int nx(int i) { return i == 2 ? 0 : i + 1; }
inline int pv(int i) { return i == 0 ? 2 : i - 1; }

// Key along a Hilbert curve of order 16 for grid cell (x, y).
uint32_t hilbert_key(uint32_t x, uint32_t y)
{
    uint32_t d = 0;
    for (uint32_t s = 1u << 15; s > 0; s >>= 1) {
        uint32_t rx = (x & s) ? 1 : 0;
        uint32_t ry = (y & s) ? 1 : 0;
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

// Triangle with vertices counter-clockwise (y up); edge i is opposite v[i] and runs from
// v[i+1] to v[i+2]; n[i] is the triangle across edge i; bit i of cons marks it constrained.
struct Tri {
    uint32_t v[3];
    uint32_t n[3];
    uint8_t cons;
};

// A directed edge held by a triangle: the edge opposite corner idx of tri.
struct Ref {
    uint32_t tri;
    int idx;
};

class Mesh {
public:
    Mesh(const double *xy, size_t n) : xy_(xy), n_(n) {}

    void insert_all_points();
    void insert_constraint(uint32_t a, uint32_t b);
    void classify(const std::unordered_map<uint64_t, int> &owner, const std::vector<bool> &is_hole,
                  std::vector<Triangle> &out);

private:
    const double *pt(uint32_t v) const { return xy_ + 2 * size_t(v); }
    bool ghost(const Tri &t) const { return t.v[0] == kInf || t.v[1] == kInf || t.v[2] == kInf; }
    int corner_of(const Tri &t, uint32_t v) const
    {
        return t.v[0] == v ? 0 : (t.v[1] == v ? 1 : (t.v[2] == v ? 2 : -1));
    }
    int edge_to(uint32_t t, uint32_t nb) const
    {
        const Tri &x = tris_[t];
        return x.n[0] == nb ? 0 : (x.n[1] == nb ? 1 : 2);
    }
    uint32_t new_tri();
    bool conflict(uint32_t t, const double *p) const;
    uint32_t locate(uint32_t v);
    void insert_point(uint32_t v);
    void link(uint32_t t, int i, Ref r);
    Ref fill(const std::vector<uint32_t> &P, const std::vector<Ref> &E, size_t lo, size_t hi);
    Ref find_edge(uint32_t x, uint32_t y) const;
    void flip(uint32_t t, int i);
    void recover_by_flips(uint32_t a, uint32_t b, std::vector<std::pair<uint32_t, uint32_t>> crossing);

    const double *xy_;
    size_t n_;
    std::vector<Tri> tris_;
    std::vector<uint32_t> free_;   // slots of deleted triangles, reused first
    std::vector<uint32_t> mark_;   // per triangle: the stamp of the last cavity holding it
    uint32_t stamp_ = 0;
    uint32_t hint_ = 0;
    uint32_t walk_rand_ = 12345;
    std::vector<uint32_t> vtri_;   // per vertex: one triangle having it as a corner
    // Scratch of the point insertion, kept between calls.
    std::vector<uint32_t> cavity_, stack_;
    struct Bnd {
        uint32_t from, to;
        Ref out;
    };
    std::vector<Bnd> bnd_;
    std::vector<std::pair<uint32_t, uint32_t>> by_from_;
};

uint32_t Mesh::new_tri()
{
    if (!free_.empty()) {
        uint32_t t = free_.back();
        free_.pop_back();
        return t;
    }
    tris_.push_back(Tri{});
    mark_.push_back(0);
    return uint32_t(tris_.size() - 1);
}

// Whether p lies strictly inside the circumcircle of t; for a ghost triangle, whether p lies
// strictly outside its hull edge, or on the open hull edge itself.
bool Mesh::conflict(uint32_t ti, const double *p) const
{
    const Tri &t = tris_[ti];
    int k = corner_of(t, kInf);
    if (k < 0) return pred::incircle(pt(t.v[0]), pt(t.v[1]), pt(t.v[2]), p) > 0;
    const double *a = pt(t.v[nx(k)]);
    const double *b = pt(t.v[pv(k)]);
    int o = pred::orient2d(a, b, p);
    if (o != 0) return o > 0;
    double dot_a = (p[0] - a[0]) * (b[0] - a[0]) + (p[1] - a[1]) * (b[1] - a[1]);
    double dot_b = (p[0] - b[0]) * (a[0] - b[0]) + (p[1] - b[1]) * (a[1] - b[1]);
    return dot_a > 0 && dot_b > 0;
}

// A triangle in conflict with point v, found by walking from the last insertion.
uint32_t Mesh::locate(uint32_t v)
{
    const double *p = pt(v);
    uint32_t t = hint_;
    if (t >= tris_.size()) t = 0;
    {
        const Tri &g = tris_[t];
        int k = corner_of(g, kInf);
        if (k >= 0) t = g.n[k];
    }
    for (;;) {
        const Tri &c = tris_[t];
        if (ghost(c)) return t;
        walk_rand_ = walk_rand_ * 1103515245u + 12345u;
        int start = int((walk_rand_ >> 16) % 3);
        bool moved = false;
        for (int s = 0; s < 3; s++) {
            int i = (start + s) % 3;
            if (pred::orient2d(pt(c.v[nx(i)]), pt(c.v[pv(i)]), p) < 0) {
                t = c.n[i];
                moved = true;
                break;
            }
        }
        if (moved) continue;
        for (int i = 0; i < 3; i++) {
            const double *q = pt(c.v[i]);
            if (q[0] == p[0] && q[1] == p[1]) throw Error("duplicate points");
        }
        return t;
    }
}

void Mesh::insert_point(uint32_t v)
{
    const double *p = pt(v);
    uint32_t start = locate(v);

    // Grow the cavity of triangles in conflict with p.
    ++stamp_;
    cavity_.clear();
    bnd_.clear();
    stack_.clear();
    stack_.push_back(start);
    mark_[start] = stamp_;
    while (!stack_.empty()) {
        uint32_t t = stack_.back();
        stack_.pop_back();
        cavity_.push_back(t);
        for (int i = 0; i < 3; i++) {
            uint32_t nb = tris_[t].n[i];
            if (mark_[nb] == stamp_) continue;
            if (conflict(nb, p)) {
                mark_[nb] = stamp_;
                stack_.push_back(nb);
            } else {
                bnd_.push_back(Bnd{tris_[t].v[nx(i)], tris_[t].v[pv(i)], Ref{nb, edge_to(nb, t)}});
            }
        }
    }
    for (uint32_t t : cavity_) free_.push_back(t);

    // Fan the cavity boundary to p.
    by_from_.clear();
    for (const Bnd &b : bnd_) {
        uint32_t t = new_tri();
        Tri &x = tris_[t];
        x.v[0] = b.from;
        x.v[1] = b.to;
        x.v[2] = v;
        x.n[0] = x.n[1] = kNone;
        x.n[2] = b.out.tri;
        x.cons = 0;
        tris_[b.out.tri].n[b.out.idx] = t;
        by_from_.emplace_back(b.from, t);
    }
    bool sorted = by_from_.size() > 24;
    if (sorted) std::sort(by_from_.begin(), by_from_.end());
    auto find_from = [&](uint32_t from) -> uint32_t {
        if (sorted) {
            auto it = std::lower_bound(by_from_.begin(), by_from_.end(),
                                       std::make_pair(from, uint32_t(0)));
            return it->second;
        }
        for (const auto &e : by_from_)
            if (e.first == from) return e.second;
        return kNone;
    };
    for (const auto &e : by_from_) {
        uint32_t t = e.second;
        uint32_t nb = find_from(tris_[t].v[1]);  // the fan triangle across edge (to, p)
        tris_[t].n[0] = nb;
        tris_[nb].n[1] = t;
    }
    hint_ = by_from_.front().second;
}

void Mesh::insert_all_points()
{
    if (n_ >= kInf) throw Error("too many points");
    // Insertion order along a Hilbert curve over the bounding box.
    double lo[2] = {pt(0)[0], pt(0)[1]}, hi[2] = {lo[0], lo[1]};
    for (size_t i = 1; i < n_; i++) {
        for (int k = 0; k < 2; k++) {
            lo[k] = std::min(lo[k], pt(uint32_t(i))[k]);
            hi[k] = std::max(hi[k], pt(uint32_t(i))[k]);
        }
    }
    double ext = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    double scale = ext > 0 ? 65535.0 / ext : 0.0;
    std::vector<std::pair<uint32_t, uint32_t>> order(n_);
    for (size_t i = 0; i < n_; i++) {
        const double *q = pt(uint32_t(i));
        auto gx = uint32_t((q[0] - lo[0]) * scale), gy = uint32_t((q[1] - lo[1]) * scale);
        order[i] = {hilbert_key(std::min(gx, 65535u), std::min(gy, 65535u)), uint32_t(i)};
    }
    std::sort(order.begin(), order.end());

    // Seed: the first three points of the order that are not collinear.
    uint32_t i0 = order[0].second, i1 = kNone, i2 = kNone;
    for (const auto &o : order) {
        const double *q = pt(o.second);
        if (q[0] != pt(i0)[0] || q[1] != pt(i0)[1]) {
            i1 = o.second;
            break;
        }
    }
    if (i1 == kNone) throw Error("duplicate points");
    int turn = 0;
    for (const auto &o : order) {
        if (o.second == i0 || o.second == i1) continue;
        turn = pred::orient2d(pt(i0), pt(i1), pt(o.second));
        if (turn != 0) {
            i2 = o.second;
            break;
        }
    }
    if (i2 == kNone) throw Error("all points are collinear");
    if (turn < 0) std::swap(i1, i2);

    tris_.reserve(2 * n_ + 2);
    mark_.reserve(2 * n_ + 2);
    const uint32_t s[3] = {i0, i1, i2};
    uint32_t f = new_tri();
    uint32_t g[3];
    for (int i = 0; i < 3; i++) g[i] = new_tri();
    tris_[f] = Tri{{i0, i1, i2}, {g[0], g[1], g[2]}, 0};
    // Ghost g[i] lies across edge i of the seed: (v[i+2], v[i+1], inf).
    for (int i = 0; i < 3; i++) {
        uint32_t a = s[pv(i)], b = s[nx(i)];
        // Its edge (b, inf) meets the ghost across the seed edge starting at b, and (inf, a) the
        // ghost across the seed edge ending at a.
        tris_[g[i]] = Tri{{a, b, kInf}, {g[pv(i)], g[nx(i)], f}, 0};
    }
    hint_ = f;

    for (const auto &o : order) {
        uint32_t v = o.second;
        if (v == i0 || v == i1 || v == i2) continue;
        insert_point(v);
    }

    vtri_.assign(n_, kNone);
    for (uint32_t t = 0; t < tris_.size(); t++)
        for (uint32_t v : tris_[t].v)
            if (v != kInf) vtri_[v] = t;
    free_.clear();
}

void Mesh::link(uint32_t t, int i, Ref r)
{
    tris_[t].n[i] = r.tri;
    tris_[r.tri].n[r.idx] = t;
    if (tris_[r.tri].cons & (1u << r.idx)) tris_[t].cons |= uint8_t(1u << i);
}

// Triangulates the pseudo-polygon P[lo..hi], whose chain lies to the left of P[lo] -> P[hi];
// E[i] is the outside triangle holding chain edge P[i] -> P[i+1]. Returns what holds the
// directed edge P[lo] -> P[hi].
Ref Mesh::fill(const std::vector<uint32_t> &P, const std::vector<Ref> &E, size_t lo, size_t hi)
{
    if (hi == lo + 1) return E[lo];
    size_t c = lo + 1;
    for (size_t j = lo + 2; j < hi; j++)
        if (pred::incircle(pt(P[lo]), pt(P[hi]), pt(P[c]), pt(P[j])) > 0) c = j;
    uint32_t t = new_tri();
    tris_[t] = Tri{{P[lo], P[hi], P[c]}, {kNone, kNone, kNone}, 0};
    link(t, 1, fill(P, E, lo, c));
    link(t, 0, fill(P, E, c, hi));
    for (uint32_t v : tris_[t].v) vtri_[v] = t;
    return Ref{t, 2};
}

void Mesh::insert_constraint(uint32_t a, uint32_t b)
{
    const double *pa = pt(a), *pb = pt(b);
    auto on_segment = [&](uint32_t w) {
        const double *q = pt(w);
        return pred::orient2d(pa, pb, q) == 0 &&
               (q[0] - pa[0]) * (pb[0] - pa[0]) + (q[1] - pa[1]) * (pb[1] - pa[1]) > 0;
    };

    // Find the triangle at a through which the segment leaves a, or the edge a-b itself.
    uint32_t t = vtri_[a], first = t;
    int ia = -1;
    for (;;) {
        const Tri &x = tris_[t];
        ia = corner_of(x, a);
        uint32_t v1 = x.v[nx(ia)], v2 = x.v[pv(ia)];
        if (v1 == b || v2 == b) {
            tris_[t].cons |= uint8_t(1u << (v1 == b ? pv(ia) : nx(ia)));
            uint32_t nb = x.n[v1 == b ? pv(ia) : nx(ia)];
            tris_[nb].cons |= uint8_t(1u << edge_to(nb, t));
            return;
        }
        if (!ghost(x)) {
            if (on_segment(v1) || on_segment(v2))
                throw Error("a point lies exactly on a constrained edge");
            if (pred::orient2d(pa, pt(v1), pb) > 0 && pred::orient2d(pa, pt(v2), pb) < 0) break;
        }
        t = x.n[nx(ia)];
        if (t == first) throw Error("constrained edge not found in the triangulation");
    }

    // Walk across the triangles the segment crosses, collecting both chains and their edges.
    std::vector<uint32_t> crossed{t};
    std::vector<uint32_t> upper{a}, lower{a};
    std::vector<Ref> upper_e, lower_e;
    auto outside_of = [&](uint32_t tri, int i) {
        uint32_t nb = tris_[tri].n[i];
        return Ref{nb, edge_to(nb, tri)};
    };
    uint32_t l = tris_[t].v[nx(ia)], u = tris_[t].v[pv(ia)];
    lower.push_back(l);
    upper.push_back(u);
    lower_e.push_back(outside_of(t, pv(ia)));
    upper_e.push_back(outside_of(t, nx(ia)));
    int e = ia;
    std::vector<std::pair<uint32_t, uint32_t>> crossing;
    for (;;) {
        if (tris_[t].cons & (1u << e)) throw Error("constrained edges intersect");
        crossing.emplace_back(l, u);
        uint32_t nt = tris_[t].n[e];
        const Tri &y = tris_[nt];
        if (ghost(y)) throw Error("constrained edge leaves the triangulation");
        crossed.push_back(nt);
        int iw = (y.v[0] != u && y.v[0] != l) ? 0 : ((y.v[1] != u && y.v[1] != l) ? 1 : 2);
        uint32_t w = y.v[iw];
        int il = corner_of(y, l), iu = corner_of(y, u);
        if (w == b) {
            lower_e.push_back(outside_of(nt, iu));
            upper_e.push_back(outside_of(nt, il));
            lower.push_back(b);
            upper.push_back(b);
            break;
        }
        int o = pred::orient2d(pa, pb, pt(w));
        if (o == 0) throw Error("a point lies exactly on a constrained edge");
        if (o > 0) {
            upper_e.push_back(outside_of(nt, il));
            upper.push_back(w);
            u = w;
            e = iu;
        } else {
            lower_e.push_back(outside_of(nt, iu));
            lower.push_back(w);
            l = w;
            e = il;
        }
        t = nt;
    }

    // When the segment dips around a vertex joined to the rest of its side by a single edge, a
    // chain meets that edge twice and the sides are no simple polygons: recover the edge by flips.
    for (const auto *chain : {&upper, &lower}) {
        std::vector<uint32_t> sorted = *chain;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
            recover_by_flips(a, b, std::move(crossing));
            return;
        }
    }

    // Re-triangulate both sides; the lower chain is turned so that it lies left of b -> a.
    for (uint32_t c : crossed) free_.push_back(c);
    std::reverse(lower.begin(), lower.end());
    std::reverse(lower_e.begin(), lower_e.end());
    Ref up = fill(upper, upper_e, 0, upper.size() - 1);
    Ref dn = fill(lower, lower_e, 0, lower.size() - 1);
    tris_[up.tri].n[up.idx] = dn.tri;
    tris_[dn.tri].n[dn.idx] = up.tri;
    tris_[up.tri].cons |= uint8_t(1u << up.idx);
    tris_[dn.tri].cons |= uint8_t(1u << dn.idx);
}

// The triangle and corner whose opposite edge runs from x to y.
Ref Mesh::find_edge(uint32_t x, uint32_t y) const
{
    uint32_t t = vtri_[x], first = t;
    for (;;) {
        const Tri &q = tris_[t];
        int ix = corner_of(q, x);
        if (q.v[nx(ix)] == y) return Ref{t, pv(ix)};
        t = q.n[nx(ix)];
        if (t == first) throw Error("edge not found in the triangulation");
    }
}

// Replaces the edge opposite corner i of t by the other diagonal of its quadrilateral.
void Mesh::flip(uint32_t t, int i)
{
    uint32_t nb = tris_[t].n[i];
    int j = edge_to(nb, t);
    Tri T = tris_[t], N = tris_[nb];
    uint32_t p = T.v[i], r = T.v[nx(i)], s = T.v[pv(i)], q = N.v[j];
    // Outer neighbours: A across s-p, B across p-r (in t); C across q-s, D across r-q (in nb).
    Ref A{T.n[nx(i)], 0}, B{T.n[pv(i)], 0}, C{N.n[pv(j)], 0}, D{N.n[nx(j)], 0};
    bool cA = T.cons >> nx(i) & 1, cB = T.cons >> pv(i) & 1, cC = N.cons >> pv(j) & 1, cD = N.cons >> nx(j) & 1;
    A.idx = edge_to(A.tri, t);
    B.idx = edge_to(B.tri, t);
    C.idx = edge_to(C.tri, nb);
    D.idx = edge_to(D.tri, nb);
    tris_[t] = Tri{{p, r, q}, {D.tri, nb, B.tri}, uint8_t((cD ? 1 : 0) | (cB ? 4 : 0))};
    tris_[nb] = Tri{{q, s, p}, {A.tri, t, C.tri}, uint8_t((cA ? 1 : 0) | (cC ? 4 : 0))};
    tris_[D.tri].n[D.idx] = t;
    tris_[A.tri].n[A.idx] = nb;
    vtri_[p] = vtri_[r] = vtri_[q] = t;
    vtri_[s] = nb;
}

// Inserts constraint a-b by flipping the edges it crosses, then flips the new edges back to
// Delaunay wherever the constraint allows.
void Mesh::recover_by_flips(uint32_t a, uint32_t b, std::vector<std::pair<uint32_t, uint32_t>> crossing)
{
    const double *pa = pt(a), *pb = pt(b);
    auto crosses = [&](uint32_t x, uint32_t y) {
        if (x == a || x == b || y == a || y == b) return false;
        return pred::orient2d(pa, pb, pt(x)) * pred::orient2d(pa, pb, pt(y)) < 0 &&
               pred::orient2d(pt(x), pt(y), pa) * pred::orient2d(pt(x), pt(y), pb) < 0;
    };
    std::vector<std::pair<uint32_t, uint32_t>> made;
    size_t head = 0;
    while (head < crossing.size()) {
        auto [x, y] = crossing[head++];
        Ref r = find_edge(x, y);
        uint32_t p = tris_[r.tri].v[r.idx];
        uint32_t nb = tris_[r.tri].n[r.idx];
        uint32_t q = tris_[nb].v[edge_to(nb, r.tri)];
        // Flip only a strictly convex quadrilateral.
        if (pred::orient2d(pt(p), pt(q), pt(x)) * pred::orient2d(pt(p), pt(q), pt(y)) >= 0) {
            crossing.emplace_back(x, y);
            continue;
        }
        flip(r.tri, r.idx);
        if (crosses(p, q))
            crossing.emplace_back(p, q);
        else
            made.emplace_back(p, q);
    }
    Ref ab = find_edge(a, b);
    uint32_t other = tris_[ab.tri].n[ab.idx];
    tris_[ab.tri].cons |= uint8_t(1u << ab.idx);
    tris_[other].cons |= uint8_t(1u << edge_to(other, ab.tri));

    for (bool changed = true; changed;) {
        changed = false;
        for (auto &e : made) {
            uint32_t x = e.first, y = e.second;
            if ((x == a && y == b) || (x == b && y == a)) continue;
            Ref r = find_edge(x, y);
            if (tris_[r.tri].cons & (1u << r.idx)) continue;
            uint32_t nb = tris_[r.tri].n[r.idx];
            if (ghost(tris_[r.tri]) || ghost(tris_[nb])) continue;
            uint32_t q = tris_[nb].v[edge_to(nb, r.tri)];
            const Tri &T = tris_[r.tri];
            if (pred::incircle(pt(T.v[0]), pt(T.v[1]), pt(T.v[2]), pt(q)) > 0) {
                uint32_t p = T.v[r.idx];
                flip(r.tri, r.idx);
                e = {p, q};
                changed = true;
            }
        }
    }
}

inline uint64_t edge_key(uint32_t a, uint32_t b)
{
    return a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a);
}

void Mesh::classify(const std::unordered_map<uint64_t, int> &owner, const std::vector<bool> &is_hole,
                    std::vector<Triangle> &out)
{
    // Nesting level of each triangle: the fewest constrained edges crossed from the outside.
    std::vector<uint32_t> level(tris_.size(), kNone);
    std::vector<uint32_t> cur, next;
    for (uint32_t t = 0; t < tris_.size(); t++) {
        if (ghost(tris_[t])) {
            level[t] = 0;
            cur.push_back(t);
        }
    }
    for (uint32_t lv = 0; !cur.empty(); lv++) {
        next.clear();
        while (!cur.empty()) {
            uint32_t t = cur.back();
            cur.pop_back();
            for (int i = 0; i < 3; i++) {
                uint32_t nb = tris_[t].n[i];
                if (level[nb] != kNone) continue;
                if (tris_[t].cons & (1u << i)) {
                    next.push_back(nb);
                } else {
                    level[nb] = lv;
                    cur.push_back(nb);
                }
            }
        }
        for (uint32_t t : next) {
            if (level[t] == kNone) {
                level[t] = lv + 1;
                cur.push_back(t);
            }
        }
    }

    // Every constrained edge must separate consecutive levels, outlines entering odd levels and
    // holes even ones.
    for (uint32_t t = 0; t < tris_.size(); t++) {
        const Tri &x = tris_[t];
        for (int i = 0; i < 3; i++) {
            if (!(x.cons & (1u << i))) continue;
            uint32_t la = level[t], lb = level[x.n[i]];
            uint32_t lo = std::min(la, lb), hi = std::max(la, lb);
            auto it = owner.find(edge_key(x.v[nx(i)], x.v[pv(i)]));
            bool hole = it != owner.end() && is_hole[size_t(it->second)];
            if (hi != lo + 1) throw Error("polylines overlap");
            if (!hole && lo % 2 != 0) throw Error("an outline lies directly inside an outline");
            if (hole && lo == 0) throw Error("a hole lies outside every outline");
            if (hole && lo % 2 == 0) throw Error("a hole lies directly inside a hole");
        }
    }

    out.clear();
    for (uint32_t t = 0; t < tris_.size(); t++) {
        const Tri &x = tris_[t];
        if (ghost(x)) continue;
        Location loc = level[t] == 0 ? Location::kOutside
                                     : (level[t] % 2 ? Location::kInside : Location::kHole);
        // Clockwise in a y-up frame.
        out.push_back(Triangle{{x.v[0], x.v[2], x.v[1]}, loc});
    }
}

}  // namespace

void Triangulation::set_points(const double *xy, size_t n)
{
    xy_ = xy;
    npts_ = n;
}

void Triangulation::add_outline(const uint32_t *idx, size_t n)
{
    lines_.push_back(Polyline{std::vector<uint32_t>(idx, idx + n), false});
}

void Triangulation::add_hole(const uint32_t *idx, size_t n)
{
    lines_.push_back(Polyline{std::vector<uint32_t>(idx, idx + n), true});
}

void Triangulation::triangulate()
{
    out_.clear();
    if (npts_ < 3 || !xy_) throw Error("fewer than three points");
    for (size_t i = 0; i < 2 * npts_; i++)
        if (!std::isfinite(xy_[i])) throw Error("a point has a non-finite coordinate");
    std::unordered_map<uint64_t, int> owner;
    std::vector<bool> is_hole;
    for (const Polyline &pl : lines_) {
        size_t n = pl.idx.size();
        if (n < 3) throw Error("a polyline has fewer than three points");
        for (size_t i = 0; i < n; i++) {
            if (pl.idx[i] >= npts_) throw Error("a polyline refers to a missing point");
            if (pl.idx[i] == pl.idx[(i + 1) % n])
                throw Error("a polyline has repeated consecutive points");
        }
        for (size_t i = 0; i < n; i++) {
            auto res = owner.emplace(edge_key(pl.idx[i], pl.idx[(i + 1) % n]), int(is_hole.size()));
            if (!res.second) throw Error("an edge belongs to more than one polyline");
        }
        is_hole.push_back(pl.hole);
    }

    Mesh mesh(xy_, npts_);
    mesh.insert_all_points();
    for (const Polyline &pl : lines_) {
        size_t n = pl.idx.size();
        for (size_t i = 0; i < n; i++) mesh.insert_constraint(pl.idx[i], pl.idx[(i + 1) % n]);
    }
    mesh.classify(owner, is_hole, out_);
}

}  // namespace zg::cdt
