// The metaball: names and fields, storage, text access, ray marching, wireframe and the
// marching-cubes tessellation with its cell builder.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/marching_cubes.h>
#include <tracer/prim/metaball.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "toroidal_fixture.h"

using toroidal_fixture::Cmd;
using toroidal_fixture::Ext;
using toroidal_fixture::Imported;
using toroidal_fixture::Prepared;
using toroidal_fixture::VList;

namespace {

// The member order is the one the brace lists in the tests rely on. Five doubles leave no padding,
// which lets the text round trip compare points with memcmp.
struct Pt {
    double x, y, z, strength, blob;
};

// A metaball record of the method, threshold and points given, freed with the test.
class Metaball {
  public:
    // The row's make function builds the record, then method and threshold are overwritten
    // unchecked, so a test can ask for a method that does not exist, such as 7 or 9.
    Metaball(int method, double threshold, const std::vector<Pt> &pts) {
        RT_DB_INTERNAL_INIT(&ip);
        OBJ[ID_METABALL].ft_make(&OBJ[ID_METABALL], &ip, 0.0);
        rec()->method = method;
        rec()->threshold = threshold;
        for (const Pt &p : pts) {
            const point_t loc = {p.x, p.y, p.z};
            rt_metaball_add_point(rec(), &loc, p.strength, p.blob);
        }
    }
    ~Metaball() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    // Copying is disabled because two copies would free the same record.
    Metaball(const Metaball &) = delete;
    Metaball &operator=(const Metaball &) = delete;
    rt_metaball_internal *rec() const { return static_cast<rt_metaball_internal *>(ip.idb_ptr); }
    rt_db_internal ip;
};

// One isopotential point of strength 10 at the origin with threshold 1: the sphere of radius 10.
std::unique_ptr<Metaball> sphere10() {
    // The isopotential field is strength squared over distance squared, so 100 / d^2 reaches the
    // threshold 1 at d = 10.
    return std::make_unique<Metaball>(METABALL_ISOPOTENTIAL, 1.0,
                                      std::vector<Pt>{{0, 0, 0, 10, 1}});
}

// Reads points by rising index until the lookup returns null, so it needs no count and an empty
// record gives an empty vector. The cast is there because the lookup takes a non-const record.
std::vector<Pt> points_of(const rt_metaball_internal *mb) {
    std::vector<Pt> out;
    for (int i = 0;; i++) {
        const wdb_metaball_pnt *p = rt_metaball_get_pt_i(const_cast<rt_metaball_internal *>(mb), i);
        if (!p) break;
        out.push_back(
            {p->position[X], p->position[Y], p->position[Z], p->field_strength, p->blobbiness});
    }
    return out;
}

// Copies the text out before freeing the string, so v must not be read again without a new init.
std::string text_of(zu_vls *v) {
    std::string s = zu_vls_addr(v);
    zu_vls_free(v);
    return s;
}

std::string describe(const rt_db_internal *ip, int verbose) {
    zu_vls str;
    zu_vls_init(&str);
    // The factor 25.4 leaves no trace in the expected texts: a point at (1, 2, 3) is printed as
    // (1, 2, 3).
    rt_metaball_describe(&str, ip, verbose, 25.4);
    return text_of(&str);
}

// Runs adjust with the arguments; its result and what it wrote.
std::pair<int, std::string> adjust(rt_db_internal *ip, std::vector<const char *> args) {
    zu_vls str;
    zu_vls_init(&str);
    const int ret = rt_metaball_adjust(&str, ip, (int)args.size(), args.data());
    return {ret, text_of(&str)};
}

double field(const rt_metaball_internal *mb, double x, double y, double z) {
    const point_t p = {x, y, z};
    return rt_metaball_point_value(&p, mb);
}

}  // namespace

TEST(MetaballRecord, MethodNames) {
    struct Case {
        const char *name;
        int id;
    } cases[] = {{"Metaball", 0},  {"Blobby", 2}, {"Isop", 1},
                 {"metaball", -1}, {"", -1},      {"Blo", -1}};
    // The lookup is case-sensitive and goes by the start of the name: "Isop" is enough for 1 and
    // "Blobby" still gives 2, while "Blo" is too short.
    for (const Case &c : cases) EXPECT_EQ(rt_metaball_lookup_type_id(c.name), c.id) << c.name;
    EXPECT_STREQ(rt_metaball_lookup_type_name(0), "Metaball");
    EXPECT_STREQ(rt_metaball_lookup_type_name(1), "Isopotential");
    EXPECT_STREQ(rt_metaball_lookup_type_name(2), "Blob");
    EXPECT_STREQ(rt_metaball_lookup_type_name(3), "unknown");
    // -1 is what a failed lookup returns, so passing that result on to the name function has to
    // work as well.
    EXPECT_STREQ(rt_metaball_lookup_type_name(-1), "unknown");
}

