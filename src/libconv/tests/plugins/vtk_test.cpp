// The VTK plug-in: the content test, the header lines and the dataset converters.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include <tracer/binunif.h>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;
using gcv_test::bot_shape;
using gcv_test::region_shape;
using gcv_test::sample;
using gcv_test::slurp;

namespace {

// Only the meshio test at the end of this group reads this model, and it names it to GCV_NEED
// before anything else. The other tests write their input by hand.
const std::string kWusonStl = sample("/usr/share/assimp/models/STL/Wuson.stl");

std::string legacy(const std::string &dataset, const std::string &body) {
    return "# vtk DataFile Version 3.0\nmade by hand\nASCII\nDATASET " + dataset + "\n" + body;
}

// Most tests follow one path: bytes go to a scratch file, run() converts it into the database of
// ctx_, and the test then looks up objects by name or searches the log. A second conversion in one
// test comes after fresh(), so that objects of the first cannot satisfy, or spoil, the checks on
// the second.
class Vtk : public ContextTest {
  protected:
    // The names are exact and numbered by the reader, so a false answer is used as evidence too:
    // it shows that an element was dropped and not merely converted.
    bool exists(const char *name) { return db_lookup(ctx_.dbip, name, 0) != nullptr; }
};

}  // namespace

// Calls the filter's content test directly, without converting anything.
TEST_F(Vtk, ContentTest) {
    Scratch scratch;
    const gcv_filter *f = filter("VTK Reader (auto)");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->mime_type, 0u);
    struct Case {
        const char *what;
        const char *bytes;
        int expected;
    };
    // The legacy signature must start at the first byte, so two leading spaces are enough to
    // refuse it. The XML form may have white space, a declaration and several comments before its
    // root element. The unclosed comment contains "<VTKFile>", so a plain search for that text
    // would wrongly answer 1.
    const Case cases[] = {
        {"legacy", "# vtk DataFile Version 2.0\n", 1},
        {"legacy after spaces", "  # vtk DataFile Version 2.0\n", 0},
        {"xml with declaration and comments", " \n<?xml version=\"1.0\"?>\n<!-- a -->\n<!-- b -->\n<VTKFile>", 1},
        {"unclosed comment", "<!-- a <VTKFile>", 0},
        {"other", "solid x\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The file keeps the same .vtk name in each case, so only its bytes can change the answer.
        EXPECT_EQ(f->data_supported(scratch.write("f.vtk", c.bytes).c_str()), c.expected);
    }
    // No bytes at all, and no path at all, are both answered with 0 and not with a failure.
    EXPECT_EQ(f->data_supported(scratch.write("empty.vtk", "").c_str()), 0);
    EXPECT_EQ(f->data_supported(nullptr), 0);
}

// Each input stops the reader at a different point of the header. The result must be 0 and the log
// must hold the message for that point, so the wording is part of what is tested.
TEST_F(Vtk, HeaderLinesAreStrict) {
    Scratch scratch;
    struct Case {
        const char *what;
        std::string bytes;
        const char *message;
    };
    const Case cases[] = {
        {"xml", "<?xml version=\"1.0\"?>\n<VTKFile/>\n", "vtk_read: XML VTK (.vtp/.vtu/...) is not yet supported"},
        {"blank before ASCII", "# vtk DataFile Version 3.0\nh\n\nASCII\nDATASET POLYDATA\n",
         "vtk_read: expected 'ASCII' on line 3, got ''\n"},
        {"binary", "# vtk DataFile Version 3.0\nh\nBINARY\nDATASET POLYDATA\n",
         "vtk_read: Binary legacy VTK is not yet supported."},
        {"dataset alone", "# vtk DataFile Version 3.0\nh\nASCII\nDATASET\n",
         "vtk_read: expected 'DATASET <type>' on line 4\n"},
        {"unknown kind", legacy("FANCY", ""), "vtk_read: DATASET FANCY is not yet supported.\n"},
        {"not legacy", "hello\n", "vtk_read: not a legacy VTK file ("},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new log for each case keeps a message of an earlier case from passing a later one.
        Log log;
        EXPECT_EQ(run("VTK Reader", scratch.write("h.vtk", c.bytes)), 0);
        EXPECT_TRUE(log.has(c.message)) << log.text();
    }
}

