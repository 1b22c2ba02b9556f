// Loop surgery: splitting at a repeated vertex (also far beyond ten thousand edgeuses), cutting
// along a new edge, joining loops at a vertex or by a crack, joining vertex loops, joining loops
// across a shared edge, orientation from winding, moving wire loops into faces; the debug plots
// of the cut and the fatal refusals.
#include <gtest/gtest.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

using nmgtest::LogCapture;

namespace {

// Puts a backslash before each character that has a meaning in a regular expression, so a message
// can serve as a death test pattern. Without it, the question mark in "child of loopuse?" would
// make the last e optional instead of matching itself.
std::string literal(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// The faceuse must have at least one loopuse; on an empty list the cast would return the list
// head.
struct loopuse *first_lu(struct faceuse *fu) {
    return (struct loopuse *)fu->lu_hd.forw;
}

// Lists the start vertex of each edgeuse in ring order, beginning at the list head, so a vertex
// the loop passes twice appears twice. The loop must consist of edgeuses, not of a single
// vertexuse.
std::vector<struct vertex *> loop_verts(const struct loopuse *lu) {
    std::vector<struct vertex *> out;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) out.push_back(eu->vu_p->v_p);
    return out;
}

// The loop's vertex sequence, rotated to start at `from`.
std::vector<struct vertex *> loop_from(const struct loopuse *lu, const struct vertex *from) {
    std::vector<struct vertex *> vs = loop_verts(lu);
    for (size_t i = 0; i < vs.size(); i++) {
        // Rotation starts at the first match, so for a vertex used twice the result depends on
        // where the list head is. Tests of such loops can start from a vertex used once.
        if (vs[i] == from) {
            std::vector<struct vertex *> out(vs.begin() + i, vs.end());
            out.insert(out.end(), vs.begin(), vs.begin() + i);
            return out;
        }
    }
    // An absent vertex gives an empty sequence, which then fails the caller's comparison.
    return {};
}

// Checks that lu's mate ring is lu's ring reversed, made of the mates, all with proper parents.
void expect_mates_mirror(const struct loopuse *lu) {
    const struct loopuse *mate = lu->lumate_p;
    std::vector<const struct edgeuse *> a, b;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        EXPECT_EQ(eu->up.lu_p, lu);
        a.push_back(eu);
    }
    ZU_LIST_FOR(eu, edgeuse, &mate->down_hd) {
        EXPECT_EQ(eu->up.lu_p, mate);
        b.push_back(eu);
    }
    // Stops this helper when the lengths differ, as the index into b below would run out of range.
    ASSERT_EQ(a.size(), b.size());
    // For three edgeuses the pairs are 0 with 2, 1 with 1 and 2 with 0. Both list heads must
    // therefore sit at matching places; two correct rings with one of them rotated would fail.
    for (size_t i = 0; i < a.size(); i++) EXPECT_EQ(a[i]->eumate_p, b[a.size() - 1 - i]);
}

// Direction matters: the end vertex is read from the mate, so a crack's two passes are found
// separately by swapping va and vb. The first match wins, and NULL means there is no such edgeuse.
struct edgeuse *eu_from_to(const struct loopuse *lu, const struct vertex *va,
                           const struct vertex *vb) {
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu->vu_p->v_p == va && eu->eumate_p->vu_p->v_p == vb) return eu;
    }
    return nullptr;
}

// Steps across each pair to its mate and on to the next pair, adding two each time. An edge of a
// single loop gives 2. The bound on n ends the walk if the radial ring never comes back to eu.
int uses_of_edge(const struct edgeuse *eu) {
    int n = 0;
    const struct edgeuse *r = eu;
    do {
        n += 2;
        r = r->eumate_p->radial_p;
    } while (r != eu && n < 1000);
    return n;
}

}  // namespace

