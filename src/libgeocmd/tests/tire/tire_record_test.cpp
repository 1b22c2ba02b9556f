// The tire record: defaults, overrides, the tread choice and every refusal.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include <dbwrite/wdb.h>
#include <tracer/wdb.h>

#include "../geocmd_fixture.h"
#include "tire/tire_tread.h"

namespace {

using geocmd_test::result_of;

// Tests on this fixture fill a TireSpecInputs, turn it into a TireSpec and compare its fields, or
// check the refusal text left in ged_result. build empties that text first, so an empty result
// after success means the build wrote nothing; tests about earlier text call build_tire_spec
// directly.
class TireSpecTest : public geocmd_test::GedWithDb {
protected:
    std::optional<TireSpec> build(const TireSpecInputs &in) {
        zu_vls_trunc(gedp_->ged_result, 0);
        return build_tire_spec(gedp_, in);
    }
};

// With no input the size is 215/55R17, and the expected lengths follow from it: the sidewall is
// 215 * 0.55 = 118.25 mm high, the rim radius is 17 * 25.4 / 2 = 215.9 mm, and their sum is the
// outer radius of 334.15 mm.
TEST_F(TireSpecTest, DefaultsGiveTheStandardTire) {
    const std::optional<TireSpec> s = build(TireSpecInputs{});
    ASSERT_TRUE(s) << result_of(gedp_);
    EXPECT_EQ(result_of(gedp_), "");
    EXPECT_EQ(s->top_name, "tire-215-55R17");
    EXPECT_EQ(s->name_prefix, "tire-215-55R17");
    EXPECT_EQ(s->wheel_enabled, 1);
    EXPECT_EQ(s->tread.shape, 0);
    EXPECT_EQ(s->tread.source, "none");
    EXPECT_EQ(s->tread.pattern_count, 0);
    EXPECT_EQ(s->tread.pattern_id, "");
    EXPECT_EQ(s->tread.json, "");
    EXPECT_TRUE(s->tread.elements.empty());
    EXPECT_NEAR(s->tread.depth_mm, 11 * 25.4 / 32, 1e-12);
    const TireDimensions &d = s->dims;
    EXPECT_NEAR(d.outer_radius_mm, 334.15, 1e-12);
    EXPECT_NEAR(d.rim_radius_mm, 215.9, 1e-12);
    // The default maximum sidewall radius is 215.9 + 118.25 / 2.5 = 263.2. The crown height is
    // aspect ratio * 0.001 of that radius, 55 * 0.001 * 263.2 = 14.476, and the thickness defaults
    // to the same value.
    EXPECT_NEAR(d.sidewall_max_radius_mm, 263.2, 1e-12);
    EXPECT_NEAR(d.hub_width_mm, 172, 1e-12);
    EXPECT_NEAR(d.crown_height_mm, 14.476, 1e-12);
    EXPECT_NEAR(d.thickness_mm, 14.476, 1e-12);
    EXPECT_NEAR(d.tread_width_mm, 172, 1e-12);
    EXPECT_NEAR(d.sidewall_offset_mm, 118.25 / 2.5, 1e-12);
    EXPECT_EQ(d.sidewall_width_mm, 215);
    // Without a tread the outer radius is not reduced by the tread depth.
    EXPECT_EQ(d.outer_radius_with_tread_offset_mm, d.outer_radius_mm);
    EXPECT_EQ(s->width_mm, 215);
    EXPECT_EQ(s->aspect_ratio, 55);
    EXPECT_EQ(s->rim_diameter_in, 17);
}

TEST_F(TireSpecTest, OverridesAndGivenDimensions) {
    TireSpecInputs in;
    in.width_override = 205.5;
    std::optional<TireSpec> s = build(in);
    ASSERT_TRUE(s) << result_of(gedp_);
    // The name holds whole numbers: 205.5 is cut to 205, not rounded to 206, while the two width
    // fields below keep the fraction.
    EXPECT_EQ(s->top_name, "tire-205-55R17");
    EXPECT_EQ(s->width_mm, 205.5);
    EXPECT_EQ(s->dims.width_mm, 205.5);

    in = TireSpecInputs{};
    in.rim_diameter_override = 0;  // 0 keeps the ISO value
    // The hub width is given in inches and stored in millimetres, 7 * 25.4 = 177.8; the thickness
    // and the sidewall radius are taken as millimetres already.
    in.hub_width = 7;
    in.thickness = 10;
    in.sidewall_max_radius = 250;
    in.wheel = 0;
    s = build(in);
    ASSERT_TRUE(s) << result_of(gedp_);
    EXPECT_EQ(s->rim_diameter_in, 17);
    EXPECT_NEAR(s->dims.hub_width_mm, 7 * 25.4, 1e-12);
    EXPECT_EQ(s->dims.thickness_mm, 10);
    EXPECT_EQ(s->dims.sidewall_max_radius_mm, 250);
    // The crown height follows the given sidewall radius rather than the default one: 55 * 0.001 *
    // 250 = 13.75. The given thickness of 10 leaves it alone.
    EXPECT_NEAR(s->dims.crown_height_mm, 55 * 0.001 * 250, 1e-12);
    EXPECT_EQ(s->wheel_enabled, 0);
}

TEST_F(TireSpecTest, NamesFromInputOrOperand) {
    TireSpecInputs in;
    in.operands = {"t1"};
    std::optional<TireSpec> s = build(in);
    ASSERT_TRUE(s) << result_of(gedp_);
    EXPECT_EQ(s->top_name, "t1");
    // The operand has to go before a name is set, because the two together are refused as unknown
    // args.
    in.operands = {};
    in.name = "named";
    s = build(in);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->top_name, "named");
    // An empty name counts as none.
    in.name = "";
    s = build(in);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->top_name, "tire-215-55R17");
}

