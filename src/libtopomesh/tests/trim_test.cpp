// Parameter points against trim loops: straight trim edges, NURBS trim curves and the crossing
// count of undecided curves.
#include <gtest/gtest.h>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

#include <topomesh/nmg_geom.h>
#include <topomesh/nurb_eval.h>
#include <topomesh/nurb_ray.h>
#include <zu/malloc.h>

#include <cstring>
#include <vector>

namespace {

// Both types describe u,v points but differ in stride: PT_UV takes two doubles per point. PT_UVW
// takes three, the last being the weight, with u and v stored already multiplied by it.
const int PT_UV = RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_UV, RT_NURB_PT_NONRAT);
const int PT_UVW = RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_UV, RT_NURB_PT_RATIONAL);

// Builds a free-standing curve that belongs to no edge, so the caller must release it with
// nmg_nurb_free_cnurb. The point count follows from the flat array: 9 doubles of a 3-coordinate
// type make 3 points. The caller must pass as many knots as points plus order, because nothing
// here checks it.
struct edge_g_cnurb *make_crv(int order, const std::vector<double> &k, int pt_type, const std::vector<double> &pts) {
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    struct edge_g_cnurb *c = nmg_nurb_new_cnurb(order, (int)k.size(), (int)pts.size() / coords, pt_type);
    std::memcpy(c->k.knots, k.data(), k.size() * sizeof(double));
    std::memcpy(c->ctl_points, pts.data(), pts.size() * sizeof(double));
    return c;
}

// A wire loop through new vertices that get points (x = index), as curve geometry needs.
struct loopuse *placed_wire_loop(struct shell *s, std::initializer_list<int> idx) {
    std::vector<struct vertex *> v;
    struct loopuse *lu = nmgfix::wire_loop(s, v, idx);
    // Three vertices land on (0,0,0), (1,0.5,0) and (2,0,0). The 0.5 at odd indices keeps them off
    // one straight line, so a face can be made from them.
    for (size_t i = 0; i < v.size(); i++) {
        const point_t pt = {(double)i, 0.5 * (double)(i % 2), 0};
        nmg_vertex_gv(v[i], pt);
    }
    return lu;
}

// Takes the first entry of the faceuse's loop list. The cast holds because the list link sits at
// the start of the loopuse record.
struct loopuse *patch_loop(nmgfix::BicubicPatch &p) { return (struct loopuse *)p.fu->lu_hd.forw; }

TEST(UvInLu, UnitSquareOfStraightEdges) {
    struct Case {
        const char *name;
        double u, v;
        int want;
    };
    const Case cases[] = {
        {"middle", 0.5, 0.5, 1},    {"right of it", 1.5, 0.5, 0}, {"above it", 0.5, 1.5, 0},
        {"left of it", -0.5, 0.5, 0}, {"below it", 0.5, -0.5, 0}, {"near a corner", 0.95, 0.05, 1},
    };
    nmgfix::BicubicPatch p;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nmg_uv_in_lu(c.u, c.v, patch_loop(p)), c.want);
        // The mate faceuse has its own loopuse over the same square, and the answer must not
        // depend on the side that is asked.
        EXPECT_EQ(nmg_uv_in_lu(c.u, c.v, (struct loopuse *)p.fu->fumate_p->lu_hd.forw), c.want);
    }
}

TEST(UvInLu, LoopOfOneVertexIsOutside) {
    nmgfix::ModelHolder h;
    struct loopuse *lu = nmg_mlv(&h.s->l.magic, nullptr, OT_SAME);
    // This loopuse holds a lone vertexuse instead of edgeuses, so there is no boundary that could
    // enclose the point.
    EXPECT_EQ(nmg_uv_in_lu(0.0, 0.0, lu), 0);
}

TEST(UvInLu, EdgesWithoutGeometryAreSkipped) {
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v(3, nullptr);
    struct loopuse *lu = nmgfix::wire_loop(h.s, v, {0, 1, 2});
    // The capture must exist before the call, since the messages checked below are written during
    // it.
    nmgtest::LogCapture log;
    EXPECT_EQ(nmg_uv_in_lu(0.0, 0.0, lu), 0);
    EXPECT_NE(log.text().find("nmg_uv_in_lu: eu ("), std::string::npos);
    EXPECT_NE(log.text().find(") has no geometry!!!\n"), std::string::npos);
}

