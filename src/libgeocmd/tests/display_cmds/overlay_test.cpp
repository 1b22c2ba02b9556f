// overlay: plot3 files shown as display-list pseudo-objects or as a view object, file
// patterns, the read modes, and images loaded into the framebuffer with sizes deduced.

#include <zv/plot3.h>

#include <cstdio>

#include "display_cmds_fixture.h"

namespace display_cmds_test {
namespace {

// Small plot files and images are written to the temporary folder and given to overlay, and the
// effect is looked up in one of three places: the database directory, the view's named objects or
// the framebuffer. The plot tests use an attached null display; the image test needs rec() because
// the null display has no framebuffer. Some switches outlive a command, namely the plot3 output
// mode, the context's drawing and read modes and the current folder, so the code sets them just
// around the steps concerned.
const char *kGitLogo = "/usr/share/gitweb/static/git-logo.png";

class OverlayTest : public DisplayTest {
  protected:
    // A plot3 file of one red and one green line, binary (mode 0) or text (mode 1).
    std::string plot_file(const std::string &name, int mode = 0) {
        const std::string path = file(name);
        // The mode belongs to the library, not to the file, so the old one is kept and put back
        // for later writers.
        const int was = plot3_pl_getOutputMode();
        plot3_pl_setOutputMode(mode);
        FILE *fp = std::fopen(path.c_str(), "wb");
        plot3_pl_color(fp, 255, 0, 0);
        plot3_pd_3line(fp, 0, 0, 0, 1, 1, 1);
        plot3_pl_color(fp, 0, 255, 0);
        plot3_pd_3line(fp, 0, 0, 0, -1, 1, 0);
        // Closed here so that the buffered plot is written out before overlay opens the file.
        std::fclose(fp);
        plot3_pl_setOutputMode(was);
        return path;
    }
    bool pseudo_exists(const std::string &name) {
        struct directory *dp = db_lookup(gedp()->dbip, name.c_str(), 0);
        // A pseudo-object has a directory entry with this marker address instead of a place in the
        // database file; a stored object of the same name does not count.
        return dp && dp->d_addr == RT_DIR_PHONY_ADDR;
    }
};

TEST_F(OverlayTest, PlotFilesBecomePseudoObjectsNamedFromTheOverlay) {
    ASSERT_EQ(run({"dm", "attach", "nu"}), GED_OK);
    const std::string curves = plot_file("curves.plot3");
    ASSERT_EQ(run({"overlay", curves.c_str()}), GED_OK) << result();
    EXPECT_TRUE(pseudo_exists("_PLOT_OVERLAY_ff0000"));
    // The name ends in the colour as a hex number without leading zeros: 0, 255, 0 is 0x00ff00 and
    // gives ff00.
    EXPECT_TRUE(pseudo_exists("_PLOT_OVERLAY_ff00"));
    ASSERT_EQ(run({"overlay", curves.c_str(), "mine"}), GED_OK) << result();
    EXPECT_TRUE(pseudo_exists("mineff0000"));
    ASSERT_EQ(run({"overlay", "-N", "viaopt", curves.c_str()}), GED_OK) << result();
    EXPECT_TRUE(pseudo_exists("viaoptff0000"));
}

TEST_F(OverlayTest, DrawingStateMakesOneNamedViewObject) {
    ASSERT_EQ(run({"dm", "attach", "nu"}), GED_OK);
    const std::string curves = plot_file("curves.plot3");
    gedp()->ged_new_draw = 1;
    EXPECT_EQ(run({"overlay", curves.c_str()}), GED_OK) << result();
    EXPECT_EQ(run({"overlay", curves.c_str(), "mine"}), GED_OK) << result();
    // Switched back before the tear-down runs zap; the runs above use EXPECT, so a failure there
    // still reaches this line.
    gedp()->ged_new_draw = 0;
    struct zv_scene_obj *s = zv_find_obj(view(), "overlay::curves");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->children.count, 2);
    EXPECT_NE(zv_find_obj(view(), "overlay::mine"), nullptr);
}

TEST_F(OverlayTest, PatternsReadModesAndRefusals) {
    ASSERT_EQ(run({"dm", "attach", "nu"}), GED_OK);
    EXPECT_EQ(run({"overlay"}), GED_HELP);
    EXPECT_EQ(result().rfind("Usage: overlay [options] file\n", 0), 0u);
    EXPECT_EQ(run({"overlay", "a", "b", "c"}), GED_HELP);
    // With no match the pattern is taken as a file name, as the message shows.
    EXPECT_EQ(run({"overlay", "*.pl"}), GED_ERROR);
    EXPECT_EQ(result(), "ged_overlay_core: failed to open file - *.pl\n");

    // A text plot file is read in text mode and refused in binary mode.
    const std::string text = plot_file("text.pl", 1);
    gedp()->i->ged_gdp->gd_uplotOutputMode = 1;
    EXPECT_EQ(run({"overlay", text.c_str(), "t"}), GED_OK) << result();
    EXPECT_TRUE(pseudo_exists("tff0000"));
    gedp()->i->ged_gdp->gd_uplotOutputMode = 0;
    EXPECT_EQ(run({"overlay", text.c_str(), "t2"}), GED_ERROR);

    // A pattern over the current folder.
    plot_file("one.pl");
    plot_file("two.pl");
    // The pattern is matched against the current folder of the whole process, so the old folder is
    // restored after these runs.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    EXPECT_EQ(run({"overlay", "*.pl", "both"}), GED_ERROR);  // text.pl is not binary
    std::filesystem::remove(file("text.pl"));
    EXPECT_EQ(run({"overlay", "*.pl", "both"}), GED_OK) << result();
    std::filesystem::current_path(here);
    EXPECT_TRUE(pseudo_exists("bothff0000"));

    EXPECT_EQ(run({"overlay", "-F", "x.png"}), GED_ERROR);
    EXPECT_EQ(result(), ": display manager does not have a framebuffer");
}

TEST_F(OverlayTest, ImagesIntoTheFramebuffer) {
    struct dm *dmp = rec(512, 512);
    ASSERT_NE(dmp, nullptr);
    struct fb *fbp = dm_get_fb(dmp);
    EXPECT_EQ(run({"overlay", "-F", "missing.png"}), GED_ERROR);
    EXPECT_EQ(result(), ": file missing.png not found");

    // A pix file carries no size: 786432 bytes are 512 x 512 pixels.
    std::string pix(786432, '\0');
    // Red byte of pixel (4, 2): 3 * (2 * 512 + 4) = 3084.
    pix[3 * (2 * 512 + 4)] = static_cast<char>(90);
    const std::string pix_path = file("image.pix");
    {
        std::ofstream out(pix_path, std::ios::binary);
        out << pix;
    }
    ASSERT_EQ(run({"overlay", "-F", pix_path.c_str()}), GED_OK) << result();
    EXPECT_EQ(pixel(fbp, 4, 2), (std::vector<int>{90, 0, 0}));
    // 262144 bytes are no pix size.
    const std::string odd = file("odd.pix");
    {
        std::ofstream out(odd, std::ios::binary);
        out << std::string(262144, '\0');
    }
    // 262144 is not divisible by three, so it holds no whole number of pixels.
    EXPECT_EQ(run({"overlay", "-F", odd.c_str()}), GED_ERROR);
    EXPECT_EQ(result().rfind("input image type does not have dimension information encoded", 0), 0u)
        << result();
    // Given sizes are used as they are.
    EXPECT_EQ(run({"overlay", "-F", "-w", "100", "-n", "50", odd.c_str()}), GED_OK) << result();
    const std::string noext = file("image");
    {
        std::ofstream out(noext, std::ios::binary);
        out << "x";
    }
    EXPECT_EQ(run({"overlay", "-F", noext.c_str()}), GED_ERROR);
    EXPECT_EQ(result().rfind("no input file image type specified", 0), 0u) << result();

    // Skipping here, at the end, keeps the checks above in force where the logo is not installed.
    if (!std::filesystem::exists(kGitLogo))
        GTEST_SKIP() << "gitweb is not installed: no " << kGitLogo;
    // Cleared first, so that a non-black pixel within 72 x 27 must come from the logo. The pixel
    // at (100, 100) stays black because the image is not stretched over the framebuffer.
    ASSERT_EQ(run({"fbclear"}), GED_OK);
    ASSERT_EQ(run({"overlay", "-F", kGitLogo}), GED_OK) << result();
    bool drawn = false;
    for (int y = 0; y < 27 && !drawn; y++)
        for (int x = 0; x < 72 && !drawn; x++)
            drawn = pixel(fbp, x, y) != std::vector<int>{0, 0, 0};
    EXPECT_TRUE(drawn);
    EXPECT_EQ(pixel(fbp, 100, 100), (std::vector<int>{0, 0, 0}));
}

}  // namespace
}  // namespace display_cmds_test
