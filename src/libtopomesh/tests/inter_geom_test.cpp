// Edge-geometry searches, vertex repair and on-line tests; edgeuses against a face in 3D; the line
// of intersection against the edges and self-loops of a face.
#include <gtest/gtest.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_inter.h>
#include <topomesh/nmg_inter_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

namespace {

using nmgfix::ModelHolder;
using nmgfix::Pt;
using nmgtest::LogCapture;

const zn_tol kTol = ZN_TOL_INIT_STD;  // dist 0.0005

struct vertex *start_v(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}
struct vertex *end_v(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

const fastf_t *pnt(const struct vertex *v) {
    return v->vg_p->coord;
}

bool at(const struct vertex *v, const Pt &p) {
    return v && v->vg_p && fabs(pnt(v)[0] - p[0]) < 1e-9 && fabs(pnt(v)[1] - p[1]) < 1e-9 &&
           fabs(pnt(v)[2] - p[2]) < 1e-9;
}

// Edgeuses of the faceuse's edge loops.
std::vector<struct edgeuse *> face_eus(const struct faceuse *fu) {
    std::vector<struct edgeuse *> out;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) out.push_back(eu);
    }
    return out;
}

// The faceuse's edge count along its edge loops.
size_t edge_count(const struct faceuse *fu) {
    return face_eus(fu).size();
}

// True when some edge of fu starts at a vertex at p.
bool has_vertex_at(const struct faceuse *fu, const Pt &p) {
    for (const struct edgeuse *eu : face_eus(fu))
        if (at(start_v(eu), p)) return true;
    return false;
}

// A model with two shells: s (from ModelHolder) and s2.
struct TwoShells : ModelHolder {
    struct shell *s2 = nullptr;
    struct zu_list vlfree;
    TwoShells() {
        s2 = nmg_msv(r);
        ZU_LIST_INIT(&vlfree);
    }

    // A face in shell sh through new vertices at pts (counter-clockwise about the normal of pl);
    // with lines, every edge of the face gets a line geometry.
    struct faceuse *face(struct shell *sh, const std::vector<Pt> &pts, const plane_t pl,
                         bool lines = true) {
        std::vector<struct vertex *> v(pts.size(), nullptr);
        std::vector<struct vertex **> slots;
        for (auto &p : v) slots.push_back(&p);
        struct faceuse *fu = nmg_cmface(sh, slots.data(), (int)slots.size());
        for (size_t i = 0; i < pts.size(); i++) nmg_vertex_g(v[i], pts[i][0], pts[i][1], pts[i][2]);
        nmg_face_g(fu, pl);
        if (lines) nmgfix::lines_for_all_edges(sh);
        return fu;
    }
    void bound() { nmg_region_a(r, &kTol); }
};

// The square [0,4] x [0,4] in z = 0, normal +z.
const std::vector<Pt> kSquare = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
const plane_t kPlaneZ = {0, 0, 1, 0};

// A rectangle in the plane x = c spanning y in [y0, y1] and z in [z0, z1], normal +x.
std::vector<Pt> wall_x(double c, double y0, double y1, double z0, double z1) {
    return {{c, y0, z0}, {c, y1, z0}, {c, y1, z1}, {c, y0, z1}};
}

// An intersection state over shells s1, s2 and faceuses fu1, fu2 with the line (pt, dir).
struct InterState {
    struct nmg_inter_struct is = {};
    struct zu_ptbl l1, l2;
    InterState(struct shell *s1, struct shell *s2, struct faceuse *fu1, struct faceuse *fu2,
               const Pt &pt, const Pt &dir) {
        is.magic = NMG_INTER_STRUCT_MAGIC;
        is.tol = kTol;
        zu_ptbl_init(&l1, 64, "l1");
        zu_ptbl_init(&l2, 64, "l2");
        is.l1 = &l1;
        is.l2 = &l2;
        is.mag_len = 64;
        is.mag1 = (fastf_t *)zu_malloc(is.mag_len * sizeof(fastf_t), "mag1");
        is.mag2 = (fastf_t *)zu_malloc(is.mag_len * sizeof(fastf_t), "mag2");
        for (size_t i = 0; i < is.mag_len; i++) is.mag1[i] = is.mag2[i] = MAX_FASTF;
        is.s1 = s1;
        is.s2 = s2;
        is.fu1 = fu1;
        is.fu2 = fu2;
        VMOVE(is.pt, pt.data());
        VMOVE(is.dir, dir.data());
    }
    ~InterState() {
        nmg_isect2d_cleanup(&is);
        zu_ptbl_free(&l1);
        zu_ptbl_free(&l2);
        zu_free(is.mag1, "mag1");
        zu_free(is.mag2, "mag2");
    }
    // Recorded distance of the l1 entry whose vertex is at p; -1 when there is none.
    double l1_dist_at(const Pt &p) const {
        for (int64_t i = 0; i < l1.count; i++) {
            const struct vertexuse *vu = (const struct vertexuse *)ZU_PTBL_GET(&l1, i);
            if (at(vu->v_p, p)) return is.mag1[i];
        }
        return -1.0;
    }
};