TEST_F(Vtk, NoGeometryStillWritesAllWithItsAttributes) {
    Scratch scratch;
    Log log;
    // FIELD announces two arrays, each as name, components, tuples and type. The first holds 1 x 1
    // = 1 value and gives "5"; the second holds 1 x 0 = 0 values and gives an empty string. The
    // run reports 0, yet the attributes checked below are still on "all".
    EXPECT_EQ(run("VTK Reader", scratch.write("e.vtk", legacy("POLYDATA", "FIELD f 2\nfive 1 1 double\n5\nnone 1 0 double\n"))), 0);
    EXPECT_TRUE(log.has("vtk_read: warning, no geometry was created from "));
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "all", "importer"), "gcv-vtk");
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "all", "vtk_dataset"), "POLYDATA");
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "all", "vtk_header"), "made by hand");
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "all", "five"), "5");
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "all", "none"), "");
}

TEST_F(Vtk, PolydataMeshAndVertexSpheres) {
    Scratch scratch;
    // The polygon has five corners and becomes 5 - 2 = 3 triangles. Of the two vertex cells, the
    // first names point 0 and gets a sphere; the second names point 9, outside the five points,
    // and is dropped without failing the conversion.
    const std::string body =
        "POINTS 5 float\n0 0 0 1 0 0 1 1 0 0 1 0 0 0 1\n"
        "POLYGONS 1 6\n5 0 1 2 3 4\n"
        "VERTICES 2 4\n1 0\n1 9\n";
    ASSERT_EQ(run("VTK Reader", scratch.write("p.vtk", legacy("POLYDATA", body))), 1);
    EXPECT_EQ(bot_shape(ctx_.dbip, "vtk.bot").faces, 3u);
    EXPECT_TRUE(exists("vtk.vert0.sph"));
    EXPECT_FALSE(exists("vtk.vert1.sph"));

    fresh();
    Log log;
    // With points and vertex cells but no polygons, the points themselves become vtk.pnts. The
    // VERTICES section then adds nothing, which the reader says in the log.
    ASSERT_EQ(run("VTK Reader", scratch.write("q.vtk", legacy("POLYDATA", "POINTS 2 float\n0 0 0 1 1 1\nVERTICES 1 2\n1 0\n"))), 1);
    EXPECT_TRUE(exists("vtk.pnts"));
    EXPECT_TRUE(log.has("vtk_read: POLYDATA VERTICES reference existing pnts (no-op)\n"));
}

TEST_F(Vtk, PolydataLines) {
    Scratch scratch;
    // One polyline of four indices, 0 0 1 2, has three segments. The first runs from point 0 to
    // itself and has no length, so it is left out and uses up no number: 0-1 and 1-2 become line0
    // and line1, and line2 must not exist.
    const std::string body = "POINTS 3 float\n0 0 0 1 0 0 1 1 0\nLINES 1 5\n4 0 0 1 2\n";
    ASSERT_EQ(run("VTK Reader", scratch.write("l.vtk", legacy("POLYDATA", body)), {"--lines", "rcc"}), 1);
    EXPECT_TRUE(exists("vtk.line0.rcc"));
    EXPECT_TRUE(exists("vtk.line1.rcc"));
    EXPECT_FALSE(exists("vtk.line2.rcc"));
    fresh();
    Log log;
    // The result is not checked here; the test fixes only that an unknown mode is named in the log
    // and the LINES section skipped.
    run("VTK Reader", scratch.write("l.vtk", legacy("POLYDATA", body)), {"--lines", "wiggle"});
    EXPECT_TRUE(log.has("vtk_read: unknown --lines mode 'wiggle'; skipping LINES\n"));
}

TEST_F(Vtk, UnstructuredGridArbsAndBot) {
    Scratch scratch;
    // By type number the cells are two hexahedra (12), a triangle (5) and a polygon (7). The two
    // hexahedra use the same eight points, and each must still get its own solid.
    const std::string body =
        "POINTS 12 float\n0 0 0 1 0 0 1 1 0 0 1 0 0 0 1 1 0 1 1 1 1 0 1 1\n"
        "2 0 0 3 0 0 3 1 0 2 1 0\n"
        "CELLS 4 30\n8 0 1 2 3 4 5 6 7\n8 0 1 2 3 4 5 6 7\n3 8 9 10\n4 8 9 10 11\n"
        "CELL_TYPES 4\n12\n12\n5\n7\n";
    const std::string path = scratch.write("u.vtk", legacy("UNSTRUCTURED_GRID", body));
    {
        Log log;
        ASSERT_EQ(run("VTK Reader", path), 1);
        EXPECT_TRUE(exists("vtk.cell0.arb8"));
        EXPECT_TRUE(exists("vtk.cell1.arb8"));
        EXPECT_EQ(bot_shape(ctx_.dbip, "vtk.cells.bot").faces, 1u);
        EXPECT_TRUE(log.has("vtk_read: skipping unsupported cell type 7\n"));
    }
    fresh();
    ASSERT_EQ(run("VTK Reader", path, {"--cells", "bot"}), 1);
    // With everything in one mesh, each hexahedron gives 6 sides x 2 = 12 triangles, so 12 + 12 +
    // 1 = 25. The cell of type 7 still adds nothing.
    EXPECT_EQ(bot_shape(ctx_.dbip, "vtk.cells.bot").faces, 25u);
    EXPECT_FALSE(exists("vtk.cell0.arb8"));
}