TEST(MetaballRecord, FieldsOfTheMethods) {
    // At (5, 0, 0) the first point gives 100 / 25 = 4 and the second, 15 away, takes off 4 / 225,
    // leaving about 3.98.
    Metaball iso(METABALL_ISOPOTENTIAL, 1.0, {{0, 0, 0, 10, 1}, {20, 0, 0, -2, 1}});
    EXPECT_DOUBLE_EQ(field(iso.rec(), 5, 0, 0),
                     100.0 / 25 - 4.0 / 225);  // a negative strength lowers it
    EXPECT_TRUE(isinf(field(iso.rec(), 0, 0, 0)));
    const point_t at5 = {5, 0, 0}, at12 = {0, 12, 0};
    EXPECT_EQ(rt_metaball_point_inside(&at5, iso.rec()), 1);
    // At (0, 12, 0) the first point alone gives 100 / 144, about 0.69, which is already under the
    // threshold of 1.
    EXPECT_EQ(rt_metaball_point_inside(&at12, iso.rec()), 0);

    Metaball blob(METABALL_BLOB, 1.0, {{0, 0, 0, 2, 3}});
    // The blob field is exp(b - b * d^2 / s^2) with blobbiness b = 3 and strength s = 2. At d = 1
    // that is exp(2.25); at d = 2, equal to the strength, the exponent is 0 and the field 1.
    EXPECT_NEAR(field(blob.rec(), 1, 0, 0), exp(3.0 - 3.0 / 4.0), 1e-12);
    EXPECT_NEAR(field(blob.rec(), 0, 2, 0), 1.0, 1e-12);

    Metaball strict(METABALL_METABALL, 1.0, {{0, 0, 0, 2, 3}});
    {
        // The braces end the capture here, so the later calls log as usual.
        LogCapture log;
        EXPECT_EQ(field(strict.rec(), 1, 0, 0), 0.0);
        EXPECT_EQ(log.text(), "ERROR: rt_metaball_point_value_metaball() is not implemented\n");
    }
    // A method number outside the three known ones gives a field of 0 rather than an abort.
    Metaball odd(7, 1.0, {{0, 0, 0, 2, 3}});
    EXPECT_EQ(field(odd.rec(), 1, 0, 0), 0.0);
    Metaball empty(METABALL_ISOPOTENTIAL, 1.0, {});
    EXPECT_EQ(field(empty.rec(), 1, 0, 0), 0.0);
    point_t c = {7, 7, 7};
    // Without points there is no sphere: the result is -1 and the centre keeps its 7s, so a caller
    // must test the radius before using the centre.
    EXPECT_EQ(rt_metaball_bounding_sphere(&c, 1.0, empty.rec()), -1.0);
    EXPECT_EQ(c[0], 7.0);
    EXPECT_EQ(rt_metaball_bounding_sphere(&c, 1.0, sphere10()->rec()), 10.0);
    EXPECT_EQ(c[0], 0.0);
}

TEST(MetaballRecordDeathTest, StrictFieldWithoutAPointEnds) {
    Metaball strict(METABALL_METABALL, 1.0, {});
    // Unlike the strict record with a point, which logs and returns 0, this one terminates the
    // process. The DeathTest suffix makes GoogleTest run the suite ahead of the ordinary ones.
    EXPECT_DEATH(rt_metaball_point_value(nullptr, strict.rec()), "oops");
}

TEST(MetaballRecord, PointsByIndexAndBisection) {
    Metaball mb(METABALL_ISOPOTENTIAL, 1.0, {{1, 0, 0, 10, 1}, {2, 0, 0, 5, 1}});
    EXPECT_EQ(rt_metaball_get_pt_i(mb.rec(), -1), nullptr);
    EXPECT_EQ(rt_metaball_get_pt_i(mb.rec(), 2), nullptr);
    ASSERT_NE(rt_metaball_get_pt_i(mb.rec(), 0), nullptr);
    EXPECT_EQ(rt_metaball_get_pt_i(mb.rec(), 0)->position[X], 1.0);
    EXPECT_EQ(rt_metaball_get_pt_i(mb.rec(), 1)->field_strength, 5.0);

    // Bisection lands on the sphere of radius 10 from either side, and stops even with a limit
    // that never ends it.
    auto s = sphere10();
    struct Case {
        double ax, bx, final_step;
    } cases[] = {{8, 12, 1e-6}, {12, 8, 1e-6}, {8, 12, 0.0}, {8, 12, -1.0}};
    // x = 8 is inside (100 / 64) and x = 12 outside (100 / 144), and the search must work with
    // either one first. Limits of 0 and -1 can't be undercut by a halved step, so the search needs
    // another way to end.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ax << " " << c.bx << " " << c.final_step);
        const point_t a = {c.ax, 0, 0}, b = {c.bx, 0, 0};
        point_t out;
        rt_metaball_refine_crossing(out, s->rec(), a, b, 4.0, c.final_step);
        EXPECT_NEAR(out[X], 10.0, 1e-5);
    }
}

