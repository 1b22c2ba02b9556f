// The ray-trace object on a region of one sphere: partitions as text, the settings, the status
// of preparation, the cell description, reading objects by name and path, and bad records.

#include <gtest/gtest.h>
#include <tcl.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <geocmd/commands.h>
#include <geocmd/ged.h>
#include <tclbind/tclbind.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zu/magic.h>

namespace {

// Builds a database with the sphere s of radius 10 at the origin, the region r.r made of it and
// the group top above that. The region is loaded into a ray-trace instance, and the command rt
// works on ap_, which points to that instance.
class RtObject : public ::testing::Test {
  protected:
    void SetUp() override {
        interp_ = Tcl_CreateInterp();
        // The process id and the test's name together keep tests that run side by side off each
        // other's file.
        path_ = testing::TempDir() + "rt_obj_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name() + ".g";
        std::remove(path_.c_str());
        gedp_ = ged_open("db", path_.c_str(), 0);
        ASSERT_NE(gedp_, nullptr);
        run_ged({"in", "s", "sph", "0", "0", "0", "10"});
        run_ged({"r", "r.r", "u", "s"});
        run_ged({"g", "top", "r.r"});
        rtip_ = rt_new_rti(gedp_->dbip);
        ASSERT_NE(rtip_, nullptr);
        // Only r.r is loaded, not top, which is why hits report the region as /r.r.
        ASSERT_EQ(rt_gettree(rtip_, "r.r"), 0);
        // The guard number has to be set by hand, because the command ends the process when it is
        // wrong. The rest of ap_ starts at zero, so the settings do too.
        ap_.a_magic = RT_APPLICATION_MAGIC;
        ap_.a_rt_i = rtip_;
        // There is no delete procedure: ap_ is a member of the fixture, so deleting the command
        // must not free it.
        Tcl_CreateCommand(interp_, "rt", riravu_rt, &ap_, nullptr);
    }
    void TearDown() override {
        // The order matters: first the command that uses ap_, then the ray-trace instance, then
        // the database that the instance was built from.
        Tcl_DeleteInterp(interp_);
        rt_free_rti(rtip_);
        ged_close(gedp_);
        std::remove(path_.c_str());
    }
    void run_ged(std::vector<const char *> av) {
        // The argument array ends with a null pointer that argc does not count, hence the size
        // less one below.
        av.push_back(nullptr);
        // Stays -1 for a command name that none of the branches knows, so a misspelt name fails
        // the assertion.
        int rc = -1;
        const std::string cmd = av[0];
        if (cmd == "in") rc = vud_odov_in(gedp_, static_cast<int>(av.size()) - 1, av.data());
        if (cmd == "r") rc = vud_odov_r(gedp_, static_cast<int>(av.size()) - 1, av.data());
        if (cmd == "g") rc = vud_odov_g(gedp_, static_cast<int>(av.size()) - 1, av.data());
        ASSERT_EQ(rc, 0) << zu_vls_addr(gedp_->ged_result);
    }
    // The result text, with "ERROR: " in front when the script failed.
    std::string eval(const std::string &script) {
        const int rc = Tcl_Eval(interp_, script.c_str());
        const std::string r = Tcl_GetStringResult(interp_);
        return rc == TCL_OK ? r : "ERROR: " + r;
    }
    std::string path_;
    Tcl_Interp *interp_ = nullptr;
    ged *gedp_ = nullptr;
    rt_i *rtip_ = nullptr;
    application ap_{};
};

TEST_F(RtObject, ShootsThroughTheSphere) {
    const std::string r = eval("rt shootray {0 0 100} dir {0 0 -1}");
    // The ray starts at z = 100 and goes down. It enters the sphere at z = 10 after 90 units and
    // leaves at z = -10 after 110.
    EXPECT_EQ(r.rfind("{in {dist 90 point {0 0 10} normal {0 0 1}", 0), 0u) << r;
    EXPECT_NE(r.find("\nout {dist 110 point {0 0 -10} normal {0 0 -1}"), std::string::npos) << r;
    // Both curvatures have the size 1/10 for a radius of 10.
    EXPECT_NE(r.find("c1 -0.1 c2 -0.1 pdir {0 -1 0} surfno 0 solid s}"), std::string::npos) << r;
    EXPECT_EQ(r.substr(r.size() - 14), "\nregion /r.r}\n") << r;
    // One partition, and the unnormalised "at" form gives the same first hit.
    EXPECT_EQ(r.find("{in", 1), std::string::npos);
    // at names a point to aim for: {0 0 50} less {0 0 100} is {0 0 -50}, the same way down as dir
    // {0 0 -1}.
    const std::string at = eval("rt shootray -R {0 0 100} at {0 0 50}");
    EXPECT_EQ(at.rfind("{in {dist 90 ", 0), 0u) << at;
    EXPECT_EQ(eval("rt shootray {0 0 100} dir {0 0 2}"), "");  // away from the sphere: a miss
    // At x = y = 100 the ray passes far outside the radius of 10. A miss is an empty result, not
    // an error.
    EXPECT_EQ(eval("rt shootray {100 100 100} dir {0 0 -1}"), "");
    // The keyword is not compared in full: dash is taken as dir, while bogus is refused.
    EXPECT_EQ(eval("rt shootray {0 0 100} dash {0 0 -1}").rfind("{in {dist 90 ", 0), 0u);
    EXPECT_EQ(eval("rt shootray {0 0 100} bogus {0 0 -1}"),
              "ERROR: wrong ray keyword: 'bogus', should be one of 'dir' or 'at'");
    EXPECT_EQ(eval("rt shootray {0 0} dir {0 0 -1}"), "ERROR: badly formatted point: 0 0");
    EXPECT_EQ(eval("rt shootray {0 0 1} dir {0 -1}"), "ERROR: badly formatted vector: 0 -1");
    EXPECT_EQ(eval("rt shootray -x {0 0 1} dir {0 0 -1}"),
              "ERROR: wrong # args: should be \"rt shootray [-R] {P} dir|at {V}\"");
}

TEST_F(RtObject, SettingsAndDispatch) {
    // Without a value the command reads the setting; with one it stores it and returns the new
    // value. The 3 stored next is still there for the later calls.
    EXPECT_EQ(eval("rt onehit"), "0");
    EXPECT_EQ(eval("rt onehit 3"), "3");
    EXPECT_EQ(eval("rt set"), "{onehit 3} {no_bool 0} {bot_reverse_normal_disabled 0}");
    EXPECT_EQ(eval("rt no_bool 1"), "1");
    EXPECT_EQ(eval("rt set onehitXYZ"), "3");  // the name matches by prefix
    EXPECT_EQ(eval("rt set bot_reverse_normal_disabled 2"), "2");
    // The command holds the address of ap_, so the new value can be seen in the fixture directly.
    EXPECT_EQ(ap_.a_bot_reverse_normal_disabled, 2);
    EXPECT_EQ(eval("rt set onehit x"), "ERROR: rt set: bad val - x, must be an integer");
    // The match works from the start of the word only: "hit" is part of onehit but does not begin
    // with it.
    EXPECT_EQ(eval("rt set hit"),
              "ERROR: rt set: bad val - hit, must be one of the following: onehit, no_bool, or "
              "bot_reverse_normal_disabled");
    EXPECT_EQ(eval("rt set a b c"), "ERROR: rt set: [vname [val]]");
    EXPECT_EQ(eval("rt onehit 1 2"), "ERROR: wrong # args: should be \"rt onehit [#]\"");
    EXPECT_EQ(eval("rt nosuch"),
              "ERROR: unknown LIBTRACER command 'nosuch'; must be one of: shootray onehit "
              "no_bool check prep cutter set");
    EXPECT_EQ(eval("rt"), "ERROR: wrong # args: should be \"rt command [args...]\"");
    // An empty result means that check found nothing to report.
    EXPECT_EQ(eval("rt check"), "");
}

TEST_F(RtObject, PrepOnceThenStatusAndCells) {
    // Without arguments prep only reports. Nothing has been built yet, so needprep is 1 and the
    // node counts are 0.
    const std::string before = eval("rt prep");
    EXPECT_EQ(before.rfind("hasty_prep 0 dont_instance 0 useair 0 needprep 1 space_partition_type "
                           "NUBSP n_cutnode 0 n_boxnode 0 n_empty 0 maxdepth 0 maxlen 0",
                           0),
              0u)
        << before;
    // With arguments the model is really prepared: needprep goes to 0 and the 1 appears as
    // hasty_prep, while useair stays 0.
    EXPECT_EQ(eval("rt prep x 1").rfind("hasty_prep 1 dont_instance 0 useair 0 needprep 0", 0), 0u);
    // Preparation works once per instance; a further call with arguments is an error, not a second
    // run.
    EXPECT_EQ(eval("rt prep 1"),
              "ERROR: rt prep invoked when model has already been prepped.\n");
    // Cells come from preparation, so this has to follow it. The kind of the first cell is left
    // open, and only a boxnode is expected to list s among its solids.
    const std::string cell = eval("rt cutter 0 {0 0 100} dir {0 0 -1}");
    EXPECT_EQ(cell.rfind("type ", 0), 0u) << cell;
    if (cell.rfind("type boxnode", 0) == 0) EXPECT_NE(cell.find("solids {s }"), std::string::npos) << cell;
    // The ray does not pass through that many cells, which is reported as an error.
    EXPECT_EQ(eval("rt cutter 100000 {0 0 100} dir {0 0 -1}"),
              "ERROR: rt_cell_n_on_ray() failed to find cell 100000");
}

TEST_F(RtObject, ImportByNameAndPath) {
    rt_wdb *wdb = wdb_dbopen(gedp_->dbip, RT_WDB_TYPE_DB_DISK);
    ASSERT_NE(wdb, nullptr);
    rt_db_internal ip;
    EXPECT_EQ(riravu_rt_import_from_path(interp_, &ip, "s", wdb), TCL_OK);
    // Each successful import fills ip with data that must be freed before ip is used again.
    rt_db_free_internal(&ip);
    // The path goes from the group through the region down to the sphere, and each step has to
    // exist.
    EXPECT_EQ(riravu_rt_import_from_path(interp_, &ip, "top/r.r/s", wdb), TCL_OK)
        << Tcl_GetStringResult(interp_);
    rt_db_free_internal(&ip);
    // Clears the earlier text so that the comparison below sees only what the next call leaves.
    Tcl_ResetResult(interp_);
    EXPECT_EQ(riravu_rt_import_from_path(interp_, &ip, "nosuch", wdb), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp_), "nosuch: not found\n");
    Tcl_ResetResult(interp_);
    // top exists but zz does not. The message for a path quotes the whole path, unlike the one for
    // a single name.
    EXPECT_EQ(riravu_rt_import_from_path(interp_, &ip, "top/zz", wdb), TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp_),
                 "riravu_rt_import_from_path: 'top/zz' contains unknown object names\n");
}

TEST_F(RtObject, RtPackage) {
    // The Rt package can be set up alone, without riravu_init.
    EXPECT_EQ(Rt_Init(interp_), TCL_OK);
    EXPECT_EQ(eval("package present Rt"), "7.44.0");
}

using RtObjectDeathTest = RtObject;

TEST_F(RtObjectDeathTest, CorruptApplicationIsFatal) {
    // Changed in the parent so that the child process inherits it. Even reading a setting must
    // stop at the guard number.
    ap_.a_magic = 0x12345678u;
    EXPECT_DEATH(eval("rt onehit"), "application");
    ap_.a_magic = RT_APPLICATION_MAGIC;
    // The true value is kept and put back, because TearDown still has to free this instance.
    const uint32_t m = rtip_->magic;
    rtip_->magic = 1;
    EXPECT_DEATH(eval("rt onehit"), "rt_i");
    rtip_->magic = m;
}

}  // namespace
