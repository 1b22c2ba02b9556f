// The STL plug-in: reading ASCII and binary STL into BoTs and regions, and writing regions back.

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include <zg/vert_tree.h>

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

// The loops below test a path for being empty and pass over that case, while tests built on a
// single sample name it in GCV_NEED before using it.
const std::string kSpiderBinary = sample("/usr/share/assimp/models/STL/Spider_binary.stl");
const std::string kSpiderAscii = sample("/usr/share/assimp/models/STL/Spider_ascii.stl");
const std::string kWuson = sample("/usr/share/assimp/models/STL/Wuson.stl");
const std::string kBlock = sample("/usr/share/doc/admesh/examples/block.stl");
const std::string kBinSolid = sample("/usr/share/openscad/testdata/scad/3D/features/import_bin_solid.stl");

// Puts the lowest byte first, the order binary STL uses, whatever the byte order of the host. For
// 3732, which is 0x0E94, the bytes are 94 0E 00 00.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k) s[k] = static_cast<char>((v >> (8 * k)) & 0xff);
    return s;
}

// Builds 80 header bytes, a four-byte count and 50 zero bytes per record, so the size is 84 + 50 *
// records. The count is independent of the records, which lets a test state a count that does not
// match the size: count 2 with 3 records gives 234 bytes where 184 are announced.
std::string binary_stl(const std::string &header, uint32_t count, size_t records) {
    std::string s = header;
    // Pads a short header with zeros and would cut a longer one, so the count lands at offset 80
    // in both cases.
    s.resize(80, '\0');
    s += le32(count);
    s += std::string(50 * records, '\0');
    return s;
}

// Two parts share the name "box". The first has a good facet and one that repeats a corner, and no
// colour. The second has a colour, a loop of four vertices and a good facet. Tests rely on these
// details for the degenerate count, the renaming and the colours, so a change here shifts their
// expected values.
const char *kTwoBoxes =
    "solid box\n"
    "  facet normal 0 0 1\n    outer loop\n      vertex 0 0 0\n      vertex 1 0 0\n"
    "      vertex 0 1 0\n    endloop\n  endfacet\n"
    "  facet normal 0 0 1\n    outer loop\n      vertex 0 0 0\n      vertex 0 0 0\n"
    "      vertex 0 1 0\n    endloop\n  endfacet\n"
    "endsolid box\n"
    "solid box\n"
    "  color 1 0 0.5\n"
    "  facet normal 0 0 1\n    outer loop\n      vertex 5 5 5\n      vertex 6 5 5\n"
    "      vertex 5 6 5\n      vertex 9 9 9\n    endloop\n  endfacet\n"
    "  facet normal 0 0 1\n    outer loop\n      vertex 5 5 5\n      vertex 5 6 5\n"
    "      vertex 5 5 6\n    endloop\n  endfacet\n"
    "endsolid box\n";

// The tests reach the plug-in through the fixture's filter() and run(), and look at the outcome in
// ctx_.dbip. Those that read several files into the same object names call fresh() between the
// runs, so that a result cannot be mistaken for one of an earlier run.
class Stl : public ContextTest {};

}  // namespace

TEST_F(Stl, DataTestRecognisesBothForms) {
    Scratch scratch;
    const gcv_filter *reader = filter("STL Reader");
    ASSERT_NE(reader, nullptr);
    struct Case {
        const char *what;
        std::string bytes;
        int expected;
    };
    // The size decides for binary: one record makes 134 bytes, which fits count 1 but not count 2,
    // where 184 are needed. A header starting with "solid" does not spoil a matching size. The
    // last case has 108 bytes with blanks where the count would be, so it fits neither form.
    const Case cases[] = {
        {"ascii", kTwoBoxes, 1},
        {"binary of one triangle", binary_stl("x", 1, 1), 1},
        {"binary with a wrong count", binary_stl("x", 2, 1), 0},
        {"fourteen bytes", "solid 1234567\n", 0},
        {"solid without endsolid, binary size", binary_stl("solid made by a binary writer", 1, 1), 1},
        {"solid without endsolid", std::string("solid x\n") + std::string(100, ' '), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reader->data_supported(scratch.write("f.stl", c.bytes).c_str()), c.expected);
    }
    // A null path and a path with no file behind it both have to give a plain 0, the same answer
    // as for foreign content.
    EXPECT_EQ(reader->data_supported(nullptr), 0);
    EXPECT_EQ(reader->data_supported(scratch.file("missing.stl").c_str()), 0);
}

