// Making NMG topology: index numbering, ring order, use pairs, wire loops, faces and log lines.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <zu/hook.h>
#include <zu/list.h>
#include <zu/log.h>

#include <cstdio>
#include <string>
#include <vector>

#include "nmg_fixture.h"

namespace {

// Captures the log with the making/killing log lines turned on.
struct BasicLog : nmgtest::LogCapture {
    BasicLog() : LogCapture(NMG_DEBUG_BASIC) {}
};

using nmgtest::fmt;

// Walks from the head's forw link until it is back at the head, so the head is left out and an
// empty list gives an empty vector. The cast holds because the zu_list links sit at the start of
// each struct. Don't use it on the down_hd of a vertex loop: its forw points to a vertexuse, whose
// own links run in its vertex's ring and would not lead back to this head.
template <typename T>
std::vector<T *> ring(const zu_list *hd) {
    std::vector<T *> out;
    for (zu_list *p = hd->forw; p != hd; p = p->forw) out.push_back(reinterpret_cast<T *>(p));
    return out;
}

// An edgeuse stores just the vertex it starts from. The vertex it ends at is the start vertex of
// its mate, hence the calls on eumate_p below.
struct vertex *start_vertex(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}

// A model with one region and one shell holding its lone vertexuse.
class OneShell : public ::testing::Test {
  protected:
    // nmg_mrsv returns the region, so its shell has to be read from the region's list. Indices 0
    // to 4 are then taken and the tests start with maxindex at 5.
    void SetUp() override {
        m = nmg_mm();
        r = nmg_mrsv(m);
        s = ring<struct shell>(&r->s_hd).front();
    }
    // Killing the model takes its regions and shells with it, so the tests leave what they build
    // in place.
    void TearDown() override { nmg_km(m); }

    // Three wire edges v3->v1, v2->v3, v1->v2 (made in that order) on three existing vertices.
    void make_triangle_wires() {
        // The shell's lone vertex becomes the start of the first edge, so v3 is the old lone
        // vertex and v1 is new. The second edge ends on v3 and makes v2; the third joins two
        // vertices that exist by then. Each new pair goes to the front of the shell's edge list,
        // which therefore reads v1->v2, v2->v3, v3->v1, the head-to-tail order nmg_ml needs.
        struct edgeuse *e = nmg_me(NULL, NULL, s);
        v[0] = start_vertex(e->eumate_p);  // v1
        v[2] = start_vertex(e);            // v3
        e = nmg_me(NULL, v[2], s);
        v[1] = start_vertex(e);  // v2
        nmg_me(v[0], v[1], s);
    }

    struct model *m = nullptr;
    struct nmgregion *r = nullptr;
    struct shell *s = nullptr;
    // Holds v1, v2, v3 at 0, 1, 2. Stays null unless the test calls make_triangle_wires.
    struct vertex *v[3] = {nullptr, nullptr, nullptr};
};

TEST(NmgMake, IndicesFollowAllocationOrderAndRestartAfterLastRegion) {
    struct model *m = nmg_mm();
    EXPECT_EQ(m->magic, NMG_MODEL_MAGIC);
    EXPECT_EQ(m->index, 0);
    EXPECT_EQ(m->maxindex, 1);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&m->r_hd));
    EXPECT_EQ(m->manifolds, nullptr);

    struct nmgregion *r = nmg_mrsv(m);
    ASSERT_EQ(ring<struct nmgregion>(&m->r_hd), std::vector<struct nmgregion *>{r});
    struct shell *s1 = ring<struct shell>(&r->s_hd).front();
    struct vertexuse *vu = s1->vu_p;
    ASSERT_NE(vu, nullptr);
    // The model has index 0, and region, shell, vertex and vertexuse take 1 to 4 in the order they
    // are allocated. maxindex is the next index to hand out, not the highest in use, hence 5.
    EXPECT_EQ(r->index, 1);
    EXPECT_EQ(s1->index, 2);
    EXPECT_EQ(vu->v_p->index, 3);
    EXPECT_EQ(vu->index, 4);
    EXPECT_EQ(m->maxindex, 5);
    EXPECT_EQ(vu->up.s_p, s1);
    EXPECT_EQ(ring<struct vertexuse>(&vu->v_p->vu_hd), std::vector<struct vertexuse *>{vu});

    struct shell *s2 = nmg_msv(r);
    // A new shell goes to the front of the region's list, so the list runs from newest to oldest.
    EXPECT_EQ(ring<struct shell>(&r->s_hd), (std::vector<struct shell *>{s2, s1}));
    EXPECT_EQ(s2->index, 5);

    EXPECT_EQ(nmg_kr(r), 1);
    // With the last region gone, just the model's own index 0 is in use, so numbering falls back
    // to 1 and the next region gets the same index as the killed one.
    EXPECT_EQ(m->maxindex, 1);
    struct nmgregion *again = nmg_mrsv(m);
    EXPECT_EQ(again->index, 1);
    nmg_km(m);
}

