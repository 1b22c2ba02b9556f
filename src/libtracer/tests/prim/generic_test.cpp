// The generic slots: default records, attribute text through a row's parse table, the form
// template, and transformation by export and re-import.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <zu/avs.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>

#include "../../../libzu/tests/log_capture.h"

namespace {

// A constraint internal (the row with a parse table) holding the given fields.
class ParseTableObject : public testing::Test {
  protected:
    // Order matters: the internal is initialized, then rt_constraint_make creates the record and
    // its expression string, and then the fields are filled. Copying text into the expression
    // before it is a valid string would work on raw memory.
    void SetUp() override {
        RT_DB_INTERNAL_INIT(&ip_);
        rt_constraint_make(&OBJ[ID_CONSTRAINT], &ip_, 0.0);
        rec()->id = 3;
        rec()->type = 2;
        zu_vls_strcpy(&rec()->expression, "x+1");
    }
    void TearDown() override {
        rt_db_free_internal(&ip_);
        zu_vls_free(&out_);
    }
    // Looks the record up anew on each call instead of caching it. The cast is valid as long as
    // ip_ holds a constraint.
    rt_constraint_internal *rec() { return static_cast<rt_constraint_internal *>(ip_.idb_ptr); }
    // Returns a copy, so the result stays usable after out_ is truncated or freed.
    std::string out() const { return zu_vls_cstr(&out_); }

    rt_db_internal ip_;
    zu_vls out_ = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
};

// A null attribute asks for everything: the label, then name and value pairs in parse table order.
// The member called type in the record appears here as N, so 2 is the value stored by SetUp.
TEST_F(ParseTableObject, GetWritesEveryMemberAfterTheLabel) {
    EXPECT_EQ(rt_generic_get(&out_, &ip_, nullptr), 0);
    EXPECT_EQ(out(), "constrnt ID 3 N 2 Ex x+1");
}

TEST_F(ParseTableObject, GetOneMember) {
    struct Case {
        const char *attr;
        int ret;
        const char *text;
    };
    // A single member yields its bare value, without label or name. An unknown name returns 1 and
    // puts the explanation in the same string that otherwise carries the value.
    const Case cases[] = {
        {"N", 0, "2"},
        {"ID", 0, "3"},
        {"Ex", 0, "x+1"},
        {"radius", 1, "Objects of type constrnt do not have a radius attribute."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attr);
        // Output is appended, so each case starts from an emptied string.
        zu_vls_trunc(&out_, 0);
        EXPECT_EQ(rt_generic_get(&out_, &ip_, c.attr), c.ret);
        EXPECT_EQ(out(), c.text);
    }
}

TEST_F(ParseTableObject, AdjustSetsMembersByName) {
    // Four arguments form two name and value pairs. N is not among them, so type must keep the 2
    // from SetUp.
    const char *argv[] = {"ID", "7", "Ex", "a*b"};
    EXPECT_EQ(rt_generic_adjust(&out_, &ip_, 4, argv), 0);
    EXPECT_EQ(rec()->id, 7);
    EXPECT_EQ(rec()->type, 2);
    EXPECT_STREQ(zu_vls_cstr(&rec()->expression), "a*b");
}

TEST_F(ParseTableObject, FormListsTheParseTable) {
    // The template is built from the row alone; no object is passed.
    EXPECT_EQ(rt_generic_form(&out_, &OBJ[ID_CONSTRAINT]), 0);
    std::string form = out();
    for (const char *name : {"ID", "N", "Ex"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(form.find(name), std::string::npos);
    }
}

// Rows without a parse table answer with a message and 1.
TEST(GenericText, RowsWithoutParseTable) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // The material row has an adjust function of its own but no parse table, so calling the
    // generic functions directly is what reaches their fallback messages.
    rt_material_make(&OBJ[ID_MATERIAL], &ip, 0.0);
    zu_vls out = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};

