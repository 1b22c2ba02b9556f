// View polygons: shaping, editing, drawing, hatch fill, selection, moves, copies and booleans.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <zg/plane.h>
#include <zg/polygon.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/polygon.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_xform.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "owned_view.h"

namespace {

using Loop = std::vector<std::array<double, 3>>;
using Pt2 = std::array<double, 2>;

// An independent 1000 x 1000 pixel view looking down -z, whose pixel diagonal is 0.1 units.
class PolygonView : public testing::Test {
  protected:
    // The scale of 35.36 is half the view width. A width of 70.71 over 1000 pixels makes a pixel
    // 0.0707 units wide, and times the square root of 2 that is the 0.1 diagonal.
    PolygonView() : ov_(false, 1000, 1000) { ov_.scale(25.0 * sqrt(2.0)); }
    zview *v() { return ov_.v(); }

    // An unchecked cast, so it may only be used on objects that were created as polygons, not on
    // plain scene objects.
    static zv_polygon *poly(zv_scene_obj *s) { return static_cast<zv_polygon *>(s->type_data); }

    // In-plane coordinates of p relative to the polygon's origin point.
    static Pt2 rel(const zv_polygon *p, const point_t pt) {
        // Both points are mapped to plane coordinates and subtracted, so the expected offsets do
        // not depend on where the plane has its own origin.
        fastf_t u0, v0, u, w;
        zg_plane_closest_pt(&u0, &v0, p->plane, p->origin_point);
        zg_plane_closest_pt(&u, &w, p->plane, pt);
        return {u - u0, w - v0};
    }
    // Puts the mouse at the in-plane offset (du, dv) from the polygon's origin point.
    void mouse_at(const zv_polygon *p, double du, double dv) {
        // The mouse position is the view's gv_point, which zv_update_polygon reads; call this
        // before the update that should follow the mouse.
        fastf_t u0, v0;
        zg_plane_closest_pt(&u0, &v0, p->plane, p->origin_point);
        zg_plane_pt_at(v()->gv_point, p->plane, u0 + du, v0 + dv);
    }

    // A polygon object over loops given in model coordinates (holes marked), on the z = 0 plane.
    zv_scene_obj *make_obj(const std::vector<Loop> &loops, const std::vector<int> &holes = {},
                           int type = 0) {
        // Zeroed memory leaves the contours closed and the fill off. All arrays come from the zu
        // allocator because the polygon object takes them over and library calls may replace them.
        // The plane is not set here but by zv_create_polygon_obj.
        zv_polygon *p = static_cast<zv_polygon *>(zu_calloc(1, sizeof(zv_polygon), "test polygon"));
        p->poly_type = type;
        // -1 stands for no selection. The zeros from the allocation would instead select point 0
        // of contour 0 and add a marker to each drawing.
        p->sel_contour = p->sel_point = -1;
        p->polygon.num_contours = loops.size();
        // Without loops the hole and contour arrays stay null, which is how the tests get an empty
        // polygon.
        if (loops.empty()) return zv_create_polygon_obj(v(), 0, p);
        p->polygon.hole = static_cast<int *>(zu_calloc(loops.size(), sizeof(int), "hole"));
        p->polygon.contour = static_cast<zg_polygon_contour *>(
            zu_calloc(loops.size(), sizeof(zg_polygon_contour), "contour"));
        for (size_t i = 0; i < loops.size(); i++) {
            // Loops beyond the end of the holes list count as outer contours.
            p->polygon.hole[i] = i < holes.size() ? holes[i] : 0;
            zg_polygon_contour &c = p->polygon.contour[i];
            c.num_points = loops[i].size();
            c.point = static_cast<point_t *>(zu_calloc(c.num_points, sizeof(point_t), "point"));
            for (size_t k = 0; k < c.num_points; k++)
                VSET(c.point[k], loops[i][k][0], loops[i][k][1], loops[i][k][2]);
        }
        return zv_create_polygon_obj(v(), 0, p);
    }

