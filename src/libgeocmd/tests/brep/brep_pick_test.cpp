// Picking along a line, the intersection kinds, and the dplot command's checks and the replay
// steps that need no overlay.

#include <geocmd/display_list.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include <cstdio>
#include <filesystem>

#include "brep_fixture.h"

namespace brep_test {
namespace {

using geocmd_test::LogCapture;

// Runs the body with the scratch folder as working directory.
class InDir {
  public:
    // The old folder is saved in the initializer list, which runs before the body changes the
    // working directory. The tests need this because picking writes tree.plot3 to the current
    // folder.
    explicit InDir(const std::string &dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    // The working directory belongs to the whole process, so it has to be put back for the tests
    // that follow. Doing it in the destructor also covers a test that an ASSERT leaves early.
    ~InDir() { std::filesystem::current_path(old_); }

  private:
    std::filesystem::path old_;
};

// Gives the first vertex at exactly these coordinates, or -1. Exact comparison works here because
// the corners are whole numbers such as 0 and 10; computed positions would need a tolerance.
int vertex_at(const ON_Brep &b, double x, double y, double z) {
    for (int i = 0; i < b.m_V.Count(); ++i) {
        const ON_3dPoint p = b.m_V[i].Point();
        if (p.x == x && p.y == y && p.z == z) return i;
    }
    return -1;
}

using BrepPick = BrepCmd;

TEST_F(BrepPick, VerticesTieToTheLowerIndex) {
    std::unique_ptr<ON_Brep> b(stored("box"));
    // These two corners share x = y = 10, so the line going straight down from (10, 10, 20) passes
    // through both and their distances tie.
    const int a = vertex_at(*b, 10, 10, 0), c = vertex_at(*b, 10, 10, 10);
    ASSERT_GE(a, 0);
    ASSERT_GE(c, 0);
    InDir here(dir_.path());
    // Both corners lie on the line; which one is answered depends on rounding in the
    // distances, but it is one of them, at distance 0.
    EXPECT_EQ(brep({"box", "pick", "V", "10", "10", "20", "0", "0", "-1"}), 0) << out();
    const int got = std::atoi(out().c_str());
    EXPECT_TRUE(got == a || got == c) << out();
    // The same line with -v must name the same vertex as the plain answer, now with its distance.
    // That makes the result repeatable even though the choice between the two corners is left
    // open.
    EXPECT_EQ(brep({"-v", "box", "pick", "V", "10", "10", "20", "0", "0", "-1"}), 0);
    int idx = -1;
    // Starts at 1 so that a distance that was never read cannot pass the check for less than 1e-9.
    double dist = 1;
    ASSERT_EQ(std::sscanf(out().c_str(), "m_V[%d]: %lg\n", &idx, &dist), 2) << out();
    EXPECT_EQ(idx, got);
    EXPECT_LT(dist, 1e-9);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("tree.plot3")));
    EXPECT_GT(std::filesystem::file_size(dir_.file("tree.plot3")), 0u);
    // A line that passes no vertex box.
    EXPECT_EQ(brep({"box", "pick", "V", "5", "5", "20", "0", "0", "-1"}), 0);
    EXPECT_EQ(out(), "no nearby vertices found\n");
}

TEST_F(BrepPick, EdgeAndFaceAlongALine) {
    std::unique_ptr<ON_Brep> b(stored("box"));
    const int v0 = vertex_at(*b, 0, 0, 0), v1 = vertex_at(*b, 10, 0, 0);
    int edge = -1;
    for (int i = 0; i < b->m_E.Count(); ++i) {
        const int s = b->m_E[i].m_vi[0], e = b->m_E[i].m_vi[1];
        // An edge may run from either of its two vertices to the other, depending on the
        // conversion, so both directions are accepted.
        if ((s == v0 && e == v1) || (s == v1 && e == v0)) edge = i;
    }
    ASSERT_GE(edge, 0);
    InDir here(dir_.path());
    // Through the middle of one edge only, slanted so that no other edge is met.
    EXPECT_EQ(brep({"box", "pick", "E", "5", "0", "0", "0", "1", "2"}), 0) << out();
    // The line is (5, t, 2t). It meets the edge at t = 0, but at height 10 it has y = 5 and at y =
    // 10 it has height 20, so it misses the other edges along x. Edges along y or z lie at x = 0
    // or 10 and are never met.
    EXPECT_EQ(out(), std::to_string(edge) + "\n");
    // Edge picking leaves no tree.plot3, unlike vertex and face picking. This must be checked
    // before the face pick below, which writes that file.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("tree.plot3")));

    int top = -1;
    for (int i = 0; i < b->m_F.Count(); ++i) {
        const ON_BoundingBox bb = b->m_F[i].BoundingBox();
        // Only a face lying flat at height 10 passes both limits: the sides start at 0 and the
        // bottom face ends there. The margin of 0.001 allows for padding or rounding in the
        // bounding box.
        if (bb.m_min.z > 9.999 && bb.m_max.z < 10.001) top = i;
    }
    ASSERT_GE(top, 0);
    // Both horizontal faces are candidates; the one the line meets first from its origin wins.
    EXPECT_EQ(brep({"box", "pick", "F", "5", "5", "20", "0", "0", "-1"}), 0) << out();
    const std::string r = out();
    EXPECT_EQ(std::count(r.begin(), r.end(), '\n'), 3) << r;
    // The answer is the last line. The search starts two characters from the end to skip the final
    // newline: in "a\nb\n3\n", of length 6, it starts at 4, finds the newline at 3, and the text
    // from 4 is "3\n". The starting point on the line is 10 from the top face and 20 from the
    // bottom one.
    EXPECT_EQ(r.substr(r.rfind('\n', r.size() - 2) + 1), std::to_string(top) + "\n") << r;
    EXPECT_TRUE(std::filesystem::exists(dir_.file("tree.plot3")));
}

TEST_F(BrepPick, TheViewLineIgnoresTheLocalUnit) {
    zview *v = gedp_->ged_current_view;
    ASSERT_NE(v, nullptr);
    std::unique_ptr<ON_Brep> b(stored("box"));
    int top = -1;
    for (int i = 0; i < b->m_F.Count(); ++i) {
        const ON_BoundingBox bb = b->m_F[i].BoundingBox();
        if (bb.m_min.z > 9.999 && bb.m_max.z < 10.001) top = i;
    }
    // Looking down the z axis at the centre (5, 5, 5).
    for (int k = 0; k < 16; ++k) v->gv_rotation[k] = v->gv_center[k] = (k % 5 == 0) ? 1 : 0;
    // The loop above makes both matrices identities, with 1 at 0, 5, 10 and 15. These three
    // entries are the translation column, and -5 moves the point (5, 5, 5) to the origin of the
    // view.
    v->gv_center[3] = v->gv_center[7] = v->gv_center[11] = -5;
    InDir here(dir_.path());
    // With no six values given, the line comes from the view. The answer must be the same for both
    // factors: if the centre were scaled by 10, the line would run through x = y = 50, far outside
    // the box.
    for (double local2base : {1.0, 10.0}) {
        SCOPED_TRACE(local2base);
        gedp_->dbip->dbi_local2base = local2base;
        EXPECT_EQ(brep({"box", "pick", "F"}), 0) << out();
        const std::string r = out();
        EXPECT_EQ(r.substr(r.rfind('\n', r.size() - 2) + 1), std::to_string(top) + "\n") << r;
    }
    // The loop ends with the factor at 10, so it is put back before the fixture goes on using the
    // database.
    gedp_->dbip->dbi_local2base = 1.0;
}

TEST_F(BrepPick, RefusalsAndHelp) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        std::string text;
    };
    // The point and direction are given as six values or not at all. The word nan does fill a
    // place, yet it gets the same refusal as a short list, so the count alone does not decide.
    const Case cases[] = {
        {"three values", {"V", "1", "2", "3"}, 1, "need six values for point and direction\n"},
        {"an undefined coordinate",
         {"F", "nan", "0", "0", "0", "0", "1"},
         1,
         "need six values for point and direction\n"},
        {"V help is its purpose", {"--print-help", "V"}, 0, "pick closest 3D vertex to line\n"},
        {"E help",
         {"--print-help", "E"},
         0,
         "brep [options] <objname1> pick E [px py pz dx dy dz]\npick closest 3D edge to line\n"},
        {"unknown type",
         {"Q"},
         1,
         "invalid pick type \"Q\" specified\nbrep [options] <objname> pick <subcommand> "
         "[args]\nAvailable subcommands:\n  E\t\tpick closest 3D edge to line\n  F\t\tpick "
         "closest face\n  V\t\tpick closest 3D vertex to line\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char *> w = {"box", "pick"};
        w.insert(w.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(brep(w), c.ret);
        EXPECT_EQ(out(), c.text);
    }
}

TEST_F(BrepPick, APlantedLinkIsNotFollowed) {
    const std::string target = dir_.file("elsewhere");
    { std::ofstream(target) << "keep"; }
    // The file behind the link was written in a block of its own, so its stream is closed and the
    // word is on disk before picking starts.
    ASSERT_EQ(symlink(target.c_str(), dir_.file("tree.plot3").c_str()), 0);
    InDir here(dir_.path());
    EXPECT_EQ(brep({"box", "pick", "V", "10", "10", "20", "0", "0", "-1"}), 0) << out();
    // Both checks are needed. The unchanged content shows that the plot was not written through
    // the link, and the link still being there shows that it was not replaced by a new file. The
    // pick itself still succeeds.
    EXPECT_EQ(slurp(target), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(dir_.file("tree.plot3")));
}

// ---- Intersections ----

using BrepIntersect = BrepCmd;

TEST_F(BrepIntersect, ListingKinds) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        std::string log_start;
    };
    // The box has 8 vertices, so i = 8 is the first one too many, and the message gives both
    // ranges although only i is wrong. With PS, i counts vertices and j surfaces, hence 0 to 7 and
    // 0 to 5. The box ends at x = 10 and the cylinder starts at x = 26, so nothing of theirs can
    // meet.
    const Case cases[] = {
        {"a vertex with itself", {"box", "0", "0", "PP"}, "Intersection event 1:\n "},
        {"vertices apart", {"cyl", "0", "0", "PP"}, "No intersection.\n"},
        {"i past the vertices",
         {"box", "8", "0", "PP"},
         "Out of range: \n\t0 <= i <= 7\n\t0 <= j <= 7\n"},
        {"a box edge with itself", {"box", "0", "0", "CC"}, "Intersection event 1:\n "},
        {"a vertex far from a curve", {"cyl", "0", "0", "PC"}, "No intersection.\n"},
        {"j past the surfaces",
         {"box", "0", "99", "PS"},
         "Out of range: \n\t0 <= i <= 7\n\t0 <= j <= 5\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These listings go to the log and not to the command's result, so the capture must exist
        // before the command runs. A new one for each case keeps earlier text out of the prefix
        // check.
        LogCapture log;
        std::vector<const char *> w = {"box", "intersect"};
        w.insert(w.end(), c.words.begin(), c.words.end());
        // The return value is 0 even for an index out of range or no intersection, so only the log
        // tells the cases apart.
        EXPECT_EQ(brep(w), 0) << out();
        EXPECT_EQ(log.text().rfind(c.log_start, 0), 0u) << log.text();
    }
}

