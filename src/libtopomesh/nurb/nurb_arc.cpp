// Circular arcs as rational NURBS curves, joining curve chains, and vector lists to wire edges.
#include <topomesh/nmg_arc.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <zg/plane.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zv/vlist.h>

#include <cmath>

namespace {

// Differences below this count as zero; for coordinates of ordinary size that means equal to the
// last bit, so these tests do not replace a modelling tolerance.
const double SMALL = 1.0e-77;

// Compares coordinate by coordinate against SMALL, so two points a tolerance apart still count as
// different.
bool differs(const point_t a, const point_t b) {
    for (int k = 0; k < 3; k++)
        if (std::fabs(a[k] - b[k]) >= SMALL) return true;
    return false;
}

void copy3(point_t d, const fastf_t *s) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

// A curve end is clamped when its first (or last) `order` knots are the same value, which makes
// the curve start (or end) exactly on its end control point. For order 3, knots 0 0 0 1 1 1 pass
// at both ends, while 0 0 1 2 3 3 fail at both. Fewer knots than the order returns false before
// the loop could read past the array.
bool clamped_end(const struct edge_g_cnurb *c, bool at_start) {
    const int n = c->k.k_size;
    if (c->order > n) return false;
    const fastf_t ref = at_start ? c->k.knots[0] : c->k.knots[n - 1];
    for (int i = 0; i < c->order; i++) {
        const fastf_t k = at_start ? c->k.knots[i] : c->k.knots[n - 1 - i];
        if (std::fabs(k - ref) >= SMALL) return false;
    }
    return true;
}

// Joins the pieces of a split arc and frees them.
struct edge_g_cnurb *join_pieces(struct edge_g_cnurb **pieces, int n) {
    struct zu_list hd;
    ZU_LIST_INIT(&hd);
    for (int i = 0; i < n; i++) {
        ZU_ASSERT(pieces[i] != nullptr);
        // Inserting before the head puts the piece at the tail, so the list keeps the order along
        // the arc that the join relies on.
        zu_list_insert(&hd, &pieces[i]->l);
    }
    // With the two or three pieces passed here the join builds a separate curve and leaves its
    // inputs on the list. A list of one would hand back that very piece, so this helper must not
    // be used with n = 1.
    struct edge_g_cnurb *out = nmg_join_cnurbs(&hd);
    // The pieces are only scaffolding for the joined curve.
    while (!ZU_LIST_IS_EMPTY(&hd)) {
        struct edge_g_cnurb *c = (struct edge_g_cnurb *)hd.forw;
        // Taken off the list before it is freed, because the loop test reads the list links again.
        zu_list_dequeue(&c->l);
        nmg_nurb_free_cnurb(c);
    }
    return out;
}

}  // namespace