TEST(NmgLoopSplit, FigureEightSplitsAtTheSecondUseOfItsVertex) {
    nmgfix::FigureEight f8;  // A B C A D E
    struct vertex *A = f8.v[0], *B = f8.v[1], *C = f8.v[2], *D = f8.v[3], *E = f8.v[4];
    // A starts two edgeuses in this loop, so its vertexuse is picked by the vertex that follows: D
    // marks the second pass.
    struct edgeuse *ad = eu_from_to(f8.lu, A, D);
    ASSERT_NE(ad, nullptr);
    LogCapture log(NMG_DEBUG_BASIC);
    struct loopuse *nlu = nmg_split_lu_at_vu(f8.lu, ad->vu_p);
    ASSERT_NE(nlu, nullptr);
    EXPECT_NE(log.text().find(nmgtest::fmt("nmg_split_lu_at_vu(lu=%p, split_vu=%p) newlu=%p\n",
                                           (void *)f8.lu, (void *)ad->vu_p, (void *)nlu)),
              std::string::npos);
    // Compared without rotation, because the new loop has to begin at the vertexuse it was split
    // at. The old loop may begin anywhere and is rotated to A.
    EXPECT_EQ(loop_verts(nlu), (std::vector<struct vertex *>{A, D, E}));
    EXPECT_EQ(loop_from(f8.lu, A), (std::vector<struct vertex *>{A, B, C}));
    EXPECT_EQ(nlu->up.fu_p, f8.fu);
    EXPECT_EQ(nlu->lumate_p->up.fu_p, f8.fu->fumate_p);
    for (struct loopuse *lu : {nlu, f8.lu}) {
        // A split leaves both halves and their mates without an orientation; a caller that needs
        // one has to set it afterwards.
        EXPECT_EQ(lu->orientation, OT_UNSPEC);
        EXPECT_EQ(lu->lumate_p->orientation, OT_UNSPEC);
        expect_mates_mirror(lu);
        nmg_ck_lueu(lu, "split");
    }
    // The checker stayed silent on both loops.
    EXPECT_EQ(log.text().find("nmg_ck_lueu"), std::string::npos);

    // A vertexuse of another loop: NULL and nothing changed.
    nmgfix::FigureEight other;
    // This vertexuse is valid but belongs to a loop of another model, which is answered with NULL
    // rather than by ending the process.
    struct edgeuse *oeu = (struct edgeuse *)other.lu->down_hd.forw;
    EXPECT_EQ(nmg_split_lu_at_vu(f8.lu, oeu->vu_p), nullptr);
    EXPECT_EQ(loop_from(f8.lu, A), (std::vector<struct vertex *>{A, B, C}));
}

TEST(NmgLoopSplit, WalkIsBoundedByTheLoopNotByAFixedCount) {
    // 30,000 edgeuses; the vertex X is used at positions 0 and 20,000.
    nmgfix::ModelHolder h;
    struct faceuse *seed = nmg_cface(h.s, nullptr, 3);
    // The repeated vertex must exist before the large face is made, since a null entry in the list
    // gets a new vertex of its own and two of them could not be the same.
    struct vertex *X = loop_verts(first_lu(seed))[0];
    const int n = 30000;
    // nmg_cface fills in the null entries, so verts can be read below to find the neighbours of X.
    std::vector<struct vertex *> verts(n, nullptr);
    verts[0] = verts[20000] = X;
    struct faceuse *fu = nmg_cface(h.s, verts.data(), n);
    struct loopuse *lu = first_lu(fu);
    // X begins two edgeuses; the one leading to verts[1] is the one at position 0.
    struct edgeuse *start = eu_from_to(lu, X, verts[1]);
    ASSERT_NE(start, nullptr);

    struct loopuse *nlu = nmg_split_lu_at_vu(lu, start->vu_p);
    ASSERT_NE(nlu, nullptr);
    // The new loop takes positions 0 to 19,999 and stops where X comes up again. Positions 20,000
    // to 29,999, 10,000 edgeuses, stay in the old loop.
    EXPECT_EQ(zu_list_len(&nlu->down_hd), 20000);
    EXPECT_EQ(zu_list_len(&lu->down_hd), 10000);
    EXPECT_EQ(zu_list_len(&nlu->lumate_p->down_hd), 20000);
    std::vector<struct vertex *> nv = loop_verts(nlu);
    EXPECT_EQ(nv.front(), X);
    // The last vertex before the second X, which shows that the walk stopped neither early nor
    // late.
    EXPECT_EQ(nv.back(), verts[19999]);
    EXPECT_EQ(loop_from(lu, X).size(), 10000u);
    expect_mates_mirror(nlu);
    expect_mates_mirror(lu);
}

