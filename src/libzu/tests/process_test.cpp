// Tests of child processes: starting programs with piped streams, reading and waiting with and
// without limits, running functions in forked children, and the interactive-terminal test.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zu/malloc.h>
#include <zu/process.h>
#include <zu/vls.h>

#include <string>
#include <vector>

namespace {

// Reads a descriptor to end of file.
std::string read_all(int fd) {
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t got = read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buf, static_cast<size_t>(got));
    }
    return text;
}

zu_process *start(std::vector<const char *> args, int opts = 0) {
    args.push_back(nullptr);
    zu_process *p = nullptr;
    zu_process_create(&p, args.data(), opts);
    return p;
}

TEST(ProcessCreate, FeedsInputAndReadsOutput) {
    zu_process *p = start({"/bin/cat"});
    ASSERT_NE(p, nullptr);
    EXPECT_GT(zu_process_pid(p), 0);

    const char *cmd = nullptr;
    const char *const *argv = nullptr;
    EXPECT_EQ(zu_process_args_n(p, &cmd, &argv), 1);
    EXPECT_STREQ(cmd, "/bin/cat");
    EXPECT_STREQ(argv[0], "/bin/cat");
    EXPECT_EQ(argv[1], nullptr);

    FILE *in = zu_process_file_open(p, 0);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(zu_process_file_open(p, 0), in);  // made once
    fputs("line one\nline two\n", in);
    zu_process_file_close(p, 0);  // end of input for the child
    EXPECT_EQ(p->fp_in, nullptr);
    EXPECT_EQ(zu_process_fileno(p, 0), -1);

    FILE *out = zu_process_file_open(p, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(zu_process_file_open(p, 1), out);
    std::string text;
    char line[64];
    while (fgets(line, sizeof line, out)) text += line;
    EXPECT_EQ(text, "line one\nline two\n");
    EXPECT_EQ(zu_process_wait_n(&p, 0), 0);
    EXPECT_EQ(p, nullptr);
}

TEST(ProcessCreate, MissingProgramExitsWithSixteen) {
    zu_process *p = start({"/nonexistent/zarvik-no-such-program", "x"});
    ASSERT_NE(p, nullptr);
    const int pid = zu_process_pid(p);
    ASSERT_GT(pid, 0);
    // The perror line names the program.
    EXPECT_NE(read_all(zu_process_fileno(p, 2)).find("zarvik-no-such-program"), std::string::npos);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 16);
    EXPECT_EQ(zu_process_wait_n(&p, 0), 0);  // the child is gone already
}

TEST(ProcessCreate, MissingProgramWaitReportsZero) {
    zu_process *p = start({"zarvik-no-such-program-on-path"});
    ASSERT_GT(zu_process_pid(p), 0);
    EXPECT_EQ(zu_process_wait_n(&p, 0), 0);
}

TEST(ProcessCreate, ChildHasNoInheritedDescriptors) {
    // One descriptor inside and one far outside the low range.
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(dup2(fd, 7), 7);
    ASSERT_EQ(dup2(fd, 50), 50);
    zu_process *p = start({"/bin/sh", "-c",
                           "if [ -e /proc/$$/fd/7 ] || [ -e /proc/$$/fd/50 ]; then echo open; "
                           "else echo closed; fi"});
    EXPECT_EQ(read_all(zu_process_fileno(p, 1)), "closed\n");
    EXPECT_EQ(zu_process_wait_n(&p, 0), 0);
    close(50);
    close(7);
    close(fd);
}

TEST(ProcessCreate, ErrAsOutJoinsBothStreams) {
    // Far more standard output than a pipe holds: the child must not block on an unread pipe.
    zu_process *p =
        start({"/bin/sh", "-c", "head -c 200000 /dev/zero; echo err >&2"}, ZU_PROCESS_ERR_AS_OUT);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zu_process_fileno(p, 1), zu_process_fileno(p, 2));
    FILE *out = zu_process_file_open(p, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(zu_process_file_open(p, 2), out);  // one descriptor, one stream
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, got);
    EXPECT_EQ(text.size(), 200004u);
    EXPECT_EQ(text.substr(text.size() - 4), "err\n");
    zu_process_file_close(p, 2);  // closes the shared stream once, clearing both slots
    EXPECT_EQ(p->fp_out, nullptr);
    EXPECT_EQ(p->fd_out, -1);
    EXPECT_EQ(p->fd_err, -1);
    EXPECT_EQ(zu_process_wait_n(&p, 0), 0);
}

