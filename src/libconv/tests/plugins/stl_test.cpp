// The STL plug-in: reading ASCII and binary STL into BoTs and regions, and writing regions back.

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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

const std::string kSpiderBinary = sample("/usr/share/assimp/models/STL/Spider_binary.stl");
const std::string kSpiderAscii = sample("/usr/share/assimp/models/STL/Spider_ascii.stl");
const std::string kWuson = sample("/usr/share/assimp/models/STL/Wuson.stl");
const std::string kBlock = sample("/usr/share/doc/admesh/examples/block.stl");
const std::string kBinSolid = sample("/usr/share/openscad/testdata/scad/3D/features/import_bin_solid.stl");

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int k = 0; k < 4; ++k) s[k] = static_cast<char>((v >> (8 * k)) & 0xff);
    return s;
}

std::string binary_stl(const std::string &header, uint32_t count, size_t records) {
    std::string s = header;
    s.resize(80, '\0');
    s += le32(count);
    s += std::string(50 * records, '\0');
    return s;
}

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
    EXPECT_EQ(reader->data_supported(nullptr), 0);
    EXPECT_EQ(reader->data_supported(scratch.file("missing.stl").c_str()), 0);
}

TEST_F(Stl, UnknownArgumentIsReportedAndNothingRuns) {
    Log log;
    EXPECT_EQ(run("STL Reader", "whatever.stl", {"-x"}), 0);
    EXPECT_TRUE(log.has("unknown arguments: -x\n")) << log.text();
}

TEST_F(Stl, WriterWithoutTargetEndsTheProcess) {
    const gcv_filter *writer = filter("STL Writer");
    ASSERT_NE(writer, nullptr);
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
    ASSERT_EQ(run("STL Reader", scratch.write("two.stl", kTwoBoxes)), 1);
    EXPECT_TRUE(log.has("Converting Part: box.r\n"));
    EXPECT_TRUE(log.has("\t1 faces were degenerate\n"));
    EXPECT_TRUE(log.has("Non-triangular loop:\n"));
    const auto first = bot_shape(ctx_.dbip, "box.s");
    EXPECT_EQ(first.faces, 1u);
    EXPECT_EQ(first.vertices, 3u);
    const auto r1 = region_shape(ctx_.dbip, "box.r");
    EXPECT_TRUE(r1.is_region);
    EXPECT_EQ(r1.id, 1000);
    EXPECT_EQ(r1.rgb[0], 128);
    // The second part of that name gets new names, its own faces and the next id.
    const auto r2 = region_shape(ctx_.dbip, "box.r1");
    ASSERT_TRUE(r2.found) << log.text();
    EXPECT_EQ(r2.id, 1001);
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
    EXPECT_EQ(region_shape(ctx_.dbip, "box.r").id, 7);
    EXPECT_EQ(region_shape(ctx_.dbip, "box.r1").id, 7);
    EXPECT_EQ(region_shape(ctx_.dbip, "box.r1").material, 3);
}

TEST_F(Stl, TruncatedInputEndsTheRunAndKeepsWhatWasRead) {
    Scratch scratch;
    const std::string text = std::string(kTwoBoxes) +
                             "solid cut\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n";
    Log log;
    EXPECT_EQ(run("STL Reader", scratch.write("cut.stl", text)), 0);
    EXPECT_TRUE(log.has("Unexpected EOF while reading a loop in a part!\n"));
    EXPECT_TRUE(bot_shape(ctx_.dbip, "box.s").found);

    fresh();
    Log log2;
    EXPECT_EQ(run("STL Reader", scratch.write("short.stl", std::string(30, 'x')), {"--binary"}), 0);
    EXPECT_TRUE(log2.has("Unexpected EOF in input file!\n"));
}

TEST_F(Stl, SpiderBinary) {
    GCV_NEED(kSpiderBinary);
    EXPECT_EQ(filter("STL Reader")->data_supported(kSpiderBinary.c_str()), 1);
    Log log;
    ASSERT_EQ(run("STL Reader", kSpiderBinary, {"--binary"}), 1);
    const auto bot = bot_shape(ctx_.dbip, "s.stl");
    EXPECT_EQ(bot.vertices, 722u);
    EXPECT_EQ(bot.faces, 1312u);
    EXPECT_TRUE(log.has("\t56 faces were degenerate\n"));
    const auto r = region_shape(ctx_.dbip, "r.stl");
    EXPECT_TRUE(r.is_region);
    EXPECT_EQ(r.id, 1000);
    EXPECT_EQ(r.material, 1);
    EXPECT_EQ(r.los, 100);
    EXPECT_FALSE(r.has_colour);
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "s.stl", "importer"), "gcv-stl");
    EXPECT_TRUE(region_shape(ctx_.dbip, "all").found);
}