TEST(NmgMake, ModelWithRegionHasOneEmptyRegion) {
    struct model *m = nmg_mmr();
    auto regions = ring<struct nmgregion>(&m->r_hd);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0]->index, 1);
    EXPECT_EQ(regions[0]->m_p, m);
    // Unlike nmg_mrsv, nmg_mmr makes no shell, so just indices 0 and 1 are used.
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&regions[0]->s_hd));
    EXPECT_EQ(m->maxindex, 2);
    nmg_km(m);
}

TEST_F(OneShell, WireEdgeOnFreshShellTakesTheLoneVertexuse) {
    struct vertexuse *lone = s->vu_p;
    struct vertex *lone_v = lone->v_p;
    // Next free index before the call. On this fixture it is 5, so the edge gets 5, the edgeuses 6
    // and 7, the new vertex 8 and its use 9, which leaves maxindex at 10.
    int64_t before = m->maxindex;
    struct edgeuse *eu1 = nmg_me(NULL, NULL, s);
    struct edgeuse *eu2 = eu1->eumate_p;

    EXPECT_EQ(s->vu_p, nullptr);
    // The lone vertexuse is handed over, not copied: the same struct now hangs under eu1, and the
    // shell's pointer to it must be cleared so that it has one parent.
    EXPECT_EQ(eu1->vu_p, lone);
    EXPECT_EQ(lone->up.eu_p, eu1);
    EXPECT_NE(start_vertex(eu2), lone_v);
    // Edge, two edgeuses, then one new vertex with its use for edgeuse 2.
    EXPECT_EQ(eu1->e_p->index, before);
    EXPECT_EQ(eu1->index, before + 1);
    EXPECT_EQ(eu2->index, before + 2);
    EXPECT_EQ(start_vertex(eu2)->index, before + 3);
    EXPECT_EQ(eu2->vu_p->index, before + 4);
    EXPECT_EQ(m->maxindex, before + 5);

    EXPECT_EQ(ring<struct edgeuse>(&s->eu_hd), (std::vector<struct edgeuse *>{eu1, eu2}));
    // With no face on the edge, the radial neighbour of each edgeuse is its own mate.
    EXPECT_EQ(eu1->radial_p, eu2);
    EXPECT_EQ(eu2->radial_p, eu1);
    EXPECT_EQ(eu2->eumate_p, eu1);
    EXPECT_EQ(eu1->e_p, eu2->e_p);
    EXPECT_EQ(eu1->e_p->eu_p, eu1);
    EXPECT_EQ(eu1->orientation, OT_NONE);
    EXPECT_EQ(eu1->up.s_p, s);
    EXPECT_EQ(eu2->up.s_p, s);
    // No geometry yet: l2 is a ring of itself alone.
    EXPECT_EQ(eu1->g.magic_p, nullptr);
    EXPECT_EQ(eu1->l2.magic, NMG_EDGEUSE2_MAGIC);
    EXPECT_EQ(eu1->l2.forw, &eu1->l2);
    EXPECT_EQ(eu1->l2.back, &eu1->l2);
}

