// Joining and demoting NMG topology: loops and wire edges demoted, edgeuse pairs moved between
// edges, vertices, face planes and edge lines merged, zero-length edges removed.
#include <gtest/gtest.h>

#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>

#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgfix::ModelHolder;
using nmgtest::LogCapture;

// Copies the edgeuse pointers in loop order, because walking the loop no longer reaches them once
// they have moved to the shell. The loop has to consist of edges, not of a single vertex.
std::vector<struct edgeuse *> loop_eus(struct loopuse *lu) {
    std::vector<struct edgeuse *> out;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) out.push_back(eu);
    return out;
}

// Two wire edges of one shell between the same two vertices, each its own edge.
struct TwoWires : ModelHolder {
    struct edgeuse *a = nullptr, *b = nullptr;
    TwoWires(bool same_direction) {
        // a runs from va to vb. b uses the same two vertices in the same or the reverse order, so
        // it can be joined to a.
        a = nmg_me(nullptr, nullptr, s);
        struct vertex *va = a->vu_p->v_p, *vb = a->eumate_p->vu_p->v_p;
        b = same_direction ? nmg_me(va, vb, s) : nmg_me(vb, va, s);
        nmg_vertex_g(va, 0, 0, 0);
        nmg_vertex_g(vb, 1, 0, 0);
    }
};

TEST(NmgDemote, TriangleLoopBecomesWires) {
    ModelHolder h;
    std::vector<struct vertex *> v(3, nullptr);
    struct faceuse *fu = nmgfix::face_over(h.s, v, {0, 1, 2});
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    std::vector<struct edgeuse *> eus = loop_eus(lu);
    ASSERT_EQ(eus.size(), 3u);
    struct edge *edges[3] = {eus[0]->e_p, eus[1]->e_p, eus[2]->e_p};
    // The result is 1 because the faceuse has lost its last loop; a loop directly under a shell
    // gives 0, as the wire tests show.
    EXPECT_EQ(nmg_demote_lu(lu), 1);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&fu->lu_hd));
    // This is the order of pairs put one after another at the head of the shell's list: the last
    // edge of the loop comes first, and each edgeuse is followed by its mate.
    std::vector<struct edgeuse *> want = {eus[2], eus[2]->eumate_p, eus[1], eus[1]->eumate_p,
                                          eus[0], eus[0]->eumate_p};
    struct edgeuse *eu = (struct edgeuse *)h.s->eu_hd.forw;
    for (size_t i = 0; i < want.size(); i++, eu = (struct edgeuse *)eu->l.forw) {
        SCOPED_TRACE(i);
        EXPECT_EQ(eu, want[i]);
        EXPECT_EQ(eu->up.s_p, h.s);
    }
    for (int i = 0; i < 3; i++) {
        // Demoting moves the same edgeuses and edges and makes no new ones. With no second face at
        // the edge, each edgeuse is radial to its own mate.
        EXPECT_EQ(eus[i]->e_p, edges[i]);
        EXPECT_EQ(eus[i]->radial_p, eus[i]->eumate_p);
    }
}

TEST(NmgDemote, DebugLines) {
    ModelHolder h;
    std::vector<struct vertex *> v(3, nullptr);
    struct loopuse *lu = nmgfix::wire_loop(h.s, v, {0, 1, 2});
    LogCapture log(NMG_DEBUG_CLASSIFY);
    EXPECT_EQ(nmg_demote_lu(lu), 0);
    // Only the entry line belongs to the classifier's debugging.
    EXPECT_EQ(log.text(), nmgtest::fmt("nmg_demote_lu(%p)\n", (void *)lu));
    log.clear();
    nmg_debug = NMG_DEBUG_BASIC;
    struct edgeuse *eu = (struct edgeuse *)h.s->eu_hd.forw;
    nmg_demote_eu(eu);
    const std::string text = log.text();
    // Searched for instead of compared, since calls made by nmg_demote_eu may log lines of their
    // own under this debug bit.
    EXPECT_NE(text.find(nmgtest::fmt("nmg_demote_eu(eu=%p) returns 0\n", (void *)eu)), std::string::npos) << text;
}

