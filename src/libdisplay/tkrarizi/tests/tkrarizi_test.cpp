// The "tkrarizi" display on a virtual X server without GLX: the photo image and label, a frame
// copied into the photo upside down, names given as single words, and the debug log.

#include <display/dm.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zv/view.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tk_session.h"
#include "xvfb.h"

namespace {

using backend_test::TkSession;
using backend_test::Xvfb;

struct DmCloser {
    void operator()(struct dm *d) const { dm_close(d); }
};
using DmPtr = std::unique_ptr<struct dm, DmCloser>;

class TkRarizi : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Xvfb::Options opt;
        opt.glx = false;  // the back-end needs no OpenGL from the window system
        server = new Xvfb(opt);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server->ok()) GTEST_SKIP() << server->why();
        log_path = testing::TempDir() + "tkrarizi_" + std::to_string(getpid()) + ".log";
        std::remove(log_path.c_str());
        setenv("TKRARIZI_LOG_FILE", log_path.c_str(), 1);
        tk = std::make_unique<TkSession>(server->name());
        if (!tk->ok()) GTEST_SKIP() << "Tk does not start: " << tk->why();
    }
    void TearDown() override {
        tk.reset();
        views.clear();
        std::remove(log_path.c_str());
    }
    // Opens with the view as context, as a geometry object's view does; the view's size is
    // the display's first size.
    DmPtr open(std::vector<const char *> args, int w = 64, int h = 64) {
        args.insert(args.begin(), "tkrarizi");
        view = static_cast<struct zview *>(zu_calloc(1, sizeof(struct zview), "test view"));
        view->gv_width = w;
        view->gv_height = h;
        view->gv_scale = 1.0;
        MAT_IDN(view->gv_model2view);
        views.emplace_back(view);
        DmPtr d(dm_open(view, tk->interp, "tkrarizi", static_cast<int>(args.size()), args.data()));
        if (d) {
            tk->update();
            dm_configure_win(d.get(), 1);
        }
        return d;
    }
    std::string log_text() const {
        std::ifstream in(log_path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    struct ViewFree {
        void operator()(struct zview *v) const { zu_free(v, "test view"); }
    };
    static Xvfb *server;
    struct zview *view = nullptr;
    std::vector<std::unique_ptr<struct zview, ViewFree>> views;
    std::unique_ptr<TkSession> tk;
    std::string log_path;
};

Xvfb *TkRarizi::server = nullptr;

// A frame with a yellow segment from (-0.5, 0.5) to (0.5, 0.5) and a red point low on the left.
void draw_frame(struct dm *d) {
    mat_t idn;
    MAT_IDN(idn);
    dm_draw_begin(d);
    dm_loadmatrix(d, idn, 0);
    dm_loadpmatrix(d, idn);
    dm_set_fg(d, 255, 255, 0, 1, 1.0);
    point_t a = {-0.5, 0.5, 0}, b = {0.5, 0.5, 0};
    dm_draw_line_3d(d, a, b);
    dm_set_fg(d, 255, 0, 0, 1, 1.0);
    dm_draw_line_2d(d, -0.75, -0.75, -0.5, -0.75);
    dm_draw_end(d);
}

TEST_F(TkRarizi, FrameReachesThePhotoUpsideDown) {
    setenv("TKRARIZI_DEBUG", "1", 1);
    DmPtr d = open({"-t", "1", "-n", ".t"}, 320, 240);
    ASSERT_TRUE(d);
    EXPECT_STREQ(dm_get_dm_name(d.get()), "tkrarizi");
    EXPECT_STREQ(dm_get_dm_lname(d.get()), "Tk OSMesa rarizi graphics");
    EXPECT_EQ(tk->eval("lsearch -exact [image names] tkrarizi_img_t") != "-1", true);
    EXPECT_EQ(tk->eval("winfo exists .t.__img"), "1");
    ASSERT_EQ(dm_get_width(d.get()), 320);
    ASSERT_EQ(dm_get_height(d.get()), 240);
    draw_frame(d.get());
    EXPECT_EQ(tk->eval("image width tkrarizi_img_t"), "320");
    EXPECT_EQ(tk->eval("image height tkrarizi_img_t"), "240");
    unsigned char *img = nullptr;
    ASSERT_EQ(dm_get_display_image(d.get(), &img, 0, 0), 0);
    int checked = 0, lit = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x += 5) {
            const unsigned char *p = img + 3 * (static_cast<size_t>(239 - y) * 320 + x);
            std::ostringstream want;
            want << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
            EXPECT_EQ(tk->eval("tkrarizi_img_t get " + std::to_string(x) + " " + std::to_string(y)),
                      want.str())
                << x << "," << y;
            checked++;
            lit += p[0] > 0;
        }
    free(img);
    EXPECT_GT(lit, 0);
    EXPECT_GT(checked, 1000);
    d.reset();
    EXPECT_NE(log_text().find("tkrarizi_open: path=.t top=1\n"), std::string::npos);
}

