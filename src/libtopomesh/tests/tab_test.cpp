// Tabulation: distinct records in walk order, start records below the model, the on-line test.
#include <gtest/gtest.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nmg_visit.h>

#include <cmath>
#include <set>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

using nmgtest::Model;

namespace {

// A table filled by one call; freed with the test.
struct Tab {
    struct zu_ptbl t {};
    ~Tab() {
        if (t.l.magic) zu_ptbl_free(&t);
    }
    int64_t len() const { return t.count; }
    void *at(int64_t i) const { return ZU_PTBL_GET(&t, i); }
    std::vector<void *> items() const { return std::vector<void *>(t.buffer, t.buffer + t.count); }
};

struct edgeuse *first_eu(struct faceuse *fu) {
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    return (struct edgeuse *)lu->down_hd.forw;
}

TEST(NmgTabulate, OneTriangleGivesEachSharedRecordOnce) {
    Model t;
    struct faceuse *fu = t.face("abc");
    Tab faces, verts, edges, eus, e_eus, e_verts;
    nmg_face_tabulate(&faces.t, &t.m->magic, nullptr);
    nmg_vertex_tabulate(&verts.t, &t.m->magic, nullptr);
    nmg_edge_tabulate(&edges.t, &t.m->magic, nullptr);
    nmg_edgeuse_tabulate(&eus.t, &t.m->magic, nullptr);
    nmg_e_and_v_tabulate(&e_eus.t, &e_verts.t, &t.m->magic, nullptr);
    EXPECT_EQ(faces.len(), 1);
    EXPECT_EQ(faces.at(0), fu->f_p);
    EXPECT_EQ(verts.len(), 3);
    EXPECT_EQ(edges.len(), 3);
    EXPECT_EQ(eus.len(), 6);
    EXPECT_EQ(e_eus.len(), 3);
    EXPECT_EQ(e_verts.len(), 3);

    // Walk order: vertices and edges as the first faceuse's edgeuses reach them; the edge table of
    // nmg_e_and_v_tabulate holds each edge's own eu_p.
    std::vector<void *> want_v, want_e, want_eu;
    struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        want_v.push_back(eu->vu_p->v_p);
        want_e.push_back(eu->e_p);
        want_eu.push_back(eu->e_p->eu_p);
    }
    EXPECT_EQ(verts.items(), want_v);
    EXPECT_EQ(edges.items(), want_e);
    EXPECT_EQ(e_verts.items(), want_v);
    EXPECT_EQ(e_eus.items(), want_eu);
}

TEST(NmgTabulate, StartAtOneEdgeuseSeesOnlyItsStartVertexAndEdge) {
    Model t;
    struct edgeuse *eu = first_eu(t.face("abc"));
    Tab verts, edges;
    nmg_vertex_tabulate(&verts.t, &eu->l.magic, nullptr);
    nmg_edge_tabulate(&edges.t, &eu->l.magic, nullptr);
    EXPECT_EQ(verts.items(), std::vector<void *>{eu->vu_p->v_p});
    EXPECT_EQ(edges.items(), std::vector<void *>{eu->e_p});
}

TEST(NmgTabulate, VertexuseNormalsSkipCurveParameters) {
    Model t;
    struct edgeuse *eu = first_eu(t.face("abc"));
    Tab none;
    nmg_vertexuse_normal_tabulate(&none.t, &t.m->magic, nullptr);
    EXPECT_EQ(none.len(), 0);
    EXPECT_NE(none.t.buffer, nullptr);  // initialised though empty

    const vect_t n = {0, 0, 1};
    const fastf_t uvw[3] = {0.5, 0.5, 0};
    nmg_vertexuse_nv(eu->vu_p, n);
    nmg_vertexuse_a_cnurb(eu->eumate_p->vu_p, uvw);
    Tab normals;
    nmg_vertexuse_normal_tabulate(&normals.t, &t.m->magic, nullptr);
    EXPECT_EQ(normals.items(), std::vector<void *>{eu->vu_p->a.plane_p});
}

// A wire edge with points at both ends and its line.
struct edgeuse *wire_line(Model &t, const point_t a, const point_t b) {
    struct edgeuse *eu = nmg_me(nullptr, nullptr, t.s);
    nmg_vertex_gv(eu->vu_p->v_p, a);
    nmg_vertex_gv(eu->eumate_p->vu_p->v_p, b);
    nmg_edge_g(eu);
    return eu;
}

