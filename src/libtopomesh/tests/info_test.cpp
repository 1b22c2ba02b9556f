// Topology queries: owner walks, membership tests, radial walks, edge searches and loop shapes.
#include <gtest/gtest.h>
#include <topomesh/nmg_info.h>

#include <set>

#include "nmg_fixture.h"

using nmgtest::fmt;
using nmgtest::LogCapture;
using nmgtest::Model;

namespace {

TEST(NmgFindOwner, EveryRecordOfAFaceClimbsToItsModelAndShell) {
    Model t;
    struct faceuse *fu = t.face("abc");
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    // in_shell is false for the model and the region, which lie above any shell; asking for their
    // shell is fatal, as the death test below shows. No second shell is made here, so even a
    // vertex, which may be shared between shells, has one possible answer.
    struct Case {
        const char *name;
        const uint32_t *rec;
        bool in_shell;
    } cases[] = {
        {"model", &t.m->magic, false},
        {"region", &t.r->l.magic, false},
        {"shell", &t.s->l.magic, true},
        {"faceuse", &fu->l.magic, true},
        {"mate faceuse", &fu->fumate_p->l.magic, true},
        {"face", &fu->f_p->l.magic, true},
        {"loopuse", &lu->l.magic, true},
        {"loop", &lu->l_p->magic, true},
        {"edgeuse", &eu->l.magic, true},
        {"edge", &eu->e_p->magic, true},
        {"vertexuse", &eu->vu_p->l.magic, true},
        {"vertex", &t.v['b']->magic, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nmg_find_model(c.rec), t.m);
        if (c.in_shell) {
            EXPECT_EQ(nmg_find_shell(c.rec), t.s);
        }
    }
}

TEST(NmgFindOwner, LoneVertexClimbsThroughItsShell) {
    Model t;
    // This vertexuse hangs directly on the shell, with no loop or edge between them, so the climb
    // has to accept a shell as its parent.
    struct vertexuse *vu = t.s->vu_p;
    EXPECT_EQ(nmg_find_model(&vu->v_p->magic), t.m);
    EXPECT_EQ(nmg_find_s_of_vu(vu), t.s);
    EXPECT_EQ(nmg_find_shell(&vu->v_p->magic), t.s);
}

TEST(NmgFindOwnerDeath, WrongKindsAndNullPointersAreFatal) {
    Model t;
    // Its second list link, l2, is tried first: it lies inside a valid edgeuse, yet the owner
    // search refuses it and names it as a kind of its own.
    struct edgeuse *eu = nmg_me(nullptr, nullptr, t.s);
    // The magic number alone is set, since a plane is to be refused by its kind before anything
    // else in it matters.
    struct face_g_plane fg {};
    fg.magic = NMG_FACE_G_PLANE_MAGIC;
    // The log line names the record kind found
    EXPECT_EXIT(nmg_find_model(&eu->l2.magic), testing::ExitedWithCode(12),
                "nmg_find_model\\(\\) can't get model for magic=91919191 \\(edgeuse2 \\[midway "
                "into edgeuse\\]\\)\n"
                "(.|\n)*nmg_find_model\\(\\) failure\n");
    EXPECT_EXIT(nmg_find_model(&fg.magic), testing::ExitedWithCode(12),
                "can't get model for magic=726b6e65 \\(face_g_plane\\)");
    EXPECT_EXIT(nmg_find_model(nullptr), testing::ExitedWithCode(12),
                "nmg_find_model\\(\\(nil\\)\\) encountered null "
                "pointer\n(.|\n)*nmg_find_model\\(\\) null pointer\n");
    EXPECT_EXIT(nmg_find_shell(&t.m->magic), testing::ExitedWithCode(12),
                "nmg_find_shell\\(\\) can't get shell for magic=12121212 \\(model\\)\n"
                "(.|\n)*nmg_find_shell\\(\\) failure\n");
    EXPECT_EXIT(nmg_find_shell(&t.r->l.magic), testing::ExitedWithCode(12),
                "can't get shell for magic=23232323 \\(region\\)");
    // A vertexuse whose parent chain breaks off names the pointer it was given
    eu->vu_p->up.magic_p = nullptr;
    EXPECT_EXIT(nmg_find_shell(&eu->vu_p->l.magic), testing::ExitedWithCode(12),
                "encountered null pointer\n(.|\n)*nmg_find_shell\\(\\) null pointer\n");
    // The fatal calls ran in child processes, but the parent link was cut in this one. It must be
    // joined again before the model is torn down.
    eu->vu_p->up.eu_p = eu;
}

TEST(NmgFindOwner, FaceuseLookupsOfWireAndFaceUses) {
    Model t;
    struct faceuse *fu = t.face("abc");
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *face_eu = (struct edgeuse *)lu->down_hd.forw;
    // The wire edge and the vertex loop reuse the face's vertices. The lookups must therefore
    // follow the parents of the given use, as the vertex alone would lead to the face as well.
    struct edgeuse *wire_eu = nmg_me(t.v['a'], t.v['b'], t.s);
    struct loopuse *vloop = nmg_mlv(&t.s->l.magic, t.v['c'], OT_SAME);
    // The down list of a vertex loop holds a single vertexuse instead of edgeuses, so this cast
    // differs from the one for the face's loopuse above.
    struct vertexuse *vloop_vu = (struct vertexuse *)vloop->down_hd.forw;

    // A use without the requested kind of owner gives null and is not an error: a wire edge has no
    // faceuse, and its vertexuse has no loopuse. The shell lookups further down do find an answer
    // for each kind of use.
    EXPECT_EQ(nmg_find_fu_of_eu(face_eu), fu);
    EXPECT_EQ(nmg_find_fu_of_eu(wire_eu), nullptr);
    EXPECT_EQ(nmg_find_fu_of_lu(lu), fu);
    EXPECT_EQ(nmg_find_fu_of_lu(vloop), nullptr);
    EXPECT_EQ(nmg_find_fu_of_vu(face_eu->vu_p), fu);
    EXPECT_EQ(nmg_find_fu_of_vu(vloop_vu), nullptr);
    EXPECT_EQ(nmg_find_lu_of_vu(face_eu->vu_p), lu);
    EXPECT_EQ(nmg_find_lu_of_vu(vloop_vu), vloop);
    EXPECT_EQ(nmg_find_lu_of_vu(wire_eu->vu_p), nullptr);
    EXPECT_EQ(nmg_find_eu_of_vu(face_eu->vu_p), face_eu);
    EXPECT_EQ(nmg_find_eu_of_vu(vloop_vu), nullptr);
    EXPECT_EQ(nmg_find_s_of_vu(vloop_vu), t.s);
    EXPECT_EQ(nmg_find_s_of_vu(wire_eu->vu_p), t.s);
    EXPECT_EQ(nmg_find_s_of_eu(face_eu), t.s);
    EXPECT_EQ(nmg_find_s_of_lu(lu->lumate_p), t.s);

    {
        // The null answer for a wire edge's vertexuse is the same with and without debugging.
        // NMG_DEBUG_BASIC adds the log line that explains it.
        LogCapture quiet;
        EXPECT_EQ(nmg_find_fu_of_vu(wire_eu->vu_p), nullptr);
        EXPECT_EQ(quiet.text(), "");
    }
    LogCapture log(NMG_DEBUG_BASIC);
    EXPECT_EQ(nmg_find_fu_of_vu(wire_eu->vu_p), nullptr);
    EXPECT_EQ(
        log.text(),
        fmt("nmg_find_fu_of_vu(vu=%p) vertexuse is child of shell/edgeuse, can't find faceuse\n",
            (void *)wire_eu->vu_p));
}

TEST(NmgFindOwner, ShellIsEmptyOnlyWithoutAnyContent) {
    Model t;
    EXPECT_EQ(nmg_shell_is_empty(t.s), 0);  // its lone vertexuse
    struct vertexuse *vu = t.s->vu_p;
    // The pointer is cleared by hand to get a shell with no content at all. It is put back before
    // nmg_me runs, so that the vertexuse stays attached to the model.
    t.s->vu_p = nullptr;
    EXPECT_EQ(nmg_shell_is_empty(t.s), 1);
    t.s->vu_p = vu;
    nmg_me(nullptr, nullptr, t.s);
    EXPECT_EQ(nmg_shell_is_empty(t.s), 0);
}

TEST(NmgMembership, VerticesEdgesAndLoopsInLists) {
    Model t;
    struct faceuse *fu = t.face("abc");
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *eu_ab = Model::eu_from(lu, t.v['a']);
    struct edgeuse *wire = nmg_me(nullptr, t.v['a'], t.s);  // d -> a
    // nmg_me made a new vertex for the null end. Storing it under its letter lets the checks below
    // name it like the others.
    t.v['d'] = wire->vu_p->v_p;
    struct loopuse *vloop = nmg_mlv(&t.s->l.magic, nullptr, OT_SAME);
    struct vertex *lonely = ((struct vertexuse *)vloop->down_hd.forw)->v_p;

    // Each query searches just the list it is given. Vertex b is in the shell's face but not in
    // its wire list, and d is the reverse.
    EXPECT_EQ(nmg_is_vertex_in_edgelist(t.v['d'], &t.s->eu_hd), 1);
    EXPECT_EQ(nmg_is_vertex_in_edgelist(t.v['b'], &t.s->eu_hd), 0);
    EXPECT_EQ(nmg_is_vertex_in_looplist(t.v['b'], &fu->lu_hd, 0), 1);
    // The last argument decides whether loops of a single vertex count. The lonely vertex has no
    // other use, so its answer changes from 0 to 1 with it.
    EXPECT_EQ(nmg_is_vertex_in_looplist(lonely, &t.s->lu_hd, 0), 0);
    EXPECT_EQ(nmg_is_vertex_in_looplist(lonely, &t.s->lu_hd, 1), 1);
    EXPECT_EQ(nmg_is_vertex_in_facelist(t.v['c'], &t.s->fu_hd), 1);
    EXPECT_EQ(nmg_is_vertex_in_facelist(t.v['d'], &t.s->fu_hd), 0);
    EXPECT_EQ(nmg_is_edge_in_edgelist(wire->e_p, &t.s->eu_hd), 1);
    EXPECT_EQ(nmg_is_edge_in_edgelist(eu_ab->e_p, &t.s->eu_hd), 0);
    // The edgeuse was taken from one side of the face and the list from the other. The search
    // still succeeds because it compares edges, which both sides share, and not edgeuses.
    EXPECT_EQ(nmg_is_edge_in_looplist(eu_ab->e_p, &fu->fumate_p->lu_hd), 1);
    EXPECT_EQ(nmg_is_edge_in_looplist(wire->e_p, &t.s->lu_hd), 0);  // vertex loop skipped
    EXPECT_EQ(nmg_is_edge_in_facelist(eu_ab->e_p, &t.s->fu_hd), 1);
    EXPECT_EQ(nmg_is_edge_in_facelist(wire->e_p, &t.s->fu_hd), 0);
    EXPECT_EQ(nmg_is_loop_in_facelist(lu->l_p, &t.s->fu_hd), 1);
    EXPECT_EQ(nmg_is_loop_in_facelist(vloop->l_p, &t.s->fu_hd), 0);

    // Vertex a has a use on each side of the face. The answer has to be the one in the given
    // faceuse, which is the start of a-b there.
    EXPECT_EQ(nmg_find_v_in_face(t.v['a'], fu), eu_ab->vu_p);
    EXPECT_EQ(nmg_find_v_in_face(t.v['d'], fu), nullptr);
    EXPECT_NE(nmg_is_vertex_in_face(t.v['a'], fu->f_p), nullptr);
    EXPECT_EQ(nmg_is_vertex_in_face(t.v['d'], fu->f_p), nullptr);
    // Here the last argument means the opposite of widening: with 1 just uses that belong to an
    // edge count. The lonely vertex then drops out, while d is still found through its wire edge.
    EXPECT_EQ(nmg_find_v_in_shell(lonely, t.s, 0), (struct vertexuse *)lonely->vu_hd.forw);
    EXPECT_EQ(nmg_find_v_in_shell(lonely, t.s, 1), nullptr);
    EXPECT_EQ(nmg_find_v_in_shell(t.v['d'], t.s, 1), wire->vu_p);
    EXPECT_EQ(nmg_is_vertex_a_selfloop_in_shell(lonely, t.s), 1);
    EXPECT_EQ(nmg_is_vertex_a_selfloop_in_shell(t.v['a'], t.s), 0);

    EXPECT_EQ(nmg_find_eu_with_vu_in_lu(lu, eu_ab->vu_p), eu_ab);
}

TEST(NmgMembershipDeath, MissingUseAndVertexLoopAreFatal) {
    Model t;
    struct faceuse *fu = t.face("abc");
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct loopuse *vloop = nmg_mlv(&t.s->l.magic, nullptr, OT_SAME);
    // This vertexuse belongs to the same face but to the mate loopuse, so a search that strayed to
    // the other side would wrongly find it.
    struct vertexuse *mate_vu = ((struct edgeuse *)lu->lumate_p->down_hd.forw)->vu_p;
    EXPECT_EXIT(nmg_find_eu_with_vu_in_lu(lu, mate_vu), testing::ExitedWithCode(12),
                "nmg_find_eu_with_vu_in_lu:  Unable to find vu!\n");
    EXPECT_EXIT(nmg_find_eu_with_vu_in_lu(vloop, mate_vu), testing::ExitedWithCode(12),
                "nmg_find_eu_with_vu_in_lu: loop has no edges!\n");
}

// Two faces a-b-c and b-a-d of one shell whose a-b edges are made to look radially joined.
struct TwoFaces {
    Model t;
    struct faceuse *fu1, *fu2;
    struct edgeuse *e1, *e2;  // e1 runs a->b in fu1's loopuse, e2 runs b->a in fu2's