TEST_F(OneShell, WireEdgeOnGivenVerticesKillsTheLoneVertexuse) {
    // Two vertices used in a second shell; this shell's lone vertex has no other use.
    struct shell *other = nmg_msv(r);
    struct edgeuse *src = nmg_me(NULL, NULL, other);
    struct vertex *a = start_vertex(src);
    struct vertex *b = start_vertex(src->eumate_p);

    struct edgeuse *eu = nmg_me(a, b, s);
    EXPECT_EQ(s->vu_p, nullptr);
    EXPECT_EQ(start_vertex(eu), a);
    EXPECT_EQ(start_vertex(eu->eumate_p), b);
    // One use from the edge in the other shell and one from the new edge. Vertices are shared
    // between shells, while each edgeuse has its own vertexuse.
    EXPECT_EQ(ring<struct vertexuse>(&a->vu_hd).size(), 2u);
    EXPECT_EQ(ring<struct vertexuse>(&b->vu_hd).size(), 2u);

    // A zero-length wire edge: both ends on one vertex.
    struct edgeuse *zero = nmg_me(a, a, s);
    EXPECT_EQ(start_vertex(zero), a);
    EXPECT_EQ(start_vertex(zero->eumate_p), a);
    // The zero-length edge adds two uses of the same vertex, one for each edgeuse: 2 + 2 = 4.
    EXPECT_EQ(ring<struct vertexuse>(&a->vu_hd).size(), 4u);
    EXPECT_EQ(ring<struct edgeuse>(&s->eu_hd),
              (std::vector<struct edgeuse *>{zero, zero->eumate_p, eu, eu->eumate_p}));
}

TEST_F(OneShell, ChainOfWireEdgesBecomesALoopWithReversedMateRing) {
    make_triangle_wires();
    struct loopuse *lu1 = nmg_ml(s);
    struct loopuse *lu2 = lu1->lumate_p;

    // The edgeuses are moved into the two loopuses, so none stay behind in the shell's wire list.
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&s->eu_hd));
    EXPECT_EQ(ring<struct loopuse>(&s->lu_hd), (std::vector<struct loopuse *>{lu1, lu2}));
    EXPECT_EQ(lu1->l_p, lu2->l_p);
    EXPECT_EQ(lu1->l_p->lu_p, lu1);
    EXPECT_EQ(lu1->orientation, OT_UNSPEC);
    EXPECT_EQ(lu2->orientation, OT_UNSPEC);
    EXPECT_EQ(lu1->up.s_p, s);
    EXPECT_EQ(lu2->up.s_p, s);

    auto eus = ring<struct edgeuse>(&lu1->down_hd);
    ASSERT_EQ(eus.size(), 3u);
    std::vector<struct vertex *> starts;
    for (auto *eu : eus) {
        starts.push_back(start_vertex(eu));
        EXPECT_EQ(eu->up.lu_p, lu1);
        EXPECT_EQ(eu->eumate_p->up.lu_p, lu2);
    }
    EXPECT_EQ(starts, (std::vector<struct vertex *>{v[0], v[1], v[2]}));

    // The mate loop runs the other way: each mate starts where the one before it ends, and the
    // mate ring holds the mates in reverse order.
    auto mates = ring<struct edgeuse>(&lu2->down_hd);
    // Traced: the loop runs v1->v2, v2->v3, v3->v1. The mates taken backwards run v1->v3, v3->v2,
    // v2->v1, which is again head to tail.
    EXPECT_EQ(mates, (std::vector<struct edgeuse *>{eus[2]->eumate_p, eus[1]->eumate_p,
                                                    eus[0]->eumate_p}));
    for (size_t i = 0; i < mates.size(); ++i) {
        struct edgeuse *next = mates[(i + 1) % mates.size()];
        // The mate of a mate starts where that mate ends, so this compares the end of one edge
        // with the start of the next. The modulo also checks the step from the last edge back to
        // the first.
        EXPECT_EQ(start_vertex(mates[i]->eumate_p), start_vertex(next)) << "mate " << i;
    }
}

TEST_F(OneShell, WireEdgesInReverseOrderDoNotFormALoop) {
    // The statement runs in a child process, so the exit does not end the test program and the
    // fixture's model is untouched. New edges go to the front, so the shell's list reads v3->v1,
    // v2->v3, v1->v2. The first ends at v1 but the next starts at v2, and the chain breaks there.
    EXPECT_EXIT(
        {
            struct edgeuse *e = nmg_me(NULL, NULL, s);  // v1 -> v2
            struct vertex *v1 = start_vertex(e);
            e = nmg_me(start_vertex(e->eumate_p), NULL, s);  // v2 -> v3
            nmg_me(start_vertex(e->eumate_p), v1, s);
            nmg_ml(s);
        },
        testing::ExitedWithCode(12),
        "nmg_ml\\(\\) Edge\\(use\\)s do not form proper loop!\n(.|\n)*nmg_ml\n");
}

