// Displacement-map records: v5 and v4 storage, loading heights from data files and binary
// objects, key access, description, the default record and the matrix slot.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <zn/mat.h>
#include <zu/external.h>
#include <zu/mapped_file.h>
#include <zu/vls.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dsp_fixture.h"

namespace {

// A plain substring test, so a check can pick one phrase out of a log that also holds other
// messages or a scratch path that differs from run to run.
bool has(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The cast checks nothing: call it only after an import or rt_dsp_make has filled ip. The pointer
// belongs to ip and is dead once rt_db_free_internal has run on it.
const rt_dsp_internal *rec(const rt_db_internal &ip) {
    return static_cast<const rt_dsp_internal *>(ip.idb_ptr);
}

// Failed imports leave no record behind and say why.
TEST(DspImport5, RefusedBodies) {
    DspDb db;
    // Despite its name this file holds exactly the 2 x 2 = 4 heights the bodies ask for, so the
    // cases that use it fail for their own defect and not for the data.
    db.write_heights("short.dsp", {1, 2, 3, 4});
    std::vector<uint8_t> short_file = dsp_body(2, 2, "short.dsp");
    {
        // One byte short of four heights.
        std::vector<uint8_t> b(7, 0);
        db.write_bytes("seven.dsp", b);
    }
    // The third row is all zeros, which flattens z, so the matrix has no inverse. Everything else
    // in the body is valid.
    std::vector<uint8_t> singular = dsp_body(2, 2, "short.dsp", 'f', 'l', 0,
                                             {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    struct Case {
        const char *name;
        std::vector<uint8_t> body;
        // Pieces that must all occur in the log; their order is not checked.
        std::vector<std::string> logged;
    } cases[] = {
        {"empty name (141 bytes)", std::vector<uint8_t>(141, 0), {"rt_dsp_import5: body too short\n"}},
        {"zero x", dsp_body(0, 2, "short.dsp"),
         {"DSP X dimension (0) < 1 \n", "'' zero dimension on map\n"}},
        {"zero x and y", dsp_body(0, 0, "short.dsp"),
         {"DSP X dimension (0) < 1 \n", "DSP Y dimension (0) < 1 \n", "zero dimension on map"}},
        {"file one byte short", dsp_body(2, 2, "seven.dsp"),
         {"DSP buffer wrong size: 7 s/b 8 ",
          "Cannot retrieve DSP data from file \"seven.dsp\"\n",
          "'seven.dsp' unable to load displacement map data\n"}},
        {"bogus source", dsp_body(2, 2, "short.dsp", 'x'),
         {"bogus DSP datasrc 'x' (120)\n", "Odd dsp data src 'x' s/b 'f' or 'o'\n",
          "unable to load displacement map data\n"}},
        {"singular placement", singular, {"'short.dsp' singular stom matrix\n"}},
        {"missing binary object", dsp_body(2, 2, "nothing", 'o'),
         {"Cannot retrieve DSP data from object \"nothing\"\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A capture per case keeps the messages of an earlier case from satisfying the checks of
        // this one.
        LogCapture log;
        rt_db_internal ip;
        EXPECT_EQ(db.import(&ip, c.body), -2);
        // A refused import attaches no record and does not set the type, so the loop has nothing
        // to free.
        EXPECT_EQ(ip.idb_ptr, nullptr);
        EXPECT_NE(ip.idb_type, ID_DSP);
        for (const std::string &s : c.logged) EXPECT_TRUE(has(log.text(), s)) << log.text();
    }
    // A name of one character passes the length check.
    LogCapture log;
    rt_db_internal ip;
    // This body has 141 + 1 = 142 bytes, one more than the refused body with the empty name. The
    // result is 0 although no file q was written, because a missing file does not fail the import.
    EXPECT_EQ(db.import(&ip, dsp_body(2, 2, "q")), 0);
    EXPECT_FALSE(has(log.text(), "too short"));
    rt_db_free_internal(&ip);
}

// A missing data file is no import error: the map loads without heights and is not usable.
TEST(DspImport5, MissingFileLoadsWithoutHeights) {
    DspDb db;
    LogCapture log;
    rt_db_internal ip;
    ASSERT_EQ(db.import(&ip, dsp_body(3, 2, "absent.dsp")), 0);
    EXPECT_TRUE(has(log.text(), "mapped file open failure: ")) << log.text();
    EXPECT_TRUE(has(log.text(), "/absent.dsp\n"));
    EXPECT_EQ(rec(ip)->dsp_buf, nullptr);
    // The record itself exists and has to be freed; just the heights are absent. Callers must
    // therefore test with dsp_usable_internal and not rely on the import result alone.
    EXPECT_EQ(dsp_usable_internal(&ip), nullptr);
    rt_db_free_internal(&ip);
}

// Heights arrive in host order from a big-endian file or a 16-bit binary object; two maps of
// one file share the converted copy.
TEST(DspImport5, HeightsFromFileAndObject) {
    DspDb db;
    // The values show a wrong byte order: 0x0102 read the wrong way round would be 0x0201 = 513,
    // and 1 would be 256. 65535 is the top of the 16-bit range.
    const Heights h = {1, 0x0102, 300, 65535, 7, 8};
    db.write_heights("six.dsp", h);
    db.put_object("six", h);
    rt_db_internal a, b, o;
    ASSERT_EQ(db.import(&a, dsp_body(3, 2, "six.dsp")), 0);
    ASSERT_EQ(db.import(&b, dsp_body(3, 2, "six.dsp")), 0);
    ASSERT_EQ(db.import(&o, dsp_body(3, 2, "six", 'o')), 0);
    // Record b is left out here because the pointer comparison below proves that it uses the very
    // buffer checked through a.
    for (const rt_db_internal *ip : {&a, &o}) {
        ASSERT_NE(dsp_usable_internal(ip), nullptr);
        for (size_t i = 0; i < h.size(); i++) EXPECT_EQ(rec(*ip)->dsp_buf[i], h[i]) << i;
    }
    EXPECT_EQ(rec(a)->dsp_buf, rec(b)->dsp_buf);
    EXPECT_NE(rec(o)->dsp_bip, nullptr);
    // The host-order copy stays with the shared image while a record still uses it, and goes
    // with the last one (the image cache never frees it).
    zu_mapped_file *mp = rec(a)->dsp_mp;
    // The image pointer has to be fetched while a still exists. It is read again after both
    // records are gone, which works because the mapped image outlives them.
    ASSERT_NE(mp, nullptr);
    rt_db_free_internal(&a);
    EXPECT_EQ(mp->apbuf, static_cast<const void *>(rec(b)->dsp_buf));
    rt_db_free_internal(&b);
    EXPECT_EQ(mp->apbuf, nullptr);
    rt_db_free_internal(&o);
}

// An object must fit in both type and count: "bytes" is stored with minor type 4 where 5 is
// expected, and "few" has the right type but three values where 2 x 2 needs four. Both lead to the
// same message, so the expected texts stop just before the found type and the encountered count,
// where the two differ.
TEST(DspImport5, BinaryObjectOfWrongKindOrSize) {
    DspDb db;
    db.put_object("bytes", {1, 2, 3}, 4);
    db.put_object("few", {1, 2, 3});
    for (const char *name : {"bytes", "few"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        rt_db_internal ip;
        EXPECT_EQ(db.import(&ip, dsp_body(2, 2, name, 'o')), -2);
        EXPECT_TRUE(has(log.text(), std::string("ERROR: Binary object '") + name +
                                        "' has invalid data (expected type 5, found "))
            << log.text();
        EXPECT_TRUE(has(log.text(), "       Expecting 4 16-bit unsigned short (nus) integer data "
                                    "values.\n       Encountered "));
    }
}

TEST(DspImport5, MapsThatNameMapsForTheirDataAreRefused) {
    // A map naming itself, two naming each other and one naming a map: reading the data object
    // would read the map again (and again), so anything but a binary object is refused.
    DspDb db;
    // put_map stores the body without importing it, so a map can name itself, and ping can name
    // pong before pong exists. The names are followed when the map is read.
    db.put_map("loop", dsp_body(2, 2, "loop", 'o'));
    db.put_map("ping", dsp_body(2, 2, "pong", 'o'));
    db.put_map("pong", dsp_body(2, 2, "ping", 'o'));
    db.put_object("heights", {1, 2, 3, 4});
    db.put_map("good", dsp_body(2, 2, "heights", 'o'));
    // There is no cycle here: good can be read by itself, yet second is refused for naming it. The
    // rule goes by the kind of the data object and does not search for loops.
    db.put_map("second", dsp_body(2, 2, "good", 'o'));
    struct Case {
        const char *map;
        const char *data;  // the object it names
    } cases[] = {{"loop", "loop"}, {"ping", "pong"}, {"pong", "ping"}, {"second", "good"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.map);
        directory *dp = db_lookup(db.dbip, c.map, 0);
        ASSERT_NE(dp, nullptr);
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        LogCapture log;
        // The map is read by way of its directory entry, the path on which a map naming a map
        // would lead to another read. The failure must be logged with the name of the data object,
        // not that of the map being read.
        EXPECT_LT(rt_db_get_internal(&ip, dp, db.dbip, nullptr), 0);
        EXPECT_TRUE(has(log.text(),
                        std::string("Cannot retrieve DSP data from object \"") + c.data + "\"\n"))
            << log.text();
        EXPECT_TRUE(has(log.text(), std::string("'") + c.data +
                                        "' unable to load displacement map data\n"))
            << log.text();
        rt_db_free_internal(&ip);
    }
    // The map that names a binary object reads as before.
    directory *dp = db_lookup(db.dbip, "good", 0);
    ASSERT_NE(dp, nullptr);
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ASSERT_EQ(rt_db_get_internal(&ip, dp, db.dbip, nullptr), ID_DSP);
    ASSERT_NE(dsp_usable_internal(&ip), nullptr);
    EXPECT_EQ(rec(ip)->dsp_buf[3], 4);
    rt_db_free_internal(&ip);
}

// Export writes the fields at their offsets; invalid source and cut characters become 'f' and
// 'a'; the unit factor scales only the matrix's last element of the stored copy.
TEST(DspExport5, RoundTripAndRepairs) {
    DspDb db;
    db.write_heights("m.dsp", {1, 2, 3, 4});
    std::vector<double> stom = {2, 0, 0, 5, 0, 2, 0, 6, 0, 0, 3, 7, 0, 0, 0, 1};
    rt_db_internal ip;
    ASSERT_EQ(db.import(&ip, dsp_body(2, 2, "m.dsp", 'f', 'L', 2, stom)), 0);
    auto *dsp = static_cast<rt_dsp_internal *>(ip.idb_ptr);
    // The bad characters are set after the import, because a body with source 'x' would be refused
    // before there was a record to export.
    dsp->dsp_datasrc = 'x';
    dsp->dsp_cuttype = 'q';

    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_dsp_export5(&ext, &ip, 25.4, db.dbip), 0);
    // 141 bytes plus the five characters of "m.dsp" make 146. The name starts at 140, so its
    // terminator is the last byte, at 145.
    ASSERT_EQ(ext.ext_nbytes, 141u + 5u);
    EXPECT_EQ(ext.ext_buf[138], 'f');
    EXPECT_EQ(ext.ext_buf[139], 'a');
    EXPECT_EQ(ext.ext_buf[145], 0);
    // The factor must not leak into the record being exported: its last element stays 1 while the
    // stored one becomes 25.4.
    EXPECT_EQ(dsp->dsp_stom[15], 1.0);

    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_dsp_import5(&back, &ext, nullptr, db.dbip), 0);
    const rt_dsp_internal *r = rec(back);
    EXPECT_EQ(r->dsp_xcnt, 2u);
    EXPECT_EQ(r->dsp_ycnt, 2u);
    EXPECT_EQ(r->dsp_smooth, 2);
    EXPECT_EQ(r->dsp_datasrc, 'f');
    EXPECT_EQ(r->dsp_cuttype, 'a');
    EXPECT_STREQ(zu_vls_cstr(&r->dsp_name), "m.dsp");
    // The loop stops short of element 15, the one the factor changes. The others must come back
    // bit for bit, hence the exact comparison.
    for (int i = 0; i < 15; i++) EXPECT_EQ(r->dsp_stom[i], stom[i]) << i;
    EXPECT_DOUBLE_EQ(r->dsp_stom[15], 25.4);
    // The inverse is kept with the matrix.
    mat_t prod;
    zn_mat_mul(prod, r->dsp_stom, r->dsp_mtos);
    // Indices 0, 5, 10 and 15 are the diagonal, so the product has to be the identity.
    for (int i = 0; i < 16; i++) EXPECT_NEAR(prod[i], i % 5 == 0 ? 1.0 : 0.0, 1e-12) << i;

    // The wrong kind of record is refused.
    back.idb_type = ID_ELL;
    zu_external none = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    EXPECT_EQ(rt_dsp_export5(&none, &back, 1.0, db.dbip), -1);
    // The type is put back before the record is freed, so that it again matches what idb_ptr
    // holds.
    back.idb_type = ID_DSP;
    zu_free_external(&ext);
    rt_db_free_internal(&back);
    rt_db_free_internal(&ip);
}

// Builds a v4 string-solid record: 's' at byte 0, the solid's name at 18 and the text from 34. At
// most nbytes - 34 bytes are copied, 990 by default; shorter text is ended by the zeroed buffer,
// longer text fills the record and leaves no terminator. nbytes must not be below 34, as the
// subtraction is unsigned. The caller frees the result with zu_free_external.
zu_external v4_record(const std::string &text, size_t nbytes = 1024) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, nbytes,
                       static_cast<uint8_t *>(zu_calloc(1, nbytes, "test v4"))};
    ext.ext_buf[0] = 's';
    memcpy(ext.ext_buf + 18, "dsp", 3);
    memcpy(ext.ext_buf + 34, text.data(), std::min(text.size(), nbytes - 34));
    return ext;
}

TEST(DspV4, ImportTextDefaultsAndKeys) {
    DspDb db;
    zu_external ext = v4_record("file=absent.dsp w=10 n=20 cut=L");
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ASSERT_EQ(rt_dsp_import4(&ip, &ext, nullptr, db.dbip), 0);
    EXPECT_EQ(rec(ip)->dsp_datasrc, 'f');
    // The text has no sm key, so this 1 is supplied by the importer.
    EXPECT_EQ(rec(ip)->dsp_smooth, 1);
    EXPECT_EQ(rec(ip)->dsp_cuttype, 'L');
    EXPECT_EQ(rec(ip)->dsp_xcnt, 10u);
    EXPECT_EQ(rec(ip)->dsp_ycnt, 20u);
    rt_db_free_internal(&ip);
    zu_free_external(&ext);

    // The buffers are allocated while the table is built and freed one per pass of the loop. In
    // the last case 14 characters and 1024 spaces exceed the 990 that fit, so no zero byte ends
    // the text; n=0 near its start still gives an orderly refusal to check for.
    struct Case {
        const char *name;
        zu_external ext;
        int want;
        const char *logged;
    } cases[] = {
        {"not a string solid", v4_record("w=2 n=2"), -1, "rt_dsp_import4: defective record\n"},
        {"zero size", v4_record("file=a w=0 n=2"), -2, "'a' zero dimension on map\n"},
        // Text that fills the record without a terminator is read only to the record's end.
        {"unterminated text", v4_record("file=x w=2 n=0" + std::string(1024, ' '), 1024), -2,
         "zero dimension on map"},
    };
    // v4_record writes a lower-case 's', so the first case is spoiled by hand. A record of the
    // wrong form gives -1, while a well-formed one with unusable values gives -2.
    cases[0].ext.ext_buf[0] = 'S';
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        RT_DB_INTERNAL_INIT(&ip);
        EXPECT_EQ(rt_dsp_import4(&ip, &c.ext, nullptr, db.dbip), c.want);
        EXPECT_TRUE(has(log.text(), c.logged)) << log.text();
        EXPECT_EQ(ip.idb_ptr, nullptr);
        zu_free_external(&c.ext);
    }
}

TEST(DspV4, ExportLayoutAndReadBack) {
    DspDb db;
    db.write_heights("v4.dsp", {1, 2, 3, 4, 5, 6});
    rt_db_internal ip;
    ASSERT_EQ(db.import(&ip, dsp_body(3, 2, "v4.dsp", 'f', 'a', 2)), 0);
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_dsp_export4(&ext, &ip, 2.0, db.dbip), 0);
    ASSERT_EQ(ext.ext_nbytes, 1024u);
    EXPECT_EQ(ext.ext_buf[0], 's');
    EXPECT_STREQ(reinterpret_cast<char *>(ext.ext_buf + 18), "dsp");
    const std::string text(reinterpret_cast<char *>(ext.ext_buf + 34));
    // rfind from position 0 matches at the start or not at all, which makes this a prefix test. It
    // ends at "stom=", leaving the number format of the matrix open; the values are checked by
    // reading the record back.
    EXPECT_EQ(text.rfind("file=\"v4.dsp\" sm=2 w=3 n=2 stom=", 0), 0u) << text;

    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_dsp_import4(&back, &ext, nullptr, db.dbip), 0);
    EXPECT_EQ(rec(back)->dsp_smooth, 2);
    // The imported last element 1 times the factor 2.0. The height below is the last of the six,
    // so the whole file was loaded again.
    EXPECT_EQ(rec(back)->dsp_stom[15], 2.0);
    EXPECT_EQ(rec(back)->dsp_buf[5], 6);
    zu_free_external(&ext);
    rt_db_free_internal(&back);
    rt_db_free_internal(&ip);
}

