// Surface/surface intersection: the greedy linking of the crossing's points into curves.

#include "intersect/surface_surface_private.h"

namespace ssx {

// ---- Linking points into curves

struct PointPair {
    int i = 0, j = 0;
    double distance = 0, gap = 0;
    // Distances closer than the tolerance are told by the parameter gaps. All three tests are
    // made and joined bit by bit: the sort's outcomes are a toss-up, which a branch would guess.
    static bool before(const PointPair &p, const PointPair &q, double tol) {
        const unsigned near = std::fabs(p.distance - q.distance) < tol;
        const unsigned by_gap = p.gap < q.gap, by_distance = p.distance < q.distance;
        return ((near & by_gap) | ((near ^ 1u) & by_distance)) != 0;
    }
};

// The stable merge sort of the standard library (GCC's, with the whole buffer it asks for), step
// by step: the links are made in the order that sort gives, and an order told with a tolerance
// is no strict weak order, so that another algorithm could give another sequence. Its merges
// run without branches, two independent ones at a time where a pass has them.
template <class T, class Less>
class StableMergeSort {
  public:
    explicit StableMergeSort(Less less) : m_less(less) {}

    void sort(T *first, T *last) {
        const ptrdiff_t n = last - first;
        if (n == 0) return;
        m_buffer.resize(static_cast<size_t>((n + 1) / 2));
        T *const buffer = m_buffer.data();
        T *const middle = first + (n + 1) / 2;
        sort_with_buffer(first, middle, buffer);
        sort_with_buffer(middle, last, buffer);
        if (middle - first <= last - middle) {
            merge_from_buffer(buffer, std::copy(first, middle, buffer), middle, last, first);
        } else {
            merge_backward(first, middle, buffer, std::copy(middle, last, buffer), last);
        }
    }

  private:
    static constexpr ptrdiff_t kChunk = 7;

    void insertion_sort(T *first, T *last) {
        if (first == last) return;
        for (T *i = first + 1; i != last; ++i) {
            const T value = *i;
            if (m_less(value, *first)) {
                std::copy_backward(first, i, i + 1);
                *first = value;
                continue;
            }
            T *hole = i;
            for (T *next = i - 1; m_less(value, *next); --next) {
                *hole = *next;
                hole = next;
            }
            *hole = value;
        }
    }

    // One step of a merge: the second run's element goes first only when it is less.
    void take(const T *&f1, const T *&f2, T *&out) {
        const bool second = m_less(*f2, *f1);
        *out++ = *(second ? f2 : f1);
        f2 += second;
        f1 += !second;
    }

    void merge(const T *f1, const T *l1, const T *f2, const T *l2, T *out) {
        while (f1 != l1 && f2 != l2) take(f1, f2, out);
        std::copy(f2, l2, std::copy(f1, l1, out));
    }

    // Four merges of runs of step elements at a time, from first + 8 step k on, to out + 8 step
    // k on. Steps are taken in blocks as long as the shortest run left: within one no run ends.
    void merge_four(const T *first, T *out, ptrdiff_t step) {
        const T *f1[4], *f2[4];
        T *o[4];
        for (int m = 0; m < 4; ++m) {
            f1[m] = first + 2 * m * step;
            f2[m] = f1[m] + step;
            o[m] = out + 2 * m * step;
        }
        for (;;) {
            ptrdiff_t steps = step;
            for (int m = 0; m < 4; ++m)
                steps = std::min({steps, first + (2 * m + 1) * step - f1[m], first + (2 * m + 2) * step - f2[m]});
            if (steps == 0) break;
            const T *a1 = f1[0], *a2 = f2[0], *b1 = f1[1], *b2 = f2[1], *c1 = f1[2], *c2 = f2[2], *d1 = f1[3],
                    *d2 = f2[3];
            T *oa = o[0], *ob = o[1], *oc = o[2], *od = o[3];
            for (ptrdiff_t k = 0; k < steps; ++k) {
                take(a1, a2, oa);
                take(b1, b2, ob);
                take(c1, c2, oc);
                take(d1, d2, od);
            }
            f1[0] = a1, f2[0] = a2, f1[1] = b1, f2[1] = b2, f1[2] = c1, f2[2] = c2, f1[3] = d1, f2[3] = d2;
            o[0] = oa, o[1] = ob, o[2] = oc, o[3] = od;
        }
        for (int m = 0; m < 4; ++m)
            merge(f1[m], first + (2 * m + 1) * step, f2[m], first + (2 * m + 2) * step, o[m]);
    }