TEST_F(OneShell, FaceOverAWireLoop) {
    make_triangle_wires();
    struct loopuse *lu1 = nmg_ml(s);
    struct loopuse *lu2 = lu1->lumate_p;
    // Read after the loop is made, so that the offsets below count just the face and its two
    // faceuses.
    int64_t before = m->maxindex;
    struct faceuse *fu1 = nmg_mf(lu1);
    struct faceuse *fu2 = fu1->fumate_p;
    struct face *f = fu1->f_p;

    EXPECT_EQ(f->index, before);
    EXPECT_EQ(fu1->index, before + 1);
    EXPECT_EQ(fu2->index, before + 2);
    EXPECT_EQ(ring<struct faceuse>(&s->fu_hd), (std::vector<struct faceuse *>{fu1, fu2}));
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&s->lu_hd));
    EXPECT_EQ(fu1->orientation, OT_UNSPEC);
    EXPECT_EQ(fu2->orientation, OT_UNSPEC);
    // Making the face changes both loopuses from OT_UNSPEC to OT_SAME, while the faceuses
    // themselves stay OT_UNSPEC.
    EXPECT_EQ(lu1->orientation, OT_SAME);
    EXPECT_EQ(lu2->orientation, OT_SAME);
    EXPECT_EQ(ring<struct loopuse>(&fu1->lu_hd), std::vector<struct loopuse *>{lu1});
    EXPECT_EQ(ring<struct loopuse>(&fu2->lu_hd), std::vector<struct loopuse *>{lu2});
    EXPECT_EQ(lu1->up.fu_p, fu1);
    EXPECT_EQ(lu2->up.fu_p, fu2);
    EXPECT_EQ(fu2->f_p, f);
    EXPECT_EQ(f->fu_p, fu1);
    EXPECT_EQ(f->g.magic_p, nullptr);
    // Without geometry there are no other faces to be linked with, so the face's list links point
    // to itself.
    EXPECT_EQ(f->l.forw, &f->l);
    EXPECT_EQ(f->l.back, &f->l);
    EXPECT_EQ(fu1->s_p, s);
    EXPECT_EQ(fu2->s_p, s);
}

TEST_F(OneShell, VertexLoopInAFaceGoesAtTheEndOfBothSides) {
    make_triangle_wires();
    struct faceuse *fu = nmg_mf(nmg_ml(s));
    struct loopuse *outer = ring<struct loopuse>(&fu->lu_hd).front();
    int64_t before = m->maxindex;

    // The parent is passed as a pointer to its magic number, from which nmg_mlv tells a shell from
    // a faceuse.
    struct loopuse *lu1 = nmg_mlv(&fu->l.magic, NULL, OT_SAME);
    struct loopuse *lu2 = lu1->lumate_p;
    // Appended, unlike new shells and wire edges, which go to the front. The loop that was first
    // in the face therefore stays first.
    EXPECT_EQ(ring<struct loopuse>(&fu->lu_hd), (std::vector<struct loopuse *>{outer, lu1}));
    EXPECT_EQ(ring<struct loopuse>(&fu->fumate_p->lu_hd),
              (std::vector<struct loopuse *>{outer->lumate_p, lu2}));
    EXPECT_EQ(lu1->up.fu_p, fu);
    EXPECT_EQ(lu2->up.fu_p, fu->fumate_p);
    EXPECT_EQ(lu1->orientation, OT_SAME);
    EXPECT_EQ(lu2->orientation, OT_SAME);

    // Vertex loop form on both sides, one new vertex with two uses.
    EXPECT_EQ(lu1->down_hd.back, nullptr);
    EXPECT_EQ(lu2->down_hd.back, nullptr);
    EXPECT_EQ(lu1->down_hd.magic, ZU_LIST_HEAD_MAGIC);
    auto *vu1 = reinterpret_cast<struct vertexuse *>(lu1->down_hd.forw);
    auto *vu2 = reinterpret_cast<struct vertexuse *>(lu2->down_hd.forw);
    EXPECT_EQ(vu1->l.magic, NMG_VERTEXUSE_MAGIC);
    EXPECT_EQ(vu1->up.lu_p, lu1);
    EXPECT_EQ(vu2->up.lu_p, lu2);
    EXPECT_EQ(vu1->v_p, vu2->v_p);
    EXPECT_EQ(ring<struct vertexuse>(&vu1->v_p->vu_hd).size(), 2u);
    EXPECT_EQ(vu1->v_p->index, before + 3);  // loop, two loopuses, then the vertex
    // Loop, two loopuses, one vertex and two vertexuses: six indices.
    EXPECT_EQ(m->maxindex, before + 6);
}

