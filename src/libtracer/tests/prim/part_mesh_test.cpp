// Particle wireframe and tessellation.

#include <gtest/gtest.h>
#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/part.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zv/vlist.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "mesh_survey.h"
#include "part_fixture.h"

namespace {

// The distance of p from the particle's surface (the hull of its two spheres and the body), or
// rather from the surfaces the tessellation samples: the end spheres.
double off_end_spheres(const rt_part_internal *pip, const fastf_t *p) {
    point_t top;
    VADD2(top, pip->part_V, pip->part_H);
    const double dv = fabs(DIST_PNT_PNT(p, pip->part_V) - pip->part_vrad);
    const double dh = fabs(DIST_PNT_PNT(p, top) - pip->part_hrad);
    return fmin(dv, dh);
}

// The tessellation of a particle through its row, and how far its vertices stray from the ends.
struct Tessellated : TessRun {
    double worst_off = 0.0;
};

Tessellated tessellate(Part &p, double abs, double rel, double norm) {
    Tessellated out;
    static_cast<TessRun &>(out) =
        tessellate_row(&p.ip, abs, rel, norm, [&](const faceuse *, const vertexuse *vu) {
            out.worst_off = fmax(out.worst_off, off_end_spheres(p.rec(), vu->v_p->vg_p->coord));
        });
    return out;
}

TEST(PartPlot, CommandCountsByType) {
    struct Case {
        const char *name;
        Vec h;
        double rv, rh;
        size_t commands;
    };
    const Case cases[] = {
        {"sphere: three circles", {0, 0, 1e-5}, 2, 2, 51},
        {"lozenge", {0, 0, 10}, 1, 1, 44},
        {"cone", {3, 4, 0}, 2, 0.5, 44},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Part p({1, 2, 3}, c.h, c.rv, c.rh);
        ASSERT_EQ(p.result, 0);
        VList vl;
        ASSERT_EQ(OBJ[ID_PARTICLE].ft_plot(&vl.head, &p.ip, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(commands(&vl.head).size(), c.commands);
    }
}

TEST(PartPlot, LozengeOutlineRunsOverBothPoles) {
    Part p({0, 0, 0}, {0, 0, 10}, 1, 1);
    VList vl;
    ASSERT_EQ(rt_part_plot(&vl.head, &p.ip, nullptr, nullptr, nullptr), 0);
    const std::vector<Cmd> cmds = commands(&vl.head);
    ASSERT_EQ(cmds.size(), 44u);
    // Every point lies on one of the end spheres; the poles are reached.
    bool v_pole = false, h_pole = false;
    for (const Cmd &c : cmds) {
        const point_t q = {c.x, c.y, c.z};
        EXPECT_LT(off_end_spheres(p.rec(), q), 1e-12);
        v_pole |= fabs(c.z + 1) < 1e-12;
        h_pole |= fabs(c.z - 11) < 1e-12;
    }
    EXPECT_TRUE(v_pole);
    EXPECT_TRUE(h_pole);
    // The V circle: a move and eight draws back to its start, all at z = 0.
    EXPECT_EQ(cmds[0].c, ZV_VLIST_LINE_MOVE);
    for (int i = 1; i <= 8; i++) {
        EXPECT_EQ(cmds[i].c, ZV_VLIST_LINE_DRAW);
        EXPECT_NEAR(cmds[i].z, 0.0, 1e-12);
    }
    EXPECT_NEAR(cmds[8].x, cmds[0].x, 1e-12);
    EXPECT_NEAR(cmds[8].y, cmds[0].y, 1e-12);
    // The last four pairs join the end circles straight up the side.
    for (int k = 0; k < 4; k++) {
        const Cmd &a = cmds[36 + 2 * k], &b = cmds[37 + 2 * k];
        EXPECT_EQ(a.c, ZV_VLIST_LINE_MOVE);
        EXPECT_EQ(b.c, ZV_VLIST_LINE_DRAW);
        EXPECT_NEAR(a.z, 0.0, 1e-12);
        EXPECT_NEAR(b.z, 10.0, 1e-12);
        EXPECT_NEAR(a.x, b.x, 1e-12);
        EXPECT_NEAR(a.y, b.y, 1e-12);
    }
}

TEST(PartTess, CountsFollowTheTolerances) {
    struct Case {
        const char *name;
        double abs, rel, norm;
        int n;
    };
    const Case cases[] = {
        {"no tolerances", 0, 0, 0, 2},
        {"absolute tolerance of the whole radius", 5, 0, 0, 2},
        {"absolute", 0.02, 0, 0, 6},
        {"relative smaller than absolute wins", 0.5, 0.01, 0, 6},
        {"normal angle", 0, 0, 0.1, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Part p({1, 2, 3}, {0, 0, 10}, 2, 1);
        const Tessellated t = tessellate(p, c.abs, c.rel, c.norm);
        ASSERT_EQ(t.ret, 0) << t.log;
        EXPECT_EQ(t.mesh.vertices, (size_t)(4 * c.n * (c.n + 1) + 2));
        EXPECT_EQ(t.mesh.face_sizes.count(3), (size_t)(8 * c.n * c.n));
        EXPECT_EQ(t.mesh.face_sizes.count(4), (size_t)(4 * c.n));
        EXPECT_EQ(t.mesh.face_sizes.size(), (size_t)(8 * c.n * c.n + 4 * c.n));
    }
}

TEST(PartTess, ClosedOutwardShellOnTheEndSpheres) {
    struct Case {
        const char *name;
        Vec v, h;
        double rv, rh;
    };
    const Case cases[] = {
        {"lozenge along z", {0, 0, 0}, {0, 0, 10}, 1, 1},
        {"cone along a slant", {1, -2, 3}, {3, 4, 12}, 2, 0.5},
        {"cone pointing down", {0, 0, 0}, {0, 0, -5}, 0.5, 1.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Part p(c.v, c.h, c.rv, c.rh);
        const Tessellated t = tessellate(p, 0, 0.02, 0);
        ASSERT_EQ(t.ret, 0) << t.log;
        EXPECT_EQ(t.mesh.odd_edges, 0);
        EXPECT_EQ(t.mesh.planes_against, 0);
        EXPECT_EQ(t.mesh.without_normals, 0);
        EXPECT_LT(t.worst_off, 1e-12);
        fastf_t exact = 0;
        rt_part_volume(&exact, &p.ip);
        EXPECT_GT(t.mesh.volume, 0.8 * exact);
        EXPECT_LT(t.mesh.volume, 1.2 * exact);
    }
}

TEST(PartTess, SpheresAndShortAxesAreNotTessellated) {
    struct Case {
        const char *name;
        Vec h;
    };
    const Case cases[] = {
        {"sphere", {0, 0, 1e-4}},
        {"axis within the distance tolerance", {0, 0, 4e-4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Part p({0, 0, 0}, c.h, 0.3, 0.2);
        ASSERT_EQ(p.result, 0);
        const Tessellated t = tessellate(p, 0, 0, 0);
        EXPECT_EQ(t.ret, -1);
        EXPECT_EQ(t.log, "");
        EXPECT_FALSE(t.has_region);
    }
}

// Radii that are no numbers or infinite (as a damaged file can hold) are not tessellated, and
// draw with the fewest rings rather than a ring count converted from NaN or beyond an int; a
// record of NaNs throughout (found by fuzzing) builds nothing.
TEST(PartTess, NonFiniteValuesBuildNothingAndDrawBounded) {
    const double bad[] = {NAN, INFINITY, 1e308};
    for (double r : bad) {
        SCOPED_TRACE(r);
        Part p({0, 0, 0}, {0, 0, 2}, 0.3, 0.2);
        ASSERT_EQ(p.result, 0);
        p.rec()->part_vrad = r;
        if (!std::isfinite(r)) {
            const Tessellated t = tessellate(p, 0, 0, 0);
            EXPECT_EQ(t.ret, -1);
            EXPECT_FALSE(t.has_region);
        } else {
            EXPECT_LE(tessellate(p, 0, 0, 0).ret, 0);
        }
        if (std::isnan(r)) {
            for (int i = 0; i < 3; i++) p.rec()->part_V[i] = p.rec()->part_H[i] = NAN;
            p.rec()->part_hrad = NAN;
            const Tessellated t = tessellate(p, 0, 0, 0);
            EXPECT_EQ(t.ret, -1);
            EXPECT_FALSE(t.has_region);
        }
        zu_list vhead;
        ZU_LIST_INIT(&vhead);
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        const zn_tol tol = ZN_TOL_INIT_STD;
        p.ip.idb_functab->ft_plot(&vhead, &p.ip, &ttol, &tol, nullptr);
        zv_vlist_cleanup(&vhead);
    }
}

}  // namespace
