// view obj and view gobjs: data axes, labels, polylines and polygons that live only in the
// view, their lookup, colour, draw state and deletion, and objects made from database paths.

#include <math.h>

#include <zu/magic.h>
#include <zv/polygon.h>
#include <zv/vlist.h>

#include "view_settings_fixture.h"

namespace {

using view_settings_test::ViewTest;

// Runs the commands and then looks at the stored objects directly, because the replies do not show
// everything, such as flags, change counts and selected points.
class ViewObj : public ViewTest {
  protected:
    struct zv_scene_obj *find(const char *name) { return zv_find_obj(view(), name); }
    // Returns null when no object has the name, but does not check the kind. type_data is cast
    // blindly, so call it only for names known to be polygons.
    struct zv_polygon *poly(const char *name) {
        struct zv_scene_obj *s = find(name);
        return s ? static_cast<struct zv_polygon *>(s->type_data) : nullptr;
    }
};

TEST_F(ViewObj, AxesCreateAndSettings) {
    ASSERT_EQ(run({"view", "obj", "a", "axes", "create", "1", "2", "3"}), GED_OK);
    expect({"view", "obj", "a", "axes", "pos"}, GED_OK, "1.000000 2.000000 3.000000\n");
    expect({"view", "obj", "a", "axes", "create", "1", "2", "3"}, GED_ERROR,
           "View object named a already exists\n");
    struct zv_scene_obj *a = find("a");
    ASSERT_NE(a, nullptr);
    // Masking and comparing with both bits demands that both are set; a plain test for non-zero
    // would pass with just one.
    EXPECT_EQ(a->type_flags & (ZV_AXES | ZV_VIEW_OBJS), ZV_AXES | ZV_VIEW_OBJS);
    auto *ax = static_cast<struct zv_axes *>(a->type_data);
    EXPECT_EQ(ax->axes_size, 10.0);
    EXPECT_EQ(ax->line_width, 1);
    // New axes are created with draw off; creating them does not switch them on.
    EXPECT_EQ(ax->draw, 0);

    ASSERT_EQ(run({"view", "obj", "a", "axes", "size", "4"}), GED_OK);
    ASSERT_EQ(run({"view", "obj", "a", "axes", "pos", "7", "8", "9"}), GED_OK);
    // Only the two settings counted. Creation, the pos query and the refused second create left
    // the counter alone.
    EXPECT_EQ(a->change_count, 2);
    expect({"view", "obj", "a", "axes", "line_width", "0"}, GED_ERROR,
           "Smallest supported value is 1\n");
    // One coordinate is missing too, but the reply is about the name, so the name is checked
    // before the number of arguments.
    expect({"view", "obj", "a", "axes", "create", "1", "2"}, GED_ERROR,
           "View object named a already exists\n");
    expect({"view", "obj", "b", "axes", "create", "1", "x", "3"}, GED_ERROR,
           "Invalid argument x\n");
    // The create just above failed on x, and b does not exist afterwards: a refused create leaves
    // no object behind.
    expect({"view", "obj", "b", "axes", "size"}, GED_ERROR, "View object named b does not exist\n");

    ASSERT_EQ(run({"view", "obj", "t", "label", "create", "hello", "1", "2", "3"}), GED_OK);
    // A label called t exists, so the reply is about its kind and differs from the one for a
    // missing name.
    expect({"view", "obj", "t", "axes", "size"}, GED_ERROR, "View object t is not an axes object\n");
}

TEST_F(ViewObj, LabelsInModelAndScreenCoordinates) {
    ASSERT_EQ(run({"view", "obj", "m", "label", "create", "hi", "1", "2", "3", "4", "5", "6"}),
              GED_OK);
    auto *l = static_cast<struct zv_label *>(find("m")->type_data);
    // The expected text is wrapped in std::string to compare characters; two char pointers would
    // be compared as addresses.
    EXPECT_EQ(zu_vls_cstr(&l->label), std::string("hi"));
    EXPECT_EQ(l->p[2], 3.0);
    // Six numbers are a label point and a target point. The second triple switches the line on and
    // is stored as its target.
    EXPECT_EQ(l->line_flag, 1);
    EXPECT_EQ(l->target[0], 4.0);

    // The window centre lies on the view centre.
    ASSERT_EQ(run({"center", "10", "20", "30"}), GED_OK);
    // Two numbers are taken as window pixels and not as model coordinates. In the 1000 x 1000
    // view, 500 500 is the middle, which the center command has just put at 10 20 30.
    ASSERT_EQ(run({"view", "obj", "s", "label", "create", "there", "500", "500"}), GED_OK);
    l = static_cast<struct zv_label *>(find("s")->type_data);
    // The point has gone from pixels to model space through the view matrices, so it is compared
    // with a tolerance and not exactly.
    EXPECT_NEAR(l->p[0], 10, 1e-6);
    EXPECT_NEAR(l->p[1], 20, 1e-6);
    EXPECT_NEAR(l->p[2], 30, 1e-6);
    EXPECT_EQ(l->line_flag, 0);
    // By the usage text a label takes two or three coordinates, or those plus a triple, which
    // makes 2, 3, 5 or 6 numbers. Four fits none of these.
    expect({"view", "obj", "u", "label", "create", "x", "1", "2", "3", "4"}, GED_ERROR,
           "Usage: view obj <objname> label create text x y [z] [px py pz]\n");
}

TEST_F(ViewObj, PolylineChunksDrawStateAndDelete) {
    ASSERT_EQ(run({"view", "obj", "p", "line", "create", "0", "0", "0"}), GED_OK);
    for (int k = 0; k < 34; k++)
        ASSERT_EQ(run({"view", "obj", "p", "line", "append", "1", "1", "1"}), GED_OK);
    // lcnt counts the chunks of the vector list, not its points: one point from create and 34
    // appended make 35, which still fit in one chunk.
    expect({"view", "obj", "p", "lcnt"}, GED_OK, "1\n");
    // The 36th point no longer fits in the first chunk and opens a second.
    ASSERT_EQ(run({"view", "obj", "p", "line", "append", "2", "2", "2"}), GED_OK);
    expect({"view", "obj", "p", "lcnt"}, GED_OK, "2\n");
    // This count runs over all chunks: 1 + 34 + 1 = 36.
    EXPECT_EQ(zv_vlist_cmd_cnt(&find("p")->vlist), 36u);
    expect({"view", "obj", "q", "line", "append", "1", "1", "1"}, GED_ERROR,
           "no view object named q\n");

    expect({"view", "obj", "p", "draw"}, GED_OK, "UP\n");
    ASSERT_EQ(run({"view", "obj", "p", "draw", "DOWN"}), GED_OK);
    expect({"view", "obj", "p", "draw"}, GED_OK, "DOWN\n");
    // The draw state is given as a word such as DOWN; the number 1 is refused here, although arrow
    // takes it.
    expect({"view", "obj", "p", "draw", "1"}, GED_ERROR, "Invalid argument 1\n");
    expect({"view", "obj", "x", "draw"}, GED_ERROR, "No view object named x\n");

    expect({"view", "obj"}, GED_OK, "p\n");
    ASSERT_EQ(run({"view", "obj", "p", "del"}), GED_OK);
    // Deletion removes the object from the lookup, so a pointer fetched before it must not be used
    // again.
    EXPECT_EQ(find("p"), nullptr);
}

TEST_F(ViewObj, ColourOfAnObjectAndItsDescendants) {
    ASSERT_EQ(run({"view", "obj", "x", "line", "create", "0", "0", "0"}), GED_OK);
    struct zv_scene_obj *x = find("x");
    // The children are made through the library and nested two deep, so the recursive colour has
    // to go further than the direct children.
    struct zv_scene_obj *c1 = zv_obj_get_child(x);
    struct zv_scene_obj *c2 = zv_obj_get_child(c1);
    ASSERT_EQ(run({"view", "obj", "x", "color", "-r", "0/255/0"}), GED_OK);
    EXPECT_EQ(c2->color[1], 255);
    EXPECT_EQ(c2->color[0], 0);
    ASSERT_EQ(run({"view", "obj", "x", "color", "10/20/30"}), GED_OK);
    // Without -r only x itself is recoloured; the child keeps the red of 0 from the recursive call
    // and does not take the new 10.
    EXPECT_EQ(c1->color[0], 0);
    // The library chose the names of the children, so the expected text is built from the names it
    // gave them.
    const std::string n1 = zu_vls_cstr(&c1->name), n2 = zu_vls_cstr(&c2->name);
    // The first line is the object's own colour. After it comes one line with name and colour for
    // x and for each descendant, parent before child.
    expect({"view", "obj", "x", "color", "-r"}, GED_OK,
           "10/20/30\nx: 10/20/30\n" + n1 + ": 0/255/0\n" + n2 + ": 0/255/0\n");
    expect({"view", "obj", "x", "color", "purple"}, GED_ERROR, "Invalid argument purple\n");
}

TEST_F(ViewObj, LocalObjectsAreSeparate) {
    // With -L the object is kept for this view alone, in a table apart from the shared one.
    ASSERT_EQ(run({"view", "obj", "-L", "loc", "line", "create", "0", "0", "0"}), GED_OK);
    ASSERT_EQ(run({"view", "obj", "sh", "line", "create", "0", "0", "0"}), GED_OK);
    // The shared object is listed first although the local one was created before it, so the order
    // follows the tables and not the time of creation.
    expect({"view", "obj"}, GED_OK, "sh\nloc\n");
    // With -L the shared table is not searched.
    expect({"view", "obj", "-L", "sh", "lcnt"}, GED_ERROR, "No view object named sh\n");
    // Without -L a local name is found as well, so the option narrows the search to local objects.
    expect({"view", "obj", "loc", "lcnt"}, GED_OK, "1\n");
    // With no name to look up, -L does not narrow the listing: both tables are still shown.
    expect({"view", "obj", "-L"}, GED_OK, "sh\nloc\n");
    // The only word is a subcommand, so it is not taken as an object name.
    expect({"view", "obj", "lcnt"}, GED_ERROR, "need view object name");
}

TEST_F(ViewObj, ArrowSettings) {
    ASSERT_EQ(run({"view", "obj", "x", "line", "create", "0", "0", "0"}), GED_OK);
    ASSERT_EQ(run({"view", "obj", "x", "arrow", "1"}), GED_OK);
    expect({"view", "obj", "x", "arrow"}, GED_OK, "1\n");
    ASSERT_EQ(run({"view", "obj", "x", "arrow", "width", "0.5"}), GED_OK);
    expect({"view", "obj", "x", "arrow", "width"}, GED_OK, "0.500000\n");
    // The message names the setting, length, and not the value big that could not be read.
    expect({"view", "obj", "x", "arrow", "length", "big"}, GED_ERROR, "Invalid argument length\n");
    expect({"view", "obj", "x", "arrow", "sideways"}, GED_ERROR, "Invalid argument sideways\n");
}

TEST_F(ViewObj, PolygonCreateRefusesAndEdits) {
    expect({"view", "obj", "tri", "polygon", "create", "10", "20", "triangle"}, GED_ERROR,
           "Unknown polygon type triangle\n");
    // An unknown type is refused before any object exists, so the name tri stays free.
    EXPECT_EQ(find("tri"), nullptr);

    ASSERT_EQ(run({"view", "obj", "c", "polygon", "create", "500", "500", "circ"}), GED_OK);
    expect({"view", "obj", "c", "polygon", "open"}, GED_ERROR,
           "Constrained polygon shapes are always closed.\n");
    // Closing a shape that is already closed succeeds, while opening it is refused.
    EXPECT_EQ(run({"view", "obj", "c", "polygon", "close"}), GED_OK);
    expect({"view", "obj", "c", "polygon", "append", "10", "10"}, GED_ERROR,
           "Point appending is only supported for general polygons - specified object defines "
           "a constrained shape\n");

    // With no type word the polygon is a general one, which can be appended to. It starts with the
    // single point at 100 100.
    ASSERT_EQ(run({"view", "obj", "g", "polygon", "create", "100", "100"}), GED_OK);
    ASSERT_EQ(run({"view", "obj", "g", "polygon", "append", "900", "100"}), GED_OK);
    // With three numbers the first is a contour index: contour 0, pixel 500 900. With two, as
    // above, both are pixel coordinates.
    ASSERT_EQ(run({"view", "obj", "g", "polygon", "append", "0", "500", "900"}), GED_OK);
    struct zv_polygon *g = poly("g");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->polygon.num_contours, 1u);
    // One point from create and one from each of the two appends.
    EXPECT_EQ(g->polygon.contour[0].num_points, 3u);
    EXPECT_EQ(g->sel_contour, 0);
    // The polygon has a single contour, index 0, so index 1 is out of range for close and for
    // append alike.
    expect({"view", "obj", "g", "polygon", "close", "1"}, GED_ERROR, "Invalid argument 1\n");
    expect({"view", "obj", "g", "polygon", "append", "1", "5", "5"}, GED_ERROR,
           "Invalid argument 1\n");
    ASSERT_EQ(run({"view", "obj", "g", "polygon", "close"}), GED_OK);
    EXPECT_EQ(g->polygon.contour[0].open, 0);
    ASSERT_EQ(run({"view", "obj", "g", "polygon", "select", "900", "100"}), GED_OK);
    // Pixel 900 100 is where the first append placed its point, the second in the contour, so the
    // selected index is 1.
    EXPECT_EQ(g->sel_point, 1);
    expect({"view", "obj", "g", "polygon", "move", "-1", "4"}, GED_ERROR, "Invalid argument -1\n");

