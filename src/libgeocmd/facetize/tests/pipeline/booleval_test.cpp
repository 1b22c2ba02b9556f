// Boolean evaluation over meshes: leaf meshes with their checks and mirroring, half-space cuts,
// the mesh booleans with tolerated and untolerated failures, empty results, result writing with
// its mark, the volume probe and the thin-face repair.

#include <gtest/gtest.h>
#include <tracer/mesh_bool.h>
#include <tracer/prim/half.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zu/log.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geocmd_fixture.h"
#include "pipeline_fixture.h"

namespace {

using facetize_test::box_bot;
using facetize_test::comb;
using facetize_test::read_bot;
using facetize_test::TestState;
using geocmd_test::LogCapture;

// Evaluates small boolean trees over box meshes and a half-space, writes the result as a BoT into
// the same database and reads it back to compare bounds, faces, volume and messages. The fixture
// builds the shared solids and combinations once per test, and its eval helper runs one evaluation
// as item 1 of 1. Further tests call the steps below that directly: the mirror check, the status
// texts, the conversion of a leaf BoT to a mesh, and the tree callbacks. Sizes are chosen so that
// expected bounds and volumes can be worked out by hand.
class BoolEval : public geocmd_test::GedWithDb {
  protected:
    // The base class has to run first, because gedp_ is used on the next line to open the write
    // handle.
    void SetUp() override {
        GedWithDb::SetUp();
        w_ = wdb_dbopen(gedp_->dbip, 0);
        ASSERT_EQ(box_bot(w_, "k", {0, 0, 0}, {10, 10, 10}), 0);
        const vect_t up = {0, 0, 1};
        // The normal points up at distance 5, so the solid side is z <= 5: subtracting h from k
        // leaves z 5..10 and intersecting leaves 0..5.
        ASSERT_EQ(mk_half(w_, "h", up, 5), 0);
        ASSERT_EQ(box_bot(w_, "far", {100, 100, 100}, {110, 110, 110}), 0);
        ASSERT_EQ(box_bot(w_, "j", {5, 5, 5}, {15, 15, 15}), 0);
        // A BoT of two vertices
        const double v2[] = {0, 0, 0, 1, 0, 0};
        // The indices are within range, so the leaf is refused for its vertex count and not for a
        // bad index.
        const int f2[] = {0, 1, 1};
        ASSERT_EQ(mk_bot(w_, "x", RT_BOT_SOLID, RT_BOT_CCW, 0, 2, 1, v2, f2, nullptr, nullptr), 0);
        ASSERT_EQ(comb(w_, "k-h", {{'u', "k"}, {'-', "h"}}), 0);
        ASSERT_EQ(comb(w_, "k+h", {{'u', "k"}, {'+', "h"}}), 0);
        ASSERT_EQ(comb(w_, "kuh", {{'u', "k"}, {'u', "h"}}), 0);
        ASSERT_EQ(comb(w_, "huk", {{'u', "h"}, {'u', "k"}}), 0);
        ASSERT_EQ(comb(w_, "xuk", {{'u', "x"}, {'u', "k"}}), 0);
        ASSERT_EQ(comb(w_, "n", {{'u', "k"}, {'+', "far"}}), 0);
        ASSERT_EQ(comb(w_, "kuj", {{'u', "k"}, {'u', "j"}}), 0);
    }
    // Returns 0 on success and 1 on failure. Several names are united into the one output object.
    int eval(TestState &t, std::vector<const char *> names, const char *out) {
        return bot_booleval(t.s, gedp_->dbip, w_, static_cast<int>(names.size()), names.data(),
                            out, 1, 1, 1);
    }
    rt_wdb *w_ = nullptr;
};

TEST_F(BoolEval, HalfSpaceCutsAndUnions) {
    struct Case {
        const char *tree;
        double zlo, zhi;
    } cases[] = {{"k-h", 5, 10}, {"k+h", 0, 5}, {"kuh", 0, 10}};
    // In "kuh" the half-space is the right operand of a union and adds nothing, so the bounds stay
    // those of k, 0..10.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tree);
        TestState t(gedp_, gedp_->dbip);
        const std::string out = std::string(c.tree) + ".bot";
        ASSERT_EQ(eval(t, {c.tree}, out.c_str()), 0) << t.error();
        auto bot = read_bot(gedp_->dbip, out.c_str());
        ASSERT_TRUE(bot);
        EXPECT_GT(bot->faces, 0u);
        EXPECT_NEAR(bot->lo[2], c.zlo, 1e-9);
        EXPECT_NEAR(bot->hi[2], c.zhi, 1e-9);
        EXPECT_NEAR(bot->lo[0], 0, 1e-9);
        EXPECT_NEAR(bot->hi[0], 10, 1e-9);
        // The facetized mark is read back from the database, so this also covers the writing of
        // the result.
        EXPECT_EQ(bot->facetized, "1");
    }
}