    // Scene objects made by the tests refer to this view. gtest builds a new fixture for each
    // test, so view changes do not leak from one test to the next.
    OwnedView ov_;
};

// Corners run counter-clockwise from the lower left. Tests index them directly: point 0 is (x, y)
// and point 2 the opposite corner.
Loop square(double x, double y, double side) {
    return {{x, y, 0}, {x + side, y, 0}, {x + side, y + side, 0}, {x, y + side, 0}};
}

// Signed area of a contour in the x-y plane.
double area_xy(const zg_polygon_contour &c) {
    // Shoelace sum over all edges, with the modulo adding the edge from the last point back to the
    // first. Counter-clockwise contours come out positive.
    double a = 0;
    for (size_t k = 0; k < c.num_points; k++) {
        const fastf_t *p = c.point[k], *q = c.point[(k + 1) % c.num_points];
        a += p[0] * q[1] - q[0] * p[1];
    }
    return 0.5 * a;
}

// Keeps only the command codes, for checks of the drawing order where coordinates do not matter.
std::vector<int> cmd_codes(const zv_scene_obj *s) {
    std::vector<int> out;
    for (const VlistCmd &c : vlist_cmds(s)) out.push_back(c.cmd);
    return out;
}

// Each shape gets its full number of points at once, but they all lie on the start point until the
// mouse moves. That is why the drawing is a single point. Only the general type starts open; an
// unknown type gets one point and is closed.
TEST_F(PolygonView, NewShapesStartAsOneMarkedPoint) {
    struct Case {
        const char *name;
        int type;
        size_t points;
        int open;
    };
    const Case cases[] = {
        {"general", ZV_POLYGON_GENERAL, 1, 1}, {"circle", ZV_POLYGON_CIRCLE, 3, 0},
        {"ellipse", ZV_POLYGON_ELLIPSE, 4, 0}, {"rectangle", ZV_POLYGON_RECTANGLE, 4, 0},
        {"square", ZV_POLYGON_SQUARE, 4, 0},   {"unknown type", 9, 1, 0}};
    const point_t start = {3.0, 4.0, 7.0};  // off the view plane z = 0
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv_scene_obj *s = zv_create_polygon(v(), 0, c.type, start);
        ASSERT_NE(s, nullptr);
        // Both bits must be set; other flags are not checked.
        EXPECT_EQ(s->type_flags & 0x22, 0x22);
        EXPECT_EQ(s->update_callback, zv_update_polygon);
        EXPECT_EQ(s->color[0], 255);
        EXPECT_EQ(s->color[1], 255);
        EXPECT_EQ(s->color[2], 0);
        EXPECT_EQ(s->settings->line_width, 1);
        zv_polygon *p = poly(s);
        EXPECT_EQ(p->poly_type, c.type);
        EXPECT_EQ(p->sel_contour, -1);
        EXPECT_EQ(p->sel_point, -1);
        EXPECT_DOUBLE_EQ(p->fill_color.zuc_rgb[2], 1.0);
        EXPECT_DOUBLE_EQ(p->fill_color.zuc_rgb[0], 0.0);
        // The start point projected onto the view plane
        EXPECT_NEAR(p->origin_point[0], 3.0, 1e-12);
        EXPECT_NEAR(p->origin_point[1], 4.0, 1e-12);
        EXPECT_NEAR(p->origin_point[2], 0.0, 1e-12);
        ASSERT_EQ(p->polygon.num_contours, 1u);
        EXPECT_EQ(p->polygon.contour[0].num_points, c.points);
        EXPECT_EQ(p->polygon.contour[0].open, c.open);
        EXPECT_EQ(p->polygon.hole[0], 0);
        std::vector<VlistCmd> cmds = vlist_cmds(s);
        ASSERT_EQ(cmds.size(), 1u);
        EXPECT_EQ(cmds[0].cmd, ZV_VLIST_POINT_DRAW);
        EXPECT_NEAR(cmds[0].pt[0], 3.0, 1e-12);
    }
    EXPECT_EQ(zv_create_polygon(nullptr, 0, ZV_POLYGON_CIRCLE, start), nullptr);
}

