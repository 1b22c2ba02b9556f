// Radial lists of the uses around an edge, the angular join, and the orientation of faces around
// edges: flips, their exchange, parity, harmonisation and cracks.
#include <gtest/gtest.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_radial.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zu/malloc.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "radial_fixture.h"

namespace {

using nmgtest::LogCapture;
using radialtest::Fins;
using radialtest::ring_angle_drops;

// Every test passes these same tolerances to the calls that build, join and check, so a list is
// judged by the measure it was built with.
const zn_tol kTol = nmgfix::std_tol();

// A radial list that frees its entries.
struct RadList {
    struct zu_list hd;
    RadList() { ZU_LIST_INIT(&hd); }
    ~RadList() {
        while (!ZU_LIST_IS_EMPTY(&hd)) {
            struct zu_list *l = hd.forw;
            zu_list_dequeue(l);
            // Freeing the link frees the whole entry, because the zu_list part is the first member
            // of nmg_radial; entries() casts on the same ground.
            zu_free(l, "test nmg_radial");
        }
    }
    // A copy would hold a second head over the same entries: their links would still point at the
    // first head, and both destructors would free them.
    RadList(const RadList &) = delete;
    RadList &operator=(const RadList &) = delete;

    // Appends (unsorted) or inserts (sorted) a hand-made entry; fu and s only need to be told
    // apart.
    struct nmg_radial *make(double deg, uintptr_t shell_id, bool wire = false) {
        // The zeroed memory matters: existing, to_flip, crack, outie and eu all start at 0, and
        // tests set only the ones they need.
        struct nmg_radial *rad = (struct nmg_radial *)zu_calloc(1, sizeof *rad, "test nmg_radial");
        rad->l.magic = NMG_RADIAL_MAGIC;
        // The address is only a non-null mark for "has a face". Hand-made entries may go only to
        // functions that compare fu and s and never read through them.
        rad->fu = wire ? nullptr : (struct faceuse *)(uintptr_t)0x1000;
        // Shell 1 becomes 0x100 and shell 2 becomes 0x200. Id 0 gives a null shell, for tests that
        // put a real one in afterwards.
        rad->s = (struct shell *)(shell_id * 0x100);
        // Face angles run from 0 to 2 pi, so -pi puts a wire below all of them whatever `deg` was
        // passed.
        rad->ang = wire ? -M_PI : deg * M_PI / 180.0;
        return rad;
    }
    struct nmg_radial *append(double deg, uintptr_t shell_id, bool wire = false) {
        struct nmg_radial *rad = make(deg, shell_id, wire);
        // Inserting before the head puts the entry at the end, so the list keeps the order of the
        // calls, even when the angles fall.
        zu_list_insert(&hd, &rad->l);
        return rad;
    }
    struct nmg_radial *insert(double deg, uintptr_t shell_id, bool wire = false) {
        struct nmg_radial *rad = make(deg, shell_id, wire);
        nmg_radial_sorted_list_insert(&hd, rad);
        return rad;
    }
    // Takes a snapshot of the pointers in list order. Later reordering of the list leaves the
    // vector as it was, which lets tests compare before and after; the entries still belong to the
    // list.
    std::vector<struct nmg_radial *> entries() const {
        std::vector<struct nmg_radial *> out;
        for (struct zu_list *l = hd.forw; l != &hd; l = l->forw)
            out.push_back((struct nmg_radial *)l);
        return out;
    }
    // Builds the list of eu's edge in the frame of eu.
    void build(struct edgeuse *eu, int existing = 1, struct zu_ptbl *shells = nullptr) {
        nmg_eu_2vecs_perp(x, y, z, eu, &kTol);
        nmg_radial_build_list(&hd, shells, existing, eu, x, y, z, &kTol);
    }
    // Unset until build() has run.
    vect_t x, y, z;
};

// ---- Sorted insertion and building ----

TEST(NmgRadialList, SortedInsertionKeepsAnglesAndPutsWiresFirst) {
    RadList l;
    struct nmg_radial *a = l.insert(200, 1);
    struct nmg_radial *b = l.insert(10, 1);
    struct nmg_radial *c = l.insert(300, 1);
    // The 0 degrees has no effect, since make() gives a wire -pi; it must end up ahead of the 10
    // degree entry inserted before it.
    struct nmg_radial *w = l.insert(0, 1, true);
    struct nmg_radial *b2 = l.insert(10, 2);  // equal angle: after the earlier one
    struct nmg_radial *d = l.insert(100, 2);
    const std::vector<struct nmg_radial *> want = {w, b, b2, d, a, c};
    EXPECT_EQ(l.entries(), want);
}

TEST(NmgRadialList, BuildListSortsTheFacesAroundAnEdge) {
    Fins f;
    struct faceuse *a = f.add(250), *b = f.add(20, true), *c = f.add(130);
    // Fin b is reversed, so its hinge use runs B to A against a's A to B. These two are linked
    // directly; the third fin then has to be placed by its angle.
    nmg_je(f.hinge(a), f.hinge(b));
    nmg_radial_join_eu(f.hinge(a), f.hinge(c), &kTol);

    RadList l;
    struct zu_ptbl shells;
    zu_ptbl_init(&shells, 8, "test shells");
    l.build(f.hinge(a), 1, &shells);
    std::vector<struct nmg_radial *> e = l.entries();
    ASSERT_EQ(e.size(), 3u);
    // The fins were added as 250, 20, 130 degrees; sorted they read 20, 130, 250, which is b, c,
    // a.
    EXPECT_EQ(e[0]->fu->f_p, b->f_p);
    EXPECT_EQ(e[1]->fu->f_p, c->f_p);
    EXPECT_EQ(e[2]->fu->f_p, a->f_p);
    for (const struct nmg_radial *rad : e) {
        EXPECT_EQ(rad->s, f.s);
        EXPECT_EQ(rad->existing, 1);
        // The three flags are or-ed together, so the result is 0 only if none of them is set.
        EXPECT_EQ(rad->to_flip | rad->crack | rad->outie, 0);
        EXPECT_GE(rad->ang, 0.0);
        EXPECT_LE(rad->ang, 2 * M_PI);
    }
    // Three faces of one shell must enter that shell once, not three times.
    EXPECT_EQ(shells.count, 1);
    EXPECT_EQ(ZU_PTBL_GET(&shells, 0), (void *)f.s);
    zu_ptbl_free(&shells);

    // The ring matches the sorted list
    nmg_radial_verify_pointers(&l.hd, &kTol);
    // The list holds one use of each pair. Both faceuses of a face share f_p, so the comparison
    // holds whichever of c's two uses the entry carries.
    EXPECT_EQ(nmg_find_radial_eu(&l.hd, f.hinge(c)->eumate_p)->fu->f_p, c->f_p);
}

TEST(NmgRadialList, WireUseOfAnEdgeComesFirstWithoutAngle) {
    Fins f;
    struct faceuse *a = f.add(0), *b = f.add(90, true);
    nmg_je(f.hinge(a), f.hinge(b));
    // nmg_me makes a separate edge between the same two vertices, with no face on it; the nmg_je
    // below brings it into the ring of the hinge.
    struct edgeuse *wire = nmg_me(f.v[0], f.v[1], f.s);
    nmg_je(f.hinge(a), wire);

    RadList l;
    l.build(f.hinge(a));
    std::vector<struct nmg_radial *> e = l.entries();
    // Two faces and the wire give one entry each.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]->fu, nullptr);
    EXPECT_DOUBLE_EQ(e[0]->ang, -M_PI);
    EXPECT_NE(e[1]->fu, nullptr);
    EXPECT_LT(e[1]->ang, e[2]->ang);
}

TEST(NmgRadialList, ReversedListIsTurnedRoundOntoTheMates) {
    struct Case {
        const char *name;
        double ang[3];  // degrees, in list order
        bool reversed;
    };
    const Case cases[] = {
        {"increasing", {10, 100, 200}, false},
        {"wrapping once from the largest to the smallest", {100, 200, 10}, false},
        {"decreasing", {200, 100, 10}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fins f;
        struct faceuse *a = f.add(10), *b = f.add(100, true), *d = f.add(200);
        nmg_je(f.hinge(a), f.hinge(b));
        nmg_radial_join_eu(f.hinge(a), f.hinge(d), &kTol);
        RadList l;
        l.build(f.hinge(a));
        std::vector<struct nmg_radial *> e = l.entries();
        ASSERT_EQ(e.size(), 3u);
        std::vector<struct edgeuse *> eus;
        for (int i = 0; i < 3; i++) {
            // Only the angles are faked. The edgeuses and their ring links stay real, so that a
            // reversal can be checked against real mates.
            e[i]->ang = c.ang[i] * M_PI / 180.0;
            // The edgeuses are saved because a reversal rewrites eu inside the same entries.
            eus.push_back(e[i]->eu);
        }
        // The last two arguments are the smallest and largest angle of the list. They tell the one
        // allowed fall, 200 to 10, from a list that really runs backwards.
        nmg_insure_radial_list_is_increasing(&l.hd, 10 * M_PI / 180.0, 200 * M_PI / 180.0);
        std::vector<struct nmg_radial *> after = l.entries();
        for (int i = 0; i < 3; i++) {
            if (c.reversed) {
                // For 200, 100, 10 the entries must come out as 10, 100, 200. A ring step goes to
                // the radial and then its mate, so walking the same ring the other way meets the
                // mate of each use; eu and fu must therefore change along with the order.
                EXPECT_EQ(after[i], e[2 - i]);
                EXPECT_EQ(after[i]->eu, eus[2 - i]->eumate_p);
                EXPECT_EQ(after[i]->fu, nmg_find_fu_of_eu(eus[2 - i]->eumate_p));
                EXPECT_DOUBLE_EQ(after[i]->ang, c.ang[2 - i] * M_PI / 180.0);
            } else {
                EXPECT_EQ(after[i], e[i]);
                EXPECT_EQ(after[i]->eu, eus[i]);
            }
        }
    }
}

TEST(NmgRadialList, PrintsAnEntryOnTwoLines) {
    Fins f;
    struct faceuse *a = f.add(90);
    RadList l;
    l.build(f.hinge(a));
    struct nmg_radial *rad = l.entries().at(0);
    // build() left existing at 1 and outie at 0. With crack set here, the expected text shows this
    // state as "old" and "/CI".
    rad->crack = 1;
    LogCapture log;
    nmg_pr_radial("T:", rad);
    const std::string want =
        nmgtest::fmt("T:%p, mate of \\/\n", (void *)rad->eu->eumate_p) +
        nmgtest::fmt("T:%p, f=%p, fu=%p=S, s=%p old /CI %g deg\n", (void *)rad->eu, (void *)a->f_p,
                     (void *)a, (void *)f.s, rad->ang * ZN_RAD2DEG);
    EXPECT_EQ(log.text(), want);
}

TEST(NmgRadialListDeath, FaultsStop) {
    struct Case {
        const char *name;
        int fault;
        const char *expect;
    };
    const Case cases[] = {
        {"angles falling", 0, "nmg_radial_verify_monotone\\(\\) not monotone increasing"},
        {"list out of ring order", 1,
         "nmg_radial_verify_pointers\\(\\) eu not radial\\+mate forw from prev"},
        {"edgeuse not on the list", 2, "nmg_find_radial_eu\\(\\) given edgeuse not found on list"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // EXPECT_EXIT runs this in a child process, so the whole model is built inside the lambda
        // and the exit does not end the other tests.
        auto run = [&c] {
            Fins f;
            struct faceuse *a = f.add(10), *b = f.add(100, true), *d = f.add(200);
            nmg_je(f.hinge(a), f.hinge(b));
            nmg_radial_join_eu(f.hinge(a), f.hinge(d), &kTol);
            RadList l;
            l.build(f.hinge(a));
            std::vector<struct nmg_radial *> e = l.entries();
            if (c.fault == 0) {
                // 6.0 radians is about 344 degrees. The second of the three entries lies at least
                // 90 degrees below the last one, so at most at 270, and the first step must fall.
                e[0]->ang = 6.0;
                nmg_radial_verify_monotone(&l.hd, &kTol);
            } else if (c.fault == 1) {
                // The angles keep rising, but the edgeuses no longer follow the ring, so only the
                // pointer check can notice.
                std::swap(e[0]->eu, e[1]->eu);
                nmg_radial_verify_pointers(&l.hd, &kTol);
            } else {
                // Loop a runs A, B, tip, so its use starting at B is the side from B to the tip,
                // an edge that is not the hinge.
                nmg_find_radial_eu(&l.hd, nmgfix::eu_from(a, f.v[1]));
            }
        };
        // Both the exit code 12 and the message on stderr must match, so a stop for some other
        // reason fails the test.
        EXPECT_EXIT(run(), testing::ExitedWithCode(12), c.expect);
    }
}

// ---- Coplanar faces ----

TEST(NmgRadialFlips, CoplanarFacesLieNextToTheFollowingFaceOfTheirShell) {
    struct Case {
        const char *name;
        std::vector<std::pair<double, int>> in;  // (degrees, shell) in list order
        std::vector<int> order;                  // resulting order, as indices into `in`
    };
    // In the first case the group at 0 degrees holds shells 1 and 2 and the next face, at 90, is
    // shell 1's, so entry 0 moves behind entry 1. In the third, the ring closes from 270 (shell 2)
    // to the group, so shell 2 leads, shell 3 ends beside the face at 90, and shell 1 stays
    // between. With all faces at one angle there is no face outside the group to go by, and the
    // order stays.
    const Case cases[] = {
        {"member of the next face's shell moves to the end of the group",
         {{0, 1}, {0, 2}, {90, 1}, {180, 2}},
         {1, 0, 2, 3}},
        {"group already in place", {{0, 2}, {0, 1}, {90, 1}, {180, 2}}, {0, 1, 2, 3}},
        {"three shells: the one before the group leads, the one after it ends",
         {{0, 1}, {0, 3}, {0, 2}, {90, 3}, {180, 1}, {270, 2}},
         {2, 0, 1, 3, 4, 5}},
        {"all faces at one angle", {{0, 1}, {0, 2}, {0, 1}}, {0, 1, 2}},
        {"no shell of the group follows", {{0, 1}, {0, 2}, {90, 3}}, {0, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RadList l;
        std::vector<struct nmg_radial *> made;
        // Appending without sorting keeps the table's order within a group of equal angles, and
        // made[i] lets `order` name the entries by their index.
        for (const auto &[deg, shell] : c.in) made.push_back(l.append(deg, shell));
        nmg_do_radial_flips(&l.hd);
        std::vector<struct nmg_radial *> want;
        for (int i : c.order) want.push_back(made[i]);
        EXPECT_EQ(l.entries(), want);
    }
}

// ---- The angular join ----

TEST(NmgRadialJoin, SimpleJoinLeavesOneLine) {
    struct Case {
        const char *name;
        bool line1, line2;
    };
    const Case cases[] = {
        {"both lines", true, true},
        {"line on the first only", true, false},
        {"line on the second only", false, true},
        {"no line", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgfix::ModelHolder h;
        struct edgeuse *a = nmg_me(nullptr, nullptr, h.s);
        // The second wire takes the first one's vertices in the opposite order, so two separate
        // edges span the same two points.
        struct edgeuse *b = nmg_me(a->eumate_p->vu_p->v_p, a->vu_p->v_p, h.s);
        nmg_vertex_g(a->vu_p->v_p, 0, 0, 0);
        nmg_vertex_g(b->vu_p->v_p, 0, 2, 0);
        if (c.line1) nmg_edge_g(a);
        if (c.line2) nmg_edge_g(b);
        nmg_radial_join_eu_NEW(a, b, &kTol);
        EXPECT_EQ(a->e_p, b->e_p);
        ASSERT_NE(a->g.magic_p, nullptr);
        EXPECT_EQ(*a->g.magic_p, NMG_EDGE_G_LSEG_MAGIC);
        // The edge now has four uses, two from each wire, and all must refer to the one line; a
        // use left behind would still hold the old line or none.
        for (struct edgeuse *eu : {a, a->eumate_p, b, b->eumate_p})
            EXPECT_EQ(eu->g.magic_p, a->g.magic_p);
        struct zu_ptbl lines;
        nmg_edge_g_tabulate(&lines, &h.m->magic, nullptr);
        // With two lines at the start, one has to go; with none, the join has to make one. Either
        // way the whole model holds exactly one.
        EXPECT_EQ(lines.count, 1);
        zu_ptbl_free(&lines);
        nmg_vmodel(h.m);
    }
}

TEST(NmgRadialJoin, JoiningAnEdgeWithItselfChangesNothing) {
    Fins f;
    struct faceuse *a = f.add(0), *b = f.add(90, true);
    nmg_je(f.hinge(a), f.hinge(b));
    struct edgeuse *ea = f.hinge(a), *eb = f.hinge(b);
    struct edgeuse *ra = ea->radial_p, *rb = eb->radial_p;
    nmg_radial_join_eu_NEW(ea, eb, &kTol);
    // The second call covers the other way to name one edge twice: a use together with its own
    // mate.
    nmg_radial_join_eu_NEW(ea, ea->eumate_p, &kTol);
    EXPECT_EQ(ea->radial_p, ra);
    EXPECT_EQ(eb->radial_p, rb);
}

TEST(NmgRadialJoin, FacesOfTwoShellsAtOneAngleStayNextToTheirShell) {
    // Shell 1: faces at 0 and 90 on one edge; shell 2: a face at 0 (coplanar with shell 1's)
    // and one at 180 on another edge. Sorted by angle alone the ring would run a1 b1 a2 b2,
    // parting each shell's faces; the coplanar pair must be swapped.
    Fins f;
    struct shell *s2 = nmg_msv(f.r);
    struct faceuse *a1 = f.add(0), *a2 = f.add(90, true);
    struct faceuse *b1 = f.add(0, false, s2), *b2 = f.add(180, true, s2);
    nmg_je(f.hinge(a1), f.hinge(a2));
    nmg_je(f.hinge(b1), f.hinge(b2));
    // Each shell's pair is already joined on its own edge, so this joins two rings of two faces
    // into one ring of four.
    nmg_radial_join_eu(f.hinge(a1), f.hinge(b1), &kTol);

    std::vector<struct face *> ring;
    struct edgeuse *ref = f.hinge(b1);
    struct edgeuse *teu = ref;
    do {
        ring.push_back(nmg_find_fu_of_eu(teu)->f_p);
        teu = teu->radial_p->eumate_p;
    } while (teu != ref);
    ASSERT_EQ(ring.size(), 4u);
    // Each shell's two faces are neighbours round the edge
    auto neighbours = [&ring](const struct face *x, const struct face *y) {
        size_t i = 0;
        while (ring[i] != x) i++;
        // The ring is cyclic, so both sides count: (i + 3) % 4 is the entry before i. For i = 0
        // the neighbours are 1 and 3.
        return ring[(i + 1) % 4] == y || ring[(i + 3) % 4] == y;
    };
    EXPECT_TRUE(neighbours(a1->f_p, a2->f_p));
    EXPECT_TRUE(neighbours(b1->f_p, b2->f_p));
    // Swapping the coplanar pair must not spoil the order by angle. The two faces at one angle
    // count as no fall, because ring_angle_drops allows 1e-9, so only the step that closes the
    // ring falls.
    EXPECT_EQ(ring_angle_drops(ref, &kTol), 1);
    nmg_vmodel(f.m);
}

// An edge from A to B rises through the plane z = 0 of a floor face, from 0.0003 below it to
// 0.0003 above, its run across that plane (0.00003) within tolerance, so that the floor holds it;
// two walls in the plane x = 0 hold it on either side. The floor's loop lies towards +x, but its
// normal crossed with the edge points towards -x: placed by that, the floor came between the
// walls on the wrong side, and a shell's inside and outside swapped at such an edge. Walking the
// ring, the faces must follow each other by where their loops lie about the edge.
TEST(NmgRadialJoin, FaceThatAnEdgeRunsThroughWithinToleranceIsPlacedWhereItsLoopLies) {
    nmgfix::ModelHolder h;
    plottest::FreeList vl;
    std::vector<struct vertex *> v(6, nullptr);  // A, B, the walls' tips, the floor's far corners
    struct faceuse *wall1 = nmgfix::face_over(h.s, v, {0, 1, 2});
    struct faceuse *wall2 = nmgfix::face_over(h.s, v, {1, 0, 3});
    // The floor's loop runs from B to A, so its use of the edge is the one that starts at vertex
    // 1, as for the second wall.
    struct faceuse *floor = nmgfix::face_over(h.s, v, {5, 1, 0, 4});
    const point_t pts[6] = {
        {0, 0, -0.0003}, {0, -0.00003, 0.0003}, {0, -1, 0}, {0, 1, 0}, {1, -1, 0}, {1, 1, 0}};
    for (int i = 0; i < 6; i++) nmg_vertex_g(v[i], pts[i][0], pts[i][1], pts[i][2]);
    nmg_calc_face_g(wall1, vl.get());
    nmg_calc_face_g(wall2, vl.get());
    // The plane is set by hand, not worked out from the corners, because A and B lie 0.0003 off
    // it.
    const plane_t up = {0, 0, 1, 0};
    nmg_face_g(floor, up);
    struct edgeuse *ref = nmgfix::eu_from(wall1, v[0]);
    nmg_je(ref, nmgfix::eu_from(wall2, v[1]));
    nmg_radial_join_eu(ref, nmgfix::eu_from(floor, v[1]), &kTol);

    // The angle about the edge of the middle of each face's corners, walking the ring.
    vect_t x, y, z;
    nmg_eu_2vecs_perp(x, y, z, ref, &kTol);
    std::vector<double> ang;
    struct edgeuse *teu = ref;
    do {
        const struct loopuse *lu = teu->up.lu_p;
        point_t mid = {0, 0, 0};
        int n = 0;
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            VADD2(mid, mid, eu->vu_p->v_p->vg_p->coord);
            n++;
        }
        // The floor's middle comes out near (0.5, 0, 0), wall1's near y = -1/3 and wall2's near y
        // = 1/3, so the three faces lie clearly apart about the edge.
        VSCALE(mid, mid, 1.0 / n);
        vect_t out;
        VSUB2(out, mid, pts[0]);
        ang.push_back(zg_angle_measure(out, x, y));
        teu = teu->radial_p->eumate_p;
    } while (teu != ref && ang.size() < 8);
    ASSERT_EQ(ang.size(), 3u);
    int drops = 0;
    for (size_t i = 0; i < ang.size(); i++) drops += ang[(i + 1) % ang.size()] < ang[i];
    // Three faces in increasing order fall once, where the ring closes. In the opposite order they
    // would fall twice.
    EXPECT_EQ(drops, 1);
    nmg_vmodel(h.m);
}

TEST(NmgRadialJoin, WireUsesAreMovedNextToTheirPredecessor) {
    Fins f;
    struct faceuse *a = f.add(0), *b = f.add(120, true);
    nmg_je(f.hinge(a), f.hinge(b));
    struct shell *s2 = nmg_msv(f.r);
    struct edgeuse *wire = nmg_me(f.v[1], f.v[0], s2);

    nmg_radial_join_eu(f.hinge(a), wire, &kTol);
    EXPECT_EQ(wire->e_p, f.hinge(a)->e_p);
    // ring_faces records a null for the wire, so 3 stands for two faces and one wire.
    EXPECT_EQ(radialtest::ring_faces(wire).size(), 3u);
    nmg_vmodel(f.m);
}

// ---- Orientation ----

// Two triangles hinged on A-B, both OT_SAME, whose OT_SAME uses are radial neighbours (as in a
// closed solid), or with the second face's pair the wrong way round.
struct Hinge : Fins {
    struct faceuse *a = nullptr, *b = nullptr;
    explicit Hinge(bool alternating) {
        a = add(0);
        b = add(90, true);
        // Joining to b's mate puts an OT_SAME use beside an OT_OPPOSITE one. The angles stay
        // right, and only the orientation of the pair is wrong.
        nmg_je(hinge(a), alternating ? hinge(b) : hinge(b)->eumate_p);
    }
};

TEST(NmgRadialOrient, AlternatingUsesNeedNoFlip) {
    nmgfix::Box box;
    struct edgeuse *eu = nmgfix::eu_from(box.fu[0], box.v[0]);
    // The radial links are saved before the list is built, so the exchange with nothing marked can
    // be shown to leave each of them alone.
    std::vector<struct edgeuse *> radials;
    struct edgeuse *teu = eu;
    do {
        radials.push_back(teu->radial_p);
        teu = teu->radial_p->eumate_p;
    } while (teu != eu);

    RadList l;
    l.build(eu);
    EXPECT_EQ(nmg_radial_mark_flips(&l.hd, box.s, &kTol), 0);
    for (const struct nmg_radial *rad : l.entries()) EXPECT_EQ(rad->to_flip, 0);
    nmg_radial_exchange_marked(&l.hd, &kTol);
    teu = eu;
    for (struct edgeuse *r : radials) {
        EXPECT_EQ(teu->radial_p, r);
        teu = teu->radial_p->eumate_p;
    }

    struct zu_ptbl shells;
    zu_ptbl_init(&shells, 8, "test shells");
    zu_ptbl_ins(&shells, box.s);
    EXPECT_EQ(nmg_radial_check_parity(&l.hd, &shells, &kTol), 0);
    zu_ptbl_free(&shells);
}

TEST(NmgRadialOrient, SecondUseOfOneOrientationTradesPlacesWithItsMate) {
    Hinge h(false);
    struct edgeuse *ea = h.hinge(h.a), *eb = h.hinge(h.b);
    // The rest of the test relies on this wrong pairing, so it stops here if the fixture did not
    // produce it.
    ASSERT_EQ(ea->radial_p, eb->eumate_p);

    RadList l;
    l.build(ea);
    struct zu_ptbl shells;
    zu_ptbl_init(&shells, 8, "test shells");
    zu_ptbl_ins(&shells, h.s);
    {
        // The parity check reports the bad pair in the log as well as in its result; the capture
        // lasts only for this block.
        LogCapture log;
        EXPECT_EQ(nmg_radial_check_parity(&l.hd, &shells, &kTol), 1);
        EXPECT_NE(log.text().find("nmg_radial_check_parity() bad parity eu="), std::string::npos);
    }

    EXPECT_EQ(nmg_radial_mark_flips(&l.hd, h.s, &kTol), 1);
    struct nmg_radial *rb = nmg_find_radial_eu(&l.hd, eb);
    EXPECT_EQ(rb->to_flip, 1);
    // The first use of the shell sets the pattern and stays; the one that breaks it is marked.
    EXPECT_EQ(nmg_find_radial_eu(&l.hd, ea)->to_flip, 0);
    // Saved because the exchange replaces rb->eu with its mate.
    struct edgeuse *marked = rb->eu;

    nmg_radial_exchange_marked(&l.hd, &kTol);
    EXPECT_EQ(rb->to_flip, 0);
    EXPECT_EQ(rb->eu, marked->eumate_p);
    EXPECT_EQ(rb->fu, nmg_find_fu_of_eu(marked->eumate_p));
    EXPECT_EQ(ea->radial_p, eb);
    EXPECT_EQ(eb->radial_p, ea);
    // Both sides of the edge have to change: when a's use moves to b's use, their mates must
    // become radial to each other as well.
    EXPECT_EQ(ea->eumate_p->radial_p, eb->eumate_p);
    EXPECT_EQ(nmg_radial_check_parity(&l.hd, &shells, &kTol), 0);
    zu_ptbl_free(&shells);
    nmg_vmodel(h.m);
}

TEST(NmgRadialOrient, ThreeUsesOfOneShellGiveAnOddCount) {
    Fins f;
    struct faceuse *a = f.add(0), *b = f.add(120, true), *c = f.add(240);
    nmg_je(f.hinge(a), f.hinge(b));
    nmg_radial_join_eu(f.hinge(a), f.hinge(c), &kTol);
    RadList l;
    l.build(f.hinge(a));
    // Same and opposite cannot alternate round a closed ring of three, so no set of flips would
    // help. The result is the odd number of uses, 3.
    EXPECT_EQ(nmg_radial_mark_flips(&l.hd, f.s, &kTol), 3);
}

TEST(NmgRadialOrient, HarmonizeMakesEveryEdgeAlternate) {
    Hinge h(false);
    {
        LogCapture log(NMG_DEBUG_BASIC);
        nmg_s_radial_harmonize(h.s, h.vl.get(), &kTol);
        EXPECT_NE(log.text().find(nmgtest::fmt("nmg_s_radial_harmonize(s=%p) END\n", (void *)h.s)),
                  std::string::npos);
    }
    struct edgeuse *ea = h.hinge(h.a), *eb = h.hinge(h.b);
    EXPECT_EQ(ea->radial_p, eb);
    RadList l;
    l.build(ea);
    EXPECT_EQ(nmg_radial_mark_flips(&l.hd, h.s, &kTol), 0);
    nmg_vmodel(h.m);

    // A second pass finds nothing to do
    nmg_s_radial_harmonize(h.s, h.vl.get(), &kTol);
    EXPECT_EQ(ea->radial_p, eb);
}

TEST(NmgRadialOrient, HarmonizeLinksTwoFacesAsTheRadialListDoes) {
    // An edge of two faces is settled without building its radial list unless the edge report
    // is asked for: both ways must leave the same links.
    for (bool alternating : {false, true}) {
        SCOPED_TRACE(alternating ? "alternating" : "same way round");
        // First index: settled without (0) or with (1) the radial list. Second index: the radial
        // of a's use, then that of its mate.
        int roles[2][2];
        for (int listed = 0; listed < 2; listed++) {
            Hinge h(alternating);
            {
                // Asking for the edge report sends the second round through the radial list.
                LogCapture log(listed ? NMG_DEBUG_MESH_EU : 0);
                nmg_s_radial_harmonize(h.s, h.vl.get(), &kTol);
            }
            struct edgeuse *ea = h.hinge(h.a), *eb = h.hinge(h.b);
            // Each round builds its own model, so pointers cannot be compared between rounds. The
            // role can: 1 for b's use, 2 for its mate, 0 for anything else.
            auto role = [&](const struct edgeuse *r) {
                return r == eb ? 1 : r == eb->eumate_p ? 2 : 0;
            };
            roles[listed][0] = role(ea->radial_p);
            roles[listed][1] = role(ea->eumate_p->radial_p);
            EXPECT_EQ(eb->radial_p, ea);
            nmg_vmodel(h.m);
        }
        EXPECT_EQ(roles[0][0], roles[1][0]);
        EXPECT_EQ(roles[0][1], roles[1][1]);
        EXPECT_EQ(roles[0][0], 1);
        EXPECT_EQ(roles[0][1], 2);
    }
}

TEST(NmgRadialOrient, ImplementDecisionsPlacesPairsTheWayMarked) {
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flipped" : "as is");
        Fins f;
        struct faceuse *a = f.add(0), *b = f.add(180, true), *c = f.add(90);
        nmg_je(f.hinge(a), f.hinge(b));
        RadList l, l2;
        l.build(f.hinge(a), 1);
        // The new fin is measured in the first list's frame, so that its angle can be compared
        // with those of a and b. The 0 marks it as not yet on the edge.
        nmg_radial_build_list(&l2.hd, nullptr, 0, f.hinge(c), l.x, l.y, l.z, &kTol);
        nmg_radial_merge_lists(&l.hd, &l2.hd, &kTol);
        // Merging moves the entries, it does not copy them. The second list must be left empty, or
        // both destructors would free the same entry.
        ASSERT_TRUE(ZU_LIST_IS_EMPTY(&l2.hd));
        struct nmg_radial *rc = nmg_find_radial_eu(&l.hd, f.hinge(c));
        struct edgeuse *before = rc->eu;
        rc->to_flip = flip;

        nmg_radial_implement_decisions(&l.hd, &kTol, f.hinge(a), l.x, l.y, l.z);
        EXPECT_EQ(f.hinge(c)->e_p, f.hinge(a)->e_p);
        EXPECT_EQ(rc->existing, 1);
        EXPECT_EQ(rc->to_flip, 0);
        struct nmg_radial *prev = (struct nmg_radial *)rc->l.back;
        if (flip) {
            EXPECT_EQ(rc->eu, before->eumate_p);
            EXPECT_EQ(prev->eu->radial_p, before);
        } else {
            EXPECT_EQ(rc->eu, before);
            // In both branches the predecessor's radial is the mate of rc->eu, which keeps the
            // rule that a step to the radial and then its mate leads to the next entry. Flipping
            // only changes which of c's two uses is in the list.
            EXPECT_EQ(prev->eu->radial_p, before->eumate_p);
        }
        nmg_vmodel(f.m);
    }
}

// ---- Cracks ----

// A 2 x 2 square in z = 0 (A B C D) with a spike B-E-B along one side's line: outward to
// E (3,0,0) or inward to E (1.5,1,0). The spike's two uses share one edge.
struct Spike : nmgfix::ModelHolder {
    std::vector<struct vertex *> v;  // A, B, C, D, E
    struct faceuse *fu = nullptr;
    struct loopuse *lu = nullptr;
    struct edgeuse *out = nullptr, *back = nullptr;  // B->E and E->B in fu
    plottest::FreeList vl;
    explicit Spike(bool outward) {
        v.assign(5, nullptr);
        // B stands in the loop twice, before and after E, which makes the sides B-E and E-B run
        // over the same line.
        fu = nmgfix::face_over(s, v, {0, 1, 4, 1, 2, 3});
        lu = (struct loopuse *)fu->lu_hd.forw;
        nmg_vertex_g(v[0], 0, 0, 0);
        nmg_vertex_g(v[1], 2, 0, 0);
        nmg_vertex_g(v[2], 2, 2, 0);
        nmg_vertex_g(v[3], 0, 2, 0);
        if (outward) {
            nmg_vertex_g(v[4], 3, 0, 0);
        } else {
            nmg_vertex_g(v[4], 1.5, 1, 0);
        }
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu, pl);
        // Two uses of the loop start at B, to E and to C. This has to be the one to E, or the join
        // below would link edges with different ends.
        out = nmgfix::eu_from(fu, v[1]);
        back = nmgfix::eu_from(fu, v[4]);
        nmg_je(out, back);
        // The lines come after the points they are worked out from, and after the join, when the
        // spike is already one edge.
        nmgfix::lines_for_all_edges(s);
        const zn_tol tol = nmgfix::std_tol();
        nmg_loop_a(lu->l_p, &tol);
        lu->orientation = lu->lumate_p->orientation = OT_SAME;
    }
};

TEST(NmgRadialCrack, OutieOrInnieFromWhereTheCrackPoints) {
    struct Case {
        const char *name;
        bool outward;
        int loop_orientation;
        int want;
    };
    const Case cases[] = {
        {"sticks out of the face", true, OT_SAME, 1},
        {"cuts into the face", false, OT_SAME, 0},
        {"sticks out of a hole loop", true, OT_OPPOSITE, 0},
        {"cuts into a hole loop", false, OT_OPPOSITE, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Spike sp(c.outward);
        // Replaces the OT_SAME set by the fixture, on the loopuse and its mate alike, so that the
        // two stay in agreement.
        sp.lu->orientation = sp.lu->lumate_p->orientation = c.loop_orientation;
        // The answer turns on two things: pointing outward gives 1 for an OT_SAME loop, and an
        // OT_OPPOSITE loop reverses it, because there the face lies on the other side. The crack's
        // two uses must agree.
        EXPECT_EQ(nmg_is_crack_outie(sp.out, sp.vl.get(), &kTol), c.want);
        EXPECT_EQ(nmg_is_crack_outie(sp.back, sp.vl.get(), &kTol), c.want);
    }
}

TEST(NmgRadialCrack, LoopThatIsAllCrackIsAnOutie) {
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v(2, nullptr);
    // A loop of two vertices has just the sides A-B and B-A. Once they are joined, its only edge
    // is the crack.
    struct faceuse *fu = nmgfix::face_over(h.s, v, {0, 1});
    struct edgeuse *ab = nmgfix::eu_from(fu, v[0]), *ba = nmgfix::eu_from(fu, v[1]);
    nmg_je(ab, ba);
    plottest::FreeList vl;
    // No point and no plane are needed: the loop encloses nothing
    EXPECT_EQ(nmg_is_crack_outie(ab, vl.get(), &kTol), 1);
}

TEST(NmgRadialCrack, MarkCracksFlagsBothUsesOfTheLoop) {
    for (bool outward : {true, false}) {
        SCOPED_TRACE(outward ? "outie" : "innie");
        Spike sp(outward);
        RadList l;
        l.build(sp.out);
        // Both uses of the spike belong to one loop of one face, so the ring has two entries
        // though only one face is there.
        ASSERT_EQ(l.entries().size(), 2u);
        nmg_radial_mark_cracks(&l.hd, sp.out->e_p, nullptr, sp.vl.get(), &kTol);
        for (const struct nmg_radial *rad : l.entries()) {
            EXPECT_EQ(rad->crack, 1);
            EXPECT_EQ(rad->outie, outward ? 1 : 0);
        }
        // Outie cracks take no part in the alternation
        if (outward) {
            EXPECT_EQ(nmg_radial_mark_flips(&l.hd, sp.s, &kTol), 0);
            struct zu_ptbl shells;
            zu_ptbl_init(&shells, 8, "test shells");
            zu_ptbl_ins(&shells, sp.s);
            EXPECT_EQ(nmg_radial_check_parity(&l.hd, &shells, &kTol), 0);
            zu_ptbl_free(&shells);
        }
    }
}

TEST(NmgRadialCrack, NextUseOfTheEdgesInTheLoop) {
    Spike sp(true);
    struct edgeuse *cd = nmgfix::eu_from(sp.fu, sp.v[2]);
    EXPECT_EQ(nmg_find_next_use_of_2e_in_lu(sp.out, sp.out->e_p, nullptr), sp.back);
    // The search goes round the loop: after E-B come B-C, C-D, D-A and A-B before the edge is met
    // again at B-E.
    EXPECT_EQ(nmg_find_next_use_of_2e_in_lu(sp.back, sp.out->e_p, nullptr), sp.out);
    // With C-D's edge as the second candidate, the same walk stops there, two steps on, before it
    // reaches B-E.
    EXPECT_EQ(nmg_find_next_use_of_2e_in_lu(sp.back, sp.out->e_p, cd->e_p), cd);
    // Alone in the loop: the walk comes back to the start
    EXPECT_EQ(nmg_find_next_use_of_2e_in_lu(cd, cd->e_p, nullptr), cd);
}

TEST(NmgRadialOriginal, ChoosesTheReferenceEntryOfAShell) {
    nmgfix::ModelHolder h;
    struct shell *s1 = h.s, *s2 = nmg_msv(h.r), *s3 = nmg_msv(h.r);
    RadList l;
    struct nmg_radial *w = l.append(0, 0, true);
    struct nmg_radial *f1 = l.append(10, 0);
    struct nmg_radial *f2 = l.append(20, 0);
    struct nmg_radial *o = l.append(30, 0);
    // The entries were made with a null shell; real shells go in here, three faceless or faced
    // entries for s1 and one for s2, while s3 gets none.
    w->s = f1->s = f2->s = s1;
    o->s = s2;
    o->existing = 1;

    EXPECT_EQ(nmg_radial_find_an_original(&l.hd, s3, &kTol), nullptr);
    EXPECT_EQ(nmg_radial_find_an_original(&l.hd, s2, &kTol), o);
    EXPECT_EQ(nmg_radial_find_an_original(&l.hd, s1, &kTol), f1);  // first face, none existing
    f2->existing = 1;
    EXPECT_EQ(nmg_radial_find_an_original(&l.hd, s1, &kTol), f2);  // an existing face first
    f2->outie = 1;
    EXPECT_EQ(nmg_radial_find_an_original(&l.hd, s1, &kTol), f2);  // else an outie
    f2->outie = 0;
    // Without a fu both entries count as wires, so s1 now has w, f1 and f2 in list order, and the
    // last of them is taken.
    f1->fu = f2->fu = nullptr;
    EXPECT_EQ(nmg_radial_find_an_original(&l.hd, s1, &kTol), f2);  // else the last wire
}

TEST(NmgRadialCheck, ChecksEveryShellOfARegion) {
    nmgfix::Box box;
    plottest::FreeList vl;
    // The messages looked for below are written only with this debug flag on.
    LogCapture log(NMG_DEBUG_BASIC);
    nmg_r_radial_check(box.r, vl.get(), &kTol);
    EXPECT_NE(log.text().find(nmgtest::fmt("nmg_r_radial_check(r=%p)\n", (void *)box.r)),
              std::string::npos);
    EXPECT_NE(log.text().find(nmgtest::fmt("nmg_s_radial_check(s=%p) BEGIN\n", (void *)box.s)),
              std::string::npos);
    // The END line shows that the check ran through the whole shell without stopping the program.
    EXPECT_NE(log.text().find(nmgtest::fmt("nmg_s_radial_check(s=%p) END\n", (void *)box.s)),
              std::string::npos);
}

}  // namespace
