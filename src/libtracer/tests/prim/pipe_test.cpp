// The pipe: its database bodies, matrix slot, description, text access, default record, rules,
// constrained edits and point editing.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/prim/pipe.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "pipe_fixture.h"
#include "toroidal_fixture.h"

using pipe_fixture::Pipe;
using pipe_fixture::Pt;
using toroidal_fixture::Ext;
using toroidal_fixture::Imported;

namespace {

// Checks the pipe primitive by building small pipes from point lists, running library calls on
// them and comparing the points, return codes and text that come out. Most tests start from a Pipe
// fixture or an Imported record; the helpers here turn library lists and strings into plain
// vectors and std::string, so an expected value can be written as a literal. The storage tests
// chain export into import, the edit tests compare the pipe with a snapshot or literal values, and
// messages are read through a LogCapture that is in scope while the call runs.
const mat_t kIdn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The fields run x, y, z, inner diameter, outer diameter, bend radius. Inner, outer and bend
// values differ from each other at every point, so two swapped fields show up in a comparison, and
// the last point has inner diameter 0 to cover a solid end.
std::vector<Pt> three() {
    return {{0, 0, 0, 0.5, 2, 3}, {10, 0, 0, 0.25, 4, 5}, {10, 10, 0, 0, 6, 7}};
}

// Scales every field of the expected points, diameters and bend radius included, and not only the
// position. With a scale of 2, the point (10, 0, 0) with outer diameter 4 must come back as (20,
// 0, 0) with 8.
void expect_points(const std::vector<Pt> &got, const std::vector<Pt> &want, double scale) {
    // The sizes must match before the loop indexes both vectors. A failure here returns from this
    // helper only, and the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_DOUBLE_EQ(got[i].x, want[i].x * scale) << i;
        EXPECT_DOUBLE_EQ(got[i].y, want[i].y * scale) << i;
        EXPECT_DOUBLE_EQ(got[i].z, want[i].z * scale) << i;
        EXPECT_DOUBLE_EQ(got[i].id, want[i].id * scale) << i;
        EXPECT_DOUBLE_EQ(got[i].od, want[i].od * scale) << i;
        EXPECT_DOUBLE_EQ(got[i].bend, want[i].bend * scale) << i;
    }
}

std::vector<Pt> imported_points(const Imported &im) {
    std::vector<Pt> out;
    // The list is circular and its head lives inside the record, carrying no point. The walk
    // therefore starts at the node after the head and ends on reaching the head again, which also
    // makes an empty list give an empty vector.
    const zu_list *h = &im.rec<rt_pipe_internal>()->points;
    for (const zu_list *l = h->forw; l != h; l = l->forw) {
        const auto *p = reinterpret_cast<const wdb_pipe_pnt *>(l);
        out.push_back({p->coord[X], p->coord[Y], p->coord[Z], p->id, p->od, p->bend_radius});
    }
    return out;
}

std::string describe(const rt_db_internal *ip, int verbose, double mm2local = 1.0) {
    zu_vls s;
    zu_vls_init(&s);
    rt_pipe_describe(&s, ip, verbose, mm2local);
    // The text has to be copied before the string is freed, because the address belongs to the
    // zu_vls.
    std::string out = zu_vls_addr(&s);
    zu_vls_free(&s);
    return out;
}

// Byte buffer as an external record.
zu_external ext_of(std::vector<uint8_t> &b) { return {ZU_EXTERNAL_MAGIC, b.size(), b.data()}; }

