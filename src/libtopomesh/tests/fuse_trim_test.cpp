// Straight-curve and planar-surface tests on NURBS geometry, and trim-curve sampling.
#include <gtest/gtest.h>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

#include <topomesh/nmg_trim.h>
#include <topomesh/nurb.h>
#include <zu/list.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// PT2 points hold a bare (u, v) pair and PT3 points an (x, y, z) triple. PT3R also takes three
// numbers a point, but they are u, v and a weight, with u and v stored already multiplied by that
// weight: (0.4, 0.6, 2) stands for (0.2, 0.3) with weight 2.
const int PT2 = RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_UV, RT_NURB_PT_NONRAT);
const int PT3 = RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT);
const int PT3R = RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_UV, RT_NURB_PT_RATIONAL);

// The square is derived here so that dist and dist_sq cannot drift apart: 0.0005 gives 2.5e-7, the
// bound that expect_fine_ordered compares squared gaps with.
zn_tol make_tol(double dist) {
    zn_tol t{};
    t.magic = ZN_TOL_MAGIC;
    t.dist = dist;
    t.dist_sq = dist * dist;
    t.perp = 1e-6;
    t.para = 1 - 1e-6;
    return t;
}

// Builds a single Bezier segment over [0, 1]: the order equals the point count, and the knots are
// n zeros followed by n ones. Eight numbers of type PT2 make four points, a cubic with knots
// 0,0,0,0,1,1,1,1. The length of pts must be a whole multiple of the coordinates per point,
// because the curve is sized from n while the copy takes the whole of pts. The caller frees the
// curve.
struct edge_g_cnurb *bez_crv(int pt_type, const std::vector<double> &pts) {
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    const int n = (int)pts.size() / coords;
    struct edge_g_cnurb *c = nmg_nurb_new_cnurb(n, 2 * n, n, pt_type);
    for (int i = 0; i < 2 * n; i++) c->k.knots[i] = i < n ? 0.0 : 1.0;
    std::memcpy(c->ctl_points, pts.data(), pts.size() * sizeof(double));
    return c;
}

// A Bezier patch with rows x cols points (x, y, z) given row by row.
struct face_g_snurb *bez_srf(int rows, int cols, const std::vector<double> &pts) {
    // u runs along a row and v from row to row, so the u order and knots follow cols and the v
    // ones follow rows. pts must hold exactly rows * cols triples.
    struct face_g_snurb *s = nmg_nurb_new_snurb(cols, rows, 2 * cols, 2 * rows, rows, cols, PT3);
    for (int i = 0; i < 2 * cols; i++) s->u.knots[i] = i < cols ? 0.0 : 1.0;
    for (int i = 0; i < 2 * rows; i++) s->v.knots[i] = i < rows ? 0.0 : 1.0;
    std::memcpy(s->ctl_points, pts.data(), pts.size() * sizeof(double));
    return s;
}

// 3 x 3 points over x, y in {-1, 0, 1} with z from f.
template <class F> std::vector<double> grid(F f) {
    // x varies fastest, which is the row by row order bez_srf expects; the middle point (0, 0)
    // comes out fifth of the nine.
    std::vector<double> out;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            out.push_back(c - 1);
            out.push_back(r - 1);
            out.push_back(f(c - 1, r - 1));
        }
    return out;
}

