// The OBJ plug-in: OBJ files read into BoTs and NMG solids by grouping, the reader's options,
// and regions written back as OBJ text with their material file.

#include "obj.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <tracer/attr.h>
#include <tracer/plot.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "conv_fixture.h"
#include "mesh_figures.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::sample;
using gcv_test::Scratch;
using gcv_test::slurp;

namespace {

// These paths are looked up during static initialisation, before a test runs. A sample that is not
// installed leaves an empty path, so a test that uses one first passes it to GCV_NEED or checks
// empty().
const std::string kBox = sample("/usr/share/assimp/models/OBJ/box.obj");
const std::string kBoxNoEol = sample("/usr/share/assimp/models/OBJ/box_without_lineending.obj");
const std::string kSpider = sample("/usr/share/assimp/models/OBJ/spider.obj");
const std::string kWuson = sample("/usr/share/assimp/models/OBJ/WusonOBJ.obj");

// What the tests read back of a BoT.
struct Bot {
    // Stays false when the name is unknown, the object cannot be loaded or it is not a BoT. The
    // other fields then keep their zeros, so a test that expects a count or flag of zero has to
    // look at found as well.
    bool found = false;
    int mode = 0, orientation = 0, flags = 0;
    size_t vertices = 0, faces = 0, normals = 0;
    double thickness = 0;
};

// Loads the named object, copies its figures out and frees the loaded form before returning, so
// the result holds no pointer into the database and outlives a later fresh().
Bot bot(db_i *dbip, const std::string &name) {
    Bot b;
    directory *dp = db_lookup(dbip, name.c_str(), 0);
    if (!dp) return b;
    rt_db_internal ip;
    if (rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return b;
    if (ip.idb_type == ID_BOT) {
        auto *bi = static_cast<rt_bot_internal *>(ip.idb_ptr);
        b.found = true;
        b.mode = bi->bot_mode;
        b.orientation = bi->orientation;
        b.flags = bi->bot_flags;
        b.vertices = bi->num_vertices;
        b.faces = bi->num_faces;
        b.normals = bi->num_normals;
        // Only the first face's thickness is kept, enough for a reader that is given one thickness
        // for the whole BoT. The array may be absent, and with no faces there is no element 0 to
        // read.
        if (bi->thickness && bi->num_faces) b.thickness = bi->thickness[0];
    }
    // Stands outside the type check because a loaded object of another type has to be freed too.
    rt_db_free_internal(&ip);
    return b;
}

// Gives the type number that loading the object returns, such as ID_NMG, or a negative number when
// the name is unknown or the load fails. After a failed load there is nothing to free.
int object_type(db_i *dbip, const std::string &name) {
    directory *dp = db_lookup(dbip, name.c_str(), 0);
    if (!dp) return -1;
    rt_db_internal ip;
    const int type = rt_db_get_internal(&ip, dp, dbip, nullptr);
    if (type >= 0) rt_db_free_internal(&ip);
    return type;
}

// Every object name of the database but _GLOBAL.
std::vector<std::string> names(db_i *dbip) {
    std::vector<std::string> out;
    // The directory is a table of RT_DBNHASH chains linked through d_next. Names come out in chain
    // order, not in the order of the file, so callers may rely on the number of names and on which
    // ones are there, but not on their positions.
    for (int i = 0; i < RT_DBNHASH; ++i)
        for (directory *dp = db_dirptr(dbip, i); dp; dp = dp->d_next)
            if (strcmp(dp->d_namep, "_GLOBAL") != 0) out.push_back(dp->d_namep);
    return out;
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa". A pattern that starts with a line end, as "\nv ", misses a match on the
// very first line of the text.
size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs with the working folder changed (the plot files go there).
class InFolder {
  public:
    // The old folder is saved in the initialiser, before the body changes it. The new folder must
    // exist already, since current_path throws otherwise. The working folder belongs to the whole
    // process, so relative paths used elsewhere change their meaning while this object lives.
    explicit InFolder(const std::string &dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // Being in the destructor, the way back is also taken when a failed ASSERT leaves the test
    // early.
    ~InFolder() { std::filesystem::current_path(old_); }

  private:
    std::filesystem::path old_;
};

// The unit cube with its eight corners shared between the faces: six squares, hence 12 triangles,
// each wound so that its normal points outwards. Several tests search for the text of the last
// face, "f 4 1 5 8", and cut it off to get an open cube, so that line has to stay last and keep
// its spelling.
const char *kCube =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

// The cube with its top written as its outline five times over: the top covers its square
// five times, in ten triangles.
const char *kCubeTopFiveTimes =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "f 1 4 3 2\nf 5 6 7 8 5 6 7 8 5 6 7 8 5 6 7 8 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\n"
    "f 4 1 5 8\n";

// Adds nothing to the base class; it gives these tests a suite name of their own. The context, the
// options in opts_ and run() are inherited.
class Obj : public ContextTest {};

}  // namespace

TEST_F(Obj, BoxBecomesOneClosedBot) {
    GCV_NEED(kBox);
    opts_.verbosity_level = 1;  // the contents summary is verbose output
    Log log;
    ASSERT_EQ(run("OBJ Reader", kBox), 1);
    EXPECT_TRUE(log.has("OBJ FILE CONTENT SUMMARY:\n"));
    EXPECT_TRUE(log.has("\tTotal number of vertices in OBJ file; numVerts = (8)\n"));
    EXPECT_TRUE(
        log.has("\tNumber of polygonal faces only identified by vertices; numFaces = (6)\n"));
    // The name of a result carries its outcome. The grouping's name comes first; near the end
    // stands b for the native conversion, v for a BoT made through NMG or n for an NMG solid, then
    // c for a closed surface or o for an open one. Finding the object under this name therefore
    // already tests that the box closed.
    const Bot b = bot(ctx_.dbip, "default.1.1.b.c.s");
    ASSERT_TRUE(b.found) << log.text();
    EXPECT_EQ(b.mode, RT_BOT_SOLID);
    EXPECT_EQ(b.orientation, RT_BOT_UNORIENTED);
    EXPECT_EQ(b.vertices, 8u);
    EXPECT_EQ(b.faces, 12u);
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "default.1.1.b.c.s", "importer"), "gcv-obj");
    // One object in all: the reader adds no region or other combination around the BoT.
    EXPECT_EQ(names(ctx_.dbip).size(), 1u);

    // The last face of this one has no line end.
    GCV_NEED(kBoxNoEol);
    // Both boxes give an object of the same name, so without a new database the checks below could
    // be met by the BoT of the first file.
    fresh();
    ASSERT_EQ(run("OBJ Reader", kBoxNoEol), 1);
    const Bot same = bot(ctx_.dbip, "default.1.1.b.c.s");
    EXPECT_EQ(same.vertices, 8u);
    EXPECT_EQ(same.faces, 12u);
    EXPECT_EQ(same.mode, RT_BOT_SOLID);
}

// The two modes share the way through an NMG model and differ in what is stored: "nmg" keeps the
// NMG solid, "nmgbot" turns it into a BoT. The second result must match the native conversion of
// the same box, 12 triangles and closed.
TEST_F(Obj, BoxThroughNmg) {
    GCV_NEED(kBox);
    ASSERT_EQ(run("OBJ Reader", kBox, {"--conversion-mode", "nmg"}), 1);
    EXPECT_EQ(object_type(ctx_.dbip, "default.1.1.n.c.s"), ID_NMG);
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "default.1.1.n.c.s", "importer"), "gcv-obj");
    fresh();
    ASSERT_EQ(run("OBJ Reader", kBox, {"--conversion-mode", "nmgbot"}), 1);
    const Bot b = bot(ctx_.dbip, "default.1.1.v.c.s");
    ASSERT_TRUE(b.found);
    EXPECT_EQ(b.faces, 12u);
    EXPECT_EQ(b.mode, RT_BOT_SOLID);
}

