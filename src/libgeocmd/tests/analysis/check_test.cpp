// The check command: the front end's options and units, the overlap, gap and air reports and
// the totals against known volumes.

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/util.h>
#include <measure/analyze.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zu/parallel.h>

#include "../../check/check_private.h"
#include "grid_fixture.h"

using analysis_test::AnalysisModel;
using analysis_test::matrix_after;
using analysis_test::number_after;

namespace {

int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The front end alone: the options record and the analysis state after parsing.
class CheckOptions : public ::testing::Test {
  protected:
    void SetUp() override { state_ = analyze_current_state_init(); }
    void TearDown() override {
        analyze_free_current_state(state_);
        if (opts_.verbose_str) {
            zu_vls_free(opts_.verbose_str);
            zu_free(opts_.verbose_str, "check text");
        }
    }
    int parse(std::vector<const char *> words) {
        words.insert(words.begin(), "volume");
        const int argc = (int)words.size();
        words.push_back(nullptr);
        return check_parse_options(ctx_.get(), state_, &opts_, argc, words.data());
    }
    TestDb db_;
    Context ctx_{db_.dbip()};
    struct current_state *state_ = nullptr;
    check_options opts_;
};

TEST_F(CheckOptions, GridSpacingTakesLengthUnits) {
    ASSERT_EQ(parse({"-g", "5mm,0.5mm"}), 3);
    EXPECT_DOUBLE_EQ(opts_.grid_spacing, 5.0);
    EXPECT_DOUBLE_EQ(opts_.grid_spacing_limit, 0.5);
    EXPECT_DOUBLE_EQ(state_->grid_spacing_limit, 0.5);

    check_options fresh;
    opts_ = fresh;
    ASSERT_EQ(parse({"-g", "0.5in"}), 3);
    EXPECT_DOUBLE_EQ(opts_.grid_spacing, 0.0);
    EXPECT_DOUBLE_EQ(opts_.grid_spacing_limit, 12.7);

    opts_ = fresh;
    ASSERT_EQ(parse({"-g", "10-2"}), 3);
    EXPECT_DOUBLE_EQ(opts_.grid_spacing, 10.0);
    EXPECT_DOUBLE_EQ(opts_.grid_spacing_limit, 2.0);
}

TEST_F(CheckOptions, GridSize) {
    ASSERT_EQ(parse({"-G", "64"}), 3);
    EXPECT_EQ(opts_.grid_width, 64);
    EXPECT_EQ(opts_.grid_height, 64);
    EXPECT_EQ(state_->grid_width, 64u);
    EXPECT_EQ(state_->grid_height, 64u);
    ASSERT_EQ(parse({"-G", "32,16"}), 3);
    EXPECT_EQ(opts_.grid_height, 16);
    for (const char *bad : {"0", "32769", "12,0", "x"}) {
        SCOPED_TRACE(bad);
        zu_vls_trunc(ctx_.get()->ged_result, 0);
        EXPECT_EQ(parse({"-G", bad}), -1);
        EXPECT_EQ(ctx_.result().rfind("mentioned grid size is out of range\nUsage: check", 0), 0u);
    }
}

TEST_F(CheckOptions, SamplesPerAxis) {
    ASSERT_EQ(parse({"-S", "1", "-n", "2"}), 5);
    EXPECT_EQ(ctx_.result(), "error in specifying minimum samples per model axis: \"1\"\n");
    EXPECT_EQ(opts_.hits, 2);  // parsing went on
    ASSERT_EQ(parse({"-S", "2"}), 3);
    EXPECT_DOUBLE_EQ(opts_.samples_per_axis, 3.0);
}

TEST_F(CheckOptions, ValuesWithUnitsAndTheirErrors) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        const char *message;
    };
    const Case cases[] = {
        {"bad volume unit", {"-V", "5xx"},
         "Bad units specifier \"xx\" on value \"5xx\"\nerror in volume tolerance \"5xx\"\n"},
        {"no number", {"-t", "mm"},
         "src/libgeocmd/check/check:130 sscanf problem on \"mm\" got 0\n"
         "error in overlap tolerance distance \"mm\"\n"},
        {"empty mass", {"-M", ""}, "error in mass tolerance \"\"\n"},
        {"bad unit name", {"-u", "in,furlong"}, "Units \"furlong\" not found in conversion table\n"},
        {"negative hits", {"-n", "-1"}, "num_hits must be integer value >= 0, not \"-1\"\n"},
        {"bad air", {"-U", "1x"}, "error in air argument 1x\n"},
        {"bad azimuth", {"-a", "north"}, "error parsing azimuth \"north\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_vls_trunc(ctx_.get()->ged_result, 0);
        check_options fresh;
        opts_ = fresh;
        EXPECT_EQ(parse(c.words), -1);
        EXPECT_EQ(ctx_.result().rfind(std::string(c.message) + "Usage: check", 0), 0u)
            << ctx_.result();
    }
    check_options fresh;
    opts_ = fresh;
    ASSERT_EQ(parse({"-V", "5cc", "-M", "2kg", "-t", "1in"}), 7);
    EXPECT_DOUBLE_EQ(opts_.volume_tolerance, 5000.0);
    EXPECT_DOUBLE_EQ(opts_.mass_tolerance, 2000.0);
    EXPECT_DOUBLE_EQ(opts_.overlap_tolerance, 25.4);
}

