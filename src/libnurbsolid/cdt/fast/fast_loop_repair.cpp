// Loops of a face on a closed surface made usable as (u, v) polygons: samples snapped onto seams,
// period jumps removed, loops split at a seam crossing, loops running around the surface closed
// along seam and domain lines, and inner loops moved into the outer loop's period.
#include <nurbsolid/brep_cdt_fast.h>
#include <nurbsolid/pullback.h>

#include <brepkit/line_curve.h>

#include <cmath>

namespace {

constexpr double kTol = 1e-6;
constexpr int kMaxPeriodSteps = 1000;

typedef ON_SimpleArray<BrepTrimPoint> Samples;

int seam_of(const ON_Surface *surf, const ON_2dPoint &p) {
    const ON_2dPoint u = UnwrapUVPoint(surf, p, kTol);
    return IsAtSeam(surf, 0, u, kTol) + IsAtSeam(surf, 1, u, kTol);
}

bool closed_2d(const Samples &s) {
    const ON_2dPoint &a = s[0].p2d, &b = s[s.Count() - 1].p2d;
    return std::fabs(a.x - b.x) < kTol && std::fabs(a.y - b.y) < kTol;
}

bool closed_3d(const ON_Surface *surf, const Samples &s) {
    const ON_2dPoint &a = s[0].p2d, &b = s[s.Count() - 1].p2d;
    const ON_3dPoint pa = surf->PointAt(a.x, a.y), pb = surf->PointAt(b.x, b.y);
    return std::fabs(pa.x - pb.x) < kTol && std::fabs(pa.y - pb.y) < kTol && std::fabs(pa.z - pb.z) < kTol;
}

// Moves c by whole periods until it lies within half a period of ref.
void follow(double &c, double ref, double period) {
    if (!(period > 0.0)) return;
    for (int k = 0; k < kMaxPeriodSteps && std::fabs(c - ref) > period * 0.5; ++k) c += c - ref < 0.0 ? period : -period;
}

// Appends the samples of the line from a to b, but for the one at its start.
void append_line(const ON_Surface *surf, const ON_2dPoint &a, const ON_2dPoint &b, const zg_tess_tol *ttol,
                 const zn_tol *tol, Samples &out, FastCdtCaches &caches) {
    const ON_LineCurve line(ON_3dPoint(a.x, a.y, 0.0), ON_3dPoint(b.x, b.y, 0.0));
    FastLineSamples *map = caches.own_line(sample_line_on_surface(surf, &line, ttol, tol));
    for (const auto &kv : *map) {
        if (kv.first == 0.0) continue;
        BrepTrimPoint s;
        s.t = kv.first;
        s.p3d = kv.second;
        s.p2d = ON_2dPoint(a.x + (b.x - a.x) * kv.first, a.y + (b.y - a.y) * kv.first);
        out.Append(s);
    }
}

// Even-odd test of p against the closed polygon of the samples' (u, v) points.
bool inside_loop(const Samples &loop, const ON_2dPoint &p) {
    const int n = loop.Count();
    if (n == 0) return false;
    bool in = false;
    for (int m = 0; m < n; ++m) {
        const ON_2dPoint &a = loop[m == 0 ? n - 1 : m - 1].p2d, &b = loop[m].p2d;
        if ((a.y <= p.y && p.y < b.y) || (b.y <= p.y && p.y < a.y)) {
            if (p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
        }
    }
    return in;
}

void shift_loop(Samples &loop, double du, double dv) {
    for (int i = 0; i < loop.Count(); ++i) {
        loop[i].p2d.x += du;
        loop[i].p2d.y += dv;
    }
}

}  // namespace

void repair_closed_surface_loops(const ON_Surface *surf, const ON_BrepFace &, const zg_tess_tol *ttol,
                                 const zn_tol *tol, std::vector<Samples> &loops, FastCdtCaches &caches) {
    if (!surf) return;
    const bool cu = surf->IsClosed(0), cv = surf->IsClosed(1);
    const ON_Interval ud = surf->Domain(0), vd = surf->Domain(1);
    const double Lu = ud.Length(), Lv = vd.Length();

    // Snap samples near a seam onto it.
    for (Samples &l : loops) {
        if (l.Count() < 2) continue;
        for (int i = 0; i < l.Count(); ++i)
            if (seam_of(surf, l[i].p2d)) ForceToClosestSeam(surf, l[i].p2d, kTol);
    }

    // Remove the period jumps between consecutive samples.
    for (Samples &l : loops) {
        if (l.Count() < 2) continue;
        for (int m = 1; m < l.Count(); ++m) {
            if (cu) follow(l[m].p2d.x, l[m - 1].p2d.x, Lu);
            if (cv) follow(l[m].p2d.y, l[m - 1].p2d.y, Lv);
        }
    }

    // A loop that crosses one seam once is cut there and put together again in one period.
    for (Samples &l : loops) {
        const int n = l.Count();
        if (n < 2 || closed_2d(l) || !(cu || cv)) continue;
        int crossings = 0, prev = -1;
        for (int i = 0; i < n; ++i) {
            if (seam_of(surf, l[i].p2d)) continue;
            if (prev >= 0) {
                int udir = 0, vdir = 0;
                crossings += ConsecutivePointsCrossClosedSeam(surf, l[prev].p2d, l[i].p2d, udir, vdir, kTol) ? 1 : 0;
            }
            prev = i;
        }
        if (crossings != 1) continue;
        bool flag = false;
        for (int i = 1; i + 1 < n; ++i) {
            const int s = seam_of(surf, l[i].p2d);
            if (!s) continue;
            const ON_2dPoint u = UnwrapUVPoint(surf, l[i].p2d, kTol);
            if (s == 1)
                flag = (u.x > ud.Mid()) != (l[n - 1].p2d.x >= l[0].p2d.x);
            else
                flag = (u.y > vd.Mid()) != (l[n - 1].p2d.y >= l[0].p2d.y);
            break;
        }
        Samples A, B;
        bool first_seam = true;
        for (int i = 0; i < n; ++i) {
            BrepTrimPoint s = l[i];
            if (seam_of(surf, s.p2d)) {
                if (first_seam) A.Append(s);
                first_seam = false;
                SwapUVSeamPoint(surf, s.p2d, 3);
                B.Append(s);
            } else if (ud.Includes(s.p2d.x) && vd.Includes(s.p2d.y)) {
                A.Append(s);
            } else {
                s.p2d = UnwrapUVPoint(surf, s.p2d, kTol);
                B.Append(s);
            }
        }
        Samples &head = flag ? A : B, &tail = flag ? B : A;
        Samples joined;
        for (int i = 0; i + 1 < head.Count(); ++i) joined.Append(head[i]);
        for (int i = 0; i < tail.Count(); ++i) joined.Append(tail[i]);
        l = joined;
    }

    // Loops that run around the surface are closed: joined with a later such loop along seam
    // lines, or closed along the domain's edge.
    auto open_on_seams = [&](const Samples &l) {
        return l.Count() >= 2 && !closed_2d(l) && seam_of(surf, l[0].p2d) && seam_of(surf, l[l.Count() - 1].p2d);
    };
    for (size_t li = 0; li < loops.size(); ++li) {
        Samples &L = loops[li];
        if (!open_on_seams(L) || !closed_3d(surf, L)) continue;
        const ON_2dPoint first = L[0].p2d, last = L[L.Count() - 1].p2d;
        bool joined = false;
        for (size_t mi = li + 1; mi < loops.size(); ++mi) {
            Samples &M = loops[mi];
            if (!open_on_seams(M)) continue;
            append_line(surf, last, M[0].p2d, ttol, tol, L, caches);
            for (int i = 1; i < M.Count(); ++i) L.Append(M[i]);
            append_line(surf, M[M.Count() - 1].p2d, first, ttol, tol, L, caches);
            M.Empty();
            joined = true;
        }
        if (joined || seam_of(surf, last) != 1 || seam_of(surf, first) != 1) continue;
        if (std::fabs(last.x - ud[0]) < kTol) {
            const ON_2dPoint c1(last.x, vd[0]), c2(ud[1], vd[0]);
            append_line(surf, last, c1, ttol, tol, L, caches);
            append_line(surf, c1, c2, ttol, tol, L, caches);
            append_line(surf, c2, first, ttol, tol, L, caches);
        } else {
            const ON_2dPoint c1(last.x, vd[1]), c2(ud[0], vd[1]);
            append_line(surf, last, c1, ttol, tol, L, caches);
            append_line(surf, c1, c2, ttol, tol, L, caches);
            append_line(surf, c2, first, ttol, tol, L, caches);
        }
    }

    // Inner loops move into the period of the outer loop.
    if (loops.empty()) return;
    const Samples &outer = loops[0];
    for (size_t li = 1; li < loops.size(); ++li) {
        Samples &L = loops[li];
        if (L.Count() == 0) continue;
        const ON_2dPoint P = L[0].p2d;
        if (inside_loop(outer, P)) continue;
        auto try_shift = [&](const ON_2dPoint &at, double du, double dv) {
            if (!inside_loop(outer, ON_2dPoint(at.x + du, at.y + dv))) return false;
            shift_loop(L, du, dv);
            return true;
        };
        if (cu && !cv) {
            if (!try_shift(P, -Lu, 0.0)) try_shift(P, Lu, 0.0);
        } else if (cv && !cu) {
            if (!try_shift(P, 0.0, -Lv)) try_shift(P, 0.0, Lv);
        } else if (cu && cv) {
            double applied = 0.0;
            if (try_shift(P, -Lu, 0.0))
                applied = -Lu;
            else if (try_shift(P, Lu, 0.0))
                applied = Lu;
            const ON_2dPoint Pu(P.x + applied, P.y);
            if (!try_shift(Pu, 0.0, -Lv)) try_shift(Pu, 0.0, Lv);
            if (!try_shift(P, -Lu, -Lv)) try_shift(P, -Lu, Lv);
            if (!try_shift(P, Lu, -Lv)) try_shift(P, Lu, Lv);
        }
    }
}