// The count is the quarter arc divided by the pixel diagonal: for radius 10, 15.708 / 0.1 gives
// 157. The ellipse uses the mouse distance as radius, so (4, 3) counts as 5 and gives 78. A zero
// radius or unknown window size falls back to 32, and 10000 is the upper bound.
TEST_F(PolygonView, RoundShapesTakeOnePointPerPixelOfQuarterArc) {
    struct Case {
        const char *name;
        int type;
        double du, dv;  // mouse offset in the plane
        int width;      // window width (0: no window)
        size_t points;
    };
    const Case cases[] = {
        {"circle dragged 10 units", ZV_POLYGON_CIRCLE, 10.0, 0.0, 1000, 157},
        {"circle with the mouse on its centre", ZV_POLYGON_CIRCLE, 0.0, 0.0, 1000, 32},
        {"circle without window size", ZV_POLYGON_CIRCLE, 10.0, 0.0, 0, 32},
        {"huge circle is bounded", ZV_POLYGON_CIRCLE, 1e6, 0.0, 1000, 10000},
        {"ellipse measured by the mouse distance", ZV_POLYGON_ELLIPSE, 4.0, 3.0, 1000, 78},
        {"ellipse without window size", ZV_POLYGON_ELLIPSE, 4.0, 3.0, 0, 32},
    };
    const point_t centre = {1.0, 2.0, 0.0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The width must be set before the update, which turns it into the pixel size. It is put
        // back at the end of each pass because all cases share one view.
        v()->gv_width = c.width;
        zv_scene_obj *s = zv_create_polygon(v(), 0, c.type, centre);
        zv_polygon *p = poly(s);
        mouse_at(p, c.du, c.dv);
        int before = s->rebuild_count;
        EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_REFRESH), 1);
        EXPECT_EQ(s->rebuild_count, before + 1);
        ASSERT_EQ(p->polygon.num_contours, 1u);
        const zg_polygon_contour &ct = p->polygon.contour[0];
        EXPECT_EQ(ct.num_points, c.points);
        EXPECT_EQ(ct.open, 0);
        for (size_t k = 0; k < ct.num_points; k++) {
            Pt2 d = rel(p, ct.point[k]);
            // The circle passes through the mouse position. For the ellipse the two offsets are
            // its half axes, so the mouse lies on a corner of its bounding box and not on the
            // curve.
            if (c.type == ZV_POLYGON_CIRCLE) {
                EXPECT_NEAR(hypot(d[0], d[1]), hypot(c.du, c.dv), 1e-6);
            } else {
                EXPECT_NEAR(pow(d[0] / c.du, 2) + pow(d[1] / c.dv, 2), 1.0, 1e-9);
            }
            EXPECT_NEAR(ct.point[k][2], 0.0, 1e-9);
        }
        // Outline: a move, a draw to every point and the closing draw
        if (c.du != 0.0) {
            EXPECT_EQ(vlist_cmds(s).size(), c.points + 2);
        }
        zv_obj_put(s);
        v()->gv_width = 1000;
    }
}

// The start point stays as corner 0; corner 1 differs from it in v only, corner 2 is opposite and
// corner 3 differs in u only. For the square the larger offset sets the side and each direction
// keeps its own sign, so (3, -5) becomes (5, -5) and (-6, 2) becomes (-6, 6).
TEST_F(PolygonView, RectanglesAndSquaresFollowTheOppositeCorner) {
    struct Case {
        const char *name;
        int type;
        double du, dv;
        std::vector<Pt2> corners;
    };
    const Case cases[] = {
        {"rectangle", ZV_POLYGON_RECTANGLE, 3, -5, {{0, 0}, {0, -5}, {3, -5}, {3, 0}}},
        {"square takes the larger size with the smaller side's sign",
         ZV_POLYGON_SQUARE,
         3,
         -5,
         {{0, 0}, {0, -5}, {5, -5}, {5, 0}}},
        {"square, wider than tall", ZV_POLYGON_SQUARE, -6, 2, {{0, 0}, {0, 6}, {-6, 6}, {-6, 0}}},
        {"square, downward", ZV_POLYGON_SQUARE, 2, -1, {{0, 0}, {0, -2}, {2, -2}, {2, 0}}},
    };
    const point_t corner = {-7.0, 2.0, 0.0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv_scene_obj *s = zv_create_polygon(v(), 0, c.type, corner);
        zv_polygon *p = poly(s);
        mouse_at(p, c.du, c.dv);
        EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_SELECT_POINT),
                  1);  // any mode but 1 reshapes
        ASSERT_EQ(p->polygon.contour[0].num_points, 4u);
        for (size_t k = 0; k < 4; k++) {
            Pt2 d = rel(p, p->polygon.contour[0].point[k]);
            EXPECT_NEAR(d[0], c.corners[k][0], 1e-9) << k;
            EXPECT_NEAR(d[1], c.corners[k][1], 1e-9) << k;
        }
        // Drawn as a closed outline now
        EXPECT_EQ(vlist_cmds(s).size(), 6u);
        zv_obj_put(s);
    }
}

TEST_F(PolygonView, RectangleThatLostPointsGetsAFreshContour) {
    const point_t corner = {0.0, 0.0, 0.0};
    zv_scene_obj *s = zv_create_polygon(v(), 0, ZV_POLYGON_RECTANGLE, corner);
    zv_polygon *p = poly(s);
    // The caller replaced the contour by a two-point one
    zg_polygon_contour &c = p->polygon.contour[0];
    // The polygon owns its point array, so the old one is released and the new one comes from the
    // same allocator. The update must notice that two points cannot hold four corners and allocate
    // again.
    zu_free(c.point, "test");
    c.point = static_cast<point_t *>(zu_calloc(2, sizeof(point_t), "test"));
    c.num_points = 2;
    mouse_at(p, 2, 1);
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_REFRESH), 1);
    ASSERT_EQ(p->polygon.contour[0].num_points, 4u);
    Pt2 far = rel(p, p->polygon.contour[0].point[2]);
    EXPECT_NEAR(far[0], 2.0, 1e-9);
    EXPECT_NEAR(far[1], 1.0, 1e-9);
}

