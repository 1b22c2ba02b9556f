// Isotropic remeshing after the classic incremental scheme: split edges longer than 4/3 of the
// target length, collapse edges shorter than 4/5 of it, flip edges towards valence 6, relax the
// vertices tangentially to the area-weighted centroid of their triangles and project them onto
// the input surface. The mesh lives in a corner table: halfedge h runs from corner h of triangle
// h / 3 to the next corner of that triangle.
#include "isotropic_remesh.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace zg::remesh {

namespace {

struct Vec3 {
    double x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double norm2(Vec3 a) { return dot(a, a); }
inline Vec3 to_vec(const std::array<double, 3> &p) { return {p[0], p[1], p[2]}; }

// Closest point to p on triangle (a, b, c), by the Voronoi regions of its vertices and edges.
Vec3 closest_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c)
{
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) return a;
    const Vec3 bp = p - b;
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return a + ab * (d1 / (d1 - d3));
    const Vec3 cp = p - c;
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = va + vb + vc;
    if (!(fabs(denom) > 0.0)) return a;  // degenerate triangle
    const double v = vb / denom, w = vc / denom;
    return a + ab * v + ac * w;
}

// Bounding-volume hierarchy over the input triangles for closest-point queries.
class TriangleTree {
public:
    TriangleTree(const std::vector<Vec3> &pts, const std::vector<std::array<int, 3>> &tris) : pts_(pts), tris_(tris)
    {
        order_.resize(tris.size());
        std::iota(order_.begin(), order_.end(), 0);
        centre_.resize(tris.size());
        for (size_t t = 0; t < tris.size(); t++) {
            const Vec3 a = pts[tris[t][0]], b = pts[tris[t][1]], c = pts[tris[t][2]];
            centre_[t] = (a + b + c) * (1.0 / 3.0);
        }
        if (!tris.empty()) {
            nodes_.push_back(Node{});
            build(0, 0, tris.size());
        }
    }

    // Closest point of the surface to p; hint is a triangle to start from and gets the winner.
    Vec3 closest(Vec3 p, int &hint) const
    {
        int best_tri = (hint >= 0 && (size_t)hint < tris_.size()) ? hint : 0;
        Vec3 best = on_tri(p, best_tri);
        double best_d2 = norm2(best - p);
        int stack[128];
        int top = 0;
        stack[top++] = 0;
        while (top > 0) {
            const Node &n = nodes_[stack[--top]];
            if (box_dist2(n, p) >= best_d2) continue;
            if (n.count > 0) {
                for (uint32_t i = 0; i < n.count; i++) {
                    const int t = order_[n.first + i];
                    const Vec3 q = on_tri(p, t);
                    const double d2 = norm2(q - p);
                    if (d2 < best_d2) {
                        best_d2 = d2;
                        best = q;
                        best_tri = t;
                    }
                }
            } else if (top + 2 <= 128) {
                // Visit the nearer child first.
                const double dl = box_dist2(nodes_[n.left], p), dr = box_dist2(nodes_[n.left + 1], p);
                if (dl < dr) {
                    stack[top++] = n.left + 1;
                    stack[top++] = n.left;
                } else {
                    stack[top++] = n.left;
                    stack[top++] = n.left + 1;
                }
            }
        }
        hint = best_tri;
        return best;
    }

private:
    struct Node {
        Vec3 lo, hi;
        uint32_t first = 0, count = 0;  // leaf range in order_ (count > 0 for leaves)
        int left = -1;                  // first of the two children (inner nodes)
    };

    Vec3 on_tri(Vec3 p, int t) const
    {
        return closest_on_triangle(p, pts_[tris_[t][0]], pts_[tris_[t][1]], pts_[tris_[t][2]]);
    }

    static double box_dist2(const Node &n, Vec3 p)
    {
        const double dx = std::max({n.lo.x - p.x, 0.0, p.x - n.hi.x});
        const double dy = std::max({n.lo.y - p.y, 0.0, p.y - n.hi.y});
        const double dz = std::max({n.lo.z - p.z, 0.0, p.z - n.hi.z});
        return dx * dx + dy * dy + dz * dz;
    }