TEST(CnurbIsLinear, ControlPolygons) {
    struct Case {
        const char *name;
        std::vector<double> pts;
        int want;
    };
    // A wanted 1 does not mean the whole control polygon is straight: in the first two rows (5, 7)
    // lies far off the line through (0, 0) and (1, 1), and the second point meeting an end decides
    // the result.
    const Case cases[] = {
        {"cubic, second point equals the first", {0, 0, 0, 0, 5, 7, 1, 1}, 1},
        {"cubic, second point equals the last", {0, 0, 1, 1, 5, 7, 1, 1}, 1},
        {"cubic, bent", {0, 0, 0.3, 0.5, 0.6, 0.5, 1, 1}, 0},
        {"quadratic is too short to test", {0, 0, 3, 9, 1, 1}, 1},
        {"quartic, second point off", {0, 0, 0.1, 0, 0, 0, 0.5, 0.5, 1, 1}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct edge_g_cnurb *crv = bez_crv(PT2, c.pts);
        EXPECT_EQ(nmg_cnurb_is_linear(crv), c.want);
        nmg_nurb_free_cnurb(crv);
    }
    // A curve of order 0 has no knots or control points and still counts as linear. The logged
    // line contains the curve's address, so the expected text has to be put together at run time.
    struct edge_g_cnurb *lin = nmg_nurb_new_cnurb(0, 0, 0, PT2);
    nmgtest::LogCapture log(NMG_DEBUG_MESH);
    EXPECT_EQ(nmg_cnurb_is_linear(lin), 1);
    char want[64];
    std::snprintf(want, sizeof want, "nmg_cnurb_is_linear(%p) returning 1\n", (void *)lin);
    EXPECT_NE(log.text().find(want), std::string::npos);
    nmg_nurb_free_cnurb(lin);
}

TEST(SnurbIsPlanar, Surfaces) {
    struct Case {
        const char *name;
        int rows, cols;
        std::vector<double> pts;
        double dist;
        int want;
    };
    // The constant 1 in the tilted grid keeps its plane off the origin, a case the next test
    // treats apart. The two rows with a moved middle shift it by the same 0.5, five times their
    // tolerance of 0.1, and differ only in the side it moves to.
    const Case cases[] = {
        {"twisted bilinear needs no fit", 2, 2, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 5}, 0.0005, 1},
        {"tilted flat grid", 3, 3, grid([](int x, int y) { return 1 + 0.5 * x - 0.25 * y; }), 0.0005, 1},
        {"middle raised on the normal side", 3, 3, grid([](int x, int y) { return x == 0 && y == 0 ? 1.5 : 1.0; }),
         0.1, 0},
        {"middle lowered to the far side", 3, 3, grid([](int x, int y) { return x == 0 && y == 0 ? 0.5 : 1.0; }),
         0.1, 1},
        {"all in the plane x = 0 through the origin", 3, 3,
         {0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 2, 1, 0, 0, 2, 0, 1, 2, 0, 2, 2}, 0.0005, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct face_g_snurb *s = bez_srf(c.rows, c.cols, c.pts);
        const zn_tol tol = make_tol(c.dist);
        EXPECT_EQ(nmg_snurb_is_planar(s, &tol), c.want);
        nmg_nurb_free_snurb(s);
    }
}

// The plane z = x + y passes through the origin and its normal has no zero component, unlike the x
// = 0 plane in the table above, which is accepted. The failure ends the process with status 12, so
// the call runs in a death test.
TEST(SnurbIsPlanar, PlaneThroughOriginOffTheAxesIsFatal) {
    EXPECT_EXIT(
        {
            struct face_g_snurb *s = bez_srf(3, 3, grid([](int x, int y) { return (double)(x + y); }));
            for (int i = 0; i < 9; i++) s->ctl_points[i * 3 + 2] = s->ctl_points[i * 3] + s->ctl_points[i * 3 + 1];
            const zn_tol tol = make_tol(0.0005);
            nmg_snurb_is_planar(s, &tol);
        },
        testing::ExitedWithCode(12), "nmg_snurb_is_plana: Cannot calculate plane for snurb\n");
}

TEST(EvalTrimCurve, WithAndWithoutSurface) {
    // Surface (2u, 3v, 0); a straight trim from (0.2, 0.3) to (0.6, 0.9), plain and rational.
    struct face_g_snurb *s = bez_srf(2, 2, {0, 0, 0, 2, 0, 0, 0, 3, 0, 2, 3, 0});
    struct edge_g_cnurb *plain = bez_crv(PT2, {0.2, 0.3, 0.6, 0.9});
    // This follows the same line as the plain trim but at another pace, since the heavier first
    // point holds it back: at t = 1/3 u is 0.28, where the plain curve would give 0.333.
    struct edge_g_cnurb *rat = bez_crv(PT3R, {0.4, 0.6, 2, 0.6, 0.9, 1});
    point_t p;
    nmg_eval_trim_curve(plain, s, 0.5, p);
    EXPECT_NEAR(p[0], 0.8, 1e-12);
    EXPECT_NEAR(p[1], 1.8, 1e-12);
    EXPECT_NEAR(p[2], 0.0, 1e-12);
    // Without a surface the result is the trim's own (u, v), so the midpoint stays (0.4, 0.6)
    // instead of being mapped to (0.8, 1.8).
    nmg_eval_trim_curve(plain, nullptr, 0.5, p);
    EXPECT_NEAR(p[0], 0.4, 1e-12);
    EXPECT_NEAR(p[1], 0.6, 1e-12);
    // Weights 2 and 1: at t = 1/3, (u, v) = ((2/3)·2·(0.2, 0.3) + (1/3)·(0.6, 0.9)) / (5/3) = (0.28, 0.42).
    nmg_eval_trim_curve(rat, s, 1.0 / 3.0, p);
    EXPECT_NEAR(p[0], 2 * 0.28, 1e-9);
    EXPECT_NEAR(p[1], 3 * 0.42, 1e-9);
    nmg_nurb_free_cnurb(rat);
    nmg_nurb_free_cnurb(plain);
    nmg_nurb_free_snurb(s);
}

// Besides checking the samples this empties the list, so the caller can pass the same head to the
// next evaluation. The fixed 0.25 ties it to trims that run along y = 0.25. Too few samples end
// the helper early, with the list still filled.
void expect_fine_ordered(struct zu_list *head, double t0, double t1, const zn_tol &tol) {
    std::vector<struct pt_list *> v;
    struct pt_list *p;
    ZU_LIST_FOR(p, pt_list, head) v.push_back(p);
    ASSERT_GE(v.size(), 3u);
    EXPECT_DOUBLE_EQ(v.front()->t, t0);
    EXPECT_DOUBLE_EQ(v.back()->t, t1);
    for (size_t i = 1; i < v.size(); i++) {
        EXPECT_LT(v[i - 1]->t, v[i]->t) << i;
        double d2 = 0;
        for (int k = 0; k < 3; k++) d2 += (v[i]->xyz[k] - v[i - 1]->xyz[k]) * (v[i]->xyz[k] - v[i - 1]->xyz[k]);
        EXPECT_LE(d2, tol.dist_sq) << i;
        EXPECT_NEAR(v[i]->xyz[1], 0.25, 1e-12);
    }
    // The head is read afresh on each pass and the node unlinked before it is freed, so no freed
    // node is followed.
    while (!ZU_LIST_IS_EMPTY(head)) {
        struct pt_list *q = (struct pt_list *)head->forw;
        zu_list_dequeue(&q->l);
        zu_free(q, "struct pt_list");
    }
}

TEST(EvalTrimToTol, StraightTrimTenTolerancesLong) {
    const zn_tol tol = make_tol(0.0005);
    // This patch maps (u, v) to (u, v, 0), so lengths along the trim are the same in space: from x
    // = 0.1 to 0.105, which takes at least ten gaps of 0.0005.
    struct face_g_snurb *s = bez_srf(2, 2, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    struct edge_g_cnurb *crv = bez_crv(PT2, {0.1, 0.25, 0.1 + 10 * tol.dist, 0.25});
    struct zu_list head;
    ZU_LIST_INIT(&head);
    nmg_eval_trim_to_tol(crv, s, 0.0, 1.0, &head, &tol);
    expect_fine_ordered(&head, 0.0, 1.0, tol);
    // The linear evaluator is given the end points as (u, v, 0) instead of a parameter range, yet
    // its samples must still run from t = 0 to t = 1.
    const fastf_t a[3] = {0.1, 0.25, 0}, b[3] = {0.1 + 10 * tol.dist, 0.25, 0};
    nmg_eval_linear_trim_to_tol(crv, s, a, b, &head, &tol);
    expect_fine_ordered(&head, 0.0, 1.0, tol);
    nmg_nurb_free_cnurb(crv);
    nmg_nurb_free_snurb(s);
}

TEST(EvalTrimToTol, SplitOutsideTheEndsIsFatal) {
    EXPECT_EXIT(
        {
            const zn_tol tol = make_tol(0.0005);
            struct edge_g_cnurb *crv = bez_crv(PT2, {0, 0, 1, 1});
            struct pt_list a {};
            struct pt_list b {};
            a.t = 0.2;
            b.t = 0.4;
            nmg_split_trim(crv, nullptr, 0.5, &a, &b, &tol);
        },
        testing::ExitedWithCode(12), "nmg_split_trim: split parameters not between ends\n");
}

// For lists that serve as input to a check: frees the samples and leaves the head empty for the
// next evaluation.
void free_samples(struct zu_list *head) {
    while (!ZU_LIST_IS_EMPTY(head)) {
        struct pt_list *q = (struct pt_list *)head->forw;
        zu_list_dequeue(&q->l);
        zu_free(q, "struct pt_list");
    }
}

TEST(CnurbCoincidence, PatchBoundaryEdges) {
    // The bicubic patch's boundary is straight: each straight trim edge runs along the segment
    // between its vertices' points, and not along the segment of the next edge.
    nmgfix::BicubicPatch p;
    const zn_tol tol = nmgfix::std_tol();
    const struct face_g_snurb *srf = p.fu->f_p->g.snurb_p;
    struct loopuse *lu = (struct loopuse *)p.fu->lu_hd.forw;
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    struct edgeuse *next = (struct edgeuse *)eu->l.forw;
    const fastf_t *a = eu->vu_p->v_p->vg_p->coord, *b = eu->eumate_p->vu_p->v_p->vg_p->coord;
    // The mate's vertex is the far end of an edgeuse, and next starts where eu ends, so a to b is
    // eu's segment and b to c is next's.
    const fastf_t *c = next->eumate_p->vu_p->v_p->vg_p->coord;
    EXPECT_EQ(nmg_cnurb_lseg_coincident(eu, eu->g.cnurb_p, srf, a, b, &tol), 1);
    EXPECT_EQ(nmg_cnurb_lseg_coincident(eu, eu->g.cnurb_p, srf, b, c, &tol), 0);

    // Samples of the same edge fine enough for the tolerance hold every sample of it.
    const fastf_t *uva = eu->vu_p->a.cnurb_p->param, *uvb = eu->eumate_p->vu_p->a.cnurb_p->param;
    const fastf_t *uvc = next->eumate_p->vu_p->a.cnurb_p->param;
    struct zu_list head;
    ZU_LIST_INIT(&head);
    nmg_eval_linear_trim_to_tol(eu->g.cnurb_p, srf, uva, uvb, &head, &tol);
    EXPECT_EQ(nmg_cnurb_is_on_crv(eu, eu->g.cnurb_p, srf, &head, &tol), 1);
    free_samples(&head);
    // These samples run along next's trim and share only the corner at uvb with eu, so they must
    // not count as lying on eu's curve.
    nmg_eval_linear_trim_to_tol(next->g.cnurb_p, srf, uvb, uvc, &head, &tol);
    EXPECT_EQ(nmg_cnurb_is_on_crv(eu, eu->g.cnurb_p, srf, &head, &tol), 0);
    free_samples(&head);
}

// Asks whether an edgeuse's trim lies on a segment, passing the next edge's curve instead.
void ask_with_foreign_curve() {
    nmgfix::BicubicPatch p;
    const zn_tol tol = nmgfix::std_tol();
    struct loopuse *lu = (struct loopuse *)p.fu->lu_hd.forw;
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    struct edgeuse *next = (struct edgeuse *)eu->l.forw;
    const point_t a = {0, 0, 0};
    const point_t b = {1, 0, 0};
    // The curve passed must be the one eu itself carries, as in the test above; next's curve
    // breaks that pairing, and the expected message names this mismatch.
    nmg_cnurb_lseg_coincident(eu, next->g.cnurb_p, p.fu->f_p->g.snurb_p, a, b, &tol);
}

TEST(CnurbCoincidence, CurveFromAnotherEdgeIsFatal) {
    EXPECT_EXIT(ask_with_foreign_curve(), testing::ExitedWithCode(12),
                "nmg_cnurb_lseg_coincident: cnrb and eu1 disagree\n");
}

}  // namespace
