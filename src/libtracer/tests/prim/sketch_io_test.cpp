// Sketch record: both stored forms and their defects, placement by matrix, copy and release,
// curve validation, segment reversal and ordering.

#include <gtest/gtest.h>
#include <zu/cv.h>

#include "../../../libzu/tests/log_capture.h"
#include "sketch_fixture.h"

using namespace sketch_test;

namespace {

// A line, an arc, a cubic Bezier and a rational NURBS curve over six vertices.
void fill_mixed(Sketch &s) {
    // The components that matter differ from one another, so a swapped coordinate would show, and
    // 0.5 and 0.25 are exact in binary, which lets the round trip compare with EXPECT_EQ instead
    // of a tolerance.
    VSET(s.rec()->V, 1, 2, 3);
    VSET(s.rec()->u_vec, 0.5, 0, 0);
    VSET(s.rec()->v_vec, 0, 0.25, 0);
    s.vertex(0, 0).vertex(10, 0).vertex(10, 10).vertex(0, 10).vertex(5, 5).vertex(-3, 2);
    // The last argument of arc() sets the curve's reverse flag, so the flags are not all zero and
    // a reader that dropped them would be caught.
    s.line(0, 1).arc(1, 2, 5, 1, 0, 1).bezier({2, 3, 4, 5});
    // Order 3 with three control points needs 3 + 3 = 6 knots. Type 1 makes the curve rational, so
    // it carries one weight for each control point.
    s.nurb(3, 1, {0, 0, 0, 1, 1, 1}, {5, 0, 1}, {1, 0.5, 2});
}

// Casts without checking idb_type, so call it only after an import has succeeded.
rt_sketch_internal *sk(rt_db_internal &ip) {
    return static_cast<rt_sketch_internal *>(ip.idb_ptr);
}

// Compares two curves by value, following the arrays behind each segment. The counts and tags are
// asserted before they are used as loop limits or to choose a cast. A failed ASSERT leaves this
// helper only; the calling test goes on.
void expect_same_curve(const rt_sketch_internal *a, const rt_sketch_internal *b) {
    ASSERT_EQ(a->vert_count, b->vert_count);
    for (size_t i = 0; i < a->vert_count; i++) {
        EXPECT_EQ(a->verts[i][0], b->verts[i][0]);
        EXPECT_EQ(a->verts[i][1], b->verts[i][1]);
    }
    ASSERT_EQ(a->curve.count, b->curve.count);
    for (size_t i = 0; i < a->curve.count; i++) {
        EXPECT_EQ(a->curve.reverse[i], b->curve.reverse[i]) << i;
        // Each segment structure begins with its tag, so the first word can be read before the
        // type is known. Only after the tags agree may both pointers be cast to the same type.
        const void *x = a->curve.segment[i], *y = b->curve.segment[i];
        ASSERT_EQ(*(const uint32_t *)x, *(const uint32_t *)y) << i;
        switch (*(const uint32_t *)x) {
            case CURVE_LSEG_MAGIC:
                EXPECT_EQ(((const line_seg *)x)->start, ((const line_seg *)y)->start);
                EXPECT_EQ(((const line_seg *)x)->end, ((const line_seg *)y)->end);
                break;
            case CURVE_CARC_MAGIC: {
                auto *p = (const carc_seg *)x, *q = (const carc_seg *)y;
                EXPECT_EQ(p->start, q->start);
                EXPECT_EQ(p->end, q->end);
                EXPECT_EQ(p->radius, q->radius);
                EXPECT_EQ(p->center_is_left, q->center_is_left);
                EXPECT_EQ(p->orientation, q->orientation);
                break;
            }
            case CURVE_BEZIER_MAGIC: {
                auto *p = (const bezier_seg *)x, *q = (const bezier_seg *)y;
                ASSERT_EQ(p->degree, q->degree);
                // A Bezier segment of degree n has n + 1 control points, hence the inclusive
                // limit.
                for (int k = 0; k <= p->degree; k++) EXPECT_EQ(p->ctl_points[k], q->ctl_points[k]);
                break;
            }
            case CURVE_NURB_MAGIC: {
                auto *p = (const nurb_seg *)x, *q = (const nurb_seg *)y;
                EXPECT_EQ(p->order, q->order);
                EXPECT_EQ(p->pt_type, q->pt_type);
                ASSERT_EQ(p->k.k_size, q->k.k_size);
                for (int k = 0; k < p->k.k_size; k++) EXPECT_EQ(p->k.knots[k], q->k.knots[k]);
                ASSERT_EQ(p->c_size, q->c_size);
                for (int k = 0; k < p->c_size; k++) EXPECT_EQ(p->ctl_points[k], q->ctl_points[k]);
                // Both weight arrays must be present or both absent. Without this check the loop
                // below could read through a null pointer in the second segment.
                ASSERT_EQ(p->weights == nullptr, q->weights == nullptr);
                if (p->weights) {
                    for (int k = 0; k < p->c_size; k++) EXPECT_EQ(p->weights[k], q->weights[k]);
                }
                break;
            }
        }
    }
}

// The newer body is an 80-byte header, 4 vertices of 16 bytes, 4 lines of 12 and 4 reverse flags
// of 4: 80 + 64 + 48 + 16 = 208. The old form is padded to whole granules of 128 bytes, so it
// takes 3 * 128 = 384.
TEST(SketchStorage, SquareBodySizes) {
    Sketch s;
    s.square();
    EXPECT_EQ(export_sketch(s).size(), 208u);
    std::vector<uint8_t> v4 = export_sketch(s, true);
    ASSERT_EQ(v4.size(), 384u);
    EXPECT_EQ(v4[0], 'd');
    // The word at 98 counts the granules after the first, so 2 stands for three in all. The word
    // at 90 is the vertex count.
    EXPECT_EQ(zu_glong(&v4[98]), 2u);
    EXPECT_EQ(zu_glong(&v4[90]), 4u);
    EXPECT_EQ(zu_glong(&v4[94]), 0u);
    // The arc stores orientation before center_is_left.
    Sketch a;
    a.vertex(0, 0).vertex(1, 0).arc(0, 1, 5, 1, 0);
    std::vector<uint8_t> b = export_sketch(a);
    // Header, two vertices, one arc of 28 bytes and one reverse flag. The arc thus starts at 80 +
    // 32 = 112, with its tag, start and end in the first 12 bytes and the two flags at 124 and
    // 128.
    ASSERT_EQ(b.size(), 80u + 32 + 28 + 4);
    EXPECT_EQ(memcmp(&b[112], "carc", 4), 0);
    EXPECT_EQ(zu_glong(&b[124]), 0u);
    EXPECT_EQ(zu_glong(&b[128]), 1u);
}

TEST(SketchStorage, BothFormsRoundTripEverySegmentKind) {
    // Both forms go through the same checks. The imported sketch is released at the end of each
    // pass because the next pass declares a new one.
    for (bool v4 : {false, true}) {
        SCOPED_TRACE(v4 ? "v4" : "v5");
        Sketch s;
        fill_mixed(s);
        rt_db_internal back;
        ASSERT_EQ(import_sketch(&back, export_sketch(s, v4), v4), 0);
        EXPECT_EQ(back.idb_type, ID_SKETCH);
        EXPECT_EQ(back.idb_functab, &OBJ[ID_SKETCH]);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(sk(back)->V[i], s.rec()->V[i]);
            EXPECT_EQ(sk(back)->u_vec[i], s.rec()->u_vec[i]);
            EXPECT_EQ(sk(back)->v_vec[i], s.rec()->v_vec[i]);
        }
        expect_same_curve(s.rec(), sk(back));
        rt_db_free_internal(&back);
    }
}