    // Fills node id with the subtree over order_[first, last); splits at the median centre along
    // the longest axis of the centres' box, so the depth stays logarithmic.
    void build(int id, size_t first, size_t last)
    {
        Vec3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        Vec3 clo = lo, chi = hi;
        for (size_t i = first; i < last; i++) {
            const int t = order_[i];
            for (int k = 0; k < 3; k++) {
                const Vec3 v = pts_[tris_[t][k]];
                lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
                hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
            }
            const Vec3 c = centre_[t];
            clo = {std::min(clo.x, c.x), std::min(clo.y, c.y), std::min(clo.z, c.z)};
            chi = {std::max(chi.x, c.x), std::max(chi.y, c.y), std::max(chi.z, c.z)};
        }
        nodes_[id].lo = lo;
        nodes_[id].hi = hi;
        if (last - first <= 4) {
            nodes_[id].first = (uint32_t)first;
            nodes_[id].count = (uint32_t)(last - first);
            return;
        }
        const Vec3 ext = chi - clo;
        const int axis = (ext.x >= ext.y && ext.x >= ext.z) ? 0 : (ext.y >= ext.z ? 1 : 2);
        const size_t mid = first + (last - first) / 2;
        auto key = [&](int t) { return axis == 0 ? centre_[t].x : (axis == 1 ? centre_[t].y : centre_[t].z); };
        std::nth_element(order_.begin() + first, order_.begin() + mid, order_.begin() + last,
                         [&](int a, int b) { return key(a) < key(b); });
        const int left = (int)nodes_.size();
        nodes_.push_back(Node{});
        nodes_.push_back(Node{});
        nodes_[id].left = left;
        build(left, first, mid);
        build(left + 1, mid, last);
    }

    const std::vector<Vec3> &pts_;
    const std::vector<std::array<int, 3>> &tris_;
    std::vector<int> order_;
    std::vector<Vec3> centre_;
    std::vector<Node> nodes_;
};

inline int next_he(int h) { return h - h % 3 + (h % 3 + 1) % 3; }
inline int prev_he(int h) { return h - h % 3 + (h % 3 + 2) % 3; }

// A halfedge used once per undirected edge of a changed triangle group: the edge u -> w and the
// halfedge outside the group that runs w -> u (or -1 on a boundary).
struct OuterEdge {
    int u, w, ext;
};

class Remesher {
public:
    Remesher(const TriMesh &in, const TriangleTree &tree) : tree_(tree)
    {
        pos_.reserve(in.points.size());
        for (const auto &p : in.points) pos_.push_back(to_vec(p));
        fv_.reserve(in.tris.size() * 3);
        for (const auto &t : in.tris) fv_.insert(fv_.end(), t.begin(), t.end());
    }

    // Links the corner table; false when an edge has more than two triangles or inconsistent orientation.
    bool init()
    {
        const size_t nv = pos_.size(), nh = fv_.size();
        opp_.assign(nh, -1);
        fdead_.assign(nh / 3, 0);
        std::unordered_map<uint64_t, int> directed;
        directed.reserve(nh * 2);
        auto key = [](int u, int w) { return ((uint64_t)(uint32_t)u << 32) | (uint32_t)w; };
        for (size_t h = 0; h < nh; h++) {
            if (!directed.emplace(key(fv_[h], fv_[next_he((int)h)]), (int)h).second) return false;
        }
        for (size_t h = 0; h < nh; h++) {
            auto it = directed.find(key(fv_[next_he((int)h)], fv_[h]));
            if (it != directed.end()) opp_[h] = it->second;
        }
        out_.assign(nv, -1);
        std::vector<int> incident(nv, 0);
        for (size_t h = 0; h < nh; h++) {
            out_[fv_[h]] = (int)h;
            incident[fv_[h]]++;
        }
        vdead_.assign(nv, 0);
        boundary_.assign(nv, 0);
        pinned_.assign(nv, 0);
        hint_.assign(nv, -1);
        for (size_t h = 0; h < nh; h++) {
            if (opp_[h] < 0) boundary_[fv_[h]] = boundary_[fv_[next_he((int)h)]] = 1;
            hint_[fv_[h]] = (int)(h / 3);
        }
        for (size_t v = 0; v < nv; v++) {
            if (out_[v] < 0) {
                vdead_[v] = 1;  // not used by any triangle
                continue;
            }
            ring((int)v, ring_);
            // A vertex whose triangles form several fans is kept where it is and never collapsed.
            if ((int)ring_.size() != incident[v]) pinned_[v] = 1;
        }
        return true;
    }