TEST_F(Stl, UnknownArgumentIsReportedAndNothingRuns) {
    Log log;
    // The input does not exist either, but the test looks for the message about the argument,
    // which has to be reported whatever the path is.
    EXPECT_EQ(run("STL Reader", "whatever.stl", {"-x"}), 0);
    EXPECT_TRUE(log.has("unknown arguments: -x\n")) << log.text();
}

TEST_F(Stl, WriterWithoutTargetEndsTheProcess) {
    const gcv_filter *writer = filter("STL Writer");
    ASSERT_NE(writer, nullptr);
    // The death test runs the call in a child process and matches the text against its stderr, so
    // the test program itself survives the exit.
    EXPECT_DEATH(gcv_execute(&ctx_, writer, nullptr, 0, nullptr, nullptr),
                 "no target specified for conversion filter");
}

TEST_F(Stl, MissingInputIsLoggedAndRefused) {
    Scratch scratch;
    const std::string path = scratch.file("none.stl");
    Log log;
    EXPECT_EQ(run("STL Reader", path), 0);
    EXPECT_TRUE(log.has("Cannot open input file (" + path + ")\n"));
}

TEST_F(Stl, AsciiPartsBecomeOneRegionEach) {
    Scratch scratch;
    Log log;
    // The result is 1 although a facet is dropped and a loop has too many vertices: both are
    // logged and do not fail the run.
    ASSERT_EQ(run("STL Reader", scratch.write("two.stl", kTwoBoxes)), 1);
    EXPECT_TRUE(log.has("Converting Part: box.r\n"));
    EXPECT_TRUE(log.has("\t1 faces were degenerate\n"));
    EXPECT_TRUE(log.has("Non-triangular loop:\n"));
    // The degenerate facet repeats corners the first facet already brought in, so it adds neither
    // a face nor a vertex: 1 face and 3 vertices remain.
    const auto first = bot_shape(ctx_.dbip, "box.s");
    EXPECT_EQ(first.faces, 1u);
    EXPECT_EQ(first.vertices, 3u);
    const auto r1 = region_shape(ctx_.dbip, "box.r");
    EXPECT_TRUE(r1.is_region);
    // Without options the ids count up from 1000, and a part with no colour line gets 128 in its
    // components.
    EXPECT_EQ(r1.id, 1000);
    EXPECT_EQ(r1.rgb[0], 128);
    // The second part of that name gets new names, its own faces and the next id.
    const auto r2 = region_shape(ctx_.dbip, "box.r1");
    ASSERT_TRUE(r2.found) << log.text();
    EXPECT_EQ(r2.id, 1001);
    // Components in 0..1 are scaled to 0..255 and cut, not rounded: 0.5 * 255 = 127.5 gives 127.
    EXPECT_EQ(r2.rgb[0], 255);
    EXPECT_EQ(r2.rgb[1], 0);
    EXPECT_EQ(r2.rgb[2], 127);
    EXPECT_TRUE(region_shape(ctx_.dbip, "all").found);
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "box.s", "importer"), "gcv-stl");
}

// Found by fuzzing: a colour component far beyond 1 overflowed its conversion to an integer.
TEST_F(Stl, ColourComponentsOutsideTheUnitRangeAreHeldAtItsEnds) {
    Scratch scratch;
    const std::string text =
        "solid c\n color 2e13 -5 0.5\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n"
        "   vertex 0 1 0\n  endloop\n endfacet\nendsolid c\n";
    // 2e13 is held at 1 and gives 255, -5 is held at 0 and gives 0, and 0.5 lies inside the range
    // and still gives 127.
    ASSERT_EQ(run("STL Reader", scratch.write("c.stl", text)), 1);
    const auto r = region_shape(ctx_.dbip, "c.r");
    EXPECT_EQ(r.rgb[0], 255);
    EXPECT_EQ(r.rgb[1], 0);
    EXPECT_EQ(r.rgb[2], 127);
}

