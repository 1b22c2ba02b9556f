// Whether a parameter point lies inside a face's trim loop: crossings of the ray in +u from the
// point with the loop's straight and NURBS trim curves.
#include <topomesh/nurb_eval.h>
#include <topomesh/nurb_ray.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>

#include <cmath>

namespace {

// Case by the set of quadrants the control points occupy: 0 no crossing, 2 only right of u, 3
// undecided.
const int trim_case[16] = {0, 0, 0, 0, 0, 3, 0, 3, 0, 2, 3, 3, 0, 3, 3, 3};

// Deepest subdivision of an undecided trim curve; a piece still undecided there counts as case 2.
const int TRIM_MAX_DEPTH = 64;

// Numbers the quadrants around (u, v) counter-clockwise from the upper right: 0 upper right, 1
// upper left, 2 lower left, 3 lower right. Ties are settled one way: y == v counts as above and x
// == u as left, so a point at (u, v) itself falls in quadrant 1.
int quadrant(fastf_t x, fastf_t y, fastf_t u, fastf_t v) {
    if (y >= v) return x > u ? 0 : 1;
    return x > u ? 3 : 2;
}

// Gives control point i in plain parameter coordinates. A rational point keeps its weight in its
// last coordinate, so (2, 4, 2) comes out as (1, 2).
void ctl_point(const struct edge_g_cnurb *crv, int i, fastf_t *x, fastf_t *y) {
    const int coords = RT_NURB_EXTRACT_COORDS(crv->pt_type);
    const fastf_t *p = crv->ctl_points + i * coords;
    if (RT_NURB_IS_PT_RATIONAL(crv->pt_type)) {
        *x = p[0] / p[coords - 1];
        *y = p[1] / p[coords - 1];
    } else {
        *x = p[0];
        *y = p[1];
    }
}

// Builds a bit set of occupied quadrants and looks it up in trim_case. Points only in quadrants 0
// and 3 give 1 | 8 = 9, which is case 2; points in 0 and 2 give 1 | 4 = 5, which is case 3. A
// curve without control points gives set 0, no crossing.
int curve_case(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v) {
    int set = 0;
    for (int i = 0; i < crv->c_size; i++) {
        fastf_t x, y;
        ctl_point(crv, i, &x, &y);
        set |= 1 << quadrant(x, y, u, v);
    }
    return trim_case[set];
}

// In case 2 the control points are all right of u, so the end points are in different quadrants
// exactly when they lie on opposite sides of v, which makes the number of crossings odd.
int ends_differ(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v) {
    fastf_t x0, y0, x1, y1;
    ctl_point(crv, 0, &x0, &y0);
    ctl_point(crv, crv->c_size - 1, &x1, &y1);
    return quadrant(x0, y0, u, v) != quadrant(x1, y1, u, v);
}

// Declared ahead because this function and piece_crossings call each other; the depth grows by one
// on each descent through piece_crossings.
int trim_crossings(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v, int depth);

// Crossings of one piece of a subdivided trim curve; the piece is freed.
int piece_crossings(struct edge_g_cnurb *piece, fastf_t u, fastf_t v, int depth) {
    int n = 0;
    switch (curve_case(piece, u, v)) {
        case 2:
            n = ends_differ(piece, u, v);
            break;
        case 3:
            if (depth + 1 >= TRIM_MAX_DEPTH)
                n = ends_differ(piece, u, v);
            else
                n = trim_crossings(piece, u, v, depth + 1) != 0;
            break;
        default:
            break;
    }
    nmg_nurb_free_cnurb(piece);
    return n;
}

// The second piece of a two-piece ring made by nmg_nurb_c_xsplit, taken off the ring.
struct edge_g_cnurb *take_second(struct edge_g_cnurb *first) {
    // The cast from list link to curve relies on l being the first member. Once dequeued, each of
    // the two pieces can be freed without touching the other.
    struct edge_g_cnurb *second = (struct edge_g_cnurb *)first->l.forw;
    zu_list_dequeue(&second->l);
    return second;
}

// Returns the parity of the crossings, 0 or 1. A curve that is not a Bezier is broken into Bezier
// pieces; a Bezier is cut into three around the stretch where its control polygon crosses the
// target line, and the pieces are classified again.
int trim_crossings(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v, int depth) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "cnurb");
    const int coords = RT_NURB_EXTRACT_COORDS(crv->pt_type);
    const bool rat = RT_NURB_IS_PT_RATIONAL(crv->pt_type) != 0;
    const int npts = crv->c_size;
    if (npts < 1) return 0;
    {
        fastf_t x, y;
        ctl_point(crv, 0, &x, &y);
        // A point within 1e-4 of either end of the curve is reported as one crossing, without any
        // subdivision.
        if (std::hypot(x - u, y - v) < 1.0e-4) return 1;
        ctl_point(crv, npts - 1, &x, &y);
        if (std::hypot(x - u, y - v) < 1.0e-4) return 1;
    }

    int crossings = 0;
    if (!nurb_crv_is_bezier(crv)) {
        struct zu_list pieces;
        ZU_LIST_INIT(&pieces);
        nurb_c_to_bezier(&pieces, crv);
        while (!ZU_LIST_IS_EMPTY(&pieces)) {
            struct edge_g_cnurb *c = (struct edge_g_cnurb *)pieces.forw;
            // Each piece leaves the list before piece_crossings frees it, or the list would keep a
            // link into freed memory.
            zu_list_dequeue(&c->l);
            crossings += piece_crossings(c, u, v, depth);
        }
        return crossings & 1;
    }

    // Clip against the axis along which the control points spread most from (u, v).
    fastf_t su = 0.0, sv = 0.0;
    for (int i = 0; i < npts; i++) {
        const fastf_t *p = crv->ctl_points + i * coords;
        const fastf_t w = rat ? p[coords - 1] : 1.0;
        su += std::fabs(w * (p[0] / w - u));
        sv += std::fabs(w * (p[1] / w - v));
    }
    const int axis = sv >= su ? 1 : 0;
    const fastf_t target = axis == 1 ? v : u;
    // Signed distance of control point i from the target line, scaled by its weight. With p = 2
    // and w = 2 the coordinate is 1, so a target of 0.25 gives 2 * 0.75 = 1.5.
    auto dist = [&](int i) {
        const fastf_t *p = crv->ctl_points + i * coords;
        const fastf_t w = rat ? p[coords - 1] : 1.0;
        return w * (p[axis] / w - target);
    };
    const int m = npts - 1;
    fastf_t umin = 1.0e41, umax = -1.0e41;
    bool sign_change = false;
    // Walks the control polygon with point i placed at i / m, plus the closing edge from last to
    // first. Distances -1, 3, 1 cross zero at 0.125 on the first edge and at 0.5 on the closing
    // edge, giving umin 0.12375 and umax 0.505.
    for (int i = 0; i <= m && m > 0; i++) {
        const fastf_t d0 = dist(i);
        const fastf_t x0 = i == m ? 1.0 : (fastf_t)i / m;
        const fastf_t d1 = dist(i == m ? 0 : i + 1);
        const fastf_t x1 = i == m ? 0.0 : (fastf_t)(i + 1) / m;
        // Zero counts as the non-negative side. Past this test the two distances have different
        // signs, so d1 - d0 below can't be zero.
        if ((d0 < 0.0) == (d1 < 0.0)) continue;
        sign_change = true;
        const fastf_t z = x0 - d0 * (x1 - x0) / (d1 - d0);
        if (z <= umin) umin = 0.99 * z;
        if (z >= umax) umax = 0.99 * z + 0.01;
    }
    if (!sign_change) return 0;
    if (umax - umin < 0.2) {
        umin = 0.3;
        umax = 0.6;
    }
    // A cut at an end knot inserts nothing and would leave the piece whole: keep both cuts inside
    // the range so every level makes the pieces smaller.
    umin = std::fmin(std::fmax(umin, 0.01), 0.99);
    umax = std::fmin(std::fmax(umax, 0.01), 0.99);
    // Clamping may have narrowed the window below the limit again: 0 and 0.205 become 0.01 and
    // 0.205, a width of 0.195.
    if (umax - umin < 0.2) {
        umin = 0.3;
        umax = 0.6;
    }
    // Maps the fractions onto the knot range: with knots from 2 to 4, cuts at 0.3 and 0.6 fall at
    // 2.6 and 3.2. Both use the range of the whole curve, even though the second cut is made in
    // the remainder.
    const fastf_t k0 = crv->k.knots[0], k1 = crv->k.knots[crv->k.k_size - 1];
    struct edge_g_cnurb *first = nmg_nurb_c_xsplit(crv, (1.0 - umin) * k0 + umin * k1);
    struct edge_g_cnurb *rest = take_second(first);
    struct edge_g_cnurb *second = nmg_nurb_c_xsplit(rest, (1.0 - umax) * k0 + umax * k1);
    // The remainder served only as input to the second split. The other three pieces are freed by
    // piece_crossings.
    nmg_nurb_free_cnurb(rest);
    struct edge_g_cnurb *third = take_second(second);
    crossings += piece_crossings(first, u, v, depth);
    crossings += piece_crossings(second, u, v, depth);
    crossings += piece_crossings(third, u, v, depth);
    return crossings & 1;
}

