// Shell cracking and face pairs: the line of two face planes, touching loops, coplanar face pairs
// (shared vertices at side crossings, duals, cuts), and two boxes cracked against each other.
#include <gtest/gtest.h>
#include <malloc.h>
#include <topomesh/nmg_recover.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_crack.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <array>
#include <cstring>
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

// A four-sided face through new vertices at pts, with the plane pl as seen from the returned
// OT_SAME faceuse; the region's boxes are brought up to date.
struct faceuse *quad(struct shell *s, const std::array<Pt, 4> &pts, const plane_t pl) {
    std::vector<struct vertex *> v(4, nullptr);
    struct faceuse *fu = nmgfix::face_over(s, v, {0, 1, 2, 3});
    for (int i = 0; i < 4; i++) nmg_vertex_g(v[i], pts[i][0], pts[i][1], pts[i][2]);
    nmg_face_g(fu, pl);
    nmgfix::lines_for_all_edges(s);
    nmg_region_a(s->r_p, &kTol);
    return fu;
}

// A square of the plane z = h over [x0, x1] x [y0, y1], facing +Z (or -Z with down).
struct faceuse *zsquare(struct shell *s, fastf_t x0, fastf_t y0, fastf_t x1, fastf_t y1,
                        fastf_t h = 0.0, bool down = false) {
    const plane_t up = {0, 0, 1, h}, dn = {0, 0, -1, -h};
    if (down) return quad(s, {{{x0, y0, h}, {x0, y1, h}, {x1, y1, h}, {x1, y0, h}}}, dn);
    return quad(s, {{{x0, y0, h}, {x1, y0, h}, {x1, y1, h}, {x0, y1, h}}}, up);
}

// A second region and shell of the holder's model.
struct shell *new_shell(struct model *m) {
    struct nmgregion *r = nmg_mrsv(m);
    return (struct shell *)r->s_hd.forw;
}

struct vertex *vertex_at(struct model *m, const Pt &p) {
    return nmg_find_pnt_in_model(m, p.data(), &kTol);
}

// ---- The line of two face planes ----

TEST(IsectTwoFaceuse, LineOfCrossingPlanes) {
    ModelHolder h;
    struct faceuse *fz = zsquare(h.s, -1, -1, 1, 2);
    const plane_t px = {1, 0, 0, 0};
    struct faceuse *fx = quad(h.s, {{{0, 0.5, -1}, {0, 3, -1}, {0, 3, 1}, {0, 0.5, 1}}}, px);
    point_t pt;
    vect_t dir;
    ASSERT_EQ(0, nmg_isect_2faceuse(pt, dir, fz, fx, &kTol));
    // The corner of both faces' vertices has y = -1.
    EXPECT_NEAR(0.0, dir[0], 1e-12);
    EXPECT_NEAR(1.0, dir[1], 1e-12);
    EXPECT_NEAR(0.0, dir[2], 1e-12);
    EXPECT_NEAR(0.0, pt[0], 1e-12);
    EXPECT_NEAR(-1.0, pt[1], 1e-12);
    EXPECT_NEAR(0.0, pt[2], 1e-12);

    // Swapped, the direction is N2 x N1 = -Y, turned to point along +Y again.
    ASSERT_EQ(0, nmg_isect_2faceuse(pt, dir, fx, fz, &kTol));
    EXPECT_NEAR(1.0, dir[1], 1e-12);
    EXPECT_NEAR(-1.0, pt[1], 1e-12);
}

