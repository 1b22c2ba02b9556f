// Binary uniform objects: type names, the stored body, text access, adjusting type and data,
// creating one from a file and retrieving one by name.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>

#include "db_fixture.h"

namespace {

// A binary internal of minor type `minor` holding a copy of `count` elements at `data`.
class BinObject {
  public:
    // rt_binunif_make leaves an empty record of minor type 12, so the constructor must set the
    // wanted type in two places, the internal header and the record. It checks neither the type
    // nor the count, which lets tests build objects of types that the library refuses, such as 8
    // and 9.
    BinObject(int minor, const void *data, size_t count) {
        RT_DB_INTERNAL_INIT(&ip);
        rt_binunif_make(&OBJ[ID_BINUNIF], &ip, 0.0);
        ip.idb_type = minor;
        rec()->type = (uint32_t)minor;
        // The element size comes from the minor type: three elements of type 5 take 6 bytes. With
        // a count of 0 nothing is allocated or copied, so data may be null, and the record keeps
        // the null data pointer it was made with.
        size_t bytes = count * db5_type_sizeof_h_binu(minor);
        if (bytes > 0) {
            rec()->data = zu_malloc(bytes, "test binunif");
            memcpy(rec()->data, data, bytes);
        }
        rec()->count = count;
    }
    // The object owns its record, the copied elements and the output string. Hand it on by
    // reference, as body_of does: a copy would hold the same pointers and both destructors would
    // free them.
    ~BinObject() {
        rt_db_free_internal(&ip);
        zu_vls_free(&out);
    }
    rt_binunif_internal *rec() { return static_cast<rt_binunif_internal *>(ip.idb_ptr); }
    // The length follows the record's present type and count, not those given to the constructor,
    // so the result stays right after rt_binunif_adjust has changed either. One element of type 3
    // gives 8 bytes.
    Bytes data_bytes() {
        const uint8_t *p = (const uint8_t *)rec()->data;
        return Bytes(p, p + rec()->count * db5_type_sizeof_h_binu((int)rec()->type));
    }
    std::string text() const { return zu_vls_cstr(&out); }

    rt_db_internal ip;
    zu_vls out = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
};

TEST(BinunifTypes, NamesOfMinorTypes) {
    struct Case {
        int major, minor;
        const char *name;  // null: none
    };
    // Major type 9 is the one rt_binunif_make sets. The last row pairs minor type 2, which has a
    // name under 9, with major type 1 and expects null, so the minor type alone does not decide.
    const Case cases[] = {
        {9, 2, "binary(float)"},
        {9, 3, "binary(double)"},
        {9, 4, "binary(u_8bit_int)"},
        {9, 5, "binary(u_16bit_int)"},
        {9, 6, "binary(u_32bit_int)"},
        {9, 7, "binary(u_64bit_int)"},
        {9, 12, "binary(8bit_int)"},
        {9, 13, "binary(16bit_int)"},
        {9, 14, "binary(32bit_int)"},
        {9, 15, "binary(64bit_int)"},
        {9, 0, nullptr},
        {9, 1, nullptr},
        {9, 9, nullptr},
        {9, 16, nullptr},
        {9, -1, nullptr},
        {1, 2, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "/" << c.minor);
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = c.major;
        ip.idb_minor_type = c.minor;
        // The two type fields in the header are enough to get a name; the test makes no element
        // record.
        const char *name = rt_binunif_typestr(&ip);
        if (c.name)
            EXPECT_STREQ(name, c.name);
        else
            EXPECT_EQ(name, nullptr);
    }
    // A null internal is accepted and has no name.
    EXPECT_EQ(rt_binunif_typestr(nullptr), nullptr);
}

// Exports the object at scale 1.0 and hands back a copy of the body, with the status in *ret. An
// export that leaves no buffer gives empty bytes, the same as an object without elements, so
// callers must look at *ret to tell refusal from emptiness. The copy is made before the buffer is
// freed.
Bytes body_of(BinObject &b, int *ret) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    *ret = rt_binunif_export5(&ext, &b.ip, 1.0, nullptr);
    Bytes out = ext.ext_buf ? external_bytes(ext) : Bytes();
    zu_free_external(&ext);
    return out;
}