// A v4 body is 26 bytes plus 48 per point, filled up to whole records of 128 bytes: one point
// needs 74 and takes 128, three need 170 and take 256. A v5 body is 4 bytes plus 48 per point with
// no filling, so three points take 148. A single point can be written in v4 but is refused in v5,
// and no buffer is left behind.
TEST(PipeFormat, ExportSizesAndCounts) {
    Pipe one({{0, 0, 0, 0, 2, 3}});
    Ext v4, v5;
    EXPECT_EQ(rt_pipe_export4(&v4.ext, &one.ip, 1.0, nullptr), 0);
    EXPECT_EQ(v4.ext.ext_nbytes, 128u);
    EXPECT_EQ(rt_pipe_export5(&v5.ext, &one.ip, 1.0, nullptr), -4);
    EXPECT_EQ(v5.ext.ext_buf, nullptr);

    Pipe p(three());
    Ext a, b;
    ASSERT_EQ(rt_pipe_export4(&a.ext, &p.ip, 1.0, nullptr), 0);
    ASSERT_EQ(a.ext.ext_nbytes, 256u);
    EXPECT_EQ(a.ext.ext_buf[0], 'w');
    EXPECT_EQ(zu_glong(a.ext.ext_buf + 18), 3u);
    EXPECT_EQ(zu_glong(a.ext.ext_buf + 22), 1u);
    // v4 keeps bend radius, inner and outer diameter in that order.
    double v[6];
    // Skips the 26 byte header and the six doubles of point 0, so v holds point 1: its position in
    // v[0] to v[2], then 5, 0.25 and 4.
    zu_cv_ntohd(v, a.ext.ext_buf + 26 + 48, 6);
    EXPECT_EQ(v[3], 5.0);
    EXPECT_EQ(v[4], 0.25);
    EXPECT_EQ(v[5], 4.0);
    ASSERT_EQ(rt_pipe_export5(&b.ext, &p.ip, 1.0, nullptr), 0);
    EXPECT_EQ(b.ext.ext_nbytes, 148u);

    // Both bodies must give the same points in the same order although v4 stores the three sizes
    // in an order of its own. The stored count is checked apart from the list, since the two are
    // separate data.
    Imported back4, back5;
    ASSERT_EQ(rt_pipe_import4(&back4.ip, &a.ext, nullptr, nullptr), 0);
    expect_points(imported_points(back4), three(), 1.0);
    EXPECT_EQ(back4.rec<rt_pipe_internal>()->point_count, 3);
    ASSERT_EQ(rt_pipe_import5(&back5.ip, &b.ext, nullptr, nullptr), 0);
    expect_points(imported_points(back5), three(), 1.0);
}

TEST(PipeFormat, ScaleAndMatrix) {
    Pipe p(three());
    Ext e;
    // The export factor applies to every length: x = 10 is stored as 254 and an outer diameter of
    // 4 as 101.6. Import has no factor of its own, so the scaled values come straight back.
    ASSERT_EQ(rt_pipe_export5(&e.ext, &p.ip, 25.4, nullptr), 0);
    Imported back;
    ASSERT_EQ(rt_pipe_import5(&back.ip, &e.ext, nullptr, nullptr), 0);
    expect_points(imported_points(back), three(), 25.4);

    Ext e1, e4;
    ASSERT_EQ(rt_pipe_export5(&e1.ext, &p.ip, 1.0, nullptr), 0);
    ASSERT_EQ(rt_pipe_export4(&e4.ext, &p.ip, 1.0, nullptr), 0);
    mat_t half;
    MAT_COPY(half, kIdn);
    // The last matrix element divides the result, so 0.5 doubles the pipe: x = 10 becomes 20.
    // Diameters and bend radii must follow, for example 4 becomes 8, or the tube would no longer
    // fit its path.
    half[15] = 0.5;
    Imported twice5, twice4;
    ASSERT_EQ(rt_pipe_import5(&twice5.ip, &e1.ext, half, nullptr), 0);
    ASSERT_EQ(rt_pipe_import4(&twice4.ip, &e4.ext, half, nullptr), 0);
    expect_points(imported_points(twice5), three(), 2.0);
    expect_points(imported_points(twice4), three(), 2.0);
}

