// Model fuse: breaking edges at vertices, face geometry fuse, vertex tables, common loops, the
// whole-model fuse, and the edge shared by two faceuses.
#include <gtest/gtest.h>
#include <topomesh/nmg_ck.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_fuse.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <zu/ptbl.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <string>
#include <vector>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"

namespace {

using nmgfix::FaceSet;
using nmgfix::ModelHolder;
using nmgfix::Pt;
using nmgtest::LogCapture;

const zn_tol kTol = ZN_TOL_INIT_STD;  // dist 0.0005

std::string literal(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// A lone vertex at p, as a single-vertex wire loop of s.
struct vertex *lone_vertex(struct shell *s, const Pt &p) {
    struct loopuse *lu = nmg_mlv(&s->l.magic, nullptr, OT_SAME);
    struct vertexuse *vu = (struct vertexuse *)lu->down_hd.forw;
    nmg_vertex_gv(vu->v_p, p.data());
    return vu->v_p;
}

struct vertex *start_v(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}
struct vertex *end_v(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

// The start vertices of the faceuse's first loop, in loop order from its first edgeuse.
std::vector<struct vertex *> loop_vertices(const struct faceuse *fu) {
    std::vector<struct vertex *> out;
    const struct loopuse *lu = (const struct loopuse *)fu->lu_hd.forw;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) out.push_back(start_v(eu));
    return out;
}

// The loop's vertices rotated to start at v, so that loops compare independently of their start.
std::vector<struct vertex *> from_vertex(std::vector<struct vertex *> vs, const struct vertex *v) {
    for (size_t i = 0; i < vs.size(); i++) {
        if (vs[0] == v) break;
        std::rotate(vs.begin(), vs.begin() + 1, vs.end());
    }
    return vs;
}

// Number of uses around the edge of eu (both directions counted).
int radial_uses(const struct edgeuse *eu) {
    int n = 0;
    const struct edgeuse *e = eu;
    do {
        n += 2;
        e = e->radial_p->eumate_p;
    } while (e != eu);
    return n;
}

int vertex_count(const uint32_t *magic_p) {
    struct zu_ptbl t;
    nmg_vertex_tabulate(&t, magic_p, nullptr);
    const int n = (int)t.count;
    zu_ptbl_free(&t);
    return n;
}

// The plane of a face as its faceuse sees it: the geometry's, negated when flipped.
std::array<fastf_t, 4> face_plane(const struct face *f) {
    const fastf_t s = f->flip ? -1.0 : 1.0;
    const fastf_t *n = f->g.plane_p->N;
    return {s * n[0], s * n[1], s * n[2], s * n[3]};
}

/* ---- Breaking edges at vertices ---- */

TEST(NmgBreakEOnV, EdgeWithTwoInteriorVerticesBecomesThree) {
    struct Case {
        const char *name;
        bool wire;
        bool reversed;  // the far interior vertex is made first
    };
    const Case cases[] = {{"face loop edge", false, false},
                          {"face loop edge, far vertex first", false, true},
                          {"wire edge", true, false},
                          {"wire edge, far vertex first", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaceSet fs({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}},
                   c.wire ? std::vector<nmgfix::Poly>{} : std::vector<nmgfix::Poly>{{0, 1, 2}});
        struct vertex *a, *b;
        const uint32_t *line = nullptr;
        if (c.wire) {
            struct edgeuse *eu = nmg_me(nullptr, nullptr, fs.s);
            a = start_v(eu);
            b = end_v(eu);
            nmg_vertex_g(a, 0, 0, 0);
            nmg_vertex_g(b, 3, 0, 0);
            nmg_edge_g(eu);
            line = eu->g.magic_p;
        } else {
            a = fs.v[0];
            b = fs.v[1];
            line = nmg_findeu(a, b, fs.s, nullptr, 0)->g.magic_p;
        }
        struct vertex *p1, *p2;
        if (c.reversed) {
            p2 = lone_vertex(fs.s, {2, 0, 0});
            p1 = lone_vertex(fs.s, {1, 0, 0});
        } else {
            p1 = lone_vertex(fs.s, {1, 0, 0});
            p2 = lone_vertex(fs.s, {2, 0, 0});
        }

        LogCapture log(NMG_DEBUG_BOOL);
        EXPECT_EQ(nmg_break_e_on_v(&fs.m->magic, nullptr, &kTol), 2);
        EXPECT_NE(log.text().find("nmg_break_e_on_v() broke 2 edges\n"), std::string::npos);

        // A-p1, p1-p2 and p2-B exist on the old line, and A-B no longer does.
        const std::pair<struct vertex *, struct vertex *> pieces[] = {{a, p1}, {p1, p2}, {p2, b}};
        for (const auto &pc : pieces) {
            struct edgeuse *eu = nmg_findeu(pc.first, pc.second, fs.s, nullptr, 0);
            ASSERT_NE(eu, nullptr);
            EXPECT_EQ(eu->g.magic_p, line);
        }
        EXPECT_EQ(nmg_findeu(a, b, fs.s, nullptr, 0), nullptr);
        if (!c.wire) {
            EXPECT_EQ(from_vertex(loop_vertices(fs.fu[0]), a),
                      (std::vector<struct vertex *>{a, p1, p2, b, fs.v[2]}));
        }
        nmg_vshell(&fs.r->s_hd, fs.r);
    }
}

TEST(NmgBreakEOnV, VerticesNotStrictlyInsideLeaveTheEdgeAlone) {
    struct Case {
        const char *name;
        Pt p;
        const char *log;  // expected line, or nullptr for a silent refusal
    };
    const Case cases[] = {
        {"within tolerance of an end",
         {0.0003, 0, 0},
         "nmg_break_e_on_v() code=1, why wasn't this vertex fused?\n"},
        {"beside the edge", {1.5, 0.01, 0}, nullptr},
        {"on the line beyond an end", {3.5, 0, 0}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FaceSet fs({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, {{0, 1, 2}});
        lone_vertex(fs.s, c.p);
        LogCapture log;
        EXPECT_EQ(nmg_break_e_on_v(&fs.m->magic, nullptr, &kTol), 0);
        EXPECT_EQ(loop_vertices(fs.fu[0]).size(), 3u);
        if (c.log)
            EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
        else
            EXPECT_EQ(log.text(), "");
    }
}

// Found uniting tubes that start at one point: a vertex cut into one tube's end cap lay within
// tolerance of a piece of the cap's rim that ended at a point cut in 0.00004 off the plane of the
// facet across the rim. Split into that piece, the vertex joined the facet 0.00052 from its
// plane, and the union read back was no closed solid. Here the edge runs from A, 0.0002 below the
// floor z = 0, to B on it, between the floor and the wall y = 0; each vertex lies within
// tolerance of the edge's line.
TEST(NmgBreakEOnV, VertexJoinsAnEdgeOnlyWithinToleranceOfItsFaces) {
    struct Case {
        const char *name;
        Pt p;
        int splits;
    };
    const Case cases[] = {
        {"0.00045 below the line, 0.00063 below the floor", {0.1, 0, -0.00063}, 0},
        {"0.0003 below the line, 0.0004 below the floor", {0.5, 0, -0.0004}, 1},
        {"0.00048 above the line, 0.0003 above the floor", {0.1, 0, 0.0003}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The floor A B C D and the wall B A F E share the edge A-B.
        FaceSet fs({{0, 0, -0.0002}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {0, 0, 1}},
                   {{0, 1, 2, 3}, {1, 0, 5, 4}});
        const plane_t floor = {0, 0, 1, 0};
        nmg_face_g(fs.fu[0], floor);
        struct vertex *p = lone_vertex(fs.s, c.p);

        EXPECT_EQ(nmg_break_e_on_v(&fs.m->magic, nullptr, &kTol), c.splits);
        for (const struct faceuse *fu : fs.fu) {
            const std::vector<struct vertex *> vs = loop_vertices(fu);
            EXPECT_EQ(std::count(vs.begin(), vs.end(), p), c.splits);
            const std::array<fastf_t, 4> pl = face_plane(fu->f_p);
            for (const struct vertex *v : vs) {
                const fastf_t *q = v->vg_p->coord;
                EXPECT_LE(std::fabs(pl[0] * q[0] + pl[1] * q[1] + pl[2] * q[2] - pl[3]), kTol.dist)
                    << q[0] << " " << q[1] << " " << q[2];
            }
        }
        nmg_vshell(&fs.r->s_hd, fs.r);
    }
}

TEST(NmgBreakAllEsOnV, SplitsEveryUseOfTheEdgeOnce) {
    nmgfix::ListBox box;
    struct vertex *v = lone_vertex(box.s, {0.5, 0, 0});  // inside edge v0-v1 (faces -z and -y)
    LogCapture log(NMG_DEBUG_BOOL);
    EXPECT_EQ(nmg_break_all_es_on_v(&box.m->magic, v, nullptr, &kTol), 1);
    EXPECT_NE(log.text().find("nmg_break_all_es_on_v(magic="), std::string::npos);
    EXPECT_NE(log.text().find("\tnmg_break_all_es_on_v: breaking eu "), std::string::npos);

    for (struct vertex *end : {box.v[0], box.v[1]}) {
        struct edgeuse *eu = nmg_findeu(end, v, box.s, nullptr, 0);
        ASSERT_NE(eu, nullptr);
        EXPECT_EQ(radial_uses(eu), 4);
    }
    EXPECT_EQ(loop_vertices(box.fu[0]).size(), 5u);
    EXPECT_EQ(loop_vertices(box.fu[2]).size(), 5u);
    nmg_vshell(&box.r->s_hd, box.r);

    // A second call finds nothing left to split, and a point at a corner splits nothing.
    EXPECT_EQ(nmg_break_all_es_on_v(&box.m->magic, v, nullptr, &kTol), 0);
    struct vertex *near_corner = lone_vertex(box.s, {1.0003, 1, 1});
    EXPECT_EQ(nmg_break_all_es_on_v(&box.s->l.magic, near_corner, nullptr, &kTol), 0);
}

// The corners v0 and v1 of the unit box sink 0.0002 below the bottom face's plane z = 0, still
// within tolerance of it. A point below the middle of their edge, within tolerance of the edge,
// breaks it; one farther than the tolerance below the plane first moves up onto it, so that the
// bottom face does not take a corner it cannot be flat with.
TEST(NmgBreakAllEsOnV, MovesTheVertexOntoThePlanesOfTheFacesItBreaks) {
    struct Case {
        const char *name;
        fastf_t z, settled_z;
    };
    const Case cases[] = {
        {"within tolerance of both planes", -0.0004, -0.0004},
        {"beyond tolerance of the bottom plane", -0.00065, -0.0004995},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nmgfix::ListBox box;
        for (struct vertex *corner : {box.v[0], box.v[1]}) corner->vg_p->coord[2] -= 0.0002;
        struct vertex *v = lone_vertex(box.s, {0.5, 0, c.z});
        EXPECT_EQ(nmg_break_all_es_on_v(&box.m->magic, v, nullptr, &kTol), 1);
        EXPECT_EQ(loop_vertices(box.fu[0]).size(), 5u);
        EXPECT_EQ(loop_vertices(box.fu[2]).size(), 5u);
        EXPECT_NEAR(v->vg_p->coord[2], c.settled_z, 1e-9);
        EXPECT_EQ(v->vg_p->coord[0], 0.5);
        EXPECT_EQ(v->vg_p->coord[1], 0.0);
        nmg_vshell(&box.r->s_hd, box.r);
    }
}

TEST(NmgBreakAllEsOnVDeath, BadStructureOrZeroLengthEdgeIsFatal) {
    EXPECT_EXIT(
        {
            ModelHolder mh;
            struct vertex *v = lone_vertex(mh.s, {1, 0, 0});
            const uint32_t bogus = 0x12345678u;
            (void)nmg_break_all_es_on_v(&bogus, v, nullptr, &kTol);
        },
        testing::ExitedWithCode(12),
        literal("Bad magic pointer passed to nmg_break_all_es_on_v (Unknown_Magic)\n") + "(.|\n)*" +
            literal("Bad magic pointer passed to nmg_break_all_es_on_v()\n"));
    EXPECT_EXIT(
        {
            ModelHolder mh;
            struct edgeuse *eu = nmg_me(nullptr, nullptr, mh.s);
            nmg_vertex_g(start_v(eu), 0, 0, 0);
            nmg_vertex_g(end_v(eu), 0.0001, 0, 0);
            struct vertex *v = lone_vertex(mh.s, {1, 0, 0});
            (void)nmg_break_all_es_on_v(&mh.m->magic, v, nullptr, &kTol);
        },
        testing::ExitedWithCode(12), literal("nmg_break_all_es_on_v(): found zero length edgeuse"));
}

/* ---- Face geometry fuse ---- */

TEST(NmgTwoFaceFuse, CoplanarFacesShareOnePlane) {
    // Face 0 is a triangle at z = h with its normal +z; face 1 is the second triangle.
    struct Case {
        const char *name;
        fastf_t h;
        std::array<Pt, 3> second;  // relative to z = h
        int fused;
        bool flipped;  // face 1's flip flag inverted
    };
    const Case cases[] = {
        {"same direction at the origin",
         0,
         {{{0.5, 0.5, 0}, {1.5, 0.5, 0}, {0.5, 1.5, 0}}},
         1,
         false},
        {"same direction far away",
         1000,
         {{{0.5, 0.5, 0}, {1.5, 0.5, 0}, {0.5, 1.5, 0}}},
         1,
         false},
        {"opposite at the origin", 0, {{{0.5, 0.5, 0}, {0.5, 1.5, 0}, {1.5, 0.5, 0}}}, 1, true},
        {"opposite far away", 1000, {{{0.5, 0.5, 0}, {0.5, 1.5, 0}, {1.5, 0.5, 0}}}, 1, true},
        {"parallel planes apart",
         0,
         {{{0.5, 0.5, 0.01}, {1.5, 0.5, 0.01}, {0.5, 1.5, 0.01}}},
         0,
         false},
        {"boxes apart", 0, {{{5, 5, 0}, {6, 5, 0}, {5, 6, 0}}}, 0, false},
        {"tilted through a shared line", 0, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5}}}, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Pt> pts = {{0, 0, c.h}, {1, 0, c.h}, {0, 1, c.h}};
        for (const Pt &p : c.second) pts.push_back({p[0], p[1], p[2] + c.h});
        FaceSet fs(pts, {{0, 1, 2}, {3, 4, 5}});
        ASSERT_EQ(fs.planes_ok, 2);
        struct face *f0 = fs.fu[0]->f_p, *f1 = fs.fu[1]->f_p;
        const auto plane0 = face_plane(f0), plane1 = face_plane(f1);
        const int flip0 = f0->flip, flip1 = f1->flip;

        LogCapture log(NMG_DEBUG_MESH);
        EXPECT_EQ(nmg_two_face_fuse(f0, f1, &kTol), c.fused);
        EXPECT_EQ(f0->g.plane_p == f1->g.plane_p, c.fused == 1);
        EXPECT_EQ(f0->flip, flip0);
        EXPECT_EQ(f1->flip != flip1, c.flipped);
        // Each face still faces the way it did.
        for (int k = 0; k < 4; k++) {
            EXPECT_NEAR(face_plane(f0)[k], plane0[k], 1e-9);
            EXPECT_NEAR(face_plane(f1)[k], plane1[k], 1e-9);
        }
        if (c.flipped) {
            EXPECT_NE(log.text().find("joining face geometry (opposite dirs)\n"),
                      std::string::npos);
        }
        // Fusing again finds the plane already shared.
        if (c.fused) {
            EXPECT_EQ(nmg_two_face_fuse(f0, f1, &kTol), 0);
            EXPECT_NE(log.text().find("fg already shared\n"), std::string::npos);
        }
    }
}

TEST(NmgModelFaceFuse, CoplanarFacesOfAStructureAreFused) {
    // Three overlapping triangles at z = 5 (one facing down) and one at z = 6.
    FaceSet fs({{0, 0, 5},
                {2, 0, 5},
                {0, 2, 5},
                {1, 0.2, 5},
                {0.2, 1, 5},
                {1.5, 1.5, 5},
                {0.3, 0.3, 5},
                {1.2, 0.3, 5},
                {0.3, 1.2, 5},
                {0, 0, 6},
                {2, 0, 6},
                {0, 2, 6}},
               {{0, 1, 2}, {3, 5, 4}, {6, 8, 7}, {9, 10, 11}});
    ASSERT_EQ(fs.planes_ok, 4);
    LogCapture log(NMG_DEBUG_BASIC);
    EXPECT_EQ(nmg_model_face_fuse(&fs.m->magic, nullptr, &kTol), 2);
    EXPECT_NE(log.text().find("nmg_model_face_fuse: 2 faces fused\n"), std::string::npos);
    EXPECT_EQ(fs.fu[0]->f_p->g.plane_p, fs.fu[1]->f_p->g.plane_p);
    EXPECT_EQ(fs.fu[0]->f_p->g.plane_p, fs.fu[2]->f_p->g.plane_p);
    EXPECT_NE(fs.fu[0]->f_p->g.plane_p, fs.fu[3]->f_p->g.plane_p);
    EXPECT_EQ(nmg_model_face_fuse(&fs.m->magic, nullptr, &kTol), 0);
}

TEST(NmgModelFaceFuse, NeighboursSharingAnEdgeFuseOnlyWithinTolerance) {
    // Two triangles on the edge (0,0,3)-(1,0,3); the second's far corner is raised by dz, so
    // only the corners they do not share tell the planes apart. The mesh report turns off the
    // face fuse's early refusals: both ways must fuse the same pairs.
    struct Case {
        fastf_t dz;
        bool facing_down;
        int fused;
    };
    const Case cases[] = {{0.0, false, 1}, {0.0003, false, 1}, {0.0003, true, 1},
                          {0.002, false, 0}, {0.002, true, 0},  {0.05, false, 0}};
    for (const Case &c : cases) {
        for (const uint32_t debug : {0u, (uint32_t)NMG_DEBUG_MESH}) {
            SCOPED_TRACE(::testing::Message() << "dz " << c.dz << (c.facing_down ? " down" : "")
                                              << " debug " << debug);
            const nmgfix::Poly second = c.facing_down ? nmgfix::Poly{0, 1, 3}
                                                      : nmgfix::Poly{0, 3, 1};
            FaceSet fs({{0, 0, 3}, {1, 0, 3}, {0, 1, 3}, {0.5, -1, 3 + c.dz}}, {{0, 1, 2}, second});
            ASSERT_EQ(fs.planes_ok, 2);
            LogCapture log(debug);
            EXPECT_EQ(nmg_model_face_fuse(&fs.m->magic, nullptr, &kTol), c.fused);
            EXPECT_EQ(fs.fu[0]->f_p->g.plane_p == fs.fu[1]->f_p->g.plane_p, c.fused == 1);
        }
    }
}

TEST(NmgModelFaceFuse, CurvedSheetFusesTheSameGroupsWithAndWithoutEarlyRefusals) {
    // A gently curved sheet of triangles: neighbours near its middle lie within tolerance of
    // each other's planes and fuse, one after another, while those further out do not. Faces
    // that have taken a plane over from others must still be refused and accepted alike.
    const int n = 12;
    std::vector<Pt> pts;
    for (int y = 0; y <= n; y++)
        for (int x = 0; x <= n; x++) {
            const fastf_t u = x * 0.1, v = y * 0.1;
            const fastf_t bulge = 0.05 * ((u - 0.6) * (u - 0.6) + (v - 0.6) * (v - 0.6));
            pts.push_back({u, v, 2.0 + bulge});
        }
    std::vector<nmgfix::Poly> tris;
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            tris.push_back({a, b, d});
            tris.push_back({a, d, c});
        }
    std::vector<int> groups[2];
    int fused[2];
    for (int reported = 0; reported < 2; reported++) {
        FaceSet fs(pts, tris);
        ASSERT_EQ(fs.planes_ok, (int)tris.size());
        {
            LogCapture log(reported ? NMG_DEBUG_MESH : 0);
            fused[reported] = nmg_model_face_fuse(&fs.m->magic, nullptr, &kTol);
        }
        // Each face named by the first face on its plane.
        for (size_t i = 0; i < fs.fu.size(); i++) {
            size_t first = 0;
            while (fs.fu[first]->f_p->g.plane_p != fs.fu[i]->f_p->g.plane_p) first++;
            groups[reported].push_back((int)first);
        }
    }
    EXPECT_GT(fused[0], 1);
    EXPECT_LT(fused[0], (int)tris.size() - 1);
    EXPECT_EQ(fused[0], fused[1]);
    EXPECT_EQ(groups[0], groups[1]);
}

TEST(NmgModelFaceFuse, NurbsGeometryIsLeftAlone) {
    // Two overlapping planar triangles beside a bicubic patch whose edges are curves.
    nmgfix::BicubicPatch bp;
    const uint32_t *patch_g = bp.fu->f_p->g.magic_p;
    const Pt tri_pts[2][3] = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                              {{0.2, 0.2, 0}, {0.6, 0.2, 0}, {0.2, 0.6, 0}}};
    struct faceuse *tris[2];
    for (int k = 0; k < 2; k++) {
        struct vertex *vs[3] = {nullptr, nullptr, nullptr};
        tris[k] = nmg_cface(bp.s, vs, 3);
        for (int i = 0; i < 3; i++) nmg_vertex_gv(vs[i], tri_pts[k][i].data());
        ASSERT_EQ(nmg_fu_planeeqn(tris[k], &kTol), 0);
    }
    nmg_region_a(bp.r, &kTol);

    EXPECT_EQ(nmg_model_face_fuse(&bp.m->magic, nullptr, &kTol), 1);
    EXPECT_EQ(tris[0]->f_p->g.plane_p, tris[1]->f_p->g.plane_p);
    EXPECT_EQ(bp.fu->f_p->g.magic_p, patch_g);

    // A vertex on the patch's first curve edge and on the first triangle's edge breaks only the
    // triangle's.
    lone_vertex(bp.s, {0.5, 0, 0});
    const size_t corners = loop_vertices(bp.fu).size();
    LogCapture log;
    EXPECT_EQ(nmg_break_e_on_v(&bp.s->l.magic, nullptr, &kTol), 1);
    EXPECT_EQ(loop_vertices(bp.fu).size(), corners);
    EXPECT_EQ(loop_vertices(tris[0]).size(), 4u);
}

/* ---- Vertex tables ---- */

TEST(NmgRegionBothVfuse, FusesTheSecondTableIntoTheFirst) {
    ModelHolder mh;
    struct vertex *a = lone_vertex(mh.s, {0, 0, 0});
    struct vertex *b = lone_vertex(mh.s, {5, 0, 0});
    struct vertex *a2 = lone_vertex(mh.s, {0.0002, 0, 0});
    struct vertex *c = lone_vertex(mh.s, {0, 7, 0});
    struct zu_ptbl t1, t2;
    zu_ptbl_init(&t1, 4, "t1");
    zu_ptbl_init(&t2, 4, "t2");
    zu_ptbl_ins(&t1, a);
    zu_ptbl_ins(&t1, b);
    zu_ptbl_ins(&t2, a2);
    zu_ptbl_ins(&t2, c);

    EXPECT_EQ(nmg_region_both_vfuse(&t1, &t2, &kTol), 1);
    EXPECT_EQ(ZU_PTBL_GET(&t2, 0), nullptr);
    EXPECT_EQ(ZU_PTBL_GET(&t2, 1), c);
    EXPECT_EQ(t2.count, 2);
    EXPECT_EQ(vertex_count(&mh.m->magic), 3);
    EXPECT_EQ(a->vg_p->coord[0], 0.0);  // the keeper keeps its point
    EXPECT_EQ(nmg_region_both_vfuse(nullptr, &t2, &kTol), 0);
    zu_ptbl_free(&t1);
    zu_ptbl_free(&t2);
}

TEST(NmgRegionBothVfuse, AnAbsorbedVertexLeavesTheFirstTableToo) {
    // The tables overlap: a2 is in both, ahead of its keeper in t1. Once absorbed it is freed,
    // so it must not be taken up as a keeper afterwards.
    ModelHolder mh;
    struct vertex *a = lone_vertex(mh.s, {0, 0, 0});
    struct vertex *a2 = lone_vertex(mh.s, {0, 0.0002, 0});
    struct zu_ptbl t1, t2;
    zu_ptbl_init(&t1, 4, "t1");
    zu_ptbl_init(&t2, 4, "t2");
    zu_ptbl_ins(&t1, a2);
    zu_ptbl_ins(&t1, a);
    zu_ptbl_ins(&t2, a2);
    EXPECT_EQ(nmg_region_both_vfuse(&t1, &t2, &kTol), 1);
    EXPECT_EQ(ZU_PTBL_GET(&t1, 0), nullptr);
    EXPECT_EQ(ZU_PTBL_GET(&t1, 1), a);
    EXPECT_EQ(vertex_count(&mh.m->magic), 1);
    zu_ptbl_free(&t1);
    zu_ptbl_free(&t2);
}

/* ---- Common big loop ---- */

TEST(NmgIsCommonBigloop, LoopOfThreeLinesWhollyInTheOtherFace) {
    // Face 0: triangle 0 1 2; face 1: quad 0 1 2 3 sharing those vertices; face 2: triangle
    // 0 1 4 in another plane. Every edge has its own line.
    FaceSet fs({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}},
               {{0, 1, 2}, {0, 1, 2, 3}, {0, 1, 4}}, nmgfix::Build::cface_glue);
    struct face *tri = fs.fu[0]->f_p, *quad = fs.fu[1]->f_p, *side = fs.fu[2]->f_p;
    EXPECT_EQ(nmg_is_common_bigloop(tri, quad), 1);
    EXPECT_EQ(nmg_is_common_bigloop(quad, tri), 0);  // vertex 3 is not in the triangle
    EXPECT_EQ(nmg_is_common_bigloop(tri, side), 0);
}

