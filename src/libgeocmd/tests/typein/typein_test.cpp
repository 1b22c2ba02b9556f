// in: the dialogue, the refused types, the fixed-parameter builders and the variable-length types.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/datum.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/pnts.h>
#include <tracer/prim/revolve.h>
#include <tracer/prim/tgc.h>
#include <tracer/material.h>
#include <zu/avs.h>

#include "../geocmd_fixture.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;
using Words = std::vector<const char *>;

// Feeds the in command complete and incomplete argument lists and checks its return code, its
// message and the object it stored. in() turns a string of values into words and runs the command
// on gedp_; read() then loads the stored object into internal_, where a test can cast it to the
// type its id names. GED_MORE means the command wants another value, and the tests answer by
// running the whole command again with a longer list. One loaded object is held at a time, so a
// pointer into it is good only until the next read() or the teardown.
class TypeinTest : public geocmd_test::GedWithDb {
protected:
    // Runs "in name type values..." with the values split into words.
    int in(const char *name, const char *type, const std::string &values = "") {
        // The previous call's words end here, so pointers taken from them must not be kept across
        // calls.
        storage_.clear();
        std::string v = values;
        size_t at = 0;
        while (at < v.size()) {
            size_t end = v.find(' ', at);
            if (end == std::string::npos) end = v.size();
            // An empty piece is skipped, so leading or doubled spaces add no empty word. This lets
            // value strings that begin with a space be joined freely, and an empty string gives no
            // values at all.
            if (end > at) storage_.push_back(v.substr(at, end - at));
            at = end + 1;
        }
        Words w = {"in", name, type};
        // The pointers are taken only once storage_ is complete. Taken while it was still growing,
        // they could dangle when the vector moves its strings.
        for (const std::string &s : storage_) w.push_back(s.c_str());
        return run(gedp_, w);
    }
    // Reads an object back into internal_; its id or -1.
    int read(const char *name) {
        // Releases the object of the previous read. On the first call internal_ is still zeroed,
        // so the magic test fails and nothing is freed.
        if (internal_.magic == RT_DB_INTERNAL_MAGIC && internal_.idb_ptr) rt_db_free_internal(&internal_);
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return -1;
        return rt_db_get_internal(&internal_, dp, gedp_->dbip, nullptr);
    }
    void TearDown() override {
        // The last object read is released before the base class does its own teardown.
        if (internal_.magic == RT_DB_INTERNAL_MAGIC && internal_.idb_ptr) rt_db_free_internal(&internal_);
        GedWithDb::TearDown();
    }
    // Owns the characters that the argument list in in() points to while the command runs.
    std::vector<std::string> storage_;
    // The braces zero it, which the magic tests in read() and TearDown() rely on when nothing has
    // been read.
    rt_db_internal internal_{};
};

TEST_F(TypeinTest, DialogueAsksForEachMissingValue) {
    EXPECT_EQ(run(gedp_, {"in"}), GED_MORE);
    EXPECT_EQ(result_of(gedp_), "Enter name of object: ");
    EXPECT_EQ(run(gedp_, {"in", "s1"}), GED_MORE);
    EXPECT_EQ(result_of(gedp_), "Enter object type: ");
    EXPECT_EQ(in("s1", "sph"), GED_MORE);
    EXPECT_EQ(result_of(gedp_), "Enter X, Y, Z of vertex: ");
    // With two of three coordinates given, the prompt asks for the missing one alone rather than
    // for the whole point.
    EXPECT_EQ(in("s1", "sph", "1 2"), GED_MORE);
    EXPECT_EQ(result_of(gedp_), "Enter Z: ");
    EXPECT_EQ(in("s1", "sph", "1 2 3"), GED_MORE);
    EXPECT_EQ(result_of(gedp_), "Enter radius: ");
    EXPECT_EQ(in("s1", "sph", "1 2 3 4"), GED_OK);
    // On success the result is just the name of the new object.
    EXPECT_EQ(result_of(gedp_), "s1");
    ASSERT_EQ(read("s1"), ID_ELL);
    // The same complete command fails the second time because the name is now taken; an existing
    // object is not overwritten.
    EXPECT_EQ(in("s1", "sph", "1 2 3 4"), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "in: s1 already exists");
    EXPECT_EQ(in("a4", "arb4"), GED_MORE);
    EXPECT_EQ(result_of(gedp_), "Enter X, Y, Z for point 1: ");
    // Eleven of the twelve coordinates are given, so only the z of point 4 is missing.
    EXPECT_EQ(in("a4", "arb4", "0 0 0 1 0 0 0 1 0 0 0"), GED_MORE);
    EXPECT_EQ(result_of(gedp_), "Enter Z: ");
}

