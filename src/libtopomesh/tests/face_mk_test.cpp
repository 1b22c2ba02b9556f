// Making faces from vertex lists: loop order, vertex filling and edge sharing of nmg_cmface,
// nmg_cface and nmg_add_loop_to_face; face planes from three vertices with their refusals; face
// and loop copies through the translation table; the vertex-list fixtures built with them.
#include <gtest/gtest.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

using nmgtest::LogCapture;

namespace {

std::string literal(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

struct loopuse *first_lu(struct faceuse *fu) {
    return (struct loopuse *)fu->lu_hd.forw;
}

// Start vertices of the loop's edgeuses, in ring order.
std::vector<struct vertex *> loop_verts(const struct loopuse *lu) {
    std::vector<struct vertex *> out;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) out.push_back(eu->vu_p->v_p);
    return out;
}

// Number of edgeuses on the radial ring of eu's edge.
int uses_of_edge(const struct edgeuse *eu) {
    int n = 0;
    const struct edgeuse *r = eu;
    do {
        n += 2;
        r = r->eumate_p->radial_p;
    } while (r != eu && n < 1000);
    return n;
}

// The edgeuse of lu running from va to vb, or NULL.
struct edgeuse *eu_from_to(const struct loopuse *lu, const struct vertex *va,
                           const struct vertex *vb) {
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (eu->vu_p->v_p == va && eu->eumate_p->vu_p->v_p == vb) return eu;
    }
    return nullptr;
}

// The plane of fu as seen from fu.
std::vector<double> fu_plane(const struct faceuse *fu) {
    const struct face *f = fu->f_p;
    const bool neg = (fu->orientation != OT_SAME) != (f->flip != 0);
    std::vector<double> p(4);
    for (int k = 0; k < 4; k++) p[k] = neg ? -f->g.plane_p->N[k] : f->g.plane_p->N[k];
    return p;
}

size_t count_of(struct model *m,
                void (*tab)(struct zu_ptbl *, const uint32_t *, struct zu_list *)) {
    struct zu_ptbl t;  // the tabulator initialises it
    tab(&t, &m->magic, nullptr);
    const size_t n = (size_t)t.count;
    zu_ptbl_free(&t);
    return n;
}

}  // namespace

TEST(NmgFaceMake, CmfaceSharesAnEdgeUsedByOnePairOnly) {
    nmgfix::ModelHolder h;
    struct vertex *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *E = nullptr;
    struct vertex **abc[] = {&A, &B, &C};
    struct faceuse *fu1 = nmg_cmface(h.s, abc, 3);
    EXPECT_EQ(fu1->orientation, OT_SAME);
    EXPECT_EQ(fu1->fumate_p->orientation, OT_OPPOSITE);
    EXPECT_EQ(loop_verts(first_lu(fu1)), (std::vector<struct vertex *>{A, B, C}));

    struct vertex **acd[] = {&A, &C, &D};
    struct faceuse *fu2 = nmg_cmface(h.s, acd, 3);
    EXPECT_EQ(loop_verts(first_lu(fu2)), (std::vector<struct vertex *>{A, C, D}));
    struct edgeuse *ca = eu_from_to(first_lu(fu1), C, A);
    struct edgeuse *ac = eu_from_to(first_lu(fu2), A, C);
    ASSERT_TRUE(ca && ac);
    EXPECT_EQ(ca->e_p, ac->e_p);
    EXPECT_EQ(uses_of_edge(ca), 4);

    // The edge now has two pairs: a third face on it gets an edge of its own.
    struct vertex **ace[] = {&A, &C, &E};
    struct faceuse *fu3 = nmg_cmface(h.s, ace, 3);
    struct edgeuse *ac3 = eu_from_to(first_lu(fu3), A, C);
    ASSERT_TRUE(ac3);
    EXPECT_NE(ac3->e_p, ca->e_p);
    EXPECT_EQ(uses_of_edge(ac3), 2);
    EXPECT_EQ(uses_of_edge(ca), 4);
    EXPECT_EQ(count_of(h.m, nmg_vertex_tabulate), 5u);
}

