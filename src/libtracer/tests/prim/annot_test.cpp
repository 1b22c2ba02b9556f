// Annotation: stored body, release and copy, matrix and key point, text position codes, and
// the describe/get/adjust/form text interface.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/internal.h>
#include <tracer/prim/annot.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

// An object record holding an annotation, released with the record.
class Annot {
  public:
    // The record is zero-filled, so the vertex and segment pointers start null with counts of 0,
    // which the add methods rely on when they grow the arrays. Setting the type, the table row and
    // the magic makes it a record that export, copy and release accept.
    Annot() {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ANNOT;
        ip.idb_functab = &OBJ[ID_ANNOT];
        auto *a = (rt_annot_internal *)zu_calloc(1, sizeof(rt_annot_internal), "test annot");
        a->magic = RT_ANNOT_INTERNAL_MAGIC;
        ip.idb_ptr = a;
    }
    // Releases the record with its vertices and segments, so a segment of a known kind handed to
    // add_segment must not be freed by the test as well.
    ~Annot() { rt_db_free_internal(&ip); }
    rt_annot_internal *rec() const { return static_cast<rt_annot_internal *>(ip.idb_ptr); }

    void set_v(double x, double y, double z) { VSET(rec()->V, x, y, z); }
    void add_vertex(double x, double y) {
        rt_annot_internal *a = rec();
        a->verts = (point2d_t *)zu_realloc(a->verts, (a->vert_count + 1) * sizeof(point2d_t),
                                           "test verts");
        V2SET(a->verts[a->vert_count], x, y);
        a->vert_count++;
    }
    // Takes over seg, which must come from the zu allocator because release frees it. Segments and
    // reverse flags grow together, as reverse[i] belongs to segments[i]. The kind is not checked,
    // which lets a test store a segment with an unknown magic.
    void add_segment(void *seg, int reverse = 0) {
        rt_ant &ant = rec()->ant;
        ant.segments =
            (void **)zu_realloc(ant.segments, (ant.count + 1) * sizeof(void *), "test segs");
        ant.reverse = (int *)zu_realloc(ant.reverse, (ant.count + 1) * sizeof(int), "test rev");
        ant.segments[ant.count] = seg;
        ant.reverse[ant.count] = reverse;
        ant.count++;
    }
    void add_line(int s, int e, int reverse = 0) {
        auto *l = (line_seg *)zu_calloc(1, sizeof(line_seg), "test");
        l->magic = CURVE_LSEG_MAGIC;
        l->start = s;
        l->end = e;
        add_segment(l, reverse);
    }
    void add_arc(int s, int e, double r, int left, int orient, int reverse = 0) {
        auto *c = (carc_seg *)zu_calloc(1, sizeof(carc_seg), "test");
        c->magic = CURVE_CARC_MAGIC;
        c->start = s;
        c->end = e;
        c->radius = r;
        c->center_is_left = left;
        c->orientation = orient;
        add_segment(c, reverse);
    }
    // The degree is the number of points less one, so {3, 2, 0} gives degree 2. The indices are
    // copied, since the vector ends with the call.
    void add_bezier(std::vector<int> pts) {
        auto *b = (bezier_seg *)zu_calloc(1, sizeof(bezier_seg), "test");
        b->magic = CURVE_BEZIER_MAGIC;
        b->degree = (int)pts.size() - 1;
        b->ctl_points = (int *)zu_calloc(pts.size(), sizeof(int), "test");
        memcpy(b->ctl_points, pts.data(), pts.size() * sizeof(int));
        add_segment(b);
    }
    // An empty weights list leaves the pointer null. The byte counts copied use double while the
    // arrays hold fastf_t, so this relies on the two having the same representation.
    void add_nurb(int order, int type, std::vector<double> knots, std::vector<int> ctl,
                  std::vector<double> weights) {
        auto *n = (nurb_seg *)zu_calloc(1, sizeof(nurb_seg), "test");
        n->magic = CURVE_NURB_MAGIC;
        n->order = order;
        n->pt_type = type;
        n->k.k_size = (int)knots.size();
        n->k.knots = (fastf_t *)zu_calloc(knots.size(), sizeof(fastf_t), "test");
        memcpy(n->k.knots, knots.data(), knots.size() * sizeof(double));
        n->c_size = (int)ctl.size();
        n->ctl_points = (int *)zu_calloc(ctl.size(), sizeof(int), "test");
        memcpy(n->ctl_points, ctl.data(), ctl.size() * sizeof(int));
        if (!weights.empty()) {
            n->weights = (fastf_t *)zu_calloc(weights.size(), sizeof(fastf_t), "test");
            memcpy(n->weights, weights.data(), weights.size() * sizeof(double));
        }
        add_segment(n);
    }
    void add_text(const char *label, int ref, int pos, double size, double angle) {
        auto *t = (txt_seg *)zu_calloc(1, sizeof(txt_seg), "test");
        t->magic = ANN_TSEG_MAGIC;
        zu_vls_init(&t->label);
        zu_vls_strcpy(&t->label, label);
        t->ref_pt = ref;
        t->rel_pos = pos;
        t->txt_size = size;
        t->txt_rot_angle = angle;
        add_segment(t);
    }

