// Structure validators and parent-chain consistency checks: sound models pass, each fault ends
// with its own message (and, for the chain checks, the path of records down to the fault).
#include <gtest/gtest.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <zu/vls.h>

#include <functional>
#include <string>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

using nmgtest::fmt;
using nmgtest::LogCapture;
using nmgtest::Model;

namespace {

// The text made a regular expression matching itself literally.
std::string literal(const std::string &s) {
    // Expected messages hold dots, parentheses, quotes and plus signs. Each character that is
    // special in a regular expression gets a backslash, so "eu (x)." becomes "eu \(x\)\." and
    // matches only itself.
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// What zu_bomb writes for `msg`, as the whole of stderr.
std::string only_bomb(const std::string &msg) {
    // The anchors make the match strict: one extra log line before or after the message fails the
    // case. Cases whose check logs before it bombs must therefore use literal() without anchors.
    return "^" + literal("\n" + msg + "\n") + "$";
}

// The cast from list link to record works only while the link is the record's first member. On a
// faceuse without loops it would answer the list head itself, dressed as a loopuse.
struct loopuse *lu_of(struct faceuse *fu) {
    return (struct loopuse *)fu->lu_hd.forw;
}
struct edgeuse *eu_at(struct loopuse *lu, int n) {
    // Counting starts at 0 with the head's successor and has no end test. The ring is circular, so
    // n must stay below the number of edgeuses, or the head comes back cast to an edgeuse. The
    // loop must hold edges, not a lone vertexuse.
    struct zu_list *p = lu->down_hd.forw;
    while (n-- > 0) p = p->forw;
    return (struct edgeuse *)p;
}

// A triangle with points, lines on its edges and the plane z = 0: everything the checks read.
struct Triangle : Model {
    struct faceuse *fu;
    struct loopuse *lu;
    Triangle() {
        fu = face("abc");
        place('a', 0, 0, 0);
        place('b', 1, 0, 0);
        place('c', 0, 1, 0);
        lu = lu_of(fu);
        // nmg_edge_g is handed only the edgeuse and takes the line from the points at its two
        // ends, so the place() calls have to come first.
        for (int i = 0; i < 3; i++) nmg_edge_g(eu_at(lu, i));
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu, pl);
    }
};

// Puts the ring's second and third edgeuses the other way round: the loop no longer closes.
void swap_second_and_third(struct loopuse *lu) {
    // Taking e2 out and inserting it at the head puts it last: a-b, b-c, c-a becomes a-b, c-a,
    // b-c. The first edge ends at b, but its new successor starts at c. All three records keep
    // their parent and mates, so only the order is wrong.
    struct edgeuse *e2 = eu_at(lu, 1);
    zu_list_dequeue(&e2->l);
    zu_list_insert(&lu->down_hd, &e2->l);
}

TEST(NmgValidate, SoundModelsPass) {
    struct Case {
        const char *name;
        std::function<void(Model &)> build;
        // Set only where build leaves the model in a state that should not reach the destructor of
        // t.
        std::function<void(Model &)> undo = nullptr;
    } cases[] = {
        {"lone vertex shell", [](Model &) {}},
        {"wire edge", [](Model &t) { nmg_me(nullptr, nullptr, t.s); }},
        {"vertex loop", [](Model &t) { nmg_mlv(&t.s->l.magic, nullptr, OT_UNSPEC); }},
        {"wire loop", [](Model &t) { t.wire("abc"); }},
        {"box of six faces",
         [](Model &t) {
             // Each of the twelve edges is walked once in each direction, for example a to b in
             // "abcd" and b to a in "aefb", so the faces close up with consistent orientation.
             for (const char *f : {"abcd", "hgfe", "aefb", "bfgc", "cghd", "dhea"}) t.face(f);
         }},
        {"loopuses of OT_BOOLPLACE",
         [](Model &t) {
             struct loopuse *lu = lu_of(t.face("abc"));
             // Both sides have to change together, because a loopuse that differs from its mate in
             // orientation is itself a fault, tested further down.
             lu->orientation = lu->lumate_p->orientation = OT_BOOLPLACE;
         }},
        {"zero-length edge with no second link",
         [](Model &t) {
             struct edgeuse *eu = nmg_meonvu(t.s->vu_p);
             // Only an edge between two vertices has its geometry link examined.
             eu->l2.forw = eu->l2.back = nullptr;
             eu->eumate_p->l2.forw = eu->eumate_p->l2.back = nullptr;
         },
         [](Model &t) {
             // The builder's local pointer is gone by now, so the edge is found again as the first
             // wire edge of the shell. Both second links then become rings of one again instead of
             // null pointers.
             struct edgeuse *eu = (struct edgeuse *)t.s->eu_hd.forw;
             zu_list_init_magic(&eu->l2, NMG_EDGEUSE2_MAGIC);
             zu_list_init_magic(&eu->eumate_p->l2, NMG_EDGEUSE2_MAGIC);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model t;
        c.build(t);
        // There is nothing to compare: a fault would end the process, as the death tests show, so
        // coming back from the call is the pass.
        nmg_vmodel(t.m);
        if (c.undo) c.undo(t);
    }
    struct model *empty = nmg_mm();
    nmg_vmodel(empty);
    nmg_km(empty);

    Triangle tri;
    nmg_vmodel(tri.m);
    // A plane with a single tiny value is still a plane.
    const plane_t tiny = {0, 0, 1e-70, 0};
    nmg_face_g(tri.fu, tiny);
    nmg_vmodel(tri.m);
}

TEST(NmgValidate, SharedFixturesPass) {
    nmgfix::Box box;
    nmg_vmodel(box.m);
    for (struct faceuse *fu : box.fu) {
        nmg_ck_fu(box.s, fu, "");
        EXPECT_EQ(nmg_ck_face_worthless_edges(fu), 0);
    }
    nmgfix::TwoFacesOneEdge hinge;
    nmg_vmodel(hinge.m);
    nmg_ck_fu(hinge.s, hinge.fu[1], "");
    nmg_ck_e(hinge.shared, hinge.shared->e_p, "");
    nmgfix::FigureEight eight;
    nmg_vmodel(eight.m);
    nmg_ck_lueu(eight.lu, "eight");
    EXPECT_EQ(nmg_ck_face_worthless_edges(eight.fu), 0);
    nmgfix::BicubicPatch patch;
    // The validator accepts a face with surface geometry, while nmg_ck_f ends the process on the
    // same fixture in FaceWithSurfaceGeometryFailsThePlaneCheck.
    nmg_vmodel(patch.m);
}

TEST(NmgValidate, WarningsAreLoggedAndTheWalkGoesOn) {
    Model t;
    const point_t o = {0, 0, 0}, x = {1, 0, 0}, y = {0, 1, 0};
    struct edgeuse *e1 = nmg_me(nullptr, nullptr, t.s);
    nmg_vertex_gv(e1->vu_p->v_p, o);
    nmg_vertex_gv(e1->eumate_p->vu_p->v_p, x);
    nmg_edge_g(e1);
    // The second edge starts at the first one's start vertex, giving wires from o to x and from o
    // to y, each with a line of its own.
    struct edgeuse *e2 = nmg_me(e1->vu_p->v_p, nullptr, t.s);
    nmg_vertex_gv(e2->eumate_p->vu_p->v_p, y);
    nmg_edge_g(e2);

    // e1 sits on e2's line ring while its g still names its own line.
    zu_list_dequeue(&e1->l2);
    zu_list_insert(&e2->g.lseg_p->eu_hd2, &e1->l2);
    // And the shell's box is inverted on y.
    struct shell_a sa {};
    sa.magic = NMG_SHELL_A_MAGIC;
    sa.min_pt[1] = 1;
    t.s->sa_p = &sa;
    {
        LogCapture log;
        nmg_vmodel(t.m);
        // The three addresses are the line whose ring was walked, the edgeuse found there and the
        // line that edgeuse names. Searching for both rows as one string also checks that they
        // follow each other directly.
        EXPECT_NE(log.text().find(fmt("eg=%p, eu=%p, eu->g=%p\n", (void *)e2->g.lseg_p, (void *)e1,
                                      (void *)e1->g.lseg_p) +
                                  "nmg_veg() edgeuse is on wrong eu_hd2 list for eu->g\n"),
                  std::string::npos)
            << log.text();
        EXPECT_NE(log.text().find(fmt("nmg_vsshell(): ad min_pt/max_pt for shell(%8p)'s extent\n",
                                      (void *)t.s) +
                                  "Min_pt 0 1 0\nMax_pt 0 0 0\n"),
                  std::string::npos)
            << log.text();
    }
    // sa lives on this function's stack, so the shell must let go of it before the model is torn
    // down. The ring is mended for the same reason.
    t.s->sa_p = nullptr;
    zu_list_dequeue(&e1->l2);
    zu_list_insert(&e1->g.lseg_p->eu_hd2, &e1->l2);
}

// Each spoil runs in the child process of EXPECT_EXIT, so its damage does not reach this process.
// That is why one triangle serves all cases and nothing is mended between them.
TEST(NmgValidateDeath, EachFaultEndsWithItsMessage) {
    Triangle t;
    struct edgeuse *eu = eu_at(t.lu, 0);
    struct Case {
        const char *name;
        std::function<void()> spoil;
        // Searched for anywhere in stderr. Where a check logs first and bombs later, "(.|\n)*"
        // bridges whatever is written between the two texts.
        std::string expect;
    } cases[] = {
        {"edgeuse of OT_BOOLPLACE", [&] { eu->orientation = OT_BOOLPLACE; },
         literal("nmg_veu() unknown loopuse orientation\n")},
        {"faceuse of OT_BOOLPLACE", [&] { t.fu->orientation = OT_BOOLPLACE; },
         literal("nmg_vfu() unknown faceuse orientation\n")},
        {"SAME faceuse with UNSPEC mate", [&] { t.fu->fumate_p->orientation = OT_UNSPEC; },
         literal("nmg_vfu() faceuse of \"SAME\" orientation has mate that is not \"OPPOSITE\" "
                 "orientation\n")},
        {"plane of zeros",
         [&] {
             for (int i = 0; i < 4; i++) t.fu->f_p->g.plane_p->N[i] = 0;
         },
         literal("bad NMG plane equation 0.000000X + 0.000000Y + 0.000000Z = 0.000000\n") +
             "(.|\n)*" + literal("nmg_vfg() Bad NMG geometry\n")},
        {"face box inverted on y",
         [&] {
             // Only y is touched. The other coordinates are still 0 in this fixture, which is why
             // the message shows (0 2 0) and (0 1 0).
             t.fu->f_p->min_pt[1] = 2;
             t.fu->f_p->max_pt[1] = 1;
         },
         literal("nmg_vface() face min_pt[1]:2 greater than max_pt[1]:1\nmin_pt(0 2 0)  max_pt(0 1 "
                 "0)\n") +
             "(.|\n)*" + literal("\nInvalid NMG\n")},
        {"lone vertexuse beside faces", [&] { t.s->vu_p = nmg_mvvu(&t.s->l.magic, t.m); },
         "has other children\n(.|\n)*" + literal("\nnmg_vsshell()\n")},
        {"vertexuse missing from its vertex's ring",
         [&] {
             // Reinitialising the link leaves the vertexuse in a ring of its own with a valid
             // magic number. Its v_p still names the vertex, so the fault shows only when the
             // vertex's ring is searched for it.
             zu_list_dequeue(&eu->vu_p->l);
             zu_list_init_magic(&eu->vu_p->l, NMG_VERTEXUSE_MAGIC);
         },
         literal("nmg_vvertex() vup not found in list of vertexuses\n")},
        {"vertexuse missing from a ring already walked through the vertex's other use",
         [&] {
             // The faceuse validated second meets the vertex after its ring has been walked.
             struct faceuse *later = (struct faceuse *)t.s->fu_hd.back;
             struct edgeuse *e;
             // The walk follows the edgeuse ring while the body unlinks vertexuses from a
             // different ring, so dequeuing does not disturb it. In a triangle exactly one edgeuse
             // starts at the vertex of eu.
             ZU_LIST_FOR(e, edgeuse, &lu_of(later)->down_hd) {
                 if (e->vu_p->v_p != eu->vu_p->v_p) continue;
                 zu_list_dequeue(&e->vu_p->l);
                 zu_list_init_magic(&e->vu_p->l, NMG_VERTEXUSE_MAGIC);
             }
         },
         literal("nmg_vvertex() vup not found in list of vertexuses\n")},
        {"the same with a bad vertex point, checked first",
         [&] {
             // Two faults at once: expecting the vertex_g message pins the order, with the point's
             // magic number tested before the ring is searched.
             zu_list_dequeue(&eu->vu_p->l);
             zu_list_init_magic(&eu->vu_p->l, NMG_VERTEXUSE_MAGIC);
             eu->vu_p->v_p->vg_p->magic = NMG_VERTEX_MAGIC;
         },
         "s/b vertex_g"},
        {"edge naming another edge's use", [&] { eu->e_p->eu_p = eu_at(t.lu, 1); },
         literal("nmg_vedge() Cannot get from edge to parent edgeuse\n")},
        {"region with a null forward link", [&] { t.r->l.forw = nullptr; },
         literal("nmg_vregion() forw nmgregion's back is not me\n")},
        {"loop that does not close", [&] { swap_second_and_third(t.lu); },
         "unshared vertex \\(mine\\)(.|\n)*" +
             literal("nmg_veu() discontinuous edgeloop mine/last\n")},
        {"edgeuse mate spurning it", [&] { eu->eumate_p->eumate_p = eu_at(t.lu, 1); },
         literal("nmg_veu() edgeuse mate spurns edgeuse\n")},
        {"loopuse and mate disagreeing on orientation", [&] { t.lu->orientation = OT_BOOLPLACE; },
         literal("nmg_vlu() loopuse and mate have different orientation\n")},
        {"vertexuse naming another parent", [&] { eu->vu_p->up.magic_p = &t.s->l.magic; },
         literal("nmg_vvu() up is shell, s/b edgeuse\n") + "(.|\n)*" +
             literal("nmg_vvu() vertexuse denies parent\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Status 12 is how the process ends after a bomb. Requiring it tells a reported fault from
        // a crash by signal, which would not count as an exit with a code.
        EXPECT_EXIT(
            {
                c.spoil();
                nmg_vmodel(t.m);
            },
            testing::ExitedWithCode(12), c.expect);
    }
}

TEST(NmgCheck, SoundFacesPass) {
    Triangle t;
    nmg_ck_fu(t.s, t.fu, "");
    nmg_ck_fu(t.s, t.fu->fumate_p, "top\n");
    EXPECT_EQ(nmg_ck_face_worthless_edges(t.fu), 0);

    // A loop of two edgeuses between distinct vertices is not worthless either.
    Model two;
    // The two edgeuses run from a to b and from b to a, so each has distinct ends although the
    // loop encloses no area.
    struct faceuse *fu2 = two.face("ab");
    EXPECT_EQ(nmg_ck_face_worthless_edges(fu2), 0);

    // A wire edge whose radial trip comes back without meeting its mate is accepted.
    Model w;
    struct edgeuse *weu = nmg_me(nullptr, nullptr, w.s);
    // Pointing the edgeuse at itself makes the radial trip end at once. The parent passed in
    // decides the outcome: under a shell this is accepted, under a loopuse the same link gives
    // "Never saw eumate" below.
    weu->radial_p = weu;
    nmg_ck_eu(&w.s->l.magic, weu, "");
    weu->radial_p = weu->eumate_p;
}

TEST(NmgCheck, LueuLogsBrokenLinksAndGoesOn) {
    Model t;
    struct loopuse *lu = lu_of(t.face("abc"));
    struct edgeuse *e2 = eu_at(lu, 1), *e3 = eu_at(lu, 2);
    struct zu_list *saved = e2->l.back;
    // One wrong link gives both messages. Going forward, the first edgeuse reaches e2, whose back
    // is not the first. Going back from e2 leads to e3, whose forward link is the list head and
    // not e2.
    e2->l.back = &e3->l;
    {
        LogCapture log;
        nmg_ck_lueu(lu, "caller");
        const std::string &text = log.text();
        EXPECT_NE(
            text.find(fmt("nmg_cl_lueu() caller next edge (%8p) doesn't point back to me (%8p)!\n",
                          (void *)&e2->l, (void *)eu_at(lu, 0))),
            std::string::npos)
            << text;
        EXPECT_NE(
            text.find(fmt("nmg_cl_lueu() caller last edge (%p) doesn't point forward to me (%p)!\n",
                          (void *)&e3->l, (void *)e2)),
            std::string::npos)
            << text;
        EXPECT_NE(text.find(fmt("LOOPUSE %p\n", (void *)lu)), std::string::npos) << text;
    }
    // The back link must be whole again before the model is destroyed.
    e2->l.back = saved;
}

TEST(NmgCheckDeath, ChainFaultsCarryTheirPath) {
    Triangle t;
    struct edgeuse *e1 = eu_at(t.lu, 0), *e2 = eu_at(t.lu, 1);
    // These addresses are formatted in the parent but compared with output of the child. They
    // agree because a forked child keeps the parent's address space.
    const std::string fu_line = fmt("Faceuse %p\n", (void *)t.fu);
    const std::string lu_line = fmt("loopuse %p\n", (void *)t.lu);
    struct Case {
        const char *name;
        // Spoils and checks in one step, because each case enters the chain at a different
        // function.
        std::function<void()> run;
        std::string expect;
    } cases[] = {
        {"faceuse's next faceuse points back elsewhere",
         [&] {
             t.fu->l.forw->back = &t.s->fu_hd;
             nmg_ck_fu(t.s, t.fu, "top\n");
         },
         only_bomb("top\n" + fu_line + "nmg_ck_fu() Faceuse not lastward of next faceuse\n")},
        {"zero plane",
         [&] {
             for (int i = 0; i < 4; i++) t.fu->f_p->g.plane_p->N[i] = 0;
             // The path line gives the address of the face, not that of the plane which is also
             // passed.
             nmg_ck_fg(t.fu->f_p, t.fu->f_p->g.plane_p, "x\n");
         },
         only_bomb(
             fmt("x\nFace_g %p\n", (void *)t.fu->f_p) +
             "nmg_ck_fg() bad NMG plane equation 0.000000X + 0.000000Y + 0.000000Z = 0.000000\n")},
        {"second edgeuse gets a numbered path line",
         [&] {
             // Edgeuses are numbered from 0, so the first passes and e2 is #1. It shows up twice
             // in the path: the loopuse check adds the numbered line, then the edgeuse check adds
             // its own before it finds the wrong parent.
             e2->up.magic_p = &t.s->l.magic;
             nmg_ck_lu(&t.fu->l.magic, t.lu, "S\n");
         },
         only_bomb("S\n" + lu_line + fmt("edgeuse #1 (%p)\nedgeuse %p\n", (void *)e2, (void *)e2) +
                   "nmg_ck_eu() Edgeuse child denies parentage\n")},
        {"loop edge whose radial trip never meets its mate",
         [&] {
             e1->radial_p = e1;
             nmg_ck_eu(&t.lu->l.magic, e1, "");
         },
         only_bomb(fmt("edgeuse %p\n", (void *)e1) + "nmg_ck_eu() Never saw eumate\n")},
        {"next edgeuse starting at another vertex",
         [&] {
             // The mate of e1 starts at b, but its new successor starts at c. This message comes
             // without the path, so the "top" handed in must not appear.
             swap_second_and_third(t.lu);
             nmg_ck_eu(&t.lu->l.magic, e1, "top\n");
         },
         only_bomb("nmg_ck_eu: next and mate don't share vertex\n")},
        {"vertexuse denying its edgeuse",
         [&] {
             e1->vu_p->up.magic_p = &t.s->l.magic;
             nmg_ck_vu(&e1->l.magic, e1->vu_p, "p\n");
         },
         only_bomb(fmt("p\nvertexuse %p\n", (void *)e1->vu_p) +
                   "nmg_ck_vu() Vertexuse denies parentage\n")},
        {"lueu on a vertex loop",
         [&] { nmg_ck_lueu(nmg_mlv(&t.s->l.magic, nullptr, OT_UNSPEC), "c"); },
         only_bomb("NMG nmg_ck_lueu.  I got a vertex loop!\n")},
        {"lueu on an edgeuse with another parent",
         [&] {
             // The walk logs which edgeuse lost its parent before it bombs, so this pattern cannot
             // be anchored.
             e2->up.magic_p = &t.s->l.magic;
             nmg_ck_lueu(t.lu, "caller");
         },
         literal("nmg_cl_lueu() edgeuse of caller (going next) has lost proper parent\n") +
             "(.|\n)*" + literal("\nnmg_ck_lueu\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.run(), testing::ExitedWithCode(12), c.expect);
    }
}

TEST(NmgCheckDeath, FaceWithSurfaceGeometryFailsThePlaneCheck) {
    nmgfix::BicubicPatch patch;
    EXPECT_EXIT(nmg_ck_f(patch.fu, patch.fu->f_p, ""), testing::ExitedWithCode(12),
                "s/b face_g_plane\\(x726b6e65\\), was face_g_snurb");
}

TEST(NmgCheckDeath, WorthlessEdges) {
    struct Case {
        const char *name;
        std::function<struct faceuse *(Model &)> build;
        std::string expect;
    } cases[] = {
        {"loop of a single edgeuse",
         [](Model &t) {
             // The list holds a vertexuse only until nmg_meonvu puts an edge on it, hence the
             // cast. The loop then has a single edgeuse, and nmg_mf turns it into a face.
             struct loopuse *lu = nmg_mlv(&t.s->l.magic, nullptr, OT_UNSPEC);
             nmg_meonvu((struct vertexuse *)lu->down_hd.forw);
             return nmg_mf(lu);
         },
         only_bomb("nmg_ck_face_worthless_edges() lu has only one edge?\n")},
        {"edge from a vertex to itself", [](Model &t) { return t.face("aab"); },
         "eu=.*, neu=.*, v=.*\n(.|\n)*" +
             literal("\nnmg_ck_face_worthless_edges() edge runs from&to same vertex\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The model is built inside the child, so this process has no malformed model to free.
        EXPECT_EXIT(
            {
                Model t;
                nmg_ck_face_worthless_edges(c.build(t));
            },
            testing::ExitedWithCode(12), c.expect);
    }
}

}  // namespace

// The reporting validator runs the same checks but hands back the first fault's message; each
// model is mended again before it is freed.
TEST(NmgValidateReport, FaultsAreReportedAndTheProcessGoesOn) {
    {
        Triangle t;
        struct zu_vls msg = ZU_VLS_EMPTY;
        EXPECT_EQ(nmg_vmodel_report(t.m, &msg), 0);
        EXPECT_STREQ(zu_vls_cstr(&msg), "");
        zu_vls_free(&msg);
    }
    struct Case {
        const char *name;
        std::function<std::function<void()>(Triangle &)> spoil;  // answers the mending
        const char *expect;
    } cases[] = {
        {"faceuse of OT_BOOLPLACE",
         [](Triangle &t) -> std::function<void()> {
             // The old value is copied into the closure, but t is held by reference, so the
             // mending must run while the triangle still exists.
             const int was = t.fu->orientation;
             t.fu->orientation = OT_BOOLPLACE;
             return [&t, was] { t.fu->orientation = was; };
         },
         "nmg_vfu() unknown faceuse orientation\n"},
        {"edge naming another edge's use",
         [](Triangle &t) -> std::function<void()> {
             struct edge *e = eu_at(t.lu, 0)->e_p;
             struct edgeuse *was = e->eu_p;
             e->eu_p = eu_at(t.lu, 1);
             return [e, was] { e->eu_p = was; };
         },
         "nmg_vedge() Cannot get from edge to parent edgeuse\n"},
        {"vertexuse missing from its vertex's ring",
         [](Triangle &t) -> std::function<void()> {
             struct vertexuse *vu = eu_at(t.lu, 0)->vu_p;
             // v_p is left alone, and through it the mending finds the ring again. The use may
             // come back at another place in the ring, which the final report accepts.
             zu_list_dequeue(&vu->l);
             zu_list_init_magic(&vu->l, NMG_VERTEXUSE_MAGIC);
             return [vu] { zu_list_insert(&vu->v_p->vu_hd, &vu->l); };
         },
         "nmg_vvertex() vup not found in list of vertexuses\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Triangle t;
        std::function<void()> mend = c.spoil(t);
        struct zu_vls msg = ZU_VLS_EMPTY;
        {
            // Keeps what the failing checks log out of the test's output; the message itself comes
            // back through msg.
            LogCapture quiet;
            EXPECT_EQ(nmg_vmodel_report(t.m, &msg), -1);
            // A second report on the same thread starts from a clean message.
            EXPECT_EQ(nmg_vmodel_report(t.m, nullptr), -1);
        }
        EXPECT_STREQ(zu_vls_cstr(&msg), c.expect);
        zu_vls_free(&msg);
        mend();
        // Answering 0 shows two things: the mending was complete, and the two failed reports left
        // nothing behind that spoils a later one.
        EXPECT_EQ(nmg_vmodel_report(t.m, nullptr), 0);
    }
    struct zu_vls msg = ZU_VLS_EMPTY;
    // A null model is reported like any other fault instead of ending the process. Only the word
    // "model" is required of the message.
    EXPECT_EQ(nmg_vmodel_report(nullptr, &msg), -1);
    EXPECT_NE(std::string(zu_vls_cstr(&msg)).find("model"), std::string::npos);
    zu_vls_free(&msg);
}