TEST(NmgTabulate, EdgeGeometryOncePerRecord) {
    Model t;
    const point_t o = {0, 0, 0}, x = {1, 0, 0}, y = {0, 1, 0};
    struct edgeuse *e1 = wire_line(t, o, x);
    struct edgeuse *e2 = wire_line(t, o, y);
    Tab egs;
    nmg_edge_g_tabulate(&egs.t, &t.m->magic, nullptr);
    // Both uses of each edge share one line; the walk meets e2 first (newest at the ring's front).
    EXPECT_EQ(egs.items(), (std::vector<void *>{e2->g.lseg_p, e1->g.lseg_p}));

    Tab users;
    nmg_edgeuse_with_eg_tabulate(&users.t, e1->g.magic_p);
    ASSERT_EQ(users.len(), 2);
    std::vector<void *> ring;
    for (struct zu_list *l2 = e1->g.lseg_p->eu_hd2.forw; l2 != &e1->g.lseg_p->eu_hd2;
         l2 = l2->forw) {
        ring.push_back(NMG_EU_FROM_L2(l2));
    }
    EXPECT_EQ(users.items(), ring);
}

TEST(NmgTabulate, EdgeuseOnLineJudgesAngleThenEndpoints) {
    const struct zn_tol tol = ZN_TOL_INIT_STD;
    const double deg = M_PI / 180.0;
    struct Case {
        const char *name;
        point_t a, b;
        double tilt_deg;  // the line geometry's direction turned away from the x axis
        vect_t dir;
        bool in;
    } cases[] = {
        {"on the line", {2, 0, 0}, {3, 0, 0}, 0, {1, 0, 0}, true},
        {"longer dir changes nothing", {2, 0, 0}, {3, 0, 0}, 0, {2, 0, 0}, true},
        {"reversed dir", {2, 0, 0}, {3, 0, 0}, 0, {-1, 0, 0}, true},
        {"within tolerance", {2, 0.0001, 0}, {3, -0.0001, 0}, 0, {1, 0, 0}, true},
        {"parallel but off the line", {2, 1, 0}, {3, 1, 0}, 0, {1, 0, 0}, false},
        {"20 degrees, ends on the line", {2, 0, 0}, {3, 0, 0}, 20, {1, 0, 0}, true},
        {"20 degrees, end off the line", {2, 0, 0}, {3, 0.01, 0}, 20, {1, 0, 0}, false},
        {"30 degrees, ends on the line", {2, 0, 0}, {3, 0, 0}, 30, {1, 0, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model t;
        struct edgeuse *eu = wire_line(t, c.a, c.b);
        struct edge_g_lseg *eg = eu->g.lseg_p;
        const double len = std::sqrt(eg->e_dir[0] * eg->e_dir[0] + eg->e_dir[1] * eg->e_dir[1]);
        eg->e_dir[0] = len * std::cos(c.tilt_deg * deg);
        eg->e_dir[1] = len * std::sin(c.tilt_deg * deg);
        const point_t pt = {0, 0, 0};
        Tab on;
        nmg_edgeuse_on_line_tabulate(&on.t, &t.m->magic, pt, c.dir, nullptr, &tol);
        if (c.in) {
            EXPECT_EQ(on.items(), (std::vector<void *>{eu, eu->eumate_p}));
        } else {
            EXPECT_EQ(on.len(), 0);
        }
    }
}

TEST(NmgTabulate, ClosedBoxAndCurvedPatch) {
    nmgfix::Box box;
    Tab faces, verts, edges, eus, egs;
    nmg_face_tabulate(&faces.t, &box.m->magic, nullptr);
    nmg_vertex_tabulate(&verts.t, &box.m->magic, nullptr);
    nmg_edge_tabulate(&edges.t, &box.m->magic, nullptr);
    nmg_edgeuse_tabulate(&eus.t, &box.m->magic, nullptr);
    nmg_edge_g_tabulate(&egs.t, &box.m->magic, nullptr);
    EXPECT_EQ(faces.len(), 6);
    EXPECT_EQ(verts.len(), 8);
    EXPECT_EQ(edges.len(), 12);
    EXPECT_EQ(eus.len(), 48);
    EXPECT_EQ(egs.len(), 12);

    // The line through the box's edge v0-v1 collects the four uses of that edge and no other.
    const struct zn_tol tol = nmgfix::std_tol();
    const point_t pt = {0.5, 0, 0};
    const vect_t dir = {1, 0, 0};
    Tab on;
    nmg_edgeuse_on_line_tabulate(&on.t, &box.m->magic, pt, dir, nullptr, &tol);
    ASSERT_EQ(on.len(), 4);
    const struct edge *e = ((struct edgeuse *)on.at(0))->e_p;
    for (void *p : on.items()) {
        struct edgeuse *eu = (struct edgeuse *)p;
        EXPECT_EQ(eu->e_p, e);
    }
    const struct vertex *ends[2] = {e->eu_p->vu_p->v_p, e->eu_p->eumate_p->vu_p->v_p};
    EXPECT_TRUE((ends[0] == box.v[0] && ends[1] == box.v[1]) ||
                (ends[0] == box.v[1] && ends[1] == box.v[0]));

    // Curve geometry is collected beside lines.
    nmgfix::BicubicPatch patch;
    Tab curves;
    nmg_edge_g_tabulate(&curves.t, &patch.m->magic, nullptr);
    ASSERT_GT(curves.len(), 0);
    for (void *p : curves.items()) EXPECT_EQ(*(uint32_t *)p, NMG_EDGE_G_CNURB_MAGIC);
}

// The records a full visit reaches first-come, each once: the order the tables must follow.
struct VisitOrder {
    std::set<void *> seen;
    std::vector<void *> verts, eus;
    std::vector<void *> edge_eus;  // each edge's own eu_p, in order of the edges' first visit
    std::vector<void *> faces;
};

void visit_vertex_once(uint32_t *p, void *state, int, struct zu_list *) {
    VisitOrder *o = static_cast<VisitOrder *>(state);
    if (o->seen.insert(p).second) o->verts.push_back(p);
}

void visit_edgeuse_once(uint32_t *p, void *state, int, struct zu_list *) {
    VisitOrder *o = static_cast<VisitOrder *>(state);
    if (o->seen.insert(p).second) o->eus.push_back(p);
}

void visit_edge_once(uint32_t *p, void *state, int, struct zu_list *) {
    VisitOrder *o = static_cast<VisitOrder *>(state);
    if (o->seen.insert(p).second) o->edge_eus.push_back(reinterpret_cast<struct edge *>(p)->eu_p);
}

void visit_face_once(uint32_t *p, void *state, int, struct zu_list *) {
    VisitOrder *o = static_cast<VisitOrder *>(state);
    if (o->seen.insert(p).second) o->faces.push_back(p);
}

TEST(NmgTabulate, VerticesAndEdgeusesFollowTheVisitFromEveryStart) {
    // Faces with a shared vertex, a wire loop, a wire edge, a vertex loop and a second shell
    // holding only its lone vertex: every place a vertex or edgeuse can hang.
    Model t;
    struct faceuse *fu1 = t.face("abc");
    struct vertex *c =
        ((struct edgeuse *)((struct loopuse *)fu1->lu_hd.forw)->down_hd.back)->vu_p->v_p;
    std::vector<struct vertex *> quad = {c, nullptr, nullptr, nullptr};
    struct faceuse *fu2 = nmgfix::face_over(t.s, quad, {0, 1, 2, 3});
    std::vector<struct vertex *> wire = {c, nullptr};
    struct loopuse *wire_lu = nmgfix::wire_loop(t.s, wire, {0, 1});
    struct edgeuse *wire_eu = nmg_me(c, nullptr, t.s);
    struct loopuse *vert_lu = nmg_mlv(&t.s->l.magic, nullptr, OT_SAME);
    struct shell *s2 = nmg_msv(t.r);

    struct Case {
        const char *name;
        const uint32_t *start;
    };
    const Case cases[] = {
        {"model", &t.m->magic},
        {"region", &t.r->l.magic},
        {"shell", &t.s->l.magic},
        {"lone-vertex shell", &s2->l.magic},
        {"faceuse", &fu2->l.magic},
        {"faceuse mate", &fu1->fumate_p->l.magic},
        {"face loopuse", &((struct loopuse *)fu2->lu_hd.forw)->l.magic},
        {"wire loopuse", &wire_lu->l.magic},
        {"vertex loopuse", &vert_lu->l.magic},
        {"wire edgeuse", &wire_eu->l.magic},
        {"vertexuse", &wire_eu->vu_p->l.magic},
    };
    struct nmg_visit_table htab {};
    htab.visit_vertex = visit_vertex_once;
    htab.before_edgeuse = visit_edgeuse_once;
    htab.visit_edge = visit_edge_once;
    htab.visit_face = visit_face_once;
    // Then again with the faceuse met second of each face moved to the front of the shell's
    // ring, so that each face is met from its other side first.
    for (bool other_side_first : {false, true}) {
        SCOPED_TRACE(other_side_first ? "faces met from the other side first" : "faces as made");
        if (other_side_first) nmgfix::other_side_first(t.s, 1);
        for (const Case &cs : cases) {
            SCOPED_TRACE(cs.name);
            VisitOrder want;
            nmg_visit(const_cast<uint32_t *>(cs.start), &htab, &want, nullptr);
            Tab verts, eus, e_eus, e_verts, edges, faces;
            nmg_vertex_tabulate(&verts.t, cs.start, nullptr);
            nmg_edgeuse_tabulate(&eus.t, cs.start, nullptr);
            nmg_e_and_v_tabulate(&e_eus.t, &e_verts.t, cs.start, nullptr);
            nmg_edge_tabulate(&edges.t, cs.start, nullptr);
            EXPECT_EQ(verts.items(), want.verts);
            EXPECT_EQ(eus.items(), want.eus);
            EXPECT_EQ(e_eus.items(), want.edge_eus);
            EXPECT_EQ(e_verts.items(), want.verts);
            std::vector<void *> edge_eus;
            for (void *e : edges.items()) edge_eus.push_back(((struct edge *)e)->eu_p);
            EXPECT_EQ(edge_eus, want.edge_eus);
            // Faces can be tabulated from every start but a loop, edge or vertex use.
            if (*cs.start == NMG_LOOPUSE_MAGIC || *cs.start == NMG_EDGEUSE_MAGIC ||
                *cs.start == NMG_VERTEXUSE_MAGIC)
                continue;
            nmg_face_tabulate(&faces.t, cs.start, nullptr);
            EXPECT_EQ(faces.items(), want.faces);
        }
    }
}

TEST(NmgTabulateDeath, BadRecordsStopTheCall) {
    Model t;
    struct faceuse *fu = t.face("abc");
    const point_t o = {0, 0, 0}, x = {1, 0, 0};
    const struct zn_tol tol = ZN_TOL_INIT_STD;
    struct edgeuse *eu = first_eu(fu);
    Tab tab;
    // Edges without a line cannot be judged on a line.
    EXPECT_EXIT(nmg_edgeuse_on_line_tabulate(&tab.t, &t.m->magic, o, x, nullptr, &tol),
                testing::ExitedWithCode(12), "ERROR: NULL edge_g_lseg pointer");
    // A face is found in its model but cannot start a walk.
    EXPECT_EXIT(nmg_face_tabulate(&tab.t, &fu->f_p->l.magic, nullptr), testing::ExitedWithCode(12),
                "nmg_visit\\(\\) Can't visit face directly\n(.|\n)*nmg_visit\\(\\)\n");
    // A use on a line's ring whose g names something else.
    struct edgeuse *w = wire_line(t, o, x);
    struct edge_g_lseg *eg = w->g.lseg_p;
    w->g.magic_p = nullptr;
    EXPECT_EXIT(nmg_edgeuse_with_eg_tabulate(&tab.t, &eg->l.magic), testing::ExitedWithCode(12),
                "nmg_edgeuse_with_eg_tabulate\\(\\) eu disavows eg\n");
    w->g.lseg_p = eg;
    // Curves cannot be judged on a line.
    nmgfix::BicubicPatch patch;
    EXPECT_EXIT(nmg_edgeuse_on_line_tabulate(&tab.t, &patch.m->magic, o, x, nullptr, &tol),
                testing::ExitedWithCode(12), "s/b edge_g_lseg\\(x6c696768\\), was edge_g_cnurb");
    EXPECT_EXIT(nmg_edgeuse_with_eg_tabulate(&tab.t, &eu->l.magic), testing::ExitedWithCode(12),
                "s/b edge_g_lseg\\|edge_g_cnurb");
    // A handler meeting a face geometry where an edge geometry belongs.
    struct face_g_plane fg {};
    fg.magic = NMG_FACE_G_PLANE_MAGIC;
    eu->g.magic_p = &fg.magic;
    EXPECT_EXIT(nmg_edge_g_tabulate(&tab.t, &t.m->magic, nullptr), testing::ExitedWithCode(12),
                "s/b edge_g_lseg\\|edge_g_cnurb\\(x6c696768\\), was face_g_plane");
    eu->g.magic_p = nullptr;
}

}  // namespace
