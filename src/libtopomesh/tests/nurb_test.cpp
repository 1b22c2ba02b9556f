// NURBS records and knot vectors: making, copying, cleaning, checks, bounds, printing and the
// knot-vector operations.
#include <gtest/gtest.h>

#include <topomesh/nurb.h>
#include <zu/malloc.h>

#include <cmath>
#include <limits>
#include <vector>

#include "nmg_fixture.h"

namespace {

using nmgtest::LogCapture;

// Copies the knots out so that a whole vector can be compared exactly in one expression.
std::vector<double> knots_of(const struct knot_vector &kv) {
    return std::vector<double>(kv.knots, kv.knots + kv.k_size);
}

// The result borrows the storage of vals: vals must outlive it and must not be resized meanwhile,
// and its knots must not be passed to zu_free. Operations that work in place change vals as well.
struct knot_vector kv_from(std::vector<double> &vals) {
    struct knot_vector kv {};
    kv.k_size = (int)vals.size();
    kv.knots = vals.data();
    return kv;
}

void expect_knots(const struct knot_vector &kv, const std::vector<double> &want) {
    // A failed ASSERT leaves only this helper, which is enough to keep the loop from reading past
    // the shorter vector.
    ASSERT_EQ(kv.k_size, (int)want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(kv.knots[i], want[i], 1e-12) << "knot " << i;
}

TEST(NurbKnots, GeneratedVectors) {
    struct knot_vector kv {};
    // Order 3 with two inner knots gives 3 + 2 + 3 = 8 knots, the inner ones at equal steps of
    // 1/3.
    nmg_nurb_kvknot(&kv, 3, 0.0, 1.0, 2);
    expect_knots(kv, {0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1});
    EXPECT_EQ(kv.magic, 0u);
    // The caller owns the generated knots. They are freed before kv is reused, since the next
    // generator replaces the pointer.
    zu_free(kv.knots, "test");

    // Three values strictly between the limits: the step is 1 / (3 + 1) = 0.25 and neither end is
    // included.
    nmg_nurb_kvgen(&kv, 0.0, 1.0, 3);
    expect_knots(kv, {0.25, 0.5, 0.75});
    zu_free(kv.knots, "test");

    // With no inner knots, each limit is simply repeated as many times as the order.
    nmg_nurb_gen_knot_vector(&kv, 3, -1.0, 2.0);
    expect_knots(kv, {-1, -1, -1, 2, 2, 2});
    zu_free(kv.knots, "test");
}

TEST(NurbKnots, MergeTakesSecondFirstOnTies) {
    std::vector<double> a = {0.5}, b = {0, 0.5, 1};
    struct knot_vector ka = kv_from(a), kb = kv_from(b), out {};
    // Equal knots are kept from both inputs, so the output length is the sum of the lengths: 1 + 3
    // = 4, with 0.5 appearing twice.
    nmg_nurb_kvmerge(&out, &ka, &kb);
    expect_knots(out, {0, 0.5, 0.5, 1});
    zu_free(out.knots, "test");

    // One vector running out early: the rest of the other follows.
    std::vector<double> c = {2, 3}, d = {0, 1};
    struct knot_vector kc = kv_from(c), kd = kv_from(d);
    nmg_nurb_kvmerge(&out, &kc, &kd);
    expect_knots(out, {0, 1, 2, 3});
    zu_free(out.knots, "test");
}

TEST(NurbKnots, MultiplicityRaisedToNum) {
    std::vector<double> base = {0, 0, 1, 1};
    struct knot_vector kv = kv_from(base), out {};
    // kvcheck counts how often a value occurs, and gives 0 for a value that is absent.
    EXPECT_EQ(nmg_nurb_kvcheck(0.0, &kv), 2);
    EXPECT_EQ(nmg_nurb_kvcheck(0.5, &kv), 0);
    // The third argument is the multiplicity to reach, not the number of knots to add. Here 0.5 is
    // absent, so two copies go in; in the case below it occurs once and the target is 3, so two
    // are added again.
    nmg_nurb_kvmult(&out, &kv, 2, 0.5);
    expect_knots(out, {0, 0, 0.5, 0.5, 1, 1});
    zu_free(out.knots, "test");
    // Value already once present: only the missing copies are added.
    std::vector<double> one = {0, 0.5, 1};
    struct knot_vector k1 = kv_from(one);
    nmg_nurb_kvmult(&out, &k1, 3, 0.5);
    expect_knots(out, {0, 0.5, 0.5, 0.5, 1});
    zu_free(out.knots, "test");
}

TEST(NurbKnotsDeathTest, MultiplicityAlreadyFull) {
    std::vector<double> base = {0, 0, 1, 1};
    struct knot_vector kv = kv_from(base), out {};
    // 0.0 already occurs twice and the target is 2, so there is nothing to insert, which is
    // treated as fatal. EXPECT_EXIT runs the call in a child process, and the test itself carries
    // on.
    EXPECT_EXIT(nmg_nurb_kvmult(&out, &kv, 2, 0.0), testing::ExitedWithCode(12), "nmg_nurb_kvmult\n");
}

TEST(NurbKnots, ExtractCopyNormalise) {
    std::vector<double> base = {0, 0, 2, 4};
    struct knot_vector kv = kv_from(base), out {};
    // The upper index is exclusive: 1 to 3 takes the knots at 1 and 2, which are 0 and 2.
    nmg_nurb_kvextract(&out, &kv, 1, 3);
    expect_knots(out, {0, 2});
    zu_free(out.knots, "test");

    nmg_nurb_kvcopy(&out, &kv);
    // The copy needs storage of its own because it is normalised in place next, while kv is used
    // again further down. Normalising divides by 4 here, so 2 becomes 0.5.
    EXPECT_NE(out.knots, kv.knots);
    nmg_nurb_kvnorm(&out);
    expect_knots(out, {0, 0, 0.5, 1});
    zu_free(out.knots, "test");

    std::vector<double> zeros = {0, -1, 0};
    struct knot_vector kz = kv_from(zeros);
    // The first and last knots are both 0, so the vector offers no length to scale by. The result
    // is zeros throughout, the -1 included, and it is written into the borrowed array.
    nmg_nurb_kvnorm(&kz);
    EXPECT_EQ(knots_of(kz), (std::vector<double>{0, 0, 0}));

    // A range outside the vector gives an empty vector rather than reading past its end.
    nmg_nurb_kvextract(&out, &kv, 2, 9);
    // The vector holds four knots and the range asks for up to 9. The null pointer also matters
    // because the knots out held before have been freed; there is nothing to free after this call.
    EXPECT_EQ(out.k_size, 0);
    EXPECT_EQ(out.knots, nullptr);
}

TEST(NurbKnots, KnotIndex) {
    // With order 3 the usable spans start at index 2 (0 to 1) and index 3 (1 to 2); the repeated
    // end knots only form empty spans.
    std::vector<double> base = {0, 0, 0, 1, 2, 2, 2};
    struct knot_vector kv = kv_from(base);
    struct Case {
        const char *name;
        // Values slightly outside the range are pulled to the nearest end: 0.00005 beyond it is
        // accepted, 0.001 beyond it is not and gives -1.
        double value;
        // A value on the inner knot counts with the span below it, so 1.0 gives 2 and not 3. The
        // upper end 2.0 likewise belongs to the last real span.
        int want;
    } cases[] = {
        {"inside first span", 0.5, 2},   {"on inner knot", 1.0, 2},       {"inside last span", 1.5, 3},
        {"upper end", 2.0, 3},           {"clamped above", 2.00005, 3},   {"too far above", 2.001, -1},
        {"lower end", 0.0, 2},           {"clamped below", -0.00005, 2},  {"too far below", -0.001, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nmg_nurb_knot_index(&kv, c.value, 3), c.want);
    }
    std::vector<double> tiny = {0.5};
    struct knot_vector kt = kv_from(tiny);
    EXPECT_EQ(nmg_nurb_knot_index(&kt, 0.5, 1), 0);
    // An order the vector cannot hold has no span.
    EXPECT_EQ(nmg_nurb_knot_index(&kv, 0.5, 9), -1);
}

TEST(NurbRecords, NewCopyFree) {
    const int pt = RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, RT_NURB_PT_RATIONAL);
    EXPECT_EQ(RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, 0), 100);
    // This pins the packed number itself, since the ray tests use the bare 74 for projected
    // points.
    EXPECT_EQ(RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_PROJ, 0), 74);

    // The arguments are two orders, two knot counts, rows and columns. With 3 rows, 4 columns and
    // 4 numbers per point the mesh holds 48 values.
    struct face_g_snurb *s = nmg_nurb_new_snurb(3, 2, 6, 5, 3, 4, pt);
    EXPECT_EQ(s->l.magic, NMG_FACE_G_SNURB_MAGIC);
    // A new record is linked to itself, so it is a valid list entry that belongs to no list yet.
    EXPECT_EQ(s->l.forw, &s->l);
    EXPECT_EQ(s->u.k_size, 6);
    EXPECT_EQ(s->v.k_size, 5);
    for (int i = 0; i < 6; i++) EXPECT_EQ(s->u.knots[i], 0.0);
    for (int i = 0; i < 3 * 4 * 4; i++) EXPECT_EQ(s->ctl_points[i], 0.0) << i;
    // Every slot gets its own index as its value, so a copy that stops short shows up at the last
    // slot, 47.
    for (int i = 0; i < 3 * 4 * 4; i++) s->ctl_points[i] = i;
    s->u.knots[5] = 7;
    s->dir = 1;

    struct face_g_snurb *c = nmg_nurb_scopy(s);
    EXPECT_NE(c->ctl_points, s->ctl_points);
    EXPECT_EQ(c->order[0], 3);
    EXPECT_EQ(c->order[1], 2);
    // The copy does not take over dir: the source was set to 1 above and the copy has 0. Code that
    // relies on the direction must set it again after copying.
    EXPECT_EQ(c->dir, 0);
    EXPECT_EQ(c->u.knots[5], 7);
    EXPECT_EQ(c->ctl_points[47], 47);
    nmg_nurb_free_snurb(c);
    nmg_nurb_free_snurb(s);

    struct edge_g_cnurb *cv = nmg_nurb_new_cnurb(2, 4, 2, RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_UV, 0));
    EXPECT_EQ(cv->l.magic, NMG_EDGE_G_CNURB_MAGIC);
    for (int i = 0; i < 4; i++) EXPECT_EQ(cv->k.knots[i], 0.0);
    cv->ctl_points[3] = 9;
    struct edge_g_cnurb *cc = nmg_nurb_crv_copy(cv);
    EXPECT_EQ(cc->ctl_points[3], 9);
    EXPECT_EQ(cc->c_size, 2);
    nmg_nurb_free_cnurb(cc);

    // Cleaning releases the arrays and marks the record dead by zeroing its magic number, but it
    // leaves the record itself allocated, so the test frees that separately with zu_free.
    nmg_nurb_clean_cnurb(cv);
    EXPECT_EQ(cv->order, -1);
    EXPECT_EQ(cv->c_size, 0);
    EXPECT_EQ(cv->k.knots, nullptr);
    EXPECT_EQ(cv->ctl_points, nullptr);
    EXPECT_EQ(cv->l.magic, 0u);
    zu_free(cv, "test");
}

