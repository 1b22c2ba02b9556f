// The tire's rubber: the objects of the body surfaces, the tread shapes and the region.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <tracer/wdb.h>

#include "../geocmd_fixture.h"
#include "tire/tire_geometry.h"

namespace {

// Builds the rubber of a tire named "t" through build_tire_body and compares the names its
// GeneratedObjectWriter records with lists composed here. Most checks need only a dry run, as its
// list already shows which objects a set of dimensions calls for and in what order. The
// specification comes from build_tire_spec, and tests then alter single dimensions to reach the
// transition cones or to make a conic fit fail. Write passes show that the objects reach the
// database and that cleanup takes them out again.
class TireBodyTest : public geocmd_test::GedWithDb {
protected:
    void SetUp() override {
        GedWithDb::SetUp();
        wdbp_ = wdb_dbopen(gedp_->dbip, RT_WDB_TYPE_DB_DISK);
        ASSERT_NE(wdbp_, nullptr);
    }
    // ASSERT cannot be used in a function that returns a value, so a failed build is recorded and
    // an empty specification returned. Shape 0 is the tire without a tread.
    TireSpec spec(int shape) {
        TireSpecInputs in;
        in.tread_shape = shape;
        std::optional<TireSpec> s = build_tire_spec(gedp_, in);
        EXPECT_TRUE(s);
        return s ? *s : TireSpec{};
    }
    static int build(GeneratedObjectWriter &w, const TireDimensions &d, const TreadSettings &tread) {
        return build_tire_body(w, "t", d.tread_width_mm, d.crown_height_mm, d.sidewall_offset_mm,
                               d.sidewall_width_mm, d.sidewall_max_radius_mm, d.outer_radius_mm, d.hub_width_mm,
                               d.rim_radius_mm, d.thickness_mm, tread);
    }
    bool exists(const std::string &name) const { return db_lookup(gedp_->dbip, name.c_str(), 0) != nullptr; }

    rt_wdb *wdbp_ = nullptr;
};

// Lists one surface's objects in the order they are built, which matters because callers compare
// whole vectors. The two cones come after the eight solids and before the combinations, giving 16
// names with cones and 14 without.
std::vector<std::string> surface_names(const std::string &base, bool cones)
{
    std::vector<std::string> n;
    for (const char *p : {"surface.tread", "surface.upper-left", "surface.lower", "surface.upper-right", "clip.top",
                          "clip.inner", "clip.sidewall", "core"})
        n.push_back(base + "." + p + ".s");
    if (cones) {
        n.push_back(base + ".transition.left.s");
        n.push_back(base + ".transition.right.s");
    }
    for (const char *p : {"body", "tread-band", "upper-sides", "lower-side-shapes", "lower-sides"})
        n.push_back(base + "." + p + ".c");
    n.push_back(base + ".c");
    return n;
}

TEST_F(TireBodyTest, PlainTireWritesBothSurfacesAndTheRegion) {
    const TireSpec s = spec(0);
    GeneratedObjectWriter dry(wdbp_, true);
    ASSERT_EQ(build(dry, s.dims, s.tread), 0) << dry.error();
    const bool cones = s.dims.tread_width_mm != s.dims.hub_width_mm;
    std::vector<std::string> want = surface_names("t.tire.outer", cones);
    const TireDimensions &d = s.dims;
    const double t = d.thickness_mm, sw = d.sidewall_width_mm;
    // The inner cut decides on its own cones: the tread width shrinks in proportion to the
    // sidewall, the hub by one thickness on each side. With sw 200, t 10 and a tread width of 150,
    // the inner tread is 150 * 180 / 200 = 135, so only a hub of 155 leaves the cones out.
    const bool inner_cones = d.tread_width_mm * (sw - 2 * t) / sw != d.hub_width_mm - 2 * t;
    const std::vector<std::string> inner = surface_names("t.tire.inner-cut", inner_cones);
    want.insert(want.end(), inner.begin(), inner.end());
    want.push_back("t.tire.r");
    EXPECT_EQ(dry.names(), want);

    // The same names can be used again, as the dry run left nothing in the database.
    GeneratedObjectWriter w(wdbp_, false);
    ASSERT_EQ(build(w, s.dims, s.tread), 0) << w.error();
    w.set_committed();
    for (const std::string &n : want)
        EXPECT_TRUE(exists(n)) << n;
    directory *dp = db_lookup(gedp_->dbip, "t.tire.r", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_TRUE(dp->d_flags & RT_DIR_REGION);
    EXPECT_FALSE(exists("t.tread.c"));
}

TEST_F(TireBodyTest, HubWidthDecidesTheTransitionCones) {
    TireSpec s = spec(0);
    // Only exact equality leaves the cones out; a hub wider or narrower than the tread by 10 mm
    // gets them.
    for (double extra : {0.0, 10.0, -10.0}) {
        s.dims.hub_width_mm = s.dims.tread_width_mm + extra;
        GeneratedObjectWriter dry(wdbp_, true);
        ASSERT_EQ(build(dry, s.dims, s.tread), 0) << dry.error();
        const std::vector<std::string> &n = dry.names();
        const std::vector<std::string> want = surface_names("t.tire.outer", extra != 0.0);
        // Only the leading names are compared, since the inner cut that follows has its own cone
        // condition.
        EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + want.size()), want) << extra;
    }
}

