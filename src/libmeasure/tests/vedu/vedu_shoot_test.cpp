// Shooting through the boxes: what each format list reports, the plot, and the preparation.

#include "vedu/vedu_fixture.h"

#include <dirent.h>
#include <stdio.h>

#include <tracer/plot.h>
#include <zv/vlist.h>

namespace {

// Every format empty.
const char *const kQuiet =
    "fmt r \"\"; fmt h \"\"; fmt p \"\"; fmt f \"\"; fmt m \"\"; fmt o \"\"; fmt g \"\"";

// Each list begins its line with its own letter, so the text in out() shows both which lists fired
// and in what order. The literals join into one command string, which is why the first one ends
// with a semicolon.
const char *const kFormats =
    "fmt r \"R\\n\"; fmt h \"H\\n\"; fmt f \"F\\n\"; fmt m \"M\\n\";"
    "fmt p \"P %s %.3f %.3f %.3f\\n\" reg_name d_in d_out los;"
    "fmt g \"G %.3f %.3f\\n\" gap_los x_gap_in; fmt o \"O\\n\"";

// The line segments of one colour of a plot file, as (from, to) x coordinates.
std::vector<std::pair<double, double>> plotted(const std::string &file, int r, int g, int b) {
    // An unopenable file also gives an empty result, so callers check for emptiness before they
    // index.
    std::vector<std::pair<double, double>> segs;
    FILE *fp = fopen(file.c_str(), "rb");
    if (!fp) return segs;
    zv_vlblock *vbp = rt_vlblock_init();
    rt_uplot_to_vlist(vbp, fp, 1.0, 0);
    fclose(fp);
    zu_list *h = zv_vlblock_find(vbp, r, g, b);
    // Kept outside both loops, because a move may end one chunk of the list and its draw may start
    // the next.
    double from = 0;
    for (zu_list *l = h->forw; l != h; l = l->forw) {
        auto *vp = reinterpret_cast<zv_vlist *>(l);
        for (size_t k = 0; k < vp->nused; k++) {
            if (vp->cmd[k] == ZV_VLIST_LINE_MOVE) from = vp->pt[k][0];
            if (vp->cmd[k] == ZV_VLIST_LINE_DRAW) segs.emplace_back(from, vp->pt[k][0]);
        }
    }
    zv_vlblock_free(vbp);
    return segs;
}

}  // namespace

TEST_F(VeduTest, AShotThroughBothBoxesReportsPartitionsAndTheGap) {
    boxes();
    ASSERT_EQ(run(kFormats), 0);
    ASSERT_EQ(run("draw A B; xyz 5 0.5 0.5; ae 0 0"), 0);
    ASSERT_EQ(run("s"), 0);
    // At azimuth 0 and elevation 0 the ray runs towards -x, and distances count back towards its
    // origin, so here they equal x. B is met first, from 3 to 2, then the gap of length 1 that
    // starts at 2, then A from 1 to 0.
    EXPECT_EQ(out(), "R\nH\nP B 3.000 2.000 1.000\nG 1.000 2.000\nP A 1.000 0.000 1.000\nF\n");
    EXPECT_EQ(err(), "");
    // The target is the one set, not the backed-out start.
    ASSERT_EQ(run("xyz"), 0);
    EXPECT_EQ(out(), "(x, y, z) = (5.00, 0.50, 0.50)\n");
    // After the shot every key prints; a gap key in the partition list does not.
    ASSERT_EQ(run("print reg_name gap_los path_name reg_id claimant_count claimant_list"), 0);
    // The record still holds the last partition of the shot, which is A, with the gap before it. A
    // single claimant leaves claimant_list as an empty line.
    EXPECT_EQ(out(), "A\n1\n/A\n1\n1\n\n");
    // The refused key gives a message but no failure: the command line still returns 0.
    ASSERT_EQ(run("fmt p \"%g\\n\" gap_los; s"), 0);
    EXPECT_NE(err().find("Key gap_los is not supported in PARTITION reporting\n"),
              std::string::npos);

    // The plot: B (first) in the odd colour, A in the even one, the gap in the void colour.
    const std::string plot = scratch_.at("shot.plot3");
    ASSERT_EQ(run("plotfile " + plot), 0);
    EXPECT_EQ(out(), plot + "\n");
    // q writes the collected segments to the plot file and returns 1 instead of 0, so the file can
    // be read only after it.
    EXPECT_EQ(run("q"), 1);
    const auto odd = plotted(plot, 0, 255, 255);
    const auto even = plotted(plot, 255, 255, 0);
    const auto gap = plotted(plot, 255, 0, 255);
    ASSERT_FALSE(odd.empty());
    ASSERT_FALSE(even.empty());
    ASSERT_FALSE(gap.empty());
    // Only the first segment of each colour is compared, since the test has fired more than one
    // shot by now.
    EXPECT_DOUBLE_EQ(odd[0].first, 3);
    EXPECT_DOUBLE_EQ(odd[0].second, 2);
    EXPECT_DOUBLE_EQ(even[0].first, 1);
    EXPECT_DOUBLE_EQ(even[0].second, 0);
    EXPECT_DOUBLE_EQ(gap[0].first, 2);
    EXPECT_DOUBLE_EQ(gap[0].second, 1);
}

