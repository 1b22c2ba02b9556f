// The gqa command: usage and option errors, units, the grid engine's volumes, weights,
// centroids and inertia against known answers, overlaps, gaps and air findings.

#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include <zu/avs.h>

#include "grid_fixture.h"

using analysis_test::AnalysisModel;
using analysis_test::matrix_after;
using analysis_test::number_after;

namespace {

const char *const kUsage =
    "Usage: gqa [-A A|a|b|c|e|g|m|o|p|v|w] [-a az] [-d] [-e el] [-f densityFile] "
    "[-g spacing|upper,lower|upper-lower] [-G] [-n nhits] [-N nviews] [-p plotPrefix] "
    "[-P ncpus] [-q] [-r] [-S nsamples] [-t overlap_tol] [-U useair] "
    "[-u len_units vol_units wt_units] [-v] [-V volume_tol] [-W weight_tol] object [object ...]";

class Gqa : public AnalysisModel {
  protected:
    // A density file of steel under material 1.
    std::string steel() {
        const std::string path = work_.file("steel.density");
        std::ofstream(path) << "1 7.8 steel\n";
        return path;
    }
};

TEST_F(Gqa, UsageAndOptionErrors) {
    EXPECT_EQ(run({"gqa"}), GED_HELP);
    EXPECT_EQ(result(), kUsage);

    struct Case {
        const char *name;
        std::vector<const char *> words;
        std::string message;
    };
    const Case cases[] = {
        {"no object", {"gqa", "-A", "v"}, ""},
        {"bad volume unit", {"gqa", "-V", "5xx", "a.r"},
         "Bad units specifier \"xx\" on value \"5xx\"\nerror in volume tolerance \"5xx\"\n"},
        {"unknown analysis", {"gqa", "-A", "vz", "a.r"}, "Unknown analysis type \"z\" requested.\n"},
        {"grid size", {"gqa", "-G", "a.r"}, "-G option unimplemented\n"},
        {"bad weight", {"gqa", "-W", "1 stone", "a.r"},
         "Bad units specifier \"stone\" on value \"1 stone\"\nerror in weight tolerance \"1 stone\"\n"},
        {"bad grid", {"gqa", "-g", "x,1", "a.r"},
         "src/libgeocmd/gqa/gqa:read_value_with_units sscanf problem on \"x\" got 0\n"
         "error parsing grid spacing value \"x\"\n"},
        {"zero limit", {"gqa", "-g", "1,0", "a.r"},
         "error: grid spacing values must be greater than zero\n"},
        {"negative spacing", {"gqa", "-g", "-1,-2", "a.r"},
         "error: grid spacing values must be greater than zero\n"},
        {"bad air", {"gqa", "-U", "x", "a.r"}, "error in air argument x\n"},
        {"bad hits", {"gqa", "-n", "-2", "a.r"}, "num_hits must be integer value >= 0, not \"-2\"\n"},
        {"help", {"gqa", "-h", "a.r"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), GED_ERROR);
        EXPECT_EQ(result(), c.message + kUsage);
    }
}

TEST_F(Gqa, VolumeToleranceInCubicCentimetres) {
    LogCapture log;
    EXPECT_EQ(run({"gqa", "-A", "v", "-V", "5cc", "-g", "2,1", "a.r"}), GED_OK) << result();
    EXPECT_TRUE(log.has("Using volume tolerance 5000 cu mm\n")) << log.text();
}

TEST_F(Gqa, UnitChoiceStaysForLaterRuns) {
    EXPECT_EQ(run({"gqa", "-A", "v", "-u", "m,cu m,kg", "-g", "2,1", "a.r"}), GED_OK);
    EXPECT_EQ(result().rfind("Units:  length: m volume: cu m weight: kg\n", 0), 0u) << result();
    EXPECT_NE(result().find(" cu m\n"), std::string::npos);
    EXPECT_EQ(run({"gqa", "-A", "v", "-g", "2,1", "a.r"}), GED_OK);
    EXPECT_EQ(result().find("Units:"), std::string::npos);
    EXPECT_NEAR(number_after(result(), "Average total volume: "), 1e-6, 1e-8) << result();
    EXPECT_NE(result().find(" cu m\n"), std::string::npos);
    // Apostrophes separate the parts as well; back to the defaults for the other tests.
    EXPECT_EQ(run({"gqa", "-A", "v", "-u", "mm'cu mm'grams", "-g", "2,1", "a.r"}), GED_OK);
    EXPECT_EQ(result().rfind("Units:  length: mm volume: cu mm weight: grams\n", 0), 0u);
}

TEST_F(Gqa, AirAnalysisWithoutAir) {
    EXPECT_EQ(run({"gqa", "-A", "a", "-U", "0", "a.r"}), GED_ERROR);
    EXPECT_EQ(result(), "Error:  Air regions discarded but air analysis requested!\n"
                        "Set use_air non-zero or eliminate air analysis\n");
}

TEST_F(Gqa, NoViewsMeansNothingToShoot) {
    LogCapture log;
    EXPECT_EQ(run({"gqa", "-A", "v", "-N", "0", "a.r"}), GED_ERROR);
    EXPECT_EQ(result(), "gqa: nothing to shoot\n");
    EXPECT_TRUE(log.has("WARNING: No views specified.\n"));
    // More than three views shoot the three axes.
    EXPECT_EQ(run({"gqa", "-A", "v", "-N", "7", "-g", "2,1", "a.r"}), GED_OK) << result();
}

TEST_F(Gqa, OverlapsStopAfterTheFirstPass) {
    EXPECT_EQ(run({"gqa", "-A", "o", "-g", "0.7,0.1", "a.r", "b.r"}), GED_OK) << result();
    const std::string r = result();
    EXPECT_NE(r.find("Summary (0.7mm grid spacing):\n"), std::string::npos) << r;
    EXPECT_NE(r.find("list Overlaps:\n"), std::string::npos) << r;
    const size_t line = r.find("list Overlaps:\n") + 15;
    const std::string entry = r.substr(line, r.find('\n', line) - line);
    EXPECT_NE(entry.find("/a.r"), std::string::npos) << entry;
    EXPECT_NE(entry.find("/b.r"), std::string::npos) << entry;
    EXPECT_NE(entry.find("dist:10mm"), std::string::npos) << entry;
    EXPECT_EQ(r.find("list Overlaps:", line), std::string::npos);

    // With volumes asked for as well the run still ends at the first pass with an overlap.
    EXPECT_EQ(run({"gqa", "-A", "vo", "-g", "0.7,0.1", "a.r", "b.r"}), GED_OK) << result();
    EXPECT_NE(result().find("Summaries (0.7mm grid spacing):\n"), std::string::npos) << result();
}

TEST_F(Gqa, NoOverlapRefinesToTheLimit) {
    EXPECT_EQ(run({"gqa", "-A", "o", "-g", "4,1", "a.r", "s.r"}), GED_OK) << result();
    const std::string r = result();
    EXPECT_NE(r.find("overlaps list at 2mm is empty\n"), std::string::npos) << r;
    EXPECT_NE(r.find("NOTE: Stopped, grid spacing refined to 0.5 (below lower limit 1).\n"),
              std::string::npos)
        << r;
    EXPECT_NE(r.find("Summary (1mm grid spacing):\n"), std::string::npos) << r;
    EXPECT_NE(r.find("No Overlaps\n"), std::string::npos) << r;
}

TEST_F(Gqa, SphereVolumeAgreesWithCheck) {
    EXPECT_EQ(run({"gqa", "-A", "v", "s.r"}), GED_OK) << result();
    const double exact = 4.0 / 3.0 * M_PI * 1000.0;
    const double g = number_after(result(), "Average total volume: ");
    EXPECT_NEAR(g, exact, exact * 0.01) << result();
    EXPECT_NE(result().find("Summary ("), std::string::npos);
    EXPECT_EQ(result().find("Weight:"), std::string::npos);

    EXPECT_EQ(run({"check", "volume", "-g", "0.05,0.025", "s.r"}), GED_OK) << result();
    const double c = number_after(result(), "Average total volume: ");
    EXPECT_NEAR(g, c, exact * 0.01);
}

TEST_F(Gqa, VerboseLogsEachPassEstimateAsItEnds) {
    LogCapture log;
    EXPECT_EQ(run({"gqa", "-A", "v", "-v", "-g", "4,1", "s.r"}), GED_OK) << result();
    // Every pass's line is followed by its estimate, before the next pass begins.
    const std::string text = log.text();
    int passes = 0;
    for (size_t at = text.find("Processing with grid spacing "); at != std::string::npos;
         at = text.find("Processing with grid spacing ", at + 1)) {
        passes++;
        const size_t estimate = text.find("\ts.r running avg volume ", at);
        ASSERT_NE(estimate, std::string::npos) << text;
        EXPECT_LT(estimate, text.find("Processing with grid spacing ", at + 1)) << text;
    }
    EXPECT_GE(passes, 2) << text;
}

TEST_F(Gqa, WeightCentroidAndMoments) {
    const std::string dens = steel();
    EXPECT_EQ(run({"gqa", "-A", "w", "-W", "0.01", "-f", dens.c_str(), "a.r"}), GED_OK)
        << result();
    std::string r = result();
    EXPECT_NE(r.find("Summary ("), std::string::npos) << r;
    EXPECT_NE(r.find("Weight:\n"), std::string::npos);
    EXPECT_NEAR(number_after(r, "\ta.r "), 7.8, 0.078) << r;
    EXPECT_EQ(r.find("centroid"), std::string::npos);

    // At a fine grid, as at the coarse ones of CentroidAndMomentsOfABoxAreExactAtCoarseGrids.
    EXPECT_EQ(run({"gqa", "-A", "c", "-W", "0.01", "-g", "0.1,0.05", "-f", dens.c_str(), "a.r"}), GED_OK);
    r = result();
    const size_t at = r.find("\t\tcentroid: (");
    ASSERT_NE(at, std::string::npos) << r;
    double c[3];
    ASSERT_EQ(std::sscanf(r.c_str() + at, "\t\tcentroid: (%lg %lg %lg) mm\n", &c[0], &c[1], &c[2]),
              3);
    for (double v : c) EXPECT_NEAR(v, 5.0, 0.05) << r;

    EXPECT_EQ(run({"gqa", "-A", "m", "-W", "0.01", "-g", "0.1,0.05", "-f", dens.c_str(), "a.r"}), GED_OK);
    r = result();
    EXPECT_NE(r.find("MATRIX For the Moments and Products of Inertia For a.r:\n"),
              std::string::npos)
        << r;
    // A cube of mass m and side s: m s^2 / 6 about each axis through its centre.
    const double moment = number_after(r, "Inertia For a.r:\n");
    EXPECT_NEAR(moment, 7.8 * 100.0 / 6.0, 7.8 * 100.0 / 6.0 * 0.03) << r;
    EXPECT_NE(r.find("All Specified Objects:\n"), std::string::npos);
}

// Each ray stands for its cell, and the cells at the grid's edges reach to the model box's faces
// and are not centred on their rays: weighed about the cells' centres, a box that fills the model
// box gives its centroid and moments exactly and no products of inertia at grids that do not
// divide it (weighed about the rays, a 10 mm cube at a 2 mm grid read its centroid 0.044 mm low,
// its moments 0.56 % low and products of 0.001 g mm^2 beside 45.4).
TEST_F(Gqa, CentroidAndMomentsOfABoxAreExactAtCoarseGrids) {
    const std::string dens = steel();
    struct Case {
        const char *object;
        const char *grid;
        double c[3];
    };
    const Case cases[] = {
        {"a.r", "2mm,1.5mm", {5, 5, 5}},
        {"a.r", "3mm,2mm", {5, 5, 5}},
        {"b.r", "1.3mm,1mm", {8, 5, 5}},
    };
    const double moment = 7.8 * 100.0 / 6.0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.object) + " at " + c.grid);
        ASSERT_EQ(run({"gqa", "-A", "cm", "-g", c.grid, "-f", dens.c_str(), c.object}), GED_OK)
            << result();
        const std::string r = result();
        const size_t at = r.find("\t\tcentroid: (");
        ASSERT_NE(at, std::string::npos) << r;
        double got[3];
        ASSERT_EQ(std::sscanf(r.c_str() + at, "\t\tcentroid: (%lg %lg %lg) mm\n", &got[0],
                              &got[1], &got[2]),
                  3);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], c.c[k], 1e-9) << r;
        const std::vector<double> m =
            matrix_after(r, std::string("Inertia For ") + c.object + ":");
        ASSERT_EQ(m.size(), 16u) << r;
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_NEAR(m[4 * i + j], i == j ? moment : 0.0, 0.0005) << r;
    }
}