TEST_F(OneShell, VertexLoopInAShellUsesTheLoneVertexuse) {
    struct vertexuse *lone = s->vu_p;
    struct vertex *lone_v = lone->v_p;
    int64_t before = m->maxindex;
    struct loopuse *lu1 = nmg_mlv(&s->l.magic, NULL, OT_OPPOSITE);
    struct loopuse *lu2 = lu1->lumate_p;

    EXPECT_EQ(s->vu_p, nullptr);
    EXPECT_EQ(reinterpret_cast<struct vertexuse *>(lu1->down_hd.forw), lone);
    EXPECT_EQ(lone->up.lu_p, lu1);
    // The mate comes first here, whereas nmg_ml leaves the loopuse it returns at the front.
    EXPECT_EQ(ring<struct loopuse>(&s->lu_hd), (std::vector<struct loopuse *>{lu2, lu1}));
    // No new vertex: loop, two loopuses and the mate's vertexuse only.
    EXPECT_EQ(m->maxindex, before + 4);
    EXPECT_EQ(ring<struct vertexuse>(&lone_v->vu_hd).size(), 2u);
    EXPECT_EQ(lu2->orientation, OT_OPPOSITE);
}

TEST_F(OneShell, LoopOnShellWithOnlyALoneVertexuseKeepsItsVertex) {
    struct vertexuse *lone = s->vu_p;
    struct vertex *lone_v = lone->v_p;
    // Created after SetUp, so the lines from building the fixture are not captured.
    BasicLog log;
    // With no wire edges in the shell, nmg_ml falls back to a vertex loop built on the lone
    // vertexuse.
    struct loopuse *lu = nmg_ml(s);
    EXPECT_EQ(reinterpret_cast<struct vertexuse *>(lu->down_hd.forw), lone);
    EXPECT_EQ(lone->v_p, lone_v);
    EXPECT_EQ(lone_v->magic, NMG_VERTEX_MAGIC);
    EXPECT_EQ(ring<struct vertexuse>(&lone_v->vu_hd).size(), 2u);
    EXPECT_EQ(lu->orientation, OT_UNSPEC);
    EXPECT_NE(log.text().find(
                  fmt("nmg_ml(s=%p) returns lu of single vertex=%p\n", (void *)s, (void *)lu)),
              std::string::npos);
}

TEST_F(OneShell, MoveVertexuseFreesTheEmptiedVertex) {
    struct shell *other = nmg_msv(r);
    struct vertex *target = other->vu_p->v_p;
    struct vertexuse *vu = s->vu_p;
    // The vertexuse keeps its place in the shell. Just its vertex changes, and it joins the front
    // of the target's ring of uses.
    nmg_movevu(vu, target);
    EXPECT_EQ(vu->v_p, target);
    EXPECT_EQ(ring<struct vertexuse>(&target->vu_hd),
              (std::vector<struct vertexuse *>{vu, other->vu_p}));
}

