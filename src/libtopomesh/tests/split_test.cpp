// Splitting, breaking, inserting and unbreaking edges: the topology left behind (edges, uses,
// vertices, line geometry, loop order), the refusals of the unbreak operations by code, and the
// fatal messages of impossible requests.
#include <gtest/gtest.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <zu/ptbl.h>

#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

using nmgtest::LogCapture;

namespace {

// Each test builds a small model, splits, breaks, inserts or unbreaks an edge, and reads the
// topology back through the helpers that follow. In a loop, the given edgeuse normally keeps its
// start and the returned one runs from the new vertex to the old end; for a wire edge the given
// edgeuse itself comes back, now starting at the new vertex. BrokenHinge starts from an edge
// already broken, so that the unbreak tests can undo it or be refused. Many tests end with
// nmg_vmodel, which checks the whole model. Fatal messages are matched as regular expressions, so
// literal() puts a backslash before each special character.
std::string literal(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

struct vertex *start_of(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}
// An edgeuse holds only its start vertex. Its mate runs the other way along the same edge, so the
// mate's start is this one's end.
struct vertex *end_of(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

// Number of uses on the radial ring of eu's edge, every one checked to name that edge.
int uses_of_edge(const struct edgeuse *eu) {
    int n = 0;
    const struct edgeuse *r = eu;
    // Each turn counts a use and its mate, then crosses to the next pair. An edge of a lone face
    // gives 2, an edge shared by two faces gives 4. The bound of 100 ends the walk if a damaged
    // ring never leads back to eu.
    do {
        EXPECT_EQ(r->e_p, eu->e_p);
        EXPECT_EQ(r->eumate_p->e_p, eu->e_p);
        n += 2;
        r = r->eumate_p->radial_p;
    } while (r != eu && n < 100);
    return n;
}

int count_vertices(struct model *m) {
    struct zu_ptbl t;  // the tabulation initialises it
    // Starting from the model's magic covers all regions and shells, so vertices held only by
    // wires or vertex loops are counted too.
    nmg_vertex_tabulate(&t, &m->magic, nullptr);
    const int n = (int)t.count;
    zu_ptbl_free(&t);
    return n;
}

int count_edges(struct model *m) {
    struct zu_ptbl t;  // the tabulation initialises it
    nmg_edge_tabulate(&t, &m->magic, nullptr);
    const int n = (int)t.count;
    zu_ptbl_free(&t);
    return n;
}

struct edgeuse *next_in_loop(const struct edgeuse *eu) {
    const struct zu_list *p = eu->l.forw;
    // The list head sits in the ring as well, so the step after the last edgeuse lands on it and
    // has to go one further to reach the first.
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->forw;
    return (struct edgeuse *)p;
}

// The use of the edge between va and vb lying in faceuse fu's first loop, either direction.
struct edgeuse *eu_between(struct faceuse *fu, const struct vertex *va, const struct vertex *vb) {
    // Only the first loop is searched; a null result means that the loop has no such edge.
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if ((start_of(eu) == va && end_of(eu) == vb) || (start_of(eu) == vb && end_of(eu) == va))
            return eu;
    }
    return nullptr;
}

int loop_length(const struct edgeuse *eu) {
    // Reads up.lu_p, so eu must lie in a loop; a wire edgeuse has a shell as its parent instead.
    return zu_list_len(&eu->up.lu_p->down_hd);
}

// A lone triangle a b c in z = 0 with points, lines and the plane.
struct Triangle : nmgfix::ModelHolder {
    std::vector<struct vertex *> v;
    struct faceuse *fu = nullptr;
    Triangle() {
        // Null entries are filled in by face_over with new vertices, which then receive their
        // points.
        v.assign(3, nullptr);
        fu = nmgfix::face_over(s, v, {0, 1, 2});
        nmg_vertex_g(v[0], 0, 0, 0);
        nmg_vertex_g(v[1], 1, 0, 0);
        nmg_vertex_g(v[2], 0, 1, 0);
        const plane_t pl = {0, 0, 1, 0};
        nmg_face_g(fu, pl);
        // Comes last because the lines are laid through the points set above.
        nmgfix::lines_for_all_edges(s);
    }
};

// ---- nmg_esplit / nmg_eusplit ----

TEST(Esplit, SharedFaceEdgeBecomesTwoEdgesOfFourUsesEach) {
    for (bool given : {false, true}) {
        SCOPED_TRACE(given ? "vertex given" : "new vertex");
        nmgfix::TwoFacesOneEdge t;
        struct edgeuse *eu = t.shared;
        struct vertex *vA = start_of(eu), *vB = end_of(eu);
        const int verts_before = count_vertices(t.m);
        const int edges_before = count_edges(t.m);
        const int len_before = loop_length(eu);
        struct vertex *v = nullptr;
        if (given) {
            // A vertex of its own, kept alive by a vertex loop of the shell.
            struct loopuse *vl = nmg_mlv(&t.s->l.magic, nullptr, OT_SAME);
            // The vertex loop has a single vertexuse, and that is where the new vertex is found.
            v = ((struct vertexuse *)vl->down_hd.forw)->v_p;
        }
        // Counted after the vertex loop is made, so a given vertex is already included and the
        // split must add none. A new vertex must add exactly one.
        const int verts_mid = count_vertices(t.m);

        struct edgeuse *res = nmg_esplit(v, eu, 0);

        EXPECT_EQ(count_vertices(t.m), given ? verts_mid : verts_before + 1);
        EXPECT_EQ(count_edges(t.m), edges_before + 1);
        if (given) {
            EXPECT_EQ(start_of(res), v);
        }
        // From here on v is the middle vertex in both runs, and eu should run vA to v and res v to
        // vB.
        v = start_of(res);
        EXPECT_EQ(start_of(eu), vA);
        EXPECT_EQ(end_of(eu), v);
        EXPECT_EQ(end_of(res), vB);
        EXPECT_EQ(next_in_loop(eu), res);
        EXPECT_EQ(loop_length(eu), len_before + 1);
        EXPECT_NE(eu->e_p, res->e_p);
        EXPECT_EQ(uses_of_edge(eu), 4);
        EXPECT_EQ(uses_of_edge(res), 4);

        // Every radial use of both halves meets at the one middle vertex.
        const struct edgeuse *r = eu;
        do {
            EXPECT_TRUE(start_of(r) == v || end_of(r) == v);
            r = r->radial_p;
        } while (r != eu);
        r = res;
        do {
            EXPECT_TRUE(start_of(r) == v || end_of(r) == v);
            r = r->radial_p;
        } while (r != res);

        // The other face got the same split.
        struct edgeuse *o1 = eu_between(t.fu[1], vA, v);
        struct edgeuse *o2 = eu_between(t.fu[1], v, vB);
        ASSERT_NE(o1, nullptr);
        ASSERT_NE(o2, nullptr);
        EXPECT_EQ(o1->e_p, eu->e_p);
        EXPECT_EQ(o2->e_p, res->e_p);
        nmg_vmodel(t.m);
    }
}

TEST(Esplit, VertexAtAnEndIsFatal) {
    struct Case {
        const char *name;
        bool at_start;
    } cases[] = {{"start vertex", true}, {"end vertex", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The model is built inside the statement, so it exists only in the child process that is
        // expected to die.
        EXPECT_EXIT(
            {
                nmgfix::TwoFacesOneEdge t;
                struct edgeuse *eu = t.shared;
                (void)nmg_esplit(c.at_start ? start_of(eu) : end_of(eu), eu, 1);
            },
            testing::ExitedWithCode(12),
            literal("nmg_esplit() new vertex is already an edge vertex\n"));
    }
}

TEST(Esplit, WireEdgeHandsBackTheGivenEdgeuse) {
    nmgfix::ModelHolder h;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, h.s);
    // Both ends are noted first, because splitting a wire edge changes the start of eu itself.
    struct vertex *vA = start_of(eu), *vB = end_of(eu);
    struct edgeuse *res = nmg_esplit(nullptr, eu, 1);
    // Unlike a split in a loop, eu ends up as the far half, from v to vB, and the near half is the
    // new edge.
    EXPECT_EQ(res, eu);
    struct vertex *v = start_of(eu);
    EXPECT_NE(v, vA);
    EXPECT_NE(v, vB);
    EXPECT_EQ(end_of(eu), vB);
    // The span from vA to v is a new wire pair of its own.
    EXPECT_NE(nmg_find_e(vA, v, h.s, eu->e_p), nullptr);
    // Two wire edges with two uses each.
    EXPECT_EQ(zu_list_len(&h.s->eu_hd), 4);
    nmg_vmodel(h.m);
}

TEST(Eusplit, UnsharedSplitLeavesTheNewEdgeWithoutGeometry) {
    Triangle t;
    struct edgeuse *eu = nmgfix::eu_from(t.fu, t.v[0]);
    uint32_t *line = eu->g.magic_p;
    ASSERT_NE(line, nullptr);
    // With 0 as the last argument the new half is taken off the line, while eu and its mate stay
    // on it.
    struct edgeuse *res = nmg_eusplit(nullptr, eu, 0);
    EXPECT_EQ(eu->g.magic_p, line);
    EXPECT_EQ(eu->eumate_p->g.magic_p, line);
    EXPECT_EQ(res->g.magic_p, nullptr);
    EXPECT_EQ(res->eumate_p->g.magic_p, nullptr);
    // The detached uses are rings of themselves.
    EXPECT_EQ(res->l2.forw, &res->l2);
    EXPECT_EQ(res->eumate_p->l2.forw, &res->eumate_p->l2);
    // Only eu and its mate are still listed on the line.
    EXPECT_EQ(zu_list_len(&((struct edge_g_lseg *)line)->eu_hd2), 2);
    EXPECT_EQ(next_in_loop(eu), res);
    nmg_vmodel(t.m);
}

TEST(Eusplit, SharedSplitKeepsTheLineOnBothHalves) {
    Triangle t;
    struct edgeuse *eu = nmgfix::eu_from(t.fu, t.v[0]);
    uint32_t *line = eu->g.magic_p;
    struct edgeuse *res = nmg_eusplit(nullptr, eu, 1);
    EXPECT_EQ(res->g.magic_p, line);
    EXPECT_EQ(res->eumate_p->g.magic_p, line);
    // With 1 as the last argument both halves stay: two edges times two uses.
    EXPECT_EQ(zu_list_len(&((struct edge_g_lseg *)line)->eu_hd2), 4);
    nmg_vmodel(t.m);
}

TEST(Eusplit, SharedSplitOfACurvedEdgeKeepsTheCurve) {
    nmgfix::BicubicPatch p;
    struct edgeuse *eu = nmgfix::eu_from(p.fu, p.v[0]);
    uint32_t *curve = eu->g.magic_p;
    ASSERT_NE(curve, nullptr);
    // The magic confirms that the geometry is a curve before the pointer is cast to edge_g_cnurb
    // below.
    ASSERT_EQ(*curve, NMG_EDGE_G_CNURB_MAGIC);
    struct edgeuse *res = nmg_eusplit(nullptr, eu, 1);
    EXPECT_EQ(res->g.magic_p, curve);
    EXPECT_EQ(res->eumate_p->g.magic_p, curve);
    EXPECT_EQ(zu_list_len(&((struct edge_g_cnurb *)curve)->eu_hd2), 4);
}

// ---- nmg_ebreak, nmg_e2break, nmg_ebreaker ----

TEST(Ebreak, BothHalvesKeepTheLine) {
    nmgfix::TwoFacesOneEdge t;
    struct edgeuse *eu = t.shared;
    uint32_t *line = eu->g.magic_p;
    struct edgeuse *res = nmg_ebreak(nullptr, eu);
    EXPECT_NE(res->e_p, eu->e_p);
    EXPECT_EQ(eu->g.magic_p, line);
    EXPECT_EQ(res->g.magic_p, line);
    // Two halves with four uses each, all on the one line.
    EXPECT_EQ(zu_list_len(&((struct edge_g_lseg *)line)->eu_hd2), 8);
    // The break creates the vertex but no point, so the caller has to place it.
    EXPECT_EQ(start_of(res)->vg_p, nullptr);
    nmg_vmodel(t.m);
}

TEST(Ebreak, WireEdgeReturnsTheGivenEdgeuse) {
    nmgfix::ModelHolder h;
    struct edgeuse *eu = nmg_me(nullptr, nullptr, h.s);
    nmg_vertex_g(start_of(eu), 0, 0, 0);
    nmg_vertex_g(end_of(eu), 2, 0, 0);
    // Needs both end points, which is why they are set first.
    nmg_edge_g(eu);
    uint32_t *line = eu->g.magic_p;
    struct vertex *vA = start_of(eu), *vB = end_of(eu);
    struct edgeuse *res = nmg_ebreak(nullptr, eu);
    EXPECT_EQ(res, eu);
    EXPECT_EQ(end_of(eu), vB);
    // The near half is a new edge, so it has to be looked up by its end vertices before its line
    // can be checked.
    struct edgeuse *span = nmg_find_e(vA, start_of(eu), h.s, eu->e_p);
    ASSERT_NE(span, nullptr);
    EXPECT_EQ(span->g.magic_p, line);
    EXPECT_EQ(eu->g.magic_p, line);
    nmg_vmodel(h.m);
}

TEST(Ebreak, TwoEdgesBreakAtOneVertexWithoutAPoint) {
    Triangle t;
    struct edgeuse *e1 = nmgfix::eu_from(t.fu, t.v[0]);
    struct edgeuse *e2 = nmgfix::eu_from(t.fu, t.v[1]);
    // Edges a-b and b-c are broken at the same v, so the loop becomes a, v, b, v, c: 3 + 2 = 5
    // edgeuses with only one vertex added to the 3.
    struct vertex *v = nmg_e2break(e1, e2);
    EXPECT_EQ(v->vg_p, nullptr);
    EXPECT_EQ(end_of(e1), v);
    EXPECT_EQ(end_of(e2), v);
    EXPECT_EQ(loop_length(e1), 5);
    EXPECT_EQ(count_vertices(t.m), 4);
}

TEST(Ebreak, BreakerWithoutAVertexJoinsAndChecksNothing) {
    nmgfix::TwoFacesOneEdge t;
    LogCapture log(NMG_DEBUG_BASIC);
    const zn_tol tol = nmgfix::std_tol();
    struct edgeuse *res = nmg_ebreaker(nullptr, t.shared, &tol);
    EXPECT_EQ(log.text().find("nmg_ebreaker() joining"), std::string::npos);
    EXPECT_NE(log.text().find(nmgtest::fmt("new_eu=%p\n", (void *)res)), std::string::npos);
    // The shared edge had four uses, and the new half has the same number without any joining.
    EXPECT_EQ(uses_of_edge(res), 4);
}

TEST(Ebreak, BreakerJoinsEachHalfWithAnEdgeAlreadyThere) {
    Triangle t;
    // A wire edge from a to the middle point m of edge a-b.
    struct edgeuse *wire = nmg_me(t.v[0], nullptr, t.s);
    struct vertex *m = end_of(wire);
    nmg_vertex_g(m, 0.5, 0, 0);
    struct edgeuse *eu = nmgfix::eu_from(t.fu, t.v[0]);
    const zn_tol tol = nmgfix::std_tol();
    LogCapture log(NMG_DEBUG_BASIC);
    // Breaking a-b at m gives a-m and m-b. The first matches the wire and is joined to it, so its
    // edge has 2 + 2 = 4 uses; m-b has no twin and keeps 2.
    struct edgeuse *res = nmg_ebreaker(m, eu, &tol);
    EXPECT_EQ(start_of(res), m);
    EXPECT_EQ(end_of(eu), m);
    EXPECT_EQ(wire->e_p, eu->e_p);
    EXPECT_EQ(uses_of_edge(eu), 4);
    EXPECT_EQ(uses_of_edge(res), 2);
    EXPECT_NE(log.text().find(nmgtest::fmt("nmg_ebreaker() joining eu=%p to oeu=", (void *)eu)),
              std::string::npos);
    // No edge ran from m to b, so the log must not report a join for the second half.
    EXPECT_EQ(log.text().find("nmg_ebreaker() joining new_eu="), std::string::npos);
    nmg_vmodel(t.m);
}

// ---- nmg_eins ----

TEST(Eins, ZeroLengthEdgeGoesBeforeTheEdgeuse) {
    Triangle t;
    struct edgeuse *eu = nmgfix::eu_from(t.fu, t.v[1]);
    // Taken before the insertion, since afterwards the neighbour in front of eu is the new
    // edgeuse.
    struct edgeuse *prev = (struct edgeuse *)eu->l.back;
    struct edgeuse *ins = nmg_eins(eu);
    EXPECT_EQ(start_of(ins), t.v[1]);
    EXPECT_EQ(end_of(ins), t.v[1]);
    EXPECT_EQ(ins->l.forw, &eu->l);
    EXPECT_EQ(ins->l.back, &prev->l);
    // The mate loop runs the other way round, so what goes before eu in its loop goes after eu's
    // mate there.
    EXPECT_EQ(ins->eumate_p->l.back, &eu->eumate_p->l);
    EXPECT_EQ(ins->up.lu_p, eu->up.lu_p);
    EXPECT_EQ(ins->eumate_p->up.lu_p, eu->eumate_p->up.lu_p);
    EXPECT_EQ(loop_length(eu), 4);
    // Both uses ended up in loops, and none is left behind as a wire of the shell.
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&t.s->eu_hd));
    nmg_vmodel(t.m);
}

