// The generator's command line, option checks, blade sections, meshes and database output.
#include "propeller.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <brepkit/brepkit.h>

#include <cstring>

#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/internal.h>
#include <zu/avs.h>

namespace fs = std::filesystem;
using namespace propeller;

namespace {

// Takes the words by value because it puts a program name in front, as main would receive it. The
// options come back unchecked, so tests that need derived sizes call validate_options themselves.
PropellerOptions parse(std::vector<const char *> words)
{
    words.insert(words.begin(), "propeller");
    return parse_command_line(static_cast<int>(words.size()), words.data()).options;
}

// Returns the first complaint from either parsing or validation, or an empty string when both
// accept the words. Exceptions of other types escape and fail the test.
std::string parse_error(std::vector<const char *> words)
{
    try {
        PropellerOptions o = parse(words);
        validate_options(o);
    } catch (const PropellerError &e) {
        return e.what();
    }
    return "";
}

struct ProgramRun {
    int status;
    std::string output;
};

// Runs the program in a folder and returns its exit status and combined output.
ProgramRun run_program(const fs::path &dir, const std::string &args)
{
    // Changing folder first makes relative output names land in the test's own directory. The
    // arguments stay unquoted so that the shell splits them, and both output streams are merged
    // into the pipe.
    std::string cmd = "cd '" + dir.string() + "' && '" PROPELLER_PATH "' " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    // Reads until the program closes its output, so a long log cannot fill the pipe and stall it
    // before pclose waits.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = pclose(p);
    return {WEXITSTATUS(st), out};
}

// Owns a unique folder for one test. The destructor also runs when an ASSERT leaves the test
// early, so files do not carry over to other tests.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // A writable array is required, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/propeller_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Reads one attribute back from the database. A missing object and a missing key give different
// marker strings, so a failed comparison shows which of the two was absent.
std::string attribute(db_i *dbip, const char *object, const char *key)
{
    directory *dp = db_lookup(dbip, object, 0);
    if (!dp)
        return "<missing object>";
    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    db5_get_attributes(dbip, &avs, dp);
    const char *v = zu_avs_get(&avs, key);
    // Copied into a string before the set is freed, because v is only a pointer obtained from it.
    std::string out = v ? v : "<missing>";
    std::string count = std::to_string(avs.count);
    zu_avs_free(&avs);
    return key ? out : count;
}

}  // namespace

// Each row goes through parse_error and must give exactly the listed message. Only the first
// complaint is seen, so a row should contain one mistake.
TEST(PropellerCommandLine, RejectsBadWordsWithTheirMessages)
{
    // Some rows fail in the parser and others in validation. An empty "--diameter=" gets through
    // parsing and is refused by the positive check, while 99999999999 is refused as an integer
    // because it does not fit an int. Several values sit on or just past a limit: a hub ratio of
    // 0.75 is excluded, and a root overlap of 0.2 equals the default hub ratio.
    const struct {
        std::vector<const char *> words;
        const char *message;
    } cases[] = {
        {{"-Z", "8"}, "blade count must be between 2 and 7"},
        {{"--blades=8"}, "blade count must be between 2 and 7"},
        {{"--blades=4.5"}, "--blades=4.5 requires an integer value"},
        {{"--blades=99999999999"}, "--blades=99999999999 requires an integer value"},
        {{"-D"}, "-D requires a value"},
        {{"out.g"}, "unknown option: out.g"},
        {{"-x"}, "unknown option: -x"},
        {{"--bogus=1"}, "unknown option: --bogus=1"},
        {{"--diameter="}, "diameter must be positive"},
        {{"--diameter=inf"}, "--diameter=inf requires a finite numeric value"},
        {{"--diameter", "12abc"}, "--diameter requires a finite numeric value"},
        {{"--force=1"}, "--force does not take a value"},
        {{"--append="}, "--append does not take a value"},
        {{"--no-fairing-cap=yes"}, "--no-fairing-cap does not take a value"},
        {{"--mode=solid"}, "--mode must be bot or brep"},
        {{"--mode"}, "--mode requires a value"},
        {{"--hub-profile=round"}, "--hub-profile must be cylindrical, truncated-cone, or convex-barrel"},
        {{"--shaft-standard", "din"}, "--shaft-standard must be iso-1-10 or sae-1-16"},
        {{"-f", "-j"}, "-j append and -f force are mutually exclusive"},
        {{"--demo-file", "d.g", "-j"}, "--demo-file cannot be combined with append mode"},
        {{"-o", ""}, "output file name must not be empty"},
        {{"--name="}, "object name must not be empty"},
        {{"--ae-ao=0.29"}, "expanded area ratio must be between 0.30 and 1.20"},
        {{"--pd-tip=0"}, "tip pitch/diameter ratio must be positive"},
        {{"--hub-diameter-ratio=0.75"}, "hub diameter ratio must be at least 0.05 and less than 0.75"},
        {{"--hub-length-ratio=-1"}, "hub length ratio must be positive"},
        {{"--hub-barrel-swell=0.9"}, "hub barrel swell ratio must be at least 1.0"},
        {{"--keyway-depth=-1"}, "hub dimensions must be non-negative"},
        {{"--root-overlap=0.2"}, "root overlap must be non-negative and smaller than the hub diameter ratio"},
        {{"--edge-thickness-ratio=0"}, "edge thickness ratio must be greater than zero and no more than 0.01"},
        {{"--hub-slices=2"}, "hub slice count must be at least 3"},
        {{"--hub-segments=11"}, "hub angular segment count must be at least 12"},
        {{"--radial-stations=3"}, "radial station count must be at least 4"},
        {{"--chord-points=4"}, "chord point count must be at least 5"},
        {{"--shaft-diameter-small=170"}, "small-end shaft diameter is too large for the hub casing"},
    };
    for (const auto &c : cases) {
        // Names the failing row, since all rows share one assertion.
        SCOPED_TRACE(c.message);
        EXPECT_EQ(parse_error(c.words), c.message);
    }
}

