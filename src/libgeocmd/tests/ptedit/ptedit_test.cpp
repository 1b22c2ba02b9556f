// The pipe and metaball point commands: finding, moving, adding and deleting points, in the
// frame of a path's top object and at screen positions of the current view.

#include <tracer/internal.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/pipe.h>
#include <zn/vmath.h>
#include <zv/view.h>

#include "../drawing_fixture.h"
#include "../vec_expect.h"

namespace {

// Runs the pipe and metaball point commands on a small database and reads the stored solids back
// after each step. SetUp() fills db_ and gives the context's view simple matrices, run() issues a
// command, and pipe() and ball() import the solid again and copy its points into these plain
// structs. The structs keep their doubles side by side, so the address of x, or of od, can be
// handed to EXPECT_VEC3 as three values. Indices in commands and in the returned vectors both
// count from 0 in list order.
struct PipePoint {
    double x, y, z, od, id, bend;
};
// The position comes first, so that &b.x can be read as a three-component vector.
struct BallPoint {
    double x, y, z, strength, blobbiness;
};

// p: three points up the z axis; p1: two points; m: three control points; s: a sphere;
// top: p moved by (10, 0, 0). The view maps model to view coordinates by a factor of 0.01.
class PointEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        add_pipe("p", {{0, 0, 0}, {0, 0, 100}, {0, 0, 200}});
        add_pipe("p1", {{5, 5, 5}, {5, 5, 50}});
        // Five values per control point: x, y, z, field strength, blobbiness. The strengths 1, 2,
        // 3 differ so that a point can be recognised after an edit.
        const fastf_t a[5] = {0, 0, 0, 1, 1}, b[5] = {10, 0, 0, 2, 1}, c[5] = {20, 0, 0, 3, 1};
        const fastf_t *verts[3] = {a, b, c};
        ASSERT_EQ(mk_metaball(db_.wdbp(), "m", 3, 1, 1.0, verts), 0);
        const point_t origin = {0, 0, 0};
        ASSERT_EQ(mk_sph(db_.wdbp(), "s", origin, 1.0), 0);
        mat_t shift;
        MAT_IDN(shift);
        // A point given in the frame of top has this shift removed before it is stored in p: x =
        // 10 in top/p is x = 0 in p.
        MAT_DELTAS(shift, 10, 0, 0);
        db_.comb("top", {{"p", 'u', shift}});
        ctx_ = std::make_unique<Context>(db_.dbip());
        struct zview *v = ctx_->get()->ged_current_view;
        MAT_IDN(v->gv_model2view);
        // Element 15 is the homogeneous divisor, so model x 50 becomes view x 0.5. The second
        // matrix is its inverse and turns 0.5 back into 50; adding a point uses both directions,
        // so they must be changed together.
        v->gv_model2view[15] = 100;  // divides by 100
        MAT_IDN(v->gv_view2model);
        v->gv_view2model[15] = 0.01;
    }
    void add_pipe(const char *name, std::vector<std::array<double, 3>> pts) {
        struct zu_list head;
        mk_pipe_init(&head);
        for (const auto &p : pts) {
            const point_t at = {p[0], p[1], p[2]};
            // The three numbers after the position are outer diameter 10, inner diameter 0 and
            // bend radius 20, the same for every point.
            mk_add_pipe_pnt(&head, at, 10, 0, 20);
        }
        ASSERT_EQ(mk_pipe(db_.wdbp(), name, &head), 0);
    }
    // The qualified name is needed because this member hides the free function of the same name.
    int run(std::vector<const char *> words) { return geocmd_test::run(ctx_->get(), words); }
    std::string result() const { return ctx_->result(); }

    // Imports from the database on each call, so it shows what a command stored. An object that
    // cannot be imported gives an empty vector.
    std::vector<PipePoint> pipe(const char *name) {
        std::vector<PipePoint> out;
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, db_.lookup(name), db_.dbip(), nullptr) < 0) return out;
        // The type of the object is not checked, so name must refer to a pipe.
        auto *pip = static_cast<rt_pipe_internal *>(intern.idb_ptr);
        for (zu_list *l = pip->points.forw; l != &pip->points; l = l->forw) {
            // The list link is the first member of the point struct, which makes the cast valid;
            // the same holds for the metaball points below.
            auto *pp = reinterpret_cast<wdb_pipe_pnt *>(l);
            out.push_back({pp->coord[0], pp->coord[1], pp->coord[2], pp->od, pp->id,
                           pp->bend_radius});
        }
        rt_db_free_internal(&intern);
        return out;
    }
    std::vector<BallPoint> ball(const char *name) {
        std::vector<BallPoint> out;
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, db_.lookup(name), db_.dbip(), nullptr) < 0) return out;
        // As with pipe(), the caller must name an object of the right type.
        auto *mb = static_cast<rt_metaball_internal *>(intern.idb_ptr);
        for (zu_list *l = mb->points.forw; l != &mb->points; l = l->forw) {
            auto *mp = reinterpret_cast<wdb_metaball_pnt *>(l);
            out.push_back({mp->position[0], mp->position[1], mp->position[2],
                           mp->field_strength, mp->blobbiness});
        }
        rt_db_free_internal(&intern);
        return out;
    }

    // Declared before ctx_ so that it is destroyed after it; the context works on this database.
    TestDb db_;
    std::unique_ptr<Context> ctx_;
};