TEST(ProcessWait, ResultsByHowTheChildEnded) {
    struct Case {
        const char *name;
        const char *script;
        int result;
        int aborted;
    };
    const Case cases[] = {
        {"exit 0", "exit 0", 0, 0},
        {"exit 3", "exit 3", 0, 0},
        {"SIGTERM", "kill -TERM $$", 1067, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_process *p = start({"/bin/sh", "-c", c.script});
        EXPECT_EQ(zu_process_wait_n(&p, 0), c.result);
        EXPECT_EQ(p, nullptr);

        zu_process *q = start({"/bin/sh", "-c", c.script});
        int aborted = 0;
        EXPECT_EQ(zu_process_wait(&aborted, q, 0), c.result);
        EXPECT_EQ(aborted, c.aborted);
    }
}

TEST(ProcessWait, StatusCallReportsTheExitCode) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
        int result;
        int exit_code;
    };
    const Case cases[] = {
        {"exit 0", {"/bin/sh", "-c", "exit 0"}, 0, 0},
        {"exit 1", {"/bin/sh", "-c", "exit 1"}, 0, 1},
        {"exit 255", {"/bin/sh", "-c", "exit 255"}, 0, 255},
        {"missing program", {"/nonexistent/zarvik-no-such-program"}, 0, 16},
        {"SIGTERM", {"/bin/sh", "-c", "kill -TERM $$"}, 1067, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_process *p = start(c.args);
        int code = 12345;
        EXPECT_EQ(zu_process_wait_status(&p, 0, &code), c.result);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(code, c.exit_code);
    }
    // A child killed at the limit did not exit by itself; without an out-pointer the call is
    // the plain wait.
    zu_process *p = start({"/bin/sleep", "1"});
    int code = 0;
    EXPECT_EQ(zu_process_wait_status(&p, 3000, &code), 0);
    EXPECT_EQ(code, -1);
    p = start({"/bin/sh", "-c", "exit 4"});
    EXPECT_EQ(zu_process_wait_status(&p, 0, nullptr), 0);
    code = 0;
    EXPECT_EQ(zu_process_wait_status(nullptr, 0, &code), -1);
    EXPECT_EQ(code, -1);
}