TEST(PropellerCommandLine, AcceptsBoundaryValuesAndLaterWordsWin)
{
    // The accepting counterparts of the limits above: 2 and 7 blades, and area ratios of 0.3 and
    // 1.2, are inside the allowed ranges.
    for (std::vector<const char *> words :
         {std::vector<const char *>{"--blades=2"}, {"--blades=7"}, {"--ae-ao=0.3"}, {"--ae-ao=1.2"},
          {"--hub-diameter-ratio=0.05", "--root-overlap=0"}, {"--edge-thickness-ratio=0.01"}}) {
        EXPECT_EQ(parse_error(words), "") << words[0];
    }
    // Short and long forms set the same field, so "--blades 5" replaces the earlier "-Z 3". The
    // words also mix values given after "=" with values given as a separate word.
    PropellerOptions o = parse({"-Z", "3", "--blades", "5", "--mode=brep", "--no-fairing-cap",
                                "-o", "x.g", "--hub-profile", "convex-barrel"});
    EXPECT_EQ(o.blades, 5);
    EXPECT_EQ(o.geometry_mode, MODE_BREP);
    EXPECT_FALSE(o.include_fairing_cap);
    EXPECT_EQ(o.output, "x.g");
    EXPECT_EQ(o.hub_profile, HUB_CONVEX_BARREL);
    // Help wins over the rest: "out.g" alone is an unknown option, yet here it raises nothing, and
    // the value attached to --help is accepted.
    std::vector<const char *> help = {"propeller", "--help=1", "out.g"};
    EXPECT_TRUE(parse_command_line(3, help.data()).help);
}

// Checks the sizes validate_options fills in when the options leave them unset. With the default
// diameter of 1000 and hub ratio of 0.2, the forward hub diameter is 200, and the other expected
// values belong to that hub.
TEST(PropellerOptionsCheck, DerivesHubSizes)
{
    PropellerOptions o;
    validate_options(o);
    EXPECT_DOUBLE_EQ(o.hub_forward_diameter, 200);
    EXPECT_DOUBLE_EQ(o.hub_aft_diameter, 176);
    EXPECT_DOUBLE_EQ(o.shaft_diameter_small, 84);
    EXPECT_DOUBLE_EQ(o.keyway_width, 18.48);
    EXPECT_DOUBLE_EQ(o.keyway_depth, 6.72);
    EXPECT_DOUBLE_EQ(o.fairing_cap_length, 80);

    // A cylindrical hub follows the hub ratio: the explicit 300 is replaced by 200, and both ends
    // become equal.
    PropellerOptions c = parse({"--hub-profile=cylindrical", "--hub-forward-diameter=300"});
    validate_options(c);
    EXPECT_DOUBLE_EQ(c.hub_forward_diameter, 200);
    EXPECT_DOUBLE_EQ(c.hub_aft_diameter, 200);
}