TEST_F(PolygonView, GeneralPolygonPointEditing) {
    const point_t start = {0.0, 0.0, 0.0};
    zv_scene_obj *s = zv_create_polygon(v(), 0, ZV_POLYGON_GENERAL, start);
    zv_polygon *p = poly(s);

    // Point operations need a selection
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_MOVE_POINT), -1);
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_APPEND_POINT), -1);
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_CLEAR_SELECTION), 1);
    EXPECT_EQ(p->polygon.contour[0].num_points, 1u);

    VSET(v()->gv_point, 0.2, 0.1, 0.0);
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_SELECT_POINT), 0);
    EXPECT_EQ(p->sel_contour, 0);
    EXPECT_EQ(p->sel_point, 0);

    // Appended points go onto the plane at the end of the selected contour
    VSET(v()->gv_point, 4.0, 0.0, 3.0);
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_APPEND_POINT), 0);
    VSET(v()->gv_point, 4.0, 4.0, 0.0);
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_APPEND_POINT), 0);
    // Taken after the appends. The later steps read through this reference, so it also sees points
    // that the update moves.
    const zg_polygon_contour &c = p->polygon.contour[0];
    ASSERT_EQ(c.num_points, 3u);
    EXPECT_NEAR(c.point[1][0], 4.0, 1e-12);
    EXPECT_NEAR(c.point[1][2], 0.0, 1e-12);

    // Open outline with the selection marker on point 0
    std::vector<VlistCmd> cmds = vlist_cmds(s);
    // The first move and three draws are the outline, starting with a draw to point 0 itself; no
    // draw leads back, as the contour is open. The last three commands are the marker on the
    // selected point.
    std::vector<int> expect = {ZV_VLIST_LINE_MOVE, ZV_VLIST_LINE_DRAW, ZV_VLIST_LINE_DRAW,
                               ZV_VLIST_LINE_DRAW, ZV_VLIST_LINE_MOVE, ZV_VLIST_POINT_SIZE,
                               ZV_VLIST_POINT_DRAW};
    EXPECT_EQ(cmd_codes(s), expect);
    ASSERT_EQ(cmds.size(), expect.size());
    // A point size command carries the size in the first coordinate.
    EXPECT_EQ(cmds[5].pt[0], 10.0);

    // Two equally near points: the first wins
    VSET(v()->gv_point, 4.0, 2.0, 0.0);
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_SELECT_POINT), 0);
    EXPECT_EQ(p->sel_point, 1);

    VSET(v()->gv_point, 5.0, -1.0, 0.0);
    int before = s->rebuild_count;
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_MOVE_POINT), 0);
    EXPECT_EQ(s->rebuild_count, before + 1);
    EXPECT_NEAR(c.point[1][0], 5.0, 1e-12);
    EXPECT_NEAR(c.point[1][1], -1.0, 1e-12);

    // Closing the contour draws back to point 0; clearing drops the marker
    p->polygon.contour[0].open = 0;
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_CLEAR_SELECTION), 1);
    EXPECT_EQ(p->sel_contour, -1);
    EXPECT_EQ(p->sel_point, -1);
    expect = {ZV_VLIST_LINE_MOVE, ZV_VLIST_LINE_DRAW, ZV_VLIST_LINE_DRAW, ZV_VLIST_LINE_DRAW,
              ZV_VLIST_LINE_DRAW};
    EXPECT_EQ(cmd_codes(s), expect);

    EXPECT_EQ(zv_update_polygon(nullptr, v(), 0), 0);
}

// The outer contour is drawn in the object itself and each hole in a child of its own, since the
// line style belongs to a whole object. Three contours with two holes therefore give two children.
TEST_F(PolygonView, HolesAreDashedChildren) {
    zv_scene_obj *s = make_obj({square(0, 0, 10), square(2, 2, 2), square(6, 6, 2)}, {0, 1, 1});
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->children.count, 2);
    for (int64_t i = 0; i < 2; i++) {
        zv_scene_obj *c = static_cast<zv_scene_obj *>(ZU_PTBL_GET(&s->children, i));
        EXPECT_EQ(c->line_style, 1);
        EXPECT_EQ(c->color[0], 255);
        EXPECT_EQ(c->color[1], 255);
        EXPECT_EQ(c->color[2], 0);
        EXPECT_EQ(c->view, v());
        EXPECT_EQ(vlist_cmds(c).size(), 6u);
    }
    EXPECT_EQ(vlist_cmds(s).size(), 6u);

    // Redrawing replaces the children instead of adding more
    zv_polygon_vlist(s);
    EXPECT_EQ(s->children.count, 2);

    // Properties pass the edge colour to the children
    s->color[0] = 10;
    // A property update returns 0 and passes on the new colour; without it the children would keep
    // the colour they were made with.
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_PROPERTIES), 0);
    EXPECT_EQ(static_cast<zv_scene_obj *>(ZU_PTBL_GET(&s->children, 1))->color[0], 10);
}