TEST(MetaballStorage, V5BodyScalesLengthsAndRoundTrips) {
    Metaball mb(METABALL_BLOB, 0.75, {{1, 2, 3, 4, 5}, {-1, 0, 0.5, 2, 1}, {0, 0, 9, 1, 0.25}});
    Ext ext;
    ASSERT_EQ(rt_metaball_export5(&ext.ext, &mb.ip, 25.4, nullptr), 0);
    // A header of 16 bytes (4 for the count, 4 for the method, 8 for the threshold) and 3 points
    // of 5 doubles: 16 + 3 * 40 = 136. The assertion also guards the byte reads below.
    ASSERT_EQ(ext.ext.ext_nbytes, 136u);
    EXPECT_EQ(ext.ext.ext_buf[3], 3);  // count, big-endian
    EXPECT_EQ(ext.ext.ext_buf[7], 2);  // method
    Imported back;
    ASSERT_EQ(rt_metaball_import5(&back.ip, &ext.ext, nullptr, nullptr), 0);
    const auto *r = back.rec<rt_metaball_internal>();
    EXPECT_EQ(r->method, METABALL_BLOB);
    EXPECT_EQ(r->threshold, 0.75);
    const auto pts = points_of(r);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[0].x, 25.4);
    EXPECT_DOUBLE_EQ(pts[0].z, 3 * 25.4);
    // Strength is scaled like a length while threshold and blobbiness are not. Both implemented
    // fields depend on the ratio of distance to strength, so the surface grows with the unit and
    // keeps its shape.
    EXPECT_DOUBLE_EQ(pts[0].strength, 4 * 25.4);
    EXPECT_EQ(pts[0].blob, 5.0);
    EXPECT_DOUBLE_EQ(pts[2].z, 9 * 25.4);

    // A uniform scale of 2 (element 15 of 0.5) doubles positions and strengths.
    const mat_t half = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5};
    Ext one;
    // Exported with factor 1 so that the matrix given to the import is the only scaling in the
    // result.
    ASSERT_EQ(rt_metaball_export5(&one.ext, &mb.ip, 1.0, nullptr), 0);
    Imported scaled;
    ASSERT_EQ(rt_metaball_import5(&scaled.ip, &one.ext, half, nullptr), 0);
    const auto sp = points_of(scaled.rec<rt_metaball_internal>());
    EXPECT_DOUBLE_EQ(sp[0].y, 4.0);
    EXPECT_DOUBLE_EQ(sp[1].strength, 4.0);
    EXPECT_EQ(sp[1].blob, 1.0);

    // Another record as input is refused and nothing moves.
    LogCapture log;
    // The third argument is a record other than the one to change. The y of 4.0 read again below
    // shows that the refused call did not apply the matrix a second time.
    EXPECT_EQ(rt_metaball_mat(&scaled.ip, half, &mb.ip), 1);
    EXPECT_NE(log.text().find("alignment of points between multiple metaballs is unsupported"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(points_of(scaled.rec<rt_metaball_internal>())[0].y, 4.0);
    // No matrix and no separate input is accepted as nothing to do.
    EXPECT_EQ(rt_metaball_mat(&scaled.ip, nullptr, nullptr), 0);
}

TEST(MetaballStorage, BodiesThatDoNotHoldTheirPointsAreRefused) {
    struct Case {
        const char *name;
        uint32_t count;
        size_t len;
    } cases[] = {
        {"1000 points in 56 bytes", 1000, 56},
        {"one point one byte short", 1, 55},
        {"shorter than the header", 0, 15},
        {"largest count", 0xffffffffu, 56},
    };
    // One point needs 16 + 40 = 56 bytes, so 55 falls one short, and 1000 points would need 40016.
    // The largest count would wrap if multiplied by the point size in 32 bits, and reads as -1
    // when taken as a signed int.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is 8 bytes longer than the declared length, so the refusal has to come from
        // ext_nbytes and not from where the allocation ends.
        std::vector<unsigned char> bytes(c.len + 8, 0);
        bytes[0] = c.count >> 24;
        bytes[1] = c.count >> 16;
        bytes[2] = c.count >> 8;
        bytes[3] = c.count;
        zu_external ext = {ZU_EXTERNAL_MAGIC, c.len, bytes.data()};
        Imported none;
        LogCapture log;
        EXPECT_EQ(rt_metaball_import5(&none.ip, &ext, nullptr, nullptr), -1);
        // A refused import must not leave a half-built record behind.
        EXPECT_EQ(none.ip.idb_ptr, nullptr);
    }
    auto s = sphere10();
    Ext ext;
    // Only the type is changed, to make the export see another primitive. It is set back before
    // the destructor hands the record to rt_db_free_internal.
    s->ip.idb_type = ID_ELL;
    EXPECT_EQ(rt_metaball_export5(&ext.ext, &s->ip, 1.0, nullptr), -1);
    s->ip.idb_type = ID_METABALL;
    EXPECT_EQ(ext.ext.ext_buf, nullptr);
}

TEST(MetaballText, DescribeEachMethod) {
    struct Case {
        int method;
        const char *text;
    } cases[] = {
        {1,
         "Metaball with 1 points and a threshold of 1 (Isopotential rendering)\n"
         "\t1: 10 field strength at (1, 2, 3)\n"},
        {2,
         "Metaball with 1 points and a threshold of 1 (Blob rendering)\n"
         "\t1: 10 field strength at (1, 2, 3) and blobbiness factor of 0.5\n"},
        {7,
         "Metaball with 1 points and a threshold of 1 (unknown rendering)\n"
         "\t1: 10 field strength at (1, 2, 3) and blobbiness factor of 0.5\n"},
    };
    // Only the isopotential method leaves out the blobbiness, which its field does not use; an
    // unknown method prints it like the blob.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        Metaball mb(c.method, 1.0, {{1, 2, 3, 10, 0.5}});
        EXPECT_EQ(describe(&mb.ip, 1), c.text);
        const std::string brief = c.text;
        // With verbose 0 the output is the heading line alone, newline included, whatever the
        // method.
        EXPECT_EQ(describe(&mb.ip, 0), brief.substr(0, brief.find('\n') + 1));
    }
}

