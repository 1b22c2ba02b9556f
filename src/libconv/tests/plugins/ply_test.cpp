// The PLY plug-in and its own PLY layer.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "conv_fixture.h"
#include "mesh_figures.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;
using gcv_test::bot_shape;
using gcv_test::region_shape;
using gcv_test::sample;
using gcv_test::slurp;

namespace {

// These paths are worked out during static initialisation, before a test runs. Tests using them go
// through GCV_NEED or check for an empty path first, as the sample models need not be installed.
const std::string kCubeBinary = sample("/usr/share/assimp/models/PLY/cube_binary.ply");
const std::string kCubeUv = sample("/usr/share/assimp/models/PLY/cube_uv.ply");
const std::string kWusonPly = sample("/usr/share/assimp/models/PLY/Wuson.ply");
const std::string kPond = sample("/usr/share/assimp/models/PLY/pond.0.ply");
const std::string kWusonStl = sample("/usr/share/assimp/models/STL/Wuson.stl");

// Builds a file with five fixed vertices: 0 to 3 are the corners of a square of side 0.5 in the
// plane z = 0, and 4 lies 0.5 above corner 0. faces_header holds just the property lines, since
// the element line is made here, and nfaces must equal the number of lines in faces unless a
// mismatch is wanted.
std::string ascii_ply(const std::string &faces_header, const std::string &faces, int nfaces) {
    return "ply\nformat ascii 1.0\ncomment test\nobj_info made by hand\nelement vertex 5\n"
           "property float x\nproperty float y\nproperty float z\n"
           "element face " + std::to_string(nfaces) + "\n" + faces_header + "end_header\n"
           "0 0 0\n0.5 0 0\n0.5 0.5 0\n0 0.5 0\n0 0 0.5\n" + faces;
}

class Ply : public ContextTest {};

}  // namespace

// The quad becomes two triangles, the pentagon is dropped with a message and the triangle stays,
// so three faces in the file give 2 + 0 + 1 = 3 in the BoT. The five vertices are kept whatever
// happens to the faces.
TEST_F(Ply, QuadsSplitAndOtherFacesAreSkipped) {
    Scratch scratch;
    const std::string path = scratch.write(
        "part.ply", ascii_ply("property list uchar int vertex_indices\n", "4 0 1 2 3\n5 0 1 2 3 4\n3 0 1 4\n", 3));
    Log log;
    ASSERT_EQ(run("PLY Reader", path), 1);
    EXPECT_TRUE(log.has("ignoring face with 5 vertices\n"));
    // Object names come from the file name: part.ply gives part.bot, with the region part.bot.r
    // around it.
    const auto bot = bot_shape(ctx_.dbip, "part.bot");
    EXPECT_EQ(bot.vertices, 5u);
    EXPECT_EQ(bot.faces, 3u);
    // Lengths are read as metres and stored in millimetres, so 0.5 becomes 500.
    EXPECT_DOUBLE_EQ(bot.max[0], 500.0);
    const auto r = region_shape(ctx_.dbip, "part.bot.r");
    EXPECT_TRUE(r.is_region);
    EXPECT_EQ(r.id, 1000);
    EXPECT_FALSE(r.has_colour);
}

// Colour belongs to the region as a whole, so it is kept only when the faces agree. Two faces of
// 10 20 30 give a coloured region; 10 20 30 beside 1 2 3 gives a message and no colour, yet the
// import still returns 1.
TEST_F(Ply, FaceColours) {
    Scratch scratch;
    const std::string header =
        "property list uchar int vertex_indices\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n";
    ASSERT_EQ(run("PLY Reader", scratch.write("same.ply", ascii_ply(header, "3 0 1 2 10 20 30\n3 0 2 3 10 20 30\n", 2))), 1);
    auto r = region_shape(ctx_.dbip, "same.bot.r");
    EXPECT_TRUE(r.has_colour);
    EXPECT_EQ(r.rgb[2], 30);
    Log log;
    // This goes into the same database as the first file, and the different file name keeps its
    // objects apart.
    ASSERT_EQ(run("PLY Reader", scratch.write("mixed.ply", ascii_ply(header, "3 0 1 2 10 20 30\n3 0 2 3 1 2 3\n", 2))), 1);
    EXPECT_TRUE(log.has("All triangles are not the same color. No color information written!\n"));
    EXPECT_FALSE(region_shape(ctx_.dbip, "mixed.bot.r").has_colour);
}