TEST_F(Obj, SpiderGroupsBecomeBotsWithNormals) {
    GCV_NEED(kSpider);
    Scratch scratch;
    // The folder has to be there before InFolder enters it.
    std::filesystem::create_directories(scratch.file(""));
    // Declared after scratch and so destroyed before it: the process has left the folder by the
    // time scratch goes away.
    InFolder in(scratch.file(""));
    Log log;
    opts_.verbosity_level = 1;
    ASSERT_EQ(run("OBJ Reader", kSpider, {"--bot-plot"}), 1);
    const auto all = names(ctx_.dbip);
    EXPECT_EQ(all.size(), 19u);
    size_t triangles = 0;
    for (const std::string &n : all) {
        SCOPED_TRACE(n);
        const Bot b = bot(ctx_.dbip, n);
        ASSERT_TRUE(b.found);
        // The last eight characters of a name such as "HLeib01.2.4.b.c.s" are ".4.b.c.s", and the
        // first three of those are the field for the kind of face. It is 1 where faces name
        // vertices alone and 3 for faces written as 1//1; the faces of this file give 4.
        EXPECT_EQ(n.substr(n.size() - 8, 3), ".4.");
        EXPECT_EQ(b.flags, RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS);
        EXPECT_GT(b.normals, 0u);
        triangles += b.faces;
    }
    EXPECT_EQ(triangles, 1312u);
    // The loop below finds 14 mentions for each of four groups, and 4 x 14 = 56 accounts for the
    // full number of warnings. The closing bracket in the searched text keeps "Zahn" from also
    // matching "Zahn2".
    EXPECT_EQ(count(log.text(), "WARNING: removed degenerate face"), 56u);
    for (const char *g : {"Zahn", "klZahn", "Zahn2", "klZahn2"})
        EXPECT_EQ(count(log.text(), std::string("obj file face group name = (") + g + ")"), 14u)
            << g;
    const Bot leib = bot(ctx_.dbip, "HLeib01.2.4.b.c.s");
    // The counts agree with a closed surface. Each of the 80 triangles has three edges and each
    // edge is shared by two, so there are 80 x 3 / 2 = 120 edges, and 42 - 120 + 80 = 2, as for a
    // sphere.
    EXPECT_EQ(leib.mode, RT_BOT_SOLID);
    EXPECT_EQ(leib.faces, 80u);
    EXPECT_EQ(leib.vertices, 42u);
    const Bot ok = bot(ctx_.dbip, "OK.3.4.b.o.s");
    EXPECT_EQ(ok.mode, RT_BOT_SURFACE);
    EXPECT_EQ(ok.faces, 60u);
    // Each plotted edge is one 3D line record: a command byte and six doubles.
    const std::string plot = slurp(scratch.file("OK.3.4.o.pl"));
    // A record takes 1 + 6 x 8 = 49 bytes. The 12 records are the 12 open edges of this group, the
    // same number that OpenEdgesAreCountedWhenVerbose reads from the log.
    ASSERT_EQ(plot.size(), 12u * 49u);
    // The same command byte at each multiple of 49 shows that the records follow one another with
    // nothing between them.
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(plot[49 * i], plot[0]);
}

TEST_F(Obj, OpenEdgesAreCountedWhenVerbose) {
    GCV_NEED(kSpider);
    opts_.verbosity_level = 1;
    Log log;
    ASSERT_EQ(run("OBJ Reader", kSpider), 1);
    EXPECT_TRUE(log.has(
        "Surface closure failed for obj file face grouping name (OK), obj file face grouping index "
        "(3), (12) open edges\n"));
    GCV_NEED(kWuson);
    fresh();
    // Drops the messages about the spider, so that the check below can be met only by this file's
    // own count.
    log.clear();
    ASSERT_EQ(run("OBJ Reader", kWuson), 1);
    const Bot b = bot(ctx_.dbip, "default.1.4.b.o.s");
    EXPECT_EQ(b.faces, 3732u);
    EXPECT_EQ(b.vertices, 2117u);
    EXPECT_TRUE(log.has("(412) open edges\n"));
}

TEST_F(Obj, Options) {
    GCV_NEED(kBox);
    Scratch scratch;
    // This file is never written. The first two cases use it and still expect the message about
    // the thickness, which shows that a bad combination of options is reported even when there is
    // no file to read.
    const std::string missing = scratch.file("missing.obj");
    struct Case {
        const char *name;
        std::vector<const char *> args;
        std::string path;
        int result;
        const char *logged;
    };
    const Case cases[] = {
        {"plate without thickness",
         {"--bot-open-type", "plate"},
         missing,
         0,
         "BoT plate thickness was not specified but is required\n"},
        {"thickness without plate",
         {"--bot-plate-thickness", "2"},
         missing,
         0,
         "BoT plate thickness was specified but does not apply to the BoT open type\n"},
        {"bogus grouping", {"--grouping", "bogus"}, kBox, 0, "invalid grouping mode\n"},
        {"bogus mode", {"--conversion-mode", "x"}, kBox, 0, "invalid conversion mode\n"},
        {"thickness not above 0",
         {"--bot-plate-thickness", "0"},
         kBox,
         0,
         "invalid bot plate thickness\n"},
        {"bogus open type", {"--bot-open-type", "x"}, kBox, 0, "invalid BoT open type\n"},
        {"bogus orientation",
         {"--bot-orientation", "x"},
         kBox,
         0,
         "invalid BoT orientation mode\n"},
        {"grouping without argument",
         {"--grouping"},
         kBox,
         0,
         "ERROR: missing required argument: parse_grouping_option\n"},
        {"missing file", {}, missing, 0, "Cannot open input file ("},
        {"texture grouping", {"--grouping", "texture"}, kBox, 1, "OBJ FILE CONTENT SUMMARY:\n"},
    };
    // Set once, ahead of the loop: the value has to last through each fresh(), because the last
    // case looks for the summary.
    opts_.verbosity_level = 1;  // the contents summary is verbose output
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Log log;
        EXPECT_EQ(run("OBJ Reader", c.path, c.args), c.result);
        EXPECT_TRUE(log.has(c.logged)) << log.text();
        // Holds for the last case too, which succeeds: a result of 1 says that the file was read,
        // not that an object was made. Grouped by texture, the faces of this box fall into no
        // grouping.
        EXPECT_TRUE(names(ctx_.dbip).empty());
    }
}

