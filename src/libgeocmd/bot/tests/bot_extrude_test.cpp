// bot extrude: the CSG region of spheres, cylinders and prisms, the volumetric BoT and the
// checks on the input.

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/tgc.h>
#include <tracer/tree.h>
#include <zn/vmath.h>
#include <zu/bitv.h>

#include <array>
#include <cmath>
#include <limits>

#include "bot_fixture.h"
#include "bot_private.h"

namespace {

using bot_test::BotTest;
using bot_test::Mesh;
using P = std::array<double, 3>;

// A 10 x 10 square in z = 0 of two counter-clockwise triangles.
Mesh square() { return {{0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0}, {0, 1, 2, 0, 2, 3}}; }

// Every test starts with plate, two faces of thickness 2 in z = 0. Half of that, 1, is the radius
// and the prism offset that most of the expected numbers rest on.
class BotExtrude : public BotTest {
  protected:
    void SetUp() override {
        BotTest::SetUp();
        put("plate", square(), RT_BOT_CCW, RT_BOT_PLATE, {2, 2});
    }
    bool exists(const std::string &name) { return db_lookup(gedp_->dbip, name.c_str(), 0); }
    // Reads an object; the caller frees it.
    bool get(const std::string &name, rt_db_internal &in) {
        // The structure is initialised before the lookup result is tested, so it is in a defined
        // state even when the function returns false. In that case the callers free nothing.
        directory *dp = db_lookup(gedp_->dbip, name.c_str(), 0);
        RT_DB_INTERNAL_INIT(&in);
        return dp && rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) >= 0;
    }
    // The members of a region in tree order, each with its operator.
    std::vector<std::string> members(const std::string &region, bool *is_region = nullptr) {
        // The leaf callback captures nothing, since it is passed as a plain function pointer; it
        // reaches the list through the first user pointer instead. A region that cannot be read
        // gives an empty list.
        std::vector<std::string> names;
        rt_db_internal in;
        if (!get(region, in)) return names;
        auto *comb = static_cast<rt_comb_internal *>(in.idb_ptr);
        if (is_region) *is_region = comb->region_flag != 0;
        // The names alone describe the region because the tree may hold nothing but unions. A
        // region with no tree passes as well and gives no names.
        EXPECT_TRUE(!comb->tree || db_is_tree_all_unions(comb->tree));
        db_tree_funcleaf(
            gedp_->dbip, comb, comb->tree,
            [](db_i *, rt_comb_internal *, union tree *leaf, void *out, void *, void *, void *) {
                static_cast<std::vector<std::string> *>(out)->push_back(leaf->tr_l.tl_name);
            },
            &names, nullptr, nullptr, nullptr);
        rt_db_free_internal(&in);
        return names;
    }
    // Returns stored corner k, from 0 to 7. An object that cannot be read gives (0, 0, 0), which
    // is none of the corners expected in these tests, so a missing prism shows up as a mismatch.
    P arb_point(const std::string &name, int k) {
        rt_db_internal in;
        P p{};
        if (!get(name, in)) return p;
        auto *arb = static_cast<rt_arb_internal *>(in.idb_ptr);
        p = {arb->pt[k][0], arb->pt[k][1], arb->pt[k][2]};
        rt_db_free_internal(&in);
        return p;
    }
};

void expect_point(const P &got, const P &want) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << k;
}

TEST_F(BotExtrude, RegionOfInteriorEdgesAndFaces) {
    ASSERT_EQ(run({"bot", "extrude", "-C", "plate", "plate.r"}), 0) << out();
    // Starts as false so that the later check proves members() really read the flag from the
    // stored object.
    bool region = false;
    EXPECT_EQ(members("plate.r", &region),
              (std::vector<std::string>{"plate.rcc.0_2", "plate.arb6.0", "plate.arb6.1"}));
    EXPECT_TRUE(region);
    // Boundary vertices and edges get nothing without -R.
    EXPECT_FALSE(exists("plate.sph.0"));
    EXPECT_FALSE(exists("plate.rcc.0_1"));

    rt_db_internal in;
    ASSERT_TRUE(get("plate.rcc.0_2", in));
    auto *tgc = static_cast<rt_tgc_internal *>(in.idb_ptr);
    EXPECT_NEAR(MAGNITUDE(tgc->A), 1.0, 1e-9);  // the mean half-thickness
    // The cylinder runs along the shared diagonal: its base is at vertex 0 and its height vector
    // leads to vertex 2.
    expect_point({tgc->V[0], tgc->V[1], tgc->V[2]}, {0, 0, 0});
    expect_point({tgc->H[0], tgc->H[1], tgc->H[2]}, {10, 10, 0});
    rt_db_free_internal(&in);

    // Prism 0 from A (0,0,0), B (10,0,0), C (10,10,0) with the unit normal +z and h = 1.
    const std::vector<P> want = {{10, 0, -1}, {0, 0, -1}, {0, 0, 1},
                                 {10, 0, 1},  {10, 10, -1}, {10, 10, 1}};
    // The corners come in the order B, A below the face, A, B above it, then C below and C above.
    // B = (10, 0, 0) moved by -1 along z gives the first one, (10, 0, -1). The last one is read
    // from slot 6 because slot 5 repeats slot 4.
    const int slot[6] = {0, 1, 2, 3, 4, 6};  // P5 and P6 fill two stored corners each
    for (int k = 0; k < 6; ++k) expect_point(arb_point("plate.arb6.0", slot[k]), want[k]);
}