TEST(PipeFormat, MalformedBodies) {
    // A points value of -1 marks a body that must be refused, and the loop then expects no record
    // at all. A value of 0 marks a body that must load as a valid empty pipe, with a record, an
    // empty list and a zero count.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        bool v4;
        int want;
        int points;
    };
    std::vector<uint8_t> v4_zero(128, 0);
    v4_zero[0] = 'w';
    std::vector<uint8_t> v4_overrun = v4_zero;
    zu_plong(v4_overrun.data() + 18, 3);  // 3 points need 170 bytes
    std::vector<uint8_t> v4_huge = v4_zero;
    // Computed in 32 bits, 26 + 48 * (2^31 - 1) wraps round to -22, which a plain comparison with
    // the 128 bytes present would let through. The case fails unless the size check copes with
    // such counts.
    zu_plong(v4_huge.data() + 18, 0x7fffffff);
    std::vector<uint8_t> v4_other = v4_zero;
    v4_other[0] = 'S';
    std::vector<uint8_t> v5_empty(4, 0);
    // All bits set make the count read as -1, while 52 bytes is just the length of a one-point
    // body. The length looks plausible, so the sign of the count has to be what gets it refused.
    std::vector<uint8_t> v5_negative(52, 0xff);
    // One point needs 4 + 48 = 52 bytes. Bodies of 51 and 53 bytes surround that value and show
    // that v5 wants the exact length, whereas v4 accepts the filling at the end of its records.
    std::vector<uint8_t> v5_short(51, 0);
    zu_plong(v5_short.data(), 1);
    std::vector<uint8_t> v5_long(53, 0);
    zu_plong(v5_long.data(), 1);
    // Three bytes cannot even hold the four byte count, so the length has to be tested before the
    // count is read.
    std::vector<uint8_t> v5_tiny(3, 0);
    const Case cases[] = {
        {"v4 of 0 points", v4_zero, true, 0, 0},
        {"v4 count past the record", v4_overrun, true, -1, -1},
        {"v4 count of 2^31 - 1", v4_huge, true, -1, -1},
        {"v4 of another kind", v4_other, true, -1, -1},
        {"v5 of 0 points", v5_empty, false, 0, 0},
        {"v5 negative count", v5_negative, false, -1, -1},
        {"v5 one byte short", v5_short, false, -1, -1},
        {"v5 one byte long", v5_long, false, -1, -1},
        {"v5 shorter than its count", v5_tiny, false, -1, -1},
    };
    for (const Case &c : cases) {
        // The external record only points into this copy, so the copy has to stay alive until the
        // import has returned.
        std::vector<uint8_t> b = c.bytes;
        zu_external ext = ext_of(b);
        Imported im;
        LogCapture log;
        const int r = c.v4 ? rt_pipe_import4(&im.ip, &ext, nullptr, nullptr)
                           : rt_pipe_import5(&im.ip, &ext, nullptr, nullptr);
        EXPECT_EQ(r, c.want) << c.what;
        if (c.points >= 0) {
            ASSERT_NE(im.ip.idb_ptr, nullptr) << c.what;
            EXPECT_TRUE(imported_points(im).empty()) << c.what;
            EXPECT_EQ(im.rec<rt_pipe_internal>()->point_count, 0) << c.what;
        } else {
            EXPECT_EQ(im.ip.idb_ptr, nullptr) << c.what;
        }
    }
}

TEST(PipeFormat, ExportRefusesWhatItCannotWrite) {
    Pipe empty({});
    Ext e;
    EXPECT_EQ(rt_pipe_export4(&e.ext, &empty.ip, 1.0, nullptr), -4);
    // The list is still empty here, yet the result changes from -4 to -1, so the magic number is
    // tested before the points are counted.
    empty.rec()->points.magic = 0;  // a list never initialised
    EXPECT_EQ(rt_pipe_export4(&e.ext, &empty.ip, 1.0, nullptr), -1);
    EXPECT_EQ(rt_pipe_export5(&e.ext, &empty.ip, 1.0, nullptr), -1);
    // Makes the head a valid empty list again before the fixture goes out of scope. The list held
    // no points, so nothing is lost by it.
    ZU_LIST_INIT(&empty.rec()->points);
}

