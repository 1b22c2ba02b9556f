// fb2pix, fbclear, pix2fb and png2fb on the framebuffer of "rec": pixels out to pix files,
// files back in, clearing, and the refusals; the pix file is read back by netpbm's rawtoppm
// and the PNG loader is fed git's logo (from gitweb) when those are installed.

#include <sys/stat.h>

#include <cstdlib>

#include "display_cmds_fixture.h"

namespace display_cmds_test {
namespace {

// Pixels travel between a 512 x 512 framebuffer and files here: a test runs a transfer command,
// then reads back pixels or file bytes. FbTest hangs the recording display on the current view
// before each of its tests and keeps a pointer to the framebuffer. Failures are looked for where
// the command reports them: in the result, the log or standard error. FbNoDisplay stands outside
// the fixture because it needs a context without a display.
const char *kGitLogo = "/usr/share/gitweb/static/git-logo.png";

class FbTest : public DisplayTest {
  protected:
    void SetUp() override {
        // The base set-up makes the context and the view that rec() needs, so it runs first.
        DisplayTest::SetUp();
        dmp_ = rec(512, 512);
        ASSERT_NE(dmp_, nullptr);
        fbp_ = dm_get_fb(dmp_);
        ASSERT_NE(fbp_, nullptr);
    }
    // Held by the view's display slot as well; the base tear-down closes it, so tests must not.
    struct dm *dmp_ = nullptr;
    struct fb *fbp_ = nullptr;
};

TEST_F(FbTest, ClearTakesOneWordOfThreeClampedNumbers) {
    ASSERT_EQ(run({"fbclear", "300 -5 10"}), GED_OK) << result();
    EXPECT_EQ(pixel(fbp_, 0, 0), (std::vector<int>{255, 0, 10}));
    EXPECT_EQ(pixel(fbp_, 511, 511), (std::vector<int>{255, 0, 10}));
    EXPECT_EQ(dm_get_dirty(dmp_), 1);
    ASSERT_EQ(run({"fbclear"}), GED_OK);
    EXPECT_EQ(pixel(fbp_, 3, 3), (std::vector<int>{0, 0, 0}));

    LogCapture log;
    EXPECT_EQ(run({"fbclear", "1 2"}), GED_ERROR);
    EXPECT_TRUE(log.has("fb_clear: bad color spec - 1 2")) << log.text();
    EXPECT_EQ(run({"fbclear", "1", "2", "3"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: fbclear \nUsage: fbclear [rgb]");
}

TEST_F(FbTest, PixRoundTripThroughAFile) {
    const unsigned char c[3] = {10, 20, 30};
    fb_clear(fbp_, nullptr);
    fb_write(fbp_, 7, 3, c, 1);
    const std::string out = file("out.pix");
    ASSERT_EQ(run({"fb2pix", out.c_str()}), GED_OK) << result();
    struct stat sb;
    ASSERT_EQ(stat(out.c_str(), &sb), 0);
    // 512 * 512 pixels of three bytes.
    EXPECT_EQ(sb.st_size, 786432);
    EXPECT_EQ(sb.st_mode & 0777, 0444u);
    const std::string bytes = read_file(out);
    // Rows start at y = 0 with three bytes a pixel: (7, 3) is pixel 3 * 512 + 7 = 1543, at byte
    // 4629.
    EXPECT_EQ(bytes.substr(3 * (3 * 512 + 7), 3), std::string("\x0a\x14\x1e", 3));
    if (std::system("command -v rawtoppm >/dev/null 2>&1") == 0) {
        const std::string cmd =
            "rawtoppm 512 512 " + out + " > " + file("out.ppm") + " 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(read_file(file("out.ppm")).rfind("P6\n512 512\n255\n", 0), 0u);
    }

    const std::string small = file("small.pix");
    ASSERT_EQ(run({"fb2pix", "-w", "300", "-n", "200", small.c_str()}), GED_OK) << result();
    EXPECT_EQ(read_file(small).size(), 300u * 200 * 3);

    // Back in, after a clear.
    ASSERT_EQ(run({"fbclear", "1 1 1"}), GED_OK);
    ASSERT_EQ(run({"pix2fb", out.c_str()}), GED_OK) << result();
    EXPECT_EQ(pixel(fbp_, 7, 3), (std::vector<int>{10, 20, 30}));
    // The clear set 1 in every channel, so a 0 here shows that the file's black pixels were
    // written too and not left out.
    EXPECT_EQ(pixel(fbp_, 8, 3), (std::vector<int>{0, 0, 0}));
}

TEST_F(FbTest, TransferRefusals) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        std::string message_start;
    };
    const Case cases[] = {
        {"fb2pix alone", {"fb2pix"}, GED_HELP, "Usage: fb2pix Usage: fb-pix [-h -i -c] \n"},
        {"fb2pix -F", {"fb2pix", "-F", "x", "o.pix"}, GED_HELP, "Usage: fb2pix Usage: fb-pix"},
        {"pix2fb -F", {"pix2fb", "-F", "x", "in.pix"}, GED_HELP, "Usage: pix2fb Usage: pix-fb"},
        {"png2fb -S", {"png2fb", "-S", "512", "in.png"}, GED_HELP, "Usage: png2fb Usage: png2fb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), c.ret);
        // rfind from position 0 asks whether the text starts with message_start; the rest of the
        // usage text is not compared.
        EXPECT_EQ(result().rfind(c.message_start, 0), 0u) << result();
    }
}

TEST_F(FbTest, MissingSourcesFailTheCommandOnly) {
    const std::string missing = file("missing.pix");
    StderrCapture err;
    EXPECT_EQ(run({"pix2fb", missing.c_str()}), GED_ERROR);
    EXPECT_EQ(run({"png2fb", file("missing.png").c_str()}), GED_HELP);
    // Reading the text ends the capture, so it is done once, after both runs, and later output
    // goes to standard error again.
    const std::string text = err.text();
    EXPECT_NE(text.find("pix-fb: cannot open \"" + missing + "\" for reading\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("png-fb: cannot open \""), std::string::npos) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
}

TEST_F(FbTest, PngIntoTheFramebuffer) {
    if (!std::filesystem::exists(kGitLogo))
        GTEST_SKIP() << "gitweb is not installed: no " << kGitLogo;
    ASSERT_EQ(run({"png2fb", "-H", "-v", kGitLogo}), GED_OK) << result();
    EXPECT_EQ(result(),
              "color type: color palette (bit depth=8)\nImage size: 72 X 27\nWIDTH=72 HEIGHT=27\n");
    ASSERT_EQ(run({"png2fb", "-g", "2", kGitLogo}), GED_OK) << result();
    EXPECT_EQ(pixel(fbp_, 7, 18), (std::vector<int>{192, 0, 0}));
}

TEST(FbNoDisplay, MessagesPerCommand) {
    // Declared before the context that uses it, so it is destroyed after it.
    TestDb db;
    Context ctx(db.dbip());
    struct Case {
        const char *cmd;
        std::string message;
    };
    const Case cases[] = {
        {"fb2pix", ": no current display manager set\n"},
        {"pix2fb", ": no current display manager set\n"},
        {"png2fb", "no display manager currently active"},
        {"fbclear", "no display manager currently active"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd);
        // Every command gets the word x, which is neither a prepared file nor a colour; the
        // display must be checked before that word is looked at, or another message would appear.
        EXPECT_EQ(geocmd_test::run(ctx.get(), {c.cmd, "x"}), GED_ERROR);
        EXPECT_EQ(ctx.result(), c.message);
    }
}

}  // namespace
}  // namespace display_cmds_test