TEST_F(BotExtrude, RoundedEdgesAddEverySphereAndCylinder) {
    // Four vertices, five edges and two faces give eleven members. Edge 0-2 belongs to both faces
    // but appears once, and the lower vertex number comes first in each edge name.
    ASSERT_EQ(run({"bot", "extrude", "-R", "-C", "plate", "plate.r"}), 0) << out();
    EXPECT_EQ(members("plate.r"),
              (std::vector<std::string>{"plate.sph.0", "plate.sph.1", "plate.sph.2",
                                        "plate.sph.3", "plate.rcc.0_1", "plate.rcc.0_2",
                                        "plate.rcc.0_3", "plate.rcc.1_2", "plate.rcc.2_3",
                                        "plate.arb6.0", "plate.arb6.1"}));
    rt_db_internal in;
    ASSERT_TRUE(get("plate.sph.2", in));
    auto *ell = static_cast<rt_ell_internal *>(in.idb_ptr);
    // Both faces meet at vertex 2, each with half-thickness 1, so the mean is 1.
    EXPECT_NEAR(MAGNITUDE(ell->A), 1.0, 1e-9);
    expect_point({ell->V[0], ell->V[1], ell->V[2]}, {10, 10, 0});
    rt_db_free_internal(&in);
}

TEST_F(BotExtrude, RadiiAreMeanHalfThicknessesAndClockwiseFlipsThePrisms) {
    // Two faces of thickness 2 and 6 share edge 0-2: its cylinder has radius (1 + 3) / 2.
    put("cw", square(), RT_BOT_CW, RT_BOT_PLATE, {2, 6});
    ASSERT_EQ(run({"bot", "extrude", "-C", "-R", "cw", "cw.r"}), 0) << out();
    rt_db_internal in;
    ASSERT_TRUE(get("cw.rcc.0_2", in));
    EXPECT_NEAR(MAGNITUDE(static_cast<rt_tgc_internal *>(in.idb_ptr)->A), 2.0, 1e-9);
    rt_db_free_internal(&in);
    // Edge 2-3 belongs only to the second face, of thickness 6, so there is nothing to average and
    // the radius is 3.
    ASSERT_TRUE(get("cw.rcc.2_3", in));
    EXPECT_NEAR(MAGNITUDE(static_cast<rt_tgc_internal *>(in.idb_ptr)->A), 3.0, 1e-9);
    rt_db_free_internal(&in);
    // Clockwise: P1 lies on the side of the right-hand normal.
    expect_point(arb_point("cw.arb6.0", 0), {10, 0, 1});
    // The second face is 0, 2, 3, so its P1 comes from vertex 2 at (10, 10, 0). Its half-thickness
    // of 3 lifts that to z = 3.
    expect_point(arb_point("cw.arb6.1", 0), {10, 10, 3});
}

TEST_F(BotExtrude, RefusedPrimitivesAreLeftOutOfTheRegion) {
    // Vertices 1 and 4 coincide: the cylinder on the zero-length edge 1-4 cannot be written.
    // A zero-area face still gets its flat prism.
    put("degen", {{0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0, 10, 0, 0}, {0, 1, 2, 0, 2, 3, 1, 4, 2}},
        RT_BOT_CCW, RT_BOT_PLATE, {2, 2, 2});
    // A refused primitive does not fail the command; the region is made from the ones that could
    // be written.
    ASSERT_EQ(run({"bot", "extrude", "-R", "-C", "degen", "d.r"}), 0) << out();
    const std::vector<std::string> names = members("d.r");
    // A region may name an object that does not exist, so each member is looked up.
    for (const std::string &n : names) EXPECT_TRUE(exists(n)) << n;
    EXPECT_FALSE(exists("degen.rcc.1_4"));
    // The missing object and the missing name are separate facts: the cylinder must be neither in
    // the database nor in the region's tree.
    EXPECT_EQ(std::count(names.begin(), names.end(), "degen.rcc.1_4"), 0);
    // Face 2 is 1, 4, 2. Vertices 1 and 4 are both at (10, 0, 0), which leaves it without area,
    // but its prism is still a member.
    EXPECT_EQ(std::count(names.begin(), names.end(), "degen.arb6.2"), 1);
}

