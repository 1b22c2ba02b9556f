// Moving faces along a vector and sweeping them into closed solids.
#include <gtest/gtest.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_extrude.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <zu/list.h>
#include <zu/ptbl.h>

#include <cmath>
#include <set>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "solid_check.h"

using solidcheck::face_count;
using solidcheck::planes_follow_loops;
using solidcheck::signed_volume;
using solidcheck::stored_plane;

namespace {

struct VlFree {
    struct zu_list l;
    VlFree() { ZU_LIST_INIT(&l); }
};

// The unit square in z = 0 with normal +z.
struct UnitSquare : nmgfix::FaceSet {
    UnitSquare() : FaceSet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}) {}
};

// The heights of the vertices of the face's loops.
std::set<double> heights(const struct faceuse *fu) {
    std::set<double> out;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) out.insert(eu->vu_p->v_p->vg_p->coord[Z]);
    }
    return out;
}

// The OT_SAME faceuse of s whose plane normal is closest to `dir`.
const struct faceuse *face_facing(const struct shell *s, const vect_t dir) {
    const struct faceuse *best = nullptr;
    double best_dot = -2.0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        plane_t pl;
        if (!stored_plane(fu, pl)) continue;
        const double d = pl[X] * dir[X] + pl[Y] * dir[Y] + pl[Z] * dir[Z];
        if (d > best_dot) {
            best_dot = d;
            best = fu;
        }
    }
    return best;
}

}  // namespace

TEST(VertsInNmgLoop, CountsEdgeuseAndVertexLoops) {
    nmgfix::SquareWithHole sq;
    EXPECT_EQ(verts_in_nmg_loop(sq.fu), 8);
    EXPECT_EQ(verts_in_nmg_loop(sq.fu->fumate_p), 8);
    (void)nmg_mlv(&sq.fu->l.magic, nullptr, OT_OPPOSITE);
    EXPECT_EQ(verts_in_nmg_loop(sq.fu), 9);
}

TEST(TranslateFace, SharedVertexMovesOnceAndPlaneFollows) {
    // A figure-eight loop passes its vertex A twice.
    nmgfix::FigureEight f8;
    VlFree vl;
    const vect_t up = {0.5, 0, 1};
    nmg_translate_face(f8.fu, up, &vl.l);
    for (size_t i = 0; i < f8.v.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(f8.v[i]->vg_p->coord[Z], 1.0);
    }
    EXPECT_DOUBLE_EQ(f8.v[0]->vg_p->coord[X], 0.5);

    plane_t pl;
    ASSERT_TRUE(stored_plane(f8.fu, pl));
    EXPECT_NEAR(pl[Z], 1.0, 1e-12);
    EXPECT_NEAR(pl[W], 1.0, 1e-12);

    // Every line of the face now passes through the moved points.
    struct zu_ptbl tab;
    nmg_edge_g_tabulate(&tab, &f8.fu->l.magic, &vl.l);
    ASSERT_GT(tab.count, 0);
    for (int64_t i = 0; i < tab.count; i++) {
        const struct edge_g_lseg *eg = (const struct edge_g_lseg *)ZU_PTBL_GET(&tab, i);
        EXPECT_DOUBLE_EQ(eg->e_pt[Z], 1.0);
    }
    zu_ptbl_free(&tab);
}

TEST(ExtrudeFace, UnitSquareBecomesClosedBox) {
    struct Case {
        const char *name;
        vect_t v;
        bool pass_mate;  // hand over the face's OT_OPPOSITE use
        double face_z;   // where the square ends up
        double copy_z;   // where its reversed copy ends up
    } cases[] = {
        {"up, along the normal", {0, 0, 2}, false, 2.0, 0.0},
        {"down, against the normal", {0, 0, -2}, false, 0.0, -2.0},
        {"slanted", {0.5, 0, 2}, false, 2.0, 0.0},
        {"through the face's other side", {0, 0, 2}, true, 2.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UnitSquare sq;
        const zn_tol tol = nmgfix::std_tol();
        VlFree vl;
        struct faceuse *fu = sq.fu[0];
        ASSERT_EQ(nmg_extrude_face(c.pass_mate ? fu->fumate_p : fu, c.v, &vl.l, &tol), 0);

        EXPECT_EQ(face_count(sq.s), 6);
        EXPECT_EQ(nmg_check_closed_shell(sq.s, &tol), 0);
        EXPECT_TRUE(planes_follow_loops(sq.s));
        EXPECT_NEAR(signed_volume(sq.s), 2.0, 1e-9);

        EXPECT_EQ(heights(fu), std::set<double>{c.face_z});
        plane_t pl;
        ASSERT_TRUE(stored_plane(fu, pl));
        EXPECT_NEAR(pl[Z], 1.0, 1e-12);
        EXPECT_NEAR(pl[W], c.face_z, 1e-12);

        const vect_t down = {0, 0, -1};
        const struct faceuse *copy = face_facing(sq.s, down);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, fu);
        EXPECT_EQ(heights(copy), std::set<double>{c.copy_z});
    }
}

TEST(ExtrudeFace, FaceWithHoleGivesBoxWithTunnel) {
    nmgfix::ListSquareWithHole sq;
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    const vect_t v = {0, 0, 1};
    ASSERT_EQ(nmg_extrude_face(sq.fu[0], v, &vl.l, &tol), 0);
    // Top, bottom, four outer walls and four tunnel walls.
    EXPECT_EQ(face_count(sq.s), 10);
    EXPECT_EQ(nmg_check_closed_shell(sq.s, &tol), 0);
    EXPECT_TRUE(planes_follow_loops(sq.s));
    EXPECT_NEAR(signed_volume(sq.s), 16.0 - 4.0, 1e-9);

    // The four tunnel walls face the hole's axis (2, 2); the outer walls face away from it.
    int inward_walls = 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &sq.s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        plane_t pl;
        ASSERT_TRUE(stored_plane(fu, pl));
        const double cx = 2.0 * pl[X] + 2.0 * pl[Y];
        if (std::abs(pl[Z]) < 1e-9 && cx - pl[W] > 0.5) inward_walls++;
    }
    EXPECT_EQ(inward_walls, 4);
}

TEST(ExtrudeFace, FaceWithoutPlaneIsRefused) {
    nmgfix::ModelHolder h;
    std::vector<struct vertex *> v;
    struct faceuse *fu = nmgfix::face_over(h.s, v, {0, 1, 2});
    nmg_vertex_g(v[0], 0, 0, 0);
    nmg_vertex_g(v[1], 1, 0, 0);
    nmg_vertex_g(v[2], 0, 1, 0);
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    const vect_t up = {0, 0, 1};
    nmgtest::LogCapture log;
    EXPECT_EQ(nmg_extrude_face(fu, up, &vl.l, &tol), -1);
    EXPECT_EQ(log.text(), "nmg_extrude_face: face has no plane\n");
    EXPECT_EQ(zu_list_len(&h.s->fu_hd), 2);
}

namespace {

void extrude_square_along_itself() {
    UnitSquare sq;
    const zn_tol tol = nmgfix::std_tol();
    VlFree vl;
    const vect_t v = {1, 0, 0.00005};
    (void)nmg_extrude_face(sq.fu[0], v, &vl.l, &tol);
}

}  // namespace

TEST(ExtrudeFaceDeathTest, VectorAlongTheFaceIsRefused) {
    EXPECT_DEATH(extrude_square_along_itself(),
                 "extrude_nmg_face: extrusion cannot be parallel to face\n");
}