TEST_F(CheckOptions, ViewInformationFollowsTheLastAngleOrDashI) {
    ASSERT_EQ(parse({"-a", "30", "-i"}), 4);
    EXPECT_EQ(opts_.getfromview, 1);
    ASSERT_EQ(parse({"-i", "-a", "30"}), 4);
    EXPECT_EQ(opts_.getfromview, 0);
    EXPECT_DOUBLE_EQ(opts_.azimuth, 30.0);
}

TEST_F(CheckOptions, CpuCountOutsideTheMachineKeepsAll) {
    opts_.ncpu = zu_avail_cpus();
    ASSERT_EQ(parse({"-P", "0"}), 3);
    EXPECT_EQ(opts_.ncpu, zu_avail_cpus());
    ASSERT_EQ(parse({"-P", "100000"}), 3);
    EXPECT_EQ(opts_.ncpu, zu_avail_cpus());
    ASSERT_EQ(parse({"-P", "1"}), 3);
    EXPECT_EQ(opts_.ncpu, 1);
}

TEST_F(AnalysisModel, CheckUsageAndSubcommandSearch) {
    EXPECT_EQ(run({"check"}), GED_HELP);
    EXPECT_EQ(result().rfind("Usage: check {subcommand} [options] [object(s)]\n\nSubcommands:\n\n"
                             "  adj_air - ",
                             0),
              0u);
    EXPECT_NE(result().find("\nOptions:\n\n  -a #[deg|rad] - Azimuth angle.\n"), std::string::npos);
    EXPECT_EQ(run({"check", "-p", "a.r"}), GED_HELP);
    EXPECT_EQ(run({"check", "volume", "-G", "0", "a.r"}), GED_HELP);
    EXPECT_EQ(result().rfind("mentioned grid size is out of range\n", 0), 0u);
    EXPECT_EQ(run({"check", "volume", "-x", "a.r"}), GED_HELP);

    // Words before the subcommand are passed over; options before it are not read.
    EXPECT_EQ(run({"check", "foo", "volume", "-p", "a.r"}), GED_OK) << result();
    EXPECT_TRUE(exists("volume.plot3"));
    EXPECT_NE(result().find("\nplot file saved as volume.plot3"), std::string::npos);
    ASSERT_EQ(unlink(work_.file("volume.plot3").c_str()), 0);
    EXPECT_EQ(run({"check", "-p", "volume", "a.r"}), GED_OK) << result();
    EXPECT_FALSE(exists("volume.plot3"));
}

TEST_F(AnalysisModel, CheckNeedsObjects) {
    EXPECT_EQ(run({"check", "volume"}), GED_ERROR);
    EXPECT_EQ(result(), "no objects specified or in view -- raytrace aborted\n");
}

TEST_F(AnalysisModel, CheckUnitsLineComesBeforeTheReport) {
    EXPECT_EQ(run({"check", "volume", "-u", "in,cu in,lbs", "a.r"}), GED_OK) << result();
    EXPECT_EQ(result().rfind("Units:  length: in volume: cu in mass: lbs\nVolume:\n", 0), 0u)
        << result();
    EXPECT_NE(result().find(" cu in\n"), std::string::npos);
}

