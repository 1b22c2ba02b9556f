// ARB8 tessellation and its NURBS-faced form: face counts and shapes per type, shared vertices,
// outward normals, enclosed volume, the hull route of non-standard encodings, and the bilinear
// surfaces of the NURBS faces.

#include <gtest/gtest.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <zg/trimesh.h>
#include <zg/tol.h>
#include <zn/defines.h>
#include <zu/malloc.h>

#include <numeric>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "tess_survey.h"

namespace {

struct P3 {
    double x, y, z;
};

struct ArbRecord {
    rt_arb_internal arb;
    rt_db_internal ip;
    // Reads pts[0] to pts[7] without a check, so the caller must pass at least eight points,
    // repeats included.
    explicit ArbRecord(const std::vector<P3> &pts) {
        memset(&arb, 0, sizeof(arb));
        arb.magic = RT_ARB_INTERNAL_MAGIC;
        for (int i = 0; i < 8; i++) VSET(arb.pt[i], pts[i].x, pts[i].y, pts[i].z);
        wrap_record(&ip, ID_ARB8, &arb);
    }
};

const zn_tol kTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};

const std::vector<P3> kCube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Points 5 and 6 coincide, and so do 7 and 8, which leaves six distinct corners. The cross-section
// is a triangle of area 0.5 and the ridge is 1 long, so the volume is 0.5.
const std::vector<P3> kArb6 = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},
                               {0.5, 0, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {0.5, 1, 1}};
const std::vector<P3> kArb5 = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},
                               {.5, .5, 1}, {.5, .5, 1}, {.5, .5, 1}, {.5, .5, 1}};
// Point 4 repeats point 1 and points 5 to 8 share the apex. The base has area 0.5 and the height
// is 1, so the volume is 0.5 * 1 / 3 = 1/6.
const std::vector<P3> kArb4 = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0},
                               {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};

// The survey keeps its default state unless ret is 0, so check ret before reading s.
struct Tessellated {
    int ret = 0;
    TessSurvey s;
};

// Builds a throwaway model for each call. The region is part of that model, so it must be surveyed
// before nmg_km frees both; only the survey leaves the function.
Tessellated tess(const std::vector<P3> &pts) {
    ArbRecord rec(pts);
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    Tessellated out;
    out.ret = OBJ[ID_ARB8].ft_tessellate(&r, m, &rec.ip, &ttol, &kTol);
    if (out.ret == 0) out.s = survey_region(r);
    nmg_km(m);
    return out;
}

}  // namespace

