// The extrusion: stored forms and the sketch they name, ray intersection of lines, circles and
// arcs, the wireframe, the tessellation with holes, measures, B-rep and text access.

#include <gtest/gtest.h>
#include <math.h>
#include <brepkit/brepkit.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/plot.h>
#include <zg/tol.h>
#include <zu/external.h>
#include <zu/vls.h>

#include "../../../libzu/tests/log_capture.h"
#include "shot_fixture.h"
#include "swept_fixture.h"
#include "tess_survey.h"

using namespace swept_test;

namespace {

// Builds small sketches, sweeps them into extrusions and calls the rt_extrude functions on them
// directly, comparing the results with values worked out by hand. Storage tests pass a record
// through export_ip to raw bytes, which may be damaged, and back through import_bytes into an
// Object that rec then reads. Ray tests go through Traced, where a solid has to be prepared before
// it is shot and a hit has to come from a shot before its normal is asked for. Tessellation runs
// inside the constructor of Tessellation, and census then walks the resulting region. The tests
// share constants and helpers but no changing state.
const point_t kOrigin = {0, 0, 0};
const vect_t kX = {1, 0, 0}, kY = {0, 1, 0}, kZ = {0, 0, 1};

// The bytes are copied into the vector before the external buffer is freed, so the result stays
// valid on its own. A failed export is recorded as a test failure but does not stop the caller.
std::vector<uint8_t> export_ip(const rt_db_internal &ip, bool v4, double local2mm = 1.0) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    int ret = v4 ? rt_extrude_export4(&ext, &ip, local2mm, nullptr)
                 : rt_extrude_export5(&ext, &ip, local2mm, nullptr);
    EXPECT_EQ(ret, 0);
    std::vector<uint8_t> out = bytes_of(ext);
    zu_free_external(&ext);
    return out;
}

// The vector is taken by value, so the external record points into a private copy that lives for
// the whole call. An empty vector becomes a null buffer of length zero. Without a database the
// sketch name is read but not looked up.
int import_bytes(Object &obj, std::vector<uint8_t> bytes, bool v4, const db_i *dbip = nullptr,
                 const fastf_t *mat = nullptr) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, bytes.size(), bytes.empty() ? nullptr : bytes.data()};
    return v4 ? rt_extrude_import4(&obj.ip, &ext, mat, dbip)
              : rt_extrude_import5(&obj.ip, &ext, mat, dbip);
}

// Use it only after a successful import or transform: a refused import leaves idb_ptr null, and so
// does a transform that releases its source.
rt_extrude_internal *rec(const Object &o) { return static_cast<rt_extrude_internal *>(o.ip.idb_ptr); }

