// Crossings of a two-dimensional line with ellipses, elliptic arcs and loops of sketch segments.
// Only the x and y of points and directions take part.

#include <math.h>
#include <topomesh/bezier.h>
#include <tracer/prim/sketch.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include "sketch_private.h"

namespace {

double dot2(const fastf_t *a, const fastf_t *b) {
    return a[0] * b[0] + a[1] * b[1];
}

// Puts the new record at the head, so the list runs from the last hit found to the first and is
// not sorted by distance. Nothing here frees the records; they pass to the owner of *root.
void add_record(loop_inter **root, int which_loop, int vertex_index, fastf_t dist) {
    auto *rec = (loop_inter *)zu_calloc(1, sizeof(loop_inter), "loop_inter");
    rec->loop_no = which_loop;
    rec->vertex_index = vertex_index;
    rec->dist = dist;
    rec->next = *root;
    *root = rec;
}

// Quadrant of X about the arc's frame: 1 (p >= 0, s >= 0), 2, 3, 4 counter-clockwise.
int quadrant(double s, double p) {
    // Points on an axis fall to a fixed side: angles 0 and 90 degrees give quadrant 1, 180 gives 2
    // and 270 gives 4.
    if (p >= 0.0) return s >= 0.0 ? 1 : 2;
    return s < 0.0 ? 3 : 4;
}

// For a point in the quadrant of the arc's end: true when it comes no later than the end. Going
// counter-clockwise, s falls in the upper half and rises in the lower one, hence the two
// comparisons. On a unit circle with the end at 60 degrees (se = 0.5), a point at 30 degrees has s
// = 0.87 and is kept, one at 80 degrees has 0.17 and is not.
bool keep_at_end(double s, double p, double se) {
    return p >= 0.0 ? s >= se : s <= se;
}

// The mirror test for the start's quadrant: true when the point comes no earlier than the start.
bool keep_at_start(double s, double p, double ss) {
    return p >= 0.0 ? s <= ss : s >= ss;
}

}  // namespace

// Puts ray_start + t * ray_dir into the ellipse equation, written with projections on the
// perpendicular semi-axes, and solves the quadratic for t. A start of (-2, 0) with direction (1,
// 0) and a unit circle at the origin gives A = 1, B = -4, K = 3, disc = 4, so t is 1 and 3.
extern "C" int isect_line2_ellipse(fastf_t dist[2], const fastf_t *ray_start,
                                   const fastf_t *ray_dir, const fastf_t *center,
                                   const fastf_t *ra, const fastf_t *rb) {
    double a = dot2(ra, ra), b = dot2(rb, rb);
    // a and b are squared lengths, and their squares are the divisors below, so it is the squares
    // that are tested.
    if (a * a <= SMALL_FASTF || b * b <= SMALL_FASTF) {
        // A degenerate ellipse is met nowhere; the caller goes on with its other curves.
        zu_log("ray (%g %g) -> (%g %g), semi-axes  = (%g %g) and (%g %g), center = (%g %g)\n",
               ray_start[0], ray_start[1], ray_dir[0], ray_dir[1], ra[0], ra[1], rb[0], rb[1],
               center[0], center[1]);
        zu_log("ERROR: isect_line2_ellipse: semi-axis length is too small!\n");
        return 0;
    }
    double P[2] = {ray_start[0] - center[0], ray_start[1] - center[1]};
    double pa = dot2(P, ra), da = dot2(ray_dir, ra);
    double pb = dot2(P, rb), db = dot2(ray_dir, rb);
    double A = da * da / (a * a) + db * db / (b * b);
    double B = 2.0 * (pa * da / (a * a) + pb * db / (b * b));
    double K = pa * pa / (a * a) + pb * pb / (b * b) - 1.0;
    double disc = B * B - 4.0 * A * K;
    if (disc < 0.0) return 0;
    if (disc <= SMALL_FASTF) {
        dist[0] = -B / (2.0 * A);
        return 1;
    }
    double root = sqrt(disc);
    // A is positive here, so the smaller t comes first. A negative t lies behind ray_start and is
    // still reported.
    dist[0] = (-B - root) / (2.0 * A);
    dist[1] = (-B + root) / (2.0 * A);
    return 2;
}

