// The annotation, datum and revolution editors: typed edits, argument refusals, the values read
// back, the datum kind change and the datum parameter text.

#include <tracer/prim/annot.h>
#include <tracer/prim/annot_datum_revolve_edit.h>
#include <tracer/prim/datum.h>
#include <tracer/prim/revolve.h>
#include <zu/malloc.h>

#include "bound_fixture.h"

namespace {

// Hand-fills zeroed records, puts each in an edit context with bind(), and watches the same record
// change in place through a pointer taken from the context. Commands pass through edit(), or run()
// in one case, while reading values back, text conversion, mode selection and mouse input are
// called straight from the primitive's EDOBJ row. A refused command here still returns 0, so the
// tests judge refusals by the message text, the key log and the fields that must stay as they
// were.
rt_datum_internal *new_datum(std::vector<double> v, std::vector<double> dir, double w) {
    // Zeroed memory leaves next null, so one record is already a complete chain; the text test
    // links longer chains by hand.
    auto *d = static_cast<rt_datum_internal *>(zu_calloc(1, sizeof(rt_datum_internal), "test datum"));
    d->magic = RT_DATUM_INTERNAL_MAGIC;
    VSET(d->V, v[0], v[1], v[2]);
    VSET(d->DIR, dir[0], dir[1], dir[2]);
    d->W = w;
    return d;
}

// An annotation with two vertices and one text segment "hi" of size 5 after a line.
rt_annot_internal *new_annot() {
    auto *a = static_cast<rt_annot_internal *>(zu_calloc(1, sizeof(rt_annot_internal), "test annot"));
    a->magic = RT_ANNOT_INTERNAL_MAGIC;
    a->vert_count = 2;
    // Vertex 0 stays at the origin because the array is zeroed, so the line runs from (0,0) to
    // (1,1).
    a->verts = static_cast<point2d_t *>(zu_calloc(2, sizeof(point2d_t), "test verts"));
    V2SET(a->verts[1], 1.0, 1.0);
    auto *line = static_cast<line_seg *>(zu_calloc(1, sizeof(line_seg), "test"));
    line->magic = CURVE_LSEG_MAGIC;
    line->end = 1;
    auto *t = static_cast<txt_seg *>(zu_calloc(1, sizeof(txt_seg), "test"));
    t->magic = ANN_TSEG_MAGIC;
    // The label needs initialising before text is copied in, since zeroed memory alone is not a
    // set-up string.
    zu_vls_init(&t->label);
    zu_vls_strcpy(&t->label, "hi");
    t->txt_size = 5.0;
    // The count has to match the length of both arrays below, segments and reverse.
    a->ant.count = 2;
    a->ant.segments = static_cast<void **>(zu_calloc(2, sizeof(void *), "test segs"));
    a->ant.reverse = static_cast<int *>(zu_calloc(2, sizeof(int), "test rev"));
    a->ant.segments[0] = line;
    a->ant.segments[1] = t;
    return a;
}

// The axis z and the start direction R along x are perpendicular, and V is left at the origin by
// the zeroed allocation. The mouse test relies on that origin when it measures how far V has
// moved.
rt_revolve_internal *new_revolve() {
    auto *r = static_cast<rt_revolve_internal *>(zu_calloc(1, sizeof(rt_revolve_internal), "test rev"));
    r->magic = RT_REVOLVE_INTERNAL_MAGIC;
    VSET(r->axis, 0, 0, 1);
    VSET(r->R, 1, 0, 0);
    r->ang = 1.0;
    zu_vls_init(&r->sk_name);
    zu_vls_strcpy(&r->sk_name, "sk");
    return r;
}

}  // namespace

class ParamEdit : public BoundEdit {};

// The kind is not stored but follows from the fields: no direction and W 0 is a point, a direction
// alone is a line, a non-zero W is a plane. Going down clears what the lower kind lacks, while
// asking a point to become type 2 returns 0 and changes nothing.
TEST_F(ParamEdit, DatumTypeOnlyLowersTheKind) {
    rt_edit *pt = bind(ID_DATUM, new_datum({1, 2, 3}, {0, 0, 0}, 0));
    EXPECT_EQ(edit(pt, ECMD_DATUM_SET_TYPE, {2}), 0);
    auto *d = static_cast<rt_datum_internal *>(pt->internal.idb_ptr);
    EXPECT_VEC(d->DIR, 0, 0, 0);
    EXPECT_EQ(d->W, 0.0);

    rt_edit *plane = bind(ID_DATUM, new_datum({0, 0, 0}, {0, 0, 1}, 3));
    EXPECT_EQ(edit(plane, ECMD_DATUM_SET_TYPE, {1}), 0);
    d = static_cast<rt_datum_internal *>(plane->internal.idb_ptr);
    EXPECT_VEC(d->DIR, 0, 0, 1);
    EXPECT_EQ(d->W, 0.0);
    // Puts the plane back by hand, so that the step to type 0 has both DIR and W to clear.
    d->W = 3;
    EXPECT_EQ(edit(plane, ECMD_DATUM_SET_TYPE, {0}), 0);
    EXPECT_VEC(d->DIR, 0, 0, 0);
    EXPECT_EQ(d->W, 0.0);

    // Attached after the accepted edits, so a refusal key in the log can come only from the bad
    // type 3.
    KeyLog log;
    log.attach(plane);
    EXPECT_EQ(edit(plane, ECMD_DATUM_SET_TYPE, {3}), 0);
    EXPECT_EQ(msgs(plane), "ECMD_DATUM_SET_TYPE: type must be 0, 1, or 2\n");
    EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));
}