TEST_F(Stl, SpiderAscii) {
    GCV_NEED(kSpiderAscii);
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
    EXPECT_EQ(filter("STL Reader")->data_supported(kBlock.c_str()), 0);
    ASSERT_EQ(run("STL Reader", kBlock), 1);
    const auto bot = bot_shape(ctx_.dbip, "Untitled1.s");
    EXPECT_EQ(bot.vertices, 8u);
    EXPECT_EQ(bot.faces, 12u);
    EXPECT_TRUE(region_shape(ctx_.dbip, "Untitled1.r").found);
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
    ASSERT_EQ(bytes.size(), 186684u);
    EXPECT_EQ(bytes.substr(0, 36), "Zarvik generated STL FILE (Units=mm)");
    EXPECT_EQ(bytes[36], '\0');
    EXPECT_EQ(bytes.substr(80, 4), le32(3732));
    if (system("command -v assimp >/dev/null 2>&1") == 0) {
        const std::string report = scratch.file("info.txt");
        ASSERT_EQ(system(("assimp info " + out + " > " + report + " 2>&1").c_str()), 0);
        const std::string text = slurp(report);
        const size_t at = text.find("Faces:");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(std::stoi(text.substr(at + 6)), 3732);
    }

    const std::string ascii = scratch.file("wuson_ascii.stl");
    ASSERT_EQ(run("STL Writer", ascii), 1);
    const std::string text = slurp(ascii);
    EXPECT_EQ(text.rfind("solid /all/r.stl\n", 0), 0u);
    EXPECT_EQ(text.find("solid /all/r.stl\n", 1), text.find("endsolid /all/r.stl\n") + 3);
    fresh();
    ASSERT_EQ(run("STL Reader", ascii), 1);
    // The part name "/all/r.stl" has its leading slash trimmed and the inner one made '_'.
    EXPECT_TRUE(region_shape(ctx_.dbip, "all_r.stl.r").found);
    EXPECT_EQ(bot_shape(ctx_.dbip, "all_r.stl.s").faces, 3732u);
}

TEST_F(Stl, WriterUnitsAndFolderNames) {
    Scratch scratch;
    ASSERT_EQ(run("STL Reader", scratch.write("two.stl", kTwoBoxes)), 1);
    gcv_opts inches = opts_;
    inches.scale_factor = 25.4;
    const std::string out = scratch.file("in.stl");
    ASSERT_EQ(run("STL Writer", out, {"--binary"}, &inches), 1);
    EXPECT_EQ(slurp(out).substr(0, 36), "Zarvik generated STL FILE (Units=in)");

    const std::string folder = scratch.file("parts");
    std::filesystem::create_directories(folder);
    ASSERT_EQ(run("STL Writer", folder, {"--output-dir"}), 1);
    const std::string one = slurp(folder + "/all@box_r.stl");
    EXPECT_EQ(one.rfind("solid /all/box.r\n", 0), 0u) << one;

    Log log;
    EXPECT_EQ(run("STL Writer", scratch.file("no/such/folder.stl"), {"--binary"}), 0);
    EXPECT_TRUE(log.has("cannot open binary output file ("));
}

TEST_F(Stl, RegionFileThatCannotBeOpenedEndsTheProcess) {
    Scratch scratch;
    ASSERT_EQ(run("STL Reader", scratch.write("two.stl", kTwoBoxes)), 1);
    const std::string missing = scratch.file("no/such/folder");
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
        EXPECT_FALSE(log.has("Unrecognized line"));
    }
    // An empty solid is ASCII STL that holds nothing.
    Log log;
    EXPECT_EQ(run("STL Reader", scratch.write("e.stl", "  solid e\nendsolid e\n")), 1);
    EXPECT_TRUE(log.has("\te.r has no solid parts, ignoring\n")) << log.text();
}