    // Three numbers, dx, dy and spacing, switch the fill on; a single 0 switches it off further
    // down. Two numbers match neither form.
    ASSERT_EQ(run({"view", "obj", "g", "polygon", "fill", "1", "1", "50"}), GED_OK);
    EXPECT_EQ(g->fill_on, 1);
    expect({"view", "obj", "g", "polygon", "fill", "1", "2"}, GED_ERROR,
           "Usage: view obj <obj1> polygon fill [dx dy spacing]\n");
    ASSERT_EQ(run({"view", "obj", "g", "polygon", "fill", "0"}), GED_OK);
    EXPECT_EQ(g->fill_on, 0);
    ASSERT_EQ(run({"view", "obj", "g", "polygon", "fill_color", "0/255/0"}), GED_OK);
    expect({"view", "obj", "g", "polygon", "fill_color"}, GED_OK, "0/255/0\n");

    ASSERT_EQ(run({"view", "obj", "p", "line", "create", "0", "0", "0"}), GED_OK);
    // The object p exists but is a line, which gives a different message from the missing name
    // tested next.
    expect({"view", "obj", "p", "polygon", "area"}, GED_ERROR,
           "Specified object is not a view polygon.\n");
    expect({"view", "obj", "none", "polygon", "area"}, GED_ERROR,
           "View object none does not exist\n");
}

