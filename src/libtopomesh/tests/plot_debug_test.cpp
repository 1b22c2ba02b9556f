// Debug plots written under nmg_debug bits: numbered plot files, the display hook and its
// delays, edge neighbourhoods and edges shared by two shells, loops with a line, rays.
#include <gtest/gtest.h>
#include <math.h>
#include <sys/stat.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <zu/malloc.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

using nmgtest::fmt;
using nmgtest::LogCapture;
using plottest::block_cmds;
using plottest::chain_cmd;
using plottest::chain_cmds;
using plottest::FreeList;
using plottest::PlotDirTest;
using plottest::Recorder;
using plottest::TextPlot;

namespace {

// Two triangles in two shells of one region, hinged on edge A-B: A (0,0,0), B (1,0,0),
// C (0.5,1,0) in plane z = 0 (shell s) and D (0.5,0,1) in plane y = 0 (shell s2).
struct TwoShells : nmgfix::ModelHolder {
    // Holds A, B, C, D at indices 0 to 3. The entries start out null and are filled while the
    // faces are built, so they can be used only after both face_over calls.
    std::vector<struct vertex *> v;
    struct faceuse *fu[2] = {};
    struct shell *s2 = nullptr;
    struct edgeuse *shared = nullptr;  // fu[0]'s use of A-B
    TwoShells() {
        s2 = nmg_msv(r);
        v.assign(4, nullptr);
        fu[0] = nmgfix::face_over(s, v, {0, 1, 2});
        // Reuses the A and B made for the first face and runs B to A, against the first face's A
        // to B. The two faces then share vertices but not yet an edge; nmg_je below joins their
        // uses into one.
        fu[1] = nmgfix::face_over(s2, v, {1, 0, 3});
        nmg_vertex_g(v[0], 0, 0, 0);
        nmg_vertex_g(v[1], 1, 0, 0);
        nmg_vertex_g(v[2], 0.5, 1, 0);
        nmg_vertex_g(v[3], 0.5, 0, 1);
        const plane_t p0 = {0, 0, 1, 0}, p1 = {0, -1, 0, 0};
        nmg_face_g(fu[0], p0);
        nmg_face_g(fu[1], p1);
        shared = nmgfix::eu_from(fu[0], v[0]);
        nmg_je(shared, nmgfix::eu_from(fu[1], v[1]));
    }
};

// Owns a vlblock for one scope, so that a failed ASSERT, which returns early, still frees it.
// Copying is deleted because two owners would free the same block twice. The tests declare the
// FreeList first, so it is destroyed after the block that was built on it.
struct Block {
    struct zv_vlblock *b;
    explicit Block(struct zu_list *vlfree) : b(zv_vlblock_init(vlfree, 32)) {}
    ~Block() { zv_vlblock_free(b); }
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;
};

// A zeroed table with one long for each index from 0 to maxindex, hence the + 1. Its size is fixed
// on construction, so the model's topology has to be complete by then: an item created later could
// have an index beyond the end.
struct Tab {
    long *t;
    explicit Tab(const struct model *m)
        : t(static_cast<long *>(zu_calloc((size_t)m->maxindex + 1, sizeof(long), "test tab"))) {}
    ~Tab() { zu_free(t, "test tab"); }
    Tab(const Tab &) = delete;
    Tab &operator=(const Tab &) = delete;
};

// Sets the display hook to NULL for the test's lifetime.
struct NoUpcall {
    // The member initialiser reads the hook before the constructor body clears it, so the
    // destructor can put the old value back, also when a test returns early.
    void (*saved)(struct zv_vlblock *, int, int) = nmg_vlblock_anim_upcall;
    NoUpcall() { nmg_vlblock_anim_upcall = nullptr; }
    ~NoUpcall() { nmg_vlblock_anim_upcall = saved; }
};

// The cast relies on the list links being the first member of loopuse. The face needs at least one
// loop, as on an empty list forw points back to the head, which is no loopuse.
struct loopuse *first_lu(struct faceuse *fu) {
    return reinterpret_cast<struct loopuse *>(fu->lu_hd.forw);
}

// Gives the use of v from which an edge use in this face starts, not just some use of the vertex.
// The loop plots need uses that belong to the loop they draw.
struct vertexuse *vu_at(struct faceuse *fu, struct vertex *v) {
    return nmgfix::eu_from(fu, v)->vu_p;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so callers notice it only through their comparison.
std::string read_file(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A newline at the end of the text adds no empty entry, so the last element is the last line
// written. The checks on the end of a plot count on this.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) out.push_back(l);
    return out;
}

using NmgDebugPlot = PlotDirTest;

// The numbering of a process's first debug plots, and the files' validity.
TEST_F(NmgDebugPlot, FirstFilesOfAProcessAreNumberedFromTheirStart) {
    // The counters last as long as the process, and other tests draw with the same routines, so
    // the first numbers can be checked only in a new process. An empty result means success, any
    // other text is the failure message.
    in_fresh_process([this]() -> std::string {
        nmgfix::Box box;
        FreeList fl;
        const zn_tol tol = nmgfix::std_tol();
        Recorder rec;
        {
            LogCapture cap(NMG_DEBUG_PLOTEM);
            nmg_face_plot(box.fu[1], fl.get());
            nmg_face_plot(box.fu[2], fl.get());
            if (cap.text() != "overlay face1.plot3\noverlay face2.plot3\n")
                return "face plot log: " + cap.text();
            // The two calls differ in their fourth argument but draw on one counter, which gives
            // ff1 and ff2.
            nmg_pl_2fu("ff%d.plot3", box.fu[1], box.fu[2], 0, fl.get());
            nmg_pl_2fu("ff%d.plot3", box.fu[1], box.fu[2], 1, fl.get());
        }
        if (!Recorder::calls().empty()) return "upcall called without PL_ANIM";
        {
            LogCapture cap(NMG_DEBUG_PLOTEM | NMG_DEBUG_NMGRT);
            struct faceuse *fu = box.fu[1];
            nmg_face_lu_plot(first_lu(fu), vu_at(fu, box.v[4]), vu_at(fu, box.v[6]), fl.get());
            const vect_t left = {0, 1, 0};
            nmg_plot_lu_ray(first_lu(fu), vu_at(fu, box.v[4]), vu_at(fu, box.v[6]), left, fl.get());
            const point_t start = {0.5, 0.5, 2};
            const vect_t dir = {0, 0, -1};
            nmg_plot_ray_face("ray", start, dir, fu, fl.get());
            nmg_plot_lu_around_eu("lae", nmgfix::eu_from(fu, box.v[4]), fl.get(), &tol);
        }
        // The comparison also covers the order, so the names stand sorted. Face and pair plots
        // count from 1, the others from 0. Both loop routines ran, yet there is one loop0.plot3:
        // each starts at 0 under the same name, and the later plot replaces the earlier.
        const std::vector<std::string> want = {"face1.plot3", "face2.plot3", "ff1.plot3",
                                               "ff2.plot3",   "lae0.plot3",  "loop0.plot3",
                                               "ray0.plot3"};
        if (files() != want) {
            std::string got;
            for (const std::string &f : files()) got += f + " ";
            return "files: " + got;
        }
        for (const std::string &f : want) {
            if (!valid_plot(f)) return f + " is not a valid plot";
        }
        return "";
    });
}

TEST_F(NmgDebugPlot, UpcallDelaysFollowRoutineAndPlSlow) {
    nmgfix::Box box;
    FreeList fl;
    struct faceuse *a = box.fu[1], *b = box.fu[2];
    // The delay handed to the hook is 0 without PL_SLOW. With it, the value depends on the
    // routine: 10 for nmg_pl_2fu and nmg_pl_comb_fu, 750000 for nmg_face_plot and nmg_2face_plot.
    struct Case {
        const char *name;
        uint32_t bits;
        std::function<void()> draw;
        int delay;
    } cases[] = {
        {"2fu slow", NMG_DEBUG_PL_ANIM | NMG_DEBUG_PL_SLOW,
         [&] { nmg_pl_2fu("x%d.plot3", a, b, 1, fl.get()); }, 10},
        {"comb slow", NMG_DEBUG_PL_ANIM | NMG_DEBUG_PL_SLOW,
         [&] { nmg_pl_comb_fu(1, 2, a, fl.get()); }, 10},
        {"face slow", NMG_DEBUG_PL_ANIM | NMG_DEBUG_PL_SLOW, [&] { nmg_face_plot(a, fl.get()); },
         750000},
        {"2face slow", NMG_DEBUG_PL_ANIM | NMG_DEBUG_PL_SLOW,
         [&] { nmg_2face_plot(a, b, fl.get()); }, 750000},
        {"face fast", NMG_DEBUG_PL_ANIM, [&] { nmg_face_plot(a, fl.get()); }, 0},
        {"2fu fast", NMG_DEBUG_PL_ANIM, [&] { nmg_pl_2fu("x%d.plot3", a, b, 0, fl.get()); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        LogCapture cap(c.bits);
        c.draw();
        // One call per plot, even where two faces are drawn. The exact count needs an empty record
        // at the start of the case, which is why the Recorder is made inside the loop.
        ASSERT_EQ(Recorder::calls().size(), 1u);
        EXPECT_EQ(Recorder::calls()[0].delay, c.delay);
        EXPECT_EQ(Recorder::calls()[0].flag, 0);
        EXPECT_GT(Recorder::calls()[0].cmds, 0u);
        EXPECT_EQ(cap.text(), "");
    }
    EXPECT_TRUE(files().empty());  // no file without PLOTEM
}

TEST_F(NmgDebugPlot, MissingUpcallIsReportedExceptByTwoFacePlot) {
    nmgfix::Box box;
    FreeList fl;
    // Has to come before the draws: with PL_ANIM set and a null hook, the routines take the branch
    // that logs the message instead of displaying.
    NoUpcall none;
    struct faceuse *a = box.fu[1], *b = box.fu[2];
    const std::string msg = "null nmg_vlblock_anim_upcall, no animation\n";
    struct Case {
        const char *name;
        std::function<void()> draw;
        std::string log;
    } cases[] = {
        {"face", [&] { nmg_face_plot(a, fl.get()); }, msg},
        {"2face", [&] { nmg_2face_plot(a, b, fl.get()); }, msg},
        {"comb", [&] { nmg_pl_comb_fu(1, 2, a, fl.get()); }, msg},
        {"2fu", [&] { nmg_pl_2fu("x%d.plot3", a, b, 0, fl.get()); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture cap(NMG_DEBUG_PL_ANIM);
        c.draw();
        EXPECT_EQ(cap.text(), c.log);
    }
}

TEST_F(NmgDebugPlot, RoutinesStayIdleWithoutTheirBits) {
    nmgfix::Box box;
    FreeList fl;
    struct faceuse *a = box.fu[1], *b = box.fu[2];
    const point_t start = {0.5, 0.5, 2};
    const vect_t dir = {0, 0, -1}, left = {0, 1, 0};
    // Each case leaves out a bit that its routine needs. The combined face wants PLOTEM and FCUT
    // together for its file, nmg_2face_plot does not react to PLOTEM, the loop plots do nothing on
    // PL_ANIM alone, and the ray plot waits for NMGRT whatever else is set.
    struct Case {
        const char *name;
        uint32_t bits;
        std::function<void()> draw;
    } cases[] = {
        {"comb with PLOTEM alone", NMG_DEBUG_PLOTEM, [&] { nmg_pl_comb_fu(1, 2, a, fl.get()); }},
        {"comb with FCUT alone", NMG_DEBUG_FCUT, [&] { nmg_pl_comb_fu(1, 2, a, fl.get()); }},
        {"2face with PLOTEM", NMG_DEBUG_PLOTEM, [&] { nmg_2face_plot(a, b, fl.get()); }},
        {"face without bits", 0, [&] { nmg_face_plot(a, fl.get()); }},
        {"2fu without bits", 0, [&] { nmg_pl_2fu("x%d.plot3", a, b, 0, fl.get()); }},
        {"loop without PLOTEM", NMG_DEBUG_PL_ANIM,
         [&] { nmg_face_lu_plot(first_lu(a), vu_at(a, box.v[4]), vu_at(a, box.v[6]), fl.get()); }},
        {"lu ray without PLOTEM", NMG_DEBUG_PL_ANIM,
         [&] {
             nmg_plot_lu_ray(first_lu(a), vu_at(a, box.v[4]), vu_at(a, box.v[6]), left, fl.get());
         }},
        {"ray without NMGRT", NMG_DEBUG_PLOTEM | NMG_DEBUG_PL_ANIM,
         [&] { nmg_plot_ray_face("ray", start, dir, a, fl.get()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With a hook in place, an unwanted display call would be recorded. Without one it could
        // show up only as a log message, or not at all for nmg_pl_2fu.
        Recorder rec;
        LogCapture cap(c.bits);
        c.draw();
        EXPECT_TRUE(Recorder::calls().empty());
        EXPECT_EQ(cap.text(), "");
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(NmgDebugPlot, CombinedFaceNamesItsFileFromBothNumbers) {
    nmgfix::Box box;
    FreeList fl;
    Recorder rec;
    LogCapture cap(NMG_DEBUG_PLOTEM | NMG_DEBUG_FCUT);
    nmg_pl_comb_fu(3, 4, box.fu[1], fl.get());
    // The name is built from the two arguments, not from a counter, so it is the same in any
    // process and this test needs no new one.
    EXPECT_EQ(cap.text(), "overlay comb3.4.plot3\n");
    EXPECT_EQ(files(), std::vector<std::string>{"comb3.4.plot3"});
    EXPECT_TRUE(valid_plot("comb3.4.plot3"));
    EXPECT_TRUE(Recorder::calls().empty());
}

// The loop in red and, in yellow, the tested line beyond both of its ends (and the left stroke).
TEST_F(NmgDebugPlot, LoopPlotsDrawTheLineBeyondItsEnds) {
    nmgfix::Box box;
    FreeList fl;
    struct faceuse *fu = box.fu[1];
    const vect_t left = {0, 1, 0};
    // The tested line runs from (0,0,1) to (1,1,1), and a tenth of it is added at both ends, hence
    // -0.1 and 1.1. The stroke starts at the extended end and follows left, +y, for a tenth of the
    // length sqrt(2): y goes from -0.1 to about 0.0414.
    const std::string stroke = fmt("V -0.1 -0.1 1 -0.1 %g 1", -0.1 + 0.1 * sqrt(2.0));
    struct Case {
        const char *name;
        bool ray;
        std::vector<std::string> tail;
    } cases[] = {
        {"face loop", false, {"C 255 255 0", "V -0.1 -0.1 1 0 0 1", "V 1 1 1 1.1 1.1 1"}},
        {"loop and ray", true, {"C 255 255 0", "V -0.1 -0.1 1 0 0 1", "V 1 1 1 1.1 1.1 1", stroke}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string name;
        {
            TextPlot text_mode;
            LogCapture cap(NMG_DEBUG_PLOTEM);
            if (c.ray)
                nmg_plot_lu_ray(first_lu(fu), vu_at(fu, box.v[4]), vu_at(fu, box.v[6]), left,
                                fl.get());
            else
                nmg_face_lu_plot(first_lu(fu), vu_at(fu, box.v[4]), vu_at(fu, box.v[6]), fl.get());
            // The number in the name depends on what this process has plotted before, so the name
            // is taken from the directory, where exactly one file may be.
            ASSERT_EQ(files().size(), 1u);
            name = files()[0];
            EXPECT_EQ(name.substr(0, 4), "loop");
            EXPECT_EQ(cap.text(), "overlay " + name + "\n");
        }
        const std::vector<std::string> l = lines_of(read_file(name));
        // Guards the iterator arithmetic below: with fewer lines than the tail has, l.end() -
        // c.tail.size() would point before the start.
        ASSERT_GT(l.size(), c.tail.size());
        EXPECT_NE(std::find(l.begin(), l.end(), "C 255 0 0"), l.end());
        const std::vector<std::string> tail(l.end() - c.tail.size(), l.end());
        EXPECT_EQ(tail, c.tail);
        // Leaves the directory empty for the next case, which again expects a single file.
        std::filesystem::remove(name);
    }
}

TEST_F(NmgDebugPlot, RayFacePlotsGreyFaceAndRay) {
    nmgfix::Box box;
    FreeList fl;
    const point_t start = {0.5, 0.5, 2};
    const vect_t dir = {0, 0, -1};
    std::string name;
    {
        TextPlot text_mode;
        // NMGRT alone is enough for the ray plot's file; PLOTEM is not needed, unlike for the face
        // and loop plots.
        LogCapture cap(NMG_DEBUG_NMGRT);
        nmg_plot_ray_face("ray", start, dir, box.fu[1], fl.get());
        ASSERT_EQ(files().size(), 1u);
        name = files()[0];
        EXPECT_EQ(name.substr(0, 3), "ray");
        EXPECT_EQ(cap.text(), "overlay " + name + "\n");
    }
    const std::string text = read_file(name);
    EXPECT_NE(text.find("C 200 200 200\n"), std::string::npos);
    // The ray is drawn after the face, as one line from the start to start + 1000 * dir: z = 2 -
    // 1000 = -998.
    EXPECT_EQ(lines_of(text).back(), "V 0.5 0.5 2 0.5 0.5 -998");
}

TEST_F(NmgDebugPlot, LoopsAroundEdgeArePlottedWithPrefix) {
    nmgfix::Box box;
    FreeList fl;
    const zn_tol tol = nmgfix::std_tol();
    // No debug bits are passed, unlike in the tests above: this routine writes its file when
    // called.
    LogCapture cap;
    nmg_plot_lu_around_eu("around", nmgfix::eu_from(box.fu[1], box.v[4]), fl.get(), &tol);
    ASSERT_EQ(files().size(), 1u);
    const std::string name = files()[0];
    EXPECT_EQ(name.substr(0, 6), "around");
    EXPECT_EQ(cap.text(), "overlay " + name + "\n");
    EXPECT_TRUE(valid_plot(name));
}

TEST_F(NmgDebugPlot, EdgesSharedWithAnotherShellAreDrawn) {
    FreeList fl;
    const zn_tol tol = nmgfix::std_tol();
    {
        TwoShells ts;
        Tab tab(ts.m);
        Block shared(fl.get()), unshared(fl.get());
        nmg_pl_edges_in_2_shells(shared.b, tab.t, ts.shared, 0, fl.get(), &tol);
        EXPECT_GT(chain_cmds(shared.b, 80, 100, 170), 0u);
        // The edge from B to C belongs to the first shell alone, so its block has to stay empty.
        nmg_pl_edges_in_2_shells(unshared.b, tab.t, nmgfix::eu_from(ts.fu[0], ts.v[1]), 0, fl.get(),
                                 &tol);
        EXPECT_EQ(block_cmds(unshared.b), 0u);
    }
    {
        // Here two faces meet at the edge as well, but within one shell. Nothing may be drawn,
        // which shows that the shells are compared and not the faces.
        nmgfix::TwoFacesOneEdge one_shell;
        Tab tab(one_shell.m);
        Block blk(fl.get());
        nmg_pl_edges_in_2_shells(blk.b, tab.t, one_shell.shared, 0, fl.get(), &tol);
        EXPECT_EQ(block_cmds(blk.b), 0u);
    }
}

TEST_F(NmgDebugPlot, IntersectionPlotOfTwoShells) {
    FreeList fl;
    const zn_tol tol = nmgfix::std_tol();
    TwoShells ts;
    LogCapture cap;
    // The name is used as given, without a number, so the file can be looked up directly in any
    // process.
    nmg_pl_isect("isect.plot3", ts.s, fl.get(), &tol);
    EXPECT_EQ(cap.text(), "overlay isect.plot3\n");
    EXPECT_TRUE(valid_plot("isect.plot3"));
}

// A symbolic link planted where a plot file goes is neither followed nor replaced.
TEST_F(NmgDebugPlot, PlantedSymlinkIsRefused) {
    FreeList fl;
    const zn_tol tol = nmgfix::std_tol();
    TwoShells ts;
    {
        // The inner block closes the stream, which puts "keep" on disk before the plot call runs.
        std::ofstream victim("victim.txt");
        victim << "keep";
    }
    ASSERT_EQ(symlink("victim.txt", "isect.plot3"), 0);
    LogCapture cap;
    // Capturing starts right before the call and ends right after it, so the text holds what this
    // call reports. The refusal goes to stderr with the file name, while the log stays without its
    // "overlay" line.
    testing::internal::CaptureStderr();
    nmg_pl_isect("isect.plot3", ts.s, fl.get(), &tol);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("isect.plot3"), std::string::npos) << err;
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(read_file("victim.txt"), "keep");
    struct stat st;
    // lstat looks at the link itself; stat would follow it to victim.txt, and S_ISLNK could not be
    // true.
    ASSERT_EQ(lstat("isect.plot3", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A numbered file that cannot be created is skipped; the animation still runs and the next
// call takes the next number.
TEST_F(NmgDebugPlot, UnwritableFacePlotIsSkipped) {
    // The link has to stand at the first name the routine will use, and that is face1.plot3 only
    // while the counter is untouched, hence the new process.
    in_fresh_process([this]() -> std::string {
        nmgfix::Box box;
        FreeList fl;
        {
            std::ofstream victim("victim.txt");
            victim << "keep";
        }
        if (symlink("victim.txt", "face1.plot3") != 0) return "symlink failed";
        Recorder rec;
        LogCapture cap(NMG_DEBUG_PLOTEM | NMG_DEBUG_PL_ANIM);
        nmg_face_plot(box.fu[1], fl.get());
        nmg_face_plot(box.fu[1], fl.get());
        if (read_file("victim.txt") != "keep") return "victim overwritten";
        if (Recorder::calls().size() != 2) return "animation skipped";
        if (!valid_plot("face2.plot3")) return "face2.plot3 missing";
        return "";
    });
}

TEST(NmgAroundEuBlock, FancyNeighbourhoodAddsLeftVectorWhiskers) {
    FreeList fl;
    const zn_tol tol = nmgfix::std_tol();
    nmgfix::TwoFacesOneEdge tf;
    struct Case {
        const char *name;
        int fancy;
    } cases[] = {{"plain", 0}, {"fancy", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new zeroed table and an empty block for each case, so that nothing marked or drawn in
        // the plain pass affects the counts of the fancy one.
        Tab tab(tf.m);
        Block blk(fl.get());
        nmg_vlblock_around_eu(blk.b, tf.shared, tab.t, c.fancy, fl.get(), &tol);
        // The edge once, its two vertices, and an arrow with two links for each of its four
        // uses.
        EXPECT_EQ(chain_cmds(blk.b, 80, 100, 170), 2u);
        EXPECT_EQ(chain_cmds(blk.b, 255, 255, 255), 4u);
        const size_t whiskers = chain_cmds(blk.b, 255, 200, 0);
        // The arrows are not looked up by colour but counted in the total. Without whiskers that
        // is 2 commands for the edge, 2 for each of the two vertices and 6 for each of the four
        // uses: 2 + 4 + 24 = 30 in both cases.
        EXPECT_EQ(block_cmds(blk.b) - whiskers, 2u + 4u + 4u * 6u);
        if (!c.fancy) {
            EXPECT_EQ(whiskers, 0u);
            continue;
        }
        // The first whisker is the shared edge's mate's: from the edge's middle along +y.
        int cmd;
        point_t pt;
        ASSERT_TRUE(chain_cmd(blk.b, 255, 200, 0, 0, &cmd, pt));
        EXPECT_EQ(cmd, ZV_VLIST_LINE_MOVE);
        EXPECT_NEAR(pt[0], 0.5, 1e-12);
        EXPECT_NEAR(pt[1], 0.0, 1e-12);
        // The second command ends the whisker at y = 0.2, straight across the edge, which runs
        // along x.
        ASSERT_TRUE(chain_cmd(blk.b, 255, 200, 0, 1, &cmd, pt));
        EXPECT_EQ(cmd, ZV_VLIST_LINE_DRAW);
        EXPECT_NEAR(pt[0], 0.5, 1e-12);
        EXPECT_NEAR(pt[1], 0.2, 1e-12);
        EXPECT_NEAR(pt[2], 0.0, 1e-12);
        // Four whiskers of one move and one draw make 8 commands; whatever exceeds that belongs to
        // the text.
        EXPECT_GT(chain_cmds(blk.b, 255, 200, 0), 4u * 2);  // four whiskers and their text
    }
}

TEST(NmgAroundEuBlock, WhiskerNeedsALeftVector) {
    FreeList fl;
    const zn_tol tol = nmgfix::std_tol();
    nmgfix::ModelHolder mh;
    struct edgeuse *wire = nmg_me(nullptr, nullptr, mh.s);
    nmg_vertex_g(wire->vu_p->v_p, 0, 0, 0);
    nmg_vertex_g(wire->eumate_p->vu_p->v_p, 1, 0, 0);
    struct zu_list vh;
    ZU_LIST_INIT(&vh);
    const point_t center = {0.5, 0, 0};
    const vect_t x = {0, 1, 0}, y = {0, 0, 1};
    // Sets the diagonal of the 4 x 4 matrix, elements 0, 5, 10 and 15, to 1: an identity.
    mat_t mat = {0};
    mat[0] = mat[5] = mat[10] = mat[15] = 1;
    // A wire belongs to no face and so has no left vector. The call reports this with a negative
    // result and leaves the list empty, so the same list can serve the next call without spoiling
    // its count.
    EXPECT_LT(nmg_vlblock_euleft(&vh, wire, center, mat, x, y, 1.0, fl.get(), &tol), 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&vh));

    nmgfix::TwoFacesOneEdge tf;
    EXPECT_EQ(nmg_vlblock_euleft(&vh, tf.shared, center, mat, x, y, 1.0, fl.get(), &tol), 0);
    EXPECT_GT(zv_vlist_cmd_cnt(&vh), 2u);  // the whisker and the angle's text
    // A plain list on the stack has no destructor to release its commands. The checks before this
    // are EXPECTs, which do not return early, so the cleanup is reached even if one fails.
    zv_vlist_cleanup(&vh);
}

}  // namespace
