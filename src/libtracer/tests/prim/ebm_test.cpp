// Extruded bitmaps: storage, keys, loading cells from files and objects, the cell walk, the
// wireframe, tessellation, measures, key point and mirror.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/ebm.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "geom_fixture.h"
#include "grid_fixture.h"

namespace {

// Elements are in row order: 3, 7 and 11 carry the translation and 15 the overall scale divisor,
// so with this text the local cell grid lies unchanged in model space.
const char *kIdentityText = "mat=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1";

// Builds the parameter text the importers parse. src "f" names a data file and "o" a database
// object. The dimensions are printed signed so that a test can write -1, and %.27G gives more
// digits than a double needs to read back unchanged. Only the part before the matrix has to fit in
// buf; the matrix is appended afterwards and may be longer.
std::string ebm_text(const std::string &file, int w, int n, double d, const char *src = "f",
                     const std::string &mat = kIdentityText) {
    char buf[256];
    snprintf(buf, sizeof(buf), "file=\"%s\" src=\"%s\" w=%d n=%d d=%.27G ", file.c_str(), src, w,
             n, d);
    return buf + mat;
}

// A borrowed view into the record: it does not check the type, and it is valid only until the
// internal is freed.
const rt_ebm_internal *rec(const rt_db_internal &ip) {
    return static_cast<const rt_ebm_internal *>(ip.idb_ptr);
}

bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// A bitmap written as a data file and imported from a v5 body.
struct Bitmap {
    // Uses EXPECT because gtest's fatal assertions cannot be used in a constructor. A failed
    // import therefore still yields a Bitmap, and a test that goes on to read the record relies on
    // the import having worked. Declare it after the DspDb it is given, so that it is destroyed
    // first.
    Bitmap(DspDb &db, const std::string &name, int w, int n, double d, const Bytes &cells,
           const std::string &mat = kIdentityText) {
        db.write_bytes(name, cells);
        EXPECT_EQ(import_body(ID_EBM, &ip, text_body(ebm_text(name, w, n, d, "f", mat)), db.dbip),
                  0);
    }
    // A refused import leaves idb_ptr null, and then there is no record to free.
    ~Bitmap() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    rt_db_internal ip;
};

TEST(EbmStorage, ExportsTheParameterTextAndReadsItBack) {
    DspDb db;
    Bitmap bm(db, "bm", 3, 2, 1.5, Bytes(6, 1));
    ASSERT_NE(bm.ip.idb_ptr, nullptr);
    // Starts without a buffer. Each export below hands back an allocated one, which the test frees
    // before ext is used again.
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_ebm_export5(&ext, &bm.ip, 1.0, db.dbip), 0);
    const std::string want = "file=\"bm\" src=\"f\" w=3 n=2 d=1.5 mat=1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1";
    // The byte count includes the closing NUL, which is checked separately two lines down.
    ASSERT_EQ(ext.ext_nbytes, want.size() + 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(ext.ext_buf)), want);
    EXPECT_EQ(ext.ext_buf[want.size()], 0);
    zu_free(ext.ext_buf, "ext");

    // Scale divides element 15 only; the record keeps its matrix.
    ASSERT_EQ(rt_ebm_export4(&ext, &bm.ip, 25.4, db.dbip), 0);
    // A v4 record has a fixed size of 1024 bytes: the record letter at byte 0, the solid's type
    // name at 18 and the parameter text from 34, which leaves 990 bytes for the text.
    ASSERT_EQ(ext.ext_nbytes, 1024u);
    const char *rp = reinterpret_cast<const char *>(ext.ext_buf);
    EXPECT_EQ(rp[0], 's');
    EXPECT_STREQ(rp + 18, "ebm");
    char scaled[64];
    // The three zeros before the value tie it to the last row of the matrix, elements 12 to 15.
    // With a factor of 25.4 element 15 becomes 1/25.4, about 0.03937.
    snprintf(scaled, sizeof(scaled), ",0,0,0,%.27G", 1.0 / 25.4);
    EXPECT_TRUE(has(rp + 34, scaled)) << rp + 34;
    EXPECT_FALSE(has(rp + 34, "name="));
    // Export works on a copy of the matrix: scaling the record itself would shrink the solid a
    // little more with every write.
    EXPECT_EQ(rec(bm.ip)->mat[15], 1.0);
    rt_db_internal back;
    // The bytes are copied into a Bytes value, so the imported record and the exported buffer are
    // freed independently. The last argument selects the v4 importer.
    ASSERT_EQ(import_body(ID_EBM, &back, Bytes(ext.ext_buf, ext.ext_buf + 1024), db.dbip, true), 0);
    EXPECT_NEAR(rec(back)->mat[15], 1.0 / 25.4, 1e-15);
    EXPECT_EQ(rec(back)->w, 3u);
    EXPECT_EQ(rec(back)->d, 1.5);
    rt_db_free_internal(&back);
    zu_free(ext.ext_buf, "ext");

    // The v4 text stops at the record's end, even without a NUL.
    Bytes full(1024, 'x');
    // The record letter is right, so the importer goes on to the text, which is all x with no NUL
    // in the 1024 bytes. It must stop at the record's end and report text it cannot parse, which
    // is -2 and not the -1 of refused parameters.
    full[0] = 's';
    LogCapture log;
    EXPECT_EQ(import_body(ID_EBM, &back, full, db.dbip, true), -2);
    EXPECT_EQ(back.idb_ptr, nullptr);
}

