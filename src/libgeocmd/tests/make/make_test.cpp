// make and make_name: usage and refusals, the default proportions of each type, the extrusion's
// sketch and the name counter.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/extrude.h>
#include <tracer/prim/metaball.h>
#include <tracer/prim/sketch.h>
#include <tracer/raytrace.h>

#include "../geocmd_fixture.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

// Adds two helpers to the shared fixture. A test that gets an id back from read holds a filled
// rt_db_internal and has to release it with rt_db_free_internal.
class MakeTest : public geocmd_test::GedWithDb {
protected:
    // Reads an object back; its primitive id, or -1.
    int read(const char *name, rt_db_internal *ip) {
        // A missing name becomes -1 here, so one ASSERT_EQ against an ID_ constant covers both
        // that the object exists and that it has the right type.
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return -1;
        return rt_db_get_internal(ip, dp, gedp_->dbip, nullptr);
    }
    // The name counter carries over from one command to the next, and -s with no number puts it
    // back to 0. The ASSERT inside returns from this helper only; the calling test goes on after a
    // failure.
    void reset_counter() { ASSERT_EQ(run(gedp_, {"make_name", "-s"}), GED_OK); }
};

// Compared as a whole, so any change to the command's usage text has to be repeated here. The list
// is shorter than what make accepts: superell, metaball and cline are made in the tests below but
// are not in it.
const char usage[] =
    "Usage: make -h | -t | -o origin -s sf name "
    "<arb8|arb7|arb6|arb5|arb4|arbn|ars|bot|brep|datum|ehy|ell|ell1|epa|eto|extrude|grip|half|hyp|"
    "nmg|part|pipe|pnts|rcc|rec|rhc|rpc|rpp|sketch|sph|tec|tgc|tor|trc>";

// Asking for help and making a mistake print the same usage text; only the return code, GED_HELP
// or GED_ERROR, tells them apart.
TEST_F(MakeTest, UsageTypeListAndBadOptions) {
    EXPECT_EQ(run(gedp_, {"make"}), GED_HELP);
    EXPECT_EQ(result_of(gedp_), usage);
    EXPECT_EQ(run(gedp_, {"make", "-h"}), GED_HELP);
    EXPECT_EQ(result_of(gedp_), usage);
    EXPECT_EQ(run(gedp_, {"make", "-?"}), GED_HELP);
    EXPECT_EQ(run(gedp_, {"make", "-t"}), GED_HELP);
    std::string types = result_of(gedp_);
    // rfind with position 0 can match only at the start, so this is a starts-with check.
    EXPECT_EQ(types.rfind("arb8 arb7 ", 0), 0u);
    // 17 is the length of "superell metaball" (8 + 1 + 8). Taking exactly the tail also pins that
    // no blank or newline follows the last type.
    EXPECT_EQ(types.substr(types.size() - 17), "superell metaball");
    struct Case {
        std::vector<const char *> words;
    };
    // Each row breaks one rule: too many words after -t, an origin of two numbers, a scale that is
    // no number, an unknown option, a missing type, a surplus word, an unknown type, and an option
    // without its value.
    const Case bad[] = {
        {{"make", "-t", "a", "b"}}, {{"make", "-o", "1 2", "x", "sph"}},
        {{"make", "-s", "abc", "x", "sph"}}, {{"make", "-q", "x", "sph"}},
        {{"make", "x"}}, {{"make", "x", "sph", "extra"}}, {{"make", "x", "nosuchtype"}},
        {{"make", "-o"}},
    };
    for (const Case &c : bad) {
        EXPECT_EQ(run(gedp_, c.words), GED_ERROR) << c.words[1];
        EXPECT_EQ(result_of(gedp_), usage) << c.words[1];
    }
    // Most rows use the name x, so one lookup after the loop shows that no refused call left an
    // object behind.
    EXPECT_EQ(db_lookup(gedp_->dbip, "x", 0), nullptr);
}