TEST(NmgLoopSplitDeath, AWalkThatNeverMeetsTheVertexAgainEnds) {
    nmgfix::SquareWithHole sq;  // every vertex of the outer loop is used once
    struct edgeuse *eu = (struct edgeuse *)sq.outer->down_hd.forw;
    // The walk goes round the loop without finding a second use of the vertex, so the call ends
    // the process instead of returning NULL.
    EXPECT_EXIT(nmg_split_lu_at_vu(sq.outer, eu->vu_p), testing::ExitedWithCode(12),
                literal("nmg_split_lu_at_vu:  infinite loop\n"));
}

TEST(NmgLoopCut, CutASquareAlongItsDiagonal) {
    nmgfix::SquareWithHole sq;  // outer A B C D = v[0..3]
    struct vertex *A = sq.v[0], *B = sq.v[1], *C = sq.v[2], *D = sq.v[3];
    struct edgeuse *ea = eu_from_to(sq.outer, A, B), *ec = eu_from_to(sq.outer, C, D);
    LogCapture log(NMG_DEBUG_BASIC);
    // The new loop runs from the second vertexuse round to the first, C D A, and is closed by the
    // new edge from A to C. The old loop keeps A B C and gets the same edge from C to A.
    struct loopuse *nlu = nmg_cut_loop(ea->vu_p, ec->vu_p, nullptr);
    EXPECT_NE(log.text().find(nmgtest::fmt("nmg_cut_loop(vu1=%p, vu2=%p) old_lu=%p, new_lu=%p\n",
                                           (void *)ea->vu_p, (void *)ec->vu_p, (void *)sq.outer,
                                           (void *)nlu)),
              std::string::npos);
    EXPECT_EQ(loop_verts(nlu), (std::vector<struct vertex *>{C, D, A}));
    EXPECT_EQ(loop_from(sq.outer, A), (std::vector<struct vertex *>{A, B, C}));
    struct edgeuse *n_ac = eu_from_to(nlu, A, C), *o_ca = eu_from_to(sq.outer, C, A);
    ASSERT_TRUE(n_ac && o_ca);
    // One edge serves both loops, each using it in its own direction.
    EXPECT_EQ(n_ac->e_p, o_ca->e_p);
    // Two pairs of edgeuses, one for each loop, and no further user.
    EXPECT_EQ(uses_of_edge(n_ac), 4);
    EXPECT_EQ(nlu->orientation, OT_UNSPEC);
    EXPECT_EQ(sq.outer->orientation, OT_UNSPEC);
    // The outer loop, the hole and the new loop.
    EXPECT_EQ(zu_list_len(&sq.fu->lu_hd), 3);
    expect_mates_mirror(nlu);
    expect_mates_mirror(sq.outer);
    EXPECT_EQ(log.text().find("nmg_ck_lueu"), std::string::npos);

    // Both vertexuses on one vertex: the cut is a split.
    nmgfix::FigureEight f8;
    struct edgeuse *ab = eu_from_to(f8.lu, f8.v[0], f8.v[1]),
                   *ad = eu_from_to(f8.lu, f8.v[0], f8.v[3]);
    // Start and end of the cut coincide, so no edge is added: the new loop has the three vertices
    // A D E, starting at the second vertexuse given.
    struct loopuse *slu = nmg_cut_loop(ab->vu_p, ad->vu_p, nullptr);
    EXPECT_EQ(loop_verts(slu), (std::vector<struct vertex *>{f8.v[0], f8.v[3], f8.v[4]}));
}

class NmgLoopCutPlot : public plottest::PlotDirTest {};

