// The software rasteriser's framebuffer, its display variables, the scene-object drawing paths
// (display lists through a test memory answer, meshes, the fast path's clipping) and the fatal
// checks.

#include <dlfcn.h>
#include <display/dm.h>
#include <display/dm_gl.h>
#include <display/fb.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zu/malloc.h>
#include <zv/lod.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "backend_log.h"
#include "rarizi_support.h"

using backend_test::LogCapture;
using namespace rarizi_test;

namespace {

// Checks behaviour by reading pixels, limits and log text back from off-screen displays. A test
// declares its View before the display opened on it, so the display closes before the view it uses
// is freed. Framebuffer writes stay in the framebuffer's own memory until fb_refresh copies them
// to the display image that grab reads. Variables go through set_var, which stores a value and
// runs its hook. The display-list tests go through set_memory, whose setting belongs to the loaded
// back-end rather than to one display and so outlasts a test unless it is cleared.
TEST(RariziFramebuffer, OpensOnlyInsideADisplayAndShowsWritesAfterRefresh) {
    EXPECT_EQ(fb_open("/dev/rarizi", 64, 64), nullptr);
    View view(640, 480);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    struct fb *fbp = dm_get_fb(d.get());
    ASSERT_NE(fbp, nullptr);
    EXPECT_EQ(fb_getwidth(fbp), 640);
    EXPECT_EQ(fb_getheight(fbp), 480);
    EXPECT_EQ(dm_get_fb(d.get()), fbp);

    const unsigned char px[3] = {1, 2, 3};
    ASSERT_EQ(fb_write(fbp, 10, 20, px, 1), 1);
    unsigned char back[3] = {0, 0, 0};
    ASSERT_EQ(fb_read(fbp, 10, 20, back, 1), 1);
    EXPECT_EQ(std::memcmp(back, px, 3), 0);
    // Columns run 0 to 639 and rows 0 to 479, so column 640 and row 480 are the first ones
    // outside, and both calls must report -1 instead of a pixel count.
    EXPECT_EQ(fb_write(fbp, 640, 0, px, 1), -1);
    EXPECT_EQ(fb_read(fbp, 0, 480, back, 1), -1);

    // The write has reached framebuffer memory but not the display image, so the colour must not
    // show before the refresh.
    EXPECT_FALSE(grab(d.get()).is(10, 20, 1, 2, 3));
    ASSERT_EQ(fb_refresh(fbp, 0, 0, 640, 480), 0);
    const Image img = grab(d.get());
    EXPECT_TRUE(img.is(10, 20, 1, 2, 3));
    // A count of exactly one shows that the refresh of the whole window neither repeats nor shifts
    // the pixel.
    EXPECT_EQ(img.count(1, 2, 3), 1);
}

TEST(RariziFramebuffer, RefreshWithNegativeWidthCountsFromTheOtherCorner) {
    View view(64, 48);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    struct fb *fbp = dm_get_fb(d.get());
    ASSERT_NE(fbp, nullptr);
    std::vector<unsigned char> row(64 * 3, 9);
    ASSERT_EQ(fb_writerect(fbp, 0, 5, 64, 1, row.data()), 64);
    // Column 1 plus width 64 ends at 65, past the 64 columns, so the rectangle is refused as a
    // whole and not cut to fit. A zero width is no error and writes 0 pixels.
    EXPECT_EQ(fb_writerect(fbp, 1, 5, 64, 1, row.data()), -1);
    EXPECT_EQ(fb_writerect(fbp, 0, 5, 0, 1, row.data()), 0);
    // A start of 20 with width -10 covers columns 10 to 19, and column 20 itself stays out.
    // Framebuffer row 5 holds 9s from end to end, so the columns that turn up in the image are
    // exactly those refreshed.
    ASSERT_EQ(fb_refresh(fbp, 20, 5, -10, 1), 0);
    const Image img = grab(d.get());
    for (int c = 0; c < 64; c++) EXPECT_EQ(img.is(c, 5, 9, 9, 9), c >= 10 && c <= 19) << c;
    // The same size again keeps the image.
    EXPECT_EQ(fb_configure_window(fbp, 64, 48), 1);
    unsigned char back[3];
    // Column 30 was written but never refreshed, so its 9 can only come from framebuffer memory
    // that survived the configure call.
    ASSERT_EQ(fb_read(fbp, 30, 5, back, 1), 1);
    EXPECT_EQ(back[0], 9);
}

TEST(RariziFramebuffer, ClearFillsMemoryAndGreyRectanglesRepeatTheirBytes) {
    View view(32, 32);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    struct fb *fbp = dm_get_fb(d.get());
    ASSERT_NE(fbp, nullptr);
    unsigned char c[3] = {7, 8, 9};
    ASSERT_EQ(fb_clear(fbp, c), 0);
    unsigned char back[6];
    ASSERT_EQ(fb_read(fbp, 31, 0, back, 2), 2);  // the run continues on the next row
    EXPECT_EQ(std::memcmp(back, "\x07\x08\x09\x07\x08\x09", 6), 0);
    const unsigned char grey[4] = {40, 50, 60, 70};
    // The four bytes fill the rectangle row by row from (2, 3): 40 and 50 on row 3, 60 and 70 on
    // row 4. Pixel (3, 4) therefore takes the last byte, 70 or hex 46, in its three channels.
    ASSERT_EQ(fb_bwwriterect(fbp, 2, 3, 2, 2, grey), 4);
    ASSERT_EQ(fb_read(fbp, 3, 4, back, 1), 1);
    EXPECT_EQ(std::memcmp(back, "\x46\x46\x46", 3), 0);
    int xc, yc, xz, yz;
    EXPECT_EQ(fb_view(fbp, 16, 16, 32, 1), -1);
    EXPECT_EQ(fb_view(fbp, 10, 12, 2, 2), 0);
    ASSERT_EQ(fb_getview(fbp, &xc, &yc, &xz, &yz), 0);
    // Packs centre 10, 12 and horizontal zoom 2 into one number: 10000 + 120 + 2. The refused call
    // before it must have left no trace in these values.
    EXPECT_EQ(xc * 1000 + yc * 10 + xz, 10122);
}

// Hands the back-end a record whose magic belongs to the debug framebuffer. Meant for the child
// process of a death test, since the open is expected to end the process.
void open_over_wrong_record() {
    struct fb_platform_specific rec = {FB_DEBUG_MAGIC, nullptr};
    fb_open_existing("rarizi", 8, 8, &rec);
}

// Spoils the magic of a working framebuffer and calls the back-end's write entry directly instead
// of fb_write, so the check that fires has to be the entry's own.
void write_with_wrong_magic() {
    View view(16, 16);
    DmPtr d = open_rarizi(view.v);
    struct fb *fbp = dm_get_fb(d.get());
    fb_set_magic(fbp, 0);
    const unsigned char px[3] = {1, 2, 3};
    fbp->i->write(fbp, 0, 0, px, 1);
}

TEST(RariziFramebufferDeathTest, WrongMagicsAreFatal) {
    // The threadsafe style runs the test program afresh for the child instead of continuing from a
    // bare fork, which matters once libraries may have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(open_over_wrong_record(), "rarizi framebuffer");
    EXPECT_DEATH(write_with_wrong_magic(), "FB");
}

// The variable table: parse a value into a field and run its hook, as the core's variable
// commands do.
void set_var(struct dm *d, const char *name, int value) {
    // The offsets in the parse table count from the start of this structure. The value is stored
    // as an int, so set_var suits int fields only.
    auto *v = static_cast<gl_vars *>(dm_get_mvars(d));
    for (const struct zu_structparse *sp = dm_get_vparse(d); sp->name; ++sp) {
        if (std::strcmp(sp->name, name) != 0) continue;
        *reinterpret_cast<int *>(reinterpret_cast<char *>(v) + sp->offset) = value;
        // The field is written before the hook runs, so a hook that reads it sees the new value.
        // The hook also gets the value as text.
        if (sp->hook) sp->hook(sp, sp->name, v, std::to_string(value).c_str(), nullptr);
        return;
    }
    // A misspelt or removed variable fails the test here; otherwise the later checks would look at
    // untouched fields.
    ADD_FAILURE() << "no variable " << name;
}

TEST(RariziVariables, HooksApplyTheirRules) {
    View view(64, 64);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    auto *v = static_cast<gl_vars *>(dm_get_mvars(d.get()));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->fast_wireframe_active, 1);
    EXPECT_EQ(v->zbuffer_on, 1);
    EXPECT_EQ(v->lighting_on, 1);

