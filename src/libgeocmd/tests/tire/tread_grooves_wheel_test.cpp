// The tread grooves (sketches, extrusions, the rotated copies) and the wheel (rim, hub, holes).

#include <dbwrite/wdb.h>
#include <gtest/gtest.h>
#include <tracer/internal.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/sketch.h>
#include <tracer/prim/tgc.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include <cmath>
#include <string>
#include <vector>

#include "../geocmd_fixture.h"
#include "tire/tire_geometry.h"
#include "tire_db_reading.h"

namespace {

using tire_test::Member;
using tire_test::member_names;
using tire_test::members_of;
using Names = std::vector<std::string>;

// The tests build objects in the fixture's database with a GeneratedObjectWriter and read them
// back, through tire_test for combinations and through the helpers here for primitives.
class TireBuilderTest : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        wdbp_ = wdb_dbopen(gedp_->dbip, 0);
        ASSERT_NE(wdbp_, nullptr);
    }
    bool exists(const std::string &name) const {
        return db_lookup(gedp_->dbip, name.c_str(), 0) != nullptr;
    }
    // Reads a primitive; false when it is missing or of another kind.
    bool read(const std::string &name, int kind, rt_db_internal &in) const {
        directory *dp = db_lookup(gedp_->dbip, name.c_str(), 0);
        if (!dp || rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) < 0) return false;
        // On success the caller owns the loaded data and has to free it. A primitive of the wrong
        // kind is freed here, so a false result leaves nothing to release.
        if (in.idb_minor_type == kind) return true;
        rt_db_free_internal(&in);
        return false;
    }
    // Base height (Y) and top height of a cylinder or cone along Y.
    std::pair<double, double> y_span(const std::string &name) const {
        rt_db_internal in;
        if (!read(name, ID_TGC, in)) {
            ADD_FAILURE() << name;
            // NaN makes an EXPECT_NEAR on the result fail too. A fatal assertion can't be used
            // here, because the function returns a value.
            return {NAN, NAN};
        }
        const auto *tgc = static_cast<const rt_tgc_internal *>(in.idb_ptr);
        // The pair is not sorted: a cylinder whose H points down Y has a second value smaller than
        // its first.
        const std::pair<double, double> span{tgc->V[1], tgc->V[1] + tgc->H[1]};
        rt_db_free_internal(&in);
        return span;
    }

    rt_wdb *wdbp_ = nullptr;
};