// The fill child of s, or null.
zv_scene_obj *fill_child(zv_scene_obj *s) {
    // The pattern matches anywhere in the child's name. That name contains the parent's name, so a
    // parent with "fill" in its own name makes other children match too.
    return zv_find_child(s, "*fill*");
}

TEST_F(PolygonView, HatchFillChild) {
    const double side = 10.0 / sqrt(2.0);  // bounds diagonal 10
    zv_scene_obj *s = make_obj({square(-side / 2, -side / 2, side)});
    // The name has to be set before the fill is made, because the fill child's name is built from
    // it.
    zu_vls_strcpy(&s->name, "poly");
    zv_polygon *p = poly(s);
    p->fill_slope[0] = 1.0;
    p->fill_spacing = 1.0;
    p->fill_on = 1;
    p->fill_color.zuc_rgb[1] = 1.0;
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_PROPERTIES), 0);
    zv_scene_obj *f = fill_child(s);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(zu_vls_cstr(&f->name), "child:poly:0:fill");
    EXPECT_EQ(f->line_style, 0);
    // Fill colours are fractions from 0 to 1 and become 0 to 255 in the child.
    EXPECT_EQ(f->color[0], 0);
    EXPECT_EQ(f->color[1], 255);
    EXPECT_EQ(f->color[2], 0);
    // Seven lines cross the square, each drawn as an open two-point contour
    EXPECT_EQ(vlist_cmds(f).size(), 7u * 3u);

    // A full redraw keeps exactly one fill child
    zv_polygon_vlist(s);
    EXPECT_EQ(s->children.count, 1);
    ASSERT_NE(fill_child(s), nullptr);

    // Too fine a spacing, or the fill switched off, leaves no fill child
    p->fill_spacing = 0.0001;
    zv_polygon_vlist(s);
    EXPECT_EQ(fill_child(s), nullptr);
    p->fill_spacing = 1.0;
    // The fill child comes back through a property update alone, without a full redraw, and is
    // removed the same way when the fill is switched off.
    zv_update_polygon(s, v(), ZV_POLYGON_EDIT_PROPERTIES);
    ASSERT_NE(fill_child(s), nullptr);
    p->fill_on = 0;
    EXPECT_EQ(zv_update_polygon(s, v(), ZV_POLYGON_EDIT_PROPERTIES), 0);
    EXPECT_EQ(fill_child(s), nullptr);
    EXPECT_EQ(s->children.count, 0);

    // An open outline is not filled
    p->fill_on = 1;
    p->polygon.contour[0].open = 1;
    zv_polygon_vlist(s);
    EXPECT_EQ(fill_child(s), nullptr);
}

TEST_F(PolygonView, AnyChildOfAFilletLooksLikeTheFill) {
    zv_scene_obj *s = make_obj({square(0, 0, 10), square(2, 2, 2)}, {0, 1});
    zu_vls_strcpy(&s->name, "fillet");
    // The child was named when the object was made, so a redraw is needed to build it again under
    // the new parent name. "fillet" contains "fill", so the hole now matches the search.
    zv_polygon_vlist(s);
    zv_scene_obj *hole = static_cast<zv_scene_obj *>(ZU_PTBL_GET(&s->children, 0));
    EXPECT_EQ(fill_child(s), hole);
}

