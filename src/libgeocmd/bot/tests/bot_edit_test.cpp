// The mesh editing subcommands: chull, flip, pca, set, split, strip and sync.

#include <zg/obr.h>

#include "bot_edit_fixture.h"

namespace {

using bot_test::BotEditTest;

// Each command is checked twice, by its status and by the value read back with get(), because a
// refused word must leave the orientation that the last accepted word stored.
TEST_F(BotEditTest, SetOrientationTakesAnyCaseAndRefusesUnknownWords) {
    // The mesh starts clockwise so that RH has to change something; a mesh that was
    // counter-clockwise already would pass without any write.
    put("m", bot_test::box(), RT_BOT_CW);
    EXPECT_EQ(run({"bot", "set", "orientation", "m", "RH"}), 0) << out();
    EXPECT_EQ(get("m")->orientation, RT_BOT_CCW);
    EXPECT_EQ(run({"bot", "set", "orientation", "m", "left"}), 1);
    EXPECT_EQ(out(), "Possible orientations are: none (no), ccw (rh), and cw (lh)");
    EXPECT_EQ(get("m")->orientation, RT_BOT_CCW);
    // Each row runs on the value left by the row before. "No" moves the mesh from
    // counter-clockwise to unoriented, CLOCKWISE moves it to clockwise and the last row moves it
    // back, so these three prove a write; the other two prove that the synonym is accepted and
    // does not disturb the value.
    const struct {
        const char *word;
        int stored;
    } cases[] = {{"No", RT_BOT_UNORIENTED}, {"unoriented", RT_BOT_UNORIENTED},
                 {"CLOCKWISE", RT_BOT_CW},  {"lh", RT_BOT_CW},
                 {"counterclockwise", RT_BOT_CCW}};
    for (const auto &c : cases) {
        EXPECT_EQ(run({"bot", "set", "orientation", "m", c.word}), 0) << c.word;
        EXPECT_EQ(get("m")->orientation, c.stored) << c.word;
    }
}

TEST_F(BotEditTest, SetTypeAndThicknessOfPlates) {
    put("m", bot_test::box());
    EXPECT_EQ(run({"bot", "set", "thickness", "m", "2"}), 1);
    EXPECT_EQ(out(), "BoT is not plate mode - thickness can only be set on plate-mode BoTs");
    EXPECT_EQ(run({"bot", "set", "type", "m", "bogus"}), 1);
    EXPECT_EQ(out(), "Possible types are: surface solid plate plate_nocos");
    // Only the switch to plate mode makes a thickness list: one zero for each of the 12 faces.
    // Setting a thickness before it is refused, so the order of these commands matters.
    EXPECT_EQ(run({"bot", "set", "type", "m", "plate"}), 0) << out();
    auto s = get("m");
    EXPECT_EQ(s->mode, RT_BOT_PLATE);
    EXPECT_EQ(s->thickness, std::vector<fastf_t>(12, 0.0));
    // A bare number applies to all faces and index:value to a single one. After 2 and then 1:0.5
    // the list reads 2, 0.5, 2, 2 and so on, so the second command must keep what the first one
    // wrote.
    EXPECT_EQ(run({"bot", "set", "thickness", "m", "2"}), 0) << out();
    EXPECT_EQ(run({"bot", "set", "thickness", "m", "1:0.5"}), 0) << out();
    std::vector<fastf_t> want(12, 2.0);
    want[1] = 0.5;
    EXPECT_EQ(get("m")->thickness, want);
    // Bad values change nothing.
    EXPECT_EQ(run({"bot", "set", "thickness", "m", "x:1"}), 1);
    EXPECT_EQ(out(), "Invalid face index specification: x\n");
    // The index 1 is good here and the text after the colon is not, so the message quotes only y.
    EXPECT_EQ(run({"bot", "set", "thickness", "m", "1:y"}), 1);
    EXPECT_EQ(out(), "Invalid index specification: y\n");
    EXPECT_EQ(run({"bot", "set", "thickness", "m", "thick"}), 1);
    EXPECT_EQ(out(), "Invalid thickness specification: thick\n");
    // A face the mesh does not have is refused instead of written past the array.
    EXPECT_EQ(run({"bot", "set", "thickness", "m", "12:3"}), 1);
    // Twelve faces have the indices 0 to 11, so 12 and -1 are the nearest values outside the range
    // on either side.
    EXPECT_EQ(run({"bot", "set", "thickness", "m", "-1:3"}), 1);
    EXPECT_EQ(get("m")->thickness, want);
    // Leaving plate mode drops the per-face data.
    EXPECT_EQ(run({"bot", "set", "mode", "m", "SOL"}), 0);
    s = get("m");
    EXPECT_EQ(s->mode, RT_BOT_SOLID);
    EXPECT_TRUE(s->thickness.empty());
    EXPECT_EQ(run({"bot", "set", "colour", "m", "1"}), 1);
    // rfind with position 0 can match only at the start of the text, so this is a prefix test and
    // the rest of the usage text is left open.
    EXPECT_EQ(out().rfind("bot set <orientation|type>", 0), 0u);
}

TEST_F(BotEditTest, FlipAndInsideOutTest) {
    put("m", bot_test::box());
    // The test form answers in its text and not in its status: it returns 0 here for OK and again
    // below for an inside-out mesh.
    EXPECT_EQ(run({"bot", "flip", "-t", "m"}), 0);
    EXPECT_EQ(out(), "OK");
    EXPECT_EQ(run({"bot", "flip", "m"}), 0);
    EXPECT_EQ(out(), "BoT faces flipped");
    const auto s = get("m");
    // Pins the starting vertex as well as the winding: 1, 2, 0 and 2, 0, 1 would be the same
    // triangle turned the same way, but the stored order has to begin with 0.
    EXPECT_EQ(s->m.f[0], 0);
    EXPECT_EQ(s->m.f[1], 1);
    EXPECT_EQ(s->m.f[2], 2);
    EXPECT_EQ(run({"bot", "flip", "--test", "m"}), 0);
    EXPECT_EQ(out(), "BoT is inside out");
    EXPECT_EQ(run({"bot", "flip", "-t"}), 1);
    EXPECT_EQ(out(), "bot flip [-t] <objname>");
}

TEST_F(BotEditTest, SplitWritesEachConnectedPartWithItsOwnVertices) {
    // two_of adds 8 to the face indices of the second box, so the faces use vertices 0 to 7 or 8
    // to 15 and never both. That makes two connected parts.
    put("two", bot_test::two_of(bot_test::box(), 5, 0, 0));
    EXPECT_EQ(run({"bot", "split", "two"}), 0);
    EXPECT_EQ(out(), "Split into 2 objects");
    for (const char *n : {"two.0", "two.1"}) {
        const auto s = get(n);
        ASSERT_TRUE(s) << n;
        // The input has 16 vertices. Finding 8 in a part shows that the vertices of the other part
        // were dropped and the face indices renumbered to fit.
        EXPECT_EQ(s->m.nv(), 8u) << n;
        EXPECT_EQ(s->m.nf(), 12u) << n;
        EXPECT_EQ(s->mode, RT_BOT_SOLID);
    }
    // The parts lie apart: one near x = 0, the other near x = 5.
    EXPECT_NE(get("two.0")->m.v[0] < 2, get("two.1")->m.v[0] < 2);
    // A mesh in one piece counts as success, status 0, yet no numbered object may appear.
    put("one", bot_test::box());
    EXPECT_EQ(run({"bot", "split", "one"}), 0);
    EXPECT_EQ(out(), "BoT is fully connected topologically, not splitting");
    EXPECT_FALSE(exists("one.0"));
}

TEST_F(BotEditTest, ChullWritesASolidHullOnce) {
    bot_test::Mesh m = bot_test::box();
    // An inner vertex that no hull face may use.
    m.v.insert(m.v.end(), {0.5, 0.5, 0.5});
    put("m", m);
    EXPECT_EQ(run({"bot", "chull", "m"}), 0) << out();
    const auto h = get("m.hull");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->mode, RT_BOT_SOLID);
    EXPECT_EQ(h->orientation, RT_BOT_CCW);
    // The input has 9 vertices, so 8 shows that the inner one is absent from the hull's vertex
    // list, not merely unused by its faces.
    EXPECT_EQ(h->m.nv(), 8u);
    EXPECT_EQ(h->m.nf(), 12u);
    // Without an output name the hull goes to the input name plus .hull, so a second run meets its
    // own result and is refused. An explicit name avoids that.
    EXPECT_EQ(run({"bot", "chull", "m"}), 1);
    EXPECT_EQ(out(), "Object m.hull already exists!\n");
    EXPECT_EQ(run({"bot", "chull", "m", "named"}), 0);
    EXPECT_TRUE(exists("named"));
}