    void run(size_t target, int rounds, double area)
    {
        size_t live = live_vertices();
        if (live == 0 || target == 0) return;
        const double kSqrt3 = sqrt(3.0);
        // An equilateral triangle of side L has area sqrt(3)/4 L^2, and a closed mesh of V vertices
        // has about 2V triangles.
        double len = sqrt(2.0 * area / (kSqrt3 * (double)target));
        // Splitting stops at a bound on the vertex count: a mesh of slivers (long edges around
        // almost no area) asks for a length far below its edges, and 16 passes of splits would
        // otherwise multiply its vertices beyond any memory and time.
        split_cap_ = live + 8 * target + 1024;
        for (int r = 0; r < rounds; r++) {
            split_long(len * 4.0 / 3.0);
            collapse_short(len * 4.0 / 5.0, len * 4.0 / 3.0);
            flip_to_valence();
            relax();
            // Correct the length towards the target count: the count goes with 1 / L^2.
            live = live_vertices();
            if (live > 0 && r + 1 < rounds) len *= sqrt((double)live / (double)target);
        }
        relax();
        relax();
    }

    void result(TriMesh &out) const
    {
        std::vector<int> number(pos_.size(), -1);
        out.points.clear();
        out.tris.clear();
        for (size_t v = 0; v < pos_.size(); v++) {
            if (vdead_[v]) continue;
            number[v] = (int)out.points.size();
            out.points.push_back({pos_[v].x, pos_[v].y, pos_[v].z});
        }
        for (size_t f = 0; f < fdead_.size(); f++) {
            if (fdead_[f]) continue;
            out.tris.push_back({number[fv_[3 * f]], number[fv_[3 * f + 1]], number[fv_[3 * f + 2]]});
        }
    }

private:
    int from(int h) const { return fv_[h]; }
    int to(int h) const { return fv_[next_he(h)]; }
    bool locked(int v) const { return boundary_[v] || pinned_[v]; }

    size_t live_vertices() const { return (size_t)std::count(vdead_.begin(), vdead_.end(), 0); }

    // Outgoing halfedges of v in rotation order (both directions from out_[v] at a boundary).
    void ring(int v, std::vector<int> &outs) const
    {
        outs.clear();
        const int s = out_[v];
        int h = s;
        bool open = false;
        do {
            outs.push_back(h);
            const int p = opp_[prev_he(h)];
            if (p < 0) {
                open = true;
                break;
            }
            h = p;
        } while (h != s && outs.size() < 4096);
        if (open) {
            h = s;
            while (outs.size() < 4096) {
                const int o = opp_[h];
                if (o < 0) break;
                h = next_he(o);
                outs.push_back(h);
            }
        }
    }

    // Distinct neighbours of v.
    void neighbours(int v, std::vector<int> &nb)
    {
        ring(v, tmp_ring_);
        nb.clear();
        for (int h : tmp_ring_) {
            for (int w : {to(h), from(prev_he(h))}) {
                if (std::find(nb.begin(), nb.end(), w) == nb.end()) nb.push_back(w);
            }
        }
    }

