// BoT orientation: the inside-out test, winding sync and smoothed corner normals (including the
// ray-traced outside of an unoriented solid).

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/prim/bot.h>
#include <zu/malloc.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "bot_cube.h"

using namespace bot_test;

namespace {

// The orient label and the real winding are set apart: new_bot stores the label and flip later
// turns the faces. In expect, 1 means the winding contradicts the label and 0 means no
// contradiction was reported.
struct InsideOutCase {
    const char *name;
    int mode;
    int orient;
    bool flip;
    int expect;
};

TEST(BotInsideOut, CubeByModeOrientationAndFlip) {
    // Only a solid with an orientation label can be reported inside out. The last three rows are
    // flipped too, yet still expect 0 because of their mode or missing label.
    const InsideOutCase cases[] = {
        {"ccw", RT_BOT_SOLID, RT_BOT_CCW, false, 0},
        {"ccw flipped", RT_BOT_SOLID, RT_BOT_CCW, true, 1},
        {"cw labelled, ccw wound", RT_BOT_SOLID, RT_BOT_CW, false, 1},
        {"cw labelled, flipped", RT_BOT_SOLID, RT_BOT_CW, true, 0},
        {"surface", RT_BOT_SURFACE, RT_BOT_CCW, true, 0},
        {"plate", RT_BOT_PLATE, RT_BOT_CCW, true, 0},
        {"unoriented solid", RT_BOT_SOLID, RT_BOT_UNORIENTED, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rt_bot_internal *bot = new_bot(kCubeVerts, kCubeFaces, c.mode, c.orient);
        // The flip has to turn the faces and leave the label alone; if it changed both, the "ccw
        // flipped" row would give 0.
        if (c.flip) rt_bot_flip(bot);
        EXPECT_EQ(rt_bot_inside_out(bot), c.expect);
        free_bot(bot);
    }
}

TEST(BotInsideOut, NoDecisionAndNoRecord) {
    EXPECT_EQ(rt_bot_inside_out(nullptr), 0);
    // A face without area is never hit, so nothing decides.
    rt_bot_internal *flat = new_bot({0, 0, 0, 1, 0, 0, 2, 0, 0}, {0, 1, 2});
    // The three vertices lie on the x axis at 0, 1 and 2, so the triangle is a line. The result -1
    // keeps "undecided" apart from 0, so a caller must not treat the return value as a plain
    // boolean.
    EXPECT_EQ(rt_bot_inside_out(flat), -1);
    free_bot(flat);
    // A face naming a vertex the mesh lacks leaves no box to aim from.
    rt_bot_internal *bad = new_bot(kCubeVerts, {0, 1, 99});
    EXPECT_EQ(rt_bot_inside_out(bad), 0);
    free_bot(bad);
}

TEST(BotSync, RewindsToTheHighestFaceOfEachPart) {
    struct Case {
        const char *name;
        std::vector<int> faces;
        std::vector<int> expect;
    };
    std::vector<int> one_reversed = kCubeFaces;
    // Swapping the second and third index of face 4 reverses its winding and keeps its first
    // vertex, the form in which sync is expected to write a turned face.
    std::swap(one_reversed[3 * 4 + 1], one_reversed[3 * 4 + 2]);
    std::vector<int> last_reversed = kCubeFaces;
    // Face 11 is the highest of the twelve. Being the reference, it keeps its reversed winding,
    // and the eleven correct faces turn to match it.
    std::swap(last_reversed[3 * 11 + 1], last_reversed[3 * 11 + 2]);
    // Two triangles sharing only a vertex, wound against each other.
    const std::vector<int> apart = {0, 1, 2, 0, 4, 3};
    const Case cases[] = {
        {"one reversed face turns back", one_reversed, kCubeFaces},
        {"a reversed highest face turns the rest", last_reversed, reversed_winding(kCubeFaces)},
        {"consistent cube unchanged", kCubeFaces, kCubeFaces},
        {"separate triangles unchanged", apart, apart},
        {"single face untouched", {0, 2, 1}, {0, 2, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rt_bot_internal *bot = new_bot(kCubeVerts, c.faces);
        // The result is 0 in each row, whether or not faces were turned, so it can't be used to
        // detect a change.
        EXPECT_EQ(rt_bot_sync(bot), 0);
        EXPECT_EQ(faces_of(bot), c.expect);
        free_bot(bot);
    }
}

TEST(BotSync, TwoPartsEachFollowTheirOwnHighestFace) {
    // Two copies of the cube's first side: faces 0-1 share an edge and so do faces 2-3.
    std::vector<double> verts = kCubeVerts;
    // The cube has eight vertices, so these copies become vertices 8 to 11. The shift of 20 in x
    // exceeds the cube's width of 10, and no index is shared between the two parts.
    for (int i = 0; i < 4; i++) {
        verts.push_back(kCubeVerts[3 * i] + 20);
        verts.push_back(kCubeVerts[3 * i + 1]);
        verts.push_back(kCubeVerts[3 * i + 2]);
    }
    // Neighbours agree when they run along their shared edge in opposite directions. Faces 0 and 1
    // both run 2 to 0, so face 0 must turn; face 2 runs 10 to 8 and face 3 runs 8 to 10, so they
    // stay.
    const std::vector<int> faces = {0, 3, 2, 0, 1, 2, 8, 11, 10, 8, 10, 9};
    rt_bot_internal *bot = new_bot(verts, faces);
    rt_bot_sync(bot);
    // The first part follows face 1, the second is already consistent.
    EXPECT_EQ(faces_of(bot), (std::vector<int>{0, 2, 3, 0, 1, 2, 8, 11, 10, 8, 10, 9}));
    free_bot(bot);
}

TEST(BotSyncDeathTest, BadRecordIsFatal) {
    rt_bot_internal bot;
    memset(&bot, 0, sizeof(bot));
    // All other fields are zero, so the wrong magic number is what has to stop the call. The death
    // message must name the expected record type.
    bot.magic = 0x12345678;
    EXPECT_DEATH(rt_bot_sync(&bot), "rt_bot_internal");
}

// Expects every corner normal of the cube to be its own side's outward normal.
void expect_side_normals(const rt_bot_internal *bot) {
    // Twelve faces with three corners each give 36 normals, while num_face_normals counts faces.
    // These checks guard the indexing below; when one fails it leaves only this helper, and the
    // calling test goes on to free its mesh.
    ASSERT_EQ(bot->num_normals, 36u);
    ASSERT_EQ(bot->num_face_normals, 12u);
    // Masking confines the check to these two flags, so other bits in bot_flags may have any
    // value.
    EXPECT_EQ(bot->bot_flags & (RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS),
              RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS);
    for (size_t i = 0; i < 12; i++) {
        for (int j = 0; j < 3; j++) {
            // Corner k owns normal k, and consecutive pairs of faces form one side. Face 5, corner
            // 1 gives k = 16, coordinates 48 to 50 and side 5 / 2 = 2.
            const size_t k = 3 * i + j;
            EXPECT_EQ(bot->face_normals[k], (int)k);
            for (int a = 0; a < 3; a++)
                EXPECT_NEAR(bot->normals[3 * k + a], kCubeSideNormal[i / 2][a], 1e-12)
                    << "face " << i << " corner " << j;
        }
    }
}

TEST(BotSmooth, NarrowAnglesKeepEachSideFlat) {
    struct Case {
        const char *name;
        int orient;
        bool reverse;
        double angle;
    };
    // Adjacent cube sides have normals exactly pi/2 apart, so the third row requires that faces at
    // the limit itself are not blended. The two coplanar faces of a side share one normal, so
    // blending them changes nothing.
    const Case cases[] = {
        {"ccw, 0.1", RT_BOT_CCW, false, 0.1},
        {"ccw, 0", RT_BOT_CCW, false, 0.0},
        {"ccw, pi/2: perpendicular sides still apart", RT_BOT_CCW, false, M_PI / 2},
        {"cw wound clockwise", RT_BOT_CW, true, 0.1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reversed faces go with the clockwise label, so label and winding agree and the
        // normals must still point outward.
        rt_bot_internal *bot =
            new_bot(kCubeVerts, c.reverse ? reversed_winding(kCubeFaces) : kCubeFaces, RT_BOT_SOLID,
                    c.orient);
        // An oriented mesh needs neither object name nor database; those serve the unoriented
        // solid, whose outside has to be traced.
        EXPECT_EQ(rt_bot_smooth(bot, nullptr, nullptr, c.angle), 0);
        expect_side_normals(bot);
        free_bot(bot);
    }
}

TEST(BotSmooth, FullAngleSumsEveryFaceCornerAtTheVertex) {
    rt_bot_internal *bot = new_bot(kCubeVerts, kCubeFaces);
    ASSERT_EQ(rt_bot_smooth(bot, nullptr, nullptr, M_PI), 0);
    // Vertex 0 is a corner of two faces on each of its three sides; vertex 1 of one face on
    // z = 0 and on y = 0 and of two on x = 10.
    const double s3 = 1 / sqrt(3.0), s6 = 1 / sqrt(6.0);
    const struct {
        // The index is 3 * face + position, so 5 is the third corner of face 1 and 30 the first
        // corner of face 10. Both are vertex 1 and must get the same normal although their sides
        // differ.
        size_t corner;
        double n[3];
    } expect[] = {
        {0, {-s3, -s3, -s3}},      // face 0, vertex 0
        {5, {2 * s6, -s6, -s6}},   // face 1 (0, 2, 1), vertex 1
        {30, {2 * s6, -s6, -s6}},  // face 10 (1, 2, 6), vertex 1
    };
    for (const auto &e : expect)
        for (int a = 0; a < 3; a++)
            EXPECT_NEAR(bot->normals[3 * e.corner + a], e.n[a], 1e-12) << "corner " << e.corner;
    free_bot(bot);
}

TEST(BotSmooth, RefusalsLeaveTheRecordUntouched) {
    struct Case {
        const char *name;
        int mode;
        int orient;
        double angle;
        int expect;
        const char *log;
    };
    const char *kAngleMsg = "normal tolerance angle must be from 0 to Pi\n";
    // A NaN fails every ordered comparison, so testing only for "below 0" or "above pi" would let
    // it through.
    const Case cases[] = {
        {"negative angle", RT_BOT_SOLID, RT_BOT_CCW, -0.1, -2, kAngleMsg},
        {"angle above pi", RT_BOT_SOLID, RT_BOT_CCW, 4.0, -2, kAngleMsg},
        {"angle not a number", RT_BOT_SOLID, RT_BOT_CCW, NAN, -2, kAngleMsg},
        {"unoriented surface", RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0.1, -3,
         "Cannot smooth unoriented BOT primitives unless they are solid objects\n"},
        {"unoriented plate", RT_BOT_PLATE, RT_BOT_UNORIENTED, 0.1, -3,
         "Cannot smooth unoriented BOT primitives unless they are solid objects\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        rt_bot_internal *bot = new_bot(kCubeVerts, kCubeFaces);
        // A first successful smoothing supplies the normals and flags that the refused call must
        // preserve.
        ASSERT_EQ(rt_bot_smooth(bot, nullptr, nullptr, 0.1), 0);
        bot->bot_mode = (unsigned char)c.mode;
        bot->orientation = (unsigned char)c.orient;
        // The values are copied because smoothing may replace the array that bot->normals points
        // to.
        const std::vector<double> before(bot->normals, bot->normals + 3 * bot->num_normals);
        // Capture starts after the first smoothing, so the exact comparison below covers the
        // refused call's output alone.
        LogCapture log;
        EXPECT_EQ(rt_bot_smooth(bot, nullptr, nullptr, c.angle), c.expect);
        EXPECT_EQ(log.text(), c.log);
        ASSERT_EQ(bot->num_normals, 36u);
        EXPECT_EQ(std::vector<double>(bot->normals, bot->normals + 108), before);
        EXPECT_EQ(bot->bot_flags & RT_BOT_USE_NORMALS, RT_BOT_USE_NORMALS);
        free_bot(bot);
    }
}

TEST(BotSmooth, UnorientedSolidAsksTheRayTracerForItsOutside) {
    // Wound every which way: only ray tracing can tell the outside.
    std::vector<int> faces = kCubeFaces;
    for (int f : {0, 3, 4, 9, 11}) std::swap(faces[3 * f + 1], faces[3 * f + 2]);
    BotDb db;
    // The same faces are stored under a name and also built in memory: the named object is what
    // gets traced, and the in-memory record receives the normals.
    db.store("cube.s", kCubeVerts, faces, RT_BOT_SOLID, RT_BOT_UNORIENTED);
    rt_bot_internal *bot = new_bot(kCubeVerts, faces, RT_BOT_SOLID, RT_BOT_UNORIENTED);
    ASSERT_EQ(rt_bot_smooth(bot, "cube.s", db.dbip(), 0.1), 0);
    expect_side_normals(bot);
    free_bot(bot);
}

TEST(BotSmooth, UnloadableObjectKeepsNormalsAndFlags) {
    BotDb db;
    rt_bot_internal *bot = new_bot(kCubeVerts, kCubeFaces, RT_BOT_SOLID, RT_BOT_CCW);
    ASSERT_EQ(rt_bot_smooth(bot, nullptr, nullptr, 0.1), 0);
    // Dropping the label sends the second call to the database, where the name doesn't exist. The
    // normals from the first call must survive that failure.
    bot->orientation = RT_BOT_UNORIENTED;
    LogCapture log;
    EXPECT_EQ(rt_bot_smooth(bot, "missing.s", db.dbip(), 0.1), -1);
    EXPECT_NE(log.text().find("rt_gettree failed for missing.s\n"), std::string::npos)
        << log.text();
    bot->orientation = RT_BOT_CCW;
    expect_side_normals(bot);
    free_bot(bot);
}

}  // namespace