TEST(NmgFaceMake, CmfaceFillsNullVariablesFirstThenLastDownToSecond) {
    nmgfix::ModelHolder h;
    struct vertex *v[5] = {};
    struct vertex **slots[5] = {&v[0], &v[1], &v[2], &v[3], &v[4]};
    struct faceuse *fu = nmg_cmface(h.s, slots, 5);
    EXPECT_EQ(loop_verts(first_lu(fu)), (std::vector<struct vertex *>(v, v + 5)));
    // Records are numbered as they are made.
    EXPECT_LT(v[0]->index, v[4]->index);
    EXPECT_LT(v[4]->index, v[3]->index);
    EXPECT_LT(v[3]->index, v[2]->index);
    EXPECT_LT(v[2]->index, v[1]->index);

    // One vertex: a face of one zero-length edge.
    struct vertex *lone = nullptr;
    struct vertex **one[] = {&lone};
    struct faceuse *fu1 = nmg_cmface(h.s, one, 1);
    struct loopuse *lu = first_lu(fu1);
    ASSERT_EQ(loop_verts(lu).size(), 1u);
    struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
    EXPECT_EQ(eu->eumate_p->vu_p->v_p, lone);
}

TEST(NmgFaceMake, CmfaceLogsUnderItsDebugBits) {
    nmgfix::ModelHolder h;
    struct vertex *a = nullptr, *b = nullptr, *c = nullptr;
    struct vertex **abc[] = {&a, &b, &c};
    LogCapture log(NMG_DEBUG_CMFACE | NMG_DEBUG_BASIC);
    struct faceuse *fu = nmg_cmface(h.s, abc, 3);
    const std::string &t = log.text();
    EXPECT_NE(t.find("nmg_cmface() *verts[2] was null, is now"), std::string::npos);
    EXPECT_NE(t.find("nmg_cmface() didn't find edge from verts[0]"), std::string::npos);
    EXPECT_NE(t.find(nmgtest::fmt("nmg_cmface(s=%p, verts[]=%p, n=3) fu=%p\n", (void *)h.s,
                                  (void *)abc, (void *)fu)),
              std::string::npos);

    log.clear();
    struct vertex *d = nullptr;
    struct vertex **adc[] = {&a, &d, &c};
    (void)nmg_cmface(h.s, adc, 3);
    EXPECT_NE(log.text().find("nmg_cmface() found another edgeuse"), std::string::npos);
}