    void merge_pass(const T *first, const T *last, T *out, ptrdiff_t step) {
        for (; last - first >= 8 * step; first += 8 * step, out += 8 * step) merge_four(first, out, step);
        for (; last - first >= 4 * step; first += 4 * step, out += 4 * step) {
            const T *f1 = first, *f2 = first + step, *g1 = first + 2 * step, *g2 = first + 3 * step;
            const T *const l1 = f2, *const l2 = g1, *const m1 = g2, *const m2 = first + 4 * step;
            T *o = out, *p = out + 2 * step;
            while (f1 != l1 && f2 != l2 && g1 != m1 && g2 != m2) {
                take(f1, f2, o);
                take(g1, g2, p);
            }
            merge(f1, l1, f2, l2, o);
            merge(g1, m1, g2, m2, p);
        }
        for (; last - first >= 2 * step; first += 2 * step, out += 2 * step)
            merge(first, first + step, first + step, first + 2 * step, out);
        step = std::min(last - first, step);
        merge(first, first + step, first + step, last, out);
    }

    void sort_with_buffer(T *first, T *last, T *buffer) {
        const ptrdiff_t n = last - first;
        T *chunk = first;
        for (; last - chunk >= kChunk; chunk += kChunk) insertion_sort(chunk, chunk + kChunk);
        insertion_sort(chunk, last);
        for (ptrdiff_t step = kChunk; step < n; step *= 4) {
            merge_pass(first, last, buffer, step);
            merge_pass(buffer, buffer + n, first, 2 * step);
        }
    }

    // The first run lies in the buffer, the second in place behind the output.
    void merge_from_buffer(const T *f1, const T *l1, const T *f2, const T *l2, T *out) {
        while (f1 != l1 && f2 != l2) take(f1, f2, out);
        std::copy(f1, l1, out);
    }

    // The second run lies in the buffer; merged from the back into the end of the first's range.
    void merge_backward(T *f1, T *l1, const T *f2, const T *l2, T *out) {
        if (f1 == l1) {
            std::copy_backward(f2, l2, out);
            return;
        }
        if (f2 == l2) return;
        --l1;
        --l2;
        while (true) {
            if (m_less(*l2, *l1)) {
                *--out = *l1;
                if (f1 == l1) {
                    std::copy_backward(f2, l2 + 1, out);
                    return;
                }
                --l1;
            } else {
                *--out = *l2;
                if (f2 == l2) return;
                --l2;
            }
        }
    }

    Less m_less;
    std::vector<T> m_buffer;
};

void add_points_to_closed_seams(SsxState &st) {
    if (st.points.Count() == 0) {
        zu_log("add_points_to_closed_seams called with unpopulated curve_uvA and/or curve_uvB arrays, line %d\n", 2448);
        return;
    }
    for (int which = 0; which < 4; ++which) {
        const bool on_a = which < 2;
        const int dir = which % 2;
        const ON_Surface *s = on_a ? st.surfA : st.surfB;
        if (!s->IsClosed(dir)) continue;
        const ON_Interval d = s->Domain(dir);
        const int n = st.points.Count();
        for (int i = 0; i < n; ++i) {
            ON_2dPoint a = st.uvA[i], b = st.uvB[i];
            ON_2dPoint &own = on_a ? a : b;
            const double c = own[dir];
            if (std::fabs(c - d.Min()) < kZeroTol)
                own[dir] = d.Max();
            else if (std::fabs(c - d.Max()) < kZeroTol)
                own[dir] = d.Min();
            else
                continue;
            st.add_point(st.points[i], a, b);
        }
    }
}

// Indices of points filed by the cube of the given size that holds them. A grid of an unusable
// size (zero, or a point too far out for its cells) files everything in one cell.
class CellGrid {
  public:
    explicit CellGrid(double size) : m_size(size > 0.0 && std::isfinite(size) ? size : 0.0) {}

    void add(const ON_3dPoint &p, int index) {
        const auto [k, fresh] = m_numbers.number(key(cell(p, 0), cell(p, 1), cell(p, 2)), 0);
        if (fresh) m_cells.emplace_back();
        m_cells[k].push_back(index);
    }