    // Turning zclip on narrows the depth limits to -1 and 1; turning it off restores the wide
    // range, which is not symmetric: -2048 to 2047.
    set_var(d.get(), "zclip", 1);
    EXPECT_EQ(dm_get_clipmin(d.get())[2], -1.0);
    EXPECT_EQ(dm_get_clipmax(d.get())[2], 1.0);
    set_var(d.get(), "zclip", 0);
    EXPECT_EQ(dm_get_clipmin(d.get())[2], -2048.0);
    EXPECT_EQ(dm_get_clipmax(d.get())[2], 2047.0);

    // With zbuf at zero a request for the depth buffer cannot hold: the hook leaves zbuffer_on at
    // 0 although 1 was asked for.
    v->zbuf = 0;
    set_var(d.get(), "zbuffer", 1);
    EXPECT_EQ(v->zbuffer_on, 0);

    set_var(d.get(), "fast_wireframe", 0);
    EXPECT_EQ(v->fast_wireframe_active, 0);
    set_var(d.get(), "fast_wireframe", 1);
    EXPECT_EQ(v->fast_wireframe_active, 1);
    // Under any other name the request is refused.
    const char *name = d->i->name;
    d->i->name = "tkrarizi";
    set_var(d.get(), "fast_wireframe", 1);
    EXPECT_EQ(v->fast_wireframe_active, 0);
    // The name sits in the interface structure the display points to, so it is put back before the
    // display closes.
    d->i->name = name;
}