TEST_F(ViewObj, PolygonBooleansAreaAndOverlap) {
    ASSERT_EQ(run({"view", "obj", "a", "polygon", "create", "200", "200", "sq"}), GED_OK);
    // create fixes one corner and update drags the opposite one, so a covers pixels 200..600 in
    // both directions; b, made the same way, covers 400..800.
    ASSERT_EQ(run({"view", "obj", "a", "update", "600", "600"}), GED_OK);
    ASSERT_EQ(run({"view", "obj", "b", "polygon", "create", "400", "400", "sq"}), GED_OK);
    ASSERT_EQ(run({"view", "obj", "b", "update", "800", "800"}), GED_OK);
    ASSERT_EQ(run({"view", "obj", "a", "polygon", "area"}), GED_OK);
    // The sign of the area may depend on the direction the contour runs in, so only its size is
    // used. The value is kept to compare the union against.
    const double area_a = fabs(std::stod(result()));
    EXPECT_GT(area_a, 0.0);
    expect({"view", "obj", "a", "polygon", "overlap", "b"}, GED_OK, "1");

    // An unknown operator is reported and a union is made: the union is larger than a.
    EXPECT_EQ(run({"view", "obj", "a", "polygon", "csg", "x", "b"}), GED_OK);
    EXPECT_EQ(result(), "Invalid boolean operator \"x\"\n");
    // The union of two offset squares is no longer a square, so the polygon loses its constrained
    // type and becomes a general one.
    EXPECT_EQ(poly("a")->poly_type, ZV_POLYGON_GENERAL);
    ASSERT_EQ(run({"view", "obj", "a", "polygon", "area"}), GED_OK);
    // In units of 100 x 100 pixels each square has area 16 and the shared part, 400..600 both
    // ways, has 4. The union is 16 + 16 - 4 = 28, and 28/16 = 7/4. Comparing ratios avoids
    // depending on the view's scale.
    EXPECT_NEAR(fabs(std::stod(result())), area_a * 7.0 / 4.0, area_a * 1e-3);
    expect({"view", "obj", "a", "polygon", "csg", "u", "zz"}, GED_ERROR,
           "View object zz does not exist\n");
}