TEST(PipeFormat, MatrixNeedsMatchingCounts) {
    Pipe a(three()), b(three());
    // The list of b still has three nodes; only the stored count is changed. The matrix call must
    // notice the disagreement with a and leave all the points of b as they were.
    b.rec()->point_count = 2;
    mat_t shift;
    MAT_COPY(shift, kIdn);
    // Element 3 is the x translation, so in the in-place call below point 1 moves from x = 10 to
    // 15.
    shift[3] = 5;
    EXPECT_EQ(rt_pipe_mat(&b.ip, shift, &a.ip), 1);
    expect_points(b.points(), three(), 1.0);
    // Input and output may be the same record, in which case the points are transformed where they
    // stand. A null matrix is accepted as well.
    EXPECT_EQ(rt_pipe_mat(&a.ip, shift, &a.ip), 0);
    EXPECT_DOUBLE_EQ(a.points()[1].x, 15.0);
    EXPECT_EQ(rt_pipe_mat(&a.ip, nullptr, &a.ip), 0);
}

TEST(PipeText, MakeDescribeAndRoundTrip) {
    Imported made;
    // The heading prints the stored count while the point lines come from walking the list. A
    // record from make has two listed points under a heading of 0, and after export and import,
    // which go by the list, the heading reads 2.
    rt_pipe_make(&OBJ[ID_PIPE], &made.ip, 0.0);
    EXPECT_EQ(describe(&made.ip, 0), "pipe with 0 points\n");
    EXPECT_EQ(describe(&made.ip, 1),
              "pipe with 0 points\n"
              "\t0 \tbend radius = 1  od=1, id  = 0.1\n\t  at=(0, 0, 0)\n"
              "\t1 \tbend radius = 1  od=1, id  = 0.1\n\t  at=(1, 1, 1)\n");
    Ext e;
    ASSERT_EQ(rt_pipe_export5(&e.ext, &made.ip, 1.0, nullptr), 0);
    Imported back;
    ASSERT_EQ(rt_pipe_import5(&back.ip, &e.ext, nullptr, nullptr), 0);
    EXPECT_EQ(describe(&back.ip, 0), "pipe with 2 points\n");

    // A value within 2^-23 of an integer is printed as the integer.
    Pipe inch({{0, 0, 0, 0, 25.4, 50.8}, {254, 0, 0, 0, 25.4, 50.8}});
    // In inches, 50.8 becomes 2, 25.4 becomes 1 and 254 becomes 10. The products with 1 / 25.4
    // need not be exact, which is why the rounding matters for this text. An inner diameter of 0
    // prints no id part, so the line ends after od=1.
    const std::string d = describe(&inch.ip, 1, 1.0 / 25.4);
    EXPECT_NE(d.find("\tbend radius = 2  od=1\n\t  at=(10, 0, 0)\n"), std::string::npos) << d;
}

TEST(PipeTextDeath, MakeWithForeignRow) {
    Imported made;
    // The make slot insists on being called with the row of its own type, so the torus row must
    // abort. The abort happens in the child process of the death test, and the pattern is a
    // regular expression, hence the escaped brackets.
    EXPECT_DEATH(rt_pipe_make(&OBJ[ID_TOR], &made.ip, 0.0), "&OBJ\\[intern->idb_type\\] == ftp");
}

TEST(PipeText, Get) {
    Pipe p(three());
    struct Case {
        const char *attr;
        int want;
        const char *text;
    };
    const Case cases[] = {
        {"N", 0, "3"},
        {"O3", 1, "segment number out of range (0 - 2)"},
        {"V-1", 1, "segment number out of range (0 - 2)"},
        {"X1", 1, "unrecognized attribute (X), choices are V, I, O, R, or P"},
        {"V1", 0, "10 0 0"},
        {"O1", 0, "4"},
        {"I1", 0, "0.25"},
        {"R2", 0, "7"},
        {"P1", 0, " V1 { 10 0 0 } I1 0.25 O1 4 R1 5"},
        {nullptr, 0,
         "pipe V0 { 0 0 0 } O0 2 I0 0.5 R0 3 V1 { 10 0 0 } O1 4 I1 0.25 R1 5 V2 { 10 10 0 } O2 6 "
         "I2 0 R2 7"},
    };
    for (const Case &c : cases) {
        zu_vls s;
        zu_vls_init(&s);
        EXPECT_EQ(rt_pipe_get(&s, &p.ip, c.attr), c.want) << (c.attr ? c.attr : "null");
        EXPECT_STREQ(zu_vls_addr(&s), c.text);
        zu_vls_free(&s);
    }
}