TEST_F(VeduTest, BackoutAndMisses) {
    boxes();
    ASSERT_EQ(run(kFormats), 0);
    // With backout off the ray starts at the target itself. From x = 1.5 towards -x only A lies
    // ahead; B, from 2 to 3, is behind the start and must not appear.
    ASSERT_EQ(run("draw A B; ae 0 0; backout 0; xyz 1.5 0.5 0.5; s"), 0);
    EXPECT_EQ(out(), "R\nH\nP A 1.000 0.000 1.000\nF\n");
    ASSERT_EQ(run("backout 1; xyz 5 5 5; s"), 0);
    // The line y = 5, z = 5 passes both boxes by, so the miss list follows the ray list and
    // neither H nor F is written.
    EXPECT_EQ(out(), "R\nM\n");
    EXPECT_EQ(run("s now"), -1);
    EXPECT_EQ(err(), "Usage:  s\n");
    // A zero direction is stored but not shot.
    EXPECT_EQ(run("dir 0 0 0; s"), -1);
    // The r list is not empty here, so the missing R shows that the direction is checked before
    // anything about the ray is reported.
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), "Error: the ray direction is zero\n");
}

TEST_F(VeduTest, PreparationReportsEachStageBeforeTheShot) {
    boxes();
    ASSERT_EQ(run("fmt r \"R\\n\"; draw A B"), 0);
    ASSERT_EQ(run("s"), 0);
    const std::vector<std::string> want = {
        "msg:Get trees...\n", "msg:Prepping the geometry...\n",
        "msg:Objects 'A' 'B' processed\n"};
    // Guards the range of three and the index 3 used below.
    ASSERT_GE(ch_.seq.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(ch_.seq.begin(), ch_.seq.begin() + 3), want);
    // rfind with position 0 is a prefix test: the fourth entry has to start with the ray report,
    // which puts every preparation message ahead of it.
    EXPECT_EQ(ch_.seq[3].rfind("out:R", 0), 0u);
    // Prepared once: the next shot does not load again.
    ASSERT_EQ(run("s"), 0);
    EXPECT_TRUE(ch_.msg.empty());
    // Erasing one of two objects changes a list that stays non-empty, so cmd_erase() asks for a
    // new preparation, and the message turns to the singular form.
    ASSERT_EQ(run("erase B; s"), 0);
    EXPECT_EQ(ch_.all(ch_.msg), "Get trees...\nPrepping the geometry...\nObject 'A' processed\n");
}

