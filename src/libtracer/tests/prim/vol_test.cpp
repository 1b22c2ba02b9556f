// Voxel volumes: storage, loading voxels from files and objects, the voxel walk, the wireframe,
// the rectangle sweep and tessellation, measures, key point and mirror.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/vol.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/vls.h>

#include <map>
#include <string>
#include <vector>

#include "../../prim/vol/vol_private.h"
#include "geom_fixture.h"
#include "grid_fixture.h"

namespace {

// Writes the key=value body that the importers parse. The defaults give the full byte window 0 to
// 255, unit cells, voxels from a file (src "f") and an identity matrix in row order, so a test
// spells out only what it varies. size and mat go in as raw text, which lets a case pass any
// numbers it likes.
std::string vol_text(const std::string &file, int w, int n, int d, int lo = 0, int hi = 255,
                     const char *size = "1,1,1", const char *src = "f",
                     const char *mat = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1") {
    // The whole text has to fit in 511 characters. snprintf cuts the rest, and size and mat stand
    // last, so a very long path would cost those first.
    char buf[512];
    snprintf(buf, sizeof(buf),
             "file=\"%s\" src=\"%s\" w=%d n=%d d=%d lo=%d hi=%d size=%s mat=%s", file.c_str(),
             src, w, n, d, lo, hi, size, mat);
    return buf;
}

// The cast checks nothing: the caller must know that ip holds an imported volume. The pointer is
// const, so a test that edits the record has to cast that away itself.
const rt_vol_internal *rec(const rt_db_internal &ip) {
    return static_cast<const rt_vol_internal *>(ip.idb_ptr);
}

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// A volume whose voxels are written to a data file and imported from a v5 body.
struct Volume {
    // The name is also the name of the data file in db, so volumes that share a DspDb need
    // different names, or the later one overwrites the voxels of the earlier one. The checks are
    // EXPECT because gtest's ASSERT macros return from the function and can't be used in a
    // constructor.
    Volume(DspDb &db, const std::string &name, int w, int n, int d, const Bytes &voxels, int lo,
           int hi = 255, const char *size = "1,1,1") {
        db.write_bytes(name, voxels);
        EXPECT_EQ(import_body(ID_VOL, &ip, text_body(vol_text(db.path(name), w, n, d, lo, hi, size)),
                              db.dbip),
                  0);
    }
    // The struct owns the imported record. The test on idb_ptr skips the release when the import
    // left no record behind.
    ~Volume() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    // The map is wider than the volume, so coordinates may go two cells past each side: for 2 x 3
    // x 4 from (-2, -2, -2) to (3, 4, 5). Anything further is outside what these tests rely on.
    unsigned voxel(int x, int y, int z) const {
        const rt_vol_internal *v = rec(ip);
        return VOL_VOXEL(v->map, v->w, v->n, x, y, z);
    }
    rt_db_internal ip;
};

TEST(VolStorage, ReadsVoxelsSliceBySliceAndChecksTheRecord) {
    DspDb db;
    Bytes bytes(24, 0);
    // Bytes run along x, then y, then z, so voxel (x, y, z) is byte x + w * (y + n * z). For (1,
    // 2, 1) with w = 2 and n = 3 that is 1 + 2 * (2 + 3 * 1) = 11.
    bytes[11] = 77;
    Volume v(db, "block", 2, 3, 4, bytes, 1);
    EXPECT_EQ(v.voxel(1, 2, 1), 77u);
    EXPECT_EQ(v.voxel(0, 0, 0), 0u);
    // These two corners lie in the border round the data, which has to read as zero.
    EXPECT_EQ(v.voxel(-2, -2, -2), 0u);
    EXPECT_EQ(v.voxel(3, 4, 5), 0u);

    // Export and import give back every member, element 15 scaled.
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    // The export scale is 2, so element 15 of the identity matrix is stored as 1 / 2, which is the
    // 0.5 expected after the import below.
    ASSERT_EQ(rt_vol_export5(&ext, &v.ip, 2.0, db.dbip), 0);
    EXPECT_FALSE(has(reinterpret_cast<char *>(ext.ext_buf), "name="));
    rt_db_internal back;
    ASSERT_EQ(import_body(ID_VOL, &back, Bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes),
                          db.dbip),
              0);
    // The export allocated this buffer and the caller frees it. The import worked on its own copy
    // in Bytes, so the record in back stays usable, and ext can take the version 4 export next.
    zu_free(ext.ext_buf, "ext");
    EXPECT_EQ(rec(back)->mat[15], 0.5);
    EXPECT_EQ(rec(back)->lo, 1u);
    EXPECT_EQ(rec(back)->hi, 255u);
    EXPECT_EQ(rec(back)->d, 4u);
    EXPECT_STREQ(rec(back)->file, rec(v.ip)->file);
    rt_db_free_internal(&back);

