// Sketch measures in sketch coordinates: the bounding rectangle, containment by crossing count,
// the enclosed area (Bezier curves approximated by circular arcs) and the sampled centroid.

#include <math.h>
#include <string.h>

#include <brepkit/bezier_curve.h>
#include <brepkit/conic.h>
#include <brepkit/point.h>
#include <tracer/internal.h>
#include <tracer/prim/sketch.h>
#include <zn/vmath.h>
#include <zu/log.h>

#include <vector>

#include "sketch_private.h"

namespace {

// Measures a sketch in its own 2D coordinates. Bounds and containment work on the segments
// directly and read vertex indices unchecked, so the area and centroid functions run
// rt_check_curve first and give up on a bad curve. The area adds signed chord terms and arc caps,
// with Bezier curves first replaced by arcs and chords through the recursive approximation
// helpers. The centroid averages grid points that rt_sketch_contains accepts, refining two
// interleaved estimates until they agree or the grid limit is passed. When no result can be given,
// those two functions leave the caller's output untouched.
constexpr double kFloatMax = 3.4028234663852886e38;
// Largest accepted distance between a Bezier piece and its arc, in sketch units; it does not scale
// with the sketch.
constexpr double kArcTolerance = 0.001;

// Splitting a Bezier piece stops this deep, and a head is halved at most this often, whatever
// the curve; the piece then counts as the arc (or chord) it has.
constexpr int kMaxSplitDepth = 12;
constexpr int kMaxHalvings = 60;

// The coarsest and finest sampling grids of the centroid.
constexpr double kFirstGrid = 1024.0;
constexpr double kLastGrid = 8192.0;

const char kUnknownKind[] = "rt_revolve_prep: ERROR: unrecognized segment type!\n";

const rt_sketch_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *sip = static_cast<const rt_sketch_internal *>(ip->idb_ptr);
    RT_SKETCH_CK_MAGIC(sip);
    return sip;
}

// The box is stored as min x, max x, min y, max y, and the rest of this code relies on that order.
void widen(fastf_t b[4], double x, double y) {
    b[0] = fmin(b[0], x);
    b[1] = fmax(b[1], x);
    b[2] = fmin(b[2], y);
    b[3] = fmax(b[3], y);
}

// Twice the signed area of the triangle formed with the origin, positive when counterclockwise.
// From (1,0) to (0,1) it is 1 * 1 - 0 * 0 = 1, for a triangle of area 0.5.
double chord_term(double sx, double sy, double ex, double ey) {
    return sx * ey - ex * sy;
}

// The area between an arc of radius r and its chord of length c.
double cap_area(double r, double c) {
    if (!(r > 0.0)) return 0.0;
    // Half the chord over the radius is the sine of half the angle. Rounding or a chord longer
    // than the diameter can push it past 1, where asin gives NaN, hence the clamp. With r = 1 and
    // c = 2 the angle is pi and the area pi / 2.
    double ratio = c / (2.0 * r);
    if (ratio > 1.0) ratio = 1.0;
    double theta = 2.0 * asin(ratio);
    return r * r / 2.0 * (theta - sin(theta));
}

// Keeps the parameter walks moving and finite: a step of at least 0.0001 means about 10000 samples
// at most from 0 to 1. fmax and fmin drop a NaN operand, so an undefined curvature gives the
// smallest step.
double clamp_step(double x) {
    return fmin(fmax(x, 1e-4), 0.1);
}

double curvature(const ON_BezierCurve &bez, double t) {
    ON_3dPoint p;
    ON_3dVector d1, d2;
    bez.Ev2Der(t, p, d1, d2);
    // The result is signed, positive where the curve turns left, and bezier_to_arcs looks for a
    // change of that sign. Where the first derivative vanishes this is 0 / 0, NaN.
    double len = sqrt(d1.x * d1.x + d1.y * d1.y);
    return (d1.x * d2.y - d2.x * d1.y) / (len * len * len);
}

double cross2(double ax, double ay, double bx, double by) {
    return ax * by - bx * ay;
}