TEST_F(OneShell, ZeroLengthEdgeOnLoneVertexuseThenLoop) {
    struct vertexuse *lone = s->vu_p;
    struct edgeuse *eu1 = nmg_meonvu(lone);
    struct edgeuse *eu2 = eu1->eumate_p;
    EXPECT_EQ(s->vu_p, nullptr);
    EXPECT_EQ(eu1->vu_p, lone);
    EXPECT_EQ(lone->up.eu_p, eu1);
    EXPECT_EQ(start_vertex(eu2), lone->v_p);
    EXPECT_EQ(ring<struct edgeuse>(&s->eu_hd), (std::vector<struct edgeuse *>{eu1, eu2}));

    struct loopuse *lu = nmg_ml(s);
    // An edge that starts and ends on one vertex closes on itself, so a single edgeuse on each
    // side is already a proper loop.
    EXPECT_EQ(ring<struct edgeuse>(&lu->down_hd), std::vector<struct edgeuse *>{eu1});
    EXPECT_EQ(ring<struct edgeuse>(&lu->lumate_p->down_hd), std::vector<struct edgeuse *>{eu2});
}

TEST_F(OneShell, ZeroLengthEdgeTurnsAVertexLoopIntoAnEdgeLoop) {
    struct loopuse *lu = nmg_mlv(&s->l.magic, NULL, OT_SAME);
    struct loopuse *mate = lu->lumate_p;
    auto *vu = reinterpret_cast<struct vertexuse *>(lu->down_hd.forw);
    auto *vumate = reinterpret_cast<struct vertexuse *>(mate->down_hd.forw);
    int64_t before = m->maxindex;

    struct edgeuse *eu1 = nmg_meonvu(vu);
    struct edgeuse *eu2 = eu1->eumate_p;
    EXPECT_EQ(m->maxindex, before + 3);  // edge and two edgeuses, no vertexuse
    // down_hd has gone from the vertex form to a real ring of edgeuses, so ring() can walk it now.
    // Each side keeps the vertexuse it had, which moves down from the loopuse to the new edgeuse.
    EXPECT_EQ(ring<struct edgeuse>(&lu->down_hd), std::vector<struct edgeuse *>{eu1});
    EXPECT_EQ(ring<struct edgeuse>(&mate->down_hd), std::vector<struct edgeuse *>{eu2});
    EXPECT_EQ(eu1->vu_p, vu);
    EXPECT_EQ(eu2->vu_p, vumate);
    EXPECT_EQ(vu->up.eu_p, eu1);
    EXPECT_EQ(vumate->up.eu_p, eu2);
    EXPECT_EQ(eu1->up.lu_p, lu);
    EXPECT_EQ(eu2->up.lu_p, mate);
}

TEST(NmgMakeLog, NestedMakersLogInnermostFirst) {
    BasicLog log;
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    struct shell *s = ring<struct shell>(&r->s_hd).front();
    struct vertexuse *vu = s->vu_p;
    // Each maker logs when it is about to return, so a callee's line comes before its caller's:
    // nmg_mvu, nmg_mvvu, nmg_msv, nmg_mrsv. The text is compared whole, so an extra or reordered
    // line fails the test.
    std::string expect =
        fmt("nmg_mm() returns model %p\n", (void *)m) +
        fmt("nmg_mvu(v=%p, up=%p) returns vu=%p\n", (void *)vu->v_p, (void *)s, (void *)vu) +
        fmt("nmg_mvvu(upptr=%p, m=%p) returns vu=%p\n", (void *)s, (void *)m, (void *)vu) +
        fmt("nmg_msv(r=%p) returns s=%p, vu=%p\n", (void *)r, (void *)s, (void *)vu) +
        fmt("nmg_mrsv(m=%p) returns r=%p\n", (void *)m, (void *)r);
    EXPECT_EQ(log.text(), expect);

    log.clear();
    struct loopuse *lu = nmg_mlv(&s->l.magic, NULL, OT_SAME);
    auto *vu2 = reinterpret_cast<struct vertexuse *>(lu->lumate_p->down_hd.forw);
    // There is one nmg_mvu line, for the mate, because lu takes over the shell's lone vertexuse.
    // The v= field shows the null argument as passed, not the vertex that was used.
    EXPECT_EQ(log.text(), fmt("nmg_mvu(v=%p, up=%p) returns vu=%p\n", (void *)vu->v_p,
                              (void *)lu->lumate_p, (void *)vu2) +
                              fmt("nmg_mlv(up=%p, v=%p, %s) returns lu=%p on vu=%p\n", (void *)s,
                                  (void *)nullptr, "OT_SAME", (void *)lu, (void *)vu));

    log.clear();
    struct edgeuse *eu = nmg_meonvu(vu);
    // Both sides of the loop already have a vertexuse, so no nmg_mvu line appears.
    EXPECT_EQ(log.text(), fmt("nmg_meonvu(vu=%p) returns eu=%p\n", (void *)vu, (void *)eu));
    nmg_km(m);

    // Drops what nmg_km logged, so that the next comparison sees just the lines of nmg_mmr.
    log.clear();
    struct model *m2 = nmg_mmr();
    EXPECT_EQ(log.text(), fmt("nmg_mm() returns model %p\n", (void *)m2) +
                              fmt("nmg_mmr() returns model %p with region %p\n", (void *)m2,
                                  (void *)m2->r_hd.forw));
    nmg_km(m2);
}

