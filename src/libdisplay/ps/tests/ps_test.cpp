// The PostScript display: the prolog and its options, the 2D operations, the vector-list
// walker with its clip box and perspective cuts, open failures, and the file rendered by
// Ghostscript.

#include <display/dm.h>
#include <gtest/gtest.h>
#include <icv/codecs.h>
#include <icv/image.h>
#include <tcl.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zv/vlist.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backend_files.h"
#include "backend_interp.h"
#include "backend_vlist.h"

using backend_test::Interp;
using backend_test::read_file;
using backend_test::VList;
using backend_test::ScratchDir;

namespace {


// The argument list is taken by value, so putting the driver name in front as argv[0] leaves the
// caller's list alone, even a const one. The strings are borrowed and have to outlive the call.
struct dm *open_ps(Interp &in, std::vector<const char *> args) {
    args.insert(args.begin(), "ps");
    return dm_open(nullptr, in.interp, "ps", static_cast<int>(args.size()), args.data());
}

// Everything written after the prolog.
std::string body(const std::string &file) {
    // The file is read back from disk, so callers close the display first. The marker is six
    // characters long, hence at + 6; when it is absent the whole text is returned, so a failed
    // comparison shows everything.
    const std::string text = read_file(file);
    const size_t at = text.find("NEWPG\n");
    return at == std::string::npos ? text : text.substr(at + 6);
}

// Divided by 2048 for the lower bounds and 2047 for the upper ones, this gives a clip box of
// exactly -1..1 in x and y.
fastf_t kWindow[6] = {-2048, 2047, -2048, 2047, -2048, 2047};

TEST(PostScript, WritesTheProlog2DOperationsAndTheEnd) {
    ScratchDir dir;
    Interp in;
    const std::string file = dir.file("out.ps");
    struct dm *d = open_ps(in, {file.c_str()});
    ASSERT_NE(d, nullptr) << in.result();
    EXPECT_STREQ(dm_get_dm_name(d), "ps");
    EXPECT_EQ(dm_draw_line_2d(d, -1, -1, 1, 1), 0);
    EXPECT_EQ(dm_draw_point_2d(d, 0, 0), 0);
    // Both calls succeed, yet the expected body below has nothing between the point and the end:
    // line attributes leave no trace in the file.
    EXPECT_EQ(dm_set_line_attr(d, 3, 1), 0);
    EXPECT_EQ(dm_set_line_attr(d, 3, 0), 0);
    EXPECT_EQ(dm_draw_end(d), 0);
    EXPECT_EQ(dm_close(d), 0);
    const std::string text = read_file(file);
    // rfind with position 0 can match at index 0 alone, so this checks that the file starts with
    // the text.
    EXPECT_EQ(text.rfind("%!PS-Adobe-1.0\n%begin(plot)\n%%DocumentFonts:  Courier\n%%Title: No Title\n"
                         "%%Creator: LIBDISPLAY dm-ps\n%%BoundingBox: 0 0 324 324\t% 4.5in square, for TeX\n"
                         "%%EndComments\n\n4 setlinewidth\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("/FntH /Courier findfont 80 scalefont def\n"), std::string::npos);
    // The match is on printed digits: 0.079100 is expected, not the 0.079102 that 324 / 4096 would
    // round to.
    EXPECT_NE(text.find("\t0.079100 0.079100 scale\t% 0-4096 to 324 units (4.5 inches)\n"),
              std::string::npos);
    // The expected integers fit value * 2047 + 2048 with the fraction dropped: -1 gives 1, 0 gives
    // 2048 and 1 gives 4095. The DDV line comes from dm_draw_end and the last line from dm_close.
    EXPECT_EQ(body(file),
              "newpath 1 1 moveto 4095 4095 lineto stroke\n"
              "newpath 2048 2048 moveto 2048 2048 lineto stroke\n"
              "DDV NV % showpage\t% uncomment to use raw file\n%end(plot)\n");
}

TEST(PostScript, OptionsSetFontTitleCreatorLineWidthAndPageSize) {
    ScratchDir dir;
    Interp in;
    const std::string file = dir.file("o.ps");
    // Covers a value attached to its flag (-tMy), a flag without a value (-z) and a newline in the
    // title, which has to come out as a space so that the %%Title comment stays on one line.
    struct dm *d = open_ps(in, {"-f", "Helvetica", "-tMy\nPlot", "-c", "me", "-l", "7", "-s", "9",
                                "-z", file.c_str()});
    ASSERT_NE(d, nullptr) << in.result();
    dm_close(d);
    const std::string text = read_file(file);
    EXPECT_NE(text.find("%%DocumentFonts:  Helvetica\n%%Title: My Plot\n%%Creator: me\n"
                        "%%BoundingBox: 0 0 324 324"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("7 setlinewidth\n"), std::string::npos);
    // Nine inches at 72 units each over 4096 plot steps: 648 / 4096 = 0.158203.
    EXPECT_NE(text.find("\t0.158203 0.158203 scale\t% 0-4096 to 324 units (4.5 inches)\n"),
              std::string::npos);
}

TEST(PostScript, BadOpensGiveNoDisplayAndSayWhy) {
    ScratchDir dir;
    const std::string usage =
        "Usage: ps [-f font] [-t title] [-c creator] [-s size in inches] [-l linewidth] file";
    struct Case {
        std::vector<const char *> args;
        std::string message;
    };
    // Messages are compared whole: the usage text has no trailing newline, the two file name
    // messages do. An empty list still passes "ps" as argv[0].
    const std::vector<Case> cases = {
        {{"-l"}, usage},
        {{"-l", "-z", "f.ps"}, usage},
        {{"-q", "f.ps"}, usage},
        {{"-s", "big", "f.ps"}, usage},
        {{"-f", "Bad/Font", "f.ps"}, usage},
        {{}, "no filename specified\n"},
        {{"-z"}, "no filename specified\n"},
        {{"/nonexistent-dir/x.ps"}, "f_ps: Error opening file - /nonexistent-dir/x.ps\n"},
    };
    for (const Case &c : cases) {
        // A fresh interpreter for each case keeps the message of one failure from satisfying the
        // next.
        Interp in;
        EXPECT_EQ(open_ps(in, c.args), nullptr);
        EXPECT_EQ(in.result(), c.message);
    }
    // With no interpreter there is nowhere to put a message, so a null display is the whole
    // result.
    const char *argv[] = {"ps", "x.ps"};
    EXPECT_EQ(dm_open(nullptr, nullptr, "ps", 2, argv), nullptr);
}

TEST(PostScript, TextPicksItsFontBySizeAndEscapesParentheses) {
    ScratchDir dir;
    Interp in;
    const std::string file = dir.file("t.ps");
    struct dm *d = open_ps(in, {file.c_str()});
    ASSERT_NE(d, nullptr);
    const std::pair<int, const char *> sizes[] = {{1, "DFntM "}, {2, "DFntL "}, {3, "FntH "}, {7, "DFntS "}};
    for (const auto &[size, sel] : sizes) dm_draw_string_2d(d, "a(b)\\", 0, 0, size, 0);
    dm_close(d);
    std::string want;
    for (const auto &[size, sel] : sizes) want += std::string(sel) + "(a\\(b\\)\\\\) 2048 2048 moveto show\n";
    EXPECT_EQ(body(file), want + "%end(plot)\n");
}

TEST(PostScript, WalkerClipsToTheBoxAndReportsWhetherItWrote) {
    ScratchDir dir;
    Interp in;
    const std::string file = dir.file("v.ps");
    struct dm *d = open_ps(in, {file.c_str()});
    ASSERT_NE(d, nullptr);
    // Lies wholly outside a box shrunk to the origin, so the first draw returns 1 for nothing
    // written; the same chain returns 0 once the window bounds are set. It therefore shows up once
    // in the file.
    VList off_origin;
    off_origin.add(0.2, 0.2, 0, ZV_VLIST_LINE_MOVE);
    off_origin.add(0.5, 0.2, 0, ZV_VLIST_LINE_DRAW);
    // Before any window bounds the box is the origin alone.
    EXPECT_EQ(dm_draw_vlist(d, off_origin.chain()), 1);
    ASSERT_EQ(dm_set_win_bounds(d, kWindow), 0);
    // The huge z limit shows that depth clipping is off, so the box cuts in x and y alone.
    EXPECT_EQ(dm_get_clipmax(d)[2], 1e20);
    EXPECT_EQ(dm_draw_vlist(d, off_origin.chain()), 0);
    VList cut;
    cut.add(0.0, 0.0, 0, ZV_VLIST_LINE_MOVE);
    cut.add(2.0, 0.0, 0, ZV_VLIST_LINE_DRAW);    // cut at the right edge
    cut.add(0.0, 0.0, 0, ZV_VLIST_POLY_START);   // ignored
    cut.add(-0.5, -0.5, 0, ZV_VLIST_POLY_MOVE);
    cut.add(-0.5, 0.5, 0, ZV_VLIST_POLY_END);    // draws like a line
    // The pen is at (-0.5, 0.5), so y reaches 1 at t = 0.5 / 2.5 = 0.2, where x = -0.5 + 0.2 * 3.5
    // = 0.2. That end is written as 2457 4095.
    cut.add(3.0, 3.0, 0, ZV_VLIST_LINE_DRAW);    // crosses the corner
    EXPECT_EQ(dm_draw_vlist(d, cut.chain()), 0);
    dm_close(d);
    EXPECT_EQ(body(file),
              "newpath 2457 2457 moveto 3071 2457 lineto stroke\n"
              "newpath 2048 2048 moveto 4095 2048 lineto stroke\n"
              "newpath 1024 1024 moveto 1024 3071 lineto stroke\n"
              "newpath 1024 3071 moveto 2457 4095 lineto stroke\n"
              "%end(plot)\n");
}

TEST(PostScript, PerspectiveCutsSegmentsAtTheEyeAndEachDisplayKeepsItsMatrix) {
    ScratchDir dir;
    Interp in;
    const std::string f1 = dir.file("p1.ps"), f2 = dir.file("p2.ps");
    struct dm *d = open_ps(in, {f1.c_str()});
    struct dm *other = open_ps(in, {f2.c_str()});
    ASSERT_NE(d, nullptr);
    ASSERT_NE(other, nullptr);
    dm_set_win_bounds(d, kWindow);
    dm_set_perspective(d, 1);
    // w = z + 1: points with z <= -1 lie behind the eye.
    mat_t m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1};
    dm_loadmatrix(d, m, 0);
    // Loaded after d's matrix on purpose: if the two displays shared one, w would be 1 everywhere
    // for d and the segment behind the eye would be drawn.
    mat_t scaled;
    MAT_IDN(scaled);
    scaled[0] = 0.5;
    dm_loadmatrix(other, scaled, 0);  // leaves d's matrix alone
    VList behind;
    // Here w is -1 and -2; with both ends behind the eye the walker drops the segment and the draw
    // returns 1.
    behind.add(0.1, 0, -2, ZV_VLIST_LINE_MOVE);
    behind.add(0.2, 0, -3, ZV_VLIST_LINE_DRAW);
    EXPECT_EQ(dm_draw_vlist(d, behind.chain()), 1);
    VList crossing;
    // w runs from 1 to -1. With a margin of 0.0001 the cut is at t = 0.9999 / 2 = 0.49995, where w
    // = 0.0001 and x / w = 5000; the clip box then brings x back to 1, written as 4095.
    crossing.add(0.5, 0, 0, ZV_VLIST_LINE_MOVE);
    crossing.add(0.5, 0, -2, ZV_VLIST_LINE_DRAW);
    EXPECT_EQ(dm_draw_vlist(d, crossing.chain()), 0);
    dm_close(d);
    dm_close(other);
    // The far end is cut just in front of the eye, where x / w leaves the window.
    EXPECT_EQ(body(f1), "newpath 3071 2048 moveto 4095 2048 lineto stroke\n%end(plot)\n");
}

TEST(PostScript, GhostscriptDrawsTheDiagonal) {
    if (std::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Ghostscript";
    ScratchDir dir;
    Interp in;
    const std::string file = dir.file("g.ps"), png = dir.file("g.png");
    struct dm *d = open_ps(in, {file.c_str()});
    ASSERT_NE(d, nullptr);
    dm_draw_line_2d(d, -1, -1, 1, 1);
    dm_draw_end(d);
    dm_close(d);
    {
        // The display writes showpage only behind a % sign, so Ghostscript would emit no page
        // without this line. It is appended after dm_close, when the file is complete.
        FILE *fp = std::fopen(file.c_str(), "a");
        std::fputs("showpage\n", fp);
        std::fclose(fp);
    }
    // At 72 dots per inch one PostScript unit is one pixel, so 324x324 covers exactly the 4.5 inch
    // bounding box.
    const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r72 -g324x324 -sOutputFile=" +
                            png + " " + file + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    FILE *fp = std::fopen(png.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    icv_image *img = png_read(fp);
    std::fclose(fp);
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->width, 324u);
    ASSERT_EQ(img->height, 324u);
    // Grey level at a pixel counted from the top left.
    auto grey = [&](int x, int y) {
        // Image rows are stored from the bottom up: y = 40 from the top is row 324 - 1 - 40 = 283.
        // The first channel is enough for a grey picture.
        const size_t row = img->height - 1 - static_cast<size_t>(y);
        return img->data[(row * img->width + x) * img->channels];
    };
    double darkest = 1.0;
    // The line is about a third of a pixel wide, so the darkest pixel of a 3x3 block around the
    // centre is taken instead of one exact position.
    for (int y = 160; y <= 162; y++)
        for (int x = 161; x <= 163; x++) darkest = std::min(darkest, grey(x, y));
    EXPECT_LT(darkest, 0.5);
    // These two points lie on the opposite diagonal and must stay white; a picture turned upside
    // down would darken them. The point (40, 283) lies on the drawn line, since 40 + 283 = 323,
    // and is allowed one pixel either way.
    EXPECT_GT(grey(40, 40), 0.9);
    EXPECT_GT(grey(283, 283), 0.9);
    EXPECT_LT(std::min(grey(40, 283), std::min(grey(39, 283), grey(41, 283))), 0.5);
    icv_destroy(img);
}

}  // namespace