// The arc through the curve's ends and the incentre of the triangle they make with the meeting
// point of the end tangents; false when the tangents do not meet (or the three points give no
// circle), and the piece is then taken as its chord.
bool make_biarc(const ON_BezierCurve &bez, ON_Arc *arc) {
    ON_3dPoint P0 = bez.PointAt(0.0), P1 = bez.PointAt(1.0);
    ON_3dVector T0 = bez.TangentAt(0.0), T1 = bez.TangentAt(1.0);
    double denom = cross2(T0.x, T0.y, T1.x, T1.y);
    double numer = cross2(P1.x - P0.x, P1.y - P0.y, T1.x, T1.y);
    // Parallel end tangents make denom vanish; numer vanishes when the end tangent runs along the
    // chord. Written as negated comparisons, the tests also reject NaN.
    if (!(fabs(denom) >= SMALL_FASTF) || !(fabs(numer) >= SMALL_FASTF)) return false;
    // Distance along the start tangent to the meeting point X. For P0 (1,0) heading up and P1
    // (0,1) heading left, a = 1 and X = (1,1). The sides are then 1, 1 and 1.414, and the incentre
    // is (0.707, 0.707), so the arc is a quarter of the unit circle.
    double a = numer / denom;
    ON_3dPoint X(P0.x + T0.x * a, P0.y + T0.y * a, 0.0);
    // Each side length is the weight of the corner opposite to it: d0 faces P0, d1 faces P1 and d2
    // faces X. Mixing them up would move the point off the incentre.
    double d0 = hypot(P1.x - X.x, P1.y - X.y);
    double d1 = hypot(P0.x - X.x, P0.y - X.y);
    double d2 = hypot(P0.x - P1.x, P0.y - P1.y);
    double perim = d0 + d1 + d2;
    ON_3dPoint I(0.0, 0.0, 0.0);
    if (perim > 0.0)
        I = ON_3dPoint((d0 * P0.x + d1 * P1.x + d2 * X.x) / perim,
                       (d0 * P0.y + d1 * P1.y + d2 * X.y) / perim, 0.0);
    return arc->Create(ON_3dPoint(P0.x, P0.y, 0.0), I, ON_3dPoint(P1.x, P1.y, 0.0));
}

// One piece of the curve's replacement: an arc of radius R and angle theta, or a chord.
struct Piece {
    double sx, sy, ex, ey;  // ends
    double radius;          // 0 for a chord
    // Angle swept by the arc in radians, 0 for a chord.
    double theta;
};

void add_chord(const ON_BezierCurve &bez, std::vector<Piece> *out) {
    ON_3dPoint a = bez.PointAt(0.0), b = bez.PointAt(1.0);
    out->push_back({a.x, a.y, b.x, b.y, 0.0, 0.0});
}

void add_arc(const ON_Arc &arc, std::vector<Piece> *out) {
    ON_3dPoint a = arc.StartPoint(), b = arc.EndPoint();
    out->push_back({a.x, a.y, b.x, b.y, arc.Radius(), arc.AngleRadians()});
}

// Declared ahead because approx_piece and approx_bezier call each other.
void approx_bezier(const ON_BezierCurve &bez, const ON_Arc &arc, std::vector<Piece> *out,
                   int depth);

// approx_bezier with the piece's own biarc, or its chord when it has none.
void approx_piece(const ON_BezierCurve &bez, std::vector<Piece> *out, int depth) {
    ON_Arc arc;
    if (!make_biarc(bez, &arc))
        add_chord(bez, out);
    else
        approx_bezier(bez, arc, out, depth);
}