TEST(MetaballText, GetThenAdjustReproducesTheRecord) {
    // These values have no short exact decimal form, so printing too few digits would make the
    // comparison at the end fail.
    Metaball mb(METABALL_BLOB, 1.0 / 3.0, {{M_PI, -M_E, 1e-300, 0.1, 7}, {1, 2, 3, 4, 5}});
    zu_vls str;
    zu_vls_init(&str);
    ASSERT_EQ(rt_metaball_get(&str, &mb.ip, nullptr), 0);
    const std::string got = text_of(&str);
    ASSERT_EQ(got.rfind("metaball method 2 thresh ", 0), 0u) << got;
    // The command layer splits the text as a list: the point list is the text inside "PL { ... }".
    const size_t pl = got.find("PL {");
    ASSERT_NE(pl, std::string::npos);
    // Starts after the 4 characters of "PL {" and leaves off the last 2 of the text, hence 4 + 2 =
    // 6.
    const std::string list = got.substr(pl + 4, got.size() - pl - 6);
    // The prefix checked above is 25 characters long, so the threshold starts at offset 25 and
    // runs to the next space.
    const std::string thresh = got.substr(25, got.find(' ', 25) - 25);

    // Method, threshold and point all differ from the source, so a match can only come from
    // adjust. Ending with 2 points and not 3 shows that PL replaces the list instead of adding to
    // it.
    Metaball copy(METABALL_ISOPOTENTIAL, 9.0, {{0, 0, 0, 1, 1}});
    const auto r = adjust(&copy.ip, {"method", "2", "thresh", thresh.c_str(), "PL", list.c_str()});
    EXPECT_EQ(r.first, 0) << r.second;
    EXPECT_EQ(copy.rec()->method, 2);
    EXPECT_EQ(copy.rec()->threshold, 1.0 / 3.0);
    const auto a = points_of(mb.rec()), b = points_of(copy.rec());
    ASSERT_EQ(b.size(), 2u);
    // A bitwise comparison: each number must come back as the identical double, not merely a close
    // one.
    for (size_t i = 0; i < 2; i++) EXPECT_EQ(memcmp(&a[i], &b[i], sizeof(Pt)), 0) << i;

    zu_vls form;
    zu_vls_init(&form);
    EXPECT_EQ(rt_metaball_form(&form, &OBJ[ID_METABALL]), 0);
    EXPECT_EQ(text_of(&form), "method %f thresh %f PL {{ %f %f %f %f %f } ...}");
}

TEST(MetaballText, AdjustRefusals) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
        int ret;
        const char *text;
        size_t points_after;
    } cases[] = {
        {"method 3", {"method", "3"}, 1, "Invalid method type, must be 0, 1, or 2.", 1},
        {"method 10", {"method", "10"}, 1, "Invalid method type, must be 0, 1, or 2.", 1},
        {"method x", {"method", "x"}, 1, "Invalid method type, must be 0, 1, or 2.", 1},
        {"odd count",
         {"method"},
         1,
         "Invalid number of arguments: 1 (see 'form metaball')\n  argv[0] = [method]\n",
         1},
        {"unknown key",
         {"radius", "2"},
         1,
         "Unknown metaball attribute \"radius\" (see 'form metaball')\n",
         1},
        {"unparsable threshold", {"thresh", "high"}, 1, "Invalid threshold \"high\"\n", 1},
        {"three numbers",
         {"PL", "{1 2 3 4 5} {1 2 3}"},
         1,
         "Failed to parse point information: \"{1 2 3}\"",
         1},
        {"two groups", {"PL", "{1 2 3 4 5} {6 7 8 9 10}"}, 0, "", 2},
        {"lone brace", {"PL", "{"}, 0, "", 0},
        {"method name prefix and threshold", {"methodical", "1", "threshold", "2.5"}, 0, "", 1},
    };
    // "method 10" guards against judging the value by its first digit, and "methodical" shows that
    // a key only has to begin with the known name. A lone brace is no error but empties the point
    // list, so success does not mean that points were read.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Metaball mb(METABALL_BLOB, 1.0, {{0, 0, 0, 1, 1}});
        const auto r = adjust(&mb.ip, c.args);
        EXPECT_EQ(r.first, c.ret);
        EXPECT_EQ(r.second, c.text);
        EXPECT_EQ(points_of(mb.rec()).size(), c.points_after);
    }
    Metaball mb(METABALL_BLOB, 1.0, {});
    // Several key and value pairs may come in one call, here with the points ahead of the method,
    // and the points keep the order of the text.
    ASSERT_EQ(adjust(&mb.ip, {"PL", "{1 2 3 4 5} {6 7 8 9 10}", "method", "1"}).first, 0);
    const auto pts = points_of(mb.rec());
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].x, 1.0);
    EXPECT_EQ(pts[1].blob, 10.0);
    EXPECT_EQ(mb.rec()->method, 1);
}