    rt_db_internal ip;
};

// An annotation with one segment of every kind.
void fill_all_kinds(Annot &a) {
    a.set_v(1, 2, 3);
    a.add_vertex(0, 0);
    a.add_vertex(1, 0);
    a.add_vertex(1, 1);
    a.add_vertex(0, 1);
    a.add_line(0, 1);
    a.add_arc(1, 2, 0.5, 1, 0, 1);
    a.add_nurb(3, 3, {0, 0, 0, 0.5, 1, 1, 1}, {0, 1, 2, 3}, {1, 0.5, 0.5, 1});
    a.add_bezier({3, 2, 0});
    a.add_text("ab", 2, 5, 12, 45);
}

// The result code is dropped, so a wrong attribute gives back the error text instead. The text is
// copied out before the zu_vls is freed.
std::string get_text(const Annot &a, const char *attr = nullptr) {
    zu_vls s;
    zu_vls_init(&s);
    rt_annot_get(&s, &a.ip, attr);
    std::string out = zu_vls_cstr(&s);
    zu_vls_free(&s);
    return out;
}

// The check is an EXPECT because a fatal assertion cannot be used in a function that returns a
// value. The bytes are copied so that the export buffer can be freed here.
std::vector<uint8_t> export_body(const Annot &a, double factor = 1.0) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    EXPECT_EQ(rt_annot_export5(&ext, &a.ip, factor, nullptr), 0);
    std::vector<uint8_t> out(ext.ext_buf, ext.ext_buf + ext.ext_nbytes);
    zu_free_external(&ext);
    return out;
}

// The external buffer borrows the vector's storage, which is gone after the call, so the imported
// record must not keep pointers into it. A null mat leaves the anchor as stored.
int import_body(rt_db_internal *ip, std::vector<uint8_t> bytes, const fastf_t *mat = nullptr) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, bytes.size(), bytes.empty() ? nullptr : bytes.data()};
    return rt_annot_import5(ip, &ext, mat, nullptr);
}

// Converts into a local double, since the layout has no padding and the offset may not suit direct
// access to a double.
double double_at(const std::vector<uint8_t> &b, size_t at) {
    double v;
    zu_cv_ntohd(&v, b.data() + at, 1);
    return v;
}

}  // namespace

