// The printed and plotted neighbourhood of an edge.
#include <gtest/gtest.h>
#include <math.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_plot.h>
#include <topomesh/nmg_pr.h>

#include <fstream>
#include <sstream>

#include "nmg_fixture.h"
#include "nmg_fixtures.h"
#include "plot_fixture.h"

using nmgtest::fmt;
using nmgtest::LogCapture;
using plottest::FreeList;
using plottest::PlotDirTest;
using plottest::TextPlot;

namespace {

// Skips the first three characters of the orientation name, so that "%1.1s" prints the fourth, the
// S or O looked for below. A name shorter than three characters would leave the pointer past its
// end.
const char *letter(int orientation) {
    return nmg_orientation(orientation) + 3;
}

// The angle at the end of a use line (" ... <angle> deg").
double angle_of(const std::string &line) {
    // Searches back from the end: in "s=0x5 90 deg" the " deg" starts at 8, the last space before
    // it is at 5, and substr(6, 2) gives "90". On a line without " deg", stod gets the last word
    // and throws if it is not a number.
    const size_t end = line.rfind(" deg");
    const size_t start = line.rfind(' ', end - 1) + 1;
    return std::stod(line.substr(start, end - start));
}

// The closed unit cube: the top face's edge (0,0,1) -> (1,0,1) is shared with the face y = 0.
TEST(NmgAroundEu, ClosedShellEdgeListsFourUsesInRadialOrder) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    struct edgeuse *eu = nmgfix::eu_from(box.fu[1], box.v[4]);
    struct edgeuse *rad = eu->radial_p;

    LogCapture cap;
    nmg_pr_fu_around_eu(eu, &tol);
    const std::vector<std::string> l = cap.lines();
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[0], fmt("nmg_pr_fu_around_eu(%p)", (void *)eu));
    EXPECT_EQ(l[1], fmt("nmg_pr_fu_around_eu_vecs(eu=%p) e=%p", (void *)eu, (void *)eu->e_p));
    const struct edgeuse *order[4] = {eu->eumate_p, eu, rad, rad->eumate_p};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const struct edgeuse *u = order[i];
        const struct loopuse *lu = u->up.lu_p;
        const struct faceuse *fu = lu->up.fu_p;
        // With position 0, rfind can match only at the start of the line, so a result of 0 means
        // that the line has this prefix. The angle that follows it is checked further down.
        EXPECT_EQ(l[2 + i].rfind(fmt(" %p, lu=%p=%1.1s, f=%p, fu=%p=%1.1s, s=%p ", (void *)u,
                                     (void *)lu, letter(lu->orientation), (void *)fu->f_p,
                                     (void *)fu, letter(fu->orientation), (void *)box.s),
                                 0),
                  0u)
            << l[2 + i];
    }
    EXPECT_NE(l[2].find("fu=" + fmt("%p", (void *)box.fu[1]->fumate_p) + "=O"), std::string::npos);
    EXPECT_NE(l[3].find("fu=" + fmt("%p", (void *)box.fu[1]) + "=S"), std::string::npos);

    // Both uses in one face leave the edge at one angle; the two faces meet at a right angle.
    EXPECT_DOUBLE_EQ(angle_of(l[2]), angle_of(l[3]));
    EXPECT_DOUBLE_EQ(angle_of(l[4]), angle_of(l[5]));
    // Adding 360 before fmod keeps the result from going negative: 0 - 270 + 360 gives 90. Both 90
    // and 270 are right angles; which one comes out depends on the direction in which the frame
    // counts.
    const double turn = fmod(angle_of(l[4]) - angle_of(l[2]) + 360.0, 360.0);
    EXPECT_TRUE(fabs(turn - 90.0) < 1e-6 || fabs(turn - 270.0) < 1e-6) << turn;
}

TEST(NmgAroundEu, AnglesAreMeasuredInTheCallersFrame) {
    nmgfix::Box box;
    const zn_tol tol = nmgfix::std_tol();
    struct edgeuse *eu = nmgfix::eu_from(box.fu[1], box.v[4]);  // left vector +y
    // The angle runs from x towards y. Measured along {x, y}, the left vector has the parts (1,
    // 0), (0, 1) and (-1, 0) in the three cases, hence 0, 90 and 180 degrees.
    struct Case {
        const char *name;
        vect_t x, y;
        double deg;
    } cases[] = {
        {"x along left", {0, 1, 0}, {0, 0, 1}, 0},
        {"y along left", {0, 0, 1}, {0, 1, 0}, 90},
        {"x against left", {0, -1, 0}, {0, 0, -1}, 180},
    };
    const vect_t z = {1, 0, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture cap;
        nmg_pr_fu_around_eu_vecs(eu, c.x, c.y, z, &tol);
        const std::vector<std::string> l = cap.lines();
        // One heading line fewer than nmg_pr_fu_around_eu prints, so the uses start at l[1], with
        // the mate first.
        ASSERT_EQ(l.size(), 5u);
        EXPECT_NEAR(angle_of(l[2]), c.deg, 1e-9);  // eu itself
    }
}