// Builds the counterclockwise arc (seen from +z) from start to end about center as an order 3
// rational curve. Arcs of 150 degrees or more are cut into two or three shorter ones by calling
// itself, and the pieces are joined. Returns a new curve, or nullptr after logging when the points
// do not describe an arc; an unknown point_type gives nullptr without a message.
struct edge_g_cnurb *nmg_arc2d_to_cnurb(const point_t center, const point_t start, const point_t end, int point_type,
                                        const struct zn_tol *tol) {
    NMG_CK_TOL(tol);
    // Only the five known point kinds have a defined layout.
    if (point_type < 1 || point_type > 5) return nullptr;
    // Kinds 1 and 3 store x, y and weight; the others store x, y, z and weight.
    const bool planar = point_type == 1 || point_type == 3;
    const int coords = planar ? 3 : 4;
    // Multiplying by 32 places the coordinate count above the low five bits, where
    // RT_NURB_EXTRACT_COORDS finds it again. Kind 2 gives 2 * 2 + 4 * 32 + 1 = 133.
    const int pt_type = point_type * 2 + coords * 32 + 1;
    point_t c, s, e;
    copy3(c, center);
    copy3(s, start);
    copy3(e, end);
    // Works on the local copies, so the caller's points keep their z while the line intersection
    // below sees a truly flat problem.
    if (planar) c[2] = s[2] = e[2] = 0.0;
    // All three pairs are tested because two small differences can add up: with a tolerance of
    // 0.005, a start at 0, a center at 0.004 and an end at -0.004 pass the first two tests and
    // fail the third.
    if (point_type == 2) {
        if (std::fabs(c[2] - s[2]) > tol->dist) {
            zu_log("nmg_arc2d_to_cnurb: center and start points not at same Z value (%g vs %g)\n", c[2], s[2]);
            return nullptr;
        }
        if (std::fabs(e[2] - s[2]) > tol->dist) {
            zu_log("nmg_arc2d_to_cnurb: end and start points not at same Z value (%g vs %g)\n", e[2], s[2]);
            return nullptr;
        }
        if (std::fabs(e[2] - c[2]) > tol->dist) {
            zu_log("nmg_arc2d_to_cnurb: end and center points not at same Z value (%g vs %g)\n", e[2], c[2]);
            return nullptr;
        }
    }
    const vect_t r0v = {s[0] - c[0], s[1] - c[1], s[2] - c[2]};
    const vect_t r1v = {e[0] - c[0], e[1] - c[1], e[2] - c[2]};
    const double r0 = std::sqrt(r0v[0] * r0v[0] + r0v[1] * r0v[1] + (planar ? 0.0 : r0v[2] * r0v[2]));
    const double r1 = std::sqrt(r1v[0] * r1v[0] + r1v[1] * r1v[1] + (planar ? 0.0 : r1v[2] * r1v[2]));
    // Written as a negated "less than" so that a NaN radius is rejected as well.
    if (!(std::fabs(r0 - r1) < tol->dist)) {
        zu_log("nmg_arc2d_to_cnurb: distances from center to start and center to end are different\n");
        zu_log("                        (%g and %g)\n", r0, r1);
        return nullptr;
    }
    // u points from the center to the start and w is u turned a quarter turn counterclockwise in
    // the xy plane; together they are the axes in which angles along the arc are measured.
    const vect_t u = {r0v[0] / r0, r0v[1] / r0, r0v[2] / r0};
    const vect_t w = {-u[1], u[0], 0.0};
    double theta = std::atan2(r1v[0] * w[0] + r1v[1] * w[1] + r1v[2] * w[2], r1v[0] * u[0] + r1v[1] * u[1] + r1v[2] * u[2]);
    // atan2 gives -pi to pi, and this moves the angle into the range above 0 up to 2 pi. An end at
    // -90 degrees becomes 270, and equal start and end points give a full circle, not an empty
    // arc.
    if (theta <= 0.0) theta += 2.0 * M_PI;

    // Point of the circle at angle a counterclockwise from the start.
    auto arc_point = [&](double a, point_t out) {
        for (int k = 0; k < 3; k++) out[k] = c[k] + r0 * (std::cos(a) * u[k] + std::sin(a) * w[k]);
    };
    // One quadratic piece needs its end tangents to meet at r * tan(theta / 2) from the start.
    // That distance grows without limit towards 180 degrees, where the middle weight cos(theta /
    // 2) also reaches zero. Halving 150 to 270 degrees leaves pieces of 75 to 135, which are not
    // split again.
    if (theta >= 5.0 * M_PI / 6.0 && theta < 1.5 * M_PI) {
        point_t mid;
        arc_point(theta / 2.0, mid);
        // Both calls get the same mid, and end points are stored with weight 1, so the two control
        // points at the joint are identical and pass the strict end point test of the join.
        struct edge_g_cnurb *pieces[2] = {nmg_arc2d_to_cnurb(c, s, mid, point_type, tol),
                                          nmg_arc2d_to_cnurb(c, mid, e, point_type, tol)};
        return join_pieces(pieces, 2);
    }
    // Thirds of 270 to 360 degrees are 90 to 120 degrees each, again under the splitting limit.
    if (theta >= 1.5 * M_PI) {
        point_t p1, p2;
        arc_point(theta / 3.0, p1);
        arc_point(2.0 * theta / 3.0, p2);
        struct edge_g_cnurb *pieces[3] = {nmg_arc2d_to_cnurb(c, s, p1, point_type, tol),
                                          nmg_arc2d_to_cnurb(c, p1, p2, point_type, tol),
                                          nmg_arc2d_to_cnurb(c, p2, e, point_type, tol)};
        return join_pieces(pieces, 3);
    }

    const double rl = std::sqrt(r1v[0] * r1v[0] + r1v[1] * r1v[1]);
    // Tangent at the end point, running clockwise, back towards the place where it meets the start
    // tangent w.
    const vect_t te = {r1v[1] / rl, -r1v[0] / rl, 0.0};
    fastf_t t = 0.0, tt = 0.0;
    // For a quarter circle of radius 1 from (1,0) to (0,1) the lines (1,t) and (tt,1) meet at
    // (1,1) with t = 1. A result below 1 leaves no single crossing to use as the middle control
    // point.
    const int ret = zg_isect_line3_line3(&t, &tt, s, w, e, te, tol);
    if (ret < 1) {
        zu_log("nmg_arc2d_to_cnurb: Cannot calculate second control point\n");
        zu_log("                   zg_isect_line3_line3 returns %d\n", ret);
        return nullptr;
    }
    // Below 150 degrees this stays above 0.25, so the middle weight is positive. The quarter
    // circle gets 0.7071.
    const double wt = std::cos(theta / 2.0);
    struct edge_g_cnurb *crv = nmg_nurb_new_cnurb(3, 6, 3, pt_type);
    // Three equal knots at each end clamp the curve to start and end, as nmg_join_cnurbs requires.
    for (int i = 0; i < 6; i++) crv->k.knots[i] = i < 3 ? 0.0 : 1.0;
    fastf_t *p = crv->ctl_points;
    const fastf_t *src[3] = {s, nullptr, e};
    point_t mid;
    for (int k = 0; k < 3; k++) mid[k] = s[k] + t * w[k];
    src[1] = mid;
    for (int i = 0; i < 3; i++) {
        const double weight = i == 1 ? wt : 1.0;
        fastf_t *q = p + i * coords;
        // Control points are kept already multiplied by their weight. The middle point (1,1) of
        // the quarter circle is stored as 0.7071, 0.7071, 0.7071.
        q[0] = src[i][0] * weight;
        q[1] = src[i][1] * weight;
        if (!planar) q[2] = src[i][2] * weight;
        q[coords - 1] = weight;
    }
    return crv;
}