    EXPECT_EQ(rt_generic_get(&out, &ip, nullptr), 1);
    EXPECT_STREQ(zu_vls_cstr(&out),
                 "material {a Tcl output routine for this type of object has not yet been "
                 "implemented}");
    zu_vls_trunc(&out, 0);
    const char *argv[] = {"name", "steel"};
    EXPECT_EQ(rt_generic_adjust(&out, &ip, 2, argv), 1);
    EXPECT_STREQ(zu_vls_cstr(&out),
                 "material type objects do not yet have a 'db put' (adjust) handler.");
    zu_vls_trunc(&out, 0);
    // form needs just a row, so the poly row can be used without making a poly object.
    EXPECT_EQ(rt_generic_form(&out, &OBJ[ID_POLY]), 1);
    EXPECT_STREQ(zu_vls_cstr(&out),
                 "poly is a valid object type, but a 'form' routine has not yet been implemented.");

    zu_vls_free(&out);
    rt_db_free_internal(&ip);
}

TEST(GenericMake, ZeroedRecordWithTheRowsMagic) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // The internal gets no id beforehand: major type, id and table row must all be filled in from
    // the row passed.
    rt_generic_make(&OBJ[ID_CONSTRAINT], &ip);
    EXPECT_EQ(ip.idb_major_type, 1);
    EXPECT_EQ(ip.idb_type, ID_CONSTRAINT);
    EXPECT_EQ(ip.idb_functab, &OBJ[ID_CONSTRAINT]);
    ASSERT_NE(ip.idb_ptr, nullptr);
    auto *bytes = static_cast<const unsigned char *>(ip.idb_ptr);
    // The first four bytes of the record hold the magic, here the constraint row's 0x7063696d.
    EXPECT_EQ(*(const uint32_t *)bytes, 0x7063696du);
    // Starts behind the magic and covers the rest of the record byte by byte, padding included.
    // The fatal check stops at the first nonzero byte instead of reporting each one.
    for (size_t i = sizeof(uint32_t); i < sizeof(rt_constraint_internal); i++) {
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
    }
    // The zeroed expression is no valid string yet; drop the record by hand.
    zu_free(ip.idb_ptr, "test");
}

// A row whose record size cannot even hold the magic makes no record.
TEST(GenericMake, RowWithoutRecordSizeMakesNoRecord) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // The NULL row has a record size of 0. The id is still stored, but no memory is allocated, so
    // there is nothing to free afterwards.
    rt_generic_make(&OBJ[ID_NULL], &ip);
    EXPECT_EQ(ip.idb_type, ID_NULL);
    EXPECT_EQ(ip.idb_ptr, nullptr);
}

TEST(GenericMakeDeathTest, RowOutsideTheTableIsFatal) {
    // The copy has the same contents as the real row but lies outside OBJ. It must be refused, so
    // a row is accepted for its address in the table, not for what it contains.
    rt_functab copy = OBJ[ID_CONSTRAINT];
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    EXPECT_EXIT(rt_generic_make(&copy, &ip), testing::ExitedWithCode(12), "ZU_ASSERT FAILED");
}

// An in-memory v5 database and a material object with two attributes.
class XformFixture : public testing::Test {
  protected:
    void SetUp() override {
        dbip_ = db_open_inmem();
        ASSERT_NE(dbip_, nullptr);
        RT_DB_INTERNAL_INIT(&in_);
        rt_material_make(&OBJ[ID_MATERIAL], &in_, 0.0);
        zu_vls_strcpy(&static_cast<rt_material_internal *>(in_.idb_ptr)->name, "steel");
        zu_avs_init(&in_.idb_attrs, 4, "test attrs");
        zu_avs_add(&in_.idb_attrs, "color", "1/2/3");
        zu_avs_add(&in_.idb_attrs, "note", "kept");
        // out_ is initialized even though some tests never fill it, because TearDown frees it in
        // every case.
        RT_DB_INTERNAL_INIT(&out_);
    }
    // Both internals are released before the database is closed. After the release test in_ is
    // already empty, so freeing it here must cope with a null record and an id of -1.
    void TearDown() override {
        rt_db_free_internal(&in_);
        rt_db_free_internal(&out_);
        db_close(dbip_);
    }
    static void expect_attrs(const rt_db_internal &ip) {
        EXPECT_STREQ(zu_avs_get(&ip.idb_attrs, "color"), "1/2/3");
        EXPECT_STREQ(zu_avs_get(&ip.idb_attrs, "note"), "kept");
    }
    // Returns a pointer into the internal's own string, which is valid until that record is freed
    // or replaced.
    static const char *name_of(const rt_db_internal &ip) {
        return zu_vls_cstr(&static_cast<const rt_material_internal *>(ip.idb_ptr)->name);
    }

