// Internal forms: reading stored objects through the function table, writing them back,
// converting them to v5 objects, and the directory flags of objects.

#include <gtest/gtest.h>
#include <string.h>
#include <dbwrite/wdb.h>
#include <tracer/prim/arb8.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <tracer/binunif.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/external.h>

#include <string>

#include "db_fixture.h"

namespace {

// A material body with the given texts and no properties.
Bytes material_body(const char *name, const char *parent = "", const char *source = "") {
    // The three texts are followed by sixteen zero bytes. With empty texts the body is 19 bytes,
    // one terminator for each text plus those sixteen, the size BuildsTheWholeObject expects of a
    // new material.
    return concat({text_bytes(name), text_bytes(parent), text_bytes(source), Bytes(16, 0)});
}

// An in-memory database holding the given objects after the header and _GLOBAL.
class InmemDb : public testing::Test {
  protected:
    // Must run before get() or lookup(): it builds the directory from the bytes and initialises
    // ip_, which get() frees on entry. An empty list still gives a usable database with its header
    // and _GLOBAL.
    void open(std::initializer_list<Bytes> objects) {
        bytes_ = new_database_bytes();
        for (const Bytes &o : objects) bytes_.insert(bytes_.end(), o.begin(), o.end());
        dbip_ = db_open_inmem();
        ASSERT_NE(dbip_, nullptr);
        ASSERT_EQ(db_dirbuild_inmem(dbip_, bytes_.data(), (b_off_t)bytes_.size()), 0);
        RT_DB_INTERNAL_INIT(&ip_);
    }
    void TearDown() override {
        if (ip_.magic == RT_DB_INTERNAL_MAGIC) rt_db_free_internal(&ip_);
        // dbip_ stays null if the database was not opened, so closing is conditional.
        if (dbip_) db_close(dbip_);
    }
    directory *lookup(const char *name) { return db_lookup(dbip_, name, 0); }
    // Reads the named object into ip_ and returns its type id, or the negative code of the
    // failure. The form from the previous call is freed first, so pointers taken from ip_.idb_ptr
    // must be fetched again after each call.
    int get(const char *name) {
        rt_db_free_internal(&ip_);
        directory *dp = lookup(name);
        EXPECT_NE(dp, nullptr) << name;
        // A missing name returns -100, which no test expects as a code, so it cannot pass for a
        // reading failure. EXPECT is used above because a googletest ASSERT cannot be used in a
        // function returning a value.
        return dp ? rt_db_get_internal(&ip_, dp, dbip_, nullptr) : -100;
    }
    // Describes the state after initialisation, after a free and after a failed read: valid magic,
    // both types -1, no function table, no data and no attributes. Such a form can be passed to
    // rt_db_free_internal again without harm.
    static void expect_empty(const rt_db_internal &ip) {
        EXPECT_EQ(ip.magic, RT_DB_INTERNAL_MAGIC);
        EXPECT_EQ(ip.idb_major_type, -1);
        EXPECT_EQ(ip.idb_minor_type, -1);
        EXPECT_EQ(ip.idb_functab, nullptr);
        EXPECT_EQ(ip.idb_ptr, nullptr);
        EXPECT_EQ(ip.idb_attrs.count, 0u);
    }

