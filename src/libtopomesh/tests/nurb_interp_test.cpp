// NURBS interpolation, the dense linear solver, triangles of flat surfaces, control-net plotting
// and the raw value printers.
#include <gtest/gtest.h>
#include <topomesh/nurb_eval.h>
#include <topomesh/nurb_interp.h>
#include <zu/malloc.h>
#include <zv/plot3.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "nmg_fixture.h"

namespace {

using nmgtest::LogCapture;
using Vec = std::vector<double>;

// Tests the interpolation code from the linear algebra up: the solver and its two stages, then
// curves and surfaces fitted through points, then triangles, plots and printed values made from
// control nets. expect_near compares as many values as the expected vector holds, so a test can
// pass a pointer into a longer array and check one point of it. Each fixture holds a zeroed record
// and releases its arrays after the test. Plot tests send the plotter and a direct list of moves
// and draws through plot_text, so both sides use the same output mode.
void expect_near(const double *got, const Vec &want, double tol) {
    for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(got[i], want[i], tol) << "value " << i;
}

// Matrices are row-major, and a right-hand side keeps its columns side by side: {7, 0, -8, -4, 18,
// 6} holds (7, -8, 18) for x and (0, -4, 6) for y. Solutions use the same layout. In the swapped
// rows case the first pivot is zero, so elimination cannot start without a row exchange.
TEST(NurbSolve, SolvesSystems) {
    struct Case {
        const char *name;
        int n, coords;
        Vec mat, rhs, want;
    };
    const Case cases[] = {
        {"identity", 3, 1, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {4, 5, 6}, {4, 5, 6}},
        {"swapped rows", 2, 1, {0, 1, 1, 0}, {2, 3}, {3, 2}},
        {"negative pivot", 2, 1, {-1, 0, 0, 1}, {1, 1}, {-1, 1}},
        // x = (1, 2, 3), y = (-1, 0, 2) as the two columns
        {"dense, two columns",
         3,
         2,
         {2, 1, 1, 4, -6, 0, -2, 7, 2},
         {7, 0, -8, -4, 18, 6},
         {1, -1, 2, 0, 3, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vec mat = c.mat, rhs = c.rhs, sol(c.want.size(), -99);
        ASSERT_EQ(nmg_nurb_solve(mat.data(), rhs.data(), sol.data(), c.n, c.coords), 0);
        expect_near(sol.data(), c.want, 1e-6);
    }
}

// For {1, 2, 2, 4} the second row is twice the first, so elimination leaves an exact zero as the
// second pivot. Failure means three things: a return of -1, exactly one log line, and a solution
// buffer that keeps its -7 values.
TEST(NurbSolve, SingularMatrixIsReported) {
    struct Case {
        const char *name;
        Vec mat;
    };
    const Case cases[] = {
        {"dependent rows", {1, 2, 2, 4}},
        {"zero row", {1, 2, 0, 0}},
        {"zero matrix", {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Vec mat = c.mat, rhs = {1, 2}, sol = {-7, -7};
        EXPECT_EQ(nmg_nurb_solve(mat.data(), rhs.data(), sol.data(), 2, 1), -1);
        EXPECT_EQ(log.text(), "nmg_nurb_solve: singular matrix\n");
        EXPECT_EQ(sol, (Vec{-7, -7}));
    }
}

TEST(NurbSolve, DecompositionReproducesPivotedMatrix) {
    // Rows are swapped onto the largest scaled pivot; L (unit) times U gives the permuted matrix
    // and the right-hand sides follow the same swaps.
    Vec a = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    // The right-hand side starts as the row numbers 1, 2, 3. It is swapped along with the matrix
    // and otherwise left alone, so it ends as a record of the permutation: rhs[0] = 3 means that
    // row 2, counted from zero, is now on top.
    Vec lu = a, rhs = {1, 2, 3};
    ASSERT_EQ(nmg_nurb_doolittle(lu.data(), rhs.data(), 3, 1), 0);
    for (int i = 0; i < 3; i++) {
        int row = (int)rhs[i] - 1;  // original row now at i
        for (int j = 0; j < 3; j++) {
            double sum = 0;
            for (int k = 0; k < 3; k++) {
                // Both factors share one square, and the unit diagonal of L is not stored. It is
                // supplied here, and the entries that are zero in each factor are masked out.
                double l = k < i ? lu[i * 3 + k] : (k == i ? 1.0 : 0.0);
                double u = k <= j ? lu[k * 3 + j] : 0.0;
                sum += l * u;
            }
            EXPECT_NEAR(sum, a[row * 3 + j], 1e-5) << i << "," << j;
        }
    }
}

// Forward: y0 = 3, then y1 = 10 - 2 * 3 = 4, with no division because the diagonal of L is one.
// Backward, from the last row: x1 = 4 / 4 = 1, then x0 = (3 - 1 * 1) / 2 = 1.
TEST(NurbSolve, TriangularSolves) {
    // L = [[1,0],[2,1]], U = [[2,1],[0,4]] packed together.
    Vec lu = {2, 1, 2, 4};
    Vec y(2), x(2);
    nmg_nurb_forw_solve(lu.data(), Vec{3, 10}.data(), y.data(), 2);
    EXPECT_EQ(y, (Vec{3, 4}));
    nmg_nurb_back_solve(lu.data(), y.data(), x.data(), 2);
    EXPECT_EQ(x, (Vec{1, 1}));
}

// The curve is a member, so it is cleaned and not freed. The destructor writes the magic number
// again first, so that the record counts as a curve whatever a test did to it.
class NurbCurveInterp : public ::testing::Test {
  protected:
    NurbCurveInterp() { crv_.l.magic = NMG_EDGE_G_CNURB_MAGIC; }
    ~NurbCurveInterp() override {
        crv_.l.magic = NMG_EDGE_G_CNURB_MAGIC;
        nmg_nurb_clean_cnurb(&crv_);
    }
    struct edge_g_cnurb crv_ {};
};

// Three points of order two need 3 + 2 = 5 knots. Such a curve is the polyline through its control
// points, so the fit has to return the data unchanged.
TEST_F(NurbCurveInterp, OrderTwoKeepsPointsAsControlPoints) {
    Vec data = {0, 0, 0, 1, 2, 0, 3, 1, 5};
    ASSERT_EQ(nmg_nurb_cinterp(&crv_, 2, data.data(), 3), 0);
    EXPECT_EQ(crv_.order, 2);
    EXPECT_EQ(crv_.c_size, 3);
    EXPECT_EQ(crv_.pt_type, 100);
    ASSERT_EQ(crv_.k.k_size, 5);
    expect_near(crv_.k.knots, {0, 0, 0.5, 1, 1}, 1e-12);
    expect_near(crv_.ctl_points, data, 1e-9);
}

// Four points of order four leave no interior knots. Point i belongs to the mean of the three
// knots after knot i: (0 + 0 + 1) / 3 = 1/3 for point 1 and (0 + 1 + 1) / 3 = 2/3 for point 2. The
// last point, at 1, is checked through the last control point instead.
TEST_F(NurbCurveInterp, BezierThroughEveryPointAtItsNode) {
    Vec data = {0, 0, 0, 1, 3, 0, 2, -1, 1, 4, 0, 2};
    ASSERT_EQ(nmg_nurb_cinterp(&crv_, 4, data.data(), 4), 0);
    expect_near(crv_.k.knots, {0, 0, 0, 0, 1, 1, 1, 1}, 1e-12);
    expect_near(crv_.ctl_points, {0, 0, 0}, 1e-9);
    expect_near(crv_.ctl_points + 9, {4, 0, 2}, 1e-9);
    const double nodes[] = {0, 1.0 / 3, 2.0 / 3};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        double pt[3];
        nmg_nurb_c_eval(&crv_, nodes[i], pt);
        expect_near(pt, Vec(data.begin() + 3 * i, data.begin() + 3 * i + 3), 1e-6);
    }
}

TEST_F(NurbCurveInterp, RejectsImpossibleOrders) {
    Vec data = {0, 0, 0, 1, 1, 1};
    LogCapture log;
    EXPECT_EQ(nmg_nurb_cinterp(&crv_, 3, data.data(), 2), -1);
    EXPECT_EQ(nmg_nurb_cinterp(&crv_, 1, data.data(), 2), -1);
    EXPECT_EQ(crv_.ctl_points, nullptr);
    EXPECT_NE(log.text().find("nmg_nurb_cinterp"), std::string::npos);
}

class NurbSurfaceInterp : public ::testing::Test {
  protected:
    ~NurbSurfaceInterp() override {
        zu_free(srf_.ctl_points, "test");
        zu_free(srf_.u.knots, "test");
        zu_free(srf_.v.knots, "test");
    }
    // Grid point (x, y) on the plane z = 1 + 2x - 3y, stored at y * xmax + x.
    static Vec planar_grid(int xmax, int ymax) {
        // The second coordinate is half the row index, so a slope of -3 in y shows up as -1.5 per
        // row. For x = 1, y = 2 the point is (1, 1, 0), and 1 + 2 * 1 - 3 * 1 is 0 too.
        Vec g;
        for (int y = 0; y < ymax; y++)
            for (int x = 0; x < xmax; x++)
                g.insert(g.end(), {double(x), double(y) * 0.5, 1 + 2.0 * x - 1.5 * y});
        return g;
    }
    struct face_g_snurb srf_ {};
};

// The mesh is the transpose of the grid: the input runs along x within a row, the result along y.
// With three columns and two rows, the point x = 1, y = 0 moves from index 1 to index 2. The u
// knots therefore belong to y and number ymax + 2. In the call, ymax comes before xmax.
TEST_F(NurbSurfaceInterp, OrderTwoLaysGridOutByRowX) {
    const int xmax = 3, ymax = 2;
    Vec g = planar_grid(xmax, ymax);
    ASSERT_EQ(nmg_nurb_sinterp(&srf_, 2, g.data(), ymax, xmax), 0);
    EXPECT_EQ(srf_.l.magic, NMG_FACE_G_SNURB_MAGIC);
    EXPECT_EQ(srf_.order[0], 2);
    EXPECT_EQ(srf_.order[1], 2);
    EXPECT_EQ(srf_.dir, 0);
    EXPECT_EQ(srf_.s_size[0], xmax);
    EXPECT_EQ(srf_.s_size[1], ymax);
    EXPECT_EQ(srf_.pt_type, 100);
    EXPECT_EQ(srf_.u.k_size, ymax + 2);
    EXPECT_EQ(srf_.v.k_size, xmax + 2);
    for (int x = 0; x < xmax; x++)
        for (int y = 0; y < ymax; y++) {
            SCOPED_TRACE(testing::Message() << "x " << x << " y " << y);
            expect_near(srf_.ctl_points + (x * ymax + y) * 3,
                        Vec(g.begin() + (y * xmax + x) * 3, g.begin() + (y * xmax + x) * 3 + 3),
                        1e-9);
        }
}

// Control points are combinations of the data with weights that sum to one, so data on a plane
// must give a mesh on that plane, although the inner control points need not be data points.
TEST_F(NurbSurfaceInterp, PlanarGridGivesPlanarMesh) {
    const int xmax = 4, ymax = 4;
    Vec g = planar_grid(xmax, ymax);
    ASSERT_EQ(nmg_nurb_sinterp(&srf_, 3, g.data(), ymax, xmax), 0);
    for (int i = 0; i < xmax * ymax; i++) {
        const double *p = srf_.ctl_points + i * 3;
        EXPECT_NEAR(p[2], 1 + 2 * p[0] - 3 * p[1], 1e-6) << "point " << i;
    }
    // The corners are interpolated exactly.
    expect_near(srf_.ctl_points, {0, 0, 1}, 1e-9);
    expect_near(srf_.ctl_points + (xmax * ymax - 1) * 3, Vec(g.end() - 3, g.end()), 1e-6);
}

TEST_F(NurbSurfaceInterp, RejectsTooSmallGrid) {
    Vec g = planar_grid(2, 2);
    LogCapture log;
    EXPECT_EQ(nmg_nurb_sinterp(&srf_, 3, g.data(), 2, 2), -1);
    EXPECT_EQ(srf_.ctl_points, nullptr);
}

TEST(NurbPoly, TriangleRecord) {
    point_t a = {1, 2, 3}, b = {4, 5, 6}, c = {7, 8, 9};
    fastf_t ua[2] = {0, 1}, ub[2] = {2, 3}, uc[2] = {4, 5};
    struct nmg_nurb_poly *p = nmg_nurb_mk_poly(a, b, c, ua, ub, uc);
    EXPECT_EQ(p->next, nullptr);
    EXPECT_EQ(p->pt[2][1], 8);
    EXPECT_EQ(p->uv[1][0], 2);
    EXPECT_EQ(p->uv[2][1], 5);
    zu_free(p, "test");
}

// Both triangles share the diagonal from P00 to P11. The rational net stores coordinates times
// weight, (3, 3, 0, 3) for (1, 1, 0), so the two cases must give the same corners.
TEST(NurbPoly, BilinearPatchBecomesTwoTriangles) {
    struct Case {
        const char *name;
        int pt_type;
        Vec ctl;  // 2 x 2 points
    };
    const Case cases[] = {
        {"plain", RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, 0), {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}},
        {"rational",
         RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, 1),
         {0, 0, 0, 2, 2, 0, 0, 2, 0, 4, 0, 4, 3, 3, 0, 3}},
    };
    // P00, P10 (end of row 0), P11, P01 (start of the last row)
    const Vec corner[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct face_g_snurb *s = nmg_nurb_new_snurb(2, 2, 4, 4, 2, 2, c.pt_type);
        std::copy(c.ctl.begin(), c.ctl.end(), s->ctl_points);
        const double uk[4] = {0, 0, 1, 1}, vk[4] = {2, 2, 5, 5};
        std::copy(uk, uk + 4, s->u.knots);
        std::copy(vk, vk + 4, s->v.knots);
        Vec before(c.ctl);

        // The triangle made last is at the front of the list. Each record is freed on its own, so
        // the link to the first one is read before the head is released.
        struct nmg_nurb_poly *second = nmg_nurb_to_poly(s);
        ASSERT_NE(second, nullptr);
        struct nmg_nurb_poly *first = second->next;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->next, nullptr);
        const int first_idx[3] = {0, 1, 2}, second_idx[3] = {2, 3, 0};
        const double uv[4][2] = {{0, 2}, {1, 2}, {1, 5}, {0, 5}};
        for (int i = 0; i < 3; i++) {
            expect_near(first->pt[i], corner[first_idx[i]], 1e-12);
            expect_near(second->pt[i], corner[second_idx[i]], 1e-12);
            EXPECT_EQ(first->uv[i][0], uv[first_idx[i]][0]);
            EXPECT_EQ(first->uv[i][1], uv[first_idx[i]][1]);
            EXPECT_EQ(second->uv[i][0], uv[second_idx[i]][0]);
            EXPECT_EQ(second->uv[i][1], uv[second_idx[i]][1]);
        }
        expect_near(s->ctl_points, before, 0);
        zu_free(first, "test");
        zu_free(second, "test");
        nmg_nurb_free_snurb(s);
    }
}

// Runs fn on a temporary stream in the text plot form and returns what it wrote.
template <typename Fn>
std::string plot_text(Fn fn) {
    // The output mode is shared by all plot calls, so it is saved here and put back at the end.
    int saved = plot3_pl_getOutputMode();
    plot3_pl_setOutputMode(1);
    FILE *fp = tmpfile();
    fn(fp);
    std::string out;
    // A stream open for both needs a reposition between writing and reading.
    rewind(fp);
    int ch;
    while ((ch = fgetc(fp)) != EOF) out.push_back((char)ch);
    fclose(fp);
    plot3_pl_setOutputMode(saved);
    return out;
}

// The same moves and draws written directly.
std::string expected_plot(const std::vector<std::pair<char, Vec>> &cmds) {
    return plot_text([&](FILE *fp) {
        for (const auto &c : cmds) {
            point_t p = {c.second[0], c.second[1], c.second[2]};
            if (c.first == 'm')
                plot3_pdv_3move(fp, p);
            else
                plot3_pdv_3cont(fp, p);
        }
    });
}

TEST(NurbPlot, SurfaceNetRowsThenColumns) {
    struct face_g_snurb *s =
        nmg_nurb_new_snurb(2, 2, 4, 5, 2, 3, RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, 1));
    // Row 0: (0,0,0) (1,0,0) (2,0,0); row 1: (0,1,0) (1,1,1) (2,1,0); all weights 2.
    const double e[6][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 1}, {2, 1, 0}};
    // The middle point of row 1 is held as (2, 2, 2, 2). Without the division by the weight, the
    // net would be drawn at twice its size.
    for (int i = 0; i < 6; i++) {
        for (int j = 0; j < 3; j++) s->ctl_points[i * 4 + j] = 2 * e[i][j];
        s->ctl_points[i * 4 + 3] = 2;
    }
    std::string got = plot_text([&](FILE *fp) { nmg_nurb_plot_snurb(fp, s); });
    auto P = [&](int i) { return Vec(e[i], e[i] + 3); };
    std::string want = expected_plot({{'m', P(0)},
                                      {'c', P(1)},
                                      {'c', P(2)},
                                      {'m', P(3)},
                                      {'c', P(4)},
                                      {'c', P(5)},
                                      {'m', P(0)},
                                      {'c', P(3)},
                                      {'m', P(1)},
                                      {'c', P(4)},
                                      {'m', P(2)},
                                      {'c', P(5)}});
    // Guards the comparison below, since two empty strings would be equal too.
    EXPECT_NE(got.find('\n'), std::string::npos);
    EXPECT_EQ(got, want);
    nmg_nurb_free_snurb(s);
}

