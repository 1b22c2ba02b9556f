// Creation, opening and release of the command context.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <zu/malloc.h>
#include <zu/process.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>
#include <zv/view_set.h>

#include "geocmd_fixture.h"
#include "ged_private.h"

using namespace geocmd_test;

TEST(GedLifecycle, CreateHasOnlyTheDefaultViewAndEmptyChannels) {
    ged *gedp = ged_create();
    ASSERT_NE(gedp, nullptr);
    ASSERT_NE(gedp->ged_current_view, nullptr);
    zu_ptbl *views = zv_set_views(&gedp->ged_views);
    // The count is asserted before the entry is read, so an empty table stops the test here.
    ASSERT_EQ(views->count, 1);
    EXPECT_EQ(ZU_PTBL_GET(views, 0), gedp->ged_current_view);
    // The default view is entered in two tables: the view set, and the list of views that the
    // context itself owns and has to release.
    ASSERT_EQ(gedp->ged_owned_views.count, 1);
    EXPECT_EQ(ZU_PTBL_GET(&gedp->ged_owned_views, 0), gedp->ged_current_view);
    EXPECT_STREQ(zu_vls_cstr(&gedp->ged_current_view->gv_name), "default");
    EXPECT_EQ(zu_vls_strlen(gedp->ged_result), 0u);
    EXPECT_EQ(zu_vls_strlen(gedp->ged_log), 0u);
    EXPECT_EQ(gedp->ged_result_lines->ret, 1);
    EXPECT_EQ(gedp->dbip, nullptr);
    ASSERT_NE(gedp->i, nullptr);
    EXPECT_EQ(gedp->i->magic, GED_MAGIC);
    ASSERT_NE(gedp->i->ged_gdp, nullptr);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(gedp->i->ged_gdp->gd_headDisplay));
    EXPECT_STREQ(zu_vls_cstr(&gedp->i->ged_gdp->gd_qray_basename), "query_ray");
    ged_destroy(gedp);
}

// Released scene objects leave their vector-list chunks on the view set's free list; the
// context that frees the set frees them too.
TEST(GedLifecycle, DestroyFreesTheChunksOfReleasedSceneObjects) {
    // Allocations minus frees is the number of blocks still held. Taking it before the context
    // exists makes the final comparison cover everything the context and its views acquired.
    const uint64_t held = zu_n_malloc - zu_n_free;
    ged *gedp = ged_create();
    zv_scene_obj *o = zv_obj_get(gedp->ged_current_view, ZV_DB_OBJS);
    ASSERT_NE(o, nullptr);
    const point_t p = {1, 2, 3};
    // Appending a point makes the object take a chunk, using the free list that its vlfree points
    // to.
    zv_vlist_append(o->vlfree, &o->vlist, p, ZV_VLIST_LINE_MOVE);
    zv_obj_put(o);
    // If the chunk were not on the free list at this point, the final balance would say nothing
    // about freeing that list.
    ASSERT_FALSE(ZU_LIST_IS_EMPTY(&gedp->ged_views.i->vlfree));
    ged_destroy(gedp);
    EXPECT_EQ(zu_n_malloc - zu_n_free, held);
}

TEST(GedLifecycle, NullArgumentsDoNothing) {
    ged_init(nullptr);
    ged_free(nullptr);
    ged_destroy(nullptr);
    ged_close(nullptr);
    ged_subprocesses_terminate(nullptr);
    // The null here is the address argument; the type word is a valid one.
    EXPECT_EQ(ged_open("db", nullptr, 0), nullptr);
}

