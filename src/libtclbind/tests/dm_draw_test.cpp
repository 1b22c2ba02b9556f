// The drawing subcommands of a display-manager object (an "X" display under a virtual X server)
// whose display's slots are replaced by ones that record what they are asked to draw: the two passes of transparent scene-object lists, line styles set
// once per change, colours of the scale bar and centre dot, the refusal of handles that name
// no live object, and the axes' word checks.

#include <gtest/gtest.h>
#include <tcl.h>

#include <memory>
#include <string>
#include <vector>

#include <display/dm.h>
#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <tclbind/tclbind.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "tk_session.h"
#include "xvfb.h"

namespace {

using backend_test::TkSession;
using backend_test::Xvfb;

// What the replaced slots were asked to do, one string per call in call order. It lives at file
// scope because the slots are plain function pointers, to which only lambdas without captures
// convert.
std::vector<std::string> calls;
// The answer of the replaced getTransparency. It is read at each call, so a test can switch it
// between two drawings.
int transparency_on = 0;

// to_string promotes the unsigned chars to int, so the components appear as decimal numbers and
// not as characters.
std::string rgb(unsigned char r, unsigned char g, unsigned char b) {
    return std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b);
}

// One X server serves the whole suite, while each test gets a fresh Tk session with a newly opened
// display object "d" and an empty call record.
class DmDraw : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Xvfb::Options opt;
        opt.glx = false;
        server = new Xvfb(opt);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server->ok()) GTEST_SKIP() << server->why();
        tk_ = std::make_unique<TkSession>(server->name());
        if (!tk_->ok()) GTEST_SKIP() << "Tk does not start: " << tk_->why();
        interp_ = tk_->interp;
        // The host's procedures; help for wrong word counts is recorded.
        tk_->eval("proc helplib_alias {args} {lappend ::help $args}; proc init_dm_obj {args} {}");
        ASSERT_EQ(Dm_Init(interp_), TCL_OK);
        ASSERT_EQ(tk_->eval("dm_open d X -W 200 -N 100"), "d");
        // The script knows the object just by its command name, so its C structure is looked up by
        // that name in the global list; the slots to replace hang off it.
        dm_obj *found = nullptr;
        ZU_LIST_FOR(found, dm_obj, &dm_obj_list.l) {
            if (std::string(zu_vls_addr(&found->name)) == "d") break;
        }
        ASSERT_NE(found, nullptr);
        display_ = found->dm;
        // Only the slots assigned below record anything. Drawing that goes through other slots
        // still happens but does not show up in calls.
        dm_impl *d = display_->i;
        d->getTransparency = [](struct dm *) { return transparency_on; };
        d->setDepthMask = [](struct dm *, int on) {
            calls.push_back("depth " + std::to_string(on));
            return 0;
        };
        d->setLineAttr = [](struct dm *, int w, int style) {
            calls.push_back("line " + std::to_string(w) + " " + std::to_string(style));
            return 0;
        };
        d->setFGColor = [](struct dm *, unsigned char r, unsigned char g, unsigned char b,
                           int strict, fastf_t tr) {
            // The transparency is cut to three characters, so 0.5 goes from "0.500000" to "0.5"
            // and an opaque colour ends in "1.0". The number before it is the strict flag.
            calls.push_back("fg " + rgb(r, g, b) + " " + std::to_string(strict) + " " +
                            std::to_string(tr).substr(0, 3));
            return 0;
        };
        d->drawVList = [](struct dm *, struct zv_vlist *vp) {
            // The list's address stands for its contents, which lets a test compare the entry with
            // vl() of the object it expects.
            calls.push_back("vlist " + std::to_string(reinterpret_cast<uintptr_t>(vp)));
            return 0;
        };
        d->drawPoint2D = [](struct dm *, fastf_t x, fastf_t y) {
            calls.push_back("point " + std::to_string(x) + " " + std::to_string(y));
            return 0;
        };
        d->linewidth = 3;
        // Both heads must be initialised before add() appends to them. The record and the
        // transparency switch are file-scope state, so they are reset here to keep one test from
        // influencing the next.
        ZU_LIST_INIT(&head_);
        ZU_LIST_INIT(&free_);
        calls.clear();
        transparency_on = 0;
    }
    void TearDown() override {
        // Handles are withdrawn before the memory they name is released, so no registered address
        // outlives its list. This is done for every object, whether or not the test registered it.
        riravu_unregister_handle(&head_);
        for (zv_scene_obj *o : objs_) {
            riravu_unregister_handle(&o->vlist);
            // The object is unlinked from whichever list holds it before it is freed; otherwise
            // its neighbours would keep pointing at freed memory.
            zu_list_dequeue(&o->l);
            zv_vlist_cleanup(&o->vlist);
            zu_free(o, "test obj");
        }
        zv_vlist_cleanup(&free_);
        // Renaming a Tcl command to the empty string deletes it. This happens while the session is
        // still alive, and "catch" covers a command that is already gone.
        if (tk_ && tk_->ok()) tk_->eval("catch {rename d {}}");
        tk_.reset();
    }
    // Creates a scene object with the colour 10 20 30 and a one-point vlist, and appends it to
    // head_, so list order is the order of the calls. objs_ keeps it for TearDown to free. In the
    // expected records an object with illum 0 comes out white and one with illum 1 in its own
    // colour.
    zv_scene_obj *add(double transparency, int style, int illum) {
        auto *o = static_cast<zv_scene_obj *>(zu_calloc(1, sizeof(zv_scene_obj), "test obj"));
        ZU_LIST_INIT(&o->vlist);
        // The drawing code reads transparency through the settings pointer, which calloc left
        // null, so it is aimed at the object's own settings.
        o->settings = &o->local_settings;
        o->local_settings.transparency = transparency;
        o->line_style = style;
        o->illum = static_cast<unsigned char>(illum);
        o->color[0] = 10, o->color[1] = 20, o->color[2] = 30;
        point_t a = {0, 0, 0};
        zv_vlist_append(&free_, &o->vlist, a, ZV_VLIST_LINE_MOVE);
        zu_list_insert(&head_, &o->l);
        objs_.push_back(o);
        return o;
    }
    static std::string vl(zv_scene_obj *o) {
        return "vlist " + std::to_string(reinterpret_cast<uintptr_t>(&o->vlist));
    }
    // A handle is the address written as a decimal number, the form in which scripts pass lists to
    // the drawing commands.
    static std::string handle(const void *p) {
        return std::to_string(reinterpret_cast<uintptr_t>(p));
    }
    // Runs "d" followed by the given words as one command and returns its code. Building a Tcl
    // list keeps a word such as "0 256 0" whole, with no quoting or substitution. The words are
    // taken by value because the object's name is inserted in front.
    int run(std::vector<std::string> words) {
        words.insert(words.begin(), "d");
        Tcl_Obj *cmd = Tcl_NewListObj(0, nullptr);
        // The reference keeps the command object alive through the evaluation; dropping it
        // afterwards frees the list and its words.
        Tcl_IncrRefCount(cmd);
        for (auto &w : words) Tcl_ListObjAppendElement(nullptr, cmd, Tcl_NewStringObj(w.c_str(), -1));
        // The commands append to the result, so text left by an earlier command would end up in
        // the message being compared.
        Tcl_ResetResult(interp_);
        const int rc = Tcl_EvalObjEx(interp_, cmd, 0);
        Tcl_DecrRefCount(cmd);
        return rc;
    }
    std::string result() const { return Tcl_GetStringResult(interp_); }

    static Xvfb *server;
    std::unique_ptr<TkSession> tk_;
    Tcl_Interp *interp_ = nullptr;
    dm *display_ = nullptr;
    zu_list head_, free_;
    std::vector<zv_scene_obj *> objs_;
};

