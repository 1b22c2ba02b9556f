// Tests of renumbering, the largest index, structure counts with their report, and merging.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_mk.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgtest::LogCapture;

// One region, one shell, one lone vertexuse of a vertex without a point, with scrambled indexes.
struct LoneVertexModel {
    // The members are initialised in the order they are declared and each one follows a pointer
    // from an earlier one, so their order must stay as it is.
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = (struct shell *)r->s_hd.forw;
    struct vertexuse *vu = s->vu_p;
    struct vertex *v = vu->v_p;
    // The numbers fall from the vertex up to the region, the reverse of the walk order, so a
    // record that renumbering skipped would show. maxindex 50 lies above the largest index, 40,
    // which lets the counting tests build their table without renumbering first.
    LoneVertexModel() {
        v->index = 40;
        vu->index = 30;
        s->index = 20;
        r->index = 10;
        m->maxindex = 50;
    }
    // The model is owned through a plain pointer. A copy of this struct would kill the same model
    // a second time, so keep each instance local to its test.
    ~LoneVertexModel() { nmg_km(m); }
    // The values are listed from the model down, with maxindex last. A correct renumbering from n
    // therefore reads as n to n+5 without gaps.
    std::vector<int64_t> numbers() const {
        return {m->index, r->index, s->index, vu->index, v->index, m->maxindex};
    }
};

// A model with one triangular face over A (0,0,0), B (1,0,0), C (0,1,0) with the plane z = 0.
struct Triangle : nmgfix::ModelHolder {
    // The slots start out null and face_over fills them, so the points can be set only after that
    // call.
    std::vector<struct vertex *> v{nullptr, nullptr, nullptr};
    struct faceuse *fu;
    Triangle() {
        fu = nmgfix::face_over(s, v, {0, 1, 2});
        const point_t pts[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        for (int i = 0; i < 3; i++) nmg_vertex_gv(v[i], pts[i]);
        // The normal (0,0,1) agrees with the vertex order, since (B-A) x (C-A) = (1,0,0) x (0,1,0)
        // = (0,0,1). The distance 0 puts the plane through A.
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu, pl);
    }
};

// Lets a test walk the counters by position. This relies on model being the first of 30
// consecutive int64_t members, so a counter added to or moved in the struct also changes the loops
// that use 30 and the numbers in kReport.
const int64_t *as_array(const nmg_kind_counts &c) {
    return &c.model;
}