TEST_F(VeduTest, WithoutObjectsOrDatabaseAShotDoesNothing) {
    ASSERT_EQ(run(kQuiet), 0);
    ASSERT_EQ(run("fmt r \"R\\n\"; draw A; s"), 0);
    EXPECT_EQ(out(), "");
    boxes();
    // No new draw is needed: the name given before the database was attached is still in the list.
    ASSERT_EQ(run("s"), 0);
    EXPECT_EQ(out(), "R\n");
    // With the list empty again, a shot is a silent success and not an error.
    ASSERT_EQ(run("erase A; s"), 0);
    EXPECT_EQ(out(), "");
    // draw takes a name without looking it up, so an unknown object shows only when the shot loads
    // the trees.
    ASSERT_EQ(run("draw nosuch; s"), -1);
    EXPECT_EQ(err(), "rt_gettrees() failed\nError: raytrace prep failed!\n");
}

TEST_F(VeduTest, DetachingDropsTheInstancesAndTheObjects) {
    boxes();
    ASSERT_EQ(run(kQuiet), 0);
    ASSERT_EQ(run("fmt r \"R\\n\"; fmt p \"P %s\\n\" reg_name; draw A B; xyz 5 0.5 0.5; s"), 0);
    EXPECT_EQ(out(), "R\nP B\nP A\n");
    ASSERT_EQ(vedu_clear_dbip(&ns_), 0);
    // With nothing attached the shot writes nothing and still returns 0, and h prints as 0 even
    // after hv 1 1.
    ASSERT_EQ(run("s; hv 1 1; print h"), 0);
    EXPECT_EQ(out(), "0\n");
    // Attached again, the engine makes a new instance and loads the trees again.
    ASSERT_EQ(vedu_init_dbip(&ns_, dbip_), 0);
    ASSERT_EQ(run("draw B; xyz 5 0.5 0.5; s"), 0);
    // Only B is drawn after the new attach; an A here would mean that the old object list had
    // outlived the detach.
    EXPECT_EQ(out(), "R\nP B\n");
    EXPECT_EQ(ch_.all(ch_.msg), "Get trees...\nPrepping the geometry...\nObject 'B' processed\n");
}

TEST_F(VeduTest, ObliquityOfRayAndNormal) {
    const vect_t d = {-1, 0, 0};
    // n3 has length sqrt(2), so its length has to be divided out: 1 / 1.414 gives 45 degrees,
    // while the bare product of 1 would give 0.
    const vect_t n1 = {1, 0, 0}, n2 = {0, 1, 0}, n3 = {1, 1, 0};
    EXPECT_DOUBLE_EQ(vedu_obliquity(d, n1), 0);
    EXPECT_DOUBLE_EQ(vedu_obliquity(d, n2), 90);
    EXPECT_NEAR(vedu_obliquity(d, n3), 45, 1e-12);
}

TEST_F(VeduTest, OverlapsAreReportedOnceAndPlottedInTheOverlapColour) {
    // Two regions that fill the same box: their one partition is an overlap from end to end.
    attach("overlap.g", {{"C", 3, {0, 0, 0}, {1, 1, 1}}, {"D", 4, {0, 0, 0}, {1, 1, 1}}});
    ASSERT_EQ(run(kQuiet), 0);
    ASSERT_EQ(run("fmt p \"P %s|\" reg_name; fmt o \"O %s %s %d %d %.3f|\" ov_reg1_name "
                  "ov_reg2_name ov_reg1_id ov_reg2_id ov_los"),
              0);
    const std::string plot = scratch_.at("ov.plot3");
    ASSERT_EQ(run("draw C D; xyz 5 0.5 0.5; plotfile " + plot), 0);
    ASSERT_EQ(run("s"), 0);
    const std::string o = out();
    const size_t first = o.find("O ");
    ASSERT_NE(first, std::string::npos) << o;
    // A second "O " would mean that the same overlap was reported twice.
    EXPECT_EQ(o.find("O ", first + 1), std::string::npos) << o;
    // Either region may be named first, but each id has to stay with its own name: C with 3, D
    // with 4.
    EXPECT_TRUE(o.find("O C D 3 4 1.000|") != std::string::npos ||
                o.find("O D C 4 3 1.000|") != std::string::npos)
        << o;
    EXPECT_EQ(err(), "");
    ASSERT_EQ(run("q"), 1);
    const auto white = plotted(plot, 255, 255, 255);
    ASSERT_EQ(white.size(), 1u);
    EXPECT_DOUBLE_EQ(white[0].first, 1);
    EXPECT_DOUBLE_EQ(white[0].second, 0);
    // The segment is drawn in the overlap colour instead of the odd colour, not in addition to it.
    EXPECT_TRUE(plotted(plot, 0, 255, 255).empty());
}

