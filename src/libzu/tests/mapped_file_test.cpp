// Tests of the mapped-file cache: sharing by path and tag, staleness after rewrites, release of
// unused images, search paths, and the failures that return null.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/mapped_file.h>

#include <string>

namespace {

// Collects zu_log output while alive.
class MappedFileLogCapture {
  public:
    // Registers the hook together with this object's address. The destructor passes the same pair,
    // so the capture has to stay at one address until it goes out of scope.
    MappedFileLogCapture() { zu_log_add_hook(&MappedFileLogCapture::hook, this); }
    ~MappedFileLogCapture() { zu_log_delete_hook(&MappedFileLogCapture::hook, this); }
    std::string text;

  private:
    // One message may arrive in several pieces, so each is appended to what came before. Each
    // piece is read as a NUL-terminated string.
    static int hook(void *client, void *data) {
        static_cast<MappedFileLogCapture *>(client)->text += static_cast<const char *>(data);
        return 0;
    }
};

// Gives each test a temporary directory of its own. The cache of images is not part of the
// fixture: it belongs to the process, so a record that a test leaves open outlives TearDown, which
// releases only unused ones.
class MappedFile : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so the template must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zu_mapped_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    void TearDown() override {
        zu_free_mapped_files(0);
        zu_dirclear(root_.c_str());
    }
    std::string path(const std::string &rel) const { return root_ + "/" + rel; }
    // Writes a new version beside the file and renames it over, as a careful writer does; an
    // image mapped earlier keeps the old bytes.
    void write_file(const std::string &rel, const std::string &content) {
        // The temporary name is in the same directory, which keeps the rename within one file
        // system. The assertions here return from this helper only; the calling test goes on after
        // a failure.
        const std::string next = path(rel) + ".next";
        FILE *fp = fopen(next.c_str(), "wb");
        ASSERT_NE(fp, nullptr) << rel;
        fwrite(content.data(), 1, content.size(), fp);
        fclose(fp);
        ASSERT_EQ(rename(next.c_str(), path(rel).c_str()), 0);
    }
    // Whether a verbose release reports freeing the image of rel.
    static bool frees(const std::string &full) {
        // The call really releases every unused image, so asking twice about one path gives true
        // and then false. The spaces around the path stop it from matching inside a longer one.
        MappedFileLogCapture log;
        zu_free_mapped_files(1);
        return log.text.find(" " + full + " ") != std::string::npos;
    }
    std::string root_;
};

TEST_F(MappedFile, SharedByPathAndTag) {
    write_file("f", "contents");
    const std::string f = path("f");
    zu_mapped_file *a = zu_open_mapped_file(f.c_str(), "tag");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, f.c_str());
    EXPECT_STREQ(a->appl, "tag");
    // The length is the 8 bytes of the file, with no terminator counted, which is why the contents
    // are compared with memcmp and not as a string.
    EXPECT_EQ(a->buflen, 8u);
    EXPECT_EQ(a->is_mapped, 1);
    EXPECT_EQ(memcmp(a->buf, "contents", 8), 0);
    EXPECT_EQ(a->uses, 1);

    // A second open with the same key returns the same record and only raises its use count.
    EXPECT_EQ(zu_open_mapped_file(f.c_str(), "tag"), a);
    EXPECT_EQ(a->uses, 2);

    zu_mapped_file *other = zu_open_mapped_file(f.c_str(), "other");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, a);

    // A null tag and the empty tag are the same key.
    zu_mapped_file *untagged = zu_open_mapped_file(f.c_str(), nullptr);
    ASSERT_NE(untagged, nullptr);
    EXPECT_EQ(untagged->appl, nullptr);
    EXPECT_EQ(zu_open_mapped_file(f.c_str(), ""), untagged);
    EXPECT_EQ(untagged->uses, 2);

    // Five closes balance the five opens: two of a, one of other and two of untagged.
    for (zu_mapped_file *mp : {a, a, other, untagged, untagged})
        EXPECT_EQ(zu_close_mapped_file(mp), 0);
}

