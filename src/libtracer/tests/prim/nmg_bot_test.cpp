// NMG shells and models as triangle meshes: the untouched conversion of models that are all
// triangles, triangulation of other faces in place, one shell on its own, and empty models.

#include <gtest/gtest.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_tab.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <zg/tol.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "tess_survey.h"

namespace {

const zn_tol kTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};

// A box from lo to lo + size as an ARB8 tessellated into m.
nmgregion *box_into(model *m, const double lo[3], double size) {
    rt_arb_internal arb;
    memset(&arb, 0, sizeof(arb));
    arb.magic = RT_ARB_INTERNAL_MAGIC;
    const int pick[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++) arb.pt[i][k] = lo[k] + pick[i][k] * size;
    rt_db_internal ip;
    wrap_record(&ip, ID_ARB8, &arb);
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    nmgregion *r = nullptr;
    EXPECT_EQ(rt_arb_tess(&r, m, &ip, &ttol, &kTol), 0);
    return r;
}

// A tetrahedron of triangles made through the BoT's tessellation into m.
void tetra_into(model *m) {
    std::vector<double> v = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<int> f = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
    rt_bot_internal bot;
    memset(&bot, 0, sizeof(bot));
    bot.magic = RT_BOT_INTERNAL_MAGIC;
    bot.bot_mode = RT_BOT_SOLID;
    bot.orientation = RT_BOT_CCW;
    bot.num_vertices = 4;
    bot.vertices = v.data();
    bot.num_faces = 4;
    bot.faces = f.data();
    rt_db_internal ip;
    wrap_record(&ip, ID_BOT, &bot);
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    nmgregion *r = nullptr;
    ASSERT_EQ(rt_bot_tess(&r, m, &ip, &ttol, &kTol), 0);
}

double mesh_volume(const rt_bot_internal *bot) {
    return zg_trimesh_volume(bot->faces, bot->num_faces,
                             reinterpret_cast<const point_t *>(bot->vertices), bot->num_vertices);
}

// Signed volume: positive when every triangle winds counter-clockwise seen from outside.
double signed_volume(const rt_bot_internal *bot) {
    const auto *p = reinterpret_cast<const point_t *>(bot->vertices);
    double v = 0;
    for (size_t i = 0; i < bot->num_faces; i++) {
        const int *f = &bot->faces[3 * i];
        vect_t c;
        VCROSS(c, p[f[1]], p[f[2]]);
        v += VDOT(p[f[0]], c) / 6.0;
    }
    return v;
}

void free_bot(rt_bot_internal *bot) {
    rt_bot_internal_free(bot);
    zu_free(bot, "bot");
}

}  // namespace

TEST(NmgToBot, ModelsBecomeOneSolidMesh) {
    struct Case {
        const char *name;
        void (*build)(model *);
        size_t vertices, faces;
        double volume;
    } cases[] = {
        {"all triangles", tetra_into, 4, 4, 1.0 / 6.0},
        {"quadrilaterals are triangulated in place",
         [](model *m) {
             const double lo[3] = {0, 0, 0};
             box_into(m, lo, 1);
         },
         8, 12, 1.0},
        {"two regions",
         [](model *m) {
             const double a[3] = {0, 0, 0}, b[3] = {5, 0, 0};
             box_into(m, a, 1);
             box_into(m, b, 2);
         },
         16, 24, 9.0},
        {"an empty model", [](model *) {}, 0, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model *m = nmg_mm();
        c.build(m);
        LogCapture log;
        rt_bot_internal *bot = nmg_mdl_to_bot(m, &rt_vlfree, &kTol);
        ASSERT_NE(bot, nullptr);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(bot->bot_mode, RT_BOT_SOLID);
        EXPECT_EQ(bot->orientation, RT_BOT_CCW);
        EXPECT_EQ(bot->bot_flags, 0);
        EXPECT_EQ(bot->num_vertices, c.vertices);
        EXPECT_EQ(bot->num_faces, c.faces);
        if (c.faces) {
            EXPECT_NEAR(mesh_volume(bot), c.volume, 1e-12);
            EXPECT_NEAR(signed_volume(bot), c.volume, 1e-12);
        }
        free_bot(bot);

        // The model is all triangles now and converts again unchanged.
        rt_bot_internal *again = nmg_mdl_to_bot(m, &rt_vlfree, &kTol);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->num_faces, c.faces);
        TessSurvey s;
        for (const zu_list *rp = m->r_hd.forw; rp != &m->r_hd; rp = rp->forw) {
            TessSurvey one = survey_region(reinterpret_cast<const nmgregion *>(rp));
            s.face_sizes.insert(one.face_sizes.begin(), one.face_sizes.end());
        }
        EXPECT_EQ(s.faces(), c.faces);
        EXPECT_EQ(s.face_sizes.count(3), c.faces);
        free_bot(again);
        nmg_km(m);
    }
}