TEST(ProcessWait, LimitInMicrosecondsKillsTheGroup) {
    zu_process *p = start({"/bin/sleep", "1"});
    const int pid = zu_process_pid(p);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(zu_process_wait_n(&p, 3000), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(kill(pid, 0), -1);  // killed and collected
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessWait, BadHandles) {
    EXPECT_EQ(zu_process_wait_n(nullptr, 0), -1);
    zu_process *none = nullptr;
    EXPECT_EQ(zu_process_wait_n(&none, 0), -1);
    EXPECT_EQ(zu_process_wait(nullptr, nullptr, 0), -1);

    // A handle whose child never started is freed without signalling or collecting anything.
    auto *p = static_cast<zu_process *>(zu_calloc(1, sizeof(zu_process), "test handle"));
    p->argv = static_cast<char **>(zu_calloc(1, sizeof(char *), "test argv"));
    p->fd_in = p->fd_out = p->fd_err = -1;
    p->pid = -1;
    EXPECT_EQ(zu_process_wait_n(&p, 0), 0);
    EXPECT_EQ(p, nullptr);
}

TEST(ProcessExec, BuildsTheVector) {
    const char *with_cmd[] = {"/bin/echo", "a", "b"};
    const char *args_only[] = {"a", "b"};
    const char *null_first[] = {nullptr, "b"};
    struct Case {
        const char *name;
        int argc;
        const char **argv;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"vector starts with the command", 3, with_cmd, {"/bin/echo", "a", "b"}},
        {"arguments only", 2, args_only, {"/bin/echo", "a", "b"}},
        {"no arguments", 0, with_cmd, {"/bin/echo"}},
        {"null vector", 2, nullptr, {"/bin/echo"}},
        {"null first entry", 2, null_first, {"/bin/echo"}},  // the null entry ends it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_process *p = nullptr;
        zu_process_exec(&p, "/bin/echo", c.argc, c.argv, 0, 1);
        ASSERT_NE(p, nullptr);
        const char *const *argv = nullptr;
        ASSERT_EQ(zu_process_args(nullptr, &argv, p), static_cast<int>(c.expect.size()));
        std::vector<std::string> got;
        std::string echoed;
        for (int i = 0; argv[i]; i++) {
            got.push_back(argv[i]);
            if (i > 0) echoed += i > 1 ? " " + got.back() : got.back();
        }
        EXPECT_EQ(got, c.expect);
        EXPECT_EQ(read_all(zu_process_fileno(p, 1)), echoed + "\n");
        EXPECT_EQ(zu_process_wait_n(&p, 0), 0);
    }
    zu_process *p = nullptr;
    zu_process_exec(&p, nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(p, nullptr);
}

TEST(ProcessExec, ErrAsOutFlag) {
    const char *argv[] = {"-c", "echo to-err >&2"};
    zu_process *p = nullptr;
    zu_process_exec(&p, "/bin/sh", 2, argv, 1, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(read_all(zu_process_fileno(p, 1)), "to-err\n");
    EXPECT_EQ(zu_process_wait_n(&p, 0), 0);
}

TEST(ProcessRead, ReadsUntilEndOfFile) {
    zu_process *p = start({"/bin/echo", "hi"});
    char buf[16];
    int count = -5;
    std::string text;
    while (zu_process_read(buf, &count, p, 1, sizeof buf) == 1) {
        EXPECT_GT(count, 0);
        text.append(buf, static_cast<size_t>(count));
    }
    EXPECT_EQ(count, 0);  // end of file
    EXPECT_EQ(text, "hi\n");
    EXPECT_EQ(zu_process_read_n(p, 2, sizeof buf, buf), 0);  // nothing on standard error
    EXPECT_EQ(zu_process_wait_n(&p, 0), 0);
}

TEST(ProcessRead, BadArguments) {
    zu_process *p = start({"/bin/echo", "hi"});
    char buf[8];
    struct Case {
        const char *name;
        zu_process *handle;
        int which;
        int n;
        char *buff;
    };
    const Case cases[] = {
        {"zero count", p, 1, 0, buf},       {"null handle", nullptr, 1, 8, buf},
        {"null buffer", p, 1, 8, nullptr},  {"input selector", p, 0, 8, buf},
        {"unknown selector", p, 3, 8, buf},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_process_read_n(c.handle, c.which, c.n, c.buff), -1);
        int count = 7;
        EXPECT_EQ(zu_process_read(c.buff, &count, c.handle, c.which, c.n), -1);
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(read_all(zu_process_fileno(p, 1)), "hi\n");  // nothing was consumed
    EXPECT_EQ(zu_process_wait_n(&p, 0), 0);
}

TEST(ProcessPending, EmptyOpenPipeThenEndOfFile) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(zu_process_pending(fds[0]), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(zu_process_pending(fds[0]), 1);
    char c;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(zu_process_pending(fds[0]), 0);
    close(fds[1]);
    EXPECT_EQ(zu_process_pending(fds[0]), 1);  // end of file is ready too
    close(fds[0]);
    EXPECT_EQ(zu_process_pending(-1), 0);
}

TEST(ProcessInspect, NullHandlesAndBareIds) {
    EXPECT_EQ(zu_process_pid(nullptr), -1);
    EXPECT_EQ(zu_process_args_n(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(zu_process_alive(nullptr), 0);
    EXPECT_EQ(zu_process_fileno(nullptr, 1), -1);
    EXPECT_EQ(zu_process_file_open(nullptr, 1), nullptr);
    zu_process_file_close(nullptr, 1);
    EXPECT_EQ(zu_pid_alive(0), 0);
    EXPECT_EQ(zu_pid_alive(-1), 0);
    EXPECT_EQ(zu_pid_terminate(0), 0);
    EXPECT_EQ(zu_pid_terminate(-1), 0);
    EXPECT_EQ(zu_pid(), static_cast<int>(getpid()));
    EXPECT_EQ(zu_process_id(), static_cast<int>(getpid()));
}

TEST(ProcessInspect, AliveUntilTerminated) {
    zu_process *p = start({"/bin/sleep", "5"});
    EXPECT_EQ(zu_process_fileno(p, 3), -1);
    EXPECT_EQ(zu_process_file_open(p, 3), nullptr);
    EXPECT_EQ(zu_process_alive(p), 1);
    EXPECT_EQ(zu_pid_alive(zu_process_pid(p)), 1);
    EXPECT_EQ(zu_pid_terminate(zu_process_pid(p)), 1);
    int alive = 1;
    for (int k = 0; k < 100 && alive; k++) {
        alive = zu_process_alive(p);  // collects the status once the child has ended
        if (alive) usleep(10000);
    }
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(zu_process_wait_n(&p, 0), 0);  // status already collected
}

// Functions run in forked children by zu_process_func.
int return_three(void *) {
    return 3;
}

int print_both(void *) {
    fputs("to-out\n", stdout);
    fflush(stdout);  // ahead of the error line when both share one pipe
    fputs("to-err\n", stderr);
    return 0;
}

int terminate_self(void *) {
    raise(SIGTERM);
    return 0;
}

int print_then_sleep(void *) {
    fputs("before the kill\n", stdout);
    fflush(stdout);
    sleep(1);
    fputs("after the kill\n", stdout);
    return 0;
}

int print_lots(void *) {
    for (int i = 0; i < 20000; i++) printf("%09d\n", i);
    return 7;
}

int echo_arg(void *data) {
    printf("%s", static_cast<const char *>(data));
    return 0;
}

TEST(ProcessFunc, StatusAndCaptures) {
    struct Case {
        const char *name;
        int (*func)(void *);
        int opts;
        int result;
        int exit_code;
        int signal_number;
        const char *out;
        const char *err;
    };
    const Case cases[] = {
        {"exit status", return_three, 0, 3, 3, 0, "", ""},
        {"separate streams", print_both, 0, 0, 0, 0, "to-out\n", "to-err\n"},
        {"error as output", print_both, ZU_PROCESS_ERR_AS_OUT, 0, 0, 0, "to-out\nto-err\n", ""},
        {"signal", terminate_self, 0, 1067, -1, SIGTERM, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_vls out = ZU_VLS_EMPTY, err = ZU_VLS_EMPTY;
        zu_vls_strcpy(&out, "stale");
        zu_vls_strcpy(&err, "stale");
        zu_process_result res = {99, 99, 99, 99, &out, &err};
        EXPECT_EQ(zu_process_func(&res, c.func, nullptr, 0, c.opts), c.result);
        EXPECT_EQ(res.exit_code, c.exit_code);
        EXPECT_EQ(res.signalled, c.signal_number ? 1 : 0);
        EXPECT_EQ(res.signal_number, c.signal_number);
        EXPECT_EQ(res.timed_out, 0);
        EXPECT_STREQ(zu_vls_cstr(&out), c.out);
        EXPECT_STREQ(zu_vls_cstr(&err), c.err);
        zu_vls_free(&out);
        zu_vls_free(&err);
    }
}

TEST(ProcessFunc, TimeLimitKillsButKeepsFlushedOutput) {
    zu_vls out = ZU_VLS_EMPTY;
    zu_process_result res = {0, 0, 0, 0, &out, nullptr};
    EXPECT_EQ(zu_process_func(&res, print_then_sleep, nullptr, 50, 0), 1067);
    EXPECT_EQ(res.timed_out, 1);
    EXPECT_EQ(res.signalled, 1);
    EXPECT_EQ(res.signal_number, SIGKILL);
    EXPECT_EQ(res.exit_code, -1);
    EXPECT_STREQ(zu_vls_cstr(&out), "before the kill\n");
    zu_vls_free(&out);
}

TEST(ProcessFunc, CaptureTargets) {
    // Error as output without an output string lands in the error string.
    zu_vls err = ZU_VLS_EMPTY;
    zu_process_result res = {0, 0, 0, 0, nullptr, &err};
    EXPECT_EQ(zu_process_func(&res, print_both, nullptr, 0, ZU_PROCESS_ERR_AS_OUT), 0);
    EXPECT_STREQ(zu_vls_cstr(&err), "to-out\nto-err\n");

    // One string for both streams.
    zu_vls both = ZU_VLS_EMPTY;
    zu_process_result same = {0, 0, 0, 0, &both, &both};
    EXPECT_EQ(zu_process_func(&same, print_both, nullptr, 0, 0), 0);
    EXPECT_NE(strstr(zu_vls_cstr(&both), "to-out\n"), nullptr);
    EXPECT_NE(strstr(zu_vls_cstr(&both), "to-err\n"), nullptr);
    EXPECT_EQ(zu_vls_strlen(&both), 14u);

    // The data pointer reaches the function.
    zu_vls out = ZU_VLS_EMPTY;
    zu_process_result arg = {0, 0, 0, 0, &out, nullptr};
    char text[] = "handed over";
    EXPECT_EQ(zu_process_func(&arg, echo_arg, text, 0, 0), 0);
    EXPECT_STREQ(zu_vls_cstr(&out), "handed over");

    zu_vls_free(&err);
    zu_vls_free(&both);
    zu_vls_free(&out);
}

TEST(ProcessFunc, CapturesMoreThanAPipeHolds) {
    zu_vls out = ZU_VLS_EMPTY;
    zu_process_result res = {0, 0, 0, 0, &out, nullptr};
    EXPECT_EQ(zu_process_func(&res, print_lots, nullptr, 0, 0), 7);
    ASSERT_EQ(zu_vls_strlen(&out), 200000u);
    EXPECT_EQ(std::string(zu_vls_cstr(&out) + 199990), "000019999\n");
    zu_vls_free(&out);
}

TEST(ProcessFunc, WithoutRecordOrFunction) {
    EXPECT_EQ(zu_process_func(nullptr, return_three, nullptr, 0, 0), 3);

    zu_vls out = ZU_VLS_EMPTY;
    zu_vls_strcpy(&out, "kept");
    zu_process_result res = {5, 6, 7, 8, &out, nullptr};
    EXPECT_EQ(zu_process_func(&res, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(res.exit_code, 5);
    EXPECT_EQ(res.signalled, 6);
    EXPECT_EQ(res.signal_number, 7);
    EXPECT_EQ(res.timed_out, 8);
    EXPECT_STREQ(zu_vls_cstr(&out), "kept");
    zu_vls_free(&out);
}

// Runs zu_interactive in a forked child whose standard input is `fd`; its answer.
int interactive_with_stdin(int fd) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 0);
        _exit(zu_interactive());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ProcessInteractive, TerminalPipeAndFile) {
    char dir[] = "/tmp/zu_interactive_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string empty = std::string(dir) + "/empty";
    int file_fd = open(empty.c_str(), O_CREAT | O_RDONLY, 0600);
    ASSERT_GE(file_fd, 0);
    EXPECT_EQ(interactive_with_stdin(file_fd), 0);
    close(file_fd);
    unlink(empty.c_str());
    rmdir(dir);

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "data\n", 5), 5);
    EXPECT_EQ(interactive_with_stdin(fds[0]), 0);
    close(fds[0]);
    close(fds[1]);

    // A terminal with nothing typed.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    EXPECT_EQ(interactive_with_stdin(slave), 1);
    close(slave);
    close(master);
}

}  // namespace