// The items of argv are attribute and value pairs. The message is copied out before the string is
// freed, and the capture holds whatever the rule check logs during the call.
int adjust(rt_db_internal *ip, std::vector<const char *> argv, std::string *msg = nullptr) {
    zu_vls s;
    zu_vls_init(&s);
    LogCapture log;
    const int r = rt_pipe_adjust(&s, ip, (int)argv.size(), argv.data());
    if (msg) *msg = zu_vls_addr(&s);
    zu_vls_free(&s);
    return r;
}

TEST(PipeText, Adjust) {
    // V0 on an empty pipe creates the point, with outer diameter 10 and bend radius 20 as
    // defaults. The call returns 1 because a single point is no valid pipe, yet the new point
    // stays in the list.
    Pipe empty({});
    EXPECT_EQ(adjust(&empty.ip, {"V0", "1 2 3"}), 1);  // one point breaks the rules
    ASSERT_EQ(empty.points().size(), 1u);
    const Pt p0 = empty.points()[0];
    EXPECT_EQ(p0.x, 1);
    EXPECT_EQ(p0.y, 2);
    EXPECT_EQ(p0.z, 3);
    EXPECT_EQ(p0.od, 10);
    EXPECT_EQ(p0.bend, 20);

    // Appending copies the last point; an odd last item is ignored.
    EXPECT_EQ(adjust(&empty.ip, {"V1", "100 2 3", "O1"}), 0);
    ASSERT_EQ(empty.points().size(), 2u);
    EXPECT_EQ(empty.points()[1].od, 10);

    struct Case {
        std::vector<const char *> argv;
        const char *msg;
    };
    // The pipe has two points at this stage. An index equal to the count appends, as V0 and V1 did
    // above, so V5 lies beyond that and is refused.
    const Case cases[] = {
        {{"Vx", "1 2 3"}, "no vertex number specified"},
        {{"V5", "1 2 3"}, "vertex number out of range"},
        {{"O0", "0"}, "outer diameter cannot be 0.0 or less"},
        {{"V0", "1 2"}, "incomplete vertex specification"},
        {{"Z0", "1"}, "unrecognized attribute, choices are V, I, O, or R"},
    };
    for (const Case &c : cases) {
        std::string msg;
        EXPECT_EQ(adjust(&empty.ip, c.argv, &msg), 1) << c.msg;
        EXPECT_EQ(msg, c.msg);
    }
    // Pairs before a failing one stay.
    std::string msg;
    EXPECT_EQ(adjust(&empty.ip, {"I0", "4", "Q0", "1"}, &msg), 1);
    EXPECT_EQ(empty.points()[0].id, 4);
}

TEST(PipeText, PointLines) {
    Pipe p(three());
    zu_vls s;
    zu_vls_init(&s);
    // Points are numbered from 1 here, unlike in rt_pipe_get_seg_i, which counts from 0. The
    // factor 2 turns bend 3 into 6, outer diameter 2 into 4 and inner diameter 0.5 into 1.
    rt_vls_pipe_pnt(&s, 1, &p.ip, 2.0);
    EXPECT_STREQ(zu_vls_addr(&s), "Pipe Vertex:\n\tat (0 0 0)\n\tbend radius = 6\n\tod=4, id=1\n");
    zu_vls_trunc(&s, 0);
    // Point 3 has inner diameter 0, so the id part is left out. Numbers 0 and 4, just outside the
    // range on both sides, add no text.
    rt_vls_pipe_pnt(&s, 3, &p.ip, 1.0);
    EXPECT_STREQ(zu_vls_addr(&s), "Pipe Vertex:\n\tat (10 10 0)\n\tbend radius = 7\n\tod=6\n");
    zu_vls_trunc(&s, 0);
    rt_vls_pipe_pnt(&s, 0, &p.ip, 1.0);
    rt_vls_pipe_pnt(&s, 4, &p.ip, 1.0);
    EXPECT_EQ(zu_vls_strlen(&s), 0u);
    zu_vls_free(&s);

    LogCapture log;
    rt_pipe_pnt_print(reinterpret_cast<wdb_pipe_pnt *>(p.rec()->points.forw), 1.0);
    EXPECT_EQ(log.text(), "Pipe Vertex:\n\tat (0 0 0)\n\tbend radius = 3\n\tod=2, id=0.5\n");
}

