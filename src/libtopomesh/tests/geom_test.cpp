// Geometry of NMG topology: points, normals, parameters, lines, curves, planes, surfaces and
// bounding boxes, on the shared test models.
#include <gtest/gtest.h>

#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nurb.h>
#include <zu/malloc.h>

#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgfix::ModelHolder;
using nmgtest::LogCapture;

// Counts the members of a list without its head. The tests use it to count the edgeuses on a line
// or the faces on a plane, so one edge with a single use pair gives 2, not 1.
int ring_len(const struct zu_list *hd) {
    return zu_list_len(hd);
}

void expect_point(const fastf_t *got, double x, double y, double z, double eps = 1e-12) {
    EXPECT_NEAR(got[0], x, eps);
    EXPECT_NEAR(got[1], y, eps);
    EXPECT_NEAR(got[2], z, eps);
}

// A wire edge from p1 to p2 in the holder's shell.
struct edgeuse *wire_edge(ModelHolder &h, const point_t p1, const point_t p2) {
    // The null vertex arguments make nmg_me create two new vertices. The edgeuse returned starts
    // at the first and its mate at the second, so setting the points through eu and eu->eumate_p
    // fixes the direction as p1 to p2.
    struct edgeuse *eu = nmg_me(nullptr, nullptr, h.s);
    nmg_vertex_gv(eu->vu_p->v_p, p1);
    nmg_vertex_gv(eu->eumate_p->vu_p->v_p, p2);
    return eu;
}

TEST(NmgVertexGeom, PointIsMadeOnceThenOverwritten) {
    ModelHolder h;
    struct vertex *v = h.s->vu_p->v_p;
    // maxindex is the next index the model will hand out. A new record takes the current value and
    // raises the counter by one, so comparing it before and after a call shows whether the call
    // allocated anything.
    const int64_t before = h.m->maxindex;
    const point_t p = {1, 2, 3};
    nmg_vertex_gv(v, p);
    ASSERT_NE(v->vg_p, nullptr);
    EXPECT_EQ(v->vg_p->magic, NMG_VERTEX_G_MAGIC);
    EXPECT_EQ(v->vg_p->index, before);
    EXPECT_EQ(h.m->maxindex, before + 1);
    struct vertex_g *vg = v->vg_p;
    {
        LogCapture log(NMG_DEBUG_BASIC);
        nmg_vertex_g(v, 4, 5, 6);
        // Two lines are expected, in this order, because nmg_vertex_g logs its own call and then
        // passes the point on to nmg_vertex_gv, which logs as well.
        EXPECT_EQ(log.text(), nmgtest::fmt("nmg_vertex_g(v=%p, pt=(4 5 6))\n", (void *)v) +
                                  nmgtest::fmt("nmg_vertex_gv(v=%p, pt=(4 5 6))\n", (void *)v));
    }
    EXPECT_EQ(v->vg_p, vg);
    EXPECT_EQ(h.m->maxindex, before + 1);
    expect_point(vg->coord, 4, 5, 6);
}

TEST(NmgVertexGeom, VertexuseNormal) {
    ModelHolder h;
    struct vertexuse *vu = h.s->vu_p;
    const vect_t n1 = {0, 0, 1}, n2 = {1, 0, 0};
    nmg_vertexuse_nv(vu, n1);
    ASSERT_NE(vu->a.magic_p, nullptr);
    EXPECT_EQ(*vu->a.magic_p, NMG_VERTEXUSE_A_PLANE_MAGIC);
    struct vertexuse_a_plane *a = vu->a.plane_p;
    const int64_t idx = h.m->maxindex;
    // The second normal must land in the record made by the first. The pointer and maxindex stay
    // the same and only N changes, so code that holds the plane attribute keeps a valid pointer.
    nmg_vertexuse_nv(vu, n2);
    EXPECT_EQ(vu->a.plane_p, a);
    EXPECT_EQ(h.m->maxindex, idx);
    expect_point(a->N, 1, 0, 0);
}

