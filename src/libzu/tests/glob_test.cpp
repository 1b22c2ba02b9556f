// Tests of glob expansion over real directories and through the directory hooks.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/file.h>
#include <zu/path.h>
#include <zu/vls.h>

#include <map>
#include <string>
#include <vector>

namespace {

class GlobTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zu_glob_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        ctx_ = zu_glob_ctx_create();
    }
    void TearDown() override {
        zu_glob_ctx_destroy(ctx_);
        zu_dirclear(root_.c_str());
    }
    void touch(const std::string &rel) {
        const int fd = open((root_ + "/" + rel).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0) << rel;
        close(fd);
    }
    void mkdir_rel(const std::string &rel) {
        ASSERT_EQ(mkdir((root_ + "/" + rel).c_str(), 0755), 0) << rel;
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (int32_t n = 0; n < ctx_->path_count; ++n) out.push_back(zu_vls_cstr(ctx_->paths[n]));
        EXPECT_TRUE(ctx_->path_count == 0 ? ctx_->paths == nullptr
                                          : ctx_->paths[ctx_->path_count] == nullptr);
        return out;
    }
    std::string root_;
    zu_glob_context *ctx_ = nullptr;
};

}  // namespace

TEST_F(GlobTest, PlainPathsNeedToExist) {
    touch("file");
    EXPECT_EQ(zu_glob((root_ + "/file").c_str(), 0, ctx_), 0);
    EXPECT_EQ(paths(), std::vector<std::string>{root_ + "/file"});

    EXPECT_EQ(zu_glob((root_ + "/nothing").c_str(), 0, ctx_), 0);
    EXPECT_EQ(ctx_->path_count, 0);
    EXPECT_EQ(ctx_->match_count, 0);

    EXPECT_EQ(zu_glob("///", 0, ctx_), 0);
    EXPECT_EQ(paths(), std::vector<std::string>{"/"});
}

TEST_F(GlobTest, StarListsAllNamesSorted) {
    touch("b");
    touch("a");
    touch(".c");
    EXPECT_EQ(zu_glob((root_ + "/*").c_str(), 0, ctx_), 0);
    const std::vector<std::string> expected = {root_ + "/.c", root_ + "/a", root_ + "/b"};
    EXPECT_EQ(paths(), expected);
    EXPECT_EQ(ctx_->match_count, 3);
}

TEST_F(GlobTest, DescendsOneLevelPerComponent) {
    mkdir_rel("d1");
    mkdir_rel("d2");
    mkdir_rel("e1");
    touch("d1/x.c");
    touch("d1/y.h");
    touch("d2/z.c");
    touch("e1/w.c");
    touch("dfile");
    EXPECT_EQ(zu_glob((root_ + "//d?/*.c").c_str(), 0, ctx_), 0);
    const std::vector<std::string> expected = {root_ + "/d1/x.c", root_ + "/d2/z.c"};
    EXPECT_EQ(paths(), expected);

    // A trailing slash does not restrict the matches to directories.
    EXPECT_EQ(zu_glob((root_ + "/d*/").c_str(), 0, ctx_), 0);
    const std::vector<std::string> all_d = {root_ + "/d1", root_ + "/d2", root_ + "/dfile"};
    EXPECT_EQ(paths(), all_d);
}

TEST_F(GlobTest, AppendKeepsAndNoSortKeepsOrder) {
    touch("a");
    touch("b");
    const std::string pattern = root_ + "/*";
    ASSERT_EQ(zu_glob(pattern.c_str(), 0, ctx_), 0);
    ASSERT_EQ(zu_glob(pattern.c_str(), ZU_GLOB_APPEND, ctx_), 0);
    const std::vector<std::string> twice = {root_ + "/a", root_ + "/a", root_ + "/b",
                                            root_ + "/b"};
    EXPECT_EQ(paths(), twice);
    EXPECT_EQ(ctx_->match_count, 4);

    // Without APPEND the earlier paths go.
    ASSERT_EQ(zu_glob((root_ + "/a").c_str(), 0, ctx_), 0);
    EXPECT_EQ(paths(), std::vector<std::string>{root_ + "/a"});
}

TEST_F(GlobTest, EscapesHideWildcards) {
    touch("a*");
    touch("ab");
    EXPECT_EQ(zu_glob((root_ + "/a\\*").c_str(), 0, ctx_), 0);
    // Without wildcards the component is used as written, backslash included.
    EXPECT_EQ(ctx_->path_count, 0);

    EXPECT_EQ(zu_glob((root_ + "/a[\\*]").c_str(), 0, ctx_), 0);
    EXPECT_EQ(paths(), std::vector<std::string>{root_ + "/a*"});

    EXPECT_EQ(zu_glob((root_ + "/a\\*").c_str(), ZU_GLOB_NOESCAPE, ctx_), 0);
    EXPECT_EQ(ctx_->path_count, 0);
}

