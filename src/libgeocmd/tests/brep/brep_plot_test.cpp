// The plot drawing routines and the plot subcommand's table, element, tree and triangulation
// views, checked through the commands they append and the display objects they publish.

#include <brepkit/line_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/plane_surface.h>
#include <geocmd/display_list.h>
#include <gtest/gtest.h>
#include <tracer/plot.h>
#include <zu/color.h>
#include <zu/ptbl.h>
#include <zv/scene_obj.h>
#include <zv/vlist.h>

#include <array>
#include <cmath>
#include <cstring>

#include "brep/brep_draw.h"
#include "brep_fixture.h"

namespace brep_test {
namespace {

// Runs the drawing routines directly and through the plot subcommand, and compares the exact vlist
// commands that come out. The direct tests draw into a vlblock, which keeps a chain of commands
// per colour, so a test gives each drawing its own colour and flattens that chain into Cmd values.
// The subcommand tests run whole command lines on a stored object and read back the names and
// command counts of the published display entries. Expected counts follow two patterns: separate
// segments cost a move and a draw each, while a polyline costs one move and then a draw per
// segment.
struct Cmd {
    int code;
    std::array<double, 3> p;
};

// Every command of a chain in order.
std::vector<Cmd> commands(const zu_list *chain) {
    std::vector<Cmd> out;
    const zv_vlist *vp;
    // The chain is circular and its head carries no commands, so the walk ends when the forward
    // link comes back to the head. An empty chain links to itself and gives an empty vector.
    for (vp = reinterpret_cast<const zv_vlist *>(chain->forw);
         reinterpret_cast<const zu_list *>(vp) != chain;
         vp = reinterpret_cast<const zv_vlist *>(vp->l.forw)) {
        // Only the first nused slots of a block are filled. Reading by nused makes the result
        // independent of where one block ends and the next starts.
        for (size_t i = 0; i < vp->nused; ++i)
            out.push_back({vp->cmd[i], {vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]}});
    }
    return out;
}

class DrawRoutines : public ::testing::Test {
  protected:
    void SetUp() override { plots_ = zv_vlblock_init(&rt_vlfree, 32); }
    void TearDown() override { zv_vlblock_free(plots_); }
    // The lookup adds an empty chain for a colour the block does not hold yet. A drawing that
    // never happened therefore reads as an empty vector, and the call itself can raise
    // plots_->nused.
    std::vector<Cmd> chain(int r, int g, int b) {
        return commands(zv_vlblock_find(plots_, r, g, b));
    }
    zv_vlblock *plots_ = nullptr;
};

TEST_F(DrawRoutines, PointAndBox) {
    draw_point(ON_3dPoint(1, 2, 3), plots_, 0, 255, 0);
    const auto pts = chain(0, 255, 0);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_EQ(pts[0].code, ZV_VLIST_POINT_SIZE);
    // The size command carries the point size in x, here 4, in place of a position.
    EXPECT_EQ(pts[0].p, (std::array<double, 3>{4, 0, 0}));
    EXPECT_EQ(pts[1].code, ZV_VLIST_POINT_DRAW);
    EXPECT_EQ(pts[1].p, (std::array<double, 3>{1, 2, 3}));

    // Four polylines of four points that cover each edge of the box once.
    draw_box(zv_vlblock_find(plots_, 1, 1, 1), ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
    const auto box = chain(1, 1, 1);
    // Four moves and twelve draws make 16 commands, so there are exactly as many segments as the
    // box has edges.
    ASSERT_EQ(box.size(), 16u);
    EXPECT_EQ(box.front().code, ZV_VLIST_LINE_MOVE);
    EXPECT_EQ(box.front().p, (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(box.back().code, ZV_VLIST_LINE_DRAW);
    EXPECT_EQ(box.back().p, (std::array<double, 3>{1, 2, 3}));
    std::set<std::pair<std::array<double, 3>, std::array<double, 3>>> edges;
    for (size_t i = 0; i < box.size(); ++i) {
        EXPECT_EQ(box[i].code, i % 4 == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW);
        // A move starts a new polyline, so the step from the command before it is not a drawn
        // segment.
        if (i % 4 == 0) continue;
        auto a = box[i - 1].p, b = box[i].p;
        // Ordering the two ends gives an edge the same key whichever way it was drawn, so a repeat
        // in the opposite direction would collapse in the set.
        if (b < a) std::swap(a, b);
        int differ = 0;
        for (int k = 0; k < 3; ++k) differ += a[k] != b[k];
        // The ends of a box edge differ in one coordinate only; two would be a face diagonal and
        // none a segment of no length.
        EXPECT_EQ(differ, 1) << "not an edge of the box at " << i;
        edges.insert({a, b});
    }
    // Twelve segments that give twelve distinct keys prove that no edge is missing or drawn twice.
    EXPECT_EQ(edges.size(), 12u);
}

TEST_F(DrawRoutines, CurvesLinearAndSampled) {
    // A straight line is drawn span by span whatever the resolution.
    ON_LineCurve line(ON_3dPoint(0, 0, 0), ON_3dPoint(5, 0, 0));
    draw_curve(&line, plots_, 100, 255, 0, 0);
    const auto l = chain(255, 0, 0);
    // One span gives one move and one draw, although the resolution passed is 100.
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].p, (std::array<double, 3>{5, 0, 0}));

    // A bent curve is sampled into res separate segments; no samples for res 0.
    ON_3dPoint cv[3] = {{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
    // Dimension 3, not rational, order 3 and three control points: a quadratic, which needs 3 + 3
    // - 2 = 4 knots in this library's convention.
    ON_NurbsCurve bent(3, false, 3, 3);
    for (int i = 0; i < 3; ++i) bent.SetCV(i, cv[i]);
    // Doubled end knots clamp the curve, so it starts at the first control point and ends at the
    // last. The check of the final sample against (2, 0, 0) relies on this.
    const double knots[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) bent.SetKnot(i, knots[i]);
    ASSERT_TRUE(bent.IsValid());
    draw_curve(&bent, plots_, 100, 0, 0, 255);
    const auto c = chain(0, 0, 255);
    // 100 segments of a move and a draw each make 200 commands.
    ASSERT_EQ(c.size(), 200u);
    for (size_t i = 0; i < c.size(); i += 2) {
        EXPECT_EQ(c[i].code, ZV_VLIST_LINE_MOVE);
        EXPECT_EQ(c[i + 1].code, ZV_VLIST_LINE_DRAW);
    }
    EXPECT_EQ(c.back().p, (std::array<double, 3>{2, 0, 0}));
    draw_curve(&bent, plots_, 0, 9, 9, 9);
    EXPECT_TRUE(chain(9, 9, 9).empty());

    // A 3D curve has no parameter-space form to map: nothing, not even a chain.
    ON_PlaneSurface plane(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
    // The number of chains is compared instead of looking the colour up, because chain(7, 7, 7)
    // would itself add the chain whose absence is being tested.
    const size_t used = plots_->nused;
    draw_curve_on_surface(&bent, &plane, plots_, 7, 7, 7);
    EXPECT_EQ(plots_->nused, used);
}

// Adds a stored B-rep and an empty plot block to the command fixture. The fixture owns the B-rep,
// and a routine that alters a surface alters it for the rest of that test.
class DrawOnBox : public BrepCmd {
  protected:
    void SetUp() override {
        BrepCmd::SetUp();
        brep_.reset(stored("box"));
        ASSERT_NE(brep_, nullptr);
        plots_ = zv_vlblock_init(&rt_vlfree, 32);
    }
    void TearDown() override {
        zv_vlblock_free(plots_);
        BrepCmd::TearDown();
    }
    std::vector<Cmd> chain(int r, int g, int b) {
        return commands(zv_vlblock_find(plots_, r, g, b));
    }
    std::unique_ptr<ON_Brep> brep_;
    zv_vlblock *plots_ = nullptr;
};

TEST_F(DrawOnBox, TrimsFacesAndSurfaces) {
    const ON_BrepTrim &t = brep_->m_T[0];
    for (bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "mapped" : "parameter space");
        // A separate colour per pass keeps the mapped and unmapped points in different chains, so
        // each count starts from zero.
        const int g = mapped ? 1 : 2;
        draw_trim(t, plots_, 100, mapped, 0, g, 0);
        const auto c = chain(0, g, 0);
        // A trim is one polyline: a move and 100 draws. This differs from draw_curve, which would
        // give 200 commands for the same number of samples.
        ASSERT_EQ(c.size(), 101u);
        EXPECT_EQ(c[0].code, ZV_VLIST_LINE_MOVE);
        for (size_t i = 1; i < c.size(); ++i) EXPECT_EQ(c[i].code, ZV_VLIST_LINE_DRAW);
        const ON_3dPoint start = t.TrimCurveOf()->PointAtStart();
        // The trim curve lives in the surface's parameter space, so its x and y are the u and v at
        // which the surface is evaluated when mapping is on.
        const ON_3dPoint want = mapped ? t.SurfaceOf()->PointAt(start.x, start.y) : start;
        EXPECT_NEAR(c[0].p[0], want.x, 1e-9);
        EXPECT_NEAR(c[0].p[1], want.y, 1e-9);
        EXPECT_NEAR(c[0].p[2], want.z, 1e-9);
    }
    draw_trim(t, plots_, 0, false, 3, 3, 3);
    // With no segments to draw, the opening move is still appended.
    EXPECT_EQ(chain(3, 3, 3).size(), 1u);

    // Every trim of every loop: res segments per trim, mapped points on the box's faces.
    const ON_BrepFace &f = brep_->m_F[0];
    int trims = 0;
    for (int li = 0; li < f.LoopCount(); ++li) trims += f.Loop(li)->m_ti.Count();
    draw_face_trims(f, plots_, 10, true, 4, 4, 4);
    const auto ft = chain(4, 4, 4);
    // Ten segments of two commands make 20 per trim, so a face with one loop of four trims gives
    // 80.
    EXPECT_EQ(ft.size(), static_cast<size_t>(trims) * 20);
    for (const Cmd &c : ft) {
        // The mapped points have to lie within 0 to 10 on each axis; the small margin allows for
        // rounding in the evaluation.
        for (double v : c.p) EXPECT_TRUE(v > -1e-6 && v < 10 + 1e-6);
    }

    // 22 isocurves: the domain's edges in the colour, the inner ones at half its value.
    draw_surface_grid(brep_->m_S[0], plots_, 100, 255, 0, 0);
    EXPECT_EQ(chain(255, 0, 0).size(), 4u * 100 * 2);
    unsigned char half[3];
    double hsv[3];
    const unsigned char red[3] = {255, 0, 0};
    // Half of 255 is 127.5, so the byte it lands on depends on rounding. Taking the library's own
    // conversion both ways yields the expected colour without assuming that byte.
    zu_rgb_to_hsv(red, hsv);
    hsv[2] *= 0.5;
    zu_hsv_to_rgb(hsv, half);
    EXPECT_EQ(chain(half[0], half[1], half[2]).size(), 18u * 100 * 2);
}

TEST_F(DrawOnBox, KnotsInParameterSpaceAndNormals) {
    ON_Surface *s = brep_->m_S[0];
    // n spans are bounded by n + 1 knots. With one span each way the grid has 2 * 2 = 4 points.
    const int nu = s->SpanCount(0), nv = s->SpanCount(1);
    double width = 0, height = 0;
    // The size has to be read before drawing, since draw_surface_knots changes the surface's
    // domains in place and these values are what they are compared with.
    ASSERT_TRUE(s->GetSurfaceSize(&width, &height));
    draw_surface_knots(s, plots_, false);
    const auto pts = chain(0, 255, 0);
    ASSERT_EQ(pts.size(), static_cast<size_t>((nu + 1) * (nv + 1)));
    for (const Cmd &c : pts) {
        EXPECT_EQ(c.code, ZV_VLIST_POINT_DRAW);
        EXPECT_EQ(c.p[2], 0.0);
    }
    // The surface was reparameterised to its size.
    EXPECT_DOUBLE_EQ(s->Domain(0).Min(), 0.0);
    EXPECT_DOUBLE_EQ(s->Domain(0).Max(), width);
    EXPECT_DOUBLE_EQ(s->Domain(1).Max(), height);
    // Both modes draw in the same green. Without a fresh block the knot points would still be in
    // the chain and spoil the count and the pairing below.
    zv_vlblock_free(plots_);
    plots_ = zv_vlblock_init(&rt_vlfree, 32);
    draw_surface_knots(s, plots_, true);
    const auto n = chain(0, 255, 0);
    // Each knot now gives two commands, the ends of its normal, so commands i and i + 1 belong
    // together.
    ASSERT_EQ(n.size(), 2u * (nu + 1) * (nv + 1));
    for (size_t i = 0; i < n.size(); i += 2) {
        double d = 0;
        for (int k = 0; k < 3; ++k) d += (n[i + 1].p[k] - n[i].p[k]) * (n[i + 1].p[k] - n[i].p[k]);
        EXPECT_NEAR(std::sqrt(d), 3.0, 1e-9);
    }
}

// ---- The plot subcommand ----

class BrepPlot : public BrepCmd {
  protected:
    // The display entries (path names) and the command count of each.
    std::map<std::string, size_t> shown() {
        // Command counts are summed over all scene objects under an entry. The map is keyed by
        // path name, so if two entries shared one, the later count would replace the earlier.
        std::map<std::string, size_t> out;
        display_list *gdlp;
        ZU_LIST_FOR(gdlp, display_list, ged_dl(gedp_)) {
            size_t n = 0;
            zv_scene_obj *s;
            ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) n += zv_vlist_cmd_cnt(&s->vlist);
            out[zu_vls_cstr(&gdlp->dl_pathname)] = n;
        }
        return out;
    }
};

TEST_F(BrepPlot, TableListingAndRefusals) {
    EXPECT_EQ(brep({"box", "plot"}), 0);
    const std::string list = out();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // listing begins with this text.
    EXPECT_EQ(list.rfind("brep [options] <objname> plot <subcommand> [args]\n"
                         "Available subcommands:\n  C2\t\t2D parameter space geometric curves\n",
                         0),
              0u)
        << list;
    size_t rows = 0;
    // A row is recognised by the newline and two spaces before it, which the two header lines
    // lack.
    for (size_t at = list.find("\n  "); at != std::string::npos; at = list.find("\n  ", at + 1))
        ++rows;
    EXPECT_EQ(rows, 31u);
    EXPECT_NE(list.find("  CDTnw\t\t(Debug) new face triangulation wireframe in 3D\n"),
              std::string::npos);

    EXPECT_EQ(brep({"box", "plot", "X"}), 1);
    EXPECT_EQ(out().rfind("invalid subcommand \"X\" specified\n"
                          "brep [options] <objname> plot <subcommand> [args]\n"
                          "Available subcommands:\n",
                          0),
              0u);

    EXPECT_EQ(brep({"box", "plot", "C3", "1,x"}), 1);
    EXPECT_EQ(out(), "Invalid index specification: x\n");
    // The 1 in "1,x" is a valid index, but the bad part refuses the whole command before anything
    // is published.
    EXPECT_TRUE(shown().empty());

    // The words follow "box plot" on the command line, and text is the complete output, not a part
    // of it.
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        const char *text;
    };
    const Case cases[] = {
        {"help of SUV",
         {"--print-help", "SUV"},
         0,
         "brep [options] <objname1> plot SUV [options] [[index][index-index]]\nsurface uv "
         "bounds\n"},
        {"help of a triangulation row",
         {"--print-help", "CDTm2d"},
         0,
         "brep [options] <objname1> plot CDTM2d [[index][index-index]]\nTriangulation of face "
         "??\n"},
        {"SUVP bad u", {"SUVP", "0", "0.5", "x"}, 1, "invalid u coordinate specifier: x"},
        {"SUVP index past the surfaces", {"SUVP", "7", "0", "0"}, 1, "surface id 7 is not valid"},
        {"SUVP bad index", {"SUVP", "q", "0", "0"}, 1, "invalid surface specifier: q"},
        {"SUVP count", {"SUVP", "0"}, 1, "brep [options] <objname1> plot SUVP index u v"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char *> w = {"box", "plot"};
        w.insert(w.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(brep(w), c.ret);
        EXPECT_EQ(out(), c.text);
    }
    EXPECT_EQ(brep({"tor", "plot", "C3"}), 1);
    EXPECT_EQ(out(), ": object tor is not of type brep\n");
}

TEST_F(BrepPlot, ElementPlotsPublishByColour) {
    std::unique_ptr<ON_Brep> b(stored("box"));
    ASSERT_NE(b, nullptr);
    const int curves = b->m_C3.Count();
    // Straight edges: one segment each, all yellow.
    EXPECT_EQ(brep({"box", "plot", "C3"}), 0) << out();
    // Entry names join the row, the object and the colour in hex. The whole map is compared here,
    // so any extra entry would fail the test.
    EXPECT_EQ(shown(), (std::map<std::string, size_t>{{"_BC_C3_boxffff00", 2u * curves}}));
    // A repeated and an overlapping index draws each curve once; indices past the array are
    // left out and the drawing is still published.
    EXPECT_EQ(brep({"-C", "0/0/255", "box", "plot", "C3", "2", "0-1", "1", "100"}), 0);
    EXPECT_EQ(shown().at("_BC_C3_boxff"), 6u);
    // T2d shares T's name.
    EXPECT_EQ(brep({"box", "plot", "T2d", "0"}), 0);
    EXPECT_EQ(shown().at("_BC_T_boxffff00"), 101u);
    EXPECT_EQ(brep({"box", "plot", "V"}), 0);
    EXPECT_EQ(shown().at("_BC_V_boxff00"), 2u * b->m_V.Count());
    EXPECT_EQ(brep({"box", "plot", "SUV", "0"}), 0);
    // The four bounds of the surface take 1000 segments each: 4 * 1000 * 2 = 8000 commands.
    EXPECT_EQ(shown().at("_BC_SUV_boxffff00"), 4u * 1000 * 2);
    EXPECT_EQ(brep({"box", "plot", "SUVP", "0", "0.5", "0.5"}), 0);
    EXPECT_EQ(shown().at("_BC_SUVP_boxff00"), 2u);
}

TEST_F(BrepPlot, RowsOverTheWholeBox) {
    // The box: 6 planar faces of one loop of 4 straight trims each, 12 straight edges.
    struct Case {
        const char *row;
        const char *shown;
        size_t commands;
    };
    // Separate segments and polylines differ here too: F gives 6 * 4 * 100 * 2 = 4800, while L
    // gives 6 * 4 * 101 = 2424. F2d needs one segment per trim, as the trims are straight in
    // parameter space.
    const Case cases[] = {
        {"E", "_BC_E_boxffff00", 12 * 2},        {"F", "_BC_F_boxffff00", 6 * 4 * 100 * 2},
        {"L", "_BC_L_boxffff00", 6 * 4 * 101},   {"L2d", "_BC_L2d_boxffff00", 6 * 4 * 101},
        {"F2d", "_BC_F2d_boxff0000", 6 * 4 * 2}, {"SCV", "_BC_SCV_boxffdab9", 6 * 2 * (2 * 2 * 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(brep({"box", "plot", c.row}), 0) << out();
        EXPECT_EQ(out(), "");
        const auto s = shown();
        // Entries of earlier rows stay on display, so each row is looked up by name and not by
        // comparing the whole map.
        ASSERT_TRUE(s.count(c.shown)) << s.begin()->first;
        EXPECT_EQ(s.at(c.shown), c.commands);
    }
    // Face trim directions: at most res arrowheads of two segments per straight trim.
    EXPECT_EQ(brep({"box", "plot", "FTD", "0"}), 0);
    const size_t arrows = shown().at("_BC_FTD_boxff00");
    // An arrowhead is two segments, hence four commands. The bounds, 1584 and 1600, leave room for
    // one arrowhead fewer on each of the four trims.
    EXPECT_GE(arrows, 4u * 99 * 4);
    EXPECT_LE(arrows, 4u * 100 * 4);
}

TEST_F(BrepPlot, ViewObjectsCarryTheBrepPrefix) {
    ASSERT_NE(gedp_->ged_current_view, nullptr);
    // This flag makes the command publish view objects in place of display list entries, with one
    // child object per colour.
    gedp_->ged_new_draw = 1;
    EXPECT_EQ(brep({"-C", "0/0/255", "box", "plot", "C3"}), 0) << out();
    zv_scene_obj *s = zv_find_obj(gedp_->ged_current_view, "brep::_BC_C3_box");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->children.count, 1);
    auto *child = static_cast<zv_scene_obj *>(ZU_PTBL_GET(&s->children, 0));
    EXPECT_STREQ(zu_vls_cstr(&child->name), "brep::_BC_C3_box_0_0_255");
    gedp_->ged_new_draw = 0;
    // View objects go back before the view is released.
    zu_ptbl_rm(s->owner_table, s);
    zv_obj_put(s);
}

TEST_F(BrepPlot, TreeViews) {
    std::unique_ptr<ON_Brep> b(stored("box"));
    EXPECT_EQ(brep({"box", "plot", "FSBB", "0"}), 0) << out();
    int leaves = -1;
    // The leaf count comes from the command's own report and is then checked against what was
    // drawn.
    ASSERT_EQ(std::sscanf(out().c_str(), "Face: 0 contains %d SBBs", &leaves), 1) << out();
    EXPECT_GT(leaves, 0);
    size_t total = 0;
    for (const auto &[name, n] : shown()) {
        EXPECT_EQ(name.rfind("_BC_SBB_box", 0), 0u) << name;
        total += n;
    }
    // One box of 16 commands per leaf and a move to the origin in each of three colours.
    EXPECT_EQ(total, 16u * leaves + 3);
    // Several faces' counts follow each other with nothing between them.
    EXPECT_EQ(brep({"box", "plot", "FSBB2d", "0-1"}), 0);
    // Finding both texts at the same position shows that the second report starts right after the
    // first one's "SBBs".
    EXPECT_EQ(out().find("SBBsFace: 1 contains "), out().find("SBBs"));
    EXPECT_EQ(brep({"box", "plot", "FTBB", "0"}), 0);
    EXPECT_EQ(brep({"box", "plot", "I", "0"}), 0);
    EXPECT_GT(shown().at("_BC_I_boxffff00"), 0u);
}

TEST_F(BrepPlot, TriangulationViews) {
    std::unique_ptr<ON_Brep> b(stored("box"));
    EXPECT_EQ(brep({"box", "plot", "CDT"}), 0) << out();
    bool any = false;
    // Only the start of the name is compared, which leaves the colour at its end open.
    for (const auto &[name, n] : shown()) any = any || name.rfind("_BC_CDT_box", 0) == 0;
    EXPECT_TRUE(any);
    EXPECT_EQ(brep({"box", "plot", "CDTn", "0,3"}), 0) << out();
    any = false;
    // The CDTn row publishes under CDTw, a prefix that the entries left by the CDT run do not
    // match.
    for (const auto &[name, n] : shown()) any = any || name.rfind("_BC_CDTw_box", 0) == 0;
    EXPECT_TRUE(any);
    EXPECT_EQ(brep({"box", "plot", "CDT2d", "1-x"}), 1);
}

}  // namespace
}  // namespace brep_test