TEST(NmgEdgeGeom, WireEdgeLine) {
    ModelHolder h;
    const point_t a = {0, 0, 0}, b = {1, 0, 0};
    struct edgeuse *eu = wire_edge(h, a, b);
    nmg_edge_g(eu);
    ASSERT_NE(eu->g.magic_p, nullptr);
    struct edge_g_lseg *eg = eu->g.lseg_p;
    EXPECT_EQ(eg->l.magic, NMG_EDGE_G_LSEG_MAGIC);
    EXPECT_EQ(eu->eumate_p->g.lseg_p, eg);
    expect_point(eg->e_pt, 0, 0, 0);
    // The direction is the start point minus the mate's point: (0,0,0) - (1,0,0) = (-1,0,0). It
    // points against the way eu runs, which matters to code that derives a side or an angle from
    // e_dir.
    expect_point(eg->e_dir, -1, 0, 0);
    EXPECT_EQ(ring_len(&eg->eu_hd2), 2);
    // The line's list threads through each edgeuse's second link, l2, not its first, so an entry
    // has to be converted back with NMG_EU_FROM_L2 before it can be compared. The use passed to
    // nmg_edge_g comes first and its mate last.
    EXPECT_EQ(NMG_EU_FROM_L2(eg->eu_hd2.forw), eu);
    EXPECT_EQ(NMG_EU_FROM_L2(eg->eu_hd2.back), eu->eumate_p);
}

TEST(NmgEdgeGeom, NewLineIsSharedByEveryUseOfTheEdge) {
    ModelHolder h;
    std::vector<struct vertex *> v(4, nullptr);
    // The null entries of v are filled in as faces are made, and the second face reuses v[0] and
    // v[1]. The points can therefore only be set afterwards, once the vertices exist.
    struct faceuse *f0 = nmgfix::face_over(h.s, v, {0, 1, 2});
    struct faceuse *f1 = nmgfix::face_over(h.s, v, {1, 0, 3});
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    nmg_vertex_g(v[2], 0, 1, 0);
    nmg_vertex_g(v[3], 0, 0, 1);
    struct edgeuse *e0 = nmgfix::eu_from(f0, v[0]);
    struct edgeuse *e1 = nmgfix::eu_from(f1, v[1]);
    // Until this join the two faces have separate edges between the same two vertices. Joining
    // puts both use pairs on one edge, which is what lets a single nmg_edge_g call reach all four
    // uses.
    nmg_je(e0, e1);
    const int64_t before = h.m->maxindex;
    nmg_edge_g(e1);
    EXPECT_EQ(h.m->maxindex, before + 1);
    // Two faces times an edgeuse and its mate gives 4 uses on the line, for one index consumed.
    // The call was made on e1, so e0 and its mate can only have got the line through the radial
    // ring.
    EXPECT_EQ(ring_len(&e1->g.lseg_p->eu_hd2), 4);
    EXPECT_EQ(e0->g.lseg_p, e1->g.lseg_p);
    EXPECT_EQ(e0->eumate_p->g.lseg_p, e1->g.lseg_p);
}

TEST(NmgEdgeGeom, JoinsTheLineOfARadialNeighbour) {
    ModelHolder h;
    std::vector<struct vertex *> v(4, nullptr);
    struct faceuse *f0 = nmgfix::face_over(h.s, v, {0, 1, 2});
    struct faceuse *f1 = nmgfix::face_over(h.s, v, {1, 0, 3});
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    nmg_vertex_g(v[2], 0, 1, 0);
    nmg_vertex_g(v[3], 0, 0, 1);
    struct edgeuse *e0 = nmgfix::eu_from(f0, v[0]);
    struct edgeuse *e1 = nmgfix::eu_from(f1, v[1]);
    // Here the line is made before the join, so only e0 and its mate have it. After nmg_je, e1
    // shares the edge but still has no line, and nmg_edge_g(e1) has to adopt its neighbour's
    // instead of allocating one.
    nmg_edge_g(e0);
    struct edge_g_lseg *line = e0->g.lseg_p;
    nmg_je(e0, e1);
    const int64_t before = h.m->maxindex;
    nmg_edge_g(e1);
    // An unchanged maxindex shows that no second line was made. Two lines on one edge would let
    // its uses disagree about the geometry.
    EXPECT_EQ(h.m->maxindex, before);
    EXPECT_EQ(e1->g.lseg_p, line);
    EXPECT_EQ(e1->eumate_p->g.lseg_p, line);
    EXPECT_EQ(ring_len(&line->eu_hd2), 4);
}