void approx_bezier(const ON_BezierCurve &bez, const ON_Arc &arc, std::vector<Piece> *out,
                   int depth) {
    const ON_3dPoint &c = arc.Center();
    double r = arc.Radius();
    double worst = -1.0, worst_t = 0.0;
    // Samples more densely where the curve bends: a curvature of 0.95 gives a step of 0.05, 0.5
    // gives the upper limit 0.1, and 1 or more gives the lower limit 0.0001.
    for (double t = 0.0; t <= 1.0; t += clamp_step(1.0 - fabs(curvature(bez, t)))) {
        ON_3dPoint p = bez.PointAt(t);
        double err = fabs(hypot(p.x - c.x, p.y - c.y) - r);
        // Starting worst at -1 lets the first sample register. The strict comparison keeps the
        // earliest of equal errors.
        if (err > worst) {
            worst = err;
            worst_t = t;
        }
    }
    // The arc is kept when it is close enough or the depth is used up; from depth 0 that allows at
    // most 2^12 = 4096 pieces. A worst point at either end is accepted too, since splitting there
    // would leave one side empty.
    if (kArcTolerance > worst + 2.220446049250313e-16 || depth >= kMaxSplitDepth ||
        worst_t <= 0.0 || worst_t >= 1.0) {
        add_arc(arc, out);
        return;
    }
    ON_BezierCurve left, right;
    // Cuts where the arc fits worst, so both sides get a fresh arc through a point of the curve.
    // Left goes first, which keeps the pieces in curve order.
    bez.Split(worst_t, left, right);
    approx_piece(left, out, depth + 1);
    approx_piece(right, out, depth + 1);
}

// The arcs (and chords) that replace one Bezier curve.
void bezier_to_arcs(const point2d_t *verts, const bezier_seg *bsg, std::vector<Piece> *out) {
    ON_BezierCurve whole(3, false, bsg->degree + 1);
    for (int i = 0; i <= bsg->degree; i++) {
        const fastf_t *v = verts[bsg->ctl_points[i]];
        whole.SetCV(i, ON_3dPoint(v[0], v[1], 0.0));
    }

    // Split at the first inflection.
    ON_BezierCurve current = whole, pending;
    bool has_pending = false;
    double k0 = curvature(whole, 0.0);
    bool positive0 = k0 >= 0.0;
    // Here the step grows with the curvature itself, the opposite of approx_bezier. Near an
    // inflection the curvature goes to 0 and the steps shrink, which places the split close to the
    // sign change.
    for (double t = clamp_step(fabs(k0)); t <= 1.0; t += clamp_step(fabs(curvature(whole, t)))) {
        if ((curvature(whole, t) >= 0.0) != positive0) {
            whole.Split(t, current, pending);
            has_pending = true;
            break;
        }
    }

    // A curve whose remainder keeps turning more than half a circle would take off heads
    // without end: after this many the rest counts as its chord.
    int heads = 0;
    for (;;) {
        ON_Arc arc;
        if (!make_biarc(current, &arc)) {
            add_chord(current, out);
        } else if (arc.AngleRadians() <= M_PI / 2.0) {
            approx_bezier(current, arc, out, 0);
        } else if (arc.AngleRadians() <= M_PI) {
            ON_BezierCurve a, b;
            // Between a quarter and a half turn, one cut at the middle parameter is made and both
            // parts are fitted again. They start at depth 1, as this cut uses up one level.
            current.Split(0.5, a, b);
            approx_piece(a, out, 1);
            approx_piece(b, out, 1);
        } else {
            // Halve the head until its arc turns at most a quarter, then go on with the rest.
            double t = 1.0;
            ON_BezierCurve head, rest;
            ON_Arc head_arc;
            bool found = false;
            for (int i = 0; i < kMaxHalvings && !found; i++) {
                t /= 2.0;
                // Cuts from current anew each time, so the head covers 0 to t with t = 0.5, 0.25,
                // 0.125 and so on, while rest stays the exact remainder.
                current.Split(t, head, rest);
                found = make_biarc(head, &head_arc) && head_arc.AngleRadians() <= M_PI / 2.0;
            }
            // heads grows only when a head was found. It is declared outside the loop, so the
            // parts before and after the inflection share one limit.
            if (!found || ++heads > kMaxHalvings) {
                add_chord(current, out);
            } else {
                approx_bezier(head, head_arc, out, 0);
                current = rest;
                // Goes round again with the remainder and skips the hand-over below, so pending
                // waits until the first part is used up.
                continue;
            }
        }
        // The part after the inflection is taken up once; clearing the flag makes the next arrival
        // here end the loop.
        if (!has_pending) break;
        current = pending;
        has_pending = false;
    }
}

