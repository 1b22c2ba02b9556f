// The NMG object: its database bodies, text get and adjust, measures, rays, tessellation and
// matrix slot, and the conversion of NMG models into polysolids.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_rt.h>
#include <tracer/db.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/poly.h>
#include <zu/external.h>
#include <zu/malloc.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "../../../libzu/tests/log_capture.h"
#include "nmg_fixture.h"
#include "poly_fixture.h"

namespace {

const zn_tol kTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};

struct NmgCube : testing::Test {
    NmgObject obj;
    void SetUp() override { obj.build(kCubeV, cube_faces()); }
};

TEST_F(NmgCube, AreaVolumeCentroidAndBox) {
    double area = 0, vol = 0;
    point_t cent;
    OBJ[ID_NMG].ft_surf_area(&area, &obj.ip);
    OBJ[ID_NMG].ft_volume(&vol, &obj.ip);
    OBJ[ID_NMG].ft_centroid(&cent, &obj.ip);
    EXPECT_NEAR(area, 6.0, 1e-9);
    EXPECT_NEAR(vol, 1.0, 1e-9);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(cent[k], 0.5, 1e-9);
    point_t lo, hi;
    ASSERT_EQ(OBJ[ID_NMG].ft_bbox(&obj.ip, &lo, &hi, &kTol), 0);
    // The model's boxes are widened by the distance tolerance.
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(lo[k], 0.0, 1e-3);
        EXPECT_NEAR(hi[k], 1.0, 1e-3);
    }
    zu_vls str = ZU_VLS_EMPTY;
    OBJ[ID_NMG].ft_describe(&str, &obj.ip, 1, 1.0);
    EXPECT_EQ(std::string(zu_vls_cstr(&str)).rfind("n-Manifold Geometry solid (NMG) maxindex=", 0),
              0u);
    zu_vls_free(&str);
}

TEST_F(NmgCube, RayThroughTheCubeEntersThroughTheEntryFace) {
    ShotRig rig;
    HandSolid sol(ID_NMG, "cube.nmg", &rig.rti);
    ASSERT_EQ(sol.prep(&obj.ip), 0);
    EXPECT_EQ(obj.ip.idb_ptr, nullptr);  // the prepared solid took the model over
    const vect_t dir = {1, 0, 0};
    const point_t start = {-1, 0.3, 0.4};
    int ret = -1;
    std::vector<seg> segs = shoot_segs(rig, &sol.st, start, dir, &ret);
    EXPECT_EQ(ret, 1);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].seg_in.hit_dist, 1.0, 1e-9);
    EXPECT_NEAR(segs[0].seg_out.hit_dist, 2.0, 1e-9);
    EXPECT_NEAR(segs[0].seg_in.hit_normal[X], -1.0, 1e-9);
    // The intersector hands planar exits the stored face normal reversed.
    EXPECT_NEAR(fabs(segs[0].seg_out.hit_normal[X]), 1.0, 1e-9);
    EXPECT_EQ(segs[0].seg_stp, &sol.st);

    // A miss, and a ray grazing the edge x = 1, y = 1: one segment of zero length.
    const point_t away = {-1, 5, 5};
    EXPECT_TRUE(shoot_segs(rig, &sol.st, away, dir, &ret).empty());
    EXPECT_EQ(ret, 0);
    const vect_t diag = {1, 1, 0};
    const point_t graze = {0, 2, 0.5};
    const vect_t down = {1, -1, 0};
    (void)diag;
    segs = shoot_segs(rig, &sol.st, graze, down, &ret);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].seg_in.hit_dist, segs[0].seg_out.hit_dist, 1e-9);
    EXPECT_NEAR(segs[0].seg_in.hit_dist, sqrt(2.0), 1e-9);

    // A ray lying in the plane of a face ends neither the ray trace nor the process.
    const point_t in_plane = {-1, 0, 0.5};
    LogCapture log;
    segs = shoot_segs(rig, &sol.st, in_plane, dir, &ret);
    EXPECT_LE(segs.size(), 1u);
}