TEST(NurbRecordsDeathTest, WrongRecordIsFatal) {
    struct edge_g_cnurb *cv = nmg_nurb_new_cnurb(2, 4, 2, RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_UV, 0));
    // The cast compiles, so only the magic number at run time tells a curve from a surface.
    EXPECT_EXIT(nmg_nurb_scopy((struct face_g_snurb *)cv), testing::ExitedWithCode(12), "snurb");
    EXPECT_EXIT(nmg_nurb_free_cnurb(nullptr), testing::ExitedWithCode(12), "ERROR: NULL cnurb pointer");
    // The fatal calls ran in child processes, so cv is still intact here and must be freed.
    nmg_nurb_free_cnurb(cv);
}

TEST(NurbRecords, ChecksAndBounds) {
    const int pt3 = RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, 0);
    struct face_g_snurb *s = nmg_nurb_new_snurb(2, 2, 4, 4, 2, 2, pt3);
    // Four points of three numbers: (0, 0, 0), (2, -1, 0), (0, 3, 5) and (1, 1, -4). The extremes
    // come from different points, so the box has to be found separately for each axis.
    const double pts[12] = {0, 0, 0, 2, -1, 0, 0, 3, 5, 1, 1, -4};
    for (int i = 0; i < 12; i++) s->ctl_points[i] = pts[i];
    point_t mn, mx;
    EXPECT_EQ(nmg_nurb_s_bound(s, mn, mx), 0);
    EXPECT_EQ(mn[0], 0);
    EXPECT_EQ(mn[1], -1);
    EXPECT_EQ(mn[2], -4);
    EXPECT_EQ(mx[0], 2);
    EXPECT_EQ(mx[1], 3);
    EXPECT_EQ(mx[2], 5);
    EXPECT_EQ(nmg_nurb_s_check(s), 0);
    {
        LogCapture log;
        // Slot 7 is the y of the third point, so the check has to look beyond the first point and
        // the first coordinate. Infinity is refused in the same way as NaN.
        s->ctl_points[7] = std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ(nmg_nurb_s_check(s), -1);
        EXPECT_EQ(log.text(), "nurb_s_check:  bad mesh found\n");
        log.clear();
        s->ctl_points[7] = INFINITY;
        EXPECT_EQ(nmg_nurb_s_check(s), -1);
    }
    nmg_nurb_free_snurb(s);

    // Rational: points divided by their weight; a zero weight is skipped.
    const int pt4 = RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, RT_NURB_PT_RATIONAL);
    struct edge_g_cnurb *c = nmg_nurb_new_cnurb(2, 5, 3, pt4);
    // Divided by its weight, (2, 4, 6, 2) becomes (1, 2, 3). The second point has weight 0 and
    // drops out, so its 9s must not reach the bounds, which run from -1 to (1, 2, 3).
    const double hp[12] = {2, 4, 6, 2, 9, 9, 9, 0, -1, -1, -1, 1};
    for (int i = 0; i < 12; i++) c->ctl_points[i] = hp[i];
    {
        LogCapture log;
        EXPECT_EQ(nmg_nurb_c_bound(c, mn, mx), 0);
        EXPECT_EQ(log.text(), "nurb_c_bound:  H too small\n");
    }
    EXPECT_EQ(mn[0], -1);
    EXPECT_EQ(mx[0], 1);
    EXPECT_EQ(mx[2], 3);
    // A zero weight is still a finite number, so the check accepts the curve even though the
    // bounds skip that point.
    EXPECT_EQ(nmg_nurb_c_check(c), 0);
    nmg_nurb_free_cnurb(c);

    LogCapture log;
    EXPECT_EQ(nmg_nurb_s_bound(nullptr, mn, mx), -1);
    EXPECT_EQ(log.text(), "nurb_s_bound:  NULL surface\n");
    // On failure the bounds are still overwritten, with an inverted box: its minimum is plus
    // infinity and its maximum minus infinity, so extending it by a point would give that point.
    EXPECT_TRUE(std::isinf(mn[0]) && mn[0] > 0);
    EXPECT_TRUE(std::isinf(mx[0]) && mx[0] < 0);
}

