// The launcher: its program table, the display search, the listing and command line, and starts
// of stand-in programs from a scratch installation, with and without its window on an Xvfb.
#include "launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "xvfb.h"

namespace fs = std::filesystem;
using namespace launcher;

namespace {

std::string read_file(const fs::path &p)
{
    // A file that cannot be opened gives the empty text, not an error.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A scratch installation: <root>/bin/launcher (a copy, so that the launcher finds this root from
// its own executable) and stand-ins for the family's programs that record how they were started.
class Installation {
  public:
    Installation()
    {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char templ[] = "/tmp/zarvik_launcher_XXXXXX";
        root_ = mkdtemp(templ);
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "home");
        fs::copy_file(LAUNCHER_PATH, launcher());
    }
    ~Installation()
    {
        // The error_code form reports failure without throwing, which a destructor must not do.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    const fs::path &root() const { return root_; }
    fs::path launcher() const { return root_ / "bin" / "launcher"; }
    fs::path record(const std::string &program) const { return root_ / (program + ".record"); }

    // A stand-in that writes its argv, environment and working folder, then ends.
    void add_stand_in(const std::string &program) const
    {
        const fs::path path = root_ / "bin" / program;
        const std::string out = record(program).string();
        std::ofstream f(path);
        // printf repeats its format for each argument, giving one ARG line for the script's own
        // path and one for each word. The record is written under a ".tmp" name and then renamed
        // within the same folder, so await_record finds either no record or a whole one.
        f << "#!/bin/sh\n"
          << "{ printf 'ARG=%s\\n' \"$0\" \"$@\"; echo \"ZARVIK_ROOT=$ZARVIK_ROOT\";"
          << " echo \"DISPLAY=$DISPLAY\"; echo \"PATH=$PATH\"; echo \"PWD=$(pwd)\"; } > '" << out
          << ".tmp'\nmv '" << out << ".tmp' '" << out << "'\n";
        // The text must be flushed and the file closed before the launcher starts it: Linux
        // refuses to execute a file that is still open for writing.
        f.close();
        chmod(path.c_str(), 0755);
    }

    // An executable file the system cannot start.
    void add_broken(const std::string &program) const
    {
        const fs::path path = root_ / "bin" / program;
        // The literal is split because "E" is a hexadecimal digit and would otherwise be read as
        // part of the \x escape.
        std::ofstream(path) << "\x7f" "ELF not really a program";
        // With the executable bit set, executable_for_target accepts the file, so the failure
        // comes only later, from execv.
        chmod(path.c_str(), 0755);
    }

  private:
    fs::path root_;
};

struct ChildRun {
    int status = -1;  // exit status, or -1 while still running / when killed
    std::string out, err;
};

// The launcher started with changes to its environment (an empty value unsets the variable, a
// value "=" sets it empty).
class Child {
  public:
    Child(const fs::path &program, const std::vector<std::string> &args,
          const std::map<std::string, std::string> &env, const fs::path &cwd)
    {
        // Both files are opened before the fork, so the child writes into the same files the test
        // reads later. They have no size limit like a pipe's, so the child does not block on
        // unread output.
        out_ = tmpfile();
        err_ = tmpfile();
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto &[k, v] : env) {
                if (v.empty()) unsetenv(k.c_str());
                else setenv(k.c_str(), v == "=" ? "" : v.c_str(), 1);
            }
            // 126 tells a working folder that could not be entered from 127, a program that could
            // not be started.
            if (chdir(cwd.c_str()) != 0) _exit(126);
            dup2(fileno(out_), 1);
            dup2(fileno(err_), 2);
            std::vector<std::string> words{program.string()};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char *> argv;
            for (auto &w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Child()
    {
        // The child is killed and reaped before its output files are closed, so a test that ends
        // early leaves no launcher behind.
        kill_it();
        fclose(out_);
        fclose(err_);
    }

    // Waits up to `seconds` for the child to end.
    ChildRun wait(double seconds)
    {
        ChildRun r;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The deadline is polled because waitpid has no timeout of its own. wait(0) skips the loop
        // and just collects the output written so far, which the tests use in their failure
        // messages.
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            int st = 0;
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                // Once reaped, the process number may be given to another process; clearing it
                // keeps kill_it from signalling that one. The exit status stays in status_ for a
                // later call.
                pid_ = -1;
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        r.status = pid_ > 0 ? -1 : status_;
        r.out = slurp(out_);
        r.err = slurp(err_);
        return r;
    }
    bool running() const { return pid_ > 0; }
    void kill_it()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    static std::string slurp(FILE *f)
    {
        fflush(f);
        std::string s;
        // Reading starts at the beginning each time, so every call returns the whole output and
        // not just what is new.
        rewind(f);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        return s;
    }
    pid_t pid_ = -1;
    int status_ = -1;
    FILE *out_ = nullptr;
    FILE *err_ = nullptr;
};

// Waits until a stand-in's record appears; its lines by key ("ARG" repeats).
std::optional<std::vector<std::pair<std::string, std::string>>> await_record(const fs::path &p,
                                                                             double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!fs::exists(p)) {
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(read_file(p));
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        // Splits at the first "=", so a value may hold more of them: "ARG=a=b" gives "ARG" and
        // "a=b". For a line without one, npos + 1 wraps to 0 and the whole line becomes both key
        // and value.
        lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return lines;
}

std::string value(const std::vector<std::pair<std::string, std::string>> &rec, const std::string &key)
{
    for (const auto &[k, v] : rec)
        if (k == key) return v;
    // A marker instead of the empty text, so that a key that was never recorded differs from one
    // recorded with an empty value.
    return "<missing>";
}

std::vector<std::string> args_of(const std::vector<std::pair<std::string, std::string>> &rec)
{
    std::vector<std::string> a;
    // Keeps the order of the record, so the first entry is the path the program was started by and
    // the rest are its arguments.
    for (const auto &[k, v] : rec)
        if (k == "ARG") a.push_back(v);
    return a;
}

// xwininfo's answer for the window of that name, or nothing once `seconds` have passed; with
// `want`, only an answer holding that text counts (a window is mapped before its final size).
std::optional<std::string> await_window(const std::string &display, const std::string &name,
                                        double seconds, const std::string &want = "")
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The names stand in single quotes for the shell, so window titles with spaces such as "Unable
    // to launch" stay one word; a name must not hold a single quote itself.
    const std::string cmd = "/usr/bin/xwininfo -display '" + display + "' -name '" + name + "' 2>/dev/null";
    while (std::chrono::steady_clock::now() < end) {
        FILE *p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[1024];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // A failed or empty answer means trying again until the deadline. An empty `want` is found
        // in every text, so then the first answer with output counts.
        if (pclose(p) == 0 && !out.empty() && out.find(want) != std::string::npos) return out;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

// Gives each test a display and an installation of its own, so a window found by name cannot come
// from another test. A Child is local to the test body and is therefore killed before these
// members are destroyed.
class LauncherOnDisplay : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A skip in SetUp also skips the test body, so the tests may rely on xvfb_ being there and
        // running.
        if (access("/usr/bin/xdpyinfo", X_OK) != 0 || access("/usr/bin/xwininfo", X_OK) != 0)
            GTEST_SKIP() << "xdpyinfo and xwininfo (x11-utils) are not installed";
        backend_test::Xvfb::Options o;
        o.width = 1024;
        o.height = 768;
        o.glx = false;
        xvfb_ = std::make_unique<backend_test::Xvfb>(o);
        if (!xvfb_->ok()) GTEST_SKIP() << xvfb_->why();
    }
    std::unique_ptr<backend_test::Xvfb> xvfb_;
    Installation inst_;
};

}  // namespace

TEST(LauncherTargets, TableOrderAndCaseInsensitiveLookup)
{
    const auto t = launch_targets();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].identifier, "kedra");
    EXPECT_EQ(t[1].identifier, "fendle");
    EXPECT_EQ(t[2].identifier, "ondrel");
    EXPECT_TRUE(t[0].needs_x11 && t[1].needs_x11 && !t[2].needs_x11);
    // The file name has a capital letter that the identifier lacks, so the path has to come from
    // the table and not from the word typed.
    EXPECT_EQ(t[2].paths, std::vector<std::string>{"bin/Ondrel"});

    struct Case {
        const char *word;
        // Null when the word must find nothing. The last two cases show that an empty word matches
        // no target and that spaces are not trimmed.
        const char *found;
    } cases[] = {{"FENDLE", "fendle"}, {"Kedra", "kedra"}, {"ondrel", "ondrel"}, {"xyz", nullptr},
                 {"", nullptr}, {"kedra ", nullptr}};
    for (const Case &c : cases) {
        const auto found = target_with_identifier(c.word);
        if (c.found) {
            ASSERT_TRUE(found) << c.word;
            EXPECT_EQ(found->identifier, c.found);
        } else {
            EXPECT_FALSE(found) << c.word;
        }
    }
}

