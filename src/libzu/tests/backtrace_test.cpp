// Tests of the call-stack backtraces (stack walker and debugger road) and of crash reports.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zu/backtrace.h>
#include <zu/dir.h>
#include <zu/hook.h>
#include <zu/log.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log_capture.h"

namespace fs = std::filesystem;

namespace {

// While set, the C library's stack walker (interposed below) reports no frames, so that the
// debugger road is taken.
bool walker_fails = false;

}  // namespace

// Stands in for the C library's stack walker in this test program; forwards unless walker_fails.
// The frames of this stand-in (and of any sanitizer wrapper) are dropped, so that the answer
// starts in the utility library exactly as the C library's own would.
extern "C" __attribute__((visibility("default"))) int backtrace(void **buffer, int size) {
    if (walker_fails) return 0;
    using walker_fn = int (*)(void **, int);
    static walker_fn real = reinterpret_cast<walker_fn>(dlsym(RTLD_NEXT, "backtrace"));
    if (!real) return 0;
    constexpr int kExtra = 4;
    std::vector<void *> frames(static_cast<size_t>(size) + kExtra);
    const int n = real(frames.data(), size + kExtra);
    Dl_info lib, at;
    if (!dladdr(reinterpret_cast<void *>(&zu_backtrace_app), &lib)) return 0;
    int first = 0;
    while (first < n && first < kExtra &&
           !(dladdr(frames[first], &at) && at.dli_fbase == lib.dli_fbase))
        first++;
    if (first == n || first == kExtra) first = 0;
    const int kept = std::min(n - first, size);
    for (int k = 0; k < kept; k++) buffer[k] = frames[first + k];
    return kept;
}

// A named frame for the stack walker to find; the work after the call keeps it off a tail call.
extern "C" __attribute__((visibility("default"), noinline)) int zu_test_backtrace_caller(FILE *fp) {
    const int rc = zu_backtrace_app(fp, nullptr);
    fflush(fp);
    return rc;
}

// The same for zu_backtrace with no stream.
extern "C" __attribute__((visibility("default"), noinline)) int zu_test_backtrace_stdout(void) {
    const int rc = zu_backtrace(nullptr);
    fflush(stdout);
    return rc;
}

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string first_line(const std::string &text) {
    return text.substr(0, text.find('\n'));
}

int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// A fresh temporary directory per test, and PATH put back afterwards.
class BacktraceTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zu_backtrace_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        if (const char *p = getenv("PATH")) old_path_ = p;
    }
    void TearDown() override {
        walker_fails = false;
        setenv("PATH", old_path_.c_str(), 1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Writes an executable shell script.
    void script(const std::string &name, const std::string &body) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
    }

    std::string dir_;
    std::string old_path_;
};

TEST_F(BacktraceTest, WalkerStartsAtTheCaller) {
    const std::string path = dir_ + "/stack.txt";
    FILE *fp = fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(zu_test_backtrace_caller(fp), 1);
    fclose(fp);
    const std::string text = read_file(path);
    EXPECT_NE(first_line(text).find("zu_test_backtrace_caller"), std::string::npos) << text;
    EXPECT_EQ(text.find("zu_backtrace_app"), std::string::npos) << text;
}

TEST_F(BacktraceTest, StreamWithoutDescriptorGetsOneLinePerFrame) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *mem = open_memstream(&buf, &len);
    ASSERT_NE(mem, nullptr);
    ASSERT_LT(fileno(mem), 0);
    EXPECT_EQ(zu_test_backtrace_caller(mem), 1);
    fclose(mem);
    const std::string text(buf, len);
    free(buf);
    EXPECT_NE(first_line(text).find("zu_test_backtrace_caller"), std::string::npos) << text;
    EXPECT_GE(count_of(text, "\n"), 2);
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(BacktraceTest, NullStreamIsStandardOutput) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(zu_test_backtrace_stdout(), 1);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("zu_test_backtrace_stdout"), std::string::npos) << text;
    EXPECT_EQ(text.find("zu_backtrace_app"), std::string::npos) << text;
}

// The canned answer of the stand-in debuggers below, and what of it must reach the stream.
const std::string kLongLine(5000, 'X');
std::string fake_debugger_body(const std::string &dir, const char *last_command) {
    return "printf '%s|%s\\n' \"$#\" \"$1\" > " + dir +
           "/args\n"
           "while read -r line; do\n"
           "  printf '%s\\n' \"$line\" >> " +
           dir +
           "/commands\n"
           "  case \"$line\" in\n"
           "    \"" +
           last_command +
           "\")\n"
           "      printf '%s\\n' 'fake debugger 1.0' '#0  frame_zero () at x.c:1' 'No locals.' "
           "'        local = 5' 'No symbol table info available.' 'Target 0: (app) stopped.' "
           "'# settings set prompt' '#1  frame_one ()' '" +
           kLongLine +
           "' "
           "'Detaching from process 1' 'after detach' '[Inferior 1 detached]';;\n"
           "    quit) exit 0;;\n"
           "  esac\n"
           "done\n";
}
const std::string kCopied = "#0  frame_zero () at x.c:1\n        local = 5\n#1  frame_one ()\n" +
                            std::string(4095, 'X') + " [TRIMMED]\n";