TEST(BladeSections, StationsAndPoints)
{
    PropellerOptions o;
    validate_options(o);
    std::vector<double> q = radial_stations(o);
    // Twenty default stations: 0.19 inside the hub, 0.2 on its surface, and eighteen more ending
    // at 0.985.
    ASSERT_EQ(q.size(), 20u);
    EXPECT_NEAR(q[0], 0.19, 1e-12);
    EXPECT_NEAR(q[1], 0.2, 1e-12);
    EXPECT_NEAR(q.back(), 0.985, 1e-12);
    // Without overlap the root station falls on the hub station and is dropped as a duplicate,
    // leaving 19.
    o.root_overlap_ratio = 0;
    EXPECT_EQ(radial_stations(o).size(), 19u);

    // At both edges the two sides differ only by the edge thickness, scaled along the axis.
    PropellerOptions d;
    validate_options(d);
    // Repeats the pitch formula by hand: at half of a 500 tip radius r is 250, and the default
    // pitch at diameter 1000 is 1000.
    const double q0 = 0.5, phi = std::atan(1000.0 / (2 * M_PI * 250.0));
    Point3 up = blade_surface_point(d, SIDE_UPPER, q0, 0.5, 0), lo = blade_surface_point(d, SIDE_LOWER, q0, 0.5, 0);
    // Thickness moves points along z alone, so x must agree between the two sides.
    EXPECT_NEAR(up.x, lo.x, 1e-12);
    EXPECT_NEAR(up.z - lo.z, 0.00075 * 1000 * std::cos(phi), 1e-9);
    // Mid-chord points of an unskewed blade stay in the half-plane of its phase.
    Point3 mid = blade_surface_point(d, SIDE_UPPER, 0.7, 0.0, 1.0);
    EXPECT_NEAR(std::atan2(mid.y, mid.x), 1.0, 1e-12);

    const auto &rows = ordinate_profiles()[0].rows;
    EXPECT_DOUBLE_EQ(interpolate_ordinate(rows, SIDE_UPPER, -0.3), 0.513);
    EXPECT_DOUBLE_EQ(interpolate_ordinate(rows, SIDE_LOWER, -0.45), -0.015);
    // A position beyond the last row holds that row's ordinate, which is zero.
    EXPECT_DOUBLE_EQ(interpolate_ordinate(rows, SIDE_UPPER, 0.9), 0);
    EXPECT_THROW(interpolate_ordinate({}, SIDE_UPPER, 0), PropellerError);
    // NaN passes neither end check and matches no interval, so the search must end in its final
    // throw.
    EXPECT_THROW(interpolate_ordinate(rows, SIDE_UPPER, NAN), PropellerError);
}

TEST(BotMeshes, BladeAndHubCountsAndClosure)
{
    PropellerOptions o;
    validate_options(o);
    std::vector<BladeSection> s = build_blade_sections(o, 0.0);
    BotMesh blade = assemble_blade_mesh(s, blade_tip_apex(o, 0.0));
    // Twenty stations of 100 outline points each, plus the root centre and the tip apex.
    EXPECT_EQ(blade.vertex_count(), 2002u);
    // Nineteen bands of 100 quads, split in two, make 3800 triangles; the two end fans add 100
    // each. The smooth count below covers the bands and leaves out the fans.
    EXPECT_EQ(blade.triangle_count(), 4000u);
    EXPECT_EQ(blade.smooth_count, 2u * 100 * 19);
    // Checked both before and after orienting, since orient_bot_mesh may rewrite the triangles and
    // must leave the mesh valid.
    validate_bot_mesh(blade);
    orient_bot_mesh(blade);
    validate_bot_mesh(blade);
    EXPECT_GT(bot_signed_volume(blade), 0);

    o.hub_profile = HUB_CONVEX_BARREL;
    BotMesh hub = assemble_hub_barrel_mesh(o);
    EXPECT_EQ(hub.vertex_count(), 2162u);
    // Both counts fit a closed surface without holes, where triangles equal twice the vertices
    // minus four: 2 * 2162 - 4 = 4320. The blade's 2002 and 4000 obey the same rule.
    EXPECT_EQ(hub.triangle_count(), 4320u);
    EXPECT_EQ(hub.smooth_count, 0u);
    validate_bot_mesh(hub);
    orient_bot_mesh(hub);
    EXPECT_GT(bot_signed_volume(hub), 0);
    // An inward-facing mesh is turned outward and still passes.
    for (size_t t = 0; t < hub.triangle_count(); ++t)
        std::swap(hub.triangles[3 * t + 1], hub.triangles[3 * t + 2]);
    EXPECT_LT(bot_signed_volume(hub), 0);
    orient_bot_mesh(hub);
    EXPECT_GT(bot_signed_volume(hub), 0);
    validate_bot_mesh(hub);
}