// -W and -N size the window, the inner display and its view, whatever size the view had:
// a new view has none yet, a reused one keeps its last.
TEST_F(TkRarizi, OpensAtTheSizeTheOptionsGive) {
    unsetenv("TKRARIZI_DEBUG");
    struct Case {
        const char *name;
        int view_w, view_h;
    } cases[] = {{"new view", 0, 0}, {"sized view", 64, 64}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DmPtr d = open({"-t", "1", "-n", ".w", "-W", "300", "-N", "200"}, c.view_w, c.view_h);
        ASSERT_TRUE(d);
        EXPECT_EQ(dm_get_width(d.get()), 300);
        EXPECT_EQ(dm_get_height(d.get()), 200);
        EXPECT_EQ(view->gv_width, 300);
        EXPECT_EQ(view->gv_height, 200);
        EXPECT_EQ(tk->eval("winfo width .w") + "x" + tk->eval("winfo height .w"), "300x200");
        draw_frame(d.get());
        EXPECT_EQ(
            tk->eval("image width tkrarizi_img_w") + "x" + tk->eval("image height tkrarizi_img_w"),
            "300x200");
    }
}

TEST_F(TkRarizi, DebugOtherThanOneWritesNothing) {
    setenv("TKRARIZI_DEBUG", "yes", 1);
    DmPtr d = open({"-t", "1", "-n", ".t"});
    ASSERT_TRUE(d);
    draw_frame(d.get());
    d.reset();
    EXPECT_EQ(log_text(), "");
}

TEST_F(TkRarizi, NamesAreSingleWords) {
    unsetenv("TKRARIZI_DEBUG");
    DmPtr d = open({"-t", "1", "-n", ".v[set ::hacked 1]"});
    ASSERT_TRUE(d);
    draw_frame(d.get());
    EXPECT_EQ(tk->eval("info exists ::hacked"), "0");
    EXPECT_EQ(tk->eval("image width tkrarizi_img_v_set___hacked_1_"), "64");
}

// A name with Tcl code and a "%" sequence: the debug queries and the label's bindings take it
// as one word, and the label's events still reach the display's window.
TEST_F(TkRarizi, NamesWithCodeStayWordsInQueriesAndBindings) {
    setenv("TKRARIZI_DEBUG", "1", 1);
    const std::string path = ".v[incr ::hits]%b";
    DmPtr d = open({"-t", "1", "-n", path.c_str()});
    ASSERT_TRUE(d);
    draw_frame(d.get());
    const std::string w = "{" + path + "}", label = "{" + path + ".__img}";
    EXPECT_EQ(tk->eval("winfo exists " + label), "1");
    EXPECT_EQ(tk->eval("lindex [bindtags " + label + "] end-1"), path);
    tk->eval("bind " + w + " <Motion> {set ::moved [list %W %x %y]}");
    tk->eval("update; event generate " + label + " <Motion> -x 5 -y 6; update");
    EXPECT_EQ(tk->eval("set ::moved"), tk->eval("list " + w + " 5 6"));
    // An expose of the label calls the command named after the window, as a display object's.
    tk->eval("proc " + w + " {args} {lappend ::called $args}");
    tk->eval("event generate " + label + " <Expose>; update");
    EXPECT_EQ(tk->eval("lrange $::called 0 1"), "{dirty 1} configure");
    EXPECT_EQ(tk->eval("info exists ::hits"), "0");
    d.reset();
    const std::string log = log_text();
    EXPECT_EQ(log.find("query failed"), std::string::npos) << log;
    EXPECT_NE(log.find("tkrarizi_tk[" + path + "]: {" + path + "} . wm"), std::string::npos) << log;
}

TEST_F(TkRarizi, EmbeddedWindowTakesItsParentsSize) {
    unsetenv("TKRARIZI_DEBUG");
    tk->eval("toplevel .top -width 200 -height 150; update");
    DmPtr d = open({"-t", "0", "-n", ".top.v"});
    ASSERT_TRUE(d);
    EXPECT_EQ(tk->eval("winfo parent .top.v"), ".top");
    EXPECT_EQ(dm_get_width(d.get()), 200);
    EXPECT_EQ(dm_get_height(d.get()), 150);
    // Events mark the display dirty.
    dm_set_dirty(d.get(), 0);
    d->i->doevent(d.get(), nullptr, nullptr);
    EXPECT_EQ(dm_get_dirty(d.get()), 1);
}

// Redraws the display as a view's bindings do: configure, then a frame.
int redraw_cmd(ClientData cd, Tcl_Interp *, int, Tcl_Obj *const *) {
    auto *d = static_cast<struct dm *>(cd);
    dm_configure_win(d, 0);
    draw_frame(d);
    return TCL_OK;
}

// Frames drawn from the window's own <Configure> and <Expose> bindings while it is resized: the
// photo's size changes inside Tk's event handling, with the label still showing it.
TEST_F(TkRarizi, RedrawFromTheConfigureBinding) {
    unsetenv("TKRARIZI_DEBUG");
    DmPtr d = open({"-t", "1", "-n", ".t"}, 320, 240);
    ASSERT_TRUE(d);
    Tcl_CreateObjCommand(static_cast<Tcl_Interp *>(tk->interp), "redraw", redraw_cmd, d.get(), nullptr);
    tk->eval("bind .t <Configure> redraw; bind .t <Expose> redraw");
    for (const char *g : {"400x300", "200x100", "640x480", "320x240"}) {
        tk->eval(std::string("wm geometry .t ") + g + "; update");
        tk->eval("update");
    }
    tk->eval("bind .t <Configure> {}; bind .t <Expose> {}");
    EXPECT_EQ(tk->eval("image width tkrarizi_img_t"), std::to_string(dm_get_width(d.get())));
}
}  // namespace