    int valence(int v)
    {
        neighbours(v, nb_a_);
        return (int)nb_a_.size();
    }

    Vec3 face_normal(int f) const
    {
        const Vec3 a = pos_[fv_[3 * f]], b = pos_[fv_[3 * f + 1]], c = pos_[fv_[3 * f + 2]];
        return cross(b - a, c - a);
    }

    int new_vertex(Vec3 p, bool on_boundary, int hint)
    {
        pos_.push_back(p);
        out_.push_back(-1);
        vdead_.push_back(0);
        boundary_.push_back(on_boundary ? 1 : 0);
        pinned_.push_back(0);
        hint_.push_back(hint);
        return (int)pos_.size() - 1;
    }

    int new_face(int a, int b, int c)
    {
        fv_.insert(fv_.end(), {a, b, c});
        opp_.insert(opp_.end(), {-1, -1, -1});
        fdead_.push_back(0);
        return (int)fdead_.size() - 1;
    }

    void set_face(int f, int a, int b, int c)
    {
        fv_[3 * f] = a;
        fv_[3 * f + 1] = b;
        fv_[3 * f + 2] = c;
    }

    // Recomputes the opposites of the halfedges of the given triangles from the outer edges
    // recorded before the change, and refreshes out_ of their vertices.
    void relink(std::initializer_list<int> faces, const OuterEdge *outer, int n_outer)
    {
        for (int f : faces) {
            for (int k = 3 * f; k < 3 * f + 3; k++) {
                const int u = from(k), w = to(k);
                int o = -1;
                bool found = false;
                for (int i = 0; i < n_outer; i++) {
                    if (outer[i].u == u && outer[i].w == w) {
                        o = outer[i].ext;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    for (int g : faces) {
                        for (int j = 3 * g; j < 3 * g + 3; j++) {
                            if (from(j) == w && to(j) == u) o = j;
                        }
                    }
                }
                opp_[k] = o;
                if (o >= 0) opp_[o] = k;
                out_[u] = k;
            }
        }
    }

    void split_edge(int h)
    {
        const int a = from(h), b = to(h), c = from(prev_he(h)), o = opp_[h];
        const int f = h / 3;
        const int m = new_vertex((pos_[a] + pos_[b]) * 0.5, o < 0, hint_[a]);
        OuterEdge outer[4];
        int n = 0;
        outer[n++] = {b, c, opp_[next_he(h)]};
        outer[n++] = {c, a, opp_[prev_he(h)]};
        if (o < 0) {
            set_face(f, a, m, c);
            const int g = new_face(m, b, c);
            relink({f, g}, outer, n);
            return;
        }
        const int d = from(prev_he(o)), f2 = o / 3;
        outer[n++] = {a, d, opp_[next_he(o)]};
        outer[n++] = {d, b, opp_[prev_he(o)]};
        set_face(f, a, m, c);
        set_face(f2, b, m, d);
        const int g = new_face(m, b, c);
        const int g2 = new_face(m, a, d);
        relink({f, f2, g, g2}, outer, n);
    }

    void split_long(double hi)
    {
        const double hi2 = hi * hi;
        size_t live = live_vertices();
        for (int pass = 0; pass < 16; pass++) {
            bool changed = false;
            const int nh = (int)fv_.size();
            for (int h = 0; h < nh; h++) {
                if (live >= split_cap_) return;
                if (fdead_[h / 3]) continue;
                const int o = opp_[h];
                if (o >= 0 && o < h) continue;
                if (norm2(pos_[to(h)] - pos_[from(h)]) <= hi2) continue;
                if (o >= 0 && from(prev_he(h)) == from(prev_he(o))) continue;  // two-triangle pillow
                split_edge(h);
                live++;
                changed = true;
            }
            if (!changed) break;
        }
    }

    // Collapses halfedge h (a -> b, a removed) when that keeps the mesh manifold, the new edges no
    // longer than hi and the triangles unfolded.
    bool try_collapse(int h, double hi)
    {
        const int a = from(h), b = to(h), o = opp_[h];
        if (locked(a) || pinned_[b] || o < 0) return false;
        const int c = from(prev_he(h)), d = from(prev_he(o));
        if (c == d) return false;
        neighbours(a, nb_a_);
        neighbours(b, nb_b_);
        int common = 0;
        for (int v : nb_a_) {
            if (std::find(nb_b_.begin(), nb_b_.end(), v) != nb_b_.end()) common++;
        }
        if (common != 2) return false;
        if (live_count_ <= 4) return false;
        const Vec3 p = boundary_[b] ? pos_[b] : (pos_[a] + pos_[b]) * 0.5;
        const double hi2 = hi * hi;
        for (const auto *nb : {&nb_a_, &nb_b_}) {
            for (int v : *nb) {
                if (v != a && v != b && norm2(pos_[v] - p) > hi2) return false;
            }
        }
        // No surviving triangle around a or b may fold over.
        const int f = h / 3, f2 = o / 3;
        for (int v : {a, b}) {
            ring(v, ring_);
            for (int k : ring_) {
                const int g = k / 3;
                if (g == f || g == f2) continue;
                Vec3 q[3];
                for (int i = 0; i < 3; i++) {
                    const int w = fv_[3 * g + i];
                    q[i] = (w == a || w == b) ? p : pos_[w];
                }
                const Vec3 old_n = face_normal(g);
                const Vec3 new_n = cross(q[1] - q[0], q[2] - q[0]);
                if (dot(old_n, new_n) <= 0.25 * sqrt(norm2(old_n) * norm2(new_n))) return false;
            }
        }
        // Rename a to b in its triangles and join the outer neighbours of the two removed ones.
        ring(a, ring_);
        for (int k : ring_) fv_[k] = b;
        const int ob = opp_[next_he(h)], oc = opp_[prev_he(h)];
        const int x1 = opp_[next_he(o)], x2 = opp_[prev_he(o)];
        if (ob >= 0) opp_[ob] = oc;
        if (oc >= 0) opp_[oc] = ob;
        if (x1 >= 0) opp_[x1] = x2;
        if (x2 >= 0) opp_[x2] = x1;
        fdead_[f] = fdead_[f2] = 1;
        vdead_[a] = 1;
        live_count_--;
        pos_[b] = p;
        out_[b] = oc;
        out_[c] = ob >= 0 ? ob : next_he(oc);
        out_[d] = x1;
        return true;
    }

    void collapse_short(double lo, double hi)
    {
        const double lo2 = lo * lo;
        live_count_ = live_vertices();
        for (int pass = 0; pass < 4; pass++) {
            bool changed = false;
            const int nh = (int)fv_.size();
            for (int h = 0; h < nh; h++) {
                if (fdead_[h / 3]) continue;
                if (norm2(pos_[to(h)] - pos_[from(h)]) >= lo2) continue;
                int e = h;
                if (locked(from(e)) && opp_[e] >= 0) e = opp_[e];
                if (try_collapse(e, hi)) changed = true;
            }
            if (!changed) break;
        }
    }

    void flip_to_valence()
    {
        const int nh = (int)fv_.size();
        for (int h = 0; h < nh; h++) {
            if (fdead_[h / 3]) continue;
            const int o = opp_[h];
            if (o < h) continue;  // boundary edges and the second halfedge of a pair
            const int a = from(h), b = to(h), c = from(prev_he(h)), d = from(prev_he(o));
            if (c == d || pinned_[a] || pinned_[b] || pinned_[c] || pinned_[d]) continue;
            const int va = valence(a), vb = valence(b), vc = valence(c), vd = valence(d);
            if (va <= 3 || vb <= 3) continue;
            auto ideal = [&](int v) { return boundary_[v] ? 4 : 6; };
            const int before = abs(va - ideal(a)) + abs(vb - ideal(b)) + abs(vc - ideal(c)) + abs(vd - ideal(d));
            const int after = abs(va - 1 - ideal(a)) + abs(vb - 1 - ideal(b)) + abs(vc + 1 - ideal(c)) +
                              abs(vd + 1 - ideal(d));
            if (after >= before) continue;
            neighbours(c, nb_b_);
            if (std::find(nb_b_.begin(), nb_b_.end(), d) != nb_b_.end()) continue;
            // The two new triangles must face the way the old pair did.
            const Vec3 n_old = face_normal(h / 3) + face_normal(o / 3);
            const Vec3 n1 = cross(pos_[d] - pos_[a], pos_[c] - pos_[a]);
            const Vec3 n2 = cross(pos_[b] - pos_[d], pos_[c] - pos_[d]);
            if (dot(n1, n_old) <= 0.0 || dot(n2, n_old) <= 0.0 || dot(n1, n2) <= 0.0) continue;
            const OuterEdge outer[4] = {{b, c, opp_[next_he(h)]},
                                        {c, a, opp_[prev_he(h)]},
                                        {a, d, opp_[next_he(o)]},
                                        {d, b, opp_[prev_he(o)]}};
            const int f = h / 3, f2 = o / 3;
            set_face(f, a, d, c);
            set_face(f2, d, b, c);
            relink({f, f2}, outer, 4);
        }
    }

    // Moves every free vertex tangentially to the area-weighted centroid of its triangles and
    // projects it back onto the input surface.
    void relax()
    {
        const size_t nv = pos_.size();
        std::vector<Vec3> moved(pos_);
        for (size_t v = 0; v < nv; v++) {
            if (vdead_[v] || locked((int)v)) continue;
            ring((int)v, ring_);
            Vec3 centre{0, 0, 0}, normal{0, 0, 0};
            double weight = 0.0;
            for (int k : ring_) {
                const int f = k / 3;
                const Vec3 a = pos_[fv_[3 * f]], b = pos_[fv_[3 * f + 1]], c = pos_[fv_[3 * f + 2]];
                const Vec3 n = cross(b - a, c - a);
                const double w = sqrt(norm2(n));
                centre = centre + (a + b + c) * (w / 3.0);
                normal = normal + n;
                weight += w;
            }
            const double nn = norm2(normal);
            if (!(weight > 0.0) || !(nn > 0.0)) continue;
            Vec3 step = centre * (1.0 / weight) - pos_[v];
            step = step - normal * (dot(step, normal) / nn);
            moved[v] = tree_.closest(pos_[v] + step, hint_[v]);
        }
        pos_.swap(moved);
    }

    const TriangleTree &tree_;
    std::vector<Vec3> pos_;
    size_t split_cap_ = SIZE_MAX;  // no splits once the mesh holds this many live vertices
    std::vector<int> fv_, opp_, out_, hint_;
    std::vector<char> fdead_, vdead_, boundary_, pinned_;
    std::vector<int> ring_, tmp_ring_, nb_a_, nb_b_;
    size_t live_count_ = 0;
};

}  // namespace

