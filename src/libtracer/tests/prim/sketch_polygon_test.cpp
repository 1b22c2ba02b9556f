// Sketches and view polygons: stored sketches of lines become polygon scene objects, polygons are
// stored as sketches of lines, and drawing settings and the view travel as attributes.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <zu/avs.h>
#include <zv/polygon.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include "../../../libzu/tests/log_capture.h"
#include "sketch_fixture.h"

using namespace sketch_test;

namespace {

// Gives each test a fresh database file and a view. Loaded objects are collected so that TearDown
// can release them even when a test stops early.
class SketchPolygon : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/sketch_polygon_XXXXXX";
        int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path = name;
        // mkstemp is used only to obtain an unused name. The file is removed again so that
        // db_create makes the database file itself.
        unlink(name);
        dbip = db_create(name, 5);
        ASSERT_NE(dbip, nullptr);
        memset(&view, 0, sizeof(view));
        zv_init(&view, nullptr);
    }
    void TearDown() override {
        // The objects were created for this view, so they go first, then the view, then the
        // database and its file. The database pointer is tested because TearDown also runs when
        // SetUp failed.
        for (zv_scene_obj *s : objs) zv_obj_put(s);
        zv_free(&view);
        if (dbip) db_close(dbip);
        unlink(path.c_str());
    }
    // Stores the sketch under `name`; the sketch is emptied.
    directory *store(const char *name, Sketch &s) {
        // Adds the directory entry first, since the put needs one to write to.
        int minor = ID_SKETCH;
        directory *dp = db_diradd(dbip, name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        EXPECT_NE(dp, nullptr);
        EXPECT_EQ(rt_db_put_internal(dp, dbip, &s.ip, &rt_uniresource), 0);
        // rt_db_put_internal has already released the sketch, so the pointer is cleared to keep
        // the fixture object from releasing it a second time.
        s.ip.idb_ptr = nullptr;
        return dp;
    }
    zv_scene_obj *load(const char *name) {
        // For an unknown name the lookup yields a null entry, which is passed on and must lead to
        // a null result. Only real objects are kept for release.
        zv_scene_obj *s = db_sketch_to_scene_obj(name, dbip, db_lookup(dbip, name, 0), &view, 0);
        if (s) objs.push_back(s);
        return s;
    }
    // Valid only for objects that hold a polygon; the type is not checked.
    static const zv_polygon *poly(const zv_scene_obj *s) {
        return static_cast<const zv_polygon *>(s->type_data);
    }

    std::string path;
    db_i *dbip = nullptr;
    zview view;
    std::vector<zv_scene_obj *> objs;
};

TEST_F(SketchPolygon, LinesChainIntoClosedContours) {
    Sketch sq;  // the square's lines out of order, two of them reversed
    sq.vertex(0, 0).vertex(1, 0).vertex(1, 1).vertex(0, 1);
    // The set flags turn 2-1 into 1 -> 2 and 0-3 into 3 -> 0. Taken with 2 -> 3 and 0 -> 1 the
    // lines close into one loop through all four corners.
    sq.line(2, 3).line(0, 1).line(2, 1, 1).line(0, 3, 1);
    VSET(sq.rec()->V, 0, 0, 5);
    store("sq", sq);
    zv_scene_obj *s = load("sq");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(zu_vls_cstr(&s->name), "sq");
    const zg_polygon &p = poly(s)->polygon;
    ASSERT_EQ(p.num_contours, 1u);
    // Four lines give four points. The contour is marked closed instead of repeating its first
    // point.
    ASSERT_EQ(p.contour[0].num_points, 4u);
    EXPECT_EQ(p.contour[0].open, 0);
    EXPECT_EQ(p.hole[0], 0);
    // The chain grown from 2 -> 3 meets the one of 0 -> 1 and takes it in: 1, 2, 3, 0.
    const double want[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(p.contour[0].point[k][0], want[k][0]) << k;
        EXPECT_EQ(p.contour[0].point[k][1], want[k][1]) << k;
        EXPECT_EQ(p.contour[0].point[k][2], 5.0);
    }
    EXPECT_NEAR(poly(s)->plane[2], 1.0, 1e-12);  // normal u x v = z

    Sketch two;  // two triangles and an arc, which plays no part
    two.vertex(0, 0).vertex(1, 0).vertex(0, 1).vertex(5, 5).vertex(6, 5).vertex(5, 6);
    // The lines of the two triangles alternate, so two unfinished chains have to be kept apart
    // until each one closes.
    two.line(0, 1).line(3, 4).line(1, 2).line(4, 5).line(2, 0).line(5, 3).arc(0, 4, 9, 1, 0);
    store("two", two);
    s = load("two");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(poly(s)->polygon.num_contours, 2u);
    EXPECT_EQ(poly(s)->polygon.contour[0].num_points, 3u);
    EXPECT_EQ(poly(s)->polygon.contour[1].num_points, 3u);
}

TEST_F(SketchPolygon, TooLittleToDrawGivesNull) {
    Sketch pair, bare, bad;
    // Two lines between the same two vertices close a loop but have only two points, too few for a
    // polygon. The second sketch has vertices and no curve, and the third names vertex 8 of a
    // square.
    pair.vertex(0, 0).vertex(1, 0).line(0, 1).line(1, 0);
    bare.vertex(0, 0).vertex(1, 0).vertex(1, 1);
    bad.square().line(0, 8);
    store("pair", pair);
    store("bare", bare);
    store("bad", bad);
    EXPECT_EQ(load("pair"), nullptr);
    EXPECT_EQ(load("bare"), nullptr);
    EXPECT_EQ(load("bad"), nullptr);
    EXPECT_EQ(load("missing"), nullptr);
    EXPECT_EQ(db_sketch_to_scene_obj("pair", dbip, nullptr, nullptr, 0), nullptr);
}