// get and adjust choose their key table by the data source.
TEST(DspKeys, GetAndAdjustByTable) {
    DspDb db;
    rt_db_internal ip;
    // Source '4' selects the key table without cut. The import succeeds with no file present, and
    // the keys need no heights.
    ASSERT_EQ(db.import(&ip, dsp_body(2, 3, "absent.dsp", '4', 'l', 1)), 0);
    zu_vls out;
    zu_vls_init(&out);
    EXPECT_EQ(rt_dsp_get(&out, &ip, nullptr), 0);
    const std::string all = zu_vls_cstr(&out);
    EXPECT_EQ(all.rfind("dsp file {absent.dsp} sm {1} w {2} n {3} stom {1", 0), 0u) << all;
    EXPECT_EQ(all.find(" cut "), std::string::npos);
    // The string is emptied before the next query, so the comparison sees that answer alone.
    zu_vls_trunc(&out, 0);
    EXPECT_EQ(rt_dsp_get(&out, &ip, "cut"), 1);
    EXPECT_STREQ(zu_vls_cstr(&out), "Objects of type dsp do not have a cut attribute.");

    // On a file source the full table answers, and naming a file keeps the source a file.
    auto *dsp = static_cast<rt_dsp_internal *>(ip.idb_ptr);
    // Setting 'o' by hand is enough to switch to the table that has cut. The adjust below then
    // turns the source into 'f', because it is given the file key.
    dsp->dsp_datasrc = 'o';
    zu_vls_trunc(&out, 0);
    EXPECT_EQ(rt_dsp_get(&out, &ip, "cut"), 0);
    EXPECT_STREQ(zu_vls_cstr(&out), "l");
    const char *argv[] = {"file", "other.dsp", "cut", "q"};
    LogCapture log;
    // Four arguments are two key and value pairs. The unknown cut is logged but does not fail the
    // call, so a result of 0 does not mean that the values can be traced.
    EXPECT_EQ(rt_dsp_adjust(&out, &ip, 4, argv), 0);
    EXPECT_EQ(dsp->dsp_datasrc, 'f');
    EXPECT_EQ(dsp->dsp_cuttype, 'q');  // reported, kept
    EXPECT_TRUE(has(log.text(), "Error in DSP cut type: q s/b one of [alL]\n")) << log.text();
    dsp->dsp_datasrc = 'z';
    // No key table belongs to source 'z', so even the file key, accepted a moment ago, gives 1.
    EXPECT_EQ(rt_dsp_adjust(&out, &ip, 2, argv), 1);
    dsp->dsp_datasrc = 'f';
    zu_vls_free(&out);
    rt_db_free_internal(&ip);
}