TEST_F(Stl, ConstantIdentAndMaterialOptions) {
    Scratch scratch;
    ASSERT_EQ(run("STL Reader", scratch.write("two.stl", kTwoBoxes),
                  {"--constant-ident", "--starting-ident", "7", "--material", "3"}),
              1);
    // Both parts carry the starting ident 7 here, where the default run gives them the successive
    // ids 1000 and 1001.
    EXPECT_EQ(region_shape(ctx_.dbip, "box.r").id, 7);
    EXPECT_EQ(region_shape(ctx_.dbip, "box.r1").id, 7);
    EXPECT_EQ(region_shape(ctx_.dbip, "box.r1").material, 3);
}

TEST_F(Stl, TruncatedInputEndsTheRunAndKeepsWhatWasRead) {
    Scratch scratch;
    // Two complete parts come before the one that breaks off after its first vertex. The run as a
    // whole fails, yet box.s must still be in the database.
    const std::string text = std::string(kTwoBoxes) +
                             "solid cut\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n";
    Log log;
    EXPECT_EQ(run("STL Reader", scratch.write("cut.stl", text)), 0);
    EXPECT_TRUE(log.has("Unexpected EOF while reading a loop in a part!\n"));
    EXPECT_TRUE(bot_shape(ctx_.dbip, "box.s").found);

    fresh();
    Log log2;
    // Thirty bytes do not even fill the 80-byte header, so the forced binary read runs out of
    // input at once.
    EXPECT_EQ(run("STL Reader", scratch.write("short.stl", std::string(30, 'x')), {"--binary"}), 0);
    EXPECT_TRUE(log2.has("Unexpected EOF in input file!\n"));
}

TEST_F(Stl, SpiderBinary) {
    GCV_NEED(kSpiderBinary);
    EXPECT_EQ(filter("STL Reader")->data_supported(kSpiderBinary.c_str()), 1);
    Log log;
    ASSERT_EQ(run("STL Reader", kSpiderBinary, {"--binary"}), 1);
    // A binary file brings no part name, so the solid and region are called s.stl and r.stl; the
    // Wuson and weld files below give the same names.
    const auto bot = bot_shape(ctx_.dbip, "s.stl");
    EXPECT_EQ(bot.vertices, 722u);
    EXPECT_EQ(bot.faces, 1312u);
    // Dropped facets are counted apart from the 1312 faces that were kept.
    EXPECT_TRUE(log.has("\t56 faces were degenerate\n"));
    const auto r = region_shape(ctx_.dbip, "r.stl");
    EXPECT_TRUE(r.is_region);
    EXPECT_EQ(r.id, 1000);
    EXPECT_EQ(r.material, 1);
    EXPECT_EQ(r.los, 100);
    // Binary input leaves the region without a colour, unlike ASCII input, which falls back to 128
    // 128 128.
    EXPECT_FALSE(r.has_colour);
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "s.stl", "importer"), "gcv-stl");
    EXPECT_TRUE(region_shape(ctx_.dbip, "all").found);
}

TEST_F(Stl, SpiderAscii) {
    GCV_NEED(kSpiderAscii);
    // The form is found without the binary flag. The vertex and face counts are those of the
    // binary spider, so both forms must weld and drop facets alike, while the names come from the
    // solid line.
    ASSERT_EQ(run("STL Reader", kSpiderAscii), 1);
    const auto bot = bot_shape(ctx_.dbip, "NoName_1.s");
    EXPECT_EQ(bot.vertices, 722u);
    EXPECT_EQ(bot.faces, 1312u);
    const auto r = region_shape(ctx_.dbip, "NoName_1.r");
    EXPECT_TRUE(r.has_colour);
    EXPECT_EQ(r.rgb[0], 128);
    EXPECT_EQ(r.rgb[1], 128);
    EXPECT_EQ(r.rgb[2], 128);
}