// The expected bytes have the most significant byte first whatever the host's own order. 1.0f has
// the bit pattern 3f800000 and becomes 3f 80 00 00; the integer -2 becomes ff ff ff fe. One-byte
// elements come out as they went in.
TEST(BinunifBody, ElementsInNetworkOrder) {
    const float floats[] = {1.0f, -2.0f, 0.5f};
    const double doubles[] = {1.0};
    const uint16_t shorts[] = {0x1234, 0xabcd};
    const int32_t ints[] = {-2, 0x01020304};
    const uint8_t bytes[] = {9, 8, 7};
    struct Case {
        const char *name;
        int minor;
        const void *data;
        size_t count;
        Bytes body;
    };
    const Case cases[] = {
        {"floats", 2, floats, 3, {0x3f, 0x80, 0, 0, 0xc0, 0, 0, 0, 0x3f, 0, 0, 0}},
        {"double", 3, doubles, 1, {0x3f, 0xf0, 0, 0, 0, 0, 0, 0}},
        {"16-bit", 5, shorts, 2, {0x12, 0x34, 0xab, 0xcd}},
        {"32-bit", 14, ints, 2, {0xff, 0xff, 0xff, 0xfe, 1, 2, 3, 4}},
        {"8-bit", 12, bytes, 3, {9, 8, 7}},
        {"no elements", 2, floats, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BinObject b(c.minor, c.data, c.count);
        // Starts at a value that is not expected from the export, so the 0 checked below must come
        // from it. The body comparison has to stay first because it makes the call that sets ret.
        int ret = -100;
        EXPECT_EQ(body_of(b, &ret), c.body);
        EXPECT_EQ(ret, 0);
    }
}

TEST(BinunifBody, SixtyFourBitElementsAreRefused) {
    const uint64_t big[] = {1, 2};
    BinObject b(7, big, 2);
    // The capture starts after the object is built, so the exact comparison below covers what is
    // logged from the export onwards.
    DbLogCapture log;
    int ret = 0;
    EXPECT_EQ(body_of(b, &ret), Bytes());
    EXPECT_EQ(ret, -1);
    EXPECT_EQ(log.text(), "rt_binunif_export5() Can't handle 64-bit integers yet\n");
}

// T gives the minor type as a decimal number and D the bytes as two lower-case hex digits apiece
// without separators. A null attribute gives the whole object in one form, with a newline after
// the opening brace. An unknown attribute returns 1 and puts its message in the same output
// string, not just in the log.
TEST(BinunifText, GetTypeDataAndAll) {
    const uint8_t bytes[] = {0x0a, 0x0b, 0x0c};
    BinObject b(4, bytes, 3);
    EXPECT_EQ(rt_binunif_get(&b.out, &b.ip, "T"), 0);
    EXPECT_EQ(b.text(), "4");
    zu_vls_trunc(&b.out, 0);
    EXPECT_EQ(rt_binunif_get(&b.out, &b.ip, "D"), 0);
    EXPECT_EQ(b.text(), "0a0b0c");
    // Leftover text shows that the call with a null attribute replaces the contents of the string:
    // the comparison below has no trace of it.
    zu_vls_strcpy(&b.out, "old text");
    EXPECT_EQ(rt_binunif_get(&b.out, &b.ip, nullptr), 0);
    EXPECT_EQ(b.text(), "binunif T 4 D {\n0a0b0c}");
    zu_vls_trunc(&b.out, 0);
    EXPECT_EQ(rt_binunif_get(&b.out, &b.ip, "Q"), 1);
    EXPECT_EQ(b.text(), "Binary object has no attribute 'Q'");
}

// Forty-one bytes are the fewest that need a second line. The break stands between bytes 39 and
// 40, so the text ends in a newline followed by 28, the hex form of 40, and there is no newline
// after the last byte.
TEST(BinunifText, DataBreaksLinesEveryFortyBytes) {
    uint8_t bytes[41];
    for (int i = 0; i < 41; i++) bytes[i] = (uint8_t)i;
    BinObject b(4, bytes, 41);
    EXPECT_EQ(rt_binunif_get(&b.out, &b.ip, "D"), 0);
    std::string want;
    char hex[3];
    for (int i = 0; i < 41; i++) {
        if (i == 40) want += "\n";
        snprintf(hex, sizeof(hex), "%2.2x", i);
        want += hex;
    }
    EXPECT_EQ(b.text(), want);
}

TEST(BinunifText, GetOfSixtyFourBitDataFails) {
    const uint64_t big[] = {1};
    BinObject b(15, big, 1);
    DbLogCapture log;
    // The old text must be gone afterwards: on failure the message replaces it instead of being
    // added to it.
    zu_vls_strcpy(&b.out, "old");
    EXPECT_EQ(rt_binunif_get(&b.out, &b.ip, "D"), 1);
    EXPECT_EQ(b.text(), "Failed to export binary object!!\n");
}

// The text states the element count and a plural type name. For types 8 and 9 the call returns 1,
// leaves the output empty and reports through the log.
TEST(BinunifText, Describe) {
    struct Case {
        int minor;
        int ret;
        const char *text;
    };
    const Case cases[] = {
        {2, 0, "uniform-array binary object (BINUNIF)\n0 floats\n"},
        {3, 0, "uniform-array binary object (BINUNIF)\n0 doubles\n"},
        {4, 0, "uniform-array binary object (BINUNIF)\n0 unsigned 8-bit ints\n"},
        {6, 0, "uniform-array binary object (BINUNIF)\n0 unsigned 32-bit ints\n"},
        {13, 0, "uniform-array binary object (BINUNIF)\n0 16-bit ints\n"},
        {8, 1, ""},
        {9, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.minor);
        BinObject b(c.minor, nullptr, 0);
        DbLogCapture log;
        EXPECT_EQ(rt_binunif_describe(&b.out, &b.ip, 1, 1.0), c.ret);
        EXPECT_EQ(b.text(), c.text);
        // Compares two truth values, so the log message is required for the refused types and
        // forbidden for the others.
        EXPECT_EQ(log.has("This shouldn't happen"), c.ret == 1);
    }
}

// Changing the type reinterprets the stored bytes and does not convert values. Five bytes viewed
// as doubles of 8 bytes need one whole element, so three zero bytes are added and the count drops
// from 5 to 1. The type in the record and the one in the header must change together.
TEST(BinunifAdjust, TypeKeepsTheBytesAndPadsToWholeElements) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    BinObject b(4, bytes, 5);
    const char *argv[] = {"T", "d"};
    EXPECT_EQ(rt_binunif_adjust(&b.out, &b.ip, 2, argv), 0);
    EXPECT_EQ(b.rec()->type, 3u);
    EXPECT_EQ(b.ip.idb_type, 3);
    EXPECT_EQ(b.rec()->count, 1u);
    EXPECT_EQ(b.data_bytes(), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST(BinunifAdjust, TypeValues) {
    struct Case {
        const char *value;
        int ret;
        uint32_t type;  // the type afterwards
        const char *text;
    };
    // A value is either a type number or a single letter: c selects the unsigned type 4, S and L
    // the signed types 13 and 15. Numbers without a type and unknown single letters share one
    // message, while a longer word such as xy gets the list of letters. A refused value leaves
    // type 4 in place.
    const Case cases[] = {
        {"3", 0, 3, ""},
        {"L", 0, 15, ""},
        {"S", 0, 13, ""},
        {"c", 0, 4, ""},
        {"9", 1, 4, "Illegal value for binary type: 9"},
        {"20", 1, 4, "Illegal value for binary type: 20"},
        {"q", 1, 4, "Illegal value for binary type: q"},
        {"1", 1, 4, "Illegal value for binary type: 1"},
        {"xy", 1, 4, "Illegal type: xy, must be 'f', 'd', 'c', 'i', 'l', 'C', 'S', 'I', or 'L'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const uint8_t bytes[] = {1, 2};
        BinObject b(4, bytes, 2);
        const char *argv[] = {"T", c.value};
        EXPECT_EQ(rt_binunif_adjust(&b.out, &b.ip, 2, argv), c.ret);
        EXPECT_EQ(b.rec()->type, c.type);
        EXPECT_EQ(b.text(), c.text);
    }
}

TEST(BinunifAdjust, DataFromHexWords) {
    struct Case {
        const char *value;
        int ret;
        Bytes data;  // the data afterwards
        const char *text;
    };
    // Spaces may separate groups of digits, and both letter cases are read. An empty value
    // succeeds and leaves no elements. Bad digits or an odd number of them return 1 with a
    // message, but an unbalanced brace returns -1 without one. In the failing cases the old byte 7
    // must survive.
    const Case cases[] = {
        {"0a 0b0c", 0, {0x0a, 0x0b, 0x0c}, ""},
        {"FF", 0, {0xff}, ""},
        {"", 0, {}, ""},
        {"abc", 1, {7}, "Hex form of binary data must have an even number of hex digits"},
        {"0g", 1, {7}, "Illegal hex digit in binary data: 0g"},
        {"{0a", -1, {7}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const uint8_t seven[] = {7};
        BinObject b(4, seven, 1);
        const char *argv[] = {"D", c.value};
        EXPECT_EQ(rt_binunif_adjust(&b.out, &b.ip, 2, argv), c.ret);
        EXPECT_EQ(b.data_bytes(), c.data);
        EXPECT_EQ(b.text(), c.text);
    }
}

// The count follows the element size; unknown keys and a lone argument are skipped.
TEST(BinunifAdjust, DataCountsWholeElements) {
    BinObject b(5, nullptr, 0);
    // Arguments are taken as key and value pairs: X with 1 is passed over, D is applied, and the
    // last T has no value, so the type stays 5. Twelve hex digits are 6 bytes, which make 3
    // elements of 2 bytes. The bytes are kept in the order written, without swapping.
    const char *argv[] = {"X", "1", "D", "000100020003", "T"};
    EXPECT_EQ(rt_binunif_adjust(&b.out, &b.ip, 5, argv), 0);
    EXPECT_EQ(b.rec()->count, 3u);
    EXPECT_EQ(b.data_bytes(), (Bytes{0, 1, 0, 2, 0, 3}));
}

// A count of 0 with a null data pointer is the valid empty state of a new record. Freeing the
// internal also clears its record pointer.
TEST(BinunifMake, EmptyEightBitObject) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_binunif_make(&OBJ[ID_BINUNIF], &ip, 0.0);
    EXPECT_EQ(ip.idb_major_type, 9);
    EXPECT_EQ(ip.idb_type, 12);
    EXPECT_EQ(ip.idb_functab, &OBJ[ID_BINUNIF]);
    auto *bip = static_cast<rt_binunif_internal *>(ip.idb_ptr);
    ASSERT_NE(bip, nullptr);
    EXPECT_EQ(bip->magic, RT_BINUNIF_INTERNAL_MAGIC);
    EXPECT_EQ(bip->type, 12u);
    EXPECT_EQ(bip->count, 0u);
    EXPECT_EQ(bip->data, nullptr);
    rt_db_free_internal(&ip);
    EXPECT_EQ(ip.idb_ptr, nullptr);
}

// rt_binunif_make insists on being given its own row of OBJ; another row ends the process with
// code 12. EXPECT_EXIT runs the call in a child process, so the test run itself goes on.
TEST(BinunifMakeDeathTest, OtherRowIsFatal) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    EXPECT_EXIT(rt_binunif_make(&OBJ[ID_MATERIAL], &ip, 0.0), testing::ExitedWithCode(12),
                "ZU_ASSERT FAILED");
}

// A database (in memory, or in a file) with a geometry object, and a scratch directory for
// input files.
class BinunifDb : public testing::TestWithParam<bool> {
  protected:
    // Both variants start from the same image, so a difference in results comes from the storage.
    // The image is a member, which keeps the bytes given to db_dirbuild_inmem alive until after
    // TearDown has closed the database.
    void SetUp() override {
        bytes_ = concat({new_database_bytes(),
                         object_bytes("geom", false, 1, ID_CONSTRAINT, {}, text_bytes("ID=1"))});
        // Must come before the first ASSERT: a failed one leaves SetUp early, yet TearDown still
        // runs and frees ip_.
        RT_DB_INTERNAL_INIT(&ip_);
        if (GetParam()) {
            dbip_ = db_open_inmem();
            ASSERT_NE(dbip_, nullptr);
            ASSERT_EQ(db_dirbuild_inmem(dbip_, bytes_.data(), (b_off_t)bytes_.size()), 0);
            wdbp_ = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM);
        } else {
            std::string file = dir_.path("bin.g");
            write_file(file, bytes_);
            // Opened for writing because the tests add objects to the database.
            dbip_ = db_open(file.c_str(), "rw");
            ASSERT_NE(dbip_, nullptr);
            ASSERT_EQ(db_dirbuild(dbip_), 0);
            wdbp_ = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_DISK);
        }
        ASSERT_NE(wdbp_, nullptr);
    }
    void TearDown() override {
        rt_db_free_internal(&ip_);
        // The handle is null when opening failed in SetUp.
        if (dbip_) db_close(dbip_);
    }

    Bytes bytes_;
    ScratchDir dir_;
    db_i *dbip_ = nullptr;
    rt_wdb *wdbp_ = nullptr;
    rt_db_internal ip_;
};