TEST_F(BoolEval, HalfSpaceOnTheLeftFailsOrIsDroppedWhenTolerated) {
    const std::string msg =
        "unsupported boolean tree: left input 'h' to UNION is a halfspace. Halfspaces must be "
        "used as right-side subtract/intersect operands for facetize Manifold evaluation.";
    {
        TestState t(gedp_, gedp_->dbip);
        LogCapture log;
        // The order of operands decides: "kuh" succeeds above, while the same union with h on the
        // left fails and writes no object.
        EXPECT_EQ(eval(t, {"huk"}, "huk.bot"), 1);
        EXPECT_NE(log.text().find("Processing huk.bot [1 of 1]... failed: " + msg + "\n"),
                  std::string::npos)
            << log.text();
        EXPECT_EQ(db_lookup(gedp_->dbip, "huk.bot", 0), nullptr);
    }
    {
        // Tolerated: the union node is dropped, and with it the whole tree
        TestState t(gedp_, gedp_->dbip);
        t.s->tolerate_failures = 1;
        LogCapture log;
        // Tolerating the failure changes how it is recorded, not the return value: the dropped
        // union is the root, so nothing is left to write.
        EXPECT_EQ(eval(t, {"huk"}, "huk.bot"), 1);
        EXPECT_EQ(t.s->tolerated_count, 1);
        EXPECT_EQ(t.tolerated(), "  - boolean subtree omitted: " + msg + "\n");
        EXPECT_NE(log.text().find(" failed: all evaluated components were omitted after "
                                  "tolerated failures; no partial result could be generated\n"),
                  std::string::npos)
            << log.text();
    }
}

TEST_F(BoolEval, TwoVertexLeafIsRecordedAndCountsAsEmpty) {
    TestState t(gedp_, gedp_->dbip);
    // The evaluation succeeds although an error text is recorded. The leaf counts as empty, and
    // the result is k alone with its 12 triangles.
    ASSERT_EQ(eval(t, {"xuk"}, "xuk.bot"), 0);
    EXPECT_EQ(t.error(),
              "BoT leaf 'x' has only 2 vertices; at least 3 are needed for a manifold mesh");
    auto bot = read_bot(gedp_->dbip, "xuk.bot");
    ASSERT_TRUE(bot);
    EXPECT_EQ(bot->faces, 12u);
    EXPECT_NEAR(bot->hi[0], 10, 1e-9);
}

TEST_F(BoolEval, DisjointIntersectionWritesABotWithoutFaces) {
    TestState t(gedp_, gedp_->dbip);
    LogCapture log;
    // The boxes 0..10 and 100..110 do not meet. An empty result is still a success, and it is
    // written and marked like any other.
    ASSERT_EQ(eval(t, {"n"}, "n.bot"), 0);
    EXPECT_EQ(log.text(), "Processing n.bot [1 of 1]... Success.\n");
    auto bot = read_bot(gedp_->dbip, "n.bot");
    ASSERT_TRUE(bot);
    EXPECT_EQ(bot->faces, 0u);
    EXPECT_EQ(bot->facetized, "1");
}

TEST_F(BoolEval, SeveralInputsAreUnited) {
    TestState t(gedp_, gedp_->dbip);
    ASSERT_EQ(eval(t, {"k", "j"}, "two.bot"), 0);
    auto bot = read_bot(gedp_->dbip, "two.bot");
    ASSERT_TRUE(bot);
    // k spans 0..10 and j spans 5..15, so their union spans 0..15.
    EXPECT_NEAR(bot->lo[0], 0, 1e-9);
    EXPECT_NEAR(bot->hi[0], 15, 1e-9);
}