// Joins the curves in list order into one curve after checking clamped ends, equal point types,
// equal orders and matching end points. With two or more curves the result is new and the inputs
// stay on the list. A single curve is taken off the list and returned itself, so ownership differs
// between the two cases. An empty list or a failed check gives nullptr, except that unequal orders
// end in zu_bomb.
struct edge_g_cnurb *nmg_join_cnurbs(struct zu_list *crv_head) {
    ZU_ASSERT(crv_head != nullptr);
    if (ZU_LIST_IS_EMPTY(crv_head)) return nullptr;
    struct edge_g_cnurb *first = (struct edge_g_cnurb *)crv_head->forw;
    int order = 0, ncrv = 0, nknots = 0, npts = 1;
    struct edge_g_cnurb *c;
    ZU_LIST_FOR(c, edge_g_cnurb, crv_head) {
        ZU_CK_MAGIC(c, NMG_EDGE_G_CNURB_MAGIC, "edge_g_cnurb");
        nmg_nurb_c_print(c);
        if (!clamped_end(c, true)) {
            zu_log("Curve does not have multiplicity equal to order at start:\n");
            nmg_nurb_c_print(c);
            return nullptr;
        }
        if (!clamped_end(c, false)) {
            zu_log("Curve does not have multiplicity equal to order at end:\n");
            nmg_nurb_c_print(c);
            return nullptr;
        }
        if (c->pt_type != first->pt_type) {
            zu_log("nmg_join_cnurbs: curves are not the same pt_type (%d vs %d)\n", first->pt_type, c->pt_type);
            return nullptr;
        }
        if (c->order > order) order = c->order;
        ncrv++;
    }
    if (ncrv == 1) {
        zu_list_dequeue(&first->l);
        return first;
    }
    const int coords = RT_NURB_EXTRACT_COORDS(first->pt_type);
    struct edge_g_cnurb *prev = nullptr;
    ZU_LIST_FOR(c, edge_g_cnurb, crv_head) {
        if (c->order != order) zu_bomb("nmg_join_cnurbs: Need to raise order of curve\n");
        if (prev && coords > 0) {
            const fastf_t *a = prev->ctl_points + (prev->c_size - 1) * coords;
            const fastf_t *b = c->ctl_points;
            for (int k = 0; k < coords; k++) {
                // Compares the stored values, weight included, so curves that meet at the same
                // place with different end weights are refused.
                if (std::fabs(a[k] - b[k]) >= SMALL) {
                    zu_log("nmg_join_cnurbs: Curve endpoints do not match:\n");
                    nmg_nurb_c_print(prev);
                    nmg_nurb_c_print(c);
                    return nullptr;
                }
            }
        }
        // Counts the inner knots plus order - 1 copies of the curve's end knot. Two order 3 curves
        // with 6 knots and 3 points each give 2 + 2, plus 4 below, for 8 knots, and 1 + 2 + 2 = 5
        // points, which keeps knots = points + order.
        nknots += c->k.k_size - order - 1;
        npts += c->c_size - 1;
        prev = c;
    }
    nknots += order + 1;
    struct edge_g_cnurb *out = nmg_nurb_new_cnurb(order, nknots, npts, first->pt_type);
    int ki = 0;
    for (int i = 0; i < order; i++) out->k.knots[ki++] = first->k.knots[i];
    // Each curve is moved to start where the previous one ended.
    fastf_t s = first->k.knots[order - 1];
    ZU_LIST_FOR(c, edge_g_cnurb, crv_head) {
        const fastf_t k0 = c->k.knots[0];
        const fastf_t klast = c->k.knots[c->k.k_size - 1];
        for (int i = order; i <= c->k.k_size - order - 1; i++) out->k.knots[ki++] = c->k.knots[i] - k0 + s;
        // A joint gets order - 1 equal knots, so the joined curve passes through the shared point
        // but may have a corner there. Two curves on 0 0 0 1 1 1 become 0 0 0 1 1 2 2 2.
        for (int i = 0; i < order - 1; i++) out->k.knots[ki++] = klast - k0 + s;
        s += klast - k0;
    }
    // The loop leaves order - 1 copies of the last value; this one more clamps the end.
    out->k.knots[ki] = out->k.knots[ki - 1];
    int pi = 0;
    for (int k = 0; k < coords; k++) out->ctl_points[k] = first->ctl_points[k];
    pi = 1;
    ZU_LIST_FOR(c, edge_g_cnurb, crv_head) {
        // Starts at 1 because point 0 of each curve equals the last point already written.
        for (int i = 1; i < c->c_size; i++, pi++)
            for (int k = 0; k < coords; k++) out->ctl_points[pi * coords + k] = c->ctl_points[i * coords + k];
    }
    return out;
}