// The v5 size is 101 bytes, name terminator included, plus the name: 101 + 2 = 103 and 101 + 40 =
// 141. The v4 record stays at 256 bytes whatever the name, and keeps its first 16 characters.
TEST(ExtrudeStorage, RoundTripsKeepTheNameTheFormAllows) {
    Sketch sq;
    sq.square();
    struct Case {
        const char *name;
        bool v4;
        size_t name_len, bytes, kept;
    } cases[] = {
        {"two characters, v5", false, 2, 103, 2},
        {"forty characters, v5", false, 40, 141, 40},
        {"forty characters, v4", true, 40, 256, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const vect_t H = {0, 0, 10};
        const point_t V = {1, 2, 3};
        Extrusion e(&sq, V, H, kX, kY);
        // The record owns its name as heap memory, so the old one is freed and the new one
        // allocated with zu_strdup instead of pointing at a literal or at the local string.
        zu_free(e.rec()->sketch_name, "name");
        std::string name(c.name_len, 'n');
        // A first letter unlike the rest makes a name read back from a shifted position compare
        // unequal.
        name[0] = 'a';
        e.rec()->sketch_name = zu_strdup(name.c_str());
        e.rec()->keypoint = 7;
        // The factor 2 is applied on export and not undone on import, so V[1] goes from 2 to 4,
        // H[2] from 10 to 20 and u_vec[0] from 1 to 2. The keypoint is an index and stays 7.
        auto bytes = export_ip(e.ip, c.v4, 2.0);
        EXPECT_EQ(bytes.size(), c.bytes);
        Object back;
        ASSERT_EQ(import_bytes(back, bytes, c.v4), 0);
        EXPECT_EQ(std::string(rec(back)->sketch_name), name.substr(0, c.kept));
        // No database was given, so the sketch pointer stays null while the name survives for a
        // later lookup.
        EXPECT_EQ(rec(back)->sketch, nullptr);
        EXPECT_EQ(rec(back)->keypoint, 7);
        EXPECT_DOUBLE_EQ(rec(back)->V[1], 4.0);
        EXPECT_DOUBLE_EQ(rec(back)->H[2], 20.0);
        EXPECT_DOUBLE_EQ(rec(back)->u_vec[0], 2.0);
    }
}

TEST(ExtrudeStorage, DefectiveBytesAreRefused) {
    Sketch sq;
    sq.square();
    Extrusion e(&sq);
    auto v5 = export_ip(e.ip, false);
    auto v4 = export_ip(e.ip, true);
    auto no_nul = v5;
    // The name comes last in the v5 body, so the final byte is its terminator; overwriting it
    // leaves a name that runs to the end of the buffer.
    no_nul.back() = 'x';
    auto wrong_id = v4;
    // The first byte of a v4 record tells its kind, so the length is still right here and only the
    // kind check can refuse it.
    wrong_id[0] = 'S';
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        bool v4;
    } cases[] = {
        {"v5 body shorter than 101 bytes", std::vector<uint8_t>(v5.begin(), v5.begin() + 100), false},
        {"v5 name without its NUL", no_nul, false},
        {"v4 record shorter than 256 bytes", std::vector<uint8_t>(v4.begin(), v4.begin() + 255), true},
        {"v4 record of another kind", wrong_id, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Object o;
        LogCapture log;
        EXPECT_EQ(import_bytes(o, c.bytes, c.v4), -1);
        // A refusal must not leave a half-filled record behind for the owner of the Object to
        // release.
        EXPECT_EQ(o.ip.idb_ptr, nullptr);
    }
}

TEST(ExtrudeStorage, SketchIsFoundInTheDatabase) {
    ScratchDb db;
    ASSERT_NE(db.dbip, nullptr);
    Sketch sq;
    sq.square();
    Sketch stored;
    stored.square();
    db.store("sk", &stored.ip);
    // This extrusion is stored so that a name can lead to an object that exists but is not a
    // sketch.
    Extrusion other(&sq);
    db.store("other", &other.ip);

    Extrusion e(&sq);
    auto bytes = export_ip(e.ip, false);
    {
        Object o;
        LogCapture log;
        ASSERT_EQ(import_bytes(o, bytes, false, db.dbip), 0);
        ASSERT_NE(rec(o)->sketch, nullptr);
        EXPECT_EQ(rec(o)->sketch->vert_count, 4u);
        EXPECT_EQ(log.text(), "");
    }
    {
        // A name that is not in the database is tolerated: the import succeeds with a null sketch
        // and logs the name. Callers therefore have to check the sketch pointer even after a
        // return of 0.
        zu_free(e.rec()->sketch_name, "name");
        e.rec()->sketch_name = zu_strdup("missing");
        Object o;
        LogCapture log;
        ASSERT_EQ(import_bytes(o, export_ip(e.ip, false), false, db.dbip), 0);
        EXPECT_EQ(rec(o)->sketch, nullptr);
        EXPECT_NE(log.text().find(
                      "rt_extrude_import4: ERROR: Cannot find sketch (missing) for extrusion\n"),
                  std::string::npos);
    }
    {
        // A name that is found but belongs to something other than a sketch fails the whole
        // import, unlike a missing name.
        zu_free(e.rec()->sketch_name, "name");
        e.rec()->sketch_name = zu_strdup("other");
        Object o;
        LogCapture log;
        EXPECT_EQ(import_bytes(o, export_ip(e.ip, false), false, db.dbip), -1);
        EXPECT_EQ(o.ip.idb_ptr, nullptr);
        EXPECT_NE(log.text().find("Cannot import sketch (other) for extrusion"), std::string::npos);
    }
}

// Solid a names b and b names a, so resolving each name in turn would lead back to the start. The
// import has to end with -1 instead of following the circle.
TEST(ExtrudeStorage, SweptSolidsNamingEachOtherAreRefused) {
    ScratchDb db;
    ASSERT_NE(db.dbip, nullptr);
    Extrusion a(nullptr), b(nullptr);
    zu_free(a.rec()->sketch_name, "name");
    a.rec()->sketch_name = zu_strdup("b");
    zu_free(b.rec()->sketch_name, "name");
    b.rec()->sketch_name = zu_strdup("a");
    auto bytes = export_ip(a.ip, false);
    db.store("a", &a.ip);
    db.store("b", &b.ip);
    Object o;
    LogCapture log;
    EXPECT_EQ(import_bytes(o, bytes, false, db.dbip), -1);
    EXPECT_EQ(o.ip.idb_ptr, nullptr);
}

TEST(ExtrudeStorage, MatricesMovePointsAndTurnVectors) {
    Sketch sq;
    sq.square();
    Extrusion e(&sq);
    auto bytes = export_ip(e.ip, false);
    mat_t m;
    MAT_IDN(m);
    // Element 3 is the x translation. It moves the point V from 0 to 5, while the directions H and
    // u_vec must ignore it.
    m[3] = 5;
    Object o;
    ASSERT_EQ(import_bytes(o, bytes, false, nullptr, m), 0);
    EXPECT_DOUBLE_EQ(rec(o)->V[0], 5.0);
    EXPECT_DOUBLE_EQ(rec(o)->H[0], 0.0);
    EXPECT_DOUBLE_EQ(rec(o)->u_vec[0], 1.0);

    // A copy keeps its own sketch; a released source hands its sketch over.
    Object copy;
    // The fourth argument says whether the source is released; with 0 the source stays whole, so
    // the two records must not share one sketch.
    ASSERT_EQ(rt_extrude_xform(&copy.ip, m, &e.ip, 0, nullptr), 0);
    EXPECT_NE(rec(copy)->sketch, e.rec()->sketch);
    EXPECT_EQ(rec(copy)->sketch->vert_count, 4u);
    // The pointer is saved now because the next call releases the record it is read from.
    rt_sketch_internal *held = rec(copy)->sketch;
    Object moved;
    ASSERT_EQ(rt_extrude_xform(&moved.ip, m, &copy.ip, 1, nullptr), 0);
    EXPECT_EQ(rec(moved)->sketch, held);
    EXPECT_EQ(copy.ip.idb_ptr, nullptr);
    // The translation has been applied twice by now: 0 to 5 in the copy, then 5 to 10 here.
    EXPECT_DOUBLE_EQ(rec(moved)->V[0], 10.0);
}

TEST(ExtrudeText, DescriptionQueryAndChange) {
    Sketch sq;
    sq.square();
    // The tiny excess in x is rounded away when printed, while 1.001 keeps its digits.
    const point_t V = {1.00000001, 1.001, 0};
    Extrusion e(&sq, V, kZ, kX, kY);
    zu_vls str;
    zu_vls_init(&str);
    rt_extrude_describe(&str, &e.ip, 1, 1.0);
    EXPECT_STREQ(zu_vls_addr(&str),
                 "2D extrude (EXTRUDE)\n\tV = (1 1.001 0)\n\tH = (0 0 1)\n\tu_dir = (1 0 0)\n"
                 "\tv_dir = (0 1 0)\n\tsketch name: sk\n");

    // Only the attribute's first letter counts.
    VSET(e.rec()->V, 1.5, 2, 0);
    zu_vls_trunc(&str, 0);
    EXPECT_EQ(rt_extrude_get(&str, &e.ip, "Volume"), 0);
    EXPECT_STREQ(zu_vls_addr(&str), "1.5 2 0");
    zu_vls_trunc(&str, 0);
    // No attribute begins with this letter, so the query reports 1.
    EXPECT_EQ(rt_extrude_get(&str, &e.ip, "x"), 1);

    // The second axis starts with length 5. Setting A to length 2 also rescales it to 2, which
    // keeps both axes equally long even though B is not among the arguments.
    VSET(e.rec()->v_vec, 0, 5, 0);
    const char *argv[] = {"A", "2 0 0", "K", "7"};
    EXPECT_EQ(rt_extrude_tcladjust(&str, &e.ip, 4, argv), 0);
    EXPECT_DOUBLE_EQ(e.rec()->v_vec[1], 2.0);
    EXPECT_EQ(e.rec()->keypoint, 7);
    // A vector needs three coordinates; two give an error return and a message in the string.
    const char *bad[] = {"H", "1 2"};
    zu_vls_trunc(&str, 0);
    EXPECT_EQ(rt_extrude_tcladjust(&str, &e.ip, 2, bad), 1);
    EXPECT_STREQ(zu_vls_addr(&str), "ERROR: incorrect number of coordinates for vector\n");
    zu_vls_free(&str);
}

// An extrusion prepared by hand and its rays.
struct Traced {
    ShotRig rig;
    // The solid takes the address of rig.rti, so the rig has to be declared first: members are
    // built in order and destroyed in reverse.
    HandSolid solid{ID_EXTRUDE, "ex", &rig.rti};
};

TEST(ExtrudeShot, SegmentsOfLinesCirclesAndArcs) {
    Sketch square;
    square.square();
    Sketch circle;  // a full circle of sketch radius 1 about the origin
    // A negative radius marks a full circle. The first index is then a vertex on the rim and the
    // second is the centre, so the size comes from their distance, here 1.
    circle.vertex(1, 0).vertex(0, 0).arc(0, 1, -1, 0, 0);
    Sketch row;  // 40 unit squares two units apart
    for (int i = 0; i < 40; i++) {
        // Square i owns vertices 4i to 4i + 3 and spans x from 2i to 2i + 1, leaving a gap of one
        // unit before the next square.
        row.vertex(2 * i, 0).vertex(2 * i + 1, 0).vertex(2 * i + 1, 1).vertex(2 * i, 1);
        row.line(4 * i, 4 * i + 1).line(4 * i + 1, 4 * i + 2).line(4 * i + 2, 4 * i + 3);
        row.line(4 * i + 3, 4 * i);
    }
    const vect_t A2 = {2, 0, 0}, B2 = {0, 2, 0};
    // Surface numbers are 1 for the top, 2 for the bottom, 3 for a line side and 4 for an arc,
    // negated where the ray leaves. Distances are true lengths: from (0.2, 0.5, -0.5) along (1, 0,
    // 1), z = 0 is reached after 0.5 steps and x = 1 after 0.8, each step being the root of 2
    // long. The axes of length 2 give the circle radius 2, so a ray from x = -5 meets it at 3 and
    // 7.
    struct Case {
        const char *name;
        const Sketch *sketch;
        const fastf_t *A, *B;
        point_t pt;
        vect_t dir;
        std::vector<ShotSeg> want;
    } cases[] = {
        {"along the sweep", &square, kX, kY, {0.5, 0.5, -1}, {0, 0, 1}, {{1, 2, 2, -1}}},
        {"across the sides", &square, kX, kY, {-1, 0.5, 0.5}, {1, 0, 0}, {{1, 2, 3, -3}}},
        {"in at the bottom, out at a side", &square, kX, kY, {0.2, 0.5, -0.5}, {1, 0, 1},
         {{0.5 * M_SQRT2, 0.8 * M_SQRT2, 2, -3}}},
        {"through a corner", &square, kX, kY, {-1, -1, 0.5}, {1, 1, 0},
         {{M_SQRT2, 2 * M_SQRT2, 3, -3}}},
        {"parallel above the top", &square, kX, kY, {-1, 0.5, 2}, {1, 0, 0}, {}},
        {"circle scaled by the axes", &circle, A2, B2, {-5, 0, 0.5}, {1, 0, 0}, {{3, 7, 4, -4}}},
        {"forty squares in a row", &row, kX, kY, {-1, 0.5, 0.5}, {1, 0, 0}, {}},
    };
    // The ray starts at x = -1, so square i is entered at 2i + 1 and left at 2i + 2. Index 6 is
    // the position of this case in the table and must follow if the rows are reordered.
    for (int i = 0; i < 40; i++) cases[6].want.push_back({2.0 * i + 1, 2.0 * i + 2, 3, -3});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Extrusion e(c.sketch, kOrigin, kZ, c.A, c.B);
        Traced t;
        ASSERT_EQ(t.solid.prep(&e.ip), 0);
        int ret = 0;
        auto segs = t.rig.shoot(&t.solid.st, c.pt, c.dir, &ret);
        ASSERT_EQ(segs.size(), c.want.size());
        // The return value counts hits, two for each segment, and is 0 for a miss.
        EXPECT_EQ(ret, (int)(2 * c.want.size()));
        for (size_t i = 0; i < segs.size(); i++) {
            EXPECT_NEAR(segs[i].in, c.want[i].in, 1e-9);
            EXPECT_NEAR(segs[i].out, c.want[i].out, 1e-9);
            EXPECT_EQ(segs[i].in_surf, c.want[i].in_surf);
            EXPECT_EQ(segs[i].out_surf, c.want[i].out_surf);
        }
    }
}

