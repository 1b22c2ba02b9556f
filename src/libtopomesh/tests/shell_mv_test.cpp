// Joining shells and regions, moving uses between shells, joining and reversing faces.
#include <gtest/gtest.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_shell.h>
#include <zu/list.h>

#include <array>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgtest::LogCapture;
using nmgfix::Box;
using nmgfix::ModelHolder;
using Pt = std::array<fastf_t, 3>;

// Small models are built by hand, one operation is run on them, and the result is read back
// through ring lengths, parent pointers, orientations and flip flags. Faces come from square() or
// the Box fixture, and the shells live in a ModelHolder. A face shows up as two faceuses on its
// shell's ring, so the counts below go up in twos. Requests that must be fatal run inside
// EXPECT_EXIT, in a child process that has to end with code 12, so the parent's model is still
// usable afterwards.
const zn_tol kTol = ZN_TOL_INIT_STD;

// An OT_SAME square of s in z = 0 over [x0, x0+1] x [0, 1], counter-clockwise, with its plane.
struct faceuse *square(struct shell *s, fastf_t x0) {
    // Null entries make nmg_cmface create the vertices and store them back through vp, which is
    // why v[i] can be given points afterwards.
    struct vertex *v[4] = {nullptr, nullptr, nullptr, nullptr};
    struct vertex **vp[4] = {&v[0], &v[1], &v[2], &v[3]};
    struct faceuse *fu = nmg_cmface(s, vp, 4);
    const Pt p[4] = {{{x0, 0, 0}}, {{x0 + 1, 0, 0}}, {{x0 + 1, 1, 0}}, {{x0, 1, 0}}};
    for (int i = 0; i < 4; i++) nmg_vertex_gv(v[i], p[i].data());
    // The plane is computed from the vertex points, so this must follow the loop that sets them.
    EXPECT_EQ(nmg_fu_planeeqn(fu, &kTol), 0);
    return fu;
}

int ring_len(const struct zu_list *hd) { return zu_list_len(hd); }