TEST_F(Gqa, MaterialWithoutDensityIsNotWeighed) {
    analysis_test::region(db_, "c.r", "a", 5);
    const std::string dens = steel();
    EXPECT_EQ(run({"gqa", "-A", "w", "-g", "2,1", "-f", dens.c_str(), "c.r"}), GED_OK) << result();
    const std::string r = result();
    const std::string warning = "WARNING: no density for material 5 of region /c.r, not weighed\n";
    ASSERT_NE(r.find(warning), std::string::npos) << r;
    EXPECT_EQ(r.find(warning, r.find(warning) + 1), std::string::npos) << r;
    EXPECT_NEAR(number_after(r, "Average total weight: "), 0.0, 1e-12);
}

TEST_F(Gqa, NoDensityAnywhere) {
    setenv("HOME", work_.path().c_str(), 1);
    EXPECT_EQ(run({"gqa", "-A", "w", "a.r"}), GED_ERROR);
    EXPECT_NE(result().find("Could not find any density information.\n"), std::string::npos)
        << result();
}

TEST_F(Gqa, GapsAndExposedAir) {
    // An air region at the start of every ray through it: 5 mm before a.r along x.
    analysis_test::rpp(db_, "air", -5, 0, 0, 0, 10, 10);
    analysis_test::region(db_, "air.r", "air", 0, 1);
    EXPECT_EQ(run({"gqa", "-A", "ge", "-g", "2,1", "air.r", "a.r", "s.r"}), GED_OK) << result();
    const std::string r = result();
    EXPECT_NE(r.find("list Gaps:\n/s.r /a.r count:"), std::string::npos) << r;
    EXPECT_NE(r.find("list Exposed Air:\n/air.r count:"), std::string::npos) << r;
    const size_t air = r.find("/air.r count:");
    // Rays along y and z run 10 mm through the air alone; a ray's first record lies at its
    // origin, on the model's minimum corner plane.
    EXPECT_NEAR(number_after(r.substr(air), " dist:"), 10.0, 1e-6) << r;
    // Many rays tie at 10 mm and the threads decide which one is kept: any of them starts on
    // the minimum y plane, inside the air's x range.
    const size_t at = r.find("dist:10mm @ (", air);
    ASSERT_NE(at, std::string::npos) << r;
    double x = 0, y = 0;
    ASSERT_EQ(sscanf(r.c_str() + at, "dist:10mm @ (%lf %lf", &x, &y), 2) << r;
    EXPECT_EQ(y, -10.0) << r;
    EXPECT_GE(x, -5.0) << r;
    EXPECT_LE(x, 0.0) << r;
}