// Meets the whole ellipse first, then drops the hits outside the arc by comparing quadrants and,
// in the quadrant of an end point, the projection on ra. No angle is computed.
extern "C" int isect_line2_elliptic_arc(fastf_t dist[2], const fastf_t *ray_start,
                                        const fastf_t *ray_dir, const fastf_t *center,
                                        const fastf_t *ra, const fastf_t *rb,
                                        const fastf_t *norm, const fastf_t *start,
                                        const fastf_t *end, int orientation) {
    vect_t n, q;
    VMOVE(n, norm);
    // The tests below take the arc as counter-clockwise from start to end. Turning the normal
    // flips q, so an arc with orientation set is seen mirrored and fits the same tests.
    if (orientation) VREVERSE(n, n);
    // The cross product reads three components, so ra needs a z here, while rb does not.
    VCROSS(q, n, ra);

    int found = isect_line2_ellipse(dist, ray_start, ray_dir, center, ra, rb);
    if (!found) return 0;

    auto s_of = [&](const fastf_t *X) {
        return (X[0] - center[0]) * ra[0] + (X[1] - center[1]) * ra[1];
    };
    auto p_of = [&](const fastf_t *X) {
        return (X[0] - center[0]) * q[0] + (X[1] - center[1]) * q[1];
    };
    double ss = s_of(start), se = s_of(end);
    int qs = quadrant(ss, p_of(start)), qe = quadrant(se, p_of(end));

    int kept = 0;
    // Kept hits move to the front of dist in place; kept never passes i, so no unread hit is
    // overwritten.
    for (int i = 0; i < found; i++) {
        double X[2] = {ray_start[0] + dist[i] * ray_dir[0], ray_start[1] + dist[i] * ray_dir[1]};
        double s = s_of(X), p = p_of(X);
        int qx = quadrant(s, p);
        bool keep;
        // The arc does not pass angle 0. From 30 degrees (quadrant 1) to 200 (quadrant 3), a hit
        // at 100 is kept outright and one at 300 is dropped.
        if (qs < qe) {
            if (qx < qs || qx > qe)
                keep = false;
            else if (qx == qe)
                keep = keep_at_end(s, p, se);
            else if (qx == qs)
                keep = keep_at_start(s, p, ss);
            else
                keep = true;
        } else if (qe < qs) {
            // The arc passes angle 0, so the excluded quadrants lie between end and start: from
            // 300 degrees (4) to 30 (1), quadrants 2 and 3 are out.
            if (qx > qe && qx < qs)
                keep = false;
            else if (qx == qe)
                keep = keep_at_end(s, p, se);
            else if (qx == qs)
                keep = keep_at_start(s, p, ss);
            else
                keep = true;
        } else {
            keep = qx == qs && (p >= 0.0 ? (se <= s && s <= ss) : (ss <= s && s <= se));
        }
        if (keep) dist[kept++] = dist[i];
    }
    return kept;
}