TEST(NurbPrint, Formats) {
    LogCapture log;
    std::vector<double> base = {0, 0.5, 1};
    struct knot_vector kv = kv_from(base);
    nmg_nurb_pr_kv(&kv);
    EXPECT_EQ(log.text(), "[3]\t0.00000  0.50000  1.00000  \n");

    struct Case {
        const char *name;
        int pt;
        // A type without a printable name still ends its line, hence the bare newline for 74.
        const char *want;
    } cases[] = {
        {"xy", RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_XY, 0), "Point Type = RT_NURB_PT_XY\n"},
        {"xyz rational", RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, 1), "Point Type = RT_NURB_PT_XYXW\n"},
        {"uv", RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_UV, 0), "Point Type = RT_NURB_PT_UV\n"},
        {"projected has no name", 74, "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        nmg_nurb_print_pnt_type(c.pt);
        EXPECT_EQ(log.text(), c.want);
    }

    // One control point and two knots are too few for a real order 2 curve, but printing needs no
    // valid curve and the expected text stays short.
    struct edge_g_cnurb *cv = nmg_nurb_new_cnurb(2, 2, 1, RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_UV, 0));
    cv->k.knots[1] = 1;
    cv->ctl_points[0] = 0.5;
    log.clear();
    nmg_nurb_c_print(cv);
    EXPECT_EQ(log.text(),
              "curve = {\n\tOrder = 2\n\tKnot Vector = {\n\t\t0.00000000 1.00000000 \n\t}\n"
              "\tPoint Type = RT_NURB_PT_UV\n\tmesh = {\n\t\t0.50000\t0.00000\t\n\t}\n}\n");
    nmg_nurb_free_cnurb(cv);

    struct face_g_snurb *s = nmg_nurb_new_snurb(1, 1, 1, 1, 1, 2, RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_XY, 0));
    // With two numbers per point, slot 2 is the x of the second column, which is why the 1 appears
    // at the start of the second printed row.
    s->ctl_points[2] = 1;
    log.clear();
    nmg_nurb_s_print("T", s);
    EXPECT_EQ(log.text(),
              "T\norder 1 1\nu knot vector \n[1]\t0.00000  \nv knot vector \n[1]\t0.00000  \n"
              "\t[1] [2]\n\t0.000000    0.000000    \n\t1.000000    0.000000    \n\n");
    nmg_nurb_free_snurb(s);
}

}  // namespace
