// The tire command: the default tire and its attributes, sizes, help, tread grooves through the
// command, refused names, the preset list and the demo sampler.

#include <dbwrite/wdb.h>
#include <gtest/gtest.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../geocmd_fixture.h"
#include "tire/tire_geometry.h"
#include "tire_db_reading.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;
using tire_test::attribute;
using tire_test::member_names;
using tire_test::members_of;
using Names = std::vector<std::string>;

// Runs the tire command, and in places the functions beneath it, on a new database and checks the
// result from outside: the returned text, the combinations' members, the attributes and the spans
// of rays shot through the geometry. A run settles its options and sizes, tries the names in a dry
// run and only then writes, so refusal tests compare the object count with that of the empty
// database. Without an object name the tire is called after its size, with the slash turned into a
// dash, and that name prefixes its parts. The demo mode follows the same path for a table of tires
// gathered under one combination.
constexpr const char *kTop = "tire-215-55R17";

class TireCommandTest : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        // Taken before any command runs, so that entries a new database already has are not
        // counted as the tire's.
        empty_size_ = db_directory_size(gedp_->dbip);
    }
    bool exists(const std::string &name) const {
        return db_lookup(gedp_->dbip, name.c_str(), 0) != nullptr;
    }
    // Objects in the database beyond those of a new one.
    size_t object_count() const { return db_directory_size(gedp_->dbip) - empty_size_; }
    std::string result() const { return result_of(gedp_); }
    std::string attr(const std::string &obj, const char *key) const {
        return attribute(gedp_->dbip, obj, key);
    }
    static std::string under(const char *part) { return std::string(kTop) + part; }

    size_t empty_size_ = 0;
};

TEST_F(TireCommandTest, DefaultTireIsWrittenWithWheelAndAir) {
    ASSERT_EQ(run(gedp_, {"tire"}), GED_OK) << result();
    EXPECT_EQ(result(),
              "width = 215.000000\nratio = 55.000000\nradius = 17.000000\nradius of sidewall max: "
              "263.200000\n");
    EXPECT_EQ(member_names(gedp_->dbip, kTop),
              (Names{under(".tire.r"), under(".air.r"), under(".wheel.r")}));

    const std::vector<tire_test::Member> clearance =
        members_of(gedp_->dbip, under(".air.wheel-clearance.c"));
    // The air beside the wheel is the cylinder with the rim's solid subtracted; the order matters,
    // as the subtraction applies to what stands before it.
    ASSERT_EQ(clearance.size(), 2u);
    EXPECT_EQ(clearance[0].name, under(".air.cyl.s"));
    EXPECT_EQ(clearance[1].name, under(".wheel.rim-solid.c"));
    EXPECT_EQ(clearance[1].op, '-');

    rt_comb_internal air{};
    EXPECT_EQ(member_names(gedp_->dbip, under(".air.r")),
              (Names{under(".air.wheel-clearance.c"), under(".tire.inner-cut.c")}));
    // The third argument also hands back the combination itself, for its region flag and air code.
    members_of(gedp_->dbip, under(".air.r"), &air);
    EXPECT_TRUE(air.region_flag);
    EXPECT_EQ(air.aircode, 1);

    ASSERT_NE(gedp_->dbip->dbi_title, nullptr);
    EXPECT_STREQ(gedp_->dbip->dbi_title, "Tire");
    // A factor of 1 makes the local unit the base unit, the millimetre.
    EXPECT_DOUBLE_EQ(gedp_->dbip->dbi_local2base, 1.0);

    // Straight down through the crown: rubber from the outer radius to the inner cut, then air.
    const point_t from = {0, 0, 1000};
    const vect_t down = {0, 0, -1};
    const std::vector<tire_test::Span> spans = tire_test::shoot(gedp_->dbip, kTop, from, down);
    ASSERT_GE(spans.size(), 2u);
    EXPECT_EQ(spans[0].region, "/" + std::string(kTop) + "/" + under(".tire.r"));
    // The ray starts at z = 1000, so 1000 less the entry distance is the height of the hit. The
    // outer radius is half the rim plus the sidewall: 17 * 25.4 / 2 + 215 * 0.55 = 215.9 + 118.25
    // = 334.15.
    EXPECT_NEAR(1000 - spans[0].in, 334.15, 0.01);
    EXPECT_NEAR(1000 - spans[0].out, 319.674, 0.01);
    EXPECT_EQ(spans[1].region, "/" + std::string(kTop) + "/" + under(".air.r"));
    // The air starts where the rubber ends, with no gap and no overlap between the two regions.
    EXPECT_NEAR(spans[1].in, spans[0].out, 0.01);
}

