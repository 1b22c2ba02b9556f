// Sweep-hull Delaunay triangulation of a point set: points join the convex hull in order of
// distance from a central seed triangle, and new edges are made locally Delaunay by flips.
#include <float.h>
#include <math.h>

#include <algorithm>
#include <limits>
#include <numeric>

#include "tri_private.h"

namespace {

// Stands for no neighbour in twin_, an empty bucket in hash_ and a seed not yet chosen.
constexpr size_t kNone = std::numeric_limits<size_t>::max();
constexpr double kCoincide = 2.220446049250313e-16;  // 2^-52

// Negative for a counter-clockwise turn p, q, r (y up).
inline double turn(double px, double py, double qx, double qy, double rx, double ry)
{
    return (qy - py) * (rx - qx) - (qx - px) * (ry - qy);
}

// Squared radius of the circle through a, b, c, or the largest double when there is none.
inline double circumradius_sq(double ax, double ay, double bx, double by, double cx, double cy)
{
    double dx = bx - ax, dy = by - ay, ex = cx - ax, ey = cy - ay;
    double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey, w = dx * ey - dy * ex;
    // The negated comparisons also catch NaN lengths. Repeated or collinear points end here, and
    // the seed search in run() then passes over them.
    if (!(bl > 0) || !(cl > 0) || w == 0 || isnan(w)) return DBL_MAX;
    double x = (ey * bl - dy * cl) * 0.5 / w, y = (dx * cl - ex * bl) * 0.5 / w;
    return x * x + y * y;
}

// Divides by w unchecked, so the three points must not be collinear; run() makes sure of that
// through circumradius_sq first. For (0,0), (2,0), (0,2) w is 4 and the centre is (1,1).
inline void circumcenter(double ax, double ay, double bx, double by, double cx, double cy, double &x,
                         double &y)
{
    double dx = bx - ax, dy = by - ay, ex = cx - ax, ey = cy - ay;
    double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey, w = dx * ey - dy * ex;
    x = ax + (ey * bl - dy * cl) * 0.5 / w;
    y = ay + (dx * cl - ex * bl) * 0.5 / w;
}

// Thrown by link() when a half-edge index would leave a gap in twin_; sweep_delaunay turns it into
// a false result.
struct LinkError {};

// Half-edge e runs from corner tri_[e] to the next corner of the same triangle, and twin_[e] is
// the matching half-edge of the neighbour. The hull is a ring of point indices in hull_next_ and
// hull_prev_, where hull_tri_[p] is the half-edge leaving p along the hull. An object serves one
// run(), which gives its triangles away.
class Sweep {
public:
    Sweep(const point2d_t *p, size_t n) : n_(n), xy_(2 * n)
    {
        for (size_t i = 0; i < n; i++) {
            xy_[2 * i] = p[i][0];
            xy_[2 * i + 1] = p[i][1];
        }
    }
    bool run(std::vector<size_t> &corners);

private:
    double x(size_t i) const { return xy_[2 * i]; }
    double y(size_t i) const { return xy_[2 * i + 1]; }
    size_t key(double px, double py) const
    {
        double dx = px - cx_, dy = py - cy_;
        double a = dx / (fabs(dx) + fabs(dy));
        double angle = dy > 0 ? (3 - a) / 4 : (1 + a) / 4;
        double k = floor(angle * double(h_));
        if (!(k >= 0)) return 0;  // the point is the seed circumcentre itself
        // Just above due west the angle can round to 1, making k equal to h_; the remainder wraps
        // it to bucket 0.
        return size_t(k) % h_;
    }
    void link(size_t a, size_t b)
    {
        size_t s = twin_.size();
        if (a == s)
            twin_.push_back(b);
        else if (a < s)
            twin_[a] = b;
        else
            throw LinkError{};
        // A hull edge has no other side to record.
        if (b == kNone) return;
        // The size is read again because the first half may have appended an entry.
        s = twin_.size();
        if (b == s)
            twin_.push_back(a);
        else if (b < s)
            twin_[b] = a;
        else
            throw LinkError{};
    }
    // Returns the first half-edge of the new triangle, not a triangle number. ta, tb and tc are
    // the twins of edges a-b, b-c and c-a. The links must be made in this order, since twin_ can
    // only grow by one entry at a time.
    size_t add_triangle(size_t a, size_t b, size_t c, size_t ta, size_t tb, size_t tc)
    {
        size_t t = tri_.size();
        tri_.push_back(a);
        tri_.push_back(b);
        tri_.push_back(c);
        link(t, ta);
        link(t + 1, tb);
        link(t + 2, tc);
        return t;
    }
    size_t legalize(size_t a);