TEST(NmgEdgeGeom, UseEdgeG) {
    ModelHolder h;
    const point_t a = {0, 0, 0}, b = {1, 0, 0}, c = {0, 1, 0};
    struct edgeuse *eu1 = wire_edge(h, a, b);
    struct edgeuse *eu2 = wire_edge(h, a, c);
    nmg_edge_g(eu1);
    nmg_edge_g(eu2);
    struct edge_g_lseg *l1 = eu1->g.lseg_p, *l2 = eu2->g.lseg_p;
    // A return of 0 covers both cases in which nothing moves: no line given, or the line already
    // in use. The second must not detach eu1 first, since that would empty l1 and free the very
    // line being assigned.
    EXPECT_EQ(nmg_use_edge_g(eu1, nullptr), 0);
    EXPECT_EQ(nmg_use_edge_g(eu1, &l1->l.magic), 0);
    EXPECT_EQ(eu1->g.lseg_p, l1);
    EXPECT_EQ(ring_len(&l1->eu_hd2), 2);
    // Moving the only pair of l2 onto l1 frees l2.
    EXPECT_EQ(nmg_use_edge_g(eu2, &l1->l.magic), 1);
    EXPECT_EQ(eu2->g.lseg_p, l1);
    EXPECT_EQ(eu2->eumate_p->g.lseg_p, l1);
    // The mate moves along with the edgeuse it is called for, so one call takes l1 from 2 uses to
    // 4. From here on l2 must not be dereferenced.
    EXPECT_EQ(ring_len(&l1->eu_hd2), 4);
    (void)l2;
}

// Runs one fatal call sequence, chosen by which, for the death test below. Each sequence is meant
// to end the process inside its last call; a normal return makes EXPECT_EXIT fail.
void edge_fault(int which) {
                ModelHolder h;
                const point_t a = {0, 0, 0}, b = {1, 0, 0};
                const fastf_t uvw[3] = {0, 0, 0};
                const vect_t n = {0, 0, 1};
                const zn_tol tol = nmgfix::std_tol();
                struct edgeuse *eu = nullptr;
                switch (which) {
                    case 0:
                        eu = nmg_me(nullptr, nullptr, h.s);
                        nmg_vertex_gv(eu->vu_p->v_p, a);
                        nmg_vertex_gv(eu->eumate_p->vu_p->v_p, b);
                        // Joining the end vertices makes the edge start and end at the same
                        // vertex. This differs from case 2, where two distinct vertices merely
                        // have equal coordinates, and the two give different messages.
                        nmg_jv(eu->vu_p->v_p, eu->eumate_p->vu_p->v_p);
                        nmg_edge_g(eu);
                        break;
                    case 1:
                        eu = wire_edge(h, a, b);
                        nmg_edge_g(eu);
                        // The first call succeeds and gives the edge its line; the second is the
                        // one that must fail. nmg_edge_g only creates geometry, and replacing a
                        // line is the job of nmg_use_edge_g.
                        nmg_edge_g(eu);
                        break;
                    case 2:
                        eu = wire_edge(h, a, a);
                        nmg_edge_g(eu);
                        break;
                    case 3:
                        eu = wire_edge(h, a, b);
                        nmg_vertexuse_a_cnurb(eu->vu_p, uvw);
                        // A vertexuse has a single attribute slot, either a normal or curve
                        // parameters. With parameters already in it, a normal is refused, whereas
                        // a normal over a normal is simply overwritten.
                        nmg_vertexuse_nv(eu->vu_p, n);
                        break;
                    case 4:
                        eu = wire_edge(h, a, b);
                        nmg_vertexuse_a_cnurb(eu->vu_p, uvw);
                        nmg_vertexuse_a_cnurb(eu->vu_p, uvw);
                        break;
                    case 5:
                        // The lone vertexuse is all that a new shell holds, so killing it leaves
                        // nmg_shell_a with nothing to bound.
                        nmg_kvu(h.s->vu_p);
                        nmg_shell_a(h.s, &tol);
                        break;
                }
            }

TEST(NmgEdgeGeomDeathTest, Faults) {
    struct Case {
        const char *name;
        int which;
        const char *msg;
    } cases[] = {
        {"same vertex", 0, "nmg_edge_g\\(\\): Warning - edge runs from\\+to same vertex, 0 len!\n"},
        {"line twice", 1, "nmg_edge_g\\(\\) geometry already assigned\n"},
        {"zero length", 2, "nmg_edge_g\\(\\):  0 length edge\n"},
        {"normal on curve use", 3,
         "nmg_vertexuse_nv\\(\\) Illegal assignment of normal vector to edge_g_cnurb vertexuse\n"},
        {"parameters twice", 4, "nmg_vertexuse_a_cnurb\\(\\) vu has attribute already\n"},
        {"empty shell box", 5, "nmg_shell_a\n"},
    };
    // EXPECT_EXIT runs the call in a child process, so the exit with status 12 does not end the
    // test program. The message is a regular expression searched for in the child's error output:
    // parentheses and plus signs are escaped, and other text may surround the match.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(edge_fault(c.which), testing::ExitedWithCode(12), c.msg);
    }
}