// Rays that run along the cube's faces or edges lie on its boundary: they make no segment, and
// grid sums over rays that include them do not over-count the volume.
TEST_F(NmgCube, RaysAlongFacesAndEdgesMakeNoSegment) {
    ShotRig rig;
    HandSolid sol(ID_NMG, "cube.nmg", &rig.rti);
    ASSERT_EQ(sol.prep(&obj.ip), 0);
    struct Case {
        const char *name;
        point_t start;
        vect_t dir;
    };
    const Case along[] = {
        {"in the plane y = 0", {-1, 0, 0.5}, {1, 0, 0}},
        {"in the plane z = 1", {0.25, -1, 1}, {0, 1, 0}},
        {"in the plane x = 1, slanted", {1, -1, -0.5}, {0, 1, 1}},
        {"along the edge y = 0, z = 0", {-1, 0, 0}, {1, 0, 0}},
    };
    LogCapture log;
    int ret = -1;
    for (const Case &c : along) {
        SCOPED_TRACE(c.name);
        vect_t dir;
        VMOVE(dir, c.dir);
        VUNITIZE(dir);
        EXPECT_TRUE(shoot_segs(rig, &sol.st, c.start, dir, &ret).empty());
        EXPECT_EQ(ret, 0);
    }
    // A 5 x 5 lattice over the face x = 0 with its outer rays on the cube's faces: the inner
    // 3 x 3 rays each cross the unit length, the others none.
    const vect_t dir = {1, 0, 0};
    double total = 0;
    for (int i = 0; i <= 4; i++)
        for (int j = 0; j <= 4; j++) {
            const point_t start = {-1, 0.25 * i, 0.25 * j};
            for (const seg &sg : shoot_segs(rig, &sol.st, start, dir, &ret))
                total += sg.seg_out.hit_dist - sg.seg_in.hit_dist;
        }
    EXPECT_NEAR(total, 9.0, 1e-9);
}

TEST_F(NmgCube, GetListsVerticesAndFaces) {
    zu_vls str = ZU_VLS_EMPTY;
    ASSERT_EQ(OBJ[ID_NMG].ft_get(&str, &obj.ip, "V"), 0);
    const std::string v = zu_vls_cstr(&str);
    EXPECT_EQ(std::count(v.begin(), v.end(), '{'), 8);
    zu_vls_trunc(&str, 0);
    EXPECT_EQ(OBJ[ID_NMG].ft_get(&str, &obj.ip, "X"), 1);
    EXPECT_STREQ(zu_vls_cstr(&str), "Unrecognized parameter\n");
    zu_vls_free(&str);
}

TEST(NmgObject, GetOfOneTriangle) {
    NmgObject obj;
    obj.build("{0 0 0} {1 0 0} {0 1 0}", {"{0 1 2}"});
    zu_vls str = ZU_VLS_EMPTY;
    ASSERT_EQ(OBJ[ID_NMG].ft_get(&str, &obj.ip, nullptr), 0);
    // The vertex order is the model's table order; each face lists its loop by that order.
    const std::string text = zu_vls_cstr(&str);
    zu_vls_free(&str);
    EXPECT_EQ(text.rfind("nmg V {", 0), 0u) << text;
    for (const char *p : {" { 0 0 0 }", " { 1 0 0 }", " { 0 1 0 }"})
        EXPECT_NE(text.find(p), std::string::npos) << text;
    const size_t f = text.find(" } F { {");
    ASSERT_NE(f, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 4), " } }");
    const std::string loop = text.substr(f + 8, text.size() - 4 - f - 8);
    std::string sorted = loop;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "   012") << loop;
}