TEST_F(Obj, OptionValuesReachTheBot) {
    Scratch scratch;
    std::string open_cube = kCube;
    // Cuts the text where its last face starts. Five squares are left, hence the 10 faces expected
    // below and the o for open in the name; the plate mode and its thickness apply to such open
    // BoTs.
    open_cube.resize(open_cube.rfind("f 4 1 5 8\n"));
    const std::string path = scratch.write("open.obj", open_cube);
    ASSERT_EQ(run("OBJ Reader", path,
                  {"--bot-open-type", "plate", "--bot-plate-thickness", "2", "--bot-orientation",
                   "ccw", "--grouping", "none"}),
              1);
    // With grouping "none" there is no group to name the BoT after, and the name starts with the
    // kind of face instead: v for faces of vertices alone, nv when they carry normals as well.
    const Bot b = bot(ctx_.dbip, "v.2.1.b.o.s");
    ASSERT_TRUE(b.found);
    EXPECT_EQ(b.mode, RT_BOT_PLATE);
    EXPECT_EQ(b.orientation, RT_BOT_CCW);
    EXPECT_EQ(b.thickness, 2.0);
    EXPECT_EQ(b.faces, 10u);
}

// The test of the data goes by whether the text parses, not by whether it holds a mesh. Plain
// words pass, while a face that names vertices the file does not have is refused, as are a missing
// file and a null path.
TEST_F(Obj, DataTest) {
    Scratch scratch;
    const gcv_filter *reader = filter("OBJ Reader");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->data_supported(scratch.write("words.obj", "just some words\n").c_str()), 1);
    EXPECT_EQ(reader->data_supported(scratch.write("bad.obj", "v 0 0 0\nf 1 2 3\n").c_str()), 0);
    EXPECT_EQ(reader->data_supported(scratch.file("none.obj").c_str()), 0);
    EXPECT_EQ(reader->data_supported(nullptr), 0);
}

TEST_F(Obj, ParseFailureIsLogged) {
    Scratch scratch;
    Log log;
    // The file has one vertex, so of the face's indices 1, 2 and 3 the second is the first without
    // a vertex. The message gives the line of the file, 2, and that index, 2.
    EXPECT_EQ(run("OBJ Reader", scratch.write("bad.obj", "v 0 0 0\nf 1 2 3\n")), 0);
    EXPECT_TRUE(
        log.has("obj_fparse() failed: syntax error\n:2: index '2': Invalid vertex reference\n"))
        << log.text();
}