TEST(NmgMakeLog, SilentWithoutTheBasicBit) {
    BasicLog log;
    // Must come after the capture is set up, since its constructor turns the bit on.
    nmg_debug &= ~NMG_DEBUG_BASIC;
    struct model *m = nmg_mm();
    struct nmgregion *r = nmg_mrsv(m);
    nmg_me(NULL, NULL, ring<struct shell>(&r->s_hd).front());
    nmg_km(m);
    // Compared after nmg_km, so the killing lines are covered as well as the making ones.
    EXPECT_EQ(log.text(), "");
}

TEST(NmgMakeDeath, StructuralFaultsEndTheProcess) {
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas can't capture anything and each case builds its
        // own model. They don't kill it, because the process is expected to exit first.
        void (*run)();
        const char *message;
    };
    const Case cases[] = {
        {"vertexuse under a region",
         [] {
             struct model *m = nmg_mm();
             struct nmgregion *r = nmg_mrsv(m);
             nmg_mvvu(&r->l.magic, m);
         },
         "nmg_mvu\\(\\) in .*:[0-9]+ magic not shell, loop, or edge.  Was 23232323 \\(region\\)\n"
         "(.|\n)*nmg_mvu\\(\\) Cannot build vertexuse without parent\n"},
        {"face over a loop already in a face",
         [] {
             struct model *m = nmg_mm();
             struct shell *s = (struct shell *)nmg_mrsv(m)->s_hd.forw;
             struct loopuse *lu = nmg_ml(s);
             nmg_mf(lu);
             // The first call moved the loop from the shell into a faceuse, so its parent is no
             // longer a shell and the second call must stop.
             nmg_mf(lu);
         },
         "nmg_mf\\(\\) loop must be child of shell for making face\n"},
        {"vertex loop under an edgeuse",
         [] {
             struct model *m = nmg_mm();
             struct shell *s = (struct shell *)nmg_mrsv(m)->s_hd.forw;
             nmg_mlv(&nmg_me(NULL, NULL, s)->l.magic, NULL, OT_SAME);
         },
         "nmg_mlv\\(\\) unknown parent for loopuse!\n"},
        {"zero-length edge on an edgeuse's vertexuse",
         [] {
             struct model *m = nmg_mm();
             struct shell *s = (struct shell *)nmg_mrsv(m)->s_hd.forw;
             // nmg_meonvu accepts the lone vertexuse of a shell or of a vertex loop, as the tests
             // above show. This one already belongs to an edgeuse.
             nmg_meonvu(nmg_me(NULL, NULL, s)->vu_p);
         },
         "nmg_meonvu\\(\\) cannot make edge, vertexuse not sole element of object\n"},
        {"loop in a shell with no content",
         [] {
             struct model *m = nmg_mm();
             struct shell *s = (struct shell *)nmg_mrsv(m)->s_hd.forw;
             // Takes away the lone vertexuse that nmg_ml would otherwise fall back on, which
             // leaves neither an edge nor a vertex to build a loop from.
             nmg_kvu(s->vu_p);
             nmg_ml(s);
         },
         "s/b edgeuse\\(x90909090\\)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs in its own child process, so one fault can't affect the next. Exit code
        // and error text must both match, and the trace above names the case that failed.
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(12), c.message);
    }
}

}  // namespace