// With local2base 10, a typed point (1,2,3) is stored as (10,20,30) and read back through
// base2local as (1,2,3). W is a plain factor, so 2 is stored and read as 2.
TEST_F(ParamEdit, DatumLengthsConvertButWStaysAFactor) {
    rt_edit *s = bind(ID_DATUM, new_datum({0, 0, 0}, {0, 0, 0}, 0));
    s->local2base = 10.0;
    s->base2local = 0.1;
    auto *d = static_cast<rt_datum_internal *>(s->internal.idb_ptr);
    EXPECT_EQ(edit(s, ECMD_DATUM_SET_PNT, {1, 2, 3}), 0);
    EXPECT_VEC(d->V, 10, 20, 30);
    EXPECT_EQ(edit(s, ECMD_DATUM_SET_W, {2}), 0);
    EXPECT_EQ(d->W, 2.0);
    fastf_t vals[3] = {0, 0, 0};
    EXPECT_EQ(EDOBJ[ID_DATUM].ft_edit_get_params(s, ECMD_DATUM_SET_W, vals), 1);
    EXPECT_EQ(vals[0], 2.0);
    EXPECT_EQ(EDOBJ[ID_DATUM].ft_edit_get_params(s, ECMD_DATUM_SET_PNT, vals), 3);
    EXPECT_VEC(vals, 1, 2, 3);
    // DIR is still zero here, yet the type reads as 2: a non-zero W is enough to make the datum a
    // plane.
    EXPECT_EQ(EDOBJ[ID_DATUM].ft_edit_get_params(s, ECMD_DATUM_SET_TYPE, vals), 1);
    EXPECT_EQ(vals[0], 2.0);

    EXPECT_EQ(edit(s, ECMD_DATUM_SET_PNT, {1, 2}), 0);
    EXPECT_EQ(msgs(s), "ECMD_DATUM_SET_PNT: x y z required\n");
    EXPECT_VEC(d->V, 10, 20, 30);
}

// The write factor scales points and directions but not W. For the third record, V (7,8,9) becomes
// 14 16 18, DIR (1,0,0) becomes 2 0 0, and W stays 2.5; reading with 0.5 undoes the first two.
TEST_F(ParamEdit, DatumTextRoundTripsThroughInverseFactors) {
    rt_datum_internal *chain = new_datum({1, 2, 3}, {0, 0, 0}, 0);
    chain->next = new_datum({4, 5, 6}, {0, 1, 0}, 0);
    chain->next->next = new_datum({7, 8, 9}, {1, 0, 0}, 2.5);
    rt_edit *s = bind(ID_DATUM, chain);

    zu_vls text = ZU_VLS_EMPTY;
    EDOBJ[ID_DATUM].ft_edit_write_params(&text, &s->internal, &tol_, 2.0);
    EXPECT_NE(std::string(zu_vls_cstr(&text)).find("Plane: 14.000000000 16.000000000 18.000000000 "
                                                   "(pnt) 2.000000000 0.000000000 0.000000000 (dir) "
                                                   "2.500000000 (scale)\n"),
              std::string::npos);

    // Scramble the records, then read the text back with the inverse factor.
    for (rt_datum_internal *d = chain; d; d = d->next) VSETALL(d->V, 99);
    EXPECT_EQ(EDOBJ[ID_DATUM].ft_edit_read_params(&s->internal, zu_vls_cstr(&text), &tol_, 0.5), 0);
    EXPECT_VEC(chain->V, 1, 2, 3);
    EXPECT_VEC(chain->next->V, 4, 5, 6);
    EXPECT_VEC(chain->next->DIR, 0, 1, 0);
    EXPECT_VEC(chain->next->next->V, 7, 8, 9);
    EXPECT_EQ(chain->next->next->W, 2.5);

    // Lines that run out before the chain does give 1.
    EXPECT_EQ(EDOBJ[ID_DATUM].ft_edit_read_params(&s->internal, "Point: 0 0 0\r\nLine: 1 1 1 (pnt) 0 0 1 (dir)\r\n", &tol_, 1.0), 1);
    // Reading applies lines as it goes: although the call returned 1 for the missing third line,
    // the second record already has its new direction. The carriage returns before the newlines do
    // no harm.
    EXPECT_VEC(chain->next->DIR, 0, 0, 1);
    zu_vls_free(&text);
}