TEST_F(ViewObj, PolygonSketchExchange) {
    ASSERT_EQ(run({"view", "obj", "a", "polygon", "create", "200", "200", "rect"}), GED_OK);
    ASSERT_EQ(run({"view", "obj", "a", "update", "600", "700"}), GED_OK);
    ASSERT_EQ(run({"view", "obj", "a", "polygon", "export", "sk"}), GED_OK);
    EXPECT_NE(db_lookup(gedp()->dbip, "sk", 0), nullptr);
    expect({"view", "obj", "a", "polygon", "export", "sk"}, GED_ERROR, "sk already exists.");
    ASSERT_EQ(run({"view", "obj", "b", "polygon", "import", "sk"}), GED_OK);
    ASSERT_NE(poly("b"), nullptr);
    // The rectangle comes back with its four corners and no repeated closing point.
    EXPECT_EQ(poly("b")->polygon.contour[0].num_points, 4u);
    // A failed import returns an error with no text, unlike the refusal for a name already taken.
    expect({"view", "obj", "c", "polygon", "import", "nosuch"}, GED_ERROR, "");
    expect({"view", "obj", "b", "polygon", "import", "sk"}, GED_ERROR,
           "View object named b already exists\n");
}

TEST_F(ViewObj, GobjsFromADatabasePath) {
    expect({"view", "gobjs", "create", "/nosuch", "n"}, GED_ERROR, "Invalid path: /nosuch\n");
    ASSERT_EQ(run({"view", "gobjs", "create", "cube", "c1"}), GED_OK);
    struct zv_scene_obj *g = nullptr;
    struct zu_ptbl *t = zv_view_objs(view(), ZV_DB_OBJS);
    // The table pointer can be null, so it is tested before its count is read. If several names
    // contain cube, the last one is kept.
    for (size_t k = 0; t && k < (size_t)t->count; k++) {
        auto *s = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(t, k));
        if (std::string(zu_vls_cstr(&s->name)).find("cube") != std::string::npos) g = s;
    }
    ASSERT_NE(g, nullptr);
    // The object is named after its database path and not after the c1 given on the command line.
    EXPECT_EQ(zu_vls_cstr(&g->name), std::string("/cube"));
    ASSERT_GT(g->children.count, 0);
    // Without its own vector list the object answers to its children's names.
    auto *child = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(&g->children, 0));
    // A copy of the name, because the child is released by the del below while the name is still
    // needed afterwards.
    const std::string cname = zu_vls_cstr(&child->name);
    // view obj finds the database object through its child's name but refuses to delete it; view
    // gobjs, used next, does delete it.
    expect({"view", "obj", cname.c_str(), "del"}, GED_ERROR,
           "View object " + cname +
               " is associated with a database object - use 'erase' cmd to clear\n");
    // del releases the object named before it.
    ASSERT_EQ(run({"view", "gobjs", cname.c_str(), "del"}), GED_OK);
    // The table is fetched again after the deletion. Naming the child removed its whole parent, so
    // the count is 0, and g and child now point to released objects.
    t = zv_view_objs(view(), ZV_DB_OBJS);
    EXPECT_EQ(t ? t->count : 0, 0);
    expect({"view", "gobjs", "/cube", "del"}, GED_ERROR, "No view object named /cube\n");

    ASSERT_EQ(run({"view", "obj", "v1", "line", "create", "0", "0", "0"}), GED_OK);
    expect({"view", "gobjs"}, GED_OK, "v1\n");

    // -G lists database-based objects, a child standing in for a parent without a vector list.
    ASSERT_EQ(run({"view", "gobjs", "create", "cube", "c2"}), GED_OK);
    // The name saved from the first cube still matches, so a second object made from the same path
    // gives its child the same name.
    expect({"view", "obj", "-G"}, GED_OK, cname + "\n");
}