// Every broken case starts from a fresh good tetrahedron and spoils one thing, so the message
// shows which check caught it.
TEST(BotMeshes, ChecksRejectBrokenMeshes)
{
    // The four faces are wound outward, and each edge is used once in each direction. That is the
    // property the later cases break.
    auto tetra = [] {
        BotMesh m;
        for (Point3 p : {Point3{0, 0, 0}, Point3{1, 0, 0}, Point3{0, 1, 0}, Point3{0, 0, 1}})
            append_vertex(m, p);
        append_triangle(m, 0, 2, 1);
        append_triangle(m, 0, 1, 3);
        append_triangle(m, 1, 2, 3);
        append_triangle(m, 0, 3, 2);
        return m;
    };
    // Proves the starting shape passes; otherwise the failures below would show nothing.
    EXPECT_NO_THROW(validate_bot_mesh(tetra()));
    auto message = [](const BotMesh &m) {
        try {
            validate_bot_mesh(m);
        } catch (const PropellerError &e) {
            return std::string(e.what());
        }
        return std::string();
    };
    const std::string p = "internal BoT mesh assembly produced ";
    BotMesh m = tetra();
    // Reversing face 0, 2, 1 makes its edges run the same way as in the neighbouring faces.
    std::swap(m.triangles[1], m.triangles[2]);  // one face wound the wrong way
    EXPECT_EQ(message(m), p + "inconsistent triangle winding");
    m = tetra();
    append_triangle(m, 0, 1, 2);  // an edge of three faces
    EXPECT_EQ(message(m), p + "a non-manifold or boundary edge");
    m = tetra();
    // Nine indices leave three faces, so each edge of the dropped face 0, 3, 2 now belongs to a
    // single triangle.
    m.triangles.resize(9);  // open surface
    EXPECT_EQ(message(m), p + "a non-manifold or boundary edge");
    m = tetra();
    // The tetrahedron has vertices 0 to 3, so 7 points past the end.
    m.triangles[0] = 7;
    EXPECT_EQ(message(m), p + "an invalid face index");
    m = tetra();
    // The first face becomes 0, 0, 1, which repeats a corner.
    m.triangles[1] = 0;
    EXPECT_EQ(message(m), p + "a degenerate face index");
    m = tetra();
    // Elements 9 to 11 are the coordinates of vertex 3. Moving it to the midpoint of vertices 1
    // and 2 gives their shared face no area while its indices stay distinct, so only the geometric
    // check can notice.
    m.vertices[9] = 0.5, m.vertices[10] = 0.5, m.vertices[11] = 0;  // apex on the hypotenuse
    EXPECT_EQ(message(m), p + "a degenerate triangle");
    m = tetra();
    // Written straight into the array, because append_vertex refuses non-finite coordinates, as
    // the last check here shows.
    m.vertices[0] = NAN;
    EXPECT_EQ(message(m), p + "non-finite coordinates");
    EXPECT_EQ(message(BotMesh{}), p + "malformed arrays");
    BotMesh bad;
    EXPECT_THROW(append_vertex(bad, {INFINITY, 0, 0}), PropellerError);
}

TEST(PropellerProgram, BadArgumentsLogUsageAndWriteNothing)
{
    TempDir dir;
    ProgramRun r = run_program(dir.path, "-Z 8");
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 tests for a prefix, so the error must come first, followed directly by
    // the usage text.
    EXPECT_EQ(r.output.rfind("ERROR: blade count must be between 2 and 7\nUsage: " PROPELLER_PATH
                             " [options]\n\nOptions:\n", 0), 0u) << r.output;
    // The refusal must come before the output database is opened, so no empty file is left behind.
    EXPECT_TRUE(fs::is_empty(dir.path));
    r = run_program(dir.path, "--help=1");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("  -h, --help                   Print this help\n"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir.path));
}