// Violations recorded by the quiet check: code, severity, indices.
struct Found {
    int code, severity, first, second;
    double value, limit;
};

// Runs the quiet check on a pipe built from pts and returns plain copies of what it recorded. The
// return value of the check goes to count separately, because warnings are recorded in the table
// without being counted.
std::vector<Found> violations(const std::vector<Pt> &pts, int *count) {
    Pipe p(pts);
    zu_ptbl tbl;
    zu_ptbl_init(&tbl, 8, "test violations");
    *count = rt_pipe_validate(&tbl, p.rec());
    std::vector<Found> out;
    for (int64_t i = 0; i < tbl.count; i++) {
        auto *v = static_cast<rt_constraint_edit_violation *>(tbl.buffer[i]);
        EXPECT_STREQ(v->first_kind, "pipe");
        EXPECT_EQ(v->first_subindex, -1);
        out.push_back({v->code, v->severity, v->first_index, v->second_index, v->value, v->limit});
        // The record's own contents are released first and then the record itself, since the table
        // holds only pointers to them. Just the numbers are kept in out, so nothing there refers
        // to freed memory.
        rt_constraint_edit_violation_free(v);
        zu_free(v, "test violation");
    }
    zu_ptbl_free(&tbl);
    return out;
}

TEST(PipeRules, Check) {
    int count = 0;
    // A bend radius of 12 takes 12 off each leg at the corner, but the legs are only 10 long. Both
    // legs fail, giving one violation for points 0 and 1 and another for points 1 and 2.
    auto v = violations(pipe_fixture::bend(12), &count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].code, 1002);
    EXPECT_EQ(v[0].first, 0);
    EXPECT_EQ(v[0].second, 1);
    EXPECT_NEAR(v[0].value, 12.0, 1e-9);
    EXPECT_EQ(v[0].limit, 10.0);
    EXPECT_EQ(v[1].code, 1003);
    EXPECT_EQ(v[1].first, 1);
    EXPECT_EQ(v[1].second, 2);

    // The three points lie on one straight line, so the middle one bends nothing. That is recorded
    // with severity 1 but not counted, and the pipe remains valid with a count of 0.
    v = violations({{0, 0, 0, 0, 2, 1}, {5, 0, 0, 0, 2, 1}, {10, 0, 0, 0, 2, 1}}, &count);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].code, 1004);
    EXPECT_EQ(v[0].severity, 1);
    EXPECT_EQ(v[0].first, 1);

    // Inner and outer diameter are equal, which leaves no wall. The inner one has to be strictly
    // smaller, and the rule is applied to each point, so both ends are reported.
    v = violations({{0, 0, 0, 2, 2, 1}, {0, 0, 10, 2, 2, 1}}, &count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].code, 1000);
    EXPECT_EQ(v[1].code, 1000);
    EXPECT_EQ(v[1].first, 1);

    // The first point's bend radius is checked, the last point's is not.
    violations({{0, 0, 0, 0, 2, 0}, {0, 0, 10, 0, 2, 1}}, &count);
    EXPECT_EQ(count, 1);
    violations({{0, 0, 0, 0, 2, 1}, {0, 0, 10, 0, 2, 0}}, &count);
    EXPECT_EQ(count, 0);

    v = violations({{0, 0, 0, 0, 2, 1}}, &count);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].code, 1005);

    // The logging check reports the same failure in words.
    Pipe bad(pipe_fixture::bend(12));
    LogCapture log;
    EXPECT_EQ(rt_pipe_ck(&bad.rec()->points), 2);
    // The lengths that both ends of a leg need are added up: 12 for the corner and 0 for the end
    // point, against a leg of 10.
    EXPECT_NE(log.text().find("failed test: 12 + 0 > 10\n"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("bend radius of 12mm\n"), std::string::npos);
}