TEST_F(NmgLoopCutPlot, BeforeAndAfterFilesShareOneNumber) {
    // The number in the file names goes up with each plotted cut for as long as the process lives,
    // so the names are predictable just in a process where nothing was cut before. The body
    // returns an empty string for success, or else what went wrong.
    in_fresh_process([this]() -> std::string {
        nmgfix::SquareWithHole sq;
        plottest::FreeList vlfree;
        struct edgeuse *ea = eu_from_to(sq.outer, sq.v[0], sq.v[1]);
        struct edgeuse *ec = eu_from_to(sq.outer, sq.v[2], sq.v[3]);
        // Exactly these two bits and not the basic one, so the log holds the plot lines and
        // nothing else.
        LogCapture log(NMG_DEBUG_CUTLOOP | NMG_DEBUG_PLOTEM);
        (void)nmg_cut_loop(ea->vu_p, ec->vu_p, vlfree.get());
        if (log.text() !=
            "\tnmg_cut_loop\nnmg_cut_loop() plotting Before_cutloop1.plot3\n"
            "nmg_cut_loop() plotting After_cutloop1.plot3\n")
            return "log: " + log.text();
        if (!valid_plot("Before_cutloop1.plot3") || !valid_plot("After_cutloop1.plot3"))
            return "bad plot files";

        // A link planted at the next name is not followed; the cut goes on regardless.
        if (symlink("planted_target", "Before_cutloop2.plot3") != 0) return "symlink";
        struct edgeuse *h1 = (struct edgeuse *)sq.hole->down_hd.forw;
        // Two links on from the first edgeuse is the opposite corner of the four-cornered hole, so
        // this cut has a real diagonal too.
        struct edgeuse *h3 = (struct edgeuse *)h1->l.forw->forw;
        if (!nmg_cut_loop(h1->vu_p, h3->vu_p, vlfree.get())) return "second cut";
        if (access("planted_target", F_OK) == 0) return "link followed";
        if (!valid_plot("After_cutloop2.plot3")) return "second after plot";

        // Only one of the two bits: no files.
        log.clear();
        // Sets the debug word directly, dropping the plot bit while the capture goes on.
        nmg_debug = NMG_DEBUG_CUTLOOP;
        struct edgeuse *o1 = (struct edgeuse *)sq.outer->down_hd.forw;
        (void)nmg_cut_loop(o1->vu_p, ((struct edgeuse *)o1->l.forw->forw)->vu_p, vlfree.get());
        // No third pair of names, so the last cut wrote nothing. Before_cutloop2.plot3 is on the
        // list in any case, as that name was taken by the planted link.
        if (files() != std::vector<std::string>{"After_cutloop1.plot3", "After_cutloop2.plot3",
                                                "Before_cutloop1.plot3", "Before_cutloop2.plot3"})
            return "unexpected files";
        return "";
    });
}

TEST(NmgLoopCutDeath, CutRefusesVerticesOfTwoLoops) {
    nmgfix::SquareWithHole sq;
    struct edgeuse *a = (struct edgeuse *)sq.outer->down_hd.forw;
    struct edgeuse *b = (struct edgeuse *)sq.hole->down_hd.forw;
    // The two loops lie in the same face, and that is not enough: a cut divides one loop, while
    // connecting two is the work of nmg_join_2loops.
    EXPECT_EXIT(nmg_cut_loop(a->vu_p, b->vu_p, nullptr), testing::ExitedWithCode(12),
                literal("nmg_cut_loop() vertices not descendants of same loop\n"));
}

TEST(NmgLoopJoin, OuterLoopAndHoleJoinByACrack) {
    nmgfix::SquareWithHole sq;
    struct vertex *P = sq.v[0], *Q = sq.v[4];
    struct edgeuse *e1 = eu_from_to(sq.outer, P, sq.v[1]);
    // The hole runs the other way round from the outer loop, from v[4] to v[7], which is why Q is
    // looked up with v[7] as its successor.
    struct edgeuse *e2 = eu_from_to(sq.hole, Q, sq.v[7]);
    ASSERT_TRUE(e1 && e2);
    struct vertexuse *vu = nmg_join_2loops(e1->vu_p, e2->vu_p);
    EXPECT_EQ(vu->v_p, Q);
    // The hole's loopuse is gone and the outer one, the first argument's loop, has taken over its
    // edgeuses.
    ASSERT_EQ(zu_list_len(&sq.fu->lu_hd), 1);
    struct loopuse *lu = first_lu(sq.fu);
    EXPECT_EQ(lu, sq.outer);
    // P, then the crack to Q, the hole from Q round to Q, the crack back to P, then the outer rest.
    EXPECT_EQ(loop_from(lu, sq.v[1]),
              (std::vector<struct vertex *>{sq.v[1], sq.v[2], sq.v[3], P, Q, sq.v[7], sq.v[6],
                                            sq.v[5], Q, P}));
    // The joined loop has ten edgeuses: four from the square, four from the hole and two for the
    // crack. P and Q each occur twice, so the sequence above is read from v[1], which occurs once.
    struct edgeuse *pq = eu_from_to(lu, P, Q), *qp = eu_from_to(lu, Q, P);
    ASSERT_TRUE(pq && qp);
    // Both passes along the crack belong to one edge.
    EXPECT_EQ(pq->e_p, qp->e_p);
    // The joined loop carries the outer loop's orientation, not the hole's.
    EXPECT_EQ(lu->orientation, OT_SAME);
    expect_mates_mirror(lu);
}

