// Boolean evaluation over hand-made class lists: which faces, loops, edges and vertices survive
// each operation, and the fatal checks of the evaluator.
#include <gtest/gtest.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_eval.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <zu/list.h>

#include <set>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

namespace {

using nmgtest::LogCapture;

const zn_tol kTol = nmgfix::std_tol();

// The eight class lists of one Boolean, sized for model m.
struct ClassLists {
    std::vector<std::vector<char>> bytes;
    char *lists[8];
    explicit ClassLists(const struct model *m) : bytes(8, std::vector<char>(m->maxindex + 1, 0)) {
        for (int i = 0; i < 8; i++) lists[i] = bytes[i].data();
    }
    void mark(int code, const void *rec) {
        bytes[code][nmg_index_of_struct(static_cast<const uint32_t *>(rec))] = 1;
    }
    // Marks loop lu with its edges and their start vertices.
    void mark_loop(int code, const struct loopuse *lu) {
        mark(code, lu->l_p);
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            mark(code, eu->e_p);
            mark(code, eu->vu_p->v_p);
        }
    }
};

struct loopuse *first_lu(const struct faceuse *fu) {
    return (struct loopuse *)fu->lu_hd.forw;
}

// Indices of the faces of s (one per OT_SAME faceuse).
std::set<int64_t> faces_of(const struct shell *s) {
    std::set<int64_t> out;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation == OT_SAME) out.insert(fu->f_p->index);
    }
    return out;
}

// A new region of m; returns its shell (holding a lone vertexuse).
struct shell *new_shell(struct model *m) {
    struct nmgregion *r = nmg_mrsv(m);
    return (struct shell *)r->s_hd.forw;
}

// Two unit squares in z = 0, one in shell A and one in shell B of one model, sharing their
// vertices and edges as cracking leaves coincident faces. A's faces up; B's faces up as well
// (same way) or down (opposite).
struct CoincidentSquares {
    struct model *m = nmg_mm();
    struct shell *sA = new_shell(m);
    struct shell *sB = new_shell(m);
    struct faceuse *afu = nullptr;
    struct faceuse *bfu = nullptr;

    explicit CoincidentSquares(bool same_way) {
        std::vector<struct vertex *> v(4, nullptr);
        afu = nmgfix::face_over(sA, v, {0, 1, 2, 3});
        nmg_vertex_g(v[0], 0, 0, 0);
        nmg_vertex_g(v[1], 1, 0, 0);
        nmg_vertex_g(v[2], 1, 1, 0);
        nmg_vertex_g(v[3], 0, 1, 0);
        const plane_t up = {0, 0, 1, 0}, down = {0, 0, -1, 0};
        nmg_face_g(afu, up);
        nmgfix::lines_for_all_edges(sA);
        bfu = same_way ? nmgfix::face_over(sB, v, {0, 1, 2, 3})
                       : nmgfix::face_over(sB, v, {0, 3, 2, 1});
        nmg_face_g(bfu, same_way ? up : down);
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &first_lu(bfu)->down_hd) {
            struct edgeuse *aeu = nmg_find_e(eu->vu_p->v_p, eu->eumate_p->vu_p->v_p, sA, nullptr);
            nmg_je(aeu, eu);
            nmg_use_edge_g(eu, aeu->g.magic_p);
        }
        nmg_region_a(sA->r_p, &kTol);
        nmg_region_a(sB->r_p, &kTol);
    }
    ~CoincidentSquares() { nmg_km(m); }
};