TEST(Reindex, LoneVertexModelIsNumberedInWalkOrder) {
    LoneVertexModel t;
    // Five records starting at 0 take 0 to 4, and maxindex becomes 5, one past the last number.
    // The second call shows that renumbering an already numbered model changes nothing, and the
    // third that the start is simply added: 100 to 104, then 105.
    nmg_m_reindex(t.m, 0);
    EXPECT_EQ(t.numbers(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    nmg_m_reindex(t.m, 0);
    EXPECT_EQ(t.numbers(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    nmg_m_reindex(t.m, 100);
    EXPECT_EQ(t.numbers(), (std::vector<int64_t>{100, 101, 102, 103, 104, 105}));
}

TEST(Reindex, Messages) {
    struct Case {
        const char *name;
        int64_t model_index;
        long newindex;
        uint32_t debug;
        std::string log;
        int64_t maxindex;
    };
    // A bad model index or a negative start is logged but does not stop the renumbering. Starting
    // at -3, the five records get -3 to 1 and maxindex becomes 2. In the debug case oldmax=50
    // comes from the fixture and 15 is 10 plus five records.
    const Case cases[] = {
        {"quiet", 0, 0, 0, "", 5},
        {"model index not zero", 7, 0, 0, "nmg_m_reindex() m->index=7\n", 5},
        {"negative start", 0, -3, 0, "nmg_m_reindex() newindex(-3) < 0\n", 2},
        {"debug", 0, 10, NMG_DEBUG_BASIC, "nmg_m_reindex() oldmax=50, new10=>15\n", 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoneVertexModel t;
        t.m->index = c.model_index;
        // The capture starts after the model is built and changed, so its text holds just what the
        // renumbering call writes.
        LogCapture log(c.debug);
        nmg_m_reindex(t.m, c.newindex);
        EXPECT_EQ(log.text(), c.log);
        EXPECT_EQ(t.m->index, c.newindex);
        EXPECT_EQ(t.m->maxindex, c.maxindex);
    }
}

TEST(Reindex, SharedVertexFollowsItsFirstUse) {
    nmgfix::Box box;
    nmg_m_reindex(box.m, 0);
    struct nmg_kind_counts cnt;
    uint32_t **t = nmg_m_struct_count(&cnt, box.m);
    // Dense numbering: every number below maxindex names a record.
    for (int64_t i = 0; i < box.m->maxindex; i++) EXPECT_NE(t[i], nullptr) << i;
    EXPECT_EQ(t[box.m->maxindex], nullptr);
    for (struct vertex *v : box.v) {
        // The walk numbers a vertex right after the first vertexuse that leads to it and passes it
        // by at later uses. Its index must therefore be one more than the smallest index among all
        // its uses.
        int64_t first = INT64_MAX;
        struct vertexuse *vu;
        ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) first = std::min(first, vu->index);
        EXPECT_EQ(v->index, first + 1);
    }
    zu_free(t, "test");
    nmg_vmodel(box.m);
}

TEST(SetHighBit, MarksEveryRecordAndKeepsTheLowBits) {
    Triangle tri;
    nmg_m_reindex(tri.m, 0);
    struct nmg_kind_counts cnt;
    uint32_t **t = nmg_m_struct_count(&cnt, tri.m);
    // The table holds pointers to the records, and neither marking nor renumbering makes or frees
    // any. It therefore stays usable for all checks below, while the limit is read before the
    // indexes change.
    const int64_t max = tri.m->maxindex;
    nmg_m_set_high_bit(tri.m);
    for (int64_t i = 0; i < max; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(t[i], nullptr);
        // nmg_index_of_struct returns an int, so the marked value comes back negative: index 5
        // becomes 0x80000005, which reads as -2147483643.
        EXPECT_EQ(nmg_index_of_struct(t[i]), (int)(int32_t)(0x80000000u | (uint32_t)i));
    }
    {
        LogCapture log;  // the model's own index carries the bit too
        // The stored index is wider than 32 bits, so the log shows the bit as positive 2147483648.
        // Renumbering from 0 repeats the same walk and so gives each record its old number back,
        // without the bit.
        nmg_m_reindex(tri.m, 0);
        EXPECT_EQ(log.text(), "nmg_m_reindex() m->index=2147483648\n");
    }
    for (int64_t i = 0; i < max; i++) EXPECT_EQ(nmg_index_of_struct(t[i]), i);
    zu_free(t, "test");
}

TEST(SetHighBitDeath, UnknownEdgeGeometryIsFatal) {
    Triangle tri;
    struct edgeuse *eu = nmgfix::eu_from(tri.fu, tri.v[0]);
    // A record with a genuine magic number of the wrong kind: the marking has to refuse it by that
    // number, not by stumbling over garbage.
    static struct vertex_g not_a_line { NMG_VERTEX_G_MAGIC, {0, 0, 0}, 0 };
    uint32_t *line = eu->g.magic_p;
    eu->g.magic_p = &not_a_line.magic;
    // The fatal call runs in a child process, so the model here is neither marked nor harmed. The
    // swapped pointer does exist in this process and is put back before the fixture kills the
    // model.
    EXPECT_EXIT(nmg_m_set_high_bit(tri.m), testing::ExitedWithCode(12),
                "nmg_mark_edge_g\\(\\) unknown magic\n");
    eu->g.magic_p = line;
}

TEST(FindMaxIndex, Cases) {
    {
        SCOPED_TRACE("no regions");
        struct model *m = nmg_mm();
        // With no region the answer is 0, although the model's own index is 9, because that index
        // takes no part in the search.
        m->index = 9;
        EXPECT_EQ(nmg_find_max_index(m), 0);
        nmg_km(m);
    }
    {
        SCOPED_TRACE("all zero");
        LoneVertexModel t;
        t.r->index = t.s->index = t.vu->index = t.v->index = 0;
        EXPECT_EQ(nmg_find_max_index(t.m), 0);
    }
    {
        SCOPED_TRACE("model excluded, largest anywhere in the walk");
        LoneVertexModel t;
        // The model's 1000 is passed over and the vertex's 40 wins, at the bottom of the walk.
        // Raising the region to 45 then shows that a record near the top can win as well.
        t.m->index = 1000;
        EXPECT_EQ(nmg_find_max_index(t.m), 40);
        t.r->index = 45;
        EXPECT_EQ(nmg_find_max_index(t.m), 45);
    }
    {
        SCOPED_TRACE("box");
        nmgfix::Box box;
        nmg_m_reindex(box.m, 0);
        EXPECT_EQ(nmg_find_max_index(box.m), box.m->maxindex - 1);
    }
}

TEST(IndexOfStruct, Cases) {
    Triangle tri;
    struct edgeuse *eu = nmgfix::eu_from(tri.fu, tri.v[1]);
    eu->index = 0x100000005LL;  // only the low 32 bits are given
    struct knot_vector kv {
        NMG_KNOT_VECTOR_MAGIC, 0, nullptr
    };
    struct Case {
        const char *name;
        const uint32_t *p;
        int expect;
        std::string log;
    };
    // A list head is a known kind without an index and quietly gives -1, while a kind the function
    // does not handle gives -2 and a log line. Both list links of an edgeuse must lead to the same
    // index, though l2 lies in the middle of the record.
    const Case cases[] = {
        {"model", &tri.m->magic, (int)tri.m->index, ""},
        {"vertex", &tri.v[2]->magic, (int)tri.v[2]->index, ""},
        {"plane", tri.fu->f_p->g.magic_p, (int)tri.fu->f_p->g.plane_p->index, ""},
        {"edgeuse", &eu->l.magic, 5, ""},
        {"edgeuse l2", &eu->l2.magic, 5, ""},
        {"list head", &tri.s->fu_hd.magic, -1, ""},
        {"knot vector", &kv.magic, -2,
         nmgtest::fmt("nmg_index_of_struct: magicp = %p, magic = 6b6e6f74\n", (void *)&kv.magic)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(nmg_index_of_struct(c.p), c.expect);
        EXPECT_EQ(log.text(), c.log);
    }
}

TEST(StructCount, TriangleFace) {
    Triangle tri;
    nmg_m_reindex(tri.m, 0);
    struct nmg_kind_counts cnt;
    uint32_t **t = nmg_m_struct_count(&cnt, tri.m);
    struct nmg_kind_counts want {};
    // One face has two faceuses, each with one loopuse, and each loopuse has three edgeuses, hence
    // 2, 2 and 6. The face_ counters count uses as well, so they give 2 loops and 6 edges for a
    // single triangle. Counters not set here must be zero.
    want.model = 1;
    want.region = 1;
    want.shell = 1;
    want.faceuse = 2;
    want.face = 1;
    want.face_g_plane = 1;
    want.loopuse = 2;
    want.loop = 1;
    want.edgeuse = 6;
    want.edge = 3;
    want.vertexuse = 6;
    want.vertex = 3;
    want.vertex_g = 3;
    want.max_structs = tri.m->maxindex;
    want.face_loops = 2;
    want.face_edges = 6;
    for (int k = 0; k < 30; k++) EXPECT_EQ(as_array(cnt)[k], as_array(want)[k]) << "counter " << k;
    // Every table entry leads to the record carrying that index.
    for (int64_t i = 0; i <= tri.m->maxindex; i++)
        if (t[i]) {
            EXPECT_EQ(nmg_index_of_struct(t[i]), i);
        }
    EXPECT_EQ((void *)t[tri.fu->index], (void *)tri.fu);
    zu_free(t, "test");
}

TEST(StructCount, WireAndLoneOccurrences) {
    nmgtest::Model src;
    // Wire counters count uses: the loop ABC gives 2 loopuses and 2 x 3 = 6 edgeuses, and the
    // single edge gives 2. The vertex loop also has two loopuses, but they are counted as
    // wire_lone_verts and not as wire_loops.
    src.wire("ABC");
    nmg_me(nullptr, nullptr, src.s);
    nmg_mlv(&src.s->l.magic, nullptr, OT_UNSPEC);
    struct nmg_kind_counts cnt;
    uint32_t **t = nmg_m_struct_count(&cnt, src.m);
    EXPECT_EQ(cnt.wire_loops, 2);
    EXPECT_EQ(cnt.wire_loop_edges, 6);
    EXPECT_EQ(cnt.wire_edges, 2);
    EXPECT_EQ(cnt.wire_lone_verts, 2);
    ASSERT_EQ(src.s->vu_p, nullptr);  // the first wire edge took the lone vertexuse
    EXPECT_EQ(cnt.shells_of_lone_vert, 0);
    EXPECT_EQ(cnt.face_loops + cnt.face_edges + cnt.face_lone_verts, 0);
    zu_free(t, "test");

    LoneVertexModel lone;
    // The same counters are used again and come back as 1, so each count starts afresh instead of
    // adding to the last. The table may have gaps: the vertex sits in slot 40 with most slots
    // around it empty.
    t = nmg_m_struct_count(&cnt, lone.m);
    EXPECT_EQ(cnt.shells_of_lone_vert, 1);
    EXPECT_EQ(cnt.vertexuse, 1);
    EXPECT_EQ(cnt.vertex, 1);
    EXPECT_EQ(cnt.wire_lone_verts, 0);
    EXPECT_EQ((void *)t[40], (void *)lone.v);
    zu_free(t, "test");
}

TEST(StructCount, IndexEqualToMaxindexFits) {
    Triangle tri;
    nmg_m_reindex(tri.m, 0);
    const long top = nmg_find_max_index(tri.m);
    // Renumbering leaves maxindex one past the last index; here it is lowered to the last index
    // itself. That still fits because the table has a slot for maxindex too.
    tri.m->maxindex = top;
    struct nmg_kind_counts cnt;
    uint32_t **t = nmg_m_struct_count(&cnt, tri.m);
    EXPECT_NE(t[top], nullptr);
    EXPECT_EQ(cnt.max_structs, top);
    zu_free(t, "test");
}

TEST(StructCountDeath, IndexAboveMaxindexIsFatal) {
    Triangle tri;
    nmg_m_reindex(tri.m, 0);
    ASSERT_EQ(tri.fu->f_p->index, 4);  // model, region, shell, faceuse, then the face
    // Indexes 0 to 3 still fit, so the face is the first record out of range and the one the
    // message names.
    tri.m->maxindex = 3;
    struct nmg_kind_counts cnt;
    EXPECT_EXIT(nmg_m_struct_count(&cnt, tri.m), testing::ExitedWithCode(12),
                "0x[0-9a-f]+ \\(face\\) has index 4, m->maxindex=3\n(.|\n)*"
                "nmg_m_struct_count index overflow\n");
    // The triangle's 31 records are numbered 0 to 30, so this limit admits all of them and leaves
    // the region's negative index as the sole cause of the failure.
    tri.m->maxindex = 30;
    tri.r->index = -5;  // would fall before the table
    EXPECT_EXIT(
        nmg_m_struct_count(&cnt, tri.m), testing::ExitedWithCode(12),
        "\\(region\\) has index -5, m->maxindex=30\n(.|\n)*nmg_m_struct_count index overflow\n");
    // The region gets its walk number back so that the next case fails at the model, where even
    // index 0 exceeds -1.
    tri.r->index = 1;
    tri.m->maxindex = -1;
    EXPECT_EXIT(
        nmg_m_struct_count(&cnt, tri.m), testing::ExitedWithCode(12),
        "\\(model\\) has index 0, m->maxindex=-1\n(.|\n)*nmg_m_struct_count index overflow\n");
}

// Each number is the counter's position in the struct, so a swapped pair shows at once; faceuse is
// the one printed out of position, after the face kinds. Numbers are padded to six places, and the
// eight characters of -1234567 widen the line instead of being cut.
const char *const kReport =
    " Actual structure counts:\n"
    "\t     0 model\n"
    "\t     1 region\n"
    "\t     2 region_a\n"
    "\t     3 shell\n"
    "\t     4 shell_a\n"
    "\t     6 face\n"
    "\t     7 face_g_plane\n"
    "\t     8 face_g_snurb\n"
    "\t     5 faceuse\n"
    "\t     9 loopuse\n"
    "\t    10 loop\n"
    "\t    11 loop_a\n"
    "\t    12 edgeuse\n"
    "\t    13 edge\n"
    "\t    14 edge_g_lseg\n"
    "\t    15 edge_g_cnurb\n"
    "\t    16 vertexuse\n"
    "\t    17 vertexuse_a_plane\n"
    "\t    18 vertexuse_a_cnurb\n"
    "\t    19 vertex\n"
    "\t    20 vertex_g\n"
    " Abstractions:\n"
    "\t    21 max_structs\n"
    "\t    22 face_loops\n"
    "\t    23 face_edges\n"
    "\t    24 face_lone_verts\n"
    "\t    25 wire_loops\n"
    "\t    26 wire_loop_edges\n"
    "\t    27 wire_edges\n"
    "\t-1234567 wire_lone_verts\n"
    "\t    28 shells_of_lone_vert\n";

struct nmg_kind_counts numbered_counts() {
    struct nmg_kind_counts c;
    int64_t *a = &c.model;
    for (int k = 0; k < 30; k++) a[k] = k;
    // The last two counters break the pattern: one tests a number wider than its column, and the
    // other gets 28 so that the report runs on without a gap.
    c.wire_lone_verts = -1234567;
    c.shells_of_lone_vert = 28;
    return c;
}

TEST(StructCountReport, VlsAppendsTheReport) {
    const struct nmg_kind_counts c = numbered_counts();
    struct zu_vls v;
    zu_vls_init(&v);
    zu_vls_strcpy(&v, "before\n");
    nmg_vls_struct_counts(&v, &c);
    EXPECT_EQ(std::string(zu_vls_cstr(&v)), std::string("before\n") + kReport);
    zu_vls_free(&v);
}

TEST(StructCountReport, PrintersLogTitleAndReport) {
    const struct nmg_kind_counts c = numbered_counts();
    {
        LogCapture log;
        nmg_pr_struct_counts(&c, "title");
        EXPECT_EQ(log.text(), std::string("nmg_pr_count(title)\n") + kReport);
    }
    Triangle tri;
    nmg_m_reindex(tri.m, 0);
    struct nmg_kind_counts cnt;
    uint32_t **t = nmg_m_struct_count(&cnt, tri.m);
    zu_free(t, "test");
    struct zu_vls v;
    zu_vls_init(&v);
    nmg_vls_struct_counts(&v, &cnt);
    // The expected text comes from a separate count of the same model. The capture opens after
    // that work, so it holds just the output of nmg_pr_m_struct_counts, which does its own
    // counting.
    LogCapture log;
    nmg_pr_m_struct_counts(tri.m, "tri");
    EXPECT_EQ(log.text(), std::string("nmg_pr_count(tri)\n") + zu_vls_cstr(&v));
    zu_vls_free(&v);
}

// m1 holds records numbered 0 to 9; m2 is a model with four further records.
TEST(MergeModels, SecondModelFollowsTheFirst) {
    struct model *m1 = nmg_mm();
    struct nmgregion *r1a = nmg_mrsv(m1);
    struct nmgregion *r1b = nmg_mrsv(m1);
    const point_t pt = {1, 1, 1};
    nmg_vertex_gv(((struct shell *)r1a->s_hd.forw)->vu_p->v_p, pt);
    nmg_m_reindex(m1, 0);
    // One model, two regions with four records each (region, shell, vertexuse, vertex) and one
    // point make 1 + 8 + 1 = 10 records.
    ASSERT_EQ(m1->maxindex, 10);
    m1->manifolds = (char *)zu_calloc(10, 1, "test manifolds");

    struct model *m2 = nmg_mm();
    struct nmgregion *r2 = nmg_mrsv(m2);
    struct shell *s2 = (struct shell *)r2->s_hd.forw;
    m2->manifolds = (char *)zu_calloc(5, 1, "test manifolds");
    r2->index = 77;  // merging renumbers it anyway

    nmg_merge_models(m1, m2);
    // The second model is numbered from 10 on, its own model record included, so its region starts
    // at 11 and the end is 10 + 5 = 15. Number 10 belongs to no record in the merged model. The
    // manifold table had one byte per old index and cannot cover the new ones, so it is dropped.
    EXPECT_EQ(m1->maxindex, 15);
    EXPECT_EQ(m1->manifolds, nullptr);
    ASSERT_EQ(zu_list_len(&m1->r_hd), 3);
    // nmg_mrsv puts each new region in front, so r1b comes first.
    EXPECT_EQ((void *)m1->r_hd.forw, (void *)r1b);
    EXPECT_EQ((void *)m1->r_hd.forw->forw, (void *)r1a);
    EXPECT_EQ((void *)m1->r_hd.back, (void *)r2);
    EXPECT_EQ(r2->m_p, m1);
    EXPECT_EQ(r2->index, 11);
    EXPECT_EQ(s2->index, 12);
    EXPECT_EQ(s2->vu_p->index, 13);
    EXPECT_EQ(s2->vu_p->v_p->index, 14);
    EXPECT_EQ(nmg_find_max_index(m1), 14);
    nmg_vmodel(m1);
    nmg_km(m1);
}

TEST(MergeModels, WithItselfOnlyRenumbers) {
    LoneVertexModel t;
    char *manifolds = (char *)zu_calloc(51, 1, "test manifolds");
    t.m->manifolds = manifolds;
    // When both arguments are the same model there is nothing to move: the manifold table stays in
    // place and the model must survive, which the magic number confirms.
    nmg_merge_models(t.m, t.m);
    EXPECT_EQ(t.numbers(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(t.m->manifolds, manifolds);
    EXPECT_EQ(t.m->magic, NMG_MODEL_MAGIC);
}

TEST(MergeModelsDeath, BadModelIsFatal) {
    LoneVertexModel t;
    // The cast gets a region past the compiler, so the check has to rest on the magic number found
    // at the pointer.
    EXPECT_EXIT(nmg_merge_models(t.m, (struct model *)t.r), testing::ExitedWithCode(12),
                "ERROR: bad pointer .*: s/b model\\(x12121212\\), was region\\(x23232323\\)");
}

}  // namespace