TEST(NmgFaceMakeDeath, CmfaceRefusesBogusRequests) {
    nmgfix::ModelHolder h;
    struct vertex *a = nullptr;
    struct vertex **one[] = {&a, nullptr};
    struct Case {
        const char *name;
        struct vertex ***verts;
        int n;
        std::string expect;
    } cases[] = {
        {"no vertices", one, 0, literal("nmg_cmface() trying to make bogus face\n")},
        {"no array", nullptr, 3,
         literal("null pointer to array start\n") + "(.|\n)*" + literal("nmg_cmface\n")},
        {"null slot", one, 2, literal("verts[1]=NULL\n") + "(.|\n)*" + literal("nmg_cmface\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(nmg_cmface(h.s, c.verts, c.n), testing::ExitedWithCode(12), c.expect);
    }
    EXPECT_EXIT(nmg_cface(h.s, nullptr, 0), testing::ExitedWithCode(12),
                literal("nmg_cface() trying to make bogus face\n"));
    EXPECT_EXIT(nmg_add_loop_to_face(h.s, nullptr, nullptr, 0, OT_SAME),
                testing::ExitedWithCode(12),
                literal("nmg_add_loop_to_face: request to make 0 faces\n"));
}

TEST(NmgFaceMake, CfaceStartsAtTheLastVertexAndSharesNothing) {
    nmgfix::ModelHolder h;
    struct faceuse *quad = nmg_cface(h.s, nullptr, 4);
    struct loopuse *lu = first_lu(quad);
    std::vector<struct vertex *> vs = loop_verts(lu);
    ASSERT_EQ(vs.size(), 4u);
    EXPECT_EQ(std::set<struct vertex *>(vs.begin(), vs.end()).size(), 4u);
    for (struct vertex *v : vs) EXPECT_EQ(v->vg_p, nullptr);
    EXPECT_EQ(quad->orientation, OT_UNSPEC);
    EXPECT_EQ(quad->fumate_p->orientation, OT_UNSPEC);

    // With an array the null entries are filled and the loop runs v[3], v[0], v[1], v[2].
    struct vertex *v[4] = {nullptr, vs[1], nullptr, nullptr};
    struct faceuse *fu = nmg_cface(h.s, v, 4);
    EXPECT_EQ(loop_verts(first_lu(fu)), (std::vector<struct vertex *>{v[3], v[0], v[1], v[2]}));
    EXPECT_EQ(v[1], vs[1]);
    // The edge v[0]-v[1] is not shared with the quad's edge between the same vertices, if any.
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &first_lu(fu)->down_hd) EXPECT_EQ(uses_of_edge(eu), 2);
}

TEST(NmgFaceMake, AddLoopToFaceGivesTheLoopItsOrientation) {
    nmgfix::ModelHolder h;
    struct vertex *outer[4] = {};
    struct faceuse *fu = nmg_add_loop_to_face(h.s, nullptr, outer, 4, OT_SAME);
    EXPECT_EQ(first_lu(fu)->orientation, OT_SAME);
    EXPECT_EQ(loop_verts(first_lu(fu)),
              (std::vector<struct vertex *>{outer[3], outer[0], outer[1], outer[2]}));

    struct vertex *hole[3] = {};
    EXPECT_EQ(nmg_add_loop_to_face(h.s, fu, hole, 3, OT_OPPOSITE), fu);
    ASSERT_EQ(zu_list_len(&fu->lu_hd), 2);
    struct loopuse *hl = (struct loopuse *)fu->lu_hd.back;
    EXPECT_EQ(hl->orientation, OT_OPPOSITE);
    EXPECT_EQ(hl->lumate_p->orientation, OT_OPPOSITE);
    EXPECT_EQ(hl->lumate_p->up.fu_p, fu->fumate_p);
    EXPECT_EQ(loop_verts(hl), (std::vector<struct vertex *>{hole[2], hole[0], hole[1]}));

    // A new face made for a loop keeps the orientation asked for.
    struct faceuse *fu2 = nmg_add_loop_to_face(h.s, nullptr, nullptr, 3, OT_OPPOSITE);
    EXPECT_NE(fu2, fu);
    EXPECT_EQ(first_lu(fu2)->orientation, OT_OPPOSITE);
    EXPECT_EQ(first_lu(fu2)->lumate_p->orientation, OT_OPPOSITE);
}

TEST(NmgFacePlane, PlaneFromThreeVerticesOrRefusal) {
    const zn_tol tol = nmgfix::std_tol();
    struct Case {
        const char *name;
        std::vector<nmgfix::Pt> pts;
        int want;
        std::vector<double> plane;  // expected when want == 0 (or still attached)
        const char *log;
    } cases[] = {
        {"ccw square in z=0",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
         0,
         {0, 0, 1, 0},
         nullptr},
        {"cw square in z=2",
         {{0, 0, 2}, {0, 1, 2}, {1, 1, 2}, {1, 0, 2}},
         0,
         {0, 0, -1, -2},
         nullptr},
        {"first three collinear",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 1}},
         0,
         {0, -1, 0, 0},
         nullptr},
        {"second vertex at the first's point",
         {{0, 0, 0}, {0, 0, 0.0001}, {1, 0, 0}, {0, 1, 0}},
         0,
         {0, 0, 1, 0},
         nullptr},
        {"three collinear",
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         -1,
         {},
         "nmg_fu_planeeqn(): Cannot find three distinct vertices\n"},
        {"all at one point",
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         -1,
         {},
         "nmg_fu_planeeqn(): First loopuse contains only one edgeuse\n"},
        {"vertex off the plane",
         {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5}},
         -1,
         {0, 0, 1, 0},
         "ERROR, verts are not within tol of face\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgfix::ModelHolder h;
        std::vector<struct vertex *> v(c.pts.size(), nullptr);
        struct faceuse *fu = nmg_cface(h.s, v.data(), (int)v.size());
        for (size_t i = 0; i < v.size(); i++)
            nmg_vertex_g(v[i], c.pts[i][0], c.pts[i][1], c.pts[i][2]);
        // Rotate so that the loop's first edgeuse starts at pts[0].
        LogCapture log;
        struct loopuse *lu = first_lu(fu);
        while (((struct edgeuse *)lu->down_hd.forw)->vu_p->v_p != v[0]) {
            struct zu_list *first = lu->down_hd.forw;
            zu_list_dequeue(first);
            zu_list_insert(&lu->down_hd, first);
        }
        EXPECT_EQ(nmg_fu_planeeqn(fu, &tol), c.want);
        if (c.log) {
            EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
        }
        if (!c.plane.empty()) {
            ASSERT_NE(fu->f_p->g.plane_p, nullptr);
            EXPECT_EQ(fu->orientation, OT_SAME);
            EXPECT_EQ(fu->fumate_p->orientation, OT_OPPOSITE);
            std::vector<double> got = fu_plane(fu);
            for (int k = 0; k < 4; k++) EXPECT_NEAR(got[k], c.plane[k], 1e-12) << k;
        } else {
            EXPECT_EQ(fu->f_p->g.plane_p, nullptr);
        }
    }
}