TEST_F(PointEditTest, MoveInThePathFrame) {
    // (10, 0, 0) in the frame of top is (0, 0, 0) in p, so the point stays where it was. The next
    // move changes z only, again with x = 10 standing for 0.
    ASSERT_EQ(run({"pipe_move_pnt", "top/p", "0", "10 0 0"}), GED_OK);
    EXPECT_VEC3(&pipe("p")[0].x, 0, 0, 0);
    ASSERT_EQ(run({"pipe_move_pnt", "top/p", "0", "10 0 -50"}), GED_OK);
    std::vector<PipePoint> p = pipe("p");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_VEC3(&p[0].x, 0, 0, -50);
    EXPECT_VEC3(&p[1].x, 0, 0, 100);
    EXPECT_VEC3(&p[2].x, 0, 0, 200);

    // relative moves, in local units; a zero move leaves the pipe as it was
    ASSERT_EQ(run({"units", "cm"}), GED_OK);
    // The units are now centimetres and stay so for the rest of the test: a relative 0 0 1 adds 10
    // mm, taking z from 200 to 210.
    ASSERT_EQ(run({"mouse_move_pipe_pnt", "-r", "p", "2", "0 0 1"}), GED_OK);
    ASSERT_EQ(run({"pipe_move_pnt", "-r", "p", "1", "0 0 0"}), GED_OK);
    p = pipe("p");
    EXPECT_VEC3(&p[1].x, 0, 0, 100);
    EXPECT_VEC3(&p[2].x, 0, 0, 210);

    // m is not a member of top, so the path cannot be resolved, although m exists on its own.
    ASSERT_EQ(run({"metaball_move_pnt", "top/m", "1", "1 2 3"}), GED_ERROR);
    EXPECT_EQ(result(), "wdb_import_from_path: 'top/m' contains unknown object names\n");
    // Absolute positions are in local units too: 1 2 3 cm is stored as 10 20 30.
    ASSERT_EQ(run({"metaball_move_pnt", "m", "1", "1 2 3"}), GED_OK);
    // The relative move takes x from 20 to 30 mm; the strength checked below must survive the
    // edit.
    ASSERT_EQ(run({"mouse_move_metaball_pnt", "-r", "m", "2", "1 0 0"}), GED_OK);
    std::vector<BallPoint> m = ball("m");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_VEC3(&m[1].x, 10, 20, 30);
    EXPECT_VEC3(&m[2].x, 30, 0, 0);
    EXPECT_EQ(m[2].strength, 3);
}

TEST_F(PointEditTest, FindNearestToTheViewingLine) {
    // looking along z every point lies on the line: the first one wins
    ASSERT_EQ(run({"find_pipe_pnt", "p", "0 0 190"}), GED_OK);
    // The line through (0, 0, 190) runs along z and meets all three points at distance 0, so the
    // tie goes to the lowest index.
    EXPECT_EQ(result(), "0");
    // view z along model x
    struct zview *v = ctx_->get()->ged_current_view;
    // The rows send view z to model x, view x to model y and view y to model z, so the viewing
    // line now runs along model x and z tells the points apart.
    const mat_t along_x = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    MAT_COPY(v->gv_view2model, along_x);
    // The point may also be given as three words. Distances from z = 190 are 190, 90 and 10, so
    // index 2 wins.
    ASSERT_EQ(run({"find_pipe_pnt", "p", "0", "0", "190"}), GED_OK);
    EXPECT_EQ(result(), "2");
    // The shift of top is along the viewing line and has no effect here; z = 110 is nearest to the
    // point at 100.
    ASSERT_EQ(run({"find_pipe_pnt", "top/p", "9", "0", "110"}), GED_OK);
    EXPECT_EQ(result(), "1");
}