// The faces of one grouping: names, tests and triangulation.
TEST_F(Obj, MeshConstruction) {
    Scratch scratch;
    std::string open_cube = kCube;
    open_cube.resize(open_cube.rfind("f 4 1 5 8\n"));
    // The cube with 24 separate vertices: four per face.
    std::string split;
    // The faces of kCube as numbers. They count from 1, as in OBJ text, which is why the corner is
    // looked up with k - 1.
    const int quads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                             {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
    const char *corners[8] = {"0 0 0", "1 0 0", "1 1 0", "0 1 0",
                              "0 0 1", "1 0 1", "1 1 1", "0 1 1"};
    for (const auto &q : quads)
        for (int k : q) split += std::string("v ") + corners[k - 1] + "\n";
    // Face f takes its own four vertices, 1 to 4 for the first face and 21 to 24 for the last. No
    // two faces share an index, so each edge stays open until the vertices are fused, when the 24
    // become 8 again.
    for (int f = 0; f < 6; ++f)
        split += "f " + std::to_string(4 * f + 1) + " " + std::to_string(4 * f + 2) + " " +
                 std::to_string(4 * f + 3) + " " + std::to_string(4 * f + 4) + "\n";
    const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    struct Case {
        const char *name;
        std::string text;
        std::vector<const char *> args;
        const char *bot;
        size_t faces;
        size_t vertices;
        const char *logged;
    };
    // A polygon of n corners gives n - 2 triangles: 3 for the pentagon, 4 for the L. Repeated
    // corners are merged first, so "1 2 2 3" leaves one triangle, and "1 2 1" leaves two corners
    // and is dropped with a warning. The top walked five times gives 10 triangles, and with two
    // for each of the other five squares that makes 20. In an object's name the characters / and =
    // of a group become underscores.
    const Case cases[] = {
        {"cube in a group with an odd name",
         std::string("g a/b=c\n") + kCube,
         {},
         "a_b_c.2.1.b.c.s",
         12,
         8,
         ""},
        {"cube without grouping", kCube, {"--grouping", "none"}, "v.2.1.b.c.s", 12, 8, ""},
        {"cube with normals without grouping",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\nvn 0 0 2\n"
         "f 1//1 4//1 3//1 2//1\nf 5//1 6//1 7//1 8//1\nf 1//1 2//1 6//1 5//1\nf 2//1 3//1 7//1 "
         "6//1\n"
         "f 3//1 4//1 8//1 7//1\nf 4//1 1//1 5//1 8//1\n",
         {"--grouping", "none"},
         "nv.4.3.b.c.s",
         12,
         8,
         ""},
        {"open cube", open_cube, {}, "default.1.1.b.o.s", 10, 8, "(4) open edges\n"},
        {"separate vertices stay open", split, {}, "default.1.1.b.o.s", 12, 24, ""},
        {"separate vertices fused", split, {"--fuse-vertices"}, "default.1.1.b.c.s", 12, 8, ""},
        {"closing corner trimmed", square + "f 1 2 3 1\n", {}, "default.1.1.b.o.s", 1, 3, ""},
        {"two corners left",
         square + "f 1 2 3 4\nf 1 2 1\n",
         {},
         "default.1.1.b.o.s",
         2,
         4,
         "(reason: < 3 vertices)"},
        {"repeated corner merged", square + "f 1 2 3 4\nf 1 2 2 3\n", {}, "default.1.1.b.o.s", 3, 4, ""},
        {"corners too close merged, two left",
         square + "v 1 0 0.0001\nf 1 2 3 4\nf 1 2 5\n",
         {},
         "default.1.1.b.o.s",
         2,
         4,
         "(reason: < 3 vertices)"},
        {"concave L",
         "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 0\nf 1 2 3 4 5 6\n",
         {},
         "default.1.1.b.o.s",
         4,
         6,
         ""},
        {"face walking its outline five times",
         kCubeTopFiveTimes,
         {},
         "default.1.1.b.c.s",
         20,
         8,
         ""},
        {"convex pentagon",
         "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\nf 1 2 3 4 5\n",
         {},
         "default.1.1.b.o.s",
         3,
         5,
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Log log;
        opts_.verbosity_level = 1;
        ASSERT_EQ(run("OBJ Reader", scratch.write("m.obj", c.text), c.args), 1);
        const Bot b = bot(ctx_.dbip, c.bot);
        ASSERT_TRUE(b.found) << log.text();
        EXPECT_EQ(b.faces, c.faces);
        // Counts the vertices that the BoT keeps, not those in the file. "f 1 2 3 1" on the
        // square's four vertices expects 3, because the fourth is used by no face.
        EXPECT_EQ(b.vertices, c.vertices);
        EXPECT_TRUE(log.has(c.logged)) << log.text();
    }
    opts_.verbosity_level = 0;
}

// A polygon two of whose corners coincide (the same vertex, or one within the distance
// tolerance) holds the polygon of its other corners: those corners are merged and the rest is
// kept, in every conversion mode. Here a convex pentagon of area 5 written as a hexagon.
TEST_F(Obj, CoincidentCornersAreMergedAndThePolygonKept) {
    // Going round the corners, the sum of x1 y2 - x2 y1 is 0 + 2 + 5 + 3 + 0 = 10, and half of it
    // is the area, 5. Losing any corner would lower the area, so comparing it tells a merged
    // corner from a lost one.
    const std::string pentagon = "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\n";
    // The unit cube with its top written with its third corner twice.
    const std::string cube =
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
        "f 1 4 3 2\nf 5 6 7 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    struct Case {
        const char *name;
        std::string text;
        std::vector<const char *> args;
        size_t triangles;
        double area;
    } cases[] = {
        {"corners 3 and 4 one vertex", pentagon + "f 1 2 3 3 4 5\n", {}, 3, 5},
        {"corners 3 and 4 within the tolerance", pentagon + "v 3 1 0.0001\nf 1 2 3 6 4 5\n", {}, 3, 5},
        {"last corner within the tolerance of the first", pentagon + "v 0.0001 0 0\nf 1 2 3 4 5 6\n", {}, 3, 5},
        {"cube, native conversion", cube, {}, 12, 6},
        {"cube, NMG conversion", cube, {"--conversion-mode", "nmgbot"}, 12, 6},
    };
    Scratch scratch;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Log log;
        ASSERT_EQ(run("OBJ Reader", scratch.write("hex.obj", c.text), c.args), 1) << log.text();
        const auto f = gcv_test::database_figures(ctx_.dbip);
        EXPECT_EQ(f.triangles, c.triangles);
        // Of two close corners either may be the one kept. They lie 0.0001 apart, which moves the
        // area by far less than this bound.
        EXPECT_NEAR(f.area, c.area, 1e-3);
        // Merging corners is silent; a warning here would mean that a face was dropped.
        EXPECT_FALSE(log.has("WARNING")) << log.text();
    }
}

TEST_F(Obj, PentagonIsAFanAndNormalsAreUnit) {
    Scratch scratch;
    ASSERT_EQ(
        run("OBJ Reader", scratch.write("p.obj",
                                        "v 0 0 0\nv 2 0 0\nv 3 1 0\nv 1 2 0\nv -1 1 0\nvn 0 0 3\n"
                                        "f 1//1 2//1 3//1 4//1 5//1\n")),
        1);
    directory *dp = db_lookup(ctx_.dbip, "default.1.3.b.o.s", 0);
    ASSERT_NE(dp, nullptr);
    rt_db_internal ip;
    ASSERT_GE(rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr), 0);
    auto *bi = static_cast<rt_bot_internal *>(ip.idb_ptr);
    ASSERT_EQ(bi->num_faces, 3u);
    // The fan starts at the polygon's first corner, and the indices count from 0: corners 1 to 5
    // of the file are 0 to 4 here. The order of the corners is kept, and with it the side the face
    // looks to.
    const int fan[9] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    for (int k = 0; k < 9; ++k) EXPECT_EQ(bi->faces[k], fan[k]);
    // The five corners name one normal, so it is stored once. It is written with length 3 and must
    // come back with length 1.
    ASSERT_EQ(bi->num_normals, 1u);
    EXPECT_DOUBLE_EQ(bi->normals[2], 1.0);
    rt_db_free_internal(&ip);
    // With the normals ignored the BoT has none.
    fresh();
    ASSERT_EQ(run("OBJ Reader", scratch.file("p.obj"), {"--bot-ignore-normals"}), 1);
    EXPECT_EQ(bot(ctx_.dbip, "default.1.3.b.o.s").flags, 0);
}

TEST_F(Obj, GroupingsByObjectMaterialAndSharedGroups) {
    Scratch scratch;
    const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // One face stands before the "o" line and one after it, and both are expected in "thing". Each
    // edge then belongs to two faces, which is what counts as closed, so the name has a c although
    // the surface encloses nothing.
    ASSERT_EQ(run("OBJ Reader", scratch.write("o.obj", tri + "f 1 2 3\no thing\nf 1 2 3\n"),
                  {"--grouping", "object"}),
              1);
    // The same triangle twice shares every edge.
    EXPECT_EQ(bot(ctx_.dbip, "thing.1.1.b.c.s").faces, 2u);
    fresh();
    ASSERT_EQ(run("OBJ Reader", scratch.write("m.obj", tri + "usemtl red\nf 1 2 3\n"),
                  {"--grouping", "material"}),
              1);
    EXPECT_EQ(bot(ctx_.dbip, "red.1.1.b.o.s").faces, 1u);
    fresh();
    // A face under "g a b" belongs to both groups and is converted once for each. The numbers 2
    // and 3 in the names follow the 1 that the default group has.
    ASSERT_EQ(run("OBJ Reader", scratch.write("g.obj", tri + "g a b\nf 1 2 3\n")), 1);
    EXPECT_EQ(bot(ctx_.dbip, "a.2.1.b.o.s").faces, 1u);
    EXPECT_EQ(bot(ctx_.dbip, "b.3.1.b.o.s").faces, 1u);
    fresh();
    Log log;
    ASSERT_EQ(run("OBJ Reader", scratch.write("pl.obj", tri + "p 1\nl 1 2\n")), 1);
    EXPECT_TRUE(names(ctx_.dbip).empty());
    fresh();
    ASSERT_EQ(
        run("OBJ Reader", scratch.write("none.obj", tri + "f 1 2 3\n"), {"--grouping", "object"}),
        1);
    // No "o" line means no object grouping for the face to belong to. The run still succeeds and
    // leaves the database empty.
    EXPECT_TRUE(names(ctx_.dbip).empty());
}