TEST(AnnotStorage, EmptyAnnotation) {
    Annot a;
    a.set_v(1, 2, 3);
    std::vector<uint8_t> body = export_body(a);
    // Three doubles for V and two 4-byte counts make 32 bytes; V[2] is at 16, the vertex count at
    // 24 and the segment count at 28.
    ASSERT_EQ(body.size(), 32u);
    EXPECT_EQ(double_at(body, 16), 3.0);
    EXPECT_EQ(zu_glong(body.data() + 24), 0u);
    EXPECT_EQ(zu_glong(body.data() + 28), 0u);

    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ASSERT_EQ(import_body(&ip, body), 0);
    EXPECT_EQ(ip.idb_type, ID_ANNOT);
    EXPECT_EQ(ip.idb_functab, &OBJ[ID_ANNOT]);
    auto *r = static_cast<rt_annot_internal *>(ip.idb_ptr);
    EXPECT_EQ(r->verts, nullptr);
    EXPECT_EQ(r->ant.segments, nullptr);
    EXPECT_EQ(r->ant.reverse, nullptr);
    EXPECT_EQ(r->V[1], 2.0);
    rt_db_free_internal(&ip);
}

TEST(AnnotStorage, TextSegmentLayout) {
    Annot a;
    a.add_text("ab", 7, 9, 2.5, 30);
    std::vector<uint8_t> body = export_body(a);
    // After the 32-byte head come the segment and one 4-byte reverse flag. The segment is a 4-byte
    // tag, two 4-byte numbers, the label with its terminator (3 bytes) and two doubles: 4 + 8 + 3
    // + 16 = 31.
    ASSERT_EQ(body.size(), 32u + 31 + 4);
    const uint8_t *seg = body.data() + 32;
    EXPECT_EQ(memcmp(seg, "tseg", 4), 0);
    EXPECT_EQ(zu_glong(seg + 4), 7u);
    EXPECT_EQ(zu_glong(seg + 8), 9u);
    EXPECT_EQ(memcmp(seg + 12, "ab\0", 3), 0);
    // The doubles follow the label directly, at 12 + 3 = 15 and 15 + 8 = 23, so their place moves
    // with the label's length.
    EXPECT_EQ(double_at(body, 32 + 15), 2.5);
    EXPECT_EQ(double_at(body, 32 + 23), 30.0);
}

TEST(AnnotStorage, UnitFactorScalesLengthsOnly) {
    Annot a;
    fill_all_kinds(a);
    // The factor is applied on export to the anchor, the vertices and the arc radius. Knots,
    // weights and the text size are written as they are.
    std::vector<uint8_t> body = export_body(a, 25.4);
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ASSERT_EQ(import_body(&ip, body), 0);
    auto *r = static_cast<rt_annot_internal *>(ip.idb_ptr);
    EXPECT_DOUBLE_EQ(r->V[2], 3 * 25.4);
    EXPECT_DOUBLE_EQ(r->verts[2][0], 25.4);
    EXPECT_DOUBLE_EQ(((carc_seg *)r->ant.segments[1])->radius, 0.5 * 25.4);
    auto *n = (nurb_seg *)r->ant.segments[2];
    EXPECT_EQ(n->k.knots[3], 0.5);
    EXPECT_EQ(n->weights[1], 0.5);
    EXPECT_EQ(((txt_seg *)r->ant.segments[4])->txt_size, 12.0);
    rt_db_free_internal(&ip);
}

TEST(AnnotStorage, RoundTripOfEveryKind) {
    Annot a;
    fill_all_kinds(a);
    std::vector<uint8_t> body = export_body(a);
    // 32 + 4 vertices + 5 reverse flags + line 12, arc 28, nurb 20 + 56 + 16 + 32, bezier 20,
    // text 31
    EXPECT_EQ(body.size(), 32u + 64 + 20 + 12 + 28 + 124 + 20 + 31);
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ASSERT_EQ(import_body(&ip, body), 0);
    auto *r = static_cast<rt_annot_internal *>(ip.idb_ptr);
    ASSERT_EQ(r->ant.count, 5u);
    // The text form compared below has no reverse flags, so they are checked on their own.
    EXPECT_EQ(r->ant.reverse[0], 0);
    EXPECT_EQ(r->ant.reverse[1], 1);
    auto *n = (nurb_seg *)r->ant.segments[2];
    EXPECT_EQ(n->k.k_size, 7);
    ASSERT_EQ(n->c_size, 4);
    ASSERT_NE(n->weights, nullptr);
    EXPECT_EQ(n->weights[3], 1.0);
    zu_vls s;
    zu_vls_init(&s);
    rt_annot_get(&s, &ip, nullptr);
    EXPECT_EQ(std::string(zu_vls_cstr(&s)), get_text(a));
    zu_vls_free(&s);
    rt_db_free_internal(&ip);
}