TEST_F(BoolEval, ProgressLineForms) {
    struct Case {
        int index, total;
        std::string line;
    } cases[] = {{1, 3, "Processing p [1 of 3]..."},
                 {2, -1, "Processing p [2 perturb]..."},
                 {1, 0, "Processing p..."}};
    // A positive total gives "[index of total]", -1 gives the perturb form and 0 leaves the
    // brackets out.
    for (const Case &c : cases) {
        TestState t(gedp_, gedp_->dbip);
        LogCapture log;
        const char *names[] = {"k"};
        ASSERT_EQ(bot_booleval(t.s, gedp_->dbip, w_, 1, names, "p", 1, c.index, c.total), 0);
        // rfind with position 0 can match only at the start of the text, so this is a prefix test
        // and the rest of the line is left open.
        EXPECT_EQ(log.text().rfind(c.line, 0), 0u) << log.text();
    }
}

TEST_F(BoolEval, MissingArgumentsFailSilently) {
    TestState t(gedp_, gedp_->dbip);
    LogCapture log;
    const char *names[] = {"k"};
    // A null state, database, write handle or output name returns 1 before the progress line is
    // logged.
    EXPECT_EQ(bot_booleval(nullptr, gedp_->dbip, w_, 1, names, "p", 1, 1, 1), 1);
    EXPECT_EQ(bot_booleval(t.s, nullptr, w_, 1, names, "p", 1, 1, 1), 1);
    EXPECT_EQ(bot_booleval(t.s, gedp_->dbip, nullptr, 1, names, "p", 1, 1, 1), 1);
    EXPECT_EQ(bot_booleval(t.s, gedp_->dbip, w_, 1, names, nullptr, 1, 1, 1), 1);
    EXPECT_EQ(log.text(), "");
}

TEST_F(BoolEval, NoExistingInputWritesAnEmptyBotUnlessNoEmpty) {
    {
        TestState t(gedp_, gedp_->dbip);
        // A name that is not in the database is no error: the evaluation returns 0 and writes a
        // BoT without faces.
        ASSERT_EQ(eval(t, {"nothing"}, "e.bot"), 0);
        auto bot = read_bot(gedp_->dbip, "e.bot");
        ASSERT_TRUE(bot);
        EXPECT_EQ(bot->faces, 0u);
    }
    {
        TestState t(gedp_, gedp_->dbip);
        t.s->no_empty = 1;
        LogCapture log;
        // With no_empty set the call still returns 0 and logs success, so a caller cannot take 0
        // to mean that the object exists.
        ASSERT_EQ(eval(t, {"nothing"}, "e2.bot"), 0);
        EXPECT_EQ(db_lookup(gedp_->dbip, "e2.bot", 0), nullptr);
        EXPECT_EQ(log.text(), "Processing e2.bot [1 of 1]... Success.\n");
    }
}

TEST_F(BoolEval, MirroredLeafKeepsItsVolume) {
    // The matrix negates x, which moves the box 0..10 to -10..0. Mirroring also reverses the
    // winding of the triangles, so they must be turned back for the leaf to count as solid.
    const double mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(comb(w_, "mk", {{'u', "k"}}, mirror), 0);
    ASSERT_EQ(comb(w_, "mkuk", {{'u', "mk"}, {'u', "k"}}), 0);
    TestState t(gedp_, gedp_->dbip);
    ASSERT_EQ(eval(t, {"mkuk"}, "m.bot"), 0) << t.error();
    auto bot = read_bot(gedp_->dbip, "m.bot");
    ASSERT_TRUE(bot);
    // The mirrored half and k meet at x = 0, so together they span -10..10.
    EXPECT_NEAR(bot->lo[0], -10, 1e-9);
    EXPECT_NEAR(bot->hi[0], 10, 1e-9);
}