// Handles a straight trim edge between the parameter points held by its two vertexuses. From (1,
// 0) to (3, 4) with the point (1, 2), the slope is 2 and uprime is 2, which is beyond u = 1, so it
// counts.
int line_crossing(const struct edgeuse *eu, const struct loopuse *lu, fastf_t u, fastf_t v) {
    const bool rat = RT_NURB_IS_PT_RATIONAL(eu->g.cnurb_p->pt_type) != 0;
    const struct vertexuse *vus[2] = {eu->vu_p, eu->eumate_p->vu_p};
    fastf_t pu[2], pv[2];
    for (int k = 0; k < 2; k++) {
        const struct vertexuse *vu = vus[k];
        if (!vu->a.magic_p) {
            zu_log("nmg_uv_in_lu: Called with lu (%p) containing vu with no attribute!!!!\n", (const void *)lu);
            zu_bomb("nmg_uv_in_lu: Called with lu containing vu with no attribute!!!\n");
        }
        if (*vu->a.magic_p != NMG_VERTEXUSE_A_CNURB_MAGIC) {
            zu_log("nmg_uv_in_lu: Called with lu (%p) containing vu that is not CNURB!!!!\n", (const void *)lu);
            zu_bomb("nmg_uv_in_lu: Called with lu containing vu that is not CNURB!!!\n");
        }
        const fastf_t *param = vu->a.cnurb_p->param;
        pu[k] = rat ? param[0] / param[2] : param[0];
        pv[k] = rat ? param[1] / param[2] : param[1];
    }
    const fastf_t ua = pu[0], va = pv[0], ub = pu[1], vb = pv[1];
    if ((va < v && vb < v) || (va > v && vb > v) || (ua <= u && ub <= u)) return 0;
    // A vertical edge has no finite slope, so it's settled here; the test above has already
    // ensured that it lies right of u.
    if (ua == ub) return (v >= std::fmin(va, vb) && v <= std::fmax(va, vb)) ? 1 : 0;
    const fastf_t slope = (va - vb) / (ua - ub);
    if (slope == 0.0) return 0;
    const fastf_t uprime = (v - (va - slope * ua)) / slope;
    return uprime > u ? 1 : 0;
}

}  // namespace