TEST_F(GlobTest, BadArgumentsAndErrorHook) {
    EXPECT_EQ(zu_glob(nullptr, 0, ctx_), 1);
    EXPECT_EQ(zu_glob("*", 0, nullptr), 1);
    zu_glob_ctx_destroy(nullptr);

    struct Seen {
        std::string path;
        int err = 0;
        int answer = 0;
    } seen;
    ctx_->hook_data = &seen;
    ctx_->error_hook = [](const char *path, int err, void *data) {
        auto *s = static_cast<Seen *>(data);
        s->path = path;
        s->err = err;
        return s->answer;
    };
    const std::string missing = root_ + "/missing";
    // The missing directory is named without wildcards, so only its listing can fail.
    touch("file");
    EXPECT_EQ(zu_glob((root_ + "/file/*").c_str(), 0, ctx_), 0);
    EXPECT_EQ(seen.path, "");  // not a directory: no descent, no error

    ASSERT_EQ(mkdir(missing.c_str(), 0755), 0);
    ASSERT_EQ(rmdir(missing.c_str()), 0);
    seen.answer = 1;
    // The stat hook claims every path is a directory, so the walk reaches the listing of the
    // vanished one; a stop asked for below the first level is not passed up.
    ctx_->stat_hook = [](const char *, zu_glob_stat *st, void *) {
        st->is_dir = 1;
        return 0;
    };
    EXPECT_EQ(zu_glob((missing + "/*").c_str(), 0, ctx_), 0);
    EXPECT_EQ(seen.path, missing);
    EXPECT_EQ(seen.err, ENOENT);
    EXPECT_EQ(ctx_->path_count, 0);

    // A listing that fails at the first level stops the expansion when the hook asks for it.
    ctx_->opendir_hook = [](const char *, void *) -> void * {
        errno = EACCES;
        return nullptr;
    };
    EXPECT_EQ(zu_glob("*", 0, ctx_), ZU_GLOB_ABORTED);
    EXPECT_EQ(seen.path, "");
    EXPECT_EQ(seen.err, EACCES);
    seen.answer = 0;
    EXPECT_EQ(zu_glob("*", 0, ctx_), 0);
}

namespace {

// A directory tree held in memory, presented to zu_glob through its hooks.
struct FakeTree {
    std::map<std::string, std::vector<std::string>> dirs;
    std::vector<std::string> opened;
    int closed = 0;
};

struct FakeDir {
    FakeTree *tree;
    std::vector<std::string> names;
    size_t next = 0;
};

}  // namespace

TEST_F(GlobTest, HooksReplaceTheFileSystem) {
    FakeTree tree;
    tree.dirs[""] = {"top", "other"};
    tree.dirs["top"] = {"a.s", "b.r", ".h.s"};
    ctx_->hook_data = &tree;
    ctx_->opendir_hook = [](const char *path, void *data) -> void * {
        auto *t = static_cast<FakeTree *>(data);
        t->opened.push_back(path);
        auto it = t->dirs.find(path);
        if (it == t->dirs.end()) return nullptr;
        return new FakeDir{t, it->second};
    };
    ctx_->readdir_hook = [](zu_glob_dirent *entry, void *handle) {
        auto *d = static_cast<FakeDir *>(handle);
        if (d->next >= d->names.size()) return 1;
        zu_vls_strcpy(entry->name, d->names[d->next++].c_str());
        return 0;
    };
    ctx_->closedir_hook = [](void *handle) {
        auto *d = static_cast<FakeDir *>(handle);
        d->tree->closed++;
        delete d;
        return 0;
    };
    ctx_->stat_hook = [](const char *path, zu_glob_stat *st, void *data) {
        auto *t = static_cast<FakeTree *>(data);
        st->size = 0;
        st->is_dir = t->dirs.count(path) ? 1 : 0;
        return 0;
    };

    EXPECT_EQ(zu_glob("t*/*.s", ZU_GLOB_NOSORT, ctx_), 0);
    // Found order is kept; the empty path is handed to the opendir hook unchanged.
    const std::vector<std::string> expected = {"top/a.s", "top/.h.s"};
    EXPECT_EQ(paths(), expected);
    const std::vector<std::string> opened = {"", "top"};
    EXPECT_EQ(tree.opened, opened);
    EXPECT_EQ(tree.closed, 2);
}