TEST_F(TireBodyTest, TreadShapesWriteTheirProfileSolids) {
    struct Case {
        int shape;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {2,
         {"profile.outer.s", "profile.constrain.s", "profile.trim-left.s", "profile.trim-right.s",
          "profile.inner-cut.s", "profile.constrain.c", "profile.outer.c", "shape.c"}},
        {1,
         {"profile.outer.s", "profile.side-left.s", "profile.side-right.s", "profile.clip-left.s",
          "profile.clip-right.s", "profile.inner-cut.s", "profile.prem.c", "shape.c"}},
    };
    for (const Case &c : cases) {
        const TireSpec s = spec(c.shape);
        GeneratedObjectWriter dry(wdbp_, true);
        build(dry, s.dims, s.tread);
        std::vector<std::string> tread;
        // rfind with position 0 is a prefix test, and substr(8) drops "t.tread.", so
        // t.tread.profile.outer.s becomes profile.outer.s. Other tread objects are passed over.
        for (const std::string &n : dry.names())
            if (n.rfind("t.tread.profile", 0) == 0 || n == "t.tread.shape.c")
                tread.push_back(n.substr(8));
        EXPECT_EQ(tread, c.parts) << c.shape << " " << dry.error();
    }
}

TEST_F(TireBodyTest, UnsolvableProfilesReportTheirStep) {
    TireSpec s = spec(0);
    TireDimensions d = s.dims;
    d.sidewall_offset_mm = d.crown_height_mm;  // the crown's first two points coincide
    GeneratedObjectWriter w(wdbp_, false);
    EXPECT_EQ(build(w, d, s.tread), 1);
    EXPECT_EQ(w.error(), "failed to solve outer tire surface conics");
    // The fit fails before the first object is written, so there is nothing to clean up.
    EXPECT_TRUE(w.names().empty());

    d = s.dims;
    // The inner width is the sidewall width less two thicknesses, here exactly 0.
    d.thickness_mm = d.sidewall_width_mm / 2;  // the inner cut has no width left
    GeneratedObjectWriter w2(wdbp_, false);
    EXPECT_NE(build(w2, d, s.tread), 0);
    EXPECT_EQ(w2.error(), "failed to solve inner tire cut surface conics");
    zu_vls msg;
    zu_vls_init(&msg);
    // Whatever the outer surface has put in the database by the time the inner fit fails is
    // deleted here.
    w2.cleanup(&msg);
    zu_vls_free(&msg);
    EXPECT_FALSE(exists("t.tire.outer.c"));
}

} // namespace
