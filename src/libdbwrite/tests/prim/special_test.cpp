// Half-spaces, grips, clines, submodels, scripts, datum sets, splines and B-reps.

#include "dbwrite_fixture.h"
#include "../../../libtracer/tests/prim/brep_fixture.h"

#include <tracer/functab.h>
#include <topomesh/nurb.h>
#include <tracer/prim/bspline.h>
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

// The factor set first holds for the whole library, so it applies to the three writes that follow.
// Lengths and positions are multiplied by 10, while the unit normal of the half-space keeps its
// length.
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
    // The distance from the origin is a length, so 2 becomes 20 although the normal beside it
    // stays as given.
    EXPECT_DOUBLE_EQ(record<rt_half_internal>()->d, 20);
    ASSERT_EQ(read("grip"), ID_GRIP);
    EXPECT_VEC(record<rt_grip_internal>()->V, 10, 20, 30);
    ASSERT_EQ(read("cline"), ID_CLINE);
    EXPECT_VEC(record<rt_cline_internal>()->H, 0, 0, 40);
    EXPECT_DOUBLE_EQ(record<rt_cline_internal>()->r, 5);
    // The wall thickness scales like the radius: 0.1 becomes 1.
    EXPECT_DOUBLE_EQ(record<rt_cline_internal>()->t, 1);
}

TEST_F(SpecialWriterTest, SubmodelWithAndWithoutFile) {
    // A null file name is accepted and reads back as an empty string, not as a null pointer.
    ASSERT_EQ(mk_submodel(wdbp_, "sub", nullptr, "top", 2), 0);
    ASSERT_EQ(read("sub"), ID_SUBMODEL);
    EXPECT_STREQ(zu_vls_cstr(&record<rt_submodel_internal>()->file), "");
    EXPECT_STREQ(zu_vls_cstr(&record<rt_submodel_internal>()->treetop), "top");
    EXPECT_EQ(record<rt_submodel_internal>()->meth, 2);
    ASSERT_EQ(mk_submodel(wdbp_, "subf", "other.g", "top", 0), 0);
    ASSERT_EQ(read("subf"), ID_SUBMODEL);
    EXPECT_STREQ(zu_vls_cstr(&record<rt_submodel_internal>()->file), "other.g");
}

// The record must come from the zu allocator because mk_script takes it over; the test therefore
// does not release it or touch it after the call.
TEST_F(SpecialWriterTest, ScriptRecordIsTakenOver) {
    auto *script = static_cast<rt_script_internal *>(
        zu_calloc(1, sizeof(rt_script_internal), "rt_script_internal"));
    script->magic = RT_SCRIPT_INTERNAL_MAGIC;
    zu_vls_init(&script->s_type);
    zu_vls_strcpy(&script->s_type, "tcl");
    ASSERT_EQ(mk_script(wdbp_, "scr", script), 0);
    ASSERT_EQ(read("scr"), ID_SCRIPT);
    EXPECT_STREQ(zu_vls_cstr(&record<rt_script_internal>()->s_type), "tcl");

    // A stack record will do here, since the kind check ends the child process of the death test
    // first.
    rt_script_internal wrong = {};
    wrong.magic = RT_SUBMODEL_INTERNAL_MAGIC;
    EXPECT_DEATH(mk_script(wdbp_, "x", &wrong), "rt_script_internal");
}

// Two linked records are written under one name. The order point, then plane, must survive, with
// the chain ending after the second.
TEST_F(SpecialWriterTest, DatumChainIsCopiedInOrder) {
    rt_datum_internal plane = {}, point = {};
    point.magic = plane.magic = RT_DATUM_INTERNAL_MAGIC;
    VSET(point.V, 1, 0, 0);
    VSET(plane.V, 0, 0, 2);
    VSET(plane.DIR, 0, 0, 1);
    plane.W = 3;
    point.next = &plane;

    // A missing name and an empty chain are both refused with -1, and nothing is stored under the
    // name.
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
    // The writer adds this colour attribute itself; the caller passed none.
    EXPECT_STREQ(zu_avs_get(&intern_.idb_attrs, "color"), "255/255/0");
}

// A B-rep is copied (the caller's model stays the caller's); a spline takes its surface array
// over; a null model is fatal.
TEST_F(SpecialWriterTest, BrepIsCopiedAndSplineSurfacesAreTakenOver) {
    ON_Brep *cube = brep_test::cube();
    ASSERT_EQ(mk_brep(wdbp_, "cube", cube), 0);
    EXPECT_EQ(cube->m_F.Count(), 6);  // still whole
    ASSERT_EQ(read("cube"), ID_BREP);
    const ON_Brep *stored = record<rt_brep_internal>()->brep;
    ASSERT_NE(stored, nullptr);
    // A different address shows that the stored model is separate, so the caller still has to
    // delete its own.
    EXPECT_NE(stored, cube);
    EXPECT_EQ(stored->m_F.Count(), 6);
    EXPECT_EQ(stored->m_E.Count(), 12);
    delete cube;
    EXPECT_DEATH(mk_brep(wdbp_, "none", nullptr), "brep != NULL");

    // The array holds one surface and a null pointer that ends it. The zeroed allocation supplies
    // that end mark, and the count of 1 below depends on it.
    auto **srfs = static_cast<face_g_snurb **>(zu_calloc(2, sizeof(face_g_snurb *), "srfs"));
    // Each direction has order 2 and two control points, which needs 2 + 2 = 4 knots.
    srfs[0] = nmg_nurb_new_snurb(2, 2, 4, 4, 2, 2, RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, 0));
    const double knots[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; i++) srfs[0]->u.knots[i] = srfs[0]->v.knots[i] = knots[i];
    for (int i = 0; i < 4; i++) {
        fastf_t *p = srfs[0]->ctl_points + 3 * i;
        // The low bit of i gives x and the next bit gives y, so the points run (0,0), (1,0),
        // (0,1), (1,1).
        VSET(p, i & 1, i >> 1, 0);
    }
    // The array and its surface belong to the writer from here on, so there is no release in the
    // test.
    ASSERT_EQ(mk_bspline(wdbp_, "spl", srfs), 0);
    ASSERT_EQ(read("spl"), ID_BSPLINE);
    const auto *nurb = record<rt_nurb_internal>();
    ASSERT_EQ(nurb->nsrf, 1);
    EXPECT_EQ(nurb->srfs[0]->s_size[0], 2);
    EXPECT_EQ(nurb->srfs[0]->s_size[1], 2);
}

}  // namespace
