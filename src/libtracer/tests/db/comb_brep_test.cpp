// A combination evaluated into one B-rep: the leaves are converted and joined by the B-rep
// boolean; member matrices move the leaves; missing members and unsupported operators fail; runs
// of many leaves give the solids they describe.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <brepkit/brep.h>
#include <dbwrite/wdb.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/brep.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zn/mat.h>
#include <zu/list.h>
#include <zu/malloc.h>

// The volume and closure measures of the B-rep boolean's tests.
#include "../../../libnurbsolid/tests/boolean/brep_measure.h"

namespace {

class CombBrep : public ::testing::Test {
  protected:
    void SetUp() override {
        dbip_ = db_open_inmem();
        ASSERT_NE(dbip_, nullptr);
        w_ = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM);
        const point_t lo = {0, 0, 0}, hi = {10, 10, 10};
        ASSERT_EQ(mk_rpp(w_, "box", lo, hi), 0);
        const point_t base = {5, 5, -5};
        const vect_t h = {0, 0, 20};
        ASSERT_EQ(mk_rcc(w_, "cyl", base, h, 2), 0);
        const point_t far_lo = {100, 0, 0}, far_hi = {110, 10, 10};
        ASSERT_EQ(mk_rpp(w_, "far", far_lo, far_hi), 0);
    }
    void TearDown() override { db_close(dbip_); }

    void comb(const char *name, std::initializer_list<std::pair<const char *, int>> members,
              const mat_t mat = nullptr) {
        zu_list head;
        ZU_LIST_INIT(&head);
        for (const auto &m : members) mk_addmember(m.first, &head, mat, m.second);
        ASSERT_EQ(mk_comb(w_, name, &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    }

    // The B-rep of a combination, with the call's result.
    int evaluate(const char *name, ON_Brep **out) {
        directory *dp = db_lookup(dbip_, name, 0);
        EXPECT_NE(dp, nullptr);
        rt_db_internal intern;
        EXPECT_GE(rt_db_get_internal(&intern, dp, dbip_, nullptr), 0);
        *out = ON_Brep::New();
        const int ret = rt_comb_brep(out, &intern, nullptr, dbip_);
        rt_db_free_internal(&intern);
        return ret;
    }

    // The box of the B-rep's vertices.
    static ON_BoundingBox vertex_box(const ON_Brep *b) {
        ON_BoundingBox bb;
        for (int k = 0; k < b->m_V.Count(); ++k) bb.Set(b->m_V[k].point, k > 0);
        return bb;
    }

    db_i *dbip_ = nullptr;
    rt_wdb *w_ = nullptr;
};

TEST_F(CombBrep, DisjointUnionKeepsBothSolids) {
    comb("u", {{"box", 'u'}, {"far", 'u'}});
    ON_Brep *b = nullptr;
    EXPECT_EQ(evaluate("u", &b), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_F.Count(), 12);
    EXPECT_TRUE(b->IsValid(nullptr));
    ON_BoundingBox bb = vertex_box(b);
    EXPECT_NEAR(bb.m_min.x, 0, 1e-6);
    EXPECT_NEAR(bb.m_max.x, 110, 1e-6);
    delete b;
}

TEST_F(CombBrep, SubtractionCutsTheCylinderOut) {
    comb("s", {{"box", 'u'}, {"cyl", '-'}});
    ON_Brep *b = nullptr;
    EXPECT_EQ(evaluate("s", &b), 0);
    ASSERT_NE(b, nullptr);
    // Six box faces, the bore's wall.
    EXPECT_GE(b->m_F.Count(), 7);
    delete b;
}

TEST_F(CombBrep, MemberMatrixMovesTheLeaf) {
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 0, 0, 50);
    comb("moved", {{"box", 'u'}}, m);
    ON_Brep *b = nullptr;
    EXPECT_EQ(evaluate("moved", &b), 0);
    ASSERT_NE(b, nullptr);
    ON_BoundingBox bb = vertex_box(b);
    EXPECT_NEAR(bb.m_min.z, 50, 1e-6);
    EXPECT_NEAR(bb.m_max.z, 60, 1e-6);
    delete b;
}

TEST_F(CombBrep, NestedCombinationsConvertRecursively) {
    comb("inner", {{"box", 'u'}});
    comb("outer", {{"inner", 'u'}, {"far", 'u'}});
    ON_Brep *b = nullptr;
    EXPECT_EQ(evaluate("outer", &b), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_F.Count(), 12);
    delete b;
}

TEST_F(CombBrep, FailuresLeaveANullBrep) {
    comb("missing", {{"box", 'u'}, {"nosuch", 'u'}});
    ON_Brep *b = nullptr;
    EXPECT_EQ(evaluate("missing", &b), -1);
    EXPECT_EQ(b, nullptr);

    // An empty combination gives a null B-rep.
    rt_comb_internal *empty = static_cast<rt_comb_internal *>(zu_calloc(1, sizeof(rt_comb_internal), "comb"));
    rt_comb_internal_init(empty);
    ASSERT_EQ(wdb_export(w_, "empty", empty, ID_COMBINATION, 1.0), 0);
    EXPECT_EQ(evaluate("empty", &b), 0);
    EXPECT_EQ(b, nullptr);
}

}  // namespace