double bbox_diagonal(const TriMesh &mesh)
{
    if (mesh.points.empty()) return 0.0;
    std::array<double, 3> lo = mesh.points[0], hi = mesh.points[0];
    for (const auto &p : mesh.points) {
        for (int i = 0; i < 3; i++) {
            lo[i] = std::min(lo[i], p[i]);
            hi[i] = std::max(hi[i], p[i]);
        }
    }
    const double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    return sqrt(dx * dx + dy * dy + dz * dz);
}

TriMesh clean_mesh(const TriMesh &in, double merge_dist)
{
    const size_t nv = in.points.size();
    // Union of vertices closer than merge_dist, found through a grid of that cell size.
    std::vector<int> parent(nv);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    };
    double max_abs = 0.0;
    for (const auto &p : in.points) {
        for (double x : p) max_abs = std::max(max_abs, fabs(x));
    }
    const bool use_grid = merge_dist > 0.0 && max_abs / merge_dist < 1e15;
    const double cell = use_grid ? merge_dist : 1.0;
    struct KeyHash {
        size_t operator()(const std::array<int64_t, 3> &k) const
        {
            // Unsigned products: a key of coordinate bits multiplied as a signed number overflows.
            return (size_t)((uint64_t)k[0] * 73856093u) ^ (size_t)((uint64_t)k[1] * 19349663u) ^
                   (size_t)((uint64_t)k[2] * 83492791u);
        }
    };
    std::unordered_map<std::array<int64_t, 3>, std::vector<int>, KeyHash> grid;
    const double d2max = merge_dist * merge_dist;
    for (size_t v = 0; v < nv; v++) {
        const auto &p = in.points[v];
        std::array<int64_t, 3> k;
        if (use_grid) {
            for (int i = 0; i < 3; i++) k[i] = (int64_t)floor(p[i] / cell);
        } else {
            // Exact duplicates only: key by the coordinate bits.
            for (int i = 0; i < 3; i++) {
                int64_t bits;
                const double x = p[i] == 0.0 ? 0.0 : p[i];  // -0 and +0 are the same point
                memcpy(&bits, &x, sizeof bits);
                k[i] = bits;
            }
        }
        const int span = use_grid ? 1 : 0;
        for (int64_t dx = -span; dx <= span; dx++) {
            for (int64_t dy = -span; dy <= span; dy++) {
                for (int64_t dz = -span; dz <= span; dz++) {
                    auto it = grid.find({k[0] + dx, k[1] + dy, k[2] + dz});
                    if (it == grid.end()) continue;
                    for (int w : it->second) {
                        const auto &q = in.points[w];
                        const double ex = p[0] - q[0], ey = p[1] - q[1], ez = p[2] - q[2];
                        if (ex * ex + ey * ey + ez * ez <= d2max) {
                            const int ra = find((int)v), rb = find(w);
                            if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
                        }
                    }
                }
            }
        }
        grid[k].push_back((int)v);
    }
    // Keep the triangles with three distinct vertices, each vertex set once.
    TriMesh out;
    std::vector<int> number(nv, -1);
    std::unordered_set<std::array<int64_t, 3>, KeyHash> seen;
    std::vector<std::array<int, 3>> kept;
    for (const auto &t : in.tris) {
        const std::array<int, 3> r = {find(t[0]), find(t[1]), find(t[2])};
        if (r[0] == r[1] || r[1] == r[2] || r[0] == r[2]) continue;
        std::array<int64_t, 3> key = {r[0], r[1], r[2]};
        std::sort(key.begin(), key.end());
        if (!seen.insert(key).second) continue;
        kept.push_back(r);
    }
    std::vector<char> used(nv, 0);
    for (const auto &t : kept) used[t[0]] = used[t[1]] = used[t[2]] = 1;
    for (size_t v = 0; v < nv; v++) {
        if (!used[v]) continue;
        number[v] = (int)out.points.size();
        out.points.push_back(in.points[v]);
    }
    out.tris.reserve(kept.size());
    for (const auto &t : kept) out.tris.push_back({number[t[0]], number[t[1]], number[t[2]]});
    return out;
}

bool isotropic_remesh(const TriMesh &in, size_t target_vertices, int rounds, TriMesh &out)
{
    out = TriMesh{};
    std::vector<Vec3> pts;
    pts.reserve(in.points.size());
    for (const auto &p : in.points) pts.push_back(to_vec(p));
    double area = 0.0;
    for (const auto &t : in.tris) area += 0.5 * sqrt(norm2(cross(pts[t[1]] - pts[t[0]], pts[t[2]] - pts[t[0]])));
    const TriangleTree tree(pts, in.tris);
    Remesher mesher(in, tree);
    if (!mesher.init()) return false;
    mesher.run(target_vertices, rounds, area);
    mesher.result(out);
    return true;
}

}  // namespace zg::remesh
