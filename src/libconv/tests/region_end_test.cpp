// Region-end evaluation: regions evaluated over their leaves' NMG tessellations, or sampled by
// marching cubes, handed to the writer's callback; failures inside the writer are survived.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/booltree.h>
#include <tracer/fullpath.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/walk.h>
#include <zu/bomb.h>
#include <zu/list.h>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;

namespace {

struct Seen {
    std::vector<std::string> paths;
    std::vector<size_t> faces;
    std::vector<model *> models;
    std::string bomb_on;
};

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
    const std::string path = name;
    zu_free(name, "path");
    seen->paths.push_back(path);
    seen->faces.push_back(count_faceuses(r));
    seen->models.push_back(*tsp->ts_m);
    if (path == seen->bomb_on) zu_bomb("writer refuses this region");
}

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
        mk_sph(w, "big.s", p, 50);
        mk_comb1(w, "a.r", "a.s", 1);
        mk_comb1(w, "b.r", "b.s", 1);
        // e.r is b.s less a sphere that holds it: nothing is left.
        zu_list members;
        ZU_LIST_INIT(&members);
        mk_addmember("b.s", &members, nullptr, WMOP_UNION);
        mk_addmember("big.s", &members, nullptr, WMOP_SUBTRACT);
        mk_comb(w, "e.r", &members, 1, nullptr, nullptr, nullptr, 1000, 0, 1, 100, 0, 0, 0);
        ZU_LIST_INIT(&members);
        for (const char *n : {"a.r", "b.r"}) mk_addmember(n, &members, nullptr, WMOP_UNION);
        mk_comb(w, "all", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        ZU_LIST_INIT(&members);
        mk_addmember("e.r", &members, nullptr, WMOP_UNION);
        mk_comb(w, "empty", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
    }

    // Walks the object with the evaluator; the state's model after the walk is killed.
    int walk(const char *object, bool mc, Seen *seen, model **last = nullptr) {
        db_tree_state state;
        db_init_db_tree_state(&state, ctx_.dbip);
        model *m = nmg_mm();
        state.ts_tess_tol = &opts_.tessellation_tolerance;
        state.ts_dist_tol = &opts_.calculational_tolerance;
        state.ts_m = &m;
        gcv_region_end_data data = {record_region, &rt_vlfree, seen};
        const char *names[] = {object};
        const int ret = db_walk_tree(ctx_.dbip, 1, names, 1, &state, nullptr,
                                     mc ? gcv_region_end_mc : gcv_region_end,
                                     mc ? nullptr : rt_booltree_leaf_tess, &data);
        if (last) *last = m;
        nmg_km(m);
        zu_avs_free(&state.ts_attrs);
        return ret;
    }
};

}  // namespace

TEST_F(RegionEnd, EveryRegionReachesTheWriter) {
    Seen seen;
    EXPECT_EQ(walk("all", false, &seen), 0);
    EXPECT_EQ(seen.paths, (std::vector<std::string>{"/all/a.r", "/all/b.r"}));
    for (size_t n : seen.faces) EXPECT_EQ(n, 12u);  // six faces, each used from both sides
}

TEST_F(RegionEnd, WriterFailureIsLoggedAndTheNextRegionGetsAFreshModel) {
    Seen seen;
    seen.bomb_on = "/all/a.r";
    Log log;
    EXPECT_EQ(walk("all", false, &seen), 0);
    EXPECT_TRUE(log.has("FAILED in triangulator: /all/a.r\n")) << log.text();
    ASSERT_EQ(seen.paths, (std::vector<std::string>{"/all/a.r", "/all/b.r"}));
    EXPECT_EQ(seen.faces[1], 12u);
    EXPECT_NE(seen.models[0], seen.models[1]);
}

TEST_F(RegionEnd, RegionThatEvaluatesToNothingIsNotWritten) {
    Seen seen;
    EXPECT_EQ(walk("empty", false, &seen), 0);
    EXPECT_TRUE(seen.paths.empty());
}

TEST_F(RegionEnd, MarchingCubesWritesRegionsAndReportsEmptyOnes) {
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
    EXPECT_EQ(gcv_region_end(&state, &path, nop, &data), nop);
    EXPECT_TRUE(seen.paths.empty());
    {
        Log log;
        EXPECT_EQ(gcv_region_end(&state, &path, nop, nullptr), nullptr);
        EXPECT_TRUE(log.has("INTERNAL ERROR: gcv_region_end missing parameters\n"));
        gcv_region_end_data no_writer = {nullptr, &rt_vlfree, nullptr};
        EXPECT_EQ(gcv_region_end(&state, &path, nop, &no_writer), nullptr);
        EXPECT_TRUE(log.has("INTERNAL ERROR: gcv_region_end missing conversion callback function\n"));
        EXPECT_EQ(gcv_region_end_mc(nullptr, &path, nop, &data), nullptr);
        EXPECT_TRUE(log.has("INTERNAL ERROR: gcv_region_end_mc missing parameters\n"));
    }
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