TEST_F(BotEditTest, SyncMakesOneReversedFaceAgree) {
    bot_test::Mesh m = bot_test::box();
    // Entries 3 to 5 are the second triangle. Exchanging two of its corners reverses its winding
    // and leaves the shape as it was.
    std::swap(m.f[4], m.f[5]);
    put("m", m);
    EXPECT_EQ(run({"bot", "sync", "m"}), 0);
    // The count has to be 1, because turning the other eleven faces would make the mesh consistent
    // too.
    EXPECT_EQ(out(), "Performed 1 face flipping operations");
    // Every directed edge is used once: the faces agree.
    const auto s = get("m");
    // Two neighbours that agree run along their shared edge in opposite directions, as (a, b) and
    // (b, a). If one were reversed, both would give the same pair and the second insert would
    // return false.
    std::set<std::pair<int, int>> edges;
    for (size_t f = 0; f < s->m.nf(); ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(edges.insert({s->m.f[3 * f + k], s->m.f[3 * f + (k + 1) % 3]}).second);
    EXPECT_EQ(run({"bot", "sync"}), 1);
    EXPECT_EQ(out(), "bot sync <objname>");
}

TEST_F(BotEditTest, PcaAlignsTheCopyWithTheAxes) {
    // A box stretched along a diagonal direction: its principal axes are not the model axes.
    bot_test::Mesh m = bot_test::box();
    for (size_t i = 0; i < m.nv(); ++i) {
        // The stretch by 4, 2 and 1 gives the three directions different spreads, which fixes the
        // order of the principal axes. The next lines turn the box about z (cosine 0.8, sine 0.6)
        // and move it. The point (1, 1, 1) becomes x = 4, y = 2 and ends at (12, 1, 8). All three
        // inputs are read first, since the old coordinates are overwritten.
        const double x = m.v[3 * i] * 4, y = m.v[3 * i + 1] * 2, z = m.v[3 * i + 2];
        m.v[3 * i] = 0.8 * x - 0.6 * y + 10;
        m.v[3 * i + 1] = 0.6 * x + 0.8 * y - 3;
        m.v[3 * i + 2] = z + 7;
    }
    put("m", m);
    geocmd_test::LogCapture log;
    EXPECT_EQ(run({"bot", "pca", "m"}), 0);
    EXPECT_NE(log.text().find("X axis:  "), std::string::npos);
    EXPECT_NE(log.text().find("Rotation & Translation matrix"), std::string::npos);
    // With no output name the command only logs the axes and the matrix; it does not make up a
    // name and write.
    EXPECT_FALSE(exists("m.pca"));
    EXPECT_EQ(run({"bot", "pca", "m", "aligned"}), 0) << out();
    const auto s = get("aligned");
    ASSERT_TRUE(s);
    point_t c;
    vect_t a1, a2, a3;
    // Runs the analysis again on the written copy, which must now be centred on the origin. The
    // cast works because the flat vector holds x, y, z triples one after another, as an array of
    // point_t does.
    ASSERT_EQ(zg_pca(c, a1, a2, a3, s->m.nv(), reinterpret_cast<const point_t *>(s->m.v.data())), 0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[k], 0.0, 1e-9);
    // The sign of a principal axis is arbitrary, so only the size of the component along the
    // matching model axis is compared.
    EXPECT_NEAR(std::fabs(a1[0]), 1.0, 1e-9);
    EXPECT_NEAR(std::fabs(a2[1]), 1.0, 1e-9);
    EXPECT_NEAR(std::fabs(a3[2]), 1.0, 1e-9);
    EXPECT_EQ(run({"bot", "pca", "m", "aligned"}), 1);
    EXPECT_EQ(out(), "Object aligned already exists in the database - not writing\n");
}

TEST_F(BotEditTest, StripWithoutThinRegionsWritesNothing) {
    put("m", bot_test::box());
    EXPECT_EQ(run({"bot", "strip", "m", "out"}), 0) << out();
    EXPECT_FALSE(exists("out"));
    // The output name is checked even though this mesh, as the run above shows, would give nothing
    // to write.
    EXPECT_EQ(run({"bot", "strip", "m", "m"}), 1);
    EXPECT_EQ(out(), "Object m already exists!\n");
}

TEST_F(BotEditTest, FacesNamingMissingVerticesAreRefused) {
    bot_test::Mesh m = bot_test::box();
    // Entry 4 is the second corner of face 1; the box has only the vertices 0 to 7.
    m.f[4] = 99;
    put("bad", m);
    for (const char *sub : {"split", "sync"}) {
        EXPECT_EQ(run({"bot", sub, "bad"}), 1) << sub;
        EXPECT_EQ(out(), "bad has a face naming a vertex it does not have\n") << sub;
    }
    EXPECT_EQ(run({"bot", "flip", "-t", "bad"}), 1);
}

}  // namespace

