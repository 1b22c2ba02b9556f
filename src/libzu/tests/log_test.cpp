// Tests of zu_log and friends: indentation, hooks, console fallback, zu_putchar, zu_flog, banner.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>
#include <zu/hook.h>
#include <zu/log.h>
#include <zu/parallel.h>
#include <zu/vls.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Appends every text the hook receives to the std::vector<std::string> given as client data.
int collect_hook(void *client_data, void *data) {
    // Stored as a std::string copy, so the collected text does not depend on how long the logger's
    // buffer lives.
    static_cast<std::vector<std::string> *>(client_data)
        ->push_back(static_cast<const char *>(data));
    return 0;
}

// Logs from inside a hook: that output must reach the console, not the hooks.
int relogging_hook(void *client_data, void *data) {
    // Recorded before logging again, so the list holds the outer text whatever the nested calls
    // do.
    collect_hook(client_data, data);
    zu_log("inner %s\n", "log");
    zu_putchar('!');
    return 0;
}

// Rewinds first and leaves the position at the end of the file. Callers flush before calling it.
// The int keeps EOF apart from the byte 0xFF.
std::string read_all(FILE *fp) {
    std::string s;
    rewind(fp);
    for (int c; (c = fgetc(fp)) != EOF;) s += static_cast<char>(c);
    return s;
}

// Sets the log hooks aside and the indentation to 0 for each test, and puts them back after.
class LogTest : public testing::Test {
  protected:
    void SetUp() override {
        // Saving has to come before deleting, or there would be nothing to put back in TearDown.
        zu_log_hook_save_all(&saved_);
        zu_log_hook_delete_all();
        // The level stops at 0, so one large negative step clears whatever an earlier test left: 7
        // - 1000000 ends at 0.
        zu_log_indent_delta(-1000000);
    }
    void TearDown() override {
        // Restoring comes first because it reads saved_; only then may the saved list be emptied.
        zu_log_hook_restore_all(&saved_);
        zu_hook_delete_all(&saved_);
        zu_log_indent_delta(-1000000);
    }

    // What zu_log(fmt, arg) writes to stderr at the given level, and its result.
    static std::string logged(int level, const char *fmt, const char *arg, int *ret = nullptr) {
        // Makes level absolute: without the reset, a case with level 2 after one with level 4
        // would run at 6.
        zu_log_indent_delta(-1000000);
        zu_log_indent_delta(level);
        testing::internal::CaptureStderr();
        // arg may be null when the format has no %s, since printf-style calls ignore surplus
        // arguments.
        const int n = zu_log(fmt, arg);
        if (ret) *ret = n;
        return testing::internal::GetCapturedStderr();
    }

    zu_hook_list saved_ = {0, 0, nullptr};
};

}  // namespace

TEST_F(LogTest, IndentsAfterNewlinesOfTheFormatOnly) {
    struct Case {
        const char *name;
        int level;
        const char *format;
        const char *arg;
        const char *expected;
    };
    const Case cases[] = {
        {"level 0 is plain", 0, "a\nb\n", nullptr, "a\nb\n"},
        {"level 4", 4, "a\nb\n", nullptr, "a\n    b\n    "},
        {"newline inside an argument is not indented", 2, "%s|\n", "x\ny", "x\ny|\n  "},
        {"first line is not indented", 3, "abc %s", "def", "abc def"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int n = -1;
        EXPECT_EQ(logged(c.level, c.format, c.arg, &n), c.expected);
        // The result counts the added blanks too: at level 4, "a\nb\n" has 4 characters and gains
        // 2 * 4, giving 12.
        EXPECT_EQ(n, static_cast<int>(strlen(c.expected)));
    }
}

TEST_F(LogTest, IndentLevelNeverGoesBelowZero) {
    zu_log_indent_delta(4);
    // 4 - 10 stops at 0 instead of -6. The later step of 3 proves that the stored level was
    // limited, as it yields three blanks rather than none.
    zu_log_indent_delta(-10);
    testing::internal::CaptureStderr();
    zu_log("x\ny");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "x\ny");

    zu_log_indent_delta(3);
    zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, "ab");
    zu_log_indent_vls(&v);
    EXPECT_STREQ(zu_vls_cstr(&v), "ab   ");
    zu_log_indent_delta(-3);
    // At level 0 nothing is appended, so the three blanks from before remain unchanged.
    zu_log_indent_vls(&v);
    EXPECT_STREQ(zu_vls_cstr(&v), "ab   ");
    zu_vls_free(&v);
}

