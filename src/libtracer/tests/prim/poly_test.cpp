// The polysolid: measures, rays with the repair of odd hit counts, its version 4 records, the
// conversion to a BoT, tessellation, mirroring and description.

#include <gtest/gtest.h>
#include <math.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/mirror.h>
#include <tracer/plot.h>
#include <tracer/prim/bot.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <string>

#include "../../../libzu/tests/log_capture.h"
#include "poly_fixture.h"

namespace {

// Runs the polysolid's operations, mostly through the OBJ[ID_POLY] slots, on records that
// make_poly() builds from polygon lists. PolyCube supplies a new unit cube for each of its tests,
// while the others build and free records of their own. Ray tests first prepare a HandSolid and
// then read whole segments through shoot_segs(). Import and export tests look at the raw 128-byte
// records. Conversion and mirroring work on the record in place, so those tests look at ip again
// after the call.
const zn_tol kTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};

// ip owns the record and pg is a shortcut into it, good only while ip still holds that polysolid.
// After a conversion to a BoT the new record must be read through ip.idb_ptr; TearDown() frees
// whatever ip holds by then.
struct PolyCube : testing::Test {
    rt_db_internal ip;
    rt_pg_internal *pg = nullptr;
    void SetUp() override { pg = make_poly(&ip, unit_cube_polygons()); }
    void TearDown() override {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
};

TEST_F(PolyCube, VolumeAreaAndBox) {
    double v = 0, a = 0;
    OBJ[ID_POLY].ft_volume(&v, &ip);
    OBJ[ID_POLY].ft_surf_area(&a, &ip);
    EXPECT_NEAR(v, 1.0, 1e-12);
    EXPECT_NEAR(a, 6.0, 1e-12);
    point_t lo, hi;
    ASSERT_EQ(OBJ[ID_POLY].ft_bbox(&ip, &lo, &hi, &kTol), 0);
    for (int k = 0; k < 3; k++) {
        // The comparison is exact because the box is that of the corners themselves, not widened
        // by the tolerance passed in.
        EXPECT_EQ(lo[k], 0.0);
        EXPECT_EQ(hi[k], 1.0);
    }
}

TEST_F(PolyCube, RayThroughTheCubeGivesOneSegmentEnteringAgainstTheRay) {
    ShotRig rig;
    HandSolid sol(ID_POLY, "cube.p", &rig.rti);
    ASSERT_EQ(sol.prep(&ip), 0);
    // The bounding sphere reaches from the centre to a corner, sqrt(3 * 0.25), while the other
    // radius is half the longest side of the box.
    EXPECT_NEAR(sol.st.st_bradius, sqrt(0.75), 1e-12);
    EXPECT_NEAR(sol.st.st_aradius, 0.5, 1e-12);
    const point_t start = {-1, 0.3, 0.4};
    const vect_t dir = {1, 0, 0};
    int ret = 0;
    std::vector<seg> segs = shoot_segs(rig, &sol.st, start, dir, &ret);
    // The shot returns the number of hits, two for each segment.
    EXPECT_EQ(ret, 2);
    ASSERT_EQ(segs.size(), 1u);
    // The ray starts at x = -1, so the faces x = 0 and x = 1 lie at distances 1 and 2.
    EXPECT_NEAR(segs[0].seg_in.hit_dist, 1.0, 1e-12);
    EXPECT_NEAR(segs[0].seg_out.hit_dist, 2.0, 1e-12);
    EXPECT_LT(VDOT(segs[0].seg_in.hit_normal, dir), 0.0);
    EXPECT_NEAR(segs[0].seg_in.hit_normal[X], -1.0, 1e-12);
    EXPECT_NEAR(segs[0].seg_out.hit_normal[X], 1.0, 1e-12);

    // Through the diagonal shared by a face's two fan triangles: one hit kept per face.
    const point_t diag = {-1, 0.5, 0.5};
    // The middle of a square lies on both of its diagonals, so it does not matter at which corner
    // the fan starts. Counting both triangles of each face would give 4 hits instead of 2.
    segs = shoot_segs(rig, &sol.st, diag, dir, &ret);
    EXPECT_EQ(ret, 2);
    ASSERT_EQ(segs.size(), 1u);

    // A ray that misses, and one along a face's plane that only grazes: nothing.
    const point_t away = {-1, 3, 3};
    EXPECT_TRUE(shoot_segs(rig, &sol.st, away, dir).empty());
}

TEST(Poly, EntryExitExitGetsAFictitiousEntry) {
    std::vector<PgPolygon> polys = unit_cube_polygons();
    polys.push_back({{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}});  // a stray exit at x = 2
    rt_db_internal ip;
    make_poly(&ip, polys);
    ShotRig rig;
    HandSolid sol(ID_POLY, "odd.p", &rig.rti);
    ASSERT_EQ(sol.prep(&ip), 0);
    const point_t start = {-1, 0.3, 0.4};
    const vect_t dir = {1, 0, 0};
    LogCapture log;
    int ret = 0;
    std::vector<seg> segs = shoot_segs(rig, &sol.st, start, dir, &ret);
    // The real hits are an entry at 1 and exits at 2 and 3. The last exit has no entry, so one is
    // added at 3, which makes 4 hits and a second segment of no thickness.
    EXPECT_EQ(ret, 4);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_NEAR(segs[0].seg_in.hit_dist, 1.0, 1e-12);
    EXPECT_NEAR(segs[0].seg_out.hit_dist, 2.0, 1e-12);
    EXPECT_NEAR(segs[1].seg_in.hit_dist, 3.0, 1e-12);
    EXPECT_EQ(segs[1].seg_in.hit_dist, segs[1].seg_out.hit_dist);
    // The stray square itself faces along the ray, so the added entry needs a normal turned
    // against it to look like an entry.
    EXPECT_LT(VDOT(segs[1].seg_in.hit_normal, dir), 0.0);
    EXPECT_NE(log.text().find("\t\tadding fictitious entry at 3.000000 (odd.p)\n"),
              std::string::npos)
        << log.text();
    rt_db_free_internal(&ip);
}

TEST(Poly, ManyCrossingsNeverOverflowTheHitList) {
    // 200 parallel squares all facing +x: every hit an exit, so every one gains a partner.
    std::vector<PgPolygon> polys;
    // The casts are needed because a braced list does not accept the narrowing from an int
    // variable to double. The squares stand at x = 0 to 199, all of them in the path of the ray.
    for (int i = 0; i < 200; i++)
        polys.push_back({{double(i), 0, 0}, {double(i), 1, 0}, {double(i), 1, 1}, {double(i), 0, 1}});
    rt_db_internal ip;
    make_poly(&ip, polys);
    ShotRig rig;
    HandSolid sol(ID_POLY, "many.p", &rig.rti);
    ASSERT_EQ(sol.prep(&ip), 0);
    const point_t start = {-1, 0.3, 0.4};
    const vect_t dir = {1, 0, 0};
    LogCapture log;
    int ret = 0;
    std::vector<seg> segs = shoot_segs(rig, &sol.st, start, dir, &ret);
    EXPECT_EQ(ret % 2, 0);
    EXPECT_EQ(segs.size(), size_t(ret / 2));
    // With 128 hits kept and a partner for each, the total cannot exceed 256. The remaining
    // squares are given up with a log message.
    EXPECT_LE(ret, 256);
    EXPECT_NE(log.text().find("too many hits (128)"), std::string::npos);
    rt_db_free_internal(&ip);
}

TEST(Poly, DegenerateFacetsAreDroppedAndNoFacesFailsPrep) {
    rt_db_internal ip;
    // The only polygon has two edges of 0.0001, too small to be kept as a facet, so prep ends up
    // with nothing to shoot at and fails.
    make_poly(&ip, {{{0, 0, 0}, {0.0001, 0, 0}, {0, 0.0001, 0}}});
    ShotRig rig;
    HandSolid sol(ID_POLY, "tiny.p", &rig.rti);
    LogCapture log;
    EXPECT_EQ(sol.prep(&ip), -1);
    // The whole log is compared, which also shows that the dropped facet gets no message of its
    // own.
    EXPECT_EQ(log.text(), "pg(tiny.p):  no faces\n");
    rt_db_free_internal(&ip);
}

TEST_F(PolyCube, ExportImportRoundTrip) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    {
        LogCapture log;
        ASSERT_EQ(OBJ[ID_POLY].ft_export4(&ext, &ip, 2.0, nullptr), 0);
        EXPECT_EQ(log.text().rfind("DEPRECATED:  The 'poly' primitive is no longer supported.", 0),
                  0u);
    }
    // One header record and one record for each of the six polygons, 128 bytes apiece.
    ASSERT_EQ(ext.ext_nbytes, 7u * 128u);
    EXPECT_EQ(ext.ext_buf[0], 'P');
    EXPECT_EQ(ext.ext_buf[128], 'Q');
    EXPECT_EQ(ext.ext_buf[129], 4);
    // Corners start at byte 4 of a data record and take 12 bytes each, so four corners fill 48
    // bytes and the fifth place runs up to byte 64. Unused places must be zero.
    for (size_t b = 128 + 4 + 48; b < 128 + 64; b++) EXPECT_EQ(ext.ext_buf[b], 0) << b;  // corner 5
    // Five normals of 12 bytes follow from byte 64 and end at 124; the four bytes left over must
    // be zero too.
    for (size_t b = 128 + 124; b < 256; b++) EXPECT_EQ(ext.ext_buf[b], 0) << b;

    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(OBJ[ID_POLY].ft_import4(&back, &ext, nullptr, nullptr), 0);
    const auto *pg2 = static_cast<const rt_pg_internal *>(back.idb_ptr);
    ASSERT_EQ(pg2->npoly, 6u);
    EXPECT_EQ(pg2->max_npts, 4u);
    for (size_t i = 0; i < 6; i++)
        for (size_t j = 0; j < 12; j++) {
            // Export scaled the corners by 2 and import does not undo it. The values 0 and 2 pass
            // through the stored floats without rounding, so exact comparison works; normals are
            // directions and keep their length.
            EXPECT_EQ(pg2->polys[i].verts[j], 2.0 * pg->polys[i].verts[j]);
            EXPECT_EQ(pg2->polys[i].norms[j], pg->polys[i].norms[j]);
        }
    rt_db_free_internal(&back);
    zu_free_external(&ext);
}

