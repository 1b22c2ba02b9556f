// Ray intersection with Bezier patches: projection, clipping and the hit search.
#include <gtest/gtest.h>

#include "nmg_fixture.h"

#include <topomesh/nurb_eval.h>
#include <topomesh/nurb_ray.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The first argument counts stored numbers per control point, weight included: PT4R keeps x, y, z
// and w, so its fourth number is the weight and not a spare coordinate.
const int PT3 = RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT);
const int PT4R = RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, RT_NURB_PT_RATIONAL);

// A Bezier patch of the given orders; pts holds rows (v) of columns (u).
struct face_g_snurb *bezier_patch(int ou, int ov, const std::vector<double> &pts, int pt_type = PT3) {
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    // The knot counts follow from the orders: order zeros and then order ones, with no inner knot,
    // is what makes the patch a single Bezier piece. The mesh is ov rows by ou columns, since a
    // Bezier patch has as many points as its order in either direction.
    struct face_g_snurb *s = nmg_nurb_new_snurb(ou, ov, 2 * ou, 2 * ov, ov, ou, pt_type);
    for (int i = 0; i < 2 * ou; i++) s->u.knots[i] = i < ou ? 0.0 : 1.0;
    for (int i = 0; i < 2 * ov; i++) s->v.knots[i] = i < ov ? 0.0 : 1.0;
    // The copy below takes its length from pts, so callers must pass exactly ou * ov * coords
    // numbers; a 3 by 2 patch of PT3 needs 18. ASSERT cannot be used here because the function
    // returns a value.
    EXPECT_EQ(pts.size(), (size_t)(ou * ov * coords));
    std::memcpy(s->ctl_points, pts.data(), pts.size() * sizeof(double));
    return s;
}

// The caller owns the hit list and releases it node by node. A null list is accepted and does
// nothing.
void free_hits(struct nmg_nurb_uv_hit *h) {
    while (h) {
        // The link has to be read before the node is freed.
        struct nmg_nurb_uv_hit *n = h->next;
        zu_free(h, "nmg_nurb_uv_hit");
        h = n;
    }
}

// Copies the records so a test can count and index them. The copies do not own the list: the
// original head must still go to free_hits, and the copied next pointers dangle after that.
std::vector<struct nmg_nurb_uv_hit> hits_of(struct nmg_nurb_uv_hit *h) {
    std::vector<struct nmg_nurb_uv_hit> out;
    for (; h; h = h->next) out.push_back(*h);
    return out;
}