// Runs zu_backtrace_app with the walker failing; returns its result and what reached the stream.
int debugger_backtrace(const std::string &dir, const char *program, std::string *out) {
    const std::string path = dir + "/stack.txt";
    FILE *fp = fopen(path.c_str(), "w");
    if (!fp) return -1;
    walker_fails = true;
    const int rc = zu_backtrace_app(fp, program);
    walker_fails = false;
    fclose(fp);
    *out = read_file(path);
    return rc;
}

TEST_F(BacktraceTest, GdbIsFedCommandsAndItsFramesAreFiltered) {
    script("gdb", fake_debugger_body(dir_, "thread apply all bt full"));
    setenv("PATH", dir_.c_str(), 1);
    const char *lldb = zu_which("lldb");
    if (lldb) GTEST_SKIP() << "an lldb on the system's default path would be chosen: " << lldb;

    std::string out;
    ASSERT_EQ(debugger_backtrace(dir_, "/opt/prog/bin/app", &out), 1);
    EXPECT_EQ(out, kCopied);
    EXPECT_EQ(read_file(dir_ + "/args"), "1|/opt/prog/bin/app\n");
    EXPECT_EQ(read_file(dir_ + "/commands"),
              "set confirm off\nset backtrace past-main on\nattach " + std::to_string(getpid()) +
                  "\nbt full\nthread apply all bt full\nquit\n");
    // The handlers of the call are reset to the default dispositions afterwards
    struct sigaction sa;
    sigaction(SIGCHLD, nullptr, &sa);
    EXPECT_EQ(sa.sa_handler, SIG_DFL);
}

TEST_F(BacktraceTest, LldbIsPreferredAndGetsNoProgram) {
    script("gdb", "exit 3\n");
    script("lldb", fake_debugger_body(dir_, "thread backtrace all"));
    setenv("PATH", dir_.c_str(), 1);

    std::string out;
    ASSERT_EQ(debugger_backtrace(dir_, "/opt/prog/bin/app", &out), 1);
    EXPECT_EQ(out, kCopied);
    EXPECT_EQ(read_file(dir_ + "/args"), "0|\n");
    EXPECT_EQ(read_file(dir_ + "/commands"),
              "settings set prompt \"# \"\nsettings set auto-confirm 1\n"
              "settings set stop-disassembly-display never\nattach " +
                  std::to_string(getpid()) + "\nbt all\nthread backtrace all\nquit\n");
}

// 1 when a child of this process may trace it, as the debugger road needs.
bool ptrace_allowed() {
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(ptrace(PTRACE_SEIZE, parent, nullptr, nullptr) == 0 ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(BacktraceTest, RealDebuggerWritesFrames) {
    if (!zu_which("gdb") && !zu_which("lldb")) GTEST_SKIP() << "no gdb or lldb";
    if (!ptrace_allowed()) GTEST_SKIP() << "ptrace is not allowed here";
    std::string out;
    ASSERT_EQ(debugger_backtrace(dir_, nullptr, &out), 1);
    EXPECT_TRUE(out.rfind("#", 0) == 0 || out.rfind("*", 0) == 0) << out;
}

TEST_F(BacktraceTest, NoDebuggerAndNoWalkerWritesNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("PATH", dir_.c_str(), 1);
    if (zu_which("gdb") || zu_which("lldb")) GTEST_SKIP() << "a debugger is on the default path";
    // In a child of its own, so that no debugger chosen by another test is remembered
    EXPECT_EXIT(
        {
            char *buf = nullptr;
            size_t len = 0;
            FILE *mem = open_memstream(&buf, &len);
            walker_fails = true;
            const int rc = zu_backtrace_app(mem, nullptr);
            fclose(mem);
            _exit(rc == 0 && len == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(BacktraceTest, CrashReportsAppendOneAfterAnother) {
    // A stand-in uname shows how it was started: its arguments, and its error output joined
    script("uname", "printf 'fake-uname %s|%s\\n' \"$#\" \"$1\"\nprintf 'on-stderr\\n' >&2\n");
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
    const std::string report = dir_ + "/crash.txt";
    EXPECT_EQ(zu_crashreport_app(report.c_str(), "/opt/prog/bin/app"), 1);
    EXPECT_EQ(zu_crashreport(report.c_str()), 1);

    const std::string text = read_file(report);
    const std::string stars = std::string(42, '*') + "\n\n";
    EXPECT_EQ(text.rfind(stars, 0), 0u);
    EXPECT_EQ(count_of(text, stars), 2);
    EXPECT_EQ(count_of(text, "Zarvik Release "), 2);
    EXPECT_EQ(count_of(text, "  Crash Report\n"), 2);
    EXPECT_EQ(count_of(text, "\nProcess: " + std::to_string(getpid()) + "\n"), 2);
    EXPECT_EQ(count_of(text, "\nPath: /opt/prog/bin/app\nDate: "), 1);
    EXPECT_EQ(count_of(text, "\nCall stack backtrace (thread 0):\n"), 2);
    EXPECT_EQ(count_of(text, "\nSystem characteristics:\nfake-uname 1|-a\non-stderr\n"), 2);
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(BacktraceTest, CrashReportRefusesBadPaths) {
    EXPECT_EQ(zu_crashreport(nullptr), 0);
    EXPECT_EQ(zu_crashreport(""), 0);
    const std::string missing = dir_ + "/no/such/dir/crash.txt";
    LogCapture log;
    testing::internal::CaptureStderr();
    EXPECT_EQ(zu_crashreport(missing.c_str()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.text(), "ERROR: Unable to open crash report file [" + missing + "]\n");
    EXPECT_FALSE(fs::exists(dir_ + "/no"));
}

}  // namespace