TEST(ObjDeath, CollectingIntoAFilledRecordEndsTheProcess) {
    ga_t ga;
    memset(&ga, 0, sizeof(ga));
    gfi_t filled;
    memset(&filled, 0, sizeof(filled));
    gfi_t *gfi = &filled;
    // The function expects a null pointer that it can fill with a new record. This one is not
    // null, and that alone ends the process, whatever the record holds. EXPECT_EXIT runs the call
    // in a child process and checks its exit code and what it wrote to stderr, so the test itself
    // goes on.
    EXPECT_EXIT(collect_grouping_faces_indexes(&ga, &gfi, FACE_V, GRP_GROUP, 0),
                testing::ExitedWithCode(12),
                "function collect_grouping_faces_indexes passed non-null for gfi");
}

TEST(ObjDeath, WriterRefusesALoopOfFourVertices) {
    model *m = nmg_mm();
    nmgregion *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    // Null entries ask nmg_cface for new vertices and receive them; the corners are given their
    // positions afterwards.
    vertex *verts[4] = {nullptr, nullptr, nullptr, nullptr};
    faceuse *fu = nmg_cface(s, verts, 4);
    const point_t corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int k = 0; k < 4; ++k) nmg_vertex_gv(verts[k], corners[k]);
    const plane_t pl = {0, 0, 1, 0};
    nmg_face_g(fu, pl);
    zu_ptbl table;
    zu_ptbl_init(&table, 8, "verts");
    for (vertex *v : verts) zu_ptbl_ins(&table, v);
    // The table holds the loop's vertices, so the lookup succeeds and the complaint is about their
    // number. The call dies in a child process, which leaves the model and the table here
    // untouched for the second check.
    EXPECT_EXIT(check_triangles(r, &table), testing::ExitedWithCode(12), "LU is not a triangle");
    // With the table emptied, the same loop of four fails on the lookup instead. The different
    // message shows that a vertex is looked up before the size of the loop is judged.
    zu_ptbl_reset(&table);
    EXPECT_EXIT(check_triangles(r, &table), testing::ExitedWithCode(12),
                "Can't find vertex in list!");
    zu_ptbl_free(&table);
    nmg_km(m);
}

TEST_F(Obj, WriterWritesRegionsWithMaterials) {
    GCV_NEED(kBox);
    Scratch scratch;
    ASSERT_EQ(run("OBJ Reader", kBox), 1);
    // The output folder is made by hand: the writer reports a failure when it cannot open its
    // file, as WriterWithoutOutputFile shows.
    std::filesystem::create_directories(scratch.file("out"));
    const std::string out = scratch.file("out/model.obj");
    Log log;
    ASSERT_EQ(run("OBJ Writer", out), 1);
    const std::string text = slurp(out);
    // A search backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the header. The material file named in it takes its name from the output
    // file, model.obj giving model.mtl.
    EXPECT_EQ(
        text.rfind(
            "# Zarvik generated Wavefront OBJ file (Units mm)\nmtllib model.mtl\n# Zarvik model\n"
            "# Zarvik objects: default.1.1.b.c.s\ng default.1.1.b.c.s\n",
            0),
        0u)
        << text;
    EXPECT_EQ(count(text, "\nv "), 8u);
    EXPECT_EQ(count(text, "\nf "), 12u);
    // The region has no colour, so the material file is written with its heading and no material.
    EXPECT_EQ(slurp(scratch.file("out/model.mtl")), "# Zarvik generated Wavefront material file\n");
    if (system("command -v assimp >/dev/null 2>&1") == 0) {
        const std::string report = scratch.file("info.txt");
        ASSERT_EQ(system(("assimp info " + out + " > " + report + " 2>&1").c_str()), 0);
        const std::string info = slurp(report);
        const size_t v = info.find("Vertices:"), f = info.find("Faces:");
        ASSERT_NE(v, std::string::npos) << info;
        ASSERT_NE(f, std::string::npos) << info;
        // The offsets 9 and 6 are the lengths of "Vertices:" and "Faces:"; stoi skips the blanks
        // before the number. The outside tool must count the same 8 and 12 as the text search
        // above.
        EXPECT_EQ(std::stoi(info.substr(v + 9)), 8);
        EXPECT_EQ(std::stoi(info.substr(f + 6)), 12);
    }
    // A copy, so that the fixture's options keep their scale. The heading names a unit it knows,
    // as "in" for a factor of 1 / 25.4, and otherwise gives the factor itself with six decimals.
    gcv_opts scaled = opts_;
    scaled.scale_factor = 25.4;
    ASSERT_EQ(run("OBJ Writer", out, {}, &scaled), 1);
    EXPECT_EQ(slurp(out).rfind("# Zarvik generated Wavefront OBJ file (Units 25.400000/mm)\n", 0),
              0u);
    scaled.scale_factor = 1 / 25.4;
    ASSERT_EQ(run("OBJ Writer", out, {}, &scaled), 1);
    EXPECT_EQ(slurp(out).rfind("# Zarvik generated Wavefront OBJ file (Units in)\n", 0), 0u);
}

