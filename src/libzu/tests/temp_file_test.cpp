// Tests of temporary files (directory choice, names, permissions, removal at exit) and of the
// per-thread unique names.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/temp_file.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Collects zu_log output while alive.
class TempFileLogCapture {
  public:
    TempFileLogCapture() { zu_log_add_hook(&TempFileLogCapture::hook, this); }
    ~TempFileLogCapture() { zu_log_delete_hook(&TempFileLogCapture::hook, this); }
    std::string text;

  private:
    static int hook(void *client, void *data) {
        static_cast<TempFileLogCapture *>(client)->text += static_cast<const char *>(data);
        return 0;
    }
};

// Environment variable that hands the test directory to a death-test child, which runs the test
// body again in a fresh process.
constexpr char kRootVar[] = "ZU_TEMP_FILE_TEST_ROOT";

class TempFile : public testing::Test {
  protected:
    void SetUp() override {
        for (const char *var : {"TMPDIR", "TEMP", "TMP"}) {
            const char *v = getenv(var);
            saved_.push_back(v ? std::string(v) : std::string("\x01"));
        }
        if (const char *inherited = getenv(kRootVar)) {
            root_ = inherited;
        } else {
            char tmpl[] = "/tmp/zu_tempfile_XXXXXX";
            ASSERT_NE(mkdtemp(tmpl), nullptr);
            root_ = tmpl;
            setenv(kRootVar, tmpl, 1);
        }
        setenv("TMPDIR", root_.c_str(), 1);
        unsetenv("TEMP");
        unsetenv("TMP");
    }
    void TearDown() override {
        const char *vars[] = {"TMPDIR", "TEMP", "TMP"};
        for (size_t i = 0; i < 3; i++) {
            if (saved_[i] == "\x01")
                unsetenv(vars[i]);
            else
                setenv(vars[i], saved_[i].c_str(), 1);
        }
        unsetenv(kRootVar);
        zu_dirclear(root_.c_str());
    }
    // Names in a directory, without "." and "..".
    static std::vector<std::string> entries(const std::string &dir) {
        std::vector<std::string> names;
        if (DIR *d = opendir(dir.c_str())) {
            while (struct dirent *e = readdir(d))
                if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }
    // Whether path is dir followed by "/Zarvik_temp_" and seven letters or digits.
    static bool temp_name_in(const std::string &path, const std::string &dir) {
        const std::string head = dir + "/Zarvik_temp_";
        if (path.size() != head.size() + 7 || path.compare(0, head.size(), head) != 0) return false;
        for (size_t i = head.size(); i < path.size(); i++)
            if (!isalnum(static_cast<unsigned char>(path[i]))) return false;
        return true;
    }
    std::string root_;
    std::vector<std::string> saved_;
};

TEST_F(TempFile, PrivateWhateverTheMask) {
    for (mode_t mask : {0022, 0277, 0000}) {
        SCOPED_TRACE(mask);
        const mode_t before = umask(mask);
        char name[1024];
        FILE *fp = zu_temp_file(name, sizeof name);
        const mode_t after = umask(before);
        EXPECT_EQ(after, mask);  // the mask is put back
        ASSERT_NE(fp, nullptr);
        EXPECT_TRUE(temp_name_in(name, root_)) << name;
        struct stat sb;
        ASSERT_EQ(stat(name, &sb), 0);
        EXPECT_EQ(sb.st_mode & 07777, 0600u);
        EXPECT_EQ(sb.st_size, 0);

        // Open for reading and writing.
        fputs("scratch", fp);
        rewind(fp);
        char back[16] = {};
        ASSERT_NE(fgets(back, sizeof back, fp), nullptr);
        EXPECT_STREQ(back, "scratch");
        fclose(fp);
        EXPECT_EQ(access(name, F_OK), 0);  // stays until exit
    }
}

TEST_F(TempFile, DirectoryChoice) {
    const std::string other = root_ + "/other";
    ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
    const std::string missing = root_ + "/missing";
    const std::string slashed = root_ + "/";
    struct Case {
        const char *name;
        const char *tmpdir, *temp, *tmp;  // null: unset
        std::string expect_dir;
    };
    const Case cases[] = {
        {"TMPDIR", root_.c_str(), nullptr, nullptr, root_},
        {"TMPDIR ending in a slash", slashed.c_str(), nullptr, nullptr, root_},
        {"TEMP after an unusable TMPDIR", missing.c_str(), other.c_str(), nullptr, other},
        {"TMP unchecked after empty TMPDIR", "", missing.c_str(), other.c_str(), other},
        {"system directory", missing.c_str(), nullptr, nullptr, "/tmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *vars[] = {"TMPDIR", "TEMP", "TMP"};
        const char *values[] = {c.tmpdir, c.temp, c.tmp};
        for (int i = 0; i < 3; i++) {
            if (values[i])
                setenv(vars[i], values[i], 1);
            else
                unsetenv(vars[i]);
        }
        char name[1024];
        FILE *fp = zu_temp_file(name, sizeof name);
        ASSERT_NE(fp, nullptr);
        EXPECT_TRUE(temp_name_in(name, c.expect_dir)) << name;
        fclose(fp);
        if (c.expect_dir == "/tmp") unlink(name);  // outside the test directory
    }
}

TEST_F(TempFile, ShortNameBuffer) {
    TempFileLogCapture log;
    char name[8];
    memset(name, 'x', sizeof name);
    FILE *fp = zu_temp_file(name, sizeof name);
    ASSERT_NE(fp, nullptr);
    const std::string full = root_ + "/" + entries(root_).at(0);
    EXPECT_TRUE(temp_name_in(full, root_)) << full;
    EXPECT_EQ(std::string(name), full.substr(0, 7));
    EXPECT_EQ(log.text, "INTERNAL ERROR: zu_temp_file filepath buffer size is insufficient (8 < " +
                            std::to_string(full.size()) + ")\n");
    fclose(fp);

    FILE *unnamed = zu_temp_file(nullptr, 0);  // no name wanted
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(entries(root_).size(), 2u);
    fclose(unnamed);
}

TEST_F(TempFile, UnusableDirectoryFails) {
    // TMP is taken unchecked; a directory that does not exist makes creation fail.
    setenv("TMPDIR", "", 1);
    setenv("TMP", (root_ + "/missing").c_str(), 1);
    TempFileLogCapture log;
    char name[1024] = "untouched";
    EXPECT_EQ(zu_temp_file(name, sizeof name), nullptr);
    EXPECT_STREQ(name, "untouched");
    EXPECT_NE(log.text.find("WARNING: Unable to create a temporary file\n"), std::string::npos);
}

// Nine files (more than the built-in list holds) are all removed at normal exit.
TEST_F(TempFile, RemovedAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int i = 0; i < 9; i++) {
                FILE *fp = zu_temp_file(nullptr, 0);
                if (!fp) _exit(1);
                if (i % 2) fclose(fp);  // closed early or left open: both go
            }
            if (entries(root_).size() != 9) _exit(2);
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(entries(root_).empty());
}

// A forked child that exits normally leaves the parent's temporary files alone.
TEST_F(TempFile, ForkedChildKeepsParentFiles) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            char name[1024];
            if (!zu_temp_file(name, sizeof name)) _exit(1);
            fflush(nullptr);
            pid_t pid = fork();
            if (pid == 0) exit(0);  // runs the exit handlers in the child
            int status = 0;
            waitpid(pid, &status, 0);
            if (access(name, F_OK) != 0) _exit(2);
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(entries(root_).empty());  // the creator removed it
}

