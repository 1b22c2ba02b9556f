// Constraint objects and the records that report a constrained edit.

#include <gtest/gtest.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>

#include "db_fixture.h"

namespace {

// Drives constraint objects through making, writing, reading and describing. The fixture makes one
// record in ip_ before a test starts, which the test fills through rec(); read() parses bytes into
// a second record, back_, so that what was written and what came back can be compared side by
// side. Descriptions collect in out_. TearDown releases both records and the string, so a test
// frees just the buffers it exports itself.
class ConstraintObject : public testing::Test {
  protected:
    void SetUp() override {
        RT_DB_INTERNAL_INIT(&ip_);
        rt_constraint_make(&OBJ[ID_CONSTRAINT], &ip_, 0.0);
        // Set up even for tests that never read, as TearDown releases it in any case.
        RT_DB_INTERNAL_INIT(&back_);
    }
    void TearDown() override {
        rt_db_free_internal(&ip_);
        rt_db_free_internal(&back_);
        zu_vls_free(&out_);
    }
    rt_constraint_internal *rec() { return static_cast<rt_constraint_internal *>(ip_.idb_ptr); }
    // Wraps the bytes without copying them, so b has to stay alive during the call and the wrapper
    // is never freed. The cast is there because zu_external holds a non-const pointer.
    int read(const Bytes &b) {
        zu_external ext = {ZU_EXTERNAL_MAGIC, b.size(), const_cast<uint8_t *>(b.data())};
        return rt_constraint_import5(&back_, &ext, nullptr, nullptr);
    }

    rt_db_internal ip_;
    rt_db_internal back_;
    zu_vls out_ = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
};

TEST_F(ConstraintObject, MakeGivesIdOneTypeZero) {
    EXPECT_EQ(ip_.idb_major_type, 1);
    EXPECT_EQ(ip_.idb_type, ID_CONSTRAINT);
    EXPECT_EQ(ip_.idb_functab, &OBJ[ID_CONSTRAINT]);
    EXPECT_EQ(rec()->magic, RT_CONSTRAINT_MAGIC);
    EXPECT_EQ(rec()->id, 1);
    EXPECT_EQ(rec()->type, 0);
    EXPECT_STREQ(zu_vls_cstr(&rec()->expression), "");
}

// The body is text with a closing NUL. It is exported, checked for its end, and read into the
// second record.
TEST_F(ConstraintObject, BodyRoundTrips) {
    rec()->id = 3;
    rec()->type = 2;
    zu_vls_strcpy(&rec()->expression, "x+1");
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_constraint_export(&ext, &ip_, 1.0, nullptr), 0);
    Bytes b = external_bytes(ext);
    zu_free_external(&ext);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), 0);  // the length counts the closing NUL
    // The first NUL is also the last byte, so none lies inside the text.
    EXPECT_EQ(std::string((const char *)b.data()).size(), b.size() - 1);

    ASSERT_EQ(read(b), 0);
    auto *back = static_cast<rt_constraint_internal *>(back_.idb_ptr);
    EXPECT_EQ(back_.idb_type, ID_CONSTRAINT);
    EXPECT_EQ(back->id, 3);
    EXPECT_EQ(back->type, 2);
    EXPECT_STREQ(zu_vls_cstr(&back->expression), "x+1");
}

// The text stops at the body's end even without a NUL.
TEST_F(ConstraintObject, BodyWithoutNulIsReadToItsEnd) {
    Bytes b = {'I', 'D', '=', '5', ' ', 'N', '=', '6', 'N', '=', '9'};
    // Leaves "ID=5 N=6" without a NUL. Shrinking a vector does not move its buffer, so the bytes
    // "N=9" normally still lie right behind the end, where a reader that ignored the length would
    // run into them.
    b.resize(8);
    ASSERT_EQ(read(b), 0);
    auto *back = static_cast<rt_constraint_internal *>(back_.idb_ptr);
    EXPECT_EQ(back->id, 5);
    EXPECT_EQ(back->type, 6);
}

// The open quote makes the text unparsable. The result is -2, and the record looks as it did after
// its set-up, so it can be released or used again.
TEST_F(ConstraintObject, UnparsableBodyLeavesTheRecordEmpty) {
    EXPECT_EQ(read(text_bytes("ID=\"open")), -2);
    EXPECT_EQ(back_.idb_ptr, nullptr);
    EXPECT_EQ(back_.idb_type, -1);
    EXPECT_EQ(back_.idb_functab, nullptr);
}