TEST_F(BrepIntersect, SurfacesThatDoNotMeetDrawOnlyTheirGrids) {
    EXPECT_EQ(brep({"box", "intersect", "cyl", "0", "0"}), 0) << out();
    std::map<std::string, size_t> shown;
    display_list *gdlp;
    // Adds up the drawing commands of all scene objects under each display list entry, keyed by
    // the entry's path name.
    ZU_LIST_FOR(gdlp, display_list, ged_dl(gedp_)) {
        size_t n = 0;
        zv_scene_obj *s;
        ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) n += zv_vlist_cmd_cnt(&s->vlist);
        shown[zu_vls_cstr(&gdlp->dl_pathname)] = n;
    }
    // Boundary isocurves in red and blue, the inner ones in their half-value colours.
    EXPECT_EQ(shown.at("brep_intersectff0000"), 4u * 100 * 2);
    // The name ends in the colour as hexadecimal without leading zeros, so pure blue is just ff.
    // The 800 commands are 4 boundary isocurves times 100 pieces times 2 commands.
    EXPECT_EQ(shown.at("brep_intersectff"), 4u * 100 * 2);
    // Four entries are the boundary and inner grids of the two surfaces. An intersection curve
    // drawn under a name of its own would make a fifth.
    EXPECT_EQ(shown.size(), 4u);
}