TEST_F(SketchPolygon, PolygonsAreStoredAsLineLoopsWithTheirSettings) {
    Sketch s;  // a square and a triangle
    s.vertex(0, 0).vertex(2, 0).vertex(2, 2).vertex(0, 2).vertex(5, 0).vertex(6, 0).vertex(5, 1);
    s.line(0, 1).line(1, 2).line(2, 3).line(3, 0).line(4, 5).line(5, 6).line(6, 4);
    store("in", s);
    zv_scene_obj *obj = load("in");
    ASSERT_NE(obj, nullptr);
    auto *p = static_cast<zv_polygon *>(obj->type_data);
    p->poly_type = ZV_POLYGON_SQUARE;
    p->fill_on = 1;
    p->fill_spacing = 0.25;
    // The object was loaded before these values are set, so the export has to read them from the
    // object's view at the time of storing.
    view.gv_scale = 3.5;
    MAT_IDN(view.gv_center);
    view.gv_center[3] = -5;
    view.gv_center[7] = 6;
    view.gv_center[11] = -7;

    directory *dp = db_scene_obj_to_sketch(dbip, "out", obj);
    ASSERT_NE(dp, nullptr);
    rt_db_internal back;
    RT_DB_INTERNAL_INIT(&back);
    ASSERT_EQ(rt_db_get_internal(&back, dp, dbip, nullptr), ID_SKETCH);
    auto *sk = static_cast<rt_sketch_internal *>(back.idb_ptr);
    ASSERT_EQ(sk->vert_count, 7u);
    ASSERT_EQ(sk->curve.count, 7u);
    // Each contour closes on its own first vertex. The triangle's last line therefore runs 6 -> 4
    // and not back to 0, and its indices go on from the square's four points.
    const int want[7][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 4}};
    for (int k = 0; k < 7; k++) {
        auto *l = (line_seg *)sk->curve.segment[k];
        ASSERT_EQ(l->magic, CURVE_LSEG_MAGIC);
        EXPECT_EQ(l->start, want[k][0]) << k;
        EXPECT_EQ(l->end, want[k][1]) << k;
        EXPECT_EQ(sk->curve.reverse[k], 0);
    }
    // The stored vertices land on the polygon's points: the triangle's chain starts with its
    // closing line 6 -> 4, so its third point is vertex 5 of the source.
    point_t q;
    // The stored origin and axes need not be those of the source sketch, so the vertex is turned
    // back into a 3D point before it is compared.
    VJOIN2(q, sk->V, sk->verts[6][0], sk->u_vec, sk->verts[6][1], sk->v_vec);
    EXPECT_NEAR(q[0], 6, 1e-9);
    EXPECT_NEAR(q[1], 0, 1e-9);
    rt_db_free_internal(&back);

    zu_attribute_value_set avs;
    zu_avs_init_empty(&avs);
    ASSERT_EQ(db5_get_attributes(dbip, &avs, dp), 0);
    EXPECT_STREQ(zu_avs_get(&avs, "POLYGON_TYPE"), "SQUARE");
    EXPECT_STREQ(zu_avs_get(&avs, "POLYGON_FILL"), "1");
    EXPECT_STREQ(zu_avs_get(&avs, "POLYGON_FILL_DELTA"), "0.25");
    // The test never sets the edge colour, so this is the one the loaded object had by default.
    EXPECT_STREQ(zu_avs_get(&avs, "POLYGON_EDGE_COLOR"), "255/255/0");
    EXPECT_STREQ(zu_avs_get(&avs, "CENTER"),
                 "-5.000000000000000e+00 6.000000000000000e+00 -7.000000000000000e+00 "
                 "1.000000000000000e+00");
    zu_avs_free(&avs);

    // Loading it again restores the polygon type and the view's scale and centre.
    view.gv_scale = 1;
    MAT_IDN(view.gv_center);
    zv_scene_obj *again = load("out");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(poly(again)->poly_type, ZV_POLYGON_SQUARE);
    EXPECT_EQ(poly(again)->fill_on, 1);
    EXPECT_DOUBLE_EQ(view.gv_scale, 3.5);
    EXPECT_DOUBLE_EQ(view.gv_center[3], -5);
    EXPECT_DOUBLE_EQ(view.gv_center[7], 6);
    EXPECT_DOUBLE_EQ(view.gv_center[11], -7);
    EXPECT_EQ(poly(again)->polygon.num_contours, 2u);

    LogCapture log;
    // Storing never overwrites: the name already taken above gives null and a message.
    EXPECT_EQ(db_scene_obj_to_sketch(dbip, "out", obj), nullptr);
    EXPECT_EQ(log.text(), "Object out already exists\n");
    int64_t flags = obj->type_flags;
    // Without the polygon flag the object is refused. The cast makes the complement cover all 64
    // bits. The flags are put back before TearDown releases the object, and the final lookup shows
    // that the refusal left no entry behind.
    obj->type_flags &= ~(int64_t)ZV_POLYGONS;
    EXPECT_EQ(db_scene_obj_to_sketch(dbip, "other", obj), nullptr);
    obj->type_flags = flags;
    EXPECT_EQ(db_lookup(dbip, "other", 0), nullptr);
}

}  // namespace
