// The view polygon command's reading of polygon sets: polygons without contours and contours
// without points hold no arrays, so replacing or clearing the set leaves nothing behind (the
// sanitizer build reports what is left).

#include <gtest/gtest.h>
#include <tcl.h>

#include <geocmd/ged.h>
#include <tclbind/tclbind.h>
#include <zu/vls.h>
#include <zv/view.h>

namespace {

struct PolygonWorld {
    Tcl_Interp *interp = Tcl_CreateInterp();
    ged *gedp = ged_open("inmem", "0", 0);
    zview view{};
    PolygonWorld() { zv_init(&view, nullptr); }
    ~PolygonWorld() {
        const char *clear[] = {"data_polygons", "polygons", "", nullptr};
        data_polygons_cmd(interp, gedp, &view, 3, clear);
        zv_free(&view);
        ged_close(gedp);
        Tcl_DeleteInterp(interp);
    }
    int polygons(const char *text) {
        const char *av[] = {"data_polygons", "polygons", text, nullptr};
        return data_polygons_cmd(interp, gedp, &view, 3, av);
    }
};

TEST(DataPolygons, EmptyPolygonsAndSketchContoursHoldNoArrays) {
    PolygonWorld w;
    // A polygon with no contours beside a triangle: read, then replaced and cleared.
    ASSERT_EQ(w.polygons("{} {{0 {0 0 0} {1 0 0} {1 1 0}}}"), GED_OK) << zu_vls_cstr(w.gedp->ged_result);
    const auto &set = w.view.gv_data.polygons.polygons;
    ASSERT_EQ(set.num_polygons, 2u);
    EXPECT_EQ(set.polygons[0].num_contours, 0u);
    EXPECT_EQ(set.polygons[1].num_contours, 1u);
    EXPECT_EQ(set.polygons[1].contour[0].num_points, 3u);
    ASSERT_EQ(w.polygons("{{0 {0 0 0} {2 0 0} {2 2 0} {0 2 0}}}"), GED_OK);
    EXPECT_EQ(set.num_polygons, 1u);
    // A contour that fails to read leaves the set as it was.
    EXPECT_EQ(w.polygons("{{0 {0 0 0} {1 0 0} {bad}}}"), GED_ERROR);
    EXPECT_EQ(set.num_polygons, 1u);
}

}  // namespace