    // Calls f with the points filed in the cells around p until it returns false.
    template <class F> void visit_near(const ON_3dPoint &p, F &&f) const {
        const long long c[3] = {cell(p, 0), cell(p, 1), cell(p, 2)};
        const int reach = m_size > 0.0 ? 1 : 0;
        for (int dx = -reach; dx <= reach; ++dx)
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dz = -reach; dz <= reach; ++dz) {
                    const size_t k = m_numbers.find(key(c[0] + dx, c[1] + dy, c[2] + dz), 0);
                    if (k == KeyNumbers::kNone) continue;
                    for (int index : m_cells[k])
                        if (!f(index)) return;
                }
    }

  private:
    // Cells beyond this many from the origin are not told apart.
    static constexpr double kFar = 1e15;

    long long cell(const ON_3dPoint &p, int axis) const {
        if (m_size == 0.0) return 0;
        const double c = std::floor(p[axis] / m_size);
        return std::isnan(c) ? 0 : static_cast<long long>(max_of(-kFar, min_of(kFar, c)));
    }
    static unsigned long long key(long long x, long long y, long long z) {
        unsigned long long h = static_cast<unsigned long long>(x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<unsigned long long>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<unsigned long long>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return h;
    }

    double m_size;
    KeyNumbers m_numbers;
    std::vector<std::vector<int>> m_cells;  // by number
};

// The sides of either surface's domain that are neither seams nor poles, as bits 4 which + 2 dir
// + end, for the end (0 low, 1 high) of A's (which 0) or B's (which 1) coordinate dir.
unsigned open_sides(const SsxState &st) {
    unsigned sides = 0;
    for (int which = 0; which < 2; ++which) {
        const ON_Surface *s = which == 0 ? st.surfA : st.surfB;
        for (int dir = 0; dir < 2; ++dir) {
            if (s->IsClosed(dir)) continue;
            // Sides south, east, north, west: v low, u high, v high, u low.
            if (!s->IsSingular(dir == 0 ? 3 : 0)) sides |= 1u << (4 * which + 2 * dir);
            if (!s->IsSingular(dir == 0 ? 1 : 2)) sides |= 1u << (4 * which + 2 * dir + 1);
        }
    }
    return sides;
}

// Of the sides, those on which the point of the crossing (a on A, b on B) lies, to within the
// surface's parameter tolerance.
unsigned sides_at(const SsxState &st, unsigned sides, const ON_2dPoint &a, const ON_2dPoint &b) {
    unsigned at = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(sides & (1u << bit))) continue;
        const int which = bit / 4, dir = bit / 2 % 2, end = bit % 2;
        const double c = (which == 0 ? a : b)[dir];
        const double tol = which == 0 ? st.tolA : st.tolB;
        if (std::fabs(c - (which == 0 ? st.surfA : st.surfB)->Domain(dir)[end]) <= tol) at |= 1u << bit;
    }
    return at;
}

// Whether the crossing between two of its points runs beyond one of the sides: the crossing
// nearest their middle lies past it. The points are then two ends of the crossing within the
// domains, where it leaves a surface and where it comes back, not neighbours along it.
bool runs_beyond_side(const SsxState &st, unsigned sides, const ON_2dPoint &a0, const ON_2dPoint &b0,
                      const ON_2dPoint &a1, const ON_2dPoint &b1) {
    if (!sides) return false;
    double ua = 0.5 * (a0.x + a1.x), va = 0.5 * (a0.y + a1.y), ub = 0.5 * (b0.x + b1.x), vb = 0.5 * (b0.y + b1.y);
    newton_steps(*st.surfA, *st.surfB, ua, va, ub, vb);
    if (!(st.surfA->PointAt(ua, va).DistanceTo(st.surfB->PointAt(ub, vb)) < st.tol)) return false;
    const double z[2][2] = {{ua, va}, {ub, vb}};
    for (int bit = 0; bit < 8; ++bit) {
        if (!(sides & (1u << bit))) continue;
        const int which = bit / 4, dir = bit / 2 % 2, end = bit % 2;
        const ON_Interval d = (which == 0 ? st.surfA : st.surfB)->Domain(dir);
        const double tol = which == 0 ? st.tolA : st.tolB;
        if (end == 0 ? z[which][dir] < d.Min() - tol : z[which][dir] > d.Max() + tol) return true;
    }
    return false;
}