// A square face with a NURBS surface and parameters on one edge's two vertexuses.
struct SnurbSquare : ModelHolder {
    std::vector<struct vertex *> v;
    struct faceuse *fu = nullptr;
    struct edgeuse *eu = nullptr;
    SnurbSquare() {
        v.assign(4, nullptr);
        fu = nmgfix::face_over(s, v, {0, 1, 2, 3});
        // The corners go round the unit square: i = 0 to 3 gives (0,0), (1,0), (1,1), (0,1). x is
        // 1 for the middle two and y is 1 for the last two.
        for (int i = 0; i < 4; i++) nmg_vertex_g(v[i], i == 1 || i == 2, i >= 2, 0);
        // Order 2 with 2 control points needs 2 + 2 = 4 knots in each direction, which is where
        // the 4, 4 comes from. The null arrays leave the knots and the mesh to the library.
        nmg_face_g_snurb(fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2, RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, 0),
                         nullptr);
        eu = nmgfix::eu_from(fu, v[0]);
        // p1 belongs to the use at v[0] and p2 to its mate's use at v[1]. They have to be in place
        // before a curve is made with no points given, because its end control points are taken
        // from them.
        const fastf_t p1[3] = {0.1, 0.2, 0.3}, p2[3] = {0.4, 0.5, 0.6};
        nmg_vertexuse_a_cnurb(eu->vu_p, p1);
        nmg_vertexuse_a_cnurb(eu->eumate_p->vu_p, p2);
    }
};

TEST(NmgEdgeGeom, CurveKnotsAndEndPoints) {
    struct Case {
        const char *name;
        int order, n_knots;
        std::vector<double> want;
    } cases[] = {
        {"order 2, 4 knots", 2, 4, {0, 0, 1, 1}},
        {"order 2, 5 knots", 2, 5, {0, 0, 0.5, 1, 1}},
        {"order 3, 7 knots", 3, 7, {0, 0, 0, 0.5, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SnurbSquare sq;
        const int pt4 = RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_UV, RT_NURB_PT_RATIONAL);
        nmg_edge_g_cnurb(sq.eu, c.order, c.n_knots, nullptr, 3, pt4, nullptr);
        struct edge_g_cnurb *eg = sq.eu->g.cnurb_p;
        ASSERT_NE(eg, nullptr);
        EXPECT_EQ(eg->l.magic, NMG_EDGE_G_CNURB_MAGIC);
        EXPECT_EQ(eg->k.magic, NMG_KNOT_VECTOR_MAGIC);
        EXPECT_EQ(sq.eu->eumate_p->g.cnurb_p, eg);
        // This has to be an ASSERT: the loop below indexes knots by the wanted size and would read
        // past the end of a shorter vector.
        ASSERT_EQ(eg->k.k_size, (int)c.want.size());
        for (size_t i = 0; i < c.want.size(); i++) EXPECT_NEAR(eg->k.knots[i], c.want[i], 1e-12) << i;
        // Three points of four coordinates make 12 values. The first and last are the parameters
        // of the edge's two ends with weight 1 appended, and the middle point is left at zero. The
        // point count is 3 in each case, so one table serves them all.
        const double want_pts[12] = {0.1, 0.2, 0.3, 1, 0, 0, 0, 0, 0.4, 0.5, 0.6, 1};
        for (int i = 0; i < 12; i++) EXPECT_EQ(eg->ctl_points[i], want_pts[i]) << i;
    }
}

TEST(NmgEdgeGeom, CurveAdoptsGivenArraysAndPlinear) {
    SnurbSquare sq;
    // The arrays come from zu_malloc and are not freed here, because the curve keeps these very
    // pointers instead of copying. Stack arrays would not do. Two points of two coordinates need
    // the 4 values in pts.
    fastf_t *kv = (fastf_t *)zu_malloc(4 * sizeof(fastf_t), "test knots");
    fastf_t *pts = (fastf_t *)zu_malloc(4 * sizeof(fastf_t), "test points");
    for (int i = 0; i < 4; i++) kv[i] = pts[i] = i;
    nmg_edge_g_cnurb(sq.eu, 2, 4, kv, 2, RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_UV, 0), pts);
    EXPECT_EQ(sq.eu->g.cnurb_p->k.knots, kv);
    EXPECT_EQ(sq.eu->g.cnurb_p->ctl_points, pts);

    struct edgeuse *next = (struct edgeuse *)sq.eu->l.forw;
    const fastf_t p[3] = {1, 1, 0};
    nmg_vertexuse_a_cnurb(next->eumate_p->vu_p, p);
    // next runs from v[1] to v[2]. Its vertexuse at v[1] is not the one used by the mate of sq.eu,
    // so it needs its own attribute. Copying that mate's parameters makes the two edges meet at
    // (0.4, 0.5, 0.6) in parameter space as well.
    nmg_vertexuse_a_cnurb(next->vu_p, sq.eu->eumate_p->vu_p->a.cnurb_p->param);
    nmg_edge_g_cnurb_plinear(next);
    // Order 0 marks this kind of curve. It has no knots or control points, so code that handles
    // cnurb edges must check the order before it reads either array.
    EXPECT_EQ(next->g.cnurb_p->order, 0);
    EXPECT_EQ(next->g.cnurb_p->k.knots, nullptr);
    EXPECT_EQ(next->g.cnurb_p->ctl_points, nullptr);
    EXPECT_EQ(next->eumate_p->g.cnurb_p, next->g.cnurb_p);
}

