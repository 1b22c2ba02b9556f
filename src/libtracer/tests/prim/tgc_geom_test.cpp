// Truncated general cone drawings, tessellations and measures, and the circle segmentation they
// share with other primitives.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/tgc.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "mesh_survey.h"
#include "geom_fixture.h"
#include "tgc_fixture.h"

using namespace geom_fixture;

namespace {

// Tessellates t with the tolerances given; the result and, on success, the survey.
Tessellated tessellate(const Tgc &t, double abs = 0, double rel = 0, double norm = 0) {
    return tessellate_ip(const_cast<rt_db_internal *>(&t.ip), abs, rel, norm);
}

}  // namespace

// Circle segmentation and view spacing ------------------------------------------------------

TEST(CircleSegments, CountsWithinTheirBounds) {
    struct Case {
        double maxerr, radius;
        int n;
    };
    const Case cases[] = {
        {0.1, 10, 23},      {0.01, 100, 223}, {0.001, 1, 71}, {0.5, 1, 6},
        {1e-9, 1, 3600},    {1e-6, 1000, 3600}, {0, 1, 6},    {1, 1, 6},
        {1e-300, 1, 6},     {2, 1, 6},        {-1, 1, 6},     {NAN, 1, 6},
        {0.1, NAN, 6},      {0.1, INFINITY, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxerr << ", " << c.radius);
        EXPECT_EQ(rt_num_circular_segments(c.maxerr, c.radius), c.n);
    }
}

TEST(CircleSegments, ViewPointSpacing) {
    // A square window: the mean extent is the view's size; a quarter of the object is the
    // radius, and the chord's sagitta is one pixel.
    zview v = make_view(100, 100, 100);
    const double rho = 10.0 / 4, p = 1.0, y = rho - p;
    EXPECT_DOUBLE_EQ(rt_view_point_spacing(&v, 10), sqrt((rho * rho - y * y) + p * p));
    // An object larger than the view is drawn as if it filled it.
    EXPECT_DOUBLE_EQ(rt_view_point_spacing(&v, 1e6), rt_view_point_spacing(&v, 100));
    // Spanning about a pixel or less: no spacing.
    EXPECT_EQ(rt_view_point_spacing(&v, 2), 0.0);
    EXPECT_EQ(rt_view_point_spacing(&v, 0), 0.0);
}

// Wireframes ---------------------------------------------------------------------------------

