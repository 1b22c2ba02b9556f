// Degree reduction of Bézier control polygons and the displacement map's B-rep: six faces, the
// side loops on the height profiles, outward normals and the reduced top.

#include <brepkit/brep.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/plane_surface.h>
#include <gtest/gtest.h>
#include <math.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/dsp_brep.h>

#include <memory>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

void expect_point(const ON_3dPoint &p, const ON_3dPoint &q, double tol = 1e-9) {
    EXPECT_NEAR(p.x, q.x, tol);
    EXPECT_NEAR(p.y, q.y, tol);
    EXPECT_NEAR(p.z, q.z, tol);
}

ON_3dPointArray points_of(std::initializer_list<ON_3dPoint> pts) {
    ON_3dPointArray a;
    for (const ON_3dPoint &p : pts) a.Append(p);
    return a;
}

// A displacement map held in memory: heights row after row, the solid-to-model matrix given.
struct MemoryMap {
    MemoryMap(uint32_t xcnt, uint32_t ycnt, std::vector<uint16_t> h,
              std::vector<double> stom = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})
        : heights(std::move(h)) {
        dsp.magic = RT_DSP_INTERNAL_MAGIC;
        zu_vls_init(&dsp.dsp_name);
        dsp.dsp_xcnt = xcnt;
        dsp.dsp_ycnt = ycnt;
        dsp.dsp_cuttype = DSP_CUT_DIR_llUR;
        dsp.dsp_datasrc = RT_DSP_SRC_FILE;
        for (int i = 0; i < 16; i++) dsp.dsp_stom[i] = stom[i];
        dsp.dsp_buf = heights.empty() ? nullptr : heights.data();
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_minor_type = ID_DSP;
        ip.idb_functab = &OBJ[ID_DSP];
        ip.idb_ptr = &dsp;
    }
    ~MemoryMap() { zu_vls_free(&dsp.dsp_name); }

    // The B-rep the row's slot makes, and what it logged.
    std::unique_ptr<ON_Brep> brep(std::string *log = nullptr) {
        ON_Brep *b = nullptr;
        LogCapture capture;
        ip.idb_functab->ft_brep(&b, &ip, nullptr);
        if (log) *log = capture.text();
        return std::unique_ptr<ON_Brep>(b);
    }

    std::vector<uint16_t> heights;
    rt_dsp_internal dsp{};
    rt_db_internal ip;
};

// The face's normal at the middle of its surface's domain, turned over for a reversed face.
ON_3dVector face_normal(const ON_Brep &b, int fi) {
    const ON_BrepFace &f = b.m_F[fi];
    const ON_Surface *s = f.SurfaceOf();
    ON_3dVector n = s->NormalAt(s->Domain(0).Mid(), s->Domain(1).Mid());
    return f.m_bRev ? -n : n;
}

const ON_NurbsSurface *top_of(const ON_Brep &b) {
    return ON_NurbsSurface::Cast(b.m_F[b.m_F.Count() - 1].SurfaceOf());
}

}  // namespace

