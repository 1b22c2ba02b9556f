// Look-ups that take short cuts: vertices by point with a point index open on the model, the
// plane-sharing faceuse of a shell, and tabulation marks reused from walk to walk.
#include <gtest/gtest.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_split.h>
#include <topomesh/nmg_tab.h>
#include <zu/ptbl.h>
#include <zv/vlist.h>

#include <cmath>
#include <optional>
#include <vector>

#include "../measure/pnt_index_private.h"
#include "nmg_fixtures.h"

namespace {

using nmgfix::Box;
using nmgmisc::PntIndexScope;

const zn_tol kTol = ZN_TOL_INIT_STD;  // dist 0.0005

// ---- Vertices by point with an index open ----

TEST(PntIndex, AnswersAsTheWalkDoes) {
    Box b;  // unit cube; v[6] at (1, 1, 1)
    struct Case {
        const char *name;
        point_t pt;
        struct vertex *want;
    } cases[] = {
        {"at a corner", {1, 1, 1}, b.v[6]},
        {"within the tolerance", {1.0003, 1, 0.9998}, b.v[6]},
        {"just outside it", {1.0006, 1, 1}, nullptr},
        {"on an edge, no vertex", {0.5, 0, 0}, nullptr},
        {"far away", {40, -7, 3}, nullptr},
        {"not a number", {NAN, 0, 0}, nullptr},
    };
    for (bool open : {false, true}) {
        std::optional<PntIndexScope> scope;
        if (open) scope.emplace(b.m, &kTol);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(nmg_find_pnt_in_model(b.m, c.pt, &kTol), c.want) << "index open " << open;
        }
    }
}

TEST(PntIndex, SeesPointsGivenWhileOpen) {
    Box b;
    PntIndexScope scope(b.m, &kTol);
    const point_t mid = {0.5, 0, 0};
    EXPECT_EQ(nmg_find_pnt_in_model(b.m, mid, &kTol), nullptr);

    // Split the edge v0-v1 at a new vertex placed at its middle.
    struct edgeuse *eu = nmg_find_e(b.v[0], b.v[1], b.s, nullptr);
    ASSERT_NE(eu, nullptr);
    struct edgeuse *piece = nmg_esplit(nullptr, eu, 1);
    struct vertex *v = piece->vu_p->v_p;
    nmg_vertex_gv(v, mid);
    EXPECT_EQ(nmg_find_pnt_in_model(b.m, mid, &kTol), v);

    // Moved through nmg_vertex_gv: found at the new place too.
    const point_t moved = {0.5, 0.25, 0};
    nmg_vertex_gv(v, moved);
    EXPECT_EQ(nmg_find_pnt_in_model(b.m, moved, &kTol), v);
}

TEST(PntIndex, WiderToleranceAndOddCoordinatesWalk) {
    Box b;
    // A second box far out, beyond what the index puts in cells.
    const point_t far_mn = {1e12, 1e12, 1e12}, far_mx = {1e12 + 1, 1e12 + 1, 1e12 + 1};
    std::vector<struct vertex *> fv;
    nmgfix::add_box_region(b.m, far_mn, far_mx, &fv, nullptr);
    PntIndexScope scope(b.m, &kTol);

    // Asked with a looser tolerance than the index was made for, the walk answers.
    zn_tol loose = kTol;
    loose.dist = 0.01;
    loose.dist_sq = loose.dist * loose.dist;
    const point_t near_corner = {1.005, 1, 1};
    EXPECT_EQ(nmg_find_pnt_in_model(b.m, near_corner, &kTol), nullptr);
    EXPECT_EQ(nmg_find_pnt_in_model(b.m, near_corner, &loose), b.v[6]);

    EXPECT_EQ(nmg_find_pnt_in_model(b.m, far_mn, &kTol), fv[0]);
    const point_t beside_far = {1e12 + 0.5, 1e12, 1e12};
    EXPECT_EQ(nmg_find_pnt_in_model(b.m, beside_far, &kTol), nullptr);
}

TEST(PntIndex, KilledVerticesAndOtherModels) {
    Box b;
    Box other;
    const point_t corner = {1, 1, 1};
    {
        // An index on another model leaves this one to the walk.
        PntIndexScope elsewhere(other.m, &kTol);
        EXPECT_EQ(nmg_find_pnt_in_model(b.m, corner, &kTol), b.v[6]);
        // Nested scopes, the inner one on this model.
        PntIndexScope here(b.m, &kTol);
        EXPECT_EQ(nmg_find_pnt_in_model(b.m, corner, &kTol), b.v[6]);
        EXPECT_EQ(nmg_find_pnt_in_model(other.m, corner, &kTol), other.v[6]);
        // Faces killed while open: their corner is gone although its point stays indexed.
        for (int i : {1, 3, 5}) nmg_kfu(b.fu[i]);
        EXPECT_EQ(nmg_find_pnt_in_model(b.m, corner, &kTol), nullptr);
    }
    // A tolerance of no distance makes no index; the walk answers.
    zn_tol exact = kTol;
    exact.dist = 0;
    exact.dist_sq = 0;
    PntIndexScope none(other.m, &exact);
    EXPECT_EQ(nmg_find_pnt_in_model(other.m, corner, &exact), other.v[6]);
}