// Returns the plain distance between two 2D points, not its square.
double dist2(const point2d_t a, const point2d_t b) {
    return hypot(a[0] - b[0], a[1] - b[1]);
}

// Crossings of the ray from pt (towards +x for x >= 0, else -x) with an arc.
int arc_crossings(const point2d_t pt, const carc_seg *csg, const point2d_t s, const point2d_t e) {
    double r = csg->radius;
    point2d_t m = {(s[0] + e[0]) * 0.5, (s[1] + e[1]) * 0.5};
    double hh = (m[0] - s[0]) * (m[0] - s[0]) + (m[1] - s[1]) * (m[1] - s[1]);
    // Squared distance from the chord's middle to the centre. A negative value means the radius is
    // shorter than half the chord.
    double q = r * r - hh;
    if (hh <= SMALL_FASTF || q < 0.0) return 0;  // an arc with no centre encloses nothing
    double len = sqrt(hh), dist = sqrt(q);
    double tx = (m[0] - s[0]) / len, ty = (m[1] - s[1]) / len;
    double sign = csg->center_is_left ? 1.0 : -1.0;
    // Steps from the middle at right angles to the chord, to the left for center_is_left. With s
    // (1,0), e (0,1) and r = 1 the middle is (0.5, 0.5) and the left centre comes out as (0,0).
    point2d_t c = {m[0] - sign * dist * ty, m[1] + sign * dist * tx};

    double x = pt[0], y = pt[1];
    if (dist2(pt, c) > r) {
        // Open at the bottom and closed at the top, so a height shared by two arcs that meet end
        // to end and continue upwards is counted for one of them, not both.
        bool in_span = y > fmin(s[1], e[1]) && y <= fmax(s[1], e[1]);
        if (!in_span) return 0;
        return (x >= 0.0 && x < fmin(s[0], e[0])) || (x < 0.0 && x > fmax(s[0], e[0])) ? 1 : 0;
    }
    // From inside the circle the ray leaves it at exactly one point, (qx, y), so the question is
    // whether that point lies on the arc. fmax keeps rounding from putting a negative number under
    // the root.
    double off = sqrt(fmax(r * r - (y - c[1]) * (y - c[1]), 0.0));
    double qx = x >= 0.0 ? c[0] + off : c[0] - off;
    double as = atan2(s[1] - c[1], s[0] - c[0]);
    double ae = atan2(e[1] - c[1], e[0] - c[0]);
    double aq = atan2(y - c[1], qx - c[0]);
    // With orientation set the arc runs clockwise, so its ends are exchanged and the sweep can be
    // measured counterclockwise in both cases.
    double first = csg->orientation ? ae : as;
    double last = csg->orientation ? as : ae;
    auto wrap = [](double a) {
        a = fmod(a, 2.0 * M_PI);
        return a < 0.0 ? a + 2.0 * M_PI : a;
    };
    // Angles are compared relative to first, which removes the jump at pi. For the quarter from
    // (1,0) to (0,1) about the origin and pt (0.2, 0.5), aq is 0.524 and the sweep 1.571, so it
    // counts. Run clockwise, the values are 5.236 and 4.712, so it does not.
    return wrap(aq - first) < wrap(last - first) ? 1 : 0;
}

// One estimate of the centroid: the samples found inside and their sums.
struct Estimate {
    size_t n = 0;
    double sx = 0.0, sy = 0.0;

    // With no samples the mean is (0,0) instead of a division by zero; n tells the two cases
    // apart.
    void mean(double *x, double *y) const {
        *x = n ? sx / n : 0.0;
        *y = n ? sy / n : 0.0;
    }
};

void sample(const rt_sketch_internal *sk, Estimate *est, double x, double y) {
    point2d_t p = {x, y};
    if (rt_sketch_contains(sk, p)) {
        est->n++;
        est->sx += x;
        est->sy += y;
    }
}