TEST(PolygonFillSegments, HatchLinesClippedToThePolygon) {
    const double a = 5.0 / sqrt(2.0);  // half side of a square whose bounds diagonal is 10
    std::vector<std::array<double, 3>> pts = {{-a, -a, 0}, {a, -a, 0}, {a, a, 0}, {-a, a, 0}};
    // The contour borrows the vector's memory, with each array of three doubles read as one point.
    // square_poly must therefore not be passed to zg_polygon_free, and pts must outlive it.
    zg_polygon_contour contour = {pts.size(), reinterpret_cast<point_t *>(pts.data()), 0};
    int hole = 0;
    zg_polygon square_poly{};
    square_poly.num_contours = 1;
    square_poly.hole = &hole;
    square_poly.contour = &contour;
    const plane_t z0 = {0, 0, 1, 0};
    // The hatch lines run along u, so each line has one constant v, which is its offset from the
    // centre.
    const fastf_t slope[2] = {1.0, 0.0};

    struct Case {
        const char *name;
        double spacing;
        size_t lines;  // 0: no result
    };
    const Case cases[] = {
        {"spacing 1", 1.0, 7},    {"negative spacing counts by its size", -1.0, 7},
        {"spacing 2", 2.0, 3},    {"one line per side is not enough", 10.0, 0},
        {"zero spacing", 0.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zg_polygon *segs = zv_polygon_fill_segments(&square_poly, z0, slope, c.spacing);
        if (c.lines == 0) {
            EXPECT_EQ(segs, nullptr);
            continue;
        }
        ASSERT_NE(segs, nullptr);
        ASSERT_EQ(segs->num_contours, c.lines);
        // Collects the rounded offsets. As many different offsets as lines shows that no line was
        // produced twice: spacing 2 gives -2, 0 and 2.
        std::set<long> offsets;
        for (size_t i = 0; i < segs->num_contours; i++) {
            const zg_polygon_contour &s = segs->contour[i];
            ASSERT_EQ(s.num_points, 2u);
            EXPECT_EQ(s.open, 1);
            EXPECT_EQ(segs->hole[i], 0);
            // Each line crosses the whole square at a fixed offset from its centre
            EXPECT_NEAR(DIST_PNT_PNT(s.point[0], s.point[1]), 2 * a, 1e-6);
            EXPECT_NEAR(s.point[0][2], 0.0, 1e-12);
            fastf_t u0, v0, u1, v1;
            zg_plane_closest_pt(&u0, &v0, z0, s.point[0]);
            zg_plane_closest_pt(&u1, &v1, z0, s.point[1]);
            EXPECT_NEAR(v0, v1, 1e-6);
            EXPECT_NEAR(v0 / fabs(c.spacing), round(v0 / fabs(c.spacing)), 1e-6);
            offsets.insert(lround(v0));
        }
        EXPECT_EQ(offsets.size(), c.lines);
        // Releases the contours but not the struct, which was allocated on its own and is freed
        // separately.
        zg_polygon_free(segs);
        zu_free(segs, "test");
    }

    // Too few points, or nothing at all
    contour.num_points = 2;
    EXPECT_EQ(zv_polygon_fill_segments(&square_poly, z0, slope, 1.0), nullptr);
    square_poly.num_contours = 0;
    EXPECT_EQ(zv_polygon_fill_segments(&square_poly, z0, slope, 1.0), nullptr);
    EXPECT_EQ(zv_polygon_fill_segments(nullptr, z0, slope, 1.0), nullptr);
}

TEST_F(PolygonView, SelectNearestPolygon) {
    zu_ptbl objs;
    zu_ptbl_init(&objs, 4, "test objs");
    // An object that is not a polygon, placed first in the table; selection has to pass over it.
    zv_scene_obj *plain = zv_obj_get(v(), ZV_VIEW_OBJS);
    draw_cmd(plain, ZV_VLIST_POINT_DRAW, 0, 0, 0);
    zv_scene_obj *left = make_obj({square(0, 0, 2)});
    zv_scene_obj *right = make_obj({square(6, 0, 2)});
    zu_ptbl_ins(&objs, plain);
    zu_ptbl_ins(&objs, left);
    zu_ptbl_ins(&objs, right);

    struct Case {
        const char *name;
        point_t p;
        zv_scene_obj *expect;
    };
    // (4, 1) is 2 units from the left square's edge at x = 2 and from the right square's edge at x
    // = 6, so the order in the table decides.
    const Case cases[] = {
        {"near the right square", {5.5, 1.0, 0.0}, right},
        {"inside the left square", {1.0, 0.5, 0.0}, left},
        {"above the plane counts by its projection", {7.0, 2.5, 40.0}, right},
        {"equally near both: the earlier", {4.0, 1.0, 0.0}, left},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zv_select_polygon(&objs, c.p), c.expect);
    }
    const point_t o = {0, 0, 0};
    EXPECT_EQ(zv_select_polygon(nullptr, o), nullptr);
    // Empties the table but keeps it usable, so the next call sees a valid table without entries.
    zu_ptbl_reset(&objs);
    EXPECT_EQ(zv_select_polygon(&objs, o), nullptr);
    zu_ptbl_free(&objs);
}