TEST_F(TireCommandTest, WithoutTheWheelTheAirCylinderStaysUnused) {
    ASSERT_EQ(run(gedp_, {"tire", "-w", "0"}), GED_OK) << result();
    EXPECT_FALSE(exists(under(".wheel.r")));
    EXPECT_FALSE(exists(under(".wheel.rim-solid.c")));
    EXPECT_FALSE(exists(under(".air.wheel-clearance.c")));
    // The cylinder is written all the same, though the air region no longer refers to it.
    EXPECT_TRUE(exists(under(".air.cyl.s")));
    EXPECT_EQ(member_names(gedp_->dbip, kTop), (Names{under(".tire.r"), under(".air.r")}));
    // With no rim to make room for, the inner cut alone is the air.
    EXPECT_EQ(member_names(gedp_->dbip, under(".air.r")), (Names{under(".tire.inner-cut.c")}));
    EXPECT_EQ(attr(kTop, "tire::wheel_enabled"), "0");
}

TEST_F(TireCommandTest, TopCombinationRecordsHowTheTireWasMade) {
    ASSERT_EQ(run(gedp_, {"tire"}), GED_OK) << result();
    const std::pair<const char *, const char *> want[] = {
        {"tire::generator", "ged tire"},
        {"tire::schema_version", "1"},
        {"tire::name", kTop},
        {"tire::iso", "215/55R17"},
        {"tire::width_mm", "215"},
        {"tire::aspect_ratio", "55"},
        {"tire::rim_diameter_in", "17"},
        {"tire::wheel_enabled", "1"},
        {"tire::tread_enabled", "0"},
        {"tire::tread_shape", "0"},
        {"tire::tread_pattern_count", "0"},
        {"tire::rim_radius_mm", "215.89999999999998"},
        {"tire::hub_width_mm", "172"},
        {"tire::tread_pattern_id", "none"},
        {"tire::tread_pattern_source", "none"},
        {"tire::tread_sketch_count", "0"},
        {"tire::tread_pattern_file", "<absent>"},
        {"tire::tread_pattern_json", "<absent>"},
    };
    // Values are compared as text, so the number format counts too: the rim radius 17 * 25.4 / 2
    // appears with all the digits of its double. The pattern file and JSON have no value on a tire
    // without a tread pattern.
    for (const auto &[key, value] : want) EXPECT_EQ(attr(kTop, key), value) << key;

    // The name and the ISO text cut the width to whole millimetres, 205.5 to 205, while width_mm
    // keeps the fraction. The new name is also why the first tire is not in the way.
    ASSERT_EQ(run(gedp_, {"tire", "-W", "205.5"}), GED_OK) << result();
    EXPECT_EQ(attr("tire-205-55R17", "tire::iso"), "205/55R17");
    EXPECT_EQ(attr("tire-205-55R17", "tire::width_mm"), "205.5");
}

TEST_F(TireCommandTest, SizesComeFromIsoText) {
    // The R may be written in lower case; the object name still has a capital.
    ASSERT_EQ(run(gedp_, {"tire", "-d", "215/55r17"}), GED_OK) << result();
    EXPECT_TRUE(exists(kTop));
    ASSERT_EQ(run(gedp_, {"tire", "--ISO", "225/45R18"}), GED_OK) << result();
    EXPECT_TRUE(exists("tire-225-45R18"));
    EXPECT_EQ(attr("tire-225-45R18", "tire::iso"), "225/45R18");
}

TEST_F(TireCommandTest, MalformedIsoTextIsRefusedBeforeAnythingIsWritten) {
    // Each text breaks one rule: a trailing character, a wrong separator, a zero width, no rim
    // size, a wrong letter, a negative ratio.
    for (const char *bad :
         {"215/55R17x", "215-55R17", "0/55R17", "215/55R", "215/55X17", "215/-55R17"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run(gedp_, {"tire", "-d", bad}), GED_ERROR);
        EXPECT_NE(result().find(std::string("Invalid ISO specification string: ") + bad + "\n"),
                  std::string::npos)
            << result();
    }
    EXPECT_EQ(run(gedp_, {"tire", "-d"}), GED_ERROR);
    // A missing argument has its own message, and a find result of 0 means that the output starts
    // with it.
    EXPECT_EQ(result().find("ERROR: missing required argument: ISO tire dimensions\n"), 0u)
        << result();
    EXPECT_EQ(object_count(), 0u);
}

