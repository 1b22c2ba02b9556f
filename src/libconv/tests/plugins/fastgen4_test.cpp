// The FASTGEN4 plug-in's reader: card files become primitives, meshes, regions and groups.

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include <tracer/prim/ell.h>
#include <tracer/prim/tgc.h>
#include <zn/vmath.h>
#include <zu/bitv.h>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;
using gcv_test::bot_shape;
using gcv_test::region_shape;

namespace {

// One card: each field left-justified in 8 columns; the text after the fields is appended as is.
std::string card(std::vector<std::string> fields, const std::string &tail = "") {
    std::string line;
    for (const std::string &f : fields) {
        std::string padded = f;
        // resize cuts as well as pads: an empty field becomes eight blanks, "COMPSPLT" just fits,
        // and a ninth character would be lost without notice.
        padded.resize(8, ' ');
        line += padded;
    }
    return line + tail + "\n";
}

// A right triangle with legs of one inch in the plane z = 0. The database is in millimetres, so
// the tests expect 25.4 where a card says 1.
const std::string kGrids = card({"GRID", "1", "", "0", "0", "0"}) + card({"GRID", "2", "", "1", "0", "0"}) +
                           card({"GRID", "3", "", "0", "1", "0"});

// The members of a combination, as (operator, name) in tree order.
void collect(const tree *tp, int op, std::vector<std::pair<int, std::string>> &out) {
    // A combination without members has no tree and adds nothing to the list.
    if (!tp) return;
    if (tp->tr_op == OP_DB_LEAF) {
        out.emplace_back(op, tp->tr_l.tl_name);
        return;
    }
    collect(tp->tr_b.tb_left, op, out);
    // The left operand keeps the operator its parent was reached with. The right one takes the
    // parent's own operator, except below a union, where it inherits as well. So (a - b) u c gives
    // a and c as unions and b as a subtraction, while a - (b u c) gives both b and c as
    // subtractions.
    collect(tp->tr_b.tb_right, tp->tr_op == OP_UNION ? op : tp->tr_op, out);
}

// A missing object, a failed import and an object that is no combination each give an empty list.
// Comparing with a list that has entries therefore also checks that the combination exists.
std::vector<std::pair<int, std::string>> members(db_i *dbip, const char *name) {
    std::vector<std::pair<int, std::string>> out;
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return out;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return out;
    if (ip.idb_type == ID_COMBINATION)
        collect(static_cast<rt_comb_internal *>(ip.idb_ptr)->tree, OP_UNION, out);
    rt_db_free_internal(&ip);
    return out;
}

// The defaults describe a sphere at the origin, so a failed lookup could satisfy a check on the
// centre. Tests have to look at found before they trust v and r.
struct Sphere {
    bool found = false;
    double v[3] = {0, 0, 0};
    double r = 0;
};

Sphere sphere(db_i *dbip, const char *name) {
    Sphere s;
    directory *dp = db_lookup(dbip, name, 0);
    if (!dp) return s;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return s;
    if (ip.idb_type == ID_ELL || ip.idb_type == ID_SPH) {
        auto *e = static_cast<rt_ell_internal *>(ip.idb_ptr);
        s.found = true;
        for (int k = 0; k < 3; ++k) s.v[k] = e->V[k];
        // A sphere is stored as an ellipsoid with equal semi-axes, so the length of A is the
        // radius. B and C are not looked at; for a true ellipsoid this would be one of three
        // lengths.
        s.r = MAGNITUDE(e->A);
    }
    rt_db_free_internal(&ip);
    return s;
}

// Each read writes its text to the same scratch file and imports it into the current database. A
// test that reads more than once calls fresh() in between, so that objects of an earlier read
// cannot satisfy the checks of a later one.
class Fastgen4 : public ContextTest {
  protected:
    // Reads the text as a FASTGEN4 file with the options given.
    int read(const std::string &text, std::vector<const char *> args = {}) {
        // The path is kept because it becomes the database title when the text has no vehicle
        // card.
        path_ = scratch_.write("model.fg4", text);
        return run("FASTGEN4 Reader", path_, std::move(args));
    }
    db_i *db() { return ctx_.dbip; }
    bool exists(const char *name) { return db_lookup(ctx_.dbip, name, 0) != nullptr; }
    Scratch scratch_;
    std::string path_;
};

TEST_F(Fastgen4, TriangleAndSphereBecomeAComponentRegionAndGroups) {
    Log log;
    // Group 1 and component 1 give the identifier 1 * 1000 + 1 = 1001, which appears in the names
    // of the solids, of the combination over them and of the region. The closing 2 on the SECTION
    // card selects volume mode.
    ASSERT_EQ(read(card({"SECTION", "1", "1", "2"}) + kGrids + card({"CTRI", "1", "1", "1", "2", "3"}) +
                   card({"CSPHERE", "2", "1", "1", "", "", "", "", "0.5"}) + "ENDDATA\n"),
              1);
    const auto bot = bot_shape(db(), "1001.1.t0");
    ASSERT_TRUE(bot.found);
    EXPECT_EQ(bot.vertices, 3u);
    EXPECT_EQ(bot.faces, 1u);
    EXPECT_DOUBLE_EQ(bot.max[0], 25.4);
    EXPECT_DOUBLE_EQ(bot.max[1], 25.4);
    const Sphere s = sphere(db(), "1001.2.s0");
    ASSERT_TRUE(s.found);
    // A radius of 0.5 inch is 12.7 mm. The centre is grid point 1, which lies at the origin.
    EXPECT_NEAR(s.r, 12.7, 1e-9);
    EXPECT_NEAR(MAGNITUDE(s.v), 0, 1e-12);
    const std::vector<std::pair<int, std::string>> solids = {{OP_UNION, "1001.1.t0"}, {OP_UNION, "1001.2.s0"}};
    EXPECT_EQ(members(db(), "solids_1001.s"), solids);
    const auto region = region_shape(db(), "comp_1001.r");
    ASSERT_TRUE(region.found);
    EXPECT_TRUE(region.is_region);
    EXPECT_EQ(region.id, 1001);
    EXPECT_EQ(region.air, 0);
    EXPECT_EQ(region.material, 1);
    EXPECT_EQ(region.los, 100);
    EXPECT_FALSE(region.has_colour);
    // Regions are gathered by thousands: 1001 goes into 1xxx_series, and the top group holds the
    // series, not the region itself.
    EXPECT_EQ(members(db(), "1xxx_series"), (std::vector<std::pair<int, std::string>>{{OP_UNION, "comp_1001.r"}}));
    EXPECT_EQ(members(db(), "all"), (std::vector<std::pair<int, std::string>>{{OP_UNION, "1xxx_series"}}));
    EXPECT_EQ(std::string(db()->dbi_title), path_);
    EXPECT_DOUBLE_EQ(atof(gcv_test::attribute(db(), "_GLOBAL", "units").c_str()), 25.4);
    EXPECT_TRUE(log.has("ptr->region_id=1001 region_id_max=1001 new_cnt=2\n")) << log.text();

    // The region is volume mode, and the mesh solid.
    rt_db_internal ip;
    ASSERT_GE(rt_db_get_internal(&ip, db_lookup(db(), "comp_1001.r", 0), db(), nullptr), 0);
    EXPECT_EQ(static_cast<rt_comb_internal *>(ip.idb_ptr)->is_fastgen, 2);
    rt_db_free_internal(&ip);
    ASSERT_GE(rt_db_get_internal(&ip, db_lookup(db(), "1001.1.t0", 0), db(), nullptr), 0);
    EXPECT_EQ(static_cast<rt_bot_internal *>(ip.idb_ptr)->bot_mode, RT_BOT_SOLID);
    rt_db_free_internal(&ip);
}

TEST_F(Fastgen4, NamesSectionListsAndColours) {
    Scratch extra;
    // The two ranges overlap from 2000 to 2999. Identifier 2015 lies in both and is expected to be
    // red, from the second line; 1007 lies in the first only and is blue; 3001 lies in neither and
    // stays without a colour.
    const std::string colours = extra.write("colours", "1 3000 0 0 255\n2000 2999 255 0 0\n");
    const std::string sph = card({"CSPHERE", "1", "1", "1", "", "", "", "", "1"});
    // The five sections have the identifiers 2015, 2016, 2999, 3001 and 1007. Component 1500 does
    // not fit the three digits left for it and is lowered to 999, hence 2 * 1000 + 999 = 2999.
    const std::string text =
        card({"SECTION", "2", "15", "2"}) + card({"$NAME", "2", "15", "", "", "", ""}, "wing panel") + kGrids +
        sph + card({"SECTION", "2", "16", "2"}) + card({"$NAME", "2", "16", "", "", "", ""}, "wing panel") +
        kGrids + sph + card({"SECTION", "2", "1500", "2"}) + kGrids + sph + card({"SECTION", "3", "1", "2"}) +
        kGrids + sph + card({"SECTION", "1", "7", "2"}) + kGrids + sph + "ENDDATA\n";
    {
        Log log;
        ASSERT_EQ(read(text, {"--colors", colours.c_str()}), 1);
        EXPECT_TRUE(log.has("Illegal component id number 1500, changed to 999\n"));
        // The blank in the name becomes an underscore. Both sections ask for the same name, so the
        // second region gets a numbered suffix instead of replacing the first.
        EXPECT_EQ(region_shape(db(), "wing_panel").id, 2015);
        EXPECT_EQ(region_shape(db(), "wing_panel_0").id, 2016);
        EXPECT_EQ(region_shape(db(), "comp_2999.r").id, 2999);
        const auto red = region_shape(db(), "wing_panel");
        ASSERT_TRUE(red.has_colour);
        EXPECT_EQ(std::vector<int>(red.rgb, red.rgb + 3), (std::vector<int>{255, 0, 0}));
        EXPECT_FALSE(region_shape(db(), "comp_3001.r").has_colour);
        const auto blue = region_shape(db(), "comp_1007.r");
        ASSERT_TRUE(blue.has_colour);
        EXPECT_EQ(std::vector<int>(blue.rgb, blue.rgb + 3), (std::vector<int>{0, 0, 255}));
    }
    struct Case {
        const char *list;
        std::vector<const char *> present, absent;
    };
    // The first list mixes a range and a single number, with a blank after the comma. In the last
    // one the range 3001-2015 runs backwards and selects nothing, not even its two ends, while the
    // 2999 after it still counts.
    const Case cases[] = {
        {"2015-2016, 3001", {"wing_panel", "wing_panel_0", "comp_3001.r"}, {"comp_2999.r"}},
        {"2999", {"comp_2999.r"}, {"wing_panel", "comp_3001.r"}},
        {"3001-2015, 2999", {"comp_2999.r"}, {"wing_panel", "comp_3001.r"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        fresh();
        ASSERT_EQ(read(text, {"--sections", c.list}), 1);
        for (const char *name : c.present) EXPECT_TRUE(region_shape(db(), name).is_region) << name;
        for (const char *name : c.absent) EXPECT_FALSE(region_shape(db(), name).is_region) << name;
    }
}

TEST_F(Fastgen4, PlateModeFacesAndSpheres) {
    Log log;
    // The closing 1 on the SECTION card selects plate mode, in which each face has its own
    // thickness. The quad names grid point 2 twice: of its two triangles, 1-2-2 has no area and is
    // dropped, and 1-2-4 remains.
    const std::string text =
        card({"SECTION", "1", "1", "1"}) + kGrids + card({"GRID", "4", "", "1", "1", "0"}) +
        card({"CTRI", "1", "1", "1", "2", "3", "", "0.1", ""}) + card({"CTRI", "2", "1", "2", "4", "3", "", "0.1", "1"}) +
        card({"CQUAD", "3", "1", "1", "2", "2", "4", "0.2", "1"}) +
        card({"CSPHERE", "4", "1", "1", "", "", "", "3", "2"}) + "ENDDATA\n";
    ASSERT_EQ(read(text), 1);
    rt_db_internal ip;
    ASSERT_GE(rt_db_get_internal(&ip, db_lookup(db(), "1001.1.t0", 0), db(), nullptr), 0);
    auto *bot = static_cast<rt_bot_internal *>(ip.idb_ptr);
    EXPECT_EQ(bot->bot_mode, RT_BOT_PLATE);
    ASSERT_EQ(bot->num_faces, 3u);  // the quad's first triangle is degenerate
    ASSERT_NE(bot->face_mode, nullptr);
    // The first triangle leaves its last field blank and gets the mode bit; the second triangle
    // and the quad have a 1 there and do not.
    EXPECT_TRUE(zu_bitv_test(bot->face_mode, 0));
    EXPECT_FALSE(zu_bitv_test(bot->face_mode, 1));
    EXPECT_FALSE(zu_bitv_test(bot->face_mode, 2));
    EXPECT_NEAR(bot->thickness[0], 2.54, 1e-9);
    // Thickness is kept in step with the faces that survive: index 2 is the quad's remaining
    // triangle, at 0.2 inch = 5.08 mm.
    EXPECT_NEAR(bot->thickness[2], 5.08, 1e-9);
    rt_db_free_internal(&ip);
    EXPECT_TRUE(log.has("f4_Add_bot_face: ignoring degenerate triangle in group 1 component 1\n"));
    // A wall of 3 inches in a sphere of radius 2 would need an inner radius of -1. The outer
    // sphere is still made, and the combination s0 then has s1 as its only member.
    EXPECT_TRUE(log.has("f4_do_sphere: illegal thickness (76.200000), skipping inner sphere\n"
                        "\telement 4, component 1, group 1\n"));
    EXPECT_EQ(members(db(), "1001.4.s0"), (std::vector<std::pair<int, std::string>>{{OP_UNION, "1001.4.s1"}}));
    EXPECT_FALSE(exists("1001.4.s2"));
    EXPECT_NEAR(sphere(db(), "1001.4.s1").r, 50.8, 1e-9);
    rt_db_internal rip;
    ASSERT_GE(rt_db_get_internal(&rip, db_lookup(db(), "comp_1001.r", 0), db(), nullptr), 0);
    EXPECT_EQ(static_cast<rt_comb_internal *>(rip.idb_ptr)->is_fastgen, 1);
    rt_db_free_internal(&rip);
}

TEST_F(Fastgen4, HollowShapesAreOuterMinusInner) {
    // The sphere has radius 2 and wall 0.5, so its inner radius is 1.5 inches = 38.1 mm. The two
    // CCONE1 elements differ only in the end flags of their continuation cards: element 2 has a 1
    // for each end and is open, element 3 leaves both out and is closed. CCONE2 gives its inner
    // radii directly instead of a wall thickness.
    const std::string text =
        card({"SECTION", "1", "1", "1"}) + card({"GRID", "1", "", "0", "0", "0"}) +
        card({"GRID", "2", "", "0", "0", "10"}) + card({"CSPHERE", "1", "1", "1", "", "", "", "0.5", "2"}) +
        card({"CCONE1", "2", "1", "1", "2", "", "", "0.5", "2", "7"}) + card({"7", "2", "1", "1"}) +
        card({"CCONE1", "3", "1", "1", "2", "", "", "0.5", "2", "8"}) + card({"8", "2"}) +
        card({"CCONE2", "4", "1", "1", "2", "", "", "", "3", "9"}) + card({"9", "3", "1", "1"}) + "ENDDATA\n";
    ASSERT_EQ(read(text), 1);
    const std::vector<std::pair<int, std::string>> hollow_sphere = {{OP_UNION, "1001.1.s1"},
                                                                     {OP_SUBTRACT, "1001.1.s2"}};
    EXPECT_EQ(members(db(), "1001.1.s0"), hollow_sphere);
    EXPECT_NEAR(sphere(db(), "1001.1.s2").r, 38.1, 1e-9);

    // Open ends: the hollow runs from end to end; closed ends stop it one thickness short.
    auto inner = [&](const char *name) {
        rt_db_internal ip;
        // ASSERT macros return without a value and so cannot stand in a lambda that returns a
        // pair; EXPECT can.
        EXPECT_GE(rt_db_get_internal(&ip, db_lookup(db(), name, 0), db(), nullptr), 0);
        const auto *t = static_cast<rt_tgc_internal *>(ip.idb_ptr);
        const std::pair<double, double> vz{t->V[2], t->H[2]};
        EXPECT_NEAR(MAGNITUDE(t->A), 38.1, 1e-9);
        rt_db_free_internal(&ip);
        return vz;
    };
    const auto open = inner("1001.2.c2");
    EXPECT_NEAR(open.first, 0, 1e-9);
    EXPECT_NEAR(open.second, 254, 1e-9);
    const auto closed = inner("1001.3.c2");
    // The closed hollow starts 0.5 inch = 12.7 mm above the base and stops as far below the top,
    // so its length is 254 - 2 * 12.7 = 228.6 mm.
    EXPECT_NEAR(closed.first, 12.7, 1e-9);
    EXPECT_NEAR(closed.second, 254 - 25.4, 1e-9);
    const std::vector<std::pair<int, std::string>> cone2 = {{OP_UNION, "1001.4.d1"}, {OP_SUBTRACT, "1001.4.d2"}};
    EXPECT_EQ(members(db(), "1001.4.d0"), cone2);
}

TEST_F(Fastgen4, BadCardsAreSkippedOrStopThePass) {
    struct Case {
        const char *what;
        std::string body;
        const char *message;
        bool region;  // whether the assembly still ran
    };
    // A good element for the cases to carry along. Where the grid points are defined too, this
    // sphere alone is enough to build the region, so a missing comp_1001.r shows that the pass was
    // stopped and not that there was nothing to assemble.
    const std::string sph = card({"CSPHERE", "9", "1", "1", "", "", "", "", "1"});
    const Case cases[] = {
        {"grid number zero", card({"GRID", "0", "", "0", "0", "0"}) + sph, "ERROR: bad grid id number = 0\n",
         false},
        {"grid number past the table limit", card({"GRID", "10000001", "", "0", "0", "0"}) + sph,
         "ERROR: bad grid id number = 10000001\n", false},
        {"continuation missing", kGrids + sph + card({"CCONE2", "2", "1", "1", "2", "", "", "", "3", "5"}),
         "Unexpected EOF while reading continuation card for CCONE2\n", false},
        {"triangle on an undefined grid", kGrids + sph + card({"CTRI", "1", "1", "1", "2", "77"}),
         "ERROR: grid point 77 outside the grid table, skipping element\n\telement 1, component 1, group 1\n",
         true},
        {"sphere on an undefined grid", kGrids + sph + card({"CSPHERE", "3", "1", "4", "", "", "", "", "1"}),
         "f4_do_sphere: illegal grid number for center point 4, skipping sphere\n", true},
        {"line whose ends coincide", kGrids + sph + card({"CLINE", "3", "1", "2", "2", "", "", "0", "1"}),
         "Illegal grid points in CLINE (2 and 2), skipping\n", true},
        {"unknown card", kGrids + sph + "FROB 1 2 3\n", "ERROR: skipping unrecognized data type\nFROB 1 2 3\n",
         true},
        {"continuation of another card",
         kGrids + sph + card({"CHEX2", "4", "1", "1", "2", "3", "1", "2", "3", "11"}) + card({"12", "1", "2"}),
         "Continuation card numbers do not match for CHEX2 element (11 vs 12)\n"
         "\tskipping CHEX2 element: group_id = 1, comp_id = 1, element_id = 4\n",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        Log log;
        // The body is the last thing in the file, with no ENDDATA after it. The case of the
        // missing continuation relies on this: the end of the file comes where the card should be.
        ASSERT_EQ(read(card({"SECTION", "1", "1", "2"}) + c.body), 1);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        // Errors in one element skip that element and leave the region to be built; a bad grid
        // number or a file that ends inside an element prevents the assembly. The read returns 1
        // either way, so only the region tells the two apart.
        EXPECT_EQ(region_shape(db(), "comp_1001.r").is_region, c.region);
    }
}

// Group numbers of eight digits: their identifiers are held within the int range, and a range
// of the section list as wide as the int range is one entry rather than every number in it.
TEST_F(Fastgen4, HugeNumbersInWallCardsAndSectionLists) {
    // 44444444 * 1000 + 1 is 44444444001, far above the largest 32-bit int, 2147483647, so plain
    // int arithmetic on these group numbers would overflow.
    const std::string text = card({"WALL", "1", "1", "44444444", "1"}) + card({"HOLE", "99999999", "999", "2", "5"}) +
                             card({"SECTION", "1", "1", "2"}) + kGrids +
                             card({"CSPHERE", "1", "1", "1", "", "", "", "", "1"}) + "ENDDATA\n";
    // The range ends at the largest int, so a loop counting up to and including it in an int could
    // not end normally. Section 1001 lies inside the range and has to be read.
    ASSERT_EQ(read(text, {"--sections", "0-2147483647"}), 1);
    EXPECT_TRUE(region_shape(db(), "comp_1001.r").is_region);
    fresh();
    ASSERT_EQ(read(text, {"--sections", "1001"}), 1);
    EXPECT_TRUE(region_shape(db(), "comp_1001.r").is_region);
}

// An element number used twice: the second element's combination replaces the first one's
// solid of the same name instead of appending to it (which ended the process).
TEST_F(Fastgen4, RepeatedElementNumbersAndGroupNamesKeepTheRunAlive) {
    // The two cones share element number 5. The first has no inner radii and is a plain solid
    // under the name 1001.5.d0; the second has them and needs that name for a combination of outer
    // minus inner. The section's own name, "all", is also the name of the top group.
    const std::string text = card({"SECTION", "1", "1", "2"}) + card({"$NAME", "1", "1", "", "", "", ""}, "all") +
                             card({"GRID", "1", "", "0", "0", "0"}) + card({"GRID", "2", "", "0", "0", "1"}) +
                             card({"CCONE2", "5", "1", "1", "2", "", "", "", "2", "8"}) + card({"8", "2"}) +
                             card({"CCONE2", "5", "1", "1", "2", "", "", "", "2", "9"}) + card({"9", "2", "1", "1"}) +
                             "ENDDATA\n";
    ASSERT_EQ(read(text), 1);
    const std::vector<std::pair<int, std::string>> cone = {{OP_UNION, "1001.5.d1"}, {OP_SUBTRACT, "1001.5.d2"}};
    EXPECT_EQ(members(db(), "1001.5.d0"), cone);
    // The region gives way and takes a suffix, so that the top group keeps its name and holds the
    // series alone.
    EXPECT_EQ(region_shape(db(), "all_0").id, 1001);
    EXPECT_EQ(members(db(), "all"), (std::vector<std::pair<int, std::string>>{{OP_UNION, "1xxx_series"}}));
}

TEST_F(Fastgen4, VorskAndPlotSideFiles) {
    const std::string vorsk = scratch_.file("model.vorsk"), plot = scratch_.file("model.plot");
    const std::string text = card({"CBACKING", "1", "1", "2", "3", "0.5", "0.25", "7"}) + "CHGCOMP 1 2 3\n" +
                             card({"SECTION", "1", "1", "2"}) + kGrids + card({"CTRI", "1", "1", "1", "2", "3"}) +
                             "ENDDATA\n";
    ASSERT_EQ(read(text, {"--vorsk", vorsk.c_str(), "--plot", plot.c_str()}), 1);
    // The two pairs of group and component become 1001 and 2003, and 0.5 inch becomes 12.7 mm; the
    // fields 0.25 and 7 are carried over unchanged, as is the whole CHGCOMP line.
    EXPECT_EQ(gcv_test::slurp(vorsk), "CBACKING 1001 2003 12.7 0.25 7\nCHGCOMP 1 2 3\n");
    EXPECT_FALSE(gcv_test::slurp(plot).empty());
    fresh();
    // The folder does not exist, so the side file cannot be created, and that makes the whole read
    // fail although the model itself is good.
    EXPECT_EQ(read(text, {"--vorsk", scratch_.file("no/such/folder/v").c_str()}), 0);
}

TEST_F(Fastgen4, HexahedraHolesAndSplits) {
    std::string grids;
    // The unit cube, with the bottom ring first and the top ring above it in the same order. The
    // hexahedron cards name the corners in this order as grid points 1 to 8.
    const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; ++i)
        grids += card({"GRID", std::to_string(i + 1), "", std::to_string(corner[i][0]), std::to_string(corner[i][1]),
                       std::to_string(corner[i][2])});
    // HOLE makes component 1002 a hole in 1001. COMPSPLT cuts 1001 at 0.5 and gives the part cut
    // off the new identifier 1003, for which the text has no section of its own.
    const std::string text = card({"HOLE", "1", "1", "1", "2"}) + card({"COMPSPLT", "1", "1", "1", "3", "0.5"}) +
                             card({"SECTION", "1", "1", "2"}) + grids +
                             card({"CHEX1", "1", "1", "1", "2", "3", "4", "5", "6", "11"}) + card({"11", "7", "8"}) +
                             card({"SECTION", "1", "2", "2"}) + grids +
                             card({"CHEX2", "1", "1", "1", "2", "3", "4", "5", "6", "12"}) + card({"12", "7", "8"}) +
                             "ENDDATA\n";
    ASSERT_EQ(read(text), 1);
    // CHEX1 becomes a mesh, with two triangles for each of the six sides; CHEX2 becomes a solid
    // primitive instead, which is the b0 below.
    EXPECT_EQ(bot_shape(db(), "1001.1.t0").faces, 12u);
    EXPECT_TRUE(exists("1002.1.b0"));
    // Both parts start from the same solids and use the same cutting solid, one intersecting and
    // the other subtracting it, so together they fill the component without overlap. The hole has
    // to be taken out of each of them.
    const std::vector<std::pair<int, std::string>> first = {
        {OP_UNION, "solids_1001.s"}, {OP_INTERSECT, "splt_1001.s"}, {OP_SUBTRACT, "solids_1002.s"}};
    EXPECT_EQ(members(db(), "comp_1001.r"), first);
    const std::vector<std::pair<int, std::string>> second = {
        {OP_UNION, "solids_1001.s"}, {OP_SUBTRACT, "splt_1001.s"}, {OP_SUBTRACT, "solids_1002.s"}};
    EXPECT_EQ(members(db(), "comp_1003.r"), second);
    EXPECT_EQ(region_shape(db(), "comp_1003.r").id, 1003);
    EXPECT_EQ(members(db(), "holes"), (std::vector<std::pair<int, std::string>>{{OP_UNION, "solids_1002.s"}}));
    // A component used as a hole is only subtracted and listed under holes; it gets no region.
    EXPECT_FALSE(exists("comp_1002.r"));
}

TEST_F(Fastgen4, MissingInputAndFilesWithoutEnddata) {
    EXPECT_EQ(run("FASTGEN4 Reader", scratch_.file("absent.fg4")), 0);
    // The vehicle card supplies the title, in place of the input path. The end of the file closes
    // the last section just as ENDDATA would.
    ASSERT_EQ(read(card({"vehicle", "tank"}) + card({"SECTION", "1", "1", "2"}) + kGrids +
                   card({"CSPHERE", "1", "1", "1", "", "", "", "", "1"})),
              1);
    EXPECT_TRUE(region_shape(db(), "comp_1001.r").is_region);
    EXPECT_EQ(std::string(db()->dbi_title), "tank");
    fresh();
    // An empty file is a successful read of nothing, and no top group is made.
    ASSERT_EQ(read(""), 1);
    EXPECT_FALSE(exists("all"));
}

// ---- The writer ----------------------------------------------------------------------------------

class Fastgen4Writer : public Fastgen4 {
  protected:
    void sphere_solid(const char *name, double x, double r) {
        const point_t c = {x, 0, 0};
        // A failing ASSERT leaves only this helper; the test goes on and fails later where it
        // misses the solid.
        ASSERT_EQ(mk_sph(wdb(), name, c, r), 0);
    }
    void region(const char *name, std::vector<std::pair<int, const char *>> parts, const unsigned char *rgb = nullptr,
                int kind = 1) {
        zu_list head;
        ZU_LIST_INIT(&head);
        for (const auto &part : parts) mk_addmember(part.second, &head, nullptr, part.first);
        ASSERT_EQ(mk_comb(wdb(), name, &head, kind, nullptr, nullptr, rgb, 0, 0, 1, 100, 0, 0, 0), 0);
    }
    // Writes the named objects; the result and what was written to standard error.
    std::pair<int, std::string> write(std::vector<const char *> objects) {
        gcv_opts o = opts_;
        o.num_objects = objects.size();
        o.object_names = objects.data();
        out_ = scratch_.file("out.fg4");
        // Nothing between the start of the capture and the call that fetches it may return early:
        // gtest allows one capture of standard error at a time and ends the process when a second
        // is begun.
        testing::internal::CaptureStderr();
        const int result = run("FASTGEN4 Writer", out_, {}, &o);
        return {result, testing::internal::GetCapturedStderr()};
    }
    std::string output() { return gcv_test::slurp(out_); }
    std::string out_;
};

std::string pad(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

TEST_F(Fastgen4Writer, SphereRegionRoundTrip) {
    ASSERT_EQ(mk_id_units(wdb(), "test", "mm"), 0);
    sphere_solid("ball.s", 0, 25.4);
    const unsigned char red[3] = {255, 0, 0};
    region("ball.r", {{WMOP_UNION, "ball.s"}}, red);
    ASSERT_EQ(write({"ball.r"}).first, 1);
    // The whole file is compared, so the column layout counts. After the third number, 7 blanks
    // complete its field and 32 more are four empty fields, which puts the radius in the last one;
    // 25.4 mm is written as 1.0 inch. On the $NAME card the name begins after 56 columns.
    const std::string expected = "$COMMENT test\n"
                                 "$COMMENT libconv fastgen4 conversion\n" +
                                 pad("$NAME   0       1", 56) + "/ball.r\n" + "SECTION 0       1       2       \n" +
                                 "GRID    1               0.0     0.0     0.0     \n" + "$COMMENT ball.s\n" +
                                 "CSPHERE 1       1       1" + std::string(7 + 32, ' ') + "1.0     \n" + "\n\nENDDATA \n";
    EXPECT_EQ(output(), expected);
    const std::string colours = out_ + ".colors";
    // The line holds the first and the last identifier of a range and then the colour. Group 0 and
    // component 1 make the identifier 1, and the reader below takes the file as it stands.
    EXPECT_EQ(gcv_test::slurp(colours), "1 1 255 0 0\n");

    // Read back: the $NAME card stands before its SECTION card, so the reader ignores it.
    const std::string written = out_;
    fresh();
    Log log;
    ASSERT_EQ(run("FASTGEN4 Reader", written, {"--colors", colours.c_str()}), 1);
    EXPECT_TRUE(log.has("$NAME card for group 0 in section for group -1 ignored\n")) << log.text();
    const Sphere s = sphere(db(), "1.1.s0");
    ASSERT_TRUE(s.found);
    EXPECT_NEAR(s.r, 25.4, 1e-9);
    // With the name ignored, the region falls back to its number, filled up to four digits; the
    // names of solids, such as 1.1.s0, use the number without the zeros.
    const auto back = region_shape(db(), "comp_0001.r");
    ASSERT_TRUE(back.has_colour);
    EXPECT_EQ(std::vector<int>(back.rgb, back.rgb + 3), (std::vector<int>{255, 0, 0}));
}

TEST_F(Fastgen4Writer, NumberTexts) {
    struct Case {
        // Both values are in inches and are multiplied by 25.4 when the sphere is made, so the
        // expected texts can be compared with them directly.
        double x_inch, r_inch;
        const char *grid_x, *radius;
    };
    // Negative zero, and a negative value that rounds to zero, must not leave a minus sign. A
    // radius too small for six decimals is expected as the smallest number that can be written,
    // not as zero.
    const Case cases[] = {
        {0.5, 0.5, "0.5     ", "0.5     "},
        {-0.0, 1, "0.0     ", "1.0     "},
        {-0.00000001, 0.0000001, "0.0     ", "0.000001"},
        {100, 2.25, "100.0   ", "2.25    "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.radius);
        fresh();
        sphere_solid("b.s", c.x_inch * 25.4, c.r_inch * 25.4);
        region("b.r", {{WMOP_UNION, "b.s"}});
        ASSERT_EQ(write({"b.r"}).first, 1);
        const std::string text = output();
        EXPECT_NE(text.find(std::string("GRID    1               ") + c.grid_x), std::string::npos) << text;
        EXPECT_NE(text.find(std::string(32, ' ') + c.radius + "\n"), std::string::npos) << text;
    }
    fresh();
    // 1234567.5 takes nine characters and the field has eight. The writer has to fail here, since
    // a number cut short would be a different one.
    sphere_solid("b.s", 0, 1234567.5 * 25.4);
    region("b.r", {{WMOP_UNION, "b.s"}});
    const auto result = write({"b.r"});
    EXPECT_EQ(result.first, 0);
    EXPECT_EQ(result.second, "invalid input model ('value exceeds width of field')\n");
}

TEST_F(Fastgen4Writer, HollowSphereAndFacetizedFallback) {
    // The two spheres are concentric, so the region counts as one hollow sphere: a single CSPHERE
    // card is expected, with the outer radius 50 / 25.4 = 1.968503.
    sphere_solid("outer.s", 0, 50);
    sphere_solid("inner.s", 0, 20);
    region("hollow.r", {{WMOP_UNION, "outer.s"}, {WMOP_SUBTRACT, "inner.s"}});
    const point_t lo = {100, 0, 0}, hi = {140, 40, 40};
    ASSERT_EQ(mk_rpp(wdb(), "box.s", lo, hi), 0);
    // The ball is centred on the box's side at x = 140 and bites a dent into it. The writer has no
    // card for that shape, so the region is turned into triangles and neither of its two solids
    // may show up as a card.
    const point_t c = {140, 20, 20};
    ASSERT_EQ(mk_sph(wdb(), "bite.s", c, 10), 0);
    region("boxed.r", {{WMOP_UNION, "box.s"}, {WMOP_SUBTRACT, "bite.s"}});

    ASSERT_EQ(write({"hollow.r"}).first, 1);
    std::string text = output();
    EXPECT_NE(text.find("$COMMENT hollow.r\nCSPHERE 1       1       1" + std::string(32 + 7, ' ') + "1.968503\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("CSPHERE 2"), std::string::npos) << text;

    const auto result = write({"boxed.r"});
    ASSERT_EQ(result.first, 1) << result.second;
    text = output();
    EXPECT_NE(text.find("$COMMENT facetized\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("CHEX2"), std::string::npos) << text;
    EXPECT_EQ(text.find("CSPHERE"), std::string::npos) << text;
    EXPECT_NE(text.find("CTRI"), std::string::npos) << text;
}

TEST_F(Fastgen4Writer, WallsSplitsAndSectionNumbers) {
    sphere_solid("a.s", 0, 50);
    sphere_solid("w.s", 100, 5);
    // The solid subtracted here is also the body of w.r, so the writer can say that region 2 is a
    // wall in region 1 instead of working out the subtraction.
    region("a.r", {{WMOP_UNION, "a.s"}, {WMOP_SUBTRACT, "w.s"}});
    region("w.r", {{WMOP_UNION, "w.s"}});
    zu_list head;
    ZU_LIST_INIT(&head);
    mk_addmember("a.r", &head, nullptr, WMOP_UNION);
    mk_addmember("w.r", &head, nullptr, WMOP_UNION);
    ASSERT_EQ(mk_comb(wdb(), "top", &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(write({"top"}).first, 1);
    std::string text = output();
    EXPECT_NE(text.find("WALL    0       1       0       2       \n"), std::string::npos) << text;
    // The first match after the start of a.r's section must also be the last match in the file,
    // which leaves no room for a second copy.
    EXPECT_EQ(text.find("$COMMENT w.s\nCSPHERE 1       1       1", text.find("SECTION 0       1")),
              text.rfind("$COMMENT w.s\nCSPHERE"))
        << text;  // w.s is written once, in w.r's section only

    fresh();
    char name[32];
    // A section has three digits for its component, so one group holds 999 regions. The 999th,
    // r0998.r, is still component 999 of group 0, and the 1000th starts again as component 1 of
    // group 1.
    for (int i = 0; i < 1000; ++i) {
        snprintf(name, sizeof(name), "s%04d.s", i);
        sphere_solid(name, i, 0.25);
        char r[32];
        snprintf(r, sizeof(r), "r%04d.r", i);
        region(r, {{WMOP_UNION, name}});
    }
    std::vector<std::string> names;
    for (int i = 0; i < 1000; ++i) {
        snprintf(name, sizeof(name), "r%04d.r", i);
        names.push_back(name);
    }
    std::vector<const char *> objects;
    // The pointers are taken only once names is complete. While it still grows, a reallocation
    // could move the strings and leave earlier pointers dangling.
    for (const std::string &n : names) objects.push_back(n.c_str());
    ASSERT_EQ(write(objects).first, 1);
    text = output();
    EXPECT_NE(text.find(pad("$NAME   1       1", 56) + "/r0999.r\nSECTION 1       1       2"), std::string::npos);
    EXPECT_NE(text.find(pad("$NAME   0       999", 56) + "/r0998.r\n"), std::string::npos);
}

TEST_F(Fastgen4Writer, NothingToWalkWritesAnEmptyFile) {
    ASSERT_EQ(mk_id_units(wdb(), "empty", "mm"), 0);
    // Having no object to convert is not an error: the comments and ENDDATA are written, and no
    // colours are listed.
    ASSERT_EQ(write({}).first, 1);
    EXPECT_EQ(output(), "$COMMENT empty\n$COMMENT libconv fastgen4 conversion\n\nENDDATA \n");
    EXPECT_EQ(gcv_test::slurp(out_ + ".colors"), "");
}

TEST_F(Fastgen4Writer, SplitsConesLinesAndHexahedra) {
    sphere_solid("x.s", 0, 50);
    const vect_t up = {0, 0, 1};
    // The plane z = 10 mm divides the sphere: top.r intersects with the half-space and bot.r
    // subtracts it. Such a pair is written as one component and a COMPSPLT card, with the cut at
    // 10 / 25.4 = 0.3937 inch.
    ASSERT_EQ(mk_half(wdb(), "h.s", up, 10), 0);
    region("top.r", {{WMOP_UNION, "x.s"}, {WMOP_INTERSECT, "h.s"}});
    region("bot.r", {{WMOP_UNION, "x.s"}, {WMOP_SUBTRACT, "h.s"}});
    auto result = write({"top.r", "bot.r"});
    ASSERT_EQ(result.first, 1) << result.second;
    std::string text = output();
    // Equal positions mean that the first COMPSPLT in the file is exactly this card. They would
    // also be equal if neither text were found, which the next check rules out.
    EXPECT_EQ(text.find("COMPSPLT0       1       0       2       0.3937  \n"), text.find("COMPSPLT")) << text;
    EXPECT_NE(text.find("COMPSPLT"), std::string::npos) << text;
    // The second half comes into being through the split, as component 2, so it has no section or
    // name card.
    EXPECT_EQ(text.find("/bot.r"), std::string::npos) << text;

    fresh();
    const point_t base = {0, 0, 0};
    const vect_t height = {0, 0, 100};
    // The outer radii run from 30 to 20 mm and the inner ones from 20 to 10. In inches these are
    // 1.181102, 0.787401, 0.787401 and 0.3937; the middle two fill their eight columns completely,
    // so they stand in the card with no blank between them.
    ASSERT_EQ(mk_trc_h(wdb(), "oc.s", base, height, 30, 20), 0);
    ASSERT_EQ(mk_trc_h(wdb(), "ic.s", base, height, 20, 10), 0);
    region("cone.r", {{WMOP_UNION, "oc.s"}, {WMOP_SUBTRACT, "ic.s"}});
    // With its slash the name is 30 characters long, but after 56 columns an 80-column card has
    // room for 24. The writer therefore puts the full path in a comment and keeps the end of the
    // name on the card: three dots and the last 21 characters.
    const char *long_name = "a_region_name_of_29_letters.r";
    region(long_name, {{WMOP_UNION, "oc.s"}});
    result = write({"cone.r", long_name});
    ASSERT_EQ(result.first, 1) << result.second;
    text = output();
    EXPECT_NE(text.find("$COMMENT cone.r\nCCONE2  1       1       1       2       " + std::string(24, ' ') +
                        "1.181102" "1       \n1       0.7874010.7874010.3937  \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(std::string("$COMMENT /") + long_name + "\n" + pad("$NAME   0       1", 56) +
                        "..." + std::string(long_name).substr(8) + "\n"),
              std::string::npos)
        << text;

    fresh();
    const vect_t axis = {10, 0, 0};
    // The wall of 2 mm is thicker than the radius of 1 mm, so no valid card can describe this line
    // and the whole conversion fails.
    ASSERT_EQ(mk_cline(wdb(), "l.s", base, axis, 1, 2), 0);
    region("l.r", {{WMOP_UNION, "l.s"}});
    result = write({"l.r"});
    EXPECT_EQ(result.first, 0);
    EXPECT_EQ(result.second, "conversion failed ('invalid thickness')\n");
}

TEST_F(Fastgen4Writer, MeshesBecomeHexahedraOrTrianglesAndQuads) {
    const fastf_t v[24] = {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 0, 0, 10, 10, 0, 10, 10, 10, 10, 0, 10, 10};
    // Twelve triangles over the eight corners of a cube, listed in the order in which the writer
    // recognises a hexahedron.
    int hex[36] = {0, 1, 4, 1, 5, 4, 1, 2, 5, 2, 6, 5, 2, 3, 6, 3, 7, 6,
                   3, 0, 7, 0, 4, 7, 4, 6, 7, 4, 5, 6, 0, 1, 2, 0, 2, 3};
    ASSERT_EQ(mk_bot(wdb(), "hex.s", RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, 8, 12, v, hex, nullptr, nullptr), 0);
    region("hex.r", {{WMOP_UNION, "hex.s"}});
    // Exchanging two corners turns the first triangle from 0-1-4 into 1-0-4. The surface is the
    // same, but the list no longer fits the pattern, so this mesh has to be written face by face.
    std::swap(hex[0], hex[1]);
    ASSERT_EQ(mk_bot(wdb(), "mesh.s", RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, 8, 12, v, hex, nullptr, nullptr), 0);
    region("mesh.r", {{WMOP_UNION, "mesh.s"}});
    const fastf_t same[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const int one[3] = {0, 1, 2};
    ASSERT_EQ(mk_bot(wdb(), "dot.s", RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0, 3, 1, same, one, nullptr, nullptr), 0);
    region("dot.r", {{WMOP_UNION, "dot.s"}});
    auto result = write({"hex.r", "mesh.r", "dot.r"});
    ASSERT_EQ(result.first, 1) << result.second;
    const std::string text = output();
    // The slices below rely on the order in the file, dot.r, hex.r and mesh.r, which is not the
    // order of the request. If it changed, the subtractions of these positions would wrap around
    // and a slice would take in other sections.
    const size_t dot = text.find("/dot.r"), hexr = text.find("/hex.r"), mesh = text.find("/mesh.r");
    ASSERT_NE(dot, std::string::npos);
    ASSERT_NE(hexr, std::string::npos);
    ASSERT_NE(mesh, std::string::npos);
    // dot.r: one triangle whose corners coincide keeps three grid points.
    const std::string dot_part = text.substr(dot, hexr - dot);
    for (const char *g : {"GRID    1 ", "GRID    2 ", "GRID    3 "}) EXPECT_NE(dot_part.find(g), std::string::npos) << dot_part;
    EXPECT_NE(dot_part.find("CTRI    1       1       1       2       3       \n"), std::string::npos) << dot_part;
    const std::string hex_part = text.substr(hexr, mesh - hexr);
    // The eight corners do not fit on one card: six stand on the first, followed by the
    // continuation number 1, and the last two follow that number on the second.
    EXPECT_NE(hex_part.find("CHEX2   1       1       1       2       3       4       5       6       1       \n"
                            "1       7       8       \n"),
              std::string::npos)
        << hex_part;
    const std::string mesh_part = text.substr(mesh);
    EXPECT_EQ(mesh_part.find("CHEX"), std::string::npos) << mesh_part;
    // Some pairs of neighbouring triangles are joined into quads and the rest stay single, so both
    // cards appear.
    EXPECT_NE(mesh_part.find("CQUAD"), std::string::npos) << mesh_part;
    EXPECT_NE(mesh_part.find("CTRI"), std::string::npos) << mesh_part;
}

// A hollow cylinder is written as one CCONE1 with its wall thickness. The end flags mean
// different things to the two sides (the writer leaves an end blank whenever its outer radius is
// not zero, which the reader would take as a closed end), and the writer's sections are in volume
// mode, where the reader builds a CCONE1 as a solid cone: both files read back as the outer cone.
TEST_F(Fastgen4Writer, HollowCylinderIsOneCcone1AndReadsBackAsItsOuterCone) {
    struct Case {
        const char *what;
        double inner_base, inner_height;  // millimetres along +Z
        const char *continuation;
    };
    // The outer cylinder is 100 mm high. In the first case the hollow runs from 10 to 90 and
    // leaves 10 mm at each end; in the second it runs from 0 to 90 and leaves 10 mm at the top
    // only. Both match the side wall of 30 - 20 = 10 mm, so one thickness describes the whole
    // shape.
    const Case cases[] = {
        {"inset at both ends", 10, 80, "1       1.181102\n"},
        {"open at the base", 0, 90, "1       1.181102\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        const point_t base = {0, 0, 0}, inner_base = {0, 0, c.inner_base};
        const vect_t height = {0, 0, 100}, inner_height = {0, 0, c.inner_height};
        ASSERT_EQ(mk_trc_h(wdb(), "oc.s", base, height, 30, 30), 0);
        ASSERT_EQ(mk_trc_h(wdb(), "ic.s", inner_base, inner_height, 20, 20), 0);
        region("tube.r", {{WMOP_UNION, "oc.s"}, {WMOP_SUBTRACT, "ic.s"}});
        const auto result = write({"tube.r"});
        ASSERT_EQ(result.first, 1) << result.second;
        const std::string text = output();
        // The wall is 10 / 25.4 = 0.3937 inch. The radius 1.181102 fills its field, so the
        // continuation number 1 follows it directly.
        EXPECT_NE(text.find("$COMMENT tube.r\nCCONE1  1       1       1       2       " + std::string(16, ' ') +
                            "0.3937  1.1811021       \n" + c.continuation),
                  std::string::npos)
            << text;
        const std::string written = out_;
        fresh();
        ASSERT_EQ(run("FASTGEN4 Reader", written), 1);
        // A c2 would be the inner cone. Without one, c0 is the cone itself and not a combination,
        // which the type check below relies on.
        EXPECT_FALSE(exists("1.1.c2"));
        directory *dp = db_lookup(db(), "1.1.c0", 0);
        ASSERT_NE(dp, nullptr);
        rt_db_internal ip;
        ASSERT_GE(rt_db_get_internal(&ip, dp, db(), nullptr), 0);
        ASSERT_EQ(ip.idb_type, ID_TGC);
        const auto *cone = static_cast<rt_tgc_internal *>(ip.idb_ptr);
        // The file keeps six decimals of an inch, so 30 mm comes back as 1.181102 * 25.4 =
        // 29.99999; the tolerance has to allow for that rounding.
        EXPECT_NEAR(MAGNITUDE(cone->A), 30, 1e-4);
        EXPECT_NEAR(cone->H[2], 100, 1e-4);
        rt_db_free_internal(&ip);
    }
}

}  // namespace