// The steps build on one file in order: create it, read it back, be refused twice, then append a
// second model. Reordering them changes what each run finds.
TEST(PropellerProgram, DefaultRunWritesTheModelWithAttributes)
{
    TempDir dir;
    ProgramRun r = run_program(dir.path, "");
    ASSERT_EQ(r.status, 0) << r.output;
    // Four blades of 2002 vertices and 4000 triangles each, the counts checked in the mesh test.
    const std::string summary = "Wrote propeller.g with 4 BoT blades, 8008 blade vertices, and 16000 blade triangles\n";
    // Guards the subtraction below, which would wrap around if the output were shorter than the
    // summary. Comparing just the end allows other log lines before it.
    ASSERT_GE(r.output.size(), summary.size());
    EXPECT_EQ(r.output.substr(r.output.size() - summary.size()), summary);

    db_i *dbip = db_open((dir.path / "propeller.g").c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    // The directory must be built before db_lookup can find objects by name.
    ASSERT_GE(db_dirbuild(dbip), 0);
    // The solids, the hollow comb, the region and the top object must all carry the parameters, so
    // any one of them tells how the model was made. Blades are numbered from 0.
    for (const char *name : {"propeller_hub_outer.s", "propeller_shaft_taper.s", "propeller_keyway.s",
                             "propeller_fairing_cap.s", "propeller_hub_hollow.c", "propeller_blade_0.s",
                             "propeller_blade_1.s", "propeller_blade_2.s", "propeller_blade_3.s",
                             "propeller.r", "propeller"}) {
        SCOPED_TRACE(name);
        // Values are stored with enough digits to read back as the same double, so 0.65 shows its
        // nearest binary value while 176 stays short.
        EXPECT_EQ(attribute(dbip, name, "propeller::ae_ao"), "0.65000000000000002");
        EXPECT_EQ(attribute(dbip, name, "propeller::hub_aft_diameter"), "176");
        EXPECT_EQ(attribute(dbip, name, "propeller::keyway_depth"), "6.7199999999999998");
        EXPECT_EQ(attribute(dbip, name, "propeller::include_fairing_cap"), "true");
        EXPECT_EQ(attribute(dbip, name, "propeller::blades"), "4");
    }
    db_close(dbip);

    // The file from the first run is still there, so a plain second run must refuse to replace it.
    r = run_program(dir.path, "");
    EXPECT_EQ(r.status, 1);
    const std::string exists = "ERROR: propeller.g already exists. Use -f to overwrite or -j to append.\n";
    EXPECT_NE(r.output.find(exists), std::string::npos) << r.output;
    // Appending is allowed, but the default name collides with the objects already in the file.
    r = run_program(dir.path, "-j");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("ERROR: object propeller.r already exists in output database\n"), std::string::npos);
    // A new name removes the collision. The checks after it show that the first model survives and
    // that switching the cap off leaves out its solid.
    r = run_program(dir.path, "-j -n second --no-fairing-cap --hub-profile convex-barrel");
    EXPECT_EQ(r.status, 0) << r.output;
    dbip = db_open((dir.path / "propeller.g").c_str(), "r");
    ASSERT_GE(db_dirbuild(dbip), 0);
    EXPECT_NE(db_lookup(dbip, "propeller", 0), nullptr);
    EXPECT_EQ(db_lookup(dbip, "second_fairing_cap.s", 0), nullptr);
    EXPECT_EQ(attribute(dbip, "second_hub_outer.s", "propeller::include_fairing_cap"), "false");
    db_close(dbip);
}