TEST_F(BotExtrude, InPlaceRegionKeepsTheInput) {
    ASSERT_EQ(run({"bot", "extrude", "-i", "-C", "plate"}), 0) << out();
    // In place there is no output name to give, so the region's name is made from the input name.
    // Its three members are one cylinder and two prisms.
    EXPECT_EQ(members("plate_extrusion.r").size(), 3u);
    rt_db_internal in;
    ASSERT_TRUE(get("plate", in));
    // With -C the in-place option leaves the plate as it is. In volume mode, tested below, the
    // same option replaces it.
    EXPECT_EQ(static_cast<rt_bot_internal *>(in.idb_ptr)->bot_mode, RT_BOT_PLATE);
    rt_db_free_internal(&in);
    EXPECT_EQ(run({"bot", "extrude", "-i", "-C", "plate"}), 1);
    EXPECT_EQ(out(), "Object plate_extrusion.r already exists!\n");
}

TEST_F(BotExtrude, VolumeMode) {
    geocmd_test::LogCapture log;
    ASSERT_EQ(run({"bot", "extrude", "plate", "vol"}), 0) << out();
    EXPECT_NE(log.text().find("Processing plate\n"), std::string::npos);
    // The time itself varies, so the test finds the fixed words before it and then searches for
    // the ending from that position on.
    const size_t at = log.text().find("BoT plate extruded in ");
    ASSERT_NE(at, std::string::npos) << log.text();
    EXPECT_NE(log.text().find(" seconds\n", at), std::string::npos);
    // Checks the result through another command, bot check, which must answer 1 for the new
    // volume.
    ASSERT_EQ(run({"bot", "check", "vol"}), 0);
    EXPECT_EQ(out(), "1");

    // Quiet keeps the timing line and drops the progress line.
    log.clear();
    ASSERT_EQ(run({"bot", "extrude", "-q", "plate", "vol2"}), 0) << out();
    EXPECT_EQ(log.text().find("Processing"), std::string::npos);
    EXPECT_NE(log.text().find("BoT plate extruded in "), std::string::npos);

    // In place replaces the plate by the solid.
    ASSERT_EQ(run({"bot", "extrude", "-i", "plate"}), 0) << out();
    rt_db_internal in;
    ASSERT_TRUE(get("plate", in));
    EXPECT_EQ(static_cast<rt_bot_internal *>(in.idb_ptr)->bot_mode, RT_BOT_SOLID);
    rt_db_free_internal(&in);
}