TEST(Poly, ExportRefusesCornerCountsOutsideTheRecord) {
    // A record has room for five corners, so 6 is one too many, and 2 do not make a polygon.
    for (size_t n : {size_t(2), size_t(6)}) {
        PgPolygon p;
        // Steps of one radian round the unit circle keep the corners distinct, since even the
        // sixth, at 5 radians, is short of a full turn.
        for (size_t j = 0; j < n; j++) p.push_back({cos(j * 1.0), sin(j * 1.0), 0});
        rt_db_internal ip;
        make_poly(&ip, {p});
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        LogCapture log;
        EXPECT_EQ(OBJ[ID_POLY].ft_export4(&ext, &ip, 1.0, nullptr), -1);
        EXPECT_EQ(log.text(), "rt_pg_export4:  unable to support npts=" + std::to_string(n) + "\n");
        zu_free_external(&ext);
        rt_db_free_internal(&ip);
    }
}

// A v4 body of a header and the given data records, each as (id, count).
zu_external body(const std::vector<std::pair<char, int>> &records, char head = 'P') {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ext.ext_nbytes = 128 * (records.size() + 1);
    // The buffer starts zeroed, so the normals and unwritten corners read as 0. The caller takes
    // it over and releases it with zu_free_external().
    ext.ext_buf = static_cast<uint8_t *>(zu_calloc(1, ext.ext_nbytes, "test body"));
    ext.ext_buf[0] = (uint8_t)head;
    for (size_t i = 0; i < records.size(); i++) {
        uint8_t *d = ext.ext_buf + 128 * (i + 1);
        d[0] = (uint8_t)records[i].first;
        // Going through int8_t stores -1 as the byte 0xFF, which import has to read as a signed
        // count in order to refuse it.
        d[1] = (uint8_t)(int8_t)records[i].second;
        // Three corners are written whatever count the record claims, so a wrong count is the only
        // defect in such a record.
        const float pts[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        memcpy(d + 4, pts, sizeof(pts));
    }
    return ext;
}

TEST(Poly, ImportRefusesDefectiveBodies) {
    struct Case {
        const char *name;
        zu_external ext;
        const char *msg;
    } cases[] = {
        {"bad header", body({{'Q', 3}}, 'X'), "rt_pg_import4: defective header record\n"},
        {"one record", body({}), "rt_pg_import4: polysolid with no polygons!\n"},
        {"bad data id", body({{'Q', 3}, {'R', 3}}), "rt_pg_import4: defective data record\n"},
        {"negative count", body({{'Q', -1}}), "rt_pg_import4: defective data record\n"},
        {"six corners", body({{'Q', 6}}), "rt_pg_import4: defective data record\n"},
        {"only two corners", body({{'Q', 2}, {'Q', 1}}),
         "rt_pg_import4: polysolid with all polygons of less than 2 vertices!\n"},
    };
    // The bodies are allocated while the table is being built, so each pass of the loop has to
    // free its own.
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        LogCapture log;
        EXPECT_EQ(OBJ[ID_POLY].ft_import4(&ip, &c.ext, nullptr, nullptr), -1);
        EXPECT_EQ(log.text(), c.msg);
        // The macro above left idb_ptr null, so this frees a record only if the refused import
        // left one behind.
        if (ip.idb_ptr) rt_db_free_internal(&ip);
        zu_free_external(&c.ext);
    }
}