TEST(Eins, WireEdgeuseIsFatal) {
    // Insertion needs a loop to put the edgeuse in, and a wire edgeuse has none.
    EXPECT_EXIT(
        {
            nmgfix::ModelHolder h;
            (void)nmg_eins(nmg_me(nullptr, nullptr, h.s));
        },
        testing::ExitedWithCode(12), literal("nmg_eins() Cannot yet insert null edge in shell\n"));
}

// ---- nmg_unbreak_edge / nmg_unbreak_shell_edge_unsafe ----

// Two faces hinged on edge A-B, with that edge broken at a middle point M (0.5, 0, 0).
struct BrokenHinge : nmgfix::TwoFacesOneEdge {
    // Here vb is the middle vertex and vc the far end, so the broken edge runs va, vb, vc.
    struct vertex *va, *vb, *vc;
    struct edgeuse *eu;
    BrokenHinge() {
        eu = shared;
        va = start_of(eu);
        // Must be read before the break, after which eu ends at the middle vertex.
        vc = end_of(eu);
        struct edgeuse *res = nmg_ebreak(nullptr, eu);
        vb = start_of(res);
        // The break leaves its vertex without a point; this one is put on the old line between the
        // two ends.
        nmg_vertex_g(vb, 0.5, 0, 0);
    }
};