// The counterpart of edge_fault for curves and surfaces. SnurbSquare has already set the end
// parameters, so the calls are not stopped for want of those and reach the check being tested.
void curve_fault(int which) {
                SnurbSquare sq;
                const int pt2 = RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_UV, 0);
                switch (which) {
                    case 0: nmg_edge_g_cnurb(sq.eu, 2, 4, nullptr, 1, pt2, nullptr); break;
                    case 1: nmg_edge_g_cnurb(sq.eu, 2, 4, nullptr, 2, RT_NURB_MAKE_PT_TYPE(5, 3, 0), nullptr); break;
                    case 2:
                        nmg_edge_g_cnurb(sq.eu, 2, 4, nullptr, 2, pt2, nullptr);
                        nmg_edge_g_cnurb(sq.eu, 2, 4, nullptr, 2, pt2, nullptr);
                        break;
                    case 3:
                        nmg_edge_g_cnurb_plinear(sq.eu);
                        nmg_edge_g_cnurb_plinear(sq.eu);
                        break;
                    case 4:
                        // One call is enough here, because the SnurbSquare constructor has already
                        // given this face its surface.
                        nmg_face_g_snurb(sq.fu, 2, 2, 4, 4, nullptr, nullptr, 2, 2, pt2, nullptr);
                        break;
                }
            }

