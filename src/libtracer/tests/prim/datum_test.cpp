// Datum set: storage, element kinds, the matrix slot, description, the text interface and the
// drawing of points, lines and planes.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/prim/datum.h>
#include <zn/mat.h>
#include <zu/vls.h>

#include "mesh_survey.h"
#include "shot_fixture.h"
#include "special_fixture.h"

namespace {

using Datum = Obj<rt_datum_internal>;

// A body of elements given as their value lists (3, 6 or 7 values).
std::vector<unsigned char> datum_body(const std::vector<std::vector<double>> &elems) {
    // The body holds a 32-bit element count, then for each element a 32-bit value count and that
    // many doubles. A point of three values thus takes 4 + 3 * 8 = 28 bytes.
    Body b;
    b.u32((uint32_t)elems.size());
    for (const auto &e : elems) {
        b.u32((uint32_t)e.size());
        for (double v : e) b.d({v});
    }
    return b.bytes;
}

// The pointers are borrowed from the set's own linked list, so they are good only while d lives
// and its list stays the same. The tests call this again after each adjust for that reason.
std::vector<const rt_datum_internal *> chain(const Datum &d) {
    std::vector<const rt_datum_internal *> out;
    for (const rt_datum_internal *e = d.rec(); e; e = e->next) out.push_back(e);
    return out;
}

const std::vector<std::vector<double>> kThree = {
    {1, 2, 3}, {0, 0, 0, 0, 0, 10}, {5, 5, 5, 0, 0, 1, 2}};

TEST(DatumStorage, PointLinePlane) {
    Datum d(ID_DATUM, datum_body(kThree));
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(chain(d).size(), 3u);
    const auto body = d.stored();
    // Storage reserves room for the largest kind, 4 + 7 * 8 = 60 bytes, for each element whatever
    // its kind. Here that gives 184 bytes, of which the packed elements fill 144 and zeros the
    // last 40.
    ASSERT_EQ(body.size(), 4u + 3 * 60);
    // 28, 52 and 60 bytes of elements, then zeros.
    const auto written = datum_body(kThree);
    EXPECT_EQ(written.size(), 4u + 28 + 52 + 60);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), body.begin()));
    for (size_t i = written.size(); i < body.size(); i++) EXPECT_EQ(body[i], 0) << i;
    // Reading the stored form back shows that the trailing zeros do not upset the import.
    Datum back(ID_DATUM, body);
    ASSERT_EQ(back.result, 0);
    EXPECT_EQ(chain(back)[2]->W, 2);

    EXPECT_EQ(Datum(ID_DATUM, datum_body({})).result, -1);
    EXPECT_EQ(Datum(ID_DATUM, datum_body({{1, 2, 3, 4, 5, 6, 7, 8}})).result, -1);
    auto cut = datum_body(kThree);
    cut.resize(cut.size() - 1);
    EXPECT_EQ(Datum(ID_DATUM, cut).result, -1);
    Body huge;
    // The count promises 4294967295 elements while only four more bytes follow, so the import has
    // to fail on the missing data.
    huge.u32(0xffffffffu).u32(3);
    EXPECT_EQ(Datum(ID_DATUM, huge.bytes).result, -1);
}

TEST(DatumStorage, KindsByTheScaleFactor) {
    zu_vls v;
    zu_vls_init(&v);
    // All three elements carry seven values, so the kind must come from the values and not from
    // their number. A scale factor of 1e-78 counts as zero and leaves a line, 1e-76 makes a plane,
    // and a zero direction with 1e-78 leaves a point.
    Datum d(ID_DATUM, datum_body({{0, 0, 0, 0, 0, 1, 1e-78}, {0, 0, 0, 0, 0, 1, 1e-76},
                                  {0, 0, 0, 0, 0, 0, 1e-78}}));
    rt_datum_describe(&v, &d.ip, 100, 1);
    const std::string text = zu_vls_addr(&v);
    // The header line is 18 characters long, so the line datum has to follow it directly.
    EXPECT_EQ(text.find("\tLine datum\n"), text.find("Datum Set (DATUM)\n") + 18);
    EXPECT_NE(text.find("\tPlane datum\n"), std::string::npos);
    EXPECT_NE(text.find("\tPoint datum\n"), std::string::npos);
    zu_vls_trunc(&v, 0);
    rt_datum_describe(&v, &d.ip, 1, 1);
    EXPECT_STREQ(zu_vls_addr(&v), "Datum Set (DATUM)\n    use -v (verbose) for all data\n");
    zu_vls_free(&v);
}