TEST_F(Vtk, HostileCountsAreBounded) {
    Scratch scratch;
    // Counts far beyond the bytes present: nothing is sized by them.
    const std::string body = "POINTS 4000000000 float\n0 0 0\nCELLS 2000000000 2000000000\n3 0 0 0\nCELL_TYPES 9\n5\n";
    Log log;
    // The expected number in the message is 3 x 4000000000 = 12000000000, which does not fit in 32
    // bits, so the product must be formed in a wider type.
    EXPECT_EQ(run("VTK Reader", scratch.write("h.vtk", legacy("UNSTRUCTURED_GRID", body))), 0);
    // The count swallows the words of the lines after it, as counts do.
    EXPECT_TRUE(log.has("vtk_read: expected 12000000000 point coords, got ")) << log.text();
    // A short coordinate list refuses the grid.
    fresh();
    Log log2;
    // The Z list does hold the two values that a 2 2 2 grid needs, but it announces 900. The
    // announced count is what must be met, so the grid is refused.
    EXPECT_EQ(run("VTK Reader", scratch.write("r.vtk", legacy("RECTILINEAR_GRID",
                                                              "DIMENSIONS 2 2 2\nX_COORDINATES 2 float\n0 1\n"
                                                              "Y_COORDINATES 2 float\n0 1\nZ_COORDINATES 900 float\n0 1\n"))),
              0);
    EXPECT_TRUE(log2.has("vtk_read: RECTILINEAR_GRID missing dimensions/coordinates\n"));
    // Lists of a few thousand values each would make a mesh of billions of points.
    fresh();
    // These lists are complete, so the check for short lists does not apply. The refusal has to
    // come from the product, 2000 x 2000 x 2000 = 8000000000 points, before a mesh of that size is
    // built.
    std::string big = "DIMENSIONS 2000 2000 2000\n";
    for (const char *axis : {"X", "Y", "Z"}) {
        big += std::string(axis) + "_COORDINATES 2000 float\n";
        for (int i = 0; i < 2000; ++i) big += std::to_string(i) + " ";
        big += "\n";
    }
    Log log3;
    EXPECT_EQ(run("VTK Reader", scratch.write("big.vtk", legacy("RECTILINEAR_GRID", big)), {"--cell-max", "0"}), 0);
    EXPECT_TRUE(log3.has("vtk_read: RECTILINEAR_GRID too large for a single bot\n")) << log3.text();
}