// These types are recognised and refused with a message of their own, not with the usage text. The
// comparison is exact: the height field message ends in a newline, the other two do not.
TEST_F(MakeTest, RefusedTypesAndExistingName) {
    EXPECT_EQ(run(gedp_, {"make", "h", "hf"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_),
              "make: the height field is deprecated and not supported by this command.\n"
              "Use the dsp primitive.\n");
    EXPECT_EQ(run(gedp_, {"make", "p", "poly"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_),
              "make: the polysolid is deprecated and not supported by this command.\n"
              "Use the bot primitive.");
    EXPECT_EQ(run(gedp_, {"make", "v", "vol"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "make: the vol primitive is not supported by this command");
    ASSERT_EQ(run(gedp_, {"make", "s", "sph"}), GED_OK);
    // The second call asks for a different type on purpose. Reading s back as ID_ELL then proves
    // that the sphere was kept and not replaced by a torus.
    EXPECT_EQ(run(gedp_, {"make", "s", "tor"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "s already exists.");
    rt_db_internal in;
    ASSERT_EQ(read("s", &in), ID_ELL);
    rt_db_free_internal(&in);
}

TEST_F(MakeTest, SphereIsAnEllipsoidAboutTheOrigin) {
    // The scale is the diameter: 4 gives three semi-axes of length 2, while the centre is the -o
    // point unchanged.
    ASSERT_EQ(run(gedp_, {"make", "-o", "10 20 30", "-s", "4", "s", "sph"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "");
    rt_db_internal in;
    ASSERT_EQ(read("s", &in), ID_ELL);
    auto *ell = static_cast<rt_ell_internal *>(in.idb_ptr);
    EXPECT_DOUBLE_EQ(ell->V[0], 10);
    EXPECT_DOUBLE_EQ(ell->V[1], 20);
    EXPECT_DOUBLE_EQ(ell->V[2], 30);
    // Only the lengths are checked, so the test does not depend on which way the axes point.
    for (const fastf_t *ax : {ell->A, ell->B, ell->C})
        EXPECT_DOUBLE_EQ(std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]), 2.0);
    rt_db_free_internal(&in);
}

TEST_F(MakeTest, ArbVertices) {
    // With scale 2 the half edge h is 1, so around (1, 2, 3) the box runs from 0 to 2 in x, 1 to 3
    // in y and 2 to 4 in z.
    ASSERT_EQ(run(gedp_, {"make", "-o", "1 2 3", "-s", "2", "a", "arb8"}), GED_OK);
    ASSERT_EQ(run(gedp_, {"make", "-o", "1 2 3", "-s", "2", "r", "rpp"}), GED_OK);
    ASSERT_EQ(run(gedp_, {"make", "-o", "1 2 3", "-s", "2", "a4", "arb4"}), GED_OK);
    rt_db_internal a, r, a4;
    ASSERT_EQ(read("a", &a), ID_ARB8);
    ASSERT_EQ(read("r", &r), ID_ARB8);
    ASSERT_EQ(read("a4", &a4), ID_ARB8);
    // These pointers look into the three internal forms, so the frees have to stay at the end of
    // the test.
    auto *pa = static_cast<rt_arb_internal *>(a.idb_ptr);
    auto *pr = static_cast<rt_arb_internal *>(r.idb_ptr);
    auto *p4 = static_cast<rt_arb_internal *>(a4.idb_ptr);
    // rpp is another name for the same box: it must agree with arb8 in all eight vertices, order
    // included.
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(pa->pt[i][k], pr->pt[i][k]);
    // Vertex 1 (x+h, y-h, z-h) and vertex 7 (x-h, y+h, z+h) of the box.
    EXPECT_DOUBLE_EQ(pa->pt[0][0], 2);
    EXPECT_DOUBLE_EQ(pa->pt[0][1], 1);
    EXPECT_DOUBLE_EQ(pa->pt[0][2], 2);
    EXPECT_DOUBLE_EQ(pa->pt[6][0], 0);
    EXPECT_DOUBLE_EQ(pa->pt[6][1], 3);
    EXPECT_DOUBLE_EQ(pa->pt[6][2], 4);
    // The tetrahedron repeats vertex 3 as 4 and (x-h, y+h, z-h) as 5-8.
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(p4->pt[3][k], p4->pt[2][k]);
    // An arb4 is stored with eight points like the other arbs, so the last four collapse into its
    // apex (1-1, 2+1, 3-1) = (0, 3, 2).
    for (int i = 4; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(p4->pt[i][0], 0);
        EXPECT_DOUBLE_EQ(p4->pt[i][1], 3);
        EXPECT_DOUBLE_EQ(p4->pt[i][2], 2);
    }
    rt_db_free_internal(&a);
    rt_db_free_internal(&r);
    rt_db_free_internal(&a4);
}

// Every volume type made at (1, 2, 3) with scale 10 reads back with its id and bounds the origin.
TEST_F(MakeTest, EveryVolumeTypeReadsBackAndBoundsTheOrigin) {
    struct Case {
        const char *type;
        int id;
    };
    // Several type names share one stored primitive: arb4 to arb8 read back as ID_ARB8, the sphere
    // and ellipsoids as ID_ELL, and the cylinders and cones as ID_TGC. The id therefore proves the
    // family, not the exact type asked for.
    const Case cases[] = {
        {"arb8", ID_ARB8},  {"arb7", ID_ARB8}, {"arb6", ID_ARB8},         {"arb5", ID_ARB8},
        {"arb4", ID_ARB8},  {"arbn", ID_ARBN}, {"ars", ID_ARS},           {"bot", ID_BOT},
        {"sph", ID_ELL},    {"ell", ID_ELL},   {"ell1", ID_ELL},          {"tor", ID_TOR},
        {"tgc", ID_TGC},    {"tec", ID_TGC},   {"rec", ID_TGC},           {"trc", ID_TGC},
        {"rcc", ID_TGC},    {"rpc", ID_RPC},   {"rhc", ID_RHC},           {"epa", ID_EPA},
        {"ehy", ID_EHY},    {"eto", ID_ETO},   {"hyp", ID_HYP},           {"part", ID_PARTICLE},
        {"pipe", ID_PIPE},  {"superell", ID_SUPERELL}, {"metaball", ID_METABALL},
    };
    for (const Case &c : cases) {
        // The prefixed type keeps the names distinct, since all the objects go into one database
        // and make refuses a name in use.
        std::string name = std::string("v_") + c.type;
        ASSERT_EQ(run(gedp_, {"make", "-o", "1 2 3", "-s", "10", name.c_str(), c.type}), GED_OK)
            << c.type << ": " << result_of(gedp_);
        rt_db_internal in;
        ASSERT_EQ(read(name.c_str(), &in), c.id) << c.type;
        rt_db_free_internal(&in);
        const char *objs[] = {name.c_str()};
        point_t lo, hi;
        zu_vls msgs = ZU_VLS_EMPTY;
        // A return of 0 means the bounds were found; otherwise the collected messages explain the
        // failure.
        ASSERT_EQ(rt_obj_bounds(&msgs, gedp_->dbip, 1, objs, 0, lo, hi), 0)
            << c.type << ": " << zu_vls_cstr(&msgs);
        zu_vls_free(&msgs);
        const double o[3] = {1, 2, 3};
        for (int k = 0; k < 3; ++k) {
            // The comparison includes equality, so a solid that only touches the origin with its
            // base or a corner passes too. Size is not checked.
            EXPECT_LE(lo[k], o[k]) << c.type << " axis " << k;
            EXPECT_GE(hi[k], o[k]) << c.type << " axis " << k;
        }
    }
}

// No -o or -s is given, so these calls also exercise the default origin and scale. Bounds are not
// asked for here; being stored is enough.
TEST_F(MakeTest, OtherTypesAreWritten) {
    for (const char *type : {"nmg", "pnts", "datum", "half", "grip", "sketch", "cline"}) {
        std::string name = std::string("o_") + type;
        EXPECT_EQ(run(gedp_, {"make", name.c_str(), type}), GED_OK) << type << ": " << result_of(gedp_);
        EXPECT_NE(db_lookup(gedp_->dbip, name.c_str(), 0), nullptr) << type;
    }
    rt_db_internal in;
    ASSERT_EQ(read("o_datum", &in), ID_DATUM);
    // The datum is the one type here whose attributes are checked: it has to be stored with a
    // colour.
    const char *color = zu_avs_get(&in.idb_attrs, "color");
    ASSERT_NE(color, nullptr);
    EXPECT_STREQ(color, "255/255/0");
    rt_db_free_internal(&in);
}

// The empty B-rep is not a valid B-rep, so the database refuses to store it.
TEST_F(MakeTest, EmptyBrepIsRefusedByTheWrite) {
    // The type itself is accepted, as the message shows: it comes from the write and is not the
    // usage text. No directory entry may remain afterwards.
    EXPECT_EQ(run(gedp_, {"make", "b", "brep"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Database write failure.");
    EXPECT_EQ(db_lookup(gedp_->dbip, "b", 0), nullptr);
}

TEST_F(MakeTest, HyperboloidOfScaleZeroFails) {
    EXPECT_EQ(run(gedp_, {"make", "-s", "0", "h", "hyp"}), GED_ERROR);
}

TEST_F(MakeTest, MetaballPointsAreOneUnitFromTheOrigin) {
    // The capture has to exist before the command runs, because the notice goes to the log and not
    // to the result string.
    geocmd_test::LogCapture log;
    ASSERT_EQ(run(gedp_, {"make", "-o", "5 0 0", "-s", "100", "m", "metaball"}), GED_OK);
    EXPECT_NE(log.text().find("metaball being made with 1.000000 threshold and two points using the "),
              std::string::npos);
    rt_db_internal in;
    ASSERT_EQ(read("m", &in), ID_METABALL);
    auto *mb = static_cast<rt_metaball_internal *>(in.idb_ptr);
    std::vector<double> xs;
    // The list is circular and mb->points is its head, not a point, so the walk stops on coming
    // back to it. The cast relies on the link being the first member of wdb_metaball_pnt.
    for (zu_list *l = mb->points.forw; l != &mb->points; l = l->forw)
        xs.push_back(reinterpret_cast<wdb_metaball_pnt *>(l)->position[0]);
    // The points lie at 5-1 and 5+1 although the scale is 100, so the scale does not move them.
    // Comparing vectors also fixes their order.
    EXPECT_EQ(xs, (std::vector<double>{4, 6}));
    rt_db_free_internal(&in);
}

TEST_F(MakeTest, ExtrusionMakesItsSketchFirst) {
    // The sketch takes its name from the counter, so skt_0 can be expected only after a reset.
    reset_counter();
    ASSERT_EQ(run(gedp_, {"make", "-s", "2", "e", "extrude"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "");
    rt_db_internal skt;
    ASSERT_EQ(read("skt_0", &skt), ID_SKETCH);
    rt_db_free_internal(&skt);
    // The extrusion names the sketch; reading it back loads the sketch with it.
    directory *dp = db_lookup(gedp_->dbip, "e", 0);
    ASSERT_NE(dp, nullptr);
    EXPECT_EQ(dp->d_minor_type, ID_EXTRUDE);
}

TEST_F(MakeTest, SketchProfileFromTheEnvironment) {
    // The variable belongs to the whole process. The return code is kept in made and checked after
    // unsetenv, so that a failing ASSERT cannot leave the variable set for later tests.
    setenv("LIBGEOCMD_MAKE_SKETCH", "1", 1);
    int made = run(gedp_, {"make", "-s", "8", "k", "sketch"});
    unsetenv("LIBGEOCMD_MAKE_SKETCH");
    ASSERT_EQ(made, GED_OK);
    // k0 is made with the variable gone and must come out empty, which shows that the profile of k
    // is due to the variable alone.
    ASSERT_EQ(run(gedp_, {"make", "k0", "sketch"}), GED_OK);
    rt_db_internal in, in0;
    ASSERT_EQ(read("k", &in), ID_SKETCH);
    ASSERT_EQ(read("k0", &in0), ID_SKETCH);
    auto *s = static_cast<rt_sketch_internal *>(in.idb_ptr);
    EXPECT_EQ(s->vert_count, 7u);
    EXPECT_EQ(s->curve.count, 6u);
    EXPECT_DOUBLE_EQ(s->verts[2][0], 4);
    EXPECT_DOUBLE_EQ(s->verts[6][1], 1);
    auto *s0 = static_cast<rt_sketch_internal *>(in0.idb_ptr);
    EXPECT_EQ(s0->vert_count, 0u);
    EXPECT_EQ(s0->curve.count, 0u);
    rt_db_free_internal(&in);
    rt_db_free_internal(&in0);
}

TEST_F(MakeTest, ReadOnlyDatabaseRefused) {
    gedp_->dbip->dbi_read_only = 1;
    // EXPECT and not ASSERT, so that the line clearing the flag is reached even when a check
    // fails.
    EXPECT_EQ(run(gedp_, {"make", "s", "sph"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Sorry, this database is READ-ONLY.");
    gedp_->dbip->dbi_read_only = 0;
}

TEST_F(MakeTest, MakeNameSkipsNamesInUse) {
    ASSERT_EQ(run(gedp_, {"make", "skt_0", "sph"}), GED_OK);
    ASSERT_EQ(run(gedp_, {"make", "skt_1", "sph"}), GED_OK);
    reset_counter();
    // A template without @ gets the number at its end. Counting from 0, skt_0 and skt_1 are taken,
    // so skt_2 is returned.
    ASSERT_EQ(run(gedp_, {"make_name", "skt_"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "skt_2");
    // The counter stands at 3 now.
    ASSERT_EQ(run(gedp_, {"make_name", "n"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "n3");

    struct Case {
        const char *tmpl, *expect;
    };
    // The first single @ is replaced by the number and the rest is copied as it is, so a@b@c gives
    // a5b@c. A doubled @@ stands for one plain @, so x@@ has no place for the number and gets it
    // at the end: x@5.
    const Case cases[] = {{"b@", "b5"}, {"@@r@_s", "@r5_s"}, {"a@b@c", "a5b@c"}, {"x@@", "x@5"}};
    for (const Case &c : cases) {
        // Set again for every row, since each name handed out moves the counter on.
        ASSERT_EQ(run(gedp_, {"make_name", "-s", "5"}), GED_OK);
        EXPECT_EQ(result_of(gedp_), "");
        ASSERT_EQ(run(gedp_, {"make_name", c.tmpl}), GED_OK);
        EXPECT_EQ(result_of(gedp_), c.expect) << c.tmpl;
    }
}

TEST_F(MakeTest, MakeNameUsage) {
    EXPECT_EQ(run(gedp_, {"make_name"}), GED_HELP);
    EXPECT_EQ(result_of(gedp_), "Usage: make_name template | -s [num]");
    // The word after -s has to be a number. Bad input returns GED_ERROR, while a bare make_name
    // counts as asking for help.
    EXPECT_EQ(run(gedp_, {"make_name", "-s", "abc"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Usage: make_name template | -s [num]");
    EXPECT_EQ(run(gedp_, {"make_name", "a", "b", "c"}), GED_ERROR);
}

}  // namespace

namespace {

// An option group left half read ("-ht") must not leave the option scanner pointing into the
// arguments of a call that has returned.
TEST_F(MakeTest, OptionGroupLeftHalfReadDoesNotLeakIntoTheNextCall) {
    {
        // h ends the call with the help text while T and q are still unread. The strings live only
        // in this block, so a scanner position kept from this call would point at destroyed text.
        std::vector<std::string> words = {"make", "-hTq", "x", "sph"};
        std::vector<const char *> argv;
        for (auto &w : words) argv.push_back(w.c_str());
        EXPECT_EQ(run(gedp_, argv), GED_HELP);
    }
    // Succeeds only if scanning starts afresh at this call's own -s.
    EXPECT_EQ(run(gedp_, {"make", "-s", "2", "ok", "sph"}), GED_OK) << result_of(gedp_);
    EXPECT_NE(db_lookup(gedp_->dbip, "ok", 0), nullptr);
}

}  // namespace