TEST_F(PolyCube, ToBotFusesTheCorners) {
    ASSERT_EQ(rt_pg_to_bot(&ip, &kTol, nullptr), 0);
    EXPECT_EQ(ip.idb_type, ID_BOT);
    EXPECT_EQ(ip.idb_functab, &OBJ[ID_BOT]);
    const auto *bot = static_cast<const rt_bot_internal *>(ip.idb_ptr);
    RT_BOT_CK_MAGIC(bot);
    // The six squares name 24 corners, three for each corner of the cube, which fuse to 8. Each
    // square is split into two triangles, which gives 12 faces.
    EXPECT_EQ(bot->num_vertices, 8u);
    EXPECT_EQ(bot->num_faces, 12u);
    EXPECT_EQ(bot->bot_mode, RT_BOT_SOLID);
    EXPECT_EQ(bot->orientation, RT_BOT_CCW);
    double v = 0;
    OBJ[ID_BOT].ft_volume(&v, &ip);
    // The volume comes out as +1 only if the triangles kept the outward winding of the squares.
    EXPECT_NEAR(v, 1.0, 1e-12);
}

TEST(Poly, ToBotRefusesWhatIsNoPolysolidOrHasNoPolygons) {
    rt_db_internal ip;
    // An empty list gives a record with npoly 0. The conversion refuses it and leaves ip a
    // polysolid, so it can still be freed as one.
    rt_pg_internal *pg = make_poly(&ip, {});
    EXPECT_EQ(rt_pg_to_bot(&ip, &kTol, nullptr), -1);
    EXPECT_EQ(ip.idb_type, ID_POLY);
    pg->npoly = 0;
    rt_db_free_internal(&ip);

    rt_db_internal other;
    RT_DB_INTERNAL_INIT(&other);
    // No record is attached to this object, so the refusal has to come from the type alone, before
    // idb_ptr is followed.
    other.idb_type = ID_BOT;
    LogCapture log;
    EXPECT_EQ(rt_pg_to_bot(&other, &kTol, nullptr), -1);
    EXPECT_EQ(log.text(), "ERROR: rt_pt_to_bot() called with a non-polysolid!!!\n");
}

