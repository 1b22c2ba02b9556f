// png, ps and plot: the wireframe of the display list projected through the view and written
// as a PNG image, a PostScript page or a plot3 stream; the files are read back by libpng and
// by outside readers (pngcheck, Pillow, Ghostscript, GNU plotutils) when they are installed.

#include <png.h>
#include <unistd.h>
#include <zv/plot3.h>

#include <cstdio>
#include <cstdlib>

#include "display_cmds_fixture.h"

namespace display_cmds_test {
namespace {

// The RGB rows of a PNG file, top row first; empty when it does not read.
struct Image {
    unsigned width = 0, height = 0;
    std::vector<std::vector<unsigned char>> rows;
    std::vector<int> at(unsigned x, unsigned y) const {
        return {rows[y][3 * x], rows[y][3 * x + 1], rows[y][3 * x + 2]};
    }
};

Image read_png(const std::string &path) {
    Image img;
    FILE *fp = std::fopen(path.c_str(), "rb");
    if (!fp) return img;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return Image();
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    img.width = png_get_image_width(png, info);
    img.height = png_get_image_height(png, info);
    img.rows.assign(img.height, std::vector<unsigned char>(png_get_rowbytes(png, info)));
    for (auto &r : img.rows) png_read_row(png, r.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return img;
}

bool have(const char *tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class CaptureTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // The png settings live for the process: every test starts from the defaults.
        ASSERT_EQ(run({"png", "-c", "255/255/255", "-s", "512", file("reset.png").c_str()}),
                  GED_OK);
    }
};

TEST_F(CaptureTest, EmptyViewIsAWhiteSquare) {
    const std::string out = file("out.png");
    ASSERT_EQ(run({"png", out.c_str()}), GED_OK) << result();
    const Image img = read_png(out);
    ASSERT_EQ(img.width, 512u);
    ASSERT_EQ(img.height, 512u);
    bool all_white = true;
    for (const auto &r : img.rows)
        for (unsigned char b : r) all_white = all_white && b == 255;
    EXPECT_TRUE(all_white);
    if (have("pngcheck")) {
        EXPECT_EQ(std::system(("pngcheck -q " + out + " >/dev/null").c_str()), 0);
    }
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0) {
        const std::string check = file("pil.txt");
        const std::string cmd = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" +
                                out + "'); print(im.size, set(im.getdata()))\" > " + check;
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        EXPECT_EQ(read_file(check), "(512, 512) {(255, 255, 255)}\n");
    } else {
        GTEST_LOG_(INFO) << "python3-pil is not installed: Pillow's reading is not checked";
    }
}

TEST_F(CaptureTest, HorizontalLineAtViewCentreLandsInRow256) {
    pseudo("_line", {{{-1, 0, 0}, {1, 0, 0}}}, 0xff0000);
    const std::string out = file("line.png");
    ASSERT_EQ(run({"png", out.c_str()}), GED_OK) << result();
    const Image img = read_png(out);
    ASSERT_EQ(img.height, 512u);
    for (unsigned x = 0; x < 512; x++)
        ASSERT_EQ(img.at(x, 256), (std::vector<int>{255, 0, 0})) << x;
    EXPECT_EQ(img.at(100, 255), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(img.at(100, 257), (std::vector<int>{255, 255, 255}));
}

TEST_F(CaptureTest, DiagonalAndClippedSegments) {
    // Corner to corner, and a segment that leaves the view on the right.
    pseudo("_diag", {{{-1, -1, 0}, {1, 1, 0}}}, 0x00ff00);
    pseudo("_out", {{{0.5, -0.5, 0}, {3.0, -0.5, 0}}}, 0x0000ff);
    const std::string out = file("diag.png");
    ASSERT_EQ(run({"png", "-s", "100", out.c_str()}), GED_OK) << result();
    const Image img = read_png(out);
    ASSERT_EQ(img.width, 100u);
    // Canvas pixel (k, k) is image pixel (k, 100 - k); canvas row 0 is not written.
    for (unsigned k = 1; k < 100; k++)
        EXPECT_EQ(img.at(k, 100 - k), (std::vector<int>{0, 255, 0})) << k;
    // The clipped segment runs from x = 75 to the edge in canvas row 25 (image row 75).
    EXPECT_EQ(img.at(74, 75), (std::vector<int>{255, 255, 255}));
    for (unsigned x = 75; x < 100; x++)
        EXPECT_EQ(img.at(x, 75), (std::vector<int>{0, 0, 255})) << x;
}

TEST_F(CaptureTest, PngOptionsAndTheirPersistence) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        std::string message;
    };
    const std::string out = file("o.png");
    const Case cases[] = {
        {"small",
         {"png", "-s", "49", out.c_str()},
         GED_ERROR,
         "png: bad size - 49, must be greater than or equal to 50\n"},
        {"huge", {"png", "-s", "40000", out.c_str()}, GED_ERROR, "png: bad size - 40000"},
        {"colour", {"png", "-c", "1/2", out.c_str()}, GED_ERROR, "png: bad color - 1/2"},
        {"option", {"png", "-q", out.c_str()}, GED_ERROR, "png: Unrecognized option - -q"},
        {"two files", {"png", "a", "b"}, GED_ERROR, "Usage: png [-c r/g/b] [-s size] file"},
        {"alone", {"png"}, GED_HELP, "Usage: png [-c r/g/b] [-s size] file"},
        {"folder",
         {"pngwf", "/nonexistent/x.png"},
         GED_ERROR,
         "pngwf: Error opening file - /nonexistent/x.png\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), c.ret);
        EXPECT_EQ(result(), c.message);
    }
    // A refused size leaves the last one; an accepted size and background stay for later runs.
    ASSERT_EQ(run({"png", out.c_str()}), GED_OK);
    EXPECT_EQ(read_png(out).width, 512u);
    ASSERT_EQ(run({"png", "-c", "0/0/0", "-s", "50", out.c_str()}), GED_OK);
    ASSERT_EQ(run({"png", out.c_str()}), GED_OK);
    const Image img = read_png(out);
    EXPECT_EQ(img.width, 50u);
    EXPECT_EQ(img.at(10, 10), (std::vector<int>{0, 0, 0}));
}

TEST_F(CaptureTest, PerspectiveCutsSegmentsBehindTheEye) {
    // Looking down -z from z = 1 with a 90-degree view: a segment from in front of the eye to
    // far behind it is drawn only up to the eye plane and the image stays valid.
    view()->gv_perspective = 90;
    VSET(view()->gv_eye_pos, 0, 0, 1);
    zv_update(view());
    pseudo("_through", {{{0, 0, -0.5}, {0, 0.2, 50}}}, 0xff0000);
    const std::string out = file("persp.png");
    ASSERT_EQ(run({"png", out.c_str()}), GED_OK) << result();
    EXPECT_EQ(read_png(out).width, 512u);
}

TEST_F(CaptureTest, PostScriptSegmentsAndHeader) {
    pseudo("_diag", {{{-1, -1, 0}, {1, 1, 0}}}, 0xff0000);
    const std::string out = file("out.ps");
    ASSERT_EQ(run({"ps", "-b", "-c", "300/0/0", "-x", "1", "-y", "0.5", "-t", "T\nx", out.c_str()}),
              GED_OK)
        << result();
    const std::string page = read_file(out);
    EXPECT_EQ(page.rfind("%!PS-Adobe-1.0\n%begin(plot)\n%%DocumentFonts:  Courier\n", 0), 0u);
    // A control character in the title would end the comment line.
    EXPECT_NE(page.find("%%Title: T?x\n"), std::string::npos);
    EXPECT_NE(page.find("        72 36 translate\n"), std::string::npos);
    EXPECT_NE(
        page.find(
            "1.000000 0.000000 0.000000 setrgbcolor\nnewpath 0 0 moveto 4096 0 lineto stroke\n"),
        std::string::npos);
    EXPECT_NE(page.find("newpath 1 1 moveto 4095 4095 lineto stroke\n"), std::string::npos);
    const std::string tail = "% showpage   % uncomment to use raw file\n%end(plot)\n";
    EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
    if (have("gs")) {
        const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + out +
                                " -c showpage > " + file("gs.txt") + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(file("gs.txt"));
    }
}

TEST_F(CaptureTest, PostScriptOptionErrors) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        std::string message;
    };
    const std::string out = file("bad.ps");
    const Case cases[] = {
        {"size",
         {"ps", "-s", "0.05", out.c_str()},
         "ps: bad size - 0.05, must be greater than 0.1 inches\n"},
        {"size word", {"ps", "-s", "big", out.c_str()}, "ps: bad size - big"},
        {"font", {"ps", "-f", "Cour) show (x", out.c_str()}, "ps: bad font - Cour) show (x"},
        {"offset", {"ps", "-x", "left", out.c_str()}, "ps: bad x offset - left"},
        {"colour", {"ps", "-c", "1", out.c_str()}, "ps: bad color - 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), GED_ERROR);
        EXPECT_EQ(result(), c.message);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    ASSERT_EQ(run({"ps", "-s", "0.1", out.c_str()}), GED_OK);
    EXPECT_NE(read_file(out).find("0.001758 0.001758 scale"), std::string::npos);
}

TEST_F(CaptureTest, PlotTwoAndThreeDimensions) {
    plot3_pl_setOutputMode(0);
    pseudo("_diag", {{{-1, -1, 0}, {1, 1, 0}}}, 0xff0000);
    const std::string out2 = file("out2.pl");
    ASSERT_EQ(run({"plot", "-2", out2.c_str()}), GED_OK);
    EXPECT_EQ(result(), "plot stored in " + out2 + "\n");
    const std::string two = read_file(out2);
    // space, erase, linmod, then one line: no colour command.
    ASSERT_FALSE(two.empty());
    EXPECT_EQ(two[0], 's');
    EXPECT_EQ(two.find('C'), std::string::npos);
    EXPECT_NE(two.find('l'), std::string::npos);
    if (have("plot")) {
        const std::string cmd =
            "plot -T svg " + out2 + " > " + file("out.svg") + " 2>" + file("err.txt");
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(file("err.txt"));
        EXPECT_NE(read_file(file("out.svg")).find("<svg"), std::string::npos);
    }
    const std::string out3 = file("out3.pl");
    ASSERT_EQ(run({"plot", "-3", "-q", out3.c_str()}), GED_OK);
    EXPECT_EQ(result(), "plot: bad PLOT option -q\nplot stored in " + out3 + "\n");
    const std::string three = read_file(out3);
    EXPECT_EQ(three[0], 'S');
    EXPECT_NE(three.find('C'), std::string::npos);
}

TEST_F(CaptureTest, PlotFiltersStylesAndErrors) {
    plot3_pl_setOutputMode(1);
    pseudo("_a", {{{-1, 0, 0}, {1, 0, 0}}});
    const std::string piped = file("x.pl");
    const std::string word = "|cat > " + piped;
    ASSERT_EQ(run({"plot", word.c_str()}), GED_OK);
    EXPECT_EQ(result(), "piped to cat > " + piped + "\n");
    EXPECT_NE(read_file(piped).find("f solid"), std::string::npos) << read_file(piped);

    EXPECT_EQ(run({"plot", "-2", "-z"}), GED_ERROR);
    EXPECT_EQ(result(),
              "plot: Clipped in Z to viewing cube\nplot: no filename or filter specified\n");

    // A dot-dashed object between solid ones switches the style there and back.
    struct zu_list *hd = gedp()->i->ged_gdp->gd_headDisplay;
    pseudo("_b", {{{-1, 0.5, 0}, {1, 0.5, 0}}});
    pseudo("_c", {{{-1, -0.5, 0}, {1, -0.5, 0}}});
    auto *middle = reinterpret_cast<struct display_list *>(hd->forw->forw);
    reinterpret_cast<struct zv_scene_obj *>(middle->dl_head_scene_obj.forw)->line_style = 1;
    const std::string out = file("styles.pl");
    ASSERT_EQ(run({"plot", out.c_str()}), GED_OK);
    const std::string text = read_file(out);
    const size_t dd = text.find("f dotdashed");
    ASSERT_NE(dd, std::string::npos) << text;
    EXPECT_NE(text.find("f solid", dd), std::string::npos);
    plot3_pl_setOutputMode(0);
}

}  // namespace
}  // namespace display_cmds_test

