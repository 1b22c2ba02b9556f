// The command executor and the per-command callbacks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <geocmd/plugin.h>

#include "geocmd_fixture.h"

using namespace geocmd_test;

namespace {

// What a callback saw.
struct Seen {
    int calls = 0;
    int argc = -1;
    std::string argv0;
    int ret = 0;
};

int record_clbk(int argc, const char *argv[], ged *, void *data) {
    Seen *s = static_cast<Seen *>(data);
    s->calls++;
    s->argc = argc;
    s->argv0 = argc > 0 ? argv[0] : "";
    return s->ret;
}

int host_cmd_runs = 0;
int host_cmd(ged *, int, const char **) {
    host_cmd_runs++;
    return GED_OK;
}

int self_runs(ged *gedp, int, const char **) {
    return run(gedp, {"exec_test_self"});
}

class Exec : public ::testing::Test {
protected:
    void SetUp() override {
        gedp_ = ged_create();
        zu_plugin_cmd_register("exec_test_host", host_cmd);
        zu_plugin_cmd_register("exec_test_self", self_runs);
    }
    void TearDown() override { ged_destroy(gedp_); }
    ged *gedp_ = nullptr;
};

}  // namespace

TEST_F(Exec, ArgumentVectorEdges) {
    Seen seen;
    ASSERT_EQ(ged_clbk_set(gedp_, "ls", -1, record_clbk, &seen), GED_OK);
    seen.ret = 7;  // keep the command itself from running

    // A null last entry is dropped.
    const char *trailing[] = {"ls", nullptr};
    EXPECT_EQ(vud_odov(gedp_, 2, trailing), 7);
    EXPECT_EQ(seen.argc, 1);

    // A null entry before the last is refused.
    {
        LogCapture log;
        const char *leading[] = {nullptr, "ls"};
        EXPECT_EQ(vud_odov(gedp_, 2, leading), GED_ERROR);
        EXPECT_EQ(log.text(), "INTERNAL ERROR: vud_odov() argv[0] is NULL (argc=2)\n");
    }
    EXPECT_EQ(seen.calls, 1);

    // The base name of a path names the command.
    LogCapture log;
    EXPECT_EQ(run(gedp_, {"/opt/x/ls"}), 7);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.argv0, "/opt/x/ls");

    // Nothing to run at all.
    EXPECT_EQ(vud_odov(gedp_, 0, trailing), GED_ERROR);
    EXPECT_EQ(vud_odov(nullptr, 1, trailing), GED_ERROR);
    EXPECT_EQ(vud_odov(gedp_, 1, nullptr), GED_ERROR);
}

TEST_F(Exec, UnknownNameAppendsToTheResult) {
    zu_vls_strcpy(gedp_->ged_result, "before ");
    EXPECT_EQ(run(gedp_, {"no_such_command"}), GED_ERROR | GED_UNKNOWN);
    EXPECT_EQ(result_of(gedp_), "before unknown command: no_such_command");
    EXPECT_EQ(gedp_->ged_result_lines->ret, 17);

    // A vector whose only entry is null leaves the empty name.
    zu_vls_trunc(gedp_->ged_result, 0);
    const char *only_null[] = {nullptr};
    EXPECT_EQ(vud_odov(gedp_, 1, only_null), 17);
    EXPECT_EQ(result_of(gedp_), "unknown command: ");
}

TEST_F(Exec, HostCommandRunsAndStoresItsFlags) {
    host_cmd_runs = 0;
    EXPECT_EQ(run(gedp_, {"exec_test_host"}), GED_OK);
    EXPECT_EQ(host_cmd_runs, 1);
    EXPECT_EQ(gedp_->ged_result_lines->ret, GED_OK);
}

