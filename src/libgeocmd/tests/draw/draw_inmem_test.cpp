// Drawing objects of a database held only in memory: its writer handle's tolerances are the ones
// the drawing passes on to the tessellation.

#include <gtest/gtest.h>

#include <dbwrite/wdb.h>
#include <tracer/db.h>
#include <tracer/wdb.h>

#include "draw_fixture.h"

using namespace draw_test;

// Found by the view-select fuzz target: a shaded drawing (mode 2) of an in-memory database's
// box stopped the program on the handle's tolerance, which carried no magic number.
TEST(SceneDrawInmem, ShadedDrawingOfAnInMemoryObjectTessellates) {
    struct db_i *dbip = db_open_inmem();
    ASSERT_NE(dbip, nullptr);
    struct rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    const point_t lo = {0, 0, 0}, hi = {10, 10, 10};
    ASSERT_EQ(mk_rpp(wdbp, "box", lo, hi), 0);
    {
        SetView view;
        struct rt_wdb *drawing = wdb_dbopen(dbip, 0);
        ASSERT_NE(drawing, nullptr);
        zv_scene_obj *s = db_object(view.v(), drawing, db_lookup(dbip, "box", 0), 2);
        draw_scene(s, view.v());
        EXPECT_EQ(s->settings->draw_mode, 2);
        EXPECT_GT(chain_of(&s->vlist).shaded, 0u);
        zv_obj_put(s);
    }
    db_close(dbip);
}
