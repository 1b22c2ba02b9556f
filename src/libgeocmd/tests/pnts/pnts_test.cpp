// pnts and make_pnts: reading, writing, sampling and meshing point clouds.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/pnts_util.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/pnts.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zg/trimesh.h>

#include "../geocmd_fixture.h"

namespace {

using geocmd_test::LogCapture;
using geocmd_test::result_of;
using geocmd_test::run;

// These tests run the pnts and make_pnts commands on a fixture database and check the return code,
// the result text and what was stored. Input normally goes through write_file() into the fixture's
// directory, a command turns it into an object, and cloud() or bot() imports that object again, so
// the stored data is checked apart from the command's own message. slurp() does the same for files
// that a command wrote. Within a test the steps build on each other: later commands reuse, or are
// refused because of, object and file names made earlier.
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Adds point-cloud and mesh readers to the shared database fixture, which supplies gedp_ and dir_.
// gtest builds a new fixture object for each test, so the same object name can be used in several
// tests.
class PntsTest : public geocmd_test::GedWithDb {
protected:
    std::string write_file(const std::string &name, const std::string &text) {
        const std::string path = dir_.file(name);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a command opens it.
        std::ofstream(path) << text;
        return path;
    }
    /// The points of a cloud in list order, with their members.
    std::vector<std::vector<double>> cloud(const char *name, int *type = nullptr) {
        // An empty result stands for a missing object and for one that is not a point cloud as
        // well as for a cloud without points, so tests check the size before they index.
        std::vector<std::vector<double>> out;
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return out;
        rt_db_internal in;
        if (rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) != ID_PNTS) return out;
        auto *p = static_cast<rt_pnts_internal *>(in.idb_ptr);
        if (type) *type = p->type;
        // Indexed by the cloud's type number, so the order must follow the values of rt_pnt_type:
        // 0 is a plain point, 4 a point with a normal, 7 one with colour, scale and normal.
        const size_t sizes[8] = {sizeof(pnt), sizeof(pnt_color), sizeof(pnt_scale),
                                 sizeof(pnt_color_scale), sizeof(pnt_normal),
                                 sizeof(pnt_color_normal), sizeof(pnt_scale_normal),
                                 sizeof(pnt_color_scale_normal)};
        // The head is a list link without a point of its own; the walk starts after it and ends on
        // coming back to it.
        const zu_list *head = static_cast<zu_list *>(p->point);
        for (zu_list *l = head->forw; l != head; l = l->forw) {
            // Every record begins with its list link and the rest is read as a run of doubles.
            // Values 0 to 2 are the position, and for a coloured kind value 3 is red. A member
            // that is not a double would break this reading.
            const double *d = reinterpret_cast<const double *>(reinterpret_cast<char *>(l) + sizeof(zu_list));
            out.emplace_back(d, d + (sizes[p->type] - sizeof(zu_list)) / sizeof(double));
        }
        // The values were copied into out, so they outlive the imported records released here.
        rt_db_free_internal(&in);
        return out;
    }
    // On success the returned pointer refers to data held by *in, so the caller must call
    // rt_db_free_internal() on it, and only after the last use of the mesh. A null return means a
    // missing object or one that is not a BoT.
    rt_bot_internal *bot(const char *name, rt_db_internal *in) {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp || rt_db_get_internal(in, dp, gedp_->dbip, nullptr) != ID_BOT) return nullptr;
        return static_cast<rt_bot_internal *>(in->idb_ptr);
    }
    /// A cloud of normal points written directly.
    void normal_cloud(const char *name, const std::vector<double> &pos, const std::vector<double> &nrm,
                      int type = RT_PNT_TYPE_NRM) {
        // The count comes from the positions, three per point. Normals are passed only for type 4,
        // RT_PNT_TYPE_NRM, so nrm may be empty for other kinds. A failed assertion here leaves
        // just this helper, not the calling test.
        ASSERT_EQ(mk_pnts(wdb_dbopen(gedp_->dbip, 0), name, type, pos.size() / 3, pos.data(),
                          nullptr, nullptr, type == 4 ? nrm.data() : nullptr, 0),
                  0);
    }
};

// An installed sample file; the test that uses it skips itself where the file is absent.
const char *const POINTS_PLY = "/usr/share/assimp/models/PLY/points.ply";