TEST(NmgAroundEu, WireEdgeuseHasNoLoopFaceOrAngle) {
    nmgfix::ModelHolder mh;
    struct edgeuse *wire = nmg_me(nullptr, nullptr, mh.s);
    nmg_vertex_g(wire->vu_p->v_p, 0, 0, 0);
    nmg_vertex_g(wire->eumate_p->vu_p->v_p, 1, 0, 0);
    const vect_t x = {0, 1, 0}, y = {0, 0, 1};
    LogCapture cap;
    nmg_pr_one_eu_vecs(wire, x, y);
    // A use without a face gets -180 in place of a measured angle. The null addresses go through
    // "%p" here too, so the comparison does not depend on how the C library spells them.
    EXPECT_EQ(cap.text(), fmt(" %p, lu=%p=%1.1s, f=%p, fu=%p=%1.1s, s=%p %g deg\n", (void *)wire,
                              (void *)nullptr, "W", (void *)nullptr, (void *)nullptr, "W",
                              (void *)mh.s, -180.0));
}

TEST(NmgAroundEu, ZeroLengthEdgeUsesTheFixedFrame) {
    nmgfix::ModelHolder mh;
    struct edgeuse *eu = nmg_meonvu(mh.s->vu_p);
    // Both ends are one vertex, so the edge has no direction from which a frame could be derived.
    // The use and its mate are still listed, with the same -180 as a wire.
    ASSERT_EQ(eu->vu_p->v_p, eu->eumate_p->vu_p->v_p);
    const zn_tol tol = nmgfix::std_tol();
    LogCapture cap;
    nmg_pr_fu_around_eu(eu, &tol);
    const std::vector<std::string> l = cap.lines();
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(angle_of(l[2]), -180.0);
    EXPECT_EQ(angle_of(l[3]), -180.0);
}

TEST(NmgAroundEu, NurbsFaceUsesPrintSnurb) {
    nmgfix::BicubicPatch patch;
    const zn_tol tol = nmgfix::std_tol();
    struct edgeuse *eu = nmgfix::eu_from(patch.fu, patch.v[0]);
    LogCapture cap;
    nmg_pr_fu_around_eu(eu, &tol);
    const std::vector<std::string> l = cap.lines();
    ASSERT_EQ(l.size(), 4u);
    for (size_t i = 2; i < l.size(); i++) {
        // The word stands where other uses have their angle, so angle_of cannot read these lines.
        EXPECT_EQ(l[i].substr(l[i].size() - 6), " SNURB") << l[i];
    }
}

using NmgAroundEuPlot = PlotDirTest;

TEST_F(NmgAroundEuPlot, CallsWriteNumberedFilesAndSkipUnwritableOnes) {
    // The number in the file name keeps counting for the life of the process, so a start at 0 can
    // be expected only in a new one. The lambda returns an empty string on success, otherwise the
    // reason.
    in_fresh_process([this]() -> std::string {
        nmgfix::Box box;
        FreeList fl;
        struct edgeuse *eu = nmgfix::eu_from(box.fu[1], box.v[4]);
        LogCapture cap;
        nmg_pl_lu_around_eu(eu, fl.get());
        nmg_pl_lu_around_eu(eu, fl.get());
        if (cap.text() != "Wrote eu_vicinity0.plot3\nWrote eu_vicinity1.plot3\n")
            return "log: " + cap.text();
        if (!valid_plot("eu_vicinity0.plot3") || !valid_plot("eu_vicinity1.plot3"))
            return "invalid plot";

        // A planted link at the next name: reported, nothing written, the number used up.
        {
            std::ofstream victim("victim.txt");
            victim << "keep";
        }
        if (symlink("victim.txt", "eu_vicinity2.plot3") != 0) return "symlink failed";
        cap.clear();
        nmg_pl_lu_around_eu(eu, fl.get());
        if (!cap.text().empty()) return "log after refused file: " + cap.text();
        std::ifstream in("victim.txt");
        std::string kept;
        in >> kept;
        if (kept != "keep") return "victim overwritten";
        // Number 2 went to the refused file, so the fourth call writes number 3.
        nmg_pl_lu_around_eu(eu, fl.get());
        if (cap.text() != "Wrote eu_vicinity3.plot3\n") return "log: " + cap.text();
        return "";
    });
}

// The loops of both faces at a cube edge: seven distinct edges and six vertices, each once.
TEST_F(NmgAroundEuPlot, LoopsAroundTheEdgeAreDrawnOnce) {
    nmgfix::Box box;
    FreeList fl;
    LogCapture cap;
    {
        TextPlot text_mode;
        nmg_pl_lu_around_eu(nmgfix::eu_from(box.fu[1], box.v[4]), fl.get());
    }
    ASSERT_EQ(files().size(), 1u);
    std::ifstream in(files()[0]);
    std::string line;
    int conts = 0, colours = 0;
    while (std::getline(in, line)) {
        if (line[0] == 'Q') conts++;
        if (line == "C 80 100 170") colours++;
    }
    // One Q line per edge and per vertex. Two loops of four share one edge and its two ends: 4 + 4
    // - 1 = 7 edges and 4 + 4 - 2 = 6 vertices.
    EXPECT_EQ(conts, 7 + 6);
    EXPECT_EQ(colours, 2);  // one block per loop
}

}  // namespace