TEST(Unbreak, BrokenSharedEdgeBecomesOneEdgeAgain) {
    BrokenHinge h;
    const int edges = count_edges(h.m);
    uint32_t *line = h.eu->g.magic_p;
    // A return of 0 means that the edge was mended; refusals return negative codes.
    EXPECT_EQ(nmg_unbreak_edge(h.eu), 0);
    EXPECT_EQ(start_of(h.eu), h.va);
    EXPECT_EQ(end_of(h.eu), h.vc);
    EXPECT_EQ(count_edges(h.m), edges - 1);
    // Two triangles sharing an edge have 4 vertices, so the middle one must be gone.
    EXPECT_EQ(count_vertices(h.m), 4);
    EXPECT_EQ(uses_of_edge(h.eu), 4);
    EXPECT_EQ(zu_list_len(&((struct edge_g_lseg *)line)->eu_hd2), 4);
    // Both faces must have the mended edge, and each loop must be back from 4 edgeuses to 3.
    for (struct faceuse *fu : h.fu) {
        struct edgeuse *e = eu_between(fu, h.va, h.vc);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->e_p, h.eu->e_p);
        EXPECT_EQ(loop_length(e), 3);
    }
    nmg_vmodel(h.m);
}

TEST(Unbreak, RefusalsLeaveTheModelAlone) {
    struct Case {
        const char *name;
        int want;
        bool unsafe;
        // Sets up the reason for refusal in the model, and may point target at another edgeuse; if
        // left alone, target stays h.eu.
        void (*prepare)(BrokenHinge &h, struct edgeuse **target);
    } cases[] = {
        {"next edgeuse on another line", -3, false,
         [](BrokenHinge &h, struct edgeuse **target) { *target = next_in_loop(h.eu); }},
        {"third face's loop through the middle vertex", -5, false,
         [](BrokenHinge &h, struct edgeuse **) {
             // Reusing h.vb as a corner brings in uses of the middle vertex that do not belong to
             // the two halves of the broken edge.
             std::vector<struct vertex *> v = {h.vb, nullptr, nullptr};
             struct faceuse *fu = nmgfix::face_over(h.s, v, {0, 1, 2});
             nmg_vertex_g(v[1], 0.5, -1, 0);
             nmg_vertex_g(v[2], 0.5, -1, -1);
             (void)fu;
         }},
        {"plain vertex loop at the middle vertex", -4, false,
         [](BrokenHinge &h, struct edgeuse **) { (void)nmg_mlv(&h.s->l.magic, h.vb, OT_SAME); }},
        {"no geometry", -1, false,
         [](BrokenHinge &h, struct edgeuse **target) { *target = nmg_me(nullptr, nullptr, h.s); }},
        {"fewer than four uses of the line", -2, false,
         [](BrokenHinge &h, struct edgeuse **target) {
             // A separate wire edge has a line of its own with just two uses, below the four that
             // two adjoining edges on one line would give.
             struct edgeuse *w = nmg_me(nullptr, nullptr, h.s);
             nmg_vertex_g(start_of(w), 5, 5, 5);
             nmg_vertex_g(end_of(w), 6, 5, 5);
             nmg_edge_g(w);
             *target = w;
         }},
        {"mate on other geometry (unsafe form)", -10, true,
         [](BrokenHinge &h, struct edgeuse **target) {
             struct edgeuse *w = nmg_me(nullptr, nullptr, h.s);
             nmg_vertex_g(start_of(w), 5, 5, 5);
             nmg_vertex_g(end_of(w), 6, 5, 5);
             nmg_edge_g(w);
             // Take the mate off the line by hand: the pair no longer agrees.
             struct edgeuse *m = w->eumate_p;
             zu_list_dequeue(&m->l2);
             // After being taken off the list the node is made a ring of its own again, so that
             // its links no longer lead into the line's list.
             zu_list_init_magic(&m->l2, NMG_EDGEUSE2_MAGIC);
             m->g.magic_p = nullptr;
             *target = w;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh model, so one row's preparation cannot affect the next.
        BrokenHinge h;
        struct edgeuse *target = h.eu;
        c.prepare(h, &target);
        // Counted after prepare, which adds topology itself, so that any difference later comes
        // from the unbreak call.
        const int edges = count_edges(h.m);
        const int verts = count_vertices(h.m);
        LogCapture log(NMG_DEBUG_BASIC);
        const int got = c.unsafe ? nmg_unbreak_shell_edge_unsafe(target) : nmg_unbreak_edge(target);
        EXPECT_EQ(got, c.want);
        EXPECT_NE(log.text().find(nmgtest::fmt("ret = %d\n", c.want)), std::string::npos);
        EXPECT_EQ(count_edges(h.m), edges);
        EXPECT_EQ(count_vertices(h.m), verts);
        // eu still stops at the middle vertex, which shows that the edge was not mended.
        EXPECT_EQ(end_of(h.eu), h.vb);
        if (c.want == -10) {
            // Put the mate back on its line so the model dies cleanly.
            struct edgeuse *m = target->eumate_p;
            m->g.magic_p = target->g.magic_p;
            zu_list_insert(&target->g.lseg_p->eu_hd2, &m->l2);
        }
    }
}

TEST(Unbreak, PlaceholderLoopAtTheMiddleVertexIsAllowed) {
    BrokenHinge h;
    struct loopuse *lu = nmg_mlv(&h.s->l.magic, h.vb, OT_BOOLPLACE);
    // Both uses of the loop are marked as placeholders. The same vertex loop made with OT_SAME is
    // refused with -4 in the table above.
    lu->lumate_p->orientation = OT_BOOLPLACE;
    EXPECT_EQ(nmg_unbreak_edge(h.eu), 0);
    EXPECT_EQ(end_of(h.eu), h.vc);
}

TEST(Unbreak, UnsafeFormIgnoresUsesInOtherShells) {
    BrokenHinge h;
    // A face of another shell of the region with a corner at the middle vertex.
    struct shell *s2 = nmg_msv(h.r);
    std::vector<struct vertex *> v = {h.vb, nullptr, nullptr};
    (void)nmgfix::face_over(s2, v, {0, 1, 2});
    nmg_vertex_g(v[1], 0.5, -1, 0);
    nmg_vertex_g(v[2], 0.5, -1, -1);

    const int verts = count_vertices(h.m);
    // The refusal changes nothing, so the same model can go straight into the second call.
    EXPECT_EQ(nmg_unbreak_edge(h.eu), -5);
    EXPECT_EQ(nmg_unbreak_shell_edge_unsafe(h.eu), 0);
    EXPECT_EQ(end_of(h.eu), h.vc);
    // The middle vertex lives on in the other shell.
    EXPECT_EQ(count_vertices(h.m), verts);
    // One use for the face in s2 and one for its mate.
    EXPECT_EQ(zu_list_len(&h.vb->vu_hd), 2);
}

TEST(Unbreak, MateOnOtherGeometryIsFatalForTheSafeForm) {
    // The same mismatch makes nmg_unbreak_shell_edge_unsafe return -10, while nmg_unbreak_edge
    // ends the process.
    EXPECT_EXIT(
        {
            BrokenHinge h;
            struct edgeuse *m = h.eu->eumate_p;
            zu_list_dequeue(&m->l2);
            zu_list_init_magic(&m->l2, NMG_EDGEUSE2_MAGIC);
            m->g.magic_p = nullptr;
            (void)nmg_unbreak_edge(h.eu);
        },
        testing::ExitedWithCode(12),
        literal("nmg_unbreak_edge() eu and mate don't share geometry\n"));
}

}  // namespace
