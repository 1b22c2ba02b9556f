// The subprocess I/O handlers: flags per pipe, contexts without the binding's record, and a
// child's output reaching its handler while the event loop runs.

#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include <geocmd/ged.h>
#include <tclbind/tclbind.h>
#include <zu/process.h>

namespace {

// Runs a shell script and fills in just enough of a subprocess record for the handlers. sub points
// at the context in the same object, so a Child must not be copied or moved.
struct Child {
    ged context{};
    ged_subprocess sub{};
    zu_process *proc = nullptr;
    explicit Child(const char *script) {
        const char *argv[] = {"/bin/sh", "-c", script, nullptr};
        zu_process_create(&proc, argv, 0);
        sub.process = proc;
        sub.context = &context;
    }
    ~Child() {
        // Waits for the child so that none is left behind. proc stays null if the process did not
        // start, which the tests assert against first.
        if (proc) zu_process_wait(nullptr, proc, 0);
    }
};

TEST(IoHandlers, WithoutIoDataNothingIsWatched) {
    Child c("exit 0");
    ASSERT_NE(c.proc, nullptr);
    riravu_create_io_handler(&c.sub, 1, [](void *, int) {}, nullptr);
    // The sum is 0 when none of the three flags is set.
    EXPECT_EQ(c.sub.stdin_watched + c.sub.stdout_watched + c.sub.stderr_watched, 0);
    // Stopping what never started, or pipe 3, is harmless.
    riravu_delete_io_handler(&c.sub, 1);
    riravu_delete_io_handler(&c.sub, 3);
    riravu_delete_io_handler(nullptr, 1);
}

TEST(IoHandlers, EachPipeHasItsOwnFlag) {
    // The sleep keeps the child alive and silent while handlers are put on and taken off.
    Child c("sleep 1");
    ASSERT_NE(c.proc, nullptr);
    // File handlers live in the notifier of an interpreter's thread.
    Tcl_Interp *interp = Tcl_CreateInterp();
    riravu_io_data *io = riravu_create_io_data();
    io->watch_mask = TCL_READABLE;
    c.context.ged_io_data = io;
    riravu_create_io_handler(&c.sub, 2, [](void *, int) {}, nullptr);
    EXPECT_EQ(c.sub.stderr_watched, 1);
    EXPECT_EQ(c.sub.stdout_watched, 0);
    EXPECT_EQ(c.sub.stdin_watched, 0);
    // Both pipes are watched for a moment, so removing pipe 2 shows that the flag of pipe 1 is
    // left alone.
    riravu_create_io_handler(&c.sub, 1, [](void *, int) {}, nullptr);
    riravu_delete_io_handler(&c.sub, 2);
    EXPECT_EQ(c.sub.stderr_watched, 0);
    EXPECT_EQ(c.sub.stdout_watched, 1);
    riravu_delete_io_handler(&c.sub, 1);
    EXPECT_EQ(c.sub.stdout_watched, 0);
    riravu_destroy_io_data(io);
    riravu_destroy_io_data(nullptr);
    Tcl_DeleteInterp(interp);
}

TEST(IoHandlers, ChildOutputReachesTheHandlerUnderVwait) {
    Child c("echo hello");
    ASSERT_NE(c.proc, nullptr);
    Tcl_Interp *interp = Tcl_CreateInterp();
    riravu_io_data *io = riravu_create_io_data();
    io->interp = interp;
    io->watch_mask = TCL_READABLE;
    c.context.ged_io_data = io;
    // The handler gets the address of st, so st must outlive it; the handler is removed before the
    // test returns.
    struct State {
        Tcl_Interp *interp;
        zu_process *proc;
        std::string got;
    } st{interp, c.proc, {}};
    riravu_create_io_handler(
        &c.sub, 1,
        [](void *cd, int) {
            auto *s = static_cast<State *>(cd);
            char buf[64];
            int n = 0;
            // Reads at most 63 bytes, and n says how many came, so the text is appended by count
            // and not as a terminated string.
            zu_process_read(buf, &n, s->proc, 1, sizeof buf - 1);
            if (n > 0) s->got.append(buf, static_cast<size_t>(n));
            // Ends the vwait below, also when nothing was read.
            Tcl_SetVar2(s->interp, "done", nullptr, "1", TCL_GLOBAL_ONLY);
        },
        &st);
    // If the handler never runs, the timer sets done to "timeout" after five seconds, so the test
    // fails instead of hanging.
    ASSERT_EQ(Tcl_Eval(interp, "after 5000 {set done timeout}; vwait done; set done"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(interp), "1");
    EXPECT_NE(st.got.find("hello"), std::string::npos);
    riravu_delete_io_handler(&c.sub, 1);
    riravu_destroy_io_data(io);
    Tcl_DeleteInterp(interp);
}

}  // namespace