/* ---- The edge two faceuses share ---- */

TEST(NmgFindEdgeBetween2fu, ReturnsTheSecondFaceusesUse) {
    nmgfix::TwoFacesOneEdge t;
    const zn_tol tol = nmgfix::std_tol();
    struct faceuse *fu0 = t.fu[0], *fu1 = t.fu[1];
    struct Case {
        const char *name;
        struct faceuse *a, *b;
    };
    const Case cases[] = {
        {"fu0 then fu1", fu0, fu1},
        {"fu1 then fu0", fu1, fu0},
        {"into the mate", fu0, fu1->fumate_p},
        {"from the mate", fu0->fumate_p, fu1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log(NMG_DEBUG_BASIC);
        struct edgeuse *eu = nmg_find_edge_between_2fu(c.a, c.b, nullptr, &tol);
        ASSERT_NE(eu, nullptr);
        EXPECT_EQ(eu->e_p, t.shared->e_p);
        EXPECT_EQ(nmg_find_fu_of_eu(eu), c.b);
        EXPECT_NE(log.text().find("nmg_find_edge_between_2fu(fu1="), std::string::npos);
    }

    // Faces without a common edge.
    FaceSet apart({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}},
                  {{0, 1, 2}, {3, 4, 5}});
    EXPECT_EQ(nmg_find_edge_between_2fu(apart.fu[0], apart.fu[1], nullptr, &tol), nullptr);
}