TEST(EvaluateBoolean, CoincidentFacesByOperation) {
    struct Case {
        const char *name;
        bool same_way;
        int op;
        bool a_survives;
    } cases[] = {
        {"same way, union", true, NMG_BOOL_UNION, true},
        {"same way, intersection", true, NMG_BOOL_INTERSECT, true},
        {"same way, subtraction", true, NMG_BOOL_SUBTRACT, false},
        {"opposite, union", false, NMG_BOOL_UNION, false},
        {"opposite, intersection", false, NMG_BOOL_INTERSECT, false},
        {"opposite, subtraction", false, NMG_BOOL_SUBTRACT, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CoincidentSquares t(c.same_way);
        ClassLists cl(t.m);
        cl.mark_loop(c.same_way ? NMG_CLASS_AonBshared : NMG_CLASS_AonBanti, first_lu(t.afu));
        cl.mark_loop(c.same_way ? NMG_CLASS_BonAshared : NMG_CLASS_BonAanti, first_lu(t.bfu));
        const int64_t a_face = t.afu->f_p->index;
        struct nmgregion *rB = t.sB->r_p;

        nmg_evaluate_boolean(t.sA, t.sB, c.op, cl.lists, nullptr, &kTol);

        // B's copy never survives; A's only where the table keeps it.
        EXPECT_EQ(c.a_survives ? std::set<int64_t>{a_face} : std::set<int64_t>{}, faces_of(t.sA));
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&rB->s_hd));
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&t.sA->eu_hd));
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&t.sA->lu_hd));
    }
}

TEST(EvaluateBoolean, SubtractionKeepsInsideFacesOfBTurnedOver) {
    // Two separate unit squares facing up: A's outside B, B's inside A.
    struct model *m = nmg_mm();
    struct shell *sA = new_shell(m);
    struct shell *sB = new_shell(m);
    const plane_t up = {0, 0, 1, 0};
    struct faceuse *fus[2];
    for (int k = 0; k < 2; k++) {
        struct shell *s = k ? sB : sA;
        std::vector<struct vertex *> v(4, nullptr);
        fus[k] = nmgfix::face_over(s, v, {0, 1, 2, 3});
        const double x0 = 3.0 * k;
        nmg_vertex_g(v[0], x0, 0, 0);
        nmg_vertex_g(v[1], x0 + 1, 0, 0);
        nmg_vertex_g(v[2], x0 + 1, 1, 0);
        nmg_vertex_g(v[3], x0, 1, 0);
        nmg_face_g(fus[k], up);
        nmgfix::lines_for_all_edges(s);
        nmg_region_a(s->r_p, &kTol);
    }
    ClassLists cl(m);
    cl.mark_loop(NMG_CLASS_AoutB, first_lu(fus[0]));
    cl.mark_loop(NMG_CLASS_BinA, first_lu(fus[1]));
    const int64_t a_face = fus[0]->f_p->index, b_face = fus[1]->f_p->index;

    nmg_evaluate_boolean(sA, sB, NMG_BOOL_SUBTRACT, cl.lists, nullptr, &kTol);

    EXPECT_EQ((std::set<int64_t>{a_face, b_face}), faces_of(sA));
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &sA->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        plane_t n;
        for (int k = 0; k < 4; k++) n[k] = fu->f_p->g.plane_p->N[k] * (fu->f_p->flip ? -1 : 1);
        SCOPED_TRACE(fu->f_p->index == a_face ? "A's face" : "B's face");
        EXPECT_EQ(fu->f_p->index == a_face ? 1.0 : -1.0, n[2]);
    }
    nmg_km(m);
}

TEST(EvaluateBoolean, FaceKeepsItsRetainedLoopsOnly) {
    // Outer loop outside B (kept by a union), hole inside B (killed).
    nmgfix::SquareWithHole h;
    struct shell *sB = new_shell(h.m);
    ClassLists cl(h.m);
    cl.mark_loop(NMG_CLASS_AoutB, h.outer);
    cl.mark_loop(NMG_CLASS_AinB, h.hole);
    cl.mark(NMG_CLASS_BinA, sB->vu_p->v_p);
    const struct loopuse *outer = h.outer;

    nmg_evaluate_boolean(h.s, sB, NMG_BOOL_UNION, cl.lists, nullptr, &kTol);

    ASSERT_EQ(1u, faces_of(h.s).size());
    const struct faceuse *fu = (const struct faceuse *)h.s->fu_hd.forw;
    if (fu->orientation != OT_SAME) fu = fu->fumate_p;
    EXPECT_EQ(1, zu_list_len(&fu->lu_hd));
    EXPECT_EQ(outer, first_lu(fu));
    // The hole went through wire edges and vertex loops to nothing.
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&h.s->eu_hd));
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&h.s->lu_hd));
}