TEST(SketchStorage, NonRationalNurbsCarryNoWeightsAndEmptySketchesNoArrays) {
    Sketch s;
    s.vertex(0, 0).vertex(1, 0).vertex(2, 1).nurb(3, 0, {0, 0, 0, 1, 1, 1}, {0, 1, 2});
    std::vector<uint8_t> b = export_sketch(s);
    // After the header and three vertices of 16 bytes come the 4-byte reverse flag, five words of
    // fixed NURBS fields (20), six knots of 8 bytes (48) and three control-point indices of 4
    // (12).
    EXPECT_EQ(b.size(), 80u + 48 + 4 + 20 + 48 + 12);
    rt_db_internal back;
    ASSERT_EQ(import_sketch(&back, b), 0);
    EXPECT_EQ(((nurb_seg *)sk(back)->curve.segment[0])->weights, nullptr);
    rt_db_free_internal(&back);

    // With no vertices and no segments only the header is left. The importer must then leave the
    // array pointers null rather than allocate arrays of length zero.
    Sketch e;
    std::vector<uint8_t> eb = export_sketch(e);
    ASSERT_EQ(eb.size(), 80u);
    EXPECT_EQ(zu_glong(&eb[76]), 0u);
    ASSERT_EQ(import_sketch(&back, eb), 0);
    EXPECT_EQ(sk(back)->verts, nullptr);
    EXPECT_EQ(sk(back)->curve.segment, nullptr);
    EXPECT_EQ(sk(back)->curve.reverse, nullptr);
    rt_db_free_internal(&back);
}