TEST(NmgFindEdgeBetween2fu, CollinearEdgesWithTwoLinesAreJoined) {
    // A pentagon and a quad sharing the two collinear edges 0-1 and 1-2, each with its own line.
    FaceSet fs({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {1, -1, 0}},
               {{0, 1, 2, 3, 4}, {2, 1, 0, 5}});
    const zn_tol tol = nmgfix::std_tol();
    struct edgeuse *e01 = nmg_findeu(fs.v[0], fs.v[1], fs.s, nullptr, 0);
    struct edgeuse *e12 = nmg_findeu(fs.v[1], fs.v[2], fs.s, nullptr, 0);
    ASSERT_NE(e01, nullptr);
    ASSERT_NE(e12, nullptr);
    ASSERT_NE(e01->g.magic_p, e12->g.magic_p);

    LogCapture log;
    struct edgeuse *eu = nmg_find_edge_between_2fu(fs.fu[0], fs.fu[1], nullptr, &tol);
    ASSERT_NE(eu, nullptr);
    EXPECT_EQ(nmg_find_fu_of_eu(eu), fs.fu[1]);
    EXPECT_EQ(e01->g.magic_p, e12->g.magic_p);
    EXPECT_NE(log.text().find("nmg_find_edge_between_2fu() belatedly fusing"), std::string::npos);
    nmg_vshell(&fs.r->s_hd, fs.r);
}