TEST(NmgObject, AdjustRefusesBadInput) {
    struct Case {
        std::vector<std::string> args;
        const char *msg;
    } cases[] = {
        {{"F", "{0 1 2}"}, "ERROR: cannot set faces without vertices\n"},
        {{"Q", "1"}, "ERROR: Unrecognized parameter, must be V or F\n"},
        {{"V", "{0 0"}, "ERROR: failed to parse vertex list\n"},
        {{"V", ""}, "ERROR: no vertices found\n"},
        {{"V", "{0 0} {1 1 1}"}, "ERROR: incorrect number of coordinates for vertex\n"},
        {{"V", "{0 0 0} {1 0 0} {0 1 0}", "F", "{0 1 3}"}, "ERROR: unable to parse face list\n"},
        {{"V", "{0 0 0} {1 0 0} {0 1 0}", "F", "{0 1 -1}"}, "ERROR: unable to parse face list\n"},
        {{"V", "{0 0 0} {1 0 0} {0 1 0}", "F", "{}"}, "ERROR: unable to parse face list\n"},
        {{"V", "{0 0 0} {1 0 0} {0 1 0}", "F", "{0 1}"}, "ERROR: unable to parse face list\n"},
        // Two corners at one point would make an edge without direction.
        {{"V", "{0 0 0} {0 0 0} {0 1 0}", "F", "{0 1 2}"}, "ERROR: unable to parse face list\n"},
        {{"V", "{0 0 0} {1 0 0} {0 1 0}", "F", "{0 1 1 2}"}, "ERROR: unable to parse face list\n"},
        {{"V", "{0 0 nan} {1 0 0}"}, "ERROR: failed to parse vertex list\n"},
        {{"V", "{0 0 0} {1 0 0} {0 1 0}", "F", "{"}, "ERROR: failed to parse face list\n"},
        {{"V", "{0 0 0} {1 0 0} {0 1 0}", "F", ""}, "ERROR: no face loops found\n"},
        {{"V", "{0 0 0} {1 0 0} {0 1 0}", "G", "{0 1 2}"},
         "ERROR: Unrecognized parameter, must be V or F\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args[1]);
        NmgObject obj;
        std::string err;
        EXPECT_EQ(obj.adjust(c.args, &err), 1);
        EXPECT_EQ(err, c.msg);
    }
}

TEST(NmgObject, AdjustMakesAQuadrilateralWithItsPlane) {
    NmgObject obj;
    obj.build("{0 0 0} {2 0 0} {2 1 0} {0 1 0}", {"{0 1 2 3}"});
    model *m = obj.m();
    auto *r = reinterpret_cast<nmgregion *>(m->r_hd.forw);
    auto *s = reinterpret_cast<shell *>(r->s_hd.forw);
    size_t faces = 0;
    faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        faces++;
        ASSERT_NE(fu->f_p->g.plane_p, nullptr);
        const double sign = fu->f_p->flip ? -1.0 : 1.0;
        EXPECT_NEAR(sign * fu->f_p->g.plane_p->N[Z], 1.0, 1e-12);
    }
    EXPECT_EQ(faces, 1u);
}

TEST_F(NmgCube, V4AndV5BodiesRoundTripAndBadBodiesAreRefused) {
    for (int v4 = 0; v4 < 2; v4++) {
        SCOPED_TRACE(v4 ? "v4" : "v5");
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        const auto exp = v4 ? OBJ[ID_NMG].ft_export4 : OBJ[ID_NMG].ft_export5;
        const auto imp = v4 ? OBJ[ID_NMG].ft_import4 : OBJ[ID_NMG].ft_import5;
        ASSERT_EQ(exp(&ext, &obj.ip, 2.0, nullptr), 0);
        rt_db_internal back;
        RT_DB_INTERNAL_INIT(&back);
        ASSERT_EQ(imp(&back, &ext, nullptr, nullptr), 0);
        EXPECT_EQ(back.idb_type, ID_NMG);
        double vol = 0;
        OBJ[ID_NMG].ft_volume(&vol, &back);
        EXPECT_NEAR(vol, 8.0, 1e-9);
        OBJ[ID_NMG].ft_ifree(&back);
        if (v4) {
            ext.ext_buf[1] = 2;
            LogCapture log;
            EXPECT_EQ(imp(&back, &ext, nullptr, nullptr), -1);
            EXPECT_EQ(log.text(),
                      "rt_nmg_import4:  expected NMG '.g' format version 1, got version 2, "
                      "aborting.\n");
            ext.ext_buf[0] = 'X';
            log.clear();
            EXPECT_EQ(imp(&back, &ext, nullptr, nullptr), -1);
            EXPECT_EQ(log.text(), "rt_nmg_import4: defective record\n");
        }
        zu_free_external(&ext);
    }
}