TEST(EvaluateBoolean, KilledWireLoopGoesThroughEdgesToItsVertices) {
    // A wire triangle p q r killed by a union; r outside B (or unclassified) stays as a
    // vertex loop.
    for (bool r_classified : {true, false}) {
        SCOPED_TRACE(r_classified ? "r outside" : "r unclassified");
        struct model *m = nmg_mm();
        struct shell *sA = new_shell(m);
        struct shell *sB = new_shell(m);
        std::vector<struct vertex *> v(3, nullptr);
        struct loopuse *lu = nmgfix::wire_loop(sA, v, {0, 1, 2});
        nmg_vertex_g(v[0], 0, 0, 0);
        nmg_vertex_g(v[1], 1, 0, 0);
        nmg_vertex_g(v[2], 0, 1, 0);
        nmgfix::lines_for_all_edges(sA);
        ClassLists cl(m);
        cl.mark_loop(NMG_CLASS_AinB, lu);
        cl.bytes[NMG_CLASS_AinB][v[2]->index] = 0;
        if (r_classified) cl.mark(NMG_CLASS_AoutB, v[2]);
        cl.mark(NMG_CLASS_BinA, sB->vu_p->v_p);
        struct vertex *r = v[2];

        LogCapture log;
        nmg_evaluate_boolean(sA, sB, NMG_BOOL_UNION, cl.lists, nullptr, &kTol);

        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&sA->eu_hd));
        ASSERT_EQ(2, zu_list_len(&sA->lu_hd));  // the vertex loop and its mate
        const struct loopuse *left = (const struct loopuse *)sA->lu_hd.forw;
        ASSERT_EQ(NMG_VERTEXUSE_MAGIC, NMG_LU_CHILD_MAGIC(left));
        EXPECT_EQ(r, ((const struct vertexuse *)left->down_hd.forw)->v_p);
        EXPECT_EQ(!r_classified,
                  log.text().find("has no A classification, retaining") != std::string::npos);
        nmg_km(m);
    }
}

TEST(EvaluateBoolean, LogsEachActionUnderBooleval) {
    CoincidentSquares t(true);
    ClassLists cl(t.m);
    cl.mark_loop(NMG_CLASS_AonBshared, first_lu(t.afu));
    cl.mark_loop(NMG_CLASS_BonAshared, first_lu(t.bfu));
    LogCapture log(NMG_DEBUG_BOOLEVAL);
    nmg_evaluate_boolean(t.sA, t.sB, NMG_BOOL_UNION, cl.lists, nullptr, &kTol);
    EXPECT_NE(std::string::npos, log.text().find(" START\n"));
    EXPECT_NE(std::string::npos, log.text().find("evaluations done\n"));
    EXPECT_NE(std::string::npos, log.text().find(" A loop onAonBshared BACTION_RETAIN\n"));
    EXPECT_NE(std::string::npos, log.text().find(" B loop onAonBshared BACTION_KILL\n"));
    EXPECT_NE(std::string::npos, log.text().find("loops retained=1\n"));
}

TEST(EvaluateBooleanDeath, UnknownOperationIsFatal) {
    CoincidentSquares t(true);
    ClassLists cl(t.m);
    EXPECT_DEATH(nmg_evaluate_boolean(t.sA, t.sB, 3, cl.lists, nullptr, &kTol),
                 "ERROR nmg_evaluate_boolean\\(\\) op=3\\.(.|\n)*bad boolean");
}

TEST(CkLuOrientation, LoopAlongItsFaceNormalPasses) {
    CoincidentSquares t(false);
    for (const struct faceuse *fu : {t.afu, t.afu->fumate_p, t.bfu, t.bfu->fumate_p}) {
        nmg_ck_lu_orientation(first_lu(fu), &kTol);
    }
    SUCCEED();
}

TEST(CkLuOrientationDeath, LoopAgainstItsFaceNormalIsFatal) {
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v(3, nullptr);
    struct faceuse *fu = nmgfix::face_over(h.s, v, {0, 1, 2});
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    nmg_vertex_g(v[2], 0, 1, 0);
    const plane_t down = {0, 0, -1, 0};  // the loop runs counter-clockwise seen from above
    nmg_face_g(fu, down);
    EXPECT_DEATH(nmg_ck_lu_orientation(first_lu(fu), &kTol),
                 "loop orientation flags do not match geometry");
}

}  // namespace