namespace display_cmds_test {
namespace {

TEST_F(CaptureTest, PlotFloatingAndClippedModes) {
    plot3_pl_setOutputMode(1);
    // A segment reaching out of the view cube in z and one beyond the view in x.
    pseudo("_z", {{{0, 0, 0}, {0, 0, 3}}}, 0x00ff00);
    pseudo("_x", {{{0.5, 0, 0}, {4, 0, 0}}}, 0x0000ff);

    // -f: model-space vectors unclipped, inside the view's model cube.
    const std::string fl = file("float.pl");
    ASSERT_EQ(run({"plot", "-f", fl.c_str()}), GED_OK);
    const std::string text = read_file(fl);
    EXPECT_NE(text.find("W -1 -1 -1 1 1 1"), std::string::npos) << text;
    EXPECT_NE(text.find("4 0 0"), std::string::npos) << text;

    // -z: z is clipped to the view cube; x always is.
    const std::string zc = file("z.pl");
    ASSERT_EQ(run({"plot", "-z", zc.c_str()}), GED_OK);
    const std::string clipped = read_file(zc);
    EXPECT_NE(clipped.find("L 0 0 0 0 0 2047"), std::string::npos) << clipped;
    EXPECT_NE(clipped.find("L 1023 0 0 2047 0 0"), std::string::npos) << clipped;
    const std::string open = file("open.pl");
    ASSERT_EQ(run({"plot", open.c_str()}), GED_OK);
    EXPECT_NE(read_file(open).find("L 0 0 0 0 0 6141"), std::string::npos) << read_file(open);
    plot3_pl_setOutputMode(0);
}

}  // namespace
}  // namespace display_cmds_test
