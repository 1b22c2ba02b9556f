// The drawing of a view's display list through go_refresh, on the text display, which logs every
// call made on it: objects without a path, hidden-line objects, display lists, and the edit
// matrices of edited paths (a path that no longer resolves is skipped).

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>
#include <vector>

#include <display/dm.h>
#include <geocmd/commands.h>
#include <geocmd/display_list.h>
#include <geocmd/ged.h>
#include <tclbind/tclbind.h>
#include <tracer/fullpath.h>
#include <zn/vmath.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

namespace {

// Gathers log text while it lives. The constructor hands the log its own address and the
// destructor takes it off with the same pair of arguments, so an instance must not be copied or
// moved while it is registered.
struct LogCapture {
    std::string text;
    // The log calls back with the pointer given at registration as cd, here the LogCapture, and
    // the message piece as data. Pieces are joined without a separator, so a message logged in
    // several parts can still be found whole by count.
    static int hook(void *cd, void *data) {
        static_cast<LogCapture *>(cd)->text += static_cast<const char *>(data);
        return 0;
    }
    LogCapture() { zu_log_add_hook(hook, this); }
    ~LogCapture() { zu_log_delete_hook(hook, this); }
    // The search resumes one character after the last hit, not after its end, so overlapping hits
    // count too: "aa" is found twice in "aaa".
    int count(const std::string &what) const {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

// Builds by hand what a drawing command would leave behind: one display list entry whose scene
// objects each test adds with add(). The tests therefore control exactly which objects, modes and
// paths go_refresh meets.
class ViewDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        interp_ = Tcl_CreateInterp();
        gedp_ = ged_open("inmem", "0", 0);
        ASSERT_NE(gedp_, nullptr);
        // Both spheres must be in the database before db_string_to_path below can resolve "s" and
        // "t". Each is centred on the origin with radius 1, and the count 7 leaves out the closing
        // null.
        for (const char *name : {"s", "t"}) {
            const char *av[] = {"in", name, "sph", "0", "0", "0", "1", nullptr};
            ASSERT_EQ(vud_odov_in(gedp_, 7, av), 0) << zu_vls_addr(gedp_->ged_result);
        }
        view_ = gedp_->ged_current_view;
        const char *argv[] = {"txt", nullptr};
        display_ = dm_open(view_, interp_, "txt", 1, argv);
        ASSERT_NE(display_, nullptr);
        view_->gv_display = display_;
        // The drawing code finds its options through ged_app_ctx, so data_ has to stay alive until
        // TearDown clears that pointer again.
        data_.context = gedp_;
        data_.refresh_on = 1;
        data_.edited_paths = zu_hash_create(0);
        gedp_->ged_app_ctx = &data_;
        db_full_path_init(&path_s_);
        ASSERT_EQ(db_string_to_path(&path_s_, gedp_->dbip, "s"), 0);
        db_full_path_init(&path_t_);
        ASSERT_EQ(db_string_to_path(&path_t_, gedp_->dbip, "t"), 0);
        entry_ = static_cast<display_list *>(zu_calloc(1, sizeof(display_list), "test dl"));
        zu_vls_init(&entry_->dl_pathname);
        ZU_LIST_INIT(&entry_->dl_head_scene_obj);
        ZU_LIST_INIT(&free_list_);
        // Linking the entry into the library's own list is what makes its objects visible to
        // go_refresh and to_edit_redraw. TearDown has to unlink it before freeing it, or ged_dl
        // would hold a dangling link.
        zu_list_insert(ged_dl(gedp_), &entry_->l);
    }
    // Takes things apart against the order of their dependence: list links before the memory they
    // run through, paths before the database they were resolved in, and the display before the ged
    // whose view it was opened on.
    void TearDown() override {
        zu_list_dequeue(&entry_->l);
        for (zv_scene_obj *o : objs_) {
            zu_list_dequeue(&o->l);
            zv_vlist_cleanup(&o->vlist);
            zu_free(o, "test obj");
        }
        zv_vlist_cleanup(&free_list_);
        zu_vls_free(&entry_->dl_pathname);
        zu_free(entry_, "test dl");
        db_free_full_path(&path_s_);
        db_free_full_path(&path_t_);
        zu_hash_destroy(data_.edited_paths);
        gedp_->ged_app_ctx = nullptr;
        view_->gv_display = nullptr;
        dm_close(display_);
        ged_close(gedp_);
        Tcl_DeleteInterp(interp_);
    }
    // Adds a one-line object to the entry. The path is borrowed from the fixture and may be null,
    // and settings points at the object's own local_settings, so a mode given here affects this
    // object alone. objs_ remembers it for TearDown.
    zv_scene_obj *add(db_full_path *path, int mode) {
        auto *o = static_cast<zv_scene_obj *>(zu_calloc(1, sizeof(zv_scene_obj), "test obj"));
        ZU_LIST_INIT(&o->vlist);
        o->settings = &o->local_settings;
        o->local_settings.transparency = 1.0;
        o->local_settings.draw_mode = mode;
        o->fullpath = path;
        point_t a = {0, 0, 0}, b = {1, 1, 0};
        zv_vlist_append(&free_list_, &o->vlist, a, ZV_VLIST_LINE_MOVE);
        zv_vlist_append(&free_list_, &o->vlist, b, ZV_VLIST_LINE_DRAW);
        zu_list_insert(&entry_->dl_head_scene_obj, &o->l);
        objs_.push_back(o);
        return o;
    }
    Tcl_Interp *interp_ = nullptr;
    ged *gedp_ = nullptr;
    zview *view_ = nullptr;
    dm *display_ = nullptr;
    riravu_ged_data data_{};
    db_full_path path_s_{}, path_t_{};
    display_list *entry_ = nullptr;
    zu_list free_list_;
    std::vector<zv_scene_obj *> objs_;
};

TEST_F(ViewDrawing, ObjectsWithPathsAreDrawnInTheirMode) {
    add(&path_s_, 0);
    add(nullptr, 0);  // no path: never drawn
    add(&path_t_, 4);
    // go_refresh draws whatever refresh_on says.
    data_.refresh_on = 0;
    LogCapture log;
    go_refresh(gedp_, view_);
    EXPECT_EQ(log.count("drawBegin called"), 1);
    EXPECT_EQ(log.count("drawEnd called"), 1);
    // The word " called" is part of the searched text on purpose: "drawVList called" does not
    // occur in "drawVListHiddenLine called", so mode 0 and mode 4 are counted apart. Of three
    // objects two have a path, hence two colour calls.
    EXPECT_EQ(log.count("drawVList called"), 1);
    EXPECT_EQ(log.count("drawVListHiddenLine called"), 1);
    EXPECT_EQ(log.count("setFGColor called"), 2);
}

TEST_F(ViewDrawing, DisplayListsReplaceVectorLists) {
    add(&path_s_, 0);
    add(&path_t_, 0);
    data_.dlist_on = 1;
    LogCapture log;
    go_refresh(gedp_, view_);
    EXPECT_EQ(log.count("drawVList called"), 0);
    EXPECT_EQ(log.count("drawDList called"), 2);
}

TEST_F(ViewDrawing, EditedPathsLoadTheirMatrixAroundTheirObjectsOnly) {
    add(&path_s_, 0);
    add(&path_t_, 0);
    path_edit_params edit{};
    MAT_IDN(edit.edit_mat);
    path_edit_params gone{};
    MAT_IDN(gone.edit_mat);
    zu_hash_set(data_.edited_paths, "s", 1, &edit);
    // This key names no object in the database. It must add no matrix call, or the count at the
    // end would exceed base + 2.
    zu_hash_set(data_.edited_paths, "nosuch", 6, &gone);
    LogCapture plain;
    {
        zu_hash_tbl *keep = data_.edited_paths;
        // Drawing without a table of edited paths gives the number of matrix loads that a refresh
        // makes anyway. The test then checks only the difference, and so does not depend on that
        // number.
        data_.edited_paths = nullptr;
        go_refresh(gedp_, view_);
        data_.edited_paths = keep;
    }
    const int base = plain.count("loadMatrix called");
    plain.text.clear();
    go_refresh(gedp_, view_);
    // The edited object gets its matrix and the plain one back; the other object nothing.
    EXPECT_EQ(plain.count("loadMatrix called"), base + 2);
}

}  // namespace