TEST_F(AnalysisModel, CheckOverlapsWithoutOverlap) {
    EXPECT_EQ(run({"check", "overlaps", "a.r", "s.r"}), GED_OK) << result();
    EXPECT_EQ(result(), "OVERLAP PAIRS\n------------------------------------------\n"
                        "0 overlaps detected\n\n");
}

TEST_F(AnalysisModel, CheckOverlapsReportsThePairOnce) {
    EXPECT_EQ(run({"check", "overlaps", "a.r", "b.r"}), GED_OK) << result();
    const std::string r = result();
    EXPECT_EQ(count_of(r, " overlap\n"), 1) << r;
    const bool ab = r.find("/a.r and /b.r overlap\n") != std::string::npos;
    const bool ba = r.find("/b.r and /a.r overlap\n") != std::string::npos;
    EXPECT_TRUE(ab != ba) << r;
    EXPECT_NE(r.find("==========================================\nSUMMARY\n"), std::string::npos);
    // Each region claims the shared part first on some rays: both orders, one unique pair.
    EXPECT_EQ(count_of(r, " overlaps detected, maximum depth is "), 2) << r;
    EXPECT_NE(r.find("\t1 unique overlapping pair (2 ordered pairs)\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\t2 unique overlapping objects detected\n"), std::string::npos) << r;
    // Along x the shared part is 7 mm deep, along y and z 10 mm.
    const double d1 = number_after(r, "maximum depth is ");
    const double d2 = number_after(r.substr(r.find("maximum depth is ") + 1), "maximum depth is ");
    EXPECT_NEAR(std::max(d1, d2), 10.0, 0.01) << r;
    EXPECT_GE(std::min(d1, d2), 7.0 - 0.01) << r;
}

TEST_F(AnalysisModel, CheckOverlapsOneBlockEachWithDashR) {
    EXPECT_EQ(run({"check", "overlaps", "-R", "-g", "5,5", "a.r", "b.r"}), GED_OK) << result();
    const std::string r = result();
    const int blocks = count_of(r, ": depth ");
    EXPECT_GT(blocks, 0);
    EXPECT_EQ(count_of(r, "------------------------------------------------------------\n"),
              blocks);
    EXPECT_EQ(r.find("OVERLAP PAIRS"), std::string::npos);
    EXPECT_EQ(r.find("SUMMARY"), std::string::npos);
    EXPECT_EQ(r.rfind("OVERLAP 1: /", 0), 0u) << r;
}