TEST(EbmStorage, RefusedRecordsSayWhy) {
    DspDb db;
    // One byte fewer than the six cells of a 3 by 2 bitmap.
    db.write_bytes("five", Bytes(5, 1));
    // Twelve bytes make six 16-bit elements, so the count agrees with 3 x 2 and the element type
    // alone causes the refusal.
    put_bytes_object(db, "shorts", Bytes(12, 1), 5);
    // One refused import per row. A result of -1 means the record or its data was rejected, -2
    // that the text could not be parsed. The strings in logged are fragments that must all occur
    // in the log; an empty list checks nothing about it. The two rows that are one byte short
    // differ in wording because v4 and v5 check the length in different places.
    struct Case {
        const char *name;
        Bytes body;
        bool v4;
        int result;
        std::vector<std::string> logged;
    } cases[] = {
        {"v4 not a string solid", Bytes(1024, 0), true, -1,
         {"rt_ebm_import4: defective strsol record\n"}},
        {"no file", text_body("w=3 n=2 d=1"), false, -1, {"Unreasonable EBM parameters"}},
        {"zero depth", text_body(ebm_text("five", 3, 2, 0)), false, -1,
         {"Unreasonable EBM parameters"}},
        {"bad source", text_body(ebm_text("five", 3, 2, 1, "x")), false, -1,
         {"Unreasonable EBM parameters"}},
        {"dimensions overflow", text_body(ebm_text("five", -1, -1, 1)), false, -1,
         {"Unreasonable EBM parameters"}},
        {"v4 file one byte short", v4_record("ebm", ebm_text("five", 3, 2, 1)), true, -1,
         {"rt_ebm_import4() file 'five' is too short 5 < 6\n"}},
        {"v5 file one byte short", text_body(ebm_text("five", 3, 2, 1)), false, -1,
         {"EBM buffer wrong size: 5 s/b 6 ", "Cannot retrieve EBM data from file \"five\"\n",
          "rt_ebm_import5(1012) 'five' unable to load bitmap data\n"}},
        {"missing file", text_body(ebm_text("none", 3, 2, 1)), false, -1,
         {"mapped file open failure: ", "/none\n", "Cannot retrieve EBM data from file"}},
        {"object of 16-bit elements", text_body(ebm_text("shorts", 3, 2, 1, "o")), false, -1,
         {"ERROR: Binary object 'shorts' has invalid data (expected type 4, found 5).\n"
          "       Expecting 6 8-bit unsigned char (nuc) integer data values.\n"
          "       Encountered ",
          "Cannot retrieve EBM data from object \"shorts\"\n"}},
        {"missing object", text_body(ebm_text("nothing", 3, 2, 1, "o")), false, -1,
         {"Cannot retrieve EBM data from object \"nothing\"\n"}},
        {"unparsable", text_body("w=\"3"), false, -2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_db_internal ip;
        LogCapture log;
        EXPECT_EQ(import_body(ID_EBM, &ip, c.body, db.dbip, c.v4), c.result);
        // True for every row but the first, the v4 record that is no string solid. The other rows
        // must leave no record behind, which is also why the loop frees nothing.
        if (c.result != -1 || strcmp(c.name, "v4 not a string solid") != 0) {
            EXPECT_EQ(ip.idb_ptr, nullptr);
        }
        // Fragments are searched for, not whole texts, because some messages also contain a path
        // or other details that depend on the system.
        for (const std::string &s : c.logged) EXPECT_TRUE(has(log.text(), s)) << log.text();
    }
}

TEST(EbmStorage, CellsComeFromFilesAndObjectsPadded) {
    DspDb db;
    // A longer file loads; the rest is ignored.
    Bitmap a(db, "cells", 3, 2, 1, {1, 2, 3, 4, 5, 6, 7, 8});
    const unsigned char *bits = rt_ebm_bitmap(rec(a.ip));
    ASSERT_NE(bits, nullptr);
    // Cells are stored row by row, so cell (x, y) comes from byte y * w + x. With w = 3, cell (2,
    // 1) is byte 5, whose value is 6.
    EXPECT_EQ(EBM_CELL(bits, 3, 0, 0), 1);
    EXPECT_EQ(EBM_CELL(bits, 3, 2, 1), 6);
    // The grid has a border of two empty cells on each side. For 3 by 2 cells x may run from -2 to
    // 4 and y from -2 to 3, and these are two opposite corners of that range. Code that looks at
    // neighbours of edge cells depends on the border reading as zero.
    EXPECT_EQ(EBM_CELL(bits, 3, -2, -2), 0);
    EXPECT_EQ(EBM_CELL(bits, 3, 4, 3), 0);

    // The same file read with other dimensions gets its own copy, not the shared one.
    rt_db_internal b;
    // 2 by 3 also needs six cells, so neither the name nor the byte count tells the two layouts
    // apart. If the first layout were shared, these reads would return the wrong cells: here (0,
    // 1) is byte 2, value 3, and (1, 2) is byte 5, value 6.
    ASSERT_EQ(import_body(ID_EBM, &b, text_body(ebm_text("cells", 2, 3, 1)), db.dbip), 0);
    const unsigned char *other = rt_ebm_bitmap(rec(b));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(EBM_CELL(other, 2, 0, 1), 3);
    EXPECT_EQ(EBM_CELL(other, 2, 1, 2), 6);
    // The first record's cells must survive the second load.
    EXPECT_EQ(EBM_CELL(bits, 3, 2, 1), 6);
    rt_db_free_internal(&b);

    // Objects use the same row order as files: byte 1 lands in cell (1, 0) and byte 5 in cell (2,
    // 1).
    put_bytes_object(db, "obj", {0, 9, 0, 0, 0, 7});
    ASSERT_EQ(import_body(ID_EBM, &b, text_body(ebm_text("obj", 3, 2, 1, "o")), db.dbip), 0);
    const unsigned char *ob = rt_ebm_bitmap(rec(b));
    EXPECT_EQ(EBM_CELL(ob, 3, 1, 0), 9);
    EXPECT_EQ(EBM_CELL(ob, 3, 2, 1), 7);
    rt_db_free_internal(&b);
}

TEST(EbmKeys, GetAdjustFormMake) {
    DspDb db;
    Bitmap bm(db, "bm", 3, 2, 1.5, Bytes(6, 1));
    zu_vls v;
    zu_vls_init(&v);
    EXPECT_EQ(rt_ebm_get(&v, &bm.ip, "X"), 1);
    EXPECT_STREQ(zu_vls_addr(&v), "ERROR: Unknown attribute, choices are F, W, N, or H\n");
    // The string is emptied before each step so that every comparison sees the output of one call
    // alone.
    zu_vls_trunc(&v, 0);
    EXPECT_EQ(rt_ebm_get(&v, &bm.ip, "M"), 0);
    EXPECT_STREQ(zu_vls_addr(&v), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 ");
    zu_vls_trunc(&v, 0);
    // A null key asks for the whole record, led by the type name. The matrix then stands in braces
    // without the trailing space it has when M is read alone.
    EXPECT_EQ(rt_ebm_get(&v, &bm.ip, nullptr), 0);
    EXPECT_STREQ(zu_vls_addr(&v), "ebm F bm W 3 N 2 H 1.5 M { 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 }");

    // The rows are applied in order to the same record, so their effects add up and are checked
    // together after the loop.
    struct Case {
        const char *name;
        std::vector<const char *> argv;
        int result;
        const char *message;
    } cases[] = {
        {"dimensions", {"W", "12", "N", "7"}, 0, ""},
        {"short matrix", {"M", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15"}, 1,
         "ERROR: incorrect number of coefficients for matrix\n"},
        {"unknown key", {"H", "4", "Q", "1"}, 1, "ERROR: illegal argument, choices are F, W, N, or H\n"},
        {"long object name", {"O", std::string(256, 'a').c_str()}, 1, "ERROR: Object name too long"},
    };
    // argv holds bare pointers, so the string behind this one has to live until the loop has
    // finished. A name of 256 characters is already too long.
    std::string longname(256, 'a');
    cases[3].argv[1] = longname.c_str();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_vls_trunc(&v, 0);
        // A copy, because the row is const while rt_ebm_adjust takes a pointer to modifiable
        // argument pointers.
        std::vector<const char *> args = c.argv;
        EXPECT_EQ(rt_ebm_adjust(&v, &bm.ip, (int)args.size(), args.data()), c.result);
        EXPECT_STREQ(zu_vls_addr(&v), c.message);
    }
    // W and N come from the first row and are not disturbed by the refused rows after it.
    EXPECT_EQ(rec(bm.ip)->w, 12u);
    EXPECT_EQ(rec(bm.ip)->n, 7u);
    EXPECT_EQ(rec(bm.ip)->d, 4.0);  // applied before the unknown key
    // The refused 15-element matrix would have put 2 here, so a short list must be rejected before
    // it touches the record.
    EXPECT_EQ(rec(bm.ip)->mat[1], 0.0);

    zu_vls_trunc(&v, 0);
    rt_ebm_form(&v, &OBJ[ID_EBM]);
    EXPECT_STREQ(zu_vls_addr(&v),
                 "F %s W %d N %d H %f M { %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f }");

    zu_vls_trunc(&v, 0);
    // The factor of 2 applies to the depth, 4 * 2 = 8. The dimensions are cell counts and stay as
    // they are.
    rt_ebm_describe(&v, &bm.ip, 1, 2.0);
    EXPECT_TRUE(has(zu_vls_addr(&v), "extruded bitmap (EBM)\n\t  file=\"bm\" w=12 n=7 depth=8\n   mat=1, 0, 0"));
    zu_vls_free(&v);

    rt_db_internal made;
    RT_DB_INTERNAL_INIT(&made);
    // A new record has depth 1, file source and no cells, so its dimensions and data name still
    // have to be set by key.
    rt_ebm_make(&OBJ[ID_EBM], &made, 0);
    EXPECT_EQ(rec(made)->d, 1.0);
    EXPECT_EQ(rec(made)->w, 0u);
    EXPECT_EQ(rec(made)->src, 'f');
    rt_db_free_internal(&made);
}

TEST(EbmShot, WalksCellsAndClipsToBaseAndTop) {
    DspDb db;
    // Solid runs cover x from 2 to 5 and from 7 to 8. Any nonzero byte is solid, so 200 counts the
    // same as 1.
    db.write_bytes("row", {0, 0, 1, 1, 1, 0, 0, 200, 0});
    GridSolid s(ID_EBM, db, text_body(ebm_text("row", 9, 1, 1)));
    ASSERT_EQ(s.prepared, 0);
    // Surface numbers name the local axis, 1 to 3 for x to z, with the sign of the outward normal:
    // a ray along +x enters by -1 and leaves by 1. Neighbouring solid cells merge into one
    // segment, so from x = -1 the first run gives 3 to 6. A ray that starts inside a cell has its
    // entry at distance 0, not behind the start.
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        std::vector<ShotSeg> want;
    } cases[] = {
        {"along +x", {-1, 0.5, 0.5}, {1, 0, 0}, {{3, 6, -1, 1}, {8, 9, -1, 1}}},
        {"along -x", {10, 0.5, 0.5}, {-1, 0, 0}, {{2, 3, 1, -1}, {5, 8, 1, -1}}},
        {"down through a solid cell", {3.5, 0.5, 3}, {0, 0, -1}, {{2, 3, 3, -3}}},
        {"up from inside a solid cell", {3.5, 0.5, 0.5}, {0, 0, 1}, {{0, 0.5, -3, 3}}},
        {"down through an empty cell", {1.5, 0.5, 3}, {0, 0, -1}, {}},
        {"along +y", {2.5, -2, 0.5}, {0, 1, 0}, {{2, 3, -2, 2}}},
        {"entering through the top", {2.5, 0.5, 2}, {1, 0, -1}, {}},
        {"parallel to the base, above the top", {-1, 0.5, 2}, {1, 0, 0}, {}},
    };
    // A slanted ray down through the top of cell 2: in on the top plane.
    cases[6].want = {{M_SQRT2, 2 * M_SQRT2, 3, -3}};
    // Distances are along the normalized direction. The slanted ray reaches z = 1 at x = 3.5 after
    // sqrt(2) and z = 0 at x = 4.5 after 2 sqrt(2); crossing from cell 3 to cell 4 at x = 4 does
    // not split the segment.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No valid count, so a shot that fails to set the result is noticed.
        int ret = -1;
        LogCapture log;
        auto segs = s.shoot(c.pt, c.dir, &ret);
        ASSERT_EQ(segs.size(), c.want.size());
        // The return value counts hits, two for each segment.
        EXPECT_EQ(ret, 2 * (int)c.want.size());
        for (size_t i = 0; i < segs.size(); i++) {
            EXPECT_NEAR(segs[i].in, c.want[i].in, 1e-9);
            EXPECT_NEAR(segs[i].out, c.want[i].out, 1e-9);
            EXPECT_EQ(segs[i].in_surf, c.want[i].in_surf);
            EXPECT_EQ(segs[i].out_surf, c.want[i].out_surf);
        }
    }
    {
        // The counterpart of the last row above: parallel to the base but below it.
        const point_t pt = {-1, 0.5, -1};
        const vect_t dir = {1, 0, 0};
        EXPECT_TRUE(s.shoot(pt, dir).empty());
    }
    // Normals are the local axes' images; uv the cell over the grid.
    hit h;
    // A hand-made hit on the low x wall of cell 2. From x = -1 a distance of 3 gives x = 2, and
    // the private vector holds the grid fraction 2/9 that must come back as u.
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    h.hit_surfno = -1;
    h.hit_dist = 3;
    h.hit_vpriv[X] = 2.0 / 9;
    xray ray = s.rig.ap.a_ray;
    VSET(ray.r_pt, -1, 0.5, 0.5);
    VSET(ray.r_dir, 1, 0, 0);
    ebm_norm(&h, &s.solid.st, &ray);
    EXPECT_EQ(h.hit_normal[X], -1.0);
    EXPECT_EQ(h.hit_point[X], 2.0);
    uv_coords uv;
    rt_ebm_uv(&s.rig.ap, &s.solid.st, &h, &uv);
    EXPECT_DOUBLE_EQ(uv.uv_u, 2.0 / 9);
    // Outside the range of -3 to 3, so the normal routine has no axis for it and must log the
    // number.
    h.hit_surfno = 4;
    LogCapture log;
    ebm_norm(&h, &s.solid.st, &ray);
    EXPECT_EQ(log.text(), "ebm_norm(grid): surfno=4 bad\n");
}