TEST(NmgEdgeGeomDeathTest, CurveFaults) {
    struct Case {
        const char *name;
        int which;
        const char *msg;
    } cases[] = {
        {"one point", 0, "nmg_edge_g_cnurb\\(\\) n_pts < 2\n"},
        {"five coordinates", 1, "nmg_edge_g_cnurb\\(\\) bad ncoord\\?\n"},
        {"twice", 2, "nmg_edge_g_cnurb\\(\\) geometry already assigned\n"},
        {"plinear twice", 3, "nmg_edge_g_cnurb_plinear\\(\\) geometry already assigned\n"},
        {"surface twice", 4, "nmg_face_g_snurb\\(\\) face already has geometry\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(curve_fault(c.which), testing::ExitedWithCode(12), c.msg);
    }
}

TEST(NmgFaceGeom, PlaneAndFlip) {
    nmgfix::TwoFacesOneEdge t;
    struct face *f = t.fu[0]->f_p;
    const plane_t p = {0, 0, 1, 2};
    // The flip is set before the plane is assigned because nmg_face_g consults it. For a flipped
    // face used by its OT_SAME side, (0,0,1,2) is stored as (0,0,-1,-2), and reading it back
    // through the flip gives the plane asked for.
    f->flip = 1;
    nmg_face_g(t.fu[0], p);
    for (int k = 0; k < 4; k++) EXPECT_EQ(f->g.plane_p->N[k], -p[k]);
    // What the faceuse reads: the stored plane, negated when the face is flipped.
    for (int k = 0; k < 4; k++) EXPECT_EQ(f->flip ? -f->g.plane_p->N[k] : f->g.plane_p->N[k], p[k]);
    // Only the stored plane takes the sign. The orientations of the faceuse and its mate must stay
    // as they were.
    EXPECT_EQ(t.fu[0]->orientation, OT_SAME);
    EXPECT_EQ(t.fu[0]->fumate_p->orientation, OT_OPPOSITE);
}

TEST(NmgFaceGeom, NewPlaneForOneOfTwoSharers) {
    nmgfix::TwoFacesOneEdge t;
    struct face *f0 = t.fu[0]->f_p, *f1 = t.fu[1]->f_p;
    // Puts both faces on one plane record. Writing a new plane into that record for one face would
    // move the other too, so nmg_face_new_g has to give f1 a record of its own.
    nmg_jfg(f0, f1);
    struct face_g_plane *shared = f0->g.plane_p;
    ASSERT_EQ(f1->g.plane_p, shared);
    const plane_t q = {0, 0, 1, 5};
    const int64_t before = t.m->maxindex;
    nmg_face_new_g(t.fu[1], q);
    EXPECT_NE(f1->g.plane_p, shared);
    EXPECT_EQ(f1->flip, 0);
    EXPECT_EQ(f1->g.plane_p->N[3], 5);
    // Each plane lists the faces on it. After the split both lists hold one face, and the plane f0
    // keeps still has its old distance of 0.
    EXPECT_EQ(ring_len(&f1->g.plane_p->f_hd), 1);
    EXPECT_EQ(ring_len(&shared->f_hd), 1);
    EXPECT_EQ(shared->N[3], 0);
    EXPECT_EQ(t.m->maxindex, before + 1);
    // Sole user: the plane is overwritten in place.
    struct face_g_plane *own = f1->g.plane_p;
    const plane_t r = {0, 1, 0, 3};
    // f1 is now alone on its plane, so nothing else can be disturbed and the record can be reused.
    // Had it been shared, this call would have made another one.
    nmg_face_new_g(t.fu[1], r);
    EXPECT_EQ(f1->g.plane_p, own);
    EXPECT_EQ(own->N[1], 1);
}

TEST(NmgBoxes, LoopBoxes) {
    ModelHolder h;
    const zn_tol tol = nmgfix::std_tol();
    struct loopuse *lu = nmg_mlv(&h.s->l.magic, nullptr, OT_SAME);
    // A loop's down_hd holds either one vertexuse or a ring of edgeuses. The cast is valid because
    // nmg_mlv makes a loop on a single vertex.
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    nmg_vertex_g(vu->v_p, 1, 2, 3);
    nmg_loop_a(lu->l_p, &tol);
    struct loop_a *lg = lu->l_p->lg_p;
    ASSERT_NE(lg, nullptr);
    // A single point is flat along all three axes, so each side moves out by 0.00025, half the
    // tolerance distance: x runs from 0.99975 to 1.00025.
    expect_point(lg->min_pt, 1 - 0.00025, 2 - 0.00025, 3 - 0.00025, 1e-15);
    expect_point(lg->max_pt, 1 + 0.00025, 2 + 0.00025, 3 + 0.00025, 1e-15);
    // Recomputing reuses the record.
    nmg_loop_a(lu->l_p, &tol);
    EXPECT_EQ(lu->l_p->lg_p, lg);

    // An edge loop without lines gets them on the way; the flat axis is widened.
    std::vector<struct vertex *> v(3, nullptr);
    struct loopuse *wl = nmgfix::wire_loop(h.s, v, {0, 1, 2});
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 2, 0, 0);
    nmg_vertex_g(v[2], 0, 1, 0);
    nmg_loop_a(wl->l_p, &tol);
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &wl->down_hd) EXPECT_NE(eu->g.magic_p, nullptr);
    // The triangle spans 0 to 2 in x and 0 to 1 in y, and those bounds stay exact. Only z, where
    // all points are 0, is widened, to -0.00025 and 0.00025.
    expect_point(wl->l_p->lg_p->min_pt, 0, 0, -0.00025, 1e-15);
    expect_point(wl->l_p->lg_p->max_pt, 2, 1, 0.00025, 1e-15);
}