TEST(IsectTwoFaceuse, ParallelAndCoplanarCodes) {
    struct Case {
        const char *name;
        fastf_t h2;  // height of the second square
        bool down;   // second square faces -Z
        int want;
    };
    const Case cases[] = {
        {"parallel, apart", 1.0, false, -2},
        {"parallel, just over dist apart", 0.0006, false, -2},
        {"coplanar, own plane records", 0.0, false, -1},
        {"coplanar within dist", 0.0004, false, -1},
        // One plane seen from faces facing opposite ways, far from the origin, is coplanar.
        {"coplanar, opposite normals off the origin", 0.0, true, -1},
        {"parallel, opposite normals", 1.0, true, -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (fastf_t base : {0.0, 5.0}) {
            ModelHolder h;
            struct faceuse *a = zsquare(h.s, 0, 0, 1, 1, base);
            struct faceuse *b = zsquare(h.s, 0.5, 0.5, 2, 2, base + c.h2, c.down);
            point_t pt;
            vect_t dir;
            EXPECT_EQ(c.want, nmg_isect_2faceuse(pt, dir, a, b, &kTol)) << "base " << base;
            EXPECT_EQ(c.want, nmg_isect_2faceuse(pt, dir, b, a, &kTol)) << "base " << base;
        }
    }
}

TEST(IsectTwoFaceuse, SharedPlaneRecordIsCoplanar) {
    ModelHolder h;
    struct faceuse *a = zsquare(h.s, 0, 0, 1, 1);
    struct faceuse *b = zsquare(h.s, 3, 3, 4, 4);
    nmg_jfg(a->f_p, b->f_p);
    point_t pt;
    vect_t dir;
    EXPECT_EQ(-1, nmg_isect_2faceuse(pt, dir, a, b, &kTol));
}

TEST(IsectTwoFaceuseDeath, BadOrientation) {
    ModelHolder h;
    struct faceuse *a = zsquare(h.s, 0, 0, 1, 1);
    struct faceuse *b = zsquare(h.s, 0, 0, 1, 1, 1.0);
    point_t pt;
    vect_t dir;
    a->orientation = OT_UNSPEC;
    EXPECT_DEATH(nmg_isect_2faceuse(pt, dir, a, b, &kTol), "invalid fu1 orientation");
    a->orientation = OT_SAME;
    b->orientation = OT_BOOLPLACE;
    EXPECT_DEATH(nmg_isect_2faceuse(pt, dir, a, b, &kTol), "invalid fu2 orientation");
    b->orientation = OT_SAME;
}

// ---- Touching loops ----

TEST(FuTouchingLoops, FindsLoopThroughOneVertexTwice) {
    nmgfix::FigureEight eight;
    LogCapture log(NMG_DEBUG_MANIF);
    EXPECT_EQ(1, nmg_fu_touchingloops(eight.fu));
    EXPECT_NE(std::string::npos, log.text().find("nmg_fu_touchingloops(lu="));

    nmgfix::Box box;
    for (struct faceuse *fu : box.fu) EXPECT_EQ(0, nmg_fu_touchingloops(fu));
}

// ---- Face pairs ----

// Two faces in their own shells of one model.
struct Pair : ModelHolder {
    struct shell *s2 = nullptr;
    struct faceuse *fa = nullptr;
    struct faceuse *fb = nullptr;
    plottest::FreeList vlfree;
    Pair() { s2 = new_shell(m); }
    bool shared_by_both(const Pt &p) {
        struct vertex *v = vertex_at(m, p);
        return v && nmg_find_v_in_face(v, fa) && nmg_find_v_in_face(v, fb);
    }
    bool edge_in_both(const Pt &p, const Pt &q) {
        struct vertex *a = vertex_at(m, p), *b = vertex_at(m, q);
        if (!a || !b) return false;
        return nmg_find_eu_in_face(a, b, fa, nullptr, 0) &&
               nmg_find_eu_in_face(a, b, fb, nullptr, 0);
    }
};

// Both in shells of their own (as cracking meets them) and in one shell (as a shell's repair of
// its own overlaps meets them).
TEST(CoplanarPair, OverlappingSquaresShareTheOverlap) {
    for (bool one_shell : {false, true}) {
        SCOPED_TRACE(one_shell ? "one shell" : "two shells");
        Pair p;
        p.fa = zsquare(p.s, 0, 0, 2, 2);
        p.fb = zsquare(one_shell ? p.s : p.s2, 1, 1, 3, 3);
        nmg_isect_two_generic_faces(p.fa, p.fb, p.vlfree.get(), &kTol);
        nmg_vmodel(p.m);

        // One new vertex at each side crossing, used by both faces, and each face holds the
        // other's corner that lies inside it.
        const Pt corners[] = {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
        for (const Pt &c : corners) EXPECT_TRUE(p.shared_by_both(c)) << c[0] << "," << c[1];
        // The sides of the overlap are edges of both faces.
        for (int i = 0; i < 4; i++)
            EXPECT_TRUE(p.edge_in_both(corners[i], corners[(i + 1) % 4])) << "side " << i;
        // Corners outside the other face get no use there.
        EXPECT_FALSE(nmg_find_v_in_face(vertex_at(p.m, {0, 0, 0}), p.fb));
        EXPECT_FALSE(nmg_find_v_in_face(vertex_at(p.m, {3, 3, 0}), p.fa));
    }
}

TEST(CoplanarPair, OppositeNormalsAreWorkedAsCoplanar) {
    Pair p;
    p.fa = zsquare(p.s, 0, 0, 2, 2, 7.0);
    p.fb = zsquare(p.s2, 1, 1, 3, 3, 7.0, true);
    nmg_isect_two_generic_faces(p.fa, p.fb, p.vlfree.get(), &kTol);
    nmg_vmodel(p.m);
    EXPECT_TRUE(p.shared_by_both({2, 1, 7}));
    EXPECT_TRUE(p.shared_by_both({1, 2, 7}));
}

// A side of one face crossed by two sides of the other: both crossings are found, even though
// the first split leaves the second crossing on the piece split off.
TEST(CoplanarPair, SideCrossedTwice) {
    const std::array<fastf_t, 4> wide = {0, 1, 3, 2}, tall = {1, 0, 2, 3};
    for (bool wide_first : {true, false}) {
        SCOPED_TRACE(wide_first ? "wide first" : "tall first");
        const std::array<fastf_t, 4> &a = wide_first ? wide : tall, &b = wide_first ? tall : wide;
        Pair p;
        p.fa = zsquare(p.s, a[0], a[1], a[2], a[3]);
        p.fb = zsquare(p.s2, b[0], b[1], b[2], b[3]);
        nmg_isect_two_generic_faces(p.fa, p.fb, p.vlfree.get(), &kTol);
        nmg_vmodel(p.m);
        const Pt crossings[] = {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}};
        for (const Pt &c : crossings) EXPECT_TRUE(p.shared_by_both(c)) << c[0] << "," << c[1];
        for (int i = 0; i < 4; i++)
            EXPECT_TRUE(p.edge_in_both(crossings[i], crossings[(i + 1) % 4])) << "side " << i;
    }
}

// Collinear sides: fb's bottom side lies inside fa's, so fa's side is split at both of its ends.
TEST(CoplanarPair, CollinearSideInsideAnother) {
    Pair p;
    p.fa = zsquare(p.s, 0, 0, 4, 2);
    p.fb = zsquare(p.s2, 1, 0, 3, 1);
    nmg_isect_two_generic_faces(p.fa, p.fb, p.vlfree.get(), &kTol);
    nmg_vmodel(p.m);
    EXPECT_TRUE(p.shared_by_both({1, 0, 0}));
    EXPECT_TRUE(p.shared_by_both({3, 0, 0}));
    EXPECT_TRUE(p.edge_in_both({1, 0, 0}, {3, 0, 0}));
}

TEST(GenericFaces, PairsThatCannotTouchAreLeftAlone) {
    struct Case {
        const char *name;
        fastf_t h2;
        fastf_t x0;
    };
    const Case cases[] = {
        {"parallel planes apart", 1.0, 0.5},
        {"boxes apart", 0.0, 5.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        p.fa = zsquare(p.s, 0, 0, 1, 1);
        p.fb = zsquare(p.s2, c.x0, 0.5, c.x0 + 1, 1.5, c.h2);
        const int64_t before = p.m->maxindex;
        nmg_isect_two_generic_faces(p.fa, p.fb, p.vlfree.get(), &kTol);
        EXPECT_EQ(before, p.m->maxindex);
    }
}

// A face standing on its edge above another face's plane, its box touching the other's, is not
// intersected with it.
TEST(GenericFaces, FaceWhollyAboveThePlaneIsSkipped) {
    Pair p;
    p.fa = zsquare(p.s, 0, 0, 2, 2);
    const plane_t px = {1, 0, 0, 1};
    p.fb = quad(p.s2, {{{1, 0, 0.0003}, {1, 2, 0.0003}, {1, 2, 1}, {1, 0, 1}}}, px);
    // Lift it clear of the tolerance.
    for (const Pt &q : {Pt{1, 0, 0.0003}, Pt{1, 2, 0.0003}}) {
        struct vertex *v = vertex_at(p.m, q);
        ASSERT_NE(nullptr, v);
        v->vg_p->coord[2] = 0.001;
    }
    nmg_region_a(p.s2->r_p, &kTol);
    const int64_t before = p.m->maxindex;
    nmg_isect_two_generic_faces(p.fa, p.fb, p.vlfree.get(), &kTol);
    EXPECT_EQ(before, p.m->maxindex);
}

// ---- Cracking two shells ----

struct TwoBoxes : ModelHolder {
    struct shell *s1 = nullptr;
    struct shell *s2 = nullptr;
    plottest::FreeList vlfree;
    TwoBoxes(const point_t mn1, const point_t mx1, const point_t mn2, const point_t mx2) {
        s1 = nmgfix::add_box_region(m, mn1, mx1);
        s2 = nmgfix::add_box_region(m, mn2, mx2);
    }
    // The edgeuse of shell s between the vertices at p and q, or NULL.
    struct edgeuse *eu_between(const Pt &p, const Pt &q, struct shell *s) {
        struct vertex *a = vertex_at(m, p), *b = vertex_at(m, q);
        if (!a || !b) return nullptr;
        return nmg_findeu(a, b, s, nullptr, 0);
    }
};

TEST(CrackShells, BoxesOverlappingInACorner) {
    const point_t mn1 = {0, 0, 0}, mx1 = {2, 2, 2}, mn2 = {1, 1, 1}, mx2 = {3, 3, 3};
    TwoBoxes b(mn1, mx1, mn2, mx2);
    nmg_crackshells(b.s1, b.s2, b.vlfree.get(), &kTol);
    nmg_vmodel(b.m);

    // The closed line where the two surfaces cross: each of its corners is a vertex of both
    // shells, each of its sides an edge shared radially by both.
    const Pt ring[] = {{2, 1, 1}, {2, 1, 2}, {1, 1, 2}, {1, 2, 2}, {1, 2, 1}, {2, 2, 1}};
    for (const Pt &c : ring) {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << "," << c[2]);
        struct vertex *v = vertex_at(b.m, c);
        ASSERT_NE(nullptr, v);
        EXPECT_TRUE(nmg_find_v_in_shell(v, b.s1, 1));
        EXPECT_TRUE(nmg_find_v_in_shell(v, b.s2, 1));
    }
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(testing::Message() << "side " << i);
        struct edgeuse *e1 = b.eu_between(ring[i], ring[(i + 1) % 6], b.s1);
        struct edgeuse *e2 = b.eu_between(ring[i], ring[(i + 1) % 6], b.s2);
        ASSERT_TRUE(e1 && e2);
        EXPECT_EQ(e1->e_p, e2->e_p);
    }
    // The corners of each box inside the other are not on the other's faces.
    EXPECT_FALSE(nmg_find_v_in_shell(vertex_at(b.m, {2, 2, 2}), b.s2, 1));
    EXPECT_FALSE(nmg_find_v_in_shell(vertex_at(b.m, {1, 1, 1}), b.s1, 1));
}