// One pass of an estimate on the grid of spacing dx, dy over the box b.
void refine(const rt_sketch_internal *sk, Estimate *est, const fastf_t b[4], double dx,
            double dy) {
    // An estimate without samples takes the whole grid. Otherwise its spacing has halved since its
    // last pass, so points with even row and even column are already in the sums and must not be
    // added again.
    bool fresh = est->n == 0;
    // The counts also bound the loops where the spacing is lost in the box's magnitude.
    size_t cols = (size_t)ceil((b[1] - b[0]) / dx), rows = (size_t)ceil((b[3] - b[2]) / dy);
    for (size_t j = 0; j <= rows; j++) {
        double y = b[2] + j * dy;
        if (!(y < b[3])) break;
        for (size_t i = 0; i <= cols; i++) {
            // Computed from the index rather than by adding dx repeatedly, so rounding errors do
            // not build up along the row.
            double x = b[0] + i * dx;
            if (!(x < b[1])) break;
            // A refined grid adds odd columns on every row and odd rows on even columns.
            if (fresh || (i % 2 == 1) || (j % 2 == 1)) sample(sk, est, x, y);
        }
    }
}

}  // namespace

extern "C" void rt_sketch_bounds(const struct rt_sketch_internal *sk, fastf_t bounds[4]) {
    RT_SKETCH_CK_MAGIC(sk);
    // Starts inside out so that the first point sets all four limits. If no segment contributes a
    // point, the minimums stay above the maximums, and rt_sketch_centroid rejects such a box.
    bounds[0] = bounds[2] = kFloatMax;
    bounds[1] = bounds[3] = -kFloatMax;
    const point2d_t *v = sk->verts;
    for (size_t i = 0; i < sk->curve.count; i++) {
        const void *seg = sk->curve.segment[i];
        switch (*(const uint32_t *)seg) {
            case CURVE_LSEG_MAGIC: {
                auto *lsg = (const line_seg *)seg;
                widen(bounds, v[lsg->start][0], v[lsg->start][1]);
                widen(bounds, v[lsg->end][0], v[lsg->end][1]);
                break;
            }
            case CURVE_CARC_MAGIC: {
                auto *csg = (const carc_seg *)seg;
                const fastf_t *s = v[csg->start], *e = v[csg->end];
                if (csg->radius <= 0.0) {
                    // For a full circle the end vertex is the centre and the start vertex lies on
                    // the rim, so their distance is the radius; the stored value serves as a
                    // marker.
                    double r = dist2(e, s);
                    widen(bounds, e[0] - r, e[1] - r);
                    widen(bounds, e[0] + r, e[1] + r);
                } else {
                    // Every point of the arc is within one diameter of either end, so padding by
                    // 2r encloses it without finding the centre. From (1,0) to (0,1) with r = 1, x
                    // runs from -2 to 3: roomy, not tight.
                    double r2 = 2.0 * csg->radius;
                    widen(bounds, fmin(s[0], e[0]) - r2, fmin(s[1], e[1]) - r2);
                    widen(bounds, fmax(s[0], e[0]) + r2, fmax(s[1], e[1]) + r2);
                }
                break;
            }
            case CURVE_BEZIER_MAGIC: {
                auto *bsg = (const bezier_seg *)seg;
                // A Bezier curve stays within the hull of its control points, so these bound it,
                // though the box can be larger than the curve.
                for (int k = 0; k <= bsg->degree; k++)
                    widen(bounds, v[bsg->ctl_points[k]][0], v[bsg->ctl_points[k]][1]);
                break;
            }
            case CURVE_NURB_MAGIC: {
                auto *nsg = (const nurb_seg *)seg;
                for (int k = 0; k < nsg->c_size; k++)
                    widen(bounds, v[nsg->ctl_points[k]][0], v[nsg->ctl_points[k]][1]);
                break;
            }
            default:
                zu_log(kUnknownKind);
                break;
        }
    }
}