TEST(LauncherDisplay, SocketsNamedXDigitsOnlyInListedOrder)
{
    Installation inst;
    const fs::path dir = inst.root() / "sockets";
    fs::create_directories(dir);
    // Only X0 and X12 qualify: "X" has no digits, "X1-lock" and "X5a" hold other characters after
    // them, "Y3" has the wrong letter and "x4" the wrong case.
    for (const char *name : {"X0", "X", "X1-lock", "X12", "Y3", "x4", "X5a"})
        std::ofstream(dir / name) << "";

    std::set<std::string> asked;
    // Refusing every candidate makes the search go through all of them, so `asked` shows exactly
    // which names passed the filter.
    const auto none = display_from_sockets(dir.string(), [&](const std::string &d) {
        asked.insert(d);
        return false;
    });
    EXPECT_FALSE(none);
    // Compared as a set, since the order in which a folder lists its entries is not fixed.
    EXPECT_EQ(asked, (std::set<std::string>{":0", ":12"}));

    // Accepting one display at a time makes the result independent of the listing order, and shows
    // that the search goes on past a refused one.
    EXPECT_EQ(display_from_sockets(dir.string(), [](const std::string &d) { return d == ":12"; }),
              ":12");
    EXPECT_EQ(display_from_sockets(dir.string(), [](const std::string &d) { return d == ":0"; }),
              ":0");
    // Here everything would be accepted, so the empty result can come only from the folder that
    // does not exist.
    EXPECT_FALSE(display_from_sockets((dir / "absent").string(), [](const std::string &) { return true; }));
}