// The reader returns 1 even for these files, so the return value can't tell a bad file from a good
// one and the log message is what is checked. A file that can't be opened is the case that returns
// 0.
TEST_F(Ply, HostileInputIsRefused) {
    Scratch scratch;
    struct Case {
        const char *what;
        std::string bytes;
        const char *message;
    };
    // The 2000000000 vertices are announced with no data after the header. In the last row the 36
    // zero bytes are three vertices of three 4-byte floats, and the byte 3 after them is the
    // length of the face's list.
    const Case cases[] = {
        {"wrong magic", "plyx\nformat ascii 1.0\nend_header\n", "ERROR: File does not seem to be a PLY file\n"},
        {"count beyond the file",
         "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n",
         "ERROR: Cannot read PLY file ("},
        {"index beyond the vertices", ascii_ply("property list uchar int vertex_indices\n", "3 0 1 99\n", 1),
         "ignoring face with invalid vertex index\n"},
        {"cut short", ascii_ply("property list uchar int vertex_indices\n", "3 0 1\n", 1), "ERROR: Cannot read PLY file ("},
        // Three vertices, then a face whose list needs twelve bytes of the ten left.
        {"binary cut short",
         "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n" +
             std::string(36, '\0') + std::string(1, '\3') + std::string(9, '\0'),
         "ERROR: Cannot read PLY file ("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Log log;
        EXPECT_EQ(run("PLY Reader", scratch.write("bad.ply", c.bytes)), 1);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        // Cases other than the bad index must also log a line from the parsing layer. The bad
        // index sits in a file that parses well and is noticed only when the face is used. The
        // exemption goes by the case's text, so renaming that row means changing it here too.
        EXPECT_TRUE(log.text().find("RPly: ") != std::string::npos || std::string(c.what) == "index beyond the vertices");
    }
    Log log;
    // scratch.file only names a path here, whereas scratch.write above puts bytes in it, so there
    // is nothing to open.
    EXPECT_EQ(run("PLY Reader", scratch.file("none.ply")), 0);
    EXPECT_TRUE(log.has("Cannot open input file ("));
}

TEST_F(Ply, SampleFiles) {
    GCV_NEED(kCubeBinary);
    ASSERT_EQ(run("PLY Reader", kCubeBinary), 1);
    auto bot = bot_shape(ctx_.dbip, "cube_binary.bot");
    // Eight shared corners and six sides of two triangles each.
    EXPECT_EQ(bot.vertices, 8u);
    EXPECT_EQ(bot.faces, 12u);
    EXPECT_DOUBLE_EQ(bot.max[0], 1000.0);
    EXPECT_DOUBLE_EQ(bot.max[2], 1000.0);
    auto r = region_shape(ctx_.dbip, "cube_binary.bot.r");
    EXPECT_EQ(r.id, 1000);
    EXPECT_FALSE(r.has_colour);

    GCV_NEED(kCubeUv);
    ASSERT_EQ(run("PLY Reader", kCubeUv), 1);
    bot = bot_shape(ctx_.dbip, "cube_uv.bot");
    // The same twelve triangles, but with four vertices for each of the six sides: 6 x 4 = 24. The
    // reader keeps them as the file has them and does not merge equal points.
    EXPECT_EQ(bot.vertices, 24u);
    EXPECT_EQ(bot.faces, 12u);

    GCV_NEED(kPond);
    Log log;
    // A file without usable geometry still returns 1; the message is the only sign of it.
    EXPECT_EQ(run("PLY Reader", kPond), 1);
    EXPECT_TRUE(log.has("This PLY file appears to contain no geometry!\n")) << log.text();
}

// One imported solid is written in each storage mode, and every result is checked twice: by its
// header text and by reading it back.
TEST_F(Ply, WriterStorageModesAndReadBack) {
    Scratch scratch;
    // Two triangles for the square base and four for the sides, which closes the pyramid.
    ASSERT_EQ(run("PLY Reader", scratch.write(
                                    "part.ply", ascii_ply("property list uchar int vertex_indices\n",
                                                          "3 0 1 2\n3 0 2 3\n3 0 1 4\n3 1 2 4\n3 2 3 4\n3 3 0 4\n", 6))),
              1);
    // "de" is expected to give the same little endian format line as "le".
    for (const char *type : {"asc", "le", "be", "de"}) {
        SCOPED_TRACE(type);
        const std::string out = scratch.file(std::string("out_") + type + ".ply");
        ASSERT_EQ(run("PLY Writer", out, {"-t", type}), 1);
        const std::string text = slurp(out);
        const char *form = std::string(type) == "asc" ? "format ascii 1.0\n"
                           : std::string(type) == "be" ? "format binary_big_endian 1.0\n"
                                                       : "format binary_little_endian 1.0\n";
        // Only the first 200 characters are printed on failure, as the rest may be binary data.
        EXPECT_NE(text.find(form), std::string::npos) << text.substr(0, 200);
        EXPECT_NE(text.find("comment converted from Zarvik\n"), std::string::npos);
        // The file is read back into a context of its own, so the shape looked up can only come
        // from the written file and ctx_ remains the unchanged source for the next mode.
        gcv_context back;
        gcv_context_init(&back);
        ASSERT_EQ(gcv_execute(&back, filter("PLY Reader"), nullptr, 0, nullptr, out.c_str()), 1);
        const auto bot = bot_shape(back.dbip, (std::string("out_") + type + ".bot").c_str());
        EXPECT_GE(bot.faces, 6u);
        // The length goes from millimetres to metres and back through the file's number format, so
        // it is compared with a tolerance.
        EXPECT_NEAR(bot.max[0], 500.0, 1e-3);
        gcv_context_destroy(&back);
    }
}

TEST_F(Ply, WusonStlAsPly) {
    GCV_NEED(kWusonStl);
    ASSERT_EQ(run("STL Reader", kWusonStl, {"--binary"}), 1);
    Scratch scratch;
    const std::string out = scratch.file("wuson.ply");
    ASSERT_EQ(run("PLY Writer", out, {"-t", "asc"}), 1);
    const std::string text = slurp(out);
    // The writer's own header is checked before the search for meshio, so these counts are tested
    // even where the Python module is absent.
    EXPECT_NE(text.find("element vertex 2023\n"), std::string::npos) << text.substr(0, 300);
    EXPECT_NE(text.find("element face 3732\n"), std::string::npos);
    EXPECT_NE(text.find("comment converted from Zarvik\n"), std::string::npos);
    if (system("/usr/bin/python3 -c 'import meshio' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-meshio not installed";
    const std::string report = scratch.file("meshio.txt");
    // The triangles are summed over the cell blocks, as meshio may hold them in more than one.
    // Standard error goes into the report too, so a Python failure shows up in the assertion's
    // text.
    const std::string cmd = "/usr/bin/python3 -c \"import meshio; m = meshio.read('" + out +
                            "'); print(len(m.points), sum(len(c.data) for c in m.cells if c.type == 'triangle'))\" > " +
                            report + " 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0) << slurp(report);
    EXPECT_EQ(slurp(report), "2023 3732\n");
}

// The writer calls for the end of the process here, so EXPECT_EXIT runs it in a child process and
// matches the exit code and what was written to standard error.
TEST_F(Ply, WriterEndsTheProcessForAMissingObject) {
    Scratch scratch;
    const char *names[] = {"nothing.r"};
    // A copy of the fixture's options, so that the object list, which points to a local array,
    // does not stay behind in opts_. num_objects must match the length of names.
    gcv_opts o = opts_;
    o.num_objects = 1;
    o.object_names = names;
    EXPECT_EXIT(run("PLY Writer", scratch.file("out.ply"), {}, &o), ::testing::ExitedWithCode(1),
                "ERROR: invalid object");
}

// The parent folders do not exist, so the file can't be created. Unlike a missing object, this is
// reported by a return of 0 and leaves the process running.
TEST_F(Ply, WriterThatCannotCreateItsFileReturnsZero) {
    Scratch scratch;
    Log log;
    EXPECT_EQ(run("PLY Writer", scratch.file("no/such/folder/out.ply")), 0);
    EXPECT_TRUE(log.has("ERROR: Unable to create PLY file\n")) << log.text();
}

// A signature line in the header (Wuson.ply, from Blender) is passed over with a warning, and
// the face list named vertex_index (cube.ply) is read as vertex_indices is: both come in as the
// assimp tool reads them, lengths in metres made millimetres.
TEST_F(Ply, SignatureLinesAndBothFaceListNames) {
    if (!gcv_test::have_meshio() || !gcv_test::have_assimp()) GTEST_SKIP() << "python3-meshio or assimp not installed";
    struct Case {
        const char *name;
        std::string path;
        const char *bot;
        // nullptr means that no warning is looked for, not that the log must be free of them.
        const char *warning;
    };
    const Case cases[] = {
        {"signature line", kWusonPly, "Wuson.bot",
         "WARNING: passing over the header line that is no PLY keyword: Created by Blender3D 247"},
        {"vertex_index", sample("/usr/share/assimp/models/PLY/cube.ply"), "cube.bot", nullptr},
        {"vertex_indices, binary", kCubeBinary, "cube_binary.bot", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path.empty()) continue;
        // The figures below are taken from the database as a whole, so the shapes of the case
        // before must not be in it.
        fresh();
        Log log;
        ASSERT_EQ(run("PLY Reader", c.path), 1);
        if (c.warning) EXPECT_TRUE(log.has(c.warning)) << log.text();
        EXPECT_FALSE(log.has("no geometry"));
        EXPECT_TRUE(region_shape(ctx_.dbip, (std::string(c.bot) + ".r").c_str()).is_region);
        // The independent figures are in the file's own metres; the factor 1000 brings them to the
        // database's millimetres.
        gcv_test::expect_same_figures(gcv_test::database_figures(ctx_.dbip),
                                      gcv_test::independent_figures(c.path, true), 1000.0);
    }
}

TEST_F(Ply, HeaderLineWithoutKeywordIsPassedOver) {
    Scratch scratch;
    std::string text = ascii_ply("property list uchar int vertex_index\n", "3 0 1 2\n", 1);
    // The stray text goes in ahead of the first element line and ends with its own line break, so
    // the vertex element after it stays intact. The single face read at the end shows that parsing
    // went on normally.
    text.insert(text.find("element vertex"), "made by some tool 1.0\n");
    Log log;
    ASSERT_EQ(run("PLY Reader", scratch.write("sig.ply", text)), 1);
    EXPECT_TRUE(log.has("WARNING: passing over the header line that is no PLY keyword: made by some tool 1.0\n"))
        << log.text();
    EXPECT_EQ(bot_shape(ctx_.dbip, "sig.bot").faces, 1u);
}

// A BoT that no region holds is written as a region of its own, not refused with the process.
TEST_F(Ply, WriterTakesABotOutsideAnyRegionAsItsOwnRegion) {
    // A tetrahedron with three edges of 1000 along the axes, as flat x, y, z triples. The faces
    // below are triples of indices counted from 0, wound counter-clockwise seen from outside to
    // agree with RT_BOT_CCW.
    const fastf_t verts[] = {0, 0, 0, 1000, 0, 0, 0, 1000, 0, 0, 0, 1000};
    const int faces[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    // The BoT is put straight into the database, since the PLY reader would have made a region
    // around it.
    mk_bot(wdb(), "loose.bot", RT_BOT_SOLID, RT_BOT_CCW, 0, 4, 4, verts, faces, nullptr, nullptr);
    Scratch scratch;
    const std::string out = scratch.file("loose.ply");
    Log log;
    ASSERT_EQ(run("PLY Writer", out, {"-t", "asc"}), 1);
    EXPECT_FALSE(log.has("FAIL")) << log.text();
    const std::string text = slurp(out);
    // Four vertices and not twelve: corners shared by several faces are written once.
    EXPECT_NE(text.find("element vertex 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("element face 4\n"), std::string::npos) << text;
    // The leading line break ties the match to the start of a line; a vertex left in millimetres
    // would read 1000 0 0 and not match.
    EXPECT_NE(text.find("\n1 0 0"), std::string::npos) << text;  // millimetres become metres
}
