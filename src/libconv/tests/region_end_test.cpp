// Region-end evaluation: regions evaluated over their leaves' NMG tessellations, or sampled by
// marching cubes, handed to the writer's callback; failures inside the writer are survived.

#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/booltree.h>
#include <tracer/fullpath.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/list.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;

namespace {

// Reaches record_region as the untyped data pointer of gcv_region_end_data. Each call adds one
// entry to each vector, so the same index means the same region. The models are kept only to
// compare their addresses, since they are killed by the end of the walk. An empty bomb_on matches
// no region, because the recorded paths start with "/".
struct Seen {
    std::vector<std::string> paths;
    std::vector<size_t> faces;
    std::vector<model *> models;
    std::string bomb_on;
};

// Walks two levels of circular lists, shells and then their face uses, each ending when the link
// is back at its head; an empty shell adds nothing. The casts rely on the list link being the
// first member of the shell.
size_t count_faceuses(const nmgregion *r) {
    size_t n = 0;
    for (const zu_list *sp = r->s_hd.forw; sp != &r->s_hd; sp = sp->forw) {
        auto *s = reinterpret_cast<const shell *>(sp);
        for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) ++n;
    }
    return n;
}

void record_region(nmgregion *r, const db_full_path *pathp, const db_tree_state *tsp, void *data) {
    auto *seen = static_cast<Seen *>(data);
    char *name = db_path_to_string(pathp);
    // Copied before the library's string is released, so that nothing below depends on it, not
    // even when the writer bombs.
    const std::string path = name;
    zu_free(name, "path");
    seen->paths.push_back(path);
    seen->faces.push_back(count_faceuses(r));
    seen->models.push_back(*tsp->ts_m);
    // Has to come last: the refused region is recorded first, which is how a test can see that the
    // writer was reached and which model it was given.
    if (path == seen->bomb_on) zu_bomb("writer refuses this region");
}

struct Member {
    const char *name;
    const fastf_t *mat;  // null: in place
    int op;
};

// A combination of the members; a region with that id when the id is not 0.
void make_comb(rt_wdb *w, const char *name, std::initializer_list<Member> members, int region_id) {
    zu_list list;
    ZU_LIST_INIT(&list);
    for (const Member &m : members) mk_addmember(m.name, &list, m.mat, m.op);
    // The one id drives four arguments. With 1000 they are 1, 1000, 1 and 100; with 0 all four are
    // 0, which makes a plain group such as "all".
    mk_comb(w, name, &list, region_id ? 1 : 0, nullptr, nullptr, nullptr, region_id, 0,
            region_id ? 1 : 0, region_id ? 100 : 0, 0, 0, 0);
}

// Walks one object with the walk's initial state of a writer; the state's model after the walk
// is killed.
int walk_tree(db_i *dbip, const gcv_opts &opts, const char *object, db_region_end_func_t region_end,
              db_leaf_func_t leaf, gcv_region_end_data *data, model **last = nullptr) {
    db_tree_state state;
    db_init_db_tree_state(&state, dbip);
    model *m = nmg_mm();
    // The state borrows both tolerances from opts, so opts must outlive the walk.
    state.ts_tess_tol = &opts.tessellation_tolerance;
    state.ts_dist_tol = &opts.calculational_tolerance;
    // The state holds the address of m and not its value. An evaluator that replaces the model
    // after a failure therefore leaves the new one in m, and that is the one killed below.
    state.ts_m = &m;
    const char *names[] = {object};
    const int ret = db_walk_tree(dbip, 1, names, 1, &state, nullptr, region_end, leaf, data);
    if (last) *last = m;
    nmg_km(m);
    zu_avs_free(&state.ts_attrs);
    return ret;
}