TEST(MetaballShot, OneIsopotentialPointIsASphere) {
    auto s = sphere10();
    // Prepared through the same row as in use; p.ret must be 0 before the solid's radii and box
    // are read.
    Prepared p(ID_METABALL, &s->ip);
    ASSERT_EQ(p.ret, 0);
    EXPECT_EQ(p.solid.st.st_aradius, 10.0);
    EXPECT_DOUBLE_EQ(p.solid.st.st_bradius, 10.1);
    EXPECT_EQ(p.solid.st.st_min[0], -10.0);
    EXPECT_EQ(p.solid.st.st_max[2], 10.0);
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        double in, out;
        double r_min, r_max;  // the box chord the ray-tracing core would have clipped
    } cases[] = {
        {"along x", {-20.25, 0, 0}, {1, 0, 0}, 10.25, 30.25, 10.25, 30.25},
        {"from inside, backing out", {-5.25, 0, 0}, {1, 0, 0}, 4.75, 15.25, -4.75, 15.25},
        {"off the centre", {-20.25, 0, 6}, {1, 0, 0}, 12.25, 28.25, 10.25, 30.25},
        // The march starts where the box begins ahead of the start point.
        {"box far ahead of the start", {-100.25, 0, 0}, {1, 0, 0}, 90.25, 110.25, 89.75, 110.75},
    };
    // The ray along x meets the sphere at x = -10 and 10, so from -20.25 the distances are 10.25
    // and 30.25. At z = 6 the half chord is sqrt(100 - 36) = 8, giving 12.25 and 28.25. For the
    // start inside, the entry behind it at x = -10 is expected as the positive length 4.75.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        xray *rp = p.rig.ray(c.pt, c.dir);
        // The test calls the shot function directly, without the core that fills in these limits,
        // so they must be set by hand before the call.
        rp->r_min = c.r_min;
        rp->r_max = c.r_max;
        seg head;
        memset(&head, 0, sizeof(head));
        // Zeroing is not enough: the shot links its segments onto this head, which must first be a
        // valid empty circular list.
        ZU_LIST_INIT(&head.l);
        const int ret = rt_metaball_shot(&p.solid.st, rp, &p.rig.ap, &head);
        // The return value counts hits, two for each segment.
        EXPECT_EQ(ret, 2);
        ASSERT_FALSE(ZU_LIST_IS_EMPTY(&head.l));
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        EXPECT_EQ(sp->l.forw, &head.l);  // one segment
        EXPECT_NEAR(sp->seg_in.hit_dist, c.in, 1e-4);
        EXPECT_NEAR(sp->seg_out.hit_dist, c.out, 1e-4);
        for (hit *h : {&sp->seg_in, &sp->seg_out}) {
            rt_metaball_norm(h, &p.solid.st, rp);
            EXPECT_NEAR(MAGNITUDE(h->hit_point), 10.0, 1e-4);
            // On this sphere the outward unit normal is the hit point divided by 10, so the
            // product is 1. It is checked for entry and exit alike: the normal faces out of the
            // solid at both and is not turned towards the ray.
            EXPECT_NEAR(VDOT(h->hit_normal, h->hit_point) / 10.0, 1.0, 1e-5);
        }
        // The segment is unlinked from the local head before it goes back to the resource, so that
        // no list still points at it.
        zu_list_dequeue(&sp->l);
        RT_FREE_SEG(sp, &p.rig.res);
    }
}

TEST(MetaballShot, SegmentsInRayOrderAndOneHitLimits) {
    // Two separate bodies: halfway between the points the field is only 4 / 25 + 4 / 25 = 0.32,
    // well below the threshold of 1, so the ray leaves the first before it enters the second.
    Metaball mb(METABALL_ISOPOTENTIAL, 1.0, {{0, 0, 0, 2, 1}, {10, 0, 0, 2, 1}});
    Prepared p(ID_METABALL, &mb.ip);
    ASSERT_EQ(p.ret, 0);
    struct Case {
        int onehit, ret;
        size_t segs;
    } cases[] = {{0, 4, 2}, {1, 2, 1}, {2, 2, 1}, {3, 4, 2}};
    // a_onehit counts hits, but hits come in pairs. 0 asks for all of them, 1 and 2 both stop
    // after one segment, and 3 needs a second segment and so gives 4.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.onehit);
        p.rig.ap.a_onehit = c.onehit;
        const point_t from = {-10, 0, 0};
        const vect_t along = {1, 0, 0};
        xray *rp = p.rig.ray(from, along);
        rp->r_min = 0;
        rp->r_max = 30;
        seg head;
        memset(&head, 0, sizeof(head));
        ZU_LIST_INIT(&head.l);
        EXPECT_EQ(rt_metaball_shot(&p.solid.st, rp, &p.rig.ap, &head), c.ret);
        std::vector<std::pair<double, double>> got;
        // Takes segments from the front, so got holds them in list order and the comparisons below
        // test the order in which the shot left them.
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            got.push_back({sp->seg_in.hit_dist, sp->seg_out.hit_dist});
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &p.rig.res);
        }
        ASSERT_EQ(got.size(), c.segs);
        EXPECT_LT(got[0].first, got[0].second);
        if (c.segs == 2) {
            EXPECT_LT(got[0].second, got[1].first);
        }
    }
}