TEST(ParseIsoSize, ConvertsOnlyWholeSizes) {
    double size[3] = {1, 2, 3};
    const char *good[] = {"305/30R22"};
    // The return value is the number of arguments used, and the message buffer may be null.
    EXPECT_EQ(parse_iso_size(nullptr, 1, good, size), 1);
    EXPECT_EQ(size[0], 305);
    EXPECT_EQ(size[1], 30);
    EXPECT_EQ(size[2], 22);

    zu_vls msg;
    zu_vls_init(&msg);
    const char *empty[] = {""};
    EXPECT_EQ(parse_iso_size(&msg, 1, empty, size), -1);
    EXPECT_EQ(parse_iso_size(&msg, 0, nullptr, size), -1);
    // Each refusal appends its message, so the buffer holds the same line twice.
    EXPECT_STREQ(zu_vls_cstr(&msg),
                 "ERROR: missing required argument: ISO tire dimensions\n"
                 "ERROR: missing required argument: ISO tire dimensions\n");
    zu_vls_free(&msg);
    const char *bad[] = {"305/30R0"};
    EXPECT_EQ(parse_iso_size(nullptr, 1, bad, size), -1);
    EXPECT_EQ(size[0], 305);  // a refused size leaves the target alone
}

TEST_F(TireCommandTest, HelpWinsOverListAndDemo) {
    // Help is asked for last and still wins over the other two modes. It returns GED_ERROR even
    // though it prints what was asked for.
    EXPECT_EQ(run(gedp_, {"tire", "--demo-file", "x.g", "--list-tread-patterns", "-h"}), GED_ERROR);
    const std::string help = result();
    EXPECT_EQ(help.find("Usage: tire [options] [obj_name]\nOptions:\n"), 0u) << help;
    EXPECT_NE(help.find("tread-pattern-cnt"), std::string::npos);
    EXPECT_NE(help.find("<width-mm>/<aspect-percent>R<rim-diameter-in>, where <width> is in mm"),
              std::string::npos);
    EXPECT_NE(help.find("legacy values 1 and 2 map to legacy-rib and legacy-block.\n"),
              std::string::npos);
    EXPECT_EQ(object_count(), 0u);

    EXPECT_EQ(run(gedp_, {"tire", "-?"}), GED_ERROR);
    EXPECT_EQ(result(), help);
    // An option error comes before any mode.
    EXPECT_EQ(run(gedp_, {"tire", "-h", "-c", "many"}), GED_ERROR);
    EXPECT_EQ(result().find("Usage:"), std::string::npos) << result();
}