TEST_F(PolygonView, MoveByTheInPlaneDisplacement) {
    zv_scene_obj *s = make_obj({square(0, 0, 2), square(0.5, 0.5, 1)}, {0, 1});
    zv_polygon *p = poly(s);
    VSET(p->origin_point, 1, 1, 0);
    int before = s->rebuild_count;
    const point_t from = {1.0, 1.0, 0.0},
                  to = {3.0, -2.0, 9.0};  // height above the plane is dropped
    // The new position comes before the old one. The displacement is (2, -3), which takes corner
    // (2, 2) to (4, -1), the hole's first point from (0.5, 0.5) to (2.5, -2.5), and the origin
    // point from (1, 1) to (3, -2).
    EXPECT_EQ(zv_move_polygon(s, to, from), 0);
    EXPECT_EQ(s->rebuild_count, before + 1);
    EXPECT_NEAR(p->polygon.contour[0].point[2][0], 4.0, 1e-12);
    EXPECT_NEAR(p->polygon.contour[0].point[2][1], -1.0, 1e-12);
    EXPECT_NEAR(p->polygon.contour[0].point[2][2], 0.0, 1e-12);
    EXPECT_NEAR(p->polygon.contour[1].point[0][0], 2.5, 1e-12);
    EXPECT_NEAR(p->origin_point[0], 3.0, 1e-12);
    EXPECT_NEAR(p->origin_point[1], -2.0, 1e-12);
    // The drawing follows
    EXPECT_NEAR(vlist_cmds(s)[0].pt[0], 2.0, 1e-12);
}

TEST_F(PolygonView, DuplicateKeepsTheSourcePlane) {
    zv_scene_obj *src = make_obj({square(0, 0, 2)});
    zv_polygon *sp = poly(src);
    sp->fill_spacing = 0.25;
    src->color[0] = 1;
    src->color[1] = 2;
    src->color[2] = 3;
    // The view turns after the source was drawn
    zn_mat_angles(v()->gv_rotation, 30.0, 40.0, 0.0);
    zv_update(v());

    zv_scene_obj *dup = zv_dup_view_polygon("copy", src);
    ASSERT_NE(dup, nullptr);
    zv_polygon *dp = poly(dup);
    EXPECT_NE(dp, sp);
    EXPECT_STREQ(zu_vls_cstr(&dup->name), "copy");
    for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(dp->plane[i], sp->plane[i]) << i;
    EXPECT_DOUBLE_EQ(dp->fill_spacing, 0.25);
    EXPECT_EQ(dup->color[0], 1);
    EXPECT_EQ(dup->color[2], 3);
    EXPECT_EQ(dup->type_flags, src->type_flags);
    ASSERT_EQ(dp->polygon.num_contours, 1u);
    // The two must not share point arrays, or editing one polygon would change the other.
    EXPECT_NE(dp->polygon.contour[0].point, sp->polygon.contour[0].point);
    EXPECT_DOUBLE_EQ(dp->polygon.contour[0].point[2][0], 2.0);
    // Changing the copy leaves the source alone
    dp->polygon.contour[0].point[2][0] = 9.0;
    EXPECT_DOUBLE_EQ(sp->polygon.contour[0].point[2][0], 2.0);

    EXPECT_EQ(zv_dup_view_polygon(nullptr, src), nullptr);
    EXPECT_EQ(zv_dup_view_polygon("x", nullptr), nullptr);
}