TEST_F(ViewObj, ViewFuncReportsTheDrawModeOfAPath) {
    db_.comb("top", {{"cube"}});
    ASSERT_EQ(run({"draw", "top"}), GED_OK);
    expect({"view_func", "obj", "top", "info", "mode"}, GED_OK, "wireframe");
    // The cube is drawn only as a member of top and not as a path of its own, so its mode is
    // unknown; the call still succeeds.
    expect({"view_func", "obj", "cube", "info", "mode"}, GED_OK, "unknown");
    expect({"view_func", "obj", "top", "info"}, GED_ERROR, "");
}

using ViewObjDeathTest = ViewObj;

// gtest runs suites whose names end in DeathTest before the others, which is what the alias is
// for.
TEST_F(ViewObjDeathTest, DamagedVectorListChainIsFatal) {
    ASSERT_EQ(run({"view", "obj", "p", "line", "create", "0", "0", "0"}), GED_OK);
    struct zv_scene_obj *p = find("p");
    // Overwrites the magic number of the last chunk, the one an append has to look at to see
    // whether there is room.
    reinterpret_cast<struct zv_vlist *>(p->vlist.back)->l.magic = 0x12345678;
    // The append runs in a child process, which must exit with code 12 and print the text to
    // standard error. The test process itself carries on.
    EXPECT_EXIT(run({"view", "obj", "p", "line", "append", "1", "1", "1"}),
                testing::ExitedWithCode(12), "bad pointer");
    // The child's exit changed nothing in this process, where the chunk is still damaged. The
    // magic number is put back so that cleanup can walk the list without hitting the same fatal
    // check.
    reinterpret_cast<struct zv_vlist *>(p->vlist.back)->l.magic = ZV_VLIST_MAGIC;
}

}  // namespace