TEST_F(BoolEval, LeavesTakeThePlansVariantsByRole) {
    ASSERT_EQ(box_bot(w_, "kv", {-1, -1, -1}, {11, 11, 11}), 0);
    ASSERT_EQ(comb(w_, "jk", {{'u', "j"}, {'-', "k"}}), 0);
    TestState t(gedp_, gedp_->dbip);
    t.s->plan = new perturb_plan;
    // The key is the leaf's full path followed by its role, here "#sub" for a subtracted operand.
    t.s->plan->variant_of["/jk/k#sub"] = "kv";
    t.s->plan->variant_of["/jk/j#sub"] = "kv";  // j is no subtracted operand: not taken
    // Had j taken the variant too, the result would be kv less itself, which is empty, and the
    // bounds below would fail.
    ASSERT_EQ(eval(t, {"jk"}, "jk.bot"), 0) << t.error();
    auto bot = read_bot(gedp_->dbip, "jk.bot");
    ASSERT_TRUE(bot);
    // j (5..15) less the variant (-1..11) instead of k (0..10)
    EXPECT_NEAR(bot->lo[0], 5, 1e-9);
    EXPECT_NEAR(bot->hi[0], 15, 1e-9);
    EXPECT_EQ(bot->faces > 0, true);
    // Without the plan in use the leaf itself is taken
    t.s->use_plan = 0;
    ASSERT_EQ(eval(t, {"jk"}, "jk2.bot"), 0);
    auto plain = read_bot(gedp_->dbip, "jk2.bot");
    ASSERT_TRUE(plain);
    // The cut corner lies at 11 with the variant, at 10 without it
    auto has = [](const facetize_test::BotInfo &b, double v) {
        // The values are compared exactly, which works because the corners lie on whole numbers.
        return std::find(b.coords.begin(), b.coords.end(), v) != b.coords.end();
    };
    // The bounds alone cannot tell the two runs apart, as both give 5..15; the corner left by the
    // cut can.
    EXPECT_TRUE(has(*bot, 11));
    EXPECT_FALSE(has(*bot, 10));
    EXPECT_TRUE(has(*plain, 10));
    EXPECT_FALSE(has(*plain, 11));
}