TEST_F(TireSpecTest, TreadChoices) {
    TireSpecInputs in;
    in.tread_shape = 1;
    std::optional<TireSpec> s = build(in);
    ASSERT_TRUE(s) << result_of(gedp_);
    EXPECT_EQ(s->tread.pattern_id, "legacy-rib");
    EXPECT_EQ(s->tread.pattern_count, 30);
    EXPECT_EQ(s->tread.shape, 1);
    EXPECT_EQ(s->tread.source, "legacy");
    EXPECT_EQ(s->tread.elements, legacy_rib_sketches());
    // An enabled tread lowers the radius by its depth: 334.15 - 8.73125 = 325.41875.
    EXPECT_NEAR(s->dims.outer_radius_with_tread_offset_mm, 334.15 - 11 * 25.4 / 32, 1e-12);

    in = TireSpecInputs{};
    in.preset = "1";
    s = build(in);
    ASSERT_TRUE(s) << result_of(gedp_);
    EXPECT_EQ(s->tread.pattern_id, "legacy-rib");
    EXPECT_EQ(s->tread.source, "preset");
    EXPECT_EQ(s->tread.shape, 1);

    // The preset's own shape and count, or the inputs, end up in the stored JSON.
    in.preset = "All-Terrain";
    in.tread_shape = 1;
    in.pattern_count = 20;
    s = build(in);
    ASSERT_TRUE(s) << result_of(gedp_);
    EXPECT_EQ(s->tread.pattern_id, "all-terrain");
    EXPECT_EQ(s->tread.shape, 1);
    EXPECT_EQ(s->tread.pattern_count, 20);
    EXPECT_EQ(s->tread.elements.size(), 10u);
    // The dereference copies the preset, so setting the shape and count here leaves the shared
    // catalogue unchanged.
    TreadPattern expect = *find_tread_preset("all-terrain");
    expect.shape = 1, expect.pattern_count = 20;
    EXPECT_EQ(s->tread.json, tread_pattern_to_json(expect));

    // A pattern file.
    const std::string path = dir_.file("p.json");
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the build reads it.
    std::ofstream(path) << R"({"type": "rib", "symmetry": "symmetric", "id": "mine", "shape": 2})";
    in = TireSpecInputs{};
    // The input holds a bare pointer into path, so path must stay alive and unchanged until the
    // build returns.
    in.pattern_file = path.c_str();
    s = build(in);
    ASSERT_TRUE(s) << result_of(gedp_);
    EXPECT_EQ(s->tread.source, "file");
    EXPECT_EQ(s->tread.file, path);
    EXPECT_EQ(s->tread.pattern_id, "mine");
    EXPECT_EQ(s->tread.shape, 2);
    EXPECT_EQ(s->tread.elements.size(), 4u);
}