// Found by fuzzing: cell counts were summed in a signed integer that overflowed. A count that
// runs past its list ends the walk over the list there; the cells before it still come in.
TEST_F(Vtk, CountsThatDoNotFitAreRefused) {
    Scratch scratch;
    // The polygon gives every case some valid geometry, so a result of 1 shows that a bad cell in
    // a later section does not discard the rest of the file.
    const std::string points = "POINTS 5 float\n0 0 0 1 0 0 1 1 0 0 1 0 0 0 1\nPOLYGONS 1 6\n5 0 1 2 3 4\n";
    struct Case {
        const char *section;
        std::vector<const char *> options;
        const char *kept, *left_out;
    };
    // 9223372036854775807 is 2^63 - 1, the largest signed 64-bit value, so adding even 1 to it
    // overflows. In both cases it is the count of the second cell: the first cell must give the
    // object in kept, and left_out is the name the second would have had.
    const Case cases[] = {
        {"VERTICES 2 4\n1 0\n9223372036854775807 1\n", {}, "vtk.vert0.sph", "vtk.vert1.sph"},
        {"LINES 2 5\n2 0 1\n9223372036854775807 2\n", {"--lines", "rcc"}, "vtk.line0.rcc", "vtk.line1.rcc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section);
        fresh();
        Log log;
        ASSERT_EQ(run("VTK Reader", scratch.write("c.vtk", legacy("POLYDATA", points + c.section)), c.options), 1);
        EXPECT_TRUE(exists(c.kept));
        EXPECT_FALSE(exists(c.left_out));
        // Takes the section's keyword, the text before the first space, because the message names
        // it: "VERTICES 2 4..." gives "VERTICES".
        const std::string kind = std::string(c.section).substr(0, std::string(c.section).find(' '));
        EXPECT_TRUE(log.has("vtk_read: a " + kind +
                            " cell of 9223372036854775807 points runs past the end of its list; "
                            "skipping it and those after it\n"))
            << log.text();
    }
    {
        // Three coordinates a point: a count whose coordinates pass 2^64 is never wrapped to a
        // small one that the values present would satisfy.
        fresh();
        Log log;
        // 3 x 6148914691236517206 is 2^64 + 2, which would wrap to 2, and the six values present
        // would be enough for that. The message shows 2^64 - 1 instead: the product stops at the
        // largest value.
        const std::string body = "POINTS 6148914691236517206 float\n0 0 0 1 0 0\nVERTICES 1 2\n1 0\n";
        EXPECT_EQ(run("VTK Reader", scratch.write("p.vtk", legacy("POLYDATA", body))), 0);
        EXPECT_TRUE(log.has("vtk_read: expected 18446744073709551615 point coords, got ")) << log.text();
    }
}

TEST_F(Vtk, GridsBecomeCells) {
    Scratch scratch;
    // Two planes on each axis enclose a single cell, and CELL_DATA gives it the scalar 3. The
    // region made around the cell must carry a colour.
    const std::string rect = legacy("RECTILINEAR_GRID",
                                    "DIMENSIONS 2 2 2\nX_COORDINATES 2 float\n0 1\nY_COORDINATES 2 float\n0 1\n"
                                    "Z_COORDINATES 2 float\n0 1\nCELL_DATA 1\nSCALARS s float\nLOOKUP_TABLE default\n3\n");
    ASSERT_EQ(run("VTK Reader", scratch.write("r.vtk", rect)), 1);
    EXPECT_TRUE(exists("vtk.rcell0.rpp"));
    EXPECT_TRUE(region_shape(ctx_.dbip, "vtk.rcell0.rpp.r").has_colour);
    fresh();
    // For this dataset a --cell-max of 0 selects one mesh over the separate boxes: 8 corner
    // points, and 6 sides x 2 = 12 triangles.
    ASSERT_EQ(run("VTK Reader", scratch.write("r.vtk", rect), {"--cell-max", "0"}), 1);
    const auto bot = bot_shape(ctx_.dbip, "vtk.rgrid.bot");
    EXPECT_EQ(bot.vertices, 8u);
    EXPECT_EQ(bot.faces, 12u);

    fresh();
    // 3 x 3 points in one layer make 2 x 2 = 4 cells, numbered 0 to 3; the first and the last are
    // looked up. A limit of 3 is one too few, and then the grid is skipped as a whole and not cut
    // down to three cells.
    const std::string grid = legacy("STRUCTURED_GRID",
                                    "DIMENSIONS 3 3 1\nPOINTS 9 float\n0 0 0 1 0 0 2 0 0 0 1 0 1 1 0 2 1 0 0 2 0 1 2 0 2 2 0\n");
    ASSERT_EQ(run("VTK Reader", scratch.write("s.vtk", grid)), 1);
    for (const char *n : {"vtk.scell0.arb8", "vtk.scell3.arb8"}) EXPECT_TRUE(exists(n)) << n;
    fresh();
    Log log;
    EXPECT_EQ(run("VTK Reader", scratch.write("s.vtk", grid), {"--cell-max", "3"}), 0);
    EXPECT_TRUE(log.has("vtk_read: 4 structured cells exceed --cell-max 3; skipping\n"));

    fresh();
    // The same 12 samples become a volume by default and a vtk.dsp when --grid asks for it.
    const std::string points = legacy("STRUCTURED_POINTS",
                                      "DIMENSIONS 4 3 1\nSPACING 1 1 1\nORIGIN 0 0 0\nPOINT_DATA 12\n"
                                      "SCALARS v float\nLOOKUP_TABLE default\n0 1 2 3 4 5 6 7 8 9 10 11\n");
    ASSERT_EQ(run("VTK Reader", scratch.write("p.vtk", points)), 1);
    EXPECT_TRUE(exists("vtk.vol"));
    fresh();
    ASSERT_EQ(run("VTK Reader", scratch.write("p.vtk", points), {"--grid", "dsp"}), 1);
    EXPECT_TRUE(exists("vtk.dsp"));
}

// Found by fuzzing: the volume's data object was written with a wrong element kind (two bytes
// an element read from an array of one).
TEST_F(Vtk, VolumeDataHoldsOneByteASample) {
    Scratch scratch;
    // The samples run from 0 to 7 and are scaled to the range of a byte, so the largest, 7, is
    // stored as 255 in the last element.
    const std::string points = legacy("STRUCTURED_POINTS",
                                      "DIMENSIONS 2 2 2\nPOINT_DATA 8\nSCALARS v float\nLOOKUP_TABLE default\n"
                                      "0 1 2 3 4 5 6 7\n");
    ASSERT_EQ(run("VTK Reader", scratch.write("v.vtk", points)), 1);
    directory *dp = db_lookup(ctx_.dbip, "vtk.vol.data", 0);
    ASSERT_NE(dp, nullptr);
    rt_db_internal ip;
    // Must stop the test on failure, since the lines below read through ip.
    ASSERT_GE(rt_db_get_internal(&ip, dp, ctx_.dbip, nullptr), 0);
    auto *bin = static_cast<rt_binunif_internal *>(ip.idb_ptr);
    EXPECT_EQ(bin->count, 8u);
    EXPECT_EQ(bin->type, 4u);  // unsigned 8-bit
    EXPECT_EQ(static_cast<unsigned char *>(bin->data)[7], 255);
    // Comes after the last check because bin and its data belong to ip and are released with it.
    rt_db_free_internal(&ip);
}

TEST_F(Vtk, MeshioFileIsFoundByItsContent) {
    GCV_NEED(kWusonStl);
    if (system("/usr/bin/python3 -c 'import meshio' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-meshio not installed";
    Scratch scratch;
    const std::string out = scratch.file("wuson.vtk");
    // The output has to be text: the reader refuses the binary legacy form, as
    // HeaderLinesAreStrict shows.
    const std::string cmd = "/usr/bin/python3 -c \"import meshio; m = meshio.read('" + kWusonStl +
                            "'); meshio.write('" + out + "', m, file_format='vtk42', binary=False)\" >/dev/null 2>&1";
    ASSERT_EQ(system(cmd.c_str()), 0);
    // No filter is named here. The file has to be recognised by its content, and the filter found
    // is then passed straight to gcv_execute, so the conversion uses exactly that one.
    const gcv_filter *f = find_filter(GCV_FILTER_READ, 0, out.c_str(), &ctx_);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "VTK Reader (auto)");
    Log log;
    ASSERT_EQ(gcv_execute(&ctx_, f, &opts_, 0, nullptr, out.c_str()), 1);
    const auto bot = bot_shape(ctx_.dbip, "vtk.cells.bot");
    EXPECT_EQ(bot.vertices, 2117u);
    EXPECT_EQ(bot.faces, 3732u);
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "all", "vtk_dataset"), "UNSTRUCTURED_GRID");
    // The title line is written by meshio and contains its version, so this check holds only with
    // that version installed.
    EXPECT_EQ(gcv_test::attribute(ctx_.dbip, "all", "vtk_header"), "written by meshio v5.0.0");
    EXPECT_TRUE(log.has("vtk_read: UNSTRUCTURED_GRID surface cells -> bot (3732 faces)\n")) << log.text().substr(0, 500);
}

// The vectors are compared element by element, so the order in which the filters are listed counts
// as well as their names. A filter added, renamed or moved needs the same change here.
TEST_F(Vtk, ThePluginsListTheirFilters) {
    std::vector<std::string> names;
    const zu_ptbl *table = gcv_list_filters(&ctx_);
    for (int64_t i = 0; i < table->count; ++i) names.push_back(static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i))->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Zarvik Reader", "Zarvik Writer",
                                               "ASC Reader", "ASC Writer",
                                               "Assetimport Reader", "Assetimport Writer", "Decimate",
                                               "FASTGEN4 Reader", "FASTGEN4 Writer",
                                               "GDAL Reader", "GLTF Reader", "JT Reader",
                                               "OBJ Reader", "OBJ Writer",
                                               "PLY Reader", "PLY Writer", "Rhino Reader",
                                               "STL Reader", "STL Writer", "PNG Reader", "VRML Reader", "VRML Writer", "VTK Reader", "VTK Reader (auto)"}));
}