// ---- Edge geometry search, vertex repair and on-line tests ----

TEST(RtLineOnPlane, OnlyTheNormalThroughAPointOfThePlaneCounts) {
    const plane_t pl = {0, 0, 1, 2};  // z = 2
    struct Case {
        const char *name;
        Pt pt, dir;
        int expect;
    } cases[] = {
        {"line in the plane", {1, 1, 2}, {1, 0, 0}, 0},
        {"normal through a point of the plane", {1, 1, 2}, {0, 0, 1}, 1},
        {"reversed normal, not unit", {5, -3, 2}, {0, 0, -7}, 1},
        {"normal through a point off the plane", {1, 1, 3}, {0, 0, 1}, 0},
        {"tilted line through the plane", {1, 1, 2}, {0, 1, 1}, 0},
        {"point just within tolerance", {0, 0, 2.0004}, {0, 0, 1}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rt_line_on_plane(c.pt.data(), c.dir.data(), pl, &kTol), c.expect);
    }
}

// Two wire edges a-b and c-d in one shell, with points.
struct TwoWires : ModelHolder {
    struct edgeuse *ab = nullptr, *cd = nullptr;
    TwoWires(const Pt &a, const Pt &b, const Pt &c, const Pt &d) {
        ab = nmg_me(nullptr, nullptr, s);
        cd = nmg_me(nullptr, nullptr, s);
        nmg_vertex_gv(start_v(ab), a.data());
        nmg_vertex_gv(end_v(ab), b.data());
        nmg_vertex_gv(start_v(cd), c.data());
        nmg_vertex_gv(end_v(cd), d.data());
        nmg_edge_g(ab);
        nmg_edge_g(cd);
    }
};

TEST(NmgRepairVNearV, RefusesPointsTenToleranceDistancesApart) {
    const double gap = 10.0 * kTol.dist;
    TwoWires w({-1, 0, 0}, {0, 0, 0}, {gap, 0, 0}, {1, 1, 0});
    struct vertex *hit_v = end_v(w.ab), *v = start_v(w.cd);
    LogCapture log;
    EXPECT_EQ(nmg_repair_v_near_v(hit_v, v, nullptr, w.ab->g.lseg_p, 0, &kTol), nullptr);
    EXPECT_EQ(start_v(w.cd), v);  // nothing merged
    EXPECT_NE(log.text().find("nmg_repair_v_near_v(v="), std::string::npos);
}

TEST(NmgRepairVNearV, MergesCloseVerticesAndKillsTheZeroLengthEdge) {
    // a-b runs to hit_v = b; c-d is a short edge from c (close to b) to d.
    TwoWires w({-1, 0, 0}, {0, 0, 0}, {2 * kTol.dist, 0, 0}, {1, 1, 0});
    struct vertex *hit_v = end_v(w.ab), *c = start_v(w.cd);
    // An edge from hit_v to c becomes a zero-length edge by the merge.
    struct edgeuse *short_eu = nmg_me(hit_v, c, w.s);
    (void)short_eu;
    LogCapture log;
    EXPECT_EQ(nmg_repair_v_near_v(hit_v, c, w.ab->g.lseg_p, w.cd->g.lseg_p, 1, &kTol), hit_v);
    EXPECT_EQ(start_v(w.cd), hit_v);
    EXPECT_NE(log.text().find("DANGER: a 0-length edge is being created"), std::string::npos);
    EXPECT_NE(log.text().find("killing 0-len eu="), std::string::npos);
    // Only the two original wire edges are left, neither of zero length.
    int wires = 0;
    struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &w.s->eu_hd) {
        EXPECT_NE(start_v(eu), end_v(eu));
        wires++;
    }
    EXPECT_EQ(wires, 4);  // two edges, each with its mate
}

TEST(NmgRepairVNearVDeath, TooFarWithTheFlagOrCollinearLinesIsFatal) {
    TwoWires w({-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0});
    EXPECT_DEATH(nmg_repair_v_near_v(end_v(w.ab), start_v(w.cd), nullptr, w.ab->g.lseg_p, 1, &kTol),
                 "separation is too great to repair");
    TwoWires c({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0});
    EXPECT_DEATH(
        nmg_repair_v_near_v(end_v(c.ab), start_v(c.cd), c.ab->g.lseg_p, c.cd->g.lseg_p, 0, &kTol),
        "eg1 and eg2 are collinear");
}

TEST(NmgK0eu, VertexWithoutZeroLengthEdgesIsLeftAlone) {
    TwoWires w({0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0});
    EXPECT_EQ(nmg_k0eu(end_v(w.ab)), 0);
    EXPECT_EQ(w.ab->eumate_p->vu_p->v_p, end_v(w.ab));
    EXPECT_EQ(zu_list_len(&w.s->eu_hd), 4);
}