TEST(RariziVariables, AdaptiveZClipFollowsTheViewScaleWithinItsLimits) {
    View view(64, 64);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    auto *v = static_cast<gl_vars *>(dm_get_mvars(d.get()));
    v->adaptive_zclip = 1;
    struct Case {
        double scale;
        int zclip;
        double want;
    };
    // The wanted limit is twice the view scale, held between 100 and 5000: scale 0 gives 100,
    // 10000 would give 20000 and stops at 5000, 300 gives 600. The last two rows differ only in
    // zclipping_on, which must not change the result.
    const Case cases[] = {{0.0, 0, 100.0}, {10000.0, 0, 5000.0}, {300.0, 0, 600.0}, {300.0, 1, 600.0}};
    for (const Case &c : cases) {
        fastf_t scale = c.scale;
        dm_set_vp(d.get(), &scale);
        v->zclipping_on = c.zclip;
        ASSERT_EQ(dm_draw_begin(d.get()), 0);
        EXPECT_EQ(dm_get_clipmax(d.get())[2], c.want) << c.scale;
        EXPECT_EQ(dm_get_clipmin(d.get())[2], -c.want) << c.scale;
        // The pointer set above refers to a local of this pass, so it is withdrawn before that
        // local goes out of scope.
        dm_set_vp(d.get(), nullptr);
    }
}

// The test memory answer of the drawing code carried by the back-end.
void set_memory(long long (*query)(void)) {
    const std::string path = std::string(ZARVIK_STAGE_DIR) + "/libexec/dm/libdisplay-rarizi.so";
    // RTLD_NOLOAD only finds a library that is already loaded, so the back-end must have been
    // opened before this call. The path has to name that same file, or the query would not reach
    // the code under test.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    auto set = reinterpret_cast<void (*)(long long (*)(void))>(dlsym(h, "gl_set_memory_query"));
    ASSERT_NE(set, nullptr);
    set(query);
    // Gives back just the reference taken by dlopen above; the library stays loaded for its other
    // users.
    dlclose(h);
}

// Display-list sensor that counts its calls through the first argument.
int fired(void *count, void *) {
    ++*static_cast<int *>(count);
    return 0;
}