namespace {

using ViewDrawingDeathTest = ViewDrawing;

// The in-place redraw walks the display list's links: a missing one ends the process. The
// command run is "echo", which leaves the list as it is.
TEST_F(ViewDrawingDeathTest, RedrawWithABrokenListEndsTheProcess) {
    add(&path_s_, 0);
    const char *av[] = {"echo", "s", nullptr};
    struct Case {
        const char *name;
        void (*breakit)(zu_list *head, display_list *entry);
        const char *message;
    };
    // The doubled backslashes leave one for the regular expression, which needs it because the
    // assertion text contains parentheses and asterisks. The lambdas capture nothing, as they must
    // to convert to the plain function pointer in Case.
    const Case cases[] = {
        {"no last entry", [](zu_list *head, display_list *) { head->back = nullptr; },
         "ZU_ASSERT\\(\\(void \\*\\)\\(&last_gdlp->l\\) != \\(void \\*\\)NULL\\) failure in file "
         ".*src/libtclbind/view/draw"},
        {"no following entry", [](zu_list *, display_list *e) { e->l.forw = nullptr; },
         "ZU_ASSERT\\(\\(void \\*\\)\\(&next_gdlp->l\\) != \\(void \\*\\)NULL\\) failure"},
        {"no link back", [](zu_list *, display_list *e) { e->l.back = nullptr; },
         "ZU_ASSERT\\(\\(void \\*\\)\\(\\(&last_gdlp->l\\)->back\\) != \\(void \\*\\)NULL\\) failure"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The statement runs in a child process, so the broken link never reaches this one. That
        // is why each case starts from an intact list and why the calls after the loop and
        // TearDown can still walk it.
        EXPECT_DEATH(
            {
                c.breakit(ged_dl(gedp_), entry_);
                to_edit_redraw(gedp_, 2, av);
            },
            c.message);
    }
    // With the links in place the entry stays where it was.
    EXPECT_EQ(to_edit_redraw(gedp_, 2, av), 0);
    EXPECT_EQ(ged_dl(gedp_)->forw, &entry_->l);
}

}  // namespace