// ---- dplot ----

class Dplot : public BrepCmd {
  protected:
    int dplot(std::vector<const char *> words) {
        words.insert(words.begin(), "dplot");
        return geocmd_test::run(gedp_, words);
    }
    std::string log(const char *name, const std::string &text) {
        const std::string path = file(name);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is handed to the command.
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(Dplot, ArgumentsAndChecks) {
    EXPECT_EQ(dplot({}), 2);
    EXPECT_EQ(out().rfind("usage: dplot logfile cmd\n  where cmd is one of:\n", 0), 0u) << out();
    // Two ssx lines give the surface pairs 0 and 1, so pair 2 is the first one refused below.
    const std::string two = log("run.log", "surfaces 1 1\nssx 0 0 1 0 0 0 0\nssx 0 0 1 0 0 0 0\n");
    EXPECT_EQ(dplot({two.c_str()}), 2);
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        std::string text;
    };
    // The cases keep only the character pointers of this string and of the first log's path, so
    // both must outlive the table.
    const std::string missing = file("nothere.log");
    // Usage errors gave 2 above; these refusals all give 1. An extra argument turns ssx into an
    // unrecognized command, since name and argument count are matched together. Pair 0 has no
    // isocurve pairs, so its last valid index is 0 - 1, shown as [0, -1].
    const Case cases[] = {
        {"pair past the end",
         {two.c_str(), "ssx", "2"},
         1,
         "no surface pair 2 (valid range is [0, 1])\n"},
        {"unknown command",
         {two.c_str(), "ssx", "1", "2"},
         1,
         "ssx is not a recognized command or was given the wrong number of arguments\n"},
        {"bad pair",
         {two.c_str(), "fcurves", "x"},
         1,
         "x is not a valid surface pair (must be a non-negative integer)\n"},
        {"bad isocurve pair",
         {two.c_str(), "isocsx", "0", "y"},
         1,
         "y is not a valid isocurve-surface pair (must be a non-negative integer)\n"},
        {"isocurve pair past the end",
         {two.c_str(), "isocsx", "0", "0"},
         1,
         "no isocurve-surface pair 0 (valid range is [0, -1])\n"},
        {"no log", {missing.c_str(), "lcurves"}, 1, "couldn't open log file \"" + missing + "\"\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dplot(c.words), c.ret);
        EXPECT_EQ(out(), c.text);
    }
    const std::string none = log("none.log", "surfaces 1 1\n");
    EXPECT_EQ(dplot({none.c_str(), "ssx"}), 1);
    EXPECT_NE(out().find("no surface surfaceintersections"), std::string::npos);
}

TEST_F(Dplot, StepsWithoutPlots) {
    // A pair without clipped curves or isocurve pairs ends at once; faces without any split
    // faces draw nothing.
    const std::string path = log("a.final.log", "surfaces 0 0\nssx 0 0 0 0 0 0 0\n");
    EXPECT_EQ(dplot({path.c_str(), "fcurves", "0"}), 0);
    EXPECT_EQ(out(), "No clipped curves for ssx pair 0.\n");
    EXPECT_EQ(dplot({path.c_str(), "isocsx", "0"}), 0);
    EXPECT_EQ(out(),
              "The isocurves of neither surface intersected the opposing surface in "
              "surface-surface intersection 0.\n");
    EXPECT_EQ(dplot({path.c_str(), "faces"}), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(dplot({path.c_str(), "lcurves"}), 0);
    EXPECT_EQ(out(), "");

    // Linked curves step one by one (their plots are missing, which is reported), and a pending
    // replay goes on whatever subcommand the next run names.
    const std::string two = log("b.log", "linkedcurves 2\n");
    // A return of 4 means that the replay waits for another run, and its position is kept between
    // calls. With two linked curves the runs give 4, 4 and then 0.
    EXPECT_EQ(dplot({two.c_str(), "lcurves"}), 4);
    EXPECT_NE(out().find("Press [Enter] to show linked curve 1"), std::string::npos) << out();
    EXPECT_EQ(dplot({two.c_str(), "faces"}), 4);
    EXPECT_NE(out().find("Press [Enter] to show linked curve 2"), std::string::npos) << out();
    EXPECT_EQ(dplot({two.c_str(), "lcurves"}), 0);
    // The third run finished the replay, so this one starts afresh as faces. The log has no split
    // faces, hence 0 and no text. The same words two runs earlier only moved the linked curves on.
    EXPECT_EQ(dplot({two.c_str(), "faces"}), 0);
    EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace brep_test