TEST(FacetizeMirror, OnlyOddDeterminantsMirror) {
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The determinant of the upper left 3x3 part is 0*0 - (-1)*1 = 1, so a rotation does not
    // mirror in spite of its negative entry.
    const double rot_z[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The determinant is -2: its sign decides, not its size.
    const double scale_y[16] = {1, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The offsets 5, -3 and 7 stand in the fourth column and play no part in the determinant.
    const double moved[16] = {1, 0, 0, 5, 0, 1, 0, -3, 0, 0, 1, 7, 0, 0, 0, 1};
    EXPECT_FALSE(facetize_mat_mirrors(identity));
    EXPECT_FALSE(facetize_mat_mirrors(rot_z));
    EXPECT_FALSE(facetize_mat_mirrors(moved));
    EXPECT_TRUE(facetize_mat_mirrors(scale_y));
}

TEST(FacetizeManifoldStatus, TextsByCode) {
    // Codes outside the table, here 13 and -1, must give "Unknown Error" and not read past its
    // ends.
    const std::vector<std::pair<int, const char *>> cases = {
        {0, "No Error"},           {1, "Non Finite Vertex"},     {2, "Not Manifold"},
        {5, "Missing Position Properties"}, {11, "Invalid Construction"},
        {12, "Result Too Large"},  {13, "Unknown Error"},        {-1, "Unknown Error"}};
    for (const auto &[code, text] : cases) EXPECT_STREQ(manifold_status_text(code), text) << code;
}

// The leaf checks, in the order they are made
TEST(FacetizeBotToManifold, LeafChecks) {
    // These are the four corners of a unit tetrahedron. The pair {tri_v, tri_v + 12} in the cases
    // is a pointer range that copies the 12 numbers.
    const double tri_v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        const char *name;
        size_t nv, nf;
        // Three numbers make a vertex, so NAN at position 6 is reported as vertex 2 and -INFINITY
        // at position 11 as vertex 3.
        std::vector<double> v;
        // Three indices make a face, so the 4 at position 4 belongs to face 1. With four vertices
        // the last valid index is 3.
        std::vector<int> f;
        int minor;
        std::string error;  // empty: a mesh is made
    } cases[] = {
        {"not a bot", 4, 4, {}, {}, ID_ELL,
         "leaf 'L' was not converted to a BoT before boolean evaluation (minor type 3)"},
        {"no vertices", 0, 0, {}, {}, ID_BOT, ""},
        {"no faces", 4, 0, {tri_v, tri_v + 12}, {}, ID_BOT,
         "BoT leaf 'L' has 4 vertices but no faces"},
        {"no vertex array", 4, 1, {}, {0, 1, 2}, ID_BOT,
         "BoT leaf 'L' is missing vertex array data"},
        {"no face array", 4, 1, {tri_v, tri_v + 12}, {}, ID_BOT,
         "BoT leaf 'L' is missing face array data"},
        {"nan", 4, 1, {0, 0, 0, 1, 0, 0, NAN, 1, 0, 0, 0, 1}, {0, 1, 2}, ID_BOT,
         "BoT leaf 'L' has a non-finite vertex coordinate at vertex 2"},
        {"infinity", 4, 1, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, -INFINITY}, {0, 1, 2}, ID_BOT,
         "BoT leaf 'L' has a non-finite vertex coordinate at vertex 3"},
        {"bad index", 4, 2, {tri_v, tri_v + 12}, {0, 1, 2, 0, 4, 1}, ID_BOT,
         "BoT leaf 'L' face 1 references invalid vertex index 4 (valid range 0..3)"},
        {"negative index", 4, 1, {tri_v, tri_v + 12}, {0, -1, 2}, ID_BOT,
         "BoT leaf 'L' face 0 references invalid vertex index -1 (valid range 0..3)"},
        {"open", 4, 1, {tri_v, tri_v + 12}, {0, 1, 2}, ID_BOT,
         "Manifold rejected BoT leaf 'L': Not Manifold (vertices=4 faces=1). Check the primitive "
         "with 'bot check' or 'lint'."},
        {"tetrahedron", 4, 4, {tri_v, tri_v + 12}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}, ID_BOT,
         ""},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The conversion needs no database here; the state serves to collect the error text.
        TestState t(nullptr, nullptr);
        rt_bot_internal bot{};
        bot.magic = RT_BOT_INTERNAL_MAGIC;
        bot.bot_mode = RT_BOT_SOLID;
        bot.orientation = RT_BOT_CCW;
        bot.num_vertices = c.nv;
        bot.num_faces = c.nf;
        // An empty list becomes a null pointer while the counts stay as given, which is how the
        // missing array cases are reached.
        bot.vertices = c.v.empty() ? nullptr : c.v.data();
        bot.faces = c.f.empty() ? nullptr : c.f.data();
        rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        in.idb_major_type = 1;
        in.idb_minor_type = c.minor;
        // The internal form only points at the local BoT, so it must not be released with
        // rt_db_free_internal.
        in.idb_ptr = &bot;
        zarvik::mesh_bool::Manifold *m = nullptr;
        bot_to_manifold(t.s, &m, &in, 0, "L");
        EXPECT_EQ(t.error(), c.error);
        // A mesh and an error text exclude each other. A leaf without vertices makes a mesh and no
        // error, which is why the volume test below also asks for vertices.
        EXPECT_EQ(m != nullptr, c.error.empty());
        if (m && c.nv) EXPECT_GT(m->Volume(), 0);
        // Mirrored, the same tetrahedron is taken the other way round and stays valid
        if (c.error.empty() && c.nv) {
            // The caller owns the mesh, so the first one is deleted before the pointer is used
            // again.
            delete m;
            m = nullptr;
            // Clockwise orientation turns the faces once and the mirror argument turns them again.
            // The two cancel, so the unchanged outward indices still give a positive volume.
            bot.orientation = RT_BOT_CW;
            bot_to_manifold(t.s, &m, &in, 1, "L");
            ASSERT_NE(m, nullptr);
            EXPECT_GT(m->Volume(), 0);
        }
        delete m;
    }
}

TEST(FacetizeBotToManifold, ClockwiseFacesAreTurned) {
    const double v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    int f[] = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};  // the tetrahedron wound inwards
    rt_bot_internal bot{};
    bot.magic = RT_BOT_INTERNAL_MAGIC;
    bot.orientation = RT_BOT_CW;
    bot.num_vertices = 4;
    bot.num_faces = 4;
    bot.vertices = const_cast<double *>(v);
    bot.faces = f;
    rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    in.idb_minor_type = ID_BOT;
    in.idb_ptr = &bot;
    TestState t(nullptr, nullptr);
    zarvik::mesh_bool::Manifold *m = nullptr;
    bot_to_manifold(t.s, &m, &in, 0, "cw");
    ASSERT_NE(m, nullptr) << t.error();
    // The unit tetrahedron has volume 1/6. Faces left wound inwards would not give this positive
    // value.
    EXPECT_NEAR(m->Volume(), 1.0 / 6.0, 1e-12);
    delete m;
}