TEST_F(TireCommandTest, AllTerrainTreadIsCutFourteenTimes) {
    ASSERT_EQ(run(gedp_, {"tire", "-p", "all-terrain", "t1"}), GED_OK) << result();
    // Ten sketches, each extruded in three parts a, b and c, give the 30 members of the master
    // checked below.
    for (int k = 1; k <= 10; ++k) {
        char part[32];
        std::snprintf(part, sizeof part, "%03d", k);
        EXPECT_TRUE(exists(std::string("t1.tread.sketch.") + part + ".s")) << k;
        for (const char *e : {"a", "b", "c"})
            EXPECT_TRUE(exists(std::string("t1.tread.extrude.") + e + "." + part + ".s")) << k << e;
    }
    // Numbering starts at 1, so 010 is the last sketch.
    EXPECT_FALSE(exists("t1.tread.sketch.011.s"));

    const std::vector<tire_test::Member> master = members_of(gedp_->dbip, "t1.tread.master.c");
    ASSERT_EQ(master.size(), 30u);
    EXPECT_EQ(master[0].name, "t1.tread.extrude.a.001.s");
    EXPECT_EQ(master[29].name, "t1.tread.extrude.c.010.s");
    for (const tire_test::Member &m : master) EXPECT_EQ(m.op, 'u') << m.name;

    const std::vector<tire_test::Member> tread = members_of(gedp_->dbip, "t1.tread.c");
    // The uncut tread shape comes first, followed by 14 subtracted copies of the one master
    // combination.
    ASSERT_EQ(tread.size(), 15u);
    EXPECT_EQ(tread[0].name, "t1.tread.shape.c");
    for (int k = 1; k <= 14; ++k) {
        SCOPED_TRACE(k);
        const tire_test::Member &m = tread[k];
        EXPECT_EQ(m.name, "t1.tread.master.c");
        EXPECT_EQ(m.op, '-');
        // Copies are 360 / 14, about 25.7 degrees, apart. k runs from 1 to 14, so the last copy
        // has made a full turn and stands where the master does.
        const double a = 2 * M_PI * k / 14;
        EXPECT_NEAR(m.mat[0], std::cos(a), 1e-12);
        // The matrix is stored by rows, so entries 0, 2 and 8 belong to a turn about the y axis,
        // the tire's axle, and entry 5 leaves y unchanged.
        EXPECT_NEAR(m.mat[2], std::sin(a), 1e-12);
        EXPECT_NEAR(m.mat[8], -std::sin(a), 1e-12);
        EXPECT_NEAR(m.mat[5], 1, 1e-12);
    }
    EXPECT_EQ(member_names(gedp_->dbip, "t1.tire.r"),
              (Names{"t1.tire.outer.c", "t1.tire.inner-cut.c", "t1.tread.c"}));
    // The squared profile's solids are there, under the tread.
    EXPECT_TRUE(exists("t1.tread.profile.trim-left.s"));

    EXPECT_EQ(attr("t1", "tire::tread_sketch_count"), "10");
    EXPECT_EQ(attr("t1", "tire::tread_pattern_source"), "preset");
    EXPECT_EQ(attr("t1", "tire::tread_shape"), "2");
    // The attribute holds the pattern itself as JSON text, so it has to parse before its id can be
    // compared.
    const nlohmann::json pattern = nlohmann::json::parse(attr("t1", "tire::tread_pattern_json"));
    EXPECT_EQ(pattern.at("id"), "all-terrain");
}

TEST_F(TireCommandTest, ExistingGeneratedNameStopsTheTireBeforeItIsWritten) {
    rt_wdb *wdbp = wdb_dbopen(gedp_->dbip, 0);
    const point_t at = {0, 0, 0};
    // One object in the place of a single part is enough to refuse the whole tire.
    ASSERT_EQ(mk_sph(wdbp, under(".air.r").c_str(), at, 1), 0);
    EXPECT_EQ(run(gedp_, {"tire"}), GED_ERROR);
    const std::string tail =
        "generated object preflight failed: generated object name already exists: "
        "tire-215-55R17.air.r.\n";
    // Only the end of the output is compared, whatever is printed before it. The length check
    // keeps the subtraction below from wrapping around.
    ASSERT_GE(result().size(), tail.size());
    EXPECT_EQ(result().substr(result().size() - tail.size()), tail);
    // The one object is the sphere; the dry run failed before the write pass began.
    EXPECT_EQ(object_count(), 1u);
}

TEST_F(TireCommandTest, RefusedWriteRemovesThePassesObjects) {
    TireSpecInputs in;
    std::optional<TireSpec> spec = build_tire_spec(gedp_, in);
    ASSERT_TRUE(spec);
    // Changed after build_tire_spec, so the width reaches the generator directly. Names are still
    // free, so the dry run passes and the failure comes from the write itself.
    spec->dims.hub_width_mm = 32;  // the wheel's mounting disc gets no width
    zu_vls out;
    zu_vls_init(&out);
    EXPECT_EQ(generate_tire(wdb_dbopen(gedp_->dbip, 0), *spec, &out), 1);
    EXPECT_STREQ(zu_vls_cstr(&out),
                 "failed to generate tire geometry: failed to write generated object: "
                 "tire-215-55R17.wheel.fixing.inner.s.\n");
    zu_vls_free(&out);
    // Parts written before the refused one are gone as well, so the database is as empty as
    // before.
    EXPECT_EQ(object_count(), 0u);
}