TEST(MetaballShot, RecordsThatCannotBeHit) {
    struct Case {
        const char *name;
        int method;
        double threshold;
        std::vector<Pt> pts;
    } cases[] = {
        {"no points", METABALL_ISOPOTENTIAL, 1.0, {}},
        {"threshold 0", METABALL_ISOPOTENTIAL, 0.0, {{0, 0, 0, 10, 1}}},
        {"strength 0", METABALL_ISOPOTENTIAL, 1.0, {{0, 0, 0, 0, 1}}},
        {"negative threshold", METABALL_ISOPOTENTIAL, -1.0, {{0, 0, 0, 10, 1}}},
        {"unknown method", 9, 1.0, {{0, 0, 0, 10, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Metaball mb(c.method, c.threshold, c.pts);
        Prepared p(ID_METABALL, &mb.ip);
        // Preparation succeeds even for these records; it is the shot that has to report a miss
        // and leave the list empty.
        ASSERT_EQ(p.ret, 0);
        const point_t from = {-20, 0, 0};
        const vect_t along = {1, 0, 0};
        xray *rp = p.rig.ray(from, along);
        rp->r_min = 0;
        rp->r_max = 40;
        seg head;
        memset(&head, 0, sizeof(head));
        ZU_LIST_INIT(&head.l);
        EXPECT_EQ(rt_metaball_shot(&p.solid.st, rp, &p.rig.ap, &head), 0);
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&head.l));
    }
    Metaball empty(METABALL_ISOPOTENTIAL, 1.0, {});
    point_t lo, hi;
    ASSERT_EQ(rt_metaball_bbox(&empty.ip, &lo, &hi, nullptr), 0);
    // The box of an empty record is inside out, with its minimum at 1 and its maximum at -1, as a
    // radius of -1 about the origin would give. Code that uses it must expect min > max.
    EXPECT_EQ(lo[0], 1.0);
    EXPECT_EQ(hi[2], -1.0);
}

TEST(MetaballShot, TextureAndCurvature) {
    auto s = sphere10();
    Prepared p(ID_METABALL, &s->ip);
    ASSERT_EQ(p.ret, 0);
    hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    VSET(h.hit_point, 0, 10, 0);
    h.hit_dist = 5;
    // The beam radius at the hit is 1 + 0.2 * 5 = 2. The expected du is that radius over 2 * pi,
    // divided by the solid's radius of 10: about 0.032.
    p.rig.ap.a_rbeam = 1;
    p.rig.ap.a_diverge = 0.2;
    uv_coords uv = {0, 0, 0, 0};
    rt_metaball_uv(&p.rig.ap, &p.solid.st, &h, &uv);
    // The hit on the +y axis is a quarter turn from +x, hence u = 0.25. Height is also a fraction
    // of a full turn, so the lowest point gives v = -0.25 and not -0.5.
    EXPECT_NEAR(uv.uv_u, 0.25, 1e-12);
    EXPECT_NEAR(uv.uv_v, 0.0, 1e-12);
    EXPECT_NEAR(uv.uv_du, 2.0 / (2 * M_PI) / 10, 1e-12);
    VSET(h.hit_point, 0, 0, -10);
    rt_metaball_uv(&p.rig.ap, &p.solid.st, &h, &uv);
    EXPECT_NEAR(uv.uv_v, -0.25, 1e-12);

    curvature cv;
    // Filled with a recognisable pattern so that the byte comparison at the end would notice a
    // write to any field.
    memset(&cv, 0x33, sizeof(cv));
    const curvature before = cv;
    LogCapture log;
    rt_metaball_curve(&cv, &h, &p.solid.st);
    EXPECT_EQ(log.text(), "ERROR: rt_metaball_curve() is not implemented\n");
    EXPECT_EQ(memcmp(&cv, &before, sizeof(cv)), 0);
}

TEST(MetaballPlot, ThreeCirclesPerPoint) {
    Metaball mb(METABALL_ISOPOTENTIAL, 2.0, {{1, 2, 3, 5, 1}, {0, 0, 0, -4, 1}});
    VList vl;
    ASSERT_EQ(rt_metaball_plot(&vl.head, &mb.ip, nullptr, nullptr, nullptr), 0);
    const std::vector<Cmd> cmds = toroidal_fixture::commands(&vl.head);
    // Two points with three circles each, and 17 commands to a circle: one move and 16 draws. The
    // fixed indices below depend on this count.
    ASSERT_EQ(cmds.size(), 2u * 3 * 17);
    for (size_t i = 0; i < cmds.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cmds[i].c, i % 17 == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW);
        const std::array<double, 3> c =
            i < 51 ? std::array<double, 3>{1, 2, 3} : std::array<double, 3>{0, 0, 0};
        // The expected radius is the absolute strength over the threshold: 5 / 2 = 2.5 for the
        // first 51 commands and 4 / 2 = 2 for the rest.
        const double r = i < 51 ? 2.5 : 2.0;
        const double d = hypot(hypot(cmds[i].x - c[0], cmds[i].y - c[1]), cmds[i].z - c[2]);
        EXPECT_NEAR(d, r, 1e-5);
    }
    // xy plane first, then yz, then xz.
    EXPECT_NEAR(cmds[1].x, 3.5, 1e-12);
    // Command 17 moves to the start of the second circle, so 18 is its first draw: y = 2 + 2.5.
    EXPECT_NEAR(cmds[18].y, 4.5, 1e-12);
    EXPECT_NEAR(cmds[35].x, 3.5, 1e-12);
    // The third circle's first draw is command 35. Four steps of 22.5 degrees later, command 39 is
    // a quarter turn on, at z = 3 + 2.5.
    EXPECT_NEAR(cmds[39].z, 5.5, 1e-12);
    // A negative strength starts from the opposite side.
    EXPECT_NEAR(cmds[52].x, -2.0, 1e-12);

    Metaball empty(METABALL_ISOPOTENTIAL, 2.0, {});
    VList none;
    EXPECT_EQ(rt_metaball_plot(&none.head, &empty.ip, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&none.head));
}