TEST_F(Exec, CallbacksAreKeyedByFunction) {
    Seen seen;
    EXPECT_EQ(ged_clbk_set(gedp_, "opendb", 1, record_clbk, &seen), GED_OK);
    EXPECT_EQ(ged_clbk_set(gedp_, "opendb", 1, record_clbk, &seen), GED_OVERRIDE);
    for (const char *name : {"open", "reopen", "_kedra_open"}) {
        SCOPED_TRACE(name);
        ged_clbk_func f = nullptr;
        void *d = nullptr;
        EXPECT_EQ(ged_clbk_get(&f, &d, gedp_, name, 1), GED_OK);
        EXPECT_EQ(f, record_clbk);
        EXPECT_EQ(d, &seen);
    }
    // The other modes keep their own registrations.
    ged_clbk_func f = record_clbk;
    void *d = &seen;
    EXPECT_EQ(ged_clbk_get(&f, &d, gedp_, "open", -1), GED_OK);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(d, nullptr);

    // No command carries the name: 17, outputs untouched.
    f = record_clbk;
    d = &seen;
    EXPECT_EQ(ged_clbk_get(&f, &d, gedp_, "no_such_command", 1), 17);
    EXPECT_EQ(f, record_clbk);
    EXPECT_EQ(d, &seen);
    EXPECT_EQ(ged_clbk_set(gedp_, "no_such_command", 1, record_clbk, &seen), 17);
    EXPECT_EQ(ged_clbk_set(gedp_, nullptr, 1, record_clbk, &seen), GED_ERROR);
}

TEST_F(Exec, FailingPreCallbackStopsTheCommandButNotThePostCallback) {
    Seen pre, post;
    pre.ret = 5;
    ged_clbk_set(gedp_, "exec_test_host", -1, record_clbk, &pre);
    ged_clbk_set(gedp_, "exec_test_host", 1, record_clbk, &post);
    host_cmd_runs = 0;
    {
        LogCapture log;
        EXPECT_EQ(run(gedp_, {"exec_test_host"}), 5);
        EXPECT_EQ(log.text(), "error running exec_test_host pre-execution callback\n");
    }
    EXPECT_EQ(host_cmd_runs, 0);
    EXPECT_EQ(post.calls, 1);

    // A failing post-execution callback replaces the flags.
    pre.ret = 0;
    post.ret = 9;
    LogCapture log;
    EXPECT_EQ(run(gedp_, {"exec_test_host"}), 9);
    EXPECT_EQ(host_cmd_runs, 1);
    EXPECT_EQ(log.text(), "error running exec_test_host post-execution callback\n");

    // Hosts can switch the callbacks off.
    gedp_->ged_no_callbacks = 1;
    EXPECT_EQ(run(gedp_, {"exec_test_host"}), GED_OK);
    EXPECT_EQ(host_cmd_runs, 2);
    EXPECT_EQ(pre.calls, 2);
}

TEST_F(Exec, RecursionStopsAfterAHundredNestedRuns) {
    const std::string header =
        "Recursion limit 100 exceeded for command exec_test_self - aborted.  vud_odov call "
        "stack:\n";
    std::string stack;
    for (int k = 0; k < 101; k++) stack += "exec_test_self\n";
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        zu_vls_trunc(gedp_->ged_result, 0);
        EXPECT_EQ(run(gedp_, {"exec_test_self"}), GED_ERROR);
        EXPECT_EQ(result_of(gedp_), header + stack);
    }
}

namespace {

int clbk_self(int argc, const char *argv[], ged *gedp, void *data) {
    int *depth = static_cast<int *>(data);
    (*depth)++;
    auto *f = clbk_self;
    return ged_clbk_exec(gedp->ged_result, gedp, 3, f, argc, argv, gedp, data);
}

}  // namespace

TEST_F(Exec, CallbackRecursionLimit) {
    int depth = 0;
    EXPECT_EQ(ged_clbk_exec(gedp_->ged_result, gedp_, 3, clbk_self, 0, nullptr, gedp_, &depth),
              GED_ERROR);
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(result_of(gedp_), "Callback recursion limit 3 exceeded.  vud_odov call stack:\n");
    EXPECT_EQ(ged_clbk_exec(nullptr, gedp_, 1, nullptr, 0, nullptr, gedp_, nullptr), GED_ERROR);
}

TEST_F(Exec, TimingLineWithAnEmptyVariable) {
    setenv("VUD_ODOV_TIME", "", 1);
    LogCapture log;
    run(gedp_, {"exec_test_host"});
    unsetenv("VUD_ODOV_TIME");
    EXPECT_EQ(log.text().rfind("exec_test_host time: ", 0), 0u) << log.text();
}
