// The "Decimate" filter: BoT meshes of a database reduced in place.

#include <gtest/gtest.h>

#include <dbwrite/wdb.h>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::bot_shape;

namespace {

// Imports a sample STL mesh or builds small objects, runs the filter on them in place, and checks
// the return code, the log text and the face counts left behind. The helper works on a copy of the
// fixture's options, so a tolerance or object list set for one run does not carry into the next.
// The database is shared within a test, so a later run starts from what the earlier one left.
const std::string kWuson = gcv_test::sample("/usr/share/assimp/models/STL/Wuson.stl");

class Decimate : public ContextTest {
  protected:
    int decimate(std::vector<const char *> names, double dist = -1, bool verbose = false) {
        gcv_opts o = opts_;
        // A negative dist keeps the fixture's tolerance. The square is set along with it so that
        // the two agree: 0.01 goes with 0.0001.
        if (dist >= 0) {
            o.calculational_tolerance.dist = dist;
            o.calculational_tolerance.dist_sq = dist * dist;
        }
        o.verbosity_level = verbose ? 1 : 0;
        o.num_objects = names.size();
        o.object_names = names.empty() ? nullptr : names.data();
        return gcv_execute(&ctx_, filter("Decimate"), &o, 0, nullptr, nullptr);
    }
};

TEST_F(Decimate, WusonMesh) {
    GCV_NEED(kWuson);
    ASSERT_EQ(run("STL Reader", kWuson, {"--binary"}), 1);
    ASSERT_EQ(bot_shape(ctx_.dbip, "s.stl").faces, 3732u);
    ASSERT_EQ(bot_shape(ctx_.dbip, "s.stl").vertices, 2023u);
    // The default feature size (0.0005) removes nothing of this model.
    ASSERT_EQ(decimate({"s.stl"}), 1);
    EXPECT_EQ(bot_shape(ctx_.dbip, "s.stl").faces, 3732u);
    Log log;
    // The default run left all 3732 faces, so the counts in this log still start from the imported
    // mesh.
    ASSERT_EQ(decimate({"s.stl"}, 0.01, true), 1);
    EXPECT_TRUE(log.has("decimating: 's.stl'\n\toriginal face count = 3732\n\tedges removed = 1347\n"
                        "\tnew face count = 2838\n"))
        << log.text();
    EXPECT_EQ(bot_shape(ctx_.dbip, "s.stl").faces, 2838u);
}

TEST_F(Decimate, RefusesWhatIsNoMesh) {
    const fastf_t v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Each of the six edges is shared by two faces, so the tetrahedron is closed.
    const int f[] = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
    ASSERT_EQ(mk_bot(wdb(), "tet", RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, 4, 4, v, f, nullptr, nullptr), 0);
    ASSERT_EQ(mk_comb1(wdb(), "all", "tet", 0), 0);
    struct Case {
        std::vector<const char *> names;
        const char *message;
    } cases[] = {
        {{}, "object is not a BoT mesh: 'all'\n"},
        {{"missing"}, "db_string_to_path() failed: 'missing'\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Log log;
        EXPECT_EQ(decimate(c.names), 0);
        EXPECT_TRUE(log.has(c.message)) << log.text();
    }
    // A path names its last element.
    EXPECT_EQ(decimate({"all/tet"}), 1);
    EXPECT_EQ(bot_shape(ctx_.dbip, "tet").faces, 4u);
}

}  // namespace