namespace {

TEST_F(CombBrep, ExclusiveOrIsNotSupported) {
    directory *dp = db_lookup(dbip_, "box", 0);
    ASSERT_NE(dp, nullptr);
    // box ^ far, built by hand (the writers do not make exclusive-or nodes).
    auto *comb = static_cast<rt_comb_internal *>(zu_calloc(1, sizeof(rt_comb_internal), "comb"));
    rt_comb_internal_init(comb);
    comb->tree = db_tree_parse(nullptr, "u {l box} {l far}");
    ASSERT_NE(comb->tree, nullptr);
    comb->tree->tr_op = OP_XOR;
    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_minor_type = ID_COMBINATION;
    intern.idb_functab = &OBJ[ID_COMBINATION];
    intern.idb_ptr = comb;
    ON_Brep *b = ON_Brep::New();
    EXPECT_EQ(rt_comb_brep(&b, &intern, nullptr, dbip_), -1);
    EXPECT_EQ(b, nullptr);
    rt_db_free_internal(&intern);
}

TEST_F(CombBrep, RecordsWithoutTheirMagicAreFatal) {
    rt_comb_internal comb;
    std::memset(&comb, 0, sizeof(comb));
    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_minor_type = ID_COMBINATION;
    intern.idb_ptr = &comb;
    ON_Brep *b = nullptr;
    EXPECT_EXIT(rt_comb_brep(&b, &intern, nullptr, dbip_), testing::ExitedWithCode(12),
                "rt_comb_internal");
    rt_db_internal bare;
    std::memset(&bare, 0, sizeof(bare));
    EXPECT_EXIT(rt_comb_brep(&b, &bare, nullptr, dbip_), testing::ExitedWithCode(12),
                "rt_db_internal");
}

}  // namespace

namespace {

// Runs of one operator over many leaves: a subtraction's tools are united before they are taken
// out, a union's parts united in halves. Whatever the order of the work, the result is the closed
// solid the tree describes.
TEST_F(CombBrep, RunsOfManyLeavesGiveTheSolidsTheyDescribe) {
    // A 100 x 100 x 10 plate and a 6 x 6 grid of through holes of radius 5.
    const point_t plate_lo = {0, 0, 0}, plate_hi = {100, 100, 10};
    ASSERT_EQ(mk_rpp(w_, "plate", plate_lo, plate_hi), 0);
    std::vector<std::string> holes;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            holes.push_back("h" + std::to_string(i) + "_" + std::to_string(j));
            const point_t base = {(i + 0.5) * 100.0 / 6, (j + 0.5) * 100.0 / 6, -1};
            const vect_t height = {0, 0, 12};
            ASSERT_EQ(mk_rcc(w_, holes.back().c_str(), base, height, 5), 0);
        }
    // Slabs that overlap each other across the box (leaving two blocks), unit cubes in a row.
    const point_t s1_lo = {2, -1, -1}, s1_hi = {6, 11, 11}, s2_lo = {4, -1, -1}, s2_hi = {8, 11, 11};
    ASSERT_EQ(mk_rpp(w_, "slab1", s1_lo, s1_hi), 0);
    ASSERT_EQ(mk_rpp(w_, "slab2", s2_lo, s2_hi), 0);
    for (int i = 0; i < 5; ++i) {
        const point_t lo = {3.0 * i, 0, 0}, hi = {3.0 * i + 1, 1, 1};
        ASSERT_EQ(mk_rpp(w_, ("cube" + std::to_string(i)).c_str(), lo, hi), 0);
        // Bars of length 2 along x, each overlapping the next by half.
        const point_t bar_lo = {1.0 * i, 20, 0}, bar_hi = {1.0 * i + 2, 21, 1};
        ASSERT_EQ(mk_rpp(w_, ("bar" + std::to_string(i)).c_str(), bar_lo, bar_hi), 0);
    }
    std::vector<std::pair<const char *, int>> plate{{"plate", 'u'}};
    for (const std::string &h : holes) plate.emplace_back(h.c_str(), '-');
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, int>> members;
        double volume;
        int faces;
    };
    const Case cases[] = {
        {"plate less 36 holes", plate, 1e5 - 36 * M_PI * 25 * 10, 6 + 36},
        {"box less two slabs that overlap", {{"box", 'u'}, {"slab1", '-'}, {"slab2", '-'}}, 400, 12},
        {"five cubes apart", {{"cube0", 'u'}, {"cube1", 'u'}, {"cube2", 'u'}, {"cube3", 'u'}, {"cube4", 'u'}}, 5, 30},
        {"five bars in a row, each overlapping the next",
         {{"bar0", 'u'}, {"bar1", 'u'}, {"bar2", 'u'}, {"bar3", 'u'}, {"bar4", 'u'}}, 6, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_list head;
        ZU_LIST_INIT(&head);
        for (const auto &m : c.members) mk_addmember(m.first, &head, nullptr, m.second);
        ASSERT_EQ(mk_comb(w_, "run", &head, 1, nullptr, nullptr, nullptr, 1000, 0, 1, 100, 0, 0, 0), 0);
        ON_Brep *b = nullptr;
        ASSERT_EQ(evaluate("run", &b), 0);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->IsValid(nullptr));
        EXPECT_TRUE(b->IsSolid());
        EXPECT_EQ(ns_test::unmated_edges(*b), 0);
        if (c.faces >= 0) {
            EXPECT_EQ(b->m_F.Count(), c.faces);
        }
        EXPECT_NEAR(ns_test::enclosed_volume(*b), c.volume, 1e-7 * c.volume);
        delete b;
    }
}

}  // namespace