    db_i *dbip_ = nullptr;
    rt_db_internal in_;
    rt_db_internal out_;
};

TEST_F(XformFixture, InPlaceKeepsTheAttributes) {
    // Input and output are the same internal. The record is exported and read back over itself, so
    // name and attributes must survive the replacement; the null matrix asks for no particular
    // transformation.
    ASSERT_EQ(rt_generic_xform(&in_, nullptr, &in_, 0, dbip_), 0);
    EXPECT_EQ(in_.idb_type, ID_MATERIAL);
    EXPECT_STREQ(name_of(in_), "steel");
    expect_attrs(in_);
}

TEST_F(XformFixture, SeparateOutputCopiesTheAttributes) {
    // With release 0 both internals stay usable, and TearDown frees each of them. They must
    // therefore own separate records and attributes.
    ASSERT_EQ(rt_generic_xform(&out_, nullptr, &in_, 0, dbip_), 0);
    EXPECT_STREQ(name_of(out_), "steel");
    EXPECT_STREQ(name_of(in_), "steel");
    expect_attrs(out_);
    expect_attrs(in_);
}

TEST_F(XformFixture, ReleaseFreesTheInput) {
    // With release 1 the input is emptied: null record and id -1. The output's name and attributes
    // are read after that, so they cannot share storage with the input.
    ASSERT_EQ(rt_generic_xform(&out_, nullptr, &in_, 1, dbip_), 0);
    EXPECT_STREQ(name_of(out_), "steel");
    expect_attrs(out_);
    EXPECT_EQ(in_.idb_ptr, nullptr);
    EXPECT_EQ(in_.idb_type, -1);
}

// A database of another version is refused with -1 and nothing released.
TEST_F(XformFixture, OtherVersionIsRefused) {
    // The real version is put back right after the call, so that TearDown closes the database in
    // the state it was opened in.
    int saved = dbip_->i->dbi_version;
    dbip_->i->dbi_version = 6;
    LogCapture log;
    // Release is requested and the output is the input, the case in which a late refusal would
    // already have lost the object. The checks below show that it is intact.
    EXPECT_EQ(rt_generic_xform(&in_, nullptr, &in_, 1, dbip_), -1);
    dbip_->i->dbi_version = saved;
    EXPECT_STREQ(name_of(in_), "steel");
    expect_attrs(in_);
    EXPECT_NE(log.text().find("ID_MATERIAL"), std::string::npos);
}

// A row that cannot read its own export back is refused before the input is released.
TEST_F(XformFixture, RowWithoutImporterKeepsTheInput) {
    rt_db_internal bin;
    RT_DB_INTERNAL_INIT(&bin);
    rt_binunif_make(&OBJ[ID_BINUNIF], &bin, 0.0);
    LogCapture log;
    // binunif has an export function but no import5, so the round trip cannot be completed.
    // Release is 1 here as well, and the record must still be there afterwards.
    EXPECT_EQ(rt_generic_xform(&bin, nullptr, &bin, 1, dbip_), -1);
    EXPECT_EQ(log.text(), "ERROR:  solid import failure\n");
    EXPECT_NE(bin.idb_ptr, nullptr);
    // bin is local to this test, so TearDown does not know it and the kept record is freed here.
    rt_db_free_internal(&bin);
}

}  // namespace