TEST(TgcPlot, SixteenPointEllipses) {
    fastf_t pts[16 * 3];
    const point_t v = {0, 0, 0};
    const vect_t a = {1, 0, 0}, b = {0, 1, 0};
    rt_ell_16pnts(pts, v, a, b);
    const double want[][3] = {{1, 0, 0},
                              {0.92388, 0.382683, 0},
                              {0.7071067811865476, 0.7071067811865476, 0},
                              {0, 1, 0},
                              {-1, 0, 0},
                              {0, -1, 0},
                              {0.92388, -0.382683, 0}};
    const int at[] = {0, 1, 2, 4, 8, 12, 15};
    for (int i = 0; i < 7; i++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(pts[3 * at[i] + k], want[i][k]) << at[i];
}

TEST(TgcPlot, FixedWireframeHasFortyTwoCommands) {
    Tgc t = frustum();
    VList vl;
    ASSERT_EQ(rt_tgc_plot(&vl.head, &t.ip, nullptr, nullptr, nullptr), 0);
    const std::vector<Cmd> cmds = commands(&vl.head);
    ASSERT_EQ(cmds.size(), 42u);
    // The top ellipse first, from a move to its point 15; then the base; then four lines.
    EXPECT_EQ(cmds[0].c, ZV_VLIST_LINE_MOVE);
    EXPECT_DOUBLE_EQ(cmds[0].x, 0.92388);
    EXPECT_DOUBLE_EQ(cmds[0].z, 4);
    EXPECT_EQ(cmds[17].c, ZV_VLIST_LINE_MOVE);
    EXPECT_DOUBLE_EQ(cmds[17].z, 0);
    EXPECT_DOUBLE_EQ(cmds[18].x, 2);
    for (int i = 34; i < 42; i += 2) {
        EXPECT_EQ(cmds[i].c, ZV_VLIST_LINE_MOVE);
        EXPECT_EQ(cmds[i + 1].c, ZV_VLIST_LINE_DRAW);
        EXPECT_DOUBLE_EQ(cmds[i].z, 4);
        EXPECT_DOUBLE_EQ(cmds[i + 1].z, 0);
        EXPECT_NEAR(cmds[i + 1].x, 2 * cmds[i].x, 1e-15);
    }
}

TEST(TgcPlot, AdaptiveWireframeFollowsTheViewAndTheCurveScale) {
    Tgc cyl = cylinder();
    Tgc cone = frustum();
    const zn_tol tol = ZN_TOL_INIT_STD;
    struct Case {
        const char *name;
        const Tgc *t;
        double view_size;
        double s;
        bool axis_only;
    };
    const Case cases[] = {
        {"cylinder filling the view", &cyl, 10, 1.0, false},
        {"cone filling the view", &cone, 10, 1.0, false},
        {"a few pixels across", &cone, 1e5, 1.0, true},
        {"a window of no pixels", &cone, 10, 1.0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zview v = make_view(c.view_size, 500, 500);
        if (strcmp(c.name, "a window of no pixels") == 0) v.gv_width = v.gv_height = 0;
        VList vl;
        ASSERT_EQ(rt_tgc_adaptive_plot(&vl.head, const_cast<rt_db_internal *>(&c.t->ip), &tol, &v,
                                       c.s),
                  0);
        const std::vector<Cmd> cmds = commands(&vl.head);
        if (c.axis_only) {
            ASSERT_EQ(cmds.size(), 2u);
            EXPECT_EQ(cmds[0].z, 0);
            EXPECT_EQ(cmds[1].z, c.t->rec()->H[2]);
            continue;
        }
        // Two closed ellipses of n_e points and n_l rulings.
        int moves = 0;
        for (const Cmd &k : cmds) moves += k.c == ZV_VLIST_LINE_MOVE;
        const int n_l = moves - 2;
        const int n_e = ((int)cmds.size() - 2 * n_l) / 2 - 1;
        EXPECT_GT(n_e, 5);
        EXPECT_EQ(cmds.size(), 2u * (n_e + 1) + 2u * n_l);
        EXPECT_GE(n_l, 4);
    }

    // The line count never drops below four, and a spacing of 0 is clamped, not overflowed.
    zview v = make_view(10, 500, 500);
    for (double s : {1e9, 0.0}) {
        SCOPED_TRACE(s);
        VList vl;
        ASSERT_EQ(rt_tgc_adaptive_plot(&vl.head, &cone.ip, &tol, &v, s), 0);
        int moves = 0;
        for (const Cmd &k : commands(&vl.head)) moves += k.c == ZV_VLIST_LINE_MOVE;
        EXPECT_EQ(moves - 2, s > 0 ? 4 : 3600);
    }
}

// Tessellation -------------------------------------------------------------------------------

TEST(TgcTess, CylinderWithoutTolerances) {
    // Two octagons and sixteen triangles on sixteen vertices; the caps' rims are real edges.
    Tessellated t = tessellate(cylinder());
    ASSERT_EQ(t.ret, 0) << t.log;
    EXPECT_EQ(t.log, "");
    EXPECT_EQ(t.mesh.vertices, 16u);
    EXPECT_EQ(t.mesh.face_sizes, faces({{8, 2}, {3, 16}}));
    EXPECT_EQ(t.mesh.real_edges, 16);
    // Lateral vertexuses carry normals; cap vertexuses do not.
    EXPECT_EQ(t.mesh.normals, 48);
    EXPECT_EQ(t.mesh.without_normals, 16);
}

TEST(TgcTess, TallCylinderGetsIntermediateRings) {
    // Height 30: the bands are cut into three at once (rings at 1/3 and 2/3).
    Tessellated t = tessellate(cylinder(30));
    ASSERT_EQ(t.ret, 0) << t.log;
    EXPECT_EQ(t.mesh.vertices, 32u);
    EXPECT_EQ(t.mesh.face_sizes, faces({{8, 2}, {3, 48}}));
}

TEST(TgcTess, ApexConeHasNoTopCapAndNoApexNormals) {
    Tgc cone({0, 0, 0}, {0, 0, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0});
    Tessellated t = tessellate(cone);
    ASSERT_EQ(t.ret, 0) << t.log;
    EXPECT_EQ(t.mesh.vertices, 9u);
    EXPECT_EQ(t.mesh.face_sizes, faces({{8, 1}, {3, 8}}));
    // Each triangle has one apex corner without a normal; the base octagon has none at all.
    EXPECT_EQ(t.mesh.normals, 16);
    EXPECT_EQ(t.mesh.without_normals, 8 + 8);
}

TEST(TgcTess, IllegalConesAreRefused) {
    struct Case {
        const char *name;
        Tgc::V a, b, c, d;
        const char *message;
    };
    const Case cases[] = {
        {"point base, flat top", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0},
         "Illegal TGC a, b, and c or d less than tolerance\n"},
        {"flat base, point top", {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0},
         "Illegal TGC c, d, and a or b less than tolerance\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tessellated t = tessellate(Tgc({0, 0, 0}, {0, 0, 1}, c.a, c.b, c.c, c.d));
        EXPECT_EQ(t.ret, -1);
        EXPECT_EQ(t.log, c.message);
    }
}

// Found by fuzzing the database reader: a v4 cone record of NaNs made triangles of one vertex
// taken twice, and gluing them stopped the process.
TEST(TgcTess, CrashNotANumberRecordIsRefused) {
    for (double bad : {NAN, INFINITY}) {
        SCOPED_TRACE(bad);
        Tgc t = cylinder();
        t.rec()->A[1] = bad;
        Tessellated out = tessellate(t, 0, 0.1);
        EXPECT_EQ(out.ret, -1);
        EXPECT_EQ(out.log, "rt_tgc_tess: cone values are not all finite numbers\n");
    }
    Tgc all_nan({NAN, NAN, NAN}, {NAN, NAN, NAN}, {NAN, NAN, NAN}, {NAN, NAN, NAN},
                {NAN, NAN, NAN}, {NAN, NAN, NAN});
    EXPECT_EQ(tessellate(all_nan, 0, 0.1).ret, -1);
}

// Found by fuzzing the database reader: a v4 cone whose H ran along A, with B all but
// parallel to A, made lateral faces with no edge across their normals, and gluing them ended
// the process. A height in the ends' plane is refused, as the ray tracer refuses it.
TEST(TgcTess, CrashHeightInTheEndsPlaneIsRefused) {
    const double k = 3156.329345703125;
    struct Case {
        const char *name;
        Tgc::V h, a, b, c, d;
    };
    const Case cases[] = {
        {"fuzzed record", {k, k, k}, {k, k, k}, {k, k, 3156.266845703125}, {k, k, k}, {k, k, k}},
        {"H along A", {2, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
        {"apex cone lying flat", {0, 3, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tessellated t = tessellate(Tgc({k, k, k}, c.h, c.a, c.b, c.c, c.d), 0, 0.1);
        EXPECT_EQ(t.ret, -1);
        EXPECT_EQ(t.log, "rt_tgc_tess: H lies in the plane of the end ellipses\n");
    }
    // A slanted cylinder still meshes.
    Tessellated ok =
        tessellate(Tgc({0, 0, 0}, {1, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}));
    EXPECT_EQ(ok.ret, 0) << ok.log;
}

TEST(TgcTess, TolerancesFinerThanTheirFloorsAreRaised) {
    Tessellated fine = tessellate(cylinder(), 1e-6);
    ASSERT_EQ(fine.ret, 0);
    EXPECT_EQ(fine.log,
              "WARNING: tessellation tolerance is 0.000001mm while calculational tolerance is "
              "0.000500mm\n"
              "Cannot tessellate a TGC to finer tolerance than the calculational tolerance\n");

    // A flat base has no width: its normal angle is 0 and is raised to the floor.
    Tgc flat({0, 0, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0.01, 0}, {1, 0, 0}, {0, 1, 0});
    setenv("RT_PRIM_MIN_NORM_TOL", "0.5", 1);
    Tessellated clamped = tessellate(flat, 0, 0, 0.1);
    unsetenv("RT_PRIM_MIN_NORM_TOL");
    ASSERT_EQ(clamped.ret, 0) << clamped.log;
    EXPECT_EQ(clamped.log,
              "Warning: TGC tessellation alpha_tol clamped from 0 rad to 0.5 rad to prevent "
              "excessively dense mesh\n");
}

TEST(TgcTess, VerticesAreSharedAndTheSurfaceIsClosed) {
    // A general cone, tessellated finely: every edge of the lateral band and the caps is used
    // by exactly two faces.
    Tgc t({1, 2, 3}, {0.5, 0.2, 6}, {3, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1.5, 0});
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.abs = 0.05;
    const zn_tol tol = ZN_TOL_INIT_STD;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    ASSERT_EQ(rt_tgc_tess(&r, m, &t.ip, &ttol, &tol), 0);
    const auto *s = reinterpret_cast<const shell *>(r->s_hd.forw);
    std::map<std::pair<const vertex *, const vertex *>, int> uses;
    for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
        const auto *fu = reinterpret_cast<const faceuse *>(fp);
        if (fu->orientation != OT_SAME) continue;
        const auto *lu = reinterpret_cast<const loopuse *>(fu->lu_hd.forw);
        for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
            const auto *eu = reinterpret_cast<const edgeuse *>(ep);
            const vertex *a = eu->vu_p->v_p, *b = eu->eumate_p->vu_p->v_p;
            uses[{std::min(a, b), std::max(a, b)}]++;
        }
    }
    ASSERT_GT(uses.size(), 50u);
    for (const auto &[edge, n] : uses) EXPECT_EQ(n, 2);
    nmg_km(m);
}

// Slow (some 60000 triangles are glued): run with --gtest_also_run_disabled_tests.
TEST(TgcTess, DISABLED_NeedleConeStopsGainingRings) {
    // Far longer than it is wide: the rings stop at their bound instead of growing for ever.
    Tgc needle({0, 0, 0}, {0, 0, 1e9}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0});
    Tessellated t = tessellate(needle, 0, 0.1);
    ASSERT_EQ(t.ret, 0) << t.log;
    EXPECT_LE(t.mesh.vertices, 7200u * 8u + 1u);
    EXPECT_GT(t.mesh.vertices, 1000u);
}

TEST(TgcTnurb, TwoVerticesThreeFaces) {
    Tgc t = frustum();
    const zn_tol tol = ZN_TOL_INIT_STD;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    ASSERT_EQ(rt_tgc_tnurb(&r, m, &t.ip, &tol), 0);
    const auto *s = reinterpret_cast<const shell *>(r->s_hd.forw);
    std::set<const vertex *> verts;
    int faces_same = 0;
    for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
        const auto *fu = reinterpret_cast<const faceuse *>(fp);
        if (fu->orientation != OT_SAME) continue;
        faces_same++;
        EXPECT_EQ(*fu->f_p->g.magic_p, NMG_FACE_G_SNURB_MAGIC);
        const auto *lu = reinterpret_cast<const loopuse *>(fu->lu_hd.forw);
        for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw)
            verts.insert(reinterpret_cast<const edgeuse *>(ep)->vu_p->v_p);
    }
    EXPECT_EQ(faces_same, 3);
    ASSERT_EQ(verts.size(), 2u);
    // The vertices sit at the tips of C on the top and A on the base.
    std::set<std::vector<double>> at;
    for (const vertex *v : verts) {
        ASSERT_NE(v->vg_p, nullptr);
        at.insert({round(v->vg_p->coord[0] * 1e9) / 1e9, round(v->vg_p->coord[1] * 1e9) / 1e9,
                   round(v->vg_p->coord[2] * 1e9) / 1e9});
    }
    const std::set<std::vector<double>> want = {{1, 0, 4}, {2, 0, 0}};
    EXPECT_EQ(at, want);
    nmg_km(m);
    EXPECT_EQ(OBJ[ID_REC].ft_tnurb, nullptr);
}

// Measures and editing aids ------------------------------------------------------------------

TEST(TgcMeasure, ClosedFormsOfTheSpecialShapes) {
    struct Case {
        const char *name;
        Tgc t;
        double volume, area;
        std::vector<double> centroid;
    };
    std::vector<Case> cases;
    cases.push_back({"cylinder", cylinder(), 2 * M_PI, 6 * M_PI, {0, 0, 1}});
    cases.push_back({"frustum of height 3",
                     Tgc({0, 0, 0}, {0, 0, 3}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0}),
                     7 * M_PI, M_PI * (4 + 1 + 3 * sqrt(1 + 9)), {0, 0, 3 * 11.0 / 28.0}});
    // Leaning by 1 in x: the volume takes the perpendicular height, the area the length of H.
    cases.push_back({"oblique cylinder",
                     Tgc({0, 0, 0}, {1, 0, 2}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}),
                     2 * M_PI, 2 * M_PI * (1 + sqrt(5.0)), {0.5, 0, 1}});
    const double lambda = 1.0 / 3.0;
    cases.push_back({"elliptical cylinder",
                     Tgc({0, 0, 0}, {0, 0, 2}, {2, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 1, 0}),
                     4 * M_PI,
                     4 * M_PI + 3 * M_PI * (1 + 3 * lambda * lambda /
                                                    (10 + sqrt(4 - 3 * lambda * lambda))) * 2,
                     {0, 0, 1}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fastf_t vol = 0, area = 0;
        rt_tgc_volume(&vol, &c.t.ip);
        rt_tgc_surf_area(&area, &c.t.ip);
        EXPECT_NEAR(vol, c.volume, 1e-12);
        EXPECT_NEAR(area, c.area, 1e-12);
        point_t cent;
        rt_tgc_centroid(&cent, &c.t.ip);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(cent[i], c.centroid[i], 1e-12);
    }
}