// Ties the result's storage to the scope. It is handed to edit by pointer and must not be copied,
// because both destructors would then free the same result. The ret field has no value until edit
// has run.
struct Edit {
    int ret;
    rt_constraint_edit_result r;
    Edit() { rt_constraint_edit_result_init(&r); }
    ~Edit() { rt_constraint_edit_result_free(&r); }
    std::string msg() const { return zu_vls_addr(&r.message); }
};

// The request is cleared first so that the fields not set here are zero. As the messages below
// show, mode 0 rejects, 1 only warns, 2 and 3 snap, and 7 is unknown.
void edit(Edit *e, Pipe &p, int kind, int index, double value, int mode) {
    rt_pipe_edit_request req;
    memset(&req, 0, sizeof(req));
    req.kind = kind;
    req.index = index;
    req.value = value;
    rt_constraint_edit_policy pol = {mode, 0};
    e->ret = rt_pipe_project_apply(&e->r, &p.ip, &req, &pol);
}

TEST(PipeRules, SnapRepairsABendRadius) {
    Pipe p(pipe_fixture::bend(1));
    Edit e;
    // The edit asks for a radius of 12 where at most 10 fits, so the snap lowers it to 10.
    // Accepted and adjusted are both set, which tells the caller that the stored value is not the
    // requested one.
    edit(&e, p, 6, 1, 12, 2);
    EXPECT_EQ(e.ret, 0);
    EXPECT_EQ(e.r.accepted, 1);
    EXPECT_EQ(e.r.adjusted, 1);
    EXPECT_EQ(e.r.violations_before, 0);
    EXPECT_EQ(e.r.violations_after, 0);
    EXPECT_NEAR(p.points()[1].bend, 10.0, 1e-9);
    EXPECT_EQ(e.msg(), "snap policy: 0 violations");
}

TEST(PipeRules, EditsThatCannotStandAreUndone) {
    struct Case {
        const char *what;
        std::vector<Pt> pts;
        int kind, index;
        double value;
        int mode, ret, accepted;
        const char *msg;
    };
    // In the first case the pipe is bad already and the snap finds no radius it may use, so the
    // edit is refused with both violations left. In the last, a radius of 2 would fit, which shows
    // that an unknown policy is refused whatever the edit.
    const Case cases[] = {
        {"snap cannot shrink below the tube", pipe_fixture::bend(12, 24), 6, 1, 12, 3, 1, 0,
         "snap policy: 2 violations"},
        {"reject", pipe_fixture::bend(1), 6, 1, 12, 0, 1, 0, "reject policy: 2 violations"},
        {"unknown policy, valid edit", pipe_fixture::bend(1), 6, 1, 2, 7, 1, 0, "unknown policy"},
    };
    for (const Case &c : cases) {
        Pipe p(c.pts);
        const std::vector<Pt> before = p.points();
        Edit e;
        edit(&e, p, c.kind, c.index, c.value, c.mode);
        EXPECT_EQ(e.ret, c.ret) << c.what;
        EXPECT_EQ(e.r.accepted, c.accepted) << c.what;
        EXPECT_EQ(e.msg(), c.msg) << c.what;
        expect_points(p.points(), before, 1.0);
    }
    // Warn-only keeps a bad edit and records its violations.
    Pipe p(pipe_fixture::bend(1));
    Edit e;
    // Kind 9 is given index 0 and still changes point 1, whereas kind 6 above addresses the point
    // named by its index.
    edit(&e, p, 9, 0, 12, 1);
    EXPECT_EQ(e.ret, 0);
    EXPECT_EQ(e.r.violations_after, 2);
    EXPECT_EQ(e.r.violations.count, 2);
    EXPECT_EQ(p.points()[1].bend, 12);
    EXPECT_EQ(e.msg(), "warn-only policy: 2 violations");

    rt_constraint_edit_policy pol = {0, 0};
    // Null arguments are answered with 1, the same value as for a refused edit.
    EXPECT_EQ(rt_pipe_project_apply(nullptr, &p.ip, nullptr, &pol), 1);
    EXPECT_EQ(rt_pipe_project_apply(&e.r, &p.ip, nullptr, nullptr), 1);
}