TEST(ExtrudeShot, NormalsFaceOutOfTheSolid) {
    Sketch circle;
    circle.vertex(1, 0).vertex(0, 0).arc(0, 1, -1, 0, 0);
    Extrusion e(&circle, kOrigin, kZ, kX, kY);
    Traced t;
    ASSERT_EQ(t.solid.prep(&e.ip), 0);
    const point_t pt = {-5, 0, 0.5};
    xray *rp = t.rig.ray(pt, kX);
    seg head;
    memset(&head, 0, sizeof(head));
    // The shot links its segments into this list, so the head must be a valid empty list
    // beforehand.
    ZU_LIST_INIT(&head.l);
    ASSERT_EQ(rt_extrude_shot(&t.solid.st, rp, &t.rig.ap, &head), 2);
    auto *sp = reinterpret_cast<seg *>(head.l.forw);
    // The ray runs along +x through the axis, entering at x = -1 and leaving at x = 1. The outward
    // normals therefore point in opposite directions.
    rt_extrude_norm(&sp->seg_in, &t.solid.st, rp);
    rt_extrude_norm(&sp->seg_out, &t.solid.st, rp);
    EXPECT_NEAR(sp->seg_in.hit_normal[0], -1.0, 1e-9);
    EXPECT_NEAR(sp->seg_out.hit_normal[0], 1.0, 1e-9);
    curvature cv;
    rt_extrude_curve(&cv, &sp->seg_in, &t.solid.st);
    // The curvature of a circle is one over its radius, here 1; the sign is left open.
    EXPECT_NEAR(fabs(cv.c1), 1.0, 1e-9);
    // The segment is unlinked before it goes back to the resource, so the list never refers to a
    // released entry.
    zu_list_dequeue(&sp->l);
    RT_FREE_SEG(sp, &t.rig.res);
}