// The points of a crossing kept for linking, once each, with the sides of the domains they lie
// on and the limits within which two of them are neighbours along the crossing.
struct LinkPoints {
    SsxState &st;
    ON_3dPointArray pts;
    ON_2dPointArray ua, ub;
    // Of the points, the sides they lie on that are neither seams nor poles: two points on one
    // such side are neighbours along the crossing only where it does not run beyond the side
    // between them; crossings that dip beyond a side at a shallow angle were found along it
    // within the tolerance.
    unsigned open = 0;
    std::vector<unsigned> on_side;
    double max_dist = 0;
    double limit[4] = {0, 0, 0, 0};

    bool leave_between(int i, int j, unsigned sides) const {
        return runs_beyond_side(st, sides, ua[i], ub[i], ua[j], ub[j]);
    }
    // Whether the crossing leaves a side of the domains between points i and j.
    bool leaves_side(int i, int j) const {
        return leave_between(i, j,
                             on_side[static_cast<size_t>(i)] | on_side[static_cast<size_t>(j)]);
    }
    // The pair of points i and j when they lie within the parameter limits and, unless the
    // caller tests that itself when it comes to the pair, the crossing does not leave a side
    // between them.
    bool make_pair(int i, int j, PointPair &pp, bool test_sides = true) const {
        const double g[4] = {std::fabs(ua[i].x - ua[j].x), std::fabs(ua[i].y - ua[j].y), std::fabs(ub[i].x - ub[j].x),
                             std::fabs(ub[i].y - ub[j].y)};
        for (int k = 0; k < 4; ++k)
            if (!(g[k] < limit[k])) return false;
        if (test_sides && leaves_side(i, j)) return false;
        pp.i = i;
        pp.j = j;
        pp.distance = point_distance(pts[i], pts[j]);
        pp.gap = g[0] + g[1] + g[2] + g[3];
        return true;
    }
};

// Keeps each point of the state once (a duplicate lies within the tolerances of a point kept),
// leaving out the points inside an overlap region.
void keep_distinct_points(LinkPoints &lp) {
    SsxState &st = lp.st;
    // The points kept so far, by cells of twice the tolerance: a duplicate lies in the cell of
    // the point or in one beside it.
    CellGrid kept(2.0 * st.tol);
    for (int i = 0; i < st.points.Count(); ++i) {
        bool duplicate = false;
        kept.visit_near(st.points[i], [&](int k) {
            duplicate = point_distance(lp.pts[k], st.points[i]) < st.tol && lp.ua[k].DistanceTo(st.uvA[i]) < st.tolA &&
                        lp.ub[k].DistanceTo(st.uvB[i]) < st.tolB;
            return !duplicate;
        });
        if (duplicate || in_overlap_region(st, st.uvA[i])) continue;
        kept.add(st.points[i], lp.pts.Count());
        lp.pts.Append(st.points[i]);
        lp.ua.Append(st.uvA[i]);
        lp.ub.Append(st.uvB[i]);
    }
}

// The length in space of the surface's isocurve across direction dir through the middle of the
// other, by chords.
double surface_extent(const ON_Surface &s, int dir) {
    const ON_Interval d = s.Domain(dir), other = s.Domain(1 - dir);
    double len = 0.0;
    ON_3dPoint prev;
    for (int i = 0; i <= 16; ++i) {
        const double t = d.ParameterAt(i / 16.0);
        const ON_3dPoint p = dir == 0 ? s.PointAt(t, other.Mid()) : s.PointAt(other.Mid(), t);
        if (i > 0) len += p.DistanceTo(prev);
        prev = p;
    }
    return len;
}

// The sides of the domains the points lie on and the parameter limits of a pair.
void set_pair_limits(LinkPoints &lp) {
    SsxState &st = lp.st;
    const int n = lp.pts.Count();
    lp.open = open_sides(st);
    lp.on_side.assign(static_cast<size_t>(n), 0);
    if (lp.open)
        for (int i = 0; i < n; ++i) lp.on_side[static_cast<size_t>(i)] = sides_at(st, lp.open, lp.ua[i], lp.ub[i]);
    lp.max_dist = 0.1 * std::min(st.rootA->m_srf->BoundingBox().Diagonal().Length(),
                                 st.rootB->m_srf->BoundingBox().Diagonal().Length());
    const double limit[4] = {0.05 * st.surfA->Domain(0).Length(), 0.05 * st.surfA->Domain(1).Length(),
                             0.05 * st.surfB->Domain(0).Length(), 0.05 * st.surfB->Domain(1).Length()};
    std::copy(limit, limit + 4, lp.limit);
    // A plane far narrower in space one way than the other (a thin plate's side) takes the
    // limit of its wider way, in space, in both: points a twentieth of its narrow way apart are
    // neighbours along a crossing that runs across it. Curved surfaces keep theirs, within which
    // a crossing's branches that pass close by each other stay apart.
    const ON_Surface *surfs[2] = {st.surfA, st.surfB};
    for (int s = 0; s < 2; ++s) {
        if (!surfs[s]->IsPlanar(nullptr, kZeroTol)) continue;
        double extent[2];
        for (int dir = 0; dir < 2; ++dir) extent[dir] = surface_extent(*surfs[s], dir);
        for (int dir = 0; dir < 2; ++dir)
            if (extent[dir] > 0.0 && extent[1 - dir] > extent[dir])
                lp.limit[2 * s + dir] *= std::min(extent[1 - dir] / extent[dir], 10.0);
    }
}