TEST_F(Gqa, TwoContextsAtOnce) {
    TestDb other;
    analysis_test::rpp(other, "a", 0, 0, 0, 10, 10, 10);
    analysis_test::region(other, "a.r", "a", 1);
    Context ctx2{other.dbip()};
    int r2 = -1;
    std::thread t([&] {
        r2 = geocmd_test::run(ctx2.get(), {"gqa", "-A", "v", "-g", "1,0.25", "-P", "2", "a.r"});
    });
    EXPECT_EQ(run({"gqa", "-A", "v", "-g", "1,0.25", "-P", "2", "s.r"}), GED_OK);
    t.join();
    EXPECT_EQ(r2, GED_OK);
    EXPECT_NEAR(number_after(ctx2.result(), "Average total volume: "), 1000.0, 30.0)
        << ctx2.result();
    EXPECT_NEAR(number_after(result(), "Average total volume: "), 4188.79, 420.0) << result();
}

}  // namespace

namespace {

// A material object "steel.m" of the given physical properties, named by a.r.
void steel_object(TestDb &db, std::vector<std::pair<const char *, const char *>> props) {
    struct zu_attribute_value_set phys;
    zu_avs_init_empty(&phys);
    for (const auto &p : props) zu_avs_add(&phys, p.first, p.second);
    ASSERT_EQ(mk_material(db.wdbp(), "steel.m", "steel", nullptr, nullptr, &phys, nullptr, nullptr,
                          nullptr),
              0);
    zu_avs_free(&phys);
    db.attr("a.r", "material_name", "steel.m");
}

TEST_F(Gqa, MaterialObjectsNeedTheDensitySourceToo) {
    steel_object(db_, {{"density", "7.8"}, {"id", "4"}});
    setenv("HOME", work_.path().c_str(), 1);
    // Step one finds the material object, the preparation finds no density source.
    EXPECT_EQ(run({"gqa", "-A", "w", "-g", "2,1", "a.r"}), GED_ERROR);
    EXPECT_EQ(result().find("Weight:"), std::string::npos) << result();

    // With a density file as well, the material object's own id and density weigh a.r.
    const std::string dens = work_.file("other.density");
    std::ofstream(dens) << "9 1.0 wood\n";
    EXPECT_EQ(run({"gqa", "-A", "w", "-W", "0.01", "-f", dens.c_str(), "a.r"}), GED_OK)
        << result();
    EXPECT_NEAR(number_after(result(), "\ta.r "), 7.8, 0.078) << result();
}

TEST_F(Gqa, MaterialNameOfAnAbsentObject) {
    db_.attr("a.r", "material_name", "nowhere");
    const std::string dens = steel();
    EXPECT_EQ(run({"gqa", "-A", "w", "-g", "2,1", "-f", dens.c_str(), "a.r"}), GED_OK);
    EXPECT_NE(result().find("WARNING: material_name nowhere is not in the database\n"),
              std::string::npos)
        << result();
}

TEST_F(Gqa, EveryAnalysisWithDebugAndPlots) {
    const std::string dens = steel();
    const std::string prefix = work_.file("p_");
    EXPECT_EQ(run({"gqa", "-A", "A", "-d", "-v", "-r", "-g", "5,2.5", "-p", prefix.c_str(), "-f",
                   dens.c_str(), "a.r", "b.r"}),
              GED_OK);
    const std::string r = result();
    for (const char *want : {"terminate_check\n", "Summaries (5mm grid spacing):\n", "Weight:\n",
                             "Volume:\n", "list Overlaps:\n", "No Adjacent Air\n", "No Gaps\n",
                             "No Exposed Air\n", "\tregions:\n", "Computation Done\n"}) {
        SCOPED_TRACE(want);
        EXPECT_NE(r.find(want), std::string::npos) << r;
    }
    for (const char *file : {"p_volume.plot3", "p_gaps.plot3", "p_overlaps.plot3",
                             "p_adj_air.plot3", "p_exp_air.plot3"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(exists(file));
    }
}

}  // namespace

// A closed mesh of about 110,000 triangles (a radius-50 sphere of 166 x 332 facets) settles as
// the sphere does: the views agree and the estimate stops moving within a few passes, at the
// mesh's own volume, rather than refining towards the lower limit.
TEST_F(Gqa, FineMeshSettlesInAFewPasses) {
    const int rings = 166, sectors = 332;
    std::vector<fastf_t> vertices = {0, 0, 50};
    for (int i = 1; i < rings; i++)
        for (int j = 0; j < sectors; j++) {
            const double t = M_PI * i / rings, p = 2 * M_PI * j / sectors;
            vertices.insert(vertices.end(), {50 * sin(t) * cos(p), 50 * sin(t) * sin(p), 50 * cos(t)});
        }
    vertices.insert(vertices.end(), {0, 0, -50});
    const int south = (int)vertices.size() / 3 - 1;
    auto at = [&](int i, int j) { return 1 + (i - 1) * sectors + j % sectors; };
    std::vector<int> faces;
    for (int j = 0; j < sectors; j++) faces.insert(faces.end(), {0, at(1, j), at(1, j + 1)});
    for (int i = 1; i < rings - 1; i++)
        for (int j = 0; j < sectors; j++)
            faces.insert(faces.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                       at(i + 1, j + 1), at(i, j + 1)});
    for (int j = 0; j < sectors; j++)
        faces.insert(faces.end(), {south, at(rings - 1, j + 1), at(rings - 1, j)});
    // The mesh's volume, from its facets' tetrahedra about the origin.
    double exact = 0;
    for (size_t f = 0; f < faces.size(); f += 3) {
        const fastf_t *a = &vertices[3 * (size_t)faces[f]], *b = &vertices[3 * (size_t)faces[f + 1]],
                      *c = &vertices[3 * (size_t)faces[f + 2]];
        exact += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                  a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
    }
    ASSERT_EQ(faces.size() / 3, 109560u);
    ASSERT_EQ(mk_bot(db_.wdbp(), "mesh.s", RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, vertices.size() / 3,
                     faces.size() / 3, vertices.data(), faces.data(), nullptr, nullptr),
              0);
    analysis_test::region(db_, "mesh.r", "mesh.s", 1);
    LogCapture log;
    ASSERT_EQ(run({"gqa", "-A", "v", "-v", "mesh.r"}), GED_OK) << result();
    EXPECT_NE(result().find("Volume/Weight tolerance met. Terminate\n"), std::string::npos)
        << result();
    int passes = 0;
    for (size_t p = log.text().find("Processing with grid spacing "); p != std::string::npos;
         p = log.text().find("Processing with grid spacing ", p + 1))
        passes++;
    EXPECT_LE(passes, 7) << log.text();
    EXPECT_NEAR(number_after(result(), "Average total volume: "), exact, exact * 0.005) << result();
}