TEST_F(Stl, UpperCaseAsciiAndOpenscadBinary) {
    GCV_NEED(kBlock);
    // Being claimed and being read are separate matters: data_supported answers 0 for this file,
    // yet an explicit run reads it whole, with the 8 corners and 12 triangles of a box.
    EXPECT_EQ(filter("STL Reader")->data_supported(kBlock.c_str()), 0);
    ASSERT_EQ(run("STL Reader", kBlock), 1);
    const auto bot = bot_shape(ctx_.dbip, "Untitled1.s");
    EXPECT_EQ(bot.vertices, 8u);
    EXPECT_EQ(bot.faces, 12u);
    EXPECT_TRUE(region_shape(ctx_.dbip, "Untitled1.r").found);
    // This sample is asked for after the block checks, so those have already run if it is absent.
    GCV_NEED(kBinSolid);
    EXPECT_EQ(filter("STL Reader")->data_supported(kBinSolid.c_str()), 1);
}

TEST_F(Stl, WusonRoundTrip) {
    GCV_NEED(kWuson);
    ASSERT_EQ(run("STL Reader", kWuson, {"--binary"}), 1);
    const auto bot = bot_shape(ctx_.dbip, "s.stl");
    EXPECT_EQ(bot.vertices, 2023u);
    EXPECT_EQ(bot.faces, 3732u);

    Scratch scratch;
    const std::string out = scratch.file("wuson.stl");
    {
        Log log;
        ASSERT_EQ(run("STL Writer", out, {"--binary"}), 1);
        EXPECT_TRUE(log.has("3732 triangles written\n")) << log.text();
    }
    const std::string bytes = slurp(out);
    // 84 + 50 * 3732 = 186684, so the size alone shows that no record is lost or added.
    ASSERT_EQ(bytes.size(), 186684u);
    // The text is 36 characters long and the byte after it is zero. It also does not begin with
    // "solid", which readers could take for the ASCII form.
    EXPECT_EQ(bytes.substr(0, 36), "Zarvik generated STL FILE (Units=mm)");
    EXPECT_EQ(bytes[36], '\0');
    EXPECT_EQ(bytes.substr(80, 4), le32(3732));
    // The check with the outside program is optional: the shell's "command -v" returns 0 when
    // assimp can be found, and otherwise the block is passed over.
    if (system("command -v assimp >/dev/null 2>&1") == 0) {
        const std::string report = scratch.file("info.txt");
        ASSERT_EQ(system(("assimp info " + out + " > " + report + " 2>&1").c_str()), 0);
        const std::string text = slurp(report);
        const size_t at = text.find("Faces:");
        ASSERT_NE(at, std::string::npos) << text;
        // Six is the length of "Faces:"; stoi skips the blanks that follow and stops after the
        // digits.
        EXPECT_EQ(std::stoi(text.substr(at + 6)), 3732);
    }

    const std::string ascii = scratch.file("wuson_ascii.stl");
    ASSERT_EQ(run("STL Writer", ascii), 1);
    const std::string text = slurp(ascii);
    EXPECT_EQ(text.rfind("solid /all/r.stl\n", 0), 0u);
    // "endsolid" contains "solid" at offset 3, so the next match after the opening line must be
    // the one inside the closing line. That shows no second solid opens before the first is
    // closed. If neither were found, npos and npos + 3 would differ and the check would still
    // fail.
    EXPECT_EQ(text.find("solid /all/r.stl\n", 1), text.find("endsolid /all/r.stl\n") + 3);
    // The database still holds the region from the binary read, so it is renewed before the ASCII
    // file is read back.
    fresh();
    ASSERT_EQ(run("STL Reader", ascii), 1);
    // The part name "/all/r.stl" has its leading slash trimmed and the inner one made '_'.
    EXPECT_TRUE(region_shape(ctx_.dbip, "all_r.stl.r").found);
    EXPECT_EQ(bot_shape(ctx_.dbip, "all_r.stl.s").faces, 3732u);
}