TEST(AnnotStorage, ImportMovesOnlyTheAnchor) {
    Annot a;
    fill_all_kinds(a);
    mat_t m;
    MAT_IDN(m);
    // The translation takes V from (1, 2, 3) to (2, 4, 6). The 2D vertices are kept as stored, so
    // V alone carries the placement.
    MAT_DELTAS(m, 1, 2, 3);
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ASSERT_EQ(import_body(&ip, export_body(a), m), 0);
    auto *r = static_cast<rt_annot_internal *>(ip.idb_ptr);
    EXPECT_EQ(r->V[0], 2.0);
    EXPECT_EQ(r->V[1], 4.0);
    EXPECT_EQ(r->V[2], 6.0);
    EXPECT_EQ(r->verts[1][0], 1.0);
    EXPECT_EQ(r->verts[1][1], 0.0);
    rt_db_free_internal(&ip);
}

// Every body cut short of its counts is refused, wherever the cut falls.
TEST(AnnotStorage, ImportRefusesEveryTruncation) {
    Annot a;
    fill_all_kinds(a);
    std::vector<uint8_t> body = export_body(a);
    LogCapture log;
    // Each proper prefix of the body is tried, length 0 included, so the cut falls inside every
    // count, tag, string and array. The complete body is left out because it imports.
    for (size_t len = 0; len < body.size(); len++) {
        SCOPED_TRACE(len);
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        EXPECT_EQ(import_body(&ip, std::vector<uint8_t>(body.begin(), body.begin() + len)), -1);
        // A refused import must leave no half-built record behind, which also makes the free below
        // a call on an empty one.
        EXPECT_EQ(ip.idb_ptr, nullptr);
        rt_db_free_internal(&ip);
    }
}

TEST(AnnotStorage, ImportRefusesInflatedCountsAndUnknownTags) {
    Annot a;
    fill_all_kinds(a);
    const std::vector<uint8_t> good = export_body(a);
    // Offsets in the body: 32 for the head, 64 for four vertices, then the line (12) and the arc
    // (28) put the NURB at 136, and its 124 bytes put the Bezier at 260.
    const size_t nurb_at = 32 + 64 + 12 + 28;
    const size_t bezier_at = nurb_at + 124;
    auto with = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        zu_plong(b.data() + at, v);
        return b;
    };
    ASSERT_GT(good.size(), bezier_at + 8);
    std::vector<uint8_t> bad_tag = good;
    bad_tag[32 + 64 + 3] = 'x';  // "lseg" becomes "lsex"
    // These counts reach the limits of the integer types: 0xfffffff0 does not fit an int, and a
    // degree of 0x7fffffff overflows an int when 1 is added for the number of control points. The
    // length check must therefore work in wider sizes, or a product could wrap to something small.
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *log;
    } cases[] = {
        {"vertex count", with(24, 0xffffffffu), "too short"},
        {"segment count", with(28, 0xffffffffu), "too short"},
        {"knot count", with(nurb_at + 12, 0x7fffffffu), "too short"},
        {"knot count past int", with(nurb_at + 12, 0xfffffff0u), "too short"},
        {"bezier degree", with(bezier_at + 4, 0x7fffffffu), "too short"},
        {"unknown tag", bad_tag, "rt_annot_import5: ERROR: unrecognized segment type!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        EXPECT_EQ(import_body(&ip, c.bytes), -1);
        EXPECT_NE(log.text().find(c.log), std::string::npos) << log.text();
        rt_db_free_internal(&ip);
    }
}