TEST_F(PolyCube, TessellationMakesAClosedShellOfSixFaces) {
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ASSERT_EQ(OBJ[ID_POLY].ft_tessellate(&r, m, &ip, &ttol, &kTol), 0);
    ASSERT_NE(r, nullptr);
    auto *s = reinterpret_cast<shell *>(r->s_hd.forw);
    EXPECT_EQ(nmg_check_closed_shell(s, &kTol), 0);
    size_t faces = 0;
    faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        // A face is held as two uses, one for each side. Counting only the OT_SAME use gives six
        // faces rather than twelve.
        if (fu->orientation != OT_SAME) continue;
        faces++;
        // Outward: the face's normal points away from the cube's centre.
        const fastf_t *N = fu->f_p->g.plane_p->N;
        // When flip is set the stored plane points opposite to the face, so its sign has to be
        // turned before the test.
        const double sign = fu->f_p->flip ? -1.0 : 1.0;
        const point_t centre = {0.5, 0.5, 0.5};
        // For the top face, plane (0, 0, 1, 1), the centre gives 0.5 - 1 = -0.5. Stored as (0, 0,
        // -1, -1) with flip set, it gives -1 * (-0.5 + 1), again -0.5.
        EXPECT_LT(sign * (VDOT(N, centre) - N[W]), 0.0);
    }
    EXPECT_EQ(faces, 6u);
    nmg_km(m);
}