    ASSERT_EQ(rt_vol_export4(&ext, &v.ip, 1.0, db.dbip), 0);
    // The version 4 body is handed over as a block of 1024 bytes, and the last argument selects
    // the version 4 importer.
    ASSERT_EQ(import_body(ID_VOL, &back, Bytes(ext.ext_buf, ext.ext_buf + 1024), db.dbip, true), 0);
    EXPECT_EQ(VOL_VOXEL(rec(back)->map, 2, 3, 1, 2, 1), 77);
    rt_db_free_internal(&back);
    zu_free(ext.ext_buf, "ext");

    // Each case gives a body, the importer to use, the expected return value, whether a record
    // that is left behind has a voxel map, and pieces of text the log must contain. For a short
    // file the importers differ: version 4 fails with -1, version 5 only warns and returns 0.
    // Depth 5 needs 2 * 3 * 5 = 30 bytes, but the file holds 24, so reading stops at the first row
    // of slice z = 4.
    struct Case {
        const char *name;
        Bytes body;
        bool v4;
        int result;
        bool map;
        std::vector<std::string> logged;
    } cases[] = {
        {"hi 256", text_body(vol_text(db.path("block"), 2, 3, 4, 0, 256)), false, -1, false,
         {"Unreasonable VOL parameters"}},
        {"zero depth", text_body(vol_text(db.path("block"), 2, 3, 0)), false, -1, false,
         {"Unreasonable VOL parameters"}},
        {"unparsable", text_body("w=\"2"), false, -2, false, {}},
        {"v4 defective", Bytes(1024, 0), true, -1, false,
         {"rt_vol_import4: defective strsol record\n"}},
        {"v4 short file", v4_record("vol", vol_text(db.path("block"), 2, 3, 5)), true, -1, true,
         {"Unable to read whole VOL, y=0, z=4\n"}},
        {"v5 short file", text_body(vol_text(db.path("block"), 2, 3, 5)), false, 0, true,
         {"Unable to read whole VOL, y=0, z=4\n",
          "WARNING: unexpected VOL bytes (read 24, expected 30) in "}},
        {"v5 missing file", text_body(vol_text(db.path("none"), 2, 3, 4)), false, 0, true,
         {"WARNING: unexpected VOL bytes (read 0, expected 24) in "}},
        {"v5 missing object", text_body(vol_text("none", 2, 3, 4, 0, 255, "1,1,1", "o")), false,
         0, false, {"Couldn't find the associated file/object none"}},
        {"v5 odd source", text_body(vol_text("x", 2, 3, 4, 0, 255, "1,1,1", "q")), false, 0,
         false, {"Odd vol data src 'q' s/b 'f' or 'o'\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_db_internal ip;
        LogCapture log;
        EXPECT_EQ(import_body(ID_VOL, &ip, c.body, db.dbip, c.v4), c.result);
        // A failed import may or may not leave a record. The map column counts only when there is
        // one, and the record then has to be freed here even though the import returned an error.
        if (ip.idb_ptr) {
            EXPECT_EQ(rec(ip)->map != nullptr, c.map);
            rt_db_free_internal(&ip);
        }
        for (const std::string &s : c.logged) EXPECT_TRUE(has(log.text(), s)) << log.text();
    }

    put_bytes_object(db, "vox", Bytes(24, 3));
    rt_db_internal ip;
    ASSERT_EQ(import_body(ID_VOL, &ip, text_body(vol_text("vox", 2, 3, 4, 0, 255, "1,1,1", "o")),
                          db.dbip),
              0);
    // Voxel (1, 2, 3) is byte 1 + 2 * (2 + 3 * 3) = 23, the last one, so the whole object has
    // arrived in the map.
    EXPECT_EQ(VOL_VOXEL(rec(ip)->map, 2, 3, 1, 2, 3), 3);
    zu_vls text;
    zu_vls_init(&text);
    rt_vol_describe(&text, &ip, 0, 1.0);
    EXPECT_TRUE(has(zu_vls_addr(&text), "thresholded volumetric solid (VOL)\n\tobject name=\"vox\"\n"
                                        "\tw=2 n=3 d=4\n\tlo=0 hi=255\n\tsize=1,1,1\n\tmat=1, 0, 0, 0,"));
    zu_vls_free(&text);
    rt_db_free_internal(&ip);
}

TEST(VolShot, WalksVoxelsInTheWindow) {
    DspDb db;
    // A 1 x 1 x 4 column, on at z = 1 and 2; bytes equal to lo and hi are on.
    db.write_bytes("column", {0, 5, 9, 10});
    // want holds the entry distance, the exit distance and the two surface numbers. A surface
    // number is the axis, 1 to 3 for x to z, with a minus sign for the low side. Going up from z =
    // -1, the on cells 1 and 2 fill z 1 to 3, which gives 2 to 4 through -3 and 3. Going down from
    // z = 6, the same cells give 3 to 5 through 3 and -3.
    struct Case {
        const char *name;
        int lo, hi;
        point_t pt;
        vect_t dir;
        std::vector<ShotSeg> want;
    } cases[] = {
        {"up the column", 5, 9, {0.5, 0.5, -1}, {0, 0, 1}, {{2, 4, -3, 3}}},
        {"down the column", 5, 9, {0.5, 0.5, 6}, {0, 0, -1}, {{3, 5, 3, -3}}},
        {"window one narrower each end", 6, 8, {0.5, 0.5, -1}, {0, 0, 1}, {}},
        {"lo above hi: all off", 9, 5, {0.5, 0.5, -1}, {0, 0, 1}, {}},
        {"lo 0: zeros on too", 0, 9, {0.5, 0.5, -1}, {0, 0, 1}, {{1, 4, -3, 3}}},
        {"start inside", 0, 255, {0.5, 0.5, 2}, {0, 0, 1}, {{-2, 2, -3, 3}}},
        {"across a voxel", 5, 9, {-1, 0.5, 1.5}, {1, 0, 0}, {{1, 2, -1, 1}}},
        {"miss", 0, 255, {3, 3, -1}, {0, 0, 1}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // lo and hi are part of the record, so each window needs its own import and prepare. The
        // data file is shared by all cases.
        GridSolid s(ID_VOL, db, text_body(vol_text(db.path("column"), 1, 1, 4, c.lo, c.hi)));
        ASSERT_EQ(s.prepared, 0);
        // -1 is neither of the expected results, so a shot that never sets ret is noticed.
        int ret = -1;
        auto segs = s.shoot(c.pt, c.dir, &ret);
        ASSERT_EQ(segs.size(), c.want.size());
        // The return value counts hit points, not segments: one segment gives 2, a miss gives 0.
        EXPECT_EQ(ret, c.want.empty() ? 0 : 2);
        for (size_t i = 0; i < segs.size(); i++) {
            EXPECT_NEAR(segs[i].in, c.want[i].in, 1e-12);
            EXPECT_NEAR(segs[i].out, c.want[i].out, 1e-12);
            EXPECT_EQ(segs[i].in_surf, c.want[i].in_surf);
            EXPECT_EQ(segs[i].out_surf, c.want[i].out_surf);
        }
    }
}

TEST(VolShot, EdgesTiesAndRecordsWithoutVoxels) {
    DspDb db;
    // A 2 x 2 x 2 block with only voxel (1, 1, 0) on: a diagonal ray through the edge shared
    // by x and y steps along y first, into (0, 1, 0) for no distance (logged), then along x.
    Bytes bytes(8, 0);
    // With w = n = 2, byte 3 is x = 1, y = 1, z = 0.
    bytes[3] = 1;
    db.write_bytes("corner", bytes);
    GridSolid g(ID_VOL, db, text_body(vol_text(db.path("corner"), 2, 2, 2, 1)));
    ASSERT_EQ(g.prepared, 0);
    const point_t pt = {-1, -1, 0.5};
    const vect_t dir = {1, 1, 0};
    LogCapture log;
    auto segs = g.shoot(pt, dir);
    // Distances are measured along the unit direction although dir is (1, 1, 0). From (-1, -1) to
    // the edge at (1, 1) is 2 * sqrt(2) = 2.82843, and both steps of the tie happen there, so the
    // two numbers print alike.
    EXPECT_TRUE(has(log.text(), "ERROR vol t1=2.82843 < t0=2.82843\n")) << log.text();
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].in, 2 * M_SQRT2, 1e-12);
    EXPECT_NEAR(segs[0].out, 3 * M_SQRT2, 1e-12);
    // The step along x comes last and is the one that enters the voxel, so the entry is on the low
    // x side. At (2, 2) the ray meets a tie again, y goes first, and the exit is on the high y
    // side.
    EXPECT_EQ(segs[0].in_surf, -1);
    EXPECT_EQ(segs[0].out_surf, 2);

    // A volume whose object is missing has no map: it prepares as all zeros.
    GridSolid none(ID_VOL, db, text_body(vol_text("gone", 2, 2, 2, 0, 255, "1,1,1", "o")));
    ASSERT_EQ(none.prepared, 0);
    const point_t up = {0.5, 0.5, -1};
    const vect_t z = {0, 0, 1};
    // The window 0 to 255 includes zero, so the cells that read as zero are all on and the ray
    // gets one segment.
    EXPECT_EQ(none.shoot(up, z).size(), 1u);
    // The start value -5 shows that the function really stores a result. Without a map the volume
    // is 0, although the shot above does hit.
    fastf_t vol = -5;
    rt_vol_volume(&vol, &none.ip);
    EXPECT_EQ(vol, 0.0);
    geom_fixture::Tessellated t = geom_fixture::tessellate_ip(&none.ip);
    // Drawing and tessellating both refuse a record without a map, but with different codes: -1
    // here and 1 from the plot.
    EXPECT_EQ(t.ret, -1);
    VList vl;
    EXPECT_EQ(rt_vol_plot(&vl.head, &none.ip, nullptr, nullptr, nullptr), 1);
}

// The sweep joins neighbouring rows into one rectangle as long as their runs of exposed cells are
// the same. The L slice shows both outcomes: on the z sides its rows have runs [0, 1] and [0, 0],
// so two rectangles each. On the low x and low y sides the faces lie in one plane and join into
// one, while on the high sides they lie in two planes and stay apart.
TEST(VolDraw, SweepMergesRowsWhoseRunsMatch) {
    DspDb db;
    struct Case {
        const char *name;
        int w, n, d;
        Bytes voxels;
        std::map<int, int> per_family;  // rectangles by family
    } cases[] = {
        {"one voxel", 1, 1, 1, {1}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"2 x 2 x 1 block", 2, 2, 1, Bytes(4, 1), {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"L slice", 2, 2, 1, {1, 1, 1, 0}, {{0, 2}, {1, 2}, {2, 2}, {3, 1}, {4, 2}, {5, 1}}},
        // Every row's runs differ from the previous row's: more open rectangles than half the
        // row length.
        {"checkerboard 5 x 2", 5, 2, 1, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
         {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // lo is 1, so the zero bytes are off. The case name makes each data file distinct.
        Volume v(db, std::string("sw_") + c.name, c.w, c.n, c.d, c.voxels, 1);
        std::map<int, int> got;
        std::vector<std::vector<double>> plus_z;
        // The callback gets one rectangle at a time with its family number, and returning true
        // lets the sweep go on. p[0] and p[2] are opposite corners, so together they fix the
        // rectangle. Family 0 is the high z side.
        ASSERT_TRUE(vol::sweep_faces(rec(v.ip), [&](int fam, const point_t p[4]) {
            got[fam]++;
            if (fam == 0) plus_z.push_back({p[0][X], p[0][Y], p[2][X], p[2][Y], p[0][Z]});
            return true;
        }));
        EXPECT_EQ(got, c.per_family);
        if (!strcmp(c.name, "L slice")) {
            // [0, 1] x row 0, then [0, 0] x row 1, at z = 1/2.
            ASSERT_EQ(plus_z.size(), 2u);
            // Voxel i reaches from i - 0.5 to i + 0.5 here, so columns 0 to 1 span -0.5 to 1.5 and
            // row 0 spans -0.5 to 0.5. Halves are exact in binary, which is why plain equality
            // will do.
            EXPECT_EQ(plus_z[0], (std::vector<double>{1.5, -0.5, -0.5, 0.5, 0.5}));
            EXPECT_EQ(plus_z[1], (std::vector<double>{0.5, 0.5, -0.5, 1.5, 0.5}));
        }
    }
}

// With cells of size 2 the centre of voxel (1, 1, 1) is at 2 on each axis, so its faces are at 1
// and 3. The drawing thus centres a voxel on its index, while the ray tests place voxel k between
// k and k + 1.
TEST(VolDraw, OneVoxelIsABoxHalfAVoxelRoundItsCentre) {
    using namespace geom_fixture;
    DspDb db;
    Bytes bytes(27, 0);
    bytes[13] = 1;  // voxel (1, 1, 1)
    Volume v(db, "single", 3, 3, 3, bytes, 1, 255, "2,2,2");
    VList vl;
    EXPECT_EQ(rt_vol_plot(&vl.head, &v.ip, nullptr, nullptr, nullptr), 0);
    const auto cmds = commands(&vl.head);
    // Each square takes five commands, a move and four draws, and 6 * 5 = 30.
    EXPECT_EQ(cmds.size(), 30u);  // six squares
    for (const Cmd &c : cmds) {
        EXPECT_TRUE(c.x == 1 || c.x == 3);
        EXPECT_TRUE(c.y == 1 || c.y == 3);
        EXPECT_TRUE(c.z == 1 || c.z == 3);
    }
    Tessellated t = tessellate_ip(&v.ip);
    ASSERT_EQ(t.ret, 0) << t.log;
    // Six faces with four corners each. With 8 vertices in all, the faces share their corners, and
    // the volume is 2 * 2 * 2 = 8.
    EXPECT_EQ(t.mesh.face_sizes, faces({{4, 6}}));
    EXPECT_EQ(t.mesh.vertices, 8u);
    EXPECT_EQ(t.mesh.odd_edges, 0);
    EXPECT_NEAR(t.mesh.volume, 8.0, 1e-9);
    EXPECT_EQ(t.mesh.planes_against, 0);

    // The checkerboard tessellates too: five separate boxes.
    Volume cb(db, "checker", 5, 2, 1, {1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, 1);
    Tessellated tc = tessellate_ip(&cb.ip);
    ASSERT_EQ(tc.ret, 0) << tc.log;
    EXPECT_NEAR(tc.mesh.volume, 5.0, 1e-9);

    // lo 0 and all zeros: everything is on, nothing bounds it.
    Volume full(db, "zeros", 2, 2, 2, Bytes(8, 0), 0);
    VList vf;
    EXPECT_EQ(rt_vol_plot(&vf.head, &full.ip, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(commands(&vf.head).empty());
    EXPECT_EQ(tessellate_ip(&full.ip).ret, -1);
}

// The mesher fuses corners closer than the distance tolerance and stops the process on an edge
// left without length: placements that bring corners that close, or bend the grid (a projective
// matrix, where the faces' corners also run off to infinity), are refused before any face is
// made; a shear that keeps them apart still tessellates.
TEST(VolDraw, PlacementsThatWouldFuseCornersAreRefused) {
    using namespace geom_fixture;
    DspDb db;
    Bytes bytes(8, 0);
    bytes[0] = bytes[1] = 1;  // two voxels side by side along x
    db.write_bytes("pair", bytes);
    // In the first case w is 2x + 1, which is 0 at x = -0.5, exactly the low side of voxel 0. The
    // squashed matrix maps z to x + y, so the corners all land in one plane. At 1e13 neighbouring
    // doubles are about 0.002 apart, which is wider than the gaps to be told apart. The sheared
    // case adds 50z to x and keeps every corner distinct.
    struct Case {
        const char *name, *size, *mat;
        int ret;
    } cases[] = {
        {"projective, w vanishes on the box", "1,2,3", "1,0,0,0,0,1,0,0,0,0,1,0,2,0,0,1", -1},
        {"projective along z", "1,2,3", "1,0,50,0,0,1,0,0,0,0,1,0,0,0,1,1", -1},
        {"cells thinner than the tolerance", "1,1,0.0004", "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1", -1},
        {"axes squashed into a plane", "1,1,1", "1,0,0,0,0,1,0,0,1,1,0,0,0,0,0,1", -1},
        {"too far out to resolve the tolerance", "1,1,1", "1,0,0,1e13,0,1,0,0,0,0,1,0,0,0,0,1",
         -1},
        {"sheared", "1,2,3", "1,0,50,0,0,1,0,0,0,0,1,0,0,0,0,1", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_db_internal ip;
        ASSERT_EQ(import_body(ID_VOL, &ip,
                              text_body(vol_text(db.path("pair"), 2, 2, 2, 1, 255, c.size, "f",
                                                 c.mat)),
                              db.dbip),
                  0);
        Tessellated t = tessellate_ip(&ip);
        EXPECT_EQ(t.ret, c.ret) << t.log;
        if (c.ret == 0) {
            // A shear keeps volume, so the two cells still have 1 * 2 * 3 = 6 each.
            EXPECT_NEAR(t.mesh.volume, 2 * 6.0, 1e-6);
        } else {
            // The whole log is compared, so a refused placement must give this one message and
            // nothing from the mesher.
            EXPECT_EQ(t.log,
                      "rt_vol_tess: the matrix is no affine placement keeping the voxel corners "
                      "apart\n");
        }
        rt_db_free_internal(&ip);
    }
}

// The 24 voxels of 1 x 2 x 3 fill a box of 2 x 6 x 12. Its volume is 144, its area 2 * (12 + 24 +
// 72) = 216 and its centre (1, 3, 6).
TEST(VolMeasure, VolumeAreaCentroidKeypointMirror) {
    DspDb db;
    Volume v(db, "ones", 2, 3, 4, Bytes(24, 1), 1, 255, "1,2,3");
    fastf_t vol = 0, area = 0;
    rt_vol_volume(&vol, &v.ip);
    rt_vol_surf_area(&area, &v.ip);
    EXPECT_NEAR(vol, 144.0, 1e-9);
    EXPECT_NEAR(area, 216.0, 1e-9);
    point_t c;
    rt_vol_centroid(&c, &v.ip);
    EXPECT_NEAR(c[X], 1.0, 1e-12);
    EXPECT_NEAR(c[Y], 3.0, 1e-12);
    EXPECT_NEAR(c[Z], 6.0, 1e-12);

    // A shear keeps the volume; a singular matrix gives -1.
    auto *r = const_cast<rt_vol_internal *>(rec(v.ip));
    r->mat[1] = 0.5;
    rt_vol_volume(&vol, &v.ip);
    EXPECT_NEAR(vol, 144.0, 1e-9);
    r->mat[1] = 0.0;
    // A zero in element 10 flattens z, so the matrix has no inverse. It is set back to 1 below
    // because the key point and mirror checks use the same record.
    r->mat[10] = 0.0;
    rt_vol_volume(&vol, &v.ip);
    rt_vol_surf_area(&area, &v.ip);
    EXPECT_EQ(vol, -1.0);
    EXPECT_EQ(area, -1.0);
    r->mat[10] = 1.0;

    Volume off(db, "offs", 2, 1, 1, Bytes(2, 0), 1);
    rt_vol_volume(&vol, &off.ip);
    // No voxel on is a valid volume of 0, unlike the -1 for a bad matrix. The centroid has nothing
    // to average and comes out as NaN.
    EXPECT_EQ(vol, 0.0);
    rt_vol_centroid(&c, &off.ip);
    EXPECT_TRUE(isnan(c[X]));

    point_t k;
    const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The returned string is the name of the point found, and a name that is not known gives a
    // null pointer.
    EXPECT_STREQ(rt_vol_keypoint(&k, "V", idn, &v.ip, nullptr), "V");
    EXPECT_EQ(rt_vol_keypoint(&k, "W", idn, &v.ip, nullptr), nullptr);

    const point_t on_plane = {3, 0, 0};
    vect_t nx = {1, 0, 0};
    // The record is mirrored in place, which is why v.ip is read afterwards. Across the plane x =
    // 3, x becomes 6 - x, so element 0 is -1 and element 3 is 6. The reflection has determinant
    // -1, yet the volume must stay positive.
    ASSERT_NE(rt_mirror(db.dbip, &v.ip, on_plane, nx), nullptr);
    EXPECT_EQ(rec(v.ip)->mat[0], -1.0);
    EXPECT_EQ(rec(v.ip)->mat[3], 6.0);
    rt_vol_volume(&vol, &v.ip);
    EXPECT_NEAR(vol, 144.0, 1e-9);
}

}  // namespace