TEST_F(NmgCube, StashWritesTheModelAsAnObjectOfANewDatabase) {
    char tmpl[] = "/tmp/zarvik-stash-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, file = dir + "/stash.g";
    {
        LogCapture log;
        nmg_stash_model_to_file(file.c_str(), obj.m(), "cube");
        EXPECT_NE(log.text().find("nmg_stash_model_to_file(): wrote error.s to '" + file + "'\n"),
                  std::string::npos)
            << log.text();
    }
    db_i *dbip = db_open(file.c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    directory *dp = db_lookup(dbip, "error.s", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_NE(dp->d_flags & RT_DIR_SOLID, 0);
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_db_get_internal(&back, dp, dbip, nullptr), ID_NMG);
    double vol = 0;
    OBJ[ID_NMG].ft_volume(&vol, &back);
    EXPECT_NEAR(vol, 1.0, 1e-9);
    rt_db_free_internal(&back);
    db_close(dbip);

    // A file that cannot be made is not said to be written.
    {
        LogCapture log;
        nmg_stash_model_to_file((dir + "/no/such/dir.g").c_str(), obj.m(), "cube");
        EXPECT_EQ(log.text().find("wrote"), std::string::npos) << log.text();
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(NmgCube, ImportedModelsThatFailValidationAreRefused) {
    // A face plane of zeros passes the reader but not the validator.
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    auto *r = reinterpret_cast<nmgregion *>(obj.m()->r_hd.forw);
    auto *s = reinterpret_cast<shell *>(r->s_hd.forw);
    auto *fu = reinterpret_cast<faceuse *>(s->fu_hd.forw);
    plane_t saved;
    HMOVE(saved, fu->f_p->g.plane_p->N);
    HSETALL(fu->f_p->g.plane_p->N, 0.0);
    ASSERT_EQ(OBJ[ID_NMG].ft_export5(&ext, &obj.ip, 1.0, nullptr), 0);
    {
        LogCapture log;
        zu_external e4 = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        EXPECT_EQ(OBJ[ID_NMG].ft_export4(&e4, &obj.ip, 1.0, nullptr), -1);
        EXPECT_NE(log.text().find("rt_nmg_export4: invalid NMG model: "), std::string::npos);
    }
    HMOVE(fu->f_p->g.plane_p->N, saved);
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    LogCapture log;
    EXPECT_EQ(OBJ[ID_NMG].ft_import5(&back, &ext, nullptr, nullptr), -1);
    EXPECT_EQ(back.idb_ptr, nullptr);
    EXPECT_NE(log.text().find("rt_nmg_import5: invalid NMG model: "), std::string::npos)
        << log.text();
    zu_free_external(&ext);
}

TEST_F(NmgCube, MatMovesTheModelOnlyInPlace) {
    mat_t mat;
    MAT_IDN(mat);
    mat[3] = 5.0;
    NmgObject other;
    LogCapture log;
    EXPECT_EQ(OBJ[ID_NMG].ft_mat(&other.ip, mat, &obj.ip), 1);
    EXPECT_NE(log.text().find("rt_nmg_mat:  alignment of points"), std::string::npos);
    ASSERT_EQ(OBJ[ID_NMG].ft_mat(&obj.ip, mat, &obj.ip), 0);
    point_t lo, hi;
    OBJ[ID_NMG].ft_bbox(&obj.ip, &lo, &hi, &kTol);
    EXPECT_NEAR(lo[X], 5.0, 1e-3);
    EXPECT_NEAR(hi[X], 6.0, 1e-3);
}

TEST(NmgObject, TessellationMergesRegionsIntoTheTarget) {
    NmgObject obj;
    obj.build(kCubeV, cube_faces());
    // A second region holding a triangle.
    model *m = obj.m();
    nmgregion *r2 = nmg_mrsv(m);
    (void)r2;
    model *target = nmg_mm();
    nmgregion *r = nullptr;
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_NMG].ft_tessellate(&r, target, &obj.ip, &ttol, &kTol), 0);
    EXPECT_EQ(obj.ip.idb_ptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_p, target);
    size_t regions = 0, shells = 0;
    nmgregion *rr;
    ZU_LIST_FOR(rr, nmgregion, &target->r_hd) {
        regions++;
        shell *s;
        ZU_LIST_FOR(s, shell, &rr->s_hd) shells++;
    }
    EXPECT_EQ(regions, 1u);
    EXPECT_EQ(shells, 2u);
    nmg_km(target);

    NmgObject empty;
    r = reinterpret_cast<nmgregion *>(1);
    target = nmg_mm();
    EXPECT_EQ(OBJ[ID_NMG].ft_tessellate(&r, target, &empty.ip, &ttol, &kTol), -1);
    EXPECT_EQ(r, nullptr);
    nmg_km(target);
}

// ---- NMG models as polysolids ----

// Polygon sizes of nmg_to_poly's result, or an empty list when it answered 0.
std::vector<size_t> poly_sizes(model *m, double *volume = nullptr) {
    auto *pg = static_cast<rt_pg_internal *>(zu_calloc(1, sizeof(rt_pg_internal), "rt_pg_internal"));
    if (!nmg_to_poly(m, pg, &rt_vlfree, &kTol)) {
        EXPECT_EQ(pg->magic, 0u);  // untouched
        zu_free(pg, "rt_pg_internal");
        return {};
    }
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = ID_POLY;
    ip.idb_functab = &OBJ[ID_POLY];
    ip.idb_ptr = pg;
    std::vector<size_t> out;
    for (size_t i = 0; i < pg->npoly; i++) out.push_back(pg->polys[i].npts);
    if (volume) rt_pg_volume(volume, &ip);
    rt_db_free_internal(&ip);
    return out;
}

TEST(NmgToPoly, ConvexPolygonsOfUpToFiveCornersStayWhole) {
    NmgObject pent;
    std::vector<std::array<double, 2>> five;
    for (int i = 0; i < 5; i++) five.push_back({cos(i * 2 * M_PI / 5), sin(i * 2 * M_PI / 5)});
    prism(pent, five);
    double vol = 0;
    std::vector<size_t> sizes = poly_sizes(pent.m(), &vol);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 5u), 2);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 4u), 5);
    EXPECT_EQ(sizes.size(), 7u);
    EXPECT_NEAR(vol, 2.5 * sin(2 * M_PI / 5), 1e-6);
}