    size_t n_;
    std::vector<double> xy_;
    std::vector<size_t> tri_, twin_;
    std::vector<size_t> hull_prev_, hull_next_, hull_tri_, hash_, stack_;
    size_t hull_start_ = 0, h_ = 1;
    double cx_ = 0, cy_ = 0;
};

// Restores the Delaunay property from half-edge a outwards, with stack_ in place of recursion. The
// corner opposite a is the newly added point. The result is the half-edge from that point to the
// corner where a started, which run() stores as the new point's hull edge.
size_t Sweep::legalize(size_t a)
{
    size_t i = 0, ar = 0;
    for (;;) {
        size_t b = twin_[a];
        size_t a0 = a - a % 3;
        ar = a0 + (a + 2) % 3;
        bool legal = true;
        if (b != kNone) {
            size_t al = a0 + (a + 1) % 3;
            size_t b0 = b - b % 3;
            size_t bl = b0 + (b + 2) % 3;
            size_t p0 = tri_[ar], pr = tri_[a], pl = tri_[al], p1 = tri_[bl];
            double dx = x(p0) - x(p1), dy = y(p0) - y(p1);
            double ex = x(pr) - x(p1), ey = y(pr) - y(p1);
            double fx = x(pl) - x(p1), fy = y(pl) - y(p1);
            double ap = dx * dx + dy * dy, bp = ex * ex + ey * ey, cp = fx * fx + fy * fy;
            // Negative when p1 lies strictly inside the circle through p0, pr and pl. With p0
            // (-1,0), pr (0,1), pl (0,-1), a p1 of (0.5,0) gives -1.5 and flips, while (1,0) lies
            // on the circle, gives 0 and keeps the edge.
            if (dx * (ey * cp - bp * fy) - dy * (ex * cp - bp * fx) + ap * (ex * fy - ey * fx) < 0) {
                // Flip the edge shared by the two triangles.
                legal = false;
                tri_[a] = p1;
                tri_[b] = p0;
                // Must be read before link(ar, bl) overwrites it.
                size_t hbl = twin_[bl];
                // bl was a hull edge and its place is taken by half-edge a, so the hull entry
                // naming bl has to follow.
                if (hbl == kNone) {
                    size_t e = hull_start_;
                    do {
                        if (hull_tri_[e] == bl) {
                            hull_tri_[e] = a;
                            break;
                        }
                        e = hull_next_[e];
                    } while (e != hull_start_);
                }
                link(a, hbl);
                link(b, twin_[ar]);
                link(ar, bl);
                // Both outer edges of the former neighbour are now suspect: a is tested in the
                // next pass, and br waits on the stack.
                size_t br = b0 + (b + 1) % 3;
                if (i < stack_.size())
                    stack_[i] = br;
                else
                    stack_.push_back(br);
                i++;
            }
        }
        if (legal) {
            if (i == 0) break;
            a = stack_[--i];
        }
    }
    return ar;
}

// Needs at least three points. Returns false when no seed triangle exists, because the points all
// coincide or are collinear.
bool Sweep::run(std::vector<size_t> &corners)
{
    // Seed triangle near the centre of the bounding box.
    double min_x = x(0), min_y = y(0), max_x = x(0), max_y = y(0);
    for (size_t i = 1; i < n_; i++) {
        min_x = std::min(min_x, x(i));
        min_y = std::min(min_y, y(i));
        max_x = std::max(max_x, x(i));
        max_y = std::max(max_y, y(i));
    }
    double mx = (min_x + max_x) * 0.5, my = (min_y + max_y) * 0.5;
    size_t i0 = kNone, i1 = kNone, i2 = kNone;
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n_; i++) {
        double dx = mx - x(i), dy = my - y(i), d = dx * dx + dy * dy;
        if (d < best) {
            i0 = i;
            best = d;
        }
    }
    best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < n_; i++) {
        if (i == i0) continue;
        double dx = x(i0) - x(i), dy = y(i0) - y(i), d = dx * dx + dy * dy;
        // Requiring d > 0 passes over copies of i0, which would give a seed edge of no length.
        if (d < best && d > 0) {
            i1 = i;
            best = d;
        }
    }
    if (i1 == kNone) return false;
    double min_r = DBL_MAX;
    for (size_t i = 0; i < n_; i++) {
        if (i == i0 || i == i1) continue;
        double r = circumradius_sq(x(i0), y(i0), x(i1), y(i1), x(i), y(i));
        if (r < min_r) {
            i2 = i;
            min_r = r;
        }
    }
    if (!(min_r < DBL_MAX)) return false;
    // Makes the seed clockwise with y up, the orientation that the visibility tests and the
    // in-circle sign rely on.
    if (turn(x(i0), y(i0), x(i1), y(i1), x(i2), y(i2)) < 0) std::swap(i1, i2);
    circumcenter(x(i0), y(i0), x(i1), y(i1), x(i2), y(i2), cx_, cy_);

    // Points in order of distance from the seed circumcentre.
    std::vector<double> dist(n_);
    for (size_t i = 0; i < n_; i++) {
        double dx = x(i) - cx_, dy = y(i) - cy_;
        dist[i] = dx * dx + dy * dy;
    }
    std::vector<size_t> ids(n_);
    std::iota(ids.begin(), ids.end(), size_t(0));
    std::sort(ids.begin(), ids.end(), [&](size_t a, size_t b) {
        double d = dist[a] - dist[b];
        // Ties fall back to x and then y, so identical points become neighbours and the duplicate
        // check below finds them.
        if (d > 0 || d < 0) return d < 0;
        d = x(a) - x(b);
        if (d > 0 || d < 0) return d < 0;
        d = y(a) - y(b);
        return d < 0;
    });

    // About the square root of the point count: 10 points give 4 buckets.
    h_ = size_t(ceil(sqrt(double(n_))));
    hash_.assign(h_, kNone);
    hull_prev_.assign(n_, 0);
    hull_next_.assign(n_, 0);
    hull_tri_.assign(n_, 0);
    hull_start_ = i0;
    hull_next_[i0] = hull_prev_[i2] = i1;
    hull_next_[i1] = hull_prev_[i0] = i2;
    hull_next_[i2] = hull_prev_[i1] = i0;
    // These are the half-edge numbers that add_triangle will hand out for the seed.
    hull_tri_[i0] = 0;
    hull_tri_[i1] = 1;
    hull_tri_[i2] = 2;
    hash_[key(x(i0), y(i0))] = i0;
    hash_[key(x(i1), y(i1))] = i1;
    hash_[key(x(i2), y(i2))] = i2;
    // A triangulation of n points has at most 2n - 5 triangles when three of them form the hull; 5
    // points give 5.
    size_t max_tri = n_ >= 3 ? 2 * n_ - 5 : 1;
    tri_.reserve(3 * max_tri);
    twin_.reserve(3 * max_tri);
    add_triangle(i0, i1, i2, kNone, kNone, kNone);

    double xp = 0, yp = 0;
    for (size_t k = 0; k < n_; k++) {
        const size_t i = ids[k];
        const double px = x(i), py = y(i);
        // Skip near-duplicates of the previous point and of the seed.
        if (k > 0 && fabs(px - xp) <= kCoincide && fabs(py - yp) <= kCoincide) continue;
        xp = px;
        yp = py;
        auto near = [&](size_t s) {
            return fabs(px - x(s)) <= kCoincide && fabs(py - y(s)) <= kCoincide;
        };
        if (near(i0) || near(i1) || near(i2)) continue;

        // A visible hull edge, starting from the angular hash.
        size_t start = kNone;
        const size_t kk = key(px, py);
        for (size_t j = 0; j < h_; j++) {
            start = hash_[(kk + j) % h_];
            // A point whose hull_next_ is itself has left the hull, so its stale bucket is passed
            // over.
            if (start != kNone && start != hull_next_[start]) break;
        }
        if (start == kNone) continue;
        start = hull_prev_[start];
        size_t e = start, q;
        bool found = true;
        // Walks on until the edge e-q is seen from outside, which is when p, e, q turn
        // counter-clockwise.
        while (q = hull_next_[e], !(turn(px, py, x(e), y(e), x(q), y(q)) < 0)) {
            e = q;
            if (e == start) {
                // The whole ring was walked without a visible edge; the point is then left out of
                // the triangulation.
                found = false;
                break;
            }
        }
        if (!found) continue;

        // Join p to the visible edges, forwards and then backwards.
        size_t t = add_triangle(e, i, hull_next_[e], kNone, kNone, hull_tri_[e]);
        hull_tri_[i] = legalize(t + 2);
        hull_tri_[e] = t;
        size_t nx = hull_next_[e];
        while (q = hull_next_[nx], turn(px, py, x(nx), y(nx), x(q), y(q)) < 0) {
            t = add_triangle(nx, i, q, hull_tri_[i], kNone, hull_tri_[nx]);
            hull_tri_[i] = legalize(t + 2);
            // nx is now enclosed; linking it to itself marks it as removed.
            hull_next_[nx] = nx;
            nx = q;
        }
        // Only if the very first edge was visible can edges before it be visible too; otherwise
        // the walk has already rejected the preceding one.
        if (e == start) {
            while (q = hull_prev_[e], turn(px, py, x(q), y(q), x(e), y(e)) < 0) {
                t = add_triangle(q, i, e, kNone, hull_tri_[e], hull_tri_[q]);
                // The result is dropped because the forward pass already set the hull edge leaving
                // i.
                legalize(t + 2);
                hull_tri_[q] = t;
                hull_next_[e] = e;
                e = q;
            }
        }
        hull_start_ = hull_prev_[i] = e;
        hull_next_[e] = hull_prev_[nx] = i;
        hull_next_[i] = nx;
        hash_[key(px, py)] = i;
        // The bucket of e may name a point that was just enclosed, so it is refreshed as well.
        hash_[key(x(e), y(e))] = e;
    }
    corners.swap(tri_);
    return true;
}

}  // namespace

namespace zg::detail {

bool sweep_delaunay(const point2d_t *pnts, size_t n, std::vector<size_t> &corners)
{
    if (n < 3) return false;
    Sweep s(pnts, n);
    try {
        return s.run(corners);
    } catch (const LinkError &) {
        // corners is still untouched here, as run() swaps the triangles in only at its end.
        return false;
    }
}

}  // namespace zg::detail
