// The geometry object without Tk: dispatch through the command tables, the refresh switch of
// the exported drawing entry points, and the fatal checks of the object list.

#include <gtest/gtest.h>
#include <tcl.h>

#include <filesystem>
#include <string>

#include <geocmd/ged.h>
#include <tclbind/tclbind.h>
#include <tracer/application.h>
#include <zu/magic.h>

namespace {

// Each test gets a new interpreter started without Tk and a database path of its own. As
// init_test.cpp checks, only the first successful riravu_init of a process registers commands, so
// a test that evaluates go_open has to run in its own process.
class GeometryObject : public ::testing::Test {
  protected:
    void SetUp() override {
        interp_ = Tcl_CreateInterp();
        zu_vls msgs = ZU_VLS_EMPTY;
        ASSERT_EQ(riravu_init(interp_, 0, &msgs), 0) << zu_vls_addr(&msgs);
        zu_vls_free(&msgs);
        // The process id keeps test processes that run side by side off each other's file; a
        // leftover of the same name is removed so that go_open starts from nothing.
        db_ = std::filesystem::temp_directory_path() /
              ("riravu_go_" + std::to_string(getpid()) + ".g");
        std::filesystem::remove(db_);
    }
    void TearDown() override {
        // Deleting the interpreter deletes its commands, so the delete procedure of an object that
        // is still open runs before its file is removed.
        Tcl_DeleteInterp(interp_);
        std::filesystem::remove(db_);
    }
    int eval(const std::string &script) { return Tcl_Eval(interp_, script.c_str()); }
    std::string result() const { return Tcl_GetStringResult(interp_); }
    Tcl_Interp *interp_ = nullptr;
    std::filesystem::path db_;
};

TEST_F(GeometryObject, TablesHaveNoSharedNames) {
    int n_view = 0, n_lib = 0;
    // Both tables end with an entry whose name is null, which is what stops the loops.
    for (to_cmdtab *r = to_cmds; r->name; ++r) {
        ++n_view;
        for (to_cmdtab *q = to_ged_cmds; q->name; ++q)
            EXPECT_STRNE(r->name, q->name) << "name in both tables";
    }
    for (to_cmdtab *q = to_ged_cmds; q->name; ++q) {
        ++n_lib;
        EXPECT_NE(q->func, nullptr) << q->name;
        EXPECT_NE(q->wrapper, nullptr) << q->name;
    }
    // The counts are exact, so adding or removing a table entry means changing them here.
    EXPECT_EQ(n_view, 125);
    EXPECT_EQ(n_lib, 275);
}

TEST_F(GeometryObject, OpenDispatchAndDelete) {
    // The braces keep the path one Tcl word whatever characters it holds. On success the result is
    // the object's name, which is now also a command.
    ASSERT_EQ(eval("go_open g db {" + db_.string() + "}"), TCL_OK) << result();
    EXPECT_EQ(result(), "g");
    ASSERT_EQ(eval("g echo a b"), TCL_OK);
    EXPECT_EQ(result(), "a b\n");
    // A library error gives TCL_ERROR with the library's text.
    EXPECT_EQ(eval("g attr show nosuch"), TCL_ERROR);
    EXPECT_FALSE(result().empty());
    // Without arguments go_open lists the open objects, each followed by a space: "g " for one, an
    // empty string for none.
    ASSERT_EQ(eval("go_open"), TCL_OK);
    EXPECT_EQ(result(), "g ");
    // Renaming a command to the empty name deletes it in Tcl, and that takes the object off the
    // list.
    ASSERT_EQ(eval("rename g {}"), TCL_OK);
    ASSERT_EQ(eval("go_open"), TCL_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(riravu_current_obj, nullptr);
}

TEST_F(GeometryObject, RunTclScriptCopiesTheResult) {
    zu_vls out = ZU_VLS_EMPTY;
    // The old text shows that the result replaces the string: "42" is expected, not "old42".
    zu_vls_strcpy(&out, "old");
    EXPECT_EQ(go_run_tclscript(interp_, "expr {6 * 7}", &out), TCL_OK);
    EXPECT_STREQ(zu_vls_addr(&out), "42");
    EXPECT_STREQ(Tcl_GetStringResult(interp_), "");
    EXPECT_EQ(go_run_tclscript(interp_, "error boom", &out), TCL_ERROR);
    EXPECT_STREQ(zu_vls_addr(&out), "boom");
    zu_vls_free(&out);
}

using GeometryObjectDeathTest = GeometryObject;

TEST_F(GeometryObjectDeathTest, BrokenObjectListEndsTheProcess) {
    // The statement runs in a child process, so the list head is broken only there and the
    // parent's list stays whole for TearDown.
    EXPECT_DEATH(
        {
            riravu_obj_list.l.forw = nullptr;
            eval("go_open g db {" + db_.string() + "}");
        },
        "ZU_ASSERT\\(\\(void \\*\\)\\(\\(&top->l\\)->forw\\) != \\(void \\*\\)NULL\\) failure");
}

TEST_F(GeometryObjectDeathTest, DeletingANullObjectEndsTheProcess) {
    ASSERT_EQ(eval("go_open g db {" + db_.string() + "}"), TCL_OK);
    Tcl_CmdInfo info;
    ASSERT_TRUE(Tcl_GetCommandInfo(interp_, "g", &info));
    // The delete procedure is called directly because Tcl would pass it the object of g, not null.
    EXPECT_DEATH(info.deleteProc(nullptr),
                 "ZU_ASSERT\\(\\(void \\*\\)\\(&top->l\\) != \\(void \\*\\)NULL\\) failure");
}

}  // namespace

namespace {

using GeometryObjectDeathTest = GeometryObject;

// A ray-trace object whose application's guard words were overwritten ends the process when
// its command is deleted, before anything of it is freed.
TEST_F(GeometryObjectDeathTest, CorruptRayTraceApplicationIsFatal) {
    ASSERT_EQ(eval("go_open g db {" + db_.string() + "}"), TCL_OK) << result();
    ASSERT_EQ(eval("g in s sph 0 0 0 1; g rt_gettrees rt s"), TCL_OK) << result();
    Tcl_CmdInfo info;
    ASSERT_EQ(Tcl_GetCommandInfo(interp_, "rt", &info), 1);
    auto *ap = static_cast<application *>(info.clientData);
    EXPECT_EQ(ap->a_magic, RT_APPLICATION_MAGIC);
    EXPECT_STREQ(ap->a_purpose, "Conquest!");
    // Set in the parent so that the child inherits it; it must be 0 again before the real deletion
    // below can succeed.
    ap->a_zero2 = 7;
    EXPECT_DEATH(eval("rename rt {}"), "corrupt application struct");
    ap->a_zero2 = 0;
    EXPECT_EQ(eval("rename rt {}"), TCL_OK);
}

}  // namespace