// The descriptor number of a stream closed by the caller, reused for another file.
int reused_fd = -1;

void check_reused_fd_open() {
    _exit(fcntl(reused_fd, F_GETFD) == -1 ? 3 : 0);
}

TEST_F(TempFile, ExitLeavesReusedDescriptorOpen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            atexit(check_reused_fd_open);  // runs after the temporary-file handler
            FILE *fp = zu_temp_file(nullptr, 0);
            if (!fp) _exit(1);
            const int number = fileno(fp);
            fclose(fp);
            reused_fd = open((root_ + "/other").c_str(), O_RDWR | O_CREAT, 0600);
            if (reused_fd != number) _exit(2);
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(entries(root_), std::vector<std::string>{"other"});
}

TEST(TempFileName, PrefixProcessAndThread) {
    const std::string own = "Zarvik_" + std::to_string(getpid()) + "_" + std::to_string(gettid());
    EXPECT_EQ(std::string(zu_temp_file_name(nullptr, 0)), own);

    char empty[30] = "";
    EXPECT_EQ(zu_temp_file_name(empty, sizeof empty), empty);
    EXPECT_EQ(std::string(empty), own);

    const std::string abc = "abc_" + std::to_string(getpid()) + "_" + std::to_string(gettid());
    char buf[10] = "abc";
    EXPECT_EQ(zu_temp_file_name(buf, sizeof buf), buf);
    EXPECT_EQ(std::string(buf), abc.substr(0, 9));

    // Without a capacity the answer is in the static buffer and the prefix buffer is untouched.
    char prefix[8] = "xyz";
    char *stat_buf = zu_temp_file_name(prefix, 0);
    EXPECT_NE(stat_buf, prefix);
    EXPECT_EQ(std::string(stat_buf),
              "xyz_" + std::to_string(getpid()) + "_" + std::to_string(gettid()));
    EXPECT_STREQ(prefix, "xyz");

    // At most 24 characters, also into a larger buffer.
    char longer[64] = "a_rather_long_prefix_for_names";
    zu_temp_file_name(longer, sizeof longer);
    EXPECT_EQ(std::string(longer), std::string("a_rather_long_prefix_for_names").substr(0, 24));

    // Another thread gets another name.
    std::string from_thread;
    std::thread t([&] { from_thread = zu_temp_file_name(nullptr, 0); });
    t.join();
    EXPECT_NE(from_thread, own);
    EXPECT_EQ(from_thread.rfind("Zarvik_" + std::to_string(getpid()) + "_", 0), 0u);
}

}  // namespace