TEST(NurbProject, ControlPointOnBothPlanesMapsToOrigin) {
    // Flat bilinear patch; both planes pass through control point (1, 0, 0).
    struct face_g_snurb *s = bezier_patch(2, 2, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    // A plane is a normal followed by its distance, so a point's projected value is N.P - d. The
    // first plane gives x - 1 and the second gives z, and (1, 0, 0) therefore lands on (0, 0).
    const plane_t p1 = {1, 0, 0, 1}, p2 = {0, 0, 1, 0};
    struct face_g_snurb *ps = nmg_nurb_project_srf(s, p1, p2);
    EXPECT_EQ(ps->pt_type, 74);
    EXPECT_EQ(ps->dir, 1);
    EXPECT_EQ(ps->s_size[0], 2);
    EXPECT_EQ(ps->s_size[1], 2);
    // Two numbers per control point, in mesh order: the points with x = 0 give (-1, 0) and those
    // with x = 1 give (0, 0).
    const double want[8] = {-1, 0, 0, 0, -1, 0, 0, 0};
    for (int i = 0; i < 8; i++) EXPECT_DOUBLE_EQ(ps->ctl_points[i], want[i]) << i;
    nmg_nurb_free_snurb(ps);
    nmg_nurb_free_snurb(s);
}

TEST(NurbProject, RationalValuesCarryTheWeight) {
    // Homogeneous points (x w, y w, z w, w); the projection is w times the plane distances.
    struct face_g_snurb *s = bezier_patch(2, 2, {0, 0, 0, 1, 4, 0, 0, 2, 0, 3, 0, 3, 2, 2, 2, 2}, PT4R);
    // The distance is scaled by the weight before it is subtracted. For (4, 0, 0, 2) that gives 4
    // - 0.5 * 2 = 3 and 0 - 0.25 * 2 = -0.5.
    const plane_t p1 = {1, 0, 0, 0.5}, p2 = {0, 1, 0, 0.25};
    nmgtest::LogCapture log(NMG_DEBUG_RT_ISECT);
    struct face_g_snurb *ps = nmg_nurb_project_srf(s, p1, p2);
    const double want[8] = {-0.5, -0.25, 3, -0.5, -1.5, 2.25, 1, 1.5};
    for (int i = 0; i < 8; i++) EXPECT_DOUBLE_EQ(ps->ctl_points[i], want[i]) << i;
    EXPECT_NE(log.text().find("nmg_nurb_project_srf: projecting surface, planes = (1 0 0 0.5) (0 1 0 0.25)\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("\tmesh pt (4 0 0 2), becomes (3 -0.5)\n"), std::string::npos);
    nmg_nurb_free_snurb(ps);
    nmg_nurb_free_snurb(s);
}

TEST(NurbClip, LinearProjectionNarrowsAroundTheRoot) {
    // Projected bilinear surface (x, y) = (u - 0.25, v - 0.5): clipping in u brackets 0.25.
    struct face_g_snurb *s = nmg_nurb_new_snurb(2, 2, 4, 4, 2, 2, 74);
    const double k[4] = {0, 0, 1, 1};
    std::memcpy(s->u.knots, k, sizeof k);
    std::memcpy(s->v.knots, k, sizeof k);
    const double pts[8] = {-0.25, -0.5, 0.75, -0.5, -0.25, 0.5, 0.75, 0.5};
    std::memcpy(s->ctl_points, pts, sizeof pts);
    // Both start outside the 0 to 1 parameter range, so a clip that left them unset would fail the
    // checks below.
    fastf_t smin = -1, smax = -1;
    nmg_nurb_clip_srf(s, 0, &smin, &smax);
    // The bracket is 0.2475 to 0.2575: it is 0.01 wide and sits slightly off centre, but still
    // holds the root 0.25. In v the same formula gives 0.495 to 0.505 around 0.5.
    EXPECT_NEAR(smin, 0.99 * 0.25, 1e-12);
    EXPECT_NEAR(smax, 0.99 * 0.25 + 0.01, 1e-12);
    nmg_nurb_clip_srf(s, 1, &smin, &smax);
    EXPECT_NEAR(smin, 0.99 * 0.5, 1e-12);
    EXPECT_NEAR(smax, 0.99 * 0.5 + 0.01, 1e-12);
    nmg_nurb_free_snurb(s);
}

TEST(NurbIntersect, RayThroughFlatBilinearPatch) {
    struct Case {
        const char *name;
        std::vector<double> pts; // flat patch, rows of columns
        double u, v;             // where the ray along z should meet it
    };
    // Points of the parallelogram patch are P(u, v) = O + u A + v B with A, B in the plane z = x.
    const std::vector<double> square = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const std::vector<double> skewed = {0, 0, 0, 2, 0, 2, 0.5, 1, 0.5, 2.5, 1, 2.5};
    const Case cases[] = {
        {"square middle", square, 0.5, 0.5},
        {"square off centre", square, 0.3, 0.7},
        {"skewed and tilted", skewed, 0.25, 0.6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct face_g_snurb *s = bezier_patch(2, 2, c.pts);
        fastf_t pt[3];
        // The target is evaluated on the patch itself, so the expected parameters are known
        // beforehand. For the skewed patch at (0.25, 0.6) the point is (0.8, 0.6, 0.8), and the
        // planes x = 0.8 and y = 0.6 meet in a line along z through it.
        nmg_nurb_s_eval(s, c.u, c.v, pt);
        const plane_t px = {1, 0, 0, pt[0]}, py = {0, 1, 0, pt[1]};
        struct nmg_nurb_uv_hit *h = nmg_nurb_intersect(s, px, py, 1e-6, nullptr, 0);
        std::vector<struct nmg_nurb_uv_hit> hv = hits_of(h);
        // This must be an ASSERT, because the checks below index hv[0].
        ASSERT_EQ(hv.size(), 1u);
        EXPECT_NEAR(hv[0].u, c.u, 1e-6);
        EXPECT_NEAR(hv[0].v, c.v, 1e-6);
        EXPECT_GE(hv[0].clip_count, 1);
        free_hits(h);
        nmg_nurb_free_snurb(s);
    }
}

TEST(NurbIntersect, RayMissingThePatchGivesNoHits) {
    struct face_g_snurb *s = bezier_patch(2, 2, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    // The patch spans 0 to 1 in x, so x - 5 stays between -5 and -4 and the projected points lie
    // on one side of the origin. The y plane does cross the patch, which leaves x alone to rule
    // out the hit.
    const plane_t px = {1, 0, 0, 5}, py = {0, 1, 0, 0.5};
    nmgtest::LogCapture log(NMG_DEBUG_CLASSIFY);
    EXPECT_EQ(nmg_nurb_intersect(s, px, py, 1e-6, nullptr, 0), nullptr);
    EXPECT_NE(log.text().find("this srf doesn't include the origin\n"), std::string::npos);
    nmg_nurb_free_snurb(s);
}

TEST(NurbIntersect, CurvedPatchHitTwiceNeedsASplit) {
    // x = u, y = v, z = 6u^2 - 6u + 1: the line z = 0, y = 0.5 meets it at the two roots.
    struct face_g_snurb *s =
        bezier_patch(3, 2, {0, 0, 1, 0.5, 0, -2, 1, 0, 1, 0, 1, 1, 0.5, 1, -2, 1, 1, 1});
    // The control values 1, -2, 1 in u give (1-u)^2 - 4u(1-u) + u^2 = 6u^2 - 6u + 1, with roots
    // near 0.211 and 0.789. An interval holding both cannot shrink below their distance of about
    // 0.577, so the search has to divide the patch.
    const plane_t pz = {0, 0, 1, 0}, py = {0, 1, 0, 0.5};
    nmgtest::LogCapture log(NMG_DEBUG_CLASSIFY);
    struct nmg_nurb_uv_hit *h = nmg_nurb_intersect(s, pz, py, 1e-6, nullptr, 0);
    std::vector<struct nmg_nurb_uv_hit> hv = hits_of(h);
    ASSERT_EQ(hv.size(), 2u);
    std::vector<double> us = {hv[0].u, hv[1].u};
    // Sorting keeps the test independent of the order in which the two halves report their hits.
    std::sort(us.begin(), us.end());
    EXPECT_NEAR(us[0], (3 - std::sqrt(3.0)) / 6, 1e-6);
    EXPECT_NEAR(us[1], (3 + std::sqrt(3.0)) / 6, 1e-6);
    EXPECT_NEAR(hv[0].v, 0.5, 1e-6);
    EXPECT_NEAR(hv[1].v, 0.5, 1e-6);
    EXPECT_NE(log.text().find("splitting this surface\n"), std::string::npos);
    free_hits(h);
    nmg_nurb_free_snurb(s);
}

TEST(NurbIntersect, DepthLimitStopsTheSearch) {
    struct face_g_snurb *s = bezier_patch(2, 2, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    // These planes meet the patch at its middle, so a null result can only come from the depth
    // passed as the last argument and not from a miss.
    const plane_t px = {1, 0, 0, 0.5}, py = {0, 1, 0, 0.5};
    nmgtest::LogCapture log;
    EXPECT_EQ(nmg_nurb_intersect(s, px, py, 1e-6, nullptr, 51), nullptr);
    // The whole log is compared, so the search must stop at once without reporting anything else.
    EXPECT_EQ(log.text(), "Maximum recursion depth reached, aborting\n");
    nmg_nurb_free_snurb(s);
}

}  // namespace