TEST(CrackShells, ShellsApartAreUntouched) {
    const point_t mn1 = {0, 0, 0}, mx1 = {1, 1, 1}, mn2 = {1.1, 0, 0}, mx2 = {2, 1, 1};
    TwoBoxes b(mn1, mx1, mn2, mx2);
    const int64_t before = b.m->maxindex;
    LogCapture log(NMG_DEBUG_POLYSECT);
    nmg_crackshells(b.s1, b.s2, b.vlfree.get(), &kTol);
    EXPECT_EQ(before, b.m->maxindex);
    EXPECT_EQ(std::string::npos, log.text().find("nmg_isect_two_generic_faces"));
}

TEST(CrackShells, TouchingBoxesShareTheCommonFace) {
    // Boxes exactly side by side: the face x = 1 of each is one plane seen from both sides.
    const point_t mn1 = {0, 0, 0}, mx1 = {1, 1, 1}, mn2 = {1, 0.25, 0.25}, mx2 = {2, 0.75, 0.75};
    TwoBoxes b(mn1, mx1, mn2, mx2);
    nmg_crackshells(b.s1, b.s2, b.vlfree.get(), &kTol);
    nmg_vmodel(b.m);
    // The smaller face's corners lie inside the bigger one and are given uses there.
    for (const Pt &c :
         {Pt{1, 0.25, 0.25}, Pt{1, 0.75, 0.25}, Pt{1, 0.75, 0.75}, Pt{1, 0.25, 0.75}}) {
        struct vertex *v = vertex_at(b.m, c);
        ASSERT_NE(nullptr, v);
        EXPECT_TRUE(nmg_find_v_in_shell(v, b.s1, 0)) << c[1] << "," << c[2];
    }
}