TEST(NmgFindEdgeBetween2fuDeath, EdgesOnTwoLinesAreFatal) {
    EXPECT_EXIT(
        {
            // Triangle 0 1 2 shares edges 0-1 and 1-2 of the square 0 1 2 3.
            FaceSet fs({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}, {0, 1, 2}});
            const zn_tol tol = nmgfix::std_tol();
            (void)nmg_find_edge_between_2fu(fs.fu[0], fs.fu[1], nullptr, &tol);
        },
        testing::ExitedWithCode(12),
        literal("nmg_find_edge_between_2fu() 2 faces intersect with differing edge geometries?\n"));
}

/* ---- The whole model ---- */

TEST(NmgModelFuse, NothingToFuseLogsEveryStep) {
    nmgfix::ListBox box;
    LogCapture log(NMG_DEBUG_BASIC);
    EXPECT_EQ(nmg_model_fuse(box.m, nullptr, &kTol), 0);
    const char *steps[] = {"nmg_model_fuse: vertices\n", "nmg_model_fuse: break edges\n",
                           "nmg_model_fuse: faces\n", "nmg_model_fuse: edges\n",
                           "nmg_model_fuse: edge geometries\n"};
    size_t at = 0;
    for (const char *s : steps) {
        const size_t found = log.text().find(s, at);
        ASSERT_NE(found, std::string::npos) << s;
        at = found;
    }
    EXPECT_EQ(log.text().find("entities fused"), std::string::npos);
}