TEST_F(TireBuilderTest, TriangleElementBecomesASketchAndThreeRadialExtrusions) {
    TreadSettings tread;
    tread.elements = {{{0, 0}, {1, 0}, {0.5, 1}}};
    const double c = 100, y0 = 300, R = 330;
    const int n = 4;
    GeneratedObjectWriter w(wdbp_, false);
    ASSERT_EQ(build_tread_grooves(w, "g", n, tread, c, y0, R), 0) << w.error();
    w.set_committed();
    EXPECT_EQ(w.names(),
              (Names{"g.tread.sketch.001.s", "g.tread.extrude.a.001.s", "g.tread.extrude.b.001.s",
                     "g.tread.extrude.c.001.s", "g.tread.master.c", "g.tread.c"}));

    // With n = 4 the half pitch is 45 degrees, so s is about 0.7071, the pitch chord wb is 424.26,
    // the height hz is 330 - 267 = 63 and the sideways lean is 30 * 0.7071 = 21.21.
    const double s = std::sin(M_PI / n), wb = 2 * y0 * s, hz = R - 0.89 * y0, lean = (R - y0) * s;
    rt_db_internal in;
    ASSERT_TRUE(read("g.tread.sketch.001.s", ID_SKETCH, in));
    {
        const auto *skt = static_cast<const rt_sketch_internal *>(in.idb_ptr);
        EXPECT_NEAR(skt->V[0], 0, 1e-9);
        EXPECT_NEAR(skt->V[1], -c / 2, 1e-9);
        EXPECT_NEAR(skt->V[2], 0.9 * y0, 1e-9);
        ASSERT_EQ(skt->vert_count, 3u);
        // The unit x range is spread over the chord and centred on 0, and the unit y range over
        // the width c, so 0.5 lands on x = 0 and 1 on y = 100.
        const double want[3][2] = {{-wb / 2, 0}, {wb / 2, 0}, {0, c}};
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(skt->verts[j][0], want[j][0], 1e-9) << j;
            EXPECT_NEAR(skt->verts[j][1], want[j][1], 1e-9) << j;
        }
        ASSERT_EQ(skt->curve.count, 3u);
        const int ends[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        for (int j = 0; j < 3; ++j) {
            const auto *seg = static_cast<const line_seg *>(skt->curve.segment[j]);
            EXPECT_EQ(seg->magic, CURVE_LSEG_MAGIC);
            EXPECT_EQ(seg->start, ends[j][0]);
            EXPECT_EQ(seg->end, ends[j][1]);
            EXPECT_EQ(skt->curve.reverse[j], 0);
        }
    }
    // skt points into this data, and in is loaded again for the extrusions, so it has to be
    // released in between.
    rt_db_free_internal(&in);

    const struct {
        const char *name;
        double hx;
    } extrusions[] = {{"g.tread.extrude.a.001.s", lean},
                      {"g.tread.extrude.b.001.s", -lean},
                      {"g.tread.extrude.c.001.s", 0}};
    for (const auto &e : extrusions) {
        SCOPED_TRACE(e.name);
        ASSERT_TRUE(read(e.name, ID_EXTRUDE, in));
        const auto *x = static_cast<const rt_extrude_internal *>(in.idb_ptr);
        EXPECT_STREQ(x->sketch_name, "g.tread.sketch.001.s");
        EXPECT_NEAR(x->H[0], e.hx, 1e-9);
        // The sketch lies at 0.9 * y0 = 270 and the height is 63, so the top is at 333, which is
        // 0.01 * y0 above R = 330.
        EXPECT_NEAR(x->H[2], hz, 1e-9);
        // Every extrusion ends just above the outer radius.
        EXPECT_NEAR(x->V[2] + x->H[2], R + 0.01 * y0, 1e-9);
        rt_db_free_internal(&in);
    }

    const std::vector<Member> cut = members_of(gedp_->dbip, "g.tread.c");
    ASSERT_EQ(cut.size(), 5u);
    // This member is named in the combination although build_tread_grooves doesn't write it, as
    // the list of names above shows. Reading the tree needs no more than the name.
    EXPECT_EQ(cut[0].name, "g.tread.shape.c");
    const double quarter[4][4] = {
        {0, 1, -1, 0}, {-1, 0, 0, -1}, {0, -1, 1, 0}, {1, 0, 0, 1}};  // cos, sin, -sin, cos
    // Copy k is turned by k * 360 / n degrees about Y, so the first stands at 90 degrees and the
    // last at a full turn, the identity. Index 0 is the uncut shape, hence k - 1 in the table.
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cut[k].op, '-');
        EXPECT_NEAR(cut[k].mat[0], quarter[k - 1][0], 1e-12);
        EXPECT_NEAR(cut[k].mat[2], quarter[k - 1][1], 1e-12);
        EXPECT_NEAR(cut[k].mat[8], quarter[k - 1][2], 1e-12);
        EXPECT_NEAR(cut[k].mat[10], quarter[k - 1][3], 1e-12);
    }
}

TEST_F(TireBuilderTest, EmptyElementListStillWritesTheCombinations) {
    TreadSettings tread;
    GeneratedObjectWriter w(wdbp_, false);
    ASSERT_EQ(build_tread_grooves(w, "g", 3, tread, 100, 300, 330), 0) << w.error();
    w.set_committed();
    EXPECT_EQ(w.names(), (Names{"g.tread.master.c", "g.tread.c"}));
    EXPECT_TRUE(member_names(gedp_->dbip, "g.tread.master.c").empty());
    // The copies depend on the count n = 3, not on the elements, so the empty master is still
    // subtracted three times.
    EXPECT_EQ(
        member_names(gedp_->dbip, "g.tread.c"),
        (Names{"g.tread.shape.c", "g.tread.master.c", "g.tread.master.c", "g.tread.master.c"}));
}