TEST(TgcMeasure, GeneralConeVolumeAndRefusedCentroid) {
    Tgc t({0, 0, 0}, {0, 0, 3}, {2, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 2, 0});
    fastf_t vol = 0;
    rt_tgc_volume(&vol, &t.ip);
    EXPECT_NEAR(vol, M_PI * 3 * (2 * 2 + 2 * 2 + 2 * 2 + 1 * 1) / 6, 1e-12);
    point_t cent = {7, 7, 7};
    LogCapture log;
    rt_tgc_centroid(&cent, &t.ip);
    EXPECT_EQ(log.text(), "rt_tgc_centroid(): cannot find centroid\n");
    EXPECT_EQ(cent[0], 7);
}

TEST(TgcEdit, LabelsKeyPointsAndPerturbation) {
    Tgc t({10, 0, 0}, {0, 0, 5}, {2, 0, 0}, {0, 2, 0}, {1, 0, 0}, {0, 1, 0});
    rt_point_labels labels[5];
    EXPECT_EQ(rt_tgc_labels(labels, 4, nullptr, &t.ip, nullptr), 0);
    ASSERT_EQ(rt_tgc_labels(labels, 5, nullptr, &t.ip, nullptr), 5);
    EXPECT_STREQ(labels[3].str, "C");
    EXPECT_DOUBLE_EQ(labels[3].pt[0], 11);
    EXPECT_DOUBLE_EQ(labels[3].pt[2], 5);

    point_t pt;
    const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_STREQ(rt_tgc_keypoint(&pt, "H", idn, &t.ip, nullptr), "H");
    EXPECT_EQ(pt[0], 0);
    EXPECT_EQ(pt[2], 5);
    EXPECT_STREQ(rt_tgc_keypoint(&pt, nullptr, idn, &t.ip, nullptr), "V");
    EXPECT_EQ(pt[0], 10);
    EXPECT_EQ(rt_tgc_keypoint(&pt, "E", idn, &t.ip, nullptr), nullptr);

    rt_db_internal *out = nullptr;
    EXPECT_EQ(rt_tgc_perturb(&out, &t.ip, 0, 0.0), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rt_tgc_perturb(nullptr, &t.ip, 0, 0.5), 1);
    Tgc rec = cylinder();
    rec.ip.idb_type = ID_REC;
    ASSERT_EQ(rt_tgc_perturb(&out, &rec.ip, 0, 0.5), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->idb_type, ID_TGC);
    EXPECT_EQ(out->idb_functab, &OBJ[ID_TGC]);
    const auto *p = static_cast<const rt_tgc_internal *>(out->idb_ptr);
    EXPECT_DOUBLE_EQ(p->V[2], -0.5);
    EXPECT_DOUBLE_EQ(p->H[2], 3);
    EXPECT_DOUBLE_EQ(p->A[0], 1.5);
    EXPECT_DOUBLE_EQ(p->D[1], 1.5);
    rt_db_free_internal(out);
    zu_free(out, "perturbed");
}
