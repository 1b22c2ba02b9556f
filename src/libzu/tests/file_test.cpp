// Tests of the file-system layer: path tests, deletion, directory creation, clearing, listing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zu/argv.h>
#include <zu/file.h>

#include <string>
#include <vector>

namespace {

// Exercises the path queries, deletion, directory creation and clearing, listing, and reading and
// seeking, on real files in a temporary directory made for each test. write_file creates input
// with an exact mode, and present() looks at an entry itself without following links. The removal
// tests check both the returned value and what is left on disk, so a wrong answer shows on either
// side. TearDown uses zu_dirclear, which is itself tested here, to remove the tree.
class FileTest : public testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zu_file_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        // Entries can't be removed from a directory without write and search permission, so the
        // owner's rights are put back first.
        chmod(root_.c_str(), 0700);
        zu_dirclear(root_.c_str());
    }
    std::string at(const std::string &rel) const { return root_ + "/" + rel; }
    void write_file(const std::string &rel, const std::string &text, mode_t mode = 0644) {
        const int fd = open(at(rel).c_str(), O_CREAT | O_WRONLY | O_TRUNC, mode);
        ASSERT_GE(fd, 0) << rel;
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        // The mode passed to open is reduced by the umask and ignored for an existing file, so it
        // is set again exactly. Doing this after the write also lets a file of mode 0400 be
        // filled.
        ASSERT_EQ(chmod(at(rel).c_str(), mode), 0);
    }
    static bool present(const std::string &path) {
        struct stat sb;
        // lstat reports a dangling link as present, which stat would not; the link removal tests
        // depend on that.
        return lstat(path.c_str(), &sb) == 0;
    }
    std::string root_;
};

}  // namespace

TEST_F(FileTest, ExistsAndDescriptors) {
    // -2 is neither a descriptor nor the -1 expected for a missing file, so an output that was
    // never written would show.
    int fd = -2;
    EXPECT_EQ(zu_file_exists("-", &fd), 1);
    EXPECT_EQ(fd, fileno(stdin));

    write_file("f", "hello");
    fd = -2;
    EXPECT_EQ(zu_file_exists(at("f").c_str(), &fd), 1);
    ASSERT_GE(fd, 0);
    char buf[8] = {0};
    // Eight bytes are asked for and the file ends after five. The zeroed buffer supplies the
    // terminator for the string comparison.
    EXPECT_EQ(zu_mread(fd, buf, sizeof(buf)), 5);
    EXPECT_STREQ(buf, "hello");
    close(fd);

    fd = -2;
    EXPECT_EQ(zu_file_exists(at("missing").c_str(), &fd), 0);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(zu_file_exists(nullptr, nullptr), 0);
    EXPECT_EQ(zu_file_exists("", nullptr), 0);
    EXPECT_STREQ(zu_file_null(), "/dev/null");
}