TEST(LauncherDisplay, ServerThatDoesNotAnswerIsNotReady)
{
    // Without xdpyinfo the answer would be "not ready" as well, and the test would pass without
    // having asked about a display.
    if (access("/usr/bin/xdpyinfo", X_OK) != 0) GTEST_SKIP() << "xdpyinfo is not installed";
    EXPECT_FALSE(display_is_ready(":98765"));
}

TEST(LauncherTask, OutputIsTrimmedAndFailuresGiveNothing)
{
    // echo adds a line feed after the spaces, so this covers both kinds of white space; the inside
    // of the text stays as it is.
    EXPECT_EQ(task_output("/bin/echo", {"  :3  "}), ":3");
    EXPECT_FALSE(task_output("/bin/false", {}));
    // The child cannot start the program and exits with 127, which run_and_wait turns into -1, so
    // this is a failure like the status 1 above.
    EXPECT_FALSE(task_output("/nonexistent/program", {}));
}

TEST(LauncherCommandLine, ListShowsWhatTheInstallationHolds)
{
    Installation inst;
    inst.add_stand_in("kedra");
    inst.add_stand_in("Ondrel");
    Child c(inst.launcher(), {"--launcher-list", "--launcher-app"}, {}, inst.root());
    const ChildRun r = c.wait(20);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string bin = (inst.root() / "bin").string();
    EXPECT_EQ(r.out, "kedra\tavailable\t" + bin + "/kedra\n" + "fendle\tunavailable\t-\n" +
                         "ondrel\tavailable\t" + bin + "/Ondrel\n");
}