TEST(NmgDemote, WireLoopLeavesShellEdges) {
    ModelHolder h;
    std::vector<struct vertex *> v(3, nullptr);
    struct loopuse *lu = nmgfix::wire_loop(h.s, v, {0, 1, 2});
    EXPECT_EQ(nmg_demote_lu(lu), 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&h.s->lu_hd));
    EXPECT_EQ(zu_list_len(&h.s->eu_hd), 6);
}

TEST(NmgDemote, WireEdgeBecomesVertexLoops) {
    ModelHolder h;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, h.s);
    // Taken before the edge goes: the vertices live on because their new vertex loops use them.
    struct vertex *va = eu->vu_p->v_p, *vb = eu->eumate_p->vu_p->v_p;
    EXPECT_EQ(nmg_demote_eu(eu), 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&h.s->eu_hd));
    EXPECT_EQ(zu_list_len(&h.s->lu_hd), 4);  // two vertex loops, each a loopuse pair
    EXPECT_TRUE(nmg_is_vertex_a_selfloop_in_shell(va, h.s));
    EXPECT_TRUE(nmg_is_vertex_a_selfloop_in_shell(vb, h.s));
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &h.s->lu_hd) EXPECT_EQ(lu->orientation, OT_SAME);

    // A vertex that already forms a vertex loop is not given a second one.
    struct edgeuse *eu2 = nmg_me(va, nullptr, h.s);
    EXPECT_EQ(nmg_demote_eu(eu2), 0);
    // Only the new end of eu2 gets a loop pair, so there are 4 + 2 = 6 loopuses; a second loop for
    // va would make it 8.
    EXPECT_EQ(zu_list_len(&h.s->lu_hd), 6);
}

// Runs in the child process of EXPECT_EXIT, which has to end with status 12. Case 0 is a vertex
// loop, which has no edges to hand over; the other case is an edgeuse whose parent is a face's
// loop and not the shell.
void demote_fault(int which) {
    ModelHolder h;
    std::vector<struct vertex *> v(3, nullptr);
    if (which == 0) {
        struct loopuse *lu = nmg_mlv(&h.s->l.magic, nullptr, OT_SAME);
        nmg_demote_lu(lu);
    } else {
        struct faceuse *fu = nmgfix::face_over(h.s, v, {0, 1, 2});
        nmg_demote_eu(nmgfix::eu_from(fu, v[0]));
    }
}

TEST(NmgDemoteDeathTest, Faults) {
    EXPECT_EXIT(demote_fault(0), testing::ExitedWithCode(12), "nmg_demote_lu\\(\\) demoting loopuse of a single vertex\n");
    EXPECT_EXIT(demote_fault(1), testing::ExitedWithCode(12), "nmg_demote_eu\\(\\) up is not shell\n");
}

