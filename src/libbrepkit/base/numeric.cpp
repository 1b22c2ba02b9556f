// Sorting, 2x2 systems, line/line and plane/plane intersection, local minimisation, curvature.
#include <brepkit/numeric.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

void ON_qsort(void *base, size_t nel, size_t width, int (*compar)(const void *, const void *)) {
    if (base && nel > 1 && width > 0 && compar) std::qsort(base, nel, width, compar);
}

int ON_Solve2x2(double m00, double m01, double m10, double m11, double d0, double d1, double *x_addr,
                double *y_addr, double *pivot_ratio) {
    double x = 0.0, y = 0.0, ratio = 0.0;
    int rank = 0;
    // Full pivoting: bring the largest entry to (0, 0), remembering row and column swaps.
    double m[2][2] = {{m00, m01}, {m10, m11}}, d[2] = {d0, d1};
    int r = 0, c = 0;
    double best = -1.0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            if (std::fabs(m[i][j]) > best) {
                best = std::fabs(m[i][j]);
                r = i;
                c = j;
            }
    bool swapped_cols = c == 1;
    if (r == 1) {
        std::swap(m[0][0], m[1][0]);
        std::swap(m[0][1], m[1][1]);
        std::swap(d[0], d[1]);
    }
    if (swapped_cols) {
        std::swap(m[0][0], m[0][1]);
        std::swap(m[1][0], m[1][1]);
    }
    if (best > 0.0 && std::isfinite(best)) {
        rank = 1;
        double f = m[1][0] / m[0][0];
        double p2 = m[1][1] - f * m[0][1];
        double e2 = d[1] - f * d[0];
        double u = 0.0, v = 0.0;
        if (p2 != 0.0) {
            rank = 2;
            ratio = std::fabs(p2) / std::fabs(m[0][0]);
            v = e2 / p2;
            u = (d[0] - m[0][1] * v) / m[0][0];
        } else {
            u = d[0] / m[0][0];
        }
        x = swapped_cols ? v : u;
        y = swapped_cols ? u : v;
    }
    if (x_addr) *x_addr = x;
    if (y_addr) *y_addr = y;
    if (pivot_ratio) *pivot_ratio = ratio;
    return rank;
}

bool ON_IntersectLineLine(const ON_Line &A, const ON_Line &B, double *a, double *b, double tolerance,
                          bool bIntersectSegments) {
    // Closest points of the infinite lines from the normal equations
    // [dA·dA  -dA·dB; dA·dB  -dB·dB]·(s, t) = (dA·r, dB·r), r = B.from - A.from.
    ON_3dVector dA = A.Direction(), dB = B.Direction(), r = B.from - A.from;
    double s = 0.0, t = 0.0, ratio = 0.0;
    int rank = ON_Solve2x2(dA * dA, -(dA * dB), dA * dB, -(dB * dB), dA * r, dB * r, &s, &t, &ratio);
    if (rank < 2 || ratio < ON_EPSILON) return false;
    if (bIntersectSegments && (s < 0.0 || s > 1.0 || t < 0.0 || t > 1.0)) {
        // Clamp to the segments: alternate projections converge to the closest pair in a few steps.
        s = std::clamp(s, 0.0, 1.0);
        for (int i = 0; i < 3; ++i) {
            B.ClosestPointTo(A.PointAt(s), &t);
            t = std::clamp(t, 0.0, 1.0);
            A.ClosestPointTo(B.PointAt(t), &s);
            s = std::clamp(s, 0.0, 1.0);
        }
        if (!(tolerance > 0.0) && A.PointAt(s) != B.PointAt(t)) return false;
    }
    if (tolerance > 0.0 && A.PointAt(s).DistanceTo(B.PointAt(t)) > tolerance) return false;
    if (a) *a = s;
    if (b) *b = t;
    return true;
}

bool ON_Intersect(const ON_Plane &P, const ON_Plane &Q, ON_Line &line) {
    ON_3dVector d = ON_CrossProduct(P.zaxis, Q.zaxis);
    double dd = d * d;
    if (!(dd > ON_EPSILON)) return false;
    // The point of both planes nearest to P's origin: o + a·nP + b·nQ with the plane equations met.
    double hP = -P.plane_equation.ValueAt(ON_3dPoint::Origin), hQ = -Q.plane_equation.ValueAt(ON_3dPoint::Origin);
    ON_3dVector nP(P.plane_equation.x, P.plane_equation.y, P.plane_equation.z);
    ON_3dVector nQ(Q.plane_equation.x, Q.plane_equation.y, Q.plane_equation.z);
    ON_3dVector p = (ON_CrossProduct(nQ, d) * hP + ON_CrossProduct(d, nP) * hQ) / (d * ON_CrossProduct(nP, nQ));
    // Move along the line to the foot of P's origin so the line lies near the data.
    ON_3dPoint o = ON_3dPoint(p);
    ON_3dVector u = d / std::sqrt(dd);
    o = o + ((P.origin - o) * u) * u;
    line.from = o;
    line.to = o + u;
    return true;
}

int ON_FindLocalMinimum(ON_LocalMinimumFunction f, void *farg, double ax, double bx, double cx,
                        double rel_tol, double abs_tol, int max_it, double *t_addr) {
    if (!f || !t_addr) return 0;
    if (!std::isfinite(ax) || !std::isfinite(bx) || !std::isfinite(cx)) return 0;
    double lo = std::min(ax, cx), hi = std::max(ax, cx);
    if (!(lo < hi) || bx < lo || bx > hi) return 0;
    rel_tol = std::max(rel_tol, ON_EPSILON);
    abs_tol = std::max(abs_tol, 0.0);

    double x = bx, fx = 0.0, dx = 0.0;
    int rc = f(farg, x, &fx, &dx);
    if (rc < 0) return 0;
    double best = x, fbest = fx;
    if (rc == 0) {
        *t_addr = x;
        return 1;
    }
    // Previous point for the secant on the derivative.
    double xp = x, dp = dx;
    bool have_prev = false;
    for (int it = 0; it < max_it; ++it) {
        // The derivative's sign says on which side of x the minimum lies.
        if (dx > 0.0)
            hi = x;
        else if (dx < 0.0)
            lo = x;
        else {
            *t_addr = x;
            return 1;
        }
        double tol = rel_tol * std::fabs(x) + abs_tol;
        if (hi - lo <= 2.0 * tol) {
            *t_addr = fx <= fbest ? x : best;
            return 1;
        }
        // Secant step on the derivative when it lands well inside the bracket, else halve it;
        // every third step halves anyway so that the bracket always shrinks.
        double xn = 0.5 * (lo + hi);
        if (have_prev && dx != dp && it % 3 != 2) {
            double xs = x - dx * (x - xp) / (dx - dp);
            if (xs > lo + tol && xs < hi - tol) xn = xs;
        }
        xp = x;
        dp = dx;
        have_prev = true;
        x = xn;
        rc = f(farg, x, &fx, &dx);
        if (rc < 0) return 0;
        if (fx <= fbest) {
            fbest = fx;
            best = x;
        }
        if (rc == 0) {
            *t_addr = x;
            return 1;
        }
    }
    *t_addr = best;
    return 2;
}

bool ON_EvCurvature(const ON_3dVector &D1, const ON_3dVector &D2, ON_3dVector &T, ON_3dVector &K) {
    double d1 = D1.Length();
    if (!(d1 > 0.0)) {
        T = ON_3dVector::ZeroVector;
        K = ON_3dVector::ZeroVector;
        return false;
    }
    T = D1 / d1;
    double a = D2 * T;
    K = (D2 - a * T) / (d1 * d1);
    return true;
}