TEST(MetaballTess, SphereBecomesAClosedTriangleMesh) {
    auto s = sphere10();
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    // Only the relative tolerance is set, so it has to be enough on its own to give the cubes a
    // size.
    ttol.rel = 0.01;
    const zn_tol tol = ZN_TOL_INIT_STD;
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    LogCapture log;
    ASSERT_EQ(rt_metaball_tess(&r, m, &s->ip, &ttol, &tol), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(log.text().rfind("metaball tessellate (", 0), 0u) << log.text();
    const auto mesh = toroidal_fixture::survey_shell(r);
    EXPECT_GT(mesh.faces_by_size.at(3), 500);
    // One entry in the map means one face size, so nothing but triangles was made.
    EXPECT_EQ(mesh.faces_by_size.size(), 1u);
    for (const auto &pt : mesh.points)
        EXPECT_NEAR(sqrt(pt[0] * pt[0] + pt[1] * pt[1] + pt[2] * pt[2]), 10.0, 2e-4);
    // Neighbouring cubes agree on their shared faces: no edge is left open.
    EXPECT_EQ(mesh.boundary_edges(), 0);
    // The exact volume is about 4188.8 and a deviation of 2 percent, about 84, is allowed, because
    // flat triangles between points on the sphere cut off a little of it.
    EXPECT_NEAR(mesh.volume, 4.0 / 3.0 * M_PI * 1000, 4.0 / 3.0 * M_PI * 1000 * 0.02);
    // The number in the log must be that of the faces really in the shell, not of triangles that
    // were tried and dropped.
    const std::string count = std::to_string(mesh.faces_by_size.at(3));
    EXPECT_NE(log.text().find("metaball tessellate (" + count + " triangles): "), std::string::npos)
        << log.text();
    // The region belongs to the model, so this frees both and r must not be used afterwards.
    nmg_km(m);
}

TEST(MetaballTess, RefusedTessellations) {
    const zn_tol tol = ZN_TOL_INIT_STD;
    zn_tol zero_tol = tol;
    // With the distance tolerance at 0 and the tessellation tolerances also 0, no length is left
    // from which to derive a cube edge.
    zero_tol.dist = 0;
    zero_tol.dist_sq = 0;
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    struct Case {
        const char *name;
        std::vector<Pt> pts;
        const zn_tol *tol;
        double rel;  // relative tessellation tolerance
        const char *log;
    } cases[] = {
        {"no control points",
         {},
         &tol,
         0.0,
         "Attempting to tessellate metaball with no control points"},
        {"no cube edge",
         {{0, 0, 0, 10, 1}},
         &zero_tol,
         0.0,
         "rt_metaball_tess: tolerances give no cube edge\n"},
        // A strength near the largest numbers puts the edge points where no face geometry can be
        // computed: every face is removed again and the empty shell is not measured.
        {"no face survives",
         {{29, 21, 0, 2.2222222222222222e87, 4}},
         &tol,
         0.1,
         "rt_metaball_tess: no faces made\n"},
        {"no surface in the grid",
         {{0, 0, 0, 1e-300, 1}},
         &tol,
         0.1,
         "rt_metaball_tess: no faces made\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Metaball mb(METABALL_ISOPOTENTIAL, 1.0, c.pts);
        model *m = nmg_mm();
        nmgregion *r = reinterpret_cast<nmgregion *>(&ttol);  // overwritten with null
        // ttol is shared by the cases, so rel is set anew for each. The value of the last case,
        // 0.1, is still in force for the call after the loop.
        ttol.rel = c.rel;
        LogCapture log;
        EXPECT_EQ(rt_metaball_tess(&r, m, &mb.ip, &ttol, c.tol), -1);
        EXPECT_EQ(r, nullptr);
        const std::string text = log.text();
        // Compares the end of the log only, since other lines may come before the message. The min
        // keeps the unsigned subtraction from wrapping when the log is shorter than expected.
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), strlen(c.log))), c.log) << text;
        // A failed tessellation must also take its region out of the model, not just return a null
        // pointer.
        EXPECT_TRUE(ZU_LIST_IS_EMPTY(&m->r_hd));
        nmg_km(m);
    }
    auto s = sphere10();
    model *m = nmg_mm();
    // The record and tolerances are usable here, so the missing place for the region is what gets
    // refused.
    EXPECT_EQ(rt_metaball_tess(nullptr, m, &s->ip, &ttol, &tol), -1);
    nmg_km(m);
}