TEST(NmgToPoly, HexagonsConcaveFacesAndHolesAreTriangulated) {
    struct Case {
        const char *name;
        std::vector<std::array<double, 2>> base;
        double area;
    } cases[] = {
        {"hexagon", {{1, 0}, {0.5, 0.866}, {-0.5, 0.866}, {-1, 0}, {-0.5, -0.866}, {0.5, -0.866}},
         6 * 0.5 * 0.866},
        {"concave quadrilateral", {{0, 0}, {2, 0}, {0.5, 0.5}, {0, 2}}, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NmgObject obj;
        prism(obj, c.base);
        double vol = 0;
        std::vector<size_t> sizes = poly_sizes(obj.m(), &vol);
        ASSERT_FALSE(sizes.empty());
        const size_t n = c.base.size();
        // The sides stay quadrilaterals; both ends become n - 2 triangles each.
        EXPECT_EQ((size_t)std::count(sizes.begin(), sizes.end(), 4u), n);
        EXPECT_EQ((size_t)std::count(sizes.begin(), sizes.end(), 3u), 2 * (n - 2));
        EXPECT_NEAR(vol, c.area, 1e-3);
    }
    NmgObject block;
    block.build(kHoledBlockV, holed_block_faces());
    double vol = 0;
    std::vector<size_t> sizes = poly_sizes(block.m(), &vol);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 4u), 8);
    EXPECT_GE(std::count(sizes.begin(), sizes.end(), 3u), 16);
    EXPECT_NEAR(vol, 8.0, 1e-9);
}