TEST_F(MappedFile, RewrittenFileGetsNewRecord) {
    write_file("f", "short");
    const std::string f = path("f");
    zu_mapped_file *old = zu_open_mapped_file(f.c_str(), "tag");
    ASSERT_NE(old, nullptr);

    // The size goes from 5 to 15 bytes, so the change shows even if both writes fall within the
    // same second.
    write_file("f", "much longer now");
    zu_mapped_file *fresh = zu_open_mapped_file(f.c_str(), "tag");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(fresh->buflen, 15u);
    EXPECT_STREQ(fresh->appl, "tag");
    // The stale record keeps its users and its bytes, and loses its tag.
    EXPECT_EQ(old->uses, 1);
    EXPECT_EQ(old->appl, nullptr);
    EXPECT_EQ(memcmp(old->buf, "short", 5), 0);
    // Both records carry the same path, but the stale one no longer matches a lookup.
    EXPECT_EQ(zu_open_mapped_file(f.c_str(), "tag"), fresh);

    // Same size, other modification time.
    write_file("f", "MUCH LONGER NOW");
    // The first entry is the access time, left alone by UTIME_OMIT; the second sets the
    // modification time 10 seconds past the recorded one. Without this step, two quick writes of
    // 15 bytes each could look identical.
    struct timespec times[2] = {{0, UTIME_OMIT}, {fresh->modtime + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    zu_mapped_file *newest = zu_open_mapped_file(f.c_str(), "tag");
    ASSERT_NE(newest, nullptr);
    EXPECT_NE(newest, fresh);
    EXPECT_EQ(memcmp(newest->buf, "MUCH", 4), 0);

    // fresh appears twice because the comparison above opened it a second time.
    for (zu_mapped_file *mp : {old, fresh, fresh, newest}) zu_close_mapped_file(mp);
}

TEST_F(MappedFile, DeletedFileStillServedFromCache) {
    write_file("f", "kept");
    const std::string f = path("f");
    zu_mapped_file *a = zu_open_mapped_file(f.c_str(), nullptr);
    ASSERT_NE(a, nullptr);
    // Unlinking removes only the name. The mapping keeps the data alive, and the next open finds
    // the record although the path no longer exists.
    ASSERT_EQ(unlink(f.c_str()), 0);
    EXPECT_EQ(zu_open_mapped_file(f.c_str(), nullptr), a);
    EXPECT_EQ(memcmp(a->buf, "kept", 4), 0);
    zu_close_mapped_file(a);
    zu_close_mapped_file(a);
}

TEST_F(MappedFile, FreeReleasesOnlyUnused) {
    write_file("held", "x");
    write_file("released", "y");
    const std::string held = path("held"), released = path("released");
    zu_mapped_file *h = zu_open_mapped_file(held.c_str(), nullptr);
    zu_mapped_file *r = zu_open_mapped_file(released.c_str(), nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(r, nullptr);
    // The pointer leads to a local variable, so an attempt by the library to free it would be an
    // invalid free.
    r->apbuf = &r;  // the application's own; never freed by the library
    zu_close_mapped_file(r);

    // Both images are in the cache at this point, but only the closed one has a use count of zero.
    EXPECT_TRUE(frees(released));
    EXPECT_FALSE(frees(held));
    EXPECT_EQ(h->uses, 1);
    EXPECT_EQ(memcmp(h->buf, "x", 1), 0);

    zu_close_mapped_file(h);
    EXPECT_TRUE(frees(held));
    EXPECT_FALSE(frees(held));  // already gone
}

TEST_F(MappedFile, OpenFailures) {
    write_file("empty", "");
    MappedFileLogCapture log;
    EXPECT_EQ(zu_open_mapped_file(path("empty").c_str(), nullptr), nullptr);
    EXPECT_NE(log.text.find("zu_open_mapped_file(" + path("empty") + ") 0-length file\n"),
              std::string::npos);
    // A missing file and a null name both give null, and closing null returns 0, so a caller may
    // close the result of a failed open.
    EXPECT_EQ(zu_open_mapped_file(path("missing").c_str(), "tag"), nullptr);
    EXPECT_EQ(zu_open_mapped_file(nullptr, "tag"), nullptr);
    EXPECT_EQ(zu_close_mapped_file(nullptr), 0);
}

TEST_F(MappedFile, PrintsRecord) {
    write_file("f", "abc");
    zu_mapped_file *a = zu_open_mapped_file(path("f").c_str(), nullptr);
    ASSERT_NE(a, nullptr);
    // Starts after the open, so that the log holds nothing but the output of the two print calls.
    MappedFileLogCapture log;
    zu_pr_mapped_file("title", a);
    zu_pr_mapped_file("nothing", nullptr);
    char expect[2048];
    // The text of %p differs between platforms, so the expected line is formatted here with the
    // same conversions. Comparing the whole log also shows that the null record printed nothing.
    snprintf(expect, sizeof expect, "%p mapped_file %s %p len=3 mapped=1, uses=1 title\n",
             static_cast<void *>(a), a->name, a->buf);
    EXPECT_EQ(log.text, expect);
    zu_close_mapped_file(a);
}

TEST_F(MappedFile, SearchPath) {
    ASSERT_EQ(mkdir(path("a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("b").c_str(), 0755), 0);
    write_file("b/f", "from b");
    write_file("b/g", "g in b");
    write_file("a/g", "g in a");
    // The second directory ends in a slash on purpose: joining it with "f" must give a name with
    // "b//f" in it.
    const std::string a_dir = path("a"), b_dir = path("b") + "/";
    // The list ends at the null entry, and no_dirs is therefore an empty list. The entries point
    // into a_dir and b_dir, which must outlive the loop.
    char *dirs[] = {const_cast<char *>(a_dir.c_str()), const_cast<char *>(b_dir.c_str()), nullptr};
    char *no_dirs[] = {nullptr};

    struct Case {
        const char *name;
        char **dirs;
        std::string file;
        const char *found;  // the name of the record, or null
    };
    // These are named variables because the cases keep bare pointers into them. The absolute name
    // is found even with an empty list, and its record carries the name unchanged.
    const std::string b_f = b_dir + "/f", a_g = a_dir + "/g", abs_f = path("b/f");
    const Case cases[] = {
        {"second directory", dirs, "f", b_f.c_str()},
        {"first directory wins", dirs, "g", a_g.c_str()},
        {"absolute name", no_dirs, abs_f, abs_f.c_str()},
        {"nowhere", dirs, "h", nullptr},
        {"empty path", no_dirs, "f", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_mapped_file *mp = zu_open_mapped_file_with_path(c.dirs, c.file.c_str(), nullptr);
        if (!c.found) {
            EXPECT_EQ(mp, nullptr);
            continue;
        }
        ASSERT_NE(mp, nullptr);
        EXPECT_STREQ(mp->name, c.found);  // a '/' is always inserted
        zu_close_mapped_file(mp);
    }
}

TEST_F(MappedFile, SearchPathNullArgumentsAreFatal) {
    // The threadsafe style runs the test binary anew for the child process instead of continuing
    // straight from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char *dirs[] = {nullptr};
    // The directory list is valid here, so the null name alone ends the process; the next check
    // swaps the roles.
    EXPECT_EXIT(zu_open_mapped_file_with_path(dirs, nullptr, nullptr), testing::ExitedWithCode(12),
                "ZU_ASSERT\\(name != NULL\\)");
    EXPECT_EXIT(zu_open_mapped_file_with_path(nullptr, "f", nullptr), testing::ExitedWithCode(12),
                "ZU_ASSERT\\(pathp != NULL\\)");
}

}  // namespace

// The descriptor form maps the file the descriptor holds, whatever its name now points at, and
// never hands back an image cached for that name.
TEST_F(MappedFile, DescriptorFormMapsTheOpenFile) {
    write_file("f", "first");
    const std::string f = path("f");
    zu_mapped_file *by_path = zu_open_mapped_file(f.c_str(), "tag");
    ASSERT_NE(by_path, nullptr);
    // Opened before the rewrite, so the descriptor stays bound to the 5-byte file after the rename
    // gives its name to another.
    const int fd = open(f.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    write_file("f", "second, longer");  // the name now holds another file

    // Name and tag equal those of by_path, and the bytes are the same too, yet a separate record
    // with a use count of 1 is expected.
    zu_mapped_file *by_fd = zu_open_mapped_file_fd(fd, f.c_str(), "tag");
    ASSERT_NE(by_fd, nullptr);
    EXPECT_NE(by_fd, by_path);
    EXPECT_STREQ(by_fd->name, f.c_str());
    EXPECT_STREQ(by_fd->appl, "tag");
    EXPECT_EQ(by_fd->uses, 1);
    ASSERT_EQ(by_fd->buflen, 5u);
    EXPECT_EQ(memcmp(by_fd->buf, "first", 5), 0);
    // F_GETFD fails with -1 on a closed descriptor, so this shows that the call left it open.
    EXPECT_NE(fcntl(fd, F_GETFD), -1);  // still open, and the caller's
    close(fd);

    // The record joins the cache: released once nobody uses it.
    zu_close_mapped_file(by_path);
    zu_close_mapped_file(by_fd);
    EXPECT_TRUE(frees(f));

    write_file("empty", "");
    const int empty_fd = open(path("empty").c_str(), O_RDONLY);
    ASSERT_GE(empty_fd, 0);
    {
        MappedFileLogCapture quiet;
        EXPECT_EQ(zu_open_mapped_file_fd(empty_fd, path("empty").c_str(), nullptr), nullptr);
    }
    close(empty_fd);
    EXPECT_EQ(zu_open_mapped_file_fd(-1, f.c_str(), nullptr), nullptr);
    // Descriptor 0 is not negative, so here it is the null name that makes the call fail.
    EXPECT_EQ(zu_open_mapped_file_fd(0, nullptr, nullptr), nullptr);
}