Xvfb *DmDraw::server = nullptr;

TEST_F(DmDraw, SceneObjectListsDrawOpaqueThenTransparentObjects) {
    zv_scene_obj *opaque = add(1.0, 0, 1);
    zv_scene_obj *half = add(0.5, 0, 0);
    zv_scene_obj *dashed = add(1.0, 1, 1);
    // Lists made by the test belong to no geometry object, so the address has to be registered
    // before drawSList accepts it.
    riravu_register_handle(&head_, RIRAVU_HANDLE_SCENE_OBJ_LIST);
    transparency_on = 1;
    ASSERT_EQ(run({"drawSList", handle(&head_)}), TCL_OK) << result();
    // The object of transparency 0.5 is second in the list but drawn last, between "depth 0" and
    // "depth 1", after both opaque ones. The line style goes 0, 1, 0 in this order, so the line is
    // set three times.
    const std::vector<std::string> want = {
        "line 3 0", "fg 10 20 30 0 1.0", vl(opaque), "line 3 1", "fg 10 20 30 0 1.0", vl(dashed),
        "depth 0",  "line 3 0", "fg 255 255 255 0 0.5", vl(half), "depth 1"};
    EXPECT_EQ(calls, want);

    // Without transparency every object once, in list order; one style sets the line once.
    calls.clear();
    transparency_on = 0;
    // With all three objects at style 0 the line needs setting just once, at the start of the
    // single pass.
    dashed->line_style = 0;
    ASSERT_EQ(run({"drawSList", handle(&head_)}), TCL_OK);
    const std::vector<std::string> plain = {"line 3 0", "fg 10 20 30 0 1.0", vl(opaque),
                                            "fg 255 255 255 0 0.5", vl(half),
                                            "fg 10 20 30 0 1.0", vl(dashed)};
    EXPECT_EQ(calls, plain);
}