// Turns the draw commands of a vlist into wire edges in the shell, with points and edge geometry.
// Consecutive draws share a vertex, so move A, draw B, draw C makes two edges on three vertices.
// Each move starts a fresh chain, even at a place where a vertex already exists.
void nmg_vlist_to_wire_edges(struct shell *s, const struct zu_list *vhead) {
    NMG_CK_SHELL(s);
    if (ZU_LIST_IS_EMPTY(vhead)) return;
    const struct zv_vlist *firstchunk = (const struct zv_vlist *)vhead->forw;
    ZU_CK_MAGIC(firstchunk, ZV_VLIST_MAGIC, "zv_vlist");
    if (firstchunk->nused < 2) return;
    point_t cur = {0, 0, 0};
    struct vertex *vcur = nullptr;
    const struct zv_vlist *vp;
    ZU_LIST_FOR(vp, zv_vlist, vhead) {
        ZU_CK_MAGIC(vp, ZV_VLIST_MAGIC, "zv_vlist");
        for (size_t i = 0; i < vp->nused; i++) {
            switch (vp->cmd[i]) {
                case ZV_VLIST_LINE_MOVE:
                case ZV_VLIST_POLY_MOVE:
                case ZV_VLIST_TRI_MOVE:
                    copy3(cur, vp->pt[i]);
                    // Clearing vcur makes the next draw create its own start vertex at cur.
                    vcur = nullptr;
                    break;
                case ZV_VLIST_LINE_DRAW:
                case ZV_VLIST_POLY_DRAW:
                case ZV_VLIST_TRI_DRAW: {
                    // A draw to the current point would make an edge without length; it is skipped
                    // and the chain goes on from the same vertex.
                    if (!differs(vp->pt[i], cur)) break;
                    struct edgeuse *eu = nmg_me(vcur, nullptr, s);
                    struct vertex *v1 = eu->vu_p->v_p;
                    struct vertex *v2 = eu->eumate_p->vu_p->v_p;
                    nmg_vertex_gv(v2, vp->pt[i]);
                    // Only the first edge of a chain has a start vertex without a point; later
                    // ones reuse the previous end.
                    if (!v1->vg_p) nmg_vertex_gv(v1, cur);
                    // Comes after both points are set, since the edge line is computed from them.
                    nmg_edge_g(eu);
                    copy3(cur, vp->pt[i]);
                    vcur = v2;
                    break;
                }
                default:
                    break;
            }
        }
    }
}