TEST_P(BinunifDb, MakeFromFileAndRetrieve) {
    std::string file = dir_.path("ten.bin");
    // Ten bytes hold one double of 8 bytes; the two trailing ee bytes do not fill a second element
    // and are dropped. The final 0 in the call below sets no limit on the count.
    write_file(file, {0x3f, 0xf0, 0, 0, 0, 0, 0, 0, 0xee, 0xee});
    ASSERT_EQ(rt_mk_binunif(wdbp_, "one", file.c_str(), 3, 0), 0);
    ASSERT_EQ(rt_retrieve_binunif(&ip_, dbip_, "one"), 0);
    auto *bip = static_cast<rt_binunif_internal *>(ip_.idb_ptr);
    ASSERT_EQ(bip->count, 1u);
    EXPECT_EQ(bip->type, 3u);
    // The file holds host doubles: compare the bytes as stored.
    double want;
    // On a little-endian host these bytes are a tiny number and not 1.0. The comparison holds
    // either way, since want is read from them in host order and storing followed by retrieving
    // must restore that order.
    const uint8_t raw[8] = {0x3f, 0xf0, 0, 0, 0, 0, 0, 0};
    memcpy(&want, raw, 8);
    EXPECT_EQ(((double *)bip->data)[0], want);
}

TEST_P(BinunifDb, MaximumCountLimitsTheElements) {
    std::string file = dir_.path("bytes.bin");
    write_file(file, {1, 2, 3, 4, 5, 6});
    // The first 4 is the minor type, one byte per element, and the second is the highest count. Of
    // the six bytes in the file the first four are kept.
    ASSERT_EQ(rt_mk_binunif(wdbp_, "few", file.c_str(), 4, 4), 0);
    ASSERT_EQ(rt_retrieve_binunif(&ip_, dbip_, "few"), 0);
    auto *bip = static_cast<rt_binunif_internal *>(ip_.idb_ptr);
    ASSERT_EQ(bip->count, 4u);
    EXPECT_EQ(((uint8_t *)bip->data)[3], 4);
}

