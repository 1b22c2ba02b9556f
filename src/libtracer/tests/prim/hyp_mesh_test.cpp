// Hyperboloid wireframe and tessellation.

#include <gtest/gtest.h>
#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/hyp.h>
#include <zg/tol.h>
#include <zn/vmath.h>

#include <set>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "hyp_fixture.h"
#include "mesh_survey.h"

namespace {

// x^2/r1^2 + y^2/r2^2 - c^2 z^2/r1^2 - 1 at p, in the frame of the record (0 on the side).
double side_equation(const rt_hyp_internal *hip, const fastf_t *p) {
    vect_t hu, au, bu, d;
    VMOVE(hu, hip->H);
    VUNITIZE(hu);
    VMOVE(au, hip->A);
    VUNITIZE(au);
    VCROSS(bu, hu, au);
    point_t centre;
    VJOIN1(centre, hip->V, 0.5, hip->H);
    VSUB2(d, p, centre);
    const double r1 = hip->bnr * MAGNITUDE(hip->A), r2 = hip->bnr * hip->b;
    const double c2 = (1 - hip->bnr * hip->bnr) * 4 * MAGSQ(hip->A) / MAGSQ(hip->H);
    const double x = VDOT(d, au), y = VDOT(d, bu), z = VDOT(d, hu);
    return x * x / (r1 * r1) + y * y / (r2 * r2) - c2 * z * z / (r1 * r1) - 1.0;
}

// The tessellation of a hyperboloid through its row: how far its vertices stray from the side,
// and the heights of its sections.
struct Tessellated : TessRun {
    double worst_side = 0.0;
    std::set<long> heights;  // in micrometres along H
};

Tessellated tessellate(Hyp &h, double abs, double rel, double norm) {
    Tessellated out;
    vect_t hu;
    VMOVE(hu, h.rec()->H);
    VUNITIZE(hu);
    static_cast<TessRun &>(out) =
        tessellate_row(&h.ip, abs, rel, norm, [&](const faceuse *, const vertexuse *vu) {
            const fastf_t *q = vu->v_p->vg_p->coord;
            out.worst_side = fmax(out.worst_side, fabs(side_equation(h.rec(), q)));
            vect_t d;
            VSUB2(d, q, h.rec()->V);
            out.heights.insert(lround(VDOT(d, hu) * 1e6));
        });
    return out;
}

TEST(HypPlot, SevenSectionsAndSixteenSideLines) {
    struct Case {
        const char *name;
        Hyp h;
    };
    Case cases[] = {
        {"waisted", waisted()},
        {"turned and moved", Hyp({1, 2, 3}, {0, 4, 0}, {0, 0, 2}, 0.5, 0.3)},
        {"A not perpendicular to H", Hyp({0, 0, 0}, {0, 0, 2}, {1, 0, 0.1}, 1, 0.5)},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        VList vl;
        ASSERT_EQ(OBJ[ID_HYP].ft_plot(&vl.head, &c.h.ip, nullptr, nullptr, nullptr), 0);
        const std::vector<Cmd> cmds = commands(&vl.head);
        ASSERT_EQ(cmds.size(), 231u);
        // Seven closed sections of a move and 16 draws, then 16 moves each with 6 draws.
        for (size_t i = 0; i < 119; i++)
            EXPECT_EQ(cmds[i].c, i % 17 == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW) << i;
        for (size_t i = 119; i < 231; i++)
            EXPECT_EQ(cmds[i].c, (i - 119) % 7 == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW) << i;
    }
    // The waisted solid's points lie on its side; the first section is the end at V + H.
    VList vl;
    Hyp h = waisted();
    rt_hyp_plot(&vl.head, &h.ip, nullptr, nullptr, nullptr);
    const std::vector<Cmd> cmds = commands(&vl.head);
    for (const Cmd &c : cmds) {
        const point_t p = {c.x, c.y, c.z};
        EXPECT_NEAR(side_equation(h.rec(), p), 0.0, 1e-12);
    }
    EXPECT_NEAR(cmds[1].x, 1.0, 1e-15);
    EXPECT_NEAR(cmds[1].z, 2.0, 1e-15);
    EXPECT_NEAR(cmds[17 * 3 + 1].x, 0.5, 1e-15);  // the neck
}

TEST(HypTess, WithoutTolerancesThreeSectionsOfSixPoints) {
    Hyp h = waisted();
    const Tessellated t = tessellate(h, 0, 0, 0);
    ASSERT_EQ(t.ret, 0) << t.log;
    EXPECT_EQ(t.mesh.face_sizes.size(), 26u);
    EXPECT_EQ(t.mesh.face_sizes.count(6), 2u);
    EXPECT_EQ(t.mesh.face_sizes.count(3), 24u);
    EXPECT_EQ(t.mesh.vertices, 18u);
    EXPECT_EQ(t.heights, (std::set<long>{0, 1000000, 2000000}));
    EXPECT_EQ(t.mesh.real_edges, 12);
    // Only the side's uses carry normals.
    EXPECT_EQ(t.mesh.without_normals, 12);
    EXPECT_EQ(t.mesh.normals, 72);
}

TEST(HypTess, ClosedOutwardShellOnTheSurface) {
    struct Case {
        const char *name;
        Hyp h;
        double abs, rel, norm;
    };
    Case cases[] = {
        {"waisted, fine", waisted(), 0.001, 0, 0},
        {"waisted, normal angle", waisted(), 0, 0, 0.05},
        {"turned and moved, elliptical", Hyp({1, 2, 3}, {0, 4, 0}, {0, 0, 2}, 0.5, 0.3), 0, 0.01, 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Tessellated t = tessellate(c.h, c.abs, c.rel, c.norm);
        ASSERT_EQ(t.ret, 0) << t.log;
        EXPECT_EQ(t.mesh.odd_edges, 0);
        EXPECT_EQ(t.mesh.planes_against, 0);
        EXPECT_GT(t.heights.size(), 3u);
        fastf_t exact = 0;
        rt_hyp_volume(&exact, &c.h.ip);
        // Chords of the hyperbola lie outside the side, chords of the sections inside it.
        EXPECT_NEAR(t.mesh.volume, exact, 0.02 * exact);
        // The side's vertices lie on the hyperboloid; the caps' too (their rims are sections).
        EXPECT_LT(t.worst_side, 1e-9);
    }
}

TEST(HypTess, PointsPerSectionFollowTheTolerances) {
    // Neck radii 0.5: the relative tolerance is taken against twice the minor one (1).
    struct Case {
        const char *name;
        double abs, rel, norm;
        int points;
    };
    const Case cases[] = {
        {"relative wins over a larger absolute", 0.5, 0.01, 0, 16},
        {"absolute below the relative fraction", 0.005, 0.01, 0, 23},
        {"tolerance beyond the neck radius", 0.6, 0, 0, 6},
        {"normal angle", 0, 0, 0.1, 32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Hyp h = waisted();
        const Tessellated t = tessellate(h, c.abs, c.rel, c.norm);
        ASSERT_EQ(t.ret, 0) << t.log;
        EXPECT_EQ(t.mesh.face_sizes.count(c.points), 2u);
        EXPECT_EQ(t.mesh.face_sizes.size(), 2 + 2 * c.points * (t.heights.size() - 1));
    }
}

TEST(HypTess, RefusedRecordsBuildNothing) {
    struct Case {
        const char *name;
        Hyp h;
    };
    Case cases[] = {
        {"A not perpendicular to H", Hyp({0, 0, 0}, {0, 0, 2}, {1, 0, 0.1}, 1, 0.5)},
        {"no height", Hyp({0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 1, 0.5)},
        {"no A", Hyp({0, 0, 0}, {0, 0, 2}, {0, 0, 0}, 1, 0.5)},
        {"no minor axis", Hyp({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 0, 0.5)},
        {"neck as wide as the caps", Hyp({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 1, 1)},
        {"no neck", Hyp({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 1, 0)},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Tessellated t = tessellate(c.h, 0, 0, 0);
        EXPECT_EQ(t.ret, -2);
        EXPECT_EQ(t.log, "");
        EXPECT_FALSE(t.has_region);
    }
}

TEST(HypTess, NeckShrunkToAPointBuildsNothing) {
    // Records whose sections hold points the gluing would fuse into one vertex, leaving edges
    // whose two ends are the same vertex: a subnormal neck-to-base ratio (the neck radius's
    // square underflows, so the minor radii are infinite or no number), and a semi-major axis
    // so short that neighbouring points of every section lie within the distance tolerance.
    struct Case {
        const char *name;
        Hyp h;
    };
    Case cases[] = {
        {"subnormal neck ratio",
         Hyp({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 1.0000000000000002, 1.1636e-319)},
        {"semi-major axis far below the tolerance",
         Hyp({0, 0, 0}, {0, 0, 2}, {1e-10, 0, 0}, 1, 0.5)},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Tessellated t = tessellate(c.h, 0, 0.1, 0);
        EXPECT_EQ(t.ret, -2);
        EXPECT_FALSE(t.has_region);
    }
    // A narrow neck well above the tolerance still meshes.
    Hyp narrow({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, 1, 0.05);
    const Tessellated t = tessellate(narrow, 0, 0.1, 0);
    ASSERT_EQ(t.ret, 0) << t.log;
    EXPECT_EQ(t.mesh.odd_edges, 0);
}

}  // namespace

// A hyperboloid a hundred million times taller than its tolerances used to refine its profile
// until memory ran out; the profile now stops gaining points at the section bound, and the call
// returns (its far sections are too coarse to plane, so it builds nothing).
TEST(HypTess, VeryTallProfileIsBounded) {
    Hyp tall({0, 0, 0}, {0, 0, 1e8}, {1, 0, 0}, 0.5, 0.5);
    const Tessellated t = tessellate(tall, 0, 0.1, 0);
    EXPECT_EQ(t.ret, -1);
    // A tall one within reach still meshes closed.
    Hyp taller({0, 0, 0}, {0, 0, 1e4}, {1, 0, 0}, 0.5, 0.5);
    const Tessellated u = tessellate(taller, 0, 0.1, 0);
    ASSERT_EQ(u.ret, 0) << u.log;
    EXPECT_EQ(u.mesh.odd_edges, 0);
}
