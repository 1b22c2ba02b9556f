// Attribute blocks, in-place attribute updates of stored objects and the identification in _GLOBAL.

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <tracer/attr.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/wdb.h>
#include <zu/ptbl.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/malloc.h>

#include "../../libzu/tests/log_capture.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Turns blank-separated hexadecimal numbers into bytes, so test data can be written as it lies in
// a block. Reading ends at the first word that is no hexadecimal number; an empty string gives no
// bytes.
Bytes hex(const char *text) {
    Bytes out;
    std::istringstream in(text);
    unsigned v;
    while (in >> std::hex >> v) out.push_back((unsigned char)v);
    return out;
}

// The result borrows the vector's memory: the vector must outlive it, and it must never go to
// zu_free_external. No bytes become a null pointer with length 0.
zu_external view_of(const Bytes &b) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, b.size(), b.empty() ? nullptr : const_cast<unsigned char *>(b.data())};
    return ext;
}

Pairs pairs_of(const zu_attribute_value_set &avs) {
    Pairs out;
    // A std::string cannot be made from a null pointer, so a null value is represented by the text
    // "(null)".
    for (size_t i = 0; i < avs.count; i++)
        out.push_back({avs.avp[i].name, avs.avp[i].value ? avs.avp[i].value : "(null)"});
    return out;
}

// An attribute set filled from pairs, released at the end of the scope.
struct Avs {
    // The set is a member that tests pass by address. Library calls that release its content leave
    // a valid empty set, so the destructor may still run on it.
    explicit Avs(const Pairs &pairs) {
        zu_avs_init(&set, 4, "test avs");
        for (const auto &p : pairs) zu_avs_add(&set, p.first.c_str(), p.second.c_str());
    }
    ~Avs() { zu_avs_free(&set); }
    zu_attribute_value_set set;
};

TEST(AttrBlock, ExportWritesPairsInSetOrder) {
    Avs avs(Pairs{{"region", "R"}, {"los", "100"}});
    zu_external ext;
    db5_export_attributes(&ext, &avs.set);
    EXPECT_EQ(ext.ext_magic, ZU_EXTERNAL_MAGIC);
    // Each pair is written as name, NUL, value, NUL, and one more NUL closes the block: 7 + 2 + 4
    // + 4 bytes for the two pairs plus 1 gives 18.
    EXPECT_EQ(Bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes),
              hex("72 65 67 69 6f 6e 00 52 00 6c 6f 73 00 31 30 30 00 00"));
    zu_free_external(&ext);
}

TEST(AttrBlock, ExportOfEmptyAndMissingValues) {
    zu_attribute_value_set avs;
    zu_avs_init(&avs, 2, "test avs");
    zu_avs_add(&avs, "a", "");
    // A null value is written just like an empty one, so the difference between a and b is gone in
    // the block.
    zu_avs_add(&avs, "b", nullptr);
    zu_external ext;
    db5_export_attributes(&ext, &avs);
    EXPECT_EQ(Bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes), hex("61 00 00 62 00 00 00"));
    zu_free_external(&ext);
    zu_avs_free(&avs);
}

TEST(AttrBlock, EmptySetExportsNothing) {
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    zu_external ext;
    // A leftover length, to show that export fills in the structure itself rather than relying on
    // the caller to clear it. An empty set gets no buffer at all, not even the closing NUL, so
    // there is nothing to free.
    ext.ext_nbytes = 99;
    db5_export_attributes(&ext, &avs);
    EXPECT_EQ(ext.ext_magic, ZU_EXTERNAL_MAGIC);
    EXPECT_EQ(ext.ext_nbytes, 0u);
    EXPECT_EQ(ext.ext_buf, nullptr);
}