TEST_F(LogTest, HooksCaptureOutputInsteadOfStderr) {
    std::vector<std::string> seen;
    zu_log_add_hook(collect_hook, &seen);
    testing::internal::CaptureStderr();
    const int n = zu_log("n=%d\n", 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The length of "n=5\n" is returned even though a hook took the text and the console got
    // nothing.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(seen, std::vector<std::string>{"n=5\n"});

    zu_log_hook_delete_all();
    testing::internal::CaptureStderr();
    zu_log("back\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "back\n");
    // Still one entry: the removed hook did not see the text that went to stderr.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(LogTest, EmptyTextReachesHooksButEmptyFormatDoesNot) {
    std::vector<std::string> seen;
    zu_log_add_hook(collect_hook, &seen);
    // What counts is the format, not the result: "%s" with an empty argument still calls the hook
    // with "", while a null or empty format returns 0 without calling it.
    EXPECT_EQ(zu_log("%s", ""), 0);
    EXPECT_EQ(seen, std::vector<std::string>{""});
    EXPECT_EQ(zu_log(nullptr), 0);
    EXPECT_EQ(zu_log(""), 0);
    EXPECT_EQ(seen.size(), 1u);

    zu_log_hook_delete_all();
    testing::internal::CaptureStderr();
    EXPECT_EQ(zu_log("%s", ""), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(LogTest, LoggingFromInsideAHookGoesToTheConsole) {
    std::vector<std::string> seen;
    zu_log_add_hook(relogging_hook, &seen);
    testing::internal::CaptureStderr();
    zu_log("outer\n");
    // The nested zu_log and zu_putchar both bypass the hook; sent back to it, they would call it
    // again without end.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "inner log\n!");
    EXPECT_EQ(seen, std::vector<std::string>{"outer\n"});
}

TEST_F(LogTest, FallsBackToStdoutWhenStderrIsClosed) {
    testing::internal::CaptureStdout();
    // The duplicate keeps stderr reachable while descriptor 2 is closed. It is put back before any
    // expectation runs, so the rest of the process has its stderr again.
    const int saved_stderr = dup(2);
    close(2);
    const int n = zu_log("to %s\n", "stdout");
    dup2(saved_stderr, 2);
    close(saved_stderr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout\n");
    EXPECT_EQ(n, 10);
}

TEST_F(LogTest, PutcharNewlineIsFollowedByOneUnitPerIndentLevel) {
    std::vector<std::string> seen;
    zu_log_add_hook(collect_hook, &seen);
    zu_log_indent_delta(2);
    zu_putchar('x');
    zu_putchar('\n');
    // A hook gets the newline and each blank in separate calls, so level 2 gives three entries for
    // one '\n'. On the console the same output is one run of characters.
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "\n", " ", " "}));

    zu_log_hook_delete_all();
    testing::internal::CaptureStderr();
    zu_putchar('\n');
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n  ");
}

TEST_F(LogTest, FlogWritesToItsStreamUnlessHooksCapture) {
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    zu_log_indent_delta(1);
    // "a\nb1" has 4 characters, and level 1 adds one blank after the newline, which makes 5.
    EXPECT_EQ(zu_flog(fp, "a\nb%d", 1), 5);
    fflush(fp);
    EXPECT_EQ(read_all(fp), "a\n b1");

    std::vector<std::string> seen;
    zu_log_add_hook(collect_hook, &seen);
    // read_all has just read the stream, so it is positioned again before a possible write; stray
    // output would land at the end and show in the next read.
    fseek(fp, 0, SEEK_END);
    EXPECT_EQ(zu_flog(fp, "zzz"), 3);
    fflush(fp);
    EXPECT_EQ(read_all(fp), "a\n b1");
    EXPECT_EQ(seen, std::vector<std::string>{"zzz"});
    fclose(fp);
}

TEST_F(LogTest, HookManagementCalls) {
    std::vector<std::string> a, b;
    zu_log_add_hook(collect_hook, &a);
    zu_log_add_hook(collect_hook, &b);
    // Both hooks share one function, so removal has to match the client data as well; b must stay
    // registered.
    zu_log_delete_hook(collect_hook, &a);
    zu_log("1");
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b, std::vector<std::string>{"1"});

    zu_hook_list mine = {0, 0, nullptr};
    zu_log_hook_save_all(&mine);
    EXPECT_EQ(mine.size, 1u);
    // The saved list is a separate copy: emptying the live list leaves it intact, and restoring it
    // later brings b back.
    zu_log_hook_delete_all();
    testing::internal::CaptureStderr();
    zu_log("2");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "2");

    zu_log_hook_restore_all(&mine);
    zu_log("3");
    EXPECT_EQ(b, (std::vector<std::string>{"1", "3"}));
    // The copy holds storage of its own, which restoring does not release.
    zu_hook_delete_all(&mine);
}

namespace {
constexpr int kMessagesPerWorker = 50;
void log_from_worker(int, void *) {
    for (int i = 0; i < kMessagesPerWorker; ++i)
        zu_log("worker %d message %d\n", zu_parallel_id(), i);
}
}  // namespace

// Four workers with 50 messages each must give exactly 200 texts. Every text has to match the
// whole pattern, so a lost, cut or mixed message fails, while the order among workers is left
// open.
TEST_F(LogTest, HooksReceiveMessagesOfAllWorkersOneAtATime) {
    std::vector<std::string> seen;  // appended by the hook only while the log semaphore is held
    zu_log_add_hook(collect_hook, &seen);
    zu_parallel(log_from_worker, 4, nullptr);
    ASSERT_EQ(seen.size(), 4u * kMessagesPerWorker);
    const std::regex whole("worker [1-4] message [0-9]+\n");
    for (const std::string &s : seen) EXPECT_TRUE(std::regex_match(s, whole)) << s;
}

TEST(Log, VersionBannerIsRebuiltInOneBuffer) {
    const char *first = zu_version();
    const char *second = zu_version();
    // Compares addresses, not text: both calls must return the same buffer. The pattern is matched
    // after the second call, so a rebuild that appended to the old text would fail.
    EXPECT_EQ(first, second);
    const std::regex banner(
        "Zarvik Release [0-9]+\\.[0-9]+\\.[0-9]+  The Zarvik Utility Library\n"
        "    [^\n]+, Compilation [0-9]+\n    [^\n@]*@[^\n]*\n");
    EXPECT_TRUE(std::regex_match(std::string(first), banner)) << first;
}