TEST_F(Stl, WriterUnitsAndFolderNames) {
    Scratch scratch;
    ASSERT_EQ(run("STL Reader", scratch.write("two.stl", kTwoBoxes)), 1);
    // A copy is changed, so the later runs in this test keep the fixture's own scale.
    gcv_opts inches = opts_;
    inches.scale_factor = 25.4;
    const std::string out = scratch.file("in.stl");
    ASSERT_EQ(run("STL Writer", out, {"--binary"}, &inches), 1);
    EXPECT_EQ(slurp(out).substr(0, 36), "Zarvik generated STL FILE (Units=in)");

    const std::string folder = scratch.file("parts");
    // The folder has to exist before the writer runs; the test on a region file that cannot be
    // opened shows what happens otherwise.
    std::filesystem::create_directories(folder);
    ASSERT_EQ(run("STL Writer", folder, {"--output-dir"}), 1);
    // The file is named after the region's path: "/all/box.r" loses its leading slash, the inner
    // slash becomes '@' and the dot becomes '_'. The solid line inside keeps the path unchanged.
    const std::string one = slurp(folder + "/all@box_r.stl");
    EXPECT_EQ(one.rfind("solid /all/box.r\n", 0), 0u) << one;

    Log log;
    // With a single output file, a path that cannot be opened is an ordinary failure: the run
    // returns 0 and logs it. With --output-dir the process exits instead.
    EXPECT_EQ(run("STL Writer", scratch.file("no/such/folder.stl"), {"--binary"}), 0);
    EXPECT_TRUE(log.has("cannot open binary output file ("));
}

TEST_F(Stl, RegionFileThatCannotBeOpenedEndsTheProcess) {
    Scratch scratch;
    ASSERT_EQ(run("STL Reader", scratch.write("two.stl", kTwoBoxes)), 1);
    const std::string missing = scratch.file("no/such/folder");
    // Each run happens in a child process that must exit with code 1. The parent keeps its
    // database, so the second form can be tried on the same regions without reading the input
    // again.
    EXPECT_EXIT(run("STL Writer", missing, {"--output-dir", "--binary"}), ::testing::ExitedWithCode(1),
                "ERROR: Cannot open binary output file");
    EXPECT_EXIT(run("STL Writer", missing, {"--output-dir"}), ::testing::ExitedWithCode(1),
                "Cannot open ASCII output file");
}