// A wire triangle of s2 hanging through the bottom face of the cube: the face gets a use of a
// vertex at each piercing point (the wire's own breaks there are rejoined at the end, as the
// piercing vertices carry nothing else of s2).
TEST(CrackShells, WireLoopPiercingAFaceIsBroken) {
    nmgfix::Box box;  // unit cube
    struct shell *s2 = new_shell(box.m);
    std::vector<struct vertex *> v;
    (void)nmgfix::wire_loop(s2, v, {0, 1, 2});
    nmg_vertex_g(v[0], 0.5, 0.5, 0.5);
    nmg_vertex_g(v[1], 0.2, 0.5, -1.0);
    nmg_vertex_g(v[2], 0.8, 0.5, -1.0);
    nmgfix::lines_for_all_edges(s2);
    nmg_region_a(s2->r_p, &kTol);
    plottest::FreeList vlfree;
    nmg_crackshells(box.s, s2, vlfree.get(), &kTol);
    nmg_vmodel(box.m);
    for (const Pt &c : {Pt{0.4, 0.5, 0.0}, Pt{0.6, 0.5, 0.0}}) {
        SCOPED_TRACE(c[0]);
        struct vertex *pv = vertex_at(box.m, c);
        ASSERT_NE(nullptr, pv);
        EXPECT_TRUE(nmg_find_v_in_face(pv, box.fu[0]));
    }
}