// Found by the NMG body fuzz target: a corner stored as NaN gives its faces no finite plane;
// the triangulator ended the process on the one that needs triangles. Such faces are now left
// out with a log line and the rest converts.
TEST(NmgToPoly, FacesThatAreNotFiniteAreLeftOut) {
    NmgObject obj;
    prism(obj, {{1, 0}, {0.5, 0.866}, {-0.5, 0.866}, {-1, 0}, {-0.5, -0.866}, {0.5, -0.866}});
    const plane_t nan_plane = {NAN, NAN, NAN, NAN};
    vertex *far = nullptr;
    for (int round = 0; round < 2; round++) {
        nmgregion *r = reinterpret_cast<nmgregion *>(obj.m()->r_hd.forw);
        shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
        faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
            if (fu->orientation != OT_SAME) continue;
            loopuse *lu = reinterpret_cast<loopuse *>(fu->lu_hd.forw);
            edgeuse *eu;
            bool uses = false;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                if (!far) far = eu->vu_p->v_p;
                uses = uses || eu->vu_p->v_p == far;
            }
            if (round == 1 && uses) nmg_face_g(fu, nan_plane);
        }
    }
    const point_t nan_pt = {NAN, NAN, NAN};
    nmg_vertex_gv(far, nan_pt);
    LogCapture log;
    const std::vector<size_t> sizes = poly_sizes(obj.m());
    EXPECT_FALSE(sizes.empty());
    EXPECT_NE(log.text().find("is not finite or not flat, left out"), std::string::npos) << log.text();
}

// Found by the NMG edit fuzz target: the unit cube with one corner moved to (2, 1, 0) in the
// vertex list bends two faces out of their fitted planes; the ear clipper found no sense of
// turn on such a face and ended the process. Bent faces are now left out of both triangle
// conversions with a log line.
TEST(NmgToPoly, FacesBentOutOfTheirPlaneAreLeftOut) {
    const char *bent = "{0 0 0} {1 0 0} {2 1 0} {0 1 0} {0 0 1} {1 0 1} {1 1 1} {0 1 1}";
    const std::vector<std::string> faces = {"{0 3 2 1} {4 5 6 7}", "{0 1 5 4}", "{3 7 6 2}",
                                            "{0 4 7 3}", "{1 2 6 5}"};
    {
        NmgObject obj;
        obj.build(bent, faces);
        LogCapture log;
        (void)poly_sizes(obj.m());
        EXPECT_NE(log.text().find("is not finite or not flat, left out"), std::string::npos)
            << log.text();
    }
    {
        NmgObject obj;
        obj.build(bent, faces);
        LogCapture log;
        rt_bot_internal *bot = nmg_mdl_to_bot(obj.m(), &rt_vlfree, &kTol);
        EXPECT_NE(log.text().find("is not finite or not flat, left out"), std::string::npos)
            << log.text();
        if (bot) {
            for (size_t i = 0; i < 3 * bot->num_faces; i++)
                EXPECT_LT((size_t)bot->faces[i], bot->num_vertices);
            rt_bot_internal_free(bot);
            zu_free(bot, "bot");
        }
    }
}

// Found by the stored-object fuzz target, both stored cubes with faces the conversions cannot
// cut: one whose corner lies far off along two faces' planes and whose faces carry odd flip
// words (the triangulator gave up on a face by ending the process); one whose face has edges
// along its own normal (the convexity test of the polysolid conversion ended the process).
// Such a face is now left out with a log line, and the conversions go on with the rest.
TEST(NmgToPoly, FacesTheTriangulatorGivesUpOnAreLeftOut) {
    for (const char *file : {"nmg_self_crossing_faces.nmg5", "nmg_edge_along_normal.nmg5"}) {
        SCOPED_TRACE(file);
        std::ifstream in(std::string(TEST_DATA_DIR) + "/" + file, std::ios::binary);
        ASSERT_TRUE(in);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        for (int to_bot = 0; to_bot < 2; to_bot++) {
            SCOPED_TRACE(to_bot ? "to BoT" : "to polysolid");
            // The whole stored object, header and all.
            zu_external ext = {ZU_EXTERNAL_MAGIC, bytes.size(), bytes.data()};
            db_i *dbip = db_open_inmem();
            rt_db_internal ip;
            RT_DB_INTERNAL_INIT(&ip);
            ASSERT_GE(rt_db_external5_to_internal5(&ip, &ext, "cube.nmg", dbip, nullptr), 0);
            ASSERT_EQ(ip.idb_type, ID_NMG);
            model *m = static_cast<model *>(ip.idb_ptr);
            LogCapture log;
            if (to_bot) {
                if (rt_bot_internal *bot = nmg_mdl_to_bot(m, &rt_vlfree, &kTol)) {
                    for (size_t i = 0; i < 3 * bot->num_faces; i++)
                        EXPECT_LT((size_t)bot->faces[i], bot->num_vertices);
                    rt_bot_internal_free(bot);
                    zu_free(bot, "bot");
                }
            } else {
                (void)poly_sizes(m);
            }
            EXPECT_NE(log.text().find("left out"), std::string::npos) << log.text();
            rt_db_free_internal(&ip);
            db_close(dbip);
        }
    }
}

