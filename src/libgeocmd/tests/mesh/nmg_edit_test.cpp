// nmg and its operations: empty models, faces built from points, vertices and faces removed,
// vertices moved and made, through the dispatcher and under their own names.

#include <algorithm>
#include <array>
#include <csignal>
#include <vector>

#include "../mesh_fixture.h"

namespace {

// Drives the nmg operations by two routes, as subcommands of nmg and as commands of their own, and
// reads the stored model back after each edit. Edits are written to the database, so later runs in
// a test build on earlier ones. The routes differ in how they report failure: through the
// dispatcher a refused operation still returns GED_OK with its message in the result, while the
// direct command returns its own code. Most checks rest on points() and has_point(), which reload
// the object on each call.
class NmgEditTest : public MeshDbTest {
  protected:
    // The points of every vertex geometry of the object reached from its faces and shells.
    std::vector<std::array<double, 3>> points(const std::string &name) {
        std::vector<std::array<double, 3>> out;
        struct rt_db_internal intern;
        struct model *m = model(name, &intern);
        // An object that cannot be loaded gives an empty list, so has_point() answers false
        // instead of stopping the test.
        if (!m) return out;
        struct zu_ptbl verts;
        // Lists each vertex once however many faces use it: a cube gives 8 points, not 24.
        nmg_vertex_tabulate(&verts, &m->magic, &rt_vlfree);
        for (int64_t k = 0; k < verts.count; k++) {
            auto *v = static_cast<struct vertex *>(verts.buffer[k]);
            // A vertex may exist without geometry; such a vertex has no coordinates to report and
            // is left out.
            if (v->vg_p) out.push_back({v->vg_p->coord[0], v->vg_p->coord[1], v->vg_p->coord[2]});
        }
        zu_ptbl_free(&verts);
        rt_db_free_internal(&intern);
        return out;
    }
    bool has_point(const std::string &name, double x, double y, double z) {
        // Compares exactly, with no tolerance. That suits the whole-number coordinates used here
        // and lets the move test tell a moved corner from one left in place.
        for (auto p : points(name))
            if (p[0] == x && p[1] == y && p[2] == z) return true;
        return false;
    }
};

TEST_F(NmgEditTest, DispatcherUsageAndUnknownWords) {
    EXPECT_EQ(run({"nmg"}), GED_HELP);
    const std::string r = result();
    EXPECT_EQ(r.rfind("Usage: nmg\n\tnmg object subcommand [V|F|R|S] [suffix]\ncommands:\n\tmm ", 0), 0u);
    EXPECT_NE(r.find("\tmake V         -  creates a new vertex in the nmg object.\n"), std::string::npos);
    EXPECT_EQ(std::count(r.begin(), r.end(), '\n'), 9);
    ASSERT_EQ(run({"nmg", "q", "mm"}), GED_OK);
    // Two coordinates where three are needed: the usage text names the object, q, in the place of
    // the command.
    EXPECT_EQ(run({"nmg", "q", "kill", "V", "1", "2"}), GED_OK);
    EXPECT_EQ(result(), "Usage: q kill V x y z");
    // An unknown element letter is passed over silently, with neither a message nor an error.
    EXPECT_EQ(run({"nmg", "q", "kill", "X", "1", "2", "3"}), GED_OK);
    EXPECT_EQ(result(), "");
    // An unknown subcommand, in contrast, makes the dispatcher itself fail.
    EXPECT_EQ(run({"nmg", "q", "frob"}), GED_ERROR);
    EXPECT_EQ(result(), "frob is not a subcommand.");
    // an operation's failure stays in the result, the dispatcher succeeds
    EXPECT_EQ(run({"nmg", "nope", "kill", "F", "1"}), GED_OK);
    EXPECT_EQ(result(), "nope does not exist\n");
}

TEST_F(NmgEditTest, MmWritesAnEmptyModelAndRestoresInterrupts) {
    // Without captures the lambda converts to the plain function pointer that signal() takes.
    void (*mine)(int) = [](int) {};
    void (*before)(int) = signal(SIGINT, mine);
    ASSERT_EQ(run({"nmg", "q", "mm"}), GED_OK);
    // signal() returns the handler it replaces, so this one call checks that the command put ours
    // back and also reinstates the handler from before the test.
    EXPECT_EQ(signal(SIGINT, before), mine);
    struct rt_db_internal intern;
    struct model *m = model("q", &intern);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&m->r_hd));
    rt_db_free_internal(&intern);
    EXPECT_EQ(run({"nmg", "q", "mm"}), GED_OK);
    EXPECT_EQ(result(), "q already exists.");
    // The same refusal as above, but under its own name the operation returns the error.
    EXPECT_EQ(run({"nmg_mm", "q"}), GED_ERROR);
    ASSERT_EQ(run({"nmg_mm", "q2"}), GED_OK);
    EXPECT_NE(model("q2", &intern), nullptr);
    rt_db_free_internal(&intern);
    EXPECT_EQ(run({"nmg_mm"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: nmg_mm name");
}

TEST_F(NmgEditTest, CmfaceBuildsAFaceInTheGivenOrder) {
    ASSERT_EQ(run({"nmg", "q", "mm"}), GED_OK);
    ASSERT_EQ(run({"nmg", "q", "cmface", "0", "0", "0", "1", "0", "0", "1", "1", "0", "0", "1", "0"}),
              GED_OK);
    EXPECT_EQ(result(), "");
    struct rt_db_internal intern;
    struct model *m = model("q", &intern);
    ASSERT_NE(m, nullptr);
    auto *r = reinterpret_cast<struct nmgregion *>(m->r_hd.forw);
    auto *s = reinterpret_cast<struct shell *>(r->s_hd.forw);
    struct faceuse *fu = nullptr;
    struct faceuse *f;
    // A face has two uses, one for each side, whose loops run in opposite directions. Only the
    // OT_SAME side is expected to follow the order in which the points were given.
    ZU_LIST_FOR(f, faceuse, &s->fu_hd) if (f->orientation == OT_SAME) fu = f;
    ASSERT_NE(fu, nullptr);
    auto *lu = reinterpret_cast<struct loopuse *>(fu->lu_hd.forw);
    std::vector<std::array<double, 3>> order;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const double *c = eu->vu_p->v_p->vg_p->coord;
        order.push_back({c[0], c[1], c[2]});
    }
    // Must hold before order[0] and the four comparisons below may be read.
    ASSERT_EQ(order.size(), 4u);
    // the same cycle as given, from whichever corner the loop starts
    const std::vector<std::array<double, 3>> given = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Finds the given corner at which the stored loop begins. If it begins at (1, 1, 0), start is
    // 2 and the expected sequence is corners 2, 3, 0, 1. A corner that is not found gives 4, which
    // the next check stops before it can be used.
    size_t start = std::find(given.begin(), given.end(), order[0]) - given.begin();
    ASSERT_LT(start, 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(order[i], given[(start + i) % 4]) << i;
    rt_db_free_internal(&intern);
    // Eight numbers do not make whole points, so no face is built and the usage comes back.
    EXPECT_EQ(run({"nmg", "q", "cmface", "0", "0", "0", "1", "0", "0", "1", "1"}), GED_OK);
    EXPECT_EQ(result(), "Usage: q nmg_name cmface x0 y0 z0 ... xn yn zn");
}

TEST_F(NmgEditTest, MakeVertexOnAnEmptyModel) {
    ASSERT_EQ(run({"nmg", "e", "mm"}), GED_OK);
    // A model fresh from mm has no region, so the operation has to supply region and shell before
    // it can place the vertex.
    ASSERT_EQ(run({"nmg", "e", "make", "V", "5", "5", "5"}), GED_OK);
    struct rt_db_internal intern;
    struct model *m = model("e", &intern);
    ASSERT_NE(m, nullptr);
    auto *r = reinterpret_cast<struct nmgregion *>(m->r_hd.forw);
    size_t lone = 0, shells = 0;
    struct shell *s;
    // Counts shells that hold a single vertex with a position. One is required, and further shells
    // are allowed beside it.
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        shells++;
        if (s->vu_p && s->vu_p->v_p->vg_p) lone++;
    }
    EXPECT_EQ(lone, 1u);
    EXPECT_GE(shells, 1u);
    rt_db_free_internal(&intern);
    EXPECT_TRUE(has_point("e", 5, 5, 5));
    // under its own name, two points at once
    ASSERT_EQ(run({"nmg_make_v", "e", "1", "2", "3", "4", "5", "6"}), GED_OK);
    EXPECT_TRUE(has_point("e", 1, 2, 3));
    EXPECT_TRUE(has_point("e", 4, 5, 6));
    // Arguments are taken in threes; two numbers are an incomplete point.
    EXPECT_EQ(run({"nmg_make_v", "e", "1", "2"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: e make V x0 y0 z0 ... xn yn zn");
}

TEST_F(NmgEditTest, MoveVertexWithinTheMatchDistance) {
    nmg_boxes("b", {{0, 10}});
    // Off by 0.0004 on both x and y, a straight distance of about 0.00057. It still matches, so
    // each axis is compared with the limit of 0.0005 separately and not the distance as a whole.
    ASSERT_EQ(run({"nmg", "b", "move", "V", "0.0004", "-0.0004", "0", "0", "0", "-1"}), GED_OK);
    EXPECT_TRUE(has_point("b", 0, 0, -1));
    EXPECT_FALSE(has_point("b", 0, 0, 0));
    // 0.0005 away on one axis is not a match
    ASSERT_EQ(run({"nmg_move_v", "b", "10.0005", "10", "10", "20", "20", "20"}), GED_OK);
    EXPECT_TRUE(has_point("b", 10, 10, 10));
    EXPECT_FALSE(has_point("b", 20, 20, 20));
    // Eight points as before: the first move shifted an existing vertex and did not add one.
    EXPECT_EQ(points("b").size(), 8u);
}

TEST_F(NmgEditTest, KillVertexAndFace) {
    nmg_boxes("b", {{0, 10}});
    // No corner lies at (1, 1, 1), so nothing is removed, and the run still succeeds.
    ASSERT_EQ(run({"nmg", "b", "kill", "V", "1", "1", "1"}), GED_OK);
    EXPECT_EQ(kids("b").faces, 6);
    // the three faces around the corner go
    ASSERT_EQ(run({"nmg_kill_v", "b", "0", "0", "0"}), GED_OK);
    EXPECT_EQ(kids("b").faces, 3);
    EXPECT_FALSE(has_point("b", 0, 0, 0));
    EXPECT_TRUE(has_point("b", 10, 10, 10));
    nmg_boxes("c", {{0, 10}});
    struct rt_db_internal intern;
    struct model *m = model("c", &intern);
    ASSERT_NE(m, nullptr);
    auto *r = reinterpret_cast<struct nmgregion *>(m->r_hd.forw);
    auto *s = reinterpret_cast<struct shell *>(r->s_hd.forw);
    // The index is taken from the stored model, not assumed, and copied into a string before the
    // model is freed.
    const std::string index =
        std::to_string(reinterpret_cast<struct faceuse *>(s->fu_hd.forw)->f_p->index);
    rt_db_free_internal(&intern);
    ASSERT_EQ(run({"nmg", "c", "kill", "F", index.c_str()}), GED_OK);
    EXPECT_EQ(kids("c").faces, 5);
    // An index that no face has changes nothing and, even under the command's own name, is not an
    // error.
    ASSERT_EQ(run({"nmg_kill_f", "c", "99999"}), GED_OK);
    EXPECT_EQ(kids("c").faces, 5);
}

TEST_F(NmgEditTest, OperationRefusals) {
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "s", c, 1.0), 0);
    EXPECT_EQ(run({"nmg_kill_f", "s", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "s is not an NMG solid\n");
    // The arguments are counted before the object's type is looked at, so the sphere gets the
    // usage and not the message above.
    EXPECT_EQ(run({"nmg_move_v", "s", "1"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: s move V x_old y_old z_old x_new y_new z_new");
    ctx_->get()->dbip->dbi_read_only = 1;
    EXPECT_EQ(run({"nmg", "q", "mm"}), GED_OK);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    ctx_->get()->dbip->dbi_read_only = 0;
    EXPECT_FALSE(exists("q"));
}

}  // namespace