extern "C" int rt_sketch_contains(const struct rt_sketch_internal *sk, const point2d_t pt) {
    RT_SKETCH_CK_MAGIC(sk);
    const point2d_t *v = sk->verts;
    double x = pt[0], y = pt[1];
    // Even-odd rule: the ray runs away from the y axis, towards +x for x >= 0 and towards -x
    // otherwise, and an odd number of crossings means inside.
    int hits = 0;
    for (size_t i = 0; i < sk->curve.count; i++) {
        const void *seg = sk->curve.segment[i];
        switch (*(const uint32_t *)seg) {
            case CURVE_LSEG_MAGIC: {
                auto *lsg = (const line_seg *)seg;
                const fastf_t *s = v[lsg->start], *e = v[lsg->end];
                if (y > fmax(s[1], e[1]) || y < fmin(s[1], e[1])) break;
                // The segment's x at height y: from (2,0) to (4,2), y = 1 gives X = 3, so x = 1 is
                // a hit and x = 3.5 is not. A level segment gets here only when y equals its
                // height; 0 / 0 is then NaN, both comparisons fail and no hit is added.
                double X = (y - s[1]) * (s[0] - e[0]) / (s[1] - e[1]) + s[0];
                if ((x >= 0.0 && x < X) || (x < 0.0 && x > X)) hits++;
                break;
            }
            case CURVE_CARC_MAGIC: {
                auto *csg = (const carc_seg *)seg;
                const fastf_t *s = v[csg->start], *e = v[csg->end];
                if (csg->radius <= 0.0) {
                    // A ray from inside a circle crosses it once, from outside not at all or
                    // twice. Counting 1 or 0 keeps the parity right without finding the crossings.
                    if (dist2(pt, e) < dist2(s, e)) hits++;
                } else {
                    hits += arc_crossings(pt, csg, s, e);
                }
                break;
            }
            case CURVE_BEZIER_MAGIC:
            case CURVE_NURB_MAGIC:
                break;
            default:
                zu_log(kUnknownKind);
                break;
        }
    }
    return hits % 2;
}

extern "C" void rt_sketch_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    const rt_sketch_internal *sk = record_of(ip);
    if (!area || sk->curve.count == 0) return;
    // Indices are read unchecked below: a curve naming missing vertices has no area.
    if (rt_check_curve(&sk->curve, sk, 0) != 0) return;
    const point2d_t *v = sk->verts;
    // sc sums twice the signed area under the chords, sa the areas added by arcs and circles. For
    // the unit square the terms are 0, 1, 1, 0, and 2 / 2 = 1. The absolute value at the end makes
    // the direction of travel irrelevant.
    double sc = 0.0, sa = 0.0;
    for (size_t i = 0; i < sk->curve.count; i++) {
        const void *seg = sk->curve.segment[i];
        switch (*(const uint32_t *)seg) {
            case CURVE_LSEG_MAGIC: {
                auto *lsg = (const line_seg *)seg;
                const fastf_t *s = v[lsg->start], *e = v[lsg->end];
                sc += chord_term(s[0], s[1], e[0], e[1]);
                break;
            }
            case CURVE_CARC_MAGIC: {
                auto *csg = (const carc_seg *)seg;
                const fastf_t *s = v[csg->start], *e = v[csg->end];
                if (csg->radius < 0.0) {
                    double r = dist2(e, s);
                    sa += M_PI * r * r;
                } else {
                    sc += chord_term(s[0], s[1], e[0], e[1]);
                    sa += cap_area(csg->radius, dist2(e, s));
                }
                break;
            }
            case CURVE_BEZIER_MAGIC: {
                auto *bsg = (const bezier_seg *)seg;
                // A single control point encloses nothing and has no tangent to build arcs from.
                if (bsg->degree < 1) break;
                std::vector<Piece> pieces;
                bezier_to_arcs(v, bsg, &pieces);
                for (const Piece &p : pieces) {
                    sc += chord_term(p.sx, p.sy, p.ex, p.ey);
                    // Uses the piece's own angle instead of deriving it from the chord. Chord
                    // pieces carry radius 0 and add no cap.
                    if (p.radius > 0.0)
                        sa += p.radius * p.radius / 2.0 * (p.theta - sin(p.theta));
                }
                break;
            }
            default:
                break;
        }
    }
    *area = fabs(sc) / 2.0 + sa;
}