// The loop of a new triangular face on the flat patch z = 0 over [0, 1] x [0, 1].
struct loopuse *patch_face_loop(struct shell *s) {
    struct faceuse *fu = nmg_mf(placed_wire_loop(s, {0, 1, 2}));
    fastf_t *uk = (fastf_t *)zu_malloc(4 * sizeof(fastf_t), "test u knots");
    fastf_t *vk = (fastf_t *)zu_malloc(4 * sizeof(fastf_t), "test v knots");
    fastf_t *mesh = (fastf_t *)zu_malloc(12 * sizeof(fastf_t), "test mesh");
    // Order 2 with knots 0,0,1,1 makes the patch bilinear. The 12 mesh values are four corners of
    // three coordinates: (0,0,0), (1,0,0), (0,1,0) and (1,1,0), so u and v equal x and y.
    const double k[4] = {0, 0, 1, 1}, m[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    std::memcpy(uk, k, sizeof k);
    std::memcpy(vk, k, sizeof k);
    std::memcpy(mesh, m, sizeof m);
    // Heap copies are handed over because k and m end with this function while the face lives on.
    // Nothing here frees the three arrays after the call.
    nmg_face_g_snurb(fu, 2, 2, 4, 4, uk, vk, 2, 2, RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, 0), mesh);
    return (struct loopuse *)fu->lu_hd.forw;
}

// A three-edge face loop whose edges carry the given NURBS trim curves.
struct CurveLoop : nmgfix::ModelHolder {
    struct loopuse *lu = nullptr;
    // Each vector is a flat list of u,v pairs for one edge, in ring order from the loop's first
    // edgeuse. The curves need not meet end to end, as the tests look at crossings and not at a
    // closed outline.
    CurveLoop(const std::vector<double> &a, const std::vector<double> &b, const std::vector<double> &c) {
        lu = patch_face_loop(s);
        struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
        give(eu, a);
        give((struct edgeuse *)eu->l.forw, b);
        give((struct edgeuse *)eu->l.forw->forw, c);
    }
    static void give(struct edgeuse *eu, const std::vector<double> &pts) {
        const int n = (int)pts.size() / 2;
        fastf_t *k = (fastf_t *)zu_malloc(2 * n * sizeof(fastf_t), "test knots");
        // n points give a curve of order n with 2n knots, half of them 0 and half 1, which is a
        // single Bezier segment. Three points yield knots 0,0,0,1,1,1; two points yield 0,0,1,1, a
        // straight line.
        for (int i = 0; i < 2 * n; i++) k[i] = i < n ? 0.0 : 1.0;
        fastf_t *p = (fastf_t *)zu_malloc(pts.size() * sizeof(fastf_t), "test points");
        std::memcpy(p, pts.data(), pts.size() * sizeof(fastf_t));
        nmg_edge_g_cnurb(eu, n, 2 * n, k, n, PT_UV, p);
    }
};