TEST(LauncherCommandLine, AppWithoutNameFails)
{
    Installation inst;
    // The error comes during the argument scan, before a display is searched for, so this test
    // needs no X server.
    Child c(inst.launcher(), {"a", "--launcher-app"}, {}, inst.root());
    const ChildRun r = c.wait(20);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "--launcher-app requires kedra, fendle, or ondrel\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(LauncherOnDisplay, AppStartsTheProgramWithTheInstallationsEnvironment)
{
    inst_.add_stand_in("fendle");
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    Child c(inst_.launcher(), {"--launcher-app", "FENDLE", "a", "b"},
            {{"DISPLAY", xvfb_->name()}, {"ZARVIK_ROOT", "/somewhere/else"}}, inst_.root());
    const auto rec = await_record(inst_.record("fendle"), 30);
    // When no record appears, the launcher's own error output is the best clue, so it goes into
    // the message.
    ASSERT_TRUE(rec) << c.wait(0).err;
    const std::string root = inst_.root().string();
    // "FENDLE" is matched without regard to case, but the program is started by the path from the
    // table, and the option and its name are not passed on.
    EXPECT_EQ(args_of(*rec), (std::vector<std::string>{root + "/bin/fendle", "a", "b"}));
    EXPECT_EQ(value(*rec, "ZARVIK_ROOT"), root);
    EXPECT_EQ(value(*rec, "DISPLAY"), xvfb_->name());
    EXPECT_EQ(value(*rec, "PATH"), root + "/bin:" + path);
    // With arguments the program starts where the launcher was started.
    EXPECT_EQ(value(*rec, "PWD"), fs::canonical(inst_.root()).string());
}

// The viewer needs no display: without arguments it starts in the home folder. (The search of
// /tmp/.X11-unix is tested on a folder of the test's own above: on a shared machine the sockets
// there belong to servers that come and go.)
TEST_F(LauncherOnDisplay, ViewerWithoutArgumentsStartsInTheHomeFolder)
{
    inst_.add_stand_in("Ondrel");
    const std::string home = (inst_.root() / "home").string();
    Child c(inst_.launcher(), {"--launcher-app", "ondrel"},
            {{"DISPLAY", xvfb_->name()}, {"HOME", home}}, inst_.root());
    const auto rec = await_record(inst_.record("Ondrel"), 30);
    ASSERT_TRUE(rec) << c.wait(0).err;
    EXPECT_EQ(value(*rec, "PWD"), home);
    // The display that was found is handed on even to a program whose table entry does not ask for
    // one.
    EXPECT_EQ(value(*rec, "DISPLAY"), xvfb_->name());
    EXPECT_EQ(args_of(*rec), (std::vector<std::string>{inst_.root().string() + "/bin/Ondrel"}));
}

TEST_F(LauncherOnDisplay, PlainStartShowsTheWindow)
{
    Child c(inst_.launcher(), {}, {{"DISPLAY", xvfb_->name()}}, inst_.root());
    const auto info = await_window(xvfb_->name(), "Zarvik", 30, "Height: 340\n");
    ASSERT_TRUE(info) << c.wait(0).err;
    // Width and height are read from the same answer, which await_window returns only once the
    // height has reached its final value.
    EXPECT_NE(info->find("Width: 560\n"), std::string::npos) << *info;
    EXPECT_NE(info->find("Height: 340\n"), std::string::npos) << *info;
    EXPECT_TRUE(c.running());
}

TEST_F(LauncherOnDisplay, FailuresAreShownAndTheWindowStays)
{
    struct Case {
        const char *name;
        const char *alert;
    } cases[] = {{"xyz", "Unknown workspace"}, {"fendle", "Unable to launch"}};
    inst_.add_broken("fendle");
    for (const Case &k : cases) {
        // Made inside the loop, so each launcher is killed before the next one starts, and its
        // windows cannot be taken for those of the next case.
        Child c(inst_.launcher(), {"--launcher-app", k.name}, {{"DISPLAY", xvfb_->name()}},
                inst_.root());
        EXPECT_TRUE(await_window(xvfb_->name(), k.alert, 30)) << k.name << ": " << c.wait(0).err;
        // Looked for after the alert, to show that the main window is still there once the failure
        // has been reported.
        EXPECT_TRUE(await_window(xvfb_->name(), "Zarvik", 5)) << k.name;
        EXPECT_TRUE(c.running()) << k.name;
    }
}