TEST(DegreeReduction, OneStepOfTheTwoSidedReduction) {
    struct Case {
        const char *name;
        int n;
        ON_3dPointArray points;
        double error_before, tolerance;
        int result;
        std::vector<ON_3dPoint> after;  // empty: unchanged
        double error_after;
    };
    const ON_3dPoint a(0, 0, 0), b(2, 0, 0);
    // A quadratic through (0,0,0), (1,2,0), (2,0,0) raised to degree 3 and 4: the reduction
    // takes it back without error.
    const ON_3dPointArray cubic =
        points_of({{0, 0, 0}, {2.0 / 3, 4.0 / 3, 0}, {4.0 / 3, 4.0 / 3, 0}, {2, 0, 0}});
    const ON_3dPointArray quartic =
        points_of({{0, 0, 0}, {0.5, 1, 0}, {1, 4.0 / 3, 0}, {1.5, 1, 0}, {2, 0, 0}});
    const double inf = HUGE_VAL;
    const Case cases[] = {
        {"line to its midpoint", 1, points_of({a, b}), 0.0, 2.0, 0, {{1, 0, 0}}, 2.0},
        {"error accumulates past the budget", 1, points_of({a, b}), 0.5, 2.0, -1, {}, 2.5},
        {"negative budget", 1, points_of({a, b}), 0.25, -1.0, -1, {}, 0.25},
        {"three points for degree 1", 1, points_of({a, b, b}), 0.0, 2.0, -2, {}, 0.0},
        {"degree 0", 0, points_of({a}), 0.0, 2.0, -2, {}, 0.0},
        {"raised cubic, odd degree",
         3,
         cubic,
         0.0,
         1e-12,
         0,
         {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}},
         NAN},
        {"raised quartic, even degree",
         4,
         quartic,
         0.0,
         1e-12,
         0,
         {{0, 0, 0}, {2.0 / 3, 4.0 / 3, 0}, {4.0 / 3, 4.0 / 3, 0}, {2, 0, 0}},
         NAN},
        {"a point at infinity exceeds every budget",
         2,
         points_of({a, {1, inf, 0}, b}),
         0.0,
         1e300,
         -1,
         {},
         NAN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_3dPointArray pts = c.points;
        double error = c.error_before;
        EXPECT_EQ(DegreeReduction(c.n, pts, &error, c.tolerance), c.result);
        if (isnan(c.error_after)) {
            // Only its relation to the budget matters.
            EXPECT_EQ(error <= c.tolerance, c.result == 0);
        } else {
            EXPECT_NEAR(error, c.error_after, 1e-12);
        }
        if (c.after.empty()) {
            ASSERT_EQ(pts.Count(), c.points.Count());
            for (int i = 0; i < pts.Count(); i++) EXPECT_TRUE(pts[i] == c.points[i]) << i;
        } else {
            ASSERT_EQ(pts.Count(), (int)c.after.size());
            for (int i = 0; i < pts.Count(); i++) expect_point(pts[i], c.after[i], 1e-12);
        }
    }
}