int rt_trim_crossings(const struct edge_g_cnurb *crv, fastf_t u, fastf_t v) { return trim_crossings(crv, u, v, 0); }

// Adds up the crossings of each edge of the loop and returns 1 when the sum is odd: 3 crossings
// mean inside, 2 mean outside. A loop that is empty or holds no edgeuses returns 0.
int nmg_uv_in_lu(fastf_t u, fastf_t v, const struct loopuse *lu) {
    ZU_CK_MAGIC(lu, NMG_LOOPUSE_MAGIC, "loopuse");
    if (ZU_LIST_IS_EMPTY(&lu->down_hd) || NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return 0;
    int crossings = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (!eu->g.magic_p) {
            zu_log("nmg_uv_in_lu: eu (%p) has no geometry!!!\n", (const void *)eu);
            continue;
        }
        if (*eu->g.magic_p != NMG_EDGE_G_CNURB_MAGIC) {
            zu_log("nmg_uv_in_lu: Called with lu (%p) containing eu (%p) that is not CNURB!!!!\n", (const void *)lu,
                   (const void *)eu);
            zu_bomb("nmg_uv_in_lu: Called with lu containing eu that is not CNURB!!!\n");
        }
        const struct edge_g_cnurb *crv = eu->g.cnurb_p;
        // An order of zero or less marks a straight edge, whose end points come from the
        // vertexuses instead of control points.
        if (crv->order <= 0) {
            crossings += line_crossing(eu, lu, u, v);
            continue;
        }
        switch (curve_case(crv, u, v)) {
            case 2:
                crossings += ends_differ(crv, u, v);
                break;
            case 3:
                crossings += rt_trim_crossings(crv, u, v);
                break;
            default:
                break;
        }
    }
    return crossings & 1;
}