    struct edgeuse *wire;  // a wire edge a->b of a second shell, made before the faces

    TwoFaces() {
        // The wire edge makes two new vertices, which are registered as a and b so that both faces
        // pick them up. The result is three separate edges between the same two vertices, one of
        // them in another shell.
        wire = nmg_me(nullptr, nullptr, nmg_msv(t.r));
        t.v['a'] = wire->vu_p->v_p;
        t.v['b'] = wire->eumate_p->vu_p->v_p;
        fu1 = t.face("abc");
        fu2 = t.face("bad");
        e1 = Model::eu_from((struct loopuse *)fu1->lu_hd.forw, t.v['a']);
        e2 = Model::eu_from((struct loopuse *)fu2->lu_hd.forw, t.v['b']);
    }
    // Turning around the edge alternates between radial and mate links: e1, e2, e2's mate, e1's
    // mate, and back to e1. Each radial link must be set in both directions or a walk would not
    // close. The edge records stay separate, so e1->e_p and e2->e_p still differ.
    void join_radially() {
        e1->radial_p = e2;
        e2->radial_p = e1;
        e2->eumate_p->radial_p = e1->eumate_p;
        e1->eumate_p->radial_p = e2->eumate_p;
    }
    // This body runs before the member t is destroyed, so the model is torn down with each edgeuse
    // paired with its own mate again. Where the edges were never joined it writes the values
    // already there.
    ~TwoFaces() {
        for (struct edgeuse *eu : {e1, e2}) {
            eu->radial_p = eu->eumate_p;
            eu->eumate_p->radial_p = eu;
        }
    }
};

TEST(NmgRadial, WalksAroundAnEdgeOfTwoFaces) {
    TwoFaces w;
    // A single pair: the mate is the next use in the same face and in the same shell
    EXPECT_EQ(nmg_faceradial(w.e1), w.e1->eumate_p);
    EXPECT_EQ(nmg_radial_face_edge_in_shell(w.e1), w.e1->eumate_p);

    w.join_radially();
    // From e1 the walk passes e2 and e2's mate, which belong to the other face, and reaches e1's
    // own mate. The search by shell stops sooner, at e2, because any face use in the same shell
    // will do.
    EXPECT_EQ(nmg_faceradial(w.e1), w.e1->eumate_p);
    EXPECT_EQ(nmg_faceradial(w.e2), w.e2->eumate_p);
    EXPECT_EQ(nmg_radial_face_edge_in_shell(w.e1), w.e2);
}

TEST(NmgRadial, OtSameUseOfAnEdge) {
    Model t;
    struct faceuse *fu = t.face("abc");
    struct edgeuse *eu = Model::eu_from((struct loopuse *)fu->lu_hd.forw, t.v['a']);
    struct edge *e = eu->e_p;
    struct Case {
        const char *name;
        int fu_orient, mate_orient;
        struct edgeuse *want;
    } cases[] = {
        {"same side holds eu_p", OT_SAME, OT_OPPOSITE, e->eu_p},
        {"same side holds the mate", OT_OPPOSITE, OT_SAME, e->eu_p->eumate_p},
        {"no same side", OT_UNSPEC, OT_UNSPEC, e->eu_p},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The edge may point to an edgeuse on either side of the face, so the owner is looked up
        // from eu_p instead of assumed to be fu. Orientations are then given relative to it: if
        // neither side is OT_SAME, eu_p itself is the answer.
        struct faceuse *owner = nmg_find_fu_of_eu(e->eu_p);
        owner->orientation = c.fu_orient;
        owner->fumate_p->orientation = c.mate_orient;
        EXPECT_EQ(nmg_find_ot_same_eu_of_e(e), c.want);
    }
}

TEST(NmgRadial, FaceuseSharingThePlaneRecordPointsTheSameWay) {
    Model t;
    struct faceuse *fu1 = t.face("abc");
    struct faceuse *fu2 = t.face("abd");
    struct faceuse *fu3 = t.face("ace");
    {
        // With the plane record used by the given face alone there is no partner, as a face does
        // not count as its own. The block ends this sharing before the next one takes the same
        // face.
        nmgtest::SharedPlane alone({fu1->f_p});
        EXPECT_EQ(nmg_find_fu_with_fg_in_s(t.s, fu1), nullptr);
    }
    nmgtest::SharedPlane shared({fu1->f_p, fu2->f_p});
    nmgtest::SharedPlane other({fu3->f_p});
    struct Case {
        const char *name;
        int flip2;
        struct faceuse *given;
        struct faceuse *want;
    } cases[] = {
        {"same flip, same side", 0, fu1, fu2},
        {"same flip, other side", 0, fu1->fumate_p, fu2->fumate_p},
        {"flipped sharer", 1, fu1, fu2->fumate_p},
        {"flipped sharer, other side", 1, fu1->fumate_p, fu2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Flip turns a face against its plane record. With equal flips the sides correspond, fu1
        // to fu2; with fu2's face flipped, the side of fu2 that points like fu1 is its mate.
        fu2->f_p->flip = c.flip2;
        EXPECT_EQ(nmg_find_fu_with_fg_in_s(t.s, c.given), c.want);
    }
    fu2->f_p->flip = 0;
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(t.s, fu3), nullptr);
}

TEST(NmgFindEu, OnASingleFaceAnswersWithTheOtSameUse) {
    Model t;
    struct faceuse *fu = t.face("abc");  // the OT_SAME loop runs a, b, c
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *same_ab = Model::eu_from(lu, t.v['a']);
    // Only the OT_OPPOSITE side runs b -> a; its mate is returned
    EXPECT_EQ(nmg_findeu(t.v['b'], t.v['a'], nullptr, nullptr, 0), same_ab);
    EXPECT_EQ(nmg_findeu(t.v['a'], t.v['b'], nullptr, nullptr, 0), same_ab);
    EXPECT_EQ(nmg_findeu(t.v['b'], t.v['a'], t.s, nullptr, 0), same_ab);
    // Within a faceuse the order of the ends counts. The mate side runs b to a, so that order
    // finds an edgeuse there and answers with its mate, while a to b finds nothing.
    EXPECT_EQ(nmg_find_eu_in_face(t.v['b'], t.v['a'], fu->fumate_p, nullptr, 0), same_ab);
    EXPECT_EQ(nmg_find_eu_in_face(t.v['a'], t.v['b'], fu->fumate_p, nullptr, 0), nullptr);
    EXPECT_EQ(nmg_find_e(t.v['b'], t.v['a'], nullptr, nullptr), same_ab);
    // The triangle holds the one edge between a and b, so leaving it out leaves no candidate.
    EXPECT_EQ(nmg_find_e(t.v['b'], t.v['a'], nullptr, same_ab->e_p), nullptr);
    // A shell without the edge has no answer
    Model other;
    EXPECT_EQ(nmg_findeu(t.v['a'], t.v['b'], other.s, nullptr, 0), nullptr);
}

TEST(NmgFindEu, ExclusionAndDanglingSkipOtherEdges) {
    TwoFaces w;
    Model &t = w.t;
    // The faces' uses are newer, so they come first in a's vertexuse ring
    struct edgeuse *any = nmg_findeu(t.v['a'], t.v['b'], nullptr, nullptr, 0);
    ASSERT_NE(any, nullptr);
    EXPECT_NE(any->e_p, w.wire->e_p);

    // With both face edges joined around one another only the wire edge dangles
    w.join_radially();
    // The last argument asks for an edge whose radial link leads straight to its own mate. After
    // the joining e1 and e2 lead to each other, which rules out both faces.
    EXPECT_EQ(nmg_findeu(t.v['a'], t.v['b'], nullptr, nullptr, 1), w.wire);
    struct edgeuse *other_edge = nmg_find_e(t.v['a'], t.v['b'], nullptr, w.e1->e_p);
    // Either the wire edge or face 2's edge is a right answer here, so the test demands just that
    // the excluded edge is not returned.
    ASSERT_NE(other_edge, nullptr);
    EXPECT_NE(other_edge->e_p, w.e1->e_p);

    // Excluding face 1's edge in face 1's shell finds face 2's, answered on the excluded use's
    // (OT_SAME) side
    EXPECT_EQ(nmg_findeu(t.v['a'], t.v['b'], t.s, w.e1, 0), w.e2);
}

TEST(NmgFindEu, MatchingEdgeInAnotherShell) {
    Model t;
    struct faceuse *fu = t.face("abc");
    struct edgeuse *eu_ab = Model::eu_from((struct loopuse *)fu->lu_hd.forw, t.v['a']);
    struct shell *s2 = nmg_msv(t.r);
    EXPECT_EQ(nmg_find_matching_eu_in_s(eu_ab, s2), nullptr);
    struct edgeuse *copy = nmg_me(t.v['b'], t.v['a'], s2);
    // The copy was made from b to a, while eu_ab runs a to b. The answer is the copy's mate, the
    // use that runs the same way as the one asked about.
    EXPECT_EQ(nmg_find_matching_eu_in_s(eu_ab, s2), copy->eumate_p);
}

// Wire edges sit in the shell's edge ring in pairs, a use and then its mate, so what follows a
// mate there is the first use of another wire edge. Each use and each mate must be matched only
// by an edge between its own two ends.
TEST(NmgFindEu, MatchingWireEdgeJoinsTheWireEdgesOwnEnds) {
    Model t;
    struct edgeuse *ab = nmg_me(nullptr, nullptr, t.s);
    struct edgeuse *cd = nmg_me(nullptr, nullptr, t.s);
    struct vertex *a = ab->vu_p->v_p, *b = ab->eumate_p->vu_p->v_p;
    struct vertex *c = cd->vu_p->v_p, *d = cd->eumate_p->vu_p->v_p;
    const struct edgeuse *uses[] = {ab, ab->eumate_p, cd, cd->eumate_p};

    // Edges between the ends of different wire edges match none of them
    struct shell *s2 = nmg_msv(t.r);
    (void)nmg_me(b, c, s2);
    (void)nmg_me(d, a, s2);
    for (const struct edgeuse *eu : uses) {
        SCOPED_TRACE(fmt("edgeuse %p", (const void *)eu));
        EXPECT_EQ(nmg_find_matching_eu_in_s(eu, s2), nullptr);
    }

    // Once the counterparts exist, each use finds the one between its own ends
    (void)nmg_me(b, a, s2);
    (void)nmg_me(c, d, s2);
    for (const struct edgeuse *eu : uses) {
        SCOPED_TRACE(fmt("edgeuse %p", (const void *)eu));
        const struct edgeuse *got = nmg_find_matching_eu_in_s(eu, s2);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(nmg_find_s_of_eu(got), s2);
        // Comparing sets leaves the direction out, so the check is purely about which two vertices
        // the edge joins.
        const std::set<const struct vertex *> want = {eu->vu_p->v_p, eu->eumate_p->vu_p->v_p};
        const std::set<const struct vertex *> ends = {got->vu_p->v_p, got->eumate_p->vu_p->v_p};
        EXPECT_EQ(ends, want);
    }
}

TEST(NmgFindEu, TraceLinesUnderFindeu) {
    Model t;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, t.s);
    struct vertex *va = eu->vu_p->v_p, *vb = eu->eumate_p->vu_p->v_p;
    LogCapture log(NMG_DEBUG_FINDEU);
    // The sole edge between the two vertices is also the excluded one. Vertex va has a single use,
    // so the trace has exactly one candidate, the reason for ignoring it, and the null result.
    EXPECT_EQ(nmg_findeu(va, vb, nullptr, eu, 0), nullptr);
    EXPECT_EQ(log.text(), fmt("nmg_findeu() seeking eu!=%8p/%8p between (%8p, %8p) [any]\n"
                              "nmg_findeu: check eu=%8p vertex=(%8p, %8p)\n"
                              "\tIgnoring -- excluded edgeuse\n"
                              "nmg_findeu() returns (nil)\n",
                              (void *)eu, (void *)eu->eumate_p, (void *)va, (void *)vb, (void *)eu,
                              (void *)va, (void *)vb));
}