TEST_F(BotExtrude, Refusals) {
    put("s", bot_test::box());
    // Both thicknesses are above zero, yet neither counts as one: the table expects the message
    // about non-degenerate thicknesses for this mesh.
    put("p0", square(), RT_BOT_CCW, RT_BOT_PLATE, {1e-9, 1.1920928955078125e-7});
    put("nocos", square(), RT_BOT_CCW, RT_BOT_PLATE_NOCOS, {2, 2});
    // Only bit 1 is set, so a single face with the mode is enough for the refusal expected below.
    // The vector is freed here, after the mesh has been written.
    zu_bitv *modes = zu_bitv_new(2);
    zu_bitv_set(modes, 1);
    ASSERT_EQ(mk_bot(wdb_, "fm", RT_BOT_PLATE, RT_BOT_CCW, 0, 4, 2, square().v.data(),
                     square().f.data(), std::vector<fastf_t>{2, 2}.data(), modes),
              0);
    zu_bitv_free(modes);
    // The quiet option hides some texts but not the outcome. For nocos the text is empty and the
    // status is still 1, while the message that an object is not in plate mode is printed even
    // with -q. A plate with no usable thickness returns 0, since there is nothing to convert. With
    // -F, nocos first gets its warning and then fails in the conversion itself.
    struct Case {
        std::vector<const char *> words;
        int status;
        std::string text;
    } cases[] = {
        {{"bot", "extrude", "s", "out"}, 1, "Object s is not a plate mode bot\n"},
        {{"bot", "extrude", "-q", "s", "out"}, 1, "Object s is not a plate mode bot\n"},
        {{"bot", "extrude", "p0", "out"}, 0,
         "bot p0 does not have any non-degenerate face thicknesses\n"},
        {{"bot", "extrude", "-q", "-C", "p0", "out"}, 0, ""},
        {{"bot", "extrude", "plate"}, 1, "bot extrude [options] <objname> [output_obj]"},
        {{"bot", "extrude", "-i", "plate", "x"}, 1, "bot extrude [options] <objname> [output_obj]"},
        {{"bot", "extrude", "plate", "s"}, 1, "Object s already exists!\n"},
        {{"bot", "extrude", "nocos", "out"}, 1,
         "bot nocos is using RT_BOT_PLATE_NOCOS mode.\n\nCannot be accurately represented as a "
         "volume.  To force volumetric BoT generation, use the -F flag.\n"},
        {{"bot", "extrude", "-q", "nocos", "out"}, 1, ""},
        {{"bot", "extrude", "-F", "nocos", "out"}, 1,
         "WARNING: object nocos is using RT_BOT_PLATE_NOCOS mode\n\nConversion will report "
         "different thicknesses depending on incoming ray directions.\nVolumetric conversion "
         "failed"},
        {{"bot", "extrude", "fm", "out"}, 1,
         "bot fm has face_mode set (i.e. it exhibits view-dependent shotline behavior).\n\n"
         "Cannot be accurately represented as a volume.  To force volumetric BoT generation, use "
         "the -F flag.\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.status) << c.text;
        EXPECT_EQ(out(), c.text);
    }
    // The cases that could produce a result share this output name, so one lookup after the loop
    // covers them, among them p0, which returned 0.
    EXPECT_FALSE(exists("out"));

    // Infinite or undefined numbers on a face are refused in both modes, before anything is
    // built.
    Mesh inf = square();
    // Entry 3 is the x of vertex 1, which only the first face uses; one bad corner on one face is
    // enough.
    inf.v[3] = std::numeric_limits<double>::infinity();
    put("inf", inf, RT_BOT_CCW, RT_BOT_PLATE, {2, 2});
    // Here the vertices are good and the thickness of the second face is the undefined number.
    put("nan", square(), RT_BOT_CCW, RT_BOT_PLATE, {2, std::nan("")});
    for (const char *name : {"inf", "nan"})
        for (const char *mode : {"-C", "-R"}) {
            EXPECT_EQ(run({"bot", "extrude", mode, name, "out"}), 1) << name << mode;
            EXPECT_EQ(out(), std::string("bot ") + name +
                                 " has a vertex or thickness that is not a finite number\n");
        }
    EXPECT_FALSE(exists("out"));
    // The primitives of a region are objects of their own, so a missing output does not prove that
    // nothing was written. This looks for the first prism.
    EXPECT_FALSE(exists("inf.arb6.0"));

    // With -F and -C a plate without obliquity still gives its region.
    ASSERT_EQ(run({"bot", "extrude", "-F", "-C", "nocos", "n.r"}), 0);
    EXPECT_EQ(members("n.r").size(), 3u);
    ASSERT_EQ(run({"bot", "extrude", "-F", "-C", "fm", "f.r"}), 0);
    // Forcing the conversion turns the refusal into a warning, and the region is still made.
    EXPECT_EQ(out(), "WARNING: object fm has one or more faces with face_mode set.\n\nVolumetric "
                     "BoT will report different in/out hit points than the original.\n");
}

TEST_F(BotExtrude, UsageAndDocumentation) {
    // This option gives a short description with status 0, unlike the usage text below, which
    // comes with status 2.
    EXPECT_EQ(run({"bot", "extrude", "--print-help"}), 0);
    EXPECT_EQ(out(), "bot extrude [options] <objname> [output_obj]\ngenerate a volumetric BoT or "
                     "CSG tree from the specified plate mode BoT object\n");
    EXPECT_EQ(run({"bot", "extrude"}), 2);
    // Keeps the text for the last check, because the next run replaces the output.
    const std::string usage = out();
    EXPECT_EQ(usage.rfind("Usage: bot extrude [options] input_bot [output_name]\nOptions:\n", 0),
              0u)
        << usage;
    EXPECT_NE(usage.find("--max-area-delta"), std::string::npos) << usage;
    // The names alone would make a valid call; -h takes precedence and gives exactly the text of a
    // call without arguments.
    EXPECT_EQ(run({"bot", "extrude", "-h", "plate", "x"}), 2);
    EXPECT_EQ(out(), usage);
}

}  // namespace