TEST(NmgLoopJoin, JoinAtACommonVertexKeepsTheEdges) {
    // Two loops of one face touching at A: A B C and A D E.
    nmgfix::FigureEight f8;
    struct edgeuse *ad = eu_from_to(f8.lu, f8.v[0], f8.v[3]);
    struct loopuse *nlu = nmg_split_lu_at_vu(f8.lu, ad->vu_p);
    // The split left both loops as OT_UNSPEC; 0 makes each of them OT_SAME, so that they agree
    // before they are joined.
    nmg_set_lu_orientation(nlu, 0);
    nmg_set_lu_orientation(f8.lu, 0);
    struct edgeuse *ab = eu_from_to(f8.lu, f8.v[0], f8.v[1]);
    struct edgeuse *ad2 = eu_from_to(nlu, f8.v[0], f8.v[3]);
    struct vertexuse *vu = nmg_join_2loops(ab->vu_p, ad2->vu_p);
    // Both vertexuses are already on A, so no crack is needed and the first one comes back as the
    // result.
    EXPECT_EQ(vu, ab->vu_p);
    ASSERT_EQ(zu_list_len(&f8.fu->lu_hd), 1);
    // Three edgeuses from each loop and none added.
    EXPECT_EQ(zu_list_len(&f8.lu->down_hd), 6);
    expect_mates_mirror(f8.lu);
}

TEST(NmgLoopJoin, VertexLoopsJoinByCracks) {
    nmgfix::SquareWithHole sq;
    // Made before the hole is killed, so that v[6] still has a use when the hole's own uses go and
    // is not freed with them.
    struct loopuse *vl = nmg_mlv(&sq.fu->l.magic, sq.v[6], OT_SAME);  // hole corner (3,3)
    nmg_klu(sq.hole);
    struct vertexuse *vu2 = (struct vertexuse *)vl->down_hd.forw;
    struct edgeuse *e1 = eu_from_to(sq.outer, sq.v[2], sq.v[3]);
    // The order of arguments matters: first a vertexuse in a loop of edges, then the one of the
    // vertex loop. Swapped, the call is fatal, as the death test below shows.
    struct vertexuse *r = nmg_join_singvu_loop(e1->vu_p, vu2);
    EXPECT_EQ(r->v_p, sq.v[6]);
    // The vertex loop has been absorbed; the outer loop now goes out to v[6] and back, which makes
    // six edgeuses of four.
    ASSERT_EQ(zu_list_len(&sq.fu->lu_hd), 1);
    EXPECT_EQ(loop_from(sq.outer, sq.v[2]),
              (std::vector<struct vertex *>{sq.v[2], sq.v[6], sq.v[2], sq.v[3], sq.v[0], sq.v[1]}));
    expect_mates_mirror(sq.outer);

    // Two vertex loops become one crack loop.
    nmgfix::ModelHolder h;
    struct faceuse *fu = nmg_cface(h.s, nullptr, 3);
    struct loopuse *l1 = nmg_mlv(&fu->l.magic, nullptr, OT_SAME);
    struct loopuse *l2 = nmg_mlv(&fu->l.magic, nullptr, OT_SAME);
    // Both vertices are noted before the join, which rebuilds the loops they are read from.
    struct vertex *V1 = ((struct vertexuse *)l1->down_hd.forw)->v_p;
    struct vertex *V2 = ((struct vertexuse *)l2->down_hd.forw)->v_p;
    struct vertexuse *r2 = nmg_join_2singvu_loops((struct vertexuse *)l1->down_hd.forw,
                                                  (struct vertexuse *)l2->down_hd.forw);
    EXPECT_EQ(r2->v_p, V2);
    // The triangle and the joined loop; of the two vertex loops, the first survives.
    EXPECT_EQ(zu_list_len(&fu->lu_hd), 2);
    EXPECT_EQ(loop_verts(l1), (std::vector<struct vertex *>{V1, V2}));
    struct edgeuse *x = (struct edgeuse *)l1->down_hd.forw;
    // The loop has two edgeuses, out and back, on a single edge.
    EXPECT_EQ(x->e_p, ((struct edgeuse *)x->l.forw)->e_p);
    expect_mates_mirror(l1);
}