TEST_F(AnalysisModel, CheckGapWithoutGapStillSavesThePlot) {
    EXPECT_EQ(run({"check", "gap", "-p", "a.r"}), GED_OK) << result();
    EXPECT_EQ(result(), "No Gaps\n\nplot file saved as gaps.plot3");
    struct stat st;
    ASSERT_EQ(stat(work_.file("gaps.plot3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AnalysisModel, CheckPlotFileThroughALinkIsRefused) {
    const std::string target = work_.file("elsewhere");
    ASSERT_EQ(symlink(target.c_str(), work_.file("gaps.plot3").c_str()), 0);
    EXPECT_EQ(run({"check", "gap", "-p", "a.r"}), GED_OK) << result();
    EXPECT_EQ(result(), "cannot open plot file gaps.plot3\nNo Gaps\n");
    EXPECT_NE(access(target.c_str(), F_OK), 0);

    ASSERT_EQ(symlink(target.c_str(), work_.file("overlaps.plot3").c_str()), 0);
    EXPECT_EQ(run({"check", "overlaps", "-p", "a.r"}), GED_ERROR);
    EXPECT_EQ(result(), "cannot open plot file overlaps.plot3\n");
}

TEST_F(AnalysisModel, CheckGapBetweenSeparatedRegions) {
    // a.r and s.r lie 10 mm apart along x (s spans 20..40).
    EXPECT_EQ(run({"check", "gap", "-u", "cm", "a.r", "s.r"}), GED_OK) << result();
    const std::string r = result();
    EXPECT_NE(r.find("list Gaps:\n\t/s.r /a.r count: "), std::string::npos) << r;
    // 10 mm on the sphere's axis, more towards its rim.
    const double gap = number_after(r, "dist: ");
    EXPECT_GE(gap, 1.0 - 1e-6) << r;
    EXPECT_LT(gap, 2.0) << r;
    EXPECT_NE(r.find("cm @ ("), std::string::npos);
}

// Volumes of the sphere, the box and the demonstration's part against their exact values, at
// the default grid and at grids whose lines fall on the part's faces or do not divide the
// box: each ray stands for one cell, and the cells tile the model box.
TEST_F(AnalysisModel, VolumesAgainstExactValues) {
    analysis_test::demo_part(db_);
    const double sphere = 4.0 / 3.0 * M_PI * 1000.0;
    struct Case {
        const char *name;
        std::vector<const char *> words;
        double exact, tolerance;
    };
    const Case cases[] = {
        {"sphere, default grid", {"check", "volume", "s.r"}, sphere, 0.005},
        {"sphere, coarse grid", {"check", "volume", "-g", "4,2", "s.r"}, sphere, 0.015},
        {"box, default grid", {"check", "volume", "a.r"}, 1000, 0.005},
        {"box, a grid that does not divide it", {"check", "volume", "-g", "3,3", "a.r"}, 1000,
         1e-9},
        {"part, default grid", {"check", "volume", "part.r"}, 960, 0.005},
        {"part, grid lines on its faces", {"check", "volume", "-g", "2,1", "part.r"}, 960, 1e-9},
        {"part, gqa's grid on its faces", {"gqa", "-A", "v", "-g", "2mm,0.5mm", "part.r"}, 960,
         1e-9},
        {"sphere, gqa", {"gqa", "-A", "v", "s.r"}, sphere, 0.005},
        {"box, gqa", {"gqa", "-A", "v", "-g", "3,3", "a.r"}, 1000, 1e-9},
        {"part, gqa", {"gqa", "-A", "v", "part.r"}, 960, 0.005},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c.words), GED_OK) << result();
        const double v = number_after(result(), "Average total volume: ");
        EXPECT_NEAR(v, c.exact, c.exact * c.tolerance) << result();
    }
}

// Surface areas of spheres, boxes and the demonstration's part at check's default grid and finer
// ones, each against its exact value. The faults these cases catch:
// - A sphere reads the same from every view, so agreeing views alone must not end the run on its
//   coarse first pass (a 4 x 4 grid reads a radius-50 sphere 32 % low).
// - Each crossing is weighed against all the views of its pass: one view alone weighs the few
//   crossings of a face it sees almost edge on by a cell over a small cosine each, which reads
//   boxes 1.6 % high and a radius-50 sphere, with its earlier passes' rays kept, 0.6 % low.
// - The combined estimate must agree with the single views' before the run ends: two coarse
//   passes that agree by chance would end it 10 % low for a radius-50 sphere on a 12.5 mm grid.
// - A sphere centred on the views' grids meets them alike from every direction and reads high by
//   a few cells (a radius-25 one 0.3 to 0.6 %, a radius-10 one about 1 %): each view's grid is
//   turned and moved at random.
// - The small solids (10 mm) get only about 16 to 32 cells across at the default grid, where
//   counting the rays that fall on each face errs by whole cells along the edges and outlines (a
//   10 mm cube up to 1.8 % off, the demo model 1.5 %, a radius-10 sphere 0.9 %) unless the cells that
//   edges cross are shot finer.
// The views come from the C library's generator; the small solids at the default grid are read
// from several starts of it.
TEST_F(AnalysisModel, SurfaceAreasAgainstExactValues) {
    analysis_test::demo_part(db_);
    const point_t c = {200, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "ball", c, 50.0), 0);
    analysis_test::region(db_, "ball.r", "ball", 1);
    const point_t c25 = {-200, 0, 0};
    ASSERT_EQ(mk_sph(db_.wdbp(), "ball25", c25, 25.0), 0);
    analysis_test::region(db_, "ball25.r", "ball25", 1);
    analysis_test::rpp(db_, "slab", 0, 0, 0, 100, 50, 20);
    analysis_test::region(db_, "slab.r", "slab", 1);
    struct Case {
        const char *name;
        std::vector<const char *> words;
        double exact, tolerance;
        unsigned starts = 1;  // starts of the generator the case is read from
    };
    const double ball = 4 * M_PI * 2500, slab = 2 * (5000 + 1000 + 2000), part = 672;
    const Case cases[] = {
        {"radius-50 sphere, default grid", {"check", "surf_area", "ball.r"}, ball, 0.005},
        {"radius-50 sphere, 2 mm grid", {"check", "surf_area", "-g", "2,1", "ball.r"}, ball, 0.005},
        {"radius-25 sphere, default grid", {"check", "surf_area", "ball25.r"}, ball / 4, 0.005},
        {"radius-10 sphere, default grid", {"check", "surf_area", "s.r"}, 4 * M_PI * 100, 0.005, 4},
        {"radius-10 sphere, fine grid", {"check", "surf_area", "-g", "0.25,0.125", "s.r"},
         4 * M_PI * 100, 0.005},
        {"box, default grid", {"check", "surf_area", "slab.r"}, slab, 0.005},
        {"box, 2 mm grid", {"check", "surf_area", "-g", "2,1", "slab.r"}, slab, 0.005},
        {"10 mm cube, default grid", {"check", "surf_area", "a.r"}, 600, 0.005, 4},
        {"10 mm cube, fine grid", {"check", "surf_area", "-g", "0.25,0.125", "a.r"}, 600, 0.005},
        {"part, default grid", {"check", "surf_area", "part.r"}, part, 0.005, 4},
        {"part, fine grid", {"check", "surf_area", "-g", "0.25,0.125", "part.r"}, part, 0.005},
        {"part, finer grid", {"check", "surf_area", "-g", "0.125,0.0625", "part.r"}, part, 0.005},
    };
    for (const Case &c : cases) {
        for (unsigned seed = 1; seed <= c.starts; seed++) {
            SCOPED_TRACE(std::string(c.name) + ", start " + std::to_string(seed));
            // Each case starts the generator alike, so that it reads the same alone as after
            // the others.
            srand(seed);
            ASSERT_EQ(run(c.words), GED_OK) << result();
            const double a = number_after(result(), "Average total surface area: ");
            EXPECT_NEAR(a, c.exact, c.exact * c.tolerance) << result();
        }
    }
}