TEST(DatumStorage, TranslationMovesPointsOnly) {
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 1, 0, 0);
    Datum d(ID_DATUM, datum_body(kThree), m);
    ASSERT_EQ(d.result, 0);
    // The shift of 1 along x takes the point (1, 2, 3) to (2, 2, 3), while the line's direction is
    // a vector and keeps its value.
    expect_vec(chain(d)[0]->V, {2, 2, 3});
    expect_vec(chain(d)[1]->DIR, {0, 0, 10});
    Datum other(ID_DATUM, datum_body(kThree));
    LogCapture log;
    EXPECT_EQ(rt_datum_mat(&d.ip, m, &other.ip), 1);
}

TEST(DatumText, GetAndAdjust) {
    Datum d(ID_DATUM, datum_body({{1, 2, 3}}));
    zu_vls v;
    zu_vls_init(&v);
    EXPECT_EQ(rt_datum_get(&v, &d.ip, nullptr), 0);
    EXPECT_STREQ(zu_vls_addr(&v), "datum data { {point 1 2 3}}");
    // The buffer is emptied between calls so that the exact comparison sees just the new text.
    zu_vls_trunc(&v, 0);
    EXPECT_EQ(rt_datum_get(&v, &d.ip, "x"), 1);
    EXPECT_STREQ(zu_vls_addr(&v), "datum has no attribute 'x'");

    struct Case {
        std::vector<const char *> args;
        int ret;
        const char *msg;
    };
    // The last row begins with a valid point before the unbalanced brace, so an element that
    // parsed must not reach the set when the rest of the list fails.
    const Case cases[] = {
        {{"data", "{}"}, 1, "datum must have at least one element"},
        {{"data", "{point 1 2}"}, 1, "invalid datum element"},
        {{"size", "1"}, 1, "unknown attribute 'size'"},
        {{"data"}, 1, "missing value for 'data' attribute"},
        {{"data", "{point 1 2 3} {"}, 1, "invalid data list"},
    };
    for (const Case &c : cases) {
        zu_vls_trunc(&v, 0);
        // The table is const, so a copy is made to pass a pointer to modifiable entries.
        std::vector<const char *> args = c.args;
        EXPECT_EQ(rt_datum_adjust(&v, &d.ip, (int)args.size(), args.data()), c.ret);
        EXPECT_STREQ(zu_vls_addr(&v), c.msg);
        EXPECT_EQ(chain(d).size(), 1u);  // unchanged
    }
    const char *ok[] = {"data", "{point 4 5 6} {} {line 0 0 0 1 0 0}"};
    EXPECT_EQ(rt_datum_adjust(&v, &d.ip, 2, ok), 0);
    // The empty braces in the middle are skipped: three list entries give two elements, and the
    // line sits at index 1.
    ASSERT_EQ(chain(d).size(), 2u);
    expect_vec(chain(d)[1]->DIR, {1, 0, 0});
    zu_vls_free(&v);
}

TEST(DatumDraw, ArrowsAndSquares) {
    Datum line(ID_DATUM, datum_body({{0, 0, 0, 0, 0, 10}}));
    VList vl;
    ASSERT_EQ(rt_datum_plot(&vl.head, &line.ip, nullptr, nullptr, nullptr), 0);
    auto cmds = commands(&vl.head);
    ASSERT_EQ(cmds.size(), 1u + 2 + 6 + 5);
    EXPECT_EQ(cmds[0].c, ZV_VLIST_POINT_SIZE);
    EXPECT_EQ(cmds[0].x, 5);
    EXPECT_NEAR(cmds[2].z, 9.5, 1e-12);
    // Measuring the distance from the z axis, about 0.212, leaves the check independent of which
    // way round the axis the drawing starts.
    EXPECT_NEAR(hypot(cmds[3].x, cmds[3].y), 0.15 * M_SQRT2, 1e-12);

    Datum plane(ID_DATUM, datum_body({{0, 0, 0, 0, 0, 3, 2}}));
    VList pv;
    ASSERT_EQ(rt_datum_plot(&pv.head, &plane.ip, nullptr, nullptr, nullptr), 0);
    cmds = commands(&pv.head);
    ASSERT_EQ(cmds.size(), 1u + 2 + 2 + 5);
    // Index 5 is the first of the closing five commands, after 1 + 2 + 2 others. The half side is
    // the direction's length times the scale factor, 3 * 2 = 6.
    EXPECT_NEAR(fabs(cmds[5].x), 6, 1e-12);  // a square of side 12
    EXPECT_NEAR(fabs(cmds[5].y), 6, 1e-12);

    ShotRig rig;
    HandSolid s(ID_DATUM, "d", &rig.rti);
    LogCapture log;
    ASSERT_EQ(s.prep(&plane.ip), 0);
    EXPECT_EQ(log.text(), "Datum has 0 references\n");
    // A non-null start value, never dereferenced, shows that the failing call itself clears the
    // region pointer.
    nmgregion *r = reinterpret_cast<nmgregion *>(1);
    EXPECT_EQ(rt_datum_tess(&r, nullptr, &plane.ip, nullptr, nullptr), -1);
    EXPECT_EQ(r, nullptr);
}

}  // namespace