TEST_F(Obj, WriterColoursAndNumbering) {
    Scratch scratch;
    rt_wdb *w = wdb();
    const point_t lo = {0, 0, 0}, hi = {10, 10, 10};
    mk_rpp(w, "box.s", lo, hi);
    const fastf_t tet[12] = {20, 0, 0, 30, 0, 0, 20, 10, 0, 20, 0, 10};
    mk_arb4(w, "tet.s", tet);
    mk_comb1(w, "a.r", "box.s", 1);
    mk_comb1(w, "b.r", "tet.s", 1);
    db5_update_attribute("a.r", "color", "255/0/0", ctx_.dbip);
    db5_update_attribute("b.r", "color", "255/0/0", ctx_.dbip);
    // The writer is handed a pointer to this array, which therefore has to live until the run is
    // over. The order matters as well: the vertex numbers expected below need a.r to be written
    // first.
    const char *objects[] = {"a.r", "b.r"};
    gcv_opts o = opts_;
    o.num_objects = 2;
    o.object_names = objects;
    const std::string out = scratch.file("two.obj");
    ASSERT_EQ(run("OBJ Writer", out, {}, &o), 1);
    const std::string text = slurp(out);
    // Each region selects its material, but the two share one colour, so the material is defined
    // once. Its name comes from the colour's numbers, and 255 becomes 1.0 in the material file.
    EXPECT_EQ(count(text, "usemtl color_255_0_0\n"), 2u) << text;
    const std::string mtl = slurp(scratch.file("two.mtl"));
    EXPECT_EQ(count(mtl, "newmtl color_255_0_0\n"), 1u) << mtl;
    EXPECT_NE(mtl.find("Ka 1.000000 0.000000 0.000000\nKd 1.000000 0.000000 0.000000\n"),
              std::string::npos);
    // The second region's faces use vertex numbers 9 to 12.
    const std::string second = text.substr(text.find("g b.r\n"));
    // OBJ numbers vertices through the whole file and does not start again at a group. The box
    // takes 1 to 8, so the tetrahedron's four must be 9 to 12.
    EXPECT_EQ(count(second, "\nv "), 4u);
    for (size_t at = second.find("\nf "); at != std::string::npos;
         at = second.find("\nf ", at + 1)) {
        // Here at is the line end in front of "f ", so the numbers start three characters on. The
        // search for the end of the line starts at at + 1, or it would find that same line end
        // again.
        const std::string line = second.substr(at + 3, second.find('\n', at + 1) - at - 3);
        int a = 0, b = 0, c = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%d %d %d", &a, &b, &c), 3);
        for (int v : {a, b, c}) {
            EXPECT_GE(v, 9);
            EXPECT_LE(v, 12);
        }
    }
    // With usemtl and no colours every region gets its codes and a grey material.
    fresh();
    w = wdb();
    mk_rpp(w, "box.s", lo, hi);
    mk_comb1(w, "a.r", "box.s", 1);
    ASSERT_EQ(run("OBJ Writer", out, {"--usemtl"}), 1);
    EXPECT_NE(slurp(out).find("usemtl 0_0_0\n"), std::string::npos) << slurp(out);
    EXPECT_NE(slurp(scratch.file("two.mtl")).find("newmtl 0_0_0\nKa 0.800000 0.800000 0.800000\n"),
              std::string::npos);
}

TEST_F(Obj, WriterWithoutOutputFile) {
    Scratch scratch;
    Log log;
    EXPECT_EQ(run("OBJ Writer", scratch.file("no/such/folder/x.obj")), 0);
    EXPECT_TRUE(log.has("failed to open output file (")) << log.text();
}

// Every OBJ sample of the Asset Importer models reads; files of points or lines only give
// nothing, nor do those whose only face has collinear corners (the number formats) or that are
// text in UTF-16 (whose zero bytes split every number).
TEST_F(Obj, EverySampleReads) {
    const std::string dir = "/usr/share/assimp/models/OBJ";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "sample files not installed: " << dir;
    const std::vector<std::string> empty = {"testline.obj", "testpoints.obj", "point_cloud.obj",
                                            "number_formats.obj", "box_UTF16BE.obj"};
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".obj") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        fresh();
        Log log;
        // What the reader writes to stderr is taken away here, apart from the messages that Log
        // collects. Only one capture can be open at a time, so each pass has to end its own before
        // the next begins.
        testing::internal::CaptureStderr();
        const int result = run("OBJ Reader", entry.path().string());
        testing::internal::GetCapturedStderr();
        ++files;
        EXPECT_EQ(result, 1) << log.text();
        const bool nothing = std::find(empty.begin(), empty.end(), name) != empty.end();
        // Tested both ways: the files listed must give nothing, and each other file must give at
        // least one object.
        EXPECT_EQ(names(ctx_.dbip).empty(), nothing);
    }
    // Without this a folder with few or no samples would let the loop pass having tested next to
    // nothing.
    EXPECT_GE(files, 20u);
}

// Found by fuzzing: fusing the NMG model merged faces away, and gluing then read the face uses
// it had freed (the first face of this cube loses its second corner to a syntax error).
TEST_F(Obj, NmgFacesMergedByFusingAreNotGluedAgain) {
    Scratch scratch;
    // Two things set this apart from kCube: vertex 2 is lifted to z = 5, which distorts the faces
    // that use it, and a word stands among the corners of the first face. The test asks for no
    // particular shape, just that both conversions come to an end and report success.
    const std::string text =
        "v 0 0 0\nv 1 0 5\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\ng cube\n"
        "f 1 LIBTRACER_4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
    const std::string path = scratch.write("fused.obj", text);
    for (const std::vector<const char *> &args :
         {std::vector<const char *>{"--conversion-mode", "nmg"},
          std::vector<const char *>{"--conversion-mode", "nmgbot", "--continue"}}) {
        fresh();
        Log log;
        EXPECT_EQ(run("OBJ Reader", path, args), 1) << log.text();
    }
}

// Found by fuzzing: the triangulator replaced the face use of a concave face, and the triangles
// were looked for through the face use it had freed.
TEST_F(Obj, ConcaveFaceIsTriangulatedAfterItsFaceUseIsReplaced) {
    Scratch scratch;
    // The three faces use the same vertices: the L of six corners gives 4 triangles, and "1 2 3 1"
    // and "1 2 2 3" give one each once their repeated corners are merged. That makes the 6 faces
    // expected below.
    const std::string path = scratch.write("l.obj",
                                           "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 1 1 0\nv 1 2 0\nv 0 2 "
                                           "0\nf 1 2 3 4 5 6\nf 1 2 3 1\nf 1 2 2 3");
    ASSERT_EQ(run("OBJ Reader", path, {"--fuse-vertices", "--grouping", "none"}), 1);
    EXPECT_EQ(bot(ctx_.dbip, "v.2.1.b.o.s").faces, 6u);
}

// Found by fuzzing: a face that repeats a vertex reached the NMG code, which fails on its
// zero-length edge and leaves memory behind when it does. The NMG conversion merges repeated
// corners and drops faces left with fewer than three first, as the BoT conversion does, and the
// rest of the grouping converts.
TEST_F(Obj, NmgModeDropsDegenerateFacesFirst) {
    Scratch scratch;
    // The corners 1 2 2 1 form a ring whose repeats merge to 1 and 2, too few for a face. The six
    // squares of the cube do not depend on it, so the result must still be closed.
    const std::string path = scratch.write("d.obj", std::string(kCube) + "f 1 2 2 1\n");
    Log log;
    opts_.verbosity_level = 1;
    ASSERT_EQ(run("OBJ Reader", path, {"--conversion-mode", "nmg"}), 1);
    opts_.verbosity_level = 0;
    EXPECT_TRUE(log.has("WARNING: removed degenerate face (reason: < 3 vertices)")) << log.text();
    EXPECT_FALSE(log.has("caught nmg bomb"));
    EXPECT_EQ(object_type(ctx_.dbip, "default.1.1.n.c.s"), ID_NMG);
}