TEST_F(BoolEval, WrittenResultReplacesAnObjectOfItsName) {
    TestState t(gedp_, gedp_->dbip);
    const point_t c = {0, 0, 0};
    // A sphere holds the output name beforehand, so reading a BoT back under that name proves the
    // replacement.
    ASSERT_EQ(mk_sph(w_, "taken", c, 1), 0);
    ASSERT_EQ(eval(t, {"k"}, "taken"), 0);
    auto bot = read_bot(gedp_->dbip, "taken");
    ASSERT_TRUE(bot);
    EXPECT_EQ(bot->facetized, "1");
    // The result must take the name itself and not be put beside the old object under a prefixed
    // one.
    EXPECT_EQ(db_lookup(gedp_->dbip, "A_taken", 0), nullptr);
}

TEST_F(BoolEval, CroftonProbe) {
    double v = 0;
    EXPECT_EQ(crofton_volume(gedp_->dbip, "k", &v), 0);
    // The probe is an estimate by sampling, hence the wide margin of 250 around the true volume of
    // 10 * 10 * 10.
    EXPECT_NEAR(v, 1000, 250);
    // On failure the output is set to -1, so the 1000 from the call before does not survive.
    EXPECT_EQ(crofton_volume(gedp_->dbip, "nosuch", &v), 1);
    EXPECT_EQ(v, -1.0);
    // A flat box on one axis samples without a box and finds no volume
    const double fv[] = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    // Two triangles on the same three corners, wound in opposite ways, form a closed surface that
    // encloses nothing.
    const int ff[] = {0, 1, 2, 0, 2, 1};
    ASSERT_EQ(mk_bot(w_, "flat", RT_BOT_SOLID, RT_BOT_CCW, 0, 3, 2, fv, ff, nullptr, nullptr), 0);
    EXPECT_EQ(crofton_volume(gedp_->dbip, "flat", &v), 0);
    // The value was -1 before this call, so a result near 0 shows that it was really written.
    EXPECT_NEAR(v, 0, 1e-6);
}

TEST_F(BoolEval, ThinRepairKeepsAClosedBox) {
    TestState t(gedp_, gedp_->dbip);
    LogCapture log;
    // Null means that no repaired BoT was produced, which is the answer both for a mesh that is
    // already closed and for a null directory entry.
    EXPECT_EQ(bot_thin_repair(t.s, gedp_->dbip, db_lookup(gedp_->dbip, "k", 0), "k"), nullptr);
    EXPECT_EQ(bot_thin_repair(t.s, gedp_->dbip, nullptr, "k"), nullptr);
    EXPECT_EQ(log.text(), "");
    // The object name used for checking a repair must not remain in the database afterwards.
    EXPECT_EQ(db_lookup(gedp_->dbip, "__facetize_repair_check.bot__", 0), nullptr);
}

// The result BoT as a solid of the mesh booleans, with its full check and volume.
struct Solid {
    // status is what building the solid reports, and full is the result of the separate, complete
    // check.
    zarvik::mesh_bool::Error status, full;
    double volume;
};

// Reads a BoT from the database and builds a solid from it again, so the checks apply to what was
// stored and not to the mesh in memory.
Solid solid_of(struct db_i *dbip, const char *name) {
    // A missing or unreadable object returns NotManifold with volume 0, so the expectations of the
    // callers fail instead of passing by chance.
    Solid out{zarvik::mesh_bool::Error::NotManifold, zarvik::mesh_bool::Error::NotManifold, 0};
    directory *dp = db_lookup(dbip, name, 0);
    rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    if (!dp || rt_db_get_internal(&in, dp, dbip, nullptr) < 0) return out;
    auto *bot = static_cast<rt_bot_internal *>(in.idb_ptr);
    zarvik::mesh_bool::MeshGL64 m;
    m.vertProperties.assign(bot->vertices, bot->vertices + 3 * bot->num_vertices);
    m.triVerts.assign(bot->faces, bot->faces + 3 * bot->num_faces);
    // assign() has copied both arrays, so the internal form can be released before the solid is
    // built.
    rt_db_free_internal(&in);
    const zarvik::mesh_bool::Manifold solid(m);
    return {solid.Status(), solid.FullCheck(), solid.Volume()};
}