// Like nmg_vlist_to_wire_edges, but it also closes polygons, leaves edges without geometry, keeps
// draws of zero length and ignores the triangle commands.
void nmg_vlist_to_eu(const struct zu_list *vhead, struct shell *s) {
    NMG_CK_SHELL(s);
    point_t prev = {0, 0, 0};
    struct vertex *vcur = nullptr, *vfirst = nullptr;
    const struct zv_vlist *vp;
    ZU_LIST_FOR(vp, zv_vlist, vhead) {
        ZU_CK_MAGIC(vp, ZV_VLIST_MAGIC, "zv_vlist");
        for (size_t i = 0; i < vp->nused; i++) {
            switch (vp->cmd[i]) {
                case ZV_VLIST_LINE_MOVE:
                case ZV_VLIST_POLY_MOVE:
                    copy3(prev, vp->pt[i]);
                    vcur = vfirst = nullptr;
                    break;
                case ZV_VLIST_POLY_START:
                    // Forgets the previous chain but keeps prev, as the point of this command is
                    // not taken as a position.
                    vcur = vfirst = nullptr;
                    break;
                case ZV_VLIST_LINE_DRAW:
                case ZV_VLIST_POLY_DRAW: {
                    struct edgeuse *eu = nmg_me(vcur, nullptr, s);
                    struct vertex *v1 = eu->vu_p->v_p;
                    struct vertex *v2 = eu->eumate_p->vu_p->v_p;
                    if (!vcur) nmg_vertex_gv(v1, prev);
                    nmg_vertex_gv(v2, vp->pt[i]);
                    copy3(prev, vp->pt[i]);
                    vcur = v2;
                    // Remembers where the chain began so that the end command can close it.
                    if (!vfirst) vfirst = v1;
                    break;
                }
                case ZV_VLIST_POLY_END:
                    // Adds the closing edge between two existing vertices: move A, draw B, draw C,
                    // end gives AB, BC and CA on three vertices. The end command's own point is
                    // not read, and without a drawn edge nothing is added.
                    if (vcur && vfirst) nmg_me(vcur, vfirst, s);
                    break;
                default:
                    break;
            }
        }
    }
}