TEST_F(TypeinTest, RefusedTypes) {
    struct Case {
        const char *type, *message;
    };
    // The words that begin with arb but are no known arb get the list of supported ones, while the
    // other refusals each have their own text.
    const Case cases[] = {
        {"arb9", "in: ERROR: arb9 not supported!\nsupported arbs: arb4 arb5 arb6 arb7 arb8\n"},
        {"arb", "in: ERROR: arb not supported!\nsupported arbs: arb4 arb5 arb6 arb7 arb8\n"},
        {"nmg", "in: the nmg primitive is not supported by this command"},
        {"sketch", "in: the sketch primitive is not supported by this command"},
        {"blob", "in: blob is not a known primitive\n"},
        {"hf", "in: the height field is deprecated. Use the dsp primitive.\n"},
        {"poly", "in: the polysolid is deprecated and not supported by this command.\nUse the bot primitive.\n"},
    };
    for (const Case &c : cases) {
        // Values are supplied although the type is refused, so the answer has to be an error and
        // not a prompt for more.
        EXPECT_EQ(in("x", c.type, "1 2 3"), GED_ERROR) << c.type;
        EXPECT_EQ(result_of(gedp_), c.message);
    }
    EXPECT_EQ(db_lookup(gedp_->dbip, "x", 0), nullptr);
}