TEST_F(TireSpecTest, RefusalsLeaveOnlyTheirMessage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        void (*set)(TireSpecInputs &);
        std::string message;
    };
    // The setters are plain function pointers, so their lambdas can't capture locals but can use
    // statics; that is why the special values and the missing path are copied here. s_missing must
    // not change during the loop, since pattern_file points into it.
    static double s_nan, s_inf;
    s_nan = nan, s_inf = inf;
    const std::string missing = dir_.file("missing.json");
    static std::string s_missing;
    s_missing = missing;
    // The limits come from the default tire: a sidewall radius of 100 is below the rim's 215.9,
    // and 400 is above the outer 334.15. NaN and infinity get the same messages as negative or
    // zero values. A count of 2 passes the general limits but not the pattern's own. The huge case
    // has finite inputs whose product overflows, so it is the derived geometry that gets refused.
    const Case cases[] = {
        {"shape 3", [](TireSpecInputs &i) { i.tread_shape = 3; }, "tread shape profile must be in range 0-2.\n"},
        {"shape -1", [](TireSpecInputs &i) { i.tread_shape = -1; }, "tread shape profile must be in range 0-2.\n"},
        {"count 513", [](TireSpecInputs &i) { i.pattern_count = 513; },
         "number of tread patterns must be no greater than 512.\n"},
        {"count -1", [](TireSpecInputs &i) { i.pattern_count = -1; },
         "number of tread patterns must be non-negative.\n"},
        {"count 2", [](TireSpecInputs &i) { i.tread_shape = 1, i.pattern_count = 2; },
         "tread pattern count for 'legacy-rib' must be between 10 and 36.\n"},
        {"both", [](TireSpecInputs &i) { i.preset = "highway-rib", i.pattern_file = s_missing.c_str(); },
         "--tread-pattern and --tread-pattern-file are mutually exclusive.\n"},
        {"operands", [](TireSpecInputs &i) { i.operands = {"a", "b"}; }, "unknown args supplied.\n"},
        {"name and operand", [](TireSpecInputs &i) { i.name = "n", i.operands = {"a"}; },
         "unknown args supplied.\n"},
        {"sidewall 100", [](TireSpecInputs &i) { i.sidewall_max_radius = 100; },
         "maximum sidewall radius must be greater than the rim radius and less than the tire radius.\n"},
        {"sidewall 400", [](TireSpecInputs &i) { i.sidewall_max_radius = 400; },
         "maximum sidewall radius must be greater than the rim radius and less than the tire radius.\n"},
        {"thickness 200", [](TireSpecInputs &i) { i.thickness = 200; },
         "tire thickness is too large for the specified tire dimensions.\n"},
        {"rim -1", [](TireSpecInputs &i) { i.rim_diameter_override = -1; },
         "rim diameter override must be non-negative.\n"},
        {"width nan", [](TireSpecInputs &i) { i.width_override = s_nan; },
         "width override must be non-negative.\n"},
        {"thickness inf", [](TireSpecInputs &i) { i.thickness = s_inf; },
         "tire thickness must be non-negative.\n"},
        {"depth -1", [](TireSpecInputs &i) { i.tread_depth = -1; }, "tread depth must be non-negative.\n"},
        {"width 0", [](TireSpecInputs &i) { i.width = 0; }, "tire width must be greater than zero.\n"},
        {"aspect nan", [](TireSpecInputs &i) { i.aspect_ratio = s_nan; },
         "aspect ratio must be greater than zero.\n"},
        {"rim inf", [](TireSpecInputs &i) { i.rim_diameter = s_inf; },
         "rim diameter must be greater than zero.\n"},
        {"huge", [](TireSpecInputs &i) { i.width = 1e300, i.aspect_ratio = 1e300; },
         "tire parameters produced non-finite geometry.\n"},
        {"unknown preset", [](TireSpecInputs &i) { i.preset = "all terrain"; },
         "unknown tread pattern 'all terrain'. Use --list-tread-patterns to see available presets.\n"},
        {"missing file", [](TireSpecInputs &i) { i.pattern_file = s_missing.c_str(); },
         "unable to open tread pattern file: " + missing + "\n"},
        {"deep tread", [](TireSpecInputs &i) { i.tread_shape = 1, i.tread_depth = 200; },
         "tread depth is too large for the specified tire dimensions.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TireSpecInputs in;
        c.set(in);
        // Earlier text is planted and build_tire_spec called directly, so the test can tell an
        // appended message from one that replaces the result.
        zu_vls_sprintf(gedp_->ged_result, "%s", "before\n");
        EXPECT_FALSE(build_tire_spec(gedp_, in));
        const std::string text = result_of(gedp_);
        // Appended messages follow what was there; the name steps replace it.
        const bool replaces = c.message == "unknown args supplied.\n";
        EXPECT_EQ(text, (replaces ? "" : "before\n") + c.message);
    }
    // A tread depth that would be too large passes while the tread is disabled.
    TireSpecInputs in;
    in.tread_depth = 200;
    EXPECT_TRUE(build(in)) << result_of(gedp_);
}