TEST(RariziSceneObjects, CombinationsCompileAListWhenMemoryAllows) {
    View view(64, 48);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    int sensors = 0;
    dm_register_dlist_sensor(d.get(), &sensors, fired, nullptr);
    SegmentObject obj(view.v, ZV_CSG_LOD);
    obj.s->illum = 1;
    obj.s->color[0] = 255;
    obj.s->color[1] = 255;
    plain_frame(d.get());
    dm_set_fg(d.get(), 255, 255, 0, 1, 1.0);
    {
        // Without a memory answer nothing is compiled.
        LogCapture log;
        EXPECT_EQ(dm_draw_obj(d.get(), obj.s), 0);
        EXPECT_EQ(log.text(), "Not using dlist\n");
        EXPECT_EQ(obj.s->dlist, 0);
    }
    // The segment at height 0 lies at the middle of 48 rows, so rows 23 and 24 are both accepted.
    // It spans about 32 columns, and the bound of 20 leaves room for rasterising differences.
    EXPECT_GT(grab(d.get()).count(255, 255, 0, 0, 63, 23, 24), 20);

    set_memory([]() -> long long { return 200; });  // half of it: 100 bytes, above one chunk
    plain_frame(d.get());
    {
        LogCapture log;
        EXPECT_EQ(dm_draw_obj(d.get(), obj.s), 0);
        EXPECT_EQ(log.text(), "gen_dlist: " + std::to_string(obj.s->dlist) + "\n");
    }
    EXPECT_GT(obj.s->dlist, 0);
    // One compile must notify the sensor once; the earlier draw without a list must not have
    // counted.
    EXPECT_EQ(sensors, 1);
    // One per cent of 100 bytes is below the data: the chunks went back to the free list.
    EXPECT_EQ(obj.s->vlist.forw, &obj.s->vlist);
    EXPECT_GT(grab(d.get()).count(255, 255, 0, 0, 63, 23, 24), 20);

    plain_frame(d.get());
    {
        LogCapture log;
        EXPECT_EQ(dm_draw_obj(d.get(), obj.s), 0);  // drawn again from its list
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_GT(grab(d.get()).count(255, 255, 0, 0, 63, 23, 24), 20);
    // The object's settings pointer refers to local_settings, so this changes the mode the draw
    // sees. A combination in mode 1 is answered with 1 instead of being drawn from its list.
    obj.s->local_settings.draw_mode = 1;
    EXPECT_EQ(dm_draw_obj(d.get(), obj.s), 1);
    {
        LogCapture log;
        // The object was allocated zeroed, so a callback found here was installed by the draw. It
        // is called by hand because SegmentObject frees its memory without calling it.
        ASSERT_NE(obj.s->free_callback, nullptr);
        obj.s->free_callback(obj.s);
        EXPECT_EQ(log.text(), "dlist cleanup\n");
    }
    EXPECT_EQ(obj.s->dlist, 0);
    // Without this reset the answer of 200 bytes would stay in force for later tests that expect
    // no list to be compiled.
    set_memory(nullptr);
}

TEST(RariziSceneObjects, MeshFacesOutsideThePointRangeAreSkipped) {
    View view(64, 64);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    SegmentObject obj(view.v, ZV_MESH_LOD);
    const point_t pts[3] = {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.0, 0.5, 0}};
    // Three triangles over points 0 to 2: the first is valid, the second names point 3, one past
    // the end, and the third names -1. Both ends of the range are thus tried.
    const int faces[9] = {0, 1, 2, 0, 1, 3, -1, 1, 2};
    zv_mesh_lod lod{};
    lod.face_count = 3;
    lod.faces = faces;
    lod.point_count = 3;
    lod.points = pts;
    lod.orig_points = pts;
    lod.scene_obj = obj.s;
    obj.s->draw_data = &lod;
    plain_frame(d.get());
    dm_set_fg(d.get(), 255, 255, 255, 1, 1.0);
    {
        LogCapture log;
        EXPECT_EQ(dm_draw_obj(d.get(), obj.s), 0);
        EXPECT_EQ(log.text(), "Not using dlist\nbad face 1 - skipping\nbad face 2 - skipping\n");
    }
    // The outline of the one good face: its bottom edge on row 16 from the bottom.
    EXPECT_GT(grab(d.get()).count(255, 255, 255, 0, 63, 15, 16), 25);
    obj.s->local_settings.draw_mode = 2;
    EXPECT_EQ(dm_draw_obj(d.get(), obj.s), 1);
    // The mesh record is a local declared after the object and so goes away first; the object must
    // not keep pointing at it.
    obj.s->draw_data = nullptr;
}