// ---- The faceuse of a shell on the same plane record ----

TEST(FuWithFgInS, LooksOnlyWhereThePlaneIsShared) {
    Box a;
    const point_t mn = {1, 0, 0}, mx = {2, 1, 1};
    struct faceuse *bfu[6];
    struct shell *sb = nmgfix::add_box_region(a.m, mn, mx, nullptr, bfu);
    // The -z faces of both boxes come to share one plane record.
    nmg_jfg(a.fu[0]->f_p, bfu[0]->f_p);

    EXPECT_EQ(nmg_find_fu_with_fg_in_s(a.s, bfu[0]), a.fu[0]);
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(a.s, bfu[0]->fumate_p), a.fu[0]->fumate_p);
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(sb, a.fu[0]), bfu[0]);
    // The only other face of the plane is in the other shell.
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(sb, bfu[0]), nullptr);
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(a.s, a.fu[0]), nullptr);
    // Planes of their own.
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(a.s, bfu[1]), nullptr);
}

TEST(FuWithFgInS, ManyFacesOnOnePlane) {
    // A row of 80 unit squares in z = 0, all on the first square's plane record.
    std::vector<nmgfix::Pt> pts;
    std::vector<nmgfix::Poly> polys;
    const int n = 80;
    for (int i = 0; i <= n; i++) {
        pts.push_back({(fastf_t)i, 0, 0});
        pts.push_back({(fastf_t)i, 1, 0});
    }
    for (int i = 0; i < n; i++) polys.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
    nmgfix::FaceSet row(pts, polys);
    for (int i = 1; i < n; i++) nmg_jfg(row.fu[0]->f_p, row.fu[i]->f_p);
    // A square of a new shell on that plane too.
    const point_t mn = {0, 5, -1}, mx = {1, 6, 0};
    struct faceuse *bfu[6];
    struct shell *sb = nmgfix::add_box_region(row.m, mn, mx, nullptr, bfu);
    nmg_jfg(row.fu[0]->f_p, bfu[1]->f_p);  // the +z face of the box

    // The first of the row's faceuses in ring order, whichever is asked about.
    struct faceuse *first = (struct faceuse *)row.s->fu_hd.forw;
    if (first->orientation != OT_SAME) first = first->fumate_p;
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(row.s, bfu[1]), first);
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(sb, row.fu[n - 1]), bfu[1]);
    EXPECT_EQ(nmg_find_fu_with_fg_in_s(sb, bfu[1]), nullptr);
}

// ---- Membership of loops and edges in a list of faceuses ----

// A new vertex in a vertex loop of fu, with a point inside the face's box.
struct vertex *lone_vertex_in(struct faceuse *fu) {
    struct loopuse *lu = nmg_mlv(&fu->l.magic, nullptr, OT_OPPOSITE);
    struct vertex *v = ((struct vertexuse *)lu->down_hd.forw)->v_p;
    nmg_vertex_g(v, 0.5, 0.5, 0);
    return v;
}

TEST(InFacelist, UsesOutsideTheListAndWires) {
    Box a;
    const point_t mn = {3, 0, 0}, mx = {4, 1, 1};
    struct faceuse *bfu[6];
    struct shell *sb = nmgfix::add_box_region(a.m, mn, mx, nullptr, bfu);
    struct loopuse *blu = (struct loopuse *)bfu[0]->lu_hd.forw;
    struct edgeuse *beu = (struct edgeuse *)blu->down_hd.forw;
    // In faces, but those of the other shell.
    EXPECT_EQ(nmg_is_loop_in_facelist(blu->l_p, &a.s->fu_hd), 0);
    EXPECT_EQ(nmg_is_edge_in_facelist(beu->e_p, &a.s->fu_hd), 0);
    EXPECT_EQ(nmg_is_loop_in_facelist(blu->l_p, &sb->fu_hd), 1);
    EXPECT_EQ(nmg_is_edge_in_facelist(beu->e_p, &sb->fu_hd), 1);
    EXPECT_EQ(nmg_is_vertex_in_facelist(beu->vu_p->v_p, &a.s->fu_hd), 0);
    EXPECT_EQ(nmg_is_vertex_in_facelist(beu->vu_p->v_p, &sb->fu_hd), 1);
    // A wire loop of the first shell is in no face list.
    std::vector<struct vertex *> wv(3, nullptr);
    struct loopuse *wlu = nmgfix::wire_loop(a.s, wv, {0, 1, 2});
    struct edgeuse *weu = (struct edgeuse *)wlu->down_hd.forw;
    EXPECT_EQ(nmg_is_loop_in_facelist(wlu->l_p, &a.s->fu_hd), 0);
    EXPECT_EQ(nmg_is_edge_in_facelist(weu->e_p, &a.s->fu_hd), 0);
    EXPECT_EQ(nmg_is_vertex_in_facelist(wv[0], &a.s->fu_hd), 0);
    // A vertex loop in a face counts for the vertex.
    struct vertex *lone = lone_vertex_in(a.fu[0]);
    EXPECT_EQ(nmg_is_vertex_in_facelist(lone, &a.s->fu_hd), 1);
    EXPECT_EQ(nmg_is_vertex_in_facelist(lone, &sb->fu_hd), 0);
}