TEST_F(AnalysisModel, CheckVolumeAndCentroidOfTheSphere) {
    const double exact = 4.0 / 3.0 * M_PI * 1000.0;
    EXPECT_EQ(run({"check", "volume", "-g", "0.05,0.025", "s.r"}), GED_OK) << result();
    const double v = number_after(result(), "\ts.r ");
    EXPECT_NEAR(v, exact, exact * 0.001) << result();

    EXPECT_EQ(run({"check", "centroid", "-u", "in", "-g", "0.5,0.25", "s.r"}), GED_OK) << result();
    const std::string r = result();
    EXPECT_NEAR(number_after(r, "s.r: ("), 30.0 / 25.4, 0.01) << r;
    EXPECT_NE(r.find(") in\n"), std::string::npos);
}

// Centroids and inertia tensors of boxes and an off-origin sphere at grids that do not divide
// them. Each ray stands for its cell, and the cells at the grid's edges reach to the box's faces
// and are not centred on their rays: weighed about the cells' centres, a box that fills the model
// box gives its centroid and moments exactly and no products of inertia (weighed about the rays,
// a 10 mm cube at a 2 mm grid read its centroid 0.044 mm low, its moments 0.56 % low and
// products of 1.35). Each object is analysed alone, so that its box is the model box. The
// density is the default, 2.74.
TEST_F(AnalysisModel, CentroidsAndMomentsAgainstExactValues) {
    const double rho = 2.74;
    const double cube_mass = rho * 1000, sphere_mass = rho * 4.0 / 3.0 * M_PI * 1000;
    struct Case {
        const char *name;
        const char *object;
        const char *grid;
        double c[3];
        double moment;       // about each axis through the centroid
        double c_tol, m_tol;  // absolute in mm, relative
    };
    const double box_moment = cube_mass * 200 / 12, sphere_moment = 0.4 * sphere_mass * 100;
    const Case cases[] = {
        {"cube at the origin, 2 mm", "a.r", "2,1.5", {5, 5, 5}, box_moment, 1e-9, 1e-7},
        {"cube at the origin, 3 mm", "a.r", "3,2", {5, 5, 5}, box_moment, 1e-9, 1e-7},
        {"cube off the origin, 1.3 mm", "b.r", "1.3,1", {8, 5, 5}, box_moment, 1e-9, 1e-7},
        {"cube off the origin, 0.7 mm", "b.r", "0.7,0.5", {8, 5, 5}, box_moment, 1e-9, 1e-7},
        {"sphere off the origin, 3 mm", "s.r", "3,2", {30, 0, 0}, sphere_moment, 0.1, 0.04},
        {"sphere off the origin, 1.3 mm", "s.r", "1.3,1", {30, 0, 0}, sphere_moment, 0.02, 0.01},
        {"sphere off the origin, 0.7 mm", "s.r", "0.7,0.5", {30, 0, 0}, sphere_moment, 0.01,
         0.005},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run({"check", "centroid", "-g", c.grid, c.object}), GED_OK) << result();
        std::string r = result();
        const size_t at = r.find(std::string(c.object) + ": (");
        ASSERT_NE(at, std::string::npos) << r;
        const char *p = r.c_str() + at + std::strlen(c.object) + 3;
        for (int k = 0; k < 3; k++) {
            char *end = nullptr;
            EXPECT_NEAR(std::strtod(p, &end), c.c[k], c.c_tol) << r;
            p = end;
        }
        ASSERT_EQ(run({"check", "moments", "-g", c.grid, c.object}), GED_OK) << result();
        r = result();
        const std::vector<double> m =
            matrix_after(r, std::string("Moments and Products of Inertia For ") + c.object);
        ASSERT_EQ(m.size(), 16u) << r;
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(m[5 * i], c.moment, c.moment * c.m_tol) << r;
            for (int j = 0; j < 3; j++)
                if (j != i) EXPECT_NEAR(m[4 * i + j], 0.0, c.moment * c.m_tol / 10) << r;
        }
    }
}