TEST_F(TireCommandTest, ListsThePresetsWithoutWriting) {
    ASSERT_EQ(run(gedp_, {"tire", "--list-tread-patterns"}), GED_OK);
    const std::string text = result();
    EXPECT_EQ(text.find("Available tread patterns:\n  legacy-rib       Original -p 1 ribbed "
                        "visualization tread "
                        "(type=hybrid, terrain=HT, shape=1, count=30)\n"),
              0u)
        << text;
    // The heading takes one of the eight lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
    // The id is padded to 17 characters, 11 letters and 6 spaces here, so the descriptions line
    // up.
    EXPECT_NE(text.find("\n  all-terrain      "), std::string::npos);
    EXPECT_EQ(object_count(), 0u);
}

TEST_F(TireCommandTest, DemoWritesElevenTiresOnceOnly) {
    // x.g is only recorded, in the message and in an attribute; the tires go into the database
    // that is already open.
    ASSERT_EQ(run(gedp_, {"tire", "--demo-file", "x.g"}), GED_OK) << result();
    EXPECT_EQ(result(), "generated tire demo sampler with 11 tires for x.g.\n");
    EXPECT_STREQ(gedp_->dbip->dbi_title, "Tire demo");

    const std::vector<tire_test::Member> all = members_of(gedp_->dbip, "all");
    const std::vector<TireDemoEntry> &table = tire_demo_table();
    ASSERT_EQ(all.size(), table.size());
    ASSERT_EQ(table.size(), 11u);
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        EXPECT_EQ(all[i].name, table[i].name);
        EXPECT_EQ(all[i].op, 'u');
        // Entries 3, 7 and 11 are the translation, so each tire is moved to its place in the table
        // and stays at height 0. Exact comparison works because the table's values are stored
        // unchanged.
        EXPECT_EQ(all[i].mat[3], table[i].x);
        EXPECT_EQ(all[i].mat[7], table[i].y);
        EXPECT_EQ(all[i].mat[11], 0);
        EXPECT_EQ(attr(table[i].name, "tire::tread_pattern_id"), table[i].preset);
        EXPECT_EQ(attr(table[i].name, "tire::wheel_enabled"), "1");
    }
    EXPECT_EQ(attr("pickup_truck", "tire::tread_pattern_count"), "14");
    char hub[64];
    // The bus hub is 8.5 inches wide, 215.9 mm. Printing the same product with 17 significant
    // digits gives the same text as the attribute.
    std::snprintf(hub, sizeof hub, "%.17g", 8.5 * 25.4);
    EXPECT_EQ(attr("city_bus", "tire::hub_width_mm"), hub);
    EXPECT_EQ(attr("all", "tire::demo_file"), "x.g");
    EXPECT_EQ(attr("all", "tire::demo_count"), "11");
    EXPECT_EQ(attr("all", "tire::demo"), "1");
    EXPECT_EQ(attr("all", "tire::demo_layout"),
              "rows by vehicle class, increasing tire scale left to right");

    const size_t written = object_count();
    EXPECT_EQ(run(gedp_, {"tire", "--demo-file", "x.g"}), GED_ERROR);
    // The second run stops at the first tire it finds, and the count below shows that it added
    // nothing.
    EXPECT_EQ(result(), "compact_car already exists.\n");
    EXPECT_EQ(object_count(), written);
}

TEST_F(TireCommandTest, DemoRefusesOperandsAndClashes) {
    EXPECT_EQ(run(gedp_, {"tire", "--demo-file", "x.g", "extra"}), GED_ERROR);
    EXPECT_EQ(result(), "unknown args supplied.\n");
    EXPECT_EQ(object_count(), 0u);

    // A name that only the sampler's own objects use is found in its dry run.
    rt_wdb *wdbp = wdb_dbopen(gedp_->dbip, 0);
    const point_t at = {0, 0, 0};
    // "all" is the combination that gathers the tires and not a tire's own name, so the clash
    // shows up in the dry run with a different message from the one for an existing tire.
    ASSERT_EQ(mk_sph(wdbp, "all", at, 1), 0);
    EXPECT_EQ(run(gedp_, {"tire", "--demo-file", "x.g"}), GED_ERROR);
    EXPECT_EQ(result(),
              "generated tire demo preflight failed: generated object name already exists: all.\n");
    EXPECT_EQ(object_count(), 1u);
}