TEST(NmgJs, SharedPlaneSameWayJoinsFaces) {
    struct Case {
        const char *name;
        bool opposite;
        int faceuses_after;  // in s1
        int loops_in_fu1;
    };
    // Joined faces leave 2 faceuses (one face) whose uses carry 2 loops each; a face that is only
    // moved leaves 4 faceuses (two faces) with 1 loop in each use.
    const Case cases[] = {{"same way: one face, two loops", false, 2, 2},
                          {"opposite ways: face moved", true, 4, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelHolder mh;
        struct shell *s2 = nmg_msv(mh.r);
        // A shell from nmg_msv starts with a lone vertex. It is killed and the pointer cleared so
        // that s2 brings nothing but its face into the join.
        nmg_kvu(s2->vu_p);
        s2->vu_p = nullptr;
        struct faceuse *fu1 = square(mh.s, 0);
        struct faceuse *fu2 = square(s2, 3);
        // Both faces now refer to one plane, so only the flip flags tell which way each one looks.
        nmg_jfg(fu1->f_p, fu2->f_p);
        if (c.opposite) fu2->f_p->flip = 1;
        nmg_js(mh.s, s2, nullptr, &kTol);
        EXPECT_EQ(ring_len(&mh.s->fu_hd), c.faceuses_after);
        // Only one shell is left in the region: s2 is consumed by the join and must not be used
        // after it.
        EXPECT_EQ(ring_len(&mh.r->s_hd), 1);
        EXPECT_EQ(ring_len(&fu1->lu_hd), c.loops_in_fu1);
        EXPECT_EQ(ring_len(&fu1->fumate_p->lu_hd), c.loops_in_fu1);
        struct loopuse *lu;
        // Each loop, including one that came over from fu2, has to name fu1 as its parent.
        ZU_LIST_FOR(lu, loopuse, &fu1->lu_hd) { EXPECT_EQ(lu->up.fu_p, fu1); }
    }
}

TEST(NmgJs, LoneVertexBecomesVertexLoop) {
    ModelHolder mh;
    struct shell *s2 = nmg_msv(mh.r);
    // Fetched before the join, because s2 no longer exists afterwards.
    struct vertex *v = s2->vu_p->v_p;
    nmg_js(mh.s, s2, nullptr, &kTol);
    EXPECT_EQ(ring_len(&mh.r->s_hd), 1);
    // s1 keeps its own lone vertex; the moved one is now a vertex loop pair.
    ASSERT_EQ(ring_len(&mh.s->lu_hd), 2);
    struct loopuse *lu = (struct loopuse *)mh.s->lu_hd.forw;
    EXPECT_EQ(lu->orientation, OT_SAME);
    EXPECT_EQ(((struct vertexuse *)lu->down_hd.forw)->v_p, v);
}

TEST(NmgMvBetweenShells, MoversPutPairsAtFront) {
    ModelHolder mh;
    struct shell *s2 = nmg_msv(mh.r);
    struct faceuse *fu = square(mh.s, 0);
    // The OT_OPPOSITE use given: the OT_SAME one still goes first.
    nmg_mv_fu_between_shells(s2, mh.s, fu->fumate_p);
    // The front of the ring is fu, followed by its mate, although the mate was the one passed in.
    EXPECT_EQ((struct faceuse *)s2->fu_hd.forw, fu);
    EXPECT_EQ((struct faceuse *)fu->l.forw, fu->fumate_p);
    EXPECT_EQ(fu->s_p, s2);
    EXPECT_EQ(fu->fumate_p->s_p, s2);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&mh.s->fu_hd));

    // The last wire loop pair and the last wire edge pair of a shell move.
    std::vector<struct vertex *> verts(3, nullptr);
    struct loopuse *lu = nmgfix::wire_loop(mh.s, verts, {0, 1, 2});
    nmg_mv_lu_between_shells(s2, mh.s, lu);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&mh.s->lu_hd));
    EXPECT_EQ((struct loopuse *)s2->lu_hd.forw, lu);
    EXPECT_EQ(lu->lumate_p->up.s_p, s2);
    struct edgeuse *eu = nmg_me(nullptr, nullptr, mh.s);
    nmg_mv_eu_between_shells(s2, mh.s, eu);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&mh.s->eu_hd));
    EXPECT_EQ((struct edgeuse *)s2->eu_hd.forw, eu);
    EXPECT_EQ(eu->eumate_p->up.s_p, s2);
}

TEST(NmgMvBetweenShellsDeath, WrongSourceShell) {
    ModelHolder mh;
    struct shell *s2 = nmg_msv(mh.r);
    struct faceuse *fu = square(mh.s, 0);
    // The arguments name s2 as the source while fu lies in mh.s, which is the mismatch the mover
    // has to catch.
    EXPECT_EXIT(nmg_mv_fu_between_shells(mh.s, s2, fu), testing::ExitedWithCode(12),
                "fu->s_p isn't source shell");
    struct edgeuse *eu = nmg_me(nullptr, nullptr, mh.s);
    EXPECT_EXIT(nmg_mv_eu_between_shells(mh.s, s2, eu), testing::ExitedWithCode(12),
                "eu->up.s_p isn't source shell");
}

TEST(NmgJf, OppositeOrientationsCrossOver) {
    ModelHolder mh;
    struct faceuse *dest = square(mh.s, 0);
    struct faceuse *src = square(mh.s, 3);
    // Both loopuses are remembered now, because src and its mate are gone once the faces are
    // joined.
    struct loopuse *src_lu = (struct loopuse *)src->lu_hd.forw;
    struct loopuse *src_mate_lu = (struct loopuse *)src->fumate_p->lu_hd.forw;
    // dest is OT_SAME and the use passed as source is OT_OPPOSITE, so loops must go to the use of
    // matching orientation: those of src to dest, those of src's mate to dest's mate.
    nmg_jf(dest, src->fumate_p);
    EXPECT_EQ(ring_len(&mh.s->fu_hd), 2);
    EXPECT_EQ((struct loopuse *)dest->lu_hd.back, src_lu);
    EXPECT_EQ((struct loopuse *)dest->fumate_p->lu_hd.back, src_mate_lu);
    EXPECT_EQ(src_lu->up.fu_p, dest);

    // A use and its own mate belong to one face, so there is nothing to join.
    EXPECT_EXIT(nmg_jf(dest, dest->fumate_p), testing::ExitedWithCode(12),
                "nmg_jf\\(\\) src and dest faces are the same");
    EXPECT_EXIT(nmg_move_fu_fu(dest, dest->fumate_p), testing::ExitedWithCode(12),
                "nmg_move_fu_fu: differing orientations");
}