namespace {

// Meshes with non-finite coordinates or faces naming missing vertices are refused or worked
// through; no command ends the process or leaves an unreadable object.
TEST_F(BotEditTest, DamagedMeshesDoNotEndTheProcess) {
    bot_test::Mesh nan = bot_test::box();
    // The three values hit a different vertex and a different axis each: x of vertex 1, y of
    // vertex 2 and z of vertex 3.
    nan.v[3] = NAN;
    nan.v[7] = INFINITY;
    nan.v[11] = -INFINITY;
    put("nan", nan);
    bot_test::Mesh bad = bot_test::box();
    // One index too large, in face 1, and one negative, in face 2, so that a check of only one
    // bound is not enough.
    bad.f[4] = 99;
    bad.f[7] = -5;
    put("bad", bad);
    // M is replaced by the mesh name in each pass. The output names differ from line to line, so
    // that no command is refused merely because an earlier one took its name.
    const std::vector<std::vector<const char *>> lines = {
        {"bot", "chull", "M", "o1"},      {"bot", "pca", "M", "o2"},
        {"bot", "smooth", "M", "o3"},     {"bot", "exterior", "M", "o4"},
        {"bot", "decimate", "M", "o5"},   {"bot", "decimate", "-t", "0.5", "M", "o6"},
        {"bot", "repair", "M"},           {"bot", "flip", "-t", "M"},
        {"bot_condense", "o7", "M"},      {"bot_vertex_fuse", "o8", "M"},
        {"bot_face_sort", "3", "M"},      {"bot_split", "M"},
        {"bot_fuse", "o9", "M"},          {"bot_decimate", "-f", "1", "o10", "M"},
        {"bot_exterior", "M", "o11"},     {"bot", "strip", "M", "o12"}};
    for (const char *name : {"nan", "bad"}) {
        // The words are copied for each pass because the loop below overwrites M in place, and the
        // next mesh needs the M again.
        for (std::vector<const char *> words : lines) {
            for (const char *&w : words)
                if (std::string(w) == "M") w = name;
            const int r = run(words);
            // Success and refusal are both accepted here; what counts is that the command returns
            // with an ordinary status.
            EXPECT_TRUE(r >= 0 && r <= 2) << words[0] << " " << words[1] << " " << name;
        }
        for (const char *o : {"o1", "o2", "o3", "o4", "o5", "o6", "o7", "o8", "o9", "o10", "o11",
                              "o12"}) {
            // exists() finds only the directory entry, while get() has to import the object, so an
            // entry that cannot be read fails here.
            if (exists(o)) EXPECT_TRUE(get(o)) << o;
            // Frees the names for the second mesh. The status is ignored because many of these
            // objects may never have been written.
            run({"kill", o});
        }
    }
}

}  // namespace