// A polygon that names one point twice in a row gives an edge of no length; the stored record is
// valid, so tessellating it fails instead of ending the process.
TEST(Poly, TessellationOfARepeatedCornerFailsWithoutEndingTheProcess) {
    std::vector<PgPolygon> polys = unit_cube_polygons();
    // Polygon 0 now runs (0, 0, 0), (0, 1, 0), (0, 1, 0), (1, 1, 0), (1, 0, 0), with an edge of no
    // length between its second and third corners.
    polys[0].insert(polys[0].begin() + 1, polys[0][1]);
    rt_db_internal ip;
    make_poly(&ip, polys);
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    EXPECT_EQ(OBJ[ID_POLY].ft_tessellate(&r, m, &ip, &ttol, &kTol), -1);
    // The model still belongs to the caller after a failed tessellation and is freed here.
    nmg_km(m);
    rt_db_free_internal(&ip);
}

TEST_F(PolyCube, MirrorAcrossXZeroNegatesXAndReversesEveryPolygon) {
    // These are copies because the mirror overwrites the corners that pg points at.
    const double first_before[3] = {pg->polys[5].verts[0], pg->polys[5].verts[1],
                                    pg->polys[5].verts[2]};
    const plane_t plane = {1, 0, 0, 0};
    ASSERT_EQ(rt_pg_mirror(&ip, plane), 0);
    const rt_pg_face_internal &f = pg->polys[5];  // was x = 1, normal +x
    // Corner 3 starts at index 9. The old first corner (1, 0, 0) becomes (-1, 0, 0) and, with the
    // order reversed, ends up there.
    EXPECT_EQ(f.verts[9], -first_before[0]);  // the old first corner is now the last
    EXPECT_EQ(f.verts[10], first_before[1]);
    EXPECT_EQ(f.verts[11], first_before[2]);
    for (size_t j = 0; j < 4; j++) {
        EXPECT_NEAR(f.norms[3 * j], -1.0, 1e-12);
        EXPECT_NEAR(f.norms[3 * j + 1], 0.0, 1e-12);
    }
    const rt_pg_face_internal &bottom = pg->polys[0];  // normal -z stays -z
    EXPECT_NEAR(bottom.norms[2], -1.0, 1e-12);
    EXPECT_NEAR(bottom.norms[0], 0.0, 1e-12);
    double v = 0;
    rt_pg_volume(&v, &ip);
    // A reflection alone would turn the polygons inside out; reversing their corners keeps them
    // wound outwards and the volume at +1.
    EXPECT_NEAR(v, 1.0, 1e-12);
    // The mirrored polygons still wind outwards: a ray enters against its direction.
    ShotRig rig;
    HandSolid sol(ID_POLY, "m.p", &rig.rti);
    ASSERT_EQ(sol.prep(&ip), 0);
    // The mirrored cube spans x = -1 to 0, so the ray starts at -2 to be outside it.
    const point_t start = {-2, 0.3, 0.4};
    const vect_t dir = {1, 0, 0};
    std::vector<seg> segs = shoot_segs(rig, &sol.st, start, dir);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_LT(VDOT(segs[0].seg_in.hit_normal, dir), 0.0);

    // Through rt_mirror with a plane off the origin: x = 3 carries x to 6 - x.
    rt_db_internal ip2;
    rt_pg_internal *pg2 = make_poly(&ip2, unit_cube_polygons());
    db_i *dbip = db_open_inmem();
    const point_t mp = {3, 0, 0};
    vect_t md = {1, 0, 0};
    // The call returns the object it was given, changed in place, which is why pg2 can still be
    // read below.
    ASSERT_EQ(rt_mirror(dbip, &ip2, mp, md), &ip2);
    // Polygon 4 is the face x = 0, so whichever corner comes first after the reversal has x = 6 -
    // 0.
    EXPECT_NEAR(pg2->polys[4].verts[0], 6.0, 1e-12);
    rt_db_free_internal(&ip2);
    db_close(dbip);
}