TEST(NmgFacePlane, LoopsWithoutEdgesOrWithOneEdgeAreRefused) {
    const zn_tol tol = nmgfix::std_tol();
    nmgfix::ModelHolder h;
    struct vertex *a = nullptr;
    struct vertex **one[] = {&a};
    struct faceuse *fu = nmg_cmface(h.s, one, 1);
    nmg_vertex_g(a, 1, 2, 3);
    LogCapture log;
    EXPECT_EQ(nmg_fu_planeeqn(fu, &tol), -1);
    EXPECT_NE(log.text().find("First loopuse contains only one edgeuse"), std::string::npos);

    struct loopuse *vl = nmg_mlv(&h.s->l.magic, nullptr, OT_SAME);
    struct faceuse *vfu = nmg_mf(vl);
    log.clear();
    EXPECT_EQ(nmg_fu_planeeqn(vfu, &tol), -1);
    EXPECT_EQ(log.text(), "nmg_fu_planeeqn(): First loopuse does not contain edges\n");
}

TEST(NmgFaceCopy, DupFaceCopiesLoopsPlaneAndOrientations) {
    nmgfix::SquareWithHole src;
    nmgfix::ModelHolder dst;
    const size_t src_verts = count_of(src.m, nmg_vertex_tabulate);
    const size_t src_edges = count_of(src.m, nmg_edge_tabulate);
    const int64_t src_max = src.m->maxindex;

    struct faceuse *sides[2] = {src.fu, src.fu->fumate_p};
    for (struct faceuse *fu : sides) {
        SCOPED_TRACE(fu->orientation == OT_SAME ? "OT_SAME side" : "OT_OPPOSITE side");
        struct faceuse *nfu = nmg_dup_face(fu, dst.s);
        ASSERT_NE(nfu, nullptr);
        EXPECT_EQ(nfu->s_p, dst.s);
        EXPECT_EQ(nfu->orientation, fu->orientation);
        EXPECT_EQ(nfu->fumate_p->orientation, fu->fumate_p->orientation);
        EXPECT_EQ(fu_plane(nfu), fu_plane(fu));
        ASSERT_EQ(zu_list_len(&nfu->lu_hd), 2);
        struct loopuse *olu = first_lu(fu), *nlu = first_lu(nfu);
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(nlu->orientation, olu->orientation);
            EXPECT_EQ(nlu->lumate_p->orientation, olu->lumate_p->orientation);
            std::vector<struct vertex *> ov = loop_verts(olu), nv = loop_verts(nlu);
            ASSERT_EQ(nv.size(), ov.size());
            for (size_t i = 0; i < ov.size(); i++) {
                for (int d = 0; d < 3; d++) EXPECT_EQ(nv[i]->vg_p->coord[d], ov[i]->vg_p->coord[d]);
            }
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &nlu->down_hd) EXPECT_NE(eu->g.magic_p, nullptr);
            olu = (struct loopuse *)olu->l.forw;
            nlu = (struct loopuse *)nlu->l.forw;
        }
    }
    EXPECT_EQ(count_of(src.m, nmg_vertex_tabulate), src_verts);
    EXPECT_EQ(count_of(src.m, nmg_edge_tabulate), src_edges);
    EXPECT_EQ(src.m->maxindex, src_max);
    EXPECT_EQ(count_of(dst.m, nmg_vertex_tabulate), 16u);  // two copies, nothing shared
}