// Two boxes far apart, 20 and 10 units wide, each in its own region under "all", and a region
// under "empty" that cancels itself out. The same objects serve the NMG evaluator and the marching
// cubes one.
class RegionEnd : public ContextTest {
  protected:
    void SetUp() override {
        ContextTest::SetUp();
        rt_wdb *w = wdb();
        const point_t p = {100, 0, 0};
        const point_t lo = {-10, -10, -10}, hi = {10, 10, 10};
        const point_t lo2 = {95, -5, -5}, hi2 = {105, 5, 5};
        mk_rpp(w, "a.s", lo, hi);
        mk_rpp(w, "b.s", lo2, hi2);
        // The corners of b.s are at most 8.7 units (the root of 75) from this centre, so a radius
        // of 50 covers the box with ample room.
        mk_sph(w, "big.s", p, 50);
        mk_comb1(w, "a.r", "a.s", 1);
        mk_comb1(w, "b.r", "b.s", 1);
        // e.r is b.s less a sphere that holds it: nothing is left.
        make_comb(w, "e.r", {{"b.s", nullptr, WMOP_UNION}, {"big.s", nullptr, WMOP_SUBTRACT}},
                  1000);
        make_comb(w, "all", {{"a.r", nullptr, WMOP_UNION}, {"b.r", nullptr, WMOP_UNION}}, 0);
        make_comb(w, "empty", {{"e.r", nullptr, WMOP_UNION}}, 0);
    }

    // Walks the object with the evaluator; the state's model after the walk is killed.
    int walk(const char *object, bool mc, Seen *seen, model **last = nullptr) {
        gcv_region_end_data data = {record_region, &rt_vlfree, seen};
        // The NMG evaluator needs a leaf callback that tessellates each solid before its region
        // ends. Marching cubes samples the region instead, so it gets none.
        return walk_tree(ctx_.dbip, opts_, object, mc ? gcv_region_end_mc : gcv_region_end,
                         mc ? nullptr : rt_booltree_leaf_tess, &data, last);
    }
};

}  // namespace

TEST_F(RegionEnd, EveryRegionReachesTheWriter) {
    Seen seen;
    EXPECT_EQ(walk("all", false, &seen), 0);
    EXPECT_EQ(seen.paths, (std::vector<std::string>{"/all/a.r", "/all/b.r"}));
    for (size_t n : seen.faces) EXPECT_EQ(n, 12u);  // six faces, each used from both sides
}

// The writer bombs on the first of two regions. The walk must still return 0, log the path and go
// on to the second.
TEST_F(RegionEnd, WriterFailureIsLoggedAndTheNextRegionGetsAFreshModel) {
    Seen seen;
    seen.bomb_on = "/all/a.r";
    Log log;
    EXPECT_EQ(walk("all", false, &seen), 0);
    EXPECT_TRUE(log.has("FAILED in triangulator: /all/a.r\n")) << log.text();
    ASSERT_EQ(seen.paths, (std::vector<std::string>{"/all/a.r", "/all/b.r"}));
    // Twelve again, so nothing of the failed region has leaked into this one. The ASSERT above
    // makes sure that index 1 exists.
    EXPECT_EQ(seen.faces[1], 12u);
    EXPECT_NE(seen.models[0], seen.models[1]);
}

TEST_F(RegionEnd, RegionThatEvaluatesToNothingIsNotWritten) {
    Seen seen;
    EXPECT_EQ(walk("empty", false, &seen), 0);
    EXPECT_TRUE(seen.paths.empty());
}

TEST_F(RegionEnd, MarchingCubesWritesRegionsAndReportsEmptyOnes) {
    // The boxes are 20 and 10 units wide, so a tolerance of 2 is well below both. The number of
    // faces depends on the sampling, so the check is only that there are some.
    opts_.tessellation_tolerance.abs = 2.0;
    Seen seen;
    EXPECT_EQ(walk("all", true, &seen), 0);
    EXPECT_EQ(seen.paths, (std::vector<std::string>{"/all/a.r", "/all/b.r"}));
    for (size_t n : seen.faces) EXPECT_GT(n, 0u);

    Seen none;
    Log log;
    EXPECT_EQ(walk("empty", true, &none), 0);
    EXPECT_TRUE(none.paths.empty());
    EXPECT_TRUE(log.has("Region /empty/e.r appears to be empty.\n")) << log.text();
}