TEST(EbmShot, ScaledMatrixAndSingularMatrix) {
    DspDb db;
    db.write_bytes("one", {1});
    // The scale of 2 turns the unit cell into a block from 0 to 2 on each axis. A ray down from z
    // = 10 meets the top after 8 and the base after 10.
    GridSolid s(ID_EBM, db, text_body(ebm_text("one", 1, 1, 1, "f", "mat=2,0,0,0,0,2,0,0,0,0,2,0,0,0,0,1")));
    ASSERT_EQ(s.prepared, 0);
    const point_t pt = {1, 1, 10};
    const vect_t dir = {0, 0, -1};
    auto segs = s.shoot(pt, dir);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].in, 8, 1e-12);
    EXPECT_NEAR(segs[0].out, 10, 1e-12);
    hit h;
    memset(&h, 0, sizeof(h));
    h.hit_surfno = 3;
    ebm_norm(&h, &s.solid.st, &s.rig.ap.a_ray);
    // The normal is the matrix image of a local axis and is not normalized, so its length here is
    // the scale, 2. Code that needs a unit normal has to normalize it.
    EXPECT_EQ(MAGNITUDE(h.hit_normal), 2.0);

    rt_db_internal ip;
    // Element 5 is zero, which flattens y and leaves the matrix without an inverse. The import
    // still accepts it; preparation is what refuses it.
    ASSERT_EQ(import_body(ID_EBM, &ip, text_body(ebm_text("one", 1, 1, 1, "f", "mat=1,0,0,0,0,0,0,0,0,0,1,0,0,0,0,1")), db.dbip), 0);
    HandSolid hs(ID_EBM, "flat", &s.rig.rti);
    LogCapture log;
    EXPECT_EQ(hs.prep(&ip), 1);
    EXPECT_TRUE(has(log.text(), "ebm(flat): singular matrix\n"));
    // Starts at 0, so the -1 must have been written by the routine as its answer for a matrix it
    // cannot use.
    fastf_t area = 0;
    rt_ebm_surf_area(&area, &ip);
    EXPECT_EQ(area, -1.0);
    rt_db_free_internal(&ip);
}