TEST(RariziSceneObjects, FastPathClipsSegmentsAtTheWindow) {
    View view(64, 48);
    DmPtr d = open_rarizi(view.v);
    ASSERT_TRUE(d);
    dm_set_fg(d.get(), 0, 255, 0, 1, 1.0);
    struct Case {
        double x0, y0, x1, y1;
        int pixels;  // green pixels after the draw
    };
    const Case cases[] = {
        {-3.0, 0.0, -2.0, 0.0, 0},   // wholly left of the window
        {0.0, 0.0, 5.0, 0.0, 32},    // crosses the right edge: columns 32..63
        {-0.5, 0.0, 0.5, 0.0, 32},   // inside: columns 16..47
        {0.0, 0.0, 1e300, 0.0, 0},   // an end beyond any pixel range draws nothing
    };
    for (const Case &c : cases) {
        SegmentObject obj(view.v);
        // Both points lie in the first chunk, so their coordinates can be replaced in place while
        // the move and draw commands stay as they were.
        zv_vlist *chunk = reinterpret_cast<zv_vlist *>(obj.s->vlist.forw);
        chunk->pt[0][0] = c.x0;
        chunk->pt[0][1] = c.y0;
        chunk->pt[1][0] = c.x1;
        chunk->pt[1][1] = c.y1;
        // Starting a new frame clears the green of the previous case, which would otherwise be
        // counted again.
        plain_frame(d.get());
        ASSERT_EQ(dm_draw_obj(d.get(), obj.s), 0);
        EXPECT_EQ(grab(d.get()).count(0, 255, 0), c.pixels) << c.x1;
    }
}

void release_chunks_over_a_null_link() {
    View view(16, 16);
    DmPtr d = open_rarizi(view.v);
    // With this answer the draw compiles a list and then releases the vector chunks, which is the
    // step that meets the broken link.
    set_memory([]() -> long long { return 200; });
    SegmentObject obj(view.v, ZV_CSG_LOD);
    obj.s->vlist.forw->back = nullptr;
    dm_draw_obj(d.get(), obj.s);
}

TEST(RariziSceneObjectsDeathTest, NullLinkWhileReleasingChunksIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(release_chunks_over_a_null_link(), "null link");
}

TEST(RariziText, WithoutTheFontFileTheOpenSucceedsAndTextDrawsNothing) {
    const std::string root = std::filesystem::temp_directory_path() / "rarizi_nofont";
    std::filesystem::create_directories(root + "/share");
    const std::string saved = getenv("ZARVIK_ROOT") ? getenv("ZARVIK_ROOT") : "";
    setenv("ZARVIK_ROOT", root.c_str(), 1);
    {
        // The inner scope closes the display before the environment is restored and the folder
        // removed.
        View view(64, 48);
        DmPtr d = open_rarizi(view.v);
        ASSERT_TRUE(d);
        plain_frame(d.get());
        dm_set_fg(d.get(), 255, 255, 255, 1, 1.0);
        // The missing font is not reported as an error: the call still returns 0, and the window
        // must stay black in all 64 * 48 pixels.
        EXPECT_EQ(dm_draw_string_2d(d.get(), "Zarvik", -0.9, 0.0, 0, 0), 0);
        EXPECT_EQ(grab(d.get()).count(0, 0, 0), 64 * 48);
    }
    setenv("ZARVIK_ROOT", saved.c_str(), 1);
    std::filesystem::remove_all(root);
}

}  // namespace