TEST_P(BinunifDb, RefusedInputs) {
    std::string file = dir_.path("ten.bin");
    write_file(file, Bytes(10, 1));
    struct Case {
        const char *name;
        std::string path;
        unsigned minor;
        const char *message;
    };
    // The first two rows name a file that exists, so the type must be what is refused. The message
    // for the missing file is matched up to the bracket because a path that varies from run to run
    // comes after it.
    const Case cases[] = {
        {"minor 8", file, 8, "Unrecognized minor type (8)!\n"},
        {"minor 16", file, 16, "Unrecognized minor type (16)!\n"},
        {"missing file", dir_.path("none.bin"), 3, "Cannot stat input file ("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DbLogCapture log;
        EXPECT_EQ(rt_mk_binunif(wdbp_, "x", c.path.c_str(), c.minor, 0), -1);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        // A refused call must leave no directory entry behind.
        EXPECT_EQ(db_lookup(dbip_, "x", 0), nullptr);
    }
}

// The object geom exists but is of major type 1, so finding the name is not enough. After the
// refusal ip_ must hold no record, which also leaves nothing for TearDown to free twice.
TEST_P(BinunifDb, RetrieveRefusesOtherObjects) {
    DbLogCapture log;
    EXPECT_EQ(rt_retrieve_binunif(&ip_, dbip_, "geom"), -1);
    EXPECT_EQ(ip_.idb_ptr, nullptr);
    EXPECT_EQ(rt_retrieve_binunif(&ip_, dbip_, "missing"), -1);
}

INSTANTIATE_TEST_SUITE_P(Storage, BinunifDb, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &p) {
                             return p.param ? "InMemory" : "File";
                         });

}  // namespace