// Two overlapping icospheres in one model, as two regions.
struct TwoSpheres : ModelHolder {
    struct shell *s1 = nullptr;
    struct shell *s2 = nullptr;
    plottest::FreeList vlfree;
    explicit TwoSpheres(int subdivisions) {
        s1 = sphere(subdivisions, {0, 0, 0});
        s2 = sphere(subdivisions, {0.5, 0.3, 0.2});
    }
    struct shell *sphere(int subdivisions, const Pt &at) {
        std::vector<Pt> pts;
        std::vector<nmgfix::Poly> tris;
        nmgfix::icosphere_lists(subdivisions, pts, tris);
        struct shell *s = new_shell(m);
        std::vector<struct vertex *> v(pts.size(), nullptr);
        std::vector<struct faceuse *> fus;
        for (const nmgfix::Poly &t : tris) {
            struct vertex **slots[3] = {&v[t[0]], &v[t[1]], &v[t[2]]};
            fus.push_back(nmg_cmface(s, slots, 3));
        }
        for (size_t i = 0; i < pts.size(); i++)
            nmg_vertex_g(v[i], pts[i][0] + at[0], pts[i][1] + at[1], pts[i][2] + at[2]);
        for (struct faceuse *fu : fus) EXPECT_EQ(0, nmg_fu_planeeqn(fu, &kTol));
        nmgfix::lines_for_all_edges(s);
        nmg_region_a(s->r_p, &kTol);
        return s;
    }
};