    Bytes bytes_;
    db_i *dbip_ = nullptr;
    rt_db_internal ip_;
};

// Objects that cannot become internal forms: each gives its code and message and leaves the
// internal empty.
TEST_F(InmemDb, UnreadableObjectsLeaveTheInternalEmpty) {
    // The name a is terminated, but the text after it runs to the end of the block without a
    // terminator.
    Bytes malformed_attrs = {'a', 0, 'b'};
    // Three proper texts followed by a length of 0xffffffff, far more than the body holds. The
    // importer has to compare the length with the bytes left before using it.
    Bytes runaway_length =
        concat({text_bytes("m"), text_bytes(""), text_bytes(""), {0xff, 0xff, 0xff, 0xff}});
    // Each object fails at a different point: no body, bad attributes, a type number beyond the
    // table, an unused type, text without a terminator, an excessive length, an unclosed quote,
    // and a binary element type that is refused.
    open({object_bytes("nobody", false, 1, ID_CONSTRAINT, {}, {}),
          object_bytes("badattrs", false, 1, ID_CONSTRAINT, malformed_attrs, text_bytes("ID=1")),
          object_bytes("bigminor", false, 1, 200, {}, Bytes(8, 1)),
          object_bytes("noslot", false, 1, ID_UNUSED1, {}, Bytes(8, 1)),
          object_bytes("unterminated", false, 1, ID_MATERIAL, {}, {'a', 'b', 'c'}),
          object_bytes("runaway", false, 1, ID_MATERIAL, {}, runaway_length),
          object_bytes("notext", false, 1, ID_CONSTRAINT, {}, text_bytes("ID=\"")),
          object_bytes("wide", false, 9, 7, {}, Bytes(16, 1))});
    struct Case {
        const char *name;
        int ret;
        const char *message;
    };
    // Missing bodies (-4) and bad attributes (-8) have their own codes; the other rows return -1.
    // _GLOBAL is present in every new database but has major type 2, so it has no internal form.
    const Case cases[] = {
        {"_GLOBAL", -1,
         "rt_db_external5_to_internal5(_GLOBAL):  unable to import non-Zarvik object, major=2 "
         "minor=0\n"},
        {"nobody", -4, "rt_db_external5_to_internal5(nobody):  object has no body\n"},
        {"badattrs", -8,
         "rt_db_external5_to_internal5(badattrs):  mal-formed attributes in database\n"},
        {"bigminor", -1, "rt_db_external5_to_internal5(bigminor):  import failure\n"},
        {"noslot", -1, "rt_db_external5_to_internal5(noslot):  import failure\n"},
        {"unterminated", -1, "rt_db_external5_to_internal5(unterminated):  import failure\n"},
        {"runaway", -1, "rt_db_external5_to_internal5(runaway):  import failure\n"},
        {"notext", -1, "rt_db_external5_to_internal5(notext):  import failure\n"},
        {"wide", -1, "rt_db_external5_to_internal5(wide):  import failure\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        EXPECT_EQ(get(c.name), c.ret);
        // Searches for the message and does not compare the whole log, because an importer may add
        // lines of its own before the general one.
        EXPECT_TRUE(log.has(c.message)) << log.text();
        expect_empty(ip_);
    }
}

// Stored numbers are big-endian and must arrive in host order: the bytes 0x12, 0x34 become 0x1234.
// The minor type selects the element size, and the count is the number of whole elements in the
// body.
TEST_F(InmemDb, BinaryBodiesByElementType) {
    open({object_bytes("f", false, 9, 2, {}, {0x3f, 0x80, 0, 0, 0xc0, 0, 0, 0, 0xaa, 0xbb}),
          object_bytes("d", false, 9, 3, {}, {0x40, 0x09, 0x21, 0xfb, 0x54, 0x44, 0x2d, 0x18}),
          object_bytes("u8", false, 9, 4, {}, {1, 2, 250}),
          object_bytes("u16", false, 9, 5, {}, {0x12, 0x34, 0xff, 0xfe}),
          object_bytes("i32", false, 9, 14, {}, {0xff, 0xff, 0xff, 0xfe, 0, 0, 1, 0}),
          object_bytes("minor8", false, 9, 8, {}, {1, 2, 3, 4})});

    ASSERT_EQ(get("f"), ID_BINUNIF);
    EXPECT_EQ(ip_.idb_major_type, 9);
    EXPECT_EQ(ip_.idb_minor_type, 2);
    EXPECT_EQ(ip_.idb_functab, &OBJ[ID_BINUNIF]);
    auto *bip = static_cast<rt_binunif_internal *>(ip_.idb_ptr);
    // Ten bytes hold two floats of four bytes each, and the remainder is dropped without an error.
    ASSERT_EQ(bip->count, 2u);  // the trailing 2 bytes are no whole float
    EXPECT_EQ(((float *)bip->data)[0], 1.0f);
    EXPECT_EQ(((float *)bip->data)[1], -2.0f);

    ASSERT_EQ(get("d"), ID_BINUNIF);
    bip = static_cast<rt_binunif_internal *>(ip_.idb_ptr);
    ASSERT_EQ(bip->count, 1u);
    EXPECT_DOUBLE_EQ(((double *)bip->data)[0], 3.141592653589793);

    ASSERT_EQ(get("u8"), ID_BINUNIF);
    // Fetched again because get() has just freed the form that bip pointed into.
    bip = static_cast<rt_binunif_internal *>(ip_.idb_ptr);
    ASSERT_EQ(bip->count, 3u);
    EXPECT_EQ(((uint8_t *)bip->data)[2], 250);

    ASSERT_EQ(get("u16"), ID_BINUNIF);
    bip = static_cast<rt_binunif_internal *>(ip_.idb_ptr);
    ASSERT_EQ(bip->count, 2u);
    EXPECT_EQ(((uint16_t *)bip->data)[0], 0x1234);
    EXPECT_EQ(((uint16_t *)bip->data)[1], 0xfffe);

    ASSERT_EQ(get("i32"), ID_BINUNIF);
    bip = static_cast<rt_binunif_internal *>(ip_.idb_ptr);
    ASSERT_EQ(bip->count, 2u);
    // The bytes ff ff ff fe must be read as a signed value, -2, and 00 00 01 00 as 256.
    EXPECT_EQ(((int32_t *)bip->data)[0], -2);
    EXPECT_EQ(((int32_t *)bip->data)[1], 256);

    ASSERT_EQ(get("minor8"), ID_BINUNIF);
    bip = static_cast<rt_binunif_internal *>(ip_.idb_ptr);
    // Minor type 8 is accepted but yields no elements: its four bytes of body are not turned into
    // data. Contrast minor type 7 in the unreadable objects above, which fails.
    EXPECT_EQ(bip->count, 0u);
    EXPECT_EQ(bip->data, nullptr);
}

// Minor type 15 is refused outright with its own message, and the form is left empty as for the
// other failed imports.
TEST_F(InmemDb, SixtyFourBitBinaryIsRefused) {
    open({object_bytes("big", false, 9, 15, {}, Bytes(16, 1))});
    DbLogCapture log;
    EXPECT_EQ(get("big"), -1);
    EXPECT_TRUE(log.has("rt_binunif_import5_minor_type() Can't handle 64-bit integers yet\n"));
    expect_empty(ip_);
}

TEST_F(InmemDb, ReadsAttributesWithTheObject) {
    open({object_bytes("c", false, 1, ID_CONSTRAINT, attr_block({{"note", "x"}}),
                       text_bytes("ID=4 N=5 Ex=\"a+b\""))});
    ASSERT_EQ(get("c"), ID_CONSTRAINT);
    EXPECT_EQ(ip_.idb_major_type, 1);
    EXPECT_EQ(ip_.idb_functab, &OBJ[ID_CONSTRAINT]);
    auto *cip = static_cast<rt_constraint_internal *>(ip_.idb_ptr);
    // The body is text: ID, N and Ex fill id, type and expression, and the quotes around the
    // expression are not part of the value.
    EXPECT_EQ(cip->id, 4);
    EXPECT_EQ(cip->type, 5);
    EXPECT_STREQ(zu_vls_cstr(&cip->expression), "a+b");
    EXPECT_STREQ(zu_avs_get(&ip_.idb_attrs, "note"), "x");

    zu_attribute_value_set avs;
    // Fetches the attributes straight from the stored object, apart from the form in ip_. The set
    // is filled by the call and has to be freed by the caller.
    ASSERT_EQ(db5_get_attributes(dbip_, &avs, lookup("c")), 0);
    EXPECT_EQ(avs.count, 1u);
    EXPECT_STREQ(zu_avs_get(&avs, "note"), "x");
    zu_avs_free(&avs);
}

// Objects held in memory are decoded where they lie: reading leaves the stored bytes as they
// were, and the internal form owns everything it holds, so rewriting the object in place
// afterwards (same length, other contents) does not reach it.
TEST_F(InmemDb, InternalFormOwnsWhatItReadsInPlace) {
    open({object_bytes("c", false, 1, ID_CONSTRAINT, attr_block({{"note", "x"}}),
                       text_bytes("ID=4 N=5 Ex=\"a+b\"")),
          object_bytes("m", false, 1, ID_MATERIAL, attr_block({{"k", "v"}}), material_body("a"))});
    for (const char *name : {"c", "m"}) {
        SCOPED_TRACE(name);
        directory *dp = lookup(name);
        ASSERT_NE(dp, nullptr);
        zu_external before = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        // Takes the stored bytes before any decoding, as the reference for the comparison that
        // follows.
        ASSERT_EQ(db_get_external(&before, dp, dbip_), 0);
        ASSERT_GE(get(name), 0);
        // A second form of the same object, read while ip_ is still held. Had the first read
        // altered the bytes where they lie, this read or the comparison below would show it.
        rt_db_internal again;
        ASSERT_GE(rt_db_get_internal(&again, dp, dbip_, nullptr), 0);
        zu_external after = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        ASSERT_EQ(db_get_external(&after, dp, dbip_), 0);
        ASSERT_EQ(after.ext_nbytes, before.ext_nbytes);
        EXPECT_EQ(memcmp(after.ext_buf, before.ext_buf, before.ext_nbytes), 0);

        // Same length, the letters of the name, attributes and body changed (the header and
        // the closing magic are left as they are).
        for (size_t i = 8; i + 1 < after.ext_nbytes; i++)
            if (after.ext_buf[i] >= 'a' && after.ext_buf[i] <= 'z') after.ext_buf[i] = 'q';
        // Stores the altered bytes under the same entry. A form still pointing into the stored
        // object would now show "q+q" for "a+b" and "q" for the attribute value, so the checks
        // below detect any borrowed text.
        ASSERT_EQ(db_put_external(&after, dp, dbip_), 0);
        if (strcmp(name, "c") == 0) {
            for (const rt_db_internal *ip :
                 {(const rt_db_internal *)&ip_, (const rt_db_internal *)&again}) {
                auto *cip = static_cast<const rt_constraint_internal *>(ip->idb_ptr);
                EXPECT_EQ(cip->id, 4);
                EXPECT_STREQ(zu_vls_cstr(&cip->expression), "a+b");
                EXPECT_STREQ(zu_avs_get(&ip->idb_attrs, "note"), "x");
            }
        } else {
            for (const rt_db_internal *ip :
                 {(const rt_db_internal *)&ip_, (const rt_db_internal *)&again}) {
                EXPECT_STREQ(
                    zu_vls_cstr(&static_cast<const rt_material_internal *>(ip->idb_ptr)->name),
                    "a");
                EXPECT_STREQ(zu_avs_get(&ip->idb_attrs, "k"), "v");
            }
        }
        // again and the two externals are local to this pass and freed here, while ip_ is freed by
        // the next get() or by TearDown.
        rt_db_free_internal(&again);
        zu_free_external(&before);
        zu_free_external(&after);
    }
}

// Writing back, shorter and longer, then reading again gives the new contents.
TEST_F(InmemDb, PutThenGetRoundTrips) {
    open({object_bytes("m", false, 1, ID_MATERIAL, attr_block({{"k", "v"}}), material_body("a"))});
    // The first name makes the object outgrow its stored size and the second makes it shrink
    // again, so both directions are covered on one directory entry.
    for (const char *name : {"steel-with-a-much-longer-name", "b"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(get("m"), ID_MATERIAL);
        // This is the material's name inside the body. The object keeps its directory name m,
        // which is why the lookups below still find it.
        zu_vls_strcpy(&static_cast<rt_material_internal *>(ip_.idb_ptr)->name, name);
        ASSERT_EQ(rt_db_put_internal(lookup("m"), dbip_, &ip_, nullptr), 0);
        // Writing consumes the form: rt_db_put_internal leaves it empty, so it must be read again
        // before further use.
        expect_empty(ip_);
        ASSERT_EQ(get("m"), ID_MATERIAL);
        EXPECT_STREQ(zu_vls_cstr(&static_cast<rt_material_internal *>(ip_.idb_ptr)->name), name);
        EXPECT_STREQ(zu_avs_get(&ip_.idb_attrs, "k"), "v");
        rt_db_free_internal(&ip_);
    }
}

TEST_F(InmemDb, FreeingAnEmptyInternalLeavesItEmpty) {
    // No objects of its own are needed; the call is there to initialise ip_ before it is freed.
    open({});
    rt_db_free_internal(&ip_);
    expect_empty(ip_);
    rt_db_free_internal(&ip_);
    expect_empty(ip_);
}

TEST_F(InmemDb, LookupInternal) {
    open({object_bytes("c", false, 1, ID_CONSTRAINT, {}, text_bytes("ID=2"))});
    directory *dp = nullptr;
    {
        DbLogCapture log;
        // With the last argument 1 a failure is logged, with 0 it is silent. In either case it
        // returns ID_NULL, not the negative codes of rt_db_get_internal.
        EXPECT_EQ(rt_db_lookup_internal(dbip_, nullptr, &dp, &ip_, 1), ID_NULL);
        EXPECT_EQ(log.text(), "rt_db_lookup_internal() No object specified\n");
    }
    EXPECT_EQ(rt_db_lookup_internal(dbip_, "missing", &dp, &ip_, 0), ID_NULL);
    EXPECT_EQ(dp, nullptr);
    // On success the call returns the type id, sets dp to the directory entry and fills ip_, which
    // the caller then has to free.
    EXPECT_EQ(rt_db_lookup_internal(dbip_, "c", &dp, &ip_, 0), ID_CONSTRAINT);
    EXPECT_EQ(dp, lookup("c"));
    rt_db_free_internal(&ip_);
    {
        DbLogCapture log;
        // Here the name is found but the object has no internal form, so the failure comes from
        // the conversion and not from the lookup.
        EXPECT_EQ(rt_db_lookup_internal(dbip_, "_GLOBAL", &dp, &ip_, 1), ID_NULL);
        EXPECT_TRUE(
            log.has("rt_db_lookup_internal() Failed to get internal form of object "
                    "'_GLOBAL'\n"));
    }
}

// A stored object cut short is refused, not read past its bytes.
TEST_F(InmemDb, TruncatedExternalIsUndecodable) {
    open({});
    Bytes obj = object_bytes("c", false, 1, ID_CONSTRAINT, {}, text_bytes("ID=2 N=3"));
    // Cuts eight bytes off the size while the object's own header still states the full length.
    // ext borrows the bytes of obj, so it must not be passed to zu_free_external.
    zu_external ext = {ZU_EXTERNAL_MAGIC, obj.size() - 8, obj.data()};
    DbLogCapture log;
    // An object whose framing cannot be decoded gives -3, distinct from the -1 used when the body
    // is rejected.
    EXPECT_EQ(rt_db_external5_to_internal5(&ip_, &ext, "c", dbip_, nullptr), -3);
    EXPECT_TRUE(log.has("rt_db_external5_to_internal5(c):  import failure\n")) << log.text();
    expect_empty(ip_);
}

// Objects read one after another from a file opened for writing (read from the file, not from a
// mapping) each keep what they read: a later read does not change an internal form still held.
TEST(FileDbInternal, FormsReadInTurnStayApart) {
    ScratchDir dir;
    const std::string path = dir.path("turns.g");
    struct rt_wdb *w = wdb_fopen(path.c_str());
    ASSERT_NE(w, nullptr);
    // The two boxes do not overlap, so data from one showing up in the other's form changes its
    // bounds and is noticed.
    const point_t lo1 = {0, 0, 0}, hi1 = {1, 2, 3}, lo2 = {10, 10, 10}, hi2 = {20, 30, 40};
    ASSERT_EQ(mk_rpp(w, "b1", lo1, hi1), 0);
    ASSERT_EQ(mk_rpp(w, "b2", lo2, hi2), 0);
    struct zu_list members;
    ZU_LIST_INIT(&members);
    mk_addmember("b1", &members, nullptr, 'u');
    mk_addmember("b2", &members, nullptr, '-');
    // r is a region with id 7 made from b1 minus b2. It is read between the two boxes, so the
    // reads alternate between kinds of object.
    ASSERT_EQ(mk_comb(w, "r", &members, 1, nullptr, nullptr, nullptr, 7, 0, 0, 0, 0, 0, 0), 0);
    // Closes the writer before the file is opened again for reading.
    wdb_close(w);

    struct db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    // The test depends on this: without a mapping, objects are read from the file, which is the
    // case where a reused read buffer could damage earlier forms.
    ASSERT_EQ(dbip->i->dbi_map_buf, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    struct rt_db_internal f1, fr, f2;
    // All three forms are read before any is examined. Checking each straight after its own read
    // would miss damage done by a later one.
    ASSERT_EQ(rt_db_get_internal(&f1, db_lookup(dbip, "b1", 0), dbip, nullptr), ID_ARB8);
    ASSERT_EQ(rt_db_get_internal(&fr, db_lookup(dbip, "r", 0), dbip, nullptr), ID_COMBINATION);
    ASSERT_EQ(rt_db_get_internal(&f2, db_lookup(dbip, "b2", 0), dbip, nullptr), ID_ARB8);
    const auto *a1 = static_cast<const struct rt_arb_internal *>(f1.idb_ptr);
    const auto *a2 = static_cast<const struct rt_arb_internal *>(f2.idb_ptr);
    // Computes the bounds of the eight corners, starting from the first, so the comparison does
    // not depend on the order in which the corners are stored.
    auto corners = [](const struct rt_arb_internal *a, point_t mn, point_t mx) {
        VMOVE(mn, a->pt[0]);
        VMOVE(mx, a->pt[0]);
        for (int k = 1; k < 8; k++) VMINMAX(mn, mx, a->pt[k]);
    };
    point_t mn, mx;
    corners(a1, mn, mx);
    EXPECT_TRUE(VNEAR_EQUAL(mn, lo1, 1e-12) && VNEAR_EQUAL(mx, hi1, 1e-12));
    corners(a2, mn, mx);
    EXPECT_TRUE(VNEAR_EQUAL(mn, lo2, 1e-12) && VNEAR_EQUAL(mx, hi2, 1e-12));
    const auto *comb = static_cast<const struct rt_comb_internal *>(fr.idb_ptr);
    // The tree text is allocated for the caller and freed below. It shows both member names and
    // the operator between them, so it covers the tree as a whole.
    char *text = rt_pr_tree_str(comb->tree);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "b1 - b2");
    zu_free(text, "rt_pr_tree_str");
    // The region id passed to mk_comb as a number comes back as attribute text.
    EXPECT_STREQ(zu_avs_get(&fr.idb_attrs, "region_id"), "7");
    rt_db_free_internal(&f1);
    rt_db_free_internal(&fr);
    rt_db_free_internal(&f2);
    db_close(dbip);
}

TEST(CvtToExt5, BuildsTheWholeObject) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_material_make(&OBJ[ID_MATERIAL], &ip, 0.0);
    zu_avs_init(&ip.idb_attrs, 2, "test");
    zu_avs_add(&ip.idb_attrs, "a", "1");

    zu_external ext;
    // Converts a form to a complete stored object in newly filled memory. The form stays with the
    // caller: it is used for a second conversion below and freed at the end of the test.
    ASSERT_EQ(rt_db_cvt_to_ext5(&ext, "mat", &ip, nullptr, 1, 1.0), 0);
    db5_raw_internal raw;
    // Decodes the result again, so the checks cover the layout of the object and not just the
    // return code.
    ASSERT_NE(db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes), nullptr);
    EXPECT_EQ(raw.major_type, 1);
    EXPECT_EQ(raw.minor_type, ID_MATERIAL);
    EXPECT_STREQ((const char *)raw.name.ext_buf, "mat");
    EXPECT_EQ(raw.body.ext_nbytes, 19u);
    EXPECT_EQ(external_bytes(raw.attributes), attr_block({{"a", "1"}}));
    // Released after the last look at raw, whose parts are not freed separately.
    zu_free_external(&ext);

    DbLogCapture log;
    // The name is part of a v5 object, so a null one is refused with -1 before anything is built.
    EXPECT_EQ(rt_db_cvt_to_ext5(&ext, nullptr, &ip, nullptr, 1, 1.0), -1);
    EXPECT_EQ(log.text(), "rt_db_cvt_to_external5 expecting non-NULL name parameter\n");
    rt_db_free_internal(&ip);
}

// A kind without a v4 writer writes nothing to the stream.
TEST(FwriteInternal, KindWithoutV4WriterIsRefused) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_material_make(&OBJ[ID_MATERIAL], &ip, 0.0);
    // tmpfile gives an empty stream that the system removes on closing, so the position checked
    // below starts at 0.
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    DbLogCapture log;
    EXPECT_EQ(rt_fwrite_internal(fp, "m", &ip, 1.0), -2);
    EXPECT_EQ(log.text(), "rt_file_put_internal(m): solid export failure\n");
    // The position must still be 0: a refusal after part of a record had been written would leave
    // a broken file.
    EXPECT_EQ(ftell(fp), 0);
    fclose(fp);
    rt_db_free_internal(&ip);
}