TEST(GedOpen, DbOnMissingFileCreatesV5UnlessExistingOnly) {
    ScratchDir dir;
    std::string path = dir.file("new.g");
    {
        LogCapture log;
        // A third argument of 1 accepts only existing files. A missing one gives null without a
        // log message and without leaving a file behind.
        EXPECT_EQ(ged_open("db", path.c_str(), 1), nullptr);
        EXPECT_EQ(log.text(), "");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    ged *gedp = ged_open("db", path.c_str(), 0);
    ASSERT_NE(gedp, nullptr);
    ASSERT_NE(gedp->dbip, nullptr);
    EXPECT_EQ(db_version(gedp->dbip), 5);
    EXPECT_TRUE(std::filesystem::exists(path));
    ged_close(gedp);

    // Reopened, the file is read, not created again.
    gedp = ged_open("db", path.c_str(), 1);
    // The 1 would refuse a missing file, so success shows that the first context left a usable
    // database on disk.
    ASSERT_NE(gedp, nullptr);
    EXPECT_EQ(db_version(gedp->dbip), 5);
    ged_close(gedp);
}

TEST(GedOpen, FileTypeMakesANewFile) {
    ScratchDir dir;
    std::string path = dir.file("made.g");
    ged *gedp = ged_open("file", path.c_str(), 0);
    ASSERT_NE(gedp, nullptr);
    EXPECT_EQ(db_version(gedp->dbip), 5);
    ged_close(gedp);
    // Missing parent folders are not created, so the new file cannot be made.
    EXPECT_EQ(ged_open("file", dir.file("no/such/folder.g").c_str(), 0), nullptr);
}

// A type word other than "db" or "file" reads a database address from text; only null or a
// database the library holds is accepted, anything else is never dereferenced.
TEST(GedOpen, AddressTypesAcceptOnlyHeldDatabases) {
    struct Case {
        const char *name;
        const char *type;
        bool from_file;  // the address of a file database, else null (a new in-memory one)
        bool ok;
    };
    // A null address means "make a new database" only for the in-memory types. The disk type needs
    // one that belongs to a file, so its null case must fail.
    const Case cases[] = {
        {"disk of a file", "disk", true, true},
        {"disk append of a file", "disk_append", true, true},
        {"in memory", "inmem", false, true},
        {"in memory append", "inmem_append", false, true},
        {"disk of a new in-memory database", "disk", false, false},
    };
    ScratchDir dir;
    // This context holds the database open for the whole loop, which keeps its address acceptable
    // to the later opens.
    ged *file_ctx = ged_open("db", dir.file("held.g").c_str(), 0);
    ASSERT_NE(file_ctx, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The text for a null address, replaced below when the case needs the address of the
        // file's database.
        char text[64] = "0x0";
        if (c.from_file)
            std::snprintf(text, sizeof(text), "%p", static_cast<void *>(file_ctx->dbip));
        ged *gedp = ged_open(c.type, text, 0);
        if (!c.ok) {
            EXPECT_EQ(gedp, nullptr);
            continue;
        }
        ASSERT_NE(gedp, nullptr);
        ASSERT_NE(gedp->dbip, nullptr);
        EXPECT_EQ(gedp->dbip->magic, DBI_MAGIC);
        if (c.from_file) {
            // The new context shares the database that is already open and does not make its own.
            EXPECT_EQ(gedp->dbip, file_ctx->dbip);
        }
        // Closing this context must not close the shared database, since file_ctx and the next
        // case still use it.
        ged_close(gedp);
    }
    ged_close(file_ctx);

    LogCapture log;
    // The address would do for a new in-memory database, so it is the unknown type word alone that
    // is refused.
    EXPECT_EQ(ged_open("bogus", "0x0", 0), nullptr);
    EXPECT_EQ(log.text(), "wdb_open bogus target type not recognized");

    log.clear();
    EXPECT_EQ(ged_open("inmem", "not an address", 0), nullptr);
    // A readable address that belongs to no database. It has to be refused by comparing it with
    // the held ones, because reading a struct db_i there would run past the int.
    int local = 0;
    char text[64];
    std::snprintf(text, sizeof(text), "%p", static_cast<void *>(&local));
    EXPECT_EQ(ged_open("inmem", text, 0), nullptr);
    // The log was cleared before the two calls, and only the second leaves a message: text that
    // does not parse as an address fails silently.
    EXPECT_EQ(log.text(), std::string("ged_open: ") + text + " is not an open database\n");
}

TEST(GedOpen, TwoContextsOnOneHeldDatabaseCloseIndependently) {
    ged *first = ged_open("inmem", "0x0", 0);
    ASSERT_NE(first, nullptr);
    char text[64];
    std::snprintf(text, sizeof(text), "%p", static_cast<void *>(first->dbip));
    ged *second = ged_open("inmem", text, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->dbip, first->dbip);
    // The first close gives up one use of the database. Were it freed here, the check on the
    // second context would read released memory.
    ged_close(first);
    // The database is still open for the second context.
    EXPECT_EQ(second->dbip->magic, DBI_MAGIC);
    ged_close(second);
    // Once both are closed the address is no longer accepted.
    LogCapture log;
    // The text still holds the old address, which now refers to nothing. The capture keeps the
    // refusal message out of the test output.
    EXPECT_EQ(ged_open("inmem", text, 0), nullptr);
}

TEST(GedFree, RemovesTheLogHookOfItsLog) {
    ged *gedp = ged_create();
    // The hook is given the context's own log string to write to, and that string goes away with
    // the context.
    zu_log_add_hook(_ged_log_hook, gedp->ged_log);
    zu_log("captured");
    EXPECT_STREQ(zu_vls_cstr(gedp->ged_log), "captured");
    ged_destroy(gedp);
    // With the hook gone this goes to the next hook, not into freed memory.
    LogCapture log;
    zu_log("after");
    EXPECT_EQ(log.text(), "after");
}

TEST(GedDmCtx, StoresReplacesAndFindsByName) {
    ged *gedp = ged_create();
    int a = 0, b = 0;
    EXPECT_EQ(ged_dm_ctx_get(gedp, "x"), nullptr);
    ged_dm_ctx_set(gedp, "x", &a);
    // A second set under the same name replaces the first pointer. Both point to local variables,
    // so the context may keep them but must not free them.
    ged_dm_ctx_set(gedp, "x", &b);
    EXPECT_EQ(ged_dm_ctx_get(gedp, "x"), &b);
    EXPECT_EQ(ged_dm_ctx_get(gedp, "y"), nullptr);
    EXPECT_EQ(ged_dm_ctx_get(gedp, nullptr), nullptr);
    ged_destroy(gedp);
}

namespace {

// The handler is a plain function that gets no context from the test, so its call count and the
// context to refresh are kept here. The test sets both before use.
int refresh_calls = 0;
ged *refresh_ctx = nullptr;
// The first and second calls start another refresh from inside the handler and the third does not,
// which limits the nesting to three levels.
void nested_refresh(void *) {
    if (++refresh_calls < 3) ged_refresh_cb(refresh_ctx);
}

}  // namespace

TEST(GedHostCallbacks, NestedCallWarnsAndStillRuns) {
    ged *gedp = ged_create();
    refresh_ctx = gedp;
    refresh_calls = 0;
    gedp->ged_refresh_handler = nested_refresh;
    LogCapture log;
    ged_refresh_cb(gedp);
    EXPECT_EQ(refresh_calls, 3);
    // Three calls give two warnings, because the outermost one is not recursive.
    EXPECT_EQ(log.text(), "Warning - recursive call of gedp->ged_refresh_handler!\n"
                          "Warning - recursive call of gedp->ged_refresh_handler!\n");
    // The depth counter has to be back at zero, or the next ordinary refresh would be taken for a
    // recursive one.
    EXPECT_EQ(gedp->ged_cb_state->ged_refresh_handler_cnt, 0);
    // Without a handler nothing happens.
    gedp->ged_refresh_handler = nullptr;
    ged_refresh_cb(gedp);
    EXPECT_EQ(refresh_calls, 3);
    ged_destroy(gedp);
}

namespace {

int delete_hook_calls = 0;
// Counts calls and ignores which child they are for, so the test can check only the total.
void count_delete(ged_subprocess *, int) {
    delete_hook_calls++;
}

// Starts a child and enters it in the context's table by hand, as a command that runs a program
// would. The record needs its magic number and context before it can be handled as one of the
// context's subprocesses.
ged_subprocess *start_sleeper(ged *gedp) {
    auto *rrp = static_cast<ged_subprocess *>(zu_calloc(1, sizeof(ged_subprocess), "test"));
    rrp->magic = GED_SUBPROCESS_MAGIC;
    rrp->context = gedp;
    // Thirty seconds is far longer than the test takes, so a child found dead was ended by the
    // terminate call and did not simply finish.
    const char *av[] = {"sleep", "30", nullptr};
    zu_process_create(&rrp->process, av, 0);
    zu_ptbl_ins(&gedp->ged_subprocesses, rrp);
    return rrp;
}

}  // namespace

TEST(GedSubprocesses, TerminateEndsEveryChildAndEmptiesTheTable) {
    ged *gedp = ged_create();
    gedp->ged_delete_io_handler = count_delete;
    delete_hook_calls = 0;
    std::vector<int> pids;
    for (int k = 0; k < 3; k++) pids.push_back(zu_process_pid(start_sleeper(gedp)->process));
    // Without this check a child that failed to start would pass the later test for being dead.
    for (int pid : pids) ASSERT_GT(pid, 0);
    ged_subprocesses_terminate(gedp);
    // The hook runs three times for each child, which makes nine calls for three children.
    EXPECT_EQ(delete_hook_calls, 9);
    EXPECT_EQ(gedp->ged_subprocesses.count, 0);
    for (int pid : pids) EXPECT_FALSE(zu_pid_alive(pid));
    ged_destroy(gedp);
}

TEST(GedDeath, BadMagicIsFatal) {
    ged *gedp = ged_create();
    // EXPECT_DEATH runs its statement in a separate process, so this one carries on with the bad
    // number in place. The true value is kept so that the context can be released normally at the
    // end.
    uint32_t saved = gedp->i->magic;
    gedp->i->magic = 0x12345678;
    EXPECT_DEATH(ged_clbk_set(gedp, "ls", -1, nullptr, nullptr), "bad pointer");
    EXPECT_DEATH(ged_dm_ctx_get(gedp, "x"), "bad pointer");
    EXPECT_DEATH(run(gedp, {"ls"}), "bad pointer");
    gedp->i->magic = saved;
    ged_destroy(gedp);

    // A released context has no private part left.
    ged dead{};
    // Value initialisation sets every pointer to null, so the private part is missing altogether.
    // That gives a different message from a private part whose magic number is wrong.
    EXPECT_DEATH(ged_dm_ctx_set(&dead, "x", nullptr), "NULL ged pointer");
}