// Found by fuzzing stored NMG objects: two corners a denormal apart made an edge the line maker
// calls zero length, and copying the face ended the process there. Such an edge is copied
// without a line, as an edge between coincident corners is.
TEST(NmgFaceCopy, DupFaceLeavesAnAlmostZeroLengthEdgeWithoutALine) {
    nmgfix::ModelHolder src, dst;
    struct vertex *v[4] = {nullptr, nullptr, nullptr, nullptr};
    struct vertex **vp[4] = {&v[0], &v[1], &v[2], &v[3]};
    struct faceuse *fu = nmg_cmface(src.s, vp, 4);
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    nmg_vertex_g(v[2], 1, 1e-300, 0);
    nmg_vertex_g(v[3], 0, 1, 0);
    struct faceuse *nfu = nmg_dup_face(fu, dst.s);
    ASSERT_NE(nfu, nullptr);
    int lines = 0;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &first_lu(nfu)->down_hd) lines += eu->g.magic_p != nullptr;
    EXPECT_EQ(lines, 3);
}

TEST(NmgFaceCopy, DupFaceCopiesASurfaceAndRefusesAnEmptyFace) {
    nmgfix::BicubicPatch p;
    struct faceuse *nfu = nmg_dup_face(p.fu, p.s);
    ASSERT_NE(nfu, nullptr);
    const struct face_g_snurb *a = p.fu->f_p->g.snurb_p, *b = nfu->f_p->g.snurb_p;
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->order[0], 4);
    EXPECT_EQ(b->s_size[1], 4);
    for (int i = 0; i < 8; i++) EXPECT_EQ(b->u.knots[i], a->u.knots[i]);
    for (int i = 0; i < 48; i++) EXPECT_EQ(b->ctl_points[i], a->ctl_points[i]);

    nmgfix::ModelHolder h;
    struct faceuse *empty = nmg_cface(h.s, nullptr, 3);
    (void)nmg_klu(first_lu(empty));  // leaves the face without loops
    LogCapture log;
    EXPECT_EQ(nmg_dup_face(empty, h.s), nullptr);
    EXPECT_NE(log.text().find("NMG: encountered null 'new_fu' pointer at mod line"),
              std::string::npos);
}