TEST(NmgCommonV2eg, FindsTheVertexWhereEdgesOnBothLinesMeet) {
    nmgfix::TwoFacesOneEdge t;  // A B C in z = 0
    struct edgeuse *ab = t.shared;
    struct edgeuse *bc = nullptr;
    for (struct edgeuse *eu : face_eus(t.fu[0]))
        if (start_v(eu) == t.v[1]) bc = eu;
    ASSERT_NE(bc, nullptr);
    ASSERT_EQ(start_v(bc), t.v[1]);
    ASSERT_NE(ab->g.lseg_p, bc->g.lseg_p);
    EXPECT_EQ(nmg_common_v_2eg(ab->g.lseg_p, bc->g.lseg_p, &kTol), t.v[1]);

    TwoWires w({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 2, 0});
    EXPECT_EQ(nmg_common_v_2eg(w.ab->g.lseg_p, w.cd->g.lseg_p, &kTol), nullptr);
}

TEST(NmgCommonV2egDeath, OneGeometryTwiceIsFatal) {
    TwoWires w({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 2, 0});
    EXPECT_DEATH(nmg_common_v_2eg(w.ab->g.lseg_p, w.ab->g.lseg_p, &kTol),
                 "eg1 and eg2 are collinear");
    EXPECT_DEATH(nmg_search_v_eg(w.cd, 0, w.ab->g.lseg_p, w.cd->g.lseg_p, nullptr, &kTol),
                 "eu not on eg1");
}

TEST(NmgFindEgOnLine, PicksTheGeometryBestAlignedWithTheLine) {
    // Both edges lie on the x axis within tolerance; the second one's line is a little tilted.
    TwoWires w({0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0.0001});
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    const point_t pt = {0, 0, 0};
    const vect_t along_x = {1, 0, 0};
    LogCapture log;
    EXPECT_EQ(nmg_find_eg_on_line(&w.s->l.magic, pt, along_x, &vlfree, &kTol), w.ab->g.lseg_p);
    EXPECT_NE(log.text().find("2 different eg's, taking better one"), std::string::npos);
    // Along the tilted line's own direction the tilted one wins.
    vect_t tilted;
    VMOVE(tilted, w.cd->g.lseg_p->e_dir);
    EXPECT_EQ(nmg_find_eg_on_line(&w.s->l.magic, pt, tilted, &vlfree, &kTol), w.cd->g.lseg_p);
    const vect_t along_y = {0, 1, 0};
    EXPECT_EQ(nmg_find_eg_on_line(&w.s->l.magic, pt, along_y, &vlfree, &kTol), nullptr);
}