TEST(AnnotStorage, ExportRefusesOtherKindsAndAbortsOnUnknownSegments) {
    Annot a;
    // The kind is changed just for this call and put back, so that the record is whole again when
    // it is released.
    a.ip.idb_type = ID_ARS;
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    EXPECT_EQ(rt_annot_export5(&ext, &a.ip, 1.0, nullptr), -1);
    a.ip.idb_type = ID_ANNOT;

    Annot bad;
    uint32_t *odd = (uint32_t *)zu_calloc(4, sizeof(uint32_t), "test");
    odd[0] = 0x12345678;
    bad.add_segment(odd);
    // Both calls end the process with code 12, so they run in a child and leave bad unchanged
    // here.
    EXPECT_EXIT(rt_annot_export5(&ext, &bad.ip, 1.0, nullptr), testing::ExitedWithCode(12),
                "rt_annot_export5: unsupported segment type");
    EXPECT_EXIT(rt_copy_annot(bad.rec()), testing::ExitedWithCode(12),
                "ERROR: unrecognized segment type encountered while copying annotation");
    // ifree leaves a segment of unknown kind alone
    LogCapture log;
    // Release frees the record but not the odd segment, whose parts it cannot know, so the test
    // frees that below. The destructor of bad calls the release again and relies on ip being empty
    // by then.
    rt_db_free_internal(&bad.ip);
    EXPECT_EQ(log.text(), "ERROR: rt_annot_free: unrecognized annotation segment type!\n");
    zu_free(odd, "test");
}

TEST(AnnotCopy, DeepCopyIsIndependent) {
    Annot a;
    fill_all_kinds(a);
    rt_annot_internal *copy = rt_copy_annot(a.rec());
    const std::string before = get_text(a);

    // Change the source everywhere a shallow copy would share storage
    a.rec()->verts[0][0] = 99;
    ((nurb_seg *)a.rec()->ant.segments[2])->k.knots[0] = 99;
    ((bezier_seg *)a.rec()->ant.segments[3])->ctl_points[0] = 99;
    zu_vls_strcpy(&((txt_seg *)a.rec()->ant.segments[4])->label, "changed");
    a.rec()->ant.reverse[1] = 0;

    // The copy gets a record of its own, so it can be printed and released apart from the source.
    // Any storage the two still shared would be freed twice.
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = ID_ANNOT;
    ip.idb_functab = &OBJ[ID_ANNOT];
    ip.idb_ptr = copy;
    zu_vls s;
    zu_vls_init(&s);
    rt_annot_get(&s, &ip, nullptr);
    EXPECT_EQ(std::string(zu_vls_cstr(&s)), before);
    EXPECT_EQ(copy->ant.reverse[1], 1);
    zu_vls_free(&s);
    rt_db_free_internal(&ip);
}

TEST(AnnotSlots, MatAndKeypoint) {
    Annot a;
    a.set_v(1, 1, 1);
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 1, 2, 3);
    // The result is divided by m[15], so the x of V is (1 + 1) / 0.5 = 4 and its z is (1 + 3) /
    // 0.5 = 8.
    m[15] = 0.5;  // uniform scale by 2 through w
    point_t p;
    EXPECT_STREQ(rt_annot_keypoint(&p, "V", m, &a.ip, nullptr), "V");
    EXPECT_EQ(p[0], 4.0);
    EXPECT_EQ(p[2], 8.0);
    EXPECT_STREQ(rt_annot_keypoint(&p, nullptr, m, &a.ip, nullptr), "V");
    EXPECT_EQ(rt_annot_keypoint(&p, "V1", m, &a.ip, nullptr), nullptr);
    EXPECT_EQ(rt_annot_keypoint(nullptr, "V", m, &a.ip, nullptr), nullptr);

    a.add_vertex(5, 5);
    // Source and result are the same record, so the matrix is applied in place: V[1] is (1 + 2) /
    // 0.5 = 6. Neither the shift nor the scale reaches the vertices.
    ASSERT_EQ(rt_annot_mat(&a.ip, m, &a.ip), 0);
    EXPECT_EQ(a.rec()->V[1], 6.0);
    EXPECT_EQ(a.rec()->verts[0][0], 5.0);
    EXPECT_EQ(rt_annot_mat(nullptr, m, &a.ip), 0);
}