TEST_F(ParamEdit, AnnotationCommands) {
    rt_edit *s = bind(ID_ANNOT, new_annot());
    auto *a = static_cast<rt_annot_internal *>(s->internal.idb_ptr);
    auto *t = static_cast<txt_seg *>(a->ant.segments[1]);

    // Text arguments travel in the context's string slot 0, not in the number list, which is why
    // the list passed to edit() is empty.
    rt_edit_set_str(s, 0, "label");
    EXPECT_EQ(edit(s, ECMD_ANNOT_SET_TEXT, {}), 0);
    EXPECT_STREQ(zu_vls_cstr(&t->label), "label");
    EXPECT_EQ(edit(s, ECMD_ANNOT_SET_TSEG_TXT_SIZE, {7}), 0);
    EXPECT_EQ(t->txt_size, 7.0);
    // The first number is the vertex index and the other two are an offset, not a position: (1,1)
    // moved by (0.5,-1) gives (1.5,0).
    EXPECT_EQ(edit(s, ECMD_ANNOT_VERT_MOVE, {1, 0.5, -1}), 0);
    EXPECT_EQ(a->verts[1][0], 1.5);
    EXPECT_EQ(a->verts[1][1], 0.0);

    KeyLog log;
    log.attach(s);
    // The two indices sit just outside the valid range 0 to 1, one on either side; 2 equals
    // vert_count and is the first index past the end.
    for (double index : {-1.0, 2.0}) {
        log.clear();
        EXPECT_EQ(edit(s, ECMD_ANNOT_VERT_MOVE, {index, 1, 1}), 0);
        EXPECT_EQ(msgs(s), "ECMD_ANNOT_VERT_MOVE: vertex " + std::to_string(int(index)) +
                               " out of range [0,2)\n");
        EXPECT_TRUE(log.fired(RT_EDIT_KEY_REFUSED));
    }
    EXPECT_EQ(a->verts[1][0], 1.5);

    fastf_t vals[3];
    EXPECT_EQ(EDOBJ[ID_ANNOT].ft_edit_get_params(s, ECMD_ANNOT_SET_TSEG_TXT_SIZE, vals), 1);
    EXPECT_EQ(vals[0], 7.0);
}

// Angles are typed and read in degrees but stored in radians, so 90 is held as pi/2.
TEST_F(ParamEdit, RevolveAngleReadsBackInDegrees) {
    rt_edit *s = bind(ID_REVOLVE, new_revolve());
    auto *r = static_cast<rt_revolve_internal *>(s->internal.idb_ptr);
    run(s, ECMD_REVOLVE_SET_ANG, {90});
    EXPECT_NEAR(r->ang, M_PI / 2, 1e-15);
    fastf_t vals[3];
    EXPECT_EQ(EDOBJ[ID_REVOLVE].ft_edit_get_params(s, ECMD_REVOLVE_SET_ANG, vals), 1);
    EXPECT_NEAR(vals[0], 90.0, 1e-12);

    rt_edit_set_str(s, 0, "other");
    EXPECT_EQ(edit(s, ECMD_REVOLVE_SET_SKT, {}), 0);
    EXPECT_STREQ(zu_vls_cstr(&r->sk_name), "other");
    // One value where three are needed is reported by message alone; the return value is still 0.
    EXPECT_EQ(edit(s, ECMD_REVOLVE_SET_AXIS, {1}), 0);
    EXPECT_EQ(msgs(s), "ECMD_REVOLVE_SET_AXIS: nx ny nz required\n");
}

TEST_F(ParamEdit, MouseScalesOnlyWithFlagTwoAndTranslatesOtherwise) {
    rt_edit *s = bind(ID_REVOLVE, new_revolve());
    auto *r = static_cast<rt_revolve_internal *>(s->internal.idb_ptr);
    KeyLog log;
    log.attach(s);
    EDOBJ[ID_REVOLVE].ft_set_edit_mode(s, ECMD_REVOLVE_SET_AXIS);
    EXPECT_EQ(s->edmode, 1);
    ASSERT_EQ(log.state_extra, std::vector<int>{1});

    // Both components differ from zero and from each other, so the scale below shows which one it
    // was made from.
    const vect_t mouse = {0.5, 0.25, 0};
    EXPECT_EQ(EDOBJ[ID_REVOLVE].ft_edit_xy(s, mouse), 0);
    EXPECT_GT(MAGNITUDE(r->V), 0.1);
    EXPECT_EQ(s->es_scale, 0.0);

    s->edflag = RT_EDIT_PRIM_SCALE;
    EXPECT_EQ(EDOBJ[ID_REVOLVE].ft_edit_xy(s, mouse), 0);
    // The factor comes from the vertical mouse value: 1 + 0.25 * 0.25 = 1.0625. The horizontal 0.5
    // would have given 1.125.
    EXPECT_DOUBLE_EQ(s->es_scale, 1.0625);
}