TEST_F(TypeinTest, BuilderChecks) {
    struct Case {
        const char *type, *values, *message;
    };
    // Each list is complete, so the refusal comes from the builder and not from the dialogue.
    // Several sit exactly on a limit: rpp with XMIN and XMAX both 1, tor with both radii 1, and
    // hyp with a ratio of 1 are all refused, so equality is not enough. In the first ellg the foci
    // lie 4 apart and the axis length is only 3.
    const Case cases[] = {
        {"tgc", "0 0 0 0 0 1 1 0 0 0 1 0 0 1", "ERROR, all dimensions must be greater than zero!\nin: ERROR tgc not made!\n"},
        {"rpp", "1 1 0 1 0 1", "ERROR, XMIN:(1) greater than XMAX:(1) !\nin: ERROR rpp not made!\n"},
        {"rpp", "0 1 0 1 2 1", "ERROR, ZMIN:(2) greater than ZMAX:(1)!\nin: ERROR rpp not made!\n"},
        {"tor", "0 0 0 0 0 0 1 1", "ERROR, radius 2 >= radius 1 ....\nin: ERROR tor not made!\n"},
        {"hyp", "0 0 0 0 0 4 2 0 0 1 1", "ERROR, neck to base ratio must be between 0 and 1!\nin: ERROR hyp not made!\n"},
        {"ellg", "0 0 0 4 0 0 3", "ERROR, axis length must be greater than the distance between the foci!\nin: ERROR ellg not made!\n"},
        {"ellg", "1 1 1 1 1 1 3", "ERROR, foci are coincident!\nin: ERROR ellg not made!\n"},
        {"dsp", "f file 2 2 0 ad 0 1", "ERROR, cell size and unit elevation must not be zero!\nin: ERROR dsp not made!\n"},
        {"half", "0 0 0 1", "ERROR, normal vector is too small!\nin: ERROR half not made!\n"},
        {"orpp", "1 0 1", "ERROR, YMIN greater than YMAX!\nin: ERROR orpp not made!\n"},
        {"epa", "0 0 0 0 0 1 0 1 0 2", "ERROR, |A| must be greater than |B|!\nin: ERROR epa not made!\n"},
        {"extrude", "0 0 0 0 0 1 1 0 0 0 1 0 nosk", "Cannot find sketch (nosk) for extrusion (x)\nin: ERROR extrude not made!\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(in("x", c.type, c.values), GED_ERROR) << c.type;
        EXPECT_EQ(result_of(gedp_), c.message) << c.type;
        // The name x is used for every case, which works only because no refused case leaves an
        // object behind.
        EXPECT_EQ(db_lookup(gedp_->dbip, "x", 0), nullptr) << c.type;
    }
    EXPECT_EQ(in("x", "sph", "0 0 0 abc"), GED_ERROR);
    // A position of 0 from rfind limited to 0 means the text starts with this prefix; what follows
    // it is left open.
    EXPECT_EQ(result_of(gedp_).rfind("Value read error: ", 0), 0u);
    // A sphere of radius "abc" leaves nothing behind; a tgc coordinate "abc" reads as 0.
    EXPECT_EQ(db_lookup(gedp_->dbip, "x", 0), nullptr);
    EXPECT_EQ(in("t", "tgc", "abc 0 0 0 0 1 1 0 0 0 1 0 1 1"), GED_OK);
}

TEST_F(TypeinTest, LengthsAreInLocalUnits) {
    // One local unit is now 25.4 base units, so a typed length of 1 must be stored as 25.4.
    gedp_->dbip->dbi_local2base = 25.4;
    ASSERT_EQ(in("s", "sph", "0 0 0 1"), GED_OK);
    ASSERT_EQ(read("s"), ID_ELL);
    auto *ell = static_cast<rt_ell_internal *>(internal_.idb_ptr);
    // A sphere is stored as an ellipsoid, so its radius is the length of the vector A. Taking the
    // length avoids assuming which way A points.
    EXPECT_NEAR(std::sqrt(ell->A[0] * ell->A[0] + ell->A[1] * ell->A[1] + ell->A[2] * ell->A[2]), 25.4, 1e-9);
    ASSERT_EQ(in("t", "tec", "0 0 0 0 0 1 2 0 0 0 2 0 2"), GED_OK);
    ASSERT_EQ(read("t"), ID_TGC);
    auto *tgc = static_cast<rt_tgc_internal *>(internal_.idb_ptr);
    // A is typed as 2 and stored as 2 * 25.4 = 50.8. Dividing by the ratio 2 gives C = 25.4; a
    // scaled ratio would give 1 instead.
    EXPECT_NEAR(tgc->A[0], 50.8, 1e-9);
    EXPECT_NEAR(tgc->C[0], 25.4, 1e-9);  // the ratio 2 is not scaled
    ASSERT_EQ(in("h", "hyp", "0 0 0 0 0 4 2 0 0 1 0.5"), GED_OK);
    ASSERT_EQ(read("h"), ID_HYP);
    // The neck to base ratio has no unit either, so 0.5 must come back unchanged.
    EXPECT_NEAR(static_cast<rt_hyp_internal *>(internal_.idb_ptr)->bnr, 0.5, 1e-12);
}

TEST_F(TypeinTest, FixedTypesBuild) {
    struct Case {
        const char *type, *values;
        int id;
    };
    // The id is that of the stored form, which several typed names share: sph-like types become
    // ID_ELL, cylinders and cones ID_TGC, and the boxes ID_ARB8. The ellg entry has foci 4 apart
    // and an axis length of 6, which satisfies the check that refuses a length of 3.
    const Case cases[] = {
        {"arb8", "0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1", ID_ARB8},
        {"arb4", "0 0 0 1 0 0 0 1 0 0 0 1", ID_ARB8},
        {"ell", "0 0 0 1 0 0 0 1 0 0 0 1", ID_ELL},
        {"ell1", "0 0 0 2 0 0 1", ID_ELL},
        {"ellg", "0 0 0 4 0 0 6", ID_ELL},
        {"tor", "0 0 0 0 0 1 4 1", ID_TOR},
        {"rec", "0 0 0 0 0 1 1 0 0 0 1 0", ID_TGC},
        {"trc", "0 0 0 0 0 4 2 1", ID_TGC},
        {"rcc", "0 0 0 0 0 4 2", ID_TGC},
        {"box", "0 0 0 0 0 1 1 0 0 0 1 0", ID_ARB8},
        {"raw", "0 0 0 0 0 1 1 0 0 0 1 0", ID_ARB8},
        {"rpp", "0 1 0 1 0 1", ID_ARB8},
        {"orpp", "1 2 3", ID_ARB8},
        {"half", "0 0 2 1", ID_HALF},
        {"rpc", "0 0 0 0 0 4 0 2 0 1", ID_RPC},
        {"rhc", "0 0 0 0 0 4 0 2 0 1 1", ID_RHC},
        {"epa", "0 0 0 0 0 4 0 2 0 1", ID_EPA},
        {"ehy", "0 0 0 0 0 4 0 2 0 1 1", ID_EHY},
        {"eto", "0 0 0 0 0 1 10 2 0 2 1", ID_ETO},
        {"part", "0 0 0 0 0 4 1 2", ID_PARTICLE},
        {"grip", "0 0 0 0 0 1 5", ID_GRIP},
        {"superell", "0 0 0 1 0 0 0 1 0 0 0 1 1 1", ID_SUPERELL},
        {"hrt", "0 0 0 1 0 0 0 1 0 0 0 1 0.5", ID_HRT},
        {"script", "tcl", ID_SCRIPT},
        {"arbn", "1 0 0 1 5", ID_ARBN},
    };
    for (const Case &c : cases) {
        // The objects stay in the database during the loop, so each needs a name of its own; the
        // type makes it unique.
        std::string name = std::string("f_") + c.type;
        ASSERT_EQ(in(name.c_str(), c.type, c.values), GED_OK) << c.type << ": " << result_of(gedp_);
        EXPECT_EQ(result_of(gedp_), name);
        EXPECT_EQ(read(name.c_str()), c.id) << c.type;
    }
    // The id cannot tell raw from box, which take the same twelve values here. The corners can:
    // with V at the origin and W = (1, 0, 0), corner 0 has x = 1 and corner 4 has x = 0.
    ASSERT_EQ(read("f_raw"), ID_ARB8);
    auto *arb = static_cast<rt_arb_internal *>(internal_.idb_ptr);
    EXPECT_DOUBLE_EQ(arb->pt[0][0], 1);  // V + W
    EXPECT_DOUBLE_EQ(arb->pt[4][0], 0);  // V
}

TEST_F(TypeinTest, RevolveAngleAndSketchChecks) {
    // The sketch has to exist before revolve can refer to it. The sphere is there to be named
    // where a sketch is expected.
    ASSERT_EQ(run(gedp_, {"make", "sk", "sketch"}), GED_OK);
    ASSERT_EQ(run(gedp_, {"make", "notsk", "sph"}), GED_OK);
    ASSERT_EQ(in("r", "revolve", "0 0 0 0 0 1 1 0 0 180 sk"), GED_OK) << result_of(gedp_);
    ASSERT_EQ(read("r"), ID_REVOLVE);
    // The angle is typed in degrees and stored in radians, so 180 becomes pi.
    EXPECT_NEAR(static_cast<rt_revolve_internal *>(internal_.idb_ptr)->ang, M_PI, 1e-12);
    EXPECT_EQ(in("e", "extrude", "0 0 0 0 0 1 1 0 0 0 1 0 notsk"), GED_ERROR);
    // The object is found but is no sketch, so the message says it cannot be imported;
    // BuilderChecks covers the name that is not found at all.
    EXPECT_EQ(result_of(gedp_), "Cannot import sketch (notsk) for extrusion (e)\nin: ERROR extrude not made!\n");
}

TEST_F(TypeinTest, Material) {
    // Three words are followed by four groups of key value pairs, each closed by a dot. Only two
    // groups are closed here, so the command asks for more.
    EXPECT_EQ(in("m", "material", "steel base src . ."), GED_MORE);
    EXPECT_NE(result_of(gedp_).find("Enter key value pairs"), std::string::npos);
    // Four dots close four empty groups, which is enough: no pair is required.
    ASSERT_EQ(in("m", "material", "steel base src . . . ."), GED_OK) << result_of(gedp_);
    // The fourth group ends in the middle of a pair, which is an error and not a prompt. With the
    // pair whole but the closing dot missing, the next run gets a different message.
    EXPECT_EQ(in("m2", "material", "steel base src . . . key"), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "ERROR, not enough arguments!\nin: ERROR material not made!\n");
    EXPECT_EQ(in("m2", "material", "steel base src . . . key val"), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "ERROR, key value pairs entered incorrectly!\nin: ERROR material not made!\n");
    ASSERT_EQ(in("m3", "material", "steel base src . . . key val ."), GED_OK) << result_of(gedp_);
    ASSERT_EQ(read("m3"), ID_MATERIAL);
    auto *mat = static_cast<rt_material_internal *>(internal_.idb_ptr);
    // The first three groups are closed by dots, so the pair falls into the fourth, which is
    // stored as thermal.
    const char *val = zu_avs_get(&mat->thermal, "key");
    ASSERT_NE(val, nullptr);
    EXPECT_STREQ(val, "val");
}

TEST_F(TypeinTest, BotDialogueAndChecks) {
    // The four numbers are the vertex count, the triangle count, the mode and the orientation. The
    // lists below therefore hold 4 * 3 coordinates and 4 * 3 vertex numbers.
    const std::string counts = "4 4 2 1";
    EXPECT_EQ(in("b", "bot", counts), GED_MORE);
    EXPECT_EQ(result_of(gedp_), "Enter X, Y, Z for vertex 0 : ");
    const std::string verts = " 0 0 0 1 0 0 0 1 0 0 0 1";
    const std::string tris = " 0 1 2 0 1 3 0 2 3 1 2 3";
    EXPECT_EQ(in("b", "bot", counts + verts), GED_MORE);
    EXPECT_EQ(result_of(gedp_), "Enter three vertex numbers for triangle 0 : ");
    // The count is 3 words for the command, name and type, 4 for the numbers above, 12 for the
    // vertices and 12 for the triangles.
    ASSERT_EQ(in("b", "bot", counts + verts + tris), GED_OK) << result_of(gedp_);  // 31 arguments
    ASSERT_EQ(read("b"), ID_BOT);

    // Mode 3 needs a face mode and a thickness for each of the four triangles, eight more values,
    // so the list that was complete for mode 2 now leads to another prompt.
    EXPECT_EQ(in("p", "bot", "4 4 3 1" + verts + tris), GED_MORE);
    EXPECT_EQ(result_of(gedp_), "Enter face_mode (0->centered, 1->appended) and thickness for face 0 : ");
    // The first pair is face mode 2 with thickness 1. The refusal leaves p unmade, so the
    // corrected command can use the same name.
    EXPECT_EQ(in("p", "bot", "4 4 3 1" + verts + tris + " 2 1 0 1 0 1 0 1"), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Invalid face mode (must be 0 or 1)\nin: ERROR, bot not made!\n");
    ASSERT_EQ(in("p", "bot", "4 4 3 1" + verts + tris + " 1 1 0 1 0 1 0 1"), GED_OK) << result_of(gedp_);

    struct Case {
        const char *values, *message;
    };
    // The first four cases stop after the four numbers: a bad one is refused at once, before any
    // vertex is asked for. In the last, three vertices are numbered 0 to 2, so vertex 3 is out of
    // range.
    const Case cases[] = {
        {"2 1 2 1", "Invalid number of vertices (must be at least 3)\n"},
        {"3 0 2 1", "Invalid number of triangles (must be at least 1)\n"},
        {"3 1 4 1", "Invalid mode (must be 1, 2, or 3)\n"},
        {"3 1 2 0", "Invalid orientation (must be 1, 2, or 3)\n"},
        {"3 1 2 1 0 0 0 1 0 0 0 1 0 0 1 3", "Invalid vertex number 3 in triangle 0\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(in("x", "bot", c.values), GED_ERROR) << c.values;
        EXPECT_EQ(result_of(gedp_), std::string(c.message) + "in: ERROR, bot not made!\n");
    }
}

TEST_F(TypeinTest, VariableLengthPrompts) {
    struct Case {
        const char *type, *values, *prompt;
    };
    // Each list ends where an item is complete, so the prompt must name the next one. For pipe,
    // the count 2 is followed by the six values of point 1, and point 2 is asked for. Planes and
    // points of these types count from 1, but ars counts its waterlines and points from 0. Its
    // waterline 0 takes a single point, so the prompt goes straight to waterline 1.
    const Case cases[] = {
        {"arbn", "1", "Enter coefficients for plane 1 : "},
        {"pipe", "2 0 0 0 1 2 3", "Enter X, Y, Z, inner diameter, outer diameter, and bend radius for point 2 : "},
        {"metaball", "1 1 2 0 0 0 1", "Enter X, Y, Z, field strength for point 2 : "},
        {"ars", "3 3 0 0 0", "Enter X  Y  Z for Waterline 1, Point 0 : "},
        {"pnts", "no 2 no no no 0 0 0 0", "Enter X, Y, Z position for point 2: "},
        {"datum", "", "Enter a datum type ([point|line|plane]): "},
        {"datum", "line 0 0 0", "Enter X, Y, Z of the datum line direction vector: "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(in("x", c.type, c.values), GED_MORE) << c.type;
        EXPECT_EQ(result_of(gedp_), c.prompt) << c.type;
    }
    struct Fail {
        const char *type, *values, *message;
    };
    // A bad value is refused as soon as it is reached, even when later values are still missing:
    // the lone 2 for ars is the number of points per waterline and fails before the number of
    // waterlines is asked for.
    const Fail fails[] = {
        {"arbn", "0", "Invalid number of planes (must be at least 1)\nin: ERROR, arbn not made!\n"},
        {"pipe", "1", "Invalid number of points (must be at least 2)\nin: ERROR, pipe not made!\n"},
        {"metaball", "1 -1", "Threshold may not be negative.\nin: ERROR, metaball not made!\n"},
        {"ars", "2", "points per waterline must be >= 3\nin: ERROR, ars not made!\n"},
        {"datum", "circle 0 0 0",
         "ERROR: Unknown datum type (circle) encountered, expecting 'point', 'line', or 'plane'\nin: ERROR, datum not made!\n"},
        {"datum", "point 0 q 0",
         "ERROR: Unknown datum point value (q) encountered, expecting a number\nin: ERROR, datum not made!\n"},
    };
    for (const Fail &f : fails) {
        EXPECT_EQ(in("x", f.type, f.values), GED_ERROR) << f.type;
        EXPECT_EQ(result_of(gedp_), f.message) << f.type;
    }
    // Covers both tables: neither a prompt for more nor a refusal may leave an object named x.
    EXPECT_EQ(db_lookup(gedp_->dbip, "x", 0), nullptr);
}

TEST_F(TypeinTest, VariableLengthTypesBuild) {
    // Each of the two points has a position, an inner diameter of 1, an outer diameter of 2 and a
    // bend radius of 4.
    ASSERT_EQ(in("pp", "pipe", "2 0 0 0 1 2 4 0 0 10 1 2 4"), GED_OK) << result_of(gedp_);
    EXPECT_EQ(read("pp"), ID_PIPE);
    ASSERT_EQ(in("mb", "metaball", "1 1 2 0 0 0 1 1 0 0 1"), GED_OK) << result_of(gedp_);
    EXPECT_EQ(read("mb"), ID_METABALL);
    // After the two counts come one point for the first waterline, three for the middle one and
    // one for the last, so 2 + 3 + 9 + 3 = 17 values are typed.
    ASSERT_EQ(in("ar", "ars", "3 3 0 0 0 1 0 1 0 1 1 1 1 1 0 0 2"), GED_OK) << result_of(gedp_);
    EXPECT_EQ(read("ar"), ID_ARS);
    ASSERT_EQ(in("d", "datum", "plane 0 0 0 0 0 1"), GED_OK) << result_of(gedp_);
    ASSERT_EQ(read("d"), ID_DATUM);
    auto *dat = static_cast<rt_datum_internal *>(internal_.idb_ptr);
    EXPECT_EQ(dat->W, 1.0);
    // A single datum was typed, so the chain of datums ends with it.
    EXPECT_EQ(dat->next, nullptr);
    // No colour was typed; the command itself stores this attribute with the datum.
    const char *color = zu_avs_get(&internal_.idb_attrs, "color");
    ASSERT_NE(color, nullptr);
    EXPECT_STREQ(color, "255/255/0");
}

TEST_F(TypeinTest, PointCloudInAutomaticMode) {
    geocmd_test::LogCapture log;
    // The count -1 lets the number of values decide. After the size 0 there are 13 values, and 13
    // / 3 gives 4 points with 1 value left over, which is reported in the log while the command
    // still succeeds.
    ASSERT_EQ(in("p", "pnts", "no -1 no no no 0 1 2 3 4 5 6 7 8 9 10 11 12 13"), GED_OK) << result_of(gedp_);
    EXPECT_EQ(log.text(),
              "WARNING: Data mismatch.\n\tFound 1 extra values after reading 4 points.\n"
              "\tExpecting 3 values per point.\n\tOnly using 4 points.\n");
    ASSERT_EQ(read("p"), ID_PNTS);
    auto *pn = static_cast<rt_pnts_internal *>(internal_.idb_ptr);
    EXPECT_EQ(pn->count, 4u);
    // No values at all is accepted in this mode, whereas a fixed count would prompt for the first
    // point.
    ASSERT_EQ(in("e", "pnts", "no -1 no no no 0"), GED_OK) << result_of(gedp_);
    // Colours are typed as 0 to 255 and stored as fractions; out of range is refused, not stored.
    ASSERT_EQ(in("c", "pnts", "no 1 no yes no 0 1 2 3 255 51 0"), GED_OK) << result_of(gedp_);
    ASSERT_EQ(read("c"), ID_PNTS);
    auto *pc = static_cast<rt_pnts_internal *>(internal_.idb_ptr);
    // The point member is only the head of the list and carries no data, so the first real point
    // is the one after it.
    auto *first = reinterpret_cast<pnt_color *>(static_cast<zu_list *>(pc->point)->forw);
    EXPECT_NEAR(first->c.zuc_rgb[0], 1.0, 1e-9);
    // 51 / 255 = 0.2.
    EXPECT_NEAR(first->c.zuc_rgb[1], 0.2, 1e-9);
    // 256 is the first value above the range.
    EXPECT_EQ(in("c2", "pnts", "no 1 no yes no 0 1 2 3 256 0 0"), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Invalid color value (must be 0 to 255)\nin: ERROR, pnts not made!\n");
    // Drops what the earlier commands logged, so that the exact comparison below sees the text of
    // one command only.
    log.clear();
    EXPECT_EQ(in("f", "pnts", "yes"), GED_ERROR);
    // The reason goes to the log, while the result holds only the line saying that pnts was not
    // made.
    EXPECT_EQ(log.text(), "The ability to create a pnts primitive from a data file is not yet implemented.\n");
    EXPECT_EQ(result_of(gedp_), "in: ERROR, pnts not made!\n");
}

}  // namespace

namespace {

// A terrain whose data file is not there is still a terrain: it is made, and it reads back
// without its heights (to be listed, edited and written again), in a database on disk and in
// one held in memory, which has no folder to look for the file in.
TEST_F(TypeinTest, TerrainWithoutItsDataFileReadsBack) {
    // A second database, held in memory; the fixture does not own it, so it is closed at the end
    // of the test.
    struct ged *inmem = ged_open("inmem", "0x0", 0);
    ASSERT_NE(inmem, nullptr);
    for (struct ged *g : {gedp_, inmem}) {
        SCOPED_TRACE(g == inmem ? "in memory" : "on disk");
        // Made anew for each database, so a failure message shows only that database's log.
        geocmd_test::LogCapture log;
        // The in() helper works on gedp_ alone, so the words are spelled out here and passed to
        // run() with the database of this round.
        ASSERT_EQ(run(g, {"in", "x", "dsp", "f", "nosuchfile", "2", "2", "0", "ad", "1", "1"}), GED_OK)
            << result_of(g);
        directory *dp = db_lookup(g->dbip, "x", 0);
        ASSERT_NE(dp, nullptr);
        // A local object is used instead of internal_, and it hides the in() helper for the rest
        // of the loop body. It has to be freed by hand below, after the last check that looks into
        // dsp.
        rt_db_internal in;
        ASSERT_EQ(rt_db_get_internal(&in, dp, g->dbip, nullptr), ID_DSP) << log.text();
        auto *dsp = static_cast<rt_dsp_internal *>(in.idb_ptr);
        EXPECT_EQ(dsp->dsp_buf, nullptr);
        // The size and the file name come from the stored object itself, so they survive although
        // no heights were loaded.
        EXPECT_EQ(dsp->dsp_xcnt, 2u);
        EXPECT_STREQ(zu_vls_cstr(&dsp->dsp_name), "nosuchfile");
        rt_db_free_internal(&in);
        // One whose heights would come from a binary object that is not there does not read
        // back, nor does a bitmap without its file: neither is made.
        const Words refused[] = {
            {"in", "y", "dsp", "o", "nosuchobject", "2", "2", "0", "ad", "1", "1"},
            {"in", "y", "ebm", "f", "nosuchfile", "2", "2", "1"},
        };
        for (const Words &w : refused) {
            SCOPED_TRACE(w[2]);
            EXPECT_EQ(run(g, w), GED_ERROR);
            // Word 2 is the type, so one expected text serves both entries.
            EXPECT_EQ(result_of(g), std::string("in: ERROR ") + w[2] + " not made!\n");
            EXPECT_EQ(db_lookup(g->dbip, "y", 0), nullptr);
        }
    }
    ged_close(inmem);
}

}  // namespace