TEST(NmgLoopShape, CracksAndSelfTouchingLoops) {
    struct Case {
        // In "abxcdx" x is visited at positions 2 and 5, and the first visit is answered, with no
        // edge walked twice. In "abcb" the path a-b-c is walked out and back, so it is a crack,
        // and b at positions 1 and 3 gives 1. In "ab" the edge is retraced too, but no vertex
        // comes up twice.
        const char *name;
        const char *labels;
        int crack;
        int touch_at;  // index of the edgeuse whose vertexuse is answered, -1 for none
    } cases[] = {
        {"there and back", "ab", 1, -1},
        {"triangle", "abc", 0, -1},
        {"figure eight", "abxcdx", 0, 2},
        {"doubled-back path", "abcb", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model t;
        struct faceuse *fu = t.face(c.labels);
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        EXPECT_EQ(nmg_loop_is_a_crack(lu), c.crack);
        std::vector<struct edgeuse *> order;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            order.push_back(eu);
        }
        // touch_at counts positions in this list, so the length and the first vertex are checked
        // before it is used. The length check is an ASSERT because a shorter list would be read
        // past its end.
        ASSERT_EQ(order.size(), std::string(c.labels).size());
        EXPECT_EQ(order[0]->vu_p->v_p, t.v[c.labels[0]]);
        EXPECT_EQ(nmg_loop_touches_self(lu), c.touch_at < 0 ? nullptr : order[c.touch_at]->vu_p);
    }
}

TEST(NmgLoopShape, WireLoopIsNeverACrack) {
    Model t;
    // The same labels count as a crack when they form a face. The wire loop is turned down for its
    // parent before its shape matters.
    struct loopuse *lu = t.wire("ab");
    LogCapture log(NMG_DEBUG_BASIC);
    EXPECT_EQ(nmg_loop_is_a_crack(lu), 0);
    EXPECT_EQ(log.text(), "lu up is not faceuse\n");
}

}  // namespace