// Output databases the program cannot open end the run with status 1 and a message, before any
// geometry is made.
TEST(PropellerProgram, UnopenableOutputEndsTheRun)
{
    TempDir dir;
    {
        // The inner scope closes the stream, so the text is on disk before the program reads it.
        std::ofstream junk(dir.path / "junk.g");
        junk << "this is not a geometry database\n";
    }
    // A folder with a database-like name exists but cannot be opened as a file.
    fs::create_directory(dir.path / "folder.g");
    struct Case {
        const char *args;
        const char *message;
    } cases[] = {
        {"-o nosuch/p.g", "ERROR: unable to open nosuch/p.g\n"},
        {"-j -o junk.g", "ERROR: unable to read directory from junk.g\n"},
        {"-j -o folder.g", "ERROR: unable to open folder.g for append\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const ProgramRun r = run_program(dir.path, c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        // The summary line is logged after a model is written, so its absence shows that the run
        // stopped earlier.
        EXPECT_EQ(r.output.find("Wrote "), std::string::npos) << r.output;
    }
    // A missing parent folder is not created, and the junk file keeps its 32 bytes, so a failed
    // append leaves it at its old length.
    EXPECT_FALSE(fs::exists(dir.path / "nosuch"));
    EXPECT_EQ(fs::file_size(dir.path / "junk.g"), 32u);
}

TEST(BrepBlades, ClosedValidSolidWithSharedEdges)
{
    PropellerOptions o = parse({"--mode", "brep", "--radial-stations", "7", "--chord-points", "15"});
    validate_options(o);
    // The library must be started before any of its objects are made, and the brep is deleted
    // before ON::End shuts it down.
    ON::Begin();
    ON_Brep *brep = build_blade_brep(o, 0.5);
    // Seven stations, and 30 outline points per station from 15 chord points on two sides. The two
    // extra vertices are the root centre and the tip.
    const int S = 7, m = 30;
    EXPECT_EQ(brep->m_V.Count(), S * m + 2);
    int bicubic = 0, flat = 0;
    for (int f = 0; f < brep->m_F.Count(); ++f) {
        const auto *s = dynamic_cast<const ON_NurbsSurface *>(brep->m_S[brep->m_F[f].m_si]);
        // Order 4 in the first direction marks the cubic surfaces; the others are counted as flat.
        ASSERT_NE(s, nullptr);
        (s->Order(0) == 4 ? bicubic : flat) += 1;
    }
    // Six bands of 30 patches make 180 bicubic faces, and the two end fans of 30 make 60 flat
    // ones.
    EXPECT_EQ(bicubic, 180);
    EXPECT_EQ(flat, 60);
    EXPECT_TRUE(brep->IsValid());
    // Both flags start at the value that would be wrong for a closed solid, so an untouched
    // boundary flag fails the test.
    bool oriented = false, boundary = true;
    EXPECT_TRUE(brep->IsManifold(&oriented, &boundary));
    EXPECT_FALSE(boundary);
    // Every edge joins exactly two faces, one trim running with it and one against it.
    for (int e = 0; e < brep->m_E.Count(); ++e) {
        ASSERT_EQ(brep->m_E[e].m_ti.Count(), 2) << e;
        EXPECT_NE(brep->m_T[brep->m_E[e].m_ti[0]].m_bRev3d, brep->m_T[brep->m_E[e].m_ti[1]].m_bRev3d);
    }
    // Ring edges 7 * 30, edges between rings 6 * 30 and fan edges 2 * 30 make 450. With 212
    // vertices and 240 faces, 212 - 450 + 240 = 2, as for a closed surface without holes.
    EXPECT_EQ(brep->m_E.Count(), S * m + (S - 1) * m + 2 * m);
    delete brep;
    ON::End();
}

TEST(PropellerProgram, BrepRunAndDemoFile)
{
    TempDir dir;
    ProgramRun r = run_program(dir.path, "--mode brep --radial-stations 7 --chord-points 15");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Wrote propeller.g with 4 smooth BREP blades and CSG hub\n"), std::string::npos);

    r = run_program(dir.path, "--demo-file d.g -j");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output.rfind("ERROR: --demo-file cannot be combined with append mode\n", 0), 0u);
    EXPECT_FALSE(fs::exists(dir.path / "d.g"));
    // The second pass finds d.g already present and must still succeed without -f, because the
    // first sample replaces the file.
    for (int pass = 0; pass < 2; ++pass) {
        r = run_program(dir.path, "--demo-file d.g");
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.rfind("[0] bot bot_00_baseline\n", 0), 0u);
        // Pins the table order: index 12 is the first row in brep mode.
        EXPECT_NE(r.output.find("[12] brep brep_12_baseline\n"), std::string::npos);
        const std::string last = "Wrote d.g with 18 sample propellers and all comb\n";
        EXPECT_EQ(r.output.substr(r.output.size() - last.size()), last);
    }
    db_i *dbip = db_open((dir.path / "d.g").c_str(), "r");
    ASSERT_NE(dbip, nullptr);
    ASSERT_GE(db_dirbuild(dbip), 0);
    EXPECT_EQ(attribute(dbip, "all", "propeller::demo_propeller_count"), "18");
    // Each sample must have both its top object and the region that the comb "all" refers to.
    for (const DemoSample &row : demo_samples()) {
        EXPECT_NE(db_lookup(dbip, row.name, 0), nullptr) << row.name;
        EXPECT_NE(db_lookup(dbip, (std::string(row.name) + ".r").c_str(), 0), nullptr) << row.name;
    }
    db_close(dbip);
}