TEST(ExtrudeDeath, UnknownSurfaceNumberInAHit) {
    Sketch sq;
    sq.square();
    Extrusion e(&sq);
    Traced t;
    ASSERT_EQ(t.solid.prep(&e.ip), 0);
    hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    // The ray tests above meet surface numbers of magnitude 1 to 4. Number 5 belongs to no
    // surface, and asking for its normal ends the process with code 12, which the death test
    // observes in a child process.
    h.hit_surfno = 5;
    const point_t pt = {0, 0, 0};
    xray *rp = t.rig.ray(pt, kX);
    EXPECT_EXIT(rt_extrude_norm(&h, &t.solid.st, rp), testing::ExitedWithCode(12),
                "unrecognized surf_no in hit structure");
}

TEST(ExtrudeShot, PreparationRefusesUnusableSketches) {
    // The arc joins (0, 0) and (2, 0) and the line closes it. With a chord of 2 the radius must be
    // at least 1; a shortfall of 5e-9 passes as rounding, one of 1e-6 does not.
    auto arc_sketch = [](Sketch &s, double radius) {
        s.vertex(0, 0).vertex(2, 0).arc(0, 1, radius, 0, 0).line(1, 0);
    };
    Sketch near_arc, short_arc, empty, dot, square;
    arc_sketch(near_arc, 1.0 - 5e-9);
    arc_sketch(short_arc, 1.0 - 1e-6);
    // Rim point and centre are the same vertex, so this full circle has radius zero.
    dot.vertex(0, 0).arc(0, 0, -1, 0, 0);
    square.square();
    struct Case {
        const char *name;
        const Sketch *sketch;
        double height;
        int want;
        const char *message;
    } cases[] = {
        {"arc 5e-9 short of half its chord", &near_arc, 1, 0, ""},
        {"arc 1e-6 short", &short_arc, 1, -1,
         "Impossible radius for circular arc in extrusion (ex), is 0.999999, cannot be more than "
         "1!\n"},
        {"no sketch", nullptr, 1, -1, "rt_extrude_prep: ERROR: no sketch for extrusion!\n"},
        {"no segments", &empty, 1, -1, "ERROR: referenced sketch (sk) is bad!\n"},
        {"circle of no radius", &dot, 1, -1, "ERROR: referenced sketch (sk) is bad!\n"},
        {"no height", &square, 1e-9, -1, "has a height of"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Extrusion e(c.sketch, c.height);
        Traced t;
        LogCapture log;
        EXPECT_EQ(t.solid.prep(&e.ip), c.want);
        // An empty expected message is found in any text, so the accepted row is decided by its
        // return values.
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        point_t lo, hi;
        // The bounding box has to accept and refuse exactly the same inputs as the preparation.
        EXPECT_EQ(rt_extrude_bbox(&e.ip, &lo, &hi, nullptr), c.want);
    }
}

// Loop orientations of the region's OT_SAME faces and their number.
struct FaceCensus {
    size_t faces = 0;
    std::vector<int> bottom_loops;  // orientations of the loops of the face with most loops
};

FaceCensus census(const nmgregion *r) {
    FaceCensus out;
    const auto *s = reinterpret_cast<const shell *>(r->s_hd.forw);
    for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
        const auto *fu = reinterpret_cast<const faceuse *>(fp);
        // A face is present as two uses with opposite orientation; taking only the OT_SAME one
        // counts it once.
        if (fu->orientation != OT_SAME) continue;
        out.faces++;
        std::vector<int> loops;
        for (const zu_list *lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw)
            loops.push_back(reinterpret_cast<const loopuse *>(lp)->orientation);
        // The strict comparison keeps the first face among equals. Side faces have one loop, so
        // with holes in the sketch an end face wins; without holes the choice makes no difference
        // to the expected loops.
        if (loops.size() > out.bottom_loops.size()) out.bottom_loops = loops;
    }
    return out;
}