TEST_F(FileTest, SizeNeverWraps) {
    write_file("five", "12345");
    EXPECT_EQ(zu_file_size(at("five").c_str()), 5);
    EXPECT_EQ(zu_file_size(at("missing").c_str()), -1);
    EXPECT_EQ(zu_file_size(nullptr), -1);

    // A sparse file of 3 GiB does not fit the 32-bit answer.
    const int fd = open(at("big").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate makes the file long without writing data. 3 GiB is 3221225472, above the 32-bit
    // maximum of 2147483647, and the LL keeps the shift itself from overflowing. The check is
    // skipped where the file system refuses the size.
    const bool sized = ftruncate(fd, 3LL << 30) == 0;
    close(fd);
    if (sized) {
        EXPECT_EQ(zu_file_size(at("big").c_str()), -1);
    }
}

TEST_F(FileTest, SameFile) {
    write_file("a", "x");
    write_file("b", "x");
    ASSERT_EQ(symlink(at("a").c_str(), at("link").c_str()), 0);
    ASSERT_EQ(link(at("a").c_str(), at("hard").c_str()), 0);
    EXPECT_EQ(zu_file_same(at("a").c_str(), at("link").c_str()), 1);
    EXPECT_EQ(zu_file_same(at("a").c_str(), at("hard").c_str()), 1);
    EXPECT_EQ(zu_file_same(at("a").c_str(), (root_ + "/./a").c_str()), 1);
    // The contents of a and b are equal, but identity is what counts: a symbolic link, a hard link
    // and another spelling of the path match, a second file doesn't.
    EXPECT_EQ(zu_file_same(at("a").c_str(), at("b").c_str()), 0);
    EXPECT_EQ(zu_file_same(at("a").c_str(), at("missing").c_str()), 0);
    EXPECT_EQ(zu_file_same("-", "-"), 1);
    EXPECT_EQ(zu_file_same(nullptr, at("a").c_str()), 0);
    EXPECT_EQ(zu_file_same("", at("a").c_str()), 0);
}

TEST_F(FileTest, AccessByOwnerGroupAndOthers) {
    struct Case {
        const char *name;
        mode_t mode;
        int readable, writable, executable;
    };
    // The file belongs to the test's user and effective group, so the group bits count too.
    const Case own[] = {
        {"owner read only", 0400, 1, 0, 0},
        {"others grant what the owner lacks", 0044, 1, 0, 0},
        {"group write", 0020, 0, 1, 0},
        {"owner execute", 0100, 0, 0, 1},
        {"nothing", 0000, 0, 0, 0},
    };
    write_file("f", "x");
    // A right counts if any class that applies to the caller grants it, so mode 0044 is readable
    // for the owner. The kernel would look only at the owner bits for an ordinary user.
    for (const Case &c : own) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chmod(at("f").c_str(), c.mode), 0);
        EXPECT_EQ(zu_file_readable(at("f").c_str()), c.readable);
        EXPECT_EQ(zu_file_writable(at("f").c_str()), c.writable);
        EXPECT_EQ(zu_file_executable(at("f").c_str()), c.executable);
    }

    // Owned by somebody else in a group we are not in: only the others bits count. Handing a
    // file away needs root.
    if (chown(at("f").c_str(), 54321, 54321) == 0) {
        // Although the caller could hand the file away, the answers still come from the mode bits
        // alone: 0400 gives nothing to someone who is not the owner.
        const Case foreign[] = {
            {"foreign owner read only", 0400, 0, 0, 0},
            {"foreign others read", 0404, 1, 0, 0},
            {"foreign group bits only", 0070, 0, 0, 0},
        };
        for (const Case &c : foreign) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(chmod(at("f").c_str(), c.mode), 0);
            EXPECT_EQ(zu_file_readable(at("f").c_str()), c.readable);
            EXPECT_EQ(zu_file_writable(at("f").c_str()), c.writable);
            EXPECT_EQ(zu_file_executable(at("f").c_str()), c.executable);
        }
    }
    EXPECT_EQ(zu_file_readable(at("missing").c_str()), 0);
    EXPECT_EQ(zu_file_readable(nullptr), 0);
    EXPECT_EQ(zu_file_writable(""), 0);
}