// An n-sided prism BoT about (cx, cy) from z0 to z1, its corners at radius r.
int prism_bot(rt_wdb *w, const char *name, double cx, double cy, double r, int n, double z0, double z1) {
    // Vertices 0..n-1 are the lower ring and n..2n-1 the upper ring, followed by the lower centre
    // at 2n and the upper centre at 2n+1.
    std::vector<double> v;
    std::vector<int> f;
    for (double z : {z0, z1})
        for (int k = 0; k < n; k++)
            v.insert(v.end(), {cx + r * cos(2 * M_PI * k / n), cy + r * sin(2 * M_PI * k / n), z});
    v.insert(v.end(), {cx, cy, z0, cx, cy, z1});
    for (int k = 0; k < n; k++) {
        // The last side wraps round to corner 0, which closes the ring.
        const int k1 = (k + 1) % n;
        // Each side adds two wall triangles, one of the lower cap and one of the upper cap, all
        // wound outwards. For n = 24 this makes 96 faces on 50 vertices.
        f.insert(f.end(), {k, k1, n + k1, k, n + k1, n + k, 2 * n, k1, k, 2 * n + 1, n + k, n + k1});
    }
    return mk_bot(w, name, RT_BOT_SOLID, RT_BOT_CCW, 0, v.size() / 3, f.size() / 3, v.data(), f.data(), nullptr,
                  nullptr);
}

// Chains of one operation are evaluated at once; mixed with half-spaces, other operations and
// unions of regions they give what the tree gives step by step.
TEST_F(BoolEval, ChainsOfOneOperationKeepTheTreesResult) {
    for (int i = 0; i < 3; i++) {
        const std::string n = "s" + std::to_string(i);
        // The slots start at x = 1, 4 and 7 and are 1 x 1 across. They run from z = -1 to 11,
        // beyond both faces of k, so each takes 1 * 1 * 10 = 10 from it.
        ASSERT_EQ(box_bot(w_, n.c_str(), {1.0 + 3 * i, 1, -1}, {2.0 + 3 * i, 2, 11}), 0);
    }
    // k, j and j2 overlap in the cube 5..10, whose volume is 5 * 5 * 5 = 125.
    ASSERT_EQ(box_bot(w_, "j2", {2, 2, 2}, {12, 12, 12}), 0);
    ASSERT_EQ(comb(w_, "c_sub", {{'u', "k"}, {'-', "s0"}, {'-', "s1"}, {'-', "s2"}}), 0);
    // The half-space sits between two mesh operands. It leaves the upper 500 of k, and the two
    // slots take 5 each from that, which gives 490.
    ASSERT_EQ(comb(w_, "c_half", {{'u', "k"}, {'-', "s0"}, {'-', "h"}, {'-', "s1"}}), 0);
    ASSERT_EQ(comb(w_, "c_uni", {{'u', "k"}, {'u', "j"}, {'u', "far"}}), 0);
    ASSERT_EQ(comb(w_, "c_int", {{'u', "k"}, {'+', "j"}, {'+', "j2"}}), 0);
    // The order matters here: s0 is subtracted before j is added and s1 after it, so the chain
    // cannot be gathered into one subtraction.
    ASSERT_EQ(comb(w_, "c_mix", {{'u', "k"}, {'-', "s0"}, {'u', "j"}, {'-', "s1"}}), 0);
    ASSERT_EQ(comb(w_, "c_nest", {{'u', "c_sub"}, {'-', "c_int"}}), 0);
    // The two-vertex leaf x stands in the middle, so s1 after it must still be subtracted: 1000 -
    // 20 = 980.
    ASSERT_EQ(comb(w_, "c_empty", {{'u', "k"}, {'-', "s0"}, {'-', "x"}, {'-', "s1"}}), 0);
    struct Case {
        const char *tree;
        double volume;
    } cases[] = {
        {"c_sub", 1000 - 30},
        {"c_half", 495 - 5},
        {"c_uni", 1000 + 1000 - 125 + 1000},
        {"c_int", 125},
        // (k - s0) u j, less s1 (which meets k only)
        {"c_mix", 990 + 1000 - 125 - 10},
        // k less the three slots, less the cube [5, 10]^3 that they miss
        {"c_nest", 970 - 125},
        // a leaf without mesh in the chain subtracts nothing
        {"c_empty", 980},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tree);
        TestState t(gedp_, gedp_->dbip);
        const std::string out = std::string(c.tree) + ".bot";
        ASSERT_EQ(eval(t, {c.tree}, out.c_str()), 0) << t.error();
        const Solid r = solid_of(gedp_->dbip, out.c_str());
        EXPECT_EQ(r.full, zarvik::mesh_bool::Error::NoError);
        // The tolerance is relative to the expected volume, so 1e-9 means the same for 125 as for
        // 2875.
        EXPECT_NEAR(r.volume, c.volume, 1e-9 * c.volume);
    }
    // Two regions' trees of chains are united.
    TestState t(gedp_, gedp_->dbip);
    // far does not touch the first region, so the volumes simply add up: 970 + 1000 = 1970.
    ASSERT_EQ(eval(t, {"c_sub", "far"}, "two.bot"), 0) << t.error();
    EXPECT_NEAR(solid_of(gedp_->dbip, "two.bot").volume, 1970, 1e-6);
}

