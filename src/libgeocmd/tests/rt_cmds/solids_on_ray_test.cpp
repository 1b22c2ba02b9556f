// solids_on_ray: the primitives under a screen point, every segment counted.

#include <string>

#include "rt_cmds_fixture.h"

using namespace rt_cmds_test;

namespace {

// View centre (0, 0, 50), looking along -z, view scale 50.
class SolidsOnRayTest : public RtCmdTest {
  protected:
    void SetUp() override {
        RtCmdTest::SetUp();
        struct zview *v = gedp_->ged_current_view;
        std::memcpy(v->gv_rotation, zn_mat_identity, sizeof(mat_t));
        std::memcpy(v->gv_center, zn_mat_identity, sizeof(mat_t));
        std::memcpy(v->gv_model2view, zn_mat_identity, sizeof(mat_t));
        v->gv_center[11] = -50.0;
        v->gv_scale = 50.0;
    }
};

TEST_F(SolidsOnRayTest, ListsEveryPrimitiveAlongTheRayInOrder) {
    draw({"r"});
    EXPECT_EQ(run({"solids_on_ray", "0", "0"}), GED_OK);
    // s2 is subtracted, yet its segment counts.
    EXPECT_EQ(result(), " /r/s1 /r/s2");
    // (1024, 0) is 25 to the side: outside both spheres.
    EXPECT_EQ(run({"solids_on_ray", "1024", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "Error executing skewer_solids: ");
    // (307, 0) is 7.5 to the side: through s1 only.
    EXPECT_EQ(run({"solids_on_ray", "307", "0"}), GED_OK);
    EXPECT_EQ(result(), " /r/s1");
}

TEST_F(SolidsOnRayTest, ArgumentsAndRange) {
    draw({"r"});
    struct Case {
        std::vector<const char *> args;
        int ret;
        std::string text;
    } cases[] = {
        {{}, GED_HELP, "Usage: solids_on_ray [h v]"},
        {{"1"}, GED_ERROR, "Usage: solids_on_ray [h v]"},
        {{"x", "1"}, GED_ERROR, "Usage: solids_on_ray [h v]"},
        {{"1", "2", "3"}, GED_ERROR, "Usage: solids_on_ray [h v]"},
        {{"2048", "0"}, GED_ERROR, "Screen coordinates out of range\nMust be between +/-2048"},
        {{"0", "-2049"}, GED_ERROR, "Screen coordinates out of range\nMust be between +/-2048"},
        {{"2047", "-2048"}, GED_ERROR, "Error executing skewer_solids: "},
    };
    for (const Case &c : cases) {
        std::vector<const char *> words = {"solids_on_ray"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.text + " " + std::to_string(c.args.size()));
        EXPECT_EQ(run(words), c.ret);
        EXPECT_EQ(result(), c.text);
    }
}

TEST_F(SolidsOnRayTest, NothingDrawnAndReadOnly) {
    EXPECT_EQ(run({"solids_on_ray", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "skewer_solids argc<=0\nError executing skewer_solids: ");
    gedp_->dbip->dbi_read_only = 1;
    EXPECT_EQ(run({"solids_on_ray", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    gedp_->dbip->dbi_read_only = 0;
}

}  // namespace