// Level 0 gives the heading alone; level 1 adds the id, type and expression.
TEST_F(ConstraintObject, Describe) {
    rec()->id = 3;
    zu_vls_strcpy(&rec()->expression, "x+1");
    EXPECT_EQ(rt_constraint_describe(&out_, &ip_, 0, 1.0), 0);
    EXPECT_STREQ(zu_vls_cstr(&out_), "constraint (CONSTRNT)\n");
    // Emptied so that the second description is compared on its own.
    zu_vls_trunc(&out_, 0);
    EXPECT_EQ(rt_constraint_describe(&out_, &ip_, 1, 1.0), 0);
    EXPECT_STREQ(zu_vls_cstr(&out_), "constraint (CONSTRNT)\n\tid=3\n\ttype=0\n\texpression=x+1\n");
}

TEST(ConstraintDeathTest, DescribeOfBadRecordIsFatal) {
    // All fields are zero, so the magic number does not match.
    rt_constraint_internal bad = {};
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_type = ID_CONSTRAINT;
    ip.idb_ptr = &bad;
    zu_vls out = {ZU_VLS_MAGIC, nullptr, 0, 0, 0};
    EXPECT_EXIT(rt_constraint_describe(&out, &ip, 1, 1.0), testing::ExitedWithCode(12),
                "rt_constraint_describe\\(\\) bad magic");
    // The record still has its bad magic, yet the message is about the type: the export looks at
    // the type first.
    ip.idb_type = ID_MATERIAL;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    EXPECT_EXIT(rt_constraint_export(&ext, &ip, 1.0, nullptr), testing::ExitedWithCode(12),
                "rt_constraint_export\\(\\) type not ID_CONSTRAINT");
}

// Makes an entry on the heap, as the result's table takes it over and releases it on clear or
// free. The init comes before the text because zu_malloc leaves the memory undefined.
rt_constraint_edit_violation *new_violation(const char *msg) {
    auto *v = (rt_constraint_edit_violation *)zu_malloc(sizeof(rt_constraint_edit_violation),
                                                        "test violation");
    rt_constraint_edit_violation_init(v);
    zu_vls_strcpy(&v->message, msg);
    return v;
}

// -1 stands for no index, since 0 is a valid one. Freeing sets the indexes to 0 and not back to
// -1, so a violation needs another init before it is used again. Both functions accept null.
TEST(ConstraintEdit, ViolationStartsWithoutIndexes) {
    rt_constraint_edit_violation v;
    rt_constraint_edit_violation_init(&v);
    EXPECT_EQ(v.first_index, -1);
    EXPECT_EQ(v.first_subindex, -1);
    EXPECT_EQ(v.second_index, -1);
    EXPECT_EQ(v.second_subindex, -1);
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(zu_vls_strlen(&v.message), 0u);
    zu_vls_strcpy(&v.message, "too long");
    rt_constraint_edit_violation_free(&v);
    EXPECT_EQ(v.first_index, 0);
    EXPECT_EQ(v.message.vls_str, nullptr);
    rt_constraint_edit_violation_init(nullptr);
    rt_constraint_edit_violation_free(nullptr);
}

// Clear releases the entries and resets the counts and message but leaves the tables ready for
// more, as the insertion of "c" shows. Free gives up the tables' memory too.
TEST(ConstraintEdit, ClearReleasesEntriesAndKeepsTablesUsable) {
    rt_constraint_edit_result r;
    rt_constraint_edit_result_init(&r);
    r.accepted = 1;
    r.violations_after = 4;
    zu_vls_strcpy(&r.message, "edit refused");
    zu_ptbl_ins(&r.violations, new_violation("a"));
    zu_ptbl_ins(&r.violations, new_violation("b"));
    // A changed parameter is one plain heap block, unlike a violation, which also owns a message
    // string.
    zu_ptbl_ins(&r.changed_params, zu_malloc(16, "test param"));

    rt_constraint_edit_result_clear(&r);
    EXPECT_EQ(r.violations.count, 0);
    EXPECT_EQ(r.changed_params.count, 0);
    EXPECT_EQ(r.accepted, 0);
    EXPECT_EQ(r.violations_after, 0);
    EXPECT_EQ(zu_vls_strlen(&r.message), 0u);

    zu_ptbl_ins(&r.violations, new_violation("c"));
    EXPECT_EQ(r.violations.count, 1);
    rt_constraint_edit_result_free(&r);
    EXPECT_EQ(r.violations.buffer, nullptr);
    EXPECT_EQ(r.message.vls_str, nullptr);
    rt_constraint_edit_result_init(nullptr);
    rt_constraint_edit_result_clear(nullptr);
    rt_constraint_edit_result_free(nullptr);
}

}  // namespace