namespace {

// Hit callback that stores the entry and exit distance of every partition along the ray, in list
// order. The list is circular, so the walk ends on returning to its head.
int first_partition(struct application *ap, struct partition *head, struct seg *)
{
    auto *out = static_cast<std::vector<double> *>(ap->a_uptr);
    for (struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw) {
        out->push_back(pp->pt_inhit->hit_dist);
        out->push_back(pp->pt_outhit->hit_dist);
    }
    return 1;
}

// A miss leaves the distance list empty, which the size check after the shot reports.
int no_partition(struct application *) { return 0; }

}  // namespace

// Shoots one ray through the written model, so the stored solids and the way they are combined are
// tested together, not just the meshes in memory.
TEST(PropellerProgram, HubWallLiesBetweenCasingAndBore)
{
    TempDir dir;
    ASSERT_EQ(run_program(dir.path, "").status, 0);
    char title[256];
    rt_i *rtip = rt_dirbuild((dir.path / "propeller.g").c_str(), title, sizeof title);
    ASSERT_NE(rtip, nullptr);
    // Load the tree, prepare it, then shoot: the ray tracer needs these steps in this order.
    ASSERT_GE(rt_gettree(rtip, "propeller.r"), 0);
    rt_prep_parallel(rtip, 1);
    // The blades stand a quarter turn apart, so this rebuilds each at its own phase.
    for (int k = 0; k < 4; ++k) {
        BotMesh probe;  // each blade mesh is closed and faces outward
        PropellerOptions o;
        validate_options(o);
        probe = assemble_blade_mesh(build_blade_sections(o, M_PI / 2 * k), blade_tip_apex(o, M_PI / 2 * k));
        orient_bot_mesh(probe);
        EXPECT_GT(bot_signed_volume(probe), 0);
    }
    struct resource res;
    // Zeroed first so that fields not set below hold no stray values; the magic numbers let the
    // ray tracer recognise the structures.
    std::memset(&res, 0, sizeof res);
    rt_init_resource(&res, 0, rtip);
    struct application ap;
    std::memset(&ap, 0, sizeof ap);
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = rtip;
    ap.a_resource = &res;
    ap.a_hit = first_partition;
    ap.a_miss = no_partition;
    std::vector<double> dist;
    ap.a_uptr = &dist;
    ap.a_ray.magic = RT_RAY_MAGIC;
    // The start is 200 from the axis, since 141.42136 * sqrt(2) = 200, at 45 degrees, midway
    // between two blade phases and at half the hub's length. The direction is a unit vector toward
    // the axis, so hit distances are lengths.
    const double start[3] = {141.42136, 141.42136, 0}, dir3[3] = {-M_SQRT1_2, -M_SQRT1_2, 0};
    for (int i = 0; i < 3; ++i) {
        ap.a_ray.r_pt[i] = start[i];
        ap.a_ray.r_dir[i] = dir3[i];
    }
    rt_shootray(&ap);
    // Stops here on a miss, before the list is indexed.
    ASSERT_GE(dist.size(), 2u);
    // The casing tapers from radius 100 to 88, which is 94 at mid-length, so the ray enters after
    // 200 - 94 = 106.
    EXPECT_NEAR(dist[0], 106.0, 1e-3);
    // The bore has radius 42 at its small end and widens at 1:10 on the diameter over half the 220
    // hub length, reaching about 47.49. The ray therefore leaves the wall at about 152.51.
    EXPECT_NEAR(dist[1], 200.0 - (42 + 110 * std::tan(0.5 * std::atan(0.1))), 1e-3);
    rt_free_rti(rtip);
    rt_clean_resource_basic(nullptr, &res);
}