TEST(AnnotSlots, TextPositionCode) {
    // The codes fit 3 * (v - 1) + h once both numbers are limited to 1 to 3: (1, 3) gives 7, (3,
    // 9) counts as (3, 3) and gives 9, and (-5, 2) counts as (1, 2) and gives 4.
    struct Case {
        int h, v, code;
    } cases[] = {{0, 0, 1}, {2, 2, 5}, {3, 9, 9}, {1, 3, 7}, {3, 1, 3}, {-5, 2, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "," << c.v);
        int code = -1;
        EXPECT_EQ(rt_txt_pos_flag(&code, c.h, c.v), 0);
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(rt_txt_pos_flag(nullptr, 1, 1), 1);
}

TEST(AnnotText, Describe) {
    Annot a;
    a.set_v(25.4, 50.8, 0);
    a.add_vertex(0.99999999, 0);
    a.add_vertex(2, 0);
    a.add_vertex(2, 2);
    a.add_vertex(0, 2);
    // The set reverse flag swaps the ends, so the line is printed from (2 0) to (1 0).
    a.add_line(0, 1, 1);
    // Vertex 7 does not exist, so this line is described by its indices instead of coordinates.
    a.add_line(0, 7);
    // Radius -1 makes a full circle: vertex 2 is the centre and vertex 0 a point on it.
    a.add_arc(0, 2, -1, 0, 0);
    a.add_arc(1, 2, 2, 1, 1, 1);
    a.add_bezier({0, 1, 3});
    a.add_nurb(3, 1, {0, 0.99999999, 2}, {1, 2, 3}, {1, 1, 1});
    a.add_text("hi", 3, 8, 12, 0);
    zu_vls s;
    zu_vls_init(&s);
    rt_annot_describe(&s, &a.ip, 0, 1 / 25.4);
    EXPECT_EQ(std::string(zu_vls_cstr(&s)),
              "2D annotations (annotation)\n\tV = (1 2 0)\n\t4 vertices\n");
    zu_vls_trunc(&s, 0);
    // Verbosity 1 adds vertices and segments. The factor 2 turns V into (50.8, 101.6) and the arc
    // radius 2 into 4, while vertex coordinates are printed as stored.
    rt_annot_describe(&s, &a.ip, 1, 2.0);
    EXPECT_EQ(std::string(zu_vls_cstr(&s)),
              "2D annotations (annotation)\n\tV = (50.8 101.6 0)\n\t4 vertices\n"
              "\tVertices:\n\t 0-(1 0) 1-(2 0) 2-(2 2)\n\t 3-(0 2)\n"
              "\n\tAnt:\n"
              "\t\tLine segment (2 0) <-> (1 0)\n"
              "\t\tLine segment from vertex #0 to #7\n"
              "\t\tFull Circle:\n\t\t\tcenter: (2 2)\n\t\t\tpoint on circle: (1 0)\n"
              "\t\tCircular Arc:\n\t\t\tstart: (2, 2)\n\t\t\tend: (2, 0)\n\t\t\tradius: 4\n"
              "\t\t\tcurve is clock-wise\n"
              "\t\t\tcenter of curvature is left of the line from start point to end point\n"
              "\t\t\tarc is reversed\n"
              "\t\tBezier segment:\n\t\t\tdegree = 2\n\t\t\tstarts at (1 0)\n"
              "\t\t\tends at (0 2)\n"
              "\t\tNURB Curve:\n\t\t\tCurve is rational\n"
              "\t\t\torder = 3, number of control points = 3\n"
              "\t\t\tstarts at (2 0)\n\t\t\tends at (0 2)\n\t\t\tknot values are 0 to 2\n"
              "\t\tReference point (0 2)\n\t\tRelative position: top center\n"
              "\tLabel text: hi\n\tText size: 12.0\n\tText rotation angle: 0.0\n");
    zu_vls_free(&s);
}

TEST(AnnotText, Get) {
    Annot a;
    a.set_v(1, 2, 3);
    a.add_vertex(0, 0);
    a.add_vertex(1, 0.5);
    a.add_vertex(1, 1);
    a.add_line(0, 1);
    a.add_arc(1, 2, 5, 1, 0);
    a.add_bezier({0, 1, 2});
    a.add_nurb(2, 1, {0, 1}, {0, 2}, {1, 2});
    a.add_text("ab", 2, 5, 12, 45);
    // The string begins with a blank because it follows directly on the vertex list in the full
    // text. The same wording must come back for SL alone.
    const std::string sl =
        " SL { { line S 0 E 1 } { carc S 1 E 2 R 5 L 1 O 0 } { bezier D 2 P { 0 1 2 } }"
        " { nurb O 2 T 1 K { 0 1} P { 0 2} W { 1 2} }"
        " { label ab ref_pt 2 position middle center txt_size 12 txt_rot_angle 45 } }";
    // V0 to V2 exist, so V3 is the first number past the end and V-1 lies before the start. A
    // failed query leaves its message in the place of the value.
    struct Case {
        const char *attr;
        int result;
        std::string text;
    } cases[] = {
        {nullptr, 0, "annotation V {1 2 3} VL { {0 0} {1 0.5} {1 1} }" + sl},
        {"V", 0, "1 2 3"},
        {"VL", 0, " {0 0} {1 0.5} {1 1}"},
        {"SL", 0, sl},
        {"V1", 0, "1 0.5"},
        {"V2", 0, "1 1"},
        {"V3", 1, "ERROR: Illegal vertex number\n"},
        {"V-1", 1, "ERROR: Illegal vertex number\n"},
        {"X", 1, "ERROR: Unknown attribute, choices are V, VL, SL, or V#\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attr ? c.attr : "(none)");
        zu_vls s;
        zu_vls_init(&s);
        EXPECT_EQ(rt_annot_get(&s, &a.ip, c.attr), c.result);
        EXPECT_EQ(std::string(zu_vls_cstr(&s)), c.text);
        zu_vls_free(&s);
    }
}

TEST(AnnotText, Adjust) {
    const std::string base_vl = " {0 0} {1 0} {1 1}";
    const std::string base_sl = " SL { { line S 0 E 2 } }";
    // Arguments come in pairs of name and value, applied from left to right. A bad pair stops the
    // run, but pairs already applied stay. A new segment list replaces the old one only when it is
    // complete, so an unknown second segment keeps the old list. Missing weights are filled with
    // 1: {3} for three points becomes 3 1 1. Text that is no list gives -1 without a message.
    struct Case {
        const char *name;
        std::vector<const char *> args;
        int result;
        std::string message;
        std::string vl;  // VL afterwards
        std::string sl;  // SL afterwards
    } cases[] = {
        {"VL sets three vertices",
         {"VL", "{0 0} {2 0} {2 2}"},
         0,
         "",
         " {0 0} {2 0} {2 2}",
         base_sl},
        {"VL with an odd count keeps the vertices",
         {"VL", "0 0 1"},
         1,
         "ERROR: Incorrect number of coordinates for vertices\n",
         base_vl,
         base_sl},
        {"V# sets one vertex", {"V1", "5 6"}, 0, "", " {0 0} {5 6} {1 1}", base_sl},
        {"V# past the last vertex",
         {"V3", "5 6"},
         1,
         "ERROR: Illegal vertex number\n",
         base_vl,
         base_sl},
        {"V# with three numbers",
         {"V0", "5 6 7"},
         1,
         "ERROR: Incorrect number of coordinates for vertex\n",
         base_vl,
         base_sl},
        {"V with two numbers",
         {"V", "1 2"},
         1,
         "ERROR: Incorrect number of coordinates for vertex\n",
         base_vl,
         base_sl},
        {"SL with a line and an arc",
         {"SL", "{line S 0 E 1} {carc S 1 E 2 R 5 L 1 O 0}"},
         0,
         "",
         base_vl,
         " SL { { line S 0 E 1 } { carc S 1 E 2 R 5 L 1 O 0 } }"},
        {"SL with a text and a curve",
         {"SL", "{txt L {two words} P 9 R 1} {nurb O 2 T 1 K {0 1} P {0 2}}"},
         0,
         "",
         base_vl,
         " SL { { label two words ref_pt 1 position top right txt_size 0 txt_rot_angle 0 }"
         " { nurb O 2 T 1 K { 0 1} P { 0 2} W { 1 1} } }"},
        {"SL with fewer weights than control points",
         {"SL", "{nurb O 2 T 0 K {0 0 1 1} P {0 1 2} W {3}}"}, 0, "", base_vl,
         " SL { { nurb O 2 T 0 K { 0 0 1 1} P { 0 1 2} W { 3 1 1} } }"},
        {"SL stops at an empty element",
         {"SL", "{line S 1 E 2} {} {line S 0 E 1}"},
         0,
         "",
         base_vl,
         " SL { { line S 1 E 2 } }"},
        {"SL with a Bezier of the wrong size",
         {"SL", "{bezier D 2 P {0 1}}"},
         1,
         "ERROR: degree and number of control points disagree for a Bezier segment\n",
         base_vl,
         base_sl},
        {"SL with an unknown kind",
         {"SL", "{line S 0 E 1} {spline}"},
         1,
         "ERROR: Unrecognized segment type: spline\n",
         base_vl,
         base_sl},
        {"SL that is no list", {"SL", "{line"}, -1, "", base_vl, base_sl},
        {"pairs before a bad one stay applied",
         {"V1", "5 6", "V9", "0 0"},
         1,
         "ERROR: Illegal vertex number\n",
         " {0 0} {5 6} {1 1}",
         base_sl},
        {"other names are ignored", {"Q", "1", "V0", "3 3"}, 0, "", " {3 3} {1 0} {1 1}", base_sl},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Annot a;
        a.add_vertex(0, 0);
        a.add_vertex(1, 0);
        a.add_vertex(1, 1);
        a.add_line(0, 2);
        zu_vls msg;
        zu_vls_init(&msg);
        std::vector<const char *> args = c.args;
        EXPECT_EQ(rt_annot_adjust(&msg, &a.ip, (int)args.size(), args.data()), c.result);
        EXPECT_EQ(std::string(zu_vls_cstr(&msg)), c.message);
        EXPECT_EQ(get_text(a, "VL"), c.vl);
        EXPECT_EQ(get_text(a, "SL"), c.sl);
        // Segments made from text start with reverse flag 0, and there has to be a flag for each
        // one.
        for (size_t i = 0; i < a.rec()->ant.count; i++) EXPECT_EQ(a.rec()->ant.reverse[i], 0);
        // What adjust leaves must still store
        std::vector<uint8_t> body = export_body(a);
        EXPECT_GE(body.size(), 32u);
        zu_vls_free(&msg);
    }
}

TEST(AnnotText, Form) {
    zu_vls s;
    zu_vls_init(&s);
    // The form needs the table row but no record, as it is a fixed template of the arguments.
    EXPECT_EQ(rt_annot_form(&s, &OBJ[ID_ANNOT]), 0);
    EXPECT_EQ(std::string(zu_vls_cstr(&s)),
              "V {%f %f %f} VL {{%f %f} {%f %f} ...} SL {{segment_data} {segment_data}}");
    zu_vls_free(&s);
}