TEST_F(PointEditTest, AddAtScreenPositions) {
    // the view depth of the last point (z 200) is 2: (0.5, 0.25) lands at (50, 25, 200)
    ASSERT_EQ(run({"pipe_append_pnt", "p", "0.5 0.25 9"}), GED_OK);
    // Prepending takes its depth from the first point, at z 0, so (-0.5, 0) lands at (-50, 0, 0).
    ASSERT_EQ(run({"mouse_prepend_pipe_pnt", "p", "-0.5 0 0"}), GED_OK);
    std::vector<PipePoint> p = pipe("p");
    // Three points plus one at each end; the prepended point moved the appended one from index 3
    // to 4. Its z of 200 shows that the 9 typed as third coordinate was not used.
    ASSERT_EQ(p.size(), 5u);
    EXPECT_VEC3(&p[4].x, 50, 25, 200);
    // The new point has the same diameters and bend radius as its neighbours.
    EXPECT_VEC3(&p[4].od, 10, 0, 20);
    EXPECT_VEC3(&p[0].x, -50, 0, 0);
    // Screen x 0.6 is model x 60, and removing the shift of 10 gives 50 in the pipe's own frame.
    ASSERT_EQ(run({"mouse_append_pipe_pnt", "top/p", "0.6 0.25 0"}), GED_OK);
    EXPECT_VEC3(&pipe("p").back().x, 50, 25, 200);

    // The new control point goes to the end with strength and blobbiness 1, not with the strength
    // 3 of the point before it.
    ASSERT_EQ(run({"mouse_add_metaball_pnt", "m", "0.5 0.5 0"}), GED_OK);
    std::vector<BallPoint> m = ball("m");
    ASSERT_EQ(m.size(), 4u);
    EXPECT_VEC3(&m[3].x, 50, 50, 0);
    EXPECT_EQ(m[3].strength, 1.0);
    EXPECT_EQ(m[3].blobbiness, 1.0);
    EXPECT_VEC3(&m[2].x, 20, 0, 0);
}

TEST_F(PointEditTest, AddToEmptyMetaballAtDepthZero) {
    // With no control points there is none to take a view depth from, so depth 0 is used.
    ASSERT_EQ(mk_metaball(db_.wdbp(), "empty", 0, 1, 1.0, nullptr), 0);
    ctx_->get()->ged_current_view->gv_view2model[3] = 7;  // view origin at model x 700
    ASSERT_EQ(run({"mouse_add_metaball_pnt", "empty", "0.5 0.5 3"}), GED_OK);
    std::vector<BallPoint> m = ball("empty");
    ASSERT_EQ(m.size(), 1u);
    // x is (0.5 + 7) * 100 = 750 and y is 0.5 * 100 = 50. The typed depth of 3 would have given z
    // 300.
    EXPECT_VEC3(&m[0].x, 750, 50, 0);
}