TEST(NmgIsEuOnLine3, BothEndsOnTheLineAndDirectionsAlike) {
    TwoWires w({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0});
    struct Case {
        const char *name;
        Pt pt, dir;
        int expect;
    } cases[] = {
        {"on the line", {5, 0, 0}, {-2, 0, 0}, 1},
        {"parallel but apart", {0, 0.1, 0}, {1, 0, 0}, 0},
        {"crossing at right angles", {0, 0, 0}, {0, 1, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nmg_is_eu_on_line3(w.ab, c.pt.data(), c.dir.data(), &kTol), c.expect);
    }
}

TEST(NmgFindEgBetween2fg, SharedEdgeGeometryOrNull) {
    nmgfix::Box b;  // faces -z, +z, -y, +y, -x, +x
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    // -z and -y share the edge v0-v1.
    struct edge_g_lseg *eg = nmg_find_eg_between_2fg(b.fu[0], b.fu[2], &vlfree, &kTol);
    ASSERT_NE(eg, nullptr);
    struct edgeuse *eu = nmg_findeu(b.v[0], b.v[1], b.s, nullptr, 0);
    ASSERT_NE(eu, nullptr);
    EXPECT_EQ(eg, eu->g.lseg_p);
    EXPECT_EQ(nmg_find_eg_between_2fg(b.fu[0], b.fu[1], &vlfree, &kTol), nullptr);

    EXPECT_EQ(nmg_does_fu_use_eg(b.fu[2], &eg->l.magic)->g.lseg_p, eg);
    EXPECT_EQ(nmg_does_fu_use_eg(b.fu[1], &eg->l.magic), nullptr);
}

TEST(NmgFindEgBetween2fgDeath, SharedFaceGeometryIsFatal) {
    nmgfix::Box b;
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    EXPECT_DEATH(nmg_find_eg_between_2fg(b.fu[0], b.fu[0]->fumate_p, &vlfree, &kTol),
                 "face_g_plane shared, infinitely many results");
}

TEST(NmgIsVertexOnInter, TopologyFirstThenGeometry) {
    nmgfix::Box b;
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    // The line of intersection of -z and -y is y = z = 0; state it far away on purpose.
    InterState st(b.s, b.s, b.fu[0], b.fu[2], {0, 50, 50}, {1, 0, 0});
    EXPECT_EQ(nmg_is_vertex_on_inter(b.v[0], b.fu[0], b.fu[2], &st.is, &vlfree), 1);
    // v[2] (1,1,0) is in -z only, and off the line.
    EXPECT_EQ(nmg_is_vertex_on_inter(b.v[2], b.fu[0], b.fu[2], &st.is, &vlfree), 0);
}

// ---- Edgeuse against face in 3D ----

// A square face in shell 1 and a wall face x = 2 in shell 2.
struct SquareAndWall : TwoShells {
    struct faceuse *sq = nullptr, *wall = nullptr;
    struct zu_ptbl sq_verts;
    SquareAndWall(const std::vector<Pt> &wall_pts, const plane_t wall_pl) {
        sq = face(s, kSquare, kPlaneZ);
        wall = face(s2, wall_pts, wall_pl);
        bound();
        nmg_vertex_tabulate(&sq_verts, &sq->l.magic, &vlfree);
    }
    ~SquareAndWall() { zu_ptbl_free(&sq_verts); }
    // The wall's edgeuse from the vertex at a.
    struct edgeuse *wall_eu_from(const Pt &a) {
        for (struct edgeuse *eu : face_eus(wall))
            if (at(start_v(eu), a)) return eu;
        return nullptr;
    }
};

const plane_t kPlaneX2 = {1, 0, 0, 2};

TEST(NmgIsectEuFu, EdgeThroughTheFaceInteriorIsSplitThereOnly) {
    // The wall's edge (2,3,-1) -> (2,3,1) crosses the square at (2,3,0), inside it.
    SquareAndWall m(wall_x(2, 1, 3, -1, 1), kPlaneX2);
    struct edgeuse *eu = m.wall_eu_from({2, 3, -1});
    ASSERT_NE(eu, nullptr);
    InterState st(m.s, m.s2, m.sq, m.wall, {2, -1, 0}, {0, 1, 0});
    LogCapture log(NMG_DEBUG_POLYSECT);
    nmg_isect_eu_fu(&st.is, &m.sq_verts, eu, m.sq, &m.vlfree);

    struct vertex *nv = end_v(eu);
    EXPECT_TRUE(at(nv, {2, 3, 0}));
    EXPECT_TRUE(at(end_v((struct edgeuse *)eu->l.forw), {2, 3, 1}));
    EXPECT_NE(nmg_find_v_in_face(nv, m.sq), nullptr);  // the new vertex has a use in the square
    EXPECT_EQ(edge_count(m.sq), 4u);                   // the square's edges are not broken
    EXPECT_EQ(edge_count(m.wall), 5u);
    EXPECT_NE(zu_ptbl_locate(&m.sq_verts, nv), -1);
    EXPECT_NE(log.text().find(
                  nmgtest::fmt("nmg_isect_eu_fu: eu=%p, fu=%p START", (void *)eu, (void *)m.sq)),
              std::string::npos);
    EXPECT_NE(log.text().find("END"), std::string::npos);
}

TEST(NmgIsectEuFu, EdgeThroughAVertexOfTheFaceBreaksBothThere) {
    // The wall x = 4 has an edge (4,4,-1) -> (4,4,1) through the square's corner (4,4,0).
    const plane_t pl = {1, 0, 0, 4};
    SquareAndWall m(wall_x(4, 2, 4, -1, 1), pl);
    struct edgeuse *eu = m.wall_eu_from({4, 4, -1});
    ASSERT_NE(eu, nullptr);
    InterState st(m.s, m.s2, m.sq, m.wall, {4, 0, 0}, {0, 1, 0});
    nmg_isect_eu_fu(&st.is, &m.sq_verts, eu, m.sq, &m.vlfree);

    struct vertex *corner = nullptr;
    for (struct edgeuse *e : face_eus(m.sq))
        if (at(start_v(e), {4, 4, 0})) corner = start_v(e);
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(end_v(eu), corner);  // broken at the square's own vertex
    EXPECT_EQ(edge_count(m.sq), 4u);
    // The wall's bottom edge (4,2,-1)-(4,4,-1) and the square are untouched elsewhere.
    EXPECT_EQ(edge_count(m.wall), 5u);
}

TEST(NmgIsectEuFu, EdgeCrossingAnEdgeOfTheFaceBreaksBothAtOneVertex) {
    // The wall's edge (2,0,-1) -> (2,0,1) crosses the square's bottom edge at (2,0,0).
    SquareAndWall m(wall_x(2, 0, 3, -1, 1), kPlaneX2);
    struct edgeuse *eu = m.wall_eu_from({2, 0, 1});  // runs down to (2,0,-1)
    ASSERT_NE(eu, nullptr);
    ASSERT_TRUE(at(end_v(eu), {2, 0, -1}));
    InterState st(m.s, m.s2, m.sq, m.wall, {2, -1, 0}, {0, 1, 0});
    nmg_isect_eu_fu(&st.is, &m.sq_verts, eu, m.sq, &m.vlfree);

    EXPECT_EQ(edge_count(m.sq), 5u);
    EXPECT_EQ(edge_count(m.wall), 5u);
    struct vertex *shared = end_v(eu);
    EXPECT_TRUE(at(shared, {2, 0, 0}));
    EXPECT_NE(nmg_find_v_in_face(shared, m.sq), nullptr);
    EXPECT_NE(zu_ptbl_locate(&m.sq_verts, shared), -1);
}

TEST(NmgIsectEuFu, EdgeEndingInsideTheFaceGivesItsEndAUse) {
    // A wall whose bottom edge lies 1 above the square and whose vertical edges end on z = 0.
    const std::vector<Pt> pts = {{2, 1, 0}, {2, 3, 0}, {2, 3, 1}, {2, 1, 1}};
    SquareAndWall m(pts, kPlaneX2);
    struct edgeuse *down = m.wall_eu_from({2, 1, 1});  // (2,1,1) -> (2,1,0)
    ASSERT_NE(down, nullptr);
    ASSERT_TRUE(at(end_v(down), {2, 1, 0}));
    InterState st(m.s, m.s2, m.sq, m.wall, {2, -1, 0}, {0, 1, 0});
    nmg_isect_eu_fu(&st.is, &m.sq_verts, down, m.sq, &m.vlfree);
    EXPECT_NE(nmg_find_v_in_face(end_v(down), m.sq), nullptr);
    EXPECT_EQ(edge_count(m.wall), 4u);
    EXPECT_EQ(edge_count(m.sq), 4u);
}

// Found uniting obliquely crossing tubes: the wall's edge passes within tolerance of the
// square's bottom edge line next to the vertex (2,0,0) that splits it, while that vertex lies
// 0.00057 off the wall's edge. Taken as the edge's only break point it broke nothing, and the
// crossing at (2.0004, 0.00055, 0), inside the square, was lost.
TEST(NmgIsectEuFu, AnEndOfTheOtherEdgeOffThisEdgeIsNoBreakPoint) {
    TwoShells m;
    const std::vector<Pt> sq_pts = {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}};
    struct faceuse *sq = m.face(m.s, sq_pts, kPlaneZ);
    const Pt hit = {2.0004, 0.00055, 0}, top = {2.0004, 1.00055, 1}, low = {2.0004, -0.99945, -1};
    const plane_t pl = {1, 0, 0, 2.0004};
    struct faceuse *wall = m.face(m.s2, {top, low, {2.0004, 3, -1}}, pl);
    m.bound();
    struct edgeuse *eu = nullptr;
    for (struct edgeuse *e : face_eus(wall))
        if (at(start_v(e), top)) eu = e;
    ASSERT_NE(eu, nullptr);
    ASSERT_TRUE(at(end_v(eu), low));
    struct zu_ptbl sq_verts;
    nmg_vertex_tabulate(&sq_verts, &sq->l.magic, &m.vlfree);
    InterState st(m.s, m.s2, sq, wall, {2.0004, -1, 0}, {0, 1, 0});
    nmg_isect_eu_fu(&st.is, &sq_verts, eu, sq, &m.vlfree);

    struct vertex *nv = end_v(eu);
    ASSERT_TRUE(nv->vg_p);
    EXPECT_LT(fabs(pnt(nv)[0] - hit[0]) + fabs(pnt(nv)[1] - hit[1]) + fabs(pnt(nv)[2]), 1e-9);
    EXPECT_NE(nmg_find_v_in_face(nv, sq), nullptr);
    EXPECT_EQ(edge_count(sq), 5u);  // the square's edges are not broken
    zu_ptbl_free(&sq_verts);
}