// A plate less a 6 x 6 grid of 24-gon through holes, one region of 37 members: a closed result
// whose volume is the plate's less the prisms'.
TEST_F(BoolEval, PlateLessAGridOfHolesIsClosedWithTheHolesVolume) {
    ASSERT_EQ(box_bot(w_, "plate.s", {0, 0, 0}, {100, 100, 10}), 0);
    std::vector<std::pair<int, std::string>> members = {{'u', "plate.s"}};
    const int k = 6, sides = 24;
    // The pitch is about 16.67 and the radius 5, so neighbouring holes stay apart and the outer
    // ones stay inside the plate. That is what lets the volumes be subtracted one by one.
    const double pitch = 100.0 / k, r = 0.3 * pitch;
    for (int i = 0; i < k; i++)
        for (int j = 0; j < k; j++) {
            const std::string n = "h" + std::to_string(i) + "_" + std::to_string(j);
            // The prisms reach 1 beyond the plate on both sides, so the holes pass right through
            // and no caps coincide with its faces.
            ASSERT_EQ(prism_bot(w_, n.c_str(), pitch * (i + 0.5), pitch * (j + 0.5), r, sides, -1, 11), 0);
            members.push_back({'-', n});
        }
    ASSERT_EQ(comb(w_, "plate.r", members), 0);
    TestState t(gedp_, gedp_->dbip);
    ASSERT_EQ(eval(t, {"plate.r"}, "p.bot"), 0) << t.error();
    const Solid res = solid_of(gedp_->dbip, "p.bot");
    EXPECT_EQ(res.status, zarvik::mesh_bool::Error::NoError);
    EXPECT_EQ(res.full, zarvik::mesh_bool::Error::NoError);
    // This is the area of the 24-gon, not of a circle, times the plate's thickness: about 77.65 *
    // 10 = 776.5. With 36 holes the plate keeps about 72047.5 of its 100000.
    const double hole = 0.5 * sides * r * r * sin(2 * M_PI / sides) * 10;
    const double want = 100.0 * 100 * 10 - k * k * hole;
    EXPECT_NEAR(res.volume, want, 1e-9 * want);
}

TEST(FacetizeLeafDeathTest, BadWalkStateIsFatal) {
    TestState t(nullptr, nullptr);
    db_tree_state tsp{};
    db_full_path path{};
    union tree node{};
    // The node gets a valid magic number, which leaves the zeroed tree state as the thing to be
    // refused.
    node.magic = RT_TREE_MAGIC;
    node.tr_op = OP_UNION;
    // The call runs in a child process, which must die with "db_tree_state" in its error output;
    // the test process goes on to the second check.
    EXPECT_DEATH(bot_region_end(&tsp, &path, &node, t.s), "db_tree_state");
    rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    EXPECT_DEATH(bot_leaf_tess(&tsp, &path, &in, t.s), "db_tree_state");
}

TEST(FacetizeCombine, MissingStateFails) {
    union tree a{}, b{}, c{};
    // Without a state the operation must report failure by a nonzero return, even for a plain
    // union of zeroed nodes.
    EXPECT_NE(manifold_bool_op(&a, &b, &c, OP_UNION, nullptr, nullptr, nullptr), 0);
}

}  // namespace