TEST(NmgBoxes, BoxFixtureBounds) {
    const point_t mn = {-1, 0, 2}, mx = {3, 1, 4};
    nmgfix::Box b(mn, mx);
    ASSERT_NE(b.r->ra_p, nullptr);
    // Each face is flat along one axis and widened there by half of dist on both sides.
    const double h = 0.00025;
    // The outer margin comes from the faces, not from a step at region level. The -x face is flat
    // at x = -1 and reaches -1.00025, while the faces spanning x stop at exactly -1, so their
    // union has the margin on all sides.
    expect_point(b.r->ra_p->min_pt, -1 - h, 0 - h, 2 - h);
    expect_point(b.r->ra_p->max_pt, 3 + h, 1 + h, 4 + h);
    expect_point(b.s->sa_p->min_pt, -1 - h, 0 - h, 2 - h);
    // The +x face is flat in x: its box is dist thick.
    struct face *fx = b.fu[5]->f_p;
    EXPECT_NEAR(fx->min_pt[0], 3 - 0.00025, 1e-12);
    EXPECT_NEAR(fx->max_pt[0], 3 + 0.00025, 1e-12);
    EXPECT_NEAR(fx->min_pt[1], 0, 1e-12);
    // Every edge has two pairs of uses on one line.
    for (int i = 0; i < 6; i++) {
        struct loopuse *lu = (struct loopuse *)b.fu[i]->lu_hd.forw;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            ASSERT_NE(eu->g.magic_p, nullptr);
            // Two faces meet at each edge of the box, each with an edgeuse and its mate, hence 4
            // uses on the line. With one face only, radial_p would lead back to the mate, which
            // the next check rules out.
            EXPECT_EQ(ring_len(&eu->g.lseg_p->eu_hd2), 4);
            EXPECT_NE(eu->radial_p, eu->eumate_p);
            EXPECT_EQ(eu->radial_p->radial_p, eu);
        }
    }
}

TEST(NmgBoxes, SpecialCases) {
    const zn_tol tol = nmgfix::std_tol();
    // A region without shells keeps the starting box.
    struct model *m = nmg_mmr();
    struct nmgregion *r = (struct nmgregion *)m->r_hd.forw;
    nmg_region_a(r, &tol);
    // The starting box is inside out, with min at 1e73 and max at -1e73, so that the first real
    // bound replaces both. With nothing to add it stays that way, and a caller can tell an empty
    // box by min being greater than max.
    EXPECT_EQ(r->ra_p->min_pt[0], 1e73);
    EXPECT_EQ(r->ra_p->max_pt[2], -1e73);
    // This model was made directly and not through a holder, so it has to be killed by hand.
    nmg_km(m);

    // A face whose only loop is a placeholder keeps the starting box.
    nmgfix::FigureEight f8;
    // The loopuse and its mate are both marked, so the loop is a placeholder from whichever side
    // of the face it is reached.
    f8.lu->orientation = OT_BOOLPLACE;
    f8.lu->lumate_p->orientation = OT_BOOLPLACE;
    nmg_face_bb(f8.fu->f_p, &tol);
    EXPECT_EQ(f8.fu->f_p->min_pt[0], 1e73);
    EXPECT_EQ(f8.fu->f_p->max_pt[0], -1e73);

    // A NURBS face is widened by its surface's control points.
    nmgfix::BicubicPatch bp;
    nmg_face_bb(bp.fu->f_p, &tol);
    // The boundary loop alone is flat in z and would give -0.00025 to 0.00025. The control points
    // then raise the top to 1.0, without a margin of their own, and leave the bottom as the loop
    // set it.
    EXPECT_NEAR(bp.fu->f_p->max_pt[2], 1.0, 1e-12);
    EXPECT_NEAR(bp.fu->f_p->min_pt[2], -0.00025, 1e-12);
}

void loop_without_children() {
    ModelHolder h;
    const zn_tol tol = nmgfix::std_tol();
    struct loopuse *lu = nmg_mlv(&h.s->l.magic, nullptr, OT_SAME);
    // Removing the loop's only vertexuse leaves an empty child list, so nmg_loop_a finds neither a
    // vertexuse nor an edgeuse there and must stop.
    nmg_kvu((struct vertexuse *)lu->down_hd.forw);
    nmg_loop_a(lu->l_p, &tol);
}

TEST(NmgBoxesDeathTest, LoopWithoutChildren) {
    EXPECT_EXIT(loop_without_children(), testing::ExitedWithCode(12),
                "nmg_loop_a\\(\\) loopuse down is .*nmg_loop_a\\(\\) loopuse has bad child\n");
}