// Adds a record to *root for each hit of the line with the loop's segments. A segment that is
// missed or degenerate adds nothing and the walk goes on.
extern "C" int isect_2D_loop_ray(const fastf_t *pta, const fastf_t *dir, struct zu_ptbl *loop,
                                 struct loop_inter **root, int which_loop,
                                 const struct rt_sketch_internal *ip, const struct zn_tol *tol) {
    if (!loop) return 0;
    RT_SKETCH_CK_MAGIC(ip);
    const point2d_t *verts = ip->verts;
    point_t start = {pta[0], pta[1], 0.0};
    vect_t d = {dir[0], dir[1], 0.0};

    for (int64_t i = 0; i < loop->count; i++) {
        const void *seg = ZU_PTBL_GET(loop, i);
        switch (*(const uint32_t *)seg) {
            case CURVE_LSEG_MAGIC: {
                auto *lsg = (const line_seg *)seg;
                point_t a = {verts[lsg->start][0], verts[lsg->start][1], 0.0};
                vect_t c = {verts[lsg->end][0] - a[0], verts[lsg->end][1] - a[1], 0.0};
                fastf_t dist[2];
                int code = zg_isect_line2_lseg2(dist, start, d, a, c, tol);
                if (code < 0) break;
                if (code == 0) {
                    add_record(root, which_loop, lsg->start, dist[0]);
                    add_record(root, which_loop, lsg->end, dist[1]);
                } else {
                    // The vertex index tells a hit on an end point from one inside the segment,
                    // which gets -1. Curved segments give -1 for all their hits.
                    int vi = code == 1 ? lsg->start : (code == 2 ? lsg->end : -1);
                    add_record(root, which_loop, vi, dist[0]);
                }
                break;
            }
            case CURVE_CARC_MAGIC: {
                auto *csg = (const carc_seg *)seg;
                const fastf_t *S = verts[csg->start], *E = verts[csg->end];
                fastf_t dist[2];
                // A radius of zero or less means a full circle centred on the end vertex and
                // passing through the start vertex: S = (3, 4) and E = (0, 0) give r = 5. No arc
                // test is needed.
                if (csg->radius <= 0.0) {
                    double r = hypot(S[0] - E[0], S[1] - E[1]);
                    fastf_t ra[2] = {r, 0.0}, rb[2] = {0.0, r};
                    int n = isect_line2_ellipse(dist, pta, dir, E, ra, rb);
                    for (int k = 0; k < n; k++) add_record(root, which_loop, -1, dist[k]);
                    break;
                }
                point2d_t C;
                if (!sketch::arc_center(C, S, E, csg->radius, csg->center_is_left,
                                        "start and end points are too close together in "
                                        "circular arc of sketch\n"))
                    break;
                fastf_t ra[3] = {csg->radius, 0.0, 0.0}, rb[2] = {0.0, csg->radius};
                static const fastf_t kNormal[3] = {0.0, 0.0, 1.0};
                int n = isect_line2_elliptic_arc(dist, pta, dir, C, ra, rb, kNormal, S, E,
                                                 csg->orientation);
                for (int k = 0; k < n; k++) add_record(root, which_loop, -1, dist[k]);
                break;
            }
            case CURVE_BEZIER_MAGIC: {
                auto *bsg = (const bezier_seg *)seg;
                auto *ctl = (point2d_t *)zu_calloc((size_t)bsg->degree + 1, sizeof(point2d_t),
                                                   "Bezier Ctl points");
                for (int k = 0; k <= bsg->degree; k++) V2MOVE(ctl[k], verts[bsg->ctl_points[k]]);
                point2d_t perp = {-dir[1], dir[0]};
                point2d_t *intercept = nullptr, *normal = nullptr;
                int n = bezier_roots(ctl, bsg->degree, &intercept, &normal, pta, dir, perp, 0,
                                     tol->dist);
                // The Bezier solver returns points, so each is projected on dir to get the same
                // measure as the ellipse distances: with pta at the origin and dir = (2, 0), the
                // point (6, 0) gives 12 / 4 = 3.
                double len2 = dot2(dir, dir);
                for (int k = 0; k < n; k++) {
                    double off[2] = {intercept[k][0] - pta[0], intercept[k][1] - pta[1]};
                    add_record(root, which_loop, -1, dot2(off, dir) / len2);
                }
                if (intercept) zu_free(intercept, "Bezier Intercepts");
                if (normal) zu_free(normal, "Bezier normals");
                zu_free(ctl, "Bezier Ctl points");
                break;
            }
            default:
                // An unlisted kind ends the walk; records already added for earlier segments stay
                // on *root.
                zu_log("isect_2D_loop_ray: Unrecognized curve segment type x%x\n",
                       *(const uint32_t *)seg);
                return -1;
        }
    }
    return 0;
}
