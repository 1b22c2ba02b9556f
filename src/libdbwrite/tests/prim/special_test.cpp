// Half-spaces, grips, clines, submodels, scripts and datum sets.

#include "dbwrite_fixture.h"

#include <tracer/functab.h>
#include <tracer/prim/cline.h>
#include <tracer/prim/datum.h>
#include <tracer/prim/grip.h>
#include <tracer/prim/half.h>
#include <tracer/prim/script.h>
#include <tracer/prim/submodel.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

using SpecialWriterTest = WriterTest;

TEST_F(SpecialWriterTest, FieldsReadBackScaled) {
    ASSERT_EQ(mk_set_conversion(10.0), 0);
    const vect_t up = {0, 0, 1};
    const point_t c = {1, 2, 3};
    const vect_t h = {0, 0, 4};
    ASSERT_EQ(mk_half(wdbp_, "half", up, 2), 0);
    ASSERT_EQ(mk_grip(wdbp_, "grip", c, up, 5), 0);
    ASSERT_EQ(mk_cline(wdbp_, "cline", c, h, 0.5, 0.1), 0);

    ASSERT_EQ(read("half"), ID_HALF);
    EXPECT_VEC(record<rt_half_internal>()->N, 0, 0, 1);
    EXPECT_DOUBLE_EQ(record<rt_half_internal>()->d, 20);
    ASSERT_EQ(read("grip"), ID_GRIP);
    EXPECT_VEC(record<rt_grip_internal>()->V, 10, 20, 30);
    ASSERT_EQ(read("cline"), ID_CLINE);
    EXPECT_VEC(record<rt_cline_internal>()->H, 0, 0, 40);
    EXPECT_DOUBLE_EQ(record<rt_cline_internal>()->r, 5);
    EXPECT_DOUBLE_EQ(record<rt_cline_internal>()->t, 1);
}

TEST_F(SpecialWriterTest, SubmodelWithAndWithoutFile) {
    ASSERT_EQ(mk_submodel(wdbp_, "sub", nullptr, "top", 2), 0);
    ASSERT_EQ(read("sub"), ID_SUBMODEL);
    EXPECT_STREQ(zu_vls_cstr(&record<rt_submodel_internal>()->file), "");
    EXPECT_STREQ(zu_vls_cstr(&record<rt_submodel_internal>()->treetop), "top");
    EXPECT_EQ(record<rt_submodel_internal>()->meth, 2);
    ASSERT_EQ(mk_submodel(wdbp_, "subf", "other.g", "top", 0), 0);
    ASSERT_EQ(read("subf"), ID_SUBMODEL);
    EXPECT_STREQ(zu_vls_cstr(&record<rt_submodel_internal>()->file), "other.g");
}

TEST_F(SpecialWriterTest, ScriptRecordIsTakenOver) {
    auto *script = static_cast<rt_script_internal *>(
        zu_calloc(1, sizeof(rt_script_internal), "rt_script_internal"));
    script->magic = RT_SCRIPT_INTERNAL_MAGIC;
    zu_vls_init(&script->s_type);
    zu_vls_strcpy(&script->s_type, "tcl");
    ASSERT_EQ(mk_script(wdbp_, "scr", script), 0);
    ASSERT_EQ(read("scr"), ID_SCRIPT);
    EXPECT_STREQ(zu_vls_cstr(&record<rt_script_internal>()->s_type), "tcl");

    rt_script_internal wrong = {};
    wrong.magic = RT_SUBMODEL_INTERNAL_MAGIC;
    EXPECT_DEATH(mk_script(wdbp_, "x", &wrong), "rt_script_internal");
}

TEST_F(SpecialWriterTest, DatumChainIsCopiedInOrder) {
    rt_datum_internal plane = {}, point = {};
    point.magic = plane.magic = RT_DATUM_INTERNAL_MAGIC;
    VSET(point.V, 1, 0, 0);
    VSET(plane.V, 0, 0, 2);
    VSET(plane.DIR, 0, 0, 1);
    plane.W = 3;
    point.next = &plane;

    EXPECT_EQ(mk_datums(wdbp_, nullptr, &point), -1);
    EXPECT_EQ(mk_datums(wdbp_, "d", nullptr), -1);
    EXPECT_FALSE(exists("d"));

    ASSERT_EQ(mk_datums(wdbp_, "d", &point), 0);
    EXPECT_EQ(point.next, &plane);  // the caller's chain stays the caller's
    ASSERT_EQ(read("d"), ID_DATUM);
    const auto *first = record<rt_datum_internal>();
    EXPECT_VEC(first->V, 1, 0, 0);
    ASSERT_NE(first->next, nullptr);
    EXPECT_VEC(first->next->DIR, 0, 0, 1);
    EXPECT_DOUBLE_EQ(first->next->W, 3);
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_STREQ(zu_avs_get(&intern_.idb_attrs, "color"), "255/255/0");
}

}  // namespace