// The factor of 2 reaches the origin, the vertices and the radius: V[1] goes from 2 to 4, vertex 5
// from -3 to -6, the radius from 5 to 10. The axes, knots and weights are not lengths and keep
// their values.
TEST(SketchStorage, FactorScalesLengthsOnly) {
    for (bool v4 : {false, true}) {
        SCOPED_TRACE(v4 ? "v4" : "v5");
        Sketch s;
        fill_mixed(s);
        rt_db_internal back;
        ASSERT_EQ(import_sketch(&back, export_sketch(s, v4, 2.0), v4), 0);
        rt_sketch_internal *r = sk(back);
        EXPECT_EQ(r->V[1], 4.0);
        EXPECT_EQ(r->u_vec[0], 0.5);
        EXPECT_EQ(r->v_vec[1], 0.25);
        EXPECT_EQ(r->verts[2][0], 20.0);
        EXPECT_EQ(r->verts[5][0], -6.0);
        EXPECT_EQ(((carc_seg *)r->curve.segment[1])->radius, 10.0);
        auto *n = (nurb_seg *)r->curve.segment[3];
        EXPECT_EQ(n->k.knots[3], 1.0);
        EXPECT_EQ(n->weights[1], 0.5);
        rt_db_free_internal(&back);
    }
}

TEST(SketchStorage, MatrixPlacesTheSketch) {
    Sketch s;
    s.square();
    VSET(s.rec()->V, 1, 2, 3);
    mat_t m;
    MAT_IDN(m);
    // Points are divided by m[15] after the translation, so V becomes ((1 + 10) / 2, 2 / 2, 3 /
    // 2). Direction vectors ignore the translation, and the unit axis u shrinks to 0.5. Since the
    // vertices are multiples of the axes, scaling them as well would apply the scale twice.
    m[3] = 10;   // translation x
    m[15] = 2;   // uniform scale by 1/2
    for (bool v4 : {false, true}) {
        rt_db_internal back;
        ASSERT_EQ(import_sketch(&back, export_sketch(s, v4), v4, m), 0);
        EXPECT_DOUBLE_EQ(sk(back)->V[0], 5.5);
        EXPECT_DOUBLE_EQ(sk(back)->V[2], 1.5);
        EXPECT_DOUBLE_EQ(sk(back)->u_vec[0], 0.5);
        EXPECT_DOUBLE_EQ(sk(back)->verts[2][0], 1.0);  // vertices are taken as stored
        point_t k;
        // The keypoint function applies its own matrix to the V it finds. V was already placed by
        // the import, so here the matrix acts a second time: (5.5 + 10) / 2 = 7.75.
        EXPECT_STREQ(rt_sketch_keypoint(&k, nullptr, m, &back, nullptr), "V");
        EXPECT_DOUBLE_EQ(k[0], (5.5 + 10) / 2);
        EXPECT_EQ(rt_sketch_keypoint(&k, "A", m, &back, nullptr), nullptr);
        rt_db_free_internal(&back);
    }
}