// A ring of a square with a square hole, one unit high: its top and bottom are keyhole faces
// (the outline, a cut to the hole, the hole, and back along the cut). Volume 8.
const char *kFrame =
    "v 0 0 0\nv 3 0 0\nv 3 3 0\nv 0 3 0\nv 1 1 0\nv 2 1 0\nv 2 2 0\nv 1 2 0\n"
    "v 0 0 1\nv 3 0 1\nv 3 3 1\nv 0 3 1\nv 1 1 1\nv 2 1 1\nv 2 2 1\nv 1 2 1\n"
    "g frame\n"
    "f 9 10 11 12 9 13 16 15 14 13\nf 1 4 3 2 1 5 6 7 8 5\n"
    "f 1 2 10 9\nf 2 3 11 10\nf 3 4 12 11\nf 4 1 9 12\n"
    "f 6 5 13 14\nf 7 6 14 15\nf 8 7 15 16\nf 5 8 16 13\n";

// Sample files come in whole, as the assimp tool reads them: regr01.obj, whose objects each
// begin with a bare "g" (the default group), concave_polygon.obj, one keyhole face of 66
// corners that the ear clipping cuts, empty_mat.obj, whose "usemtl" names no material, and
// box_longline.obj, whose first face is its square written 234 times over.
TEST_F(Obj, SampleFilesMatchAnIndependentReader) {
    if (!gcv_test::have_meshio() || !gcv_test::have_assimp()) GTEST_SKIP() << "python3-meshio or assimp not installed";
    Scratch scratch;
    struct Case {
        const char *name;
        std::string path;
        std::vector<const char *> args;
    };
    const Case cases[] = {
        {"bare g lines", sample("/usr/share/assimp/models/OBJ/regr01.obj"), {}},
        {"keyhole face", sample("/usr/share/assimp/models/OBJ/concave_polygon.obj"), {}},
        {"keyhole faces of a closed ring", scratch.write("frame.obj", kFrame), {}},
        {"usemtl without a name", sample("/usr/share/assimp/models/OBJ/empty_mat.obj"), {}},
        {"a face of 936 corners, its outline over and over",
         sample("/usr/share/assimp/models/OBJ/box_longline.obj"),
         {}},
        {"a cube whose top walks its outline five times",
         scratch.write("five.obj", kCubeTopFiveTimes),
         {}},
        {"box", kBox, {}},
        {"wuson", kWuson, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A missing sample passes over its own case and no more, so the meshes written from the
        // constants above are compared even where no samples are installed.
        if (c.path.empty()) continue;
        fresh();
        Log log;
        testing::internal::CaptureStderr();
        const int result = run("OBJ Reader", c.path, c.args);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, 1) << log.text();
        EXPECT_FALSE(log.has("WARNING: No triangles to output")) << log.text();
        // The figures are summed over all BoTs of the database, so it does not matter into how
        // many groups the reader split the file. The other side goes through the tool's STL
        // export, which consists of triangles as well, so the two counts can be compared.
        gcv_test::expect_same_figures(gcv_test::database_figures(ctx_.dbip),
                                      gcv_test::independent_figures(c.path, true));
    }
}

// Sweet Home 3D's furniture models hold polygons two of whose corners coincide (within the
// distance tolerance). Those corners are merged and the rest of each polygon is kept: the area,
// volume and box are those that the assimp tool reads, and the triangles no more (the peer keeps
// the slivers between the coincident corners as triangles of their own).
TEST_F(Obj, RealPolygonsWithCoincidentCornersKeepTheirArea) {
    if (!gcv_test::have_meshio() || !gcv_test::have_assimp()) GTEST_SKIP() << "python3-meshio or assimp not installed";
    const std::string furniture = "/var/cache/zarvik-samples/sweethome3d-furniture/usr/share/sweethome3d/furniture/";
    struct Case {
        const char *archive, *model;
    } cases[] = {
        {"BlendSwap-CC-0.sh3f", "blendswap-cc-0/tatami/tatami.obj"},
        {"BlendSwap-CC-0.sh3f", "blendswap-cc-0/basketball/basketball.obj"},
        {"Scopia.sh3f", "scopia/rattanTable/rattanTable.obj"},
        {"Scopia.sh3f", "scopia/dog-house/dog-house.obj"},
        {"Scopia.sh3f", "scopia/chair/chair.obj"},
        {"Scopia.sh3f", "scopia/dvd/dvd.obj"},
    };
    Scratch scratch;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        const std::string archive = sample(furniture + c.archive);
        // This ends the whole test at the first archive that is missing, not just the case at
        // hand.
        if (archive.empty()) GTEST_SKIP() << "sweethome3d-furniture not unpacked (scripts/install-deps.sh --tests)";
        // The archives are zip files: the model is taken out of its archive.
        const std::string extract = "/usr/bin/python3 -c \"import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extract(sys.argv[2], sys.argv[3])\" '" +
                                    archive + "' '" + c.model + "' '" + scratch.file("") + "'";
        ASSERT_EQ(system(extract.c_str()), 0);
        const std::string path = scratch.file(c.model);
        fresh();
        Log log;
        ASSERT_EQ(run("OBJ Reader", path), 1) << log.text();
        EXPECT_FALSE(log.has("WARNING")) << log.text();
        const auto ours = gcv_test::database_figures(ctx_.dbip);
        const auto theirs = gcv_test::independent_figures(path, true);
        ASSERT_TRUE(theirs.found);
        EXPECT_LE(ours.triangles, theirs.triangles);
        // Area and volume get a wider bound than in expect_same_figures, 5e-4 against 1e-4, while
        // the box below is held much closer, 1e-6 of its size against 1e-3. Merging corners may
        // shift a little area but must not move the outer limits.
        EXPECT_NEAR(ours.area, theirs.area, 5e-4 * theirs.area);
        EXPECT_NEAR(ours.volume, theirs.volume, 5e-4 * fabs(theirs.volume));
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(ours.lo[a], theirs.lo[a], 1e-6 * (theirs.hi[a] - theirs.lo[a])) << a;
            EXPECT_NEAR(ours.hi[a], theirs.hi[a], 1e-6 * (theirs.hi[a] - theirs.lo[a])) << a;
        }
    }
}