TEST(NmgLoopJoinDeath, JoinsRefuseImpossibleRequests) {
    nmgfix::SquareWithHole sq;
    // The models are built once and shared by all cases. That works because each case ends its own
    // child process, and no change made there reaches this one.
    nmgfix::TwoFacesOneEdge two;
    struct edgeuse *o1 = (struct edgeuse *)sq.outer->down_hd.forw;
    struct edgeuse *o2 = (struct edgeuse *)o1->l.forw;
    struct edgeuse *h1 = (struct edgeuse *)sq.hole->down_hd.forw;
    struct loopuse *t0 = first_lu(two.fu[0]), *t1 = first_lu(two.fu[1]);
    struct edgeuse *t0e = (struct edgeuse *)t0->down_hd.forw,
                   *t1e = (struct edgeuse *)t1->down_hd.forw;
    nmgfix::ListKeyhole key;
    struct loopuse *klu = first_lu(key.fu[0]);
    // Both sides of this edge lie in the same loop, so the loop across the edge is the loop
    // itself.
    struct edgeuse *crack = eu_from_to(klu, key.v[0], key.v[4]);
    struct loopuse *vl = nmg_mlv(&sq.fu->l.magic, nullptr, OT_SAME);
    struct vertexuse *vvu = (struct vertexuse *)vl->down_hd.forw;
    // A vertex loop placed on the outer loop's own corner, where a crack would have no length.
    struct loopuse *vl_same = nmg_mlv(&sq.fu->l.magic, o1->vu_p->v_p, OT_SAME);
    struct vertexuse *vsame = (struct vertexuse *)vl_same->down_hd.forw;
    struct Case {
        const char *name;
        // The lambdas capture the pointers above by reference, so they need std::function and must
        // run while this scope is alive.
        std::function<void()> run;
        std::string expect;
    } cases[] = {
        {"2loops: one loop", [&] { nmg_join_2loops(o1->vu_p, o2->vu_p); },
         literal("nmg_join_2loops: can't join loop to itself\n")},
        {"2loops: two faces", [&] { nmg_join_2loops(t0e->vu_p, t1e->vu_p); },
         literal("nmg_join_2loops: can't join loops in different faces\n")},
        {"singvu: swapped", [&] { nmg_join_singvu_loop(vvu, h1->vu_p); },
         literal("nmg_join_singvu_loop bad args\n")},
        {"singvu: same vertex", [&] { nmg_join_singvu_loop(o1->vu_p, vsame); },
         literal("nmg_join_singvu_loop same vertex\n")},
        {"2singvu: edge loop", [&] { nmg_join_2singvu_loops(o1->vu_p, vvu); },
         literal("nmg_join_2singvu_loops bad args\n")},
        {"jl: other face", [&] { nmg_jl(t0, two.shared); },
         literal("nmg_jl: loopuses do not share parent\n")},
        {"jl: crack in one loop", [&] { nmg_jl(klu, crack); },
         literal("nmg_jl: trying to join a loop to itself\n")},
        {"jl: not its loop", [&] { nmg_jl(t1, two.shared); },
         literal("nmg_jl: edgeuse is not child of loopuse?\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(12), c.expect);
    }
}

// Triangles A B C and A C D built as two faces sharing A-C, then put into one face: two loops
// of one face across a crack. lu/eu: the use of A-C whose radial neighbour is on the same side.
struct TwoLoopsOneFace {
    nmgfix::FaceSet fs{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}};
    struct loopuse *lu = nullptr;
    struct edgeuse *eu = nullptr;
    TwoLoopsOneFace() {
        // Taken before the move, after which the face holds two loops and the first of them need
        // not be this one.
        struct loopuse *lu1 = first_lu(fs.fu[0]);
        nmgfix::move_loops(fs.fu[0], fs.fu[1], OT_SAME);
        // The radial neighbour of A-C may lie on the same side for the loopuse or for its mate, so
        // both are tried.
        for (struct loopuse *cand : {lu1, lu1->lumate_p}) {
            struct edgeuse *e;
            ZU_LIST_FOR(e, edgeuse, &cand->down_hd) {
                // Accepts either direction, because the mate passes along the edge the other way.
                const bool ac = (e->vu_p->v_p == fs.v[0] && e->eumate_p->vu_p->v_p == fs.v[2]) ||
                                (e->vu_p->v_p == fs.v[2] && e->eumate_p->vu_p->v_p == fs.v[0]);
                // nmg_jl refuses loopuses with different parents, so just an edgeuse whose radial
                // neighbour has the same faceuse will do. If none is found, lu and eu stay null
                // and the tests stop at their assertions.
                if (ac && e->radial_p->up.lu_p->up.magic_p == cand->up.magic_p) {
                    lu = cand;
                    eu = e;
                }
            }
        }
    }
};

TEST(NmgLoopJoin, JlJoinsTwoLoopsAcrossTheirCrack) {
    TwoLoopsOneFace t;
    nmgfix::FaceSet &fs = t.fs;
    struct loopuse *lu = t.lu;
    struct edgeuse *eu = t.eu;
    ASSERT_EQ(zu_list_len(&fs.fu[0]->lu_hd), 2);
    ASSERT_TRUE(lu && eu);
    LogCapture log(NMG_DEBUG_BASIC);
    nmg_jl(lu, eu);
    EXPECT_NE(log.text().find("nmg_jl(lu="), std::string::npos);
    // The loop on the far side of the edge has been merged and its loopuse is gone.
    ASSERT_EQ(zu_list_len(&fs.fu[0]->lu_hd), 1);
    struct loopuse *only = first_lu(fs.fu[0]);
    std::vector<struct vertex *> got = loop_from(only, fs.v[0]);
    // The surviving loop may run either way round. Keeping v[0] in front and reversing the rest
    // turns v0 v3 v2 v1 into v0 v1 v2 v3. Four vertices also show that both uses of A-C are gone,
    // six edgeuses less two.
    if (got.size() == 4 && got[1] == fs.v[3]) std::reverse(got.begin() + 1, got.end());
    EXPECT_EQ(got, (std::vector<struct vertex *>{fs.v[0], fs.v[1], fs.v[2], fs.v[3]}));
    EXPECT_EQ(only->orientation, OT_SAME);
    expect_mates_mirror(only);
}

TEST(NmgLoopJoinDeath, JlRefusesLoopsOfDifferentOrientation) {
    TwoLoopsOneFace t;
    ASSERT_TRUE(t.lu && t.eu);
    struct loopuse *lu2 = t.eu->radial_p->up.lu_p;
    // 1 makes the first loop OT_OPPOSITE and 0 makes its neighbour OT_SAME. They share a faceuse,
    // so the orientation is the one thing left to refuse.
    nmg_set_lu_orientation(t.lu, 1);
    nmg_set_lu_orientation(lu2, 0);
    // Two messages are expected in this order, with room for other output in between.
    EXPECT_EXIT(nmg_jl(t.lu, t.eu), testing::ExitedWithCode(12),
                literal("nmg_jl: lu2 = OT_SAME, lu = OT_OPPOSITE\n") + "(.|\n)*" +
                    literal("nmg_jl: can't join loops of different orientation!\n"));
}

TEST(NmgLoopOrient, ReorientFollowsTheWinding) {
    nmgfix::SquareWithHole sq;
    // Gives the hole an orientation that contradicts its winding, so the next call has something
    // to correct.
    nmg_set_lu_orientation(sq.hole, 0);
    EXPECT_EQ(sq.hole->orientation, OT_SAME);
    EXPECT_EQ(sq.hole->lumate_p->orientation, OT_SAME);
    LogCapture log(NMG_DEBUG_BASIC);
    nmg_lu_reorient(sq.hole);
    EXPECT_EQ(sq.hole->orientation, OT_OPPOSITE);
    // An orientation belongs to the pair, so the mate has to follow.
    EXPECT_EQ(sq.hole->lumate_p->orientation, OT_OPPOSITE);
    EXPECT_NE(log.text().find("changing orientation: OT_SAME to OT_OPPOSITE\n"), std::string::npos);

    // Called through the OT_OPPOSITE side, the OT_SAME side is measured.
    nmg_set_lu_orientation(sq.outer->lumate_p, 1);
    // The outer loop was marked OT_OPPOSITE on both sides just before; measuring its winding
    // brings back OT_SAME.
    nmg_lu_reorient(sq.outer->lumate_p);
    EXPECT_EQ(sq.outer->orientation, OT_SAME);
    EXPECT_NE(log.text().find("nmg_lu_reorient() selecting other fu="), std::string::npos);

    // A placeholder vertex loop is left alone.
    struct loopuse *vl = nmg_mlv(&sq.fu->l.magic, nullptr, OT_BOOLPLACE);
    nmg_lu_reorient(vl);
    EXPECT_EQ(vl->orientation, OT_BOOLPLACE);
    // Any other vertex loop has no winding and becomes OT_SAME.
    struct loopuse *vl2 = nmg_mlv(&sq.fu->l.magic, nullptr, OT_OPPOSITE);
    nmg_lu_reorient(vl2);
    EXPECT_EQ(vl2->orientation, OT_SAME);
}

TEST(NmgLoopMove, MoveltofTakesTheFirstWireLoop) {
    nmgfix::SquareWithHole sq;
    std::vector<struct vertex *> wv;
    struct loopuse *wire = nmgfix::wire_loop(sq.s, wv, {0, 1, 2});
    LogCapture log(NMG_DEBUG_BASIC);
    nmg_moveltof(sq.fu, sq.s);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&sq.s->lu_hd));
    // The loop goes in at the front of the faceuse's list, ahead of the outer loop and the hole.
    EXPECT_EQ((struct loopuse *)sq.fu->lu_hd.forw, wire);
    EXPECT_EQ(wire->up.fu_p, sq.fu);
    // The mate moves along to the other side of the face, so the two loopuses hang under two
    // faceuses that are mates themselves.
    EXPECT_EQ(wire->lumate_p->up.fu_p, sq.fu->fumate_p);
    EXPECT_EQ((struct loopuse *)sq.fu->fumate_p->lu_hd.forw, wire->lumate_p);
    EXPECT_NE(
        log.text().find(nmgtest::fmt("nmg_moveltof(fu=%p, s=%p)\n", (void *)sq.fu, (void *)sq.s)),
        std::string::npos);

    // Nothing left to move: unchanged.
    nmg_moveltof(sq.fu, sq.s);
    // Outer loop, hole and the wire loop moved before. An empty list of wire loops is no error.
    EXPECT_EQ(zu_list_len(&sq.fu->lu_hd), 3);

    // A faceuse of another shell: a message and no change.
    nmgfix::SquareWithHole other;
    std::vector<struct vertex *> ov;
    (void)nmgfix::wire_loop(other.s, ov, {0, 1});
    // Empties the log, so that the message found below comes from the next call.
    log.clear();
    nmg_moveltof(sq.fu, other.s);
    EXPECT_NE(log.text().find("Cannot move loop to face in another shell\n"), std::string::npos);
    // This refusal is not fatal, unlike those of the cuts and joins, so the loop must still be
    // where it was.
    EXPECT_FALSE(ZU_LIST_IS_EMPTY(&other.s->lu_hd));
    EXPECT_EQ(zu_list_len(&sq.fu->lu_hd), 3);
}