// An object that already has the default name blocks the build. The planted text is gone
// afterwards, as with the other name errors.
TEST_F(TireSpecTest, ExistingNameIsRefused) {
    rt_wdb *wdbp = wdb_dbopen(gedp_->dbip, RT_WDB_TYPE_DB_DISK);
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(wdbp, "tire-215-55R17", c, 1), 0);
    zu_vls_sprintf(gedp_->ged_result, "%s", "before\n");
    EXPECT_FALSE(build_tire_spec(gedp_, TireSpecInputs{}));
    EXPECT_EQ(result_of(gedp_), "tire-215-55R17 already exists.\n");
}

// Calls the derivation directly. 1e-78 falls under the threshold and gives the defaults, while
// 1e-77 counts as given and is used, even as a radius far below the rim.
TEST(TireDimensions, GivenValuesBelowTheThresholdCountAsAbsent) {
    const TireDimensions d = derive_tire_dimensions(215, 55, 17, 1e-78, 1e-78, 1e-78, 5, true);
    EXPECT_NEAR(d.hub_width_mm, 172, 1e-12);
    EXPECT_NEAR(d.sidewall_max_radius_mm, 263.2, 1e-12);
    EXPECT_NEAR(d.thickness_mm, 14.476, 1e-12);
    // The last two arguments are the tread depth and whether it is taken off: 334.15 - 5 = 329.15
    // here, and no reduction with false below.
    EXPECT_NEAR(d.outer_radius_with_tread_offset_mm, 334.15 - 5, 1e-12);
    const TireDimensions g = derive_tire_dimensions(215, 55, 17, 1e-77, 1e-77, 1e-77, 5, false);
    EXPECT_EQ(g.hub_width_mm, 1e-77 * 25.4);
    EXPECT_EQ(g.sidewall_max_radius_mm, 1e-77);
    EXPECT_EQ(g.thickness_mm, 1e-77);
    EXPECT_EQ(g.outer_radius_with_tread_offset_mm, g.outer_radius_mm);
}

}  // namespace