TEST(EbmDraw, WallsAndTessellation) {
    using namespace geom_fixture;
    DspDb db;
    // Cells are unit squares swept to depth 2, so the volume is twice the number of solid cells: 8
    // * 2 = 16 for the ring. Its {4, 12} is twelve four-cornered loops: eight walls plus an outer
    // and an inner loop on both base and top. The touching blocks have 14 vertices, not 16,
    // because both ends of the common edge are shared.
    struct Case {
        const char *name;
        int w, n;
        Bytes cells;
        size_t commands;
        std::multiset<int> faces;
        size_t vertices;
        double volume;
        int odd_edges;
        int hole_loops;  // loops running against their face's plane
    } cases[] = {
        {"one cell", 1, 1, {1}, 20, faces({{4, 6}}), 8, 2.0, 0, 0},
        // The ring's base is one face with a hole: outer and inner loops, eight walls.
        {"ring", 3, 3, {1, 1, 1, 1, 0, 1, 1, 1, 1}, 40, faces({{4, 12}}), 16, 16.0, 0, 2},
        // Two blocks meeting along one vertical edge, which four faces use.
        {"corner touch", 2, 2, {1, 0, 0, 1}, 30, faces({{4, 12}}), 14, 4.0, 1, 0},
        {"two islands", 3, 1, {1, 0, 1}, 40, faces({{4, 12}}), 16, 4.0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name goes into the file name, so no case reads the cells of another. The names
        // contain spaces, which the quotes in the parameter text allow.
        Bitmap bm(db, std::string("t_") + c.name, c.w, c.n, 2, c.cells);
        VList vl;
        EXPECT_EQ(rt_ebm_plot(&vl.head, &bm.ip, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(commands(&vl.head).size(), c.commands);
        Tessellated t = tessellate_ip(&bm.ip);
        ASSERT_EQ(t.ret, 0) << t.log;
        EXPECT_EQ(t.mesh.odd_edges, c.odd_edges);
        EXPECT_NEAR(t.mesh.volume, c.volume, 1e-9);
        EXPECT_EQ(t.mesh.planes_against, c.hole_loops);
        EXPECT_EQ(t.mesh.face_sizes, c.faces);
        EXPECT_EQ(t.mesh.vertices, c.vertices);
    }
    // Without a solid cell there is nothing to sweep, and tessellation reports failure, not an
    // empty solid.
    Bitmap empty(db, "empty", 2, 2, 1, Bytes(4, 0));
    EXPECT_EQ(tessellate_ip(&empty.ip).ret, -1);
    // A vanishing depth, or a matrix that lays the depth into the base's plane, sweeps no solid:
    // refused, where the extrusion used to stop the process.
    struct Flat {
        // The second matrix maps (x, y, z) to (x + z, y, 0): the depth direction turns into x,
        // which already lies in the base's plane, so the swept volume is zero although the depth
        // is 1.
        const char *name;
        double d;
        const char *mat;
    } flats[] = {
        {"depth far below the limit", 1e-9, kIdentityText},
        {"depth laid along x", 1, "mat=1,0,1,0,0,1,0,0,0,0,0,0,0,0,0,1"},
    };
    for (const Flat &f : flats) {
        SCOPED_TRACE(f.name);
        Bitmap bm(db, std::string("f_") + (f.d < 1 ? "0" : "x"), 1, 1, f.d, {1}, f.mat);
        Tessellated t = tessellate_ip(&bm.ip);
        EXPECT_EQ(t.ret, -1);
        EXPECT_EQ(t.log, "rt_ebm_tess: the depth does not leave the base's plane\n");
    }
    // A projective matrix (corners sent off to infinity where its w vanishes) or one far out
    // beyond what doubles resolve at the tolerance would leave the mesher edges without
    // length: refused too.
    const char *bent[] = {"mat=1,0,0,0,0,1,0,0,0,0,1,0,-1,0,0,1",
                          "mat=1,0,0,1e14,0,1,0,0,0,0,1,0,0,0,0,1"};
    // In the first matrix the divisor is 1 - x, which vanishes at the cell's corners with x = 1.
    // In the second the cell sits near x = 1e14, where neighbouring doubles are 1/64 apart.
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(bent[i]);
        Bitmap bm(db, "b_" + std::to_string(i), 1, 1, 1, {1}, bent[i]);
        Tessellated t = tessellate_ip(&bm.ip);
        EXPECT_EQ(t.ret, -1);
        EXPECT_EQ(t.log,
                  "rt_ebm_tess: the matrix is no affine placement keeping the cell corners apart\n");
    }
}

TEST(EbmMeasure, AreaCentroidKeypointMirror) {
    DspDb db;
    // Two solid cells side by side form one 2 by 1 by 1 box. Its area is 2 * (2 + 2 + 1) = 10, so
    // the wall between the cells must not be counted, and its centre is (1, 0.5, 0.5).
    Bitmap bm(db, "pair", 2, 1, 1, {1, 5});
    fastf_t area = 0;
    rt_ebm_surf_area(&area, &bm.ip);
    EXPECT_DOUBLE_EQ(area, 10.0);
    point_t c;
    {
        LogCapture log;
        rt_ebm_centroid(&c, &bm.ip);
        EXPECT_EQ(log.text(), "WARNING: EBM centroids have not been verified\n");
    }
    EXPECT_DOUBLE_EQ(c[X], 1.0);
    EXPECT_DOUBLE_EQ(c[Y], 0.5);
    EXPECT_DOUBLE_EQ(c[Z], 0.5);

    mat_t shift = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    point_t k;
    // With no name given the key point is V, the local origin carried through the matrix, here the
    // translation (5, 6, 7). A name other than V yields null.
    EXPECT_STREQ(rt_ebm_keypoint(&k, nullptr, shift, &bm.ip, nullptr), "V");
    EXPECT_EQ(k[X], 5.0);
    EXPECT_EQ(rt_ebm_keypoint(&k, "V1", shift, &bm.ip, nullptr), nullptr);

    // Mirroring across y = 0 flips local y and keeps the translation; across y = 2 it moves
    // the bitmap to the other side of that plane.
    const point_t origin = {0, 0, 0}, two = {0, 2, 0};
    vect_t ny = {0, 1, 0};
    // The record is mirrored in place, so the second call starts from the result of the first.
    // Mirroring across y = 2 maps y to 4 - y; applied to the already flipped -y this gives 4 + y,
    // hence 1 in element 5 and 4 in element 7.
    ASSERT_NE(rt_mirror(db.dbip, &bm.ip, origin, ny), nullptr);
    EXPECT_EQ(rec(bm.ip)->mat[5], -1.0);
    EXPECT_EQ(rec(bm.ip)->mat[7], 0.0);
    ASSERT_NE(rt_mirror(db.dbip, &bm.ip, two, ny), nullptr);
    EXPECT_EQ(rec(bm.ip)->mat[5], 1.0);
    EXPECT_EQ(rec(bm.ip)->mat[7], 4.0);
}

}  // namespace