TEST_F(DmDraw, HandlesThatNameNoLiveObjectAreRefused) {
    // The object gives head_ and its own vlist real contents, so those two addresses below are
    // refused for lack of registration and not because they are empty.
    zv_scene_obj *o = add(1.0, 0, 1);
    // Numbers naming nothing registered, the wrong kind, or not numbers at all.
    for (const std::string &h : {std::string("12345"), std::string("0"), std::string("abc"),
                                 handle(&head_), handle(&o->vlist)}) {
        EXPECT_EQ(run({"drawSList", h}), TCL_ERROR);
        // The two messages differ in more than wording: the one for scene-object lists ends with a
        // newline, the one for vlists does not.
        EXPECT_EQ(result(), "invalid solid list pointer - " + h + "\n");
        EXPECT_EQ(run({"drawVList", h}), TCL_ERROR);
        EXPECT_EQ(result(), "invalid vlist pointer - " + h);
    }
    riravu_register_handle(&o->vlist, RIRAVU_HANDLE_VLIST);
    // The address is registered by now, but as a vlist, so drawSList must still refuse it: the
    // kind counts as well as the address. The empty record that follows shows that no refusal drew
    // anything.
    EXPECT_EQ(run({"drawSList", handle(&o->vlist)}), TCL_ERROR);
    EXPECT_EQ(calls, std::vector<std::string>{});
    EXPECT_EQ(run({"drawVList", handle(&o->vlist)}), TCL_OK);
    EXPECT_EQ(calls, std::vector<std::string>{vl(o)});
    // Once unregistered the address is refused again.
    riravu_unregister_handle(&o->vlist);
    EXPECT_EQ(run({"drawVList", handle(&o->vlist)}), TCL_ERROR);
}

