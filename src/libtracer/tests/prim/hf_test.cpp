// Height fields: the v4 record with its control and data files, the shared sample array, the
// shot through walls and cell triangles, the wireframe, the key point and the conversion into a
// displacement map.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/hf.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/cv.h>
#include <zu/external.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "geom_fixture.h"
#include "grid_fixture.h"

namespace {

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Valid only while the object is still a height field; after rt_hf_to_dsp has succeeded, idb_ptr
// points to a record of another type.
const rt_hf_internal *rec(const rt_db_internal &ip) {
    return static_cast<const rt_hf_internal *>(ip.idb_ptr);
}

// Samples as network-order doubles ("nd") or unsigned 16-bit values ("nus").
Bytes network_doubles(const std::vector<double> &v) {
    Bytes b(8 * v.size());
    zu_cv_htond(b.data(), v.data(), v.size());
    return b;
}
// The high byte is written first by hand, so the result is the same on hosts of either byte order.
Bytes network_shorts(const std::vector<uint16_t> &v) {
    Bytes b(2 * v.size());
    for (size_t i = 0; i < v.size(); i++) {
        b[2 * i] = (uint8_t)(v[i] >> 8);
        b[2 * i + 1] = (uint8_t)(v[i] & 0xff);
    }
    return b;
}

// A height field imported from a v4 record whose text is `text` (dfile names a file of `data`).
struct Field {
    // Writes the data file before the import, because the importer opens it through the path in
    // dfile. The result is kept and not checked, so that a caller can also look at a refusal.
    Field(DspDb &db, const std::string &file, const Bytes &data, const std::string &text,
          const double *mat = nullptr) {
        db.write_bytes(file, data);
        const std::string t = "dfile=" + db.path(file) + " " + text;
        result = import_body(ID_HF, &ip, v4_record("hf", t), db.dbip, true, mat);
    }
    ~Field() {
        // A refused import leaves idb_ptr null, and then there is nothing to release.
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    rt_db_internal ip;
    int result;
};

// A prepared field.
struct FieldSolid {
    // The member order matters: solid is built with the address of rig.rti, so rig has to be
    // declared before it.
    FieldSolid(DspDb &db, const std::string &file, const Bytes &data, const std::string &text)
        : field(db, file, data, text), solid(ID_HF, "field", &rig.rti) {
        EXPECT_EQ(field.result, 0);
        if (field.result == 0) prepared = solid.prep(&field.ip);
    }
    ~FieldSolid() {
        // The prepared data is released while rig and field still exist, as members are destroyed
        // only after this body. Clearing the pointer keeps the solid from carrying a stale address
        // into its own destruction.
        if (solid.st.st_specific) rt_obj_free(&solid.st);
        solid.st.st_specific = nullptr;
    }
    ShotRig rig;
    Field field;
    HandSolid solid;
    // Keeps this value when the import failed, so a check for 0 catches that case too.
    int prepared = -9;
};

TEST(HfStorage, ImportsWithDefaultsControlFilesAndChecks) {
    DspDb db;
    Field f(db, "nine", network_doubles(std::vector<double>(9, 100)), "w=3 n=3");
    ASSERT_EQ(f.result, 0);
    const rt_hf_internal *h = rec(f.ip);
    // These are the defaults for what the text leaves out. Samples are held as 16-bit values
    // although the file holds doubles, so index 8 below reads the last of the 3 x 3 samples
    // already converted.
    EXPECT_EQ(h->shorts, 1);
    EXPECT_EQ(h->xlen, 1000.0);
    EXPECT_EQ(h->x[X], 1.0);
    EXPECT_STREQ(h->fmt, "nd");
    ASSERT_NE(rt_hf_samples(h), nullptr);
    EXPECT_EQ(static_cast<const uint16_t *>(rt_hf_samples(h))[8], 100);

    // A control file replaces the data description.
    db.write_bytes("ctl", Bytes{'w', '=', '2', '\n', 'n', '=', '2', '\n'});
    db.write_bytes("four", network_doubles({1, 2, 3, 4}));
    rt_db_internal ip;
    ASSERT_EQ(import_body(ID_HF, &ip,
                          v4_record("hf", "cfile=" + db.path("ctl") + " dfile=" + db.path("four") +
                                              " w=7 n=7"),
                          db.dbip, true),
              0);
    // The control file's w=2 n=2 wins over the w=7 n=7 of the record. With 7 x 7 the four samples
    // of the file would have been too few.
    EXPECT_EQ(rec(ip)->w, 2);
    rt_db_free_internal(&ip);

    // Two fields of one file share its converted samples.
    Field again(db, "nine", network_doubles(std::vector<double>(9, 100)), "w=3 n=3");
    ASSERT_EQ(again.result, 0);
    // The same address, not merely equal contents. This holds while f keeps the array in use, and
    // the later case "shared as shorts" needs that as well.
    EXPECT_EQ(rt_hf_samples(rec(again.ip)), rt_hf_samples(h));

    // A uniform scale through the matrix.
    const mat_t half = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5};
    Field scaled(db, "four2", network_doubles({1, 2, 3, 4}), "w=2 n=2 zscale=3", half);
    ASSERT_EQ(scaled.result, 0);
    // Element 15 of 0.5 doubles lengths: the default xlen of 1000 becomes 2000, and zscale goes
    // from 3 to 6 so that heights grow with it.
    EXPECT_EQ(rec(scaled.ip)->xlen, 2000.0);
    EXPECT_EQ(rec(scaled.ip)->zscale, 6.0);