TEST(DegreeReduction, WrongPointCountIsLogged) {
    ON_3dPointArray pts = points_of({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    double error = 0.0;
    LogCapture capture;
    EXPECT_EQ(DegreeReduction(1, pts, &error, 2.0), -2);
    EXPECT_EQ(capture.text(), "DegreeReduction(): The Bezier curve should has 2 control points!\n");
}

TEST(DegreeReduction, WeightsInLogSpaceMatchTheTable) {
    // Both ways agree wherever the table reaches.
    double worst = 0.0;
    for (int n = 1; n <= 256; n++)
        for (int i = 0; i < n; i++)
            worst = std::max(worst,
                             fabs(dsp::reduction_weight(n, i) - dsp::reduction_weight_log(n, i)));
    EXPECT_LE(worst, 1e-12);
    EXPECT_DOUBLE_EQ(dsp::reduction_weight(1, 0), 0.5);
    EXPECT_DOUBLE_EQ(dsp::reduction_weight(2, 1), 7.0 / 8);

    // Beyond the table: the weights rise from 0 to 1 and pair up, w(i) + w(n - 1 - i) = 1.
    for (int n : {257, 400, 1000, 4000}) {
        SCOPED_TRACE(n);
        double previous = -1.0;
        for (int i = 0; i < n; i += 1 + n / 200) {
            const double w = dsp::reduction_weight(n, i);
            ASSERT_TRUE(std::isfinite(w));
            EXPECT_GE(w, previous);
            EXPECT_NEAR(w + dsp::reduction_weight(n, n - 1 - i), 1.0, 1e-10);
            previous = w;
        }
        EXPECT_NEAR(dsp::reduction_weight(n, n - 1), 1.0, 1e-10);
    }
}

TEST(DspBrep, LevelMapMakesSixFacesWithOutwardNormals) {
    struct Case {
        const char *name;
        std::vector<double> stom;
        ON_3dVector out[6];  // outward normals: bottom, y = 0, x = 0, y = Y, x = X, top
    };
    const Case cases[] = {
        {"identity",
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}}},
        // A quarter turn about z, scaled by 2 and moved: x goes to +y, y to -x.
        {"turned and scaled",
         {0, -2, 0, 5, 2, 0, 0, -1, 0, 0, 2, 3, 0, 0, 0, 1},
         {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryMap map(3, 3, std::vector<uint16_t>(9, 7), c.stom);
        std::unique_ptr<ON_Brep> b = map.brep();
        ASSERT_TRUE(b);
        ASSERT_EQ(b->m_F.Count(), 6);
        const bool flipped[6] = {true, false, true, false, true, false};
        for (int fi = 0; fi < 6; fi++) {
            SCOPED_TRACE(fi);
            EXPECT_EQ(b->m_F[fi].m_bRev, flipped[fi]);
            const ON_3dVector n = face_normal(*b, fi);
            EXPECT_NEAR(n * c.out[fi], 1.0, 1e-9);
            const int loops = b->m_F[fi].LoopCount();
            EXPECT_EQ(loops, 1);
            if (fi >= 1 && fi <= 4 && loops == 1) {
                EXPECT_EQ(b->m_F[fi].OuterLoop()->TrimCount(), 4);
            }
        }
        // Level rows and columns reduce without error down to a bilinear patch.
        const ON_NurbsSurface *top = top_of(*b);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->Order(0), 2);
        EXPECT_EQ(top->Order(1), 2);
        ON_3dPoint corner;
        const double *m = c.stom.data();
        for (int i = 0; i < 2; i++) {
            for (int j = 0; j < 2; j++) {
                const double x = 2 * i, y = 2 * j, z = 7;
                top->GetCV(i, j, corner);
                expect_point(corner, ON_3dPoint(m[0] * x + m[1] * y + m[2] * z + m[3],
                                                m[4] * x + m[5] * y + m[6] * z + m[7],
                                                m[8] * x + m[9] * y + m[10] * z + m[11]));
            }
        }
    }
}

TEST(DspBrep, SidesFollowTheHeightProfiles) {
    // 4 x 3 heights; each side's surface spans exactly its loop, which runs through the profile.
    const std::vector<uint16_t> h = {3, 5, 8, 4, /**/ 6, 9, 2, 7, /**/ 1, 4, 6, 5};
    MemoryMap map(4, 3, h);
    std::unique_ptr<ON_Brep> b = map.brep();
    ASSERT_EQ(b->m_F.Count(), 6);
    struct Side {
        int face;
        std::vector<ON_3dPoint> profile;  // top points along the edge
        double width, height;             // of the side's rectangle hull
    };
    const Side sides[] = {
        {1, {{0, 0, 3}, {1, 0, 5}, {2, 0, 8}, {3, 0, 4}}, 3, 8},
        {2, {{0, 0, 3}, {0, 1, 6}, {0, 2, 1}}, 2, 6},
        {3, {{0, 2, 1}, {1, 2, 4}, {2, 2, 6}, {3, 2, 5}}, 3, 6},
        {4, {{3, 0, 4}, {3, 1, 7}, {3, 2, 5}}, 2, 7},
    };
    for (const Side &s : sides) {
        SCOPED_TRACE(s.face);
        const ON_BrepFace &f = b->m_F[s.face];
        const ON_PlaneSurface *ps = ON_PlaneSurface::Cast(f.SurfaceOf());
        ASSERT_NE(ps, nullptr);
        const ON_BrepLoop *loop = f.OuterLoop();
        ASSERT_NE(loop, nullptr);
        ASSERT_EQ(loop->TrimCount(), 4);
        for (int dir = 0; dir < 2; dir++) {
            EXPECT_NEAR(ps->Domain(dir)[0], loop->m_pbox.m_min[dir], 1e-12);
            EXPECT_NEAR(ps->Domain(dir)[1], loop->m_pbox.m_max[dir], 1e-12);
            EXPECT_NEAR(ps->Extents(dir)[0], ps->Domain(dir)[0], 1e-12);
            EXPECT_NEAR(ps->Extents(dir)[1], ps->Domain(dir)[1], 1e-12);
        }
        EXPECT_NEAR(ps->Domain(0).Length(), s.width, 1e-9);
        EXPECT_NEAR(ps->Domain(1).Length(), s.height, 1e-9);
        // The profile edge starts and ends at the profile's end points, and its control points
        // are the samples.
        bool found = false;
        for (int k = 0; k < loop->TrimCount(); k++) {
            const ON_BrepTrim &t = b->m_T[loop->m_ti[k]];
            const ON_NurbsCurve *c = ON_NurbsCurve::Cast(b->m_E[t.m_ei].EdgeCurveOf());
            if (!c) continue;
            found = true;
            ASSERT_EQ(c->CVCount(), (int)s.profile.size());
            ON_3dPoint first, last;
            c->GetCV(0, first);
            c->GetCV(c->CVCount() - 1, last);
            const bool forward = first.DistanceTo(s.profile.front()) < 1e-9;
            for (int i = 0; i < c->CVCount(); i++) {
                ON_3dPoint cv;
                c->GetCV(i, cv);
                expect_point(cv, s.profile[forward ? i : s.profile.size() - 1 - i]);
            }
        }
        EXPECT_TRUE(found);
    }
}

TEST(DspBrep, BudgetInSampleUnitsAgainstModelErrors) {
    // A 3 x 3 spike of 100 at the centre: unscaled, every step stays within 5 x range x lines and
    // the top falls to order 2 both ways (never below: order 1 would flatten it into a curve);
    // scaled by 100 the model-space errors outgrow the budget at once.
    struct Case {
        const char *name;
        double scale;
        int order;
        ON_3dPoint cv00, cv11;
    };
    const Case cases[] = {
        // Row 1 blends to (0, 1, 25), (2, 1, 25); each column then to z = 6.25 at both ends.
        {"unscaled", 1.0, 2, {0, 0, 6.25}, {2, 2, 6.25}},
        {"scaled by 100", 100.0, 3, {0, 0, 0}, {100, 100, 10000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const double s = c.scale;
        MemoryMap map(3, 3, {0, 0, 0, 0, 100, 0, 0, 0, 0},
                      {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1});
        std::unique_ptr<ON_Brep> b = map.brep();
        ASSERT_EQ(b->m_F.Count(), 6);
        const ON_NurbsSurface *top = top_of(*b);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->Order(0), c.order);
        EXPECT_EQ(top->Order(1), c.order);
        ON_3dPoint cv;
        top->GetCV(0, 0, cv);
        expect_point(cv, c.cv00);
        top->GetCV(1, 1, cv);
        expect_point(cv, c.cv11);
    }
}

TEST(DspBrep, RowsLongerThanTheBinomialTable) {
    // 300 samples a row: the weights come from log space; every control point stays finite and
    // the top still spans the map's corners.
    std::vector<uint16_t> h(600);
    for (size_t i = 0; i < h.size(); i++) h[i] = (uint16_t)(100 + (i % 300) / 3 + 40 * (i / 300));
    MemoryMap map(300, 2, h);
    std::unique_ptr<ON_Brep> b = map.brep();
    ASSERT_EQ(b->m_F.Count(), 6);
    const ON_NurbsSurface *top = top_of(*b);
    ASSERT_NE(top, nullptr);
    EXPECT_GE(top->Order(0), 2);
    for (int i = 0; i < top->CVCount(0); i++) {
        for (int j = 0; j < top->CVCount(1); j++) {
            ON_3dPoint cv;
            top->GetCV(i, j, cv);
            EXPECT_TRUE(std::isfinite(cv.x) && std::isfinite(cv.y) && std::isfinite(cv.z));
        }
    }
    ON_3dPoint first;
    top->GetCV(0, 0, first);
    expect_point(first, ON_3dPoint(0, 0, 100), 1e-6);
}

TEST(DspBrep, MapsWithoutUsableGridsAddNothing) {
    // No heights: converted as a level map at 0 (the sides collapse to their base lines).
    MemoryMap bare(3, 2, {});
    std::unique_ptr<ON_Brep> b = bare.brep();
    ASSERT_TRUE(b);
    EXPECT_GE(b->m_F.Count(), 2);

    // A single row of samples bounds no solid.
    MemoryMap row(4, 1, {1, 2, 3, 4});
    std::string log;
    b = row.brep(&log);
    EXPECT_FALSE(b);
    EXPECT_EQ(log, "rt_dsp_brep: 4 x 1 map without a usable height grid\n");

    // A null B-rep address is ignored.
    rt_dsp_brep(nullptr, &row.ip, nullptr);
}

TEST(DspBrepDeathTest, WrongMagicIsFatal) {
    MemoryMap map(2, 2, {1, 2, 3, 4});
    map.dsp.magic = 0x1234;
    ON_Brep *b = nullptr;
    EXPECT_EXIT(rt_dsp_brep(&b, &map.ip, nullptr), testing::ExitedWithCode(12), "rt_dsp_internal");
}