TEST(NmgModelFuse, FacesAndEdgesFuseWithoutMovingVertices) {
    // A triangle inside another at z = 0, and a second face over two of the first's vertices
    // with an edge of its own between them.
    FaceSet fs(
        {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0.3, 0.3, 0}, {1.2, 0.3, 0}, {0.3, 1.2, 0}, {1, 0, 1}},
        {{0, 1, 2}, {3, 4, 5}, {1, 0, 6}}, nmgfix::Build::cface_glue);
    // Unglue the bottom edge so that the edge fuse has something to join.
    struct edgeuse *e01 = nmg_findeu(fs.v[0], fs.v[1], fs.s, nullptr, 0);
    ASSERT_NE(e01, nullptr);
    nmg_unglueedge(e01);
    ASSERT_EQ(radial_uses(e01), 2);

    LogCapture log(NMG_DEBUG_BASIC);
    EXPECT_EQ(nmg_model_fuse(fs.m, nullptr, &kTol), 2);  // one face pair, one edge pair
    EXPECT_NE(log.text().find("nmg_model_fuse(): 2 entities fused\n"), std::string::npos);
    EXPECT_EQ(radial_uses(e01), 4);
    EXPECT_EQ(fs.fu[0]->f_p->g.plane_p, fs.fu[1]->f_p->g.plane_p);
    nmg_vshell(&fs.r->s_hd, fs.r);
}