// Calls the evaluators directly, with a state set up as walk_tree does it, because these trees and
// missing arguments would not come from a normal walk.
TEST_F(RegionEnd, NopTreeComesBackAndMissingArgumentsGiveNull) {
    db_tree_state state;
    db_init_db_tree_state(&state, ctx_.dbip);
    model *m = nmg_mm();
    state.ts_tess_tol = &opts_.tessellation_tolerance;
    state.ts_dist_tol = &opts_.calculational_tolerance;
    state.ts_m = &m;
    db_full_path path;
    db_full_path_init(&path);
    db_string_to_path(&path, ctx_.dbip, "all/a.r");
    Seen seen;
    gcv_region_end_data data = {record_region, &rt_vlfree, &seen};
    union tree *nop = static_cast<union tree *>(zu_calloc(1, sizeof(union tree), "union tree"));
    nop->magic = RT_TREE_MAGIC;
    nop->tr_op = OP_NOP;
    // The very same pointer comes back and the writer is not called, so the tree still belongs to
    // the caller.
    EXPECT_EQ(gcv_region_end(&state, &path, nop, &data), nop);
    EXPECT_TRUE(seen.paths.empty());
    {
        Log log;
        // A null result for missing arguments does not mean that the tree was taken: the same node
        // is passed again in the calls below and is freed only at the end.
        EXPECT_EQ(gcv_region_end(&state, &path, nop, nullptr), nullptr);
        EXPECT_TRUE(log.has("INTERNAL ERROR: gcv_region_end missing parameters\n"));
        gcv_region_end_data no_writer = {nullptr, &rt_vlfree, nullptr};
        EXPECT_EQ(gcv_region_end(&state, &path, nop, &no_writer), nullptr);
        EXPECT_TRUE(log.has("INTERNAL ERROR: gcv_region_end missing conversion callback function\n"));
        EXPECT_EQ(gcv_region_end_mc(nullptr, &path, nop, &data), nullptr);
        EXPECT_TRUE(log.has("INTERNAL ERROR: gcv_region_end_mc missing parameters\n"));
    }
    // The statement runs in a child process, so the tolerance set to null there stays valid in
    // this one and the clean-up below still works. The text must match what the child prints as it
    // dies.
    EXPECT_DEATH(
        {
            state.ts_dist_tol = nullptr;
            gcv_region_end(&state, &path, nop, &data);
        },
        "zn_tol");
    db_free_tree(nop);
    db_free_full_path(&path);
    nmg_km(m);
    zu_avs_free(&state.ts_attrs);
}