// Rays straight down onto the top of a tire with tread, across one pitch at several axial
// positions: a ray on a tread block enters the rubber at the tread's surface, one in a groove at
// the body below, one tread depth deeper.
TEST_F(TireCommandTest, GroovesAreCutThroughTheTreadToTheBody) {
    ASSERT_EQ(run(gedp_, {"tire", "-p", "all-terrain", "t1"}), GED_OK) << result();
    // The depth is 11/32 inch, 8.73125 mm, and R is the outer radius of the default size.
    const double R = 334.15, depth = 11 * 0.03125 * 25.4;
    const vect_t down = {0, 0, -1};
    int lands = 0, grooves = 0;
    // One shooter serves all 300 rays, 60 at each of five axial positions.
    tire_test::RayShooter shooter(gedp_->dbip, "t1");
    for (double y : {-60.0, -30.0, 0.0, 30.0, 60.0}) {
        for (int i = 0; i < 60; ++i) {
            // Runs from -75 to 72.5 in steps of 2.5. One pitch at the surface is 2 * pi * 334.15 /
            // 14, just under 150 mm, so the row covers a land and a groove wherever the pattern
            // starts.
            const double x = -75 + 150.0 * i / 60;
            const point_t from = {x, y, 1000};
            const std::vector<tire_test::Span> spans = shooter.shoot(from, down);
            ASSERT_FALSE(spans.empty()) << x << " " << y;
            EXPECT_EQ(spans[0].region, "/t1/t1.tire.r");
            const double top = 1000 - spans[0].in;
            // The exact comparison holds because y comes from the literal list. At x = 0 a land is
            // met at 334.15 and the body at 334.15 - 8.73125 = 325.41875; further out both circles
            // drop.
            if (y == 0.0) {
                // On the mid-plane the tread's surface and the body are circles about the axis;
                // between them only a groove's leaning wall.
                const double land = std::sqrt(R * R - x * x),
                             body = std::sqrt((R - depth) * (R - depth) - x * x);
                if (std::fabs(top - land) < 0.01)
                    ++lands;
                else if (std::fabs(top - body) < 0.01)
                    ++grooves;
                else
                    EXPECT_TRUE(top > body && top < land) << "entry at " << top << " for x " << x;
            } else {
                // Away from the mid-plane the heights depend on the profile, so only the upper
                // bound is checked.
                EXPECT_LT(top, R) << x << " " << y;
            }
        }
    }
    // Both counts must be above zero, or a tread with no grooves, or one cut away completely,
    // would pass the loop.
    EXPECT_GT(lands, 0);
    EXPECT_GT(grooves, 0);
}

// Every preset cuts its tread into the default size, with as many sketches as it has elements.
TEST_F(TireCommandTest, EveryPresetBuildsOnTheDefaultSize) {
    for (const TreadPattern &p : tread_pattern_catalogue()) {
        SCOPED_TRACE(p.id);
        // The tires share one database, so each needs a name of its own.
        const std::string name = "t-" + p.id;
        ASSERT_EQ(run(gedp_, {"tire", "-p", p.id.c_str(), name.c_str()}), GED_OK) << result();
        const std::string count = attr(name, "tire::tread_sketch_count");
        EXPECT_EQ(attr(name, "tire::tread_shape"), std::to_string(p.shape));
        // Each sketch is extruded three times, and each extrusion is a member of the master.
        EXPECT_EQ(member_names(gedp_->dbip, name + ".tread.master.c").size(),
                  3 * std::stoul(count));
        EXPECT_TRUE(exists(name + ".tread.sketch.001.s"));
        // One member is the tread shape and the others are the turned copies of the master, one
        // for each repeat of the pattern.
        EXPECT_EQ(member_names(gedp_->dbip, name + ".tread.c").size(), 1u + p.pattern_count);
    }
}

TEST_F(TireCommandTest, ReadOnlyDatabaseIsLeftAlone) {
    // Setting the flag on the open database is enough to make both modes refuse. It is cleared
    // again before the count.
    gedp_->dbip->dbi_read_only = 1;
    EXPECT_EQ(run(gedp_, {"tire"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    EXPECT_EQ(run(gedp_, {"tire", "--demo-file", "x.g"}), GED_ERROR);
    gedp_->dbip->dbi_read_only = 0;
    EXPECT_EQ(object_count(), 0u);
}

}  // namespace