TEST_F(FileTest, DirectoryAndSymbolicLink) {
    ASSERT_EQ(mkdir(at("d").c_str(), 0755), 0);
    write_file("f", "x");
    ASSERT_EQ(symlink(at("d").c_str(), at("dlink").c_str()), 0);
    ASSERT_EQ(symlink(at("gone").c_str(), at("dangling").c_str()), 0);
    struct Case {
        const char *name;
        std::string path;
        int directory, symbolic;
    };
    // zu_file_directory follows links and zu_file_symbolic doesn't, so a link to a directory
    // answers 1 to both and a dangling link only to the second.
    const Case cases[] = {
        {"directory", at("d"), 1, 0},
        {"file", at("f"), 0, 0},
        {"link to directory", at("dlink"), 1, 1},
        {"dangling link", at("dangling"), 0, 1},
        {"missing", at("missing"), 0, 0},
        {"empty", "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_file_directory(c.path.c_str()), c.directory);
        EXPECT_EQ(zu_file_symbolic(c.path.c_str()), c.symbolic);
    }
    EXPECT_EQ(zu_file_directory(nullptr), 0);
}

TEST_F(FileTest, Delete) {
    // A path that is already gone counts as deleted, whereas ".", ".." and null are refused with
    // 0.
    EXPECT_EQ(zu_file_delete(at("missing").c_str()), 1);
    EXPECT_EQ(zu_file_delete("."), 0);
    EXPECT_EQ(zu_file_delete(".."), 0);
    EXPECT_EQ(zu_file_delete(""), 0);
    EXPECT_EQ(zu_file_delete(nullptr), 0);

    write_file("ro", "x", 0400);
    EXPECT_EQ(zu_file_delete(at("ro").c_str()), 1);
    EXPECT_FALSE(present(at("ro")));

    ASSERT_EQ(mkdir(at("empty").c_str(), 0500), 0);
    EXPECT_EQ(zu_file_delete(at("empty").c_str()), 1);

    // A directory that is not empty stays, with its mode put back.
    ASSERT_EQ(mkdir(at("full").c_str(), 0500), 0);
    // Write permission is lent only while full/x is created. The mode then returns to 0500, the
    // value that must still be there after the failed deletion.
    ASSERT_EQ(chmod(at("full").c_str(), 0700), 0);
    write_file("full/x", "x");
    ASSERT_EQ(chmod(at("full").c_str(), 0500), 0);
    EXPECT_EQ(zu_file_delete(at("full").c_str()), 0);
    struct stat sb;
    ASSERT_EQ(stat(at("full").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 07777, 0500u);
}

TEST_F(FileTest, MkdirCreatesParents) {
    const std::string deep = at("a/b/c");
    EXPECT_EQ(zu_mkdir(deep.c_str()), 1);
    for (const char *rel : {"a", "a/b", "a/b/c"}) {
        SCOPED_TRACE(rel);
        EXPECT_EQ(zu_file_directory(at(rel).c_str()), 1);
    }
    // An existing directory is a success too, so callers can repeat the call.
    EXPECT_EQ(zu_mkdir(deep.c_str()), 1);
    EXPECT_EQ(zu_mkdir(""), 0);
    EXPECT_EQ(zu_mkdir(nullptr), 0);

    write_file("plain", "x");
    EXPECT_EQ(zu_mkdir(at("plain/sub").c_str()), 0);
    EXPECT_FALSE(present(at("plain/sub")));
}

TEST_F(FileTest, DirclearRemovesLinksNotTargets) {
    const std::string tree = at("tree");
    ASSERT_EQ(zu_mkdir((tree + "/x/y").c_str()), 1);
    write_file("tree/x/y/deep", "x");
    write_file("tree/.hidden", "x");
    write_file("tree/x/ro", "x", 0400);
    ASSERT_EQ(mkdir(at("outside").c_str(), 0755), 0);
    write_file("outside/keep", "precious");
    // One link leads to the outside directory and the next to the file in it. Following either
    // while clearing could destroy outside/keep.
    ASSERT_EQ(symlink(at("outside").c_str(), (tree + "/x/to_outside").c_str()), 0);
    ASSERT_EQ(symlink(at("outside/keep").c_str(), (tree + "/file_link").c_str()), 0);

    // The top directory goes as well as its contents, and a trailing slash makes no difference.
    EXPECT_EQ(zu_dirclear((tree + "/").c_str()), 1);
    EXPECT_FALSE(present(tree));
    EXPECT_TRUE(present(at("outside/keep")));

    // A link handed in directly is removed as a link.
    ASSERT_EQ(symlink(at("outside").c_str(), at("top_link").c_str()), 0);
    EXPECT_EQ(zu_dirclear(at("top_link").c_str()), 1);
    EXPECT_FALSE(present(at("top_link")));
    EXPECT_TRUE(present(at("outside/keep")));

    write_file("single", "x");
    EXPECT_EQ(zu_dirclear(at("single").c_str()), 1);
    EXPECT_FALSE(present(at("single")));
    EXPECT_EQ(zu_dirclear(nullptr), 0);
}

TEST_F(FileTest, DirclearRefusesPathsThatDoNotFit) {
    // Nest directories until the joined path passes 1024 characters.
    std::string rel = "deep";
    const std::string part(200, 'd');
    ASSERT_EQ(mkdir(at(rel).c_str(), 0755), 0);
    // Each round adds 201 characters. With a root of 19 characters the path starts at 24 and
    // passes 1100 in the sixth round, at 1230.
    while (at(rel).size() < 1100) {
        rel += "/" + part;
        ASSERT_EQ(mkdir(at(rel).c_str(), 0755), 0);
    }
    write_file(rel + "/leaf", "x");

    EXPECT_EQ(zu_dirclear(at("deep").c_str()), 0);
    EXPECT_TRUE(present(at(rel + "/leaf")));
    EXPECT_TRUE(present(at("deep")));

    // Clean up from below the limit.
    const std::string lower = rel.substr(0, rel.rfind('/'));
    char start[4096];
    ASSERT_NE(getcwd(start, sizeof(start)), nullptr);
    // From inside the parent, the path to the leaf is only 205 characters: 200 for the directory
    // and 5 for "/leaf".
    ASSERT_EQ(chdir(at(lower).c_str()), 0);
    EXPECT_EQ(zu_dirclear(part.c_str()), 1);
    ASSERT_EQ(chdir(start), 0);
}

TEST_F(FileTest, ListFiltersAndSorts) {
    for (const char *name : {"b.c", "a.c", ".dot.c", "x.h"}) write_file(name, "x");
    EXPECT_EQ(zu_file_list(root_.c_str(), nullptr, nullptr), 6u);  // "." and ".." count
    EXPECT_EQ(zu_file_list(root_.c_str(), "", nullptr), 6u);

    char **files = nullptr;
    // The pattern also matches the hidden file, since a leading dot gets no special treatment, and
    // "." sorts before the letters.
    ASSERT_EQ(zu_file_list(root_.c_str(), "*.c", &files), 3u);
    ASSERT_NE(files, nullptr);
    const std::vector<std::string> got(files, files + 3);
    EXPECT_EQ(got, (std::vector<std::string>{".dot.c", "a.c", "b.c"}));
    // The list ends with a null entry that the count leaves out.
    EXPECT_EQ(files[3], nullptr);
    zu_argv_free(3, files);

    files = nullptr;
    EXPECT_EQ(zu_file_list(at("missing").c_str(), "*", &files), 0u);
    // Even a missing directory yields a list, holding just the null entry, so the caller has
    // something to free in both cases.
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files[0], nullptr);
    zu_argv_free(0, files);
}

TEST_F(FileTest, ReadsAndSeeks) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    ASSERT_EQ(write(fds[1], "defg", 4), 4);
    // The write end must be closed, or the second read would wait for more data instead of seeing
    // the end of the pipe.
    close(fds[1]);
    char buf[16] = {0};
    // Five bytes span both writes: "abc" and the first two of "defg". The next call asks for 16
    // and gets the 2 that remain.
    EXPECT_EQ(zu_mread(fds[0], buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "abcde");
    EXPECT_EQ(zu_mread(fds[0], buf, sizeof(buf)), 2);  // ends at end of file
    close(fds[0]);
    EXPECT_LT(zu_mread(-1, buf, 1), 0);

    write_file("seek", "0123456789");
    FILE *fp = fopen(at("seek").c_str(), "r");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(zu_fseek(fp, 4, SEEK_SET), 0);
    EXPECT_EQ(zu_ftell(fp), 4);
    EXPECT_EQ(fgetc(fp), '4');
    fclose(fp);

    const int fd = open(at("seek").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The file has 10 bytes, so 3 back from the end is offset 7.
    EXPECT_EQ(zu_lseek(fd, -3, SEEK_END), 7);
    EXPECT_EQ(zu_fchmod(fd, 0600), 0);
    close(fd);
}
