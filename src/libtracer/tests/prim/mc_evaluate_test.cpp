// Marching cubes over database objects: a box sampled into triangles on its faces, an object no
// ray hits, and a grid step of zero.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/marching_cubes.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zg/tol.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>

#include "../../../libzu/tests/log_capture.h"
#include "../db/db_fixture.h"

namespace {

// Filled by position: the distance, its square, then the perpendicular and parallel limits. A
// change to the distance has to be made in both of the first two places.
const zn_tol kTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};

void put_box(rt_wdb *wdbp, const char *name, const double lo[3], const double hi[3]) {
    auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    const double *c[2] = {lo, hi};
    // Each row says, per axis, whether a corner takes lo (0) or hi (1). Row 2, {1, 1, 0}, gives
    // (hi x, hi y, lo z). The order goes round the lower z face and then round the upper one in
    // the same sense, as an arb8 expects.
    const int pick[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++) arb->pt[i][k] = c[pick[i][k]][k];
    ASSERT_EQ(wdb_export(wdbp, name, arb, ID_ARB8, 1.0), 0);
}

void put_comb(rt_wdb *wdbp, const char *name, const char *tree) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    auto *comb = static_cast<rt_comb_internal *>(ip.idb_ptr);
    zu_vls msg = ZU_VLS_EMPTY;
    // The text form uses "l name" for a leaf and "- {..} {..}" for a subtraction. A parse failure
    // leaves the tree null, and msg is freed after the check so that the failure can print it.
    comb->tree = db_tree_parse(&msg, tree);
    ASSERT_NE(comb->tree, nullptr) << zu_vls_cstr(&msg);
    zu_vls_free(&msg);
    comb->region_flag = 1;
    comb->region_id = 1000;
    ASSERT_EQ(wdb_put_internal(wdbp, name, &ip, 1.0), 0);
}

class McEvaluate : public testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.path("mc.g");
        rt_wdb *wdbp = wdb_fopen(path_.c_str());
        ASSERT_NE(wdbp, nullptr);
        // Faces between the grid levels of a step of 1.
        const double lo[3] = {0.3, 0.3, 0.3}, hi[3] = {2.7, 1.6, 2.2};
        put_box(wdbp, "box.s", lo, hi);
        put_comb(wdbp, "box.r", "l box.s");
        // A box less itself leaves no volume, so this region exists in the database but offers
        // rays nothing to hit.
        put_comb(wdbp, "none.r", "- {l box.s} {l box.s}");
        // The file is closed before sample() opens it again by name through rt_dirbuild.
        wdb_close(wdbp);
    }

    // Samples the object into a new shell; the triangle count, the shell's model through *mp.
    int sample(const char *name, double abs, double rel, model **mp) {
        // This function returns a value, so it has to use EXPECT checks; gtest's ASSERT macros
        // need a void function.
        rt_i *rtip = rt_dirbuild(path_.c_str(), nullptr, 0);
        EXPECT_NE(rtip, nullptr);
        db_full_path path;
        db_full_path_init(&path);
        EXPECT_EQ(db_string_to_path(&path, rtip->rti_db, name), 0);
        *mp = nmg_mm();
        nmgregion *r = nmg_mrsv(*mp);
        // nmg_mrsv makes a region that already has a shell, so the first entry of its shell list
        // is the one to fill.
        auto *s = reinterpret_cast<shell *>(r->s_hd.forw);
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        ttol.abs = abs;
        ttol.rel = rel;
        const int n = nmg_mc_evaluate(s, rtip, &path, &ttol, &kTol);
        // The path refers to entries of the open database, so it is released before the ray-trace
        // instance. The model is not released here: the caller must pass *mp to nmg_km.
        db_free_full_path(&path);
        rt_free_rti(rtip);
        return n;
    }

    ScratchDir dir_;
    std::string path_;
};

TEST_F(McEvaluate, BoxGivesTrianglesOnItsFaces) {
    model *m = nullptr;
    LogCapture log;
    const int n = sample("box.r", 1.0, 0.0, &m);
    EXPECT_GT(n, 0);
    size_t faces = 0, off = 0;
    auto *r = reinterpret_cast<nmgregion *>(m->r_hd.forw);
    auto *s = reinterpret_cast<shell *>(r->s_hd.forw);
    faceuse *fu;
    const double lo[3] = {0.3, 0.3, 0.3}, hi[3] = {2.7, 1.6, 2.2};
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        // Each face has two uses, one per side. Counting just the OT_SAME side gives one per
        // triangle, so the total can be compared with n.
        if (fu->orientation != OT_SAME) continue;
        faces++;
        auto *lu = reinterpret_cast<loopuse *>(fu->lu_hd.forw);
        edgeuse *eu;
        // Walking the edge uses visits each corner of the triangle, as every edge use starts at
        // one of them.
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const fastf_t *p = eu->vu_p->v_p->vg_p->coord;
            bool on_face = false;
            // A corner passes if any one coordinate matches a face plane: (0.3, 1, 2) passes on x.
            // As the planes lie between grid levels, a vertex snapped to the grid, such as (1, 1,
            // 1), would be counted as off.
            for (int k = 0; k < 3; k++)
                on_face = on_face || fabs(p[k] - lo[k]) < 1e-6 || fabs(p[k] - hi[k]) < 1e-6;
            off += !on_face;
        }
    }
    EXPECT_EQ(faces, (size_t)n);
    EXPECT_EQ(off, 0u);
    nmg_km(m);
}

TEST_F(McEvaluate, NothingHitGivesNoTriangles) {
    model *m = nullptr;
    LogCapture log;
    // Zero is a valid result here, not a failure, and the model still exists and has to be freed.
    EXPECT_EQ(sample("none.r", 1.0, 0.0, &m), 0);
    nmg_km(m);
}

TEST_F(McEvaluate, AZeroStepIsRefusedBeforeSampling) {
    model *m = nullptr;
    LogCapture log;
    // With both abs and rel zero there is no step to walk the grid by. The call must return 0 with
    // a message, and the missing " done, " text shows that sampling never ran to its end.
    EXPECT_EQ(sample("box.r", 0.0, 0.0, &m), 0);
    EXPECT_NE(log.text().find("nmg_mc_evaluate: no usable grid step (0), nothing sampled\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(log.text().find(" done, "), std::string::npos);
    nmg_km(m);
}

}  // namespace