TEST(UvInLu, NurbsTrimCurvesByQuadrant) {
    struct Case {
        const char *name;
        std::vector<double> a, b;
        int want;
    };
    // This line from (1,-1) to (3,-2) stays under v = 0 and adds no crossing. It fills the second
    // and third edge in every case, so the first curve alone decides the result.
    const std::vector<double> below = {1, -1, 3, -2};
    // The query point is (0,0). In the third case v(t) = (2t-1)^2, which touches 0 at t = 0.5 but
    // never goes below. The last two curves meet v = 0 at t = 0.5, where u is 0.5 and -0.75, so
    // just the former lies to the right of the point.
    const Case cases[] = {
        {"all right and above: no crossing", {1, 1, 2, 2, 3, 1}, below, 0},
        {"right, from above to below: one crossing", {1, 1, 2, 0.5, 1, -1}, below, 1},
        {"right, leaves and returns above: none", {1, 1, 2, -1, 3, 1}, below, 0},
        {"undecided, crosses right of the point", {-1, -1, 2, 0, -1, 1}, below, 1},
        {"undecided, crosses left of the point", {-1, -1, -0.5, 0, -1, 1}, below, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CurveLoop loop(c.a, c.b, below);
        EXPECT_EQ(nmg_uv_in_lu(0.0, 0.0, loop.lu), c.want);
    }
}

TEST(UvInLu, WrongGeometryIsFatal) {
    // The block runs in a child process that is expected to exit with code 12, so the model is
    // built inside it and the test process carries on.
    EXPECT_EXIT(
        {
            nmgfix::Box box;
            nmg_uv_in_lu(0.5, 0.5, (struct loopuse *)box.fu[0]->lu_hd.forw);
        },
        testing::ExitedWithCode(12), "nmg_uv_in_lu: Called with lu containing eu that is not CNURB!!!\n");
    EXPECT_EXIT(
        {
            // The patch's loop with one vertexuse stripped of its parameters.
            nmgfix::BicubicPatch p;
            struct loopuse *lu = patch_loop(p);
            ((struct edgeuse *)lu->down_hd.forw)->vu_p->a.magic_p = nullptr;
            nmg_uv_in_lu(0.5, 0.5, lu);
        },
        testing::ExitedWithCode(12), "nmg_uv_in_lu: Called with lu containing vu with no attribute!!!\n");
}

TEST(TrimCrossings, UndecidedCurves) {
    struct Case {
        const char *name;
        int order;
        std::vector<double> knots;
        int pt_type;
        std::vector<double> pts;
        double u, v;
        int want;
    };
    // Three control points of order 3 need 3 + 3 = 6 knots.
    const std::vector<double> bez3 = {0, 0, 0, 1, 1, 1};
    // Quadratic from (-1,-1) to (-1,1) through y = 0 at x = 0.5.
    const std::vector<double> arc = {-1, -1, 2, 0, -1, 1};
    // The same control polygon with middle weight 2: y = 0 at x = 1.
    const std::vector<double> rat = {-1, -1, 1, 4, 0, 2, -1, 1, 1};
    // Two quadratic spans from (-1,-1) round to (-1,1), crossing y = 0 at x = 1.
    const std::vector<double> two_span_knots = {0, 0, 0, 0.5, 1, 1, 1};
    // At the inner knot 0.5 the curve passes through the midpoint of the control points (1,-1) and
    // (1,1), which is (1,0). Four points of order 3 need the seven knots above.
    const std::vector<double> two_span = {-1, -1, 1, -1, 1, 1, -1, 1};
    // The left and right cases bracket the known crossing: 0.4 and 0.6 around 0.5, 0.9 and 1.1
    // around 1. For the weighted curve, u at t = 0.5 is (-0.25 + 2 - 0.25) / (0.25 + 1 + 0.25) =
    // 1. The last two curves leave v = 0 at t = 0 and meet it again at t = 2/3; the first ends
    // above, like its start, and gives 0, while the second ends below and gives 1.
    const Case cases[] = {
        {"crossing right of the point", 3, bez3, PT_UV, arc, 0.4, 0.0, 1},
        {"crossing left of the point", 3, bez3, PT_UV, arc, 0.6, 0.0, 0},
        {"no sign change", 3, bez3, PT_UV, arc, 0.0, 2.0, 0},
        {"start at an end point", 3, bez3, PT_UV, arc, -1.0, -1.0, 1},
        {"rational, right", 3, bez3, PT_UVW, rat, 0.9, 0.0, 1},
        {"rational, left", 3, bez3, PT_UVW, rat, 1.1, 0.0, 0},
        {"two spans, right", 3, two_span_knots, PT_UV, two_span, 0.9, 0.0, 1},
        {"two spans, left", 3, two_span_knots, PT_UV, two_span, 1.1, 0.0, 0},
        // Starting on the ray's line counts as starting above it.
        {"from the ray's line down and back up", 3, bez3, PT_UV, {0.1, 0, 0.2, -2, 0.3, 2}, 0.0, 0.0, 0},
        {"from the ray's line up and down across", 3, bez3, PT_UV, {0.1, 0, 0.2, 2, 0.3, -2}, 0.0, 0.0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct edge_g_cnurb *crv = make_crv(c.order, c.knots, c.pt_type, c.pts);
        EXPECT_EQ(rt_trim_crossings(crv, c.u, c.v), c.want);
        // EXPECT_EQ does not leave the loop body on a mismatch, so the curve is freed for failing
        // cases too.
        nmg_nurb_free_cnurb(crv);
    }
}

}  // namespace