TEST(NmgReverseFace, TwiceRestoresAndShellInvertsEachFaceOnce) {
    Box box;
    struct faceuse *fu = box.fu[0];
    const int flip = fu->f_p->flip;
    nmg_reverse_face(fu);
    EXPECT_EQ(fu->orientation, OT_OPPOSITE);
    EXPECT_EQ(fu->fumate_p->orientation, OT_SAME);
    // Orientation and flip change together; a second reversal must bring both back.
    EXPECT_NE(fu->f_p->flip, flip);
    nmg_reverse_face(fu);
    EXPECT_EQ(fu->orientation, OT_SAME);
    EXPECT_EQ(fu->fumate_p->orientation, OT_OPPOSITE);
    EXPECT_EQ(fu->f_p->flip, flip);

    // Each face must be turned once, not once per faceuse: two turns would cancel and leave the
    // uses OT_SAME.
    nmg_invert_shell(box.s);
    for (struct faceuse *f : box.fu) {
        EXPECT_EQ(f->orientation, OT_OPPOSITE);
        // The flip of fu[0] stands for all the box faces, so this relies on them starting with the
        // same value.
        EXPECT_EQ(f->f_p->flip, flip ? 0 : 1);
    }
}

TEST(NmgReverseFace, UnspecifiedOrientationLogsAndGoesOn) {
    ModelHolder mh;
    struct faceuse *fu = square(mh.s, 0);
    fu->orientation = OT_UNSPEC;
    fu->fumate_p->orientation = OT_UNSPEC;
    LogCapture cap;
    nmg_reverse_face(fu);
    EXPECT_NE(cap.text().find("ERROR nmg_reverse_face(fu="), std::string::npos);
    // The message is not fatal, and the flip still goes from 0 to 1.
    EXPECT_EQ(fu->f_p->flip, 1);
}

TEST(NmgReverseFaceDeath, OrientationClash) {
    ModelHolder mh;
    struct faceuse *fu = square(mh.s, 0);
    // Both uses of the face now claim OT_SAME, which a face and its mate may not do.
    fu->fumate_p->orientation = OT_SAME;
    EXPECT_EXIT(nmg_reverse_face(fu), testing::ExitedWithCode(12),
                "nmg_reverse_face\\(\\) orientation clash");
}

TEST(NmgMergeRegions, ShellsMoveAndRegionDies) {
    ModelHolder mh;
    // The new region comes with one shell and gets a second below, so merging gives 1 + 2 = 3
    // shells in mh.r.
    struct nmgregion *r2 = nmg_mrsv(mh.m);
    struct shell *s2 = (struct shell *)r2->s_hd.forw;
    struct shell *s3 = nmg_msv(r2);
    nmg_merge_regions(mh.r, r2, &kTol);
    EXPECT_EQ(ring_len(&mh.m->r_hd), 1);
    EXPECT_EQ(ring_len(&mh.r->s_hd), 3);
    EXPECT_EQ(s2->r_p, mh.r);
    EXPECT_EQ(s3->r_p, mh.r);

    // A second holder owns a separate model, so its region cannot be merged into mh.r.
    ModelHolder other;
    EXPECT_EXIT(nmg_merge_regions(mh.r, other.r, &kTol), testing::ExitedWithCode(12),
                "nmg_merge_regions: Tried to merge regions from different models!!");
}

}  // namespace
