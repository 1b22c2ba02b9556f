// Tests of view transforms: setters, fitting, window conversions and interactive adjustment.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <zn/vmath.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_xform.h>
#include <zv/vlist.h>

namespace {

// A view alone, with an optional window, released at the end.
struct XView {
    zview v;
    // Sizes of 0, the default, mean a view without a window. They are stored after zv_init so that
    // nothing it writes can replace them.
    XView(int w = 0, int h = 0) {
        memset(&v, 0, sizeof(v));
        zv_init(&v, nullptr);
        v.gv_width = w;
        v.gv_height = h;
    }
    ~XView() {
        zv_clear(&v, 0);
        zv_free(&v);
    }
};

void expect_vec(const fastf_t *got, fastf_t x, fastf_t y, fastf_t z, double tol = 1e-9) {
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
    EXPECT_NEAR(got[2], z, tol);
}

// The size is twice the scale whichever of the two is set, and gv_isize is the inverse of the
// size: size 8 gives scale 4 and isize 0.125. For a size of zero or below the inverse is stored as
// 0, so -2 gives scale -1 and isize 0.
TEST(ViewXform, ScaleAndSizeSetters) {
    struct Case {
        const char *name;
        bool by_size;
        fastf_t value;
        fastf_t scale, size, isize;
    };
    const Case cases[] = {
        {"scale 10", false, 10.0, 10.0, 20.0, 0.05},
        {"scale 0 leaves isize 0", false, 0.0, 0.0, 0.0, 0.0},
        {"size 8", true, 8.0, 4.0, 8.0, 0.125},
        {"negative size", true, -2.0, -1.0, -2.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XView x;
        if (c.by_size)
            zv_view_set_size(&x.v, c.value);
        else
            zv_view_set_scale(&x.v, c.value);
        EXPECT_DOUBLE_EQ(zv_view_get_scale(&x.v), c.scale);
        EXPECT_DOUBLE_EQ(zv_view_get_size(&x.v), c.size);
        EXPECT_DOUBLE_EQ(x.v.gv_isize, c.isize);
    }
    EXPECT_DOUBLE_EQ(zv_view_get_scale(nullptr), 0.0);
    mat_t m;
    zv_view_get_rotation(nullptr, m);
    EXPECT_DOUBLE_EQ(m[0], 1.0);
    EXPECT_DOUBLE_EQ(m[1], 0.0);
}

TEST(ViewXform, AnglesCentreAndPerspective) {
    XView x;
    const vect_t aet = {35.0, 25.0, 0.0};
    zv_view_set_aet(&x.v, aet);
    // Setters leave the derived matrices to zv_update.
    EXPECT_DOUBLE_EQ(x.v.gv_model2view[0], 1.0);
    zv_update(&x.v);
    vect_t got;
    zv_view_get_aet(&x.v, got);
    expect_vec(got, 35.0, 25.0, 0.0, 1e-9);
    // The view's z axis points from the model towards the eye at az 35, el 25.
    const double ca = cos(35 * M_PI / 180), sa = sin(35 * M_PI / 180), ce = cos(25 * M_PI / 180),
                 se = sin(25 * M_PI / 180);
    // Elements 8 to 10 are the third row of the row-major 4x4 rotation. Here that row is about
    // (0.742, 0.520, 0.423).
    expect_vec(&x.v.gv_rotation[8], ce * ca, ce * sa, se, 1e-12);

    const point_t c = {1, -2, 3};
    zv_view_set_center_vec(&x.v, c);
    point_t cg;
    zv_view_get_center_vec(&x.v, cg);
    expect_vec(cg, 1, -2, 3);
    // gv_center is a translation by the negated centre: x = 1 is stored as -1 in element 3, and
    // the getter turns the sign back. Code that reads the matrix directly has to do the same.
    EXPECT_DOUBLE_EQ(x.v.gv_center[3], -1.0);

    zv_view_set_perspective(&x.v, 45.0);
    EXPECT_DOUBLE_EQ(zv_view_get_perspective(&x.v), 45.0);
    EXPECT_DOUBLE_EQ(x.v.gv_perspective, 45.0);
}

TEST(ViewXform, SyncCopiesTheCameraOnly) {
    XView a(640, 480), b;
    a.v.gv_scale = 7.0;
    a.v.gv_base2local = 25.4;
    a.v.gv_local2base = 1 / 25.4;
    a.v.gv_wmin[0] = -3;
    a.v.gv_coord = 'm';
    // Both matrices are written by hand and no zv_update runs, so 0.5 and 0.25 can reach b only by
    // a copy.
    a.v.gv_rotation[1] = 0.5;
    a.v.gv_view2model[2] = 0.25;
    zv_sync(&b.v, &a.v);
    EXPECT_DOUBLE_EQ(b.v.gv_scale, 7.0);
    EXPECT_DOUBLE_EQ(b.v.gv_base2local, 25.4);
    EXPECT_DOUBLE_EQ(b.v.gv_local2base, 1.0);
    // gv_wmin stays b's own: the -3 must not arrive, although the window width and height do.
    EXPECT_DOUBLE_EQ(b.v.gv_wmin[0], 0.0);
    EXPECT_EQ(b.v.gv_width, 640);
    EXPECT_EQ(b.v.gv_coord, 'm');
    EXPECT_DOUBLE_EQ(b.v.gv_rotation[1], 0.5);
    EXPECT_DOUBLE_EQ(b.v.gv_view2model[2], 0.25);
    zv_sync(nullptr, &a.v);
}

TEST(ViewXform, AutoviewFitsObjectsOrADefaultBox) {
    {
        XView x;
        // With nothing to fit, the scale falls back to 1000 around the origin. The size is the
        // factor times the scale, here 3 x 1000, unlike the fixed two of the setters.
        // model2view[15] already holds 1000, so no separate zv_update is needed.
        zv_autoview(&x.v, 3.0, 0);
        point_t c;
        zv_view_get_center_vec(&x.v, c);
        expect_vec(c, 0, 0, 0);
        EXPECT_DOUBLE_EQ(x.v.gv_scale, 1000.0);
        EXPECT_DOUBLE_EQ(x.v.gv_size, 3000.0);
        EXPECT_DOUBLE_EQ(x.v.gv_model2view[15], 1000.0);
    }
    {
        // A database object widens the box by its size around its centre.
        XView x;
        zv_scene_obj *s = zv_obj_get(&x.v, ZV_DB_OBJS);
        point_t a = {10, 0, 0}, b = {14, 2, 0};
        zv_vlist_append(s->vlfree, &s->vlist, a, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(s->vlfree, &s->vlist, b, ZV_VLIST_LINE_DRAW);
        // A plain view object far away does not count once a database object did.
        zv_scene_obj *far = zv_obj_get(&x.v, ZV_VIEW_OBJS);
        point_t f = {1000, 1000, 1000};
        zv_vlist_append(far->vlfree, &far->vlist, f, ZV_VLIST_POINT_DRAW);
        // The box runs from (10, 0, 0) to (14, 2, 0): centre (12, 1, 0), largest extent 4. A
        // factor of 0 selects the default.
        zv_autoview(&x.v, 0.0, 0);
        point_t c;
        zv_view_get_center_vec(&x.v, c);
        expect_vec(c, 12, 1, 0);
        EXPECT_DOUBLE_EQ(x.v.gv_scale, 4.0);  // half side of the cube of side 2 x size 4
        EXPECT_DOUBLE_EQ(x.v.gv_size, 8.0);   // default factor 2
        // With all view objects the far point is included.
        zv_autoview(&x.v, 2.0, 1);
        // The points now span 990 units, from x = 10 to 1000, and half of that is 495. A lower
        // limit is enough to show that the far point counted.
        EXPECT_GT(x.v.gv_scale, 400.0);
    }
}

TEST(ViewXform, AutoviewBoundsRaisesFlatExtents) {
    XView x;
    const point_t lo = {-1, -1, 5}, hi = {3, 1, 5};
    // The scale is half the largest extent: x spans 4, y spans 2 and z spans 0, which gives 2, and
    // the factor 2 makes the size 4.
    zv_autoview_bounds(&x.v, lo, hi, 2.0);
    point_t c;
    zv_view_get_center_vec(&x.v, c);
    expect_vec(c, 1, 0, 5);
    EXPECT_DOUBLE_EQ(x.v.gv_scale, 2.0);
    EXPECT_DOUBLE_EQ(x.v.gv_size, 4.0);
    const point_t same = {2, 2, 2};
    zv_autoview_bounds(&x.v, same, same, 2.0);
    // With equal corners every extent is 0. The scale comes out tiny but positive, so it can still
    // be divided by.
    EXPECT_DOUBLE_EQ(x.v.gv_scale, 1e-39);
}

// x maps to 2 * px / w - 1, and y to (1 - 2 * py / h) * h / w: screen y grows downwards, view y
// upwards, and both axes are measured in half widths. In the 200 x 100 window the top left is
// therefore (-1, 0.5), not (-1, 1).
TEST(ViewXform, ScreenToViewAndModel) {
    struct Case {
        const char *name;
        int w, h;
        fastf_t px, py;
        int ret;
        fastf_t fx, fy;
    };
    const Case cases[] = {
        {"centre pixel", 200, 100, 100, 50, 0, 0.0, 0.0},
        {"top left", 200, 100, 0, 0, 0, -1.0, 0.5},
        {"bottom right", 200, 100, 200, 100, 0, 1.0, -0.5},
        {"no window", 0, 100, 10, 10, -1, 9.0, 9.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XView x(c.w, c.h);
        // The 9.0 values are markers: a refused call must leave the outputs as they were.
        fastf_t fx = 9.0, fy = 9.0;
        EXPECT_EQ(zv_screen_to_view(&x.v, &fx, &fy, c.px, c.py), c.ret);
        EXPECT_DOUBLE_EQ(fx, c.fx);
        EXPECT_DOUBLE_EQ(fy, c.fy);
        point_t m = {9, 9, 9};
        EXPECT_EQ(zv_screen_pt(m, c.px, c.py, &x.v), c.ret);
        // 500 is the scale a new view starts with, so view coordinate 1 lies 500 model units from
        // the centre.
        if (c.ret == 0) expect_vec(m, c.fx * 500.0, c.fy * 500.0, 0.0);
    }
    XView x(100, 100);
    EXPECT_EQ(zv_screen_to_view(&x.v, nullptr, nullptr, 1, 1), 0);
    EXPECT_EQ(zv_screen_to_view(nullptr, nullptr, nullptr, 1, 1), -1);
}

TEST(ViewXform, ScreenConversionSnapsToTheGrid) {
    XView x(100, 100);
    // At scale 1 a view unit equals a model unit, so both conversions give the same numbers. The
    // fields are written directly, so the size has to be kept at twice the scale by hand.
    x.v.gv_scale = 1.0;
    x.v.gv_size = 2.0;
    zv_update(&x.v);
    x.v.gv_settings->grid.snap = 1;
    fastf_t fx, fy;
    // Pixel (70, 80) is (0.4, -0.6) in view terms
    EXPECT_EQ(zv_screen_to_view(&x.v, &fx, &fy, 70, 80), 0);
    EXPECT_DOUBLE_EQ(fx, 0.0);
    EXPECT_DOUBLE_EQ(fy, -1.0);
    point_t m;
    EXPECT_EQ(zv_screen_pt(m, 70, 80, &x.v), 0);
    expect_vec(m, 0.0, -1.0, 0.0);
}

// The scale is multiplied by x / y, so 100 / 200 halves it. The clamp case asks for 1e-4 x 0.01 =
// 1e-6 and gets the floor of 5e-5. A zero x would make the scale 0 and a zero y would divide by
// it, so both return 0.
TEST(ViewXform, AdjustScale) {
    struct Case {
        const char *name;
        fastf_t scale;
        int x, y;
        int ret;
        fastf_t expect;
    };
    const Case cases[] = {
        {"halves", 500.0, 100, 200, 1, 250.0},
        {"grows", 500.0, 200, 100, 1, 1000.0},
        {"clamped at the minimum", 1e-4, 1, 100, 1, 5e-5},
        {"zero x changes nothing", 500.0, 0, 100, 0, 500.0},
        {"zero y changes nothing", 500.0, 100, 0, 0, 500.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        XView x;
        zv_view_set_scale(&x.v, c.scale);
        zv_update(&x.v);
        EXPECT_EQ(zv_adjust(&x.v, c.x, c.y, nullptr, ZV_ADJUST_SCALE), c.ret);
        EXPECT_DOUBLE_EQ(x.v.gv_scale, c.expect);
        EXPECT_DOUBLE_EQ(x.v.gv_size, 2.0 * c.expect);
        EXPECT_DOUBLE_EQ(x.v.gv_model2view[15], c.expect);
        EXPECT_FALSE(isnan(x.v.gv_view2model[15]));
    }
}

TEST(ViewXform, AdjustSelectsTheLowestBit) {
    XView x(100, 100);
    zv_view_set_scale(&x.v, 10.0);
    zv_update(&x.v);
    EXPECT_EQ(zv_adjust(&x.v, 100, 200, nullptr, 0), 0);
    EXPECT_EQ(zv_adjust(&x.v, 100, 200, nullptr, 0x10), 0);
    EXPECT_EQ(zv_adjust(nullptr, 100, 200, nullptr, ZV_ADJUST_SCALE), 0);
    // Scale and centre together: only the scale changes.
    EXPECT_EQ(zv_adjust(&x.v, 100, 200, nullptr, ZV_ADJUST_SCALE | ZV_ADJUST_CENTER), 1);
    // 100 / 200 halves 10 to 5. Centring on that pixel as well would have moved the centre off the
    // origin.
    EXPECT_DOUBLE_EQ(x.v.gv_scale, 5.0);
    point_t c;
    zv_view_get_center_vec(&x.v, c);
    expect_vec(c, 0, 0, 0);
}

TEST(ViewXform, AdjustTranslateAndCentre) {
    {
        // Dragging 10 pixels right moves the view centre 1 model unit left (scale 5, 100 px).
        XView x(100, 100);
        zv_view_set_scale(&x.v, 5.0);
        zv_update(&x.v);
        // At scale 5 the 100 pixels span 10 model units, 0.1 per pixel. The 20 pixels of y move
        // the centre by +2, as screen y grows downwards.
        EXPECT_EQ(zv_adjust(&x.v, 10, 20, nullptr, ZV_ADJUST_TRANSLATE), 1);
        point_t c;
        zv_view_get_center_vec(&x.v, c);
        expect_vec(c, -1.0, 2.0, 0.0);
    }
    {
        XView x(0, 0);
        // Without a window there is no pixel size to divide by, so the call has to refuse before
        // it changes the centre.
        EXPECT_EQ(zv_adjust(&x.v, 10, 20, nullptr, ZV_ADJUST_TRANSLATE), 0);
        EXPECT_FALSE(isnan(x.v.gv_center[3]));
    }
    {
        // Centring on pixel (75, 25) of a 100 px window at scale 5
        XView x(100, 100);
        zv_view_set_scale(&x.v, 5.0);
        zv_update(&x.v);
        EXPECT_EQ(zv_adjust(&x.v, 75, 25, nullptr, ZV_ADJUST_CENTER), 1);
        point_t c;
        zv_view_get_center_vec(&x.v, c);
        expect_vec(c, 2.5, 2.5, 0.0);
    }
}

TEST(ViewXform, AdjustRotateAboutTheKeyPoint) {
    XView x(100, 100);
    zv_view_set_scale(&x.v, 10.0);
    zv_update(&x.v);
    // 360 pixels of x motion turn 90 degrees about the view's y axis.
    const point_t key = {5, 0, 0};
    EXPECT_EQ(zv_adjust(&x.v, 360, 0, key, ZV_ADJUST_ROTATE), 1);
    // The key point stays where it was seen.
    point_t seen;
    // MAT4X3PNT divides by element 15, the scale: x = 5 at scale 10 was seen at 0.5 before the
    // turn and must be seen there again.
    MAT4X3PNT(seen, x.v.gv_model2view, key);
    expect_vec(seen, 0.5, 0.0, 0.0, 1e-9);
    // The model origin swung around it.
    point_t c;
    zv_view_get_center_vec(&x.v, c);
    // The centre began 5 units from the key point along x. After the quarter turn it is 5 units
    // away along z, so its distance is unchanged.
    expect_vec(c, 5.0, 0.0, -5.0, 1e-9);
}

TEST(ViewXform, ViewPlaneFacesTheViewer) {
    XView x;
    const point_t c = {1, 2, 3};
    zv_view_set_center_vec(&x.v, c);
    plane_t pl;
    EXPECT_EQ(zv_view_plane(pl, &x.v), 0);
    expect_vec(pl, 0, 0, -1);
    // The fourth value is the dot product of the normal with a point of the plane: (0, 0, -1) .
    // (1, 2, 3) = -3, so the view centre lies in the plane.
    EXPECT_DOUBLE_EQ(pl[3], -3.0);
    EXPECT_EQ(zv_view_plane(pl, nullptr), -1);
}

}  // namespace