TEST(AttrBlock, Import) {
    // A valid block is at least 4 bytes long and has its closing NUL as the very last byte,
    // neither missing nor followed by another. Blocks that are too short, overlong or repeat a
    // name are refused silently; those in which a string or the closing NUL is missing also log
    // that the buffer ran out.
    struct Case {
        const char *name;
        const char *bytes;
        int result;
        Pairs pairs;
        const char *message;  // expected in the log, or null for silence
    } cases[] = {
        {"one pair, empty value", "61 00 00 00", 1, {{"a", ""}}, nullptr},
        {"two pairs in block order", "72 00 52 00 6c 00 31 00 00", 2, {{"r", "R"}, {"l", "1"}},
         nullptr},
        {"a NUL after the closing NUL", "61 00 00 00 00", -1, {}, nullptr},
        {"shorter than 4 bytes", "61 00 00", -1, {}, nullptr},
        {"empty block", "", -1, {}, nullptr},
        {"value without its NUL", "61 00 62 00 63 00 64 64", -1, {},
         "db5_import_attributes() ran off end of buffer, database is probably corrupted\n"},
        {"name without a value", "61 62 63 00", -1, {}, "ran off end of buffer"},
        {"no closing NUL", "61 00 62 00", -1, {}, "ran off end of buffer"},
        {"a name twice", "61 00 31 00 61 00 32 00 00", -1, {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = hex(c.bytes);
        zu_external ext = view_of(b);
        zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        LogCapture log;
        EXPECT_EQ(db5_import_attributes(&avs, &ext), c.result);
        // After a refusal the content of the set is left open, so the pairs are compared only on
        // success.
        if (c.result >= 0) {
            EXPECT_EQ(pairs_of(avs), c.pairs);
        }
        // A message is searched for as a part of the log, while a null message demands complete
        // silence.
        if (c.message) {
            EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        } else {
            EXPECT_EQ(log.text(), "");
        }
        zu_avs_free(&avs);
    }
}

TEST(AttrBlock, RoundTrip) {
    // Picks values that a careless format would damage: blanks, braces and an empty string in the
    // middle of the block.
    Avs avs(Pairs{{"region_id", "1000"}, {"shader", "plastic {sh 4}"}, {"z", ""}, {"color", "0/255/0"}});
    zu_external ext;
    db5_export_attributes(&ext, &avs.set);
    zu_attribute_value_set back;
    zu_avs_init_empty(&back);
    EXPECT_EQ(db5_import_attributes(&back, &ext), 4);
    EXPECT_EQ(pairs_of(back), pairs_of(avs.set));
    zu_avs_free(&back);
    zu_free_external(&ext);
}

TEST(AttrBlockDeathTest, WrongMagicIsFatal) {
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    // With the magic number destroyed the set no longer counts as one, and export must stop before
    // it reads the other fields.
    avs.magic = 0;
    zu_external ext;
    EXPECT_EXIT(db5_export_attributes(&ext, &avs), testing::ExitedWithCode(12),
                "ERROR: bad pointer .* s/b zu_attribute_value_set");
    // Left without initialisation: the call is expected to end at the null block, and the message
    // names that pointer, not the set.
    zu_attribute_value_set out;
    EXPECT_EXIT(db5_import_attributes(&out, nullptr), testing::ExitedWithCode(12),
                "ERROR: NULL zu_external pointer");
}

// A v5 database file in /tmp with objects written by hand.
class AttrDb : public testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkstemp replaces the X characters with the name it chose. The
        // file it creates reserves that name; the descriptor is closed at once, as db_create works
        // on the path.
        char tmpl[] = "/tmp/zarvik_attr_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = tmpl;
        dbip_ = db_create(path_.c_str(), 5);
        ASSERT_NE(dbip_, nullptr);
    }
    void TearDown() override {
        // The pointer may be null when opening or reopening failed. The file is removed afterwards
        // in either case.
        if (dbip_) db_close(dbip_);
        unlink(path_.c_str());
    }

    // Writes an object with the given attribute block bytes and body.
    directory *put_raw(const char *name, const Bytes &attrs, const Bytes &body, int hidden = 0,
                       int major = 1, int minor = 30) {
        // The attribute bytes go into the object as given and are not parsed on the way. That is
        // what lets a test store a block that db5_import_attributes would refuse.
        zu_external ae = view_of(attrs), be = view_of(body);
        zu_external obj;
        db5_export_object3(&obj, 0, name, (unsigned char)hidden, &ae, &be, major, minor, 0, 0);
        unsigned char mt = (unsigned char)minor;
        // The entry starts without a place in the file, with a phony address and length 0;
        // db_put_external then stores the object for it.
        directory *dp = db_diradd(dbip_, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &mt);
        EXPECT_NE(dp, nullptr);
        if (dp) {
            // db_diradd was told only the minor type, so the major type has to be set on the entry
            // by hand.
            dp->d_major_type = (unsigned char)major;
            EXPECT_EQ(db_put_external(&obj, dp, dbip_), 0);
        }
        zu_free_external(&obj);
        return dp;
    }

    // Builds a well-formed block from pairs and stores it through put_raw. The default body is a
    // short known pattern by which tests see whether an attribute update left it alone.
    directory *put(const char *name, const Pairs &attrs, const Bytes &body = hex("01 02 03")) {
        Avs avs(attrs);
        zu_external ae;
        db5_export_attributes(&ae, &avs.set);
        // The block is copied so that the exported buffer can be released before the write. An
        // empty set has no buffer and gives an empty vector, which stores an object without
        // attributes.
        Bytes block(ae.ext_buf, ae.ext_buf + ae.ext_nbytes);
        zu_free_external(&ae);
        return put_raw(name, block, body);
    }

    // The stored object of a name, decoded; the bytes stay in `stored_`.
    bool load(const char *name, db5_raw_internal *raw) {
        // Drops the bytes of the previous load. The decoded parts point into stored_, so a raw
        // structure filled earlier must not be used after another load.
        zu_free_external(&stored_);
        directory *dp = db_lookup(dbip_, name, 0);
        if (!dp || db_get_external(&stored_, dp, dbip_) < 0) return false;
        return db5_get_raw_internal_ptr_len(raw, stored_.ext_buf, stored_.ext_nbytes) != nullptr;
    }

    // Failures come back as a made-up pair, so that a comparison in the test fails and prints the
    // reason. An object without an attribute section gives an empty list.
    Pairs stored_attrs(const char *name) {
        db5_raw_internal raw;
        if (!load(name, &raw)) return {{"load", "failed"}};
        if (!raw.a_present) return {};
        zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        if (db5_import_attributes(&avs, &raw.attributes) < 0) return {{"import", "failed"}};
        Pairs out = pairs_of(avs);
        zu_avs_free(&avs);
        return out;
    }

    // Closes the database and reads it again from the file, so what is seen afterwards was really
    // written. Directory entries obtained earlier belong to the closed database and must be looked
    // up anew.
    void reopen(const char *mode) {
        db_close(dbip_);
        dbip_ = db_open(path_.c_str(), mode);
        ASSERT_NE(dbip_, nullptr);
        // Opening alone does not fill the directory; this scan has to run before names can be
        // looked up.
        ASSERT_EQ(db_dirbuild(dbip_), 0);
    }

    // Runs after TearDown. The bytes are a copy independent of the database, so they can be
    // released once it is closed.
    ~AttrDb() override { zu_free_external(&stored_); }

    std::string path_;
    db_i *dbip_ = nullptr;
    // Starts as a valid empty buffer because the first load releases it before filling it.
    zu_external stored_ = {ZU_EXTERNAL_MAGIC, 0, nullptr};
};