// No handle is registered here. The lists are accepted because they can be reached from an object
// in riravu_obj_list through its context to that context's display lists.
TEST_F(DmDraw, ListsOfAnOpenGeometryObjectAreLive) {
    ged *gedp = ged_open("inmem", "0", 0);
    ASSERT_NE(gedp, nullptr);
    auto *entry = static_cast<display_list *>(zu_calloc(1, sizeof(display_list), "test dl"));
    zu_vls_init(&entry->dl_pathname);
    ZU_LIST_INIT(&entry->dl_head_scene_obj);
    zu_list_insert(ged_dl(gedp), &entry->l);
    zv_scene_obj *o = add(1.0, 0, 1);
    // The object has one set of links and can be in one list at a time, so it leaves head_ before
    // it joins the entry's list.
    zu_list_dequeue(&o->l);
    zu_list_insert(&entry->dl_head_scene_obj, &o->l);
    riravu_obj robj{};
    robj.context = gedp;
    // A null forw means that nothing has initialised the global list head yet. It is initialised
    // only then, since doing so again would drop objects already linked.
    const bool had_list = riravu_obj_list.l.forw != nullptr;
    if (!had_list) ZU_LIST_INIT(&riravu_obj_list.l);
    zu_list_insert(&riravu_obj_list.l, &robj.l);
    EXPECT_EQ(run({"drawSList", handle(&entry->dl_head_scene_obj)}), TCL_OK) << result();
    EXPECT_EQ(run({"drawVList", handle(&o->vlist)}), TCL_OK) << result();
    EXPECT_EQ(calls.back(), vl(o));
    // When the object goes its lists are no longer accepted.
    zu_list_dequeue(&robj.l);
    EXPECT_EQ(run({"drawVList", handle(&o->vlist)}), TCL_ERROR);
    // The object returns to head_ before the entry is freed, because TearDown unlinks it and would
    // otherwise write into the freed entry's list head.
    zu_list_dequeue(&o->l);
    zu_list_insert(&head_, &o->l);
    // The entry is unlinked before it is freed, so ged_close does not come across it in the
    // display list.
    zu_list_dequeue(&entry->l);
    zu_vls_free(&entry->dl_pathname);
    zu_free(entry, "test dl");
    ged_close(gedp);
}

TEST_F(DmDraw, ColoursOfTheScaleAndCentreDot) {
    // 256 is the first value above the permitted range of 0 to 255; 255 is accepted further down.
    EXPECT_EQ(run({"drawScale", "100", "x", "0 256 0"}), TCL_ERROR);
    EXPECT_EQ(result(), "drawScale: bad color - 0 256 0\n");
    EXPECT_EQ(run({"drawScale", "big", "x", "0 255 0"}), TCL_ERROR);
    EXPECT_EQ(result(), "drawScale: bad view size - big\n");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(run({"drawScale", "100", "mm", "0 255 0"}), TCL_OK);
    ASSERT_FALSE(calls.empty());
    for (const std::string &c : calls)
        if (c.rfind("fg ", 0) == 0) {
            // The first 11 characters are exactly "fg 0 255 0 ", so the strict flag and the
            // transparency are left out of the comparison.
            EXPECT_EQ(c.substr(0, 11), "fg 0 255 0 ");
        }
    calls.clear();
    EXPECT_EQ(run({"drawCenterDot", "1 2"}), TCL_ERROR);
    EXPECT_EQ(result(), "drawCenterDot: bad color - 1 2\n");
    EXPECT_EQ(run({"drawCenterDot", "1 2 3"}), TCL_OK);
    // The dot is drawn at the view's centre, (0, 0), which to_string writes with six decimals.
    EXPECT_EQ(calls, (std::vector<std::string>{"fg 1 2 3 1 1.0", "point 0.000000 0.000000"}));
    // A wrong count asks the host for help and fails.
    EXPECT_EQ(run({"drawCenterDot"}), TCL_ERROR);
    Tcl_Eval(interp_, "set ::help");
    EXPECT_EQ(result(), "{dm_drawCenterDot drawCenterDot}");
}