// The search for face pairs by their boxes gives what trying every pair gives (the full double
// loop runs while the face-pair log is on).
TEST(CrackShells, BoxSearchMatchesEveryPair) {
    struct nmg_kind_counts by_search, by_every_pair;
    {
        TwoSpheres t(1);
        nmg_crackshells(t.s1, t.s2, t.vlfree.get(), &kTol);
        nmg_vmodel(t.m);
        zu_free(nmg_m_struct_count(&by_search, t.m), "counts");
    }
    {
        TwoSpheres t(1);
        {
            LogCapture log(NMG_DEBUG_POLYSECT);
            nmg_crackshells(t.s1, t.s2, t.vlfree.get(), &kTol);
        }
        nmg_vmodel(t.m);
        zu_free(nmg_m_struct_count(&by_every_pair, t.m), "counts");
    }
    EXPECT_GT(by_search.vertex, 2 * 42);  // the spheres' own vertices and the crossings
    EXPECT_EQ(0, memcmp(&by_search, &by_every_pair, sizeof(by_search)));
}

TEST(CrackShellsDeath, ShellsOfDifferentModels) {
    nmgfix::Box a, b;
    plottest::FreeList vlfree;
    EXPECT_DEATH(nmg_crackshells(a.s, b.s, vlfree.get(), &kTol),
                 "shells are not in the same model");
}

}  // namespace

// A fatal error inside a crack, trapped by the caller: the crack's tables, its face tree and its
// point index go with the jump back, and later cracks run as before.
TEST(CrackShells, TrappedFailureReleasesTheCrack) {
    const point_t mn1 = {0, 0, 0}, mx1 = {2, 2, 2}, mn2 = {1, 1, 1}, mx2 = {3, 3, 3};
    auto failing_crack = [&] {
        TwoBoxes b(mn1, mx1, mn2, mx2);
        // The plane check of the first face pair fails
        std::vector<uint32_t *> spoilt;
        for (struct zu_list *l = b.s2->fu_hd.forw; l != &b.s2->fu_hd; l = l->forw) {
            uint32_t *magic = reinterpret_cast<struct faceuse *>(l)->f_p->g.magic_p;
            if (*magic == NMG_FACE_G_PLANE_MAGIC) spoilt.push_back(magic);
            *magic = 0;
        }
        const size_t mark = nmg_crack_scratch_mark();
        const bool ran = nmg_recovering([&] { nmg_crackshells(b.s1, b.s2, b.vlfree.get(), &kTol); });
        EXPECT_EQ(nmg_crack_scratch_mark(), mark);
        for (uint32_t *magic : spoilt) *magic = NMG_FACE_G_PLANE_MAGIC;
        return ran;
    };
    testing::internal::CaptureStderr();
    EXPECT_FALSE(failing_crack());
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i) failing_crack();
    const size_t after = mallinfo2().uordblks;
    testing::internal::GetCapturedStderr();
    EXPECT_LT(after, before + 4096) << "the heap grew by " << after - before << " bytes";

    TwoBoxes b(mn1, mx1, mn2, mx2);
    nmg_crackshells(b.s1, b.s2, b.vlfree.get(), &kTol);
    nmg_vmodel(b.m);
    EXPECT_TRUE(nmg_find_v_in_shell(vertex_at(b.m, {2, 1, 1}), b.s2, 1));
}