// The pairs of points within the parameter limits and nearer than the largest distance, in the
// order they are linked in; whether the crossing leaves a side between them is left to the
// linking, which asks it only of the pairs that could still join two polylines.
std::vector<PointPair> candidate_pairs(const LinkPoints &lp) {
    const SsxState &st = lp.st;
    const int n = lp.pts.Count();
    const ON_2dPointArray &ua = lp.ua;
    const double *limit = lp.limit;
    const double max_dist = lp.max_dist;
    auto make_pair = [&lp](int i, int j, PointPair &pp) { return lp.make_pair(i, j, pp, false); };
    std::vector<PointPair> candidates;
    if (limit[0] > 0.0 && limit[1] > 0.0) {
        const double cell[2] = {1.5 * limit[0], 1.5 * limit[1]};
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
        auto finite = [&](int i) { return std::isfinite(ua[i].x) && std::isfinite(ua[i].y); };
        for (int i = 0; i < n; ++i)
            if (finite(i))
                for (int a = 0; a < 2; ++a) {
                    lo[a] = std::fmin(lo[a], ua[i][a]);
                    hi[a] = std::fmax(hi[a], ua[i][a]);
                }
        // A grid too fine for its keys files every point in one cell.
        const bool one_cell = !((hi[0] - lo[0]) / cell[0] < 1e9 && (hi[1] - lo[1]) / cell[1] < 1e9);
        auto key = [](long long qx, long long qy) {
            return static_cast<unsigned long long>(qx + 1) << 32 | static_cast<unsigned long long>(qy + 1);
        };
        std::vector<long long> qx(static_cast<size_t>(n), 0), qy(static_cast<size_t>(n), 0);
        std::vector<std::pair<unsigned long long, int>> filed;  // by cell, then by index
        for (int i = 0; i < n; ++i) {
            if (!finite(i)) continue;
            if (!one_cell) {
                qx[static_cast<size_t>(i)] = static_cast<long long>(std::floor((ua[i].x - lo[0]) / cell[0]));
                qy[static_cast<size_t>(i)] = static_cast<long long>(std::floor((ua[i].y - lo[1]) / cell[1]));
            }
            filed.emplace_back(key(qx[static_cast<size_t>(i)], qy[static_cast<size_t>(i)]), i);
        }
        std::sort(filed.begin(), filed.end());
        std::vector<unsigned long long> marks((static_cast<size_t>(n) + 63) / 64, 0);
        for (int i = 0; i < n; ++i) {
            if (!finite(i)) continue;
            const int reach = one_cell ? 0 : 1;
            for (int dx = -reach; dx <= reach; ++dx)
                for (int dy = -reach; dy <= reach; ++dy) {
                    const long long cx = qx[static_cast<size_t>(i)] + dx, cy = qy[static_cast<size_t>(i)] + dy;
                    if (cx < 0 || cy < 0) continue;
                    // The cell's points above i.
                    auto it = std::upper_bound(filed.begin(), filed.end(), std::make_pair(key(cx, cy), i));
                    for (; it != filed.end() && it->first == key(cx, cy); ++it) {
                        const int j = it->second;
                        if (std::fabs(ua[i].x - ua[j].x) < limit[0] && std::fabs(ua[i].y - ua[j].y) < limit[1])
                            marks[static_cast<size_t>(j) >> 6] |= 1ull << (j & 63);
                    }
                }
            for (size_t w = static_cast<size_t>(i + 1) >> 6; w < marks.size(); ++w)
                for (; marks[w]; marks[w] &= marks[w] - 1) {
                    const int j = static_cast<int>(w * 64) + std::countr_zero(marks[w]);
                    PointPair pp;
                    if (make_pair(i, j, pp) && pp.distance < max_dist) candidates.push_back(pp);
                }
        }
    }
    auto before = [tol = st.tol](const PointPair &p, const PointPair &q) { return PointPair::before(p, q, tol); };
    StableMergeSort<PointPair, decltype(before)>(before).sort(candidates.data(), candidates.data() + candidates.size());
    return candidates;
}