TEST(NmgIsectEuFu, ShortOrInPlaneEdgesAreSkipped) {
    struct Case {
        const char *name;
        std::vector<Pt> pts;
        plane_t pl;
        Pt from;
    } cases[] = {
        // A sliver wall whose short edge (2,1,-0.0002) -> (2,1,0.0002) straddles the plane.
        {"edge shorter than tolerance",
         {{2, 1, -0.0002}, {2, 3, -0.0002}, {2, 3, 0.0002}, {2, 1, 0.0002}},
         {1, 0, 0, 2},
         {2, 3, -0.0002}},
        // A second face lying in z = 0 over the square.
        {"edge in the face's plane",
         {{1, 1, 0}, {3, 1, 0}, {3, 3, 0}, {1, 3, 0}},
         {0, 0, 1, 0},
         {1, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SquareAndWall m(c.pts, c.pl);
        struct edgeuse *eu = m.wall_eu_from(c.from);
        ASSERT_NE(eu, nullptr);
        InterState st(m.s, m.s2, m.sq, m.wall, {0, 0, 0}, {1, 0, 0});
        nmg_isect_eu_fu(&st.is, &m.sq_verts, eu, m.sq, &m.vlfree);
        EXPECT_EQ(edge_count(m.sq), 4u);
        EXPECT_EQ(edge_count(m.wall), 4u);
        EXPECT_EQ(zu_list_len(&m.sq->lu_hd), 1);
    }
}

TEST(NmgIsectEuFuDeath, OwnFaceOrOtherModelIsFatal) {
    SquareAndWall m(wall_x(2, 1, 3, -1, 1), kPlaneX2);
    InterState st(m.s, m.s2, m.sq, m.wall, {2, -1, 0}, {0, 1, 0});
    struct edgeuse *own = face_eus(m.sq)[0];
    EXPECT_DEATH(nmg_isect_eu_fu(&st.is, &m.sq_verts, own, m.sq, &m.vlfree),
                 "called with eu from its own fu");
    TwoShells other;
    struct faceuse *far_fu = other.face(other.s, kSquare, kPlaneZ);
    EXPECT_DEATH(
        nmg_isect_eu_fu(&st.is, &m.sq_verts, m.wall_eu_from({2, 3, -1}), far_fu, &m.vlfree),
        "called with EU and FU from different models");
}

TEST(NmgIsectFuJra, CrossingFacesShareTheCrossingVerticesOnTheLine) {
    // The wall x = 2 over y in [1,3] crosses the square along (2,1,0)-(2,3,0).
    SquareAndWall m(wall_x(2, 1, 3, -1, 1), kPlaneX2);
    InterState st(m.s, m.s2, m.sq, m.wall, {2, -1, 0}, {0, 1, 0});
    struct zu_ptbl t1, t2;
    nmg_edgeuse_tabulate(&t1, &m.sq->l.magic, &m.vlfree);
    nmg_edgeuse_tabulate(&t2, &m.wall->l.magic, &m.vlfree);
    nmg_isect_fu_jra(&st.is, m.sq, m.wall, &t1, &t2, &m.vlfree);
    zu_ptbl_free(&t1);
    zu_ptbl_free(&t2);

    // Both crossing points became vertices used by both faces, listed from both with their
    // distance from pt.
    EXPECT_TRUE(has_vertex_at(m.wall, {2, 1, 0}));
    EXPECT_TRUE(has_vertex_at(m.wall, {2, 3, 0}));
    EXPECT_DOUBLE_EQ(st.l1_dist_at({2, 1, 0}), 2.0);
    EXPECT_DOUBLE_EQ(st.l1_dist_at({2, 3, 0}), 4.0);
    int in_l2 = 0;
    for (int64_t i = 0; i < st.l2.count; i++) {
        const struct vertexuse *vu = (const struct vertexuse *)ZU_PTBL_GET(&st.l2, i);
        if (at(vu->v_p, {2, 1, 0}) || at(vu->v_p, {2, 3, 0})) {
            EXPECT_DOUBLE_EQ(st.is.mag2[i], at(vu->v_p, {2, 1, 0}) ? 2.0 : 4.0);
            in_l2++;
        }
    }
    EXPECT_EQ(in_l2, 2);
    EXPECT_EQ(edge_count(m.sq), 4u);
}

// ---- Line of intersection against a face ----

// Edgeuse tables of both faces for a call of nmg_isect_line2_face2pNEW.
struct EuTables {
    struct zu_ptbl t1, t2;
    EuTables(struct faceuse *fu1, struct faceuse *fu2, struct zu_list *vlfree) {
        nmg_edgeuse_tabulate(&t1, &fu1->l.magic, vlfree);
        nmg_edgeuse_tabulate(&t2, &fu2->l.magic, vlfree);
    }
    ~EuTables() {
        zu_ptbl_free(&t1);
        zu_ptbl_free(&t2);
    }
};

TEST(NmgIsectLine2Face2pNEW, CrossingsInsideBothFacesBreakEdgesAtTheLineParameter) {
    // The wall x = 2 spans y in [-1,5]: the line x = 2 crosses the square's bottom and top edges
    // inside both faces; the square's sides are parallel to the line (no crossing to compute).
    SquareAndWall m(wall_x(2, -1, 5, -1, 1), kPlaneX2);
    InterState st(m.s, m.s2, m.sq, m.wall, {2, -1, 0}, {0, 1, 0});
    EuTables tabs(m.sq, m.wall, &m.vlfree);
    LogCapture log(NMG_DEBUG_POLYSECT);
    nmg_isect_line2_face2pNEW(&st.is, m.sq, m.wall, &tabs.t1, &tabs.t2, &m.vlfree);

    EXPECT_EQ(edge_count(m.sq), 6u);
    EXPECT_TRUE(has_vertex_at(m.sq, {2, 0, 0}));
    EXPECT_TRUE(has_vertex_at(m.sq, {2, 4, 0}));
    EXPECT_DOUBLE_EQ(st.l1_dist_at({2, 0, 0}), 1.0);
    EXPECT_DOUBLE_EQ(st.l1_dist_at({2, 4, 0}), 5.0);
    EXPECT_EQ(st.l1.count, 2);
    EXPECT_EQ(tabs.t1.count, 6);  // the new edgeuses joined table 1
    EXPECT_NE(log.text().find(nmgtest::fmt("nmg_isect_line2_face2pNEW(, fu1=%p, fu2=%p) on_eg=%p",
                                           (void *)m.sq, (void *)m.wall, (void *)nullptr)),
              std::string::npos);
    EXPECT_NE(log.text().find("NOTICE: geom/topo mismatch"), std::string::npos);
}

TEST(NmgIsectLine2Face2pNEW, CrossingsOutsideTheFacesAreIgnored) {
    struct Case {
        const char *name;
        std::vector<Pt> wall;
    } cases[] = {
        // The line's crossings (2,0,0) and (2,4,0) lie beyond the short wall.
        {"outside the other face", wall_x(2, 1, 3, -1, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SquareAndWall m(c.wall, kPlaneX2);
        InterState st(m.s, m.s2, m.sq, m.wall, {2, 1, 0}, {0, 1, 0});
        EuTables tabs(m.sq, m.wall, &m.vlfree);
        nmg_isect_line2_face2pNEW(&st.is, m.sq, m.wall, &tabs.t1, &tabs.t2, &m.vlfree);
        EXPECT_EQ(edge_count(m.sq), 4u);
        EXPECT_EQ(st.l1.count, 0);
    }
}

TEST(NmgIsectLine2Face2pNEW, CrossingOutsideTheFaceBoxIsIgnored) {
    // The line y = x + 1 in z = 0 meets the square's edge lines at (0,1), (3,4) inside the box and
    // at (-1,0), (4,5) outside it; the wall in the plane through that line is large.
    const double r = 1.0 / sqrt(2.0);
    const plane_t pl = {r, -r, 0, -r};  // x - y = -1
    const std::vector<Pt> wall = {{-3, -2, -1}, {6, 7, -1}, {6, 7, 1}, {-3, -2, 1}};
    SquareAndWall m(wall, pl);
    InterState st(m.s, m.s2, m.sq, m.wall, {-2, -1, 0}, {r, r, 0});
    EuTables tabs(m.sq, m.wall, &m.vlfree);
    nmg_isect_line2_face2pNEW(&st.is, m.sq, m.wall, &tabs.t1, &tabs.t2, &m.vlfree);

    EXPECT_EQ(edge_count(m.sq), 6u);
    EXPECT_TRUE(has_vertex_at(m.sq, {0, 1, 0}));
    EXPECT_TRUE(has_vertex_at(m.sq, {3, 4, 0}));
    EXPECT_NEAR(st.l1_dist_at({0, 1, 0}), 2.0 * sqrt(2.0), 1e-9);
    EXPECT_NEAR(st.l1_dist_at({3, 4, 0}), 5.0 * sqrt(2.0), 1e-9);
}

TEST(NmgIsectLine2Face2pNEW, EndsOnTheLineAreListedInsteadOfBreaking) {
    // The diagonal through the square's corners (0,0,0) and (4,4,0).
    const double r = 1.0 / sqrt(2.0);
    const plane_t pl = {r, -r, 0, 0};
    const std::vector<Pt> wall = {{-1, -1, -1}, {5, 5, -1}, {5, 5, 1}, {-1, -1, 1}};
    SquareAndWall m(wall, pl);
    InterState st(m.s, m.s2, m.sq, m.wall, {-1, -1, 0}, {r, r, 0});
    EuTables tabs(m.sq, m.wall, &m.vlfree);
    nmg_isect_line2_face2pNEW(&st.is, m.sq, m.wall, &tabs.t1, &tabs.t2, &m.vlfree);

    EXPECT_EQ(edge_count(m.sq), 4u);
    EXPECT_NEAR(st.l1_dist_at({0, 0, 0}), sqrt(2.0), 1e-9);
    EXPECT_NEAR(st.l1_dist_at({4, 4, 0}), 5.0 * sqrt(2.0), 1e-9);
}

// The square and the wall x = 0 over y in [-1,5], z in [0,1], with the line x = 0 (the square's
// left edge) from pt = (0,-1,0).
struct LeftEdgeOnLine : SquareAndWall {
    struct edgeuse *left = nullptr;         // the square's edge (0,4,0) -> (0,0,0)
    struct edgeuse *wall_bottom = nullptr;  // the wall's edge (0,-1,0) -> (0,5,0)
    LeftEdgeOnLine() : SquareAndWall(wall_x(0, -1, 5, 0, 1), kPlaneX0) {
        for (struct edgeuse *eu : face_eus(sq))
            if (at(start_v(eu), {0, 4, 0})) left = eu;
        wall_bottom = wall_eu_from({0, -1, 0});
    }
    static constexpr plane_t kPlaneX0 = {1, 0, 0, 0};
};

TEST(NmgIsectLine2Face2pNEW, EdgeOnTheLinesGeometryListsItsEndsInsideTheOtherFace) {
    LeftEdgeOnLine m;
    ASSERT_NE(m.left, nullptr);
    InterState st(m.s, m.s2, m.sq, m.wall, {0, -1, 0}, {0, 1, 0});
    st.is.on_eg = m.left->g.lseg_p;
    EuTables tabs(m.sq, m.wall, &m.vlfree);
    nmg_isect_line2_face2pNEW(&st.is, m.sq, m.wall, &tabs.t1, &tabs.t2, &m.vlfree);

    EXPECT_EQ(edge_count(m.sq), 4u);
    EXPECT_EQ(st.l1.count, 2);
    EXPECT_DOUBLE_EQ(st.l1_dist_at({0, 0, 0}), 1.0);
    EXPECT_DOUBLE_EQ(st.l1_dist_at({0, 4, 0}), 5.0);
}

TEST(NmgIsectLine2Face2pNEW, CollinearDistinctGeometryIsFusedOntoTheLinesGeometry) {
    LeftEdgeOnLine m;
    ASSERT_NE(m.left, nullptr);
    ASSERT_NE(m.wall_bottom, nullptr);
    struct edge_g_lseg *on_eg = m.wall_bottom->g.lseg_p;
    ASSERT_NE(m.left->g.lseg_p, on_eg);
    InterState st(m.s, m.s2, m.sq, m.wall, {0, -1, 0}, {0, 1, 0});
    st.is.on_eg = on_eg;
    EuTables tabs(m.sq, m.wall, &m.vlfree);
    LogCapture log;
    nmg_isect_line2_face2pNEW(&st.is, m.sq, m.wall, &tabs.t1, &tabs.t2, &m.vlfree);

    EXPECT_EQ(m.left->g.lseg_p, on_eg);
    EXPECT_EQ(m.left->eumate_p->g.lseg_p, on_eg);
    EXPECT_NE(log.text().find("fusing eg1 with on_eg, handling as collinear"), std::string::npos);
    EXPECT_DOUBLE_EQ(st.l1_dist_at({0, 0, 0}), 1.0);
    EXPECT_DOUBLE_EQ(st.l1_dist_at({0, 4, 0}), 5.0);
    // The wall's own edge on the line lists its ends inside the square: none lie inside it.
    EXPECT_EQ(st.l2.count, 0);
}

class NmgIsectLine2Face2pNEWPlot : public plottest::PlotDirTest {};

TEST_F(NmgIsectLine2Face2pNEWPlot, TopologicalCrossingIsPlottedUnderPolysect) {
    LeftEdgeOnLine m;
    InterState st(m.s, m.s2, m.sq, m.wall, {0, -1, 0}, {0, 1, 0});
    st.is.on_eg = m.left->g.lseg_p;
    EuTables tabs(m.sq, m.wall, &m.vlfree);
    LogCapture log(NMG_DEBUG_POLYSECT);
    nmg_isect_line2_face2pNEW(&st.is, m.sq, m.wall, &tabs.t1, &tabs.t2, &m.vlfree);

    // The bottom and top edges meet the line's geometry at the square's corners.
    EXPECT_NE(log.text().find("\tTopology intersection.  hit_v="), std::string::npos);
    size_t plots = 0;
    for (const std::string &f : files()) {
        if (f.rfind("Itopo", 0) != 0) continue;
        EXPECT_TRUE(valid_plot(f)) << f;
        EXPECT_NE(log.text().find("overlay " + f + " red is on_eg, yellow is eg1"),
                  std::string::npos);
        plots++;
    }
    EXPECT_EQ(plots, 2u);
}

TEST(NmgIsectLine2Face2pNEW, FaceWithoutEdgeGeometryOnlyHasItsSelfLoopsTested) {
    TwoShells m;
    struct faceuse *sq = m.face(m.s, kSquare, kPlaneZ, /*lines=*/false);
    struct faceuse *wall = m.face(m.s2, wall_x(2, -1, 5, -1, 1), kPlaneX2);
    struct loopuse *self = nmg_mlv(&sq->l.magic, nullptr, OT_BOOLPLACE);
    struct vertexuse *self_vu = (struct vertexuse *)self->down_hd.forw;
    nmg_vertex_g(self_vu->v_p, 2, 2, 0);
    struct loopuse *off = nmg_mlv(&sq->l.magic, nullptr, OT_BOOLPLACE);
    nmg_vertex_g(((struct vertexuse *)off->down_hd.forw)->v_p, 1, 2, 0);
    // Bounding the loops would give the edges lines: set the square's box by hand instead.
    VSET(sq->f_p->min_pt, 0, 0, 0);
    VSET(sq->f_p->max_pt, 4, 4, 0);
    for (struct edgeuse *eu : face_eus(sq)) ASSERT_EQ(eu->g.magic_p, nullptr);

    InterState st(m.s, m.s2, sq, wall, {2, -1, 0}, {0, 1, 0});
    EuTables tabs(sq, wall, &m.vlfree);
    nmg_isect_line2_face2pNEW(&st.is, sq, wall, &tabs.t1, &tabs.t2, &m.vlfree);
    EXPECT_EQ(edge_count(sq), 4u);
    ASSERT_EQ(st.l1.count, 1);
    EXPECT_EQ(ZU_PTBL_GET(&st.l1, 0), self_vu);
    EXPECT_EQ(st.is.mag1[0], MAX_FASTF);  // no line parameter for a self-loop
}

}  // namespace