// ---- Model fuse over a grid: boxes too big for the cells ----

// A wire loop through new vertices at pts.
struct loopuse *wire_at(struct shell *s, const std::vector<nmgfix::Pt> &pts) {
    std::vector<struct vertex *> v(pts.size(), nullptr);
    struct loopuse *lu = pts.size() == 3 ? nmgfix::wire_loop(s, v, {0, 1, 2})
                                         : nmgfix::wire_loop(s, v, {0, 1, 2, 3});
    for (size_t i = 0; i < pts.size(); i++) nmg_vertex_g(v[i], pts[i][0], pts[i][1], pts[i][2]);
    return lu;
}

struct vertex *lone_vertex(struct shell *s, const nmgfix::Pt &p) {
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct vertex *v = ((struct vertexuse *)lu->down_hd.forw)->v_p;
    nmg_vertex_g(v, p[0], p[1], p[2]);
    return v;
}

TEST(ModelFuseGrid, EdgesLongAndShortAreBroken) {
    nmgfix::ModelHolder h;
    // Many small loops make the cells small.
    for (int i = 0; i < 40; i++) {
        const fastf_t x = 200 + i;
        wire_at(h.s, {{x, 200, 0}, {x + 0.01, 200, 0}, {x, 200.01, 0}});
    }
    wire_at(h.s, {{0, 0, 0}, {1000, 0, 0}, {500, 300, 0}});  // spans more cells than are looked up
    wire_at(h.s, {{0, 10, 0}, {4, 10, 0}, {2, 12, 0}});       // spans a few
    lone_vertex(h.s, {500, 0, 0});
    lone_vertex(h.s, {2, 10, 0});
    lone_vertex(h.s, {1e300, 0, 0});  // too far out for cells
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    EXPECT_EQ(nmg_break_e_on_v(&h.m->magic, &vlfree, &kTol), 2);
    zv_vlist_cleanup(&vlfree);
}

TEST(ModelFuseGrid, WideFaceFusesWithSmallOne) {
    std::vector<nmgfix::Pt> pts = {{0, 0, 0}, {1e4, 0, 0}, {1e4, 1e4, 0}, {0, 1e4, 0},
                                   {5, 5, 0}, {6, 5, 0},   {6, 6, 0},     {5, 6, 0}};
    std::vector<nmgfix::Poly> polys = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    // Small faces apart, each on a plane of its own.
    for (int i = 0; i < 40; i++) {
        const int b = (int)pts.size();
        const fastf_t z = 50 + i;
        pts.push_back({-100, 0, z});
        pts.push_back({-99.9, 0, z});
        pts.push_back({-100, 0.1, z + 0.05});
        polys.push_back({b, b + 1, b + 2});
    }
    nmgfix::FaceSet fs(pts, polys);
    ASSERT_NE(fs.fu[0]->f_p->g.plane_p, fs.fu[1]->f_p->g.plane_p);
    struct zu_list vlfree;
    ZU_LIST_INIT(&vlfree);
    EXPECT_EQ(nmg_model_face_fuse(&fs.m->magic, &vlfree, &kTol), 1);
    EXPECT_EQ(fs.fu[0]->f_p->g.plane_p, fs.fu[1]->f_p->g.plane_p);
    zv_vlist_cleanup(&vlfree);
}

// ---- Tabulation marks reused across walks ----

TEST(TabulateMarks, EveryWalkStartsClear) {
    // More walks than a mark store has stamps, on a model that grows between them, with walks
    // of a small part in between.
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v;
    int faces = 0;
    for (int round = 0; round < 600; round++) {
        if (round % 100 == 0) {
            v.assign(3, nullptr);
            nmgfix::face_over(h.s, v, {0, 1, 2});
            faces++;
        }
        struct zu_ptbl tab;
        nmg_vertex_tabulate(&tab, &h.m->magic, nullptr);
        ASSERT_EQ(tab.count, 3 * faces) << "round " << round;
        zu_ptbl_free(&tab);
        struct faceuse *fu = (struct faceuse *)h.s->fu_hd.forw;
        nmg_edgeuse_tabulate(&tab, &fu->l.magic, nullptr);
        ASSERT_EQ(tab.count, 3) << "round " << round;
        zu_ptbl_free(&tab);
    }
}

}  // namespace