TEST(DspDescribe, SnapsTheOriginAndMatrix) {
    DspDb db;
    rt_db_internal ip;
    // The x shift of 1e-9 is small but not zero, which tells snapping from plain printing: the
    // origin must read 0 2 3. In the matrix, three decimals would show 0.000 either way.
    ASSERT_EQ(db.import(&ip, dsp_body(2, 2, "absent.dsp", 'f', 'l', 1,
                                      {1, 0, 0, 1e-9, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1})),
              0);
    zu_vls out;
    zu_vls_init(&out);
    EXPECT_EQ(rt_dsp_describe(&out, &ip, 1, 1.0), 0);
    EXPECT_STREQ(zu_vls_cstr(&out),
                 "Displacement Map\n  file='absent.dsp'\n  w=2 n=2 sm=1 cut=lR (origin at 0 2 "
                 "3)mm\n  stom=\n     1.000    0.000    0.000    0.000\n     0.000    1.000    "
                 "0.000    2.000\n     0.000    0.000    1.000    3.000\n     0.000    0.000    "
                 "0.000    1.000\n");
    zu_vls_free(&out);
    rt_db_free_internal(&ip);
}

TEST(DspRecord, MakeAndMatrixSlot) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_dsp_make(&OBJ[ID_DSP], &ip, 0.0);
    // d is fetched once and read after both matrix calls. That relies on rt_dsp_mat changing the
    // record in place when source and result are the same ip.
    const rt_dsp_internal *d = rec(ip);
    EXPECT_STREQ(zu_vls_cstr(&d->dsp_name), "/dev/null");
    EXPECT_EQ(d->dsp_cuttype, 'a');
    EXPECT_EQ(d->dsp_datasrc, 'f');
    EXPECT_EQ(d->dsp_xcnt, 0u);
    EXPECT_TRUE(zn_mat_is_identity(d->dsp_stom));

    const mat_t shift = {1, 0, 0, 4, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(rt_dsp_mat(&ip, shift, &ip), 0);
    // The identity moved by 4 along x has 4 in element 3, and its inverse has -4, so both matrices
    // must be updated together.
    EXPECT_EQ(d->dsp_stom[3], 4.0);
    EXPECT_EQ(d->dsp_mtos[3], -4.0);

    // A singular product is refused and changes nothing.
    const mat_t flat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(rt_dsp_mat(&ip, flat, &ip), -1);
    // Had the flat product been stored, this element would be 0. The check for an inverse
    // therefore has to come before either matrix is written.
    EXPECT_EQ(d->dsp_stom[10], 1.0);
    EXPECT_EQ(d->dsp_mtos[3], -4.0);
    rt_db_free_internal(&ip);
}

TEST(DspRecordDeath, WrongRowOrRecord) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // The call runs in a child process that exits with code 12, so ip in this process stays as
    // initialised and can be filled properly afterwards. The pattern is a regular expression,
    // hence the escaped brackets.
    EXPECT_EXIT(rt_dsp_make(&OBJ[ID_ELL], &ip, 0.0), testing::ExitedWithCode(12),
                "ZU_ASSERT\\(&OBJ\\[intern->idb_type\\] == ftp\\) failure");
    rt_dsp_make(&OBJ[ID_DSP], &ip, 0.0);
    auto *d = static_cast<rt_dsp_internal *>(ip.idb_ptr);
    d->magic = 0;
    zu_vls out;
    zu_vls_init(&out);
    EXPECT_EXIT(rt_dsp_describe(&out, &ip, 0, 1.0), testing::ExitedWithCode(12),
                "rt_dsp_internal");
    // The magic number is restored so that the record is valid again when it is freed.
    d->magic = RT_DSP_INTERNAL_MAGIC;
    zu_vls_free(&out);
    rt_db_free_internal(&ip);
}

}  // namespace