// A corner sent off to infinity, as a tessellation of a record with a denormal radius does:
// its three faces have no finite plane and are left out with a log line instead of ending the
// process in the ear clipper; the other three still become triangles.
TEST(NmgToBot, FacesThatAreNotFiniteAreLeftOut) {
    model *m = nmg_mm();
    const double lo[3] = {0, 0, 0};
    nmgregion *r = box_into(m, lo, 1);
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    vertex *far = nullptr;
    faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        edgeuse *eu;
        loopuse *lu = reinterpret_cast<loopuse *>(fu->lu_hd.forw);
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
            if (p[0] == 1 && p[1] == 1 && p[2] == 1) far = eu->vu_p->v_p;
        }
    }
    ASSERT_NE(far, nullptr);
    const point_t inf = {-INFINITY, NAN, INFINITY};
    nmg_vertex_gv(far, inf);
    const plane_t nan_plane = {NAN, NAN, NAN, NAN};
    int touched = 0;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        edgeuse *eu;
        loopuse *lu = reinterpret_cast<loopuse *>(fu->lu_hd.forw);
        bool uses = false;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) uses = uses || eu->vu_p->v_p == far;
        if (!uses) continue;
        nmg_face_g(fu, nan_plane);
        touched++;
    }
    ASSERT_EQ(touched, 3);

    LogCapture log;
    rt_bot_internal *bot = nmg_mdl_to_bot(m, &rt_vlfree, &kTol);
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->num_faces, 6u);
    for (size_t i = 0; i < 3 * bot->num_vertices; i++) EXPECT_TRUE(std::isfinite(bot->vertices[i]));
    EXPECT_NE(log.text().find("is not finite or not flat, left out"), std::string::npos) << log.text();
    free_bot(bot);
    nmg_km(m);
}

TEST(NmgToBot, OneShellBecomesAMeshOfItsOwnVertices) {
    model *m = nmg_mm();
    const double a[3] = {0, 0, 0}, b[3] = {5, 0, 0};
    box_into(m, a, 1);
    nmgregion *r2 = box_into(m, b, 2);
    rt_bot_internal *bot = nmg_bot(reinterpret_cast<shell *>(r2->s_hd.forw), &rt_vlfree, &kTol);
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->num_vertices, 8u);
    EXPECT_EQ(bot->num_faces, 12u);
    EXPECT_NEAR(signed_volume(bot), 8.0, 1e-12);
    for (size_t i = 0; i < bot->num_vertices; i++) EXPECT_GE(bot->vertices[3 * i], 5.0);
    free_bot(bot);
    nmg_km(m);
}

TEST(NmgToBot, VertexWithoutGeometryMakesNoMesh) {
    // A model left half-built by an earlier failure: its shell holds a loop of one vertex that
    // never got geometry. The conversion reports it and makes nothing instead of ending the
    // process.
    model *m = nmg_mm();
    tetra_into(m);
    nmgregion *r = reinterpret_cast<nmgregion *>(m->r_hd.forw);
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    ASSERT_NE(nmg_mlv(&s->l.magic, nullptr, OT_SAME), nullptr);
    LogCapture log;
    EXPECT_EQ(nmg_bot(s, &rt_vlfree, &kTol), nullptr);
    EXPECT_NE(log.text().find("nmg_bot(): vertex without geometry\n"), std::string::npos) << log.text();
    nmg_km(m);
}