// The vertex rows of a PLY file are fed to the plain text reader, then written as PLY again and
// compared with the source rows.
TEST_F(PntsTest, AssetImporterPointsRoundTripThroughPly) {
    std::ifstream ply(POINTS_PLY);
    if (!ply) GTEST_SKIP() << "assimp-testmodels is not installed";
    std::string line, body;
    // rfind() with position 0 is a prefix test. The loop also consumes the end_header line, so the
    // next loop starts at the first vertex row.
    while (std::getline(ply, line) && line.rfind("end_header", 0) != 0) {}
    while (std::getline(ply, line)) body += line + "\n";
    const std::string in = write_file("body.txt", body);
    // The format string gives the column order of the input, colour before normal. The writer has
    // its own order and puts the normal before the colour, as the expected header below shows.
    ASSERT_EQ(run(gedp_, {"pnts", "read", "-f", "xyzrgbijk", in.c_str(), "cloud"}), GED_OK)
        << result_of(gedp_);
    EXPECT_EQ(result_of(gedp_), "Generated pnts object cloud with 4 points");
    int type = -1;
    EXPECT_EQ(cloud("cloud", &type).size(), 4u);
    EXPECT_EQ(type, RT_PNT_TYPE_COL_NRM);

    const std::string out = dir_.file("out.ply");
    ASSERT_EQ(run(gedp_, {"pnts", "write", "--ply", "cloud", out.c_str()}), GED_OK) << result_of(gedp_);
    const std::string text = slurp(out);
    EXPECT_EQ(text.rfind("ply\nformat ascii 1.0\ncomment cloud\nelement vertex 4\n"
                         "property double x\nproperty double y\nproperty double z\n"
                         "property double nx\nproperty double ny\nproperty double nz\n"
                         "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                         "element face 0\nend_header\n", 0),
              0u)
        << text;
    // The newest point comes first: the file's last line is written first.
    std::istringstream lines(body);
    // Blank lines, including those with only a carriage return, are left out so that rows.back()
    // is the last real vertex.
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos) rows.push_back(line);
    ASSERT_EQ(rows.size(), 4u);
    std::istringstream last(rows.back());
    double x;
    last >> x;
    // "end_header\n" is 11 characters long, so this is the offset of the first vertex row.
    // strtod() then reads its x and stops at the following space.
    const size_t first_row = text.find("end_header\n") + 11;
    EXPECT_NEAR(std::strtod(text.c_str() + first_row, nullptr), x, 1e-12);

    // The checks above have already run by now; without the Python module only the outside
    // reader's opinion is lost, and the test is reported as skipped.
    if (std::system("/usr/bin/python3 -c 'import meshio' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-meshio is not installed";
    // A failed Python assert ends the interpreter with a non-zero status, which reaches the test
    // through system().
    const std::string check =
        "/usr/bin/python3 -c \"import meshio,sys; m=meshio.read(sys.argv[1]); "
        "assert len(m.points)==4, len(m.points); "
        "ks=set(m.point_data); assert {'nx','ny','nz','red','green','blue'} <= ks, ks\" " + out;
    EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(PntsTest, ReadUnitsGuessesAndRefusals) {
    const std::string one = write_file("one.txt", "1 2 3\n");
    // Coordinates are stored in millimetres, so inches are multiplied by 25.4: 1 2 3 becomes 25.4
    // 50.8 76.2. The object itself is also named "in", and a refusal case below depends on it.
    ASSERT_EQ(run(gedp_, {"pnts", "read", "-u", "in", one.c_str(), "in"}), GED_OK) << result_of(gedp_);
    auto pts = cloud("in");
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0][0], 25.4, 1e-12);
    EXPECT_NEAR(pts[0][1], 50.8, 1e-12);
    EXPECT_NEAR(pts[0][2], 76.2, 1e-12);

    LogCapture log;
    // The empty middle line is skipped and does not count as a malformed point. Without -f the
    // kind is guessed from the number count, and six numbers fit both xyzijk and xyzrgb; the
    // normal wins, with a warning in the log rather than in the result.
    const std::string six = write_file("six.txt", "1 2 3 0 0 1\n\n4 5 6 0 1 0\n");
    ASSERT_EQ(run(gedp_, {"pnts", "read", six.c_str(), "six"}), GED_OK);
    EXPECT_NE(log.text().find("Assuming format xyzijk\n"), std::string::npos);
    EXPECT_NE(log.text().find("ambiguous - assuming RT_PNT_TYPE_NRM"), std::string::npos);
    int type = -1;
    EXPECT_EQ(cloud("six", &type).size(), 2u);
    EXPECT_EQ(type, RT_PNT_TYPE_NRM);

    // Four numbers would fit a point with a scale, so the case below passes -f xyz to make the
    // count wrong.
    const std::string bad = write_file("bad.txt", "1 2 3 4\n");
    const std::string word = write_file("word.txt", "1 2 3\n1 x 3\n");
    struct Case {
        std::vector<const char *> words;
        int ret;
        const char *message;
    };
    // The refused reads that name a new object all use "b", so one lookup after the loop shows
    // that none of them left anything behind.
    const Case cases[] = {
        {{"pnts", "read", "-f", "xyz", bad.c_str(), "b"}, GED_ERROR,
         "found invalid number count 4 for point type, aborting:\n1 2 3 4\n"},
        {{"pnts", "read", "-u", "-2", one.c_str(), "b"}, GED_ERROR,
         "invalid unit specification: -2\n"},
        {{"pnts", "read", "/no/such/file", "b"}, GED_ERROR, "Error: file /no/such/file does not exist\n"},
        {{"pnts", "read", one.c_str(), "in"}, GED_ERROR, "Error: object in already exists\n"},
        {{"pnts", "foo"}, GED_ERROR, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(gedp_, c.words), c.ret);
        if (c.message) EXPECT_EQ(result_of(gedp_), c.message);
    }
    // This still reads the result of the last case, so the unknown subcommand must stay at the end
    // of the table.
    EXPECT_EQ(result_of(gedp_).rfind("pnts: no valid subcommand specified\n", 0), 0u);
    EXPECT_EQ(db_lookup(gedp_->dbip, "b", 0), nullptr);
    // A word that is no number drops its line only.
    ASSERT_EQ(run(gedp_, {"pnts", "read", word.c_str(), "w"}), GED_OK);
    // The line "1 2 3" is kept and "1 x 3" dropped, leaving one point. A wrong number count, by
    // contrast, aborted the whole read above.
    EXPECT_EQ(cloud("w").size(), 1u);
    // A bare pnts is a request for help and succeeds, unlike an unknown subcommand.
    EXPECT_EQ(run(gedp_, {"pnts"}), GED_OK);
    EXPECT_NE(result_of(gedp_).find("Subcommands:"), std::string::npos);
}

TEST_F(PntsTest, WriteTextPrecisionAndExistingFile) {
    const std::string one = write_file("one.txt", "1 2 3\n");
    ASSERT_EQ(run(gedp_, {"pnts", "read", one.c_str(), "c"}), GED_OK);
    const std::string out = dir_.file("out.txt");
    // The precision is the number of digits after the decimal point, so 1 is written as 1.000.
    ASSERT_EQ(run(gedp_, {"pnts", "write", "-p", "3", "c", out.c_str()}), GED_OK) << result_of(gedp_);
    EXPECT_EQ(slurp(out), "1.000 2.000 3.000\n");
    // Without -p a rewrite would give different text, so the comparison below would reveal an
    // overwritten file.
    EXPECT_EQ(run(gedp_, {"pnts", "write", "c", out.c_str()}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Error: file " + out + " already exists\n");
    EXPECT_EQ(slurp(out), "1.000 2.000 3.000\n");
    // A missing object is reported with GED_OK, so a caller learns of it only from the result
    // text.
    EXPECT_EQ(run(gedp_, {"pnts", "write", "nope", dir_.file("n.txt").c_str()}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "Unable to find nope in the database.");
}

// A colour component above 255 is no byte: the cloud is still stored as read, and only the
// writer refuses it, after the lines before it. Nothing of the refused point is written, so the
// text file reads back as the points before it.
TEST_F(PntsTest, ColourPastAByteIsStoredAndRefusedByWrite) {
    // The first line holds the bad component, but the newest point is stored first. The writer
    // therefore meets 4 5 6 before it reaches the point with 300.
    const std::string in = write_file("rgb.txt", "1 2 3 300 0 0\n4 5 6 10 20 30\n");
    ASSERT_EQ(run(gedp_, {"pnts", "read", "-f", "xyzrgb", in.c_str(), "c"}), GED_OK) << result_of(gedp_);
    const auto pts = cloud("c");
    ASSERT_EQ(pts.size(), 2u);
    // Components are stored divided by 255 and not clamped: 300 becomes about 1.176. Index 1 is
    // the file's first line and index 3 is red.
    EXPECT_DOUBLE_EQ(pts[1][3], 300 / 255.0);
    for (const bool ply : {false, true}) {
        SCOPED_TRACE(ply ? "ply" : "text");
        const std::string out = dir_.file(ply ? "out.ply" : "out.txt");
        // The vector holds bare pointers, so out must stay alive until run() returns.
        std::vector<const char *> argv = {"pnts", "write", "-p", "1"};
        if (ply) argv.push_back("--ply");
        argv.push_back("c");
        argv.push_back(out.c_str());
        EXPECT_EQ(run(gedp_, argv), GED_ERROR);
        EXPECT_EQ(result_of(gedp_), "Error: cannot process point color\n");
        const std::string text = slurp(out);
        const std::string line = "4.0 5.0 6.0 10 20 30\n";
        // Guards the unsigned subtraction below: for a text shorter than the line it would wrap
        // and substr() would throw.
        ASSERT_GE(text.size(), line.size());
        EXPECT_EQ(text.substr(text.size() - line.size()), line) << text;
        // A PLY file has a header ahead of its rows, so only its tail is compared. The exact
        // comparison and the read back are for the text form.
        if (ply) continue;
        EXPECT_EQ(text, line);
        ASSERT_EQ(run(gedp_, {"pnts", "read", "-f", "xyzrgb", out.c_str(), "back"}), GED_OK)
            << result_of(gedp_);
        const auto back = cloud("back");
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0][0], 4.0);
        EXPECT_DOUBLE_EQ(back[0][3], 10 / 255.0);
    }
    EXPECT_EQ(cloud("c").size(), 2u) << "the stored cloud reads back";
}

// Arguments are asked for in the order name, file, format, units, size. Each missing one gives
// GED_MORE and the prompt for the next value.
TEST_F(PntsTest, MakePntsAsksForEachValue) {
    const std::string pts = write_file("pts.txt", "1 2 3\n4 5 6\n");
    struct Case {
        std::vector<const char *> words;
        int ret;
        std::string result;
    };
    // The format is checked before the size is asked for: "xy" with units but no size is an error,
    // not a prompt. "5mm" shows that the size must be a number to its last character.
    const Case cases[] = {
        {{"make_pnts"}, GED_MORE, "Enter point-cloud name: "},
        {{"make_pnts", "cloud"}, GED_MORE, "Enter point file path and name: "},
        {{"make_pnts", "cloud", pts.c_str()}, GED_MORE, "Enter file data format (xyzrgbsijk?): "},
        {{"make_pnts", "cloud", pts.c_str(), "xyz"}, GED_MORE,
         "Enter file data units (um|mm|cm|m|km|in|ft|yd|mi)\nor conversion factor from file data units to millimeters: "},
        {{"make_pnts", "cloud", pts.c_str(), "xyz", "mm"}, GED_MORE, "Enter default point size: "},
        {{"make_pnts", "cloud", pts.c_str(), "xy", "mm"}, GED_ERROR, "could not validate format string: xy\n"},
        {{"make_pnts", "cloud", pts.c_str(), "xyz", "mm", "5mm"}, GED_ERROR, "Invalid default point size '5mm'\n"},
        {{"make_pnts", "cloud", pts.c_str(), "xyz", "mm", "-1"}, GED_ERROR,
         "Default point size '-1.000000' must be non-negative.\n"},
    };
    // No case may store an object, because the complete command below creates "cloud" itself.
    for (const Case &c : cases) {
        EXPECT_EQ(run(gedp_, c.words), c.ret) << c.result;
        EXPECT_EQ(result_of(gedp_), c.result);
    }
    ASSERT_EQ(run(gedp_, {"make_pnts", "cloud", pts.c_str(), "xyz", "mm", "0.5"}), GED_OK)
        << result_of(gedp_);
    EXPECT_EQ(cloud("cloud").size(), 2u);
    // The name is checked as soon as it is given, so an existing one is refused instead of leading
    // to the next prompt.
    EXPECT_EQ(run(gedp_, {"make_pnts", "cloud"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "cloud already exists.");
}

TEST_F(PntsTest, UnitTrianglesFacePointNormals) {
    std::vector<double> pos, nrm;
    for (int i = 0; i < 12; ++i) {
        pos.insert(pos.end(), {double(i), 0, 0});
        nrm.insert(nrm.end(), {0, 0, 1});
    }
    normal_cloud("twelve", pos, nrm);
    // With no method word after tri, each point still becomes one triangle, so 12 points give 12.
    ASSERT_EQ(run(gedp_, {"pnts", "tri", "twelve", "mesh"}), GED_OK) << result_of(gedp_);
    EXPECT_EQ(result_of(gedp_), "Generated BoT object mesh with 12 triangles");

    normal_cloud("origin", {0, 0, 0}, {0, 0, 1});
    ASSERT_EQ(run(gedp_, {"pnts", "tri", "unit", "-s", "2", "origin", "tri2"}), GED_OK) << result_of(gedp_);
    rt_db_internal in;
    rt_bot_internal *b = bot("tri2", &in);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->num_faces, 1u);
    EXPECT_EQ(b->bot_mode, RT_BOT_SURFACE);
    EXPECT_EQ(b->orientation, RT_BOT_CCW);
    // An equilateral triangle of side 2 centred on the point: the tip is 2/sqrt(3) = 1.1547 above
    // the centre, the base 1/sqrt(3) = 0.5774 below it, and the base corners are at x = -1 and 1.
    // Seen from +z the corners run counter-clockwise, so the face looks along the normal.
    const double want[9] = {0, 1.1547005383792515, 0, -1, -0.5773502691896257, 0,
                            1, -0.5773502691896257, 0};
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(b->vertices[k], want[k], 1e-12) << k;
    // Must come before in is reused for the next mesh; b is dangling from here until it is set
    // again.
    rt_db_free_internal(&in);

    // A normal along x turns the triangle into the y-z plane.
    normal_cloud("side", {5, 0, 0}, {1, 0, 0});
    ASSERT_EQ(run(gedp_, {"pnts", "tri", "unit", "side", "tri3"}), GED_OK);
    b = bot("tri3", &in);
    ASSERT_NE(b, nullptr);
    // Entries 0, 3 and 6 are the x values of the three corners; all equal the point's own x of 5.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(b->vertices[3 * c], 5, 1e-12);
    rt_db_free_internal(&in);

    // A plain point kind has no normals to orient a triangle by, so the command must refuse it and
    // create no output object.
    normal_cloud("plain", {1, 2, 3}, {}, RT_PNT_TYPE_PNT);
    EXPECT_EQ(run(gedp_, {"pnts", "tri", "unit", "plain", "m0"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Error: point cloud data does not define normals\n");
    EXPECT_EQ(db_lookup(gedp_->dbip, "m0", 0), nullptr);
    EXPECT_EQ(run(gedp_, {"pnts", "tri", "unit", "--print-help"}), GED_OK);
    EXPECT_EQ(result_of(gedp_),
              "Usage: pnts tri unit [options] <pnts> <output_bot>\n\nGenerate unit or scaled "
              "triangles for each point in a set, oriented by point normals\n");
}

// Samples a sphere of radius 10, rebuilds a mesh from the samples, and tests that mesh for closure
// and volume.
TEST_F(PntsTest, SampledSphereReconstructsClosed) {
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(wdb_dbopen(gedp_->dbip, 0), "ball", c, 10), 0);
    ASSERT_EQ(run(gedp_, {"pnts", "gen", "-t", "1", "ball", "c"}), GED_OK) << result_of(gedp_);
    EXPECT_EQ(result_of(gedp_).rfind("Generated pnts object c with ", 0), 0u);
    ASSERT_EQ(run(gedp_, {"pnts", "tri", "spsr", "--depth", "6", "c", "m"}), GED_OK) << result_of(gedp_);
    rt_db_internal in;
    rt_bot_internal *b = bot("m", &in);
    ASSERT_NE(b, nullptr);
    // The volume sum below has a meaning only for a closed mesh with consistent winding, which is
    // why this is checked first.
    EXPECT_EQ(zg_trimesh_solid2(int(b->num_vertices), int(b->num_faces), b->vertices, b->faces, nullptr), 0);
    // Volume of the closed mesh by the divergence theorem.
    double vol = 0;
    // Each face adds the signed volume of the tetrahedron it forms with the origin, a sixth of the
    // determinant of its corners; (1,0,0), (0,1,0), (0,0,1) would add 1/6. The pointers refer to
    // the imported mesh, so it is freed after the loop.
    for (size_t f = 0; f < b->num_faces; ++f) {
        const double *p[3];
        for (int k = 0; k < 3; ++k) p[k] = &b->vertices[3 * b->faces[3 * f + k]];
        vol += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) / 6;
    }
    rt_db_free_internal(&in);
    // 4/3 * pi * 10^3 is 4188.79, and 5 percent of it, about 209, is allowed for faceting and
    // reconstruction. The absolute value accepts either winding direction.
    EXPECT_NEAR(std::fabs(vol), 4188.79, 0.05 * 4188.79);

    // The mesh made above serves as the existing output name here, and the sphere below as an
    // input that is no point cloud.
    EXPECT_EQ(run(gedp_, {"pnts", "tri", "spsr", "c", "m"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "m already exists.");
    EXPECT_EQ(run(gedp_, {"pnts", "tri", "ballpivot", "ball", "bp"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "_ged_pnts_tri_cmd_ballpivot: ball is not a PNTS primitive");
    EXPECT_EQ(run(gedp_, {"pnts", "gen", "nothing", "x"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Error: object nothing doesn't exist!\n");
}

}  // namespace