namespace {

// What reached each of the two writer callbacks.
struct Received {
    // A region arrives either as an evaluated mesh or as a set of triangles. Entry i of vertices
    // and of faces belongs to entry i of triangle_sets.
    std::vector<std::string> meshes, triangle_sets;
    std::vector<std::vector<double>> vertices;
    std::vector<std::vector<int>> faces;
};

void receive_region(nmgregion *, const db_full_path *pathp, const db_tree_state *, void *data) {
    char *name = db_path_to_string(pathp);
    static_cast<Received *>(data)->meshes.push_back(name);
    zu_free(name, "path");
}

void receive_triangles(const gcv_triangles *t, const db_full_path *pathp, const db_tree_state *,
                       void *data) {
    auto *got = static_cast<Received *>(data);
    char *name = db_path_to_string(pathp);
    got->triangle_sets.push_back(name);
    zu_free(name, "path");
    // Both arrays are flat with three numbers an element, so the sheet's 4 vertices give 12
    // doubles and its 2 faces 6 indices. They are copied, so the checks after the walk do not
    // depend on t.
    got->vertices.emplace_back(t->vertices, t->vertices + 3 * t->num_vertices);
    got->faces.emplace_back(t->faces, t->faces + 3 * t->num_faces);
}

// A plate-mode sheet of two triangles (which NMG cannot tessellate), placed mirrored and moved
// in one region, beside a sphere in another and with the sphere in a third.
class RegionEndBots : public ContextTest {
  protected:
    void SetUp() override {
        ContextTest::SetUp();
        rt_wdb *w = wdb();
        const fastf_t verts[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
        const int faces[] = {0, 1, 2, 0, 2, 3};
        const fastf_t thickness[] = {1, 1};
        // One bit for each of the two faces; released once mk_bot has been given it.
        zu_bitv *modes = zu_bitv_new(2);
        mk_bot(w, "sheet.s", RT_BOT_PLATE, RT_BOT_CCW, 0, 4, 2, verts, faces, thickness, modes);
        zu_bitv_free(modes);
        const point_t c = {5, 5, 5};
        mk_sph(w, "ball.s", c, 2);
        mat_t place;
        // The identity comes first because it overwrites the whole matrix. Together the two
        // entries map x to 10 - x, so the corner (1, 0, 0) lands on (9, 0, 0) while y and z stay
        // as they are.
        MAT_IDN(place);
        place[0] = -1;  // mirrored in x
        place[3] = 10;  // then moved along x
        make_comb(w, "sheet.r", {{"sheet.s", place, WMOP_UNION}}, 1000);
        make_comb(w, "mixed.r", {{"sheet.s", nullptr, WMOP_UNION}, {"ball.s", nullptr, WMOP_UNION}},
                  1001);
        make_comb(w, "all", {{"sheet.r", nullptr, WMOP_UNION}, {"mixed.r", nullptr, WMOP_UNION}},
                  0);
    }

    void walk(Received *got, const gcv_opts *opts) {
        // Unlike the data in RegionEnd, this also names a triangle callback and options, so
        // regions can be handed over without NMG evaluation. The options given here go to the
        // evaluator only; the walk's tolerances still come from opts_.
        gcv_region_end_data data = {receive_region, &rt_vlfree, got, receive_triangles, opts};
        EXPECT_EQ(walk_tree(ctx_.dbip, opts_, "all", gcv_region_end, gcv_leaf_tess, &data), 0);
    }
};

}  // namespace

TEST_F(RegionEndBots, UnionOfBotsIsWrittenFromItsOwnTrianglesAsPlaced) {
    Received got;
    Log log;
    walk(&got, &opts_);
    ASSERT_EQ(got.triangle_sets, (std::vector<std::string>{"/all/sheet.r"})) << log.text();
    // The faces keep their winding as placed, as the ray tracer sees them: mirrored, the sheet
    // faces the other way.
    EXPECT_EQ(got.faces[0], (std::vector<int>{0, 1, 2, 0, 2, 3}));
    // The points keep the order they have in sheet.s, with x = 0 moved to 10 and x = 1 to 9, so
    // the face indices above still refer to the right corners.
    EXPECT_EQ(got.vertices[0], (std::vector<double>{10, 0, 0, 9, 0, 0, 9, 1, 0, 10, 1, 0}));
    // The region with a sphere is evaluated; the sheet's tessellation failure is reported.
    EXPECT_EQ(got.meshes, (std::vector<std::string>{"/all/mixed.r"}));
    // The failure concerns one leaf of mixed.r and does not stop that region from reaching the
    // writer.
    EXPECT_TRUE(log.has("ERROR(sheet.s): tessellation failure\n")) << log.text();
}

TEST_F(RegionEndBots, MessagesOfTheCodeBeneathNeedVerboseOutput) {
    for (uint32_t verbosity : {0u, 1u}) {
        SCOPED_TRACE(verbosity);
        // Works on a copy, so the level changes only in what the evaluator is given and opts_
        // stays as the fixture set it.
        gcv_opts o = opts_;
        o.verbosity_level = verbosity;
        Received got;
        Log log;
        walk(&got, &o);
        // Corner 0 is in both triangles, 0 1 2 and 0 2 3, which is what this message counts. It
        // may appear only at level 1, while the failure itself is reported at both levels.
        EXPECT_EQ(log.has("Vertex #0 appears in 2 faces\n"), verbosity != 0) << log.text();
        EXPECT_TRUE(log.has("ERROR(sheet.s): tessellation failure\n")) << log.text();
    }
}