TEST(NmgFaceCopy, DupLoopFillsAndReusesTheTranslationTable) {
    nmgfix::SquareWithHole src;
    nmgfix::ModelHolder dst;
    std::vector<void *> tbl((size_t)src.m->maxindex, nullptr);

    struct loopuse *nlu = nmg_dup_loop(src.outer, &dst.s->l.magic, tbl.data());
    ASSERT_NE(nlu, nullptr);
    EXPECT_EQ(nlu->up.s_p, dst.s);
    std::vector<struct vertex *> ov = loop_verts(src.outer), nv = loop_verts(nlu);
    ASSERT_EQ(nv.size(), 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(tbl[ov[i]->index], nv[i]);
    struct edgeuse *oeu = (struct edgeuse *)src.outer->down_hd.forw;
    struct edgeuse *neu = (struct edgeuse *)nlu->down_hd.forw;
    EXPECT_EQ(tbl[oeu->index], neu);
    EXPECT_EQ(tbl[oeu->e_p->index], neu);

    // A vertex loop on a vertex already copied makes its loop but reports no new one.
    struct loopuse *vl = nmg_mlv(&src.fu->l.magic, src.v[0], OT_SAME);
    LogCapture log;
    EXPECT_EQ(nmg_dup_loop(vl, &dst.s->l.magic, tbl.data()), nullptr);
    EXPECT_EQ(log.text(), "nmg_dup_loop() existing vertex in new model\n");

    // A vertex loop on a new vertex is copied with its point and recorded.
    struct loopuse *vl2 = nmg_mlv(&src.fu->l.magic, nullptr, OT_SAME);
    struct vertex *lone = ((struct vertexuse *)vl2->down_hd.forw)->v_p;
    nmg_vertex_g(lone, 7, 8, 9);
    std::vector<void *> tbl2((size_t)src.m->maxindex, nullptr);
    log.clear();
    struct loopuse *c2 = nmg_dup_loop(vl2, &dst.s->l.magic, tbl2.data());
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(log.text(), "nmg_dup_loop() new vertex in new model\n");
    struct vertex *cv = ((struct vertexuse *)c2->down_hd.forw)->v_p;
    EXPECT_EQ(tbl2[lone->index], cv);
    EXPECT_EQ(cv->vg_p->coord[2], 9);

    // Without a table every copy has vertices of its own.
    struct loopuse *again = nmg_dup_loop(src.outer, &dst.s->l.magic, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(loop_verts(again)[0], nv[0]);
}

// ---- The vertex-list fixtures ----

TEST(NmgFaceFixtures, ListBuiltModelsHaveTheirShape) {
    struct Case {
        const char *name;
        nmgfix::FaceSet *fs;
        int faces, loops_in_first, eus_in_first;
    };
    nmgfix::ListBox box;
    nmgfix::ListSquareWithHole hole;
    nmgfix::ListFigureEight eight;
    nmgfix::ListKeyhole key;
    Case cases[] = {
        {"box", &box, 6, 1, 4},
        {"square with hole", &hole, 1, 2, 4},
        {"figure eight", &eight, 1, 1, 6},
        {"keyhole", &key, 1, 1, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((int)c.fs->fu.size(), c.faces);
        EXPECT_EQ(c.fs->planes_ok, c.faces);
        EXPECT_EQ(zu_list_len(&c.fs->fu[0]->lu_hd), c.loops_in_first);
        EXPECT_EQ(zu_list_len(&first_lu(c.fs->fu[0])->down_hd), c.eus_in_first);
    }
    // Every box edge joins two faces; the keyhole's crack is one edge used twice in its loop.
    EXPECT_EQ(count_of(box.m, nmg_edge_tabulate), 12u);
    EXPECT_EQ(count_of(key.m, nmg_edge_tabulate), 9u);
    struct loopuse *hl = (struct loopuse *)hole.fu[0]->lu_hd.back;
    EXPECT_EQ(hl->orientation, OT_OPPOSITE);
    EXPECT_EQ(fu_plane(hole.fu[0]), (std::vector<double>{0, 0, 1, 0}));
}

TEST(NmgFaceFixtures, IcosphereIsClosedWithOutwardPlanes) {
    for (int sub = 0; sub <= 2; sub++) {
        SCOPED_TRACE(sub);
        nmgfix::Icosphere ico(sub);
        const size_t F = 20u << (2 * sub);
        EXPECT_EQ(ico.fu.size(), F);
        EXPECT_EQ((size_t)ico.planes_ok, F);
        const size_t V = count_of(ico.m, nmg_vertex_tabulate),
                     E = count_of(ico.m, nmg_edge_tabulate);
        EXPECT_EQ(V + F, E + 2);  // Euler characteristic of a sphere
        for (struct faceuse *fu : ico.fu) {
            const std::vector<double> pl = fu_plane(fu);
            EXPECT_GT(pl[3], 0.5);  // the origin lies inside every face's plane
            struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &first_lu(fu)->down_hd) EXPECT_EQ(uses_of_edge(eu), 4);
        }
    }
}

// ---- Gluing faces built apart ----

TEST(NmgFaceGlue, GluingJoinsEdgesAndFusesCoincidentVertices) {
    const zn_tol tol = nmgfix::std_tol();
    plottest::FreeList vlfree;
    // Two triangles over shared vertex pointers: only their edges need joining.
    nmgfix::FaceSet shared({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}},
                           nmgfix::Build::cface_glue);
    EXPECT_EQ(count_of(shared.m, nmg_edge_tabulate), 5u);
    struct edgeuse *eu;
    int four = 0;
    for (struct faceuse *fu : shared.fu) {
        ZU_LIST_FOR(eu, edgeuse, &first_lu(fu)->down_hd) four += uses_of_edge(eu) == 4;
    }
    EXPECT_EQ(four, 2);  // the diagonal, seen from each face

    // Two triangles with vertices of their own at the same points: vertices fuse first.
    nmgfix::ModelHolder h;
    struct vertex *a[3] = {}, *b[3] = {};
    struct faceuse *fa = nmg_cface(h.s, a, 3);
    struct faceuse *fb = nmg_cface(h.s, b, 3);
    const double pa[3][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const double pb[3][3] = {{0, 0, 0}, {1, 1, 0}, {0, 1, 0.0001}};
    for (int i = 0; i < 3; i++) {
        nmg_vertex_g(a[i], pa[i][0], pa[i][1], pa[i][2]);
        nmg_vertex_g(b[i], pb[i][0], pb[i][1], pb[i][2]);
    }
    struct faceuse *both[] = {fa, fb};
    nmg_gluefaces(both, 2, vlfree.get(), &tol);
    EXPECT_EQ(count_of(h.m, nmg_vertex_tabulate), 4u);
    EXPECT_EQ(count_of(h.m, nmg_edge_tabulate), 5u);

    // Faces without edges, or none at all, leave the model as it was.
    struct loopuse *vl = nmg_mlv(&h.s->l.magic, nullptr, OT_SAME);
    struct faceuse *vfu = nmg_mf(vl);
    nmg_gluefaces(&vfu, 1, vlfree.get(), &tol);
    nmg_gluefaces(nullptr, 0, vlfree.get(), &tol);
    EXPECT_EQ(count_of(h.m, nmg_edge_tabulate), 5u);
}

TEST(NmgFaceGlue, GluedIcosphereIsClosed) {
    nmgfix::Icosphere ico(2, nmgfix::Build::cface_glue);
    const size_t F = 320;
    EXPECT_EQ((size_t)ico.planes_ok, F);
    const size_t V = count_of(ico.m, nmg_vertex_tabulate), E = count_of(ico.m, nmg_edge_tabulate);
    EXPECT_EQ(E, 480u);
    EXPECT_EQ(V + F, E + 2);
    for (struct faceuse *fu : ico.fu) {
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &first_lu(fu)->down_hd) EXPECT_EQ(uses_of_edge(eu), 4);
    }
}