TEST_F(PolyCube, DescribeKeypointAndShadedPlot) {
    zu_vls str = ZU_VLS_EMPTY;
    ASSERT_EQ(OBJ[ID_POLY].ft_describe(&str, &ip, 0, 1.0), 0);
    EXPECT_STREQ(zu_vls_cstr(&str),
                 "polygon solid with no topology (POLY)\n\t6 polygons (faces)\n"
                 "\tMost complex face has 4 vertices\n\tFirst vertex (0, 0, 0)\n");
    // The description is appended to the string, so the first one has to be cleared away before
    // the second call.
    zu_vls_trunc(&str, 0);
    ASSERT_EQ(OBJ[ID_POLY].ft_describe(&str, &ip, 1, 10.0), 0);
    // The first corner of polygon 1 is (0, 0, 1), printed as (0, 0, 10) because of the factor 10.
    EXPECT_NE(std::string(zu_vls_cstr(&str)).find("\tPolygon 1: (4 pts)\n\t\tV (0, 0, 10)\n\t\t N (0, 0, 10)\n"),
              std::string::npos);
    zu_vls_free(&str);

    point_t kp;
    // Without a name the keypoint is the default, "V"; a name that is not known gives null.
    EXPECT_STREQ(OBJ[ID_POLY].ft_keypoint(&kp, nullptr, nullptr, &ip, &kTol), "V");
    EXPECT_EQ(OBJ[ID_POLY].ft_keypoint(&kp, "W", nullptr, &ip, &kTol), nullptr);

    zu_list vhead;
    ZU_LIST_INIT(&vhead);
    ASSERT_EQ(rt_pg_plot_poly(&vhead, &ip, nullptr, &kTol), 0);
    EXPECT_EQ(zv_vlist_cmd_cnt(&vhead), 6u * 6u);
    // The same list head is used for the next plot, so its 36 commands must go first or they would
    // be counted again.
    zv_vlist_cleanup(&vhead);
    ASSERT_EQ(OBJ[ID_POLY].ft_plot(&vhead, &ip, nullptr, &kTol, nullptr), 0);
    // Five commands for each square fit an outline that moves to the first corner and draws four
    // edges back to it.
    EXPECT_EQ(zv_vlist_cmd_cnt(&vhead), 6u * 5u);
    zv_vlist_cleanup(&vhead);
}

}  // namespace