TEST_F(DmDraw, AxesWordsAreCheckedInOrder) {
    const std::string idn = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    struct Case {
        std::vector<std::string> words;
        const char *message;
    };
    // A valid command whose word positions match the indices used in the cases: 1 is the view
    // size, 2 the rotation matrix, 3 the position, 5 and 6 the colours, 7 to 9 the line width and
    // two flags.
    const std::vector<std::string> view = {"drawViewAxes", "10", idn, "0 0 0", "2", "255 0 0",
                                           "0 255 0", "1", "0", "0"};
    // Takes the words by value and swaps one of them, so each case built this way differs from an
    // accepted command in a single word and its message can be traced to it.
    auto with = [&](std::vector<std::string> base, size_t at, const std::string &w) {
        base[at] = w;
        return base;
    };
    // The model axes take the view axes' ten words followed by nine more at indices 10 to 18.
    // Index 10 is pushed as an empty placeholder and then filled with the matrix, which is a
    // std::string and does not fit the list of char pointers.
    std::vector<std::string> model = view;
    model[0] = "drawModelAxes";
    for (const char *w : {"", "1", "2", "3", "1.5", "4", "1 1 1", "1 1 1", "5"})
        model.push_back(w);
    model[10] = idn;
    const std::vector<Case> cases = {
        {with(view, 1, "x"), "parseAxesArgs: bad view size - x\n"},
        {with(view, 2, "1 2 3"), "parseAxesArgs: bad rmat - 1 2 3\n"},
        {with(view, 3, "1 2"), "parseAxesArgs: bad axes position - 1 2\n"},
        {with(view, 5, "0 0 300"), "parseAxesArgs: bad axes color - 0 0 300\n"},
        {with(view, 6, "red"), "parseAxesArgs: bad label color - red\n"},
        {with(view, 7, "0"), "parseAxesArgs: line width must be greater than 0\n"},
        {with(view, 8, "-1"), "parseAxesArgs: positive only flag must be >= 0\n"},
        {with(view, 9, "q"), "parseAxesArgs: bad three color flag - q\n"},
        {with(model, 11, "-1"), "parseModelAxesArgs: tick enable flag must be >= 0\n"},
        {with(model, 12, "0"), "parseModelAxesArgs: tick length must be >= 1\n"},
        {with(model, 14, "0"), "parseModelAxesArgs: tick interval must be > 0"},
        {with(model, 14, "z"), "parseModelAxesArgs: tick interval must be > 0"},
        {with(model, 16, "1 1"), "parseModelAxesArgs: bad tick color - 1 1\n"},
        {with(model, 18, "0"), "parseModelAxesArgs: tick threshold must be > 0\n"},
        {{"drawDataAxes", "10", idn, idn, "1 2", "3", "1 1 1", "1"},
         "parseDataAxesArgs: bad axes position - 1 2\n"},
        {{"drawDataAxes", "10", idn, "x", "1 2 3", "3", "1 1 1", "1"},
         "parseDataAxesArgs: bad model2view - x\n"},
        {{"drawDataAxes", "10", idn, idn, "1 2 3", "3", "1 1 1", "0"},
         "parseDataAxesArgs: line width must be greater than 0\n"},
    };
    for (const Case &c : cases) {
        calls.clear();
        EXPECT_EQ(run(c.words), TCL_ERROR) << c.message;
        EXPECT_EQ(result(), c.message);
        // A rejected command must not have drawn anything, so all words have to be checked before
        // the first drawing call.
        EXPECT_TRUE(calls.empty()) << c.message;
    }
    // The unmodified commands succeed, which confirms that the failures above come from the
    // replaced words and not from the base lists.
    EXPECT_EQ(run(view), TCL_OK) << result();
    EXPECT_EQ(run(model), TCL_OK) << result();
    EXPECT_EQ(run({"drawDataAxes", "10", idn, idn, "1 2 3", "3", "1 1 1", "1"}), TCL_OK);
}

}  // namespace