// The run stops at the spacing limit while the sphere, checked first, is still out of
// tolerance; the box after it is reported with this pass's estimate (it read 0 when the objects
// after the first out of tolerance kept the estimate of a pass that never checked them), in
// either order, and the total is the sum of the two.
TEST_F(AnalysisModel, CheckVolumeReportsObjectsAfterOneOutOfTolerance) {
    const double sphere = 4.0 / 3.0 * M_PI * 1000.0;
    for (const bool sphere_first : {true, false}) {
        SCOPED_TRACE(sphere_first ? "sphere first" : "box first");
        std::vector<const char *> words = {"check", "volume", "-v", "-g", "2,1.5"};
        words.push_back(sphere_first ? "s.r" : "b.r");
        words.push_back(sphere_first ? "b.r" : "s.r");
        ASSERT_EQ(run(words), GED_OK) << result();
        const std::string all = result();
        if (sphere_first)
            ASSERT_NE(all.find("volume tol not met on s.r"), std::string::npos) << all;
        const size_t report = all.find("Volume:\n");
        ASSERT_NE(report, std::string::npos) << all;
        const std::string r = all.substr(report);
        const double vs = number_after(r, "\ts.r "), vb = number_after(r, "\tb.r ");
        EXPECT_NEAR(vs, sphere, sphere * 0.02) << r;
        EXPECT_NEAR(vb, 1000, 1000 * 0.05) << r;
        EXPECT_NEAR(number_after(r, "Average total volume: "), vs + vb, 0.01 * (vs + vb)) << r;
    }
}

TEST_F(AnalysisModel, CheckAirFindings) {
    // Along x: air of code 2, then air of code 1, then a.r.
    analysis_test::rpp(db_, "air2", -10, 0, 0, -5, 10, 10);
    analysis_test::rpp(db_, "air1", -5, 0, 0, 0, 10, 10);
    analysis_test::region(db_, "air2.r", "air2", 0, 2);
    analysis_test::region(db_, "air1.r", "air1", 0, 1);
    struct Case {
        const char *sub;
        const char *title;
    };
    const Case cases[] = {{"adj_air", "Adjacent Air"},
                          {"exp_air", "Exposed Air"},
                          {"unconf_air", "Unconfined Air"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sub);
        EXPECT_EQ(run({"check", c.sub, "-U", "1", "-p", "-g", "2,1", "air2.r", "air1.r", "a.r"}),
                  GED_OK)
            << result();
        const std::string r = result();
        EXPECT_NE(r.find(std::string("list ") + c.title + ":\n"), std::string::npos) << r;
        EXPECT_TRUE(exists(std::string(c.sub) + ".plot3"));
    }
    EXPECT_EQ(run({"check", "adj_air", "-U", "1", "-g", "2,1", "air2.r", "air1.r", "a.r"}), GED_OK);
    EXPECT_NE(result().find("\t/air2.r /air1.r count: "), std::string::npos) << result();
    EXPECT_EQ(run({"check", "exp_air", "-U", "1", "-g", "2,1", "air2.r", "air1.r", "a.r"}), GED_OK);
    EXPECT_NE(result().find("\t/air2.r count: "), std::string::npos) << result();
}