TEST(MarchingCubes, CellBuilderMakesTheRowsTriangles) {
    const zn_tol tol = ZN_TOL_INIT_STD;
    // Edge midpoints of the unit cell in the builder's numbering.
    static const int kCorner[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0},
                                      {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}};
    // Each pair names the two corners an edge joins, and corner i is bit i of the cube index. Edge
    // 0 joins (0, 0, 1) and (1, 0, 1), so its midpoint is (0.5, 0, 1).
    static const int kEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    point_t mid[12];
    for (int e = 0; e < 12; e++)
        for (int k = 0; k < 3; k++)
            mid[e][k] = (kCorner[kEdge[e][0]][k] + kCorner[kEdge[e][1]][k]) / 2.0;
    point_t same[12];
    // All twelve points coincide, so the row's triangle has no area and the builder must count it
    // as not made.
    for (auto &p : same) VSET(p, 0.5, 0.5, 0.5);
    struct Case {
        const char *name;
        int index;
        point_t *edges;
        int made;
    } cases[] = {
        {"corner 0 inside", 1, mid, 1},         {"nothing inside", 0, mid, 0},
        {"everything inside", 255, mid, 0},     {"bottom face inside", 0x0f, mid, 2},
        {"coincident edge points", 1, same, 0},
    };
    // Index 1 puts corner 0 alone inside, which one triangle cuts off. 0x0f puts corners 0 to 3
    // inside, so the cut is a quadrilateral made of two triangles. 0 and 255 have no edge that
    // changes state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model *m = nmg_mm();
        nmgregion *r = nmg_mrsv(m);
        shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
        EXPECT_EQ(nmg_mc_realize_cube(s, c.index, c.edges, &tol), c.made);
        // The survey has no entry for triangles in an empty shell, and at(3) would throw, so it is
        // read only when something was made.
        if (c.made > 0) {
            const auto mesh = toroidal_fixture::survey_shell(r);
            EXPECT_EQ(mesh.faces_by_size.at(3), c.made);
        }
        nmg_km(m);
    }
    // Corner 0's triangle faces away from it.
    const int *row = rt_nmg_mc_triangles[1];
    vect_t e1, e2, n;
    VSUB2(e1, mid[row[1]], mid[row[0]]);
    VSUB2(e2, mid[row[2]], mid[row[0]]);
    VCROSS(n, e1, e2);
    const vect_t outward = {1, 1, -1};  // from corner 0 towards the cell's middle
    // Taking the corners in row order must give a normal that points from the inside corner to the
    // outside. A table row with reversed winding would turn the surface inside out.
    EXPECT_GT(VDOT(n, outward), 0.0);
}

TEST(MarchingCubes, EveryRowCutsOnlyEdgesThatChangeState) {
    static const int kEdge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int index = 0; index < 256; index++) {
        SCOPED_TRACE(index);
        const int *row = rt_nmg_mc_triangles[index];
        int uses[12] = {0};
        int i = 0;
        for (; row[i] != -1; i++) {
            // A row has 16 entries and needs at least one -1 to end it, which leaves room for 15
            // edges, or five triangles.
            ASSERT_LT(i, 15);
            const int e = row[i];
            ASSERT_GE(e, 0);
            ASSERT_LT(e, 12);
            // The shift binds tighter than the mask, so each side is the inside bit of one end.
            // For index 1, edge 0 joins corner 0 (set) and corner 1 (clear), so the surface may
            // cross it.
            EXPECT_NE(index >> kEdge[e][0] & 1, index >> kEdge[e][1] & 1) << "edge " << e;
            uses[e]++;
        }
        EXPECT_EQ(i % 3, 0);
        // Every edge that changes state carries a vertex.
        for (int e = 0; e < 12; e++)
            if ((index >> kEdge[e][0] & 1) != (index >> kEdge[e][1] & 1)) {
                // The converse of the check above: a crossed edge that no triangle uses would
                // leave a hole in the surface.
                EXPECT_GT(uses[e], 0) << e;
            }
        // The rest of the row must be -1 right up to its end, not just at the first terminator.
        for (; i < 16; i++) EXPECT_EQ(row[i], -1);
    }
}

TEST(MetaballMeasure, SampledVolumeAndAreaOfTheSphere) {
    auto s = sphere10();
    fastf_t vol = 0, area = 0;
    OBJ[ID_METABALL].ft_volume(&vol, &s->ip);
    OBJ[ID_METABALL].ft_surf_area(&area, &s->ip);
    // These come from sampling, so 5 percent is allowed: about 209 on a volume of 4188.8, and 63
    // on an area of 1256.6.
    EXPECT_NEAR(vol, 4.0 / 3.0 * M_PI * 1000, 4.0 / 3.0 * M_PI * 1000 * 0.05);
    EXPECT_NEAR(area, 4.0 * M_PI * 100, 4.0 * M_PI * 100 * 0.05);
}

TEST(MetaballRecordDeathTest, WrongMagicAndWrongRowAreFatal) {
    auto s = sphere10();
    // A list head with a wrong magic number. It also stands in for a shell below, where the check
    // must stop before any shell field is used.
    zu_list not_a_list = {0x1234, nullptr, nullptr};
    const zn_tol tol = ZN_TOL_INIT_STD;
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *message;
    };
    const Case cases[] = {
        {"plot on no list",
         [&] { rt_metaball_plot(&not_a_list, &s->ip, nullptr, nullptr, nullptr); }, "zu_list"},
        {"field of a bad record",
         [&] {
             // A death test runs its statement in a child process, so the record of this process
             // keeps its magic and can still be freed at the end.
             s->rec()->magic = 0x1234;
             field(s->rec(), 0, 0, 0);
         },
         "rt_metaball_internal"},
        {"cell builder on no shell",
         [&] {
             point_t edges[12] = {};
             nmg_mc_realize_cube(reinterpret_cast<shell *>(&not_a_list), 1, edges, &tol);
         },
         "shell"},
        {"make through another row",
         [&] {
             rt_db_internal ip;
             RT_DB_INTERNAL_INIT(&ip);
             // The make function is given the row of another primitive and must stop on its
             // assertion rather than build a record of the wrong type.
             rt_metaball_make(&OBJ[ID_ELL], &ip, 0.0);
         },
         "ZU_ASSERT FAILED"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The message is a pattern searched for in the child's error output, so naming the
        // expected type is enough to tell the right check from some other crash.
        EXPECT_DEATH(c.call(), c.message);
    }
}