// Links the points along the pairs, nearest first, into polylines: a pair joins two polylines
// at ends of theirs. A polyline joined into another is left null.
std::vector<std::unique_ptr<std::vector<int>>> link_pairs(
    const LinkPoints &lp, const std::vector<PointPair> &candidates) {
    const int n = lp.pts.Count();
    std::vector<std::unique_ptr<std::vector<int>>> polylines;
    std::vector<int> owner(n), first(n), last(n);
    for (int i = 0; i < n; ++i) {
        polylines.push_back(std::make_unique<std::vector<int>>(1, i));
        owner[i] = first[i] = last[i] = i;
    }
    for (const PointPair &pp : candidates) {
        const int p = pp.i, q = pp.j;
        const int a = owner[p], b = owner[q];
        if (a == -1 || b == -1 || lp.leaves_side(p, q)) continue;
        owner[first[a]] = owner[last[a]] = owner[first[b]] = owner[last[b]] = a;
        if (a == b || !polylines[a] || !polylines[b]) continue;
        std::vector<int> &pa = *polylines[a], &pb = *polylines[b];
        const size_t size_a = pa.size(), size_b = pb.size();
        const bool p_first = pa.front() == p, q_first = pb.front() == q;
        if (p_first && q_first) {
            std::reverse(pa.begin(), pa.end());
            pa.insert(pa.end(), pb.begin(), pb.end());
            first[a] = last[a];
            last[a] = last[b];
        } else if (p_first) {
            pb.insert(pb.end(), pa.begin(), pa.end());
            pa.swap(pb);
            first[a] = first[b];
        } else if (q_first) {
            pa.insert(pa.end(), pb.begin(), pb.end());
            last[a] = last[b];
        } else {
            pa.insert(pa.end(), pb.rbegin(), pb.rend());
            last[a] = first[b];
        }
        polylines[b].reset();
        if (size_a > 1) owner[p] = -1;
        if (size_b > 1) owner[q] = -1;
    }
    return polylines;
}

// Whether the point lies within the distance of both surfaces.
bool on_both_surfaces(const SsxState &st, const ON_3dPoint &p, double within) {
    ON_ClassArray<ON_PX_EVENT> px;
    return ON_Intersect(p, *st.surfA, px, within, nullptr, nullptr, st.searchA) &&
           ON_Intersect(p, *st.surfB, px, within, nullptr, nullptr, st.searchB);
}

