// Squared distances between points and segments and between two segments, without tolerances.
#include <zg/plane.h>

#include <zn/vmath.h>

namespace {

// Root of a clamped linear function along one edge of the parameter square: 0 when h0 >= 0,
// 1 when h1 <= 0, otherwise -h0 / slope (0.5 when rounding pushes it beyond 1).
double clamped_root(double slope, double h0, double h1)
{
    if (h0 >= 0.0) return 0.0;
    if (h1 <= 0.0) return 1.0;
    double r = -h0 / slope;
    return r > 1.0 ? 0.5 : r;
}

// Quotient of an edge crossing, replaced by 0.5 outside [0, 1].
double edge_crossing(double num, double den)
{
    double r = num / den;
    return (r < 0.0 || r > 1.0) ? 0.5 : r;
}

// Where the line of zero s-derivative meets the parameter square: an edge code (0: s = 0,
// 1: s = 1, 2: t = 0, 3: t = 1) and its (s, t) point.
struct SquareEnd {
    int edge;
    double s, t;
};

}  // namespace

fastf_t zg_distsq_lseg3_pt(point_t c, const point_t a, const point_t b, const point_t x)
{
    vect_t d, xa, xb;
    VSUB2(d, b, a);
    VSUB2(xa, x, a);
    VSUB2(xb, x, b);
    point_t closest;
    if (VDOT(d, xb) >= 0.0) {
        VMOVE(closest, b);
    } else if (VDOT(d, xa) <= 0.0) {
        VMOVE(closest, a);
    } else {
        double len_sq = MAGSQ(d);
        if (len_sq > 0.0) {
            VJOIN1(closest, a, VDOT(d, xa) / len_sq, d);
        } else {
            VMOVE(closest, a);
        }
    }
    if (c) VMOVE(c, closest);
    return DIST_PNT_PNT_SQ(x, closest);
}

fastf_t zg_distsq_lseg3_lseg3(point_t c1, point_t c2, const point_t p0, const point_t p1, const point_t q0,
                              const point_t q1)
{
    vect_t u, v, w;
    VSUB2(u, p1, p0);
    VSUB2(v, q1, q0);
    VSUB2(w, p0, q0);
    double a = VDOT(u, u), b = VDOT(u, v), c = VDOT(v, v), d = VDOT(u, w), e = VDOT(v, w);
    double f00 = d, f10 = d + a, f01 = d - b, f11 = f10 - b;
    double g00 = -e, g10 = g00 - b, g01 = g00 + c, g11 = g10 + c;

    double s = 0.0, t = 0.0;
    if (a > 0.0 && c > 0.0) {
        // Minimum of R(s, t) over the unit square
        double s_edge[2] = {clamped_root(a, f00, f10), clamped_root(a, f01, f11)};
        int cls[2];
        for (int i = 0; i < 2; i++) cls[i] = s_edge[i] <= 0.0 ? -1 : (s_edge[i] >= 1.0 ? 1 : 0);

        if (cls[0] == -1 && cls[1] == -1) {
            s = 0.0;
            t = clamped_root(c, g00, g01);
        } else if (cls[0] == 1 && cls[1] == 1) {
            s = 1.0;
            t = clamped_root(c, g10, g11);
        } else {
            const SquareEnd on_s0 = {0, 0.0, edge_crossing(f00, b)};
            const SquareEnd on_s1 = {1, 1.0, edge_crossing(f10, b)};
            const SquareEnd on_t0 = {2, s_edge[0], 0.0};
            const SquareEnd on_t1 = {3, s_edge[1], 1.0};
            SquareEnd end[2];
            if (cls[0] < 0) {
                end[0] = on_s0;
                end[1] = cls[1] == 0 ? on_t1 : on_s1;
            } else if (cls[0] == 0) {
                end[0] = on_t0;
                end[1] = cls[1] < 0 ? on_s0 : (cls[1] == 0 ? on_t1 : on_s1);
            } else {
                end[0] = on_s1;
                end[1] = cls[1] == 0 ? on_t1 : on_s0;
            }

            // Minimum along the segment between the two ends
            auto at_end = [&](const SquareEnd &end_pt) {
                if (end_pt.edge == 0) {
                    s = 0.0;
                    t = clamped_root(c, g00, g01);
                } else if (end_pt.edge == 1) {
                    s = 1.0;
                    t = clamped_root(c, g10, g11);
                } else {
                    s = end_pt.s;
                    t = end_pt.t;
                }
            };
            double delta = end[1].t - end[0].t;
            double h0 = delta * (-b * end[0].s + c * end[0].t - e);
            if (h0 >= 0.0) {
                at_end(end[0]);
            } else {
                double h1 = delta * (-b * end[1].s + c * end[1].t - e);
                if (h1 <= 0.0) {
                    at_end(end[1]);
                } else {
                    double z = h0 / (h0 - h1);
                    if (z < 0.0) z = 0.0;
                    if (z > 1.0) z = 1.0;
                    double omz = 1.0 - z;
                    s = omz * end[0].s + z * end[1].s;
                    t = omz * end[0].t + z * end[1].t;
                }
            }
        }
    } else if (a > 0.0) {
        s = clamped_root(a, f00, f10);
        t = 0.0;
    } else if (c > 0.0) {
        s = 0.0;
        t = clamped_root(c, g00, g01);
    }

    point_t on_p, on_q;
    VBLEND2(on_p, 1.0 - s, p0, s, p1);
    VBLEND2(on_q, 1.0 - t, q0, t, q1);
    if (c1) VMOVE(c1, on_p);
    if (c2) VMOVE(c2, on_q);
    return DIST_PNT_PNT_SQ(on_p, on_q);
}