// The face "9 10 11 12 9 13 16 15 14 13" passes vertices 9 and 13 twice, but never twice in a row,
// so they must not be merged like repeated corners. The cut between them is walked once each way,
// which pairs the edge with itself and lets the solid close.
TEST_F(Obj, KeyholeFacesCloseTheirSolid) {
    Scratch scratch;
    const std::string path = scratch.write("frame.obj", kFrame);
    struct Case {
        const char *name;
        std::vector<const char *> args;
        const char *bot;
    };
    const Case cases[] = {
        {"native", {}, "frame.2.1.b.c.s"},
        {"through NMG", {"--conversion-mode", "nmgbot"}, "frame.2.1.v.c.s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Log log;
        opts_.verbosity_level = 1;
        ASSERT_EQ(run("OBJ Reader", path, c.args), 1);
        opts_.verbosity_level = 0;
        EXPECT_FALSE(log.has("removed degenerate face")) << log.text();
        const Bot b = bot(ctx_.dbip, c.bot);
        ASSERT_TRUE(b.found) << log.text();
        EXPECT_EQ(b.mode, RT_BOT_SOLID);
        const gcv_test::MeshFigures f = gcv_test::database_figures(ctx_.dbip);
        // The corners are small whole numbers, so rounding leaves almost no error. A face turned
        // the wrong way or a hole filled over would be off by far more than this bound.
        EXPECT_NEAR(f.volume, 8, 1e-9);
        EXPECT_DOUBLE_EQ(f.hi[0], 3);
        EXPECT_DOUBLE_EQ(f.lo[2], 0);
    }
}

// The contents summary is a developer's view: a plain run does not print it.
TEST_F(Obj, ContentsSummaryNeedsVerboseOutput) {
    GCV_NEED(kBox);
    Log log;
    // The verbosity is left as the fixture sets it. BoxBecomesOneClosedBot reads the same file
    // with it raised to 1 and expects the very lines that must be absent here.
    ASSERT_EQ(run("OBJ Reader", kBox), 1);
    EXPECT_FALSE(log.has("OBJ FILE CONTENT SUMMARY")) << log.text();
    EXPECT_FALSE(log.has("Total number of vertices")) << log.text();
}

namespace {

// What the one-face NMG model of a triangle decides: whether it has a plane and a convex loop,
// the two conditions for the fan (0, 1, 2).
bool model_gives_fan(const double *pts) {
    // Builds a throwaway model of one region with one shell and one face over the three points,
    // and puts the two questions to the NMG functions themselves. That makes it the yardstick for
    // triangle_surely_has_plane.
    model *m = nmg_mm();
    nmgregion *r = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>(r->s_hd.forw);
    vertex *verts[3] = {nullptr, nullptr, nullptr};
    faceuse *fu = nmg_cface(s, verts, 3);
    for (int k = 0; k < 3; ++k) nmg_vertex_gv(verts[k], pts + 3 * k);
    plane_t pl;
    bool fan = false;
    // A result other than 0 means that no plane could be found, as for collinear points, and fan
    // stays false. The plane has to be attached to the face before the convexity of its loop is
    // asked for.
    if (nmg_calc_face_plane(fu, pl, &rt_vlfree) == 0) {
        nmg_face_g(fu, pl);
        // The third value is the square of the second, 0.0005 x 0.0005 = 2.5e-7, so the two have
        // to be changed together.
        const zn_tol tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 1 - 1e-6};
        fan = nmg_lu_is_convex(reinterpret_cast<loopuse *>(fu->lu_hd.forw), &rt_vlfree, &tol) != 0;
    }
    // Reached with or without a plane; killing the model frees the face and the vertices along
    // with it.
    nmg_km(m);
    return fan;
}

}  // namespace

// A triangle's fan is taken without its model only where the model would give the fan too:
// ordinary triangles, and near the limit of the plane's computation (slivers and tiny triangles
// at many scales) only where the answer is sure.
TEST(ObjTriangles, FanWithoutTheModelOnlyWhereTheModelGivesIt) {
    struct Case {
        const char *name;
        double pts[9];
        // The exact answer expected of triangle_surely_has_plane. False does not say that the
        // triangle is bad, just that the shortcut may not decide it and the model has to be asked.
        bool ordinary;  // the model is not needed
    };
    const double inf = HUGE_VAL, nan = std::nan("");
    const Case cases[] = {
        {"unit triangle", {0, 0, 0, 1, 0, 0, 0, 1, 0}, true},
        {"far from the origin", {1e6, 1e6, 1e6, 1e6 + 1, 1e6, 1e6, 1e6, 1e6 + 1, 1e6 + 1}, true},
        {"collinear", {0, 0, 0, 1, 1, 1, 2, 2, 2}, false},
        {"infinite corner", {0, 0, 0, inf, 0, 0, 0, 1, 0}, false},
        {"undefined corner", {0, 0, 0, nan, 0, 0, 0, 1, 0}, false},
        {"coordinates near overflow", {0, 0, 0, 1e200, 0, 0, 0, 1e200, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(triangle_surely_has_plane(c.pts), c.ordinary);
        // The model is built for the ordinary triangles alone; infinite and undefined corners are
        // never handed to it.
        if (c.ordinary) EXPECT_TRUE(model_gives_fan(c.pts));
    }
    // Slivers and tiny triangles around the limit, far from and near the origin.
    int sure = 0, unsure = 0;
    // Runs through 3 offsets, 15 sizes and 17 bulges, 765 triangles. Far from the origin small
    // bulges are lost to rounding: near 1000 neighbouring doubles lie about 1e-13 apart, so a
    // bulge of 1e-20 vanishes there and the triangle becomes collinear or nearly so.
    for (double offset : {0.0, 1.0, 1e3})
        for (double size = 1e-12; size <= 1e-4; size *= 3.7)
            for (double bulge = 1e-20; bulge <= 1e-4; bulge *= 9.1) {
                // The third corner starts halfway along the first edge, at (0.5, 0.15) times the
                // size, and is pushed off it by bulge in y and z. With no bulge the three points
                // would lie on one line, so bulge sets how thin the sliver is.
                const double pts[9] = {offset, offset, offset, offset + size, offset + 0.3 * size, offset,
                                       offset + 0.5 * size, offset + 0.15 * size + bulge, offset + bulge};
                if (triangle_surely_has_plane(pts)) {
                    ++sure;
                    // The check goes one way. A sure answer that the model contradicts is an
                    // error, while an unsure one is merely counted, since it costs no more than
                    // building the model.
                    EXPECT_TRUE(model_gives_fan(pts)) << offset << " " << size << " " << bulge;
                } else {
                    ++unsure;
                }
            }
    // Both counts must be above zero. If the function were always sure or never sure over this
    // range, the sweep would not have crossed the limit and would say nothing about it.
    EXPECT_GT(sure, 0);
    EXPECT_GT(unsure, 0);
}