// One tessellation of an extrusion into a model of its own, freed with it.
struct Tessellation {
    explicit Tessellation(rt_db_internal *ip) {
        zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
        zn_tol tol = ZN_TOL_INIT_STD;
        // The members declared further down are already initialised when this body runs, so the
        // model exists and r is null before the call.
        ret = rt_extrude_tess(&r, m, ip, &ttol, &tol);
    }
    ~Tessellation() { nmg_km(m); }
    // A copy would hold the same model pointer and free it a second time.
    Tessellation(const Tessellation &) = delete;
    Tessellation &operator=(const Tessellation &) = delete;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    int ret = 0;
};

void add_square(Sketch &s, double lo, double hi) {
    // The vertex count is taken before adding, so the new edges refer to this square's own corners
    // however many squares the sketch already has.
    const int b = (int)s.rec()->vert_count;
    s.vertex(lo, lo).vertex(hi, lo).vertex(hi, hi).vertex(lo, hi);
    s.line(b, b + 1).line(b + 1, b + 2).line(b + 2, b + 3).line(b + 3, b);
}

TEST(ExtrudeTess, LoopsBecomeOneFaceWithHoles) {
    Sketch holed, nested, reversed;
    add_square(holed, 0, 4);
    add_square(holed, 1, 3);
    add_square(nested, 0, 6);
    add_square(nested, 1, 5);
    add_square(nested, 2, 4);
    // The unit square with its third side stored backwards.
    reversed.vertex(0, 0).vertex(1, 0).vertex(1, 1).vertex(0, 1);
    // The loop runs 0, 1, 2, 3, but the last two segments are stored as 0 to 3 and 3 to 2, against
    // that direction and out of order. Joining them end to end requires turning segments round.
    reversed.line(0, 1).line(1, 2).line(0, 3).line(3, 2);
    // Faces are one per side plus two ends: 8 + 2, 12 + 2 and 4 + 2. With height 1 the volumes
    // equal the areas: 16 - 4 = 12, then 36 - 16 + 4 = 24 because the innermost square is solid
    // again, and 1.
    struct Case {
        const char *name;
        const Sketch *sketch;
        size_t faces;
        std::vector<int> loops;
        double volume;
    } cases[] = {
        {"square with a square hole", &holed, 10, {OT_SAME, OT_OPPOSITE}, 12.0},
        {"three nested squares", &nested, 14, {OT_SAME, OT_OPPOSITE, OT_SAME}, 24.0},
        {"a side stored backwards", &reversed, 6, {OT_SAME}, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Extrusion e(c.sketch);
        Tessellation t(&e.ip);
        ASSERT_EQ(t.ret, 0);
        FaceCensus fc = census(t.r);
        EXPECT_EQ(fc.faces, c.faces);
        // Multisets compare the loops without depending on their order in the face.
        std::multiset<int> got(fc.bottom_loops.begin(), fc.bottom_loops.end());
        EXPECT_EQ(got, std::multiset<int>(c.loops.begin(), c.loops.end()));
        EXPECT_NEAR(fabs(survey_region(t.r).volume), c.volume, 1e-9);
    }
    // The chaining reversed the stored side in the extrusion's own sketch.
    Extrusion e(&reversed);
    Tessellation t(&e.ip);
    ASSERT_EQ(t.ret, 0);
    // The side between vertices 2 and 3 sits in slot 3 because the sketch stores it last; it went
    // in as 3 to 2.
    auto *third = static_cast<line_seg *>(e.rec()->sketch->curve.segment[3]);
    EXPECT_EQ(third->start, 2);
    EXPECT_EQ(third->end, 3);
}

TEST(ExtrudeTess, RefusedSketches) {
    Sketch open, with_nurb, empty;
    // The side from vertex 3 back to 0 is left out, so the chain cannot close.
    open.vertex(0, 0).vertex(1, 0).vertex(1, 1).vertex(0, 1).line(0, 1).line(1, 2).line(2, 3);
    add_square(with_nurb, 0, 4);
    const int b = (int)with_nurb.rec()->vert_count;
    with_nurb.vertex(1, 1).vertex(3, 1).vertex(2, 3);
    // With two control points this curve is just the straight side from (1, 1) to (3, 1) in NURBS
    // form. The triangle lies inside the outer square, so the nesting of the two loops has to be
    // tested, and that test does not handle this segment type.
    with_nurb.nurb(2, 0, {0, 0, 1, 1}, {b, b + 1}).line(b + 1, b + 2).line(b + 2, b);
    // A sketch without segments returns 0 here, although the ray preparation refuses it with -1.
    struct Case {
        const char *name;
        const Sketch *sketch;
        int want;
        const char *message;
    } cases[] = {
        {"three sides", &open, -2,
         "rt_extrude_tess: A loop is not closed in sketch sk\n\ttessellation failed!!\n"},
        {"a NURBS curve in a nesting test", &with_nurb, -1, "Unrecognized curve segment type"},
        {"no sketch", nullptr, -1, "rt_extrude_tess: ERROR: no sketch for extrusion!\n"},
        {"no segments", &empty, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Extrusion e(c.sketch);
        // The capture must exist before the Tessellation, whose constructor already does the work
        // and logs the messages.
        LogCapture log;
        Tessellation t(&e.ip);
        EXPECT_EQ(t.ret, c.want);
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    }
}

TEST(ExtrudePlot, OutlinesAndConnectors) {
    Sketch sq;
    sq.square();
    Extrusion e(&sq);
    sketch_test::VList vl;
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ASSERT_EQ(rt_extrude_plot(&vl.head, &e.ip, &ttol, nullptr, nullptr), 0);
    auto cmds = vl.cmds();
    // Bottom and top: four moves and four draws each; then eight connectors.
    ASSERT_EQ(cmds.size(), 8u + 8u + 16u);
    // The two outlines take the first 16 commands. From there each pair is a move to the bottom at
    // z = 0 and a draw up to z = 1.
    for (size_t i = 16; i < cmds.size(); i += 2) {
        EXPECT_EQ(cmds[i].cmd, ZV_VLIST_LINE_MOVE);
        EXPECT_EQ(cmds[i].p[2], 0.0);
        EXPECT_EQ(cmds[i + 1].p[2], 1.0);
    }

    Extrusion none(nullptr);
    sketch_test::VList dot;
    LogCapture log;
    // A missing sketch is not an error for plotting: it returns 0, logs a message and still leaves
    // two drawing commands.
    EXPECT_EQ(rt_extrude_plot(&dot.head, &none.ip, &ttol, nullptr, nullptr), 0);
    EXPECT_EQ(log.text(), "ERROR: no sketch to extrude!\n");
    EXPECT_EQ(dot.cmds().size(), 2u);
}

// Found by the fuzzed reader: a cubic Bezier segment whose control points are one vertex at
// the origin was halved down to the deepest level, never flat under a zero tolerance.
TEST(ExtrudePlot, BezierCollapsedToOnePointIsDrawn) {
    Sketch s;
    // All four control points are index 0, the square's corner at the origin.
    s.square().bezier({0, 0, 0, 0});
    Extrusion e(&s);
    sketch_test::VList vl;
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    EXPECT_EQ(rt_extrude_plot(&vl.head, &e.ip, &ttol, nullptr, nullptr), 0);
    // The two outlines of the square alone account for eight draws.
    EXPECT_GT(vl.draws(), 8u);
}

TEST(ExtrudeMeasure, VolumeCentroidAndBrep) {
    Sketch sq;
    sq.square();
    // The unit square grows to 2 by 2 through the axes, so the volume is 4 * 10 = 40.
    const vect_t A2 = {2, 0, 0}, B2 = {0, 2, 0}, H10 = {0, 0, 10};
    Extrusion e(&sq, kOrigin, H10, A2, B2);
    fastf_t vol = 0;
    rt_extrude_volume(&vol, &e.ip);
    EXPECT_NEAR(vol, 40.0, 1e-9);

    const point_t V = {100, 0, 0};
    Extrusion placed(&sq, V, H10, kX, kY);
    point_t c = {0, 0, 0};
    rt_extrude_centroid(&c, &placed.ip);
    // The unit square's centre (0.5, 0.5) is shifted by V to 100.5 in x, and half of the height 10
    // gives 5 in z. The tolerance is wider in the sketch plane than along the sweep.
    EXPECT_NEAR(c[0], 100.5, 1e-3);
    EXPECT_NEAR(c[1], 0.5, 1e-3);
    EXPECT_NEAR(c[2], 5.0, 1e-9);

    ON_Brep *b = ON_Brep::New();
    rt_extrude_brep(&b, &e.ip, nullptr);
    // Four sides and two ends make the six faces, and the box must match the scaled 2 by 2 by 10
    // block.
    EXPECT_EQ(b->m_F.Count(), 6);
    EXPECT_TRUE(b->IsSolid());
    ON_BoundingBox box = b->BoundingBox();
    EXPECT_NEAR(box.m_min.x, 0.0, 1e-9);
    EXPECT_NEAR(box.m_max.x, 2.0, 1e-9);
    EXPECT_NEAR(box.m_max.y, 2.0, 1e-9);
    EXPECT_NEAR(box.m_max.z, 10.0, 1e-9);
    delete b;

    Extrusion none(nullptr);
    LogCapture log;
    // The preset -1 shows that a failed volume leaves the caller's value untouched instead of
    // writing zero.
    vol = -1;
    rt_extrude_volume(&vol, &none.ip);
    EXPECT_EQ(vol, -1);
    ON_Brep *nb = ON_Brep::New();
    rt_extrude_brep(&nb, &none.ip, nullptr);
    EXPECT_EQ(nb->m_F.Count(), 0);
    delete nb;
    EXPECT_NE(log.text().find("rt_extrude_volume: ERROR: no sketch for extrusion!\n"),
              std::string::npos);
}

}  // namespace
