// A combination evaluated into one B-rep: the leaves are converted and joined by the B-rep
// boolean; member matrices move the leaves; missing members and unsupported operators fail.

#include <gtest/gtest.h>

#include <cstring>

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