TEST_F(PointEditTest, Delete) {
    ASSERT_EQ(run({"pipe_delete_pnt", "p", "1"}), GED_OK);
    std::vector<PipePoint> p = pipe("p");
    ASSERT_EQ(p.size(), 2u);
    // Later points move down by one index, so the point at z 200 is now number 1.
    EXPECT_VEC3(&p[1].x, 0, 0, 200);
    ASSERT_EQ(run({"metaball_delete_pnt", "m", "0"}), GED_OK);
    // The same index deletes a different point each time: first the one at x 0, then the one at x
    // 10, leaving x 20.
    ASSERT_EQ(run({"metaball_delete_pnt", "m", "0"}), GED_OK);
    std::vector<BallPoint> m = ball("m");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_VEC3(&m[0].x, 20, 0, 0);
    // A metaball must keep at least one point, so the last one is refused and stays.
    EXPECT_EQ(run({"metaball_delete_pnt", "m", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "metaball_delete_pnt: cannot delete last metaball point 0");
    EXPECT_EQ(ball("m").size(), 1u);

    // Created only now so that it holds the message of the refusal below. The result names the
    // segment, while the reason goes to the log.
    LogCapture log;
    EXPECT_EQ(run({"pipe_delete_pnt", "p1", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "pipe_delete_pnt: cannot delete pipe segment 0");
    // a stored pipe keeps at least two points
    EXPECT_TRUE(log.has("Cannot delete this point, it will result in an illegal pipe"));
    EXPECT_EQ(pipe("p1").size(), 2u);
}

// Each bad call must give its exact message and leave both solids as they were.
TEST_F(PointEditTest, RefusalsChangeNothing) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        const char *result;
    };
    // A command word alone returns GED_HELP, but a wrong argument count returns GED_ERROR with the
    // same kind of usage text. p and m have three points each, so 3 is the first index past the
    // end.
    const Case cases[] = {
        {"usage alone", {"pipe_move_pnt"}, GED_HELP, "Usage: pipe_move_pnt [-r] pipe seg_i pt"},
        {"five without -r", {"pipe_move_pnt", "-x", "p", "0", "1 2 3"}, GED_ERROR,
         "Usage: pipe_move_pnt [-r] pipe seg_i pt"},
        {"find usage", {"find_pipe_pnt", "p", "1", "2"}, GED_ERROR, "Usage: find_pipe_pnt pipe x y z"},
        {"empty last component", {"pipe_move_pnt", "top/", "0", "1 2 3"}, GED_ERROR,
         "pipe_move_pnt: illegal input - top/"},
        {"missing", {"pipe_delete_pnt", "nope", "0"}, GED_ERROR,
         "pipe_delete_pnt: failed to find nope"},
        {"bad index", {"pipe_move_pnt", "p", "a", "1 2 3"}, GED_ERROR,
         "pipe_move_pnt: bad pipe segment index - a"},
        {"index past the end", {"pipe_move_pnt", "p", "3", "1 2 3"}, GED_ERROR,
         "pipe_move_pnt: bad pipe segment index - 3"},
        {"bad point", {"pipe_move_pnt", "p", "0", "1 2"}, GED_ERROR, "pipe_move_pnt: bad point - 1 2"},
        {"not a pipe", {"pipe_move_pnt", "s", "0", "1 2 3"}, GED_ERROR, "Object not a PIPE"},
        {"delete not a pipe", {"pipe_delete_pnt", "m", "0"}, GED_ERROR, "m is not a PIPE"},
        {"delete index past the end", {"pipe_delete_pnt", "p", "-1"}, GED_ERROR,
         "pipe_delete_pnt: bad pipe segment index - -1"},
        {"find bad coordinate", {"find_pipe_pnt", "p", "1", "y", "3"}, GED_ERROR,
         "find_pipe_pnt: bad X, Y or Z"},
        {"find bad point", {"find_pipe_pnt", "p", "1 y 3"}, GED_ERROR,
         "find_pipe_pnt: bad point - 1 y 3"},
        {"find on a metaball", {"find_pipe_pnt", "m", "1 2 3"}, GED_ERROR, "Object not a PIPE"},
        {"append bad point", {"pipe_append_pnt", "p", "x"}, GED_ERROR,
         "pipe_append_pnt: bad point - x"},
        {"metaball index", {"metaball_delete_pnt", "m", "5"}, GED_ERROR,
         "metaball_delete_pnt: bad metaball point index - 5"},
        {"metaball move index", {"metaball_move_pnt", "m", "3", "1 2 3"}, GED_ERROR,
         "metaball_move_pnt: bad metaball point index - 3"},
        {"not a metaball", {"mouse_add_metaball_pnt", "p", "1 2 3"}, GED_ERROR,
         "Object not a METABALL"},
        {"delete not a metaball", {"metaball_delete_pnt", "s", "0"}, GED_ERROR,
         "s is not a METABALL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), c.ret);
        EXPECT_EQ(result(), c.result);
        // All cases share one database, so an edit that slipped through would show here, under the
        // trace of the case that caused it. The counts reveal an added or deleted point, and the
        // first position reveals a move.
        EXPECT_EQ(pipe("p").size(), 3u);
        EXPECT_VEC3(&pipe("p")[0].x, 0, 0, 0);
        EXPECT_EQ(ball("m").size(), 3u);
    }
}

TEST_F(PointEditTest, ViewNeededOnlyByFindAndAdd) {
    // Holds for the rest of the test: the commands that need a viewing line or a screen position
    // must now refuse.
    ctx_->get()->ged_current_view = nullptr;
    for (const char *cmd : {"find_pipe_pnt", "pipe_append_pnt", "mouse_prepend_pipe_pnt",
                            "mouse_add_metaball_pnt"}) {
        SCOPED_TRACE(cmd);
        // p is not a metaball, yet mouse_add_metaball_pnt reports the missing view, so the view is
        // checked before the object's type.
        EXPECT_EQ(run({cmd, "p", "1 2 3"}), GED_ERROR);
        EXPECT_EQ(result(), "A view does not exist.");
    }
    // Moving works on model coordinates alone and so succeeds without a view.
    EXPECT_EQ(run({"pipe_move_pnt", "p", "0", "0 0 -1"}), GED_OK);
    EXPECT_VEC3(&pipe("p")[0].x, 0, 0, -1);
}

}  // namespace