// Bridges polylines that should touch: each two of the first `linked` with a pair of points
// within the limits that crosses neither of them in either parameter plane.
void bridge_polylines(const LinkPoints &lp, std::vector<std::unique_ptr<std::vector<int>>> &polylines,
                      size_t linked) {
    const SsxState &st = lp.st;
    const ON_2dPointArray &ua = lp.ua, &ub = lp.ub;
    const double max_dist = lp.max_dist;
    const unsigned open = lp.open;
    auto make_pair = [&lp](int i, int j, PointPair &pp) { return lp.make_pair(i, j, pp); };
    auto leave_between = [&lp](int i, int j, unsigned sides) { return lp.leave_between(i, j, sides); };
    auto param_polyline = [&](const std::vector<int> &pl, const ON_2dPointArray &uv) {
        ON_3dPointArray p;
        for (int k : pl) p.Append(ON_3dPoint(uv[k].x, uv[k].y, 0));
        if (p.Count() == 1) p.Append(p[0]);
        return ON_PolylineCurve(p);
    };
    // Bridging neither removes nor empties a polyline: the ones present now are the ones visited.
    std::vector<size_t> present;
    for (size_t i = 0; i < linked; ++i)
        if (polylines[i]) present.push_back(i);
    for (size_t ki = 0; ki < present.size(); ++ki) {
        for (size_t kj = ki + 1; kj < present.size(); ++kj) {
            std::vector<int> &pi_ = *polylines[present[ki]], &pj_ = *polylines[present[kj]];
            PointPair best;
            bool have = false;
            for (int a : pi_)
                for (int b : pj_) {
                    PointPair pp;
                    if (!make_pair(std::min(a, b), std::max(a, b), pp)) continue;
                    pp.i = a;
                    pp.j = b;
                    if (!have || PointPair::before(pp, best, st.tol)) best = pp, have = true;
                }
            if (!have || !(best.distance < max_dist)) continue;
            if (leave_between(best.i, best.j, open)) continue;
            // Two branches of a crossing that pass close by each other (where two tori all but
            // touch, the region between them narrowing) are no crossing from one to the other:
            // the middle of the link between them lies off a surface by far more than the
            // tolerance, where a bridge along the crossing keeps to both.
            if (!on_both_surfaces(st, 0.5 * (lp.pts[best.i] + lp.pts[best.j]), 10.0 * st.tol)) continue;
            ON_PolylineCurve ai = param_polyline(pi_, ua), aj = param_polyline(pj_, ua);
            ON_PolylineCurve bi = param_polyline(pi_, ub), bj = param_polyline(pj_, ub);
            ON_SimpleArray<ON_X_EVENT> ea, eb;
            if (ON_Intersect(&ai, &aj, ea, st.tol, 0.0) > 0 && ON_Intersect(&bi, &bj, eb, st.tol, 0.0) > 0) continue;
            const int p = best.i, q = best.j;
            auto attach = [](std::vector<int> &pl, int p, int q) {
                if (pl.front() == p) return pl.insert(pl.begin(), q), true;
                if (pl.front() == q) return pl.insert(pl.begin(), p), true;
                if (pl.back() == p) return pl.push_back(q), true;
                if (pl.back() == q) return pl.push_back(p), true;
                return false;
            };
            if (!attach(pi_, p, q) && !attach(pj_, p, q))
                polylines.push_back(std::make_unique<std::vector<int>>(std::vector<int>{p, q}));
        }
    }
}