TEST_F(PolygonView, CsgOfOverlappingSquares) {
    struct Case {
        const char *name;
        int op;
        double area;
    };
    // Each square has area 4 and they overlap in a 1 by 1 corner: 4 + 4 - 1 = 7, 4 - 1 = 3, and 1.
    const Case cases[] = {{"union", 1, 7.0}, {"difference", 2, 3.0}, {"intersection", 3, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zv_scene_obj *target = make_obj({square(0, 0, 2)}, {}, ZV_POLYGON_RECTANGLE);
        zv_scene_obj *other = make_obj({square(1, 1, 2)});
        EXPECT_EQ(zv_polygon_csg(target, other, c.op), 1);
        zv_polygon *tp = poly(target);
        // The result need not be a rectangle, so the target becomes a general polygon; otherwise
        // the next mouse update would reshape it to four corners.
        EXPECT_EQ(tp->poly_type, ZV_POLYGON_GENERAL);
        ASSERT_EQ(tp->polygon.num_contours, 1u);
        // The direction of the resulting contour is not part of the check, so the sign of the area
        // is dropped.
        EXPECT_NEAR(fabs(area_xy(tp->polygon.contour[0])), c.area, 1e-6);
        // The other polygon is unchanged
        EXPECT_EQ(poly(other)->polygon.contour[0].num_points, 4u);
        zv_obj_put(target);
        zv_obj_put(other);
    }
}

TEST_F(PolygonView, CsgRefusals) {
    zv_scene_obj *target = make_obj({square(0, 0, 2)});
    zv_scene_obj *apart = make_obj({square(10, 10, 2)});
    zv_scene_obj *plain = zv_obj_get(v(), ZV_VIEW_OBJS);
    zv_polygon *tp = poly(target);
    // A copy of the coordinates and not a pointer, so the comparison still holds good if the
    // operation replaces the contour.
    point_t first;
    VMOVE(first, tp->polygon.contour[0].point[1]);

    // A return of 0 means that the target was left alone: for an unknown operation, a null or
    // non-polygon object on either side, or squares that do not overlap.
    EXPECT_EQ(zv_polygon_csg(target, apart, 0), 0);
    EXPECT_EQ(zv_polygon_csg(target, plain, 1), 0);
    EXPECT_EQ(zv_polygon_csg(plain, target, 1), 0);
    EXPECT_EQ(zv_polygon_csg(nullptr, target, 1), 0);
    EXPECT_EQ(zv_polygon_csg(target, nullptr, 1), 0);
    // No overlap: nothing changes
    EXPECT_EQ(zv_polygon_csg(target, apart, 1), 0);
    EXPECT_EQ(zv_polygon_csg(target, apart, 2), 0);
    ASSERT_EQ(tp->polygon.num_contours, 1u);
    EXPECT_EQ(tp->polygon.contour[0].num_points, 4u);
    EXPECT_TRUE(VEQUAL(tp->polygon.contour[0].point[1], first));

    // An other polygon without contours
    zv_scene_obj *empty = make_obj({});
    EXPECT_EQ(zv_polygon_csg(target, empty, 1), 0);
}

TEST_F(PolygonView, UnionIntoAnEmptyTargetCopiesEvenWithoutOverlap) {
    zv_scene_obj *target = make_obj({});
    zv_scene_obj *other = make_obj({square(10, 10, 2)});
    zv_polygon *op = poly(other);
    op->vZ = 0.0;
    VSET(op->origin_point, 10, 10, 0);
    // The selection and the origin point are set because this path copies the whole polygon state
    // and not only the contours.
    op->sel_contour = 0;
    op->sel_point = 2;
    EXPECT_EQ(zv_polygon_csg(target, other, 1), 1);
    zv_polygon *tp = poly(target);
    ASSERT_EQ(tp->polygon.num_contours, 1u);
    ASSERT_EQ(tp->polygon.contour[0].num_points, 4u);
    EXPECT_NE(tp->polygon.contour[0].point, op->polygon.contour[0].point);
    for (size_t k = 0; k < 4; k++)
        EXPECT_TRUE(VEQUAL(tp->polygon.contour[0].point[k], op->polygon.contour[0].point[k]));
    EXPECT_EQ(tp->sel_point, 2);
    EXPECT_DOUBLE_EQ(tp->origin_point[0], 10.0);
    // Redrawn with the selection marker
    EXPECT_EQ(vlist_cmds(target).size(), 6u + 3u);
}

TEST_F(PolygonView, CopyIsDeep) {
    zv_scene_obj *s = make_obj({square(0, 0, 2), square(0.5, 0.5, 1)}, {0, 1});
    zv_polygon *src = poly(s);
    src->aux_value = 4.5;
    src->client_data = src;
    zv_polygon dst;
    // The copy target starts as an empty polygon with null arrays.
    memset(&dst, 0, sizeof(dst));
    zv_polygon_cpy(&dst, src);
    EXPECT_DOUBLE_EQ(dst.aux_value, 4.5);
    // client_data is copied as a bare pointer, so both polygons refer to the same data even though
    // the contours are separate.
    EXPECT_EQ(dst.client_data, src);
    ASSERT_EQ(dst.polygon.num_contours, 2u);
    EXPECT_NE(dst.polygon.contour, src->polygon.contour);
    EXPECT_EQ(dst.polygon.hole[1], 1);
    EXPECT_DOUBLE_EQ(dst.polygon.contour[1].point[0][0], 0.5);
    // dst lives on the stack, so only its contour arrays are released. The null calls that follow
    // must return without doing anything.
    zg_polygon_free(&dst.polygon);
    zv_polygon_cpy(nullptr, src);
    zv_polygon_cpy(&dst, nullptr);
    EXPECT_EQ(zv_polygon_calc_fdelta(src), 0);
}

TEST_F(PolygonView, CorruptOutlineListIsFatal) {
    zv_scene_obj *s = make_obj({square(0, 0, 2)});
    // The statement runs in a child process that is expected to end with code 12. The overwritten
    // magic number stays in that process, so the fixture here is still torn down with an intact
    // list.
    EXPECT_EXIT(
        {
            s->vlist.magic = 0x12345678;
            zv_polygon_vlist(s);
        },
        testing::ExitedWithCode(12),
        "ERROR: bad pointer 0x[0-9a-f]+: s/b zu_list\\(x1016580\\), was ");
}

}  // namespace