// Runs the clean-up of faces within tolerance, as vertices move.
TEST(NmgModelFuse, CoincidentVerticesAndEdgesOfTwoFacesBecomeShared) {
    // Two triangles hinged on A-B, built with vertices of their own; the second's copy of B is
    // off by less than the tolerance.
    FaceSet fs({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {1.0002, 0, 0}, {0, 0, 0}, {0.5, 0, 1}},
               {{0, 1, 2}, {3, 4, 5}});
    ASSERT_EQ(vertex_count(&fs.m->magic), 6);
    const int n = nmg_model_fuse(fs.m, nullptr, &kTol);
    EXPECT_GE(n, 3);  // two vertices and one edge
    EXPECT_EQ(vertex_count(&fs.m->magic), 4);
    // Which copy of each vertex was kept depends on the sort; find them by their points.
    const point_t pa = {0, 0, 0}, pb = {1, 0, 0};
    struct vertex *a = nmg_find_pnt_in_model(fs.m, pa, &kTol);
    struct vertex *b = nmg_find_pnt_in_model(fs.m, pb, &kTol);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    struct edgeuse *ab = nmg_findeu(a, b, fs.s, nullptr, 0);
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(radial_uses(ab), 4);
    nmg_vshell(&fs.r->s_hd, fs.r);
}

}  // namespace