TEST(DirectoryFlags, OfInternalForms) {
    rt_comb_internal comb;
    memset(&comb, 0, sizeof(comb));
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // Points at a local variable, so this form must not go through rt_db_free_internal, which
    // would try to release it.
    ip.idb_ptr = &comb;

    ip.idb_type = ID_MATERIAL;
    EXPECT_EQ(db_flags_internal(&ip), RT_DIR_SOLID);
    ip.idb_type = ID_COMBINATION;
    EXPECT_EQ(db_flags_internal(&ip), RT_DIR_COMB);
    // For a combination the flags depend on its contents: with region_flag set, RT_DIR_REGION is
    // added to RT_DIR_COMB and does not replace it.
    comb.region_flag = 1;
    EXPECT_EQ(db_flags_internal(&ip), RT_DIR_COMB | RT_DIR_REGION);
}

TEST(DirectoryFlags, OfStoredObjects) {
    struct Case {
        const char *name;
        Bytes obj;
        int flags;
    };
    // Attribute-only and binary objects are not geometry. A combination counts as a region through
    // an attribute named region; another attribute, such as x, does not change its flags. The
    // one-byte bodies suffice because the flags come from the types and attributes.
    const Case cases[] = {
        {"attribute-only", global_object(), RT_DIR_NON_GEOM},
        {"binary", object_bytes("b", false, 9, 4, {}, {1}), RT_DIR_NON_GEOM},
        {"primitive", object_bytes("p", false, 1, ID_ARB8, {}, {1}), RT_DIR_SOLID},
        {"combination", object_bytes("c", false, 1, ID_COMBINATION, {}, {1}), RT_DIR_COMB},
        {"combination with other attributes",
         object_bytes("c", false, 1, ID_COMBINATION, attr_block({{"x", "1"}}), {1}), RT_DIR_COMB},
        {"region", object_bytes("r", false, 1, ID_COMBINATION, attr_block({{"region", "R"}}), {1}),
         RT_DIR_COMB | RT_DIR_REGION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db5_raw_internal raw;
        // A failed decode ends the test here, so the flags are not computed from an unfilled raw.
        ASSERT_NE(db5_get_raw_internal_ptr_len(&raw, c.obj.data(), c.obj.size()), nullptr);
        EXPECT_EQ(db_flags_raw_internal(&raw), c.flags);
    }
}

}  // namespace