namespace {
// The count includes "." and ".." and the descriptor that opendir() itself holds, so it is useful
// only for comparison with another count from this function. It is 0 where the directory cannot be
// opened.
size_t open_files() {
    size_t n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d)) n++;
        closedir(d);
    }
    return n;
}
}  // namespace

TEST_F(VeduTest, ReattachingDoesNotLeaveDatabaseStreamsOpen) {
    boxes();
    ASSERT_EQ(run(kQuiet), 0);
    // One shot without air and one with it, so that both instances exist before the base count is
    // taken.
    ASSERT_EQ(run("draw A; xyz 5 0.5 0.5; s; useair 1; s; useair 0"), 0);
    const size_t before = open_files();
    for (int k = 0; k < 4; k++) {
        ASSERT_EQ(vedu_clear_dbip(&ns_), 0);
        ASSERT_EQ(vedu_init_dbip(&ns_, dbip_), 0);
        // A detach drops the drawn objects, so each round draws A again and then uses both
        // instances. One stream left open per round would end at before + 4.
        ASSERT_EQ(run("draw A; s; useair 1; s; useair 0"), 0);
    }
    EXPECT_EQ(open_files(), before);
}

TEST_F(VeduTest, AnInstanceWithoutTreesIsLoadedBeforeItsFirstShot) {
    // A shot into the air instance that useair selects after the first shot used to reach the
    // ray tracer with no solids loaded, which ends the process.
    boxes();
    ASSERT_EQ(run(kQuiet), 0);
    ASSERT_EQ(run("fmt p \"P %s\\n\" reg_name; draw A; xyz 5 0.5 0.5; s"), 0);
    EXPECT_EQ(out(), "P A\n");
    // cmd_useair() only stores the number and asks for no preparation, and the first shot has
    // already used up the request made by draw. The load must therefore come from the air instance
    // having no trees.
    ASSERT_EQ(run("useair 1; s"), 0);
    EXPECT_EQ(out(), "P A\n");
    EXPECT_EQ(ch_.all(ch_.msg), "Get trees...\nPrepping the geometry...\nObject 'A' processed\n");
    ASSERT_EQ(run("useair 0; state model_bounds"), 0);
    EXPECT_EQ(out(), "model_min = (0, 0, 0)    model_max = (1, 1, 1)\n");
}

TEST_F(VeduTest, AirOnlyObjectsAreShotThroughTheAirInstance) {
    // The final 1 marks the region as air, so without useair there is nothing to load and the shot
    // fails in preparation.
    attach("air.g", {{"G", 5, {0, 0, 0}, {1, 1, 1}, 1}});
    ASSERT_EQ(run("fmt r \"R\\n\"; draw G; xyz 5 0.5 0.5"), 0);
    EXPECT_EQ(run("s"), -1);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(err(), "rt_gettrees() failed\nError: raytrace prep failed!\n");
    EXPECT_EQ(run("diff settings; useair 1; s"), 0);
    // Searched for and not compared whole, because diff runs on the same command line and may
    // write as well.
    EXPECT_NE(out().find("R\n"), std::string::npos);
}