    db.write_bytes("badctl", Bytes{'v', '=', '1', ',', '2', ',', '3'});
    // A record that is no string solid gives -1; one that is, but whose parameters or files cannot
    // be used, gives -2.
    struct Case {
        const char *name;
        Bytes record;
        int result;
        std::string logged;
    } cases[] = {
        {"not a string solid", Bytes(1024, 0), -1, "rt_hf_import4: defective record\n"},
        {"no dfile", v4_record("hf", "w=3 n=3"), -2, "rt_hf_import4() no dfile specified\n"},
        {"w of 1", v4_record("hf", "dfile=" + db.path("nine") + " w=1 n=100"), -2,
         "rt_hf_import4() w=1, n=100 too small\n"},
        {"zero xlen", v4_record("hf", "dfile=" + db.path("nine") + " w=3 n=3 xlen=0"), -2,
         "rt_hf_import4() xlen=0, ylen=1000 too small\n"},
        {"unknown format", v4_record("hf", "dfile=" + db.path("nine") + " w=3 n=3 fmt=qq"), -2,
         "rt_hf_import4() fmt='qq' unknown\n"},
        {"missing data file", v4_record("hf", "dfile=" + db.path("none") + " w=3 n=3"), -2,
         "rt_hf_import4() unable to open '" + db.path("none") + "'\n"},
        // The control file's table has no v: the key is refused and the data stays undescribed.
        {"control file setting v", v4_record("hf", "cfile=" + db.path("badctl") + " w=3 n=3"), -2,
         "WARNING: Keyword 'v=1,2,3' not recognized.\n"},
        {"missing control file", v4_record("hf", "cfile=" + db.path("noctl") + " w=3 n=3"), -2,
         "rt_hf_import4() unable to open cfile=" + db.path("noctl") + "\n"},
        // Fewer samples than w * n, and the shared array in the other width.
        {"too few samples", v4_record("hf", "dfile=" + db.path("nine") + " w=3 n=4"), -2,
         "rt_hf_import4(" + db.path("nine") + ") holds 9 samples, fewer than 3 x 4\n"},
        {"shared as shorts", v4_record("hf", "dfile=" + db.path("nine") + " w=3 n=3 shorts=0"), -2,
         "rt_hf_import4(" + db.path("nine") + ") samples are shared as shorts, not as doubles\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // The import resets ip on each round, and a refusal leaves no record behind, so the loop
        // has nothing to free.
        EXPECT_EQ(import_body(ID_HF, &ip, c.record, db.dbip, true), c.result);
        EXPECT_EQ(ip.idb_ptr, nullptr);
        // Searches for a part of the log, because a refusal may be accompanied by other lines.
        EXPECT_TRUE(has(log.text(), c.logged)) << log.text();
    }
}

TEST(HfStorage, ExportDescribeAndTheRefusingV5Slots) {
    DspDb db;
    Field f(db, "four", network_doubles({1, 2, 3, 4}), "w=2 n=2 v=1,2,3 xlen=254 ylen=25.4");
    ASSERT_EQ(f.result, 0);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    {
        LogCapture log;
        // The factor divides the lengths: xlen 254 / 25.4 = 10 and ylen 25.4 / 25.4 = 1. The
        // v=1,2,3 is written as it stands.
        ASSERT_EQ(rt_hf_export4(&ext, &f.ip, 25.4, db.dbip), 0);
        EXPECT_EQ(log.text(), "DEPRECATED:  The 'hf' height field primitive is no longer supported."
                              "  Use the 'dsp' displacement map instead.\n");
    }
    // The exported record has the layout that v4_record builds: the keyword at byte 18 and the
    // parameter text at 34.
    const char *text = reinterpret_cast<const char *>(ext.ext_buf) + 34;
    EXPECT_STREQ(reinterpret_cast<const char *>(ext.ext_buf) + 18, "hf");
    EXPECT_TRUE(has(text, "xlen=10 ylen=1 ")) << text;
    EXPECT_TRUE(has(text, "v=1,2,3 ")) << text;
    // The division is done on what is written, not on the object, which keeps its millimetres.
    EXPECT_EQ(rec(f.ip)->xlen, 254.0);
    // The exporter allocated the buffer and the caller has to release it.
    zu_free(ext.ext_buf, "ext");

    const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint8_t byte = 0;
    zu_external body = {ZU_EXTERNAL_MAGIC, 1, &byte};
    {
        LogCapture log;
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        EXPECT_EQ(rt_hf_import5(&ip, &body, idn, db.dbip), -1);
        EXPECT_EQ(rt_hf_export5(&body, &f.ip, 1.0, db.dbip), -1);
        EXPECT_TRUE(has(log.text(), "\tTo convert HF primitives to DSP, use 'viruredov'.\n"));
        log.clear();
        // Without a matrix the import is refused as well, but silently; the log was cleared so
        // that this can be seen.
        EXPECT_EQ(rt_hf_import5(&ip, &body, nullptr, db.dbip), -1);
        EXPECT_EQ(log.text(), "");
    }
    zu_vls v;
    zu_vls_init(&v);
    rt_hf_describe(&v, &f.ip, 0, 2.0);
    EXPECT_STREQ(zu_vls_addr(&v), "Height Field (HF) mm2local=2\n");
    zu_vls_free(&v);
}

// One expected segment. A surface number of 0 or more is a terrain cell, x + w * y; the negative
// ones here are the low x wall (-1), the bottom (-3) and the high x wall (-4).
struct Want {
    double in, out;
    int in_surf, out_surf;
};

void expect_segs(const std::vector<ShotSeg> &segs, const std::vector<Want> &want) {
    // Stops this helper when the counts differ, so the loop never indexes past want. The calling
    // code goes on.
    ASSERT_EQ(segs.size(), want.size());
    for (size_t i = 0; i < segs.size(); i++) {
        EXPECT_NEAR(segs[i].in, want[i].in, 1e-9);
        EXPECT_NEAR(segs[i].out, want[i].out, 1e-9);
        EXPECT_EQ(segs[i].in_surf, want[i].in_surf);
        EXPECT_EQ(segs[i].out_surf, want[i].out_surf);
    }
}

TEST(HfShot, WallsBottomAndCellTriangles) {
    DspDb db;
    FieldSolid s(db, "level", network_doubles(std::vector<double>(9, 100)), "w=3 n=3");
    ASSERT_EQ(s.prepared, 0);
    // The field spans 0 to 1000 both ways at height 100, with cells of 500. From z = 1000 the
    // terrain is 900 away and the bottom 1000; from x = -100 the walls are at 100 and 1100. Point
    // (750, 750) is in cell (1, 1), number 1 + 3 * 1 = 4.
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        std::vector<Want> want;
    } cases[] = {
        {"straight down", {300, 200, 1000}, {0, 0, -1}, {{900, 1000, 0, -3}}},
        {"below the terrain along x", {-100, 200, 50}, {1, 0, 0}, {{100, 1100, -1, -4}}},
        {"above the terrain along x", {-100, 200, 150}, {1, 0, 0}, {}},
        {"parallel outside the y walls", {-100, -5, 50}, {1, 0, 0}, {}},
        // Through the shared diagonal of cell (1, 1): one terrain hit.
        {"down a cell diagonal", {750, 750, 1000}, {0, 0, -1}, {{900, 1000, 4, -3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int ret = -1;
        auto segs = s.rig.shoot(&s.solid.st, c.pt, c.dir, &ret);
        expect_segs(segs, c.want);
        EXPECT_EQ(ret, 2 * (int)c.want.size());
    }
    // Normals: the terrain's from the cell, the walls' and the bottom's from their planes.
    hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    // Copied from the rig's ray so that the other fields hold usable values; only the start and
    // direction are replaced.
    xray r = s.rig.ap.a_ray;
    VSET(r.r_pt, 300, 200, 1000);
    VSET(r.r_dir, 0, 0, -1);
    seg head;
    ZU_LIST_INIT(&head.l);
    // The slot is called directly because the normal and texture functions work on the hit records
    // inside the segment itself.
    ASSERT_EQ(rt_hf_shot(&s.solid.st, &r, &s.rig.ap, &head), 2);
    // The first segment is the one after the list head. The cast relies on l being the first
    // member of seg.
    auto *sp = reinterpret_cast<seg *>(head.l.forw);
    rt_hf_norm(&sp->seg_in, &s.solid.st, &r);
    rt_hf_norm(&sp->seg_out, &s.solid.st, &r);
    EXPECT_NEAR(sp->seg_in.hit_normal[Z], 1.0, 1e-12);
    EXPECT_EQ(sp->seg_out.hit_normal[Z], -1.0);
    // The normal function fills in the hit point too: 1000 - 900 = 100.
    EXPECT_NEAR(sp->seg_in.hit_point[Z], 100.0, 1e-9);
    uv_coords uv;
    // Puts the point outside the field to show that u is held at 0 instead of going negative. The
    // v comes from y, 200 / 1000 = 0.2.
    sp->seg_in.hit_point[X] = -50;
    rt_hf_uv(&s.rig.ap, &s.solid.st, &sp->seg_in, &uv);
    EXPECT_EQ(uv.uv_u, 0.0);
    EXPECT_NEAR(uv.uv_v, 0.2, 1e-12);
    // The segment has to leave the list before it goes back to the pool, which links it into a
    // list of its own.
    zu_list_dequeue(&sp->l);
    RT_FREE_SEG(sp, &s.rig.res);
}

TEST(HfShot, HundredsOfHitsAlongOneRay) {
    DspDb db;
    std::vector<double> zigzag(600);
    // Both rows hold the same ridges, so heights run 0, 100, 0, 100 along x and do not change
    // along y. With xlen=299 each cell is 1 wide.
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 300; i++) zigzag[j * 300 + i] = (i % 2) ? 100 : 0;
    FieldSolid s(db, "zigzag", network_doubles(zigzag), "w=300 n=2 xlen=299 ylen=1");
    ASSERT_EQ(s.prepared, 0);
    const point_t pt = {-10, 0.25, 50};
    const vect_t dir = {1, 0, 0};
    int ret = 0;
    auto segs = s.rig.shoot(&s.solid.st, pt, dir, &ret);
    // The ray at half height crosses each of the 299 slopes once, and the last sample is high, so
    // it leaves through the far wall: 299 + 1 = 300 hits, or 150 segments.
    EXPECT_EQ(ret, 300);
    ASSERT_EQ(segs.size(), 150u);
    // The first crossing is at x = 0.5 and the next at 1.5; the ray starts at -10, hence 10.5 and
    // 11.5.
    EXPECT_NEAR(segs[0].in, 10.5, 1e-9);
    EXPECT_NEAR(segs[0].out, 11.5, 1e-9);
    EXPECT_EQ(segs.back().out_surf, -4);
    EXPECT_NEAR(segs.back().out, 309, 1e-9);
}

TEST(HfShot, OblongCellsAndTurnedFields) {
    DspDb db;
    // Cells 1 wide and 10 long under a slanted ray: every cell it crosses is walked.
    FieldSolid s(db, "oblong", network_doubles(std::vector<double>(33, 10)),
                 "w=3 n=11 xlen=2 ylen=100");
    ASSERT_EQ(s.prepared, 0);
    const point_t pt = {0.3, 5, 50};
    vect_t dir = {1.4, 90, -50};
    // Hit distances are measured along a unit direction, so the length of the original vector is
    // needed below to work out the expected one.
    VUNITIZE(dir);
    auto segs = s.rig.shoot(&s.solid.st, pt, dir);
    ASSERT_EQ(segs.size(), 1u);
    const double len = sqrt(1.4 * 1.4 + 90 * 90 + 50 * 50);
    // The ray drops 50 over its full length and meets the level 10 after dropping 40, that is at
    // 40 / 50 of it.
    EXPECT_NEAR(segs[0].in, 40.0 / 50.0 * len, 1e-9);
    EXPECT_EQ(segs[0].in_surf, 1 + 3 * 7);  // cell (1, 7): x 0.3 + 1.12, y 5 + 72

    // A field turned a quarter round z: its x runs along model y.
    FieldSolid t(db, "turned", network_doubles({0, 0, 30, 30}), "w=2 n=2 x=0,1,0 y=-1,0,0 xlen=10 ylen=10");
    // Field x is model y and field y is model -x. The samples 0, 0, 30, 30 are two rows, so the
    // height rises along field y only.
    ASSERT_EQ(t.prepared, 0);
    const point_t above = {-5, 7.5, 100};
    const vect_t down = {0, 0, -1};
    auto tsegs = t.rig.shoot(&t.solid.st, above, down);
    ASSERT_EQ(tsegs.size(), 1u);
    // Model (-5, 7.5) is field (7.5, 5): half way up a slope from 0 to 30 along field y.
    EXPECT_NEAR(tsegs[0].in, 100 - 15, 1e-9);
}

TEST(HfDraw, PlotStepsKeypointTessellation) {
    DspDb db;
    Field big(db, "big", network_shorts(std::vector<uint16_t>(100 * 100, 7)),
              "w=100 n=100 fmt=nus");
    ASSERT_EQ(big.result, 0);
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    // A relative tolerance thins the interior lines: they are drawn at every tenth sample, not at
    // each of the 100.
    ttol.rel = 0.1;
    VList vl;
    ASSERT_EQ(rt_hf_plot(&vl.head, &big.ip, &ttol, nullptr, nullptr), 0);
    const auto cmds = commands(&vl.head);
    // Outline 5, front and back 102 each, sides 100 each, then 9 rows and 9 columns of 12.
    ASSERT_EQ(cmds.size(), 5u + 204 + 200 + 18 * 12);
    // The border takes the first 409 commands, then come the rows of 12. Rows lie at samples 5, 15
    // up to 85, and sample i is at i * 1000 / 99 because 100 samples have 99 gaps.
    const Cmd &first_row = cmds[5 + 204 + 200];
    EXPECT_EQ(first_row.c, 0);
    EXPECT_NEAR(first_row.y, 5 * 1000.0 / 99, 1e-9);
    const Cmd &last_row = cmds[5 + 204 + 200 + 8 * 12];
    EXPECT_NEAR(last_row.y, 85 * 1000.0 / 99, 1e-9);
    // The twelfth point of a row lies on the far edge, so a line reaches x = 1000 although the
    // step does not divide the 99 gaps evenly.
    EXPECT_NEAR(cmds[5 + 204 + 200 + 11].x, 1000.0, 1e-9);
    EXPECT_EQ(cmds[5 + 204 + 200 + 1].z, 7.0);

    Field small(db, "small", network_shorts({1, 2, 3, 4}), "w=2 n=2 fmt=nus zscale=2");
    VList vs;
    ASSERT_EQ(rt_hf_plot(&vs.head, &small.ip, nullptr, nullptr, nullptr), 0);
    const auto scmds = commands(&vs.head);
    // The smallest field has a border and no interior lines: outline 5, front and back w + 2 = 4
    // each, sides n = 2 each. No tolerance is passed, and the plot manages without one.
    EXPECT_EQ(scmds.size(), 5u + 4 + 4 + 2 + 2);
    EXPECT_EQ(scmds[6].z, 2.0);  // sample 1 doubled by zscale

    point_t k;
    const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_STREQ(rt_hf_keypoint(&k, "V", idn, &small.ip, nullptr), "V");
    EXPECT_EQ(rt_hf_keypoint(&k, "X", idn, &small.ip, nullptr), nullptr);
    // Any non-null address serves here, since only its reset to null is checked.
    nmgregion *r = reinterpret_cast<nmgregion *>(&k);
    EXPECT_EQ(rt_hf_tess(&r, nullptr, &small.ip, nullptr, nullptr), -1);
    EXPECT_EQ(r, nullptr);
}

TEST(HfConvert, IntoADisplacementMap) {
    DspDb db;
    std::vector<uint16_t> h(121, 3);
    Field f(db, "map", network_shorts(h), "w=11 n=11 fmt=nus v=10,20,30 file2mm=0.5");
    ASSERT_EQ(f.result, 0);
    // Replaces the record inside ip: type and pointer both change, so a pointer to the old record
    // must not be used afterwards.
    ASSERT_EQ(rt_hf_to_dsp(&f.ip), 0);
    EXPECT_EQ(f.ip.idb_type, ID_DSP);
    const auto *dsp = static_cast<const rt_dsp_internal *>(f.ip.idb_ptr);
    // The matrix takes sample steps to millimetres: 1000 / (11 - 1) = 100 in x and y, and 0.5 for
    // each unit of height. The corner v sits in elements 3, 7 and 11.
    EXPECT_EQ(dsp->dsp_stom[0], 100.0);
    EXPECT_EQ(dsp->dsp_stom[5], 100.0);
    EXPECT_EQ(dsp->dsp_stom[10], 0.5);
    EXPECT_EQ(dsp->dsp_stom[15], 1.0);
    EXPECT_EQ(dsp->dsp_stom[3], 10.0);
    EXPECT_EQ(dsp->dsp_stom[7], 20.0);
    EXPECT_EQ(dsp->dsp_stom[11], 30.0);
    EXPECT_EQ(dsp->dsp_cuttype, 'a');
    // The map names the same data file instead of carrying the samples, which is why the file's
    // own format matters in the refusals below.
    EXPECT_STREQ(zu_vls_addr(&dsp->dsp_name), db.path("map").c_str());

    // Each field imports without complaint and fails only in conversion: samples held as doubles,
    // a file not in network shorts, a file with 5 samples where 2 x 2 needs exactly 4, and a
    // height scale of 0, which leaves the matrix without an inverse.
    struct Case {
        const char *name;
        std::string file;
        Bytes data;
        std::string text;
        std::string logged;
    } cases[] = {
        {"doubles", "d", network_doubles({1, 2, 3, 4}), "w=2 n=2 shorts=0",
         "cannot convert float HF to DSP\n"},
        {"not network shorts", "e", network_doubles({1, 2, 3, 4}), "w=2 n=2",
         "cannot convert HF data '"},
        {"longer file", "g", network_shorts({1, 2, 3, 4, 5}), "w=2 n=2 fmt=nus",
         "cannot convert HF data '"},
        {"zero height scale", "k", network_shorts({1, 2, 3, 4}), "w=2 n=2 fmt=nus file2mm=0",
         "singular matrix\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Field bad(db, c.file, c.data, c.text);
        ASSERT_EQ(bad.result, 0);
        LogCapture log;
        EXPECT_EQ(rt_hf_to_dsp(&bad.ip), -1);
        // A refused conversion leaves the height field in place, so the destructor of Field still
        // releases the right record.
        EXPECT_EQ(bad.ip.idb_type, ID_HF);
        EXPECT_TRUE(has(log.text(), c.logged)) << log.text();
    }
}

}  // namespace

#include <brepkit/brep.h>
#include <brepkit/surface.h>

namespace {

TEST(HfConvert, BrepFollowsTheTerrain) {
    DspDb db;
    Field f(db, "brep", network_shorts(std::vector<uint16_t>(9, 100)), "w=3 n=3 fmt=nus");
    ASSERT_EQ(f.result, 0);
    ON_Brep *b = nullptr;
    {
        LogCapture log;
        // Called through the object's own table, which also checks that the slot is filled for
        // this type.
        f.ip.idb_functab->ft_brep(&b, &f.ip, nullptr);
    }
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_F.Count(), 6);
    // The last face is the terrain. Taking the middle of both parameter ranges avoids depending on
    // how the surface is parametrised: over a level field it must be x = 500, z = 100.
    const ON_Surface *top = b->m_F[b->m_F.Count() - 1].SurfaceOf();
    const ON_3dPoint mid = top->PointAt(top->Domain(0).Mid(), top->Domain(1).Mid());
    EXPECT_NEAR(mid.z, 100.0, 1e-9);
    EXPECT_NEAR(mid.x, 500.0, 1e-9);
    // The caller owns the brep that the slot created.
    delete b;
    // The field itself is left as it was.
    EXPECT_EQ(f.ip.idb_type, ID_HF);
    EXPECT_NE(rt_hf_samples(rec(f.ip)), nullptr);

    Field dbl(db, "brepd", network_doubles({1, 2, 3, 4}), "w=2 n=2 shorts=0");
    ASSERT_EQ(dbl.result, 0);
    ON_Brep *none = nullptr;
    LogCapture log;
    // The refusal of doubles carries the same message as rt_hf_to_dsp, and the output pointer
    // stays null.
    rt_hf_brep(&none, &dbl.ip, nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(log.text(), "cannot convert float HF to DSP\n");
}

}  // namespace