TEST(NurbPlot, CurvePolygon) {
    struct Case {
        const char *name;
        int pt_type;
        Vec ctl;  // 3 points
        std::vector<Vec> want;
    };
    const Case cases[] = {
        {"three coordinates",
         RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, 0),
         {0, 0, 0, 1, 2, 3, 4, 5, 6},
         {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}}},
        {"rational",
         RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, 1),
         {0, 0, 0, 1, 2, 4, 6, 2, 4, 4, 4, 4},
         {{0, 0, 0}, {1, 2, 3}, {1, 1, 1}}},
        {"two coordinates",
         RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_XY, 0),
         {1, 2, 3, 4, 5, 6},
         {{1, 2, 0}, {3, 4, 0}, {5, 6, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int coords = RT_NURB_EXTRACT_COORDS(c.pt_type);
        struct edge_g_cnurb *crv = nmg_nurb_new_cnurb(2, 5, 3, c.pt_type);
        std::copy(c.ctl.begin(), c.ctl.begin() + 3 * coords, crv->ctl_points);
        std::string got = plot_text([&](FILE *fp) { nmg_nurb_plot_cnurb(fp, crv); });
        EXPECT_NE(got.find('\n'), std::string::npos);
        EXPECT_EQ(got, expected_plot({{'m', c.want[0]}, {'c', c.want[1]}, {'c', c.want[2]}}));
        nmg_nurb_free_cnurb(crv);
    }
}

// A curve record is passed where a surface is expected, and the magic number must give it away.
// The macro runs the call in a child process, so the remaining tests go on after the exit.
TEST(NurbPlotDeath, WrongRecordIsFatal) {
    struct edge_g_cnurb crv {};
    crv.l.magic = NMG_EDGE_G_CNURB_MAGIC;
    EXPECT_EXIT(nmg_nurb_plot_snurb(stdout, reinterpret_cast<struct face_g_snurb *>(&crv)),
                testing::ExitedWithCode(12), "face_g_snurb");
}

TEST(NurbPrint, RawValues) {
    struct Case {
        const char *name;
        int coords;
        std::string want;
    };
    const Vec pts = {1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"three", 3,
         "\np0   1.000000   2.000000   3.000000\np1   4.000000   5.000000   6.000000\n"},
        {"four", 4,
         "\np0   1.000000   2.000000   3.000000   4.000000\np1   5.000000   6.000000   7.000000   "
         "8.000000\n"},
        {"two", 2, "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        nmg_nurb_pr_crv(pts.data(), 2, c.coords);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.want);
    }
    testing::internal::CaptureStderr();
    nmg_nurb_p_mat(pts.data(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "1.000000\n2.000000\n\n");
}

}  // namespace