TEST(NmgGeomLog, BasicDebugLines) {
    ModelHolder h;
    const point_t a = {0, 0, 0}, b = {1, 0, 0};
    const zn_tol tol = nmgfix::std_tol();
    struct edgeuse *eu = wire_edge(h, a, b);
    // Capturing starts after the wire edge is built, so the calls that made it do not show up in
    // the text compared below.
    LogCapture log(NMG_DEBUG_BASIC);
    nmg_edge_g(eu);
    EXPECT_EQ(log.text(), nmgtest::fmt("nmg_edge_g(eu=%p) eg=%p\n", (void *)eu, (void *)eu->g.lseg_p));
    log.clear();
    uint32_t *eg = eu->g.magic_p;
    EXPECT_EQ(nmg_use_edge_g(eu, eg), 0);
    EXPECT_EQ(log.text(), nmgtest::fmt("nmg_use_edge_g(eu=%p, magic_p=%p) old_eg=%p, ret=0\n", (void *)eu,
                                       (void *)eg, (void *)eg));
    log.clear();
    nmg_region_a(h.r, &tol);
    // The region logs before it goes down to its shells, so its line comes first.
    EXPECT_EQ(log.text(), nmgtest::fmt("nmg_region_a(r=%p, tol=%p)\n", (void *)h.r, (const void *)&tol) +
                              nmgtest::fmt("nmg_shell_a(s=%p, tol=%p)\n", (void *)h.s, (const void *)&tol));
    log.clear();
    nmgfix::TwoFacesOneEdge t;
    // The capture is still running while the fixture above is built. Its log lines are dropped
    // here so that only the nmg_face_g call is compared.
    log.clear();
    const plane_t p = {0, 0, 1, 0.5};
    nmg_face_g(t.fu[0], p);
    EXPECT_EQ(log.text(), nmgtest::fmt("nmg_face_g(fu=%p, p=(0 0 1 0.5))\n", (void *)t.fu[0]));
}

// There are no EXPECT lines because nmg_vmodel is itself the check: the test passes if it returns
// for each fixture. The other tests build on these models, so a failure here should be looked at
// first.
TEST(NmgFixtures, ModelsPassValidation) {
    nmgfix::Box b;
    nmg_vmodel(b.m);
    nmgfix::FigureEight f8;
    nmg_vmodel(f8.m);
    nmgfix::TwoFacesOneEdge t;
    nmg_vmodel(t.m);
    nmgfix::BicubicPatch bp;
    nmg_vmodel(bp.m);
}

TEST(NmgFixtures, ShapesAreAsDescribed) {
    nmgfix::FigureEight f8;
    // The loop visits v[0] twice, going 0, 1, 2, 0, 3, 4, so five vertices make six edgeuses.
    EXPECT_EQ(ring_len(&f8.lu->down_hd), 6);
    EXPECT_EQ(ring_len(&f8.v[0]->vu_hd), 4);  // two uses in each loopuse of the face
    EXPECT_EQ(f8.fu->orientation, OT_SAME);
    struct edgeuse *eu = (struct edgeuse *)f8.lu->down_hd.forw;
    const int order[6] = {0, 1, 2, 0, 3, 4};
    // The count ends the walk, not the list head. After the sixth use eu steps onto the head
    // itself, which is not an edgeuse, and the loop stops before reading it.
    for (int i = 0; i < 6; i++, eu = (struct edgeuse *)eu->l.forw) EXPECT_EQ(eu->vu_p->v_p, f8.v[order[i]]) << i;

    nmgfix::TwoFacesOneEdge t;
    EXPECT_EQ(t.shared->e_p, nmgfix::eu_from(t.fu[1], t.v[1])->e_p);
    // The second face's use is looked up from v[1] because the two faces run along the shared edge
    // in opposite directions. Being on the same edge is not enough: the two uses must also be
    // direct radial partners.
    EXPECT_EQ(t.shared->radial_p, nmgfix::eu_from(t.fu[1], t.v[1]));

    nmgfix::BicubicPatch bp;
    struct face_g_snurb *sg = bp.fu->f_p->g.snurb_p;
    EXPECT_EQ(sg->l.magic, NMG_FACE_G_SNURB_MAGIC);
    EXPECT_EQ(sg->u.magic, NMG_KNOT_VECTOR_MAGIC);
    struct loopuse *lu = (struct loopuse *)bp.fu->lu_hd.forw;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        ASSERT_NE(eu->g.magic_p, nullptr);
        // The patch's trimming edges are all of the order 0 kind, so their shape rests on the
        // vertexuse parameters, and each use in the loop must carry them.
        EXPECT_EQ(eu->g.cnurb_p->order, 0);
        EXPECT_EQ(*eu->vu_p->a.magic_p, NMG_VERTEXUSE_A_CNURB_MAGIC);
    }
}

}  // namespace