TEST(NmgJoinEdge, SourceEdgeFreedAndRadialOrder) {
    struct Case {
        const char *name;
        bool same_direction;
    } cases[] = {{"opposite direction", false}, {"same direction", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TwoWires w(c.same_direction);
        struct edgeuse *dst = w.a, *src = w.b;
        struct edge *e = dst->e_p;
        const int64_t idx = w.m->maxindex;
        nmg_je(dst, src);
        EXPECT_EQ(src->e_p, e);
        EXPECT_EQ(src->eumate_p->e_p, e);
        // Each wire started radial to its own mate. After the join the ring runs from dst to its
        // radial src, to the mate of src, to that one's radial, the mate of dst, and back. The
        // links come out alike for both directions of src.
        EXPECT_EQ(dst->radial_p, src);
        EXPECT_EQ(src->radial_p, dst);
        EXPECT_EQ(src->eumate_p->radial_p, dst->eumate_p);
        EXPECT_EQ(dst->eumate_p->radial_p, src->eumate_p);
        EXPECT_EQ(w.m->maxindex, idx);

        LogCapture log;
        nmg_je(dst, src);
        EXPECT_EQ(log.text(), "nmg_je() edgeuses already share edge\n");
        EXPECT_EQ(dst->radial_p, src);
        log.clear();
        // The mate lies on the same edge too, so this text shows that the check for a pair joined
        // to itself comes before the one for a shared edge.
        nmg_je(dst, dst->eumate_p);
        EXPECT_EQ(log.text(), "nmg_je() moving edgeuse to itself\n");
    }
}

TEST(NmgJoinEdge, ThirdPairLeavesItsSharedEdge) {
    nmgfix::TwoFacesOneEdge t;
    // A wire edge between A and B, joined to the hinge edge and then moved onto another wire.
    struct edgeuse *w1 = nmg_me(t.v[0], t.v[1], t.s);
    struct edgeuse *w2 = nmg_me(t.v[1], t.v[0], t.s);
    struct edge *hinge = t.shared->e_p;
    // The hinge now has three pairs: one from each face and w1. The second join takes w1 away
    // again, and the hinge edge must survive because the faces still use it.
    nmg_je(t.shared, w1);
    EXPECT_EQ(w1->e_p, hinge);
    struct edge *e2 = w2->e_p;
    nmg_je(w2, w1);
    EXPECT_EQ(w1->e_p, e2);
    // The hinge's ring is closed again over the departed pair.
    struct edgeuse *other = nmgfix::eu_from(t.fu[1], t.v[1]);
    EXPECT_EQ(t.shared->radial_p, other);
    EXPECT_EQ(other->radial_p, t.shared);
    EXPECT_EQ(t.shared->eumate_p->radial_p, other->eumate_p);
    // If the edge kept naming the departed pair, walks that start at eu_p would run around the
    // other edge's ring.
    EXPECT_TRUE(hinge->eu_p != w1 && hinge->eu_p != w1->eumate_p);
}

void je_fault() {
    ModelHolder h;
    struct edgeuse *a = nmg_me(nullptr, nullptr, h.s);
    // Starts at the same vertex as a but ends at a new one, so only one end matches.
    struct edgeuse *b = nmg_me(a->vu_p->v_p, nullptr, h.s);
    nmg_je(a, b);
}

TEST(NmgJoinEdgeDeathTest, EndsMustMatch) {
    EXPECT_EXIT(je_fault(), testing::ExitedWithCode(12), "nmg_je\\(\\) edgeuses do not share vertices, cannot share edge\n");
}

TEST(NmgJoinEdge, Unglue) {
    nmgfix::TwoFacesOneEdge t;
    struct edgeuse *other = t.shared->radial_p;
    struct edge *old = t.shared->e_p;
    const int64_t idx = t.m->maxindex;
    nmg_unglueedge(other);
    EXPECT_NE(other->e_p, old);
    EXPECT_EQ(other->e_p->eu_p, other);
    // The new edge takes the model's next index, which was maxindex before the call.
    EXPECT_EQ(other->e_p->index, idx);
    EXPECT_EQ(other->eumate_p->e_p, other->e_p);
    EXPECT_EQ(other->radial_p, other->eumate_p);
    EXPECT_EQ(t.shared->radial_p, t.shared->eumate_p);
    EXPECT_EQ(t.shared->e_p, old);
    // The old edge has to name one of the two edgeuses that remain, even if it named the departed
    // pair before.
    EXPECT_TRUE(old->eu_p == t.shared || old->eu_p == t.shared->eumate_p);
    // Geometry stays.
    EXPECT_NE(other->g.magic_p, nullptr);

    LogCapture log(NMG_DEBUG_BASIC);
    const int64_t idx2 = t.m->maxindex;
    // Its edge now has a single pair, so the call changes nothing and takes no index.
    nmg_unglueedge(other);
    EXPECT_EQ(log.text(), nmgtest::fmt("nmg_unglueedge(eu=%p) (nothing unglued)\n", (void *)other));
    EXPECT_EQ(t.m->maxindex, idx2);
}

TEST(NmgJoinVertex, MergesUsesAndPoints) {
    ModelHolder h;
    struct edgeuse *a = nmg_me(nullptr, nullptr, h.s);
    struct edgeuse *b = nmg_me(nullptr, nullptr, h.s);
    struct vertex *v1 = a->vu_p->v_p, *v2 = b->vu_p->v_p;
    nmg_vertex_g(v2, 7, 8, 9);
    struct vertex_g *vg2 = v2->vg_p;
    {
        LogCapture log(NMG_DEBUG_BASIC);
        nmg_jv(v1, v1);
        EXPECT_EQ(log.text(), "");
    }
    nmg_jv(v1, v2);
    // v1 had no point and takes over the very record of v2 instead of getting a new one.
    EXPECT_EQ(v1->vg_p, vg2);
    EXPECT_EQ(zu_list_len(&v1->vu_hd), 2);
    EXPECT_EQ(b->vu_p->v_p, v1);
    EXPECT_EQ((struct vertexuse *)v1->vu_hd.back, b->vu_p);

    // Both with points: v1 keeps its own.
    struct vertex *v3 = b->eumate_p->vu_p->v_p;
    nmg_vertex_g(v3, 1, 1, 1);
    nmg_jv(v1, v3);
    EXPECT_EQ(v1->vg_p, vg2);
    // The point (1, 1, 1) of v3 is dropped and not averaged in.
    EXPECT_EQ(v1->vg_p->coord[0], 7);
    EXPECT_EQ(b->eumate_p->vu_p->v_p, v1);
}

TEST(NmgJoinGeom, FacePlanes) {
    ModelHolder h;
    std::vector<struct vertex *> v(6, nullptr);
    struct faceuse *f0 = nmgfix::face_over(h.s, v, {0, 1, 2});
    struct faceuse *f1 = nmgfix::face_over(h.s, v, {3, 4, 5});
    struct faceuse *f2 = nmgfix::face_over(h.s, v, {0, 2, 4});
    const plane_t p = {0, 0, 1, 1}, q = {0, 0, 1, 2};
    nmg_face_g(f0, p);
    // Set by hand so that the two rules can be told apart: f1 has to end with this 1, while f2
    // keeps its own 0.
    f0->f_p->flip = 1;
    // Without geometry: f1 takes f0's plane and its flip.
    nmg_jfg(f0->f_p, f1->f_p);
    EXPECT_EQ(f1->f_p->g.plane_p, f0->f_p->g.plane_p);
    EXPECT_EQ(f1->f_p->flip, 1);
    EXPECT_EQ(zu_list_len(&f0->f_p->g.plane_p->f_hd), 2);

    // With its own plane: every face of that plane moves over, keeping its flip.
    nmg_face_g(f2, q);
    nmg_jfg(f0->f_p, f2->f_p);
    EXPECT_EQ(f2->f_p->g.plane_p, f0->f_p->g.plane_p);
    EXPECT_EQ(f2->f_p->flip, 0);
    EXPECT_EQ(zu_list_len(&f0->f_p->g.plane_p->f_hd), 3);
    EXPECT_EQ((struct face *)f0->f_p->g.plane_p->f_hd.back, f2->f_p);
    nmg_jfg(f0->f_p, f2->f_p);  // already shared: nothing changes
    EXPECT_EQ(zu_list_len(&f0->f_p->g.plane_p->f_hd), 3);
}

void jfg_fault() {
    nmgfix::TwoFacesOneEdge t;
    ModelHolder h;
    std::vector<struct vertex *> v(3, nullptr);
    struct faceuse *bare = nmgfix::face_over(h.s, v, {0, 1, 2});
    nmg_jfg(bare->f_p, t.fu[0]->f_p);
}

TEST(NmgJoinGeomDeathTest, FirstFaceNeedsAPlane) {
    EXPECT_EXIT(jfg_fault(), testing::ExitedWithCode(12), "ERROR: NULL face_g_plane pointer");
}

TEST(NmgJoinGeom, EdgeLines) {
    nmgfix::Box b;
    // Two edges of the top face: move every user of one line onto the other.
    struct edgeuse *e1 = nmgfix::eu_from(b.fu[1], b.v[4]);
    struct edgeuse *e2 = nmgfix::eu_from(b.fu[1], b.v[5]);
    struct edge_g_lseg *dest = e1->g.lseg_p, *src = e2->g.lseg_p;
    std::vector<struct edgeuse *> users;
    // The users are collected first, because the join moves them off src's ring. The ring links
    // the l2 members, so the edgeuse around each l2 has to be worked out.
    for (struct zu_list *l = src->eu_hd2.forw; l != &src->eu_hd2; l = l->forw) users.push_back(NMG_EU_FROM_L2(l));
    // The line serves one edge, used by two faces with an edgeuse and a mate each, 2 * 2 = 4.
    // After the join dest has 4 + 4 = 8 users.
    ASSERT_EQ(users.size(), 4u);
    // Two edges of one box face never lie on the same line, so the join follows the pointers and
    // compares no geometry.
    nmg_jeg(dest, src);
    for (struct edgeuse *eu : users) EXPECT_EQ(eu->g.lseg_p, dest);
    EXPECT_EQ(zu_list_len(&dest->eu_hd2), 8);
    nmg_jeg(dest, dest);  // a line joined to itself stays as it is
    EXPECT_EQ(zu_list_len(&dest->eu_hd2), 8);
}

TEST(NmgZeroLength, ShortEdgeMergedAndKilled) {
    ModelHolder h;
    std::vector<struct vertex *> v(4, nullptr);
    struct faceuse *fu = nmgfix::face_over(h.s, v, {0, 1, 2, 3});
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    // v[2] is 0.0001 from v[1], within the tolerance, while the other sides are at least 1 long
    // and stay.
    nmg_vertex_g(v[2], 1.0001, 0, 0);
    nmg_vertex_g(v[3], 0, 1, 0);
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    nmgfix::lines_for_all_edges(h.s);
    const zn_tol tol = nmgfix::std_tol();
    EXPECT_EQ(nmg_keu_zl(h.s, &tol), 1);
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    std::vector<struct edgeuse *> eus = loop_eus(lu);
    ASSERT_EQ(eus.size(), 3u);
    // The edge between v[1] and v[2] is gone, and v[1] stays with its own coordinates. The edge
    // that ran from v[2] to v[3] now starts at v[1], which keeps the loop closed.
    EXPECT_EQ(eus[0]->vu_p->v_p, v[0]);
    EXPECT_EQ(eus[1]->vu_p->v_p, v[1]);
    EXPECT_EQ(eus[2]->vu_p->v_p, v[3]);
    EXPECT_EQ(eus[1]->eumate_p->vu_p->v_p, v[3]);
    EXPECT_EQ(v[1]->vg_p->coord[0], 1);
    // A second pass finds nothing.
    EXPECT_EQ(nmg_keu_zl(h.s, &tol), 0);
}

TEST(NmgZeroLength, EdgesWithoutPoints) {
    const zn_tol tol = nmgfix::std_tol();
    ModelHolder h;
    EXPECT_EQ(nmg_keu_zl(h.s, &tol), 0);  // no faces
    std::vector<struct vertex *> v(3, nullptr);
    struct faceuse *fu = nmgfix::face_over(h.s, v, {0, 1, 2});
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
    // Ends without points are never compared: only a loop back to the same vertex is zero-length.
    EXPECT_EQ(nmg_keu_zl(h.s, &tol), 0);
    EXPECT_EQ(loop_eus((struct loopuse *)fu->lu_hd.forw).size(), 3u);
}

void zl_empties_shell() {
    ModelHolder h;
    std::vector<struct vertex *> v(2, nullptr);
    struct faceuse *fu = nmgfix::face_over(h.s, v, {0, 1});
    // The loop runs from v[0] to v[1] and back, and both edges are 0.0001 long. Killing them
    // leaves the loop without edges, and with its only face gone the shell is empty, which ends
    // the process with status 12.
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 0.0001, 0, 0);
    fu->orientation = OT_SAME;
    fu->fumate_p->orientation = OT_OPPOSITE;
    const zn_tol tol = nmgfix::std_tol();
    nmg_keu_zl(h.s, &tol);
}

TEST(NmgZeroLengthDeathTest, EmptiedShell) {
    EXPECT_EXIT(zl_empties_shell(), testing::ExitedWithCode(12),
                "nmg_keu_zl\\(\\): removing zero length edgeuse resulted in an empty shell\n");
}

}  // namespace