TEST_F(AnalysisModel, CheckOverlayAndPerRegionTotals) {
    EXPECT_EQ(run({"check", "overlaps", "-o", "-g", "2,1", "a.r", "b.r"}), GED_OK) << result();
    // The overlay is one display object of the overlap colour; the context leaves its display
    // list to the host, so the test takes it down again.
    EXPECT_GT(ged_who_argc(ctx_.get()), 0u);
    dl_erasePathFromDisplay(ctx_.get(), "OVERLAPSffff00", 0);
    EXPECT_EQ(ged_who_argc(ctx_.get()), 0u);
    EXPECT_EQ(run({"check", "volume", "-r", "-g", "1,0.5", "a.r", "b.r"}), GED_OK) << result();
    const std::string r = result();
    EXPECT_NE(r.find("\tregions:\n"), std::string::npos) << r;
    EXPECT_NE(r.find("\t/a.r volume:"), std::string::npos) << r;
    EXPECT_EQ(run({"check", "moments", "-g", "2,1", "a.r"}), GED_OK) << result();
    EXPECT_NE(result().find("MATRIX Moments and Products of Inertia For a.r:\n"),
              std::string::npos)
        << result();
    EXPECT_EQ(run({"check", "surf_area", "-g", "2,1", "a.r"}), GED_OK) << result();
    EXPECT_NE(result().find("Surface Area:\n\ta.r "), std::string::npos) << result();
}

}  // namespace

namespace {

// Summed segment lengths of a ray.
int sum_lengths(struct application *ap, struct partition *head, struct seg *) {
    double *sum = static_cast<double *>(ap->a_uptr);
    for (struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw)
        *sum += pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist;
    return 1;
}
int no_hit(struct application *) { return 0; }

}  // namespace

// Rays that lie in the demonstration part's face planes, those of its mesh cube ([0,10]^3) and of
// its box hole ([4,6] x [4,6] in x and y): a ray on the grid of spacing s through the faces
// stands for the s x s cell around it, and the part's volume comes out exact only when a ray
// along a face counts inside on one of the face's two sides alone, once for the cube's faces at 0
// and 10 and once for the hole's at 4 and 6. A hole's face that counts the rays in it inside
// on both sides takes a row of cells too many out of the part.
TEST_F(AnalysisModel, RaysInFacePlanesCountOnOneSide) {
    analysis_test::demo_part(db_);
    struct rt_i *rtip = rt_i_create(db_.dbip());
    ASSERT_EQ(rt_gettree(rtip, "part.r"), 0);
    rt_prep_parallel(rtip, 1);
    struct resource res;
    memset(&res, 0, sizeof(res));
    rt_init_resource(&res, 0, rtip);
    for (const double s : {2.0, 1.0, 0.5, 0.25}) {
        for (int axis = 0; axis < 3; axis++) {
            SCOPED_TRACE("spacing " + std::to_string(s) + ", along axis " + std::to_string(axis));
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            double sum = 0;
            const int n = (int)std::lround(10 / s);
            for (int i = 0; i <= n; i++) {
                for (int j = 0; j <= n; j++) {
                    struct application ap;
                    memset(&ap, 0, sizeof(ap));
                    ap.a_magic = RT_APPLICATION_MAGIC;
                    ap.a_rt_i = rtip;
                    ap.a_resource = &res;
                    ap.a_hit = sum_lengths;
                    ap.a_miss = no_hit;
                    ap.a_onehit = 0;
                    ap.a_uptr = &sum;
                    ap.a_ray.r_pt[axis] = -5;
                    ap.a_ray.r_pt[u] = i * s;
                    ap.a_ray.r_pt[v] = j * s;
                    ap.a_ray.r_dir[axis] = 1;
                    rt_shootray(&ap);
                }
            }
            EXPECT_DOUBLE_EQ(sum * s * s, 960);
        }
    }
    rt_i_destroy(rtip);
    rt_clean_resource_basic(nullptr, &res);
}
