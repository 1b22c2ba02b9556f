// Diagnostic of triangulation input: the used points are snapped to a 64-bit integer grid,
// points sharing a grid cell are merged, every cell is moved by a small pseudo-random offset, and
// the outer boundary minus the holes (even-odd rule on both) is examined for vertices that are
// no input point. Such vertices arise exactly where two boundary edges cross properly and the
// crossing lies on the boundary of the difference; they are found with exact 128-bit
// orientation tests on the perturbed integer coordinates.
#include <zg/polygon.h>

#include <math.h>
#include <sys/types.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include <zn/rand.h>
#include <zu/log.h>

namespace {

using GridPt = std::pair<long long, long long>;

// Largest coordinate magnitude the exact crossing tests accept (2^62 - 1).
constexpr long long kGridRange = 0x3FFFFFFFFFFFFFFFLL;

struct Seg {
    GridPt a, b;
};

int orient(const GridPt &p, const GridPt &q, const GridPt &r)
{
    __int128 d = (__int128)(q.first - p.first) * (r.second - p.second) -
                 (__int128)(q.second - p.second) * (r.first - p.first);
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

// True when the two segments cross at one point interior to both.
bool proper_crossing(const Seg &s, const Seg &t)
{
    int o1 = orient(s.a, s.b, t.a), o2 = orient(s.a, s.b, t.b);
    int o3 = orient(t.a, t.b, s.a), o4 = orient(t.a, t.b, s.b);
    return o1 * o2 < 0 && o3 * o4 < 0;
}

// The crossing point of two properly crossing segments, approximately.
void crossing_point(const Seg &s, const Seg &t, long double *x, long double *y)
{
    long double ax = s.a.first, ay = s.a.second, bx = s.b.first, by = s.b.second;
    long double cx = t.a.first, cy = t.a.second, dx = t.b.first, dy = t.b.second;
    long double den = (bx - ax) * (dy - cy) - (by - ay) * (dx - cx);
    long double u = ((cx - ax) * (dy - cy) - (cy - ay) * (dx - cx)) / den;
    *x = ax + u * (bx - ax);
    *y = ay + u * (by - ay);
}

// Even-odd inside test of a point against a set of closed paths given as segments.
bool inside_even_odd(const std::vector<Seg> &segs, long double x, long double y)
{
    bool in = false;
    for (const Seg &s : segs) {
        long double ax = s.a.first, ay = s.a.second, bx = s.b.first, by = s.b.second;
        if ((y < ay) != (y < by) && x < ax + (y - ay) * (bx - ax) / (by - ay)) in = !in;
    }
    return in;
}

// Segments of a closed path, zero-length ones left out.
void add_path(std::vector<Seg> &segs, const std::vector<GridPt> &path)
{
    for (size_t i = 0; i < path.size(); i++) {
        const GridPt &a = path[i], &b = path[(i + 1) % path.size()];
        if (a != b) segs.push_back(Seg{a, b});
    }
}

bool in_range(const std::vector<GridPt> &path)
{
    for (const GridPt &p : path)
        if (p.first > kGridRange || p.first < -kGridRange || p.second > kGridRange || p.second < -kGridRange)
            return false;
    return true;
}

}  // namespace

ZU_EXTERN_C_BEGIN

int zg_poly2tri_test(int **faces, int *num_faces, point2d_t **extra_pts, int *num_extra_pts, const int *opoly,
                     size_t opoly_npts, const int **holes, const size_t *holes_npts, size_t num_holes,
                     const int *steiner, size_t steiner_npts, const point2d_t *pnts_2d)
{
    if (!faces || !num_faces || !opoly) return 1;
    if (opoly_npts == 0) return 1;
    if (num_holes && (!holes || !holes_npts)) return 1;
    if (steiner_npts && !steiner) return 1;

    // Used indices and their bounding box.
    std::set<int> used(opoly, opoly + opoly_npts);
    for (size_t i = 0; i < steiner_npts; i++) used.insert(steiner[i]);
    for (size_t h = 0; h < num_holes; h++)
        for (size_t i = 0; i < holes_npts[h]; i++) used.insert(holes[h][i]);
    double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    for (int i : used) {
        min_x = fmin(min_x, pnts_2d[i][0]);
        max_x = fmax(max_x, pnts_2d[i][0]);
        min_y = fmin(min_y, pnts_2d[i][1]);
        max_y = fmax(max_y, pnts_2d[i][1]);
    }
    const double dX = fabs(max_x - min_x), dY = fabs(max_y - min_y);
    const double M = fmax(fmax(fabs(min_x), fabs(min_y)), fmax(fabs(max_x), fabs(max_y)));
    // All points at the origin: any scale will do, take that of magnitude 1.
    const long long k = M > 0 ? (long long)log2(M) : 0;
    const double s = ldexp(1.0, (int)(61 - k));

    // Snap to the grid.
    std::map<GridPt, std::vector<int>> cells;
    for (int i : used) cells[{(long long)(pnts_2d[i][0] * s), (long long)(pnts_2d[i][1] * s)}].push_back(i);

    // Merge the points of each shared cell into the one nearest the sum of the group.
    std::map<int, int> rep_of;
    for (auto &cell : cells) {
        const std::vector<int> &g = cell.second;
        if (g.size() < 2) continue;
        double sx = 0, sy = 0;
        for (int i : g) {
            sx += pnts_2d[i][0];
            sy += pnts_2d[i][1];
        }
        int rep = g[0];
        double best = INFINITY;
        for (int i : g) {
            double ddx = pnts_2d[i][0] - sx, ddy = pnts_2d[i][1] - sy, d = ddx * ddx + ddy * ddy;
            if (d < best) {
                best = d;
                rep = i;
            }
        }
        for (int i : g) {
            if (i == rep) continue;
            rep_of[i] = rep;
        }
        zu_log("collapsed: %d\n", rep);
    }

    // Perturbation amplitudes; an extent below 1 gives none (and exponent 0).
    zu_log("deltaX: %f deltaY: %f\n", dX, dY);
    const long long ex = dX >= 1 ? (long long)log2((double)(int)dX) : 0;
    const long long ey = dY >= 1 ? (long long)log2((double)(int)dY) : 0;
    const double AX = dX >= 1 ? dX * ldexp(1.0, (int)(ex + k + 2)) : 0.0;
    const double AY = dY >= 1 ? dY * ldexp(1.0, (int)(ey + k + 2)) : 0.0;
    zu_log("deltaX(%lld): %f  deltaY(%lld): %f\n", ex, AX, ey, AY);

    // Move every cell by a table-driven offset to a position no other cell has.
    const int tabsize = zn_randhalftabsize;
    int cursor = (int)((zn_rand_halftab[0] + 0.5) * (tabsize - 1));
    auto draw = [&]() {
        if (++cursor >= tabsize) cursor = 0;
        return (double)zn_rand_halftab[cursor];
    };
    std::set<GridPt> taken;
    std::map<int, GridPt> moved;
    for (auto &cell : cells) {
        const long long X = cell.first.first, Y = cell.first.second;
        double r1 = draw(), r2 = draw();
        long long lx = X + (long long)(AX * r1), ly = Y + (long long)(AY * r2);
        for (int tries = 0; taken.count({lx, ly}) && tries < 100000; tries++) {
            r1 = draw();
            r2 = draw();
            lx = (long long)(r1 * AX + (double)X);
            ly = (long long)(r2 * AY + (double)Y);
            zu_log("uniq: lx, ly: %lld,%lld\n", lx, ly);
        }
        taken.insert({lx, ly});
        for (int i : cell.second) moved[i] = {lx, ly};
    }

    // The subject path and one clip path per hole, at the perturbed positions.
    auto path_of = [&](const int *idx, size_t n) {
        std::vector<GridPt> path;
        for (size_t i = 0; i < n; i++) {
            auto r = rep_of.find(idx[i]);
            path.push_back(moved[r == rep_of.end() ? idx[i] : r->second]);
        }
        return path;
    };
    std::vector<Seg> subject, clip;
    std::vector<GridPt> outer = path_of(opoly, opoly_npts);
    if (!in_range(outer)) {
        zu_log("Clipper: failed to add outer polygon\n");
        return 1;
    }
    add_path(subject, outer);
    for (size_t h = 0; h < num_holes; h++) {
        std::vector<GridPt> hp = path_of(holes[h], holes_npts[h]);
        if (!in_range(hp)) {
            zu_log("Clipper: failed to add hole polygon %zd\n", (ssize_t)h);
            return 1;
        }
        add_path(clip, hp);
    }

    // A proper crossing is a vertex of the difference when both of its edges bound it there:
    // subject against clip always; two subject edges outside the holes; two hole edges inside
    // the subject. Every other vertex of the difference is a perturbed input point.
    bool foreign = false;
    auto scan = [&](const std::vector<Seg> &a, const std::vector<Seg> &b, int kind) {
        for (size_t i = 0; i < a.size() && !foreign; i++) {
            for (size_t j = (kind == 0 ? 0 : i + 1); j < b.size() && !foreign; j++) {
                if (!proper_crossing(a[i], b[j])) continue;
                if (kind == 0) {
                    foreign = true;
                    break;
                }
                long double x, y;
                crossing_point(a[i], b[j], &x, &y);
                bool in_clip = inside_even_odd(clip, x, y), in_subject = inside_even_odd(subject, x, y);
                if ((kind == 1 && !in_clip) || (kind == 2 && in_subject)) foreign = true;
            }
        }
    };
    scan(subject, clip, 0);
    scan(subject, subject, 1);
    scan(clip, clip, 2);

    if (foreign && (!extra_pts || !num_extra_pts)) return 1;
    return 0;
}

ZU_EXTERN_C_END