// Without the binary flag the form is taken from the content: binary files (also those whose
// header begins with "solid") and ASCII files come in whole, as meshio reads them.
TEST_F(Stl, FormIsTakenFromTheContent) {
    if (!gcv_test::have_meshio()) GTEST_SKIP() << "python3-meshio not installed";
    struct Case {
        const char *name;
        std::string path;
        size_t degenerate;  // dropped by the reader, kept by meshio when not exactly repeated
    };
    const Case cases[] = {
        {"binary", kSpiderBinary, 0},
        {"ascii", kSpiderAscii, 0},
        {"binary from 3ds max", sample("/usr/share/assimp/models/STL/3DSMaxExport.STL"), 0},
        {"binary whose header begins with solid", kBinSolid, 0},
        {"binary, sphere with a hole", sample("/usr/share/assimp/models/STL/sphereWithHole.stl"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path.empty()) continue;
        fresh();
        // No flag is passed, so the reader must pick the form itself. Taking a binary file for
        // text because of its "solid" header would show up as different figures below.
        ASSERT_EQ(run("STL Reader", c.path), 1);
        gcv_test::expect_same_figures(gcv_test::database_figures(ctx_.dbip),
                                      gcv_test::independent_figures(c.path, false));
    }
}

TEST_F(Stl, BinaryFlagRefusesAFileOfAnotherSize) {
    Scratch scratch;
    struct Case {
        const char *name;
        std::string path;
        std::string message;
    };
    // The second file has 84 + 3 * 50 = 234 bytes while its count of 2 calls for 84 + 2 * 50 =
    // 184. For the ASCII text the expected message stops before the facet count, because that
    // number would come from whatever characters stand at offset 80.
    const Case cases[] = {
        {"ascii", scratch.write("a.stl", kTwoBoxes),
         "it has " + std::to_string(strlen(kTwoBoxes)) + " bytes, its header's"},
        {"binary with one record too many", scratch.write("b.stl", binary_stl("x", 2, 3)),
         "it has 234 bytes, its header's 2 facets need 184\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        EXPECT_EQ(run("STL Reader", c.path, {"--binary"}), 0);
        EXPECT_TRUE(log.has("Input file (" + c.path + ") is not binary STL: " + c.message)) << log.text();
        // A refused file must leave no solid behind, so the size has to be checked before the
        // import writes its result.
        EXPECT_FALSE(bot_shape(ctx_.dbip, "s.stl").found);
    }
    GCV_NEED(kSpiderAscii);
    Log log;
    EXPECT_EQ(run("STL Reader", kSpiderAscii, {"--binary"}), 0);
    EXPECT_TRUE(log.has("is not binary STL")) << log.text();
    EXPECT_FALSE(region_shape(ctx_.dbip, "all").found);
}

TEST_F(Stl, InputOfNeitherFormIsRefused) {
    Scratch scratch;
    struct Case {
        const char *name;
        std::string bytes;
    };
    // Both cut files hold two records, 184 bytes, and announce three, which need 234. A header
    // beginning with "solid" must not send such a file to the text parser.
    const Case cases[] = {
        {"empty", ""},
        {"text that is no solid", "facet normal 0 0 1\n"},
        {"binary cut short", binary_stl("x", 3, 2)},
        {"binary header beginning with solid, cut short", binary_stl("solid x", 3, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.write("n.stl", c.bytes);
        Log log;
        EXPECT_EQ(run("STL Reader", path), 0);
        EXPECT_TRUE(log.has("Input file (" + path + ") is not STL: it neither begins with \"solid\"")) << log.text();
        // Refusal has to come before parsing; otherwise the log would fill with complaints about
        // single lines.
        EXPECT_FALSE(log.has("Unrecognized line"));
    }
    // An empty solid is ASCII STL that holds nothing.
    Log log;
    // Leading blanks before "solid" are accepted. The run succeeds with 1 even though the part is
    // ignored for having no solids.
    EXPECT_EQ(run("STL Reader", scratch.write("e.stl", "  solid e\nendsolid e\n")), 1);
    EXPECT_TRUE(log.has("\te.r has no solid parts, ignoring\n")) << log.text();
}

namespace {

// Facets as nine corner coordinates each.
using Facets = std::vector<double>;

// Binary STL holds floats: the corners are taken as floats.
std::string binary_stl_of(const Facets &corners) {
    // Asks for zero records because the real ones are appended below; the count comes from the
    // nine coordinates per facet.
    std::string s = binary_stl("weld", static_cast<uint32_t>(corners.size() / 9), 0);
    for (size_t f = 0; f < corners.size(); f += 9) {
        // Three normal components, here 0 0 1, and nine coordinates make 48 bytes; the two zero
        // bytes added after them complete the 50-byte record. The floats are copied in host order,
        // which matches the format on a little-endian machine.
        float rec[12] = {0, 0, 1};
        for (int k = 0; k < 9; ++k) rec[3 + k] = static_cast<float>(corners[f + k]);
        s.append(reinterpret_cast<const char *>(rec), sizeof(rec));
        s.append(2, '\0');
    }
    return s;
}

std::string ascii_stl_of(const Facets &corners) {
    std::string s = "solid weld\n";
    char line[128];
    for (size_t f = 0; f < corners.size(); f += 9) {
        s += " facet normal 0 0 1\n  outer loop\n";
        for (int k = 0; k < 3; ++k) {
            // Seventeen significant digits bring a double back unchanged, and a negative zero
            // keeps its sign. A number takes at most 24 characters, so a line stays below 90 and
            // fits the buffer.
            snprintf(line, sizeof(line), "   vertex %.17g %.17g %.17g\n", corners[f + 3 * k], corners[f + 3 * k + 1],
                     corners[f + 3 * k + 2]);
            s += line;
        }
        s += "  endloop\n endfacet\n";
    }
    return s + "endsolid weld\n";
}

// The mesh a vertex tree makes of the corners, in file order, degenerate facets dropped.
struct Mesh {
    // Three coordinates per vertex and three vertex indices per face, both flat, so two meshes can
    // be compared element by element.
    std::vector<double> vertices;
    std::vector<int> faces;
};

// Gives the expected result by feeding the corners one at a time to a vertex tree. The order
// matters: the first of several near corners becomes the stored vertex, and the indices follow
// from the insertions.
Mesh tree_mesh(const Facets &corners, double dist_sq) {
    zg_vert_tree *tree = zg_vert_tree_create();
    Mesh m;
    for (size_t f = 0; f < corners.size(); f += 9) {
        int idx[3];
        for (int k = 0; k < 3; ++k)
            idx[k] = static_cast<int>(
                zg_vert_tree_add(tree, corners[f + 3 * k], corners[f + 3 * k + 1], corners[f + 3 * k + 2], dist_sq));
        // Two equal indices mean the corners were merged, so the facet has no area and is left
        // out. Its vertices stay in the tree and still count in the comparison.
        if (idx[0] != idx[1] && idx[1] != idx[2] && idx[0] != idx[2]) m.faces.insert(m.faces.end(), idx, idx + 3);
    }
    // Has to copy before the tree is destroyed, since the array goes with it.
    m.vertices.assign(tree->the_array, tree->the_array + 3 * tree->vert_count);
    zg_vert_tree_destroy(tree);
    return m;
}

// Returns an empty mesh when the object is missing or cannot be read, which then fails the
// comparison with the non-empty expected mesh instead of crashing the test.
Mesh read_mesh(db_i *dbip, const char *name) {
    Mesh m;
    directory *dp = db_lookup(dbip, name, 0);
    rt_db_internal ip;
    if (!dp || rt_db_get_internal(&ip, dp, dbip, nullptr) < 0) return m;
    const auto *bot = static_cast<const rt_bot_internal *>(ip.idb_ptr);
    // The vectors take copies, so the mesh outlives the release of the internal form below.
    m.vertices.assign(bot->vertices, bot->vertices + 3 * bot->num_vertices);
    m.faces.assign(bot->faces, bot->faces + 3 * bot->num_faces);
    rt_db_free_internal(&ip);
    return m;
}

// n x n grid points joined into two facets per square, every inner point shared by six.
Facets grid_facets(int n, float step, float offset) {
    // For n = 30 there are 29 * 29 squares and so 1682 facets on 900 points. Coordinates are
    // computed as floats, so a point gives the same bits in each facet that uses it.
    Facets out;
    auto at = [&](int i, int j) {
        return std::array<double, 3>{offset + i * step, offset + j * step, offset};
    };
    for (int i = 0; i + 1 < n; ++i)
        for (int j = 0; j + 1 < n; ++j)
            for (const auto &tri : {std::array{at(i, j), at(i + 1, j), at(i + 1, j + 1)},
                                    std::array{at(i, j), at(i + 1, j + 1), at(i, j + 1)}})
                for (const auto &p : tri) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Facets whose corners lie around a few centres, each moved by up to `spread` on every axis: some
// corners of one centre lie within the tolerance of each other and some do not.
Facets cluster_facets(int facets, float spread) {
    Facets out;
    // A fixed seed makes the corners the same in each run, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&seed] {
        // The product wraps at 32 bits, which is well defined for unsigned values. Dropping the
        // low 8 bits leaves 24, which a float holds exactly, so dividing by 2^24 stays below 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;  // [0, 1)
    };
    for (int f = 0; f < facets; ++f)
        for (int k = 0; k < 3; ++k) {
            // The three corners of a facet lie 0, 13 and 26 steps apart modulo 40, so they belong
            // to different centres and the facet does not collapse. Centre 13, for example, lies
            // at (3, 5.25, 3.5). With a spread of 0.0004, two corners of one centre can differ by
            // up to 0.0008 on an axis, on either side of the 0.0005 tolerance.
            const int centre = (f * 7 + k * 13) % 40;
            for (int a = 0; a < 3; ++a)
                out.push_back(static_cast<float>(centre % 5 + (centre / 5) * (a == 1) + 0.25f * a) +
                              (2 * next() - 1) * spread);
        }
    return out;
}

// Keeps the order of the parts, because the indices in the tree depend on which corners came
// before.
Facets joined(std::initializer_list<Facets> parts) {
    Facets out;
    for (const Facets &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

// Every corner gets the index the vertex tree of the merge tolerance gives it, in file order:
// exact repeats, points near one another within and beyond the tolerance (also across the
// coordinate 0), zero and negative tolerances, signed zeros, and coordinates too large for the
// tolerance, where a repeat of a vertex can miss it in the tree.
TEST_F(Stl, MeshIsTheVertexTreesMesh) {
    // Doubles near 1e17 are 16 apart, so next is 1e17 + 16. As floats the two would be the same
    // value, which is why the case using them goes through ASCII.
    const double z = 0.0, nz = -0.0, big = 1e17, next = std::nextafter(1e17, 2e17);
    struct Case {
        const char *name;
        Facets corners;
        // The two tolerances are set separately so that a case can use a squared value of -1,
        // which is the square of no distance.
        double dist, dist_sq;
        bool ascii;
    };
    const Case cases[] = {
        {"shared grid corners", grid_facets(30, 0.5f, 1.0f), 0.0005, 2.5e-7, false},
        {"corners within and beyond the tolerance", cluster_facets(300, 0.0004f), 0.0005, 2.5e-7, false},
        {"near corners after many shared ones",
         joined({grid_facets(30, 0.5f, 10.0f), cluster_facets(300, 0.0004f)}), 0.0005, 2.5e-7, false},
        {"near corners on both sides of 0", {z, z, z, 1, z, z, z, 1, z, -0.0004, z, z, 1, z, z, z, 1, z}, 0.0005,
         2.5e-7, false},
        {"zero tolerance", joined({grid_facets(10, 0.5f, 1.0f), cluster_facets(100, 1e-6f)}), 0, 0, false},
        {"negative tolerance", grid_facets(10, 0.5f, 1.0f), 0, -1, false},
        {"signed zeros", {z, z, z, 1, z, z, z, 1, z, nz, nz, nz, z, 1, z, 1, nz, z, nz, z, nz, nz, 1, nz, 1, 1, nz},
         0.0005, 2.5e-7, false},
        {"coordinates too large for the tolerance",
         joined({grid_facets(10, 0.5f, 1.0f), grid_facets(10, 1e20f, 1e22f), grid_facets(10, 0.5f, 1.0f),
                 cluster_facets(100, 0.0004f)}),
         0.0005, 2.5e-7, false},
        // The cut between the two neighbouring values rounds onto the first: its repeat descends
        // to the second and is stored again.
        {"neighbouring large values", {big, z, z, next, z, z, z, 1, z, big, z, z, z, z, 1, z, 1, z}, 0.0005, 2.5e-7,
         true},
    };
    Scratch scratch;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        gcv_opts opts = opts_;
        opts.calculational_tolerance.dist = c.dist;
        opts.calculational_tolerance.dist_sq = c.dist_sq;
        Facets corners = c.corners;
        if (c.ascii) {
            ASSERT_EQ(run("STL Reader", scratch.write("weld.stl", ascii_stl_of(corners)), {}, &opts), 1);
        } else {
            // Narrows the corners in place, so the expected tree sees exactly the values the
            // binary file holds.
            for (double &v : corners) v = static_cast<float>(v);
            ASSERT_EQ(run("STL Reader", scratch.write("weld.stl", binary_stl_of(corners)), {"--binary"}, &opts), 1);
        }
        const Mesh want = tree_mesh(corners, c.dist_sq), got = read_mesh(ctx_.dbip, c.ascii ? "weld.s" : "s.stl");
        EXPECT_EQ(got.vertices.size(), want.vertices.size());
        // Compares exactly, with no allowance for rounding, though 0.0 and -0.0 count as equal
        // here.
        EXPECT_TRUE(got.vertices == want.vertices);
        EXPECT_TRUE(got.faces == want.faces);
    }
}