// Makes an event of each polyline (closed where it closes) and of each single point that lies
// on no curve.
void emit_events(const LinkPoints &lp, const std::vector<std::unique_ptr<std::vector<int>>> &polylines,
                 size_t linked) {
    SsxState &st = lp.st;
    const ON_3dPointArray &pts = lp.pts;
    const ON_2dPointArray &ua = lp.ua, &ub = lp.ub;
    const std::vector<unsigned> &on_side = lp.on_side;
    const double *limit = lp.limit;
    const double max_dist = lp.max_dist;
    auto leave_between = [&lp](int i, int j, unsigned sides) { return lp.leave_between(i, j, sides); };
    // Whether a linked polyline other than k starts or ends at p.
    const auto ends_of_another = [&](size_t k, const ON_3dPoint &p) {
        for (size_t m = 0; m < linked; ++m) {
            if (m == k || !polylines[m] || polylines[m]->size() < 2) continue;
            if (pts[polylines[m]->front()].DistanceTo(p) < st.tol || pts[polylines[m]->back()].DistanceTo(p) < st.tol)
                return true;
        }
        return false;
    };
    std::vector<int> singles;
    std::vector<std::unique_ptr<ON_Curve>> model_curves;
    for (size_t k = 0; k < polylines.size(); ++k) {
        if (!polylines[k]) continue;
        const std::vector<int> &pl = *polylines[k];
        if (pl.size() == 1) {
            singles.push_back(pl[0]);
            continue;
        }
        ON_3dPointArray p3, pa, pb;
        for (int i : pl) {
            p3.Append(pts[i]);
            pa.Append(ON_3dPoint(ua[i].x, ua[i].y, 0));
            pb.Append(ON_3dPoint(ub[i].x, ub[i].y, 0));
        }
        const int s = pl.front(), e = pl.back();
        // A curve closes where its ends lie nearer each other than a third of its length: the
        // ends of a short piece (from where one curve stops to a seam) lie within the parameter
        // limits of each other too.
        double length = 0.0;
        for (size_t i = 1; i < pl.size(); ++i) length += pts[pl[i]].DistanceTo(pts[pl[i - 1]]);
        // A curve whose ends lie on a side of a domain, the crossing running beyond the side
        // between them, ends there, however near its ends lie: the crossing of two cones that
        // dips below one's base a little way ends at two points of its rim.
        const bool leaves = !(pts[s].DistanceTo(pts[e]) < st.tol) &&
                            leave_between(s, e, on_side[static_cast<size_t>(s)] | on_side[static_cast<size_t>(e)]);
        // Nor does a curve whose end is where another curve ends: the crossing runs on into
        // that curve there, across a seam (a crossing passing a torus's seam twice and its other
        // seam once makes three curves whose ends meet end to end, one of them, round the long
        // way, with ends near each other).
        const bool goes_on = !(pts[s].DistanceTo(pts[e]) < st.tol) && k < linked &&
                             (ends_of_another(k, pts[s]) || ends_of_another(k, pts[e]));
        const bool loops = !leaves && !goes_on && 3.0 * pts[s].DistanceTo(pts[e]) < length;
        // A curve closes in space where it closes on a surface, or where its ends are one point
        // on both sides of a seam; ends merely near each other in space (a curve from a cap's rim
        // to a seam and a curve back) are two ends.
        const bool closes_a =
            loops && std::fabs(ua[s].x - ua[e].x) < limit[0] && std::fabs(ua[s].y - ua[e].y) < limit[1];
        const bool closes_b =
            loops && std::fabs(ub[s].x - ub[e].x) < limit[2] && std::fabs(ub[s].y - ub[e].y) < limit[3];
        // Ends that are one point (a point on a seam and its copy on the other side) close by
        // meeting, not by a step of no length, along which the curve would have no direction.
        const auto close = [](ON_3dPointArray &p, const ON_3dPoint &start) {
            if (p.Count() > 2 && p[p.Count() - 1].DistanceTo(start) <= kZeroTol)
                p[p.Count() - 1] = start;
            else
                p.Append(start);
        };
        if (k < linked && pts[s].DistanceTo(pts[e]) < max_dist &&
            (closes_a || closes_b || pts[s].DistanceTo(pts[e]) < st.tol))
            close(p3, pts[s]);
        if (closes_a) close(pa, pa[0]);
        if (closes_b) close(pb, pb[0]);
        auto *ca = new ON_PolylineCurve(pa);
        ca->m_dim = 2;
        auto *cb = new ON_PolylineCurve(pb);
        cb->m_dim = 2;
        ON_Curve *curve3d = new ON_PolylineCurve(p3);
        model_curves.emplace_back(curve3d->Duplicate());
        ON_SSX_EVENT ev;
        const int failed = set_curve_event(ev, curve3d, fit_polyline_curve(ca, st.fitA), fit_polyline_curve(cb, st.fitB),
                                           st.surfA, st.surfB);
        st.append_event(*st.x, ev);
        if (failed)
            zu_log("warning: reverse failed. The direction of %d might be wrong.\n", st.x->Count() - 1 - st.original);
    }
    for (int i : singles) {
        bool on_curve = false;
        for (const auto &c : model_curves) {
            ON_ClassArray<ON_PX_EVENT> px;
            on_curve = on_curve || ON_Intersect(pts[i], *c, px);
        }
        if (on_curve) continue;
        ON_SSX_EVENT ev;
        ev.m_point3d = pts[i];
        ev.m_pointA = ON_3dPoint(ua[i].x, ua[i].y, 0);
        ev.m_pointB = ON_3dPoint(ub[i].x, ub[i].y, 0);
        ON_3dVector na, nb;
        const bool tangent = st.surfA->EvNormal(ua[i].x, ua[i].y, na) && st.surfB->EvNormal(ub[i].x, ub[i].y, nb) &&
                             na.IsParallelTo(nb, kParallelAngle);
        ev.m_type = tangent ? ON_SSX_EVENT::ssx_tangent_point : ON_SSX_EVENT::ssx_transverse_point;
        st.append_event(*st.x, ev);
    }
}

void link_points(SsxState &st) {
    add_points_to_closed_seams(st);
    LinkPoints lp{st, {}, {}, {}, 0, {}, 0, {0, 0, 0, 0}};
    keep_distinct_points(lp);
    const int n = lp.pts.Count();
    if (n == 0) return;
    set_pair_limits(lp);
    std::vector<std::unique_ptr<std::vector<int>>> polylines = link_pairs(lp, candidate_pairs(lp));
    // Bridging neither removes nor empties a polyline; the ones it adds are pairs of points.
    const size_t linked = polylines.size();
    bridge_polylines(lp, polylines, linked);
    emit_events(lp, polylines, linked);
}

}  // namespace ssx