extern "C" void rt_sketch_centroid(point_t *cent, const struct rt_db_internal *ip) {
    const rt_sketch_internal *sk = record_of(ip);
    if (!cent || sk->curve.count == 0) return;
    if (rt_check_curve(&sk->curve, sk, 0) != 0) return;
    const point2d_t *v = sk->verts;

    fastf_t b[4];
    rt_sketch_bounds(sk, b);
    double W = b[1] - b[0], H = b[3] - b[2];
    // Without a finite, positive width and height no grid can be laid over the box.
    if (!isfinite(W) || !isfinite(H) || !(W > 0.0) || !(H > 0.0)) return;

    // Becomes the size of the smallest segment, which decides how fine the first grid has to be.
    // For a full circle the vertex distance is its radius.
    double g = INFINITY;
    for (size_t i = 0; i < sk->curve.count; i++) {
        const void *seg = sk->curve.segment[i];
        switch (*(const uint32_t *)seg) {
            case CURVE_LSEG_MAGIC: {
                auto *lsg = (const line_seg *)seg;
                g = fmin(g, dist2(v[lsg->start], v[lsg->end]));
                break;
            }
            case CURVE_CARC_MAGIC: {
                auto *csg = (const carc_seg *)seg;
                g = fmin(g, dist2(v[csg->start], v[csg->end]));
                break;
            }
            case CURVE_BEZIER_MAGIC:
            case CURVE_NURB_MAGIC: {
                const int *idx;
                int n;
                if (*(const uint32_t *)seg == CURVE_BEZIER_MAGIC) {
                    idx = ((const bezier_seg *)seg)->ctl_points;
                    n = ((const bezier_seg *)seg)->degree + 1;
                } else {
                    idx = ((const nurb_seg *)seg)->ctl_points;
                    n = ((const nurb_seg *)seg)->c_size;
                }
                if (n <= 0) break;
                double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
                for (int k = 0; k < n; k++)
                    for (int d = 0; d < 2; d++) {
                        lo[d] = fmin(lo[d], v[idx[k]][d]);
                        hi[d] = fmax(hi[d], v[idx[k]][d]);
                    }
                // The diagonal of the box around the control points stands for the size of the
                // curve.
                g = fmin(g, hypot(hi[0] - lo[0], hi[1] - lo[1]));
                break;
            }
            default:
                break;
        }
    }

    // Cells per side. It doubles while the finer spacing exceeds the smallest segment: with W =
    // 100, H = 50 and g = 0.03, 50 / 1024 = 0.049 is too coarse and 50 / 2048 = 0.024 will do. A
    // segment of size 0 drives it to the limit.
    double f = kFirstGrid;
    while (g < fmin(W / f, H / f) && f < kLastGrid) f *= 2.0;

    Estimate est[2];
    int last = 0;
    for (int pass = 0;; pass++) {
        // Even passes feed one estimate and odd passes the other. The grid grows by the square
        // root of 2 per pass, such as 1024, 1448, 2048, so each estimate sees its own spacing
        // halve, which refine depends on.
        last = pass % 2;
        refine(sk, &est[last], b, W / f, H / f);
        double ax, ay, bx, by;
        est[0].mean(&ax, &ay);
        est[1].mean(&bx, &by);
        // Stops once the two means lie within 0.005 sketch units of each other.
        if (hypot(ax - bx, ay - by) < 0.005) break;
        f *= 1.4142135623730951;
        if (f > kLastGrid) break;
    }
    // No grid point fell inside the curve, so there is no mean to report and cent keeps its value.
    if (est[last].n == 0) return;
    double x, y;
    est[last].mean(&x, &y);
    (*cent)[0] = x;
    (*cent)[1] = y;
    (*cent)[2] = 0.0;
}