TEST_F(AttrDb, UpdateAppendsNewNamesLastFirst) {
    directory *dp = put("obj", {{"x", "0"}});
    ASSERT_NE(dp, nullptr);
    Avs avs(Pairs{{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(db5_update_attributes(dp, &avs.set, dbip_), 0);
    EXPECT_EQ(avs.set.count, 0u);  // released, still a valid set
    EXPECT_EQ(avs.set.magic, ZU_AVS_MAGIC);
    // Existing attributes keep their place. New ones are taken from the end of the given set, so b
    // is stored before a.
    EXPECT_EQ(stored_attrs("obj"), (Pairs{{"x", "0"}, {"b", "2"}, {"a", "1"}}));
}

TEST_F(AttrDb, UpdateOnObjectWithoutAttributes) {
    // Without an attribute section to extend, the update has to create one; the order of new names
    // is the same as above.
    directory *dp = put("obj", {});
    ASSERT_NE(dp, nullptr);
    Avs avs(Pairs{{"a", "1"}, {"b", "2"}});
    EXPECT_EQ(db5_update_attributes(dp, &avs.set, dbip_), 0);
    EXPECT_EQ(stored_attrs("obj"), (Pairs{{"b", "2"}, {"a", "1"}}));
}

TEST_F(AttrDb, UpdateReplacesValuesInPlaceAndKeepsEmptyOnes) {
    directory *dp = put("reg", {{"color", "255 0 0"}, {"region", "R"}});
    ASSERT_NE(dp, nullptr);
    Avs avs(Pairs{{"color", ""}});
    EXPECT_EQ(db5_update_attributes(dp, &avs.set, dbip_), 0);
    // The new value takes the place of the old one, so color stays ahead of region. An empty value
    // is stored as such and does not remove the attribute.
    EXPECT_EQ(stored_attrs("reg"), (Pairs{{"color", ""}, {"region", "R"}}));
    // The body is carried over unchanged.
    db5_raw_internal raw;
    ASSERT_TRUE(load("reg", &raw));
    EXPECT_EQ(Bytes(raw.body.ext_buf, raw.body.ext_buf + raw.body.ext_nbytes), hex("01 02 03"));
}

TEST_F(AttrDb, ReplaceMakesTheSetExactAndKeepsTheRest) {
    // Stored hidden and with types other than the defaults of put_raw, so the checks below show
    // that a replacement of the attributes carries over the header fields, name and body.
    directory *dp = put_raw("bin", hex("6f 6c 64 00 31 00 00"), hex("aa bb"), 1, 9, 4);
    ASSERT_NE(dp, nullptr);
    Avs avs(Pairs{{"k", "v"}});
    EXPECT_EQ(db5_replace_attributes(dp, &avs.set, dbip_), 0);
    EXPECT_EQ(avs.set.count, 0u);
    EXPECT_EQ(stored_attrs("bin"), (Pairs{{"k", "v"}}));
    db5_raw_internal raw;
    ASSERT_TRUE(load("bin", &raw));
    EXPECT_EQ(raw.h_name_hidden, DB5HDR_HFLAGS_HIDDEN_OBJECT);
    EXPECT_EQ(raw.major_type, 9);
    EXPECT_EQ(raw.minor_type, 4);
    EXPECT_STREQ((const char *)raw.name.ext_buf, "bin");
    EXPECT_EQ(Bytes(raw.body.ext_buf, raw.body.ext_buf + raw.body.ext_nbytes), hex("aa bb"));
}

TEST_F(AttrDb, ReplaceWithEmptySetDropsTheAttributeSection) {
    directory *dp = put("obj", {{"a", "1"}});
    ASSERT_NE(dp, nullptr);
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    EXPECT_EQ(db5_replace_attributes(dp, &avs, dbip_), 0);
    db5_raw_internal raw;
    ASSERT_TRUE(load("obj", &raw));
    // No section at all is written, not an empty one, and the body directly after the name must
    // still be found.
    EXPECT_EQ(raw.a_present, 0);
    EXPECT_EQ(raw.attributes.ext_nbytes, 0u);
    EXPECT_EQ(Bytes(raw.body.ext_buf, raw.body.ext_buf + raw.body.ext_nbytes), hex("01 02 03"));
}

TEST_F(AttrDb, MalformedStoredAttributesRefuseTheUpdate) {
    // This block repeats a name, which import refuses.
    directory *dp = put_raw("bad", hex("61 00 31 00 61 00 32 00 00"), hex("01"));
    ASSERT_NE(dp, nullptr);
    db5_raw_internal raw;
    ASSERT_TRUE(load("bad", &raw));
    // A copy, since the next load releases the buffer it is taken from.
    const Bytes before(stored_.ext_buf, stored_.ext_buf + stored_.ext_nbytes);

    Avs avs(Pairs{{"a", "3"}});
    LogCapture log;
    EXPECT_EQ(db5_update_attributes(dp, &avs.set, dbip_), -8);
    EXPECT_NE(log.text().find("db5_update_attributes(bad):  mal-formed attributes in database\n"),
              std::string::npos);
    // After a failure the set still belongs to the caller with its content, unlike after a
    // success, which empties it.
    EXPECT_EQ(pairs_of(avs.set), (Pairs{{"a", "3"}}));
    ASSERT_TRUE(load("bad", &raw));
    // The whole stored object is compared byte for byte, so a partial rewrite would show.
    EXPECT_EQ(Bytes(stored_.ext_buf, stored_.ext_buf + stored_.ext_nbytes), before);
}

TEST_F(AttrDb, ReadOnlyDatabaseRefusesAndKeepsTheCallersSet) {
    put("obj", {{"a", "1"}});
    reopen("r");
    // Looked up after the reopen: the entry returned by put went with the closed database.
    directory *dp = db_lookup(dbip_, "obj", 0);
    ASSERT_NE(dp, nullptr);
    struct Case {
        const char *name;
        // Both functions have the same signature, so one table can drive them.
        int (*call)(directory *, zu_attribute_value_set *, db_i *);
        const char *message;
    } cases[] = {
        {"update", db5_update_attributes, "db5_update_attributes(%s):  READ-ONLY file\n"},
        {"replace", db5_replace_attributes, "db5_replace_attributes(%s):  READ-ONLY file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Avs avs(Pairs{{"b", "2"}, {"c", "3"}});
        LogCapture log;
        EXPECT_EQ(c.call(dp, &avs.set, dbip_), -1);
        EXPECT_EQ(pairs_of(avs.set), (Pairs{{"b", "2"}, {"c", "3"}}));
        char want[512];
        // The message contains the file name, which differs from run to run, so the expected text
        // is filled in here.
        snprintf(want, sizeof(want), c.message, dbip_->dbi_filename);
        EXPECT_NE(log.text().find(want), std::string::npos) << log.text();
    }
    EXPECT_EQ(stored_attrs("obj"), (Pairs{{"a", "1"}}));
}

TEST_F(AttrDb, UpdatesReachTheFile) {
    put("obj", {{"a", "1"}});
    EXPECT_EQ(db5_update_attribute("obj", "shader", "plastic", dbip_), 0);
    // Discards everything held in memory; the attributes compared next come from the file.
    reopen("rw");
    EXPECT_EQ(stored_attrs("obj"), (Pairs{{"a", "1"}, {"shader", "plastic"}}));
}

TEST_F(AttrDb, UpdateAttributeOfMissingObject) {
    LogCapture log;
    EXPECT_EQ(db5_update_attribute("nosuch", "a", "1", dbip_), -1);
}

TEST_F(AttrDb, UpdateIdentWithTheDatabasesOwnTitle) {
    // Changing only the units passes the current title back in.
    ASSERT_EQ(db5_update_ident(dbip_, "Kept title", 1.0), 0);
    // The argument is the very string the call is about to replace. It must be used or copied
    // before the old title is released, or the new title would be read from freed memory.
    EXPECT_EQ(db5_update_ident(dbip_, dbip_->dbi_title, 10.0), 0);
    EXPECT_STREQ(dbip_->dbi_title, "Kept title");
}

TEST_F(AttrDb, UpdateIdentStoresTitleAndUnits) {
    EXPECT_EQ(db5_update_ident(dbip_, "My model", 25.4), 0);
    EXPECT_STREQ(dbip_->dbi_title, "My model");
    Pairs global = stored_attrs(DB5_GLOBAL_OBJECT_NAME);
    // Units are stored with 25 digits after the point, which shows the double nearest to 25.4, a
    // little below it.
    Pairs want = {{"title", "My model"}, {"units", "2.5399999999999998578914528e+01"}};
    for (const auto &p : want) {
        SCOPED_TRACE(p.first);
        bool found = false;
        // Searches for each pair instead of comparing the whole list, so other attributes of the
        // object and their order do not matter.
        for (const auto &g : global) found |= (g == p);
        EXPECT_TRUE(found);
    }
}

TEST_F(AttrDb, UpdateIdentRecreatesAMissingGlobal) {
    directory *gdp = db_lookup(dbip_, DB5_GLOBAL_OBJECT_NAME, 0);
    ASSERT_NE(gdp, nullptr);
    // Two steps: db_delete gives up the stored object, db_dirdelete removes its entry. As long as
    // the entry exists, the lookup would still find the name.
    ASSERT_EQ(db_delete(dbip_, gdp), 0);
    ASSERT_EQ(db_dirdelete(dbip_, gdp), 0);

    LogCapture log;
    EXPECT_EQ(db5_update_ident(dbip_, "again", 1.0), 0);
    EXPECT_NE(log.text().find("db5_update_ident() WARNING: _GLOBAL object is missing, creating new "
                              "one.\nYou may have lost important global state when you deleted "
                              "this object.\n"),
              std::string::npos);
    // The new object is filled by an ordinary update, so the pairs appear last first: units before
    // title.
    EXPECT_EQ(stored_attrs(DB5_GLOBAL_OBJECT_NAME),
              (Pairs{{"units", "1.0000000000000000000000000e+00"}, {"title", "again"}}));
    db5_raw_internal raw;
    ASSERT_TRUE(load(DB5_GLOBAL_OBJECT_NAME, &raw));
    // The replacement must have the shape of a regular _GLOBAL: attributes only, hidden and
    // without a body.
    EXPECT_EQ(raw.major_type, DB5_MAJORTYPE_ATTRIBUTE_ONLY);
    EXPECT_EQ(raw.h_name_hidden, DB5HDR_HFLAGS_HIDDEN_OBJECT);
    EXPECT_EQ(raw.b_present, 0);
}

// A failed re-creation of _GLOBAL must not leave an entry without an object behind it: a
// later lookup would take it for the real thing.
TEST_F(AttrDb, FailedGlobalRecreationLeavesNoEntry) {
    directory *gdp = db_lookup(dbip_, DB5_GLOBAL_OBJECT_NAME, 0);
    ASSERT_NE(gdp, nullptr);
    ASSERT_EQ(db_delete(dbip_, gdp), 0);
    ASSERT_EQ(db_dirdelete(dbip_, gdp), 0);
    // Counted after the deletion, so it is the number the directory must have again once the
    // attempt has failed.
    const size_t entries = db_directory_size(dbip_);

    // Makes the write fail while the directory in memory can still be changed, which is the
    // situation in which an entry could be left behind.
    dbip_->dbi_read_only = 1;
    {
        LogCapture log;
        EXPECT_EQ(db5_update_ident(dbip_, "t", 1.0), -1);
        EXPECT_NE(log.text().find("db5_update_ident() unable to create replacement _GLOBAL "
                                  "object!\n"),
                  std::string::npos)
            << log.text();
    }
    EXPECT_EQ(db_lookup(dbip_, DB5_GLOBAL_OBJECT_NAME, 0), nullptr);
    // The count also catches an entry left under some other name, which the lookup above would
    // miss.
    EXPECT_EQ(db_directory_size(dbip_), entries);

    // Once writing is possible again the object is made under its own name.
    dbip_->dbi_read_only = 0;
    LogCapture log;
    EXPECT_EQ(db5_update_ident(dbip_, "t", 1.0), 0);
    directory *again = db_lookup(dbip_, DB5_GLOBAL_OBJECT_NAME, 0);
    ASSERT_NE(again, nullptr);
    // A phony address would mean that there is an entry but no object in the file.
    EXPECT_NE(again->d_addr, RT_DIR_PHONY_ADDR);
    EXPECT_EQ(db_lookup(dbip_, "A__GLOBAL", 0), nullptr);
    EXPECT_EQ(stored_attrs(DB5_GLOBAL_OBJECT_NAME),
              (Pairs{{"units", "1.0000000000000000000000000e+00"}, {"title", "t"}}));
}

// Naming a material object brings its physical "id" along as material_id.
TEST_F(AttrDb, MaterialNameBringsTheMaterialId) {
    struct rt_db_internal mat;
    RT_DB_INTERNAL_INIT(&mat);
    rt_material_make(&OBJ[ID_MATERIAL], &mat, 0.0);
    auto *mp = static_cast<rt_material_internal *>(mat.idb_ptr);
    // The id lives in the physical property set of the material, not among the attributes of the
    // object that holds it. Updates must fetch it from there.
    zu_avs_add(&mp->physical, "id", "7");
    ASSERT_EQ(wdb_put_internal(wdb_dbopen(dbip_, RT_WDB_TYPE_DB_DISK), "steel", &mat, 1.0), 0);
    put("plain", {{"x", "1"}});

    // The id is added to the given set behind the name, and new names are stored last first, so
    // material_id precedes material_name. A given id of 3 is overwritten with the material's 7. In
    // the last four rows the name leads to no material, so it is stored as it is and no id is
    // added.
    struct Case {
        const char *name;
        Pairs given;
        Pairs stored;
    } cases[] = {
        {"material object", {{"material_name", "steel"}},
         {{"x", "1"}, {"material_id", "7"}, {"material_name", "steel"}}},
        {"a given id gives way to the material's",
         {{"material_name", "steel"}, {"material_id", "3"}},
         {{"x", "1"}, {"material_id", "7"}, {"material_name", "steel"}}},
        {"del", {{"material_name", "del"}}, {{"x", "1"}, {"material_name", "del"}}},
        {"(null)", {{"material_name", "(null)"}}, {{"x", "1"}, {"material_name", "(null)"}}},
        {"missing object", {{"material_name", "nosuch"}}, {{"x", "1"}, {"material_name", "nosuch"}}},
        {"not a material", {{"material_name", "plain"}}, {{"x", "1"}, {"material_name", "plain"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new object with the single attribute x. The deletion at the end
        // of the round frees the name obj for the next one.
        directory *dp = put("obj", {{"x", "1"}});
        ASSERT_NE(dp, nullptr);
        Avs avs(c.given);
        LogCapture log;
        EXPECT_EQ(db5_update_attributes(dp, &avs.set, dbip_), 0);
        // A name that leads to no material is an ordinary value, so even the lookup that fails
        // must not log anything.
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(stored_attrs("obj"), c.stored);
        ASSERT_EQ(db_delete(dbip_, dp), 0);
        ASSERT_EQ(db_dirdelete(dbip_, dp), 0);
    }
}

// Sorted, so that the comparison does not depend on the order in which the directory was searched.
// The table holds pointers to directory entries and does not own them.
std::vector<std::string> names_of(const zu_ptbl *tbl) {
    std::vector<std::string> out;
    for (int64_t i = 0; i < tbl->count; i++)
        out.push_back(static_cast<const directory *>(ZU_PTBL_GET(tbl, i))->d_namep);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(AttrDb, LookupByAttributes) {
    put("r1", {{"region", "R"}, {"color", "red"}});
    put("r2", {{"region", "R"}});
    put("p", {{"color", "red"}, {"shader", "glass"}});
    directory *c = put("c", {{"color", "red"}});
    // Only the entry in memory is changed. c now counts as a combination and no longer as a solid,
    // so the flag mask can separate it from the others.
    c->d_flags = RT_DIR_COMB;
    unsigned char minor = 4;
    // An entry with no stored object behind it. It has the solid flag and yet must not turn up in
    // any result.
    ASSERT_NE(db_diradd(dbip_, "nostore", RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor), nullptr);

    using Names = std::vector<std::string>;
    // Operation 0 asks for all pairs, 2 for at least one. For "any pair", glass finds p and region
    // finds r1 and r2; with 0, color and region together leave only r1.
    struct Case {
        const char *name;
        int flags;
        Pairs query;
        int op;
        Names want;
    } cases[] = {
        {"no query: every stored candidate", RT_DIR_SOLID, {}, 0, {"p", "r1", "r2"}},
        {"flag mask", RT_DIR_COMB, {}, 0, {"c"}},
        {"one pair", RT_DIR_SOLID | RT_DIR_COMB, {{"color", "red"}}, 0, {"c", "p", "r1"}},
        {"all pairs", RT_DIR_SOLID, {{"color", "red"}, {"region", "R"}}, 0, {"r1"}},
        {"any pair", RT_DIR_SOLID, {{"shader", "glass"}, {"region", "R"}}, 2,
         {"p", "r1", "r2"}},
        {"value must agree", RT_DIR_SOLID, {{"color", "blue"}}, 0, {}},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.name);
        Avs q(cs.query);
        // A null query means selection by flags alone, which is a different call from passing an
        // empty set.
        zu_ptbl *tbl = db_lookup_by_attr(dbip_, cs.flags, cs.query.empty() ? nullptr : &q.set, cs.op);
        ASSERT_NE(tbl, nullptr);
        EXPECT_EQ(names_of(tbl), cs.want);
        // The table comes from the heap and belongs to the caller: first its array is released,
        // then the table itself.
        zu_ptbl_free(tbl);
        zu_free(tbl, "test");
    }

    // An object whose attributes cannot be read fails the whole query.
    ASSERT_NE(db_diradd(dbip_, "beyond", 1 << 20, 16, RT_DIR_SOLID, &minor), nullptr);
    // The entry claims an address of 1 << 20, that is 1048576, far beyond the end of this small
    // file, so reading its attributes fails. It comes last because it would spoil every attribute
    // query made after it on this database.
    Avs q(Pairs{{"color", "red"}});
    LogCapture log;
    EXPECT_EQ(db_lookup_by_attr(dbip_, RT_DIR_SOLID, &q.set, 0), nullptr);
    EXPECT_NE(log.text().find("ERROR: failed to get attributes for beyond\n"), std::string::npos)
        << log.text();
}

TEST(AttrIdent, FwriteIdentRefusesNonPositiveFactors) {
    for (double f : {0.0, -1.0}) {
        SCOPED_TRACE(f);
        FILE *fp = tmpfile();
        LogCapture log;
        EXPECT_EQ(db5_fwrite_ident(fp, "t", f), -1);
        // The factor is checked before any output, so a refused call leaves the stream without a
        // half-written header.
        EXPECT_EQ(ftell(fp), 0);
        EXPECT_NE(log.text().find("local2mm <= 0"), std::string::npos);
        fclose(fp);
    }
}

TEST(AttrIdent, FwriteIdentWritesHeaderThenGlobal) {
    FILE *fp = tmpfile();
    ASSERT_EQ(db5_fwrite_ident(fp, "Untitled v5", 1.0), 0);
    // The stream was just written; C requires a repositioning before it can be read.
    rewind(fp);
    unsigned char head[8];
    // The header takes up the first 8 bytes. Reading exactly that many leaves the stream at the
    // start of the _GLOBAL object.
    ASSERT_EQ(fread(head, 1, 8, fp), 8u);
    EXPECT_EQ(db5_header_is_valid(head), 1);

    db5_raw_internal raw;
    ASSERT_EQ(db5_get_raw_internal_fp(&raw, fp), 0);
    EXPECT_STREQ((const char *)raw.name.ext_buf, "_GLOBAL");
    EXPECT_EQ(raw.h_name_hidden, DB5HDR_HFLAGS_HIDDEN_OBJECT);
    EXPECT_EQ(raw.h_dli, DB5HDR_HFLAGS_DLI_APPLICATION_DATA_OBJECT);
    EXPECT_EQ(raw.major_type, 2);
    EXPECT_EQ(raw.minor_type, 0);
    EXPECT_EQ(raw.b_present, 0);
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    // Here the set is exported directly instead of going through an update, so title comes before
    // units.
    ASSERT_EQ(db5_import_attributes(&avs, &raw.attributes), 2);
    EXPECT_EQ(pairs_of(avs),
              (Pairs{{"title", "Untitled v5"}, {"units", "1.0000000000000000000000000e+00"}}));
    zu_avs_free(&avs);
    // The decoded fields point into this buffer, so it is released only after the last of them has
    // been used.
    zu_free(raw.buf, "raw v5 object");
    // Nothing may follow _GLOBAL: a further read meets the end of the file and fails.
    EXPECT_EQ(db5_get_raw_internal_fp(&raw, fp), -1);
    fclose(fp);
}

}  // namespace