// Each body is a valid export with one defect, so a failure points at one check in the importer.
// The changes are made at fixed byte offsets and must follow the layout if that ever changes.
TEST(SketchStorage, DefectiveBodiesFailWithoutLeaks) {
    Sketch sq;
    sq.square();
    const std::vector<uint8_t> good = export_sketch(sq);

    // The last byte belongs to the final reverse flag, so everything before it is still complete.
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> many_verts = good;
    // The word at 72 is the vertex count and the one at 76 the segment count. Neither claim fits
    // in 208 bytes, and the importer has to notice this from the size alone.
    zu_plong(&many_verts[72], 1000);
    std::vector<uint8_t> many_segs = good;
    zu_plong(&many_segs[76], 0xffffffffu);
    std::vector<uint8_t> bad_tag = good;
    // The first segment's tag sits behind the header and four vertices: 80 + 64 = 144.
    memcpy(&bad_tag[144], "abcd", 4);

    Sketch bz;
    bz.vertex(0, 0).vertex(1, 1).bezier({0, 1});
    std::vector<uint8_t> neg_degree = export_sketch(bz);
    // The degree follows the tag of the first segment, behind two vertices. All bits set reads as
    // -1 in a signed int, which would give degree + 1 = 0 control points.
    zu_plong(&neg_degree[80 + 32 + 4], 0xffffffffu);

    Sketch nu;
    nu.vertex(0, 0).vertex(1, 0).vertex(2, 1).nurb(3, 0, {0, 0, 0, 1, 1, 1}, {0, 1, 2});
    const std::vector<uint8_t> nurb = export_sketch(nu);
    // Start of the NURBS segment, behind the header and three vertices. The order lies 4 bytes in
    // and the knot count 12 bytes in.
    const size_t seg = 80 + 48;
    std::vector<uint8_t> big_order = nurb;
    zu_plong(&big_order[seg + 4], 4);  // order above the control-point count
    std::vector<uint8_t> zero_order = nurb;
    zu_plong(&zero_order[seg + 4], 0);
    std::vector<uint8_t> neg_knots = nurb;
    zu_plong(&neg_knots[seg + 12], 0x80000000u);
    // Five knots and one control point more: the count no longer matches c_size + order.
    Sketch nk;
    // Three control points of order 3 call for 6 knots. The exporter writes the mismatch as it
    // stands, so the defect reaches the importer.
    nk.vertex(0, 0).vertex(1, 0).vertex(2, 1).nurb(3, 0, {0, 0, 0, 1, 1}, {0, 1, 2});
    std::vector<uint8_t> knot_count = export_sketch(nk);

    // The cases hold references, so the byte vectors above must stay alive until the loop is done.
    struct Case {
        const char *name;
        const std::vector<uint8_t> &bytes;
        const char *log;
    } cases[] = {
        {"cut by one byte", cut, "too short"},
        {"1000 vertices claimed", many_verts, "too short"},
        {"2^32 - 1 segments claimed", many_segs, "too short"},
        {"unknown tag", bad_tag, "rt_sketch_import4: ERROR: unrecognized segment type!\n"},
        {"negative Bezier degree", neg_degree, "bad count"},
        {"order above the control points", big_order, "bad count"},
        {"order 0", zero_order, "bad count"},
        {"negative knot count", neg_knots, "bad count"},
        {"knot count off", knot_count, "bad count"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case keeps one case's message from satisfying the search of the
        // next.
        LogCapture log;
        rt_db_internal back;
        EXPECT_EQ(import_sketch(&back, c.bytes), -1);
        // A failed import leaves no sketch behind, so the caller has nothing to release and the
        // loop does not call rt_db_free_internal.
        EXPECT_EQ(back.idb_ptr, nullptr);
        EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
    }
}

TEST(SketchStorage, V4ReaderStaysInItsRecord) {
    Sketch s;
    s.square();
    std::vector<uint8_t> rec = export_sketch(s, true);

    LogCapture log;
    rt_db_internal back;
    std::vector<uint8_t> not_sketch = rec;
    // The reader checks the identifying first byte before anything else in the record is used.
    not_sketch[0] = 'S';
    EXPECT_EQ(import_sketch(&back, not_sketch, true), -1);
    EXPECT_EQ(log.text(), "rt_sketch_import4: defective record\n");

    // A granule count that claims one granule only leaves the vertices without room.
    std::vector<uint8_t> short_span = rec;
    zu_plong(&short_span[98], 0);
    // At 16 bytes each, 200 vertices need 3200 bytes, far more than the single granule now
    // claimed.
    zu_plong(&short_span[90], 200);
    EXPECT_EQ(import_sketch(&back, short_span, true), -1);

    // The granule count still promises 384 bytes while only 200 are passed in, so the count has to
    // be checked against the real size.
    std::vector<uint8_t> cut(rec.begin(), rec.begin() + 200);
    EXPECT_EQ(import_sketch(&back, cut, true), -1);

    // No segment count is stored: a word that is no tag ends the segments.
    std::vector<uint8_t> bad_tag = rec;
    // The segments start after the 102-byte head and 64 bytes of vertices. Skipping two lines of
    // 12 bytes hits the third tag, so two segments survive. The same damage makes the newer form
    // fail.
    memcpy(&bad_tag[102 + 64 + 24], "abcd", 4);
    ASSERT_EQ(import_sketch(&back, bad_tag, true), 0);
    EXPECT_EQ(sk(back)->curve.count, 2u);
    rt_db_free_internal(&back);
}

TEST(SketchStorage, ExportRefusesOtherTypesAndDiesOnUnknownSegments) {
    Sketch s;
    s.square();
    // Only the type is changed; the data is still a sketch. It must be set back before the death
    // tests, or the exporters would return -1 at the type check and never reach the segments.
    s.ip.idb_type = ID_ANNOT;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    EXPECT_EQ(rt_sketch_export5(&ext, &s.ip, 1.0, nullptr), -1);
    EXPECT_EQ(rt_sketch_export4(&ext, &s.ip, 1.0, nullptr), -1);
    s.ip.idb_type = ID_SKETCH;

    *(uint32_t *)s.curve().segment[2] = 0x12345678;
    // Each death test runs its statement in a child process, so the abort there leaves this
    // process and its sketch as they were.
    EXPECT_DEATH(export_sketch(s), "rt_sketch_export5: unsupported segment type");
    EXPECT_DEATH(export_sketch(s, true), "rt_sketch_export4: unsupported segment type");
    rt_curve copy;
    EXPECT_DEATH(rt_copy_curve(&copy, &s.curve()), "rt_copy_sketch: ERROR: unrecognized");
    *(uint32_t *)s.curve().segment[2] = CURVE_LSEG_MAGIC;
}

TEST(SketchCurve, CopyIsDeepAndFreeLeavesAnEmptyCurve) {
    Sketch s;
    fill_mixed(s);
    rt_sketch_internal *copy = rt_copy_sketch(s.rec());
    expect_same_curve(s.rec(), copy);
    // Equal values alone would also hold for shared arrays. Different addresses prove that the
    // copy owns its own vertices, control points and weights.
    EXPECT_NE(copy->verts, s.rec()->verts);
    EXPECT_NE(((bezier_seg *)copy->curve.segment[2])->ctl_points,
              ((bezier_seg *)s.curve().segment[2])->ctl_points);
    EXPECT_NE(((nurb_seg *)copy->curve.segment[3])->weights,
              ((nurb_seg *)s.curve().segment[3])->weights);

    // This releases the segments and the curve's arrays but neither the vertices nor the sketch
    // structure, which are freed separately below, vertices first. The second call shows that an
    // already emptied curve is accepted.
    rt_curve_free(&copy->curve);
    EXPECT_EQ(copy->curve.count, 0u);
    EXPECT_EQ(copy->curve.segment, nullptr);
    EXPECT_EQ(copy->curve.reverse, nullptr);
    rt_curve_free(&copy->curve);
    EXPECT_EQ(copy->curve.count, 0u);
    zu_free(copy->verts, "verts");
    zu_free(copy, "copy");
}

TEST(SketchCurve, CheckCountsBadSegments) {
    Sketch empty;
    // A vertex without any segment still counts as empty, and the result is 1 although there is no
    // segment to blame.
    empty.vertex(0, 0);
    {
        LogCapture log;
        EXPECT_EQ(rt_check_curve(&empty.curve(), empty.rec(), 1), 1);
        EXPECT_EQ(log.text(), "sketch is empty\n");
    }
    Sketch good;
    good.square();
    EXPECT_EQ(rt_check_curve(&good.curve(), good.rec(), 1), 0);

    Sketch bad;
    bad.square().line(0, 4).bezier({0, -1, 2}).nurb(2, 0, {0, 0, 1, 1}, {0, 1});
    // A segment counts once however many of its indices are bad.
    bad.line(9, 9);
    LogCapture log;
    EXPECT_EQ(rt_check_curve(&bad.curve(), bad.rec(), 1), 3);
    // One message covers all bad segments. The last argument only switches the message on; with 0
    // the count stays the same.
    EXPECT_EQ(log.text(), "sketch references non-existent vertices!\n");
    EXPECT_EQ(rt_check_curve(&bad.curve(), bad.rec(), 0), 3);
}

TEST(SketchCurve, ReversingSegments) {
    Sketch s;
    // No vertices are needed, since reversal works on indices and flags alone. The Bezier curves
    // have four and two control points, to cover a swap of inner points and the shortest case.
    s.line(3, 8).arc(1, 2, 5, 1, 0).arc(4, 6, -1, 0, 1).bezier({4, 5, 6, 7}).bezier({2, 3});
    s.nurb(2, 0, {0, 0, 1, 1}, {0, 1});
    for (size_t i = 0; i < s.curve().count; i++)
        rt_curve_reverse_segment((uint32_t *)s.curve().segment[i]);

    auto *l = (line_seg *)s.curve().segment[0];
    EXPECT_EQ(l->start, 8);
    EXPECT_EQ(l->end, 3);
    // Walking an arc backwards swaps its ends. What was left is then right and counter-clockwise
    // becomes clockwise, so both flags flip as well.
    auto *a = (carc_seg *)s.curve().segment[1];
    EXPECT_EQ(a->start, 2);
    EXPECT_EQ(a->end, 1);
    EXPECT_EQ(a->center_is_left, 0);
    EXPECT_EQ(a->orientation, 1);
    // A negative radius marks a full circle, where start is a point on it and end is its centre.
    // Swapping them would give a different circle, so only the orientation flips.
    auto *c = (carc_seg *)s.curve().segment[2];
    EXPECT_EQ(c->start, 4);
    EXPECT_EQ(c->end, 6);
    EXPECT_EQ(c->orientation, 0);
    EXPECT_EQ(c->center_is_left, 0);
    auto *b = (bezier_seg *)s.curve().segment[3];
    EXPECT_EQ(std::vector<int>(b->ctl_points, b->ctl_points + 4), (std::vector<int>{7, 6, 5, 4}));
    auto *b1 = (bezier_seg *)s.curve().segment[4];
    EXPECT_EQ(std::vector<int>(b1->ctl_points, b1->ctl_points + 2), (std::vector<int>{3, 2}));
    // The control points of a NURBS segment keep their order, and the curve's own reverse flags
    // are not touched by reversing a segment.
    auto *n = (nurb_seg *)s.curve().segment[5];
    EXPECT_EQ(n->ctl_points[0], 0);
    EXPECT_EQ(s.curve().reverse[0], 0);

    rt_curve_reverse_segment((uint32_t *)l);
    EXPECT_EQ(l->start, 3);
    EXPECT_EQ(l->end, 8);
}

TEST(SketchCurve, OrderingChainsSegments) {
    Sketch s;
    // From 0 -> 1 the chain needs the last line, then the second, then the third. The flags differ
    // between lines so that the table can show each flag moving with its segment.
    s.line(0, 1, 0).line(2, 3, 1).line(3, 0, 0).line(1, 2, 1);
    rt_curve_order_segments(&s.curve());
    const int want[4][3] = {{0, 1, 0}, {1, 2, 1}, {2, 3, 1}, {3, 0, 0}};
    for (int i = 0; i < 4; i++) {
        auto *l = (line_seg *)s.curve().segment[i];
        EXPECT_EQ(l->start, want[i][0]) << i;
        EXPECT_EQ(l->end, want[i][1]) << i;
        EXPECT_EQ(s.curve().reverse[i], want[i][2]) << i;
    }

    Sketch t;
    // No line starts at 1, but the second one ends there. It is turned round in place to 1 -> 2,
    // so the pointer stays the same and only its indices change.
    t.line(0, 1).line(2, 1);
    void *second = t.curve().segment[1];
    rt_curve_order_segments(&t.curve());
    EXPECT_EQ(t.curve().segment[1], second);
    EXPECT_EQ(((line_seg *)second)->start, 1);
    EXPECT_EQ(((line_seg *)second)->end, 2);

    // A full circle ends where it starts.
    Sketch c;
    // The circle's end index 5 is its centre, not a place to continue from. The next segment must
    // start at 0, which brings 0 -> 3 forward, followed by 3 -> 4.
    c.arc(0, 5, -1, 0, 0).line(3, 4).line(0, 3);
    rt_curve_order_segments(&c.curve());
    EXPECT_EQ(((line_seg *)c.curve().segment[1])->start, 0);
    EXPECT_EQ(((line_seg *)c.curve().segment[2])->start, 3);
}

}  // namespace