TEST(NmgToPoly, AnOpenShellIsRefused) {
    NmgObject obj;
    std::vector<std::string> faces = cube_faces();
    faces.pop_back();
    obj.build(kCubeV, faces);
    EXPECT_TRUE(poly_sizes(obj.m()).empty());
}

}  // namespace

namespace {

// Found by the NMG adjust fuzz target: a vertex whose first coordinate is not a number reads as
// 0 and lands on another vertex; the face through both used to end the process when the
// model's bounds were computed.
TEST(NmgObjectRegression, FuzzedCoincidentCornersAreRefused) {
    const std::string v = "{0 0 0} {" + std::string(78, '\xff') + "1 0 0} {0 1 0}";
    NmgObject obj;
    std::string err;
    EXPECT_EQ(obj.adjust({"V", v, "F", "{0 1 2}"}, &err), 1);
    EXPECT_EQ(err, "ERROR: unable to parse face list\n");
}

}  // namespace

namespace {

// Rays along the axes and one oblique, each from outside the solid's bounding sphere.
void shoot_around(ShotRig &rig, HandSolid &sol) {
    for (const double *d : {(const double[3]){1, 0, 0}, (const double[3]){0, 1, 0},
                            (const double[3]){0, 0, 1}, (const double[3]){0.6, 0.48, 0.64}}) {
        vect_t dir;
        VMOVE(dir, d);
        point_t start;
        VJOIN1(start, sol.st.st_center, -(2.0 * sol.st.st_bradius + 1.0), dir);
        (void)shoot_segs(rig, &sol.st, start, dir);
    }
}

// Shoots obj until the spares are warm, then four more rounds: every ray is abandoned (the log
// says so) and none of them takes more from the heap.
void expect_abandoned_rays_keep_to_their_heap(NmgObject &obj, const char *name) {
    ShotRig rig;
    HandSolid sol(ID_NMG, name, &rig.rti);
    ASSERT_EQ(sol.prep(&obj.ip), 0);
    LogCapture log;
    shoot_around(rig, sol);
    const uint64_t held = zu_n_malloc - zu_n_free;
    for (int i = 0; i < 4; i++) shoot_around(rig, sol);
    EXPECT_EQ(zu_n_malloc - zu_n_free, held);
    EXPECT_NE(log.text().find(std::string("rt_nmg_shot(") + name + "): INTERNAL ERROR"),
              std::string::npos);
}

// Found by the NMG adjust fuzz target: a face whose hole touches its outer loop passes the
// validator, but the ray intersector cannot classify rays against it and stopped the process;
// such a ray is now abandoned.
TEST(NmgObjectRegression, FuzzedTouchingLoopsAbandonTheRay) {
    NmgObject obj;
    std::string err;
    const int r = obj.adjust({"V", "{0 0 0} {3 0 /} {3 3 0} {0 3 0} {1 1 0} {2 1 0} {2 2 0} {1 \r2 0}",
                              "F", "{0 3 4 1} {4 5 6 7}"},
                             &err);
    ASSERT_EQ(r, 0) << err;
    ShotRig rig;
    HandSolid sol(ID_NMG, "touching.nmg", &rig.rti);
    ASSERT_EQ(sol.prep(&obj.ip), 0);
    LogCapture log;
    shoot_around(rig, sol);
    EXPECT_NE(log.text().find("rt_nmg_shot(touching.nmg): INTERNAL ERROR"), std::string::npos);
    EXPECT_EQ(rig.res.re_segget, rig.res.re_segfree);
}

// Found by the NMG adjust fuzz target under the leak checker: the jump that abandons a ray skipped
// the point classifier's clean-up, and every abandoned ray kept the scratch it had taken (the
// fuzzed face makes the classifier keep its per-edge measures there). Once the scratch is warm,
// further abandoned rays take nothing more from the heap.
TEST(NmgObjectRegression, AbandonedRaysHandBackTheClassifierScratch) {
    NmgObject obj;
    std::string err;
    ASSERT_EQ(obj.adjust({"V",
                          "{0\345\345\345\345\345\345\345\345\345\345\345\345\345\345 5 0} "
                          "{3 0 /} {3 3 0} {1 3 0} {* 1 0} {2 1 0} {2 2 4} {2$$$$ \0152 0}",
                          "F", "{\306\306\3065 6 0\"3 2 1} {4 \306\306\306\306\3065 6 7}"},
                         &err),
              0)
        << err;
    expect_abandoned_rays_keep_to_their_heap(obj, "scratch.nmg");
}

// Found by the stored-object fuzz target: a stored face with two corners a denormal apart;
// giving that edge its line ended the process in the polysolid conversion (and in any other
// step that makes lines). Such a model is refused when it is read.
TEST(NmgObjectRegression, StoredEdgeBetweenCoincidentCornersIsRefused) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/nmg_denormal_edge.nmg5", std::ios::binary);
    ASSERT_TRUE(in);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    zu_external ext = {ZU_EXTERNAL_MAGIC, bytes.size(), bytes.data()};
    db_i *dbip = db_open_inmem();
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    LogCapture log;
    EXPECT_LT(rt_db_external5_to_internal5(&ip, &ext, "cube.nmg", dbip, nullptr), 0);
    EXPECT_NE(log.text().find("rt_nmg_import5: invalid NMG model: an edge joins two vertices "
                              "at one point\n"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(ip.idb_ptr, nullptr);
    db_close(dbip);
}

// Found by the NMG adjust fuzz target under the leak checker: a ray the intersector stops on
// can leave hit records that only its element table holds (an edge's record, made before the
// stop listed it); every abandoned ray lost them. Once the spares are warm, further abandoned
// rays take nothing more from the heap.
TEST(NmgObjectRegression, AbandonedRaysHandBackTheirHitRecords) {
    NmgObject obj;
    std::string err;
    ASSERT_EQ(obj.adjust({"V", "{0 0 0} {1 0 0} {2 1 0} {0 1 0} {0 0 1} {1 0 1} {1 1 1} {0 1 1}",
                          "F",
                          "{0 3 \xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4\xb4"
                          "1 1} {0 1 \xb4"
                          "2 1}\x0b{4 5 6 \x9b"
                          "7}",
                          "F", "{0 1 5 4}", "F", "{3 7 6 2}", "F", "{0 6 7 3}", "F",
                          "{1 \xce\xdf"
                          "6 5}"},
                         &err),
              0)
        << err;
    expect_abandoned_rays_keep_to_their_heap(obj, "records.nmg");
}

}  // namespace

namespace {

// Found by the NMG adjust fuzz target: a hole naming one new vertex twice made two vertices,
// one of them without a point, and the face's plane computation stopped the process.
TEST(NmgObjectRegression, FuzzedHoleRepeatingAVertexGetsEveryPoint) {
    NmgObject obj;
    std::string err;
    obj.adjust({"V", "{0 0 0} {3 0 0} {3 3 0} {0 3 0} {1 1 0} {2 1 0} {2 2 0}", "F",
                "{0 1 2 3} {4 5 4 6}"},
               &err);
    zu_vls str = ZU_VLS_EMPTY;
    EXPECT_EQ(OBJ[ID_NMG].ft_get(&str, &obj.ip, "V"), 0) << zu_vls_cstr(&str);
    zu_vls_free(&str);
}

}  // namespace