TEST(ArbTess, EveryStandardTypeGivesAClosedOutwardSolid) {
    struct Case {
        const char *name;
        std::vector<P3> pts;
        size_t vertices;
        // A multiset, because only how many faces have each corner count matters, not the order in
        // which the tessellator makes them.
        std::multiset<int> faces;
        double volume;
    } cases[] = {
        {"unit cube", kCube, 8, {4, 4, 4, 4, 4, 4}, 1.0},
        {"arb6 wedge", kArb6, 6, {3, 3, 4, 4, 4}, 0.5},
        {"arb5 pyramid", kArb5, 5, {3, 3, 3, 3, 4}, 1.0 / 3.0},
        {"arb4 tetrahedron", kArb4, 4, {3, 3, 3, 3}, 1.0 / 6.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tessellated t = tess(c.pts);
        ASSERT_EQ(t.ret, 0);
        // Corners shared between faces must be one vertex: the cube's six faces have 24 corners
        // but only 8 vertices.
        EXPECT_EQ(t.s.vertices, c.vertices);
        EXPECT_EQ(t.s.face_sizes, c.faces);
        EXPECT_TRUE(t.s.outward);
        EXPECT_NEAR(t.s.volume, c.volume, 1e-12);
    }
}

TEST(ArbTess, NonStandardEncodingGoesThroughTheHull) {
    // A tetrahedron stored with its apex in positions 2 and 5..8: not a standard ARB4 layout.
    const std::vector<P3> pts = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0},
                                 {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    ArbRecord rec(pts);
    // Guards the premise: point 5 lies on base point 2, which makes the encoding non-standard.
    // Were it accepted as standard, the rest could pass without touching the hull route.
    ASSERT_NE(rt_arb_nonstandard_encoding(&rec.arb, kTol.dist_sq), 0);
    Tessellated t = tess(pts);
    ASSERT_EQ(t.ret, 0);
    EXPECT_EQ(t.s.vertices, 4u);
    EXPECT_EQ(t.s.face_sizes, (std::multiset<int>{3, 3, 3, 3}));
    EXPECT_TRUE(t.s.outward);
    EXPECT_NEAR(t.s.volume, 1.0 / 6.0, 1e-12);
}

// Points 5 to 8 repeat points 1 to 4, so four distinct points remain, all in z = 0, and there is
// no volume to enclose.
TEST(ArbTess, CollapsedSolidIsRefused) {
    const std::vector<P3> flat = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    LogCapture log;
    EXPECT_EQ(tess(flat).ret, -2);
    EXPECT_NE(log.text().find("only"), std::string::npos);
}

TEST(ArbTnurb, FacesAreBilinearPatchesThroughTheirCorners) {
    struct Case {
        const char *name;
        std::vector<P3> pts;
        std::multiset<int> faces;
    } cases[] = {
        {"arb4", kArb4, {3, 3, 3, 3}},
        {"cube", kCube, {4, 4, 4, 4, 4, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ArbRecord rec(c.pts);
        model *m = nmg_mm();
        nmgregion *r = nullptr;
        ASSERT_EQ(OBJ[ID_ARB8].ft_tnurb(&r, m, &rec.ip, &kTol), 0);
        std::multiset<int> sizes;
        // A failed ASSERT in this lambda returns from the lambda only, not from the test. The loop
        // size is inserted first, so it is counted even when a later check gives up on the face.
        for_each_edge_loop(r, [&](const faceuse *fu, const std::vector<const vertex *> &loop) {
            sizes.insert((int)loop.size());
            const face *f = fu->f_p;
            ASSERT_NE(f->g.magic_p, nullptr);
            ASSERT_EQ(*f->g.magic_p, NMG_FACE_G_SNURB_MAGIC);
            const face_g_snurb *sn = f->g.snurb_p;
            // Order 2 in both directions over a 2 x 2 mesh is a bilinear patch, fixed entirely by
            // its four corners.
            EXPECT_EQ(sn->order[0], 2);
            EXPECT_EQ(sn->order[1], 2);
            EXPECT_EQ(sn->s_size[0], 2);
            EXPECT_EQ(sn->s_size[1], 2);
            EXPECT_EQ(sn->pt_type, 100);
            const fastf_t *mesh = sn->ctl_points;
            // Loop vertex k sits at mesh position 0, 1, 3, 2.
            const int pos[4] = {0, 1, 3, 2};
            // The mesh runs row by row while the loop runs round the face, so the third loop
            // vertex sits at mesh point 3, coordinates 9 to 11. A triangle checks three positions
            // here and leaves mesh point 2 to the parallelogram check.
            for (size_t k = 0; k < loop.size(); k++)
                for (int a = 0; a < 3; a++)
                    EXPECT_DOUBLE_EQ(mesh[3 * pos[k] + a], loop[k]->vg_p->coord[a]);
            // The fourth corner of a triangle completes the parallelogram.
            if (loop.size() == 3) {
                // For corners (0,0,0), (1,0,0), (0,1,0) at mesh points 0, 1 and 3, mesh point 2 is
                // (0,1,0) - (1,0,0) + (0,0,0) = (-1,1,0).
                for (int a = 0; a < 3; a++)
                    EXPECT_DOUBLE_EQ(mesh[3 * 2 + a], mesh[3 * 3 + a] - mesh[3 + a] + mesh[a]);
            }
        });
        EXPECT_EQ(sizes, c.faces);

        // Every vertexuse of both sides of a face carries the parameter corner at which the
        // face's surface passes through its vertex.
        int params = 0;
        // The lists are circular and end at their own head. The casts rely on the list link being
        // the first member of shell, faceuse, loopuse and edgeuse.
        for (const zu_list *sp = r->s_hd.forw; sp != &r->s_hd; sp = sp->forw) {
            const auto *s = reinterpret_cast<const shell *>(sp);
            for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
                const auto *fu = reinterpret_cast<const faceuse *>(fp);
                const fastf_t *mesh = fu->f_p->g.snurb_p->ctl_points;
                const auto *lu = reinterpret_cast<const loopuse *>(fu->lu_hd.forw);
                for (const zu_list *ep = lu->down_hd.forw; ep != &lu->down_hd; ep = ep->forw) {
                    const vertexuse *vu = reinterpret_cast<const edgeuse *>(ep)->vu_p;
                    ASSERT_NE(vu->a.magic_p, nullptr);
                    ASSERT_EQ(*vu->a.magic_p, NMG_VERTEXUSE_A_CNURB_MAGIC);
                    const fastf_t *uv = vu->a.cnurb_p->param;
                    // Corner (u, v) is mesh point 2v + u: (1, 1) gives 3 and (0, 1) gives 2.
                    const int at = (int)uv[1] * 2 + (int)uv[0];
                    for (int a = 0; a < 3; a++)
                        EXPECT_DOUBLE_EQ(mesh[3 * at + a], vu->v_p->vg_p->coord[a]);
                    params++;
                }
            }
        }
        // Each face is met once from either side: the cube has 6 * 4 = 24 corners and so 48
        // vertexuses, the tetrahedron 12 and 24.
        EXPECT_EQ(params, 2 * (int)std::accumulate(c.faces.begin(), c.faces.end(), 0));
        nmg_km(m);
    }
}

TEST(ArbTess, CubeBecomesTwelveTrianglesOnEightVertices) {
    ArbRecord rec(kCube);
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    ASSERT_EQ(rt_arb_tess(&r, m, &rec.ip, &ttol, &kTol), 0);
    rt_bot_internal *bot = nmg_mdl_to_bot(m, &rt_vlfree, &kTol);
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->num_vertices, 8u);
    EXPECT_EQ(bot->num_faces, 12u);
    EXPECT_EQ(bot->bot_mode, RT_BOT_SOLID);
    EXPECT_EQ(bot->orientation, RT_BOT_CCW);
    const auto *pts = reinterpret_cast<const point_t *>(bot->vertices);
    EXPECT_NEAR(zg_trimesh_volume(bot->faces, bot->num_faces, pts, bot->num_vertices), 1.0, 1e-12);
    // Counter-clockwise winding seen from outside: the signed volume is positive.
    double signed_vol = 0.0;
    // Sums the tetrahedra from the origin to each triangle. A corner of the cube is at the origin,
    // so the three faces through it add 0 and the faces x = 1, y = 1 and z = 1 add 1/3 each. A
    // triangle of these wound the other way would subtract its 1/6.
    for (size_t i = 0; i < bot->num_faces; i++) {
        const int *f = &bot->faces[3 * i];
        vect_t c;
        VCROSS(c, pts[f[1]], pts[f[2]]);
        signed_vol += VDOT(pts[f[0]], c) / 6.0;
    }
    EXPECT_NEAR(signed_vol, 1.0, 1e-12);
    rt_bot_internal_free(bot);
    zu_free(bot, "bot");
    nmg_km(m);
}

TEST(ArbTess, CrashDamagedRecordsAreRefused) {
    // Each record was read from a damaged file; its faces reached the triangulator, which could
    // not cut them and ended the process.
    struct Case {
        const char *name;
        std::vector<P3> pts;
        const char *problem;
    } cases[] = {
        {"points that are no numbers",
         {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {2.00002, 1.5, 4}, {2, 1.5, 4},
          {NAN, NAN, NAN}, {NAN, NAN, NAN}},
         "points are not all finite numbers"},
        {"four distinct points in the plane y = 0",
         {{0, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 0, 4}, {2, 0, 0}, {0, 0, 6}},
         "points all lie in one plane"},
        {"a flat record with a point far out",
         {{0, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 0, 4}, {2, 0, 0},
          {0, 0, 6.8402472580354041e+20}},
         "points lie too far out for the tolerance"},
        {"a wedge whose top edge crosses over: faces folded over themselves",
         {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {2.00002, 1.5, 4}, {2, 1.5, 4}, {0, 1.5, 4},
          {0, 1.5, 4.030273}},
         "face 2 is folded over itself"},
        {"corners far beyond what the tolerance resolves",
         {{0, 0, 0}, {2, 0, 2.5353012004564588e+30}, {7.2235003606808478e+28, 3.0000262260437012, 0},
          {0, 3, 0}, {2, 1.5, 4}, {2, 1.5, 4}, {0, 1.5, 2}, {1.7936620343357659e-43, 1.5, 4}},
         "points lie too far out for the tolerance"},
    };
    // The second and third records both lie in y = 0 and differ only in the height of point 8, 6
    // against about 6.8e20. The third must be reported as too far out, so the range check has to
    // act before the plane check.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ArbRecord rec(c.pts);
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        model *m = nmg_mm();
        nmgregion *r = nullptr;
        {
            LogCapture log;
            EXPECT_EQ(rt_arb_tess(&r, m, &rec.ip, &ttol, &kTol), -2);
            EXPECT_NE(log.text().find(std::string("rt_arb_tess(): ARB8 ") + c.problem),
                      std::string::npos)
                << log.text();
        }
        {
            LogCapture log;
            EXPECT_EQ(rt_arb_tnurb(&r, m, &rec.ip, &kTol), -2);
            EXPECT_NE(log.text().find(std::string("rt_arb_tnurb(): ARB8 ") + c.problem),
                      std::string::npos)
                << log.text();
        }
        // A refusal must leave the caller's model as it was: no region handed out and none left in
        // the list.
        EXPECT_EQ(r, nullptr);
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&m->r_hd));
        nmg_km(m);
    }
}