TEST_F(TireBuilderTest, GrooveClashStopsAtTheFailedSketch) {
    const point_t at = {0, 0, 0};
    ASSERT_EQ(mk_sph(wdbp_, "g.tread.sketch.002.s", at, 1), 0);
    TreadSettings tread;
    tread.elements = {{{0, 0}, {1, 0}, {0.5, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    GeneratedObjectWriter w(wdbp_, true);
    EXPECT_EQ(build_tread_grooves(w, "g", 8, tread, 100, 300, 330), 1);
    EXPECT_EQ(w.error(), "generated object name already exists: g.tread.sketch.002.s");
    EXPECT_EQ(w.names().size(), 4u);  // the first element's sketch and extrusions
}

TEST_F(TireBuilderTest, DefaultWheelPlacesItsDiscOffTheMidPlane) {
    GeneratedObjectWriter w(wdbp_, false);
    ASSERT_EQ(build_wheel(w, "p", 172, 215.9, 7.238), 0) << w.error();
    w.set_committed();
    const std::pair<double, double> disc = y_span("p.wheel.fixing.inner.s");
    // The disc is 17.5 thick and centred on 15. Both inner rim parts stop 8.75 short of it: -2.5 +
    // 8.75 = 6.25 and 32.5 - 8.75 = 23.75.
    EXPECT_NEAR(disc.first, 6.25, 1e-12);
    EXPECT_NEAR(disc.second, 23.75, 1e-12);
    EXPECT_NEAR(y_span("p.wheel.rim-inner.left.s").second, -2.5, 1e-12);
    EXPECT_NEAR(y_span("p.wheel.rim-inner.right.s").second, 32.5, 1e-12);
    // The right bead starts at half the width, 172 / 2 = 86, and its H points inwards by 8.
    EXPECT_NEAR(y_span("p.wheel.bead.right.s").first, 86, 1e-12);
    EXPECT_NEAR(y_span("p.wheel.bead.right.s").second, 78, 1e-12);

    // Zeroed first, because members_of fills in just a few fields and leaves them untouched when
    // the lookup fails.
    rt_comb_internal region{};
    EXPECT_EQ(members_of(gedp_->dbip, "p.wheel.r", &region).size(), 2u);
    EXPECT_EQ(member_names(gedp_->dbip, "p.wheel.r"), (Names{"p.wheel.hub.c", "p.wheel.rim.c"}));
    EXPECT_TRUE(region.region_flag);
    EXPECT_EQ(region.rgb[0], 217);

    const Names solids = member_names(gedp_->dbip, "p.wheel.rim-solid.c");
    const Names cuts = member_names(gedp_->dbip, "p.wheel.rim-cut.c");
    ASSERT_EQ(solids.size(), 9u);
    ASSERT_EQ(cuts.size(), 9u);
    // The two lists run in parallel: dropping the last two characters, .s, and adding -cut.s turns
    // a solid's name into that of its cut.
    for (size_t i = 0; i < solids.size(); ++i)
        EXPECT_EQ(cuts[i], solids[i].substr(0, solids[i].size() - 2) + "-cut.s");

    // Ten lightening holes every 36 degrees, the last at a full turn; five bolt holes.
    EXPECT_EQ(member_names(gedp_->dbip, "p.wheel.hub-holes.c").size(), 10u);
    EXPECT_EQ(member_names(gedp_->dbip, "p.wheel.bolt-holes.c").size(), 5u);
    const std::vector<Member> hole = members_of(gedp_->dbip, "p.wheel.hub-hole.003.c");
    ASSERT_EQ(hole.size(), 1u);
    EXPECT_EQ(hole[0].name, "p.wheel.hub.hole-source.s");
    // Hole 3 is at 3 * 36 = 108 degrees; bolt hole 5 is at 5 * 72 = 360, where the cosine is 1.
    EXPECT_NEAR(hole[0].mat[0], std::cos(108 * M_PI / 180), 1e-12);
    EXPECT_NEAR(hole[0].mat[2], std::sin(108 * M_PI / 180), 1e-12);
    EXPECT_NEAR(members_of(gedp_->dbip, "p.wheel.bolt-hole.005.c")[0].mat[0], 1, 1e-12);
    const std::vector<Member> hub = members_of(gedp_->dbip, "p.wheel.hub.c");
    ASSERT_EQ(hub.size(), 5u);
    EXPECT_EQ(hub[0].op, 'u');
    for (size_t i = 1; i < hub.size(); ++i) EXPECT_EQ(hub[i].op, '-') << hub[i].name;
}

TEST_F(TireBuilderTest, NarrowWheelFailsOnItsDiscAndCleansUp) {
    const size_t empty_size = db_directory_size(gedp_->dbip);
    GeneratedObjectWriter w(wdbp_, false);
    EXPECT_EQ(build_wheel(w, "p", 32, 215.9, 7.238), 1);
    EXPECT_EQ(w.error(), "failed to write generated object: p.wheel.fixing.inner.s");
    // Copied before cleanup, so the names can still be looked up afterwards. The checks below show
    // that the failure came after some objects were written and that it left them in place until
    // cleanup.
    const Names written = w.names();
    ASSERT_FALSE(written.empty());
    for (const std::string &n : written) EXPECT_TRUE(exists(n)) << n;
    zu_vls msg;
    zu_vls_init(&msg);
    w.cleanup(&msg);
    EXPECT_STREQ(zu_vls_cstr(&msg), "");
    zu_vls_free(&msg);
    for (const std::string &n : written) EXPECT_FALSE(exists(n)) << n;
    // The directory is back to its size before the build, so no object outside the names list
    // stayed behind either.
    EXPECT_EQ(db_directory_size(gedp_->dbip), empty_size);
}

}  // namespace