TEST(PipeEditing, PointsStayOnlyWhenThePipeStaysValid) {
    Pipe p({});
    LogCapture log;
    const point_t a = {0, 0, 0}, b = {0, 0, 100}, c = {0, 0, 200}, far = {0, 100, 100};
    // With no reference point the new one goes to the end of the list. The first point of a pipe
    // has no neighbour to copy from and gets outer diameter 30 and bend radius 40.
    wdb_pipe_pnt *first = rt_pipe_add_pnt(p.rec(), nullptr, a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->od, 30);
    EXPECT_EQ(first->bend_radius, 40);
    wdb_pipe_pnt *last = rt_pipe_add_pnt(p.rec(), nullptr, c);
    ASSERT_NE(last, first);
    EXPECT_EQ(rt_pipe_get_i_seg(p.rec(), last), 1);
    // The new point goes in front of the one given, so the order becomes first, mid, last, and the
    // index of last moves from 1 to 2. Asking for index 3, the count itself, gives null.
    wdb_pipe_pnt *mid = rt_pipe_ins_pnt(p.rec(), last, b);
    EXPECT_EQ(rt_pipe_get_i_seg(p.rec(), mid), 1);
    EXPECT_EQ(rt_pipe_get_seg_i(p.rec(), 2), last);
    EXPECT_EQ(rt_pipe_get_seg_i(p.rec(), 3), nullptr);

    // A move whose bend cannot fit is undone.
    const point_t kink = {0, 30, 0};  // the bend needs 46 of a leg of 30
    EXPECT_EQ(rt_pipe_move_pnt(p.rec(), mid, kink), 1);
    EXPECT_EQ(mid->coord[Y], 0);
    EXPECT_NE(log.text().find("Cannot move point there\n"), std::string::npos);
    // From (0, 100, 100) both legs are about 141 long and meet at a right angle, so the bend
    // radius of 40 needs 40 of each and the move is kept.
    EXPECT_EQ(rt_pipe_move_pnt(p.rec(), mid, far), 0);

    // Deleting the middle point leaves two; the last two cannot go.
    EXPECT_EQ(rt_pipe_delete_pnt(mid), first);
    // The return value does not tell success from refusal here: deleting mid gave its neighbour
    // first, and this refused call gives back the point it was asked to delete. The log and the
    // number of points left show which it was.
    EXPECT_EQ(rt_pipe_delete_pnt(first), first);
    EXPECT_NE(log.text().find("Cannot delete this point, it will result in an illegal pipe\n"),
              std::string::npos);
    ASSERT_EQ(p.points().size(), 2u);
    EXPECT_EQ(rt_pipe_get_i_seg(p.rec(), first), 0);

    mat_t view;
    MAT_IDN(view);
    // The pick lies beside the one segment left, which runs along z from 0 to 200, and the answer
    // is the point that segment starts from. An empty list has no answer and gives null.
    const point_t pick = {0.5, 0.5, 50};
    EXPECT_EQ(rt_pipe_find_pnt_nearest_pnt(&p.rec()->points, pick, view), first);
    Pipe none({});
    EXPECT_EQ(rt_pipe_find_pnt_nearest_pnt(&none.rec()->points, pick, view), nullptr);
}

}  // namespace
